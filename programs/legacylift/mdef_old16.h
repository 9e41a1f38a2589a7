#pragma once
// The languages and language groups of the version 1 to 3 files, and the
// small holder objects of that era, each owning one record or one text.

#include "legacy_state.h"
#include "mystreammemlists.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum language_type : uint8_t {
    lt_unknown,
    Albanian,
    Anglo_Saxon,
    Basque,
    Bosnian,
    Bulgarian,
    ByeloRussian,
    Catalan,
    Croatian,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Finnish,
    French,
    German,
    Grek,
    Hungarian,
    Icelandic,
    Italian,
    Latvian,
    Lithuanian,
    Macedonian,
    Middle_English,
    Norwegian,
    Old_Norse,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    Serbian,
    Serbian_1251,
    Slovak,
    Slovene,
    Sorbian_Upper,
    Sorbian_Lower,
    Spanish,
    Swedish,
    Turk,
    Ukrainian,
    Other1,
    Other2,
    Other3,
    Other4,
    Other5,
    Other6,
    Other7,
    Other8,
    Other9,
    Other10,
    Other11,
    Other12,
};
constexpr int language_count = 53;

enum language_group_type : uint8_t {
    Western,
    Greek,
    Cyrillic,
    Central_European,
    Baltic,
    Turkish,
};

// The display name of a language (messages, and the key of its line in the
// language-information file); "language unknown" for a number past the table.
QString language_names(uint8_t language);

// The language group of a language; 0 for every language not named.
uint8_t LanguageGroupOf(uint8_t language);
// The Windows language identifier of a language; 0 when it has none.
uint16_t LanguageToLocaleId(uint8_t language);

// A zero-terminated single-byte text: the bytes up to the first zero of
// what it is given.
class TPCharHolder : public TOldListEntry {
public:
    explicit TPCharHolder(const QByteArray &text);
    QByteArray data;
};

struct LongintAndPChar_rec {
    QByteArray p;
    int32_t long_ = 0;
};

class TLongIntAndPCharHolder : public TOldListEntry {
public:
    explicit TLongIntAndPCharHolder(const LongintAndPChar_rec &rec) : data(rec) {}
    LongintAndPChar_rec data;
};

struct FileDetails_rec {
    int32_t Size = 0;
    int32_t Words = 0;
    int16_t direc_num = 0;
    QByteArray name;  // the holder's own copy
};

class TFileDetailsHolder : public TOldListEntry {
public:
    explicit TFileDetailsHolder(const FileDetails_rec &rec) : data(rec) {}
    FileDetails_rec data;
};

class Tspecial_sorts_recHolder : public TOldListEntry {
public:
    explicit Tspecial_sorts_recHolder(const special_sorts_rec &rec) : data(rec) {}
    special_sorts_rec data;
};

// A list that owns its holders and frees them when cleared or freed.
template <class Holder>
class TOwningHolderList {
public:
    int Count() const { return int(items_.size()); }
    Holder *Items(int index) const { return items_.at(size_t(index)).get(); }
    int Add(std::unique_ptr<Holder> holder)
    {
        items_.push_back(std::move(holder));
        return Count() - 1;
    }
    // Frees the holder at index and closes the gap.
    void Delete(int index) { items_.erase(items_.begin() + index); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<Holder>> items_;
};

using TPcharList = TOwningHolderList<TPCharHolder>;
using TDir_Info_List = TOwningHolderList<TPCharHolder>;
using TLongIntAndPCharList = TOwningHolderList<TLongIntAndPCharHolder>;
using TFileDetailsHolderList = TOwningHolderList<TFileDetailsHolder>;
