#pragma once
// Mark-up character entities and the name tables of the page filters.
//
// EntityList maps named entities such as "&gt;" to the characters they stand
// for; it starts with "&gt;", "&lt;" and "&ast;" and can be refilled from the
// user's "html_entities.txt" (lines "&name; 62" or "&name;<tab>c").
// ReplaceHTMLEntities rewrites named and numeric character references in a
// text in place; HtmlEntitiesToText does the same on a copy.

#include "core/simple_user_entry_fileU.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct TEntity_rec {
    int32_t char_num = 0;  // the character's code (a code point, may be above 65535)
    int32_t len = 0;       // length of human in UTF-16 units
    QString human;         // the entity as written, "&" and terminator included
};

class TEntityRecHolder {
public:
    explicit TEntityRecHolder(const TEntity_rec &rec) : data(rec) {}
    TEntity_rec data;
};

class TEntityRecList : public TSimpleUserTextFileReader {
public:
    TEntityRecList() = default;

    int Count() const { return int(items_.size()); }
    // The holder at index (0 .. Count() - 1); EListError outside that.
    TEntityRecHolder *Items(int index) const;

    void Clear() override;
    // Clears the list, then reads the file; a missing file leaves it empty.
    bool LoadedFromFile(const QString &fileName) override;
    // Adds "&gt; 62", "&lt; 60" and "&ast; 42".
    void LoadUpDefaults();
    // Keeps an item "human<tab>value" or "human value" whose human part
    // starts with "&" (split at the first tab, else at the first space). The
    // value is an integer (decimal, or hexadecimal after "$"), else the code
    // point of its first character, else 0 when empty.
    void AddIfFormatOK(const QString &item) override;

private:
    bool AddSplitAt(const QString &item, qsizetype splitIndex);

    std::vector<std::unique_ptr<TEntityRecHolder>> items_;
};

// The program's entity list, filled with the three built-in entities at
// start; it lives as long as the program.
extern TEntityRecList *const EntityList;

// Replaces the character references of a zero-terminated UTF-16 text in
// place and terminates it after the last character written; returns the new
// length in characters (never more than the old one).
//   "&#65;", "&#x41;", "&#x41" -> "A"; values up to U+10FFFF, surrogates
//   excepted, become one character or a surrogate pair. "&#;", "&#0;", and
//   references to surrogates or values above U+10FFFF stay as written.
//   "&name;" or "&name " (or "&name" at the end of the text) compared without
//   case with each entity of EntityList in order; no match leaves it.
int32_t ReplaceHTMLEntities(QChar *text);
// The same over text[0 .. length - 1], NULs included; nothing is written
// past the new length. Uses the given list (EntityList when null).
int32_t ReplaceHTMLEntities(QChar *text, qsizetype length, const TEntityRecList *entities);
// A copy of the text with its references replaced (the whole text, NULs
// included).
QString HtmlEntitiesToText(const QString &text);

// Names the page filters look for, in upper case as they compare them.
inline constexpr std::array<QStringView, 19> HTMLTagNames = {
    u"HEAD", u"BODY", u"TITLE", u"TABLE", u"TD", u"TH", u"TR", u"DIV", u"FONT", u"B",
    u"I",    u"U",    u"UL",    u"LI",    u"BR", u"P",  u"STYLE", u"PRE", u"x"};
inline constexpr std::array<QStringView, 7> HTMLAttributeNames = {u"x",    u"SIZE",  u"BGCOLOR", u"NAME",
                                                                   u"FACE", u"COLOR", u"ALIGN"};
inline constexpr std::array<QStringView, 3> HTMLAlignmentNames = {u"LEFT", u"CENTER", u"RIGHT"};
inline constexpr QStringView HTMLCommentStart = u"<!--";
inline constexpr QStringView HTMLCommentEnd = u"-->";
