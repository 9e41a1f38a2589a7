#include "core/tool_starter.h"

#include "outside/my_types.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

// Process-wide: where the program finds another tool and its clock, set
// once at start (tests set their own).
std::function<QString(int tool)> StartToolFilenameSource;
std::function<int64_t()> StartToolClock;

namespace {

// The wait ends once more than this many whole seconds have passed.
constexpr int64_t waitLimitSeconds = 30;
// Each pass of the wait lets events run for up to this long.
constexpr int waitPassMs = 50;

// Nothing sets this flag: a tool other than the shell has no way to report
// that it is ready, so its wait runs to the limit and gives false.
bool started = false;

int64_t NowMs()
{
    if (StartToolClock)
        return StartToolClock();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

bool IsExecutableRegularFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);  // follows links
    return info.isAbsolute() && info.exists() && info.isFile() && info.isExecutable();
}

// Lets the program's events run for one pass without spinning the CPU.
void WaitOnePass()
{
    QEventLoop loop;
    QTimer::singleShot(waitPassMs, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

bool StartTool(uint8_t tool, const QString &parameters, bool addCallerCode)
{
    if (tool == ShellTool && GetShellWnd() != 0)
        return true;

    const QString fullName = StartToolFilenameSource ? StartToolFilenameSource(tool) : GetFullToolFilename(tool);
    if (!IsExecutableRegularFile(fullName))
        return false;

    const int64_t startMs = NowMs();
    QString parameterText = parameters;
    if (addCallerCode) {
        if (!parameterText.isEmpty())
            parameterText += QLatin1Char(' ');
        parameterText += QStringLiteral("1720");
    }
    const bool ok = QProcess::startDetached(fullName, QProcess::splitCommand(parameterText));
    started = false;
    if (!ok) {
        NotifyMessage(TNoticeKind::Warning, QStringLiteral("Fatal Error"),
                      QStringLiteral("Can't start ") + QChar(13) + fullName.toLower());
        return false;
    }

    for (;;) {
        const bool ready = (tool == ShellTool && GetMVShellInitialised()) || started;
        WaitOnePass();
        if (ready)
            return true;
        if ((NowMs() - startMs) / 1000 > waitLimitSeconds)
            return false;
    }
}
