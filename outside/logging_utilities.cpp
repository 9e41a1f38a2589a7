/*
 * Appends UTF-8 lines to a single log file, opening and closing it for each write. A line is
 * stored only when keeping_log is on and SetLogFilename has given a name; the mutex guards that
 * name and the write itself.
 */
#include "logging_utilities.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

// Process-wide: the program keeps one log.
bool keeping_log = false;

namespace {

QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

QString logName;

// Callers hold logMutex, since logName is read here. A file that cannot be opened drops the bytes
// without a report.
void appendRaw(const QByteArray &bytes)
{
    QFile log(logName);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(bytes);
}

}  // namespace

void SetLogFilename(const QString &name)
{
    QMutexLocker lock(&logMutex());
    logName = name;
    // A non-empty name leaves the flag as it was, so naming a file does not start logging.
    if (name.isEmpty())
        keeping_log = false;
}

QString LogFilename()
{
    QMutexLocker lock(&logMutex());
    return logName;
}

QString GetLogFilename() { return LogFilename(); }

void AddToLogFile(const QString &text, bool withTime)
{
    if (!keeping_log)
        return;
    QString line;
    if (withTime)
        line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + text;
    else
        line = text;
    line += QLatin1Char('\n');
    // Taken only after the line is built, so threads wait for the write alone.
    QMutexLocker lock(&logMutex());
    if (!logName.isEmpty())
        appendRaw(line.toUtf8());
}

void StartNewLogSection()
{
    if (!keeping_log)
        return;
    const QString line = QStringLiteral("\n========== ")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                         + QStringLiteral(" ==========\n");
    QMutexLocker lock(&logMutex());
    if (!logName.isEmpty())
        appendRaw(line.toUtf8());
}
