#pragma once
// Helpers shared by every test program.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A folder that lives as long as the object and is removed afterwards.
class ScratchDir {
public:
    ScratchDir() { dir_.setAutoRemove(true); }
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    // Writes a fixture file, making the folders on its way.
    QString write(const QString &name, const QByteArray &bytes) const;
    static QByteArray read(const QString &path);

private:
    QTemporaryDir dir_;
};

// Bytes from a string of hex digits; blanks between them are ignored ("01 02 ff").
QByteArray hexBytes(const char *hex);

// The folder of small fixtures under tests/data.
QString dataFile(const QString &name);

// Runs work in a child process whose address space may grow by at most
// headroom bytes; true when work returned true there. A reader that reserves
// a large buffer for a small file fails. Sanitizer builds reserve shadow
// memory of their own, so callers skip there (see SanitizedBuild).
inline bool RunsWithinAddressSpace(long long headroom, const std::function<bool()> &work)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        long long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages * sysconf(_SC_PAGESIZE) + headroom);
        const rlimit bounds{limit, limit};
        bool ok = pages > 0 && setrlimit(RLIMIT_AS, &bounds) == 0;
        try {
            ok = ok && work();
        } catch (...) {
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr bool SanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace testsupport
