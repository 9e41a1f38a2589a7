/*
 * Works out progress figures, the closing line, file names from a result line, token texts and
 * folder containment for the batch converter. The functions keep no state between calls and can be
 * called in any order. Dropped text is built from a token's working text, and folder containment
 * is decided by comparing resolved paths.
 */
#include "programs/formatmill/formatmill_window_text.h"

#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"
#include "outside/user_input_wildcard_parsing.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

int32_t ProgressPercent(int64_t n, int64_t out_of)
{
    if (out_of <= 0)
        return 0;
    // Whole-number arithmetic: quotient and twice the remainder decide.
    const int64_t scaled = n * 100;
    int64_t q = scaled / out_of;
    const int64_t r = scaled % out_of;
    const int64_t twice = 2 * (r < 0 ? -r : r);
    // An exact half moves only an odd quotient: 1 of 8 is 12 remainder 4 and stays 12, while 3 of
    // 8 is 37 remainder 4 and becomes 38.
    if (twice > out_of || (twice == out_of && (q % 2) != 0))
        q += scaled < 0 ? -1 : 1;
    return int32_t(q);
}

QString ClosingLineText(int32_t lines, int32_t files)
{
    // Tested first, since 0 lines of 0 files would otherwise count as all processed.
    if (files == 0)
        return QString::fromUtf16(NoFilesFoundText);
    if (lines == files)
        return files == 1 ? QString(MVFileSuccessfullyProcessed) : Format(MVAllNmanyProcessed, {double(files)});
    return Format(MVNmanyProcessedOutOfNmany, {double(lines), double(files)});
}

namespace {
QString withoutOuterQuotes(QString s)
{
    if (s.startsWith(u'"'))
        s.remove(0, 1);
    if (s.endsWith(u'"'))
        s.chop(1);
    return s;
}
}  // namespace

void ResultLineFileNames(const QString &line, QString &source_file, QString &converted_file)
{
    source_file.clear();
    converted_file.clear();
    // Starting at 1 skips the opening quote, so "a.txt" = "b.txt" is cut after the quote at index
    // 6.
    const qsizetype quote = line.indexOf(u'"', 1);
    source_file = withoutOuterQuotes(quote < 0 ? line : line.left(quote + 1));
    const qsizetype equals = line.indexOf(QStringLiteral(" = "));
    if (equals >= 0) {
        const qsizetype from = line.indexOf(u'"', equals);
        if (from >= 0)
            converted_file = withoutOuterQuotes(line.mid(from));
    }
}

QString TokenWorkingText(const QString &token)
{
    if (token == QStringLiteral("<Enter>"))
        return QStringLiteral("\r\n");
    if (token == QStringLiteral("<Enter><Enter>"))
        return QStringLiteral("\r\n\r\n");
    if (token == QStringLiteral("<Tab>"))
        return QStringLiteral("\t");
    if (token == QStringLiteral("<Tab><Tab>"))
        return QStringLiteral("\t\t");
    if (token == u"*" || token == u"#" || token == u"?" || token == u"~")
        return token;
    return {};
}

QString TokenDropText(const QString &token)
{
    return EncodedCRLFTABToReadableStr(TokenWorkingText(token));
}

namespace {
QString ComparablePath(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A folder still to be made: its nearest existing parent's real path
    // plus the rest of the name.
    QString rest;
    QString path = QDir::cleanPath(info.absoluteFilePath());
    // Moves one name at a time from path to rest. If /data is a link to /mnt/d and holds no new,
    // /data/new/sub becomes /mnt/d/new/sub.
    while (!path.isEmpty() && path != QStringLiteral("/")) {
        const qsizetype slash = path.lastIndexOf(u'/');
        rest.prepend(path.mid(slash));
        path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
        const QString parent = QFileInfo(path).canonicalFilePath();
        // Cleaning removes the doubled slash that arises when the parent is the root.
        if (!parent.isEmpty())
            return QDir::cleanPath(parent + rest);
    }
    return QDir::cleanPath(info.absoluteFilePath());
}
}  // namespace

bool FolderIsOrLiesInside(const QString &target, const QString &source, bool inside)
{
    if (target.isEmpty() || source.isEmpty())
        return false;
    const QString t = ComparablePath(target);
    const QString s = ComparablePath(source);
    if (t == s)
        return true;
    // The closing slash keeps /a/bc from counting as inside /a/b; the root already ends in one.
    const QString prefix = s.endsWith(u'/') ? s : s + u'/';
    return inside && t.startsWith(prefix);
}
