/*
 * Turns uncaught errors into a crash report file, log lines and, where the program can go on, a
 * notice. An exception leaving an event handler is caught in DeliverGuarded and goes to
 * HandleEscapedException, after which the program continues; OnTerminate and OnFatalSignal end the
 * process. The handling flag stops one error from being reported inside another, and reportWritten
 * stops the signal handler from replacing a report already saved. That handler takes its paths
 * only from buffers filled by RefreshCrashReportPaths, which must therefore run again after a
 * change of folder or log file name.
 */
#include "exception_handling_unit.h"

#include "core/mvelin_minimal.h"
#include "outside/file_utils.h"
#include "outside/logging_utilities.h"
#include "outside/notifier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Process-wide: a crash ends the whole program, which keeps one report.
QString outputPath;
bool handling = false;
std::terminate_handler previousTerminate = nullptr;
bool installed = false;

// SIGABRT is included for calls to abort that do not come through OnTerminate, which resets it
// first.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the signal handler writes, prepared beforehand: it may only call
// async-signal-safe functions, so it builds no text.
constexpr size_t kPathMax = 4096;
struct TSignalPaths {
    char report[kPathMax] = {};
    char reportTemp[kPathMax] = {};
    char log[kPathMax] = {};
    char noticed[2 * kPathMax] = {};  // the log lines before saving
} signalPaths;
std::atomic<bool> reportWritten{false};
// Gives the signal handler room to run when the normal stack is used up, as after endless
// recursion.
char alternateStack[64 * 1024];

void CopyPath(char *target, const QByteArray &source)
{
    const size_t length = std::min<size_t>(size_t(source.size()), kPathMax - 1);
    std::memcpy(target, source.constData(), length);
    target[length] = '\0';
}

QString ProgramFile() { return QCoreApplication::applicationFilePath(); }

QString ReportName()
{
    const QFileInfo program(ProgramFile());
    // tool.bin gives tool.elf and a.b.c gives a.b.elf; a name such as .tool has an empty base and
    // falls back to program.elf.
    const QString base = program.suffix().isEmpty() ? program.fileName() : program.completeBaseName();
    return (base.isEmpty() ? QStringLiteral("program") : base) + QStringLiteral(".elf");
}

void LogLine(const QString &line)
{
    if (keeping_log)
        AddToLogFile(line, true);
}

void LogNoticed()
{
    LogLine(QStringLiteral("Morvelin Error noticed"));
    LogLine(QStringLiteral("Outputpath = ") + outputPath);
}

QByteArray ReportText(const QString &kind, const QString &message)
{
    QString text;
    text += QStringLiteral("Program: ") + ProgramFile() + QLatin1Char('\n');
    text += QStringLiteral("Time: ") + QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char('\n');
    text += kind + QStringLiteral(": ") + message + QLatin1Char('\n');
    text += QStringLiteral("Activity: ") + BugReportText() + QLatin1Char('\n');
    return text.toUtf8();
}

// Saves the report; failure (when given) says why it could not be,
// naming the file.
bool SaveReport(const QString &kind, const QString &message, QString *failure = nullptr)
{
    // Logged before the attempt, so a log being kept names the file even if saving never returns.
    LogCrashAction(caSaving);
    QString why;
    const bool saved = SaveBytesAtomically(CrashReportFilename(), ReportText(kind, message), &why);
    if (failure)
        *failure = why;
    if (saved) {
        // Tells OnFatalSignal to leave this report in place if the process later dies by a signal.
        reportWritten = true;
        LogCrashAction(caSaved);
    } else {
        LogCrashActionFailed(caSaving);
    }
    return saved;
}

QString CurrentExceptionText()
{
    // Null when std::terminate was called with no exception being handled.
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return QStringLiteral("terminated without an exception");
    try {
        // Rethrowing gives access to the exception's type and text; the catches right below keep
        // it from leaving the terminate handler.
        std::rethrow_exception(current);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

[[noreturn]] void OnTerminate()
{
    // When terminate is called while another error is being handled, this goes straight to abort
    // instead of starting a second report.
    if (!handling) {
        handling = true;
        LogNoticed();
        SaveReport(QStringLiteral("Terminated"), CurrentExceptionText());
        LogCrashAction(caQuitting);
    }
    // The report is written: the abort that follows needs no second one.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void WriteAll(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        // write may take only part of the text, hence the loop; it stops at an error so that it
        // cannot spin forever.
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

void AppendToLog(const char *text)
{
    if (!keeping_log || signalPaths.log[0] == '\0')
        return;
    const int fd = ::open(signalPaths.log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    WriteAll(fd, text);
    ::close(fd);
}

void OnFatalSignal(int signal)
{
    // The exchange lets a single caller in, so a further fatal signal, from another thread or from
    // this block itself, goes straight to the default action below.
    if (!reportWritten.exchange(true) && signalPaths.report[0] != '\0') {
        AppendToLog(signalPaths.noticed);
        const int fd = ::open(signalPaths.reportTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool saved = false;
        if (fd >= 0) {
            WriteAll(fd, "Fatal signal ");
            char number[8] = {};
            // Digits are filled in from the right and the last byte stays zero: signal 11 puts '1'
            // at 6 and at 5, leaves at = 4, and the text starts at 5.
            int at = 6;
            for (int n = signal; n > 0 && at >= 0; n /= 10)
                number[at--] = char('0' + n % 10);
            WriteAll(fd, number + at + 1);
            WriteAll(fd, "\nStack:\n");
            void *frames[64];
            const int depth = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, depth, fd);
            saved = ::fsync(fd) == 0;
            // close stands first so that the file is closed even if fsync failed. The rename needs
            // both to have succeeded; otherwise an earlier report stays untouched.
            saved = ::close(fd) == 0 && saved;
            saved = saved && ::rename(signalPaths.reportTemp, signalPaths.report) == 0;
        }
        AppendToLog(saved ? "Saved\nQuitting\n" : "***\nFailed to save\nQuitting\n");
    }
    // With the default action back, raising the signal again ends the process by that same signal,
    // so its parent sees the real cause.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallSignalHandlers()
{
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    // backtrace() loads its helper library on first use, which a signal
    // handler must not do.
    void *warmUp[1];
    ::backtrace(warmUp, 1);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    // SA_ONSTACK selects the alternate stack. SA_RESETHAND restores the default action on entry,
    // so the same fault inside the handler ends the process instead of entering it again.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
}

}  // namespace

QString CrashReportOutputPath() { return outputPath; }

void SetCrashReportOutputPath(const QString &folder)
{
    outputPath = folder;
    // Keeps a lone "/" but cuts "/tmp//" to "/tmp", so that CrashReportFilename can add exactly
    // one slash.
    while (outputPath.size() > 1 && outputPath.endsWith(QLatin1Char('/')))
        outputPath.chop(1);
    RefreshCrashReportPaths();
}

QString CrashReportFilename()
{
    if (outputPath.isEmpty())
        return QString();
    return (outputPath == QLatin1String("/") ? outputPath : outputPath + QLatin1Char('/')) + ReportName();
}

void RefreshCrashReportPaths()
{
    // An empty folder gives an empty report name, which makes OnFatalSignal skip the report.
    const QString report = CrashReportFilename();
    CopyPath(signalPaths.report, QFile::encodeName(report));
    CopyPath(signalPaths.reportTemp, QFile::encodeName(report.isEmpty() ? report : report + QStringLiteral(".tmp")));
    CopyPath(signalPaths.log, QFile::encodeName(LogFilename()));
    const QString noticed = QStringLiteral("Morvelin Error noticed\nOutputpath = ") + outputPath
                            + QStringLiteral("\nSaving error in ") + report + QLatin1Char('\n');
    const QByteArray bytes = noticed.toUtf8();
    const size_t length = std::min<size_t>(size_t(bytes.size()), sizeof signalPaths.noticed - 1);
    std::memcpy(signalPaths.noticed, bytes.constData(), length);
    signalPaths.noticed[length] = '\0';
}

void LogCrashAction(int action, const QStringList &modules)
{
    if (!keeping_log)
        return;
    switch (action) {
    case caShowing:
        for (int i = 0; i < modules.size(); ++i)
            LogLine(QStringLiteral("Module ") + QString::number(i + 1) + QStringLiteral(": ") + modules[i]);
        LogLine(QStringLiteral("Showing error"));
        break;
    case caShown: LogLine(QStringLiteral("finished showing")); break;
    case caSaving: LogLine(QStringLiteral("Saving error in ") + CrashReportFilename()); break;
    case caSaved: LogLine(QStringLiteral("Saved")); break;
    case caSendingMail: LogLine(QStringLiteral("Sending email")); break;
    case caSentMail: LogLine(QStringLiteral("Sent email")); break;
    case caQuitting: LogLine(QStringLiteral("Quitting")); break;
    default: break;
    }
}

void LogCrashActionFailed(int action)
{
    if (!keeping_log)
        return;
    const char *what = nullptr;
    switch (action) {
    case caShowing: what = "Failed to show"; break;
    case caShown: what = "Failed to complete showing"; break;
    case caSaving: what = "Failed to save"; break;
    case caSaved: what = "Failed to complete save"; break;
    case caSendingMail: what = "Failed to send"; break;
    case caSentMail: what = "Failed to complete send"; break;
    case caQuitting: what = "Failed to quit"; break;
    default: break;
    }
    LogLine(QStringLiteral("***"));
    if (what)
        LogLine(QString::fromLatin1(what));
}

bool HandleEscapedException(const QString &message)
{
    if (handling) {
        // An error while the last one is being shown: noted, not shown again.
        LogLine(QStringLiteral("Morvelin Error noticed: ") + message);
        return false;
    }
    handling = true;
    LogNoticed();
    QString why;
    const bool saved = SaveReport(QStringLiteral("Exception"), message, &why);
    LogCrashAction(caShowing, {ProgramFile()});
    QString text = QStringLiteral("An error occurred:\r") + message;
    if (saved)
        text += QStringLiteral("\rA report was saved in ") + CrashReportFilename();
    else
        text += QStringLiteral("\rNo report could be saved: ") + why;
    NotifyMessage(TNoticeKind::Error, QCoreApplication::applicationName(), text);
    LogCrashAction(caShown);
    // Cleared only after the notice, so an exception that reaches this function while the notice
    // is showing takes the early return above.
    handling = false;
    return saved;
}

bool DeliverGuarded(const std::function<bool()> &deliver)
{
    // Exceptions must not travel through Qt's event loop, so both kinds stop here; the false
    // returned afterwards marks the event as not handled.
    try {
        return deliver();
    } catch (const std::exception &e) {
        HandleEscapedException(QString::fromUtf8(e.what()));
    } catch (...) {
        HandleEscapedException(QStringLiteral("unknown exception"));
    }
    return false;
}

bool TMorvelinApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

void InitialiseExceptionHandling()
{
    SetCrashReportOutputPath(QCoreApplication::applicationDirPath());
    // A second call only sets the folder again. Installing twice would store OnTerminate itself as
    // previousTerminate and lose the handler to restore.
    if (installed)
        return;
    installed = true;
    previousTerminate = std::set_terminate(OnTerminate);
    InstallSignalHandlers();
}

void FinaliseExceptionHandling()
{
    LogLine(QStringLiteral("quitting exception_handling_unit\n") + QString(50, QLatin1Char('*')));
    // Emptying the folder first means that a signal arriving before the handlers are removed
    // writes no report.
    SetCrashReportOutputPath(QString());
    if (!installed)
        return;
    installed = false;
    std::set_terminate(previousTerminate);
    // Signals go back to the default action, not to handlers that were set before installation.
    for (int signal : kFatalSignals)
        std::signal(signal, SIG_DFL);
}
