#pragma once
// The program's crash reporting: what happens when an exception escapes an
// event handler, when the C++ run time terminates and when a fatal signal
// arrives. Each writes a report file, "<program name>.elf", in the crash-report
// output folder and, when a log is kept, notes every stage in the log:
//
//     Morvelin Error noticed
//     Outputpath = <folder>
//     Saving error in <folder>/<program>.elf       (action 2)
//     Saved                                        (action 3)
//     Module 1: <program file>                     (action 0, one line a module)
//     Showing error
//     finished showing                             (action 1)
//     Quitting                                     (action 8, fatal cases only)
//
// A stage that fails logs "***" and what failed instead. An exception that
// escapes a handler is shown to the user and the program goes on; the fatal
// cases show nothing and end the program. Reports are never mailed.

#include <QApplication>
#include <QString>
#include <QStringList>

#include <functional>

// The reporter's stages.
enum TCrashAction : int {
    caShowing = 0,
    caShown = 1,
    caSaving = 2,
    caSaved = 3,
    caSendingMail = 4,
    caSentMail = 5,
    caQuitting = 8,
};

// The folder reports go to: the program file's folder at start, the user's
// read-write folder once the tool has started up.
QString CrashReportOutputPath();
void SetCrashReportOutputPath(const QString &folder);
// The report file in that folder.
QString CrashReportFilename();
// Takes in the current log file name and output folder for the signal
// handler, which may not build texts of its own.
void RefreshCrashReportPaths();

// The log lines of a stage and of a failed stage (only when a log is kept).
void LogCrashAction(int action, const QStringList &modules = {});
void LogCrashActionFailed(int action);

// Deals with an exception that escaped an event handler: logs it, saves the
// report, shows the error through the notifier. Returns whether the report
// was saved.
bool HandleEscapedException(const QString &message);
// Runs one delivery of an event and catches what it throws; false when it threw.
bool DeliverGuarded(const std::function<bool()> &deliver);

// The application object of every program: it delivers events through
// DeliverGuarded, so an exception in a handler is reported instead of
// ending the program.
class TMorvelinApplication : public QApplication {
public:
    TMorvelinApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};

// Unit start: the output folder becomes the program file's folder, and the
// terminate handler and the fatal-signal handlers are put in place.
void InitialiseExceptionHandling();
// Unit end: logs "quitting exception_handling_unit" and a line of 50 "*",
// clears the output folder and puts the default signal handling back.
void FinaliseExceptionHandling();
