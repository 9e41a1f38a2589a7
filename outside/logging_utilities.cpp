#include "logging_utilities.h"

#include <QDateTime>
#include <QFile>

bool keeping_log = false;

namespace {
QString logName;
}

void SetLogFilename(const QString &name)
{
    logName = name;
    if (name.isEmpty())
        keeping_log = false;
}

QString LogFilename() { return logName; }

void AddToLogFile(const QString &text, bool withTime)
{
    if (!keeping_log || logName.isEmpty())
        return;
    QFile log(logName);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line;
    if (withTime)
        line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + text;
    else
        line = text;
    line += QLatin1Char('\n');
    log.write(line.toUtf8());
}
