#include "programs/netharvest/netharvest_page_saving.h"

#include "core/html_utils.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/text_conversion_routines.h"
#include "outside/text_stripping.h"

#include <QDir>

#include <algorithm>
#include <exception>

QString RemoveMarkedSpans(QStringView startMarker, QStringView endMarker, QStringView text)
{
    QString out = text.toString();
    if (startMarker.isEmpty() || endMarker.isEmpty())
        return out;
    // Before a cut nothing holds either marker, so each search may start just
    // before the cut, where the join can form a new marker.
    const qsizetype back = std::max(startMarker.size(), endMarker.size()) - 1;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p1 = out.indexOf(startMarker, from);
        const qsizetype p2 = out.indexOf(endMarker, from);
        if (p1 < 0 || p2 < 0 || p1 >= p2)
            break;
        out.remove(p1, p2 + endMarker.size() - p1);
        from = std::max<qsizetype>(0, p1 - back);
    }
    return out;
}

int32_t CountWordsUpTo(QStringView text, int32_t limit)
{
    int32_t count = 0;
    bool inRun = false;
    for (const QChar c : text) {
        if (count >= limit)
            break;
        const bool blank = c.unicode() <= 32;
        if (blank && !inRun)
            ++count;
        inRun = blank;
    }
    return count;
}

bool ContainsRequiredWords(QStringView text, const TNetharvParams &params)
{
    const Qt::CaseSensitivity cs = params.KWSCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString upper = params.KWSCaseSensitive ? QString() : text.toString().toUpper();
    bool anyWord = false;
    for (const QString &word : params.KWList) {
        if (word.isEmpty())
            continue;
        anyWord = true;
        const bool found = params.KWSCaseSensitive ? text.contains(word, cs) : upper.contains(word.toUpper());
        if (params.allKWs && !found)
            return false;
        if (!params.allKWs && found)
            return true;
    }
    return params.allKWs || !anyWord;
}

QString CleanedPage(QString page, bool removeMarkup, int32_t tagSpan)
{
    QString s;
    if (removeMarkup) {
        s = HtmlMarkupRemoved(page, tagSpan, THtmlTagBreaks::AsLineEnds);
        page = QString();
    } else {
        // The page keeps its mark-up: only comments and the script spans
        // between the two markers of each case go.
        s = RemoveHtmlComments(page);
        page = QString();
        s = RemoveMarkedSpans(u"<SCRIPT", u"</SCRIPT>", s);
        s = RemoveMarkedSpans(u"<script", u"</script>", s);
    }
    s = HtmlEntitiesToText(s);
    s = StrippedDoubleSpaces(s);
    s = UnixStringToWindowsStringW(s);
    return StrippedMultipleLineEnds(s, 2);
}

QString AcceptableFilename(const QString &name)
{
    QString s = name;
    for (QChar &c : s)
        if (c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|')
            c = u'_';
    return SafeFileName(s);
}

QString PageFileName(const QString &url)
{
    QString n = AcceptableFilename(url.left(50));
    if (n.startsWith(u"http___www", Qt::CaseInsensitive))
        n.remove(0, 10);
    else if (n.startsWith(u"http___", Qt::CaseInsensitive))
        n.remove(0, 7);
    n.replace(u'.', u'_');
    if (n.isEmpty())
        n = QStringLiteral("_");
    return n + QStringLiteral(".txt");
}

namespace {

// The name itself when neither this job nor anything in the folder has it,
// else the first free one of name_2.txt, name_3.txt, ...
QString UnusedPageName(const QString &name, const QString &folder, const QSet<QString> &takenNames)
{
    const auto taken = [&](const QString &candidate) {
        return takenNames.contains(candidate) || NamedFileExists(folder + candidate);
    };
    if (!taken(name))
        return name;
    const QString stem = name.left(name.size() - 4);
    for (int i = 2;; ++i) {
        const QString candidate = stem + u'_' + QString::number(i) + QStringLiteral(".txt");
        if (!taken(candidate))
            return candidate;
    }
}

// The system's reason alone out of a failed save's message, which names
// the file it wrote: "writing /f/p.txt failed: No space left on device"
// gives "No space left on device"; a message of another form keeps its
// words with the file's bare name.
QString SaveFailureReason(const QString &error, const QString &folder, const QString &fileName)
{
    const QString shown = FileNameForDisplay(folder + fileName);
    const QString failed = QStringLiteral("writing %1 failed").arg(shown);
    if (error == failed)
        return {};
    if (error.startsWith(failed + u": "_qs))
        return error.mid(failed.size() + 2);
    return QString(error).replace(shown, fileName);
}

}  // namespace

QString NotWrittenText(const QString &folder, const QString &reason)
{
    QString shown = FileNameForDisplay(folder);
    if (shown.size() > 1 && shown.endsWith(u'/'))
        shown.chop(1);
    return QStringLiteral("could not be written in ") + shown +
           (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')');
}

TPageSaveResult SavePage(QString page, const QString &url, TPageSaveJob &job, int32_t tagSpan)
{
    TPageSaveResult result;
    const QString text = CleanedPage(std::move(page), job.params.RemoveMarkup, tagSpan);
    if (job.params.MinWordsActive && CountWordsUpTo(text, job.params.MinWords) < job.params.MinWords)
        result.dropped = TPageDropReason::TooFewWords;
    else if (job.params.KWsActive && !ContainsRequiredWords(text, job.params))
        result.dropped = TPageDropReason::NoRequiredWords;
    if (result.dropped != TPageDropReason::None)
        return result;
    QString folder = job.folder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    folder += AcceptableFilename(job.searchWords) + u'/';
    result.saveFolder = folder;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // The text's own units are the file's bytes: no copy of a large page.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
#else
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        bytes[2 * i] = char(u & 0xFF);
        bytes[2 * i + 1] = char(u >> 8);
    }
#endif
    bool written = false;
    const auto write = [&] {
        // By the folder's own bytes: a save folder not named in UTF-8 is used too.
        QString why;
        // Without the trailing "/", so that a file in the way is named so.
        if (!MakeNamedFolder(folder.chopped(1), &why)) {
            result.error = QStringLiteral("cannot make the folder ") + FileNameForDisplay(folder) + u": "_qs + why;
            result.notWritten = NotWrittenText(folder, why);
            return;
        }
        result.fileName = UnusedPageName(PageFileName(url), folder, job.takenNames);
        written = SaveBytesAtomically(folder + result.fileName, bytes, &result.error);
        if (!written)
            result.notWritten = NotWrittenText(folder, SaveFailureReason(result.error, folder, result.fileName));
    };
    if (job.writeUnlessStopped) {
        if (!job.writeUnlessStopped(write)) {
            result.stopped = true;
            return result;
        }
    } else {
        write();
    }
    if (!written)
        return result;
    const QString &name = result.fileName;
    job.takenNames.insert(name);
    result.saved = true;
    return result;
}

bool LoadUserEntityFile(const QString &file, QString *why)
{
    int64_t size = 0;
    if (!NamedFileIsRegular(file, &size))
        return false;
    if (size > MaxUserEntityFileBytes) {
        if (why)
            *why = QStringLiteral("%1 not read: it is over the limit of %2 MB")
                       .arg(file)
                       .arg(MaxUserEntityFileBytes / (1024 * 1024));
        return false;
    }
    try {
        return EntityList->LoadedFromFile(file);
    } catch (const std::exception &) {
        if (why)
            *why = file + QStringLiteral(" could not be read");
        return false;
    }
}
