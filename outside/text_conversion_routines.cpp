/*
 * Text rewriting comes in two styles: functions that build a new string from a view, and buffer
 * routines that compact in place with a read index and a write index. Line breaks for block tags
 * have to be inserted before mark-up is removed, because the insertion finds its places by those
 * tags. The folder tests compare component lists, so a name that merely begins with another name
 * does not match. No state is kept between calls.
 */
#include "outside/text_conversion_routines.h"

#include "outside/notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

bool isLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The length of a closing paragraph, division or heading tag, or of a
// line-break tag, at text[pos] ("<"); 0 when none starts there.
qsizetype blockEndTagLength(QStringView text, qsizetype pos)
{
    const qsizetype size = text.size();
    // Past the end this yields NUL, which matches no tag character, so the lookaheads below need
    // no bounds checks of their own.
    auto at = [&](qsizetype i) -> char16_t { return i < size ? QChar::toLower(text[i].unicode()) : u'\0'; };
    // For "</p  >" at pos 0 it starts at index 3, skips two blanks and returns 6. For "</pre>" it
    // meets "r" and returns 0, so longer tag names do not pass.
    auto closeAfter = [&](qsizetype i) -> qsizetype {
        while (i < size && text[i] == u' ')
            ++i;
        return at(i) == u'>' ? i + 1 - pos : 0;
    };
    qsizetype i = pos + 1;
    if (at(i) == u'/') {
        ++i;
        if (at(i) == u'p')
            return closeAfter(i + 1);
        if (at(i) == u'd' && at(i + 1) == u'i' && at(i + 2) == u'v')
            return closeAfter(i + 3);
        if (at(i) == u'h' && at(i + 1) >= u'1' && at(i + 1) <= u'6')
            return closeAfter(i + 2);
        return 0;
    }
    if (at(i) == u'b' && at(i + 1) == u'r') {
        const char16_t next = at(i + 2);
        if (next != u'>' && next != u'/' && next != u' ')
            return 0;  // <bre...>, <brown> are other tags
        for (qsizetype j = i + 2; j < size; ++j) {
            if (text[j] == u'>')
                return j + 1 - pos;
            // A new "<" before any ">" means this tag was never closed; going on would swallow the
            // following tag as part of it.
            if (text[j] == u'<')
                return 0;
        }
    }
    return 0;
}

// The path as its components, "." and empty ones dropped and ".." taken back
// where there is a component to take back.
QStringList pathComponents(const QString &path)
{
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QStringList parts = cleaned.split(u'/', Qt::SkipEmptyParts);
    // "/a/b" gives "", "a", "b", while "a/b" gives "a", "b".
    if (cleaned.startsWith(u'/'))
        parts.prepend(QString());  // the root keeps absolute and relative paths apart
    return parts;
}

}  // namespace

QString UnixStringToWindowsStringW(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16 + 1);
    char16_t previous = 0;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // The test looks at the input's previous character, not at the output, so in "a\n\nb" both
        // LFs gain a CR.
        if (c == u'\n' && previous != u'\r')
            out.append(u'\r');
        out.append(ch);
        previous = c;
    }
    return out;
}

QString ParaDivHeadingEndToCRLF(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text[pos] == u'<') {
            const qsizetype tagLength = blockEndTagLength(text, pos);
            if (tagLength > 0) {
                out.append(text.mid(pos, tagLength));
                out.append(QStringLiteral("\r\n"));
                pos += tagLength;
                continue;
            }
        }
        out.append(text[pos]);
        ++pos;
    }
    return out;
}

qsizetype TagCloseWithinSpan(QStringView text, qsizetype pos, int32_t tagSpan)
{
    if (tagSpan < 2)
        return -1;
    // The limit is exclusive: "<b>" at pos 0 is found with a tagSpan of 3 (indices 1 and 2 are
    // searched) but not with 2.
    const qsizetype limit = std::min<qsizetype>(text.size(), pos + qsizetype(tagSpan));
    for (qsizetype j = pos + 1; j < limit; ++j)
        if (text[j] == u'>')
            return j;
    return -1;
}

QString WithoutMarkup(QStringView text, int32_t tagSpan)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        if (text[pos] == u'<') {
            const qsizetype close = TagCloseWithinSpan(text, pos, tagSpan);
            // A close found lies at least one past pos, so it is never 0, and -1 marks failure.
            if (close > 0) {
                pos = close + 1;
                continue;
            }
        }
        // An unclosed "<" is copied alone and the search resumes right after it, so a proper tag
        // further on is still removed.
        out.append(text[pos]);
        ++pos;
    }
    return out;
}

void Yikes() {}

int32_t CutDoubleCRLFsW(char16_t *buffer, int32_t length)
{
    if (!buffer || length < 0)
        return 0;
    int32_t out = 0;
    int32_t pos = 0;
    while (pos < length) {
        if (!isLineBreak(buffer[pos])) {
            buffer[out++] = buffer[pos++];
            continue;
        }
        // The run keeps its first break: CR LF when it begins with one,
        // otherwise the lone CR or LF. The kept break is never longer than
        // the run, so the compaction never overtakes what is still unread.
        const int32_t runStart = pos;
        const bool crlf = buffer[pos] == u'\r' && pos + 1 < length && buffer[pos + 1] == u'\n';
        while (pos < length && isLineBreak(buffer[pos]))
            ++pos;
        // Nothing has been written yet, so this run opens the text and is dropped. A run at the
        // very end still leaves one break.
        if (out == 0)
            continue;
        buffer[out++] = buffer[runStart];
        if (crlf)
            buffer[out++] = u'\n';
    }
    // "a\r\n\r\nb" shrinks from 6 units to 4, with the NUL at index 4. An unshortened text gets no
    // NUL, so callers must go by the returned length.
    if (out < length)
        buffer[out] = 0;
    return out;
}

int32_t RemoveRedundantSpaceW(char16_t *buffer, int32_t length)
{
    if (!buffer || length < 0)
        return 0;
    int32_t out = 0;
    int32_t pos = 0;
    while (pos < length) {
        const char16_t c = buffer[pos];
        if (c != u' ') {
            buffer[out++] = c;
            ++pos;
            continue;
        }
        while (pos < length && buffer[pos] == u' ')
            ++pos;
        // The start is judged by the last unit written and the end by the next one unread: "a  b
        // \r\n c" becomes "a b\r\nc".
        const bool atLineStart = out == 0 || isLineBreak(buffer[out - 1]);
        const bool atLineEnd = pos == length || isLineBreak(buffer[pos]);
        if (!atLineStart && !atLineEnd)
            buffer[out++] = u' ';
    }
    if (out < length)
        buffer[out] = 0;
    return out;
}

bool FolderProposedIsOriginalFolder(const QString &proposed, const QString &original)
{
    if (proposed.isEmpty() || original.isEmpty())
        return false;
    // The comparison is textual and case-sensitive; links on disk are not followed.
    return pathComponents(proposed) == pathComponents(original);
}

QString NewSubFolderFrom(const QString &fileName, const QString &headFolder)
{
    if (fileName.isEmpty() || headFolder.isEmpty())
        return QString();
    // "/a/x/y/f.txt" under "/a" gives "", "a", "x", "y" against "", "a", which leaves "x/y".
    const QStringList folder = pathComponents(QFileInfo(QDir::fromNativeSeparators(fileName)).path());
    const QStringList head = pathComponents(headFolder);
    if (folder.size() <= head.size())
        return QString();
    for (qsizetype i = 0; i < head.size(); ++i)
        if (folder.at(i) != head.at(i))
            return QString();
    const QStringList below = folder.mid(head.size());
    // A leading ".." survives cleaning: "../../x" matches the head ".." as a prefix, yet the rest,
    // "../x", climbs out of it.
    if (below.contains(QStringLiteral("..")))
        return QString();
    return below.join(u'/');
}

void XLSXReadNotImplemented()
{
    NotifyMessage(TNoticeKind::Information, QStringLiteral("Formatmill"),
                  QStringLiteral("Reading .xlsx files is not implemented. Save the workbook as an Excel 97-2003 "
                                 "workbook (.xls) and convert that."));
}
