#include "file_dates.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

bool SetFileDate(const QString &fileName, int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    QFile file(fileName);
    // Setting the times needs ownership, not write access: an open for
    // reading serves read-only files too.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.setFileTime(date.startOfDay(), QFileDevice::FileModificationTime);
}
