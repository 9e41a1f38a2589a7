// The crash report of an exception that escaped an event handler ended at
// each step of its save and run out of disk at each step, over the report
// of an earlier crash: the report is the old one or the whole new one, and
// a report the disk cannot hold keeps the old one and tells the user which
// file is missing.
#include "shell/exception_handling_unit.h"

#include "crash_table.h"
#include "outside/notifier.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString CrashReportIn(const QString &folder)
{
    return folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
           QStringLiteral(".elf");
}

}  // namespace

TEST(ShellCrashTable, TheReportOfAnEscapedExceptionEndsWholeOrNotAtAll)
{
    const QByteArray report = QFile::encodeName(QFileInfo(CrashReportIn(QStringLiteral("."))).fileName());
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the report over an earlier one",
         [](const QString &folder) {
             QFile old(CrashReportIn(folder));
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write("Program: the same\nTime: an hour ago\nException: an earlier one\n");
         },
         [](const QString &folder, QString &message) {
             SetCrashReportOutputPath(folder);
             TRecordingNotifier notes{nbOK};
             TScopedNotifier scope{notes};
             const bool saved = HandleEscapedException(QStringLiteral("a bad turn in a handler"));
             for (const TNotice &notice : notes.notices)
                 message += notice.text + QLatin1Char('\n');
             SetCrashReportOutputPath(QString());
             return saved;
         },
         {report},
         // The report holds the time it was made in: its lines without it.
         [](const QString &folder) {
             QByteArrayList lines = testsupport::crash_table::RawRead(QFile::encodeName(CrashReportIn(folder))).split('\n');
             lines.removeIf([](const QByteArray &line) { return line.startsWith("Time: "); });
             return lines.join('\n');
         }});
}
