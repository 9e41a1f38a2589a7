/*
 * Turns typed search words into working forms and looks for them in a text buffer. Typed text is
 * split at slashes, parsed into flags, wildcard codes and four case copies, and held in a word
 * list that also keeps the typed form, which is what gets saved. An engine is prepared with a
 * buffer and a found event, works out or is handed a kind value per character, and then scans for
 * one word at a time, passing hits to the event. SearchAndDo returns false until one of the
 * Prepare calls has set an event and a buffer. The statistics run on in the engine from hit to
 * hit, while the jump position and the heading flag live in the state shared through Run().
 */
#include "core/search_engines.h"

#include "outside/binary_stream.h"
#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/file_utils.h"
#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"
#include "outside/middle_chars.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"
#include "outside/useful_classes.h"
#include "outside/user_input_wildcard_parsing.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Search words are case-mapped character by character, without the rules of
// any one language (en-US has none of its own).
constexpr uint32_t CharacterWiseCaseLCID = 1033;

// 16,777,216 bytes. LoadFromFile leaves a larger file unread and keeps the words it already held.
constexpr qint64 MaxSearchWordFileBytes = 16 * 1024 * 1024;

// The leading space belongs to the marker: "cat context:=dog" splits into "cat" and "dog", but a
// text that begins with "context:=" holds no marker.
const QString ContextMarker = QStringLiteral(" context:=");

QString strippedDoubleSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The test looks at what was written last, not at the source, so a run of any length
        // shrinks to one space: "a   b" becomes "a b". A run at either end also leaves one space,
        // which is not trimmed here.
        if (c == u' ' && !out.isEmpty() && out.back() == u' ')
            continue;
        out.append(c);
    }
    return out;
}

// Trims spaces only, not other blanks.
QString wideTrimSpaceOnly(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == u' ')
        ++from;
    while (to > from && text.at(to - 1) == u' ')
        --to;
    return text.mid(from, to - from);
}

QString strippedTypedForm(const QString &typed, uint8_t *flags = nullptr)
{
    // Parsing works on a copy, so the stored typed form keeps its marks: "==cat*" comes back as
    // "cat" with the exact-case and word-start flags, while the list still holds "==cat*" for
    // saving.
    QString word = typed;
    const uint8_t f = ParseSearchWordEnds(word);
    if (flags)
        *flags = f;
    return word;
}

// The length of the first character (a surrogate pair counts as one).
qsizetype firstCharacterLength(const QString &text)
{
    // Cutting a surrogate pair in two would leave the title copy with half a character from the
    // upper form and half from the lower one.
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return 2;
    return text.isEmpty() ? 0 : 1;
}

QString decodedSearchWordFile(const QByteArray &bytes)
{
    // The mark's two bytes are skipped and the division drops an odd last byte: a file of 7 bytes
    // leaves 5 after the mark, read as 2 units.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF) {
        // Masking the lowest bit cuts off an odd last byte, so the swap meets whole units. mid()
        // makes a copy, which leaves the caller's bytes in their own order.
        QByteArray swapped = bytes.mid(2, (bytes.size() - 2) & ~qsizetype(1));
        StrSwapByteOrder(swapped.data(), swapped.size() / 2);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(swapped.constData()), swapped.size() / 2);
    }
    if (IsUTF8Signature(bytes))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // Without a mark or signature the bytes are taken as text in the system's ANSI code page.
    // UTF-8 without its signature is read that way too.
    return MultiByteToWideChar(CP_ACP, 0, bytes);
}

QStringList linesOf(const QString &text)
{
    QStringList lines;
    QString line;
    // Lines end at CR, LF, CR LF or NUL. Blank lines come out as empty strings, a last line
    // without an ending still counts, and an ending at the very end adds no extra line: "a", CR
    // LF, "b", LF gives "a" and "b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar(0)) {
            lines.append(line);
            line.clear();
            // The LF of a CR LF pair is stepped over, otherwise the pair would count as two
            // endings and give an empty line.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QString boolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString hex6(qint64 value) { return QStringLiteral("%1").arg(value, 6, 16, QChar(u'0')).toUpper(); }

int32_t terminatedLength(const void *buffer, bool inUnicode)
{
    // The buffer must end in a zero unit, since nothing else but the int32_t ceiling stops the
    // count. A zero inside the text ends it there.
    qint64 n = 0;
    if (inUnicode) {
        const char16_t *p = static_cast<const char16_t *>(buffer);
        while (p[n] != 0 && n < std::numeric_limits<int32_t>::max())
            ++n;
    } else {
        const char *p = static_cast<const char *>(buffer);
        while (p[n] != 0 && n < std::numeric_limits<int32_t>::max())
            ++n;
    }
    return int32_t(n);
}

int unitSizeOf(bool inUnicode) { return inUnicode ? 2 : 1; }

// n units of a text in UTF-16 or in an 8-bit code page, for the log.
QString unitsText(const void *at, qsizetype n, bool inUnicode)
{
    if (inUnicode)
        return QString::fromUtf16(static_cast<const char16_t *>(at), n);
    // One byte gives one character whatever the code page, so n stays a byte count and the excerpt
    // needs no conversion; bytes above 127 show up in the log as Latin-1.
    return QString::fromLatin1(static_cast<const char *>(at), n);
}

// The most characters of text from a place the log shows.
constexpr qint64 LogExcerptChars = 50;

// Up to LogExcerptChars characters of text from a place, for the log.
QString excerptAt(const void *at, qint64 left, bool inUnicode)
{
    // Clamping turns a negative remainder into an empty excerpt, so a place past the end of the
    // buffer reads nothing.
    return unitsText(at, std::clamp<qint64>(left, 0, LogExcerptChars), inUnicode);
}

// Whether the text's own mark-up ends each unit: the second of each pair of
// tags found (sentences, paragraphs, headings, sections).
std::array<bool, 4> unitsEndedByTags(const TTagsFoundArray &tags)
{
    return {tags[1] > 0, tags[3] > 0, tags[5] > 0, tags[7] > 0};
}

// What a failed search throws: the file and the word it was searching, and
// what went wrong there.
Exception searchProblem(const QString &fileName, const QString &typedWord, const QString &cause)
{
    QString message = QStringLiteral("problem searching ") + fileName + QStringLiteral(" for \"") + typedWord + u'"';
    if (!cause.isEmpty())
        message += QStringLiteral(": ") + cause;
    return Exception(message);
}

}  // namespace

// ---------------------------------------------------------------------------
// Parsing

uint8_t ParseSearchWordEnds(QString &word)
{
    uint8_t flags = 0;
    // The "==" marks come off before the asterisks, so they must stand outermost: "==*ing" becomes
    // "ing" with exact case and no word-start anchor, while in "*==ing" the "==" stays part of the
    // word. One "==" at either end is enough for exact case.
    if (word.startsWith(QStringLiteral("=="))) {
        word.remove(0, 2);
        flags |= SW_EXACT_CASE;
    }
    if (word.endsWith(QStringLiteral("=="))) {
        word.chop(2);
        flags |= SW_EXACT_CASE;
    }
    // Anchors are the default and an asterisk lifts one: "cat" must match a whole word, "cat*"
    // keeps the start anchor alone, and "*cat*" has neither. One asterisk is taken from each end,
    // so a second one stays in the word.
    if (word.startsWith(u'*')) {
        word.remove(0, 1);
        flags &= uint8_t(~SW_AT_WORD_START);
    } else {
        flags |= SW_AT_WORD_START;
    }
    if (word.endsWith(u'*')) {
        word.chop(1);
        flags &= uint8_t(~SW_AT_WORD_END);
    } else {
        flags |= SW_AT_WORD_END;
    }
    return flags;
}

namespace {

// A word character by the kinds the scanner tests its word ends with; the
// wildcard codes stand for characters of the text and so count as word
// characters, since what they match may be one.
bool CanStartOrEndAWord(char32_t c)
{
    switch (c) {
    case ANY_STRING_CODE:
    case ANY_WORD_CODE:
    case DIGITS_CODE:
    case ONE_CHARACTER_CODE:
    case ANY_RUN_CODE:
    case ONE_LETTER_CODE:
        return true;
    default:
        return IsWordCharKind(CharacterKindOf(c));
    }
}

}  // namespace

uint8_t AnchorsTheTextCanMeet(uint8_t flags, QStringView workingText)
{
    // Going through UCS-4 lets a surrogate pair be judged as one character; half a pair on its own
    // says nothing about the kind of the whole.
    const QList<uint> characters = workingText.toUcs4();
    if (characters.isEmpty())
        return flags;
    const char32_t first = characters.front();
    const char32_t final = characters.back();
    // An anchor asks for a word edge at the end of the hit. Where the search text itself begins or
    // ends with something that cannot belong to a word, that demand is dropped; the other end
    // keeps its own anchor.
    if (!CanStartOrEndAWord(first))
        flags &= uint8_t(~SW_AT_WORD_START);
    if (!CanStartOrEndAWord(final))
        flags &= uint8_t(~SW_AT_WORD_END);
    return flags;
}

void TranslateSearchWildcards(QString &word)
{
    // The word's ends must have been parsed by now: an outer asterisk still in place would be
    // translated to ANY_RUN_CODE here instead of lifting an anchor.
    Parse_Translate(word, u'^', ONE_LETTER_CODE);
    Parse_Translate(word, u'#', DIGITS_CODE);
    Parse_Translate(word, u'*', ANY_RUN_CODE);
    Parse_Translate(word, u'?', ONE_CHARACTER_CODE);
    Parse_Translate(word, any_string_symbol_char, ANY_STRING_CODE);
}

void TranslateAnyWordSymbol(QString &word) { Parse_Translate(word, any_word_symbol_char, ANY_WORD_CODE); }

bool TranslateTagBracketChars(const ignore_tag_type &brackets, QString &word)
{
    bool result = false;
    for (size_t pair = 0; pair < brackets.opening.size(); ++pair) {
        // An opening character of 0 marks an empty slot. The translation stands before the "||" so
        // that it still runs for this pair when an earlier pair has already set the result.
        if (brackets.opening[pair] != 0)
            result = Parse_Translate(word, brackets.opening[pair], OPENING_TAG_CODE) || result;
        if (result && brackets.closing[pair] != 0)
            result = Parse_Translate(word, brackets.closing[pair], CLOSING_TAG_CODE) && result;
    }
    return result;
}

void FillSearchWordCopies(new_search_word_format_rec &rec)
{
    const QString &text = rec.search_text;
    const QString upper = WinUpperCased(text, CharacterWiseCaseLCID);
    const QString lower = WinLowerCased(text, CharacterWiseCaseLCID);
    rec.copies[unchanged_copy] = text;
    rec.copies[upper_copy] = upper;
    rec.copies[lower_copy] = lower;
    const qsizetype first = firstCharacterLength(text);
    // The title copy joins the first character of the upper form to the rest of the lower one:
    // "cAT" gives "CAT", "cat" and "Cat". Other mixtures of case are not among the copies.
    rec.copies[title_copy] = text.isEmpty() ? QString() : upper.left(first) + lower.mid(first);
    // Every copy must match the search text place by place.
    for (QString &copy : rec.copies)
        if (copy.size() != text.size())
            copy = text;
}

void ParseSearchWordPreChecked(const QString &text, new_search_word_format_rec &rec)
{
    // The reset puts limits, hit counts and the context back to their defaults. The text must not
    // be a field of this same record, as it would be wiped before it is read.
    rec = new_search_word_format_rec();
    rec.typed_in_widestr = text;
    QString word = text;
    // For a word already in its working form: the end marks are taken off, but wildcards, tag
    // brackets and a context part are left in the text just as they stand.
    rec.flags = ParseSearchWordEnds(word);
    rec.search_text = word;
    rec.ambiguous = rec.typed_in_widestr != rec.search_text;
    FillSearchWordCopies(rec);
}

void ParseSearchWordFully(const ignore_tag_type &brackets, const QString &text, new_search_word_format_rec &rec)
{
    rec = new_search_word_format_rec();
    rec.typed_in_widestr = text;
    QString word = text;
    // The context part is cut off first so that the end marks can be seen at the word's own end.
    // "==cat* context:=dog" gives the context "dog" and leaves "==cat*", which parses to "cat"
    // with exact case and a start anchor. The first marker counts; a second one would become part
    // of the context.
    const qsizetype contextAt = word.indexOf(ContextMarker);
    if (contextAt >= 0) {
        const QString context = word.mid(contextAt + ContextMarker.size());
        word.truncate(contextAt);
        // An empty context part asks for nothing: as a context word it would
        // make every hit fail its context check.
        if (!wideTrimSpaceOnly(context).isEmpty()) {
            rec.has_context_word = true;
            rec.sw_context_needed = context;
        }
    }
    // This must run before the wildcard translation, since an asterisk at an end means "no word
    // edge here" and one inside the word is a wildcard.
    rec.flags = ParseSearchWordEnds(word);
    Parse_Retain(word, 0);
    TranslateAnyWordSymbol(word);
    TranslateSearchWildcards(word);
    rec.contains_a_tag = TranslateTagBracketChars(brackets, word);
    word = MVFormattedReadableStringToWorkString(word);
    Parse_Restore(word, 0);
    // QString::trimmed would also strip control characters 9 to 13, and the test below looks for
    // wildcard codes among the values up to 31, so only real spaces are taken off.
    rec.search_text = wideTrimSpaceOnly(word);
    bool holdsWildcard = false;
    for (QChar c : rec.search_text)
        holdsWildcard = holdsWildcard || (c.unicode() >= ANY_WORD_CODE && c.unicode() <= 31);
    // The typed form alone does not show what is searched for when it differs from the working
    // form. The wildcard test covers a text that held such codes from the start, where the two
    // forms can be equal.
    rec.ambiguous = rec.typed_in_widestr != rec.search_text || holdsWildcard;
    FillSearchWordCopies(rec);
}

QStringList SplitSearchWordsAtSlashes(const QString &text, bool split)
{
    QStringList parts;
    QString rest = text;
    if (split) {
        // Starting at 1 and stopping before the last character means that a slash at either end
        // never splits, so no part is empty. "cat/dog" gives "cat" and "dog", "/cat" stays whole,
        // and "cat//dog" gives "cat" and "/dog". A slash next to a double quote does not split
        // either.
        qsizetype i = 1;
        while (i + 1 < rest.size()) {
            if (rest.at(i) == u'/' && rest.at(i - 1) != u'"' && rest.at(i + 1) != u'"') {
                parts.append(rest.left(i));
                rest = rest.mid(i + 1);
                // The search starts again at 1 in the shortened rest, so a slash that now stands
                // first belongs to the next part.
                i = 1;
                continue;
            }
            ++i;
        }
    }
    if (!rest.isEmpty())
        parts.append(rest);
    return parts;
}

QString MarkTagBracketsInSearchWord(const QString &word)
{
    QString marked = word;
    // Brackets are looked up in the unmarked word and replaced one for one in the copy, so places
    // agree in both and the length stays the same. A "<" with no ">" after it is left as typed.
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word.at(i) != u'<')
            continue;
        const qsizetype closing = word.indexOf(u'>', i + 1);
        if (closing >= 0) {
            marked[i] = QChar(OPENING_TAG_CODE);
            marked[closing] = QChar(CLOSING_TAG_CODE);
        }
    }
    return marked;
}

QString ReadableHitExcerpt(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // The bracket codes are tested before the general rule for control characters, which would
        // turn any of them below 32 into a space. Characters are replaced one for one, so the
        // excerpt keeps its length and fits on one line.
        if (c.unicode() == CLOSING_TAG_CODE)
            c = u'>';
        else if (c.unicode() == OPENING_TAG_CODE)
            c = u'<';
        else if (c.unicode() < 32)
            c = u' ';
    }
    return out;
}

// ---------------------------------------------------------------------------
// Word lists

TSWHolder *TSWList::Items(int index) const
{
    // A bad index throws here, whereas the lookups of TBaseSearchItems check first and answer with
    // a blank value. The list keeps ownership of the holder it returns.
    if (index < 0 || index >= Count())
        throw EListError(index);
    return items_[size_t(index)].get();
}

void TSWList::Insert(int index, std::unique_ptr<TSWHolder> holder)
{
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, std::move(holder));
}

void TSWList::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The target is the place in the finished list, counted after the removal: moving 0 to 2 in A
    // B C gives B C A. Since it was checked against the old count, it is at most the new count and
    // is valid for the insertion.
    std::unique_ptr<TSWHolder> holder = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(holder));
}

TBaseSearchItems::TBaseSearchItems() = default;

TBaseSearchItems::TBaseSearchItems(const ignore_tag_type &tagBrackets, uint32_t LCID, bool splittingAtSlashes)
    : ignore_tags(tagBrackets), fLCID(LCID), fSplitting_at_slashes(splittingAtSlashes)
{
}

TBaseSearchItems::~TBaseSearchItems() = default;

int TBaseSearchItems::InsertParts(int index, const QStringList &parts,
                                  const std::function<bool(const new_search_word_format_rec &)> &accept,
                                  int &inserted)
{
    index = std::clamp(index, 0, Count());
    inserted = 0;
    // Parts go in from last to first at one fixed place, which leaves them in typed order:
    // "cat/dog" at 0 puts in "dog", then "cat" before it. The new words therefore fill the places
    // from the returned index up to index + inserted. It also means that accept sees the later
    // parts first.
    for (qsizetype p = parts.size() - 1; p >= 0; --p) {
        new_search_word_format_rec rec;
        if (fFormatPreChecked)
            ParseSearchWordPreChecked(parts.at(p), rec);
        else
            ParseSearchWordFully(ignore_tags, parts.at(p), rec);
        if (keeping_log)
            AddToLogFile(u'"' + rec.typed_in_widestr + QStringLiteral("\" = \"") + rec.search_text + u'"', false);
        // An empty or overlong part is passed over without stopping the others. The length tested
        // is that of the working form in UTF-16 units; an 8-bit buffer has it checked again after
        // conversion.
        if (rec.search_text.isEmpty() || rec.search_text.size() > MaxSearchLength)
            continue;
        if (accept && !accept(rec))
            continue;
        rec.spaces_in_sw = int32_t(rec.search_text.count(u' '));
        fSearchWordList.Insert(index, std::make_unique<TSWHolder>(rec));
        ++inserted;
    }
    return index;
}

bool TBaseSearchItems::InsertParsedSearchWords(int index, const QString &text)
{
    int inserted = 0;
    InsertParts(index, SplitSearchWordsAtSlashes(strippedDoubleSpaces(text), fSplitting_at_slashes), nullptr,
                inserted);
    // True even when no part was fit to insert, so a caller who needs to know whether words
    // arrived has to compare Count() before and after.
    return true;
}

bool TBaseSearchItems::AddASearchWord(const QString &text) { return InsertParsedSearchWords(Count(), text); }

bool TBaseSearchItems::AddASearchWord(const QString &text, int32_t max_to_get)
{
    const int before = Count();
    const bool ok = InsertParsedSearchWords(before, text);
    // The limit is set when the text gave exactly one word. If it was split into several, or gave
    // none, no limit is stored and the new words keep their default.
    if (Count() == before + 1)
        fSearchWordList.Items(before)->data.n_to_find = max_to_get;
    return ok;
}

bool TBaseSearchItems::AddASearchWord(const QString &text, bool auto_lemma)
{
    const int before = Count();
    const bool ok = InsertParsedSearchWords(before, text);
    // Unlike a limit, this mark goes on all the words the text gave; they stand together at the
    // end, from the old count onwards.
    if (ok)
        for (int i = before; i < Count(); ++i)
            fSearchWordList.Items(i)->data.auto_lemma_added = auto_lemma;
    return ok;
}

bool TBaseSearchItems::InsertASearchWordAtTop(const QString &text, bool use_any_lemmas)
{
    (void)use_any_lemmas;
    return InsertParsedSearchWords(0, text);
}

void TBaseSearchItems::Clear()
{
    fPlainSWS.clear();
    fSearchWordList.Clear();
    fFrom_a_file = false;
}

void TBaseSearchItems::ClearHits()
{
    for (int i = 0; i < Count(); ++i)
        fSearchWordList.Items(i)->data.hits_found = 0;
}

void TBaseSearchItems::SetHits(const QList<int32_t> &hits)
{
    // Surplus counts are ignored, and words beyond the end of the given counts keep the ones they
    // had.
    const int n = std::min(Count(), int(hits.size()));
    for (int i = 0; i < n; ++i)
        fSearchWordList.Items(i)->data.hits_found = hits.at(i);
}

new_search_word_format_rec TBaseSearchItems::GetSearchWordRec(int i) const
{
    if (i < 0 || i >= Count())
        return new_search_word_format_rec();
    return fSearchWordList.Items(i)->data;
}

new_search_word_format_rec *TBaseSearchItems::SearchWordRecPtr(int i)
{
    if (i < 0 || i >= Count())
        return nullptr;
    // The records sit in holders of their own, so this pointer survives insertions and moves of
    // words and ends when the word leaves the list.
    return &fSearchWordList.Items(i)->data;
}

void TBaseSearchItems::PutSearchWordRec(int i, const new_search_word_format_rec &rec)
{
    if (i >= 0 && i < Count())
        fSearchWordList.Items(i)->data = rec;
}

int32_t TBaseSearchItems::HitsFound(int i) const
{
    return i >= 0 && i < Count() ? fSearchWordList.Items(i)->data.hits_found : 0;
}

int32_t TBaseSearchItems::SpacesInSearchWord(int i) const
{
    return i >= 0 && i < Count() ? fSearchWordList.Items(i)->data.spaces_in_sw : 0;
}

QString TBaseSearchItems::GetTypedSearchWord(int i) const
{
    uint8_t flags = 0;
    return GetTypedSearchWord(i, flags);
}

QString TBaseSearchItems::GetTypedSearchWord(int i, uint8_t &flags) const
{
    flags = 0;
    if (i < 0 || i >= Count())
        return QString();
    return strippedTypedForm(fSearchWordList.Items(i)->data.typed_in_widestr, &flags);
}

QString TBaseSearchItems::GetAllTypedSearchWordsAsOne() const
{
    QStringList forms;
    // Marks at the ends are lost in this form: "==cat" and "dog*" are joined as "cat/dog". It
    // cannot rebuild the list; saving uses the typed forms instead.
    for (int i = 0; i < Count(); ++i)
        forms.append(GetTypedSearchWord(i));
    return forms.join(u'/');
}

const QStringList &TBaseSearchItems::GetPlainSearchWords()
{
    // Built anew on each call into a member, so the returned reference shows the latest call's
    // words and is emptied by Clear.
    fPlainSWS.clear();
    for (int i = 0; i < Count(); ++i)
        fPlainSWS.append(GetTypedSearchWord(i));
    return fPlainSWS;
}

QStringList TBaseSearchItems::TypeInParts(const QString &text) const
{
    return SplitSearchWordsAtSlashes(strippedDoubleSpaces(text), fSplitting_at_slashes);
}

int TBaseSearchItems::TypeInIndexOf(const QString &text) const
{
    // Count() is read afresh each round: the yield may run code that
    // changes the set.
    for (int i = 0; i < Count(); ++i) {
        MyYieldProcess();
        if (i < Count() && fSearchWordList.Items(i)->data.typed_in_widestr == text)
            return i;
    }
    return -1;
}

void TBaseSearchItems::MoveToTop(int old_index)
{
    if (old_index > 0 && old_index < Count())
        fSearchWordList.Move(old_index, 0);
}

bool TBaseSearchItems::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    bool added = false;
    // The size is checked before reading. If the file cannot be opened or is too large, the held
    // words stay, yet false is returned and the from-a-file flag is cleared.
    if (file.open(QIODevice::ReadOnly) && file.size() <= MaxSearchWordFileBytes) {
        const QByteArray bytes = file.read(file.size());  // read(n) reserves n bytes: ask for the size
        if (bytes.size() <= MaxSearchWordFileBytes) {
            const QStringList lines = linesOf(decodedSearchWordFile(bytes));
            fSearchWordList.Clear();
            for (const QString &line : lines) {
                if (line.isEmpty())
                    continue;
                // The count is compared because adding can report success without inserting a
                // word. One line may also give several words when slashes split.
                const int before = Count();
                AddASearchWord(line);
                added = added || Count() > before;
            }
        }
    }
    fFrom_a_file = added;
    return added;
}

bool TBaseSearchItems::SaveToFile(const QString &fileName) const
{
    QString text;
    for (int i = 0; i < Count(); ++i)
        text += fSearchWordList.Items(i)->data.typed_in_widestr + QStringLiteral("\r\n");
    // The file is UTF-16 with its mark, written low byte first whatever the machine, in the form
    // that LoadFromFile recognises. Just the typed forms are kept: limits, hit counts and lemma
    // marks are not in the file, and loading parses the words afresh.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return SaveBytesAtomically(fileName, bytes);
}

bool TBaseSearchItems::ReadFromStream(TBinaryReader &r)
{
    try {
        const int32_t n = r.i32();
        // The count is believed only if at least four bytes per word are still there, so a damaged
        // count cannot start a huge loop. The product is taken in 64 bits, as a large int32_t
        // times 4 would overflow.
        if (!r.ok() || n < 0 || !r.need(qint64(n) * 4))
            return false;
        // The strings are gathered first, so a stream that breaks off halfway adds no words. Those
        // read are added to the words already held; the caller clears the list beforehand if they
        // are to replace them.
        QStringList words;
        for (int32_t i = 0; i < n; ++i) {
            QString word;
            if (!ReadAString(r, word))
                return false;
            words.append(word);
        }
        for (const QString &word : words)
            AddASearchWord(word);
        return true;
    } catch (...) {
        return false;
    }
}

bool TBaseSearchItems::ReadFromStream(QIODevice &stream)
{
    TBinaryReader r(stream);
    return ReadFromStream(r);
}

bool TBaseSearchItems::SaveToStream(TBinaryWriter &w) const
{
    try {
        w.i32(Count());
        for (int i = 0; i < Count() && w.ok(); ++i)
            WriteAString(w, fSearchWordList.Items(i)->data.typed_in_widestr);
        return w.ok();
    } catch (...) {
        return false;
    }
}

bool TBaseSearchItems::SaveToStream(QIODevice &stream) const
{
    TBinaryWriter w(stream);
    return SaveToStream(w);
}

TSearchWordItems::~TSearchWordItems() = default;

bool TSearchWordItems::InsertParsedSearchWords(int index, const QString &text)
{
    // Compares the whole text, marks and case included, with the typed form of single words. When
    // slashes split, "cat/dog" is thus not found here although both words are held; the test on
    // the parts below catches that.
    if (TypeInIndexOf(text) >= 0)
        return false;
    // A part that would search for what a word already held searches for
    // (the same working form, flags and context word) is not added: every hit
    // would be reported twice.
    int refused = 0;
    // The test runs while parts are being inserted and so sees those of the same text too: in
    // "cat/cat" the last one goes in and the first is refused.
    const auto isNew = [this, &refused](const new_search_word_format_rec &rec) {
        for (int i = 0; i < Count(); ++i) {
            const new_search_word_format_rec &held = fSearchWordList.Items(i)->data;
            if (held.search_text == rec.search_text && held.flags == rec.flags &&
                held.has_context_word == rec.has_context_word && held.sw_context_needed == rec.sw_context_needed) {
                ++refused;
                return false;
            }
        }
        return true;
    };
    int inserted = 0;
    const int first = InsertParts(index, SplitSearchWordsAtSlashes(strippedDoubleSpaces(text), fSplitting_at_slashes),
                                  isNew, inserted);
    // False means that nothing was added and at least one part was a duplicate. A text of which
    // some parts went in, or whose parts were all empty or too long, still counts as success.
    if (inserted == 0 && refused > 0)
        return false;
    bool contextWordAdded = false;
    for (int i = first; i < first + inserted; ++i)
        contextWordAdded = contextWordAdded || fSearchWordList.Items(i)->data.has_context_word;
    // The helpers for context words are made when the first such word arrives and are kept for
    // later ones. The context list splits at slashes whatever this list does, and the engine is
    // set up for 8-bit buffers with Unicode search words.
    if (contextWordAdded && !ftempEngine && !ftempCWItems) {
        ftempCWItems = std::make_unique<TContextWordItems>(ignore_tags, fLCID, true);
        ftempEngine = std::make_unique<TSearchAndDoEngine>(false, true, fLCID, nullptr);
    }
    return true;
}

bool TSearchWordItems::HasAnyContextWords() const
{
    for (int i = 0; i < Count(); ++i)
        if (fSearchWordList.Items(i)->data.has_context_word)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// The engine

TSearchAndDoEngine::TSearchAndDoEngine(bool bufferInUnicode, bool searchWordsInUnicode, uint32_t LCID,
                                       uint16_t *preAssignedKinds)
    : Codepage(int32_t(LCIDToCodePage(LCID))), fBufferDetails(preAssignedKinds),
      fBufferDetailsStart(preAssignedKinds), fPreAssigned(preAssignedKinds != nullptr),
      fSearchWordsInUnicode(searchWordsInUnicode), fBufferInUnicode(bufferInUnicode), fLCID(LCID)
{
}

TSearchAndDoEngine::~TSearchAndDoEngine() = default;

void TSearchAndDoEngine::ComputeOwnKinds(const void *text, int32_t length)
{
    // Settings from HandleAllowables last for one buffer and must be given again after the next.
    // The empty stretch keeps HoldKindsFor from reusing kinds that belong to the text before.
    fAllowablesGiven = false;
    fStretchFrom = fStretchTo = 0;
    // An 8-bit text in a double-byte page has kinds that hang on every byte
    // before them: only UTF-16 ones are worked out in stretches.
    fKindsInStretches = fBufferInUnicode && length > OwnKindsStretch;
    if (fKindsInStretches) {
        HoldKindsFor(0);
        return;
    }
    // Two zero kinds follow those of the text, and the end pointer stands on the second: 5
    // characters give 7 entries, with zeros at 5 and 6 and the end at 6.
    fOwnKinds.assign(size_t(length) + 2, 0);
    if (length > 0)
        GetStringTypeExNT2000(fBufferInUnicode, fLCID, CT_CTYPE1, text, length, fOwnKinds.data());
    fBufferDetails = fOwnKinds.data();
    fBufferDetailsStart = fOwnKinds.data();
    fBufferDetailsEnd = fOwnKinds.data() + length + 1;
}

void TSearchAndDoEngine::WorkOutKinds(qint64 from, qint64 to, uint16_t *kinds)
{
    if (to <= from)
        return;
    const char16_t *text = static_cast<const char16_t *>(fBuffer);
    // The characters around [from, to) that its kinds hang on.
    const qint64 first = std::max<qint64>(0, from - 1);
    const qint64 end = std::min<qint64>(fBuffer_Characters, to + 1);
    // The word rules look at neighbours, so one more character on each side is worked out in a
    // scratch array. For places 100 to 200 inside a longer text, 99 to 201 are examined, which is
    // 102 kinds, and the 100 from scratch entry 1 are copied out.
    if (fAllowablesGiven) {
        const int32_t count = int32_t(end - first);
        fKindsScratch.resize(size_t(count));
        GetStringTypeExNT2000(true, fLCID, CT_CTYPE1, text + first, count, fKindsScratch.data());
        HandleMiddleChars(text + first, fKindsScratch.data(), reinterpret_cast<const char16_t *>(fAllowed.utf16()),
                          uint16_t(std::min<qsizetype>(fAllowed.size(), 0xFFFF)), count, true, fAllowedAtRight,
                          fAllowedAtLeft, uint32_t(Codepage));
        std::copy_n(fKindsScratch.data() + (from - first), to - from, kinds);
        return;
    }
    // Without the word rules only a surrogate pair reaches over an edge: the
    // kinds at the two edges are worked out again with their neighbours.
    GetStringTypeExNT2000(true, fLCID, CT_CTYPE1, text + from, int32_t(to - from), kinds);
    uint16_t pair[2] = {};
    if (first < from && QChar::isLowSurrogate(text[from]) &&
        GetStringTypeExNT2000(true, fLCID, CT_CTYPE1, text + first, 2, pair))
        kinds[0] = pair[1];
    if (end > to && QChar::isHighSurrogate(text[to - 1]) &&
        GetStringTypeExNT2000(true, fLCID, CT_CTYPE1, text + to - 1, 2, pair))
        kinds[to - from - 1] = pair[0];
}

void TSearchAndDoEngine::HoldKindsFor(qint64 index)
{
    const qint64 length = fBuffer_Characters;
    // The stretch begins ScanReadsBehind characters before the place, or at the start of the
    // buffer, because the scanner also looks back from where it starts.
    const qint64 from = std::max<qint64>(0, index - ScanReadsBehind);
    const qint64 to = std::min<qint64>(length, from + OwnKindsStretch);
    // The kinds held already are kept, not worked out again: a found event
    // may have changed the text there since.
    qint64 kept = 0;
    // Kinds are reused when the new stretch begins inside the old one. With 0 to 1000 held and 700
    // to 1700 wanted, 300 kinds move to the front and 1000 to 1700 are worked out. The move must
    // come before the resize, which could cut off the kinds still to be moved.
    if (fStretchTo > fStretchFrom && from >= fStretchFrom && from < fStretchTo) {
        kept = std::min(to, fStretchTo) - from;
        std::copy_n(fOwnKinds.data() + (from - fStretchFrom), kept, fOwnKinds.data());
    }
    fOwnKinds.resize(size_t(to - from) + 2);
    WorkOutKinds(from + kept, to, fOwnKinds.data() + kept);
    // Set by hand, because resize keeps old entries when the array does not grow and these two
    // could hold kinds of the stretch before.
    fOwnKinds[size_t(to - from)] = 0;
    fOwnKinds[size_t(to - from) + 1] = 0;
    fStretchFrom = from;
    fStretchTo = to;
    // This reads the new bounds and kinds, so it has to follow them. The pointers are set last,
    // since resizing may have moved the array.
    fStretchPlacesEnd = PlacesEndOfStretch(index);
    PointAtStretch();
}

void TSearchAndDoEngine::PointAtStretch()
{
    fBufferDetails = fOwnKinds.data();
    fBufferDetailsStart = fOwnKinds.data();
    // The last stretch may be read to the zero after the buffer's end, as the
    // whole buffer's kinds are; another only as far as it holds.
    const qint64 held = fStretchTo - fStretchFrom;
    // With 1000 kinds held, the end stands at entry 1001 in the last stretch and at entry 999, the
    // last real kind, in an earlier one. The zeros after an earlier stretch are not the end of the
    // text and must not be read as such.
    fBufferDetailsEnd = fOwnKinds.data() + (fStretchTo == fBuffer_Characters ? held + 1 : held - 1);
}

qint64 TSearchAndDoEngine::PlacesEndOfStretch(qint64 index) const
{
    // The place just after the last character counts as well, as it does when the whole buffer is
    // scanned at once.
    if (fStretchTo == fBuffer_Characters)
        return fStretchTo + 1;
    // Scanning stops ScanReadsAhead places short of the kinds held, so that a match beginning at
    // the last place still finds the kinds it reads ahead.
    const qint64 end = fStretchTo - ScanReadsAhead;
    // The next scan begins at the end of the places: it works out whether
    // the place before lies inside a word by walking back over the kinds,
    // which gives what passing them gave when it stops at a kind that cannot
    // go on with a word.
    const uint16_t *kinds = fOwnKinds.data() - fStretchFrom;
    // The pointer is shifted so that places in the buffer index it directly. The walk goes back
    // from the planned end to a place with a word break two characters before it, and the bound
    // makes such a place at least three past index, so the scan moves on. Without a break in
    // reach, the planned end is used.
    for (qint64 place = end; place > index + 2 && place > end - ScanReadsAhead; --place)
        if (!ContinuesAWord(kinds[place - 2]))
            return place;
    return end;
}

bool TSearchAndDoEngine::StretchServes(qint64 index) const
{
    // A stretch serves when it reaches far enough back, or to the start of the buffer, and the
    // place lies before the end of its places. Merely lying inside the stretch is not enough: near
    // its end the scanner would run out of kinds ahead.
    return fStretchTo > fStretchFrom && fStretchFrom <= std::max<qint64>(0, index - ScanReadsBehind) &&
           index < fStretchPlacesEnd;
}

void TSearchAndDoEngine::SetABuffer(const void *buffer)
{
    // The text is neither copied nor owned, so it must stay in memory and unmoved for as long as
    // the engine searches it.
    fBuffer = buffer;
    fKindsInStretches = false;
    // Own kinds describe the old text and are freed. An array handed in by the caller stays and is
    // taken to describe the new buffer, so the caller has to refill it first.
    if (!fPreAssigned) {
        fOwnKinds.clear();
        fOwnKinds.shrink_to_fit();
        fBufferDetails = nullptr;
        fBufferDetailsStart = nullptr;
        fBufferDetailsEnd = nullptr;
    }
    fBuffer_Characters = buffer ? terminatedLength(buffer, fBufferInUnicode) : 0;
    if (buffer && !fPreAssigned)
        ComputeOwnKinds(buffer, fBuffer_Characters);
    else if (buffer && fBufferDetails)
        fBufferDetailsEnd = fBufferDetails + fBuffer_Characters + 1;  // the caller's array holds count + 2 kinds
}

void TSearchAndDoEngine::PrepareFirst(const void *buffer, int32_t completeFileSize, int32_t bufferStartPosInFile,
                                      TSearchFoundEvent found, TWordCountEvent wordCount)
{
    FileBytePos = bufferStartPosInFile;
    fSearchFoundEvent = std::move(found);
    fWordCountEvent = std::move(wordCount);
    SetABuffer(buffer);
    fComplete_file_size = completeFileSize;
    // Without a found event the engine stays unready, and SearchAndDo returns false instead of
    // scanning for nobody.
    fReady = bool(fSearchFoundEvent);
}

void TSearchAndDoEngine::PrepareForConcordancing(const QString &fileName, const void *startOfText, uint16_t *kinds,
                                                 uint16_t *kindsEnd, int32_t completeFileSize,
                                                 int32_t bufferCharacters, int32_t bufferStartPosInFile,
                                                 bool skipPunctuation, TSearchFoundEvent found,
                                                 TWordCountEvent wordCount)
{
    fFilename = fileName;
    fComplete_file_size = completeFileSize;
    FileBytePos = bufferStartPosInFile;
    fSearchFoundEvent = std::move(found);
    fWordCountEvent = std::move(wordCount);
    fSkipAnyTags = true;
    fSkipPunctuation = skipPunctuation;
    // Clears the old buffer and switches stretches off, so that kinds handed in below are indexed
    // from the start of the text. Text and length are then set by hand: the caller gives the
    // count, and the text need not end in a zero.
    SetABuffer(nullptr);
    fBuffer = startOfText;
    fBuffer_Characters = startOfText ? std::max(0, bufferCharacters) : 0;
    if (kinds) {
        // The caller's array remains the caller's and must outlive the search. This also holds for
        // later buffers, until a call without kinds turns it off again.
        fPreAssigned = true;
        fOwnKinds.clear();
        fBufferDetails = kinds;
        fBufferDetailsStart = kinds;
        fBufferDetailsEnd = kindsEnd ? kindsEnd : kinds + fBuffer_Characters + 1;
    } else if (startOfText) {
        // Own kinds are worked out even if an array was given to the constructor; that one is no
        // longer used.
        fPreAssigned = false;
        ComputeOwnKinds(startOfText, fBuffer_Characters);
    }
    fReady = bool(fSearchFoundEvent);
}

void TSearchAndDoEngine::HandleAllowables(const QString &allowed, bool allowAtRight, bool allowAtLeft)
{
    MyYieldProcess();
    // The rules act on a buffer's kinds, so this has to be called after a Prepare call; before
    // that it does nothing.
    if (!fBuffer || !fBufferDetails)
        return;
    if (fKindsInStretches) {
        fAllowablesGiven = true;
        fAllowed = allowed;
        fAllowedAtRight = allowAtRight;
        fAllowedAtLeft = allowAtLeft;
        const qint64 heldFrom = fStretchFrom;
        // Emptying the stretch makes HoldKindsFor keep nothing, so the held places are worked out
        // again under the new rules. Later stretches follow the rules remembered here.
        fStretchTo = fStretchFrom;
        // HoldKindsFor steps back by ScanReadsBehind, so the same amount is added first and the
        // stretch begins where it did. At the start of the buffer no step back is possible and 0
        // is passed.
        HoldKindsFor(heldFrom == 0 ? 0 : heldFrom + ScanReadsBehind);
        return;
    }
    // A buffer held whole has its kinds changed in place, the caller's array included if one was
    // given. Allowed characters beyond 65,535 are cut off, as the count is a uint16_t.
    HandleMiddleChars(fBuffer, fBufferDetails, reinterpret_cast<const char16_t *>(allowed.utf16()),
                      uint16_t(std::min<qsizetype>(allowed.size(), 0xFFFF)), fBuffer_Characters, fBufferInUnicode,
                      allowAtRight, allowAtLeft, uint32_t(Codepage));
}

void TSearchAndDoEngine::SetTheLCID(uint32_t LCID)
{
    if (LCID == fLCID)
        return;
    // Kinds already worked out are left as they are, so the language has to be set before the
    // buffer if they are to follow it.
    fLCID = LCID;
    Codepage = int32_t(LCIDToCodePage(LCID));
}

void TSearchAndDoEngine::Cancel()
{
    // The scan tests this flag between rounds, so it stops soon rather than at once. SearchAndDo
    // clears it on starting, which means that cancelling beforehand has no effect.
    fCancelled = true;
    MyYieldProcess();
}

bool TSearchAndDoEngine::SearchAndDo(new_search_word_format_rec *item, int32_t item_num)
{
    // The number stays in the engine and goes into the hit records, also for later calls of the
    // form without a number.
    current_search_number = item_num;
    return SearchAndDo(item);
}

bool TSearchAndDoEngine::SearchAndDo(new_search_word_format_rec *item)
{
    if (!SearchCanRun(item))
        return false;
    fCancelled = false;
    fChega = false;
    TFindWantedOptions options;
    if (!ScannerOptionsFor(*item, options))
        return false;
    // Clears a change left over from an earlier search, which would otherwise move this one after
    // its first hit. The jump position itself is still used as the starting place.
    fLowestJumpToChanged = false;
    const qint64 position = JumpPosition();
    if (keeping_log && !IsAdditionalEngine)
        LogSeeking(options, position);
    // Whatever the scanner or the found event throws leaves here as one kind of exception that
    // names the file and the typed word. In that case the word-count event is not called.
    try {
        ScanHitByHit(*item, options, position);
    } catch (const Exception &e) {
        throw searchProblem(fFilename, item->typed_in_widestr, e.Message());
    } catch (const std::exception &e) {
        throw searchProblem(fFilename, item->typed_in_widestr, QString::fromUtf8(e.what()));
    } catch (...) {
        throw searchProblem(fFilename, item->typed_in_widestr, QString());
    }
    // Called once per word after the scan, also when it was cancelled or stopped at its limit; the
    // statistics then reach only as far as the scan did.
    if (fWordCountEvent)
        fWordCountEvent(this, ThisFileChunk_Stats);
    return true;
}

bool TSearchAndDoEngine::SearchCanRun(const new_search_word_format_rec *item) const
{
    if (fReady && fBuffer && item && !item->search_text.isEmpty())
        return true;
    if (keeping_log)
        AddToLogFile(QStringLiteral("item = nil ") + boolText(!item) + QStringLiteral(" buffer = nil ") +
                         boolText(!fBuffer),
                     false);
    return false;
}

bool TSearchAndDoEngine::ScannerOptionsFor(new_search_word_format_rec &item, TFindWantedOptions &options) const
{
    // The four copies in the buffer's own form.
    const void *copy[4] = {};
    qsizetype searchLength = item.search_text.size();
    if (fBufferInUnicode) {
        // A record put back by a caller may hold copies of another length;
        // such a copy is not read past its end.
        for (size_t c = 0; c < 4; ++c) {
            const QString &form = item.copies[c].size() == searchLength ? item.copies[c] : item.search_text;
            copy[c] = form.utf16();
        }
    } else {
        const uint32_t cp = uint32_t(Codepage);
        // The converted copies stay in the record, so one word searched in many buffers of a code
        // page is converted once. Code that changes the copies has to clear copies_converted, or
        // the old bytes are searched for.
        if (!item.copies_converted || item.converted_codepage != cp) {
            item.copies_converted = true;
            item.converted_codepage = cp;
            for (size_t c = 0; c < 4; ++c)
                item.converted_copies[c] = WideCharToMultiByte(cp, WC_COMPOSITECHECK, item.copies[c]);
        }
        const QByteArray &unchanged = item.converted_copies[unchanged_copy];
        // From here on the length counts bytes: a word of 3 characters that take two bytes each in
        // the page has length 6.
        searchLength = unchanged.size();
        for (size_t c = 0; c < 4; ++c) {
            // A case form that the page writes with other byte lengths cannot
            // be matched place by place: that form is not looked for.
            const QByteArray &form = item.converted_copies[c];
            copy[c] = (form.size() == unchanged.size() ? form : unchanged).constData();
        }
    }
    // Checked again because conversion can lengthen a word that passed the limit when it was
    // added.
    if (searchLength < 1 || searchLength > MaxSearchLength) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("search word refused, too long: \"") + item.typed_in_widestr + u'"', false);
        return false;
    }
    options.SetWordFlags(item.flags);
    // With exact case all three pointers lead to the unchanged copy, so the scanner needs no
    // separate path. They point into the record's own strings, so the record must stay unchanged
    // until the scan ends.
    options.upperCopy = options.exactCase ? copy[unchanged_copy] : copy[upper_copy];
    options.lowerCopy = options.exactCase ? copy[unchanged_copy] : copy[lower_copy];
    options.titleCopy = options.exactCase ? copy[unchanged_copy] : copy[title_copy];
    options.searchLength = uint16_t(searchLength);
    options.inUnicode = fBufferInUnicode;
    options.endTags = unitsEndedByTags(ArrayOfTagsFound);
    return true;
}

qint64 TSearchAndDoEngine::JumpPosition() const
{
    // The shared jump is a byte count and a place is a character index: 200 bytes mean place 100
    // in UTF-16 and 200 in 8-bit text. Zero or less means the start of the buffer.
    const int32_t jump = Run().Global_LowestJumpTo;
    return jump > 0 ? jump / unitSizeOf(fBufferInUnicode) : 0;
}

void TSearchAndDoEngine::LogSeeking(const TFindWantedOptions &options, qint64 position) const
{
    const auto copyText = [&](const void *copy) { return unitsText(copy, options.searchLength, fBufferInUnicode); };
    const char *text = static_cast<const char *>(fBuffer);
    // The jump may lie past the end of this buffer; the excerpt is then empty.
    const qint64 at = std::min<qint64>(position, fBuffer_Characters);
    AddToLogFile(QStringLiteral("seeking \n\"") + copyText(options.upperCopy) + QStringLiteral("\"\n\"") +
                     copyText(options.lowerCopy) + QStringLiteral("\"\n\"") + copyText(options.titleCopy) +
                     QStringLiteral("\"\nwords and file begins \"") +
                     ReadableHitExcerpt(excerptAt(text + at * unitSizeOf(fBufferInUnicode), fBuffer_Characters - at,
                                                  fBufferInUnicode)) +
                     QStringLiteral("...\""),
                 false);
}

void TSearchAndDoEngine::ScanHitByHit(const new_search_word_format_rec &item, TFindWantedOptions &options,
                                      qint64 position)
{
    // A limit below 1 means no limit. The count it is held against leaves out hits that the found
    // event turns down.
    const int32_t limit = item.n_to_find < 1 ? std::numeric_limits<int32_t>::max() : item.n_to_find;
    const int unitSize = unitSizeOf(fBufferInUnicode);
    const char *text = static_cast<const char *>(fBuffer);
    int32_t accepted = 0;
    // Every character is passed once when the scan starts at the first and
    // each next one goes on just after the hit before it.
    fPassedTheWholeBuffer = false;
    bool wholeSoFar = position == 0;
    for (;;) {
        MyYieldProcess();
        const qint64 index = position;
        const qint64 left = qint64(fBuffer_Characters) - index;
        const void *hit = nullptr;
        uint16_t hitCharacters = 0;
        uint16_t exactHitLen = 0;
        // With nothing left the scanner still passes the character before
        // the place, so the statistics miss no word.
        qint64 places = -1;
        // A jump past the end makes left negative: no scan is run, no hit results, and the loop
        // ends below.
        if (left >= 0 && fBufferDetails) {
            // Read afresh each round: the found event may change the kinds
            // or the engine's switches.
            options.position = text + index * unitSize;
            if (fKindsInStretches) {
                if (!StretchServes(index))
                    HoldKindsFor(index);
                // Every place left in the last stretch.
                places = fStretchTo == fBuffer_Characters ? -1 : fStretchPlacesEnd - index;
                // Both values are counted within the stretch. With 900 to 1900 held and the place
                // at 1000, 900 characters are left and the kinds begin at entry 100.
                options.left = int32_t(fStretchTo - index);
                options.kinds = fBufferDetails + (index - fStretchFrom);
            } else {
                options.left = int32_t(left);
                options.kinds = fBufferDetails + index;
            }
            options.places = int32_t(places);
            options.kindsStart = fBufferDetailsStart;
            options.kindsEnd = fBufferDetailsEnd;
            options.skipPunctuation = fSkipPunctuation;
            options.skipTags = fSkipAnyTags;
            options.unitEnds = fUnitEnds;
            hit = NewFindWantedInBuffer(options, hitCharacters, exactHitLen, ThisFileChunk_Stats,
                                        Run().Global_in_heading);
        }
        if (hit) {
            const qint64 hitIndex = (static_cast<const char *>(hit) - text) / unitSize;
            TSearchFound_Rec found = HitRecord(hit, hitIndex, hitCharacters, exactHitLen);
            // This total counts hits before the event judges them and is not reset when a search
            // starts. The other counter is taken back when the event returns false, so a limit of
            // 10 means 10 accepted hits.
            ++fHits_found;
            ++accepted;
            if (keeping_log && !IsAdditionalEngine)
                LogHit(found, hitIndex, index, left);
            if (!fSearchFoundEvent(this, found))
                --accepted;
            // Worked out after the event, which may have moved the jump position. A jump that
            // passes over text means the buffer is no longer covered whole.
            position = NextPosition(hitIndex);
            wholeSoFar = wholeSoFar && position == hitIndex + 1;
        } else if (places >= 0 && !fCancelled) {
            // None in this stretch: the next one goes on where its places end.
            position = index + places;
            continue;
        }
        if (accepted >= limit || !hit || fChega || fCancelled) {
            // Set when the last round ran to the end without a hit, after a start at place 0 and
            // no jumps. A stop at a hit, because of the limit or fChega, leaves text after it
            // unscanned and the flag false.
            fPassedTheWholeBuffer = wholeSoFar && !hit && left >= 0 && fBufferDetails && !fCancelled;
            break;
        }
    }
}

TSearchFound_Rec TSearchAndDoEngine::HitRecord(const void *hit, qint64 hitIndex, uint16_t hitCharacters,
                                               uint16_t exactHitLen) const
{
    TSearchFound_Rec found;
    found.start_of_text = fBuffer;
    found.start_of_memory = fBuffer;
    found.where_hit_started = hit;
    if (fComplete_file_size > 0) {
        // A hit at character 500 of a UTF-16 chunk that starts at byte 1000 of an 8000-byte file
        // lies at byte 2000, which gives 25. Working in double avoids overflow, and clamping keeps
        // the value from 0 to 100 if the sizes disagree. An unknown file size leaves the default.
        const double bytePos = double(hitIndex * unitSizeOf(fBufferInUnicode)) + double(FileBytePos);
        found.percent_of_file =
            int32_t(std::clamp(std::round(bytePos * 100.0 / double(fComplete_file_size)), 0.0, 100.0));
    }
    found.hit_pos_in_wchar_kinds = int32_t(hitIndex);
    found.hit_pos_in_characters = int32_t(hitIndex);
    found.FileBytePos = FileBytePos;
    found.exact_hit_len = exactHitLen;
    found.hit_characters = hitCharacters;
    found.search_number = current_search_number;
    found.count_stats = ThisFileChunk_Stats;
    // The running statistics keep their heading numbers after a heading has ended, so outside one
    // the hit's copy gets -1. The engine's own statistics are not touched.
    if (!Run().Global_in_heading) {
        found.count_stats.unit_numbers[TU_heading] = -1;
        found.count_stats.positions_in_units[TU_heading] = -1;
    }
    return found;
}

void TSearchAndDoEngine::LogHit(const TSearchFound_Rec &found, qint64 hitIndex, qint64 index, qint64 left) const
{
    // The excerpt's remainder is counted from the hit: in a buffer of 100 with the scan begun at
    // 20, left is 80, and a hit at 90 leaves 80 - 70 = 10 characters.
    const int unitSize = unitSizeOf(fBufferInUnicode);
    AddToLogFile(QStringLiteral("(%1) \"%2\" at chunk %3+%4= byte %5\tdone: %6\tto go: %7\t%8% words = %9")
                     .arg(fHits_found)
                     .arg(ReadableHitExcerpt(
                         excerptAt(found.where_hit_started, left - (hitIndex - index), fBufferInUnicode)))
                     .arg(hex6(FileBytePos), hex6(hitIndex), hex6(FileBytePos + hitIndex * unitSize), hex6(index),
                          hex6(left))
                     .arg(found.percent_of_file)
                     .arg(found.count_stats.words),
                 false);
}

qint64 TSearchAndDoEngine::NextPosition(qint64 hitIndex)
{
    // Going on one character after the start of the hit, not after its end, lets hits overlap.
    if (!fLowestJumpToChanged)
        return hitIndex + 1;
    // A change is used up by one hit. After a hit at 40 in UTF-16, a jump to byte 200 continues at
    // 100, while one to byte 60 would mean 30 and continues at 41.
    fLowestJumpToChanged = false;
    // A jump back to or before this hit would find it again for ever.
    return std::max(JumpPosition(), hitIndex + 1);
}

TAdditionalSearchAndDoEngine::TAdditionalSearchAndDoEngine(bool bufferInUnicode, bool searchWordsInUnicode,
                                                           uint32_t LCID, uint16_t *preAssignedKinds)
    : TSearchAndDoEngine(bufferInUnicode, searchWordsInUnicode, LCID, preAssignedKinds)
{
    IsAdditionalEngine = true;
}

void TWLSearchAndDo::SetSearchWord(const QString &word, uint8_t newFlags)
{
    // The word is taken as a ready working form and the flags as given; no end marks are parsed
    // here.
    flags = newFlags;
    if (flags & SW_EXACT_CASE) {
        search_text = lo_copy = title_copy = word;
        return;
    }
    search_text = WinUpperCased(word, CharacterWiseCaseLCID);
    lo_copy = WinLowerCased(word, CharacterWiseCaseLCID);
    title_copy = TitleCase(word, true);
    // The scanner compares the copies place by place with one common length, so a case form of
    // another length is replaced by the word as given.
    for (QString *copy : {&search_text, &lo_copy, &title_copy})
        if (copy->size() != word.size())
            *copy = word;
}

bool TWLSearchAndDo::QuickSearchFoundIgnoringTags()
{
    qsizetype n = search_text.size();
    // A trailing wildcard adds nothing to the question of whether the word occurs, so it is left
    // out of the length, and a word made of that code alone finds nothing.
    if (n > 0 && search_text.back().unicode() == ANY_RUN_CODE)
        --n;
    if (!fBuffer || n < 1 || n > MaxSearchLength || fBuffer_Characters < n)
        return false;
    // Forms set by hand to other lengths are not read past their ends.
    const QString &lower = lo_copy.size() == search_text.size() ? lo_copy : search_text;
    const QString &title = title_copy.size() == search_text.size() ? title_copy : search_text;
    const void *copies[3] = {search_text.utf16(), lower.utf16(), title.utf16()};
    QByteArray converted[3];
    if (!fBufferInUnicode) {
        const QString *forms[3] = {&search_text, &lower, &title};
        for (int c = 0; c < 3; ++c)
            converted[c] = WideCharToMultiByte(uint32_t(Codepage), WC_COMPOSITECHECK, forms[c]->left(n));
        // The length becomes a byte count, so the limits are tested again below. The converted
        // arrays belong to the whole function because the scanner's pointers lead into them.
        n = converted[0].size();
        for (int c = 0; c < 3; ++c)
            copies[c] = (converted[c].size() == n ? converted[c] : converted[0]).constData();
        if (n < 1 || n > MaxSearchLength || fBuffer_Characters < n)
            return false;
    }
    // Kinds are worked out for the whole buffer in an array of this call, without the rules from
    // HandleAllowables, and the engine's own kinds stay as they were.
    fBufferPWChar.assign(size_t(fBuffer_Characters) + 2, 0);
    GetStringTypeExNT2000(fBufferInUnicode, fLCID, CT_CTYPE1, fBuffer, fBuffer_Characters, fBufferPWChar.data());
    TFindWantedOptions options;
    options.position = fBuffer;
    options.left = fBuffer_Characters;
    options.kinds = fBufferPWChar.data();
    options.kindsStart = fBufferPWChar.data();
    options.kindsEnd = fBufferPWChar.data() + fBuffer_Characters + 1;
    options.inUnicode = fBufferInUnicode;
    options.upperCopy = copies[0];
    options.lowerCopy = copies[1];
    options.titleCopy = copies[2];
    options.searchLength = uint16_t(n);
    options.SetWordFlags(flags);
    options.skipPunctuation = fSkipPunctuation;
    options.skipTags = false;
    options.endTags = unitsEndedByTags(ArrayOfTagsFound);
    options.unitEnds = fUnitEnds;
    // Throwaway statistics and a throwaway heading flag: this quick look must not move the
    // engine's counts or the shared heading state.
    TSearchStatsRec stats;
    bool inHeading = false;
    uint16_t hitCharacters = 0;
    uint16_t exactHitLen = 0;
    const void *hit = NewFindWantedInBuffer(options, hitCharacters, exactHitLen, stats, inHeading);
    fBufferPWChar.clear();
    fBufferPWChar.shrink_to_fit();
    return hit != nullptr;
}

// ---------------------------------------------------------------------------
// Hit lists

int64_t TSearchFoundList::OffsetOf(const TSearchFoundHolder &holder)
{
    // The distance in bytes from the start of the text. Both pointers must lead into the same
    // buffer, as the record of a hit sets them.
    return static_cast<const char *>(holder.fData.where_hit_started) -
           static_cast<const char *>(holder.fData.start_of_memory);
}

int TSearchFoundList::Compare(const TSearchFoundHolder &holder) const
{
    // SetBase has to be called first. The answer tells where the base lies as seen from the
    // holder: with the base at byte 100 and the holder at 250 it is -1.
    const int64_t offset = OffsetOf(holder);
    if (offset == base_int)
        return 0;
    return base_int < offset ? -1 : 1;
}

void TSearchFoundList::SetBase(const TSearchFoundHolder &item, int key)
{
    (void)key;
    // The offset is stored, not the item, so the item may go away before the comparisons. Hits
    // from different buffers compare equal when their offsets do.
    base_int = OffsetOf(item);
}
