/*
 * Turns HTML into plain text: it replaces character references by the characters they stand for,
 * and cuts comments, script and style elements and tags out of a page. The two halves work apart
 * and meet in HtmlToText, which removes the markup first and then runs the rest through the
 * replacement. References are looked up in a fixed sorted table and in a process-wide list of
 * further entities, which gets a few defaults at start-up and can be refilled from a file. Markup
 * is removed by one walk that tests the "<" it stops at and copies the text between the spans it
 * drops. The replacement writes into the buffer it reads from, so it relies on no reference being
 * shorter than its characters.
 */
#include "core/html_utils.h"

#include "outside/my_string_functions.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"
#include "outside/text_conversion_routines.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// A named character reference of HTML: its name after the "&", with the ";"
// where the name has one, and the one or two code points it stands for.
struct TNamedReference {
    // Names that pages may write bare are listed twice, as "amp" and as "amp;". One listed only
    // with its ";", such as "ast;", is not found without it.
    std::u16string_view name;
    char32_t first;
    // Zero when the reference stands for a single code point; WriteNamedReference tests this to
    // know whether to write again. "fjlig;" uses both fields, 0x66 and 0x6A, and comes out as
    // "fj".
    char32_t second;
};

// Every named reference of HTML, sorted by name (code unit order); defined
// at the end of this unit.
extern const TNamedReference namedReferences[2231];

// The longest name, ";" included.
constexpr qsizetype longestNamedReference = 32;

// Binary search for a name given without its "&"; the caller decides whether a ";" is part of it.
// The match is exact, case included, because "Dagger;" (0x2021) and "dagger;" (0x2020) are
// different characters. The result points into the static table, so it stays valid and is not to
// be freed; null means there is no such name.
const TNamedReference *FindNamedReference(QStringView name)
{
    // A view of the caller's characters, not a copy. It is used only within this call, so the
    // caller's text has to live no longer than that.
    const std::u16string_view key(name.utf16(), size_t(name.size()));
    const auto *end = std::end(namedReferences);
    // The search depends on the table being sorted by code unit: capitals before small letters,
    // and "amp" before "amp;". A row put in the wrong place could be missed, and could make the
    // search miss its neighbours too.
    const auto *found = std::lower_bound(std::begin(namedReferences), end, key,
                                         [](const TNamedReference &r, std::u16string_view k) { return r.name < k; });
    // The search gives the first row that is not less than the key, which may be another name or
    // the end of the table. The end must be ruled out before the row is read.
    return found != end && found->name == key ? found : nullptr;
}

// What a page means by the references 128 to 159: the Windows-1252
// characters of those bytes (the five bytes that code page leaves unused
// stand for themselves).
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Process-wide: the one table of named entities, loaded once and then only
// read.
TEntityRecList entityListInstance;

// Exists only for its constructor: defining one object of this type makes the defaults load while
// the statics of this unit are being set up, without a call from elsewhere.
struct TDefaultsLoader {
    // Statics of one unit are constructed in the order they are defined, and the list is defined
    // above this object, so it is ready here. With the two swapped, rows would be added to a list
    // that has not been constructed yet.
    TDefaultsLoader() { entityListInstance.LoadUpDefaults(); }
} defaultsLoader;

// The upper end of Unicode. NumericReferenceAt also uses it as the mark beyond which further
// digits no longer change the value.
constexpr char32_t kLastCodePoint = 0x10FFFF;

// A value that one character (or one surrogate pair) can stand for. NUL is
// left out: it would end a zero-terminated text in its middle.
bool IsWritableCodePoint(int64_t value)
{
    // The codes 0xD800 to 0xDFFF are halves of surrogate pairs and no characters by themselves, so
    // they are refused with everything outside the Unicode range. 0x10FFFF passes; 0, -1, 0xD800
    // and 0x110000 do not. The 64-bit parameter takes both a signed code from the list and the
    // overshoot of a long digit run unchanged.
    return value > 0 && value <= int64_t(kLastCodePoint) && !(value >= 0xD800 && value <= 0xDFFF);
}

// Writes the code point at text[at] as one or two units; returns how many.
// The caller has made sure the reference it replaces is at least that long.
qsizetype WriteCodePoint(QChar *text, qsizetype at, char32_t codePoint)
{
    // Code points up to 0xFFFF fit in one UTF-16 unit. This includes the surrogate range, which is
    // not checked here: codes from numbers and from the list have passed IsWritableCodePoint
    // before they arrive.
    if (codePoint <= 0xFFFF) {
        text[at] = QChar(char16_t(codePoint));
        return 1;
    }
    // Larger code points take two units, high half first. 0x1D504 ("Afr;") becomes 0xD835 at
    // text[at] and 0xDD04 at text[at + 1].
    text[at] = QChar(QChar::highSurrogate(codePoint));
    text[at + 1] = QChar(QChar::lowSurrogate(codePoint));
    return 2;
}

// The value of one ASCII digit, or -1 for a character that ends the number. Letters count only
// when hex is set: in "&#12a" the number ends before the "a", while in "&#x12a" the "a" adds 10.
int DigitValue(QChar ch, bool hex)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Used for entities of the list only. A tab or a line break does not end such a name, so it
// becomes part of the candidate. Built-in names follow another rule: they end at the first
// character that is no ASCII letter or digit.
bool EndsNamedReference(QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char(';'); }

// The code of the first character of a value text: a surrogate pair counts
// as the one character it encodes.
int32_t FirstCharacterCode(const QString &value)
{
    // Zero is a code that IsWritableCodePoint refuses. A row with an empty value therefore stays
    // in the list, but ListEntityAt passes over it.
    if (value.isEmpty())
        return 0;
    // Both halves are tested, so 0xD83D followed by 0xDE00 gives 0x1F600. A lone half falls
    // through to the last line and yields its own unit, a code that is refused later when the
    // entity is looked up.
    if (value.size() >= 2 && value[0].isHighSurrogate() && value[1].isLowSurrogate())
        return int32_t(QChar::surrogateToUcs4(value[0], value[1]));
    return value[0].unicode();
}

}  // namespace

// The pointer cannot be aimed at another list, but the list behind it can be changed through it.
// Such a change affects each later replacement that uses the default list, in the whole process.
TEntityRecList *const EntityList = &entityListInstance;

// Hands out a holder that the list goes on owning. Holders are allocated one by one, so adding
// rows does not move them; the pointer is good until the list is cleared.
TEntityRecHolder *TEntityRecList::Items(int index) const
{
    // The index is checked as a signed number first, because a negative one would turn into a huge
    // position in the conversion to size_t below. Count() itself is already out of range, so an
    // empty list throws for each index.
    if (index < 0 || index >= Count())
        throw EListError(index);
    return items_[size_t(index)].get();
}

// Ends the life of the rows: pointers obtained from Items must not be used after this call.
void TEntityRecList::Clear() { items_.clear(); }

// Replaces the content of the list rather than adding to it; the result is whatever the base class
// reports for its reading.
bool TEntityRecList::LoadedFromFile(const QString &fileName)
{
    // Clearing comes before reading, so the earlier rows, the built-in defaults among them, are
    // gone whatever the reader returns. A caller that wants them back has to call LoadUpDefaults
    // again.
    Clear();
    return TSimpleUserTextFileReader::LoadedFromFile(fileName);
}

// Adds the default rows to what is already there and does not clear first. A second call would
// list them twice; lookups would give the same results, since the first matching row wins.
void TEntityRecList::LoadUpDefaults()
{
    // These rows go through the same parser as other lines: the text before the blank becomes the
    // name, "&gt", and the number its code, 62. The names carry no ";", so they equal a candidate
    // only where the text ends right after the name.
    AddIfFormatOK(QStringLiteral("&gt; 62"));
    AddIfFormatOK(QStringLiteral("&lt; 60"));
    // The built-in table knows this name only as "ast;". Through this row "&ast" at the very end
    // of a text becomes "*" (42) as well.
    AddIfFormatOK(QStringLiteral("&ast; 42"));
}

// Parses one line made of a name, a separator and a value. A line that does not fit the form is
// dropped without an error, so the caller cannot tell from this call whether a row was added.
void TEntityRecList::AddIfFormatOK(const QString &item)
{
    // The tab is tried first so that a blank before it can belong to the name. "&foo", a blank, a
    // tab and "62" give the name "&foo" with its blank, which ListEntityAt can match because a
    // candidate includes the blank that ends it.
    if (AddSplitAt(item, item.indexOf(QLatin1Char('\t'))))
        return;
    // Reached when the line has no tab, or does not begin with "&" and is refused here again.
    // indexOf gives -1 when there is no blank either, which AddSplitAt turns away.
    AddSplitAt(item, item.indexOf(QLatin1Char(' ')));
}

// Adds a row for the name before splitIndex and the value after it, or returns false and leaves
// the list as it was. The test for at least 1 also covers the -1 of a separator that was not
// found.
bool TEntityRecList::AddSplitAt(const QString &item, qsizetype splitIndex)
{
    // The split must leave at least one character before it.
    if (splitIndex < 1 || !item.startsWith(QLatin1Char('&')))
        return false;
    // The name keeps its leading "&", and its ";" if the line has one, because ListEntityAt
    // compares it with a piece of text that begins at the "&".
    TEntity_rec rec;
    rec.human = item.left(splitIndex);
    rec.len = int32_t(rec.human.size());
    // Everything behind the separator is the value, trimmed, so several blanks between name and
    // value do no harm.
    const QString value = TrimControlAndBlanks(QStringView(item).mid(splitIndex + 1));
    try {
        // A number is tried first and taken as the code. A value "62" means ">", and a value "5"
        // means the code 5, not the digit character, whose code is 53.
        rec.char_num = StrToInt(value);
    } catch (const EConvertError &) {
        // A value that is no number stands for its first character: ">" gives 62. Characters after
        // the first are ignored.
        rec.char_num = FirstCharacterCode(value);
    }
    // Neither duplicates nor unusable codes are filtered here. ListEntityAt deals with both: it
    // takes the first row that matches and skips rows whose code cannot be written.
    items_.push_back(std::make_unique<TEntityRecHolder>(rec));
    return true;
}

// The form for zero-terminated text: it measures the text, replaces in place with the process-wide
// list and ends the shorter result anew. The buffer has to be writable, and a NUL must be present
// or the measuring loop runs past its end.
int32_t ReplaceHTMLEntities(QChar *text)
{
    if (text == nullptr)
        return 0;
    qsizetype length = 0;
    // Counts units up to the NUL. The replacement works with an explicit length and does not look
    // for the terminator itself.
    while (text[length].unicode() != 0)
        ++length;
    const int32_t written = ReplaceHTMLEntities(text, length, EntityList);
    // The result is at most as long as the text was, so this position lies at or before the old
    // terminator. Without this write the leftover end of the original text would still follow the
    // result.
    text[written] = QChar(u'\0');
    return written;
}

namespace {

// Limited to ASCII on purpose of the table: its names consist of these characters and an optional
// ";". An accented letter therefore ends a built-in name.
bool IsAsciiAlphanumeric(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Writes the one or two code points of a built-in reference at text[at];
// returns how many units it wrote. No reference is shorter than what it
// stands for, so the caller's read position stays ahead.
qsizetype WriteNamedReference(QChar *text, qsizetype at, const TNamedReference &reference)
{
    // The second code point has to go behind however many units the first one took, one or two,
    // hence the running count. For "nGt;" this writes 0x226B and 0x20D2, two units in place of the
    // five of "&nGt;".
    qsizetype written = WriteCodePoint(text, at, reference.first);
    if (reference.second != 0)
        written += WriteCodePoint(text, at + written, reference.second);
    return written;
}

// The numeric reference at text[read] ("&#" already seen): its code point
// and the position after it, or false when it is none that can be written.
bool NumericReferenceAt(const QChar *text, qsizetype length, qsizetype read, char32_t &codePoint, qsizetype &after)
{
    // Skips "&#". The caller has seen both characters, so this is at most the length of the text,
    // and each read below checks the bound first.
    qsizetype pos = read + 2;
    const bool hex = pos < length && (text[pos] == QLatin1Char('x') || text[pos] == QLatin1Char('X'));
    if (hex)
        ++pos;
    // Remembered so that a reference without digits can be told from one with the value 0; an "x"
    // does not count as a digit.
    const qsizetype digitsStart = pos;
    // In 64 bits the sum cannot overflow: it grows only while it is at most 0x10FFFF, so the
    // largest value reached is 0x10FFFF * 16 + 15.
    int64_t value = 0;
    // The position moves on over all digits even after the value has stopped growing. For
    // "&#99999999999;" the value stops at 9999999, already above 0x10FFFF (1114111), and the
    // reference is then refused as a whole.
    for (int digit; pos < length && (digit = DigitValue(text[pos], hex)) >= 0; ++pos) {
        // Past the last code point the exact value no longer matters.
        if (value <= int64_t(kLastCodePoint))
            value = value * (hex ? 16 : 10) + digit;
    }
    // "&#;" and "&#x;" have no digits, "&#0;" would write a NUL and "&#xD800;" half a pair. In
    // these cases the outputs are left untouched and the caller keeps the text as it is.
    if (pos == digitsStart || !IsWritableCodePoint(value))
        return false;
    // The ";" is optional, and is swallowed when present: "&#65;" and "&#65" both become "A", and
    // "&#65 B" keeps its blank.
    if (pos < length && text[pos] == QLatin1Char(';'))
        ++pos;
    // Only 0x80 to 0x9F go through the table, indexed from 0x80: 150 is entry 22, which is 0x2013,
    // the en dash. The value is known to be a writable code point here, so the narrowing loses
    // nothing.
    codePoint = value >= 0x80 && value <= 0x9F ? windows1252High[value - 0x80] : char32_t(value);
    after = pos;
    return true;
}

// The user's entity that the text at text[read] starts with: the position
// after the candidate, or -1. A candidate is the "&", the characters after
// it and the first blank or ";" (or everything up to the end of the text).
qsizetype ListEntityAt(const QChar *text, qsizetype length, qsizetype read, const TEntityRecList &entities,
                       qsizetype longestHuman, int32_t &codePoint)
{
    // Starts behind the "&". When that next character is already a blank or ";", the candidate is
    // just those two characters.
    qsizetype pos = read + 1;
    // The limit keeps the scan no longer than the longest name in the list. If it stops the loop
    // before a terminator or the end of the text, candidateEnd stays -1 and no row is compared.
    while (pos < length && pos - read < longestHuman && !EndsNamedReference(text[pos]))
        ++pos;
    // Three outcomes: a terminator was found and belongs to the candidate, the text ended and the
    // candidate is all that is left, or the name ran past the limit and there is no candidate.
    qsizetype candidateEnd = -1;
    if (pos < length && EndsNamedReference(text[pos]))
        candidateEnd = pos + 1;
    else if (pos >= length)
        candidateEnd = length;
    if (candidateEnd <= 0)
        return -1;
    // A view from the "&" up to and including the terminator. For "&foo; x" it is "&foo;", so a
    // row named "&foo" does not match here, while one named "&foo;" does.
    const QStringView candidate(text + read, candidateEnd - read);
    for (int i = 0; i < entities.Count(); ++i) {
        const TEntity_rec &entity = entities.Items(i)->data;
        // Sizes are compared first, as this rules out most unequal rows cheaply. Case is ignored,
        // unlike in the built-in table. A row whose code cannot be written is skipped rather than
        // ending the search, so a later row of the same name still gets its chance.
        if (entity.human.size() == candidate.size() && IsWritableCodePoint(entity.char_num)
            && candidate.compare(entity.human, Qt::CaseInsensitive) == 0) {
            codePoint = entity.char_num;
            // The terminator counts as part of the match and disappears with the name, even when
            // it is a blank.
            return candidateEnd;
        }
    }
    return -1;
}

}  // namespace

// Replaces references in place in one pass and returns the new length. At each "&" it tries, in
// this order, a numeric reference, a built-in name with ";", an entity of the list, and a built-in
// name without ";". Replaced text is not read again: "&amp;lt;" becomes "&lt;" and not "<". No
// terminator is written, and the units behind the returned length are leftovers that the caller
// has to cut off.
int32_t ReplaceHTMLEntities(QChar *text, qsizetype length, const TEntityRecList *entities)
{
    // Covers an empty text as well as a missing one; the list is not looked at in either case.
    if (text == nullptr || length <= 0)
        return 0;
    // Null means the process-wide list. To work with built-in names only, a caller has to pass an
    // empty list.
    if (entities == nullptr)
        entities = EntityList;
    // A candidate longer than every entity can match none, so the search for
    // its end stops there: a text of ampersands without blanks stays linear.
    qsizetype longestHuman = 0;
    // Worked out once for the whole text and not at each "&". An empty list leaves it at 0, and
    // ListEntityAt then compares nothing.
    for (int i = 0; i < entities->Count(); ++i)
        longestHuman = std::max<qsizetype>(longestHuman, entities->Items(i)->data.human.size());

    // The two positions share one buffer, and write must not pass read, or characters still to be
    // read would be overwritten. Each step below keeps to this: it writes at most as many units as
    // it reads.
    qsizetype read = 0;
    qsizetype write = 0;
    while (read < length) {
        // A "&" in the last place starts no reference and is copied. From here on text[read + 1]
        // exists, which the test for "#" and the minimum length of a list candidate rely on.
        if (text[read] != QLatin1Char('&') || read + 1 >= length) {
            text[write++] = text[read++];
            continue;
        }
        // After "&#" only a number is possible: neither the table nor the list is asked, even when
        // the number turns out to be unusable.
        if (text[read + 1] == QLatin1Char('#')) {
            char32_t codePoint = 0;
            qsizetype after = 0;
            if (NumericReferenceAt(text, length, read, codePoint, after)) {
                // At most two units are written. A number that needs two has at least five digits,
                // so the reference was longer than that.
                write += WriteCodePoint(text, write, codePoint);
                read = after;
            } else {
                // Only the "&" is copied; the "#" and what follows then pass through as ordinary
                // text.
                text[write++] = text[read++];
            }
            continue;
        }
        // The name runs over letters and digits, as every built-in one does.
        qsizetype nameEnd = read + 1;
        // The limit of 32 leaves room for the longest name, "CounterClockwiseContourIntegral;",
        // with 31 letters and its ";". It also bounds the work at one "&" when a very long run of
        // letters follows.
        while (nameEnd < length && nameEnd - read <= longestNamedReference && IsAsciiAlphanumeric(text[nameEnd]))
            ++nameEnd;
        // A name closed by ";" comes first, so the full form wins over a shorter old name that
        // begins the same way: "&notin;" is one character, not the sign for "not" followed by
        // "in;".
        if (nameEnd < length && text[nameEnd] == QLatin1Char(';')) {
            // The view starts behind the "&" and takes the ";" in. For "&lt;" at position 0,
            // nameEnd is 3 and the length is 3, which gives "lt;".
            if (const TNamedReference *found = FindNamedReference(QStringView(text + read + 1, nameEnd + 1 - read - 1))) {
                write += WriteNamedReference(text, write, *found);
                // Continues behind the ";", which was part of the name.
                read = nameEnd + 1;
                continue;
            }
        }
        int32_t listed = 0;
        // The list is asked after the closed built-in names, so a row named "&lt;" cannot change
        // what "&lt;" means. It is asked before the bare names, so a row can take precedence over
        // those. ListEntityAt finds the end of the name itself and also accepts names with
        // characters other than letters and digits, such as "&my-name;".
        if (const qsizetype after = ListEntityAt(text, length, read, *entities, longestHuman, listed); after > 0) {
            // ListEntityAt returns only codes that have passed IsWritableCodePoint. The candidate
            // is at least two units long, the "&" and one more, so a surrogate pair fits into its
            // place.
            write += WriteCodePoint(text, write, char32_t(listed));
            read = after;
            continue;
        }
        // The old names that pages write without ";": the longest that
        // starts the name, at least two letters.
        bool replaced = false;
        // Shortens the name from its end until a listed one is left. "&notit;" is tried as "notit"
        // and "noti" and then matches "not"; the "it;" behind it stays as text. The views hold
        // letters and digits only, so rows with a ";" cannot match here.
        for (qsizetype end = nameEnd; end - (read + 1) >= 2; --end) {
            if (const TNamedReference *found = FindNamedReference(QStringView(text + read + 1, end - read - 1))) {
                write += WriteNamedReference(text, write, *found);
                // Continues right behind the part that matched and not behind the whole run of
                // letters, so the remaining letters are kept.
                read = end;
                replaced = true;
                break;
            }
        }
        // Nothing matched, so the "&" is kept and reading goes on with the next character. "AT&T"
        // comes through unchanged: a name of one letter is too short for the loop above.
        if (!replaced)
            text[write++] = text[read++];
    }
    return int32_t(write);
}

// The form for a QString: works on a copy, with the process-wide list, and leaves the argument
// alone.
QString HtmlEntitiesToText(const QString &text)
{
    QString copy = text;
    // A QString shares its characters with its copies until one of them is written to; the
    // non-const data() gives this copy its own buffer, so the caller's text is not changed. An
    // empty text yields 0.
    const int32_t written = ReplaceHTMLEntities(copy.data(), copy.size(), EntityList);
    // Drops the leftovers behind the result, since the replacement shortens the text but does not
    // touch the size of the string.
    copy.truncate(written);
    return copy;
}

// Gives other code access to the table without exposing its row type. The name goes in without the
// "&", in exact case, and with the ";" where the name needs one.
std::array<char32_t, 2> HtmlNamedReference(QStringView name)
{
    // A second value of 0 means that the reference is one code point. The pair of zeros below
    // means an unknown name; it cannot be mistaken for a row, as the first code of a row is not 0.
    if (const TNamedReference *found = FindNamedReference(name))
        return {found->first, found->second};
    return {0, 0};
}

// A plain search for start and end marks that knows nothing of tags: a start mark inside an
// attribute value counts as well. WithoutCommentsScriptsAndStyles walks from "<" to "<" instead
// and drops more.
QString RemoveHtmlComments(QStringView text)
{
    QString out;
    // Text is only ever taken away, so the size of the input is enough room.
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(HTMLCommentStart, i);
        if (open < 0)
            break;
        // The search for the end begins behind the whole start mark, so the two marks cannot share
        // characters.
        const qsizetype close = text.indexOf(HTMLCommentEnd, open + HTMLCommentStart.size());
        // A comment that is not closed is no comment here: i still stands before it, so the start
        // mark and all that follows are kept by the last append.
        if (close < 0)
            break;
        out += text.mid(i, open - i);
        i = close + HTMLCommentEnd.size();
    }
    // Takes the rest behind the last comment. It is the entire text when there was none, and
    // nothing when the text ends with a comment.
    out += text.mid(i);
    return out;
}

namespace {

// Decides whether a "<" opens a start tag and which characters make up its name. Other alphabets
// do not count, so "<" before a Cyrillic letter stays text.
bool IsAsciiLetter(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The blanks that may stand between the parts of a tag. A no-break space is not one of them.
bool IsTagBlank(QChar ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\f';
}

// Whether text[pos] starts "<name" followed by a blank, "/" or ">" (the
// name in any case): the start tag of that element.
bool StartsElement(QStringView text, qsizetype pos, QStringView name)
{
    // The caller vouches for the "<" at pos; it is not checked here. The position behind the name
    // must exist, so "<script" at the very end of the text is not taken for a start.
    const qsizetype after = pos + 1 + name.size();
    // The character behind the name keeps longer names apart: "<scripted>" does not start a script
    // element, while "<script>", "<SCRIPT src" and "<style/" do start theirs.
    return after < text.size() && text.mid(pos + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0
           && (IsTagBlank(text[after]) || text[after] == u'/' || text[after] == u'>');
}

// The position after the next "</name>" (any case, blanks before the ">")
// from pos, or -1.
qsizetype AfterEndOfElement(QStringView text, qsizetype pos, QStringView name)
{
    // Visits each "</" in turn. A rejected one is left behind by two characters, so the loop moves
    // forward and ends when no more is found.
    for (qsizetype at = text.indexOf(u"</", pos); at >= 0; at = text.indexOf(u"</", at + 2)) {
        qsizetype i = at + 2 + name.size();
        // The length test refuses a name cut off by the end of the text, and leaves i at a
        // position from which the loop below may start.
        if (i > text.size() || text.mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        while (i < text.size() && IsTagBlank(text[i]))
            ++i;
        // Only blanks may stand between the name and the ">". "</script >" ends the element;
        // "</scripts>" does not, because an "s" stands where the ">" is expected.
        if (i < text.size() && text[i] == u'>')
            return i + 1;
    }
    return -1;
}

// Elements whose whole content is no text of the page.
constexpr QStringView rawTextElements[] = {u"script", u"style"};

// Elements that make a block of text of their own: starting or ending one
// ends the line.
bool IsBlockElement(QStringView name)
{
    // Built at the first call and kept for the rest of the run. The names must be in lower case,
    // because the lookup below folds the name to lower case before asking. "br" and "hr" are
    // absent: HtmlTagBreak handles them before it comes here.
    static const QSet<QString> blocks = {
        u"address"_qs,  u"article"_qs,  u"aside"_qs,      u"blockquote"_qs, u"body"_qs,   u"caption"_qs,
        u"center"_qs,   u"dd"_qs,       u"details"_qs,    u"dialog"_qs,     u"dir"_qs,    u"div"_qs,
        u"dl"_qs,       u"dt"_qs,       u"fieldset"_qs,   u"figcaption"_qs, u"figure"_qs, u"footer"_qs,
        u"form"_qs,     u"frameset"_qs, u"h1"_qs,         u"h2"_qs,         u"h3"_qs,     u"h4"_qs,
        u"h5"_qs,       u"h6"_qs,       u"head"_qs,       u"header"_qs,     u"hgroup"_qs, u"html"_qs,
        u"iframe"_qs,   u"legend"_qs,   u"li"_qs,         u"main"_qs,       u"menu"_qs,   u"nav"_qs,
        u"noscript"_qs, u"ol"_qs,       u"optgroup"_qs,   u"option"_qs,     u"p"_qs,      u"pre"_qs,
        u"section"_qs,  u"select"_qs,   u"summary"_qs,    u"table"_qs,      u"tbody"_qs,  u"td"_qs,
        u"textarea"_qs, u"tfoot"_qs,    u"th"_qs,         u"thead"_qs,      u"title"_qs,  u"tr"_qs,
        u"ul"_qs,
    };
    return blocks.contains(name.toString().toLower());
}

}  // namespace

// Tells what line break a tag makes in the plain text. It gets what stands between "<" and ">",
// for instance "br/", "/td" or "p class=x", and only looks at the slash in front and the name.
THtmlTagBreak HtmlTagBreak(QStringView inside)
{
    const bool end = inside.startsWith(u'/');
    const QStringView rest = end ? inside.mid(1) : inside;
    qsizetype n = 0;
    // A letter has to come first and digits may follow, which is what "h1" needs. The name stops
    // at the first other character, so "br/" and "br clear=all" both give "br".
    while (n < rest.size() && (IsAsciiLetter(rest[n]) || (n > 0 && rest[n].isDigit())))
        ++n;
    const QStringView name = rest.left(n);
    // No name is found in "!doctype html" or "?xml", so declarations make no break.
    if (name.isEmpty())
        return THtmlTagBreak::None;
    // Only the start form counts as a line end of its own. "</br>" goes on to the block elements,
    // is not among them and makes no break.
    if (!end && (name.compare(u"br", Qt::CaseInsensitive) == 0 || name.compare(u"hr", Qt::CaseInsensitive) == 0))
        return THtmlTagBreak::LineEnd;
    return IsBlockElement(name) ? THtmlTagBreak::BlockEdge : THtmlTagBreak::None;
}

// Finds the ">" that ends the tag starting at pos and returns its position, or -1 when no tag
// starts there or it does not end within tagSpan characters, both brackets included. With a span
// of 5, "<br/>" at position 0 just fits: its ">" is at 4 and the limit is 5.
qsizetype HtmlTagEnd(QStringView text, qsizetype pos, int32_t tagSpan)
{
    // The order matters: text[pos] is read only after pos + 1 has been found to lie inside the
    // text, and the same test covers the read of the next character below.
    if (tagSpan < 2 || pos + 1 >= text.size() || text[pos] != u'<')
        return -1;
    const QChar kind = text[pos + 1];
    const bool startTag = IsAsciiLetter(kind);
    // Without one of these characters behind it the "<" is text, as in "a < b" or "<3".
    if (!startTag && kind != u'/' && kind != u'!' && kind != u'?')
        return -1;
    // One past the last position that may be looked at, so that a stray "<" cannot swallow a long
    // stretch of the page.
    const qsizetype limit = std::min<qsizetype>(text.size(), pos + qsizetype(tagSpan));
    // End tags, declarations and processing instructions do not go through the attribute handling
    // below; the same span limit is passed on for them.
    if (!startTag)
        return TagCloseWithinSpan(text, pos, tagSpan);
    // A quoted attribute value may hold ">"; one whose quote never closes
    // within the span does not count as quoted.
    bool afterEquals = false;
    // Starts behind the first letter of the name, which has already been tested.
    for (qsizetype j = pos + 2; j < limit; ++j) {
        const QChar c = text[j];
        // Reached only outside quoted values, since the code below jumps over those. In <a
        // title="x>y"> the ">" at 11 is skipped and the one at 14 is returned.
        if (c == u'>')
            return j;
        // A quote opens a value only after "=", blanks between them allowed. The apostrophe in <p
        // don't> is an ordinary character and hides no ">".
        if (afterEquals && (c == u'"' || c == u'\'')) {
            // The view is cut at the limit but starts at 0, so positions in it are the same as in
            // text. Only the same kind of quote closes the value, so a double-quoted one may hold
            // apostrophes.
            const qsizetype close = text.mid(0, limit).indexOf(c, j + 1);
            // Sets j on the closing quote, and the loop's own step moves past it. When the quote
            // is not closed within the span, j stays and the next ">" ends the tag, so <a
            // title="x> is still found to be a tag.
            if (close > 0)
                j = close;
            afterEquals = false;
            continue;
        }
        // Blanks leave the flag as it is, which makes title = "x" work. Any other character clears
        // it, so in title=x"y the quote belongs to an unquoted value and opens nothing.
        if (c == u'=')
            afterEquals = true;
        else if (!IsTagBlank(c))
            afterEquals = false;
    }
    return -1;
}

namespace {

// One walk from "<" to "<" over a page, taking away its comments, its script
// and style elements and, when tags go too, its tags. Only a span that starts
// at a "<" the walk stops at counts, so a "<!--" inside a removed tag is no
// comment and one "<" never serves two spans.
class TMarkupWalk {
public:
    // Keeps a view of the page and no copy, so the page has to outlive the walk. tagSpan is the
    // longest tag that is recognised, and breaks decides whether removed tags leave line ends
    // behind. Set textFollows when html is only the first part of a longer page.
    TMarkupWalk(QStringView html, bool tagsGo, int32_t tagSpan, THtmlTagBreaks breaks, bool textFollows = false)
        : html_(html), tagsGo_(tagsGo), tagSpan_(tagSpan), breaks_(breaks), textFollows_(textFollows)
    {
    }

    // With text following, the walk ends at the first "<" whose span may
    // reach past the end (stoppedAt_); the text up to there is taken.
    QString Text()
    {
        // Builds the result by copying the stretches between removed spans. It is meant to be
        // called once for each walk, because the fields it sets are not reset at its start.
        QString out;
        out.reserve(html_.size());
        qsizetype copied = 0;  // html_[copied ..] is not yet in out
        // The number of characters that must be left behind a "<" before it can be judged: a whole
        // tag, or the start of a comment, script or style element, whichever is longer.
        const qsizetype lookahead = std::max<qsizetype>(tagSpan_, longestSpanStart);
        for (qsizetype pos = html_.indexOf(u'<'); pos >= 0;) {
            // Set anew for each "<". A comment or a script element leaves it at None and so makes
            // no line end; only SpanEnd's tag branch changes it.
            THtmlTagBreak kind = THtmlTagBreak::None;
            // With text to follow, a "<" too close to the end is not examined at all, since its
            // tag might end in the next part. With a span of 200 and 1000 characters, a "<" at 850
            // has 150 left, and the walk stops there.
            const qsizetype after = textFollows_ && html_.size() - pos < lookahead ? undecided : SpanEnd(pos, kind);
            if (after == undecided) {
                stoppedAt_ = pos;
                break;
            }
            // This "<" is ordinary text. Nothing is copied yet: copied stays where it is, so the
            // character goes out with the next stretch.
            if (after < 0) {
                pos = html_.indexOf(u'<', pos + 1);
                continue;
            }
            // The text before the span has to be in out before PutBreak runs, because PutBreak
            // looks at the end of out to see whether a line was begun.
            out += html_.mid(copied, pos - copied);
            if (breaks_ == THtmlTagBreaks::AsLineEnds)
                PutBreak(out, kind);
            // Both positions jump behind the span. A "<" inside it is therefore not visited, which
            // is why markup within a script does not count.
            copied = after;
            pos = html_.indexOf(u'<', after);
        }
        // The last stretch runs to the end of the page, or only up to the undecided "<" when the
        // walk stopped early; that "<" itself is not copied.
        out += html_.mid(copied, (stoppedAt_ < 0 ? html_.size() : stoppedAt_) - copied);
        return out;
    }

    // How much of the page the result of Text covers. It has a meaning only after Text has run;
    // before that it gives the whole size.
    qsizetype StoppedAt() const { return stoppedAt_ < 0 ? html_.size() : stoppedAt_; }

private:
    // "<script" and the character after it: the most a start of a comment,
    // script or style element needs to be told.
    static constexpr qsizetype longestSpanStart = 8;
    // Differs from the -1 for "no span here": on -1 the walk goes on with the next "<", on this
    // value it has to stop.
    static constexpr qsizetype undecided = -2;

    // The position after the span that starts at html_[pos] == '<', or -1
    // when none that goes starts there; kind is the break a tag makes.
    qsizetype SpanEnd(qsizetype pos, THtmlTagBreak &kind)
    {
        // Comments and raw elements are tried before tags. The other way round, "<script>" would
        // go as a mere tag and the code behind it would be left as text.
        const qsizetype whole = WholeSpanEnd(pos);
        // When tags are to stay, "no whole span" is the final answer. Otherwise an unclosed
        // "<script>" is looked at once more as a tag, so the tag goes and what follows it is kept.
        if (whole >= 0 || whole == undecided || !tagsGo_)
            return whole;
        const qsizetype close = HtmlTagEnd(html_, pos, tagSpan_);
        if (close < 0)
            return -1;
        // The part between the brackets: for "<br/>" at 0, close is 4 and the three characters
        // "br/" are passed on.
        kind = HtmlTagBreak(html_.mid(pos + 1, close - pos - 1));
        return close + 1;
    }

    // A comment, script or style element that starts at pos and is closed.
    // Once a span has no end, no later span of its kind has one: the search
    // for it is not made again, so the walk stays linear.
    qsizetype WholeSpanEnd(qsizetype pos)
    {
        if (html_.mid(pos).startsWith(HTMLCommentStart)) {
            // An earlier comment had no end, so this one has none either; the function returns
            // without searching the rest of the page again.
            if (!commentsEnd_)
                return -1;
            const qsizetype close = html_.indexOf(HTMLCommentEnd, pos + HTMLCommentStart.size());
            // With text to follow the end may still come, so nothing is settled and the flag stays
            // set. The walk stops before this comment, and the caller can offer it again together
            // with more text.
            if (close < 0 && textFollows_)
                return undecided;
            // Recorded before returning, so that a failed search is made once and not again for
            // each later comment start.
            commentsEnd_ = close >= 0;
            return close < 0 ? -1 : close + HTMLCommentEnd.size();
        }
        for (size_t e = 0; e < std::size(rawTextElements); ++e) {
            const QStringView element = rawTextElements[e];
            // Each element has its own flag: an unclosed style element does not stop closed script
            // elements from being removed.
            if (elementsEnd_[e] && StartsElement(html_, pos, element)) {
                // The search starts behind the name in the start tag, not behind its ">", so the
                // tag itself need not be closed within tagSpan or at all.
                const qsizetype after = AfterEndOfElement(html_, pos + 1 + element.size(), element);
                if (after < 0 && textFollows_)
                    return undecided;
                elementsEnd_[e] = after >= 0;
                // On failure this is -1 and the start tag can still go as a plain tag. The
                // remaining elements need no test, as only one name can stand at pos.
                return after;
            }
        }
        return -1;
    }

    // Nested blocks ("</td></tr>") end one line; each "<br>" is one.
    static void PutBreak(QString &out, THtmlTagBreak kind)
    {
        // Judged by what has been written so far. For "</td></tr>" the first tag adds a line end,
        // after which out ends with "\n" and the second adds none. An empty result counts as a
        // line start, so a page does not begin with blank lines from its opening block tags.
        const bool atLineStart = out.isEmpty() || out.endsWith(u'\n') || out.endsWith(u'\r');
        // A "<br>" adds its line end in any position, so "a<br><br>b" keeps the empty line between
        // "a" and "b". The kind None adds nothing.
        if (kind == THtmlTagBreak::LineEnd || (kind == THtmlTagBreak::BlockEdge && !atLineStart))
            out += QStringLiteral("\r\n");
    }

    // Does not own the characters; positions in this class are offsets into this view.
    QStringView html_;
    // False leaves tags in the text and removes only comments, scripts and styles; tagSpan_ then
    // has no effect on which spans go.
    bool tagsGo_;
    int32_t tagSpan_;
    THtmlTagBreaks breaks_;
    // True means that the end of html_ is not the end of the page, so a span without an end is
    // undecided rather than absent.
    bool textFollows_;
    // Stays -1 when the walk reached the end of html_; otherwise the position of the "<" that
    // could not be decided.
    qsizetype stoppedAt_ = -1;
    // Turns false once a comment start was found to have no end. With textFollows_ set it stays
    // true, since that case stops the walk instead.
    bool commentsEnd_ = true;
    // One flag for each entry of rawTextElements, in the same order. An element added there needs
    // its own "true" here: a missing initializer means false, and the new element would then not
    // be removed.
    bool elementsEnd_[std::size(rawTextElements)] = {true, true};
};

}  // namespace

// Leaves tags and entities in place and makes no line ends; only the elements and comments that
// are closed go.
QString WithoutCommentsScriptsAndStyles(QStringView html)
{
    // The span of 0 is without effect, because with tags staying SpanEnd returns before it asks
    // where a tag ends.
    return TMarkupWalk(html, false, 0, THtmlTagBreaks::Dropped).Text();
}

// Treats html as a complete page, so a "<" that starts nothing up to the end is kept as text.
// Entities are left as they are written; HtmlToText adds that step.
QString HtmlMarkupRemoved(QStringView html, int32_t tagSpan, THtmlTagBreaks breaks)
{
    return TMarkupWalk(html, true, tagSpan, breaks).Text();
}

// For a page that arrives in parts. It returns the text of the part that could be decided and sets
// taken to the number of characters used; the caller goes on from html[taken] with more text
// added.
QString HtmlMarkupRemovedAhead(QStringView html, int32_t tagSpan, qsizetype &taken)
{
    // Text is declared to follow, so a "<" near the end stays undecided in each call. The last
    // part of a page should go through HtmlMarkupRemoved, which decides it.
    TMarkupWalk walk(html, true, tagSpan, THtmlTagBreaks::Dropped, true);
    QString out = walk.Text();
    // Must come after Text(), which sets the stopping place. It can be 0 when the part begins with
    // an undecided "<"; the caller then has to bring more text before trying again.
    taken = walk.StoppedAt();
    return out;
}

// The whole way from a page to readable text: markup out, with line ends for breaks and blocks,
// then references replaced.
QString HtmlToText(QStringView html, int32_t tagSpan)
{
    // The order matters. Written "&lt;b&gt;" is text that shows a tag: with markup removed first
    // it comes out as "<b>", while replacing first would turn it into a tag and lose it.
    return HtmlEntitiesToText(HtmlMarkupRemoved(html, tagSpan, THtmlTagBreaks::AsLineEnds));
}

namespace {

// The named character references of HTML, as the standard lists them.
const TNamedReference namedReferences[2231] = {
    {u"AElig", 0xC6, 0}, {u"AElig;", 0xC6, 0}, {u"AMP", 0x26, 0}, {u"AMP;", 0x26, 0}, {u"Aacute", 0xC1, 0},
    {u"Aacute;", 0xC1, 0}, {u"Abreve;", 0x102, 0}, {u"Acirc", 0xC2, 0}, {u"Acirc;", 0xC2, 0},
    {u"Acy;", 0x410, 0}, {u"Afr;", 0x1D504, 0}, {u"Agrave", 0xC0, 0}, {u"Agrave;", 0xC0, 0},
    {u"Alpha;", 0x391, 0}, {u"Amacr;", 0x100, 0}, {u"And;", 0x2A53, 0}, {u"Aogon;", 0x104, 0},
    {u"Aopf;", 0x1D538, 0}, {u"ApplyFunction;", 0x2061, 0}, {u"Aring", 0xC5, 0}, {u"Aring;", 0xC5, 0},
    {u"Ascr;", 0x1D49C, 0}, {u"Assign;", 0x2254, 0}, {u"Atilde", 0xC3, 0}, {u"Atilde;", 0xC3, 0},
    {u"Auml", 0xC4, 0}, {u"Auml;", 0xC4, 0}, {u"Backslash;", 0x2216, 0}, {u"Barv;", 0x2AE7, 0},
    {u"Barwed;", 0x2306, 0}, {u"Bcy;", 0x411, 0}, {u"Because;", 0x2235, 0}, {u"Bernoullis;", 0x212C, 0},
    {u"Beta;", 0x392, 0}, {u"Bfr;", 0x1D505, 0}, {u"Bopf;", 0x1D539, 0}, {u"Breve;", 0x2D8, 0},
    {u"Bscr;", 0x212C, 0}, {u"Bumpeq;", 0x224E, 0}, {u"CHcy;", 0x427, 0}, {u"COPY", 0xA9, 0},
    {u"COPY;", 0xA9, 0}, {u"Cacute;", 0x106, 0}, {u"Cap;", 0x22D2, 0}, {u"CapitalDifferentialD;", 0x2145, 0},
    {u"Cayleys;", 0x212D, 0}, {u"Ccaron;", 0x10C, 0}, {u"Ccedil", 0xC7, 0}, {u"Ccedil;", 0xC7, 0},
    {u"Ccirc;", 0x108, 0}, {u"Cconint;", 0x2230, 0}, {u"Cdot;", 0x10A, 0}, {u"Cedilla;", 0xB8, 0},
    {u"CenterDot;", 0xB7, 0}, {u"Cfr;", 0x212D, 0}, {u"Chi;", 0x3A7, 0}, {u"CircleDot;", 0x2299, 0},
    {u"CircleMinus;", 0x2296, 0}, {u"CirclePlus;", 0x2295, 0}, {u"CircleTimes;", 0x2297, 0},
    {u"ClockwiseContourIntegral;", 0x2232, 0}, {u"CloseCurlyDoubleQuote;", 0x201D, 0},
    {u"CloseCurlyQuote;", 0x2019, 0}, {u"Colon;", 0x2237, 0}, {u"Colone;", 0x2A74, 0},
    {u"Congruent;", 0x2261, 0}, {u"Conint;", 0x222F, 0}, {u"ContourIntegral;", 0x222E, 0},
    {u"Copf;", 0x2102, 0}, {u"Coproduct;", 0x2210, 0}, {u"CounterClockwiseContourIntegral;", 0x2233, 0},
    {u"Cross;", 0x2A2F, 0}, {u"Cscr;", 0x1D49E, 0}, {u"Cup;", 0x22D3, 0}, {u"CupCap;", 0x224D, 0},
    {u"DD;", 0x2145, 0}, {u"DDotrahd;", 0x2911, 0}, {u"DJcy;", 0x402, 0}, {u"DScy;", 0x405, 0},
    {u"DZcy;", 0x40F, 0}, {u"Dagger;", 0x2021, 0}, {u"Darr;", 0x21A1, 0}, {u"Dashv;", 0x2AE4, 0},
    {u"Dcaron;", 0x10E, 0}, {u"Dcy;", 0x414, 0}, {u"Del;", 0x2207, 0}, {u"Delta;", 0x394, 0},
    {u"Dfr;", 0x1D507, 0}, {u"DiacriticalAcute;", 0xB4, 0}, {u"DiacriticalDot;", 0x2D9, 0},
    {u"DiacriticalDoubleAcute;", 0x2DD, 0}, {u"DiacriticalGrave;", 0x60, 0}, {u"DiacriticalTilde;", 0x2DC, 0},
    {u"Diamond;", 0x22C4, 0}, {u"DifferentialD;", 0x2146, 0}, {u"Dopf;", 0x1D53B, 0}, {u"Dot;", 0xA8, 0},
    {u"DotDot;", 0x20DC, 0}, {u"DotEqual;", 0x2250, 0}, {u"DoubleContourIntegral;", 0x222F, 0},
    {u"DoubleDot;", 0xA8, 0}, {u"DoubleDownArrow;", 0x21D3, 0}, {u"DoubleLeftArrow;", 0x21D0, 0},
    {u"DoubleLeftRightArrow;", 0x21D4, 0}, {u"DoubleLeftTee;", 0x2AE4, 0}, {u"DoubleLongLeftArrow;", 0x27F8, 0},
    {u"DoubleLongLeftRightArrow;", 0x27FA, 0}, {u"DoubleLongRightArrow;", 0x27F9, 0},
    {u"DoubleRightArrow;", 0x21D2, 0}, {u"DoubleRightTee;", 0x22A8, 0}, {u"DoubleUpArrow;", 0x21D1, 0},
    {u"DoubleUpDownArrow;", 0x21D5, 0}, {u"DoubleVerticalBar;", 0x2225, 0}, {u"DownArrow;", 0x2193, 0},
    {u"DownArrowBar;", 0x2913, 0}, {u"DownArrowUpArrow;", 0x21F5, 0}, {u"DownBreve;", 0x311, 0},
    {u"DownLeftRightVector;", 0x2950, 0}, {u"DownLeftTeeVector;", 0x295E, 0}, {u"DownLeftVector;", 0x21BD, 0},
    {u"DownLeftVectorBar;", 0x2956, 0}, {u"DownRightTeeVector;", 0x295F, 0}, {u"DownRightVector;", 0x21C1, 0},
    {u"DownRightVectorBar;", 0x2957, 0}, {u"DownTee;", 0x22A4, 0}, {u"DownTeeArrow;", 0x21A7, 0},
    {u"Downarrow;", 0x21D3, 0}, {u"Dscr;", 0x1D49F, 0}, {u"Dstrok;", 0x110, 0}, {u"ENG;", 0x14A, 0},
    {u"ETH", 0xD0, 0}, {u"ETH;", 0xD0, 0}, {u"Eacute", 0xC9, 0}, {u"Eacute;", 0xC9, 0},
    {u"Ecaron;", 0x11A, 0}, {u"Ecirc", 0xCA, 0}, {u"Ecirc;", 0xCA, 0}, {u"Ecy;", 0x42D, 0},
    {u"Edot;", 0x116, 0}, {u"Efr;", 0x1D508, 0}, {u"Egrave", 0xC8, 0}, {u"Egrave;", 0xC8, 0},
    {u"Element;", 0x2208, 0}, {u"Emacr;", 0x112, 0}, {u"EmptySmallSquare;", 0x25FB, 0},
    {u"EmptyVerySmallSquare;", 0x25AB, 0}, {u"Eogon;", 0x118, 0}, {u"Eopf;", 0x1D53C, 0},
    {u"Epsilon;", 0x395, 0}, {u"Equal;", 0x2A75, 0}, {u"EqualTilde;", 0x2242, 0},
    {u"Equilibrium;", 0x21CC, 0}, {u"Escr;", 0x2130, 0}, {u"Esim;", 0x2A73, 0}, {u"Eta;", 0x397, 0},
    {u"Euml", 0xCB, 0}, {u"Euml;", 0xCB, 0}, {u"Exists;", 0x2203, 0}, {u"ExponentialE;", 0x2147, 0},
    {u"Fcy;", 0x424, 0}, {u"Ffr;", 0x1D509, 0}, {u"FilledSmallSquare;", 0x25FC, 0},
    {u"FilledVerySmallSquare;", 0x25AA, 0}, {u"Fopf;", 0x1D53D, 0}, {u"ForAll;", 0x2200, 0},
    {u"Fouriertrf;", 0x2131, 0}, {u"Fscr;", 0x2131, 0}, {u"GJcy;", 0x403, 0}, {u"GT", 0x3E, 0},
    {u"GT;", 0x3E, 0}, {u"Gamma;", 0x393, 0}, {u"Gammad;", 0x3DC, 0}, {u"Gbreve;", 0x11E, 0},
    {u"Gcedil;", 0x122, 0}, {u"Gcirc;", 0x11C, 0}, {u"Gcy;", 0x413, 0}, {u"Gdot;", 0x120, 0},
    {u"Gfr;", 0x1D50A, 0}, {u"Gg;", 0x22D9, 0}, {u"Gopf;", 0x1D53E, 0}, {u"GreaterEqual;", 0x2265, 0},
    {u"GreaterEqualLess;", 0x22DB, 0}, {u"GreaterFullEqual;", 0x2267, 0}, {u"GreaterGreater;", 0x2AA2, 0},
    {u"GreaterLess;", 0x2277, 0}, {u"GreaterSlantEqual;", 0x2A7E, 0}, {u"GreaterTilde;", 0x2273, 0},
    {u"Gscr;", 0x1D4A2, 0}, {u"Gt;", 0x226B, 0}, {u"HARDcy;", 0x42A, 0}, {u"Hacek;", 0x2C7, 0},
    {u"Hat;", 0x5E, 0}, {u"Hcirc;", 0x124, 0}, {u"Hfr;", 0x210C, 0}, {u"HilbertSpace;", 0x210B, 0},
    {u"Hopf;", 0x210D, 0}, {u"HorizontalLine;", 0x2500, 0}, {u"Hscr;", 0x210B, 0}, {u"Hstrok;", 0x126, 0},
    {u"HumpDownHump;", 0x224E, 0}, {u"HumpEqual;", 0x224F, 0}, {u"IEcy;", 0x415, 0}, {u"IJlig;", 0x132, 0},
    {u"IOcy;", 0x401, 0}, {u"Iacute", 0xCD, 0}, {u"Iacute;", 0xCD, 0}, {u"Icirc", 0xCE, 0},
    {u"Icirc;", 0xCE, 0}, {u"Icy;", 0x418, 0}, {u"Idot;", 0x130, 0}, {u"Ifr;", 0x2111, 0},
    {u"Igrave", 0xCC, 0}, {u"Igrave;", 0xCC, 0}, {u"Im;", 0x2111, 0}, {u"Imacr;", 0x12A, 0},
    {u"ImaginaryI;", 0x2148, 0}, {u"Implies;", 0x21D2, 0}, {u"Int;", 0x222C, 0}, {u"Integral;", 0x222B, 0},
    {u"Intersection;", 0x22C2, 0}, {u"InvisibleComma;", 0x2063, 0}, {u"InvisibleTimes;", 0x2062, 0},
    {u"Iogon;", 0x12E, 0}, {u"Iopf;", 0x1D540, 0}, {u"Iota;", 0x399, 0}, {u"Iscr;", 0x2110, 0},
    {u"Itilde;", 0x128, 0}, {u"Iukcy;", 0x406, 0}, {u"Iuml", 0xCF, 0}, {u"Iuml;", 0xCF, 0},
    {u"Jcirc;", 0x134, 0}, {u"Jcy;", 0x419, 0}, {u"Jfr;", 0x1D50D, 0}, {u"Jopf;", 0x1D541, 0},
    {u"Jscr;", 0x1D4A5, 0}, {u"Jsercy;", 0x408, 0}, {u"Jukcy;", 0x404, 0}, {u"KHcy;", 0x425, 0},
    {u"KJcy;", 0x40C, 0}, {u"Kappa;", 0x39A, 0}, {u"Kcedil;", 0x136, 0}, {u"Kcy;", 0x41A, 0},
    {u"Kfr;", 0x1D50E, 0}, {u"Kopf;", 0x1D542, 0}, {u"Kscr;", 0x1D4A6, 0}, {u"LJcy;", 0x409, 0},
    {u"LT", 0x3C, 0}, {u"LT;", 0x3C, 0}, {u"Lacute;", 0x139, 0}, {u"Lambda;", 0x39B, 0},
    {u"Lang;", 0x27EA, 0}, {u"Laplacetrf;", 0x2112, 0}, {u"Larr;", 0x219E, 0}, {u"Lcaron;", 0x13D, 0},
    {u"Lcedil;", 0x13B, 0}, {u"Lcy;", 0x41B, 0}, {u"LeftAngleBracket;", 0x27E8, 0},
    {u"LeftArrow;", 0x2190, 0}, {u"LeftArrowBar;", 0x21E4, 0}, {u"LeftArrowRightArrow;", 0x21C6, 0},
    {u"LeftCeiling;", 0x2308, 0}, {u"LeftDoubleBracket;", 0x27E6, 0}, {u"LeftDownTeeVector;", 0x2961, 0},
    {u"LeftDownVector;", 0x21C3, 0}, {u"LeftDownVectorBar;", 0x2959, 0}, {u"LeftFloor;", 0x230A, 0},
    {u"LeftRightArrow;", 0x2194, 0}, {u"LeftRightVector;", 0x294E, 0}, {u"LeftTee;", 0x22A3, 0},
    {u"LeftTeeArrow;", 0x21A4, 0}, {u"LeftTeeVector;", 0x295A, 0}, {u"LeftTriangle;", 0x22B2, 0},
    {u"LeftTriangleBar;", 0x29CF, 0}, {u"LeftTriangleEqual;", 0x22B4, 0}, {u"LeftUpDownVector;", 0x2951, 0},
    {u"LeftUpTeeVector;", 0x2960, 0}, {u"LeftUpVector;", 0x21BF, 0}, {u"LeftUpVectorBar;", 0x2958, 0},
    {u"LeftVector;", 0x21BC, 0}, {u"LeftVectorBar;", 0x2952, 0}, {u"Leftarrow;", 0x21D0, 0},
    {u"Leftrightarrow;", 0x21D4, 0}, {u"LessEqualGreater;", 0x22DA, 0}, {u"LessFullEqual;", 0x2266, 0},
    {u"LessGreater;", 0x2276, 0}, {u"LessLess;", 0x2AA1, 0}, {u"LessSlantEqual;", 0x2A7D, 0},
    {u"LessTilde;", 0x2272, 0}, {u"Lfr;", 0x1D50F, 0}, {u"Ll;", 0x22D8, 0}, {u"Lleftarrow;", 0x21DA, 0},
    {u"Lmidot;", 0x13F, 0}, {u"LongLeftArrow;", 0x27F5, 0}, {u"LongLeftRightArrow;", 0x27F7, 0},
    {u"LongRightArrow;", 0x27F6, 0}, {u"Longleftarrow;", 0x27F8, 0}, {u"Longleftrightarrow;", 0x27FA, 0},
    {u"Longrightarrow;", 0x27F9, 0}, {u"Lopf;", 0x1D543, 0}, {u"LowerLeftArrow;", 0x2199, 0},
    {u"LowerRightArrow;", 0x2198, 0}, {u"Lscr;", 0x2112, 0}, {u"Lsh;", 0x21B0, 0}, {u"Lstrok;", 0x141, 0},
    {u"Lt;", 0x226A, 0}, {u"Map;", 0x2905, 0}, {u"Mcy;", 0x41C, 0}, {u"MediumSpace;", 0x205F, 0},
    {u"Mellintrf;", 0x2133, 0}, {u"Mfr;", 0x1D510, 0}, {u"MinusPlus;", 0x2213, 0}, {u"Mopf;", 0x1D544, 0},
    {u"Mscr;", 0x2133, 0}, {u"Mu;", 0x39C, 0}, {u"NJcy;", 0x40A, 0}, {u"Nacute;", 0x143, 0},
    {u"Ncaron;", 0x147, 0}, {u"Ncedil;", 0x145, 0}, {u"Ncy;", 0x41D, 0}, {u"NegativeMediumSpace;", 0x200B, 0},
    {u"NegativeThickSpace;", 0x200B, 0}, {u"NegativeThinSpace;", 0x200B, 0},
    {u"NegativeVeryThinSpace;", 0x200B, 0}, {u"NestedGreaterGreater;", 0x226B, 0},
    {u"NestedLessLess;", 0x226A, 0}, {u"NewLine;", 0xA, 0}, {u"Nfr;", 0x1D511, 0}, {u"NoBreak;", 0x2060, 0},
    {u"NonBreakingSpace;", 0xA0, 0}, {u"Nopf;", 0x2115, 0}, {u"Not;", 0x2AEC, 0},
    {u"NotCongruent;", 0x2262, 0}, {u"NotCupCap;", 0x226D, 0}, {u"NotDoubleVerticalBar;", 0x2226, 0},
    {u"NotElement;", 0x2209, 0}, {u"NotEqual;", 0x2260, 0}, {u"NotEqualTilde;", 0x2242, 0x338},
    {u"NotExists;", 0x2204, 0}, {u"NotGreater;", 0x226F, 0}, {u"NotGreaterEqual;", 0x2271, 0},
    {u"NotGreaterFullEqual;", 0x2267, 0x338}, {u"NotGreaterGreater;", 0x226B, 0x338},
    {u"NotGreaterLess;", 0x2279, 0}, {u"NotGreaterSlantEqual;", 0x2A7E, 0x338}, {u"NotGreaterTilde;", 0x2275, 0},
    {u"NotHumpDownHump;", 0x224E, 0x338}, {u"NotHumpEqual;", 0x224F, 0x338}, {u"NotLeftTriangle;", 0x22EA, 0},
    {u"NotLeftTriangleBar;", 0x29CF, 0x338}, {u"NotLeftTriangleEqual;", 0x22EC, 0}, {u"NotLess;", 0x226E, 0},
    {u"NotLessEqual;", 0x2270, 0}, {u"NotLessGreater;", 0x2278, 0}, {u"NotLessLess;", 0x226A, 0x338},
    {u"NotLessSlantEqual;", 0x2A7D, 0x338}, {u"NotLessTilde;", 0x2274, 0},
    {u"NotNestedGreaterGreater;", 0x2AA2, 0x338}, {u"NotNestedLessLess;", 0x2AA1, 0x338},
    {u"NotPrecedes;", 0x2280, 0}, {u"NotPrecedesEqual;", 0x2AAF, 0x338}, {u"NotPrecedesSlantEqual;", 0x22E0, 0},
    {u"NotReverseElement;", 0x220C, 0}, {u"NotRightTriangle;", 0x22EB, 0},
    {u"NotRightTriangleBar;", 0x29D0, 0x338}, {u"NotRightTriangleEqual;", 0x22ED, 0},
    {u"NotSquareSubset;", 0x228F, 0x338}, {u"NotSquareSubsetEqual;", 0x22E2, 0},
    {u"NotSquareSuperset;", 0x2290, 0x338}, {u"NotSquareSupersetEqual;", 0x22E3, 0},
    {u"NotSubset;", 0x2282, 0x20D2}, {u"NotSubsetEqual;", 0x2288, 0}, {u"NotSucceeds;", 0x2281, 0},
    {u"NotSucceedsEqual;", 0x2AB0, 0x338}, {u"NotSucceedsSlantEqual;", 0x22E1, 0},
    {u"NotSucceedsTilde;", 0x227F, 0x338}, {u"NotSuperset;", 0x2283, 0x20D2}, {u"NotSupersetEqual;", 0x2289, 0},
    {u"NotTilde;", 0x2241, 0}, {u"NotTildeEqual;", 0x2244, 0}, {u"NotTildeFullEqual;", 0x2247, 0},
    {u"NotTildeTilde;", 0x2249, 0}, {u"NotVerticalBar;", 0x2224, 0}, {u"Nscr;", 0x1D4A9, 0},
    {u"Ntilde", 0xD1, 0}, {u"Ntilde;", 0xD1, 0}, {u"Nu;", 0x39D, 0}, {u"OElig;", 0x152, 0},
    {u"Oacute", 0xD3, 0}, {u"Oacute;", 0xD3, 0}, {u"Ocirc", 0xD4, 0}, {u"Ocirc;", 0xD4, 0},
    {u"Ocy;", 0x41E, 0}, {u"Odblac;", 0x150, 0}, {u"Ofr;", 0x1D512, 0}, {u"Ograve", 0xD2, 0},
    {u"Ograve;", 0xD2, 0}, {u"Omacr;", 0x14C, 0}, {u"Omega;", 0x3A9, 0}, {u"Omicron;", 0x39F, 0},
    {u"Oopf;", 0x1D546, 0}, {u"OpenCurlyDoubleQuote;", 0x201C, 0}, {u"OpenCurlyQuote;", 0x2018, 0},
    {u"Or;", 0x2A54, 0}, {u"Oscr;", 0x1D4AA, 0}, {u"Oslash", 0xD8, 0}, {u"Oslash;", 0xD8, 0},
    {u"Otilde", 0xD5, 0}, {u"Otilde;", 0xD5, 0}, {u"Otimes;", 0x2A37, 0}, {u"Ouml", 0xD6, 0},
    {u"Ouml;", 0xD6, 0}, {u"OverBar;", 0x203E, 0}, {u"OverBrace;", 0x23DE, 0}, {u"OverBracket;", 0x23B4, 0},
    {u"OverParenthesis;", 0x23DC, 0}, {u"PartialD;", 0x2202, 0}, {u"Pcy;", 0x41F, 0}, {u"Pfr;", 0x1D513, 0},
    {u"Phi;", 0x3A6, 0}, {u"Pi;", 0x3A0, 0}, {u"PlusMinus;", 0xB1, 0}, {u"Poincareplane;", 0x210C, 0},
    {u"Popf;", 0x2119, 0}, {u"Pr;", 0x2ABB, 0}, {u"Precedes;", 0x227A, 0}, {u"PrecedesEqual;", 0x2AAF, 0},
    {u"PrecedesSlantEqual;", 0x227C, 0}, {u"PrecedesTilde;", 0x227E, 0}, {u"Prime;", 0x2033, 0},
    {u"Product;", 0x220F, 0}, {u"Proportion;", 0x2237, 0}, {u"Proportional;", 0x221D, 0},
    {u"Pscr;", 0x1D4AB, 0}, {u"Psi;", 0x3A8, 0}, {u"QUOT", 0x22, 0}, {u"QUOT;", 0x22, 0},
    {u"Qfr;", 0x1D514, 0}, {u"Qopf;", 0x211A, 0}, {u"Qscr;", 0x1D4AC, 0}, {u"RBarr;", 0x2910, 0},
    {u"REG", 0xAE, 0}, {u"REG;", 0xAE, 0}, {u"Racute;", 0x154, 0}, {u"Rang;", 0x27EB, 0},
    {u"Rarr;", 0x21A0, 0}, {u"Rarrtl;", 0x2916, 0}, {u"Rcaron;", 0x158, 0}, {u"Rcedil;", 0x156, 0},
    {u"Rcy;", 0x420, 0}, {u"Re;", 0x211C, 0}, {u"ReverseElement;", 0x220B, 0},
    {u"ReverseEquilibrium;", 0x21CB, 0}, {u"ReverseUpEquilibrium;", 0x296F, 0}, {u"Rfr;", 0x211C, 0},
    {u"Rho;", 0x3A1, 0}, {u"RightAngleBracket;", 0x27E9, 0}, {u"RightArrow;", 0x2192, 0},
    {u"RightArrowBar;", 0x21E5, 0}, {u"RightArrowLeftArrow;", 0x21C4, 0}, {u"RightCeiling;", 0x2309, 0},
    {u"RightDoubleBracket;", 0x27E7, 0}, {u"RightDownTeeVector;", 0x295D, 0}, {u"RightDownVector;", 0x21C2, 0},
    {u"RightDownVectorBar;", 0x2955, 0}, {u"RightFloor;", 0x230B, 0}, {u"RightTee;", 0x22A2, 0},
    {u"RightTeeArrow;", 0x21A6, 0}, {u"RightTeeVector;", 0x295B, 0}, {u"RightTriangle;", 0x22B3, 0},
    {u"RightTriangleBar;", 0x29D0, 0}, {u"RightTriangleEqual;", 0x22B5, 0}, {u"RightUpDownVector;", 0x294F, 0},
    {u"RightUpTeeVector;", 0x295C, 0}, {u"RightUpVector;", 0x21BE, 0}, {u"RightUpVectorBar;", 0x2954, 0},
    {u"RightVector;", 0x21C0, 0}, {u"RightVectorBar;", 0x2953, 0}, {u"Rightarrow;", 0x21D2, 0},
    {u"Ropf;", 0x211D, 0}, {u"RoundImplies;", 0x2970, 0}, {u"Rrightarrow;", 0x21DB, 0}, {u"Rscr;", 0x211B, 0},
    {u"Rsh;", 0x21B1, 0}, {u"RuleDelayed;", 0x29F4, 0}, {u"SHCHcy;", 0x429, 0}, {u"SHcy;", 0x428, 0},
    {u"SOFTcy;", 0x42C, 0}, {u"Sacute;", 0x15A, 0}, {u"Sc;", 0x2ABC, 0}, {u"Scaron;", 0x160, 0},
    {u"Scedil;", 0x15E, 0}, {u"Scirc;", 0x15C, 0}, {u"Scy;", 0x421, 0}, {u"Sfr;", 0x1D516, 0},
    {u"ShortDownArrow;", 0x2193, 0}, {u"ShortLeftArrow;", 0x2190, 0}, {u"ShortRightArrow;", 0x2192, 0},
    {u"ShortUpArrow;", 0x2191, 0}, {u"Sigma;", 0x3A3, 0}, {u"SmallCircle;", 0x2218, 0},
    {u"Sopf;", 0x1D54A, 0}, {u"Sqrt;", 0x221A, 0}, {u"Square;", 0x25A1, 0},
    {u"SquareIntersection;", 0x2293, 0}, {u"SquareSubset;", 0x228F, 0}, {u"SquareSubsetEqual;", 0x2291, 0},
    {u"SquareSuperset;", 0x2290, 0}, {u"SquareSupersetEqual;", 0x2292, 0}, {u"SquareUnion;", 0x2294, 0},
    {u"Sscr;", 0x1D4AE, 0}, {u"Star;", 0x22C6, 0}, {u"Sub;", 0x22D0, 0}, {u"Subset;", 0x22D0, 0},
    {u"SubsetEqual;", 0x2286, 0}, {u"Succeeds;", 0x227B, 0}, {u"SucceedsEqual;", 0x2AB0, 0},
    {u"SucceedsSlantEqual;", 0x227D, 0}, {u"SucceedsTilde;", 0x227F, 0}, {u"SuchThat;", 0x220B, 0},
    {u"Sum;", 0x2211, 0}, {u"Sup;", 0x22D1, 0}, {u"Superset;", 0x2283, 0}, {u"SupersetEqual;", 0x2287, 0},
    {u"Supset;", 0x22D1, 0}, {u"THORN", 0xDE, 0}, {u"THORN;", 0xDE, 0}, {u"TRADE;", 0x2122, 0},
    {u"TSHcy;", 0x40B, 0}, {u"TScy;", 0x426, 0}, {u"Tab;", 0x9, 0}, {u"Tau;", 0x3A4, 0},
    {u"Tcaron;", 0x164, 0}, {u"Tcedil;", 0x162, 0}, {u"Tcy;", 0x422, 0}, {u"Tfr;", 0x1D517, 0},
    {u"Therefore;", 0x2234, 0}, {u"Theta;", 0x398, 0}, {u"ThickSpace;", 0x205F, 0x200A},
    {u"ThinSpace;", 0x2009, 0}, {u"Tilde;", 0x223C, 0}, {u"TildeEqual;", 0x2243, 0},
    {u"TildeFullEqual;", 0x2245, 0}, {u"TildeTilde;", 0x2248, 0}, {u"Topf;", 0x1D54B, 0},
    {u"TripleDot;", 0x20DB, 0}, {u"Tscr;", 0x1D4AF, 0}, {u"Tstrok;", 0x166, 0}, {u"Uacute", 0xDA, 0},
    {u"Uacute;", 0xDA, 0}, {u"Uarr;", 0x219F, 0}, {u"Uarrocir;", 0x2949, 0}, {u"Ubrcy;", 0x40E, 0},
    {u"Ubreve;", 0x16C, 0}, {u"Ucirc", 0xDB, 0}, {u"Ucirc;", 0xDB, 0}, {u"Ucy;", 0x423, 0},
    {u"Udblac;", 0x170, 0}, {u"Ufr;", 0x1D518, 0}, {u"Ugrave", 0xD9, 0}, {u"Ugrave;", 0xD9, 0},
    {u"Umacr;", 0x16A, 0}, {u"UnderBar;", 0x5F, 0}, {u"UnderBrace;", 0x23DF, 0},
    {u"UnderBracket;", 0x23B5, 0}, {u"UnderParenthesis;", 0x23DD, 0}, {u"Union;", 0x22C3, 0},
    {u"UnionPlus;", 0x228E, 0}, {u"Uogon;", 0x172, 0}, {u"Uopf;", 0x1D54C, 0}, {u"UpArrow;", 0x2191, 0},
    {u"UpArrowBar;", 0x2912, 0}, {u"UpArrowDownArrow;", 0x21C5, 0}, {u"UpDownArrow;", 0x2195, 0},
    {u"UpEquilibrium;", 0x296E, 0}, {u"UpTee;", 0x22A5, 0}, {u"UpTeeArrow;", 0x21A5, 0},
    {u"Uparrow;", 0x21D1, 0}, {u"Updownarrow;", 0x21D5, 0}, {u"UpperLeftArrow;", 0x2196, 0},
    {u"UpperRightArrow;", 0x2197, 0}, {u"Upsi;", 0x3D2, 0}, {u"Upsilon;", 0x3A5, 0}, {u"Uring;", 0x16E, 0},
    {u"Uscr;", 0x1D4B0, 0}, {u"Utilde;", 0x168, 0}, {u"Uuml", 0xDC, 0}, {u"Uuml;", 0xDC, 0},
    {u"VDash;", 0x22AB, 0}, {u"Vbar;", 0x2AEB, 0}, {u"Vcy;", 0x412, 0}, {u"Vdash;", 0x22A9, 0},
    {u"Vdashl;", 0x2AE6, 0}, {u"Vee;", 0x22C1, 0}, {u"Verbar;", 0x2016, 0}, {u"Vert;", 0x2016, 0},
    {u"VerticalBar;", 0x2223, 0}, {u"VerticalLine;", 0x7C, 0}, {u"VerticalSeparator;", 0x2758, 0},
    {u"VerticalTilde;", 0x2240, 0}, {u"VeryThinSpace;", 0x200A, 0}, {u"Vfr;", 0x1D519, 0},
    {u"Vopf;", 0x1D54D, 0}, {u"Vscr;", 0x1D4B1, 0}, {u"Vvdash;", 0x22AA, 0}, {u"Wcirc;", 0x174, 0},
    {u"Wedge;", 0x22C0, 0}, {u"Wfr;", 0x1D51A, 0}, {u"Wopf;", 0x1D54E, 0}, {u"Wscr;", 0x1D4B2, 0},
    {u"Xfr;", 0x1D51B, 0}, {u"Xi;", 0x39E, 0}, {u"Xopf;", 0x1D54F, 0}, {u"Xscr;", 0x1D4B3, 0},
    {u"YAcy;", 0x42F, 0}, {u"YIcy;", 0x407, 0}, {u"YUcy;", 0x42E, 0}, {u"Yacute", 0xDD, 0},
    {u"Yacute;", 0xDD, 0}, {u"Ycirc;", 0x176, 0}, {u"Ycy;", 0x42B, 0}, {u"Yfr;", 0x1D51C, 0},
    {u"Yopf;", 0x1D550, 0}, {u"Yscr;", 0x1D4B4, 0}, {u"Yuml;", 0x178, 0}, {u"ZHcy;", 0x416, 0},
    {u"Zacute;", 0x179, 0}, {u"Zcaron;", 0x17D, 0}, {u"Zcy;", 0x417, 0}, {u"Zdot;", 0x17B, 0},
    {u"ZeroWidthSpace;", 0x200B, 0}, {u"Zeta;", 0x396, 0}, {u"Zfr;", 0x2128, 0}, {u"Zopf;", 0x2124, 0},
    {u"Zscr;", 0x1D4B5, 0}, {u"aacute", 0xE1, 0}, {u"aacute;", 0xE1, 0}, {u"abreve;", 0x103, 0},
    {u"ac;", 0x223E, 0}, {u"acE;", 0x223E, 0x333}, {u"acd;", 0x223F, 0}, {u"acirc", 0xE2, 0},
    {u"acirc;", 0xE2, 0}, {u"acute", 0xB4, 0}, {u"acute;", 0xB4, 0}, {u"acy;", 0x430, 0},
    {u"aelig", 0xE6, 0}, {u"aelig;", 0xE6, 0}, {u"af;", 0x2061, 0}, {u"afr;", 0x1D51E, 0},
    {u"agrave", 0xE0, 0}, {u"agrave;", 0xE0, 0}, {u"alefsym;", 0x2135, 0}, {u"aleph;", 0x2135, 0},
    {u"alpha;", 0x3B1, 0}, {u"amacr;", 0x101, 0}, {u"amalg;", 0x2A3F, 0}, {u"amp", 0x26, 0},
    {u"amp;", 0x26, 0}, {u"and;", 0x2227, 0}, {u"andand;", 0x2A55, 0}, {u"andd;", 0x2A5C, 0},
    {u"andslope;", 0x2A58, 0}, {u"andv;", 0x2A5A, 0}, {u"ang;", 0x2220, 0}, {u"ange;", 0x29A4, 0},
    {u"angle;", 0x2220, 0}, {u"angmsd;", 0x2221, 0}, {u"angmsdaa;", 0x29A8, 0}, {u"angmsdab;", 0x29A9, 0},
    {u"angmsdac;", 0x29AA, 0}, {u"angmsdad;", 0x29AB, 0}, {u"angmsdae;", 0x29AC, 0},
    {u"angmsdaf;", 0x29AD, 0}, {u"angmsdag;", 0x29AE, 0}, {u"angmsdah;", 0x29AF, 0}, {u"angrt;", 0x221F, 0},
    {u"angrtvb;", 0x22BE, 0}, {u"angrtvbd;", 0x299D, 0}, {u"angsph;", 0x2222, 0}, {u"angst;", 0xC5, 0},
    {u"angzarr;", 0x237C, 0}, {u"aogon;", 0x105, 0}, {u"aopf;", 0x1D552, 0}, {u"ap;", 0x2248, 0},
    {u"apE;", 0x2A70, 0}, {u"apacir;", 0x2A6F, 0}, {u"ape;", 0x224A, 0}, {u"apid;", 0x224B, 0},
    {u"apos;", 0x27, 0}, {u"approx;", 0x2248, 0}, {u"approxeq;", 0x224A, 0}, {u"aring", 0xE5, 0},
    {u"aring;", 0xE5, 0}, {u"ascr;", 0x1D4B6, 0}, {u"ast;", 0x2A, 0}, {u"asymp;", 0x2248, 0},
    {u"asympeq;", 0x224D, 0}, {u"atilde", 0xE3, 0}, {u"atilde;", 0xE3, 0}, {u"auml", 0xE4, 0},
    {u"auml;", 0xE4, 0}, {u"awconint;", 0x2233, 0}, {u"awint;", 0x2A11, 0}, {u"bNot;", 0x2AED, 0},
    {u"backcong;", 0x224C, 0}, {u"backepsilon;", 0x3F6, 0}, {u"backprime;", 0x2035, 0},
    {u"backsim;", 0x223D, 0}, {u"backsimeq;", 0x22CD, 0}, {u"barvee;", 0x22BD, 0}, {u"barwed;", 0x2305, 0},
    {u"barwedge;", 0x2305, 0}, {u"bbrk;", 0x23B5, 0}, {u"bbrktbrk;", 0x23B6, 0}, {u"bcong;", 0x224C, 0},
    {u"bcy;", 0x431, 0}, {u"bdquo;", 0x201E, 0}, {u"becaus;", 0x2235, 0}, {u"because;", 0x2235, 0},
    {u"bemptyv;", 0x29B0, 0}, {u"bepsi;", 0x3F6, 0}, {u"bernou;", 0x212C, 0}, {u"beta;", 0x3B2, 0},
    {u"beth;", 0x2136, 0}, {u"between;", 0x226C, 0}, {u"bfr;", 0x1D51F, 0}, {u"bigcap;", 0x22C2, 0},
    {u"bigcirc;", 0x25EF, 0}, {u"bigcup;", 0x22C3, 0}, {u"bigodot;", 0x2A00, 0}, {u"bigoplus;", 0x2A01, 0},
    {u"bigotimes;", 0x2A02, 0}, {u"bigsqcup;", 0x2A06, 0}, {u"bigstar;", 0x2605, 0},
    {u"bigtriangledown;", 0x25BD, 0}, {u"bigtriangleup;", 0x25B3, 0}, {u"biguplus;", 0x2A04, 0},
    {u"bigvee;", 0x22C1, 0}, {u"bigwedge;", 0x22C0, 0}, {u"bkarow;", 0x290D, 0},
    {u"blacklozenge;", 0x29EB, 0}, {u"blacksquare;", 0x25AA, 0}, {u"blacktriangle;", 0x25B4, 0},
    {u"blacktriangledown;", 0x25BE, 0}, {u"blacktriangleleft;", 0x25C2, 0}, {u"blacktriangleright;", 0x25B8, 0},
    {u"blank;", 0x2423, 0}, {u"blk12;", 0x2592, 0}, {u"blk14;", 0x2591, 0}, {u"blk34;", 0x2593, 0},
    {u"block;", 0x2588, 0}, {u"bne;", 0x3D, 0x20E5}, {u"bnequiv;", 0x2261, 0x20E5}, {u"bnot;", 0x2310, 0},
    {u"bopf;", 0x1D553, 0}, {u"bot;", 0x22A5, 0}, {u"bottom;", 0x22A5, 0}, {u"bowtie;", 0x22C8, 0},
    {u"boxDL;", 0x2557, 0}, {u"boxDR;", 0x2554, 0}, {u"boxDl;", 0x2556, 0}, {u"boxDr;", 0x2553, 0},
    {u"boxH;", 0x2550, 0}, {u"boxHD;", 0x2566, 0}, {u"boxHU;", 0x2569, 0}, {u"boxHd;", 0x2564, 0},
    {u"boxHu;", 0x2567, 0}, {u"boxUL;", 0x255D, 0}, {u"boxUR;", 0x255A, 0}, {u"boxUl;", 0x255C, 0},
    {u"boxUr;", 0x2559, 0}, {u"boxV;", 0x2551, 0}, {u"boxVH;", 0x256C, 0}, {u"boxVL;", 0x2563, 0},
    {u"boxVR;", 0x2560, 0}, {u"boxVh;", 0x256B, 0}, {u"boxVl;", 0x2562, 0}, {u"boxVr;", 0x255F, 0},
    {u"boxbox;", 0x29C9, 0}, {u"boxdL;", 0x2555, 0}, {u"boxdR;", 0x2552, 0}, {u"boxdl;", 0x2510, 0},
    {u"boxdr;", 0x250C, 0}, {u"boxh;", 0x2500, 0}, {u"boxhD;", 0x2565, 0}, {u"boxhU;", 0x2568, 0},
    {u"boxhd;", 0x252C, 0}, {u"boxhu;", 0x2534, 0}, {u"boxminus;", 0x229F, 0}, {u"boxplus;", 0x229E, 0},
    {u"boxtimes;", 0x22A0, 0}, {u"boxuL;", 0x255B, 0}, {u"boxuR;", 0x2558, 0}, {u"boxul;", 0x2518, 0},
    {u"boxur;", 0x2514, 0}, {u"boxv;", 0x2502, 0}, {u"boxvH;", 0x256A, 0}, {u"boxvL;", 0x2561, 0},
    {u"boxvR;", 0x255E, 0}, {u"boxvh;", 0x253C, 0}, {u"boxvl;", 0x2524, 0}, {u"boxvr;", 0x251C, 0},
    {u"bprime;", 0x2035, 0}, {u"breve;", 0x2D8, 0}, {u"brvbar", 0xA6, 0}, {u"brvbar;", 0xA6, 0},
    {u"bscr;", 0x1D4B7, 0}, {u"bsemi;", 0x204F, 0}, {u"bsim;", 0x223D, 0}, {u"bsime;", 0x22CD, 0},
    {u"bsol;", 0x5C, 0}, {u"bsolb;", 0x29C5, 0}, {u"bsolhsub;", 0x27C8, 0}, {u"bull;", 0x2022, 0},
    {u"bullet;", 0x2022, 0}, {u"bump;", 0x224E, 0}, {u"bumpE;", 0x2AAE, 0}, {u"bumpe;", 0x224F, 0},
    {u"bumpeq;", 0x224F, 0}, {u"cacute;", 0x107, 0}, {u"cap;", 0x2229, 0}, {u"capand;", 0x2A44, 0},
    {u"capbrcup;", 0x2A49, 0}, {u"capcap;", 0x2A4B, 0}, {u"capcup;", 0x2A47, 0}, {u"capdot;", 0x2A40, 0},
    {u"caps;", 0x2229, 0xFE00}, {u"caret;", 0x2041, 0}, {u"caron;", 0x2C7, 0}, {u"ccaps;", 0x2A4D, 0},
    {u"ccaron;", 0x10D, 0}, {u"ccedil", 0xE7, 0}, {u"ccedil;", 0xE7, 0}, {u"ccirc;", 0x109, 0},
    {u"ccups;", 0x2A4C, 0}, {u"ccupssm;", 0x2A50, 0}, {u"cdot;", 0x10B, 0}, {u"cedil", 0xB8, 0},
    {u"cedil;", 0xB8, 0}, {u"cemptyv;", 0x29B2, 0}, {u"cent", 0xA2, 0}, {u"cent;", 0xA2, 0},
    {u"centerdot;", 0xB7, 0}, {u"cfr;", 0x1D520, 0}, {u"chcy;", 0x447, 0}, {u"check;", 0x2713, 0},
    {u"checkmark;", 0x2713, 0}, {u"chi;", 0x3C7, 0}, {u"cir;", 0x25CB, 0}, {u"cirE;", 0x29C3, 0},
    {u"circ;", 0x2C6, 0}, {u"circeq;", 0x2257, 0}, {u"circlearrowleft;", 0x21BA, 0},
    {u"circlearrowright;", 0x21BB, 0}, {u"circledR;", 0xAE, 0}, {u"circledS;", 0x24C8, 0},
    {u"circledast;", 0x229B, 0}, {u"circledcirc;", 0x229A, 0}, {u"circleddash;", 0x229D, 0},
    {u"cire;", 0x2257, 0}, {u"cirfnint;", 0x2A10, 0}, {u"cirmid;", 0x2AEF, 0}, {u"cirscir;", 0x29C2, 0},
    {u"clubs;", 0x2663, 0}, {u"clubsuit;", 0x2663, 0}, {u"colon;", 0x3A, 0}, {u"colone;", 0x2254, 0},
    {u"coloneq;", 0x2254, 0}, {u"comma;", 0x2C, 0}, {u"commat;", 0x40, 0}, {u"comp;", 0x2201, 0},
    {u"compfn;", 0x2218, 0}, {u"complement;", 0x2201, 0}, {u"complexes;", 0x2102, 0}, {u"cong;", 0x2245, 0},
    {u"congdot;", 0x2A6D, 0}, {u"conint;", 0x222E, 0}, {u"copf;", 0x1D554, 0}, {u"coprod;", 0x2210, 0},
    {u"copy", 0xA9, 0}, {u"copy;", 0xA9, 0}, {u"copysr;", 0x2117, 0}, {u"crarr;", 0x21B5, 0},
    {u"cross;", 0x2717, 0}, {u"cscr;", 0x1D4B8, 0}, {u"csub;", 0x2ACF, 0}, {u"csube;", 0x2AD1, 0},
    {u"csup;", 0x2AD0, 0}, {u"csupe;", 0x2AD2, 0}, {u"ctdot;", 0x22EF, 0}, {u"cudarrl;", 0x2938, 0},
    {u"cudarrr;", 0x2935, 0}, {u"cuepr;", 0x22DE, 0}, {u"cuesc;", 0x22DF, 0}, {u"cularr;", 0x21B6, 0},
    {u"cularrp;", 0x293D, 0}, {u"cup;", 0x222A, 0}, {u"cupbrcap;", 0x2A48, 0}, {u"cupcap;", 0x2A46, 0},
    {u"cupcup;", 0x2A4A, 0}, {u"cupdot;", 0x228D, 0}, {u"cupor;", 0x2A45, 0}, {u"cups;", 0x222A, 0xFE00},
    {u"curarr;", 0x21B7, 0}, {u"curarrm;", 0x293C, 0}, {u"curlyeqprec;", 0x22DE, 0},
    {u"curlyeqsucc;", 0x22DF, 0}, {u"curlyvee;", 0x22CE, 0}, {u"curlywedge;", 0x22CF, 0},
    {u"curren", 0xA4, 0}, {u"curren;", 0xA4, 0}, {u"curvearrowleft;", 0x21B6, 0},
    {u"curvearrowright;", 0x21B7, 0}, {u"cuvee;", 0x22CE, 0}, {u"cuwed;", 0x22CF, 0},
    {u"cwconint;", 0x2232, 0}, {u"cwint;", 0x2231, 0}, {u"cylcty;", 0x232D, 0}, {u"dArr;", 0x21D3, 0},
    {u"dHar;", 0x2965, 0}, {u"dagger;", 0x2020, 0}, {u"daleth;", 0x2138, 0}, {u"darr;", 0x2193, 0},
    {u"dash;", 0x2010, 0}, {u"dashv;", 0x22A3, 0}, {u"dbkarow;", 0x290F, 0}, {u"dblac;", 0x2DD, 0},
    {u"dcaron;", 0x10F, 0}, {u"dcy;", 0x434, 0}, {u"dd;", 0x2146, 0}, {u"ddagger;", 0x2021, 0},
    {u"ddarr;", 0x21CA, 0}, {u"ddotseq;", 0x2A77, 0}, {u"deg", 0xB0, 0}, {u"deg;", 0xB0, 0},
    {u"delta;", 0x3B4, 0}, {u"demptyv;", 0x29B1, 0}, {u"dfisht;", 0x297F, 0}, {u"dfr;", 0x1D521, 0},
    {u"dharl;", 0x21C3, 0}, {u"dharr;", 0x21C2, 0}, {u"diam;", 0x22C4, 0}, {u"diamond;", 0x22C4, 0},
    {u"diamondsuit;", 0x2666, 0}, {u"diams;", 0x2666, 0}, {u"die;", 0xA8, 0}, {u"digamma;", 0x3DD, 0},
    {u"disin;", 0x22F2, 0}, {u"div;", 0xF7, 0}, {u"divide", 0xF7, 0}, {u"divide;", 0xF7, 0},
    {u"divideontimes;", 0x22C7, 0}, {u"divonx;", 0x22C7, 0}, {u"djcy;", 0x452, 0}, {u"dlcorn;", 0x231E, 0},
    {u"dlcrop;", 0x230D, 0}, {u"dollar;", 0x24, 0}, {u"dopf;", 0x1D555, 0}, {u"dot;", 0x2D9, 0},
    {u"doteq;", 0x2250, 0}, {u"doteqdot;", 0x2251, 0}, {u"dotminus;", 0x2238, 0}, {u"dotplus;", 0x2214, 0},
    {u"dotsquare;", 0x22A1, 0}, {u"doublebarwedge;", 0x2306, 0}, {u"downarrow;", 0x2193, 0},
    {u"downdownarrows;", 0x21CA, 0}, {u"downharpoonleft;", 0x21C3, 0}, {u"downharpoonright;", 0x21C2, 0},
    {u"drbkarow;", 0x2910, 0}, {u"drcorn;", 0x231F, 0}, {u"drcrop;", 0x230C, 0}, {u"dscr;", 0x1D4B9, 0},
    {u"dscy;", 0x455, 0}, {u"dsol;", 0x29F6, 0}, {u"dstrok;", 0x111, 0}, {u"dtdot;", 0x22F1, 0},
    {u"dtri;", 0x25BF, 0}, {u"dtrif;", 0x25BE, 0}, {u"duarr;", 0x21F5, 0}, {u"duhar;", 0x296F, 0},
    {u"dwangle;", 0x29A6, 0}, {u"dzcy;", 0x45F, 0}, {u"dzigrarr;", 0x27FF, 0}, {u"eDDot;", 0x2A77, 0},
    {u"eDot;", 0x2251, 0}, {u"eacute", 0xE9, 0}, {u"eacute;", 0xE9, 0}, {u"easter;", 0x2A6E, 0},
    {u"ecaron;", 0x11B, 0}, {u"ecir;", 0x2256, 0}, {u"ecirc", 0xEA, 0}, {u"ecirc;", 0xEA, 0},
    {u"ecolon;", 0x2255, 0}, {u"ecy;", 0x44D, 0}, {u"edot;", 0x117, 0}, {u"ee;", 0x2147, 0},
    {u"efDot;", 0x2252, 0}, {u"efr;", 0x1D522, 0}, {u"eg;", 0x2A9A, 0}, {u"egrave", 0xE8, 0},
    {u"egrave;", 0xE8, 0}, {u"egs;", 0x2A96, 0}, {u"egsdot;", 0x2A98, 0}, {u"el;", 0x2A99, 0},
    {u"elinters;", 0x23E7, 0}, {u"ell;", 0x2113, 0}, {u"els;", 0x2A95, 0}, {u"elsdot;", 0x2A97, 0},
    {u"emacr;", 0x113, 0}, {u"empty;", 0x2205, 0}, {u"emptyset;", 0x2205, 0}, {u"emptyv;", 0x2205, 0},
    {u"emsp13;", 0x2004, 0}, {u"emsp14;", 0x2005, 0}, {u"emsp;", 0x2003, 0}, {u"eng;", 0x14B, 0},
    {u"ensp;", 0x2002, 0}, {u"eogon;", 0x119, 0}, {u"eopf;", 0x1D556, 0}, {u"epar;", 0x22D5, 0},
    {u"eparsl;", 0x29E3, 0}, {u"eplus;", 0x2A71, 0}, {u"epsi;", 0x3B5, 0}, {u"epsilon;", 0x3B5, 0},
    {u"epsiv;", 0x3F5, 0}, {u"eqcirc;", 0x2256, 0}, {u"eqcolon;", 0x2255, 0}, {u"eqsim;", 0x2242, 0},
    {u"eqslantgtr;", 0x2A96, 0}, {u"eqslantless;", 0x2A95, 0}, {u"equals;", 0x3D, 0}, {u"equest;", 0x225F, 0},
    {u"equiv;", 0x2261, 0}, {u"equivDD;", 0x2A78, 0}, {u"eqvparsl;", 0x29E5, 0}, {u"erDot;", 0x2253, 0},
    {u"erarr;", 0x2971, 0}, {u"escr;", 0x212F, 0}, {u"esdot;", 0x2250, 0}, {u"esim;", 0x2242, 0},
    {u"eta;", 0x3B7, 0}, {u"eth", 0xF0, 0}, {u"eth;", 0xF0, 0}, {u"euml", 0xEB, 0}, {u"euml;", 0xEB, 0},
    {u"euro;", 0x20AC, 0}, {u"excl;", 0x21, 0}, {u"exist;", 0x2203, 0}, {u"expectation;", 0x2130, 0},
    {u"exponentiale;", 0x2147, 0}, {u"fallingdotseq;", 0x2252, 0}, {u"fcy;", 0x444, 0},
    {u"female;", 0x2640, 0}, {u"ffilig;", 0xFB03, 0}, {u"fflig;", 0xFB00, 0}, {u"ffllig;", 0xFB04, 0},
    {u"ffr;", 0x1D523, 0}, {u"filig;", 0xFB01, 0}, {u"fjlig;", 0x66, 0x6A}, {u"flat;", 0x266D, 0},
    {u"fllig;", 0xFB02, 0}, {u"fltns;", 0x25B1, 0}, {u"fnof;", 0x192, 0}, {u"fopf;", 0x1D557, 0},
    {u"forall;", 0x2200, 0}, {u"fork;", 0x22D4, 0}, {u"forkv;", 0x2AD9, 0}, {u"fpartint;", 0x2A0D, 0},
    {u"frac12", 0xBD, 0}, {u"frac12;", 0xBD, 0}, {u"frac13;", 0x2153, 0}, {u"frac14", 0xBC, 0},
    {u"frac14;", 0xBC, 0}, {u"frac15;", 0x2155, 0}, {u"frac16;", 0x2159, 0}, {u"frac18;", 0x215B, 0},
    {u"frac23;", 0x2154, 0}, {u"frac25;", 0x2156, 0}, {u"frac34", 0xBE, 0}, {u"frac34;", 0xBE, 0},
    {u"frac35;", 0x2157, 0}, {u"frac38;", 0x215C, 0}, {u"frac45;", 0x2158, 0}, {u"frac56;", 0x215A, 0},
    {u"frac58;", 0x215D, 0}, {u"frac78;", 0x215E, 0}, {u"frasl;", 0x2044, 0}, {u"frown;", 0x2322, 0},
    {u"fscr;", 0x1D4BB, 0}, {u"gE;", 0x2267, 0}, {u"gEl;", 0x2A8C, 0}, {u"gacute;", 0x1F5, 0},
    {u"gamma;", 0x3B3, 0}, {u"gammad;", 0x3DD, 0}, {u"gap;", 0x2A86, 0}, {u"gbreve;", 0x11F, 0},
    {u"gcirc;", 0x11D, 0}, {u"gcy;", 0x433, 0}, {u"gdot;", 0x121, 0}, {u"ge;", 0x2265, 0},
    {u"gel;", 0x22DB, 0}, {u"geq;", 0x2265, 0}, {u"geqq;", 0x2267, 0}, {u"geqslant;", 0x2A7E, 0},
    {u"ges;", 0x2A7E, 0}, {u"gescc;", 0x2AA9, 0}, {u"gesdot;", 0x2A80, 0}, {u"gesdoto;", 0x2A82, 0},
    {u"gesdotol;", 0x2A84, 0}, {u"gesl;", 0x22DB, 0xFE00}, {u"gesles;", 0x2A94, 0}, {u"gfr;", 0x1D524, 0},
    {u"gg;", 0x226B, 0}, {u"ggg;", 0x22D9, 0}, {u"gimel;", 0x2137, 0}, {u"gjcy;", 0x453, 0},
    {u"gl;", 0x2277, 0}, {u"glE;", 0x2A92, 0}, {u"gla;", 0x2AA5, 0}, {u"glj;", 0x2AA4, 0},
    {u"gnE;", 0x2269, 0}, {u"gnap;", 0x2A8A, 0}, {u"gnapprox;", 0x2A8A, 0}, {u"gne;", 0x2A88, 0},
    {u"gneq;", 0x2A88, 0}, {u"gneqq;", 0x2269, 0}, {u"gnsim;", 0x22E7, 0}, {u"gopf;", 0x1D558, 0},
    {u"grave;", 0x60, 0}, {u"gscr;", 0x210A, 0}, {u"gsim;", 0x2273, 0}, {u"gsime;", 0x2A8E, 0},
    {u"gsiml;", 0x2A90, 0}, {u"gt", 0x3E, 0}, {u"gt;", 0x3E, 0}, {u"gtcc;", 0x2AA7, 0},
    {u"gtcir;", 0x2A7A, 0}, {u"gtdot;", 0x22D7, 0}, {u"gtlPar;", 0x2995, 0}, {u"gtquest;", 0x2A7C, 0},
    {u"gtrapprox;", 0x2A86, 0}, {u"gtrarr;", 0x2978, 0}, {u"gtrdot;", 0x22D7, 0}, {u"gtreqless;", 0x22DB, 0},
    {u"gtreqqless;", 0x2A8C, 0}, {u"gtrless;", 0x2277, 0}, {u"gtrsim;", 0x2273, 0},
    {u"gvertneqq;", 0x2269, 0xFE00}, {u"gvnE;", 0x2269, 0xFE00}, {u"hArr;", 0x21D4, 0}, {u"hairsp;", 0x200A, 0},
    {u"half;", 0xBD, 0}, {u"hamilt;", 0x210B, 0}, {u"hardcy;", 0x44A, 0}, {u"harr;", 0x2194, 0},
    {u"harrcir;", 0x2948, 0}, {u"harrw;", 0x21AD, 0}, {u"hbar;", 0x210F, 0}, {u"hcirc;", 0x125, 0},
    {u"hearts;", 0x2665, 0}, {u"heartsuit;", 0x2665, 0}, {u"hellip;", 0x2026, 0}, {u"hercon;", 0x22B9, 0},
    {u"hfr;", 0x1D525, 0}, {u"hksearow;", 0x2925, 0}, {u"hkswarow;", 0x2926, 0}, {u"hoarr;", 0x21FF, 0},
    {u"homtht;", 0x223B, 0}, {u"hookleftarrow;", 0x21A9, 0}, {u"hookrightarrow;", 0x21AA, 0},
    {u"hopf;", 0x1D559, 0}, {u"horbar;", 0x2015, 0}, {u"hscr;", 0x1D4BD, 0}, {u"hslash;", 0x210F, 0},
    {u"hstrok;", 0x127, 0}, {u"hybull;", 0x2043, 0}, {u"hyphen;", 0x2010, 0}, {u"iacute", 0xED, 0},
    {u"iacute;", 0xED, 0}, {u"ic;", 0x2063, 0}, {u"icirc", 0xEE, 0}, {u"icirc;", 0xEE, 0},
    {u"icy;", 0x438, 0}, {u"iecy;", 0x435, 0}, {u"iexcl", 0xA1, 0}, {u"iexcl;", 0xA1, 0},
    {u"iff;", 0x21D4, 0}, {u"ifr;", 0x1D526, 0}, {u"igrave", 0xEC, 0}, {u"igrave;", 0xEC, 0},
    {u"ii;", 0x2148, 0}, {u"iiiint;", 0x2A0C, 0}, {u"iiint;", 0x222D, 0}, {u"iinfin;", 0x29DC, 0},
    {u"iiota;", 0x2129, 0}, {u"ijlig;", 0x133, 0}, {u"imacr;", 0x12B, 0}, {u"image;", 0x2111, 0},
    {u"imagline;", 0x2110, 0}, {u"imagpart;", 0x2111, 0}, {u"imath;", 0x131, 0}, {u"imof;", 0x22B7, 0},
    {u"imped;", 0x1B5, 0}, {u"in;", 0x2208, 0}, {u"incare;", 0x2105, 0}, {u"infin;", 0x221E, 0},
    {u"infintie;", 0x29DD, 0}, {u"inodot;", 0x131, 0}, {u"int;", 0x222B, 0}, {u"intcal;", 0x22BA, 0},
    {u"integers;", 0x2124, 0}, {u"intercal;", 0x22BA, 0}, {u"intlarhk;", 0x2A17, 0}, {u"intprod;", 0x2A3C, 0},
    {u"iocy;", 0x451, 0}, {u"iogon;", 0x12F, 0}, {u"iopf;", 0x1D55A, 0}, {u"iota;", 0x3B9, 0},
    {u"iprod;", 0x2A3C, 0}, {u"iquest", 0xBF, 0}, {u"iquest;", 0xBF, 0}, {u"iscr;", 0x1D4BE, 0},
    {u"isin;", 0x2208, 0}, {u"isinE;", 0x22F9, 0}, {u"isindot;", 0x22F5, 0}, {u"isins;", 0x22F4, 0},
    {u"isinsv;", 0x22F3, 0}, {u"isinv;", 0x2208, 0}, {u"it;", 0x2062, 0}, {u"itilde;", 0x129, 0},
    {u"iukcy;", 0x456, 0}, {u"iuml", 0xEF, 0}, {u"iuml;", 0xEF, 0}, {u"jcirc;", 0x135, 0},
    {u"jcy;", 0x439, 0}, {u"jfr;", 0x1D527, 0}, {u"jmath;", 0x237, 0}, {u"jopf;", 0x1D55B, 0},
    {u"jscr;", 0x1D4BF, 0}, {u"jsercy;", 0x458, 0}, {u"jukcy;", 0x454, 0}, {u"kappa;", 0x3BA, 0},
    {u"kappav;", 0x3F0, 0}, {u"kcedil;", 0x137, 0}, {u"kcy;", 0x43A, 0}, {u"kfr;", 0x1D528, 0},
    {u"kgreen;", 0x138, 0}, {u"khcy;", 0x445, 0}, {u"kjcy;", 0x45C, 0}, {u"kopf;", 0x1D55C, 0},
    {u"kscr;", 0x1D4C0, 0}, {u"lAarr;", 0x21DA, 0}, {u"lArr;", 0x21D0, 0}, {u"lAtail;", 0x291B, 0},
    {u"lBarr;", 0x290E, 0}, {u"lE;", 0x2266, 0}, {u"lEg;", 0x2A8B, 0}, {u"lHar;", 0x2962, 0},
    {u"lacute;", 0x13A, 0}, {u"laemptyv;", 0x29B4, 0}, {u"lagran;", 0x2112, 0}, {u"lambda;", 0x3BB, 0},
    {u"lang;", 0x27E8, 0}, {u"langd;", 0x2991, 0}, {u"langle;", 0x27E8, 0}, {u"lap;", 0x2A85, 0},
    {u"laquo", 0xAB, 0}, {u"laquo;", 0xAB, 0}, {u"larr;", 0x2190, 0}, {u"larrb;", 0x21E4, 0},
    {u"larrbfs;", 0x291F, 0}, {u"larrfs;", 0x291D, 0}, {u"larrhk;", 0x21A9, 0}, {u"larrlp;", 0x21AB, 0},
    {u"larrpl;", 0x2939, 0}, {u"larrsim;", 0x2973, 0}, {u"larrtl;", 0x21A2, 0}, {u"lat;", 0x2AAB, 0},
    {u"latail;", 0x2919, 0}, {u"late;", 0x2AAD, 0}, {u"lates;", 0x2AAD, 0xFE00}, {u"lbarr;", 0x290C, 0},
    {u"lbbrk;", 0x2772, 0}, {u"lbrace;", 0x7B, 0}, {u"lbrack;", 0x5B, 0}, {u"lbrke;", 0x298B, 0},
    {u"lbrksld;", 0x298F, 0}, {u"lbrkslu;", 0x298D, 0}, {u"lcaron;", 0x13E, 0}, {u"lcedil;", 0x13C, 0},
    {u"lceil;", 0x2308, 0}, {u"lcub;", 0x7B, 0}, {u"lcy;", 0x43B, 0}, {u"ldca;", 0x2936, 0},
    {u"ldquo;", 0x201C, 0}, {u"ldquor;", 0x201E, 0}, {u"ldrdhar;", 0x2967, 0}, {u"ldrushar;", 0x294B, 0},
    {u"ldsh;", 0x21B2, 0}, {u"le;", 0x2264, 0}, {u"leftarrow;", 0x2190, 0}, {u"leftarrowtail;", 0x21A2, 0},
    {u"leftharpoondown;", 0x21BD, 0}, {u"leftharpoonup;", 0x21BC, 0}, {u"leftleftarrows;", 0x21C7, 0},
    {u"leftrightarrow;", 0x2194, 0}, {u"leftrightarrows;", 0x21C6, 0}, {u"leftrightharpoons;", 0x21CB, 0},
    {u"leftrightsquigarrow;", 0x21AD, 0}, {u"leftthreetimes;", 0x22CB, 0}, {u"leg;", 0x22DA, 0},
    {u"leq;", 0x2264, 0}, {u"leqq;", 0x2266, 0}, {u"leqslant;", 0x2A7D, 0}, {u"les;", 0x2A7D, 0},
    {u"lescc;", 0x2AA8, 0}, {u"lesdot;", 0x2A7F, 0}, {u"lesdoto;", 0x2A81, 0}, {u"lesdotor;", 0x2A83, 0},
    {u"lesg;", 0x22DA, 0xFE00}, {u"lesges;", 0x2A93, 0}, {u"lessapprox;", 0x2A85, 0}, {u"lessdot;", 0x22D6, 0},
    {u"lesseqgtr;", 0x22DA, 0}, {u"lesseqqgtr;", 0x2A8B, 0}, {u"lessgtr;", 0x2276, 0},
    {u"lesssim;", 0x2272, 0}, {u"lfisht;", 0x297C, 0}, {u"lfloor;", 0x230A, 0}, {u"lfr;", 0x1D529, 0},
    {u"lg;", 0x2276, 0}, {u"lgE;", 0x2A91, 0}, {u"lhard;", 0x21BD, 0}, {u"lharu;", 0x21BC, 0},
    {u"lharul;", 0x296A, 0}, {u"lhblk;", 0x2584, 0}, {u"ljcy;", 0x459, 0}, {u"ll;", 0x226A, 0},
    {u"llarr;", 0x21C7, 0}, {u"llcorner;", 0x231E, 0}, {u"llhard;", 0x296B, 0}, {u"lltri;", 0x25FA, 0},
    {u"lmidot;", 0x140, 0}, {u"lmoust;", 0x23B0, 0}, {u"lmoustache;", 0x23B0, 0}, {u"lnE;", 0x2268, 0},
    {u"lnap;", 0x2A89, 0}, {u"lnapprox;", 0x2A89, 0}, {u"lne;", 0x2A87, 0}, {u"lneq;", 0x2A87, 0},
    {u"lneqq;", 0x2268, 0}, {u"lnsim;", 0x22E6, 0}, {u"loang;", 0x27EC, 0}, {u"loarr;", 0x21FD, 0},
    {u"lobrk;", 0x27E6, 0}, {u"longleftarrow;", 0x27F5, 0}, {u"longleftrightarrow;", 0x27F7, 0},
    {u"longmapsto;", 0x27FC, 0}, {u"longrightarrow;", 0x27F6, 0}, {u"looparrowleft;", 0x21AB, 0},
    {u"looparrowright;", 0x21AC, 0}, {u"lopar;", 0x2985, 0}, {u"lopf;", 0x1D55D, 0}, {u"loplus;", 0x2A2D, 0},
    {u"lotimes;", 0x2A34, 0}, {u"lowast;", 0x2217, 0}, {u"lowbar;", 0x5F, 0}, {u"loz;", 0x25CA, 0},
    {u"lozenge;", 0x25CA, 0}, {u"lozf;", 0x29EB, 0}, {u"lpar;", 0x28, 0}, {u"lparlt;", 0x2993, 0},
    {u"lrarr;", 0x21C6, 0}, {u"lrcorner;", 0x231F, 0}, {u"lrhar;", 0x21CB, 0}, {u"lrhard;", 0x296D, 0},
    {u"lrm;", 0x200E, 0}, {u"lrtri;", 0x22BF, 0}, {u"lsaquo;", 0x2039, 0}, {u"lscr;", 0x1D4C1, 0},
    {u"lsh;", 0x21B0, 0}, {u"lsim;", 0x2272, 0}, {u"lsime;", 0x2A8D, 0}, {u"lsimg;", 0x2A8F, 0},
    {u"lsqb;", 0x5B, 0}, {u"lsquo;", 0x2018, 0}, {u"lsquor;", 0x201A, 0}, {u"lstrok;", 0x142, 0},
    {u"lt", 0x3C, 0}, {u"lt;", 0x3C, 0}, {u"ltcc;", 0x2AA6, 0}, {u"ltcir;", 0x2A79, 0},
    {u"ltdot;", 0x22D6, 0}, {u"lthree;", 0x22CB, 0}, {u"ltimes;", 0x22C9, 0}, {u"ltlarr;", 0x2976, 0},
    {u"ltquest;", 0x2A7B, 0}, {u"ltrPar;", 0x2996, 0}, {u"ltri;", 0x25C3, 0}, {u"ltrie;", 0x22B4, 0},
    {u"ltrif;", 0x25C2, 0}, {u"lurdshar;", 0x294A, 0}, {u"luruhar;", 0x2966, 0},
    {u"lvertneqq;", 0x2268, 0xFE00}, {u"lvnE;", 0x2268, 0xFE00}, {u"mDDot;", 0x223A, 0}, {u"macr", 0xAF, 0},
    {u"macr;", 0xAF, 0}, {u"male;", 0x2642, 0}, {u"malt;", 0x2720, 0}, {u"maltese;", 0x2720, 0},
    {u"map;", 0x21A6, 0}, {u"mapsto;", 0x21A6, 0}, {u"mapstodown;", 0x21A7, 0}, {u"mapstoleft;", 0x21A4, 0},
    {u"mapstoup;", 0x21A5, 0}, {u"marker;", 0x25AE, 0}, {u"mcomma;", 0x2A29, 0}, {u"mcy;", 0x43C, 0},
    {u"mdash;", 0x2014, 0}, {u"measuredangle;", 0x2221, 0}, {u"mfr;", 0x1D52A, 0}, {u"mho;", 0x2127, 0},
    {u"micro", 0xB5, 0}, {u"micro;", 0xB5, 0}, {u"mid;", 0x2223, 0}, {u"midast;", 0x2A, 0},
    {u"midcir;", 0x2AF0, 0}, {u"middot", 0xB7, 0}, {u"middot;", 0xB7, 0}, {u"minus;", 0x2212, 0},
    {u"minusb;", 0x229F, 0}, {u"minusd;", 0x2238, 0}, {u"minusdu;", 0x2A2A, 0}, {u"mlcp;", 0x2ADB, 0},
    {u"mldr;", 0x2026, 0}, {u"mnplus;", 0x2213, 0}, {u"models;", 0x22A7, 0}, {u"mopf;", 0x1D55E, 0},
    {u"mp;", 0x2213, 0}, {u"mscr;", 0x1D4C2, 0}, {u"mstpos;", 0x223E, 0}, {u"mu;", 0x3BC, 0},
    {u"multimap;", 0x22B8, 0}, {u"mumap;", 0x22B8, 0}, {u"nGg;", 0x22D9, 0x338}, {u"nGt;", 0x226B, 0x20D2},
    {u"nGtv;", 0x226B, 0x338}, {u"nLeftarrow;", 0x21CD, 0}, {u"nLeftrightarrow;", 0x21CE, 0},
    {u"nLl;", 0x22D8, 0x338}, {u"nLt;", 0x226A, 0x20D2}, {u"nLtv;", 0x226A, 0x338}, {u"nRightarrow;", 0x21CF, 0},
    {u"nVDash;", 0x22AF, 0}, {u"nVdash;", 0x22AE, 0}, {u"nabla;", 0x2207, 0}, {u"nacute;", 0x144, 0},
    {u"nang;", 0x2220, 0x20D2}, {u"nap;", 0x2249, 0}, {u"napE;", 0x2A70, 0x338}, {u"napid;", 0x224B, 0x338},
    {u"napos;", 0x149, 0}, {u"napprox;", 0x2249, 0}, {u"natur;", 0x266E, 0}, {u"natural;", 0x266E, 0},
    {u"naturals;", 0x2115, 0}, {u"nbsp", 0xA0, 0}, {u"nbsp;", 0xA0, 0}, {u"nbump;", 0x224E, 0x338},
    {u"nbumpe;", 0x224F, 0x338}, {u"ncap;", 0x2A43, 0}, {u"ncaron;", 0x148, 0}, {u"ncedil;", 0x146, 0},
    {u"ncong;", 0x2247, 0}, {u"ncongdot;", 0x2A6D, 0x338}, {u"ncup;", 0x2A42, 0}, {u"ncy;", 0x43D, 0},
    {u"ndash;", 0x2013, 0}, {u"ne;", 0x2260, 0}, {u"neArr;", 0x21D7, 0}, {u"nearhk;", 0x2924, 0},
    {u"nearr;", 0x2197, 0}, {u"nearrow;", 0x2197, 0}, {u"nedot;", 0x2250, 0x338}, {u"nequiv;", 0x2262, 0},
    {u"nesear;", 0x2928, 0}, {u"nesim;", 0x2242, 0x338}, {u"nexist;", 0x2204, 0}, {u"nexists;", 0x2204, 0},
    {u"nfr;", 0x1D52B, 0}, {u"ngE;", 0x2267, 0x338}, {u"nge;", 0x2271, 0}, {u"ngeq;", 0x2271, 0},
    {u"ngeqq;", 0x2267, 0x338}, {u"ngeqslant;", 0x2A7E, 0x338}, {u"nges;", 0x2A7E, 0x338}, {u"ngsim;", 0x2275, 0},
    {u"ngt;", 0x226F, 0}, {u"ngtr;", 0x226F, 0}, {u"nhArr;", 0x21CE, 0}, {u"nharr;", 0x21AE, 0},
    {u"nhpar;", 0x2AF2, 0}, {u"ni;", 0x220B, 0}, {u"nis;", 0x22FC, 0}, {u"nisd;", 0x22FA, 0},
    {u"niv;", 0x220B, 0}, {u"njcy;", 0x45A, 0}, {u"nlArr;", 0x21CD, 0}, {u"nlE;", 0x2266, 0x338},
    {u"nlarr;", 0x219A, 0}, {u"nldr;", 0x2025, 0}, {u"nle;", 0x2270, 0}, {u"nleftarrow;", 0x219A, 0},
    {u"nleftrightarrow;", 0x21AE, 0}, {u"nleq;", 0x2270, 0}, {u"nleqq;", 0x2266, 0x338},
    {u"nleqslant;", 0x2A7D, 0x338}, {u"nles;", 0x2A7D, 0x338}, {u"nless;", 0x226E, 0}, {u"nlsim;", 0x2274, 0},
    {u"nlt;", 0x226E, 0}, {u"nltri;", 0x22EA, 0}, {u"nltrie;", 0x22EC, 0}, {u"nmid;", 0x2224, 0},
    {u"nopf;", 0x1D55F, 0}, {u"not", 0xAC, 0}, {u"not;", 0xAC, 0}, {u"notin;", 0x2209, 0},
    {u"notinE;", 0x22F9, 0x338}, {u"notindot;", 0x22F5, 0x338}, {u"notinva;", 0x2209, 0},
    {u"notinvb;", 0x22F7, 0}, {u"notinvc;", 0x22F6, 0}, {u"notni;", 0x220C, 0}, {u"notniva;", 0x220C, 0},
    {u"notnivb;", 0x22FE, 0}, {u"notnivc;", 0x22FD, 0}, {u"npar;", 0x2226, 0}, {u"nparallel;", 0x2226, 0},
    {u"nparsl;", 0x2AFD, 0x20E5}, {u"npart;", 0x2202, 0x338}, {u"npolint;", 0x2A14, 0}, {u"npr;", 0x2280, 0},
    {u"nprcue;", 0x22E0, 0}, {u"npre;", 0x2AAF, 0x338}, {u"nprec;", 0x2280, 0}, {u"npreceq;", 0x2AAF, 0x338},
    {u"nrArr;", 0x21CF, 0}, {u"nrarr;", 0x219B, 0}, {u"nrarrc;", 0x2933, 0x338}, {u"nrarrw;", 0x219D, 0x338},
    {u"nrightarrow;", 0x219B, 0}, {u"nrtri;", 0x22EB, 0}, {u"nrtrie;", 0x22ED, 0}, {u"nsc;", 0x2281, 0},
    {u"nsccue;", 0x22E1, 0}, {u"nsce;", 0x2AB0, 0x338}, {u"nscr;", 0x1D4C3, 0}, {u"nshortmid;", 0x2224, 0},
    {u"nshortparallel;", 0x2226, 0}, {u"nsim;", 0x2241, 0}, {u"nsime;", 0x2244, 0}, {u"nsimeq;", 0x2244, 0},
    {u"nsmid;", 0x2224, 0}, {u"nspar;", 0x2226, 0}, {u"nsqsube;", 0x22E2, 0}, {u"nsqsupe;", 0x22E3, 0},
    {u"nsub;", 0x2284, 0}, {u"nsubE;", 0x2AC5, 0x338}, {u"nsube;", 0x2288, 0}, {u"nsubset;", 0x2282, 0x20D2},
    {u"nsubseteq;", 0x2288, 0}, {u"nsubseteqq;", 0x2AC5, 0x338}, {u"nsucc;", 0x2281, 0},
    {u"nsucceq;", 0x2AB0, 0x338}, {u"nsup;", 0x2285, 0}, {u"nsupE;", 0x2AC6, 0x338}, {u"nsupe;", 0x2289, 0},
    {u"nsupset;", 0x2283, 0x20D2}, {u"nsupseteq;", 0x2289, 0}, {u"nsupseteqq;", 0x2AC6, 0x338},
    {u"ntgl;", 0x2279, 0}, {u"ntilde", 0xF1, 0}, {u"ntilde;", 0xF1, 0}, {u"ntlg;", 0x2278, 0},
    {u"ntriangleleft;", 0x22EA, 0}, {u"ntrianglelefteq;", 0x22EC, 0}, {u"ntriangleright;", 0x22EB, 0},
    {u"ntrianglerighteq;", 0x22ED, 0}, {u"nu;", 0x3BD, 0}, {u"num;", 0x23, 0}, {u"numero;", 0x2116, 0},
    {u"numsp;", 0x2007, 0}, {u"nvDash;", 0x22AD, 0}, {u"nvHarr;", 0x2904, 0}, {u"nvap;", 0x224D, 0x20D2},
    {u"nvdash;", 0x22AC, 0}, {u"nvge;", 0x2265, 0x20D2}, {u"nvgt;", 0x3E, 0x20D2}, {u"nvinfin;", 0x29DE, 0},
    {u"nvlArr;", 0x2902, 0}, {u"nvle;", 0x2264, 0x20D2}, {u"nvlt;", 0x3C, 0x20D2}, {u"nvltrie;", 0x22B4, 0x20D2},
    {u"nvrArr;", 0x2903, 0}, {u"nvrtrie;", 0x22B5, 0x20D2}, {u"nvsim;", 0x223C, 0x20D2}, {u"nwArr;", 0x21D6, 0},
    {u"nwarhk;", 0x2923, 0}, {u"nwarr;", 0x2196, 0}, {u"nwarrow;", 0x2196, 0}, {u"nwnear;", 0x2927, 0},
    {u"oS;", 0x24C8, 0}, {u"oacute", 0xF3, 0}, {u"oacute;", 0xF3, 0}, {u"oast;", 0x229B, 0},
    {u"ocir;", 0x229A, 0}, {u"ocirc", 0xF4, 0}, {u"ocirc;", 0xF4, 0}, {u"ocy;", 0x43E, 0},
    {u"odash;", 0x229D, 0}, {u"odblac;", 0x151, 0}, {u"odiv;", 0x2A38, 0}, {u"odot;", 0x2299, 0},
    {u"odsold;", 0x29BC, 0}, {u"oelig;", 0x153, 0}, {u"ofcir;", 0x29BF, 0}, {u"ofr;", 0x1D52C, 0},
    {u"ogon;", 0x2DB, 0}, {u"ograve", 0xF2, 0}, {u"ograve;", 0xF2, 0}, {u"ogt;", 0x29C1, 0},
    {u"ohbar;", 0x29B5, 0}, {u"ohm;", 0x3A9, 0}, {u"oint;", 0x222E, 0}, {u"olarr;", 0x21BA, 0},
    {u"olcir;", 0x29BE, 0}, {u"olcross;", 0x29BB, 0}, {u"oline;", 0x203E, 0}, {u"olt;", 0x29C0, 0},
    {u"omacr;", 0x14D, 0}, {u"omega;", 0x3C9, 0}, {u"omicron;", 0x3BF, 0}, {u"omid;", 0x29B6, 0},
    {u"ominus;", 0x2296, 0}, {u"oopf;", 0x1D560, 0}, {u"opar;", 0x29B7, 0}, {u"operp;", 0x29B9, 0},
    {u"oplus;", 0x2295, 0}, {u"or;", 0x2228, 0}, {u"orarr;", 0x21BB, 0}, {u"ord;", 0x2A5D, 0},
    {u"order;", 0x2134, 0}, {u"orderof;", 0x2134, 0}, {u"ordf", 0xAA, 0}, {u"ordf;", 0xAA, 0},
    {u"ordm", 0xBA, 0}, {u"ordm;", 0xBA, 0}, {u"origof;", 0x22B6, 0}, {u"oror;", 0x2A56, 0},
    {u"orslope;", 0x2A57, 0}, {u"orv;", 0x2A5B, 0}, {u"oscr;", 0x2134, 0}, {u"oslash", 0xF8, 0},
    {u"oslash;", 0xF8, 0}, {u"osol;", 0x2298, 0}, {u"otilde", 0xF5, 0}, {u"otilde;", 0xF5, 0},
    {u"otimes;", 0x2297, 0}, {u"otimesas;", 0x2A36, 0}, {u"ouml", 0xF6, 0}, {u"ouml;", 0xF6, 0},
    {u"ovbar;", 0x233D, 0}, {u"par;", 0x2225, 0}, {u"para", 0xB6, 0}, {u"para;", 0xB6, 0},
    {u"parallel;", 0x2225, 0}, {u"parsim;", 0x2AF3, 0}, {u"parsl;", 0x2AFD, 0}, {u"part;", 0x2202, 0},
    {u"pcy;", 0x43F, 0}, {u"percnt;", 0x25, 0}, {u"period;", 0x2E, 0}, {u"permil;", 0x2030, 0},
    {u"perp;", 0x22A5, 0}, {u"pertenk;", 0x2031, 0}, {u"pfr;", 0x1D52D, 0}, {u"phi;", 0x3C6, 0},
    {u"phiv;", 0x3D5, 0}, {u"phmmat;", 0x2133, 0}, {u"phone;", 0x260E, 0}, {u"pi;", 0x3C0, 0},
    {u"pitchfork;", 0x22D4, 0}, {u"piv;", 0x3D6, 0}, {u"planck;", 0x210F, 0}, {u"planckh;", 0x210E, 0},
    {u"plankv;", 0x210F, 0}, {u"plus;", 0x2B, 0}, {u"plusacir;", 0x2A23, 0}, {u"plusb;", 0x229E, 0},
    {u"pluscir;", 0x2A22, 0}, {u"plusdo;", 0x2214, 0}, {u"plusdu;", 0x2A25, 0}, {u"pluse;", 0x2A72, 0},
    {u"plusmn", 0xB1, 0}, {u"plusmn;", 0xB1, 0}, {u"plussim;", 0x2A26, 0}, {u"plustwo;", 0x2A27, 0},
    {u"pm;", 0xB1, 0}, {u"pointint;", 0x2A15, 0}, {u"popf;", 0x1D561, 0}, {u"pound", 0xA3, 0},
    {u"pound;", 0xA3, 0}, {u"pr;", 0x227A, 0}, {u"prE;", 0x2AB3, 0}, {u"prap;", 0x2AB7, 0},
    {u"prcue;", 0x227C, 0}, {u"pre;", 0x2AAF, 0}, {u"prec;", 0x227A, 0}, {u"precapprox;", 0x2AB7, 0},
    {u"preccurlyeq;", 0x227C, 0}, {u"preceq;", 0x2AAF, 0}, {u"precnapprox;", 0x2AB9, 0},
    {u"precneqq;", 0x2AB5, 0}, {u"precnsim;", 0x22E8, 0}, {u"precsim;", 0x227E, 0}, {u"prime;", 0x2032, 0},
    {u"primes;", 0x2119, 0}, {u"prnE;", 0x2AB5, 0}, {u"prnap;", 0x2AB9, 0}, {u"prnsim;", 0x22E8, 0},
    {u"prod;", 0x220F, 0}, {u"profalar;", 0x232E, 0}, {u"profline;", 0x2312, 0}, {u"profsurf;", 0x2313, 0},
    {u"prop;", 0x221D, 0}, {u"propto;", 0x221D, 0}, {u"prsim;", 0x227E, 0}, {u"prurel;", 0x22B0, 0},
    {u"pscr;", 0x1D4C5, 0}, {u"psi;", 0x3C8, 0}, {u"puncsp;", 0x2008, 0}, {u"qfr;", 0x1D52E, 0},
    {u"qint;", 0x2A0C, 0}, {u"qopf;", 0x1D562, 0}, {u"qprime;", 0x2057, 0}, {u"qscr;", 0x1D4C6, 0},
    {u"quaternions;", 0x210D, 0}, {u"quatint;", 0x2A16, 0}, {u"quest;", 0x3F, 0}, {u"questeq;", 0x225F, 0},
    {u"quot", 0x22, 0}, {u"quot;", 0x22, 0}, {u"rAarr;", 0x21DB, 0}, {u"rArr;", 0x21D2, 0},
    {u"rAtail;", 0x291C, 0}, {u"rBarr;", 0x290F, 0}, {u"rHar;", 0x2964, 0}, {u"race;", 0x223D, 0x331},
    {u"racute;", 0x155, 0}, {u"radic;", 0x221A, 0}, {u"raemptyv;", 0x29B3, 0}, {u"rang;", 0x27E9, 0},
    {u"rangd;", 0x2992, 0}, {u"range;", 0x29A5, 0}, {u"rangle;", 0x27E9, 0}, {u"raquo", 0xBB, 0},
    {u"raquo;", 0xBB, 0}, {u"rarr;", 0x2192, 0}, {u"rarrap;", 0x2975, 0}, {u"rarrb;", 0x21E5, 0},
    {u"rarrbfs;", 0x2920, 0}, {u"rarrc;", 0x2933, 0}, {u"rarrfs;", 0x291E, 0}, {u"rarrhk;", 0x21AA, 0},
    {u"rarrlp;", 0x21AC, 0}, {u"rarrpl;", 0x2945, 0}, {u"rarrsim;", 0x2974, 0}, {u"rarrtl;", 0x21A3, 0},
    {u"rarrw;", 0x219D, 0}, {u"ratail;", 0x291A, 0}, {u"ratio;", 0x2236, 0}, {u"rationals;", 0x211A, 0},
    {u"rbarr;", 0x290D, 0}, {u"rbbrk;", 0x2773, 0}, {u"rbrace;", 0x7D, 0}, {u"rbrack;", 0x5D, 0},
    {u"rbrke;", 0x298C, 0}, {u"rbrksld;", 0x298E, 0}, {u"rbrkslu;", 0x2990, 0}, {u"rcaron;", 0x159, 0},
    {u"rcedil;", 0x157, 0}, {u"rceil;", 0x2309, 0}, {u"rcub;", 0x7D, 0}, {u"rcy;", 0x440, 0},
    {u"rdca;", 0x2937, 0}, {u"rdldhar;", 0x2969, 0}, {u"rdquo;", 0x201D, 0}, {u"rdquor;", 0x201D, 0},
    {u"rdsh;", 0x21B3, 0}, {u"real;", 0x211C, 0}, {u"realine;", 0x211B, 0}, {u"realpart;", 0x211C, 0},
    {u"reals;", 0x211D, 0}, {u"rect;", 0x25AD, 0}, {u"reg", 0xAE, 0}, {u"reg;", 0xAE, 0},
    {u"rfisht;", 0x297D, 0}, {u"rfloor;", 0x230B, 0}, {u"rfr;", 0x1D52F, 0}, {u"rhard;", 0x21C1, 0},
    {u"rharu;", 0x21C0, 0}, {u"rharul;", 0x296C, 0}, {u"rho;", 0x3C1, 0}, {u"rhov;", 0x3F1, 0},
    {u"rightarrow;", 0x2192, 0}, {u"rightarrowtail;", 0x21A3, 0}, {u"rightharpoondown;", 0x21C1, 0},
    {u"rightharpoonup;", 0x21C0, 0}, {u"rightleftarrows;", 0x21C4, 0}, {u"rightleftharpoons;", 0x21CC, 0},
    {u"rightrightarrows;", 0x21C9, 0}, {u"rightsquigarrow;", 0x219D, 0}, {u"rightthreetimes;", 0x22CC, 0},
    {u"ring;", 0x2DA, 0}, {u"risingdotseq;", 0x2253, 0}, {u"rlarr;", 0x21C4, 0}, {u"rlhar;", 0x21CC, 0},
    {u"rlm;", 0x200F, 0}, {u"rmoust;", 0x23B1, 0}, {u"rmoustache;", 0x23B1, 0}, {u"rnmid;", 0x2AEE, 0},
    {u"roang;", 0x27ED, 0}, {u"roarr;", 0x21FE, 0}, {u"robrk;", 0x27E7, 0}, {u"ropar;", 0x2986, 0},
    {u"ropf;", 0x1D563, 0}, {u"roplus;", 0x2A2E, 0}, {u"rotimes;", 0x2A35, 0}, {u"rpar;", 0x29, 0},
    {u"rpargt;", 0x2994, 0}, {u"rppolint;", 0x2A12, 0}, {u"rrarr;", 0x21C9, 0}, {u"rsaquo;", 0x203A, 0},
    {u"rscr;", 0x1D4C7, 0}, {u"rsh;", 0x21B1, 0}, {u"rsqb;", 0x5D, 0}, {u"rsquo;", 0x2019, 0},
    {u"rsquor;", 0x2019, 0}, {u"rthree;", 0x22CC, 0}, {u"rtimes;", 0x22CA, 0}, {u"rtri;", 0x25B9, 0},
    {u"rtrie;", 0x22B5, 0}, {u"rtrif;", 0x25B8, 0}, {u"rtriltri;", 0x29CE, 0}, {u"ruluhar;", 0x2968, 0},
    {u"rx;", 0x211E, 0}, {u"sacute;", 0x15B, 0}, {u"sbquo;", 0x201A, 0}, {u"sc;", 0x227B, 0},
    {u"scE;", 0x2AB4, 0}, {u"scap;", 0x2AB8, 0}, {u"scaron;", 0x161, 0}, {u"sccue;", 0x227D, 0},
    {u"sce;", 0x2AB0, 0}, {u"scedil;", 0x15F, 0}, {u"scirc;", 0x15D, 0}, {u"scnE;", 0x2AB6, 0},
    {u"scnap;", 0x2ABA, 0}, {u"scnsim;", 0x22E9, 0}, {u"scpolint;", 0x2A13, 0}, {u"scsim;", 0x227F, 0},
    {u"scy;", 0x441, 0}, {u"sdot;", 0x22C5, 0}, {u"sdotb;", 0x22A1, 0}, {u"sdote;", 0x2A66, 0},
    {u"seArr;", 0x21D8, 0}, {u"searhk;", 0x2925, 0}, {u"searr;", 0x2198, 0}, {u"searrow;", 0x2198, 0},
    {u"sect", 0xA7, 0}, {u"sect;", 0xA7, 0}, {u"semi;", 0x3B, 0}, {u"seswar;", 0x2929, 0},
    {u"setminus;", 0x2216, 0}, {u"setmn;", 0x2216, 0}, {u"sext;", 0x2736, 0}, {u"sfr;", 0x1D530, 0},
    {u"sfrown;", 0x2322, 0}, {u"sharp;", 0x266F, 0}, {u"shchcy;", 0x449, 0}, {u"shcy;", 0x448, 0},
    {u"shortmid;", 0x2223, 0}, {u"shortparallel;", 0x2225, 0}, {u"shy", 0xAD, 0}, {u"shy;", 0xAD, 0},
    {u"sigma;", 0x3C3, 0}, {u"sigmaf;", 0x3C2, 0}, {u"sigmav;", 0x3C2, 0}, {u"sim;", 0x223C, 0},
    {u"simdot;", 0x2A6A, 0}, {u"sime;", 0x2243, 0}, {u"simeq;", 0x2243, 0}, {u"simg;", 0x2A9E, 0},
    {u"simgE;", 0x2AA0, 0}, {u"siml;", 0x2A9D, 0}, {u"simlE;", 0x2A9F, 0}, {u"simne;", 0x2246, 0},
    {u"simplus;", 0x2A24, 0}, {u"simrarr;", 0x2972, 0}, {u"slarr;", 0x2190, 0},
    {u"smallsetminus;", 0x2216, 0}, {u"smashp;", 0x2A33, 0}, {u"smeparsl;", 0x29E4, 0}, {u"smid;", 0x2223, 0},
    {u"smile;", 0x2323, 0}, {u"smt;", 0x2AAA, 0}, {u"smte;", 0x2AAC, 0}, {u"smtes;", 0x2AAC, 0xFE00},
    {u"softcy;", 0x44C, 0}, {u"sol;", 0x2F, 0}, {u"solb;", 0x29C4, 0}, {u"solbar;", 0x233F, 0},
    {u"sopf;", 0x1D564, 0}, {u"spades;", 0x2660, 0}, {u"spadesuit;", 0x2660, 0}, {u"spar;", 0x2225, 0},
    {u"sqcap;", 0x2293, 0}, {u"sqcaps;", 0x2293, 0xFE00}, {u"sqcup;", 0x2294, 0}, {u"sqcups;", 0x2294, 0xFE00},
    {u"sqsub;", 0x228F, 0}, {u"sqsube;", 0x2291, 0}, {u"sqsubset;", 0x228F, 0}, {u"sqsubseteq;", 0x2291, 0},
    {u"sqsup;", 0x2290, 0}, {u"sqsupe;", 0x2292, 0}, {u"sqsupset;", 0x2290, 0}, {u"sqsupseteq;", 0x2292, 0},
    {u"squ;", 0x25A1, 0}, {u"square;", 0x25A1, 0}, {u"squarf;", 0x25AA, 0}, {u"squf;", 0x25AA, 0},
    {u"srarr;", 0x2192, 0}, {u"sscr;", 0x1D4C8, 0}, {u"ssetmn;", 0x2216, 0}, {u"ssmile;", 0x2323, 0},
    {u"sstarf;", 0x22C6, 0}, {u"star;", 0x2606, 0}, {u"starf;", 0x2605, 0}, {u"straightepsilon;", 0x3F5, 0},
    {u"straightphi;", 0x3D5, 0}, {u"strns;", 0xAF, 0}, {u"sub;", 0x2282, 0}, {u"subE;", 0x2AC5, 0},
    {u"subdot;", 0x2ABD, 0}, {u"sube;", 0x2286, 0}, {u"subedot;", 0x2AC3, 0}, {u"submult;", 0x2AC1, 0},
    {u"subnE;", 0x2ACB, 0}, {u"subne;", 0x228A, 0}, {u"subplus;", 0x2ABF, 0}, {u"subrarr;", 0x2979, 0},
    {u"subset;", 0x2282, 0}, {u"subseteq;", 0x2286, 0}, {u"subseteqq;", 0x2AC5, 0},
    {u"subsetneq;", 0x228A, 0}, {u"subsetneqq;", 0x2ACB, 0}, {u"subsim;", 0x2AC7, 0}, {u"subsub;", 0x2AD5, 0},
    {u"subsup;", 0x2AD3, 0}, {u"succ;", 0x227B, 0}, {u"succapprox;", 0x2AB8, 0}, {u"succcurlyeq;", 0x227D, 0},
    {u"succeq;", 0x2AB0, 0}, {u"succnapprox;", 0x2ABA, 0}, {u"succneqq;", 0x2AB6, 0},
    {u"succnsim;", 0x22E9, 0}, {u"succsim;", 0x227F, 0}, {u"sum;", 0x2211, 0}, {u"sung;", 0x266A, 0},
    {u"sup1", 0xB9, 0}, {u"sup1;", 0xB9, 0}, {u"sup2", 0xB2, 0}, {u"sup2;", 0xB2, 0}, {u"sup3", 0xB3, 0},
    {u"sup3;", 0xB3, 0}, {u"sup;", 0x2283, 0}, {u"supE;", 0x2AC6, 0}, {u"supdot;", 0x2ABE, 0},
    {u"supdsub;", 0x2AD8, 0}, {u"supe;", 0x2287, 0}, {u"supedot;", 0x2AC4, 0}, {u"suphsol;", 0x27C9, 0},
    {u"suphsub;", 0x2AD7, 0}, {u"suplarr;", 0x297B, 0}, {u"supmult;", 0x2AC2, 0}, {u"supnE;", 0x2ACC, 0},
    {u"supne;", 0x228B, 0}, {u"supplus;", 0x2AC0, 0}, {u"supset;", 0x2283, 0}, {u"supseteq;", 0x2287, 0},
    {u"supseteqq;", 0x2AC6, 0}, {u"supsetneq;", 0x228B, 0}, {u"supsetneqq;", 0x2ACC, 0},
    {u"supsim;", 0x2AC8, 0}, {u"supsub;", 0x2AD4, 0}, {u"supsup;", 0x2AD6, 0}, {u"swArr;", 0x21D9, 0},
    {u"swarhk;", 0x2926, 0}, {u"swarr;", 0x2199, 0}, {u"swarrow;", 0x2199, 0}, {u"swnwar;", 0x292A, 0},
    {u"szlig", 0xDF, 0}, {u"szlig;", 0xDF, 0}, {u"target;", 0x2316, 0}, {u"tau;", 0x3C4, 0},
    {u"tbrk;", 0x23B4, 0}, {u"tcaron;", 0x165, 0}, {u"tcedil;", 0x163, 0}, {u"tcy;", 0x442, 0},
    {u"tdot;", 0x20DB, 0}, {u"telrec;", 0x2315, 0}, {u"tfr;", 0x1D531, 0}, {u"there4;", 0x2234, 0},
    {u"therefore;", 0x2234, 0}, {u"theta;", 0x3B8, 0}, {u"thetasym;", 0x3D1, 0}, {u"thetav;", 0x3D1, 0},
    {u"thickapprox;", 0x2248, 0}, {u"thicksim;", 0x223C, 0}, {u"thinsp;", 0x2009, 0}, {u"thkap;", 0x2248, 0},
    {u"thksim;", 0x223C, 0}, {u"thorn", 0xFE, 0}, {u"thorn;", 0xFE, 0}, {u"tilde;", 0x2DC, 0},
    {u"times", 0xD7, 0}, {u"times;", 0xD7, 0}, {u"timesb;", 0x22A0, 0}, {u"timesbar;", 0x2A31, 0},
    {u"timesd;", 0x2A30, 0}, {u"tint;", 0x222D, 0}, {u"toea;", 0x2928, 0}, {u"top;", 0x22A4, 0},
    {u"topbot;", 0x2336, 0}, {u"topcir;", 0x2AF1, 0}, {u"topf;", 0x1D565, 0}, {u"topfork;", 0x2ADA, 0},
    {u"tosa;", 0x2929, 0}, {u"tprime;", 0x2034, 0}, {u"trade;", 0x2122, 0}, {u"triangle;", 0x25B5, 0},
    {u"triangledown;", 0x25BF, 0}, {u"triangleleft;", 0x25C3, 0}, {u"trianglelefteq;", 0x22B4, 0},
    {u"triangleq;", 0x225C, 0}, {u"triangleright;", 0x25B9, 0}, {u"trianglerighteq;", 0x22B5, 0},
    {u"tridot;", 0x25EC, 0}, {u"trie;", 0x225C, 0}, {u"triminus;", 0x2A3A, 0}, {u"triplus;", 0x2A39, 0},
    {u"trisb;", 0x29CD, 0}, {u"tritime;", 0x2A3B, 0}, {u"trpezium;", 0x23E2, 0}, {u"tscr;", 0x1D4C9, 0},
    {u"tscy;", 0x446, 0}, {u"tshcy;", 0x45B, 0}, {u"tstrok;", 0x167, 0}, {u"twixt;", 0x226C, 0},
    {u"twoheadleftarrow;", 0x219E, 0}, {u"twoheadrightarrow;", 0x21A0, 0}, {u"uArr;", 0x21D1, 0},
    {u"uHar;", 0x2963, 0}, {u"uacute", 0xFA, 0}, {u"uacute;", 0xFA, 0}, {u"uarr;", 0x2191, 0},
    {u"ubrcy;", 0x45E, 0}, {u"ubreve;", 0x16D, 0}, {u"ucirc", 0xFB, 0}, {u"ucirc;", 0xFB, 0},
    {u"ucy;", 0x443, 0}, {u"udarr;", 0x21C5, 0}, {u"udblac;", 0x171, 0}, {u"udhar;", 0x296E, 0},
    {u"ufisht;", 0x297E, 0}, {u"ufr;", 0x1D532, 0}, {u"ugrave", 0xF9, 0}, {u"ugrave;", 0xF9, 0},
    {u"uharl;", 0x21BF, 0}, {u"uharr;", 0x21BE, 0}, {u"uhblk;", 0x2580, 0}, {u"ulcorn;", 0x231C, 0},
    {u"ulcorner;", 0x231C, 0}, {u"ulcrop;", 0x230F, 0}, {u"ultri;", 0x25F8, 0}, {u"umacr;", 0x16B, 0},
    {u"uml", 0xA8, 0}, {u"uml;", 0xA8, 0}, {u"uogon;", 0x173, 0}, {u"uopf;", 0x1D566, 0},
    {u"uparrow;", 0x2191, 0}, {u"updownarrow;", 0x2195, 0}, {u"upharpoonleft;", 0x21BF, 0},
    {u"upharpoonright;", 0x21BE, 0}, {u"uplus;", 0x228E, 0}, {u"upsi;", 0x3C5, 0}, {u"upsih;", 0x3D2, 0},
    {u"upsilon;", 0x3C5, 0}, {u"upuparrows;", 0x21C8, 0}, {u"urcorn;", 0x231D, 0}, {u"urcorner;", 0x231D, 0},
    {u"urcrop;", 0x230E, 0}, {u"uring;", 0x16F, 0}, {u"urtri;", 0x25F9, 0}, {u"uscr;", 0x1D4CA, 0},
    {u"utdot;", 0x22F0, 0}, {u"utilde;", 0x169, 0}, {u"utri;", 0x25B5, 0}, {u"utrif;", 0x25B4, 0},
    {u"uuarr;", 0x21C8, 0}, {u"uuml", 0xFC, 0}, {u"uuml;", 0xFC, 0}, {u"uwangle;", 0x29A7, 0},
    {u"vArr;", 0x21D5, 0}, {u"vBar;", 0x2AE8, 0}, {u"vBarv;", 0x2AE9, 0}, {u"vDash;", 0x22A8, 0},
    {u"vangrt;", 0x299C, 0}, {u"varepsilon;", 0x3F5, 0}, {u"varkappa;", 0x3F0, 0},
    {u"varnothing;", 0x2205, 0}, {u"varphi;", 0x3D5, 0}, {u"varpi;", 0x3D6, 0}, {u"varpropto;", 0x221D, 0},
    {u"varr;", 0x2195, 0}, {u"varrho;", 0x3F1, 0}, {u"varsigma;", 0x3C2, 0}, {u"varsubsetneq;", 0x228A, 0xFE00},
    {u"varsubsetneqq;", 0x2ACB, 0xFE00}, {u"varsupsetneq;", 0x228B, 0xFE00}, {u"varsupsetneqq;", 0x2ACC, 0xFE00},
    {u"vartheta;", 0x3D1, 0}, {u"vartriangleleft;", 0x22B2, 0}, {u"vartriangleright;", 0x22B3, 0},
    {u"vcy;", 0x432, 0}, {u"vdash;", 0x22A2, 0}, {u"vee;", 0x2228, 0}, {u"veebar;", 0x22BB, 0},
    {u"veeeq;", 0x225A, 0}, {u"vellip;", 0x22EE, 0}, {u"verbar;", 0x7C, 0}, {u"vert;", 0x7C, 0},
    {u"vfr;", 0x1D533, 0}, {u"vltri;", 0x22B2, 0}, {u"vnsub;", 0x2282, 0x20D2}, {u"vnsup;", 0x2283, 0x20D2},
    {u"vopf;", 0x1D567, 0}, {u"vprop;", 0x221D, 0}, {u"vrtri;", 0x22B3, 0}, {u"vscr;", 0x1D4CB, 0},
    {u"vsubnE;", 0x2ACB, 0xFE00}, {u"vsubne;", 0x228A, 0xFE00}, {u"vsupnE;", 0x2ACC, 0xFE00},
    {u"vsupne;", 0x228B, 0xFE00}, {u"vzigzag;", 0x299A, 0}, {u"wcirc;", 0x175, 0}, {u"wedbar;", 0x2A5F, 0},
    {u"wedge;", 0x2227, 0}, {u"wedgeq;", 0x2259, 0}, {u"weierp;", 0x2118, 0}, {u"wfr;", 0x1D534, 0},
    {u"wopf;", 0x1D568, 0}, {u"wp;", 0x2118, 0}, {u"wr;", 0x2240, 0}, {u"wreath;", 0x2240, 0},
    {u"wscr;", 0x1D4CC, 0}, {u"xcap;", 0x22C2, 0}, {u"xcirc;", 0x25EF, 0}, {u"xcup;", 0x22C3, 0},
    {u"xdtri;", 0x25BD, 0}, {u"xfr;", 0x1D535, 0}, {u"xhArr;", 0x27FA, 0}, {u"xharr;", 0x27F7, 0},
    {u"xi;", 0x3BE, 0}, {u"xlArr;", 0x27F8, 0}, {u"xlarr;", 0x27F5, 0}, {u"xmap;", 0x27FC, 0},
    {u"xnis;", 0x22FB, 0}, {u"xodot;", 0x2A00, 0}, {u"xopf;", 0x1D569, 0}, {u"xoplus;", 0x2A01, 0},
    {u"xotime;", 0x2A02, 0}, {u"xrArr;", 0x27F9, 0}, {u"xrarr;", 0x27F6, 0}, {u"xscr;", 0x1D4CD, 0},
    {u"xsqcup;", 0x2A06, 0}, {u"xuplus;", 0x2A04, 0}, {u"xutri;", 0x25B3, 0}, {u"xvee;", 0x22C1, 0},
    {u"xwedge;", 0x22C0, 0}, {u"yacute", 0xFD, 0}, {u"yacute;", 0xFD, 0}, {u"yacy;", 0x44F, 0},
    {u"ycirc;", 0x177, 0}, {u"ycy;", 0x44B, 0}, {u"yen", 0xA5, 0}, {u"yen;", 0xA5, 0},
    {u"yfr;", 0x1D536, 0}, {u"yicy;", 0x457, 0}, {u"yopf;", 0x1D56A, 0}, {u"yscr;", 0x1D4CE, 0},
    {u"yucy;", 0x44E, 0}, {u"yuml", 0xFF, 0}, {u"yuml;", 0xFF, 0}, {u"zacute;", 0x17A, 0},
    {u"zcaron;", 0x17E, 0}, {u"zcy;", 0x437, 0}, {u"zdot;", 0x17C, 0}, {u"zeetrf;", 0x2128, 0},
    {u"zeta;", 0x3B6, 0}, {u"zfr;", 0x1D537, 0}, {u"zhcy;", 0x436, 0}, {u"zigrarr;", 0x21DD, 0},
    {u"zopf;", 0x1D56B, 0}, {u"zscr;", 0x1D4CF, 0}, {u"zwj;", 0x200D, 0}, {u"zwnj;", 0x200C, 0},
};

}  // namespace
