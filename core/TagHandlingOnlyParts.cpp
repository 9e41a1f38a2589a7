/*
 * Works in two separate ways: it blanks the unselected parts of a text chunk in place, and it
 * turns a media tag into a file name, a start and a duration. For a chunk, spans are first
 * collected from the line-start cut and from the handler's start/end entries, and blanking begins
 * only when all searches are done, so they see the text unchanged. For a media tag, the markers
 * record picks one finder from a table; the finder returns the file and may narrow the tag to the
 * part holding the times, which ReadMediaTimes then reads. The settings store receives the result
 * only when a file was found.
 */
#include "core/TagHandlingOnlyParts.h"

#include "core/buffer_processor.h"

#include "outside/bare_assemb.h"
#include "outside/character_kinds.h"
#include "outside/file_checks.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// A half-open span of characters, ordered by start and then by end, which the left-to-right pass
// over the kept parts depends on.
struct TPart {
    int32_t from = 0;
    int32_t to = 0;  // one past the last character
    bool operator<(const TPart &other) const { return from < other.from || (from == other.from && to < other.to); }
};

// Bytes are read as unsigned, so a byte of 128 or more becomes 128 to 255 and is not sign-extended
// into a high UTF-16 unit.
char16_t charAt(const void *text, bool wide, int32_t i)
{
    return wide ? static_cast<const char16_t *>(text)[i] : char16_t(static_cast<const uint8_t *>(text)[i]);
}

// Adds one span per line start: up to the first letter for cut -1, up to the first tab for -2, or
// a fixed number of characters for a positive cut. The letter or tab itself lies outside the span
// and stays.
void collectLineStartParts(const void *text, bool wide, const uint16_t *kinds, int32_t count, int32_t cut,
                           std::vector<TPart> &remove)
{
    int32_t lineStart = 0;
    while (lineStart < count) {
        int32_t end = -1;
        if (cut == -1) {
            for (int32_t i = lineStart; i < count; ++i)
                if (kinds[i] & C1_ALPHA) {
                    end = i;
                    break;
                }
        } else if (cut == -2) {
            for (int32_t i = lineStart; i < count; ++i)
                if (charAt(text, wide, i) == u'\t') {
                    end = i;
                    break;
                }
        } else if (cut > 0) {
            // Added in 64 bits so that a very large cut cannot overflow before it is compared with
            // the chunk's length.
            if (int64_t(lineStart) + cut <= count)
                end = lineStart + cut;
        }
        // The letter and tab searches run to the end of the chunk, so a miss here means that no
        // later line can match either. A fixed cut that no longer fits ends the work for the same
        // reason.
        if (end < 0)
            return;
        // With a cut of 5, a line starting at 20 gives the span 20 to 25. A span of exactly 100
        // characters is taken; one of 101 is left alone.
        if (end > lineStart && end - lineStart <= LongestLineStartCut)
            remove.push_back({lineStart, end});
        // The next line is looked for from this line's start and not from the end of the cut, so a
        // line feed inside the cut still begins a line.
        int32_t next = lineStart;
        while (next < count && charAt(text, wide, next) != u'\n')
            ++next;
        lineStart = next + 1;
    }
}

// Entries are numbered from 1 while the arrays start at 0. matchEnd receives the place after the
// match, from which the caller goes on searching.
int32_t findWithin(const TTextTagHandler &h, int32_t entry, const void *text, const uint16_t *kinds, int32_t count,
                   int32_t from, int32_t &matchEnd)
{
    const size_t k = size_t(entry - 1);
    if (h.fUse_Unicode)
        return FindSelectionEntryW(h.ftext_select_within_contextsW[k], static_cast<const char16_t *>(text), kinds,
                                   count, from, &matchEnd);
    return FindSelectionEntryA(h.ftext_select_within_contextsA[k], static_cast<const char *>(text), kinds, count,
                               from, &matchEnd);
}

bool inUse(const TTextTagHandler &h, int32_t entry)
{
    const size_t k = size_t(entry - 1);
    return h.fUse_Unicode ? h.ftext_select_within_contextsW[k].in_use > 0 : h.ftext_select_within_contextsA[k].in_use > 0;
}

void blank(void *text, bool wide, uint16_t *kinds, int32_t count, int32_t from, int32_t to,
           std::vector<TUtf8Rewrite> *rewrites)
{
    if (to <= from)
        return;
    // Must come before the blanking, because it reads the units that are about to be overwritten.
    if (wide && rewrites)
        NoteUtf8Blanking(*rewrites, static_cast<const char16_t *>(text), count, from, to);
    if (wide)
        BlankOutSomeBytesW(static_cast<char16_t *>(text) + from, to - from);
    else
        BlankOutSomeBytesA(static_cast<char *>(text) + from, to - from);
    std::fill(kinds + from, kinds + to, uint16_t(0));
}

// Leading dots are dropped because suffixes are compared without one and withExtension puts in its
// own: ".mp3" and "mp3" both become "mp3". The result is the caller's own list, added to and not
// cleared.
const QStringList &mediaExtensionsOf(const TMediaMarkersRec &markers, QStringList &out)
{
    for (const auto &ext : markers.media_extensions) {
        QString e = WideText(ext).trimmed();
        while (e.startsWith(u'.'))
            e.remove(0, 1);
        if (!e.isEmpty())
            out << e;
    }
    return out;
}

bool hasMediaExtension(const QString &name, const QStringList &extensions)
{
    const QString suffix = QFileInfo(name).suffix();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const QString &e) { return suffix.compare(e, Qt::CaseInsensitive) == 0; });
}

// A name from a tag or a table is data: it is taken relative to the folder
// it came with unless absolute; nothing of it is ever run.
QString resolvedIn(const QString &folder, const QString &name)
{
    // Cleaning resolves dot segments: "../c.mp3" in "/a/b" becomes "/a/c.mp3".
    return QDir::cleanPath(QFileInfo(name).isAbsolute() ? name : QDir(folder).filePath(name));
}

// Only the last suffix is replaced: "/t/a.b.txt" with "mp3" gives "/t/a.b.mp3", and a name without
// a suffix simply gains one.
QString withExtension(const QString &name, const QString &extension)
{
    const QFileInfo info(name);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return QDir(info.path()).filePath(base + u'.' + extension);
}

// The tag without its brackets (either form of them), trimmed.
QString tagContent(const QString &tag)
{
    QString s = tag.trimmed();
    const auto isOpen = [](QChar c) { return c == u'<' || c.unicode() == 25; };
    const auto isClose = [](QChar c) { return c == u'>' || c.unicode() == 24; };
    if (!s.isEmpty() && isOpen(s.front()))
        s.remove(0, 1);
    // Tested for emptiness again, since a tag of a single opening bracket has nothing left by now.
    // At most one bracket goes from each side.
    if (!s.isEmpty() && isClose(s.back()))
        s.chop(1);
    return s.trimmed();
}

// The name after a marker: an optional "=" and quotes, then up to a quote,
// a space or the end. `after` receives the place after the name.
QString nameAfter(const QString &text, qsizetype from, qsizetype &after)
{
    qsizetype i = from;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'='))
        ++i;
    QChar quote;
    if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
        quote = text[i];
        ++i;
    }
    const qsizetype start = i;
    // A quoted name may hold spaces and runs to the same kind of quote that opened it; an unquoted
    // one stops at a space or ">".
    while (i < text.size() && (quote.isNull() ? (text[i] != u' ' && text[i] != u'>') : text[i] != quote))
        ++i;
    const QString name = text.mid(start, i - start);
    // Steps over the closing quote. The limit matters when that quote is missing: the scan then
    // stopped at the end of the text and one more step would pass it.
    after = std::min(text.size(), i + (quote.isNull() ? 0 : 1));
    return name;
}

// The text after a marker in the part (compared in upper case) up to the
// next space; empty when the marker is not there.
bool numberAfterMarker(const QString &part, const QString &marker, int64_t &value)
{
    const qsizetype at = part.toUpper().indexOf(marker.toUpper());
    // An empty marker needs its own test, because searching for an empty string succeeds at place
    // 0.
    if (marker.isEmpty() || at < 0)
        return false;
    qsizetype i = at + marker.size();
    while (i < part.size() && (part[i] == u' ' || part[i] == u'=' || part[i] == u'"'))
        ++i;
    const qsizetype start = i;
    while (i < part.size() && part[i] != u' ')
        ++i;
    bool ok = false;
    // Read into a local first, so that a failed read leaves the caller's value, often a default
    // set beforehand, as it was.
    const int64_t read = ReadRoundedNumber(part.mid(start, i - start), ok);
    if (ok)
        value = read;
    return ok;
}

// The number in a part read with digits, "," and "." only.
bool plainNumber(const QString &text, int64_t &value)
{
    // As in numberAfterMarker, the value changes only when a number was read.
    bool ok = false;
    const int64_t read = ReadRoundedNumber(text, ok);
    if (ok)
        value = read;
    return ok;
}

bool holdsDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

QString markerText(const std::array<char16_t, 11> &marker) { return WideText(marker).left(10); }

void logMedia(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, false);
}

}  // namespace

// Spans to remove are blanked first, then everything outside the kept spans, so a character lying
// in both kinds ends up blank.
bool HandleOnlyPartsOfText(TTextTagHandler &handler, void *fStartOfText, uint16_t *wchars, int32_t n_characters,
                           std::vector<TUtf8Rewrite> *rewrites)
{
    if (!fStartOfText || !wchars || n_characters <= 0)
        return false;
    // The list may already hold places from earlier steps; only those added from here on are
    // sorted at the end.
    const size_t firstNoted = rewrites ? rewrites->size() : 0;
    const bool wide = handler.fUse_Unicode;
    std::vector<TPart> keep, remove;
    const int32_t cut = GetCutStartOfTextLine();
    if (cut != 0)
        collectLineStartParts(fStartOfText, wide, wchars, n_characters, cut, remove);

    bool removalPairs = false;
    // Entries work in pairs, an odd one opening and the next one closing: 1 with 2, up to 27 with
    // 28. A pair with either half unused is skipped.
    for (int32_t i = 1; i < WithinContextEntries; i += 2) {
        if (!inUse(handler, i) || !inUse(handler, i + 1))
            continue;
        const int32_t type = SelectWithinTypeFromNumber(i);
        // Types 2 and 3 both prevent the blanking of the whole chunk when nothing matches, but
        // only type 2 spans go to the remove list.
        removalPairs = removalPairs || type == 2 || type == 3;
        int32_t from = 0;
        while (from < n_characters) {
            int32_t startEnd = 0, endEnd = 0;
            const int32_t start = findWithin(handler, i, fStartOfText, wchars, n_characters, from, startEnd);
            if (start < 0)
                break;
            // Searched from the end of the opening match, so that one piece of text cannot serve
            // as both. An opening without a closing gives no span and ends the search for this
            // pair.
            const int32_t end = findWithin(handler, i + 1, fStartOfText, wchars, n_characters, startEnd, endEnd);
            if (end < 0)
                break;
            (type == 2 ? remove : keep).push_back({start, endEnd});
            // The span includes both markers: an opening at 10 to 13 and a closing at 20 to 24
            // give 10 to 24, and the search resumes at 24. Moving on by at least one character
            // keeps empty matches from looping forever.
            from = std::max(endEnd, start + 1);
        }
    }
    // Spans were gathered pair by pair, so their starts are not yet in text order.
    std::sort(keep.begin(), keep.end());
    std::sort(remove.begin(), remove.end());
    // Nothing was collected and no type 2 or 3 pair is in use, so no part counts as selected and
    // the whole chunk goes.
    if (!removalPairs && keep.empty() && remove.empty())
        remove.push_back({0, n_characters});

    bool blanked = false;
    for (const TPart &part : remove) {
        blank(fStartOfText, wide, wchars, n_characters, part.from, std::min(part.to, n_characters), rewrites);
        blanked = blanked || part.to > part.from;
    }
    if (!keep.empty()) {
        // Everything before this place has been dealt with. For kept parts 5 to 10 and 8 to 12 in
        // a chunk of 20, the blanked gaps are 0 to 5 and 12 to 20. Taking the larger end below
        // keeps a part nested in a longer one from pulling the place back.
        int32_t keptUpTo = 0;
        for (const TPart &part : keep) {
            if (part.from > keptUpTo) {
                blank(fStartOfText, wide, wchars, n_characters, keptUpTo, part.from, rewrites);
                blanked = true;
            }
            keptUpTo = std::max(keptUpTo, part.to);
        }
        if (keptUpTo < n_characters) {
            blank(fStartOfText, wide, wchars, n_characters, keptUpTo, n_characters, rewrites);
            blanked = true;
        }
    }
    // The parts left out and the gaps between parts kept came one list after
    // the other: their places go in increasing order.
    if (rewrites)
        SortUtf8Rewrites(*rewrites, firstNoted);
    return blanked;
}

void ClearTextSelectingWithin(TTextTagHandler &handler)
{
    handler.HandlingOnlyPartsOfText = false;
    handler.ftext_select_within_contextsW.fill(Ttext_select_betweensW());
    handler.ftext_select_within_contextsA.fill(Ttext_select_betweensA());
}

// Characters other than digits and the two marks are dropped, a minus sign included: "t12s" gives
// 12 and "1,5" gives 2. Since both marks become the decimal separator, "1.234,5" has two of them
// and fails.
int64_t ReadRoundedNumber(const QString &text, bool &ok)
{
    ok = false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    const QLocale locale;
    const QString separator = locale.decimalPoint();
    QString number;
    for (QChar c : trimmed) {
        if (c == u',' || c == u'.')
            number += separator;
        else if (c >= u'0' && c <= u'9')
            number += c;
    }
    if (number.isEmpty())
        return 0;
    bool converted = false;
    const double value = locale.toDouble(number, &converted);
    // The limit keeps the rounded value inside the 64-bit range, which ends at about 9.22e18.
    if (!converted || !std::isfinite(value) || std::fabs(value) > 9.0e18)
        return 0;
    ok = true;
    return int64_t(std::llround(value));
}

void ReadMediaTimes(const QString &partIn, const TMediaMarkersRec &markers, int32_t lines_per_row, int64_t &start,
                    int64_t &duration)
{
    const QString part = partIn.trimmed();
    // Seconds to milliseconds, widened before multiplying: 5 becomes 5000.
    const int64_t defaultDuration = int64_t(markers.default_duration) * 1000;
    start = 0;
    duration = defaultDuration;
    const QString startMarker = markerText(markers.start_marker);
    const QString durationMarker = markerText(markers.duration_marker);
    const bool startRead = numberAfterMarker(part, startMarker, start);
    bool durationRead = false;
    if (!durationMarker.isEmpty()) {
        bool whole = false;
        // A duration marker that is itself a whole number is no marker to look for but the fixed
        // duration, in milliseconds.
        const qlonglong fixed = durationMarker.toLongLong(&whole);
        if (whole) {
            duration = fixed;
            durationRead = true;
        } else {
            durationRead = numberAfterMarker(part, durationMarker, duration);
        }
    }
    const qsizetype space = part.indexOf(u' ');
    const QString before = space < 0 ? part : part.left(space);
    const QString after = space < 0 ? QString() : part.mid(space + 1);
    // Without markers the order decides: "12000 3000" is start 12000 and duration 3000, while
    // "12000" alone keeps the default duration.
    if (!startRead && !durationRead) {
        plainNumber(before, start);
        if (space >= 0)
            plainNumber(after, duration);
    } else if (durationRead && !startRead) {
        // The duration is known, so only the start is sought: before the first space if a digit
        // stands there, otherwise after it. With a fixed duration, "time 1500" gives start 1500.
        if (space < 0)
            plainNumber(part, start);
        else if (holdsDigit(before))
            plainNumber(before, start);
        else
            plainNumber(after, start);
    } else if (startRead && !durationRead) {
        // Milliseconds, like every other value here.
        if (space < 0 || !plainNumber(before, duration))
            duration = defaultDuration;
    }
    const double marginMs = double(markers.margin) * 1000.0;
    // A margin that is not finite or is too large to round counts as 0.
    const int64_t margin = std::isfinite(marginMs) && std::fabs(marginMs) < 9.0e15 ? int64_t(std::llround(marginMs)) : 0;
    // Runs once for each row after the first. With a margin of 0.5 and 3 rows, start 10000 and
    // duration 3000 become 9000 and 5000. The start stops at 0, but the duration still grows by
    // both margins.
    for (int32_t row = 1; row < lines_per_row; ++row) {
        start = std::max<int64_t>(start - margin, 0);
        duration += 2 * margin;
    }
}

namespace {

// What the ways of finding a tag's media file work from.
struct TMediaSearch {
    // These refer to the parameters and locals of ProcessedMediaTags, so a search must not outlive
    // the call that builds it.
    const TMediaMarkersRec &markers;
    const QString &aTag;
    const QString &sourceTextFilename;
    const QString &sourceFolder;
    const QString &content;  // the tag without its brackets
    const QStringList &extensions;
};

// One way of finding the media file: the file found, or empty with
// result.str saying why; timesPart becomes the part of the tag that holds
// the times when the way takes the name from the tag.
using TMediaFinder = QString (*)(const TMediaSearch &search, QString &timesPart, TStringIntAndBoolean &result);

// The name after the file-name marker in the tag, in the text's folder, or
// failing that the text's own name, with each media extension in turn.
QString mediaNamedInTag(const TMediaSearch &search, QString &timesPart, TStringIntAndBoolean &result)
{
    const QString marker = WideText(search.markers.filename_marker);
    if (marker.isEmpty()) {
        result.str = _MVMediaStartOfFilenameUndefined;
        // This failure alone carries a number besides its text, so a caller can tell an unset
        // marker from a file that was not found.
        result.int_value = MediaMarkerUndefinedNumber;
        return QString();
    }
    const qsizetype at = search.content.toUpper().indexOf(marker.toUpper());
    if (at < 0) {
        result.str = Format(_MVMarkerNotFoundInMarkup, {marker, search.aTag});
        return QString();
    }
    qsizetype after = 0;
    const QString given = nameAfter(search.content, at + marker.size(), after);
    // For the marker "FILE", the content "FILE=a.mp3 1200 300" leaves " 1200 300" for the times.
    timesPart = search.content.mid(after);
    QString candidate;
    for (const QString &ext : search.extensions) {
        // For each extension the text's own name is tried before the name given in the tag, so a
        // media file beside the text wins.
        QStringList names{withExtension(search.sourceTextFilename, ext)};
        if (!given.isEmpty())
            names << resolvedIn(search.sourceFolder,
                                hasMediaExtension(given, search.extensions) ? given : given + u'.' + ext);
        for (const QString &name : std::as_const(names)) {
            candidate = name;
            if (hasMediaExtension(name, search.extensions) && DriveAndFileExist(name))
                return name;
        }
    }
    // Names the last candidate tried, not all of them.
    result.str = Format(_MVCouldnTFindFileS, {candidate});
    return QString();
}

// The text's own name with the first media extension whose file exists.
QString mediaBesideText(const TMediaSearch &search, QString &, TStringIntAndBoolean &result)
{
    // The order of the extensions decides when several files exist. The times part is left alone,
    // so the whole tag content is read for times.
    for (const QString &ext : search.extensions) {
        const QString name = withExtension(search.sourceTextFilename, ext);
        if (DriveAndFileExist(name))
            return name;
    }
    result.str = _MVNoMediaFilenameExtensionFound;
    return QString();
}

// The value of the lookup table's name=value line whose name is the tag's
// first word (names compared without case), in the table's folder.
QString mediaFromLookupTable(const TMediaSearch &search, QString &timesPart, TStringIntAndBoolean &result)
{
    const QString table = resolvedIn(search.sourceFolder, WideText(search.markers.lookup_table_name));
    QFile file(table);
    // The empty name is tested by itself because it would resolve to the folder. The table is
    // opened within the condition, and only after the other tests pass.
    if (WideText(search.markers.lookup_table_name).isEmpty() || !DriveAndFileExist(table) ||
        !file.open(QIODevice::ReadOnly)) {
        result.str = _MVLookupTableNotFound;
        return QString();
    }
    // The name is the tag's first word; the rest holds the times.
    const qsizetype space = search.content.indexOf(u' ');
    const QString key = space < 0 ? search.content : search.content.left(space);
    timesPart = space < 0 ? QString() : search.content.mid(space + 1);
    QString value;
    QTextStream in(&file);
    constexpr int longestLine = 4096;
    while (!in.atEnd()) {
        // The limit bounds the memory for a table without line breaks; a longer line arrives in
        // pieces, each tested as a line of its own.
        const QString line = in.readLine(longestLine);
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;  // not a name=value line
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            value = line.mid(eq + 1).trimmed();
            // The first matching name wins, even if its value is empty.
            break;
        }
    }
    const QString name = value.isEmpty() ? QString() : resolvedIn(QFileInfo(table).path(), value);
    if (!name.isEmpty() && hasMediaExtension(name, search.extensions) && DriveAndFileExist(name))
        return name;
    result.str = Format(_MVCouldnTFindFileS, {name.isEmpty() ? key : name});
    return QString();
}

// The media markers' find_mode, 0, 1, 2, ..., picks its way of finding the file.
constexpr TMediaFinder MediaFinders[] = {mediaNamedInTag, mediaBesideText, mediaFromLookupTable};

}  // namespace

TStringIntAndBoolean ProcessedMediaTags(const QString &aTag, const QString &source_text_filename,
                                        int32_t lines_per_row)
{
    TStringIntAndBoolean result;
    TMediaMarkersRec markers;
    GetMediaMarkers(markers);
    logMedia(QStringLiteral("prompt: ") + aTag + QStringLiteral(" file=") + source_text_filename);
    QStringList extensions;
    mediaExtensionsOf(markers, extensions);
    const QString sourceFolder = QFileInfo(source_text_filename).path();
    const QString content = tagContent(aTag);
    QString timesPart = content;
    QString found;
    // The mode indexes the table, so it is checked first: 0 to 2 have a finder, and a higher value
    // is answered as a failure.
    if (markers.find_mode < std::size(MediaFinders)) {
        const TMediaSearch search{markers, aTag, source_text_filename, sourceFolder, content, extensions};
        found = MediaFinders[markers.find_mode](search, timesPart, result);
    } else {
        result.str = _MVNoMediaFilenameExtensionFound;
    }
    // Leaving here keeps the settings store untouched, so whatever an earlier tag put there
    // remains.
    if (found.isEmpty()) {
        logMedia(result.str);
        return result;
    }
    result.bool_value = true;
    result.str = found;
    int64_t start = 0, duration = 0;
    ReadMediaTimes(timesPart, markers, lines_per_row, start, duration);
    logMedia(QStringLiteral("time: start=") + QString::number(start) + QStringLiteral(" duration=") +
             QString::number(duration));
    SetTempDoubleInt64(start, duration);
    SetTempURL(found);
    SetTempFilename(source_text_filename);
    return result;
}
