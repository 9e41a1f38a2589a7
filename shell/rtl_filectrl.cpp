#include "rtl_filectrl.h"

namespace {

// Drops the first folder of `dir` (which ends in a separator) and puts
// "..." in its place; a leading separator stays.
void CutFirstDirectory(QString &dir, QChar sep)
{
    if (dir == QString(sep)) {
        dir.clear();
        return;
    }
    const bool root = dir.startsWith(sep);
    if (root)
        dir.remove(0, 1);
    if (dir.startsWith(QLatin1String("...")))
        dir.remove(0, 4);
    const qsizetype p = dir.indexOf(sep);
    if (p >= 0)
        dir = QLatin1String("...") + sep + dir.mid(p + 1);
    else
        dir.clear();
    if (root)
        dir.prepend(sep);
}

}  // namespace

QString MinimizeName(const QString &fileName, const QFontMetrics &metrics, int maxWidth)
{
    const qsizetype lastSep = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
    if (lastSep < 0)
        return fileName;
    const QChar sep = fileName.at(lastSep);
    QString dir = fileName.left(lastSep + 1);
    const QString name = fileName.mid(lastSep + 1);
    QString drive;
    if (dir.size() >= 2 && dir.at(1) == QLatin1Char(':')) {
        drive = dir.left(2);
        dir.remove(0, 2);
    }
    const QString rootedEllipsis = QString(sep) + QLatin1String("...") + sep;
    QString result = fileName;
    // Every round shortens `dir` or clears `drive`, so the loop ends; the
    // bound is a second guard.
    for (int round = 0; (!dir.isEmpty() || !drive.isEmpty()) && metrics.horizontalAdvance(result) > maxWidth &&
                        round <= fileName.size() + 2;
         ++round) {
        if (dir == rootedEllipsis) {
            drive.clear();
            dir = QLatin1String("...") + sep;
        } else if (dir.isEmpty()) {
            drive.clear();
        } else {
            CutFirstDirectory(dir, sep);
        }
        result = drive + dir + name;
    }
    return result;
}
