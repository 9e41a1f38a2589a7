#include "programs/formatmill/file_conversion_steps.h"

#include "outside/conversion_string_routines.h"
#include "outside/lemmatiser.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/text_scrambling.h"
#include "outside/text_stripping.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

const QString CRLF = QStringLiteral("\r\n");

bool isControlOrBlank(char16_t c)
{
    return c >= 0x0001 && c <= 0x0020;
}

// The lines of the text as texts of their own.
QStringList linesOf(const QString &text)
{
    QStringList lines;
    for (const QStringView line : TextLines(text))
        lines.append(line.toString());
    return lines;
}

QString joinedWithCRLF(const QStringList &lines)
{
    QString result;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    result.reserve(size);
    for (const QString &line : lines) {
        result += line;
        result += CRLF;
    }
    return result;
}

// A non-empty run of ASCII digits as a number; false when it is none or
// does not fit.
bool digitsValue(QStringView text, int64_t &value)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}

QString capitalisedForm(const QString &text, uint32_t LCID)
{
    if (text.isEmpty())
        return text;
    const qsizetype first =
        text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate() ? 2 : 1;
    return WinUpperCased(QStringView(text).left(first), LCID) + WinLowerCased(QStringView(text).mid(first), LCID);
}

// One case form of the lemma step: whole-word occurrences of form become
// replacement, the search going on after each replacement. Built as a new
// text in result, which is the same as deleting and inserting in place and
// searching on after the insertion: the character before an occurrence is
// taken from the text as it has become. False (result left as it was) when
// nothing was replaced.
bool wholeWordsReplaced(const QString &text, const QString &form, const QString &replacement, QString &result)
{
    qsizetype copied = 0;  // text before this is in result
    qsizetype from = 0;
    bool changed = false;
    const qsizetype len = form.size();
    for (;;) {
        const qsizetype at = text.indexOf(form, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        // Whole word in the text as changed so far: the character before is
        // the result's last one when the occurrence follows a replacement.
        bool whole;
        if (at == copied && changed && copied > 0) {
            QString probe;
            if (!result.isEmpty())
                probe = result.right(2);
            const qsizetype probeLen = probe.size();
            probe += QStringView(text).mid(at, len + 2);
            whole = IsWholeWord(probe, probeLen, len);
        } else {
            const qsizetype left = qMax<qsizetype>(0, at - 2);
            whole = IsWholeWord(QStringView(text).mid(left, at - left + len + 2), at - left, len);
        }
        if (!whole) {
            from = at + 1;
            continue;
        }
        if (!changed) {
            result.resize(0);  // keeps the room of the pass before
            result.reserve(text.size() + text.size() / 8);
            changed = true;
        }
        result += QStringView(text).mid(copied, at - copied);
        result += replacement;
        copied = at + len;
        from = copied;
        MyYieldProcess();
    }
    if (!changed)
        return false;
    result += QStringView(text).mid(copied);
    return true;
}

QString placeholderOf(const QString &tag, int k)
{
    static const QString marker = QStringLiteral("/\\/ytshibs[)[");
    const QString inner = tag.size() >= 2 ? tag.mid(1, tag.size() - 2) : QString();
    return marker + QString::number(k) + inner + QString::number(k) + marker;
}

// The character that decides the order of words and tags: the first one of
// the text that is neither a blank or control character nor part of a
// protected tag's placeholder. A text that opens with "<s>" or with blanks
// would otherwise be taken the wrong way round, whichever way its words
// and tags stand. 0 when there is none.
char16_t firstWordOrTagChar(const QString &buffer, const QStringList &protectedTags)
{
    qsizetype i = 0;
    const qsizetype n = buffer.size();
    while (i < n) {
        if (isControlOrBlank(buffer[i].unicode())) {
            ++i;
            continue;
        }
        bool skipped = false;
        for (int k = 0; k < protectedTags.size() && !skipped; ++k) {
            if (protectedTags[k].isEmpty())
                continue;
            const QString placeholder = placeholderOf(protectedTags[k], k);
            if (QStringView(buffer).mid(i).startsWith(placeholder)) {
                i += placeholder.size();
                skipped = true;
            }
        }
        if (!skipped)
            return buffer[i].unicode();
    }
    return 0;
}

// The text as the engine saves it: blanks and control characters off both
// ends, cut at a NUL; what a scrambled file holds must be what a plain save
// would have written.
QString textAsSaved(QString text)
{
    text = TrimmedOfControlAndBlanks(std::move(text));
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- step 4

QString ParagraphsNumbered(const QString &text, const TNumberInsertRec &numbering)
{
    int32_t numbered = 0;
    return ParagraphsNumbered(text, numbering, numbered);
}

QString ParagraphsNumbered(const QString &text, const TNumberInsertRec &numbering, int32_t &numbered)
{
    QStringList lines = linesOf(text);
    int32_t &number = numbered;
    for (QString &line : lines) {
        MyYieldProcess();
        if (line.size() < numbering.min_characters)
            continue;
        if (!numbering.required_text.isEmpty() && !line.contains(numbering.required_text, Qt::CaseSensitive))
            continue;
        ++number;
        QString label = numbering.template_;
        label.replace(QLatin1Char('#'), QString::number(number));
        line = numbering.at_para_start ? label + line : line + label;
    }
    return joinedWithCRLF(lines);
}

// ---------------------------------------------------------------- step 9

QString MultiWordUnitsJoined(const QString &text, const QStringList &phrases, QChar linkingChar, bool ignoreCase)
{
    QString result = text;
    for (const QString &phrase : phrases) {
        if (phrase.isEmpty())
            continue;
        const QString joined = ReplaceAnyOfTheseWithChar(phrase, u" ", linkingChar);
        if (joined == phrase)
            continue;
        // QString::replace goes on after each replacement.
        result.replace(phrase, joined, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
        MyYieldProcess();
    }
    return result;
}

// ---------------------------------------------------------------- step 10

namespace {

// The lemma step's replacement on text itself; scratch is the second buffer
// of each pass, kept from one entry to the next so that a long list does
// not allocate the whole text anew for every form.
void lemmaFormReplacedInPlace(QString &text, QString &scratch, const QString &wordForm, const QString &replacement,
                              uint32_t LCID)
{
    if (wordForm.isEmpty())
        return;
    const QString forms[3] = {WinUpperCased(wordForm, LCID), WinLowerCased(wordForm, LCID),
                              capitalisedForm(wordForm, LCID)};
    const QString replacements[3] = {WinUpperCased(replacement, LCID), WinLowerCased(replacement, LCID),
                                     capitalisedForm(replacement, LCID)};
    for (int i = 0; i < 3; ++i)
        if (wholeWordsReplaced(text, forms[i], replacements[i], scratch))
            text.swap(scratch);
}

}  // namespace

QString LemmaFormReplaced(const QString &text, const QString &wordForm, const QString &replacement, uint32_t LCID)
{
    QString result = text;
    QString scratch;
    lemmaFormReplacedInPlace(result, scratch, wordForm, replacement, LCID);
    return result;
}

void LemmatiseEngineText(TFormatmill &engine, int32_t tool)
{
    // The store lets the text go: only the text and one pass's result are
    // held.
    QString text = engine.plain.TakeText();
    QString scratch;
    const uint32_t LCID = engine.TheLCID();
    TraverseLemmasDoing(
        tool,
        [&](void *, const TLemmaPair &pair, bool, int32_t, int32_t) {
            ++engine.lemmas_handled;
            if (engine.OnProgress())
                engine.OnProgress()(engine.lemmas_handled, engine.lemma_total);
            MyYieldProcess();
            lemmaFormReplacedInPlace(text, scratch, pair.word, pair.head, LCID);
        },
        nullptr);
    engine.plain.StoreTextDirect(std::move(text));
}

// ---------------------------------------------------------------- step 11

namespace {

QStringList requiredTextsOf(const QString &requiredTexts)
{
    QStringList required;
    if (!requiredTexts.isEmpty()) {
        for (QString piece : WideStringListFromWideString(requiredTexts, u'\n')) {
            if (piece.endsWith(u'\r'))
                piece.chop(1);
            if (!piece.isEmpty())
                required.append(piece);
        }
    }
    return required;
}

// Calls chunk(start, end) for each chunk that step 11 looks at, in order,
// while it returns true.
template <class Chunk>
void forEachChunk(QStringView text, const QString &begin, const QString &end, Chunk &&chunk)
{
    for (qsizetype position = 0;;) {
        MyYieldProcess();
        const qsizetype b = text.indexOf(begin, position);
        if (b < 0)
            return;
        position = b + 1;
        const qsizetype e = text.indexOf(end, position);
        if (e < 0 || !chunk(b, e + end.size()))
            return;
    }
}

// The required texts are looked for from just after a chunk's begin to the
// end of the text, not in the chunk alone, and the chunks are taken up to
// the first from which one of them no longer occurs: those that begin before
// the last occurrence of each required text. This is where that ends: a
// chunk beginning before it is taken.
qsizetype chunksTakenBefore(QStringView text, const QStringList &required)
{
    qsizetype reach = text.size();
    for (const QString &r : required)
        reach = std::min(reach, text.lastIndexOf(r));
    return reach;
}

}  // namespace

bool ChunksExtracted(const QString &text, const QString &begin, const QString &requiredTexts, const QString &end,
                     const QString &marker, QString &result)
{
    result.clear();
    if (begin.isEmpty() || end.isEmpty())
        return false;
    const qsizetype reach = chunksTakenBefore(text, requiredTextsOf(requiredTexts));
    int32_t number = 0;
    forEachChunk(text, begin, end, [&](qsizetype b, qsizetype chunkEnd) {
        if (b >= reach)
            return false;
        ++number;
        result += TagOnNumbered(marker, number);
        result += QStringView(text).mid(b, chunkEnd - b);
        result += TagSwitchedOff(marker);
        result += CRLF;
        return true;
    });
    return number > 0;
}

bool ChunksExtractedInPlace(QString &text, const QString &begin, const QString &requiredTexts, const QString &end,
                            const QString &marker, bool &found)
{
    found = false;
    if (begin.isEmpty() || end.isEmpty())
        return true;
    const qsizetype reach = chunksTakenBefore(text, requiredTextsOf(requiredTexts));
    const QString closing = TagSwitchedOff(marker) + CRLF;
    // The pass ChunksExtracted makes, without writing: the length of the
    // result, the chunks taken, the last of them, and how far the
    // result's start may lie before the text's without the writing of a
    // chunk reaching what the chunks before it still read (the end of the
    // chunk before, and the text the look for its begin reads).
    qsizetype made = 0;
    int32_t taken = 0;
    qsizetype lastBegin = -1;
    qsizetype previousEnd = 0;
    qsizetype slack = std::numeric_limits<qsizetype>::max();
    forEachChunk(text, begin, end, [&](qsizetype b, qsizetype chunkEnd) {
        if (b >= reach)
            return false;
        if (taken > 0)
            slack = std::min(slack, made - std::max(previousEnd, b + begin.size() - 1));
        lastBegin = b;
        previousEnd = chunkEnd;
        ++taken;
        made += TagOnNumbered(marker, taken).size() + (chunkEnd - b) + closing.size();
        return true;
    });
    if (taken == 0)
        return true;
    // The result is written back to front, ending at the end of the text or
    // of the result, whichever is longer, and then moved to the front.
    const qsizetype length = text.size();
    const qsizetype top = std::max(length, made);
    if (slack != std::numeric_limits<qsizetype>::max() && top - made + slack < 0)
        return false;
    text.resize(top);
    char16_t *units = reinterpret_cast<char16_t *>(text.data());
    qsizetype w = top;
    int32_t number = taken;
    for (qsizetype b = lastBegin; b >= 0;) {
        MyYieldProcess();
        const qsizetype e = QStringView(units, length).indexOf(end, b + 1);
        const qsizetype chunkEnd = e + end.size();
        const QStringView chunk(units + b, chunkEnd - b);
        // The chunk is moved before its tags go in: they may lie where it
        // was.
        const QString opening = TagOnNumbered(marker, number--);
        w -= opening.size() + chunk.size() + closing.size();
        std::memmove(units + w + opening.size(), chunk.utf16(), size_t(chunk.size()) * sizeof(char16_t));
        std::copy_n(reinterpret_cast<const char16_t *>(opening.utf16()), opening.size(), units + w);
        std::copy_n(reinterpret_cast<const char16_t *>(closing.utf16()), closing.size(),
                    units + w + opening.size() + chunk.size());
        if (number == 0 || b == 0)
            break;
        b = QStringView(units, length).lastIndexOf(begin, b - 1);
    }
    if (w > 0)
        std::memmove(units, units + w, size_t(made) * sizeof(char16_t));
    text.truncate(made);
    found = true;
    return true;
}

// ---------------------------------------------------------------- step 12

QString ColumnTaggedToRunningText(const QString &text, const TColumnTemplate &columnTemplate)
{
    TStepCarry carry;
    return ColumnTaggedToRunningText(text, columnTemplate, carry);
}

QString ColumnTaggedToRunningText(const QString &text, const TColumnTemplate &columnTemplate, TStepCarry &carry)
{
    QString result;
    int64_t &runningLength = carry.columnLength;
    int64_t &block = carry.columnBlock;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype stop = text.indexOf(CRLF, start);
        if (stop < 0)
            stop = text.size();
        const QString line = text.mid(start, stop - start);
        start = stop + 2;
        if (line.isEmpty())
            continue;
        MyYieldProcess();
        const QStringList cells = WideStringListFromWideString(line, u'\t');
        QString piece;
        for (const auto &pair : columnTemplate) {
            if (pair.second <= 0 || pair.second > cells.size())
                continue;
            QString part = pair.first;
            const qsizetype at = part.indexOf(QChar(ColumnTemplateMarker));
            if (at >= 0)
                part.replace(at, 1, cells[pair.second - 1]);
            piece += part;
        }
        if (piece.isEmpty())
            continue;
        piece += u' ';
        runningLength += piece.size();
        if (runningLength / 80 > block) {
            result += CRLF;
            block = runningLength / 80;
        }
        result += piece;
    }
    return result;
}

// ---------------------------------------------------------------- step 14

QString LineBreaksRemoved(QString text, const QString &paragraphMarker)
{
    if (paragraphMarker.isEmpty() || !text.contains(paragraphMarker))
        return text;
    // The rule in three passes: the markers stand aside as a placeholder,
    // the CR LFs become blanks, the placeholders CR LF.
    static const QString placeholder = QString::fromUtf16(u"\u0003\u0009\u0008\u0007\u0007&\u00A3\"!;");
    if (paragraphMarker.size() < 2 || text.contains(placeholder)) {
        text.replace(paragraphMarker, placeholder);
        text.replace(CRLF, QStringLiteral(" "));
        text.replace(placeholder, CRLF);
        return text;
    }
    // The same in one pass, in place, as no part grows: a marker (the first
    // found from the left) becomes CR LF, a CR LF whose line feed starts no
    // marker a blank.
    const qsizetype n = text.size();
    const QStringView view(text);
    const auto markerAt = [&](qsizetype at) {
        return view[at] == paragraphMarker[0] && view.mid(at).startsWith(paragraphMarker);
    };
    char16_t *to = reinterpret_cast<char16_t *>(text.data());
    const char16_t *from = to;
    qsizetype written = 0;
    for (qsizetype i = 0; i < n;) {
        if (markerAt(i)) {
            to[written++] = u'\r';
            to[written++] = u'\n';
            i += paragraphMarker.size();
        } else if (from[i] == u'\r' && i + 1 < n && from[i + 1] == u'\n' && !markerAt(i + 1)) {
            to[written++] = u' ';
            i += 2;
        } else {
            to[written++] = from[i++];
        }
    }
    text.truncate(written);
    return text;
}

// ---------------------------------------------------------------- step 15

QString COCOAConvertedToWordTag(QStringView text, QChar divider)
{
    TStepCarry carry;
    return COCOAConvertedToWordTag(text, divider, carry);
}

QString COCOAConvertedToWordTag(QStringView text, QChar divider, TStepCarry &carry)
{
    QString result;
    result.reserve(text.size() + 16);
    bool &insideTag = carry.wordTagInsideTag;
    bool &dividerPending = carry.wordTagDividerPending;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'<') {
            insideTag = true;
            result += c;
        } else if (u == u'>') {
            insideTag = false;
            result += c;
        } else if (insideTag) {
            result += c;
        } else if (c == divider) {
            dividerPending = true;
            result += u'<';
        } else if (isControlOrBlank(u) && dividerPending) {
            result += u'>';
            result += u' ';
            dividerPending = false;
        } else {
            result += c;
        }
    }
    return result;
}

// ---------------------------------------------------------------- step 16

QString COCOAConvertedToTagWord(QStringView text)
{
    TStepCarry carry;
    return COCOAConvertedToTagWord(text, carry);
}

QString COCOAConvertedToTagWord(QStringView text, TStepCarry &carry)
{
    // A word the piece before left open goes on here, from its start.
    QString out = std::exchange(carry.tagWordHeld, QString());
    out.reserve(out.size() + text.size() + text.size() / 4 + 1);
    bool &insideTag = carry.tagWordInsideTag;
    qsizetype wordStart = out.isEmpty() ? -1 : 0;                      // in out
    qsizetype underscore = std::exchange(carry.tagWordUnderscore, -1);  // in out, of the current word
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'<') {
            insideTag = true;
            out += c;
            continue;
        }
        if (insideTag) {
            if (u == u'>')
                insideTag = false;
            out += c;
            continue;
        }
        if (u == u'_') {
            underscore = out.size();
            out += c;
        } else if (u == u'\'' || u == u'"') {
            out += c;
        } else if (u > 0x20) {
            if (wordStart < 0)
                wordStart = out.size();
            out += c;
        } else if (isControlOrBlank(u)) {
            if (wordStart >= 0 && underscore > wordStart) {
                const QString before = out.mid(wordStart, underscore - wordStart);
                const QString after = out.mid(underscore + 1);
                out.truncate(wordStart);
                out += u'<';
                out += after;
                out += u'>';
                out += before;
            }
            wordStart = -1;
            underscore = -1;
            out += c;
        } else {
            out += c;  // NUL
        }
    }
    if (!carry.last && wordStart >= 0) {
        // Whether the word is rewritten is known only once it ends.
        carry.tagWordHeld = out.mid(wordStart);
        carry.tagWordUnderscore = underscore > wordStart ? underscore - wordStart : -1;
        out.truncate(wordStart);
    }
    return out;
}

// ---------------------------------------------------------------- step 17

QString TagsAndWordsSwapped(QStringView text, const QStringList *tagsNotToSwap)
{
    return TagsAndWordsSwapped(text.toString(), tagsNotToSwap);
}

QString TagsAndWordsSwapped(QString text, const QStringList *tagsNotToSwap)
{
    // The swaps are made in the text itself.
    QString buffer = std::move(text);
    const qsizetype nul = buffer.indexOf(QChar(0));
    if (nul >= 0)
        buffer.truncate(nul);

    QStringList protectedTags;
    if (tagsNotToSwap)
        protectedTags = *tagsNotToSwap;
    for (int k = 0; k < protectedTags.size(); ++k)
        if (!protectedTags[k].isEmpty())
            buffer.replace(protectedTags[k], placeholderOf(protectedTags[k], k), Qt::CaseSensitive);

    char16_t *b = reinterpret_cast<char16_t *>(buffer.data());
    const qsizetype n = buffer.size();
    const bool tagsFirst = firstWordOrTagChar(buffer, protectedTags) == u'<';
    qsizetype wordCount = 0;
    qsizetype tagCount = 0;
    bool insideTag = false;
    QString scratch;
    qsizetype i = 0;
    while (i < n) {
        const char16_t u = b[i];
        if (insideTag || u == u'<') {
            insideTag = u != u'>';
            ++tagCount;
            ++i;
            continue;
        }
        if (!isControlOrBlank(u)) {
            ++wordCount;
            ++i;
            continue;
        }
        // Both counts cover characters since the last swap point, so the
        // stretch lies inside the buffer.
        const qsizetype total = wordCount + tagCount;
        const qsizetype first = tagsFirst ? tagCount : wordCount;
        if (first > 0 && first < total) {
            char16_t *stretch = b + (i - total);
            scratch = QString(reinterpret_cast<const QChar *>(stretch), first);
            std::copy(stretch + first, stretch + total, stretch);
            std::copy(reinterpret_cast<const char16_t *>(scratch.constData()),
                      reinterpret_cast<const char16_t *>(scratch.constData()) + first, stretch + (total - first));
        }
        wordCount = 0;
        tagCount = 0;
        while (i < n && isControlOrBlank(b[i]))
            ++i;
    }

    for (int k = 0; k < protectedTags.size(); ++k)
        if (!protectedTags[k].isEmpty())
            buffer.replace(placeholderOf(protectedTags[k], k), protectedTags[k], Qt::CaseSensitive);
    return buffer;
}

// ---------------------------------------------------------------- step 20

QString XMLSimplified(QString text, const TXML_SimplicationRec &settings)
{
    const QString &start = settings.XML_start;
    const QString &end = settings.XML_End;
    if (start.isEmpty() || end.isEmpty())
        return text;
    // The result is made in the text itself: it is never longer than what
    // has been read of the text, so what is written lies before what is
    // still to be read.
    char16_t *to = reinterpret_cast<char16_t *>(text.data());
    qsizetype written = 0;
    const auto put = [&](QStringView part) {
        std::memmove(to + written, part.utf16(), size_t(part.size()) * sizeof(char16_t));
        written += part.size();
    };
    qsizetype position = 0;
    for (;;) {
        MyYieldProcess();
        const qsizetype s = text.indexOf(start, position);
        if (s < 0) {
            put(QStringView(text).mid(position));
            break;
        }
        put(QStringView(text).mid(position, s + start.size() - position));
        position = s + start.size();
        const qsizetype e = text.indexOf(end, position);
        if (e < 0)
            continue;
        QString inner = text.mid(position, e - position);
        for (const QString &r : settings.Removals) {
            MyYieldProcess();
            if (r.isEmpty())
                continue;
            const qsizetype at = inner.indexOf(r + u'"');
            if (at < 0)
                continue;
            const qsizetype close = inner.indexOf(u'"', at + r.size() + 1);
            if (close < 0)
                continue;
            qsizetype stop = close + 1;
            if (stop < inner.size() && inner[stop] == u' ')
                ++stop;
            inner.remove(at, stop - at);
        }
        put(inner);
        put(end);
        position = e + end.size();
    }
    text.truncate(written);
    return text;
}

// ---------------------------------------------------------------- steps 21, 22

QString QuotesAndDashesStraightened(QStringView text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x0091: case 0x0092: case 0x2018: case 0x2019:
            result += u'\'';
            break;
        case 0x0093: case 0x0094: case 0x201C: case 0x201D:
            result += u'"';
            break;
        case 0x2026:
            result += QLatin1StringView("...");
            break;
        case 0x2014: case 0x2013:
            result += u'-';
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString CharsReplaced(QStringView text, QStringView chars, QChar replacement)
{
    if (replacement.unicode() == 0xFFFF)
        return StrippedOfChars(text, chars);
    return ReplaceAnyOfTheseWithChar(text, chars, replacement);
}

// ---------------------------------------------------------------- step 26

QString SubtitleTimed(const QString &text, int32_t secondsToAdd)
{
    QStringList lines = linesOf(text);
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        int64_t number = 0;
        if (digitsValue(trimmed, number)) {
            line = QLatin1Char('<') + QString::number(number) + QLatin1Char('>');
            continue;
        }
        if (!trimmed.contains(QLatin1StringView(" --> ")) || trimmed.size() < 12)
            continue;
        int64_t hours = 0, minutes = 0, millis = 0;
        QString ms = trimmed.mid(6, 6);
        ms.remove(u',');
        ms.remove(u'.');
        if (!digitsValue(QStringView(trimmed).mid(0, 2), hours) || !digitsValue(QStringView(trimmed).mid(3, 2), minutes) ||
            !digitsValue(QStringView(ms).trimmed(), millis))
            continue;
        const int64_t seconds = hours * 3600 + minutes * 60 + millis / 1000 + int64_t(secondsToAdd);
        line = QStringLiteral("<start=") + QString::number(seconds) + QLatin1Char('>');
    }
    return joinedWithCRLF(lines);
}

QString SubtitleOutputName(const QString &name)
{
    const qsizetype n = name.size();
    if (n < 7 || !name.endsWith(QLatin1StringView(".srt"), Qt::CaseInsensitive) || name[n - 7] != u'.')
        return name;
    QString result = name;
    result[n - 4] = u'_';
    return result;
}

// ---------------------------------------------------------------- installing

void InstallFormatmillSteps(TFormatmill &engine)
{
    TFormatmillSteps &s = engine.Steps;
    s.ParagraphNumbering = [](TFormatmill &e) {
        e.ReplaceWholeText([&](const QString &text) {
            return ParagraphsNumbered(text, e.numbering_specs, e.StepCarry.paragraphsNumbered);
        });
    };
    s.JoinMultiWordUnits = [](TFormatmill &e) {
        e.plain.StoreTextDirect(
            MultiWordUnitsJoined(e.plain.Text(), e.MWU_UnderscoreList, e.MWU_LinkingChar, e.MWU_UnderscoreIgnoreCase));
    };
    s.Lemmatise = [](TFormatmill &e) { LemmatiseEngineText(e); };
    s.ExtractChunks = [](TFormatmill &e) {
        // The store lets the text go while the chunks are taken, and gets
        // it back when there are none. The chunks are made in the text
        // itself where they can be; else beside it.
        QString text = e.plain.TakeText();
        bool found = false;
        if (!ChunksExtractedInPlace(text, e.ExtractBegin, e.ExtractContains, e.ExtractEnd, e.ExtractChunkMarker,
                                    found)) {
            QString result;
            found = ChunksExtracted(text, e.ExtractBegin, e.ExtractContains, e.ExtractEnd, e.ExtractChunkMarker,
                                    result);
            if (found)
                text = std::move(result);
        }
        e.plain.StoreTextDirect(std::move(text));
        return found;
    };
    s.ColumnTaggedInput = [](TFormatmill &e) {
        e.ReplaceWholeText(
            [&](const QString &text) { return ColumnTaggedToRunningText(text, e.ColumnTaggedTemplate, e.StepCarry); });
    };
    s.RemoveLineBreaks = [](TFormatmill &e) {
        e.ReplaceWholeText([&](QString text) { return LineBreaksRemoved(std::move(text), e.ParaGraphMarker); });
    };
    s.COCOAToWordTag = [](TFormatmill &e) {
        e.ReplaceWholeText(
            [&](const QString &text) { return COCOAConvertedToWordTag(text, e.COCOA_divider, e.StepCarry); });
    };
    s.COCOAToTagWord = [](TFormatmill &e) {
        e.ReplaceWholeText([&](const QString &text) { return COCOAConvertedToTagWord(text, e.StepCarry); });
    };
    s.SwapTagAndWord = [](TFormatmill &e) {
        e.ReplaceWholeText(
            [&](QString text) { return TagsAndWordsSwapped(std::move(text), e.TagsNotToSwap.get()); });
    };
    s.XMLSimplify = [](TFormatmill &e) {
        e.ReplaceWholeText([&](QString text) { return XMLSimplified(std::move(text), e.XML_Simplication); });
    };
    s.StraightenQuotes = [](TFormatmill &e) {
        e.ReplaceWholeText([&](const QString &text) { return QuotesAndDashesStraightened(text); });
    };
    s.ReplaceChars = [](TFormatmill &e) {
        e.ReplaceWholeText([&](const QString &text) { return CharsReplaced(text, e.CharsToReplace, e.ReplacementChar); });
    };
    s.SubtitleTiming = [](TFormatmill &e, QString &outputName) {
        e.ReplaceWholeText([&](const QString &text) { return SubtitleTimed(text, e.SRT_seconds_to_add); });
        outputName = SubtitleOutputName(outputName);
    };
    s.Scramble = [](TFormatmill &e) {
        if (e.Encrypt_Str.isEmpty())
            return;  // no key: no scrambled form, so the file is not saved
        // The text as saved is made in place and kept as the store's text.
        // Its scrambled form is only its mark: the save scrambles the text a
        // stretch at a time, so the two are never both held. A text holding
        // a NUL is cut there and may then end in blanks the save trims; its
        // form is made whole, of the text as cut.
        QString saved = TrimmedOfControlAndBlanks(e.plain.TakeText());
        if (saved.contains(QChar(0))) {
            saved = textAsSaved(std::move(saved));
            e.plain.SetEncryptedString(TextFileContentsEsculhambado(saved, e.Encrypt_Str));
        } else {
            e.plain.SetEncryptedString(ScrambleMarkOf(saved, e.Encrypt_Str));
        }
        e.plain.StoreTextDirect(std::move(saved));
    };
}

std::unique_ptr<TFormatmill> NewFormatmillEngine(uint32_t anLCID, TOnConfirmMessage AConfirmMessage)
{
    auto engine = std::make_unique<TFormatmill>(true, true, anLCID, nullptr, std::move(AConfirmMessage));
    InstallFormatmillSteps(*engine);
    return engine;
}
