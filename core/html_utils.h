#pragma once
// Mark-up character entities, the text of an HTML page, and the name tables
// of the page filters.
//
// Every named character reference of HTML (the standard's 2,231 names, the
// old ones written without ";" among them) is built in and always known.
// EntityList adds the user's own: it starts with "&gt;", "&lt;" and "&ast;"
// and can be refilled from the user's "html_entities.txt" (lines "&name; 62"
// or "&name;<tab>c"). ReplaceHTMLEntities rewrites named and numeric
// character references in a text in place; HtmlEntitiesToText does the same
// on a copy.
//
// The text of a page is taken in two steps, in this order: comments,
// script and style elements and every tag go, in one walk, with nothing in
// their place (a tag that starts or ends a block of text ends a line where
// the caller asks for that); only then are the references decoded, so that
// an escaped "&lt;" is text and never starts a tag.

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
//   "&#65;", "&#x41;", "&#X41", "&#x41" -> "A"; values up to U+10FFFF,
//   surrogates excepted, become one character or a surrogate pair, and 128 to
//   159 the Windows-1252 characters that pages mean by them ("&#150;" is an
//   en dash), as browsers read them. "&#;", "&#0;", and references to
//   surrogates or values above U+10FFFF stay as written.
//   A named reference is looked up in this order: the built-in name with its
//   ";" ("&eacute;", case as written: "&Eacute;" is another letter); then
//   each entity of EntityList in order, "&name;" or "&name " (or "&name" at
//   the end of the text) compared without case; then the longest old
//   built-in name written without ";" that starts it ("&copy 2024" ->
//   "\u00a9 2024", "&ampx" -> "&x"). No match leaves it.
int32_t ReplaceHTMLEntities(QChar *text);
// The same over text[0 .. length - 1], NULs included; nothing is written
// past the new length. Uses the given list (EntityList when null).
int32_t ReplaceHTMLEntities(QChar *text, qsizetype length, const TEntityRecList *entities);
// A copy of the text with its references replaced (the whole text, NULs
// included).
QString HtmlEntitiesToText(const QString &text);

// The character or two that a built-in named reference stands for, looked
// up by its name as written after the "&" ("amp;", "amp", "NotEqualTilde;");
// 0 and 0 when HTML has no such name.
std::array<char32_t, 2> HtmlNamedReference(QStringView name);

// Removes every comment ("<!--" to the next "-->"); a "<!--" without "-->"
// stays with the text after it.
QString RemoveHtmlComments(QStringView text);

// Removes comments (as above) and every script and style element whole,
// from "<script" or "<style" (any case, followed by a blank, "/" or ">")
// to the end of the next "</script>" or "</style>" (any case, blanks
// allowed before the ">"). A span without its end stays as text.
QString WithoutCommentsScriptsAndStyles(QStringView html);

// What taking a tag away does to the text: nothing, end a line ("<br>",
// "<hr>"), or end the line unless it is empty (the start or the end of a
// paragraph, division, heading, list item, table row or cell and the other
// blocks of text), so that the words of two blocks never join.
enum class THtmlTagBreak : uint8_t { None, LineEnd, BlockEdge };
// The break of a tag from its inside, the text between "<" and ">":
// "/td", "br /", "a href=x", "!DOCTYPE html".
THtmlTagBreak HtmlTagBreak(QStringView inside);

// The position of the ">" that ends the tag starting at text[pos] == '<',
// within tagSpan characters of it (both brackets counted), or -1 when the
// "<" starts no tag there. A tag is "<" followed by a letter (a start tag),
// "/" (an end tag), "!" (a declaration) or "?" (a processing instruction);
// in a start tag a ">" inside a quoted attribute value does not end it. Any
// other "<" ("a < b", "x<3", "<=") is text.
qsizetype HtmlTagEnd(QStringView text, qsizetype pos, int32_t tagSpan);

// What becomes of a tag's break (HtmlTagBreak) when the tag is taken away:
// dropped with the tag, or put in its place as CR LF.
enum class THtmlTagBreaks : uint8_t { Dropped, AsLineEnds };

// The mark-up of a text taken away in one walk from the start: comments,
// script and style elements go whole (as WithoutCommentsScriptsAndStyles
// takes them, whatever tagSpan is), then every tag (HtmlTagEnd) goes with
// nothing in its place but its break, as breaks says. A "<" that starts no
// tag, or whose tag is longer than tagSpan, stays as text; so does a script
// or style start tag, or a "<!--", whose span has no end, unless it is a
// tag within tagSpan itself. References are left as they are.
QString HtmlMarkupRemoved(QStringView html, int32_t tagSpan, THtmlTagBreaks breaks);

// The start of a longer text without its mark-up, as HtmlMarkupRemoved
// (breaks dropped) takes it from the whole: the walk ends at the first "<"
// whose span may reach past the end of html (a tag within tagSpan, or 8,
// characters of the end; a comment, script or style element not closed in
// it). taken says how far it got: html[taken ..] goes again in front of the
// text that follows, and the last of it through HtmlMarkupRemoved.
QString HtmlMarkupRemovedAhead(QStringView html, int32_t tagSpan, qsizetype &taken);

// The text of a page: HtmlMarkupRemoved with its breaks as line ends, then
// HtmlEntitiesToText.
QString HtmlToText(QStringView html, int32_t tagSpan);

// Names the page filters look for, in upper case as they compare them.
inline constexpr std::array<QStringView, 19> HTMLTagNames = {
    u"HEAD", u"BODY", u"TITLE", u"TABLE", u"TD", u"TH", u"TR", u"DIV", u"FONT", u"B",
    u"I",    u"U",    u"UL",    u"LI",    u"BR", u"P",  u"STYLE", u"PRE", u"x"};
inline constexpr std::array<QStringView, 7> HTMLAttributeNames = {u"x",    u"SIZE",  u"BGCOLOR", u"NAME",
                                                                   u"FACE", u"COLOR", u"ALIGN"};
inline constexpr std::array<QStringView, 3> HTMLAlignmentNames = {u"LEFT", u"CENTER", u"RIGHT"};
inline constexpr QStringView HTMLCommentStart = u"<!--";
inline constexpr QStringView HTMLCommentEnd = u"-->";
