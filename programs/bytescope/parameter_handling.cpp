#include "programs/bytescope/parameter_handling.h"

#include "outside/logging_utilities.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "outside/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Process-wide: the program's command line is read once.
int parameters_consumed = 0;

// Whether lines can be added to the log file, found out without making or
// changing any file: a folder, a read-only file (its owner's write bit
// off), a missing folder or a link loop would fail on every line, and
// logging then stays off. A link is followed to the file it names, made on
// the first line when it is not there yet.
bool LogFileWritable(const QString &name)
{
    const QByteArray native = NativeFileName(name);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0 && ::access(native.constData(), W_OK) == 0;
    if (errno != ENOENT)
        return false;
    QByteArray file = native;
    struct stat entry {};
    if (::lstat(native.constData(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= ssize_t(target.size()))
            return false;
        target.truncate(length);
        const qsizetype slash = native.lastIndexOf('/');
        file = target.startsWith('/') || slash < 0 ? target : native.left(slash + 1) + target;
    }
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
    struct stat folderStat {};
    return ::stat(folder.constData(), &folderStat) == 0 && S_ISDIR(folderStat.st_mode)
           && ::access(folder.constData(), W_OK | X_OK) == 0;
}

void StartLogging(const QString &name, TMVParamsFound &Found)
{
    Found.parms_found |= kParamLog;
    if (!LogFileWritable(name)) {
        SetLogFilename(QString());
        keeping_log = false;
        Found.logfilename.clear();
        return;
    }
    SetLogFilename(name);
    Found.logfilename = GetLogFilename();
    keeping_log = true;
    StartNewLogSection();
}

uint16_t SwitchFlag(QChar letter)
{
    switch (letter.unicode()) {
    case 'C': return kParamC;
    case 'F': return kParamF;
    case 'G': return kParamG;
    case 'I': return kParamI;
    case 'K': return kParamK;
    case 'W': return kParamW;
    default: return 0;
    }
}

bool IsSwitch(const QString &p)
{
    if (p.size() != 2 || p == QLatin1String("\\\\") || p == QLatin1String("//"))
        return false;
    const QChar first = p.at(0);
    return first == u'/' || first == u'-' || first == u'\\';
}

// Qt decodes each parameter as UTF-8 and makes every other byte U+FFFD, which
// names no file. Such a parameter is read again from the process's own
// command line, its bytes held as the folder walker holds them.
QStringList ParametersWithTheirOwnBytes(QStringList parameters)
{
    if (std::none_of(parameters.cbegin(), parameters.cend(),
                     [](const QString &p) { return p.contains(QChar::ReplacementCharacter); }))
        return parameters;
    QFile commandLine(QStringLiteral("/proc/self/cmdline"));
    if (!commandLine.open(QIODevice::ReadOnly))
        return parameters;
    const QList<QByteArray> raw = commandLine.readAll().split('\0');
    for (QString &p : parameters) {
        if (!p.contains(QChar::ReplacementCharacter))
            continue;
        for (const QByteArray &bytes : raw)
            if (QString::fromLocal8Bit(bytes) == p) {
                p = DecodedFileName(bytes);
                break;
            }
    }
    return parameters;
}

}  // namespace

void ResetParametersConsumed() { parameters_consumed = 0; }

void ParseCommandLine(TMVParamsFound &Found)
{
    QStringList parameters = ParametersWithTheirOwnBytes(QCoreApplication::arguments());
    if (!parameters.isEmpty())
        parameters.removeFirst();
    ParseCommandLine(parameters, Found);
}

void ParseCommandLine(const QStringList &parameters, TMVParamsFound &Found)
{
    Found = TMVParamsFound();
    Found.tool_wanted = 21;
    // Empty parameters are skipped without being counted, so the walk
    // starts after the last non-empty parameter consumed.
    int nonEmptySeen = 0;
    for (int i = 0; i < parameters.size(); ++i) {
        const QString &p = parameters.at(i);
        if (p.isEmpty())
            continue;
        if (nonEmptySeen++ < parameters_consumed)
            continue;
        ++parameters_consumed;
        if (p == QLatin1String("/log")) {
            int next = i + 1;
            while (next < parameters.size() && parameters.at(next).isEmpty())
                ++next;
            QString name;
            if (next >= parameters.size()) {
                name = PrivateWorkingFolder() + QDir::separator() + QStringLiteral("MVlog.txt");
            } else {
                name = parameters.at(next);
                ++parameters_consumed;
                ++nonEmptySeen;
                i = next;
            }
            StartLogging(name, Found);
            continue;
        }
        if (IsSwitch(p)) {
            Found.parms_found |= SwitchFlag(p.at(1));
            continue;
        }
        for (int tool = 0; tool <= 21; ++tool) {
            if (p == GetShortToolFilename(tool)) {
                Found.parms_found |= kParamTool;
                Found.tool_wanted = static_cast<uint8_t>(tool);
                break;
            }
        }
        if (!Found.formatted_params.isEmpty())
            Found.formatted_params += u' ';
        Found.formatted_params += p;
    }
}
