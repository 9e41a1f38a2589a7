#pragma once
// Language names as the suite lists them: a record per language, the holder
// that a string list owns for it, the list itself, and the shortening of the
// system's language names.

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct TMyLangRec {
    QString name;
    uint32_t language_id = 0;  // a Windows locale id
    bool valid = false;
};

class TMyLangRecHolder {
public:
    explicit TMyLangRecHolder(const TMyLangRec &rec) : data(rec) {}
    TMyLangRec data;
};

// A list of names, each with the holder it owns. Names are found and sorted
// without regard to case; the sort is stable, so names that differ only in
// case keep their order.
class TListOfAllNamesStringlist {
public:
    int Count() const { return int(items_.size()); }
    // The name and holder at an index; empty and null outside 0..Count-1.
    QString Strings(int index) const;
    TMyLangRecHolder *Objects(int index) const;
    // The index of the first name equal to `name` without regard to case; -1 when none.
    int IndexOf(const QString &name) const;
    // Appends; returns the new index.
    int AddObject(const QString &name, std::unique_ptr<TMyLangRecHolder> holder);
    // Frees the entry's holder and removes it; an index outside the list is ignored.
    void Delete(int index);
    void Sort();
    void Clear() { items_.clear(); }

private:
    std::vector<std::pair<QString, std::unique_ptr<TMyLangRecHolder>>> items_;
};

// The system's English name of a language without what qualifies it: the
// text before the first "(" or ",", without blanks at either end
// ("Norwegian (Bokmal)" gives "Norwegian"). A name that would come out empty
// stays as it is, trimmed.
QString ShortenedSysLanguageName(const QString &name);

// The English name of the LCID's language, shortened as above ("Russian"
// for 1049, "Serbian" for 2074 and 3098); "English" for an LCID the locale
// table does not know.
QString EnglishLanguageName(uint32_t LCID);
