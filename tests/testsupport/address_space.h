#pragma once
// Runs a piece of a test in a child process with a bounded address space, for
// the tests of readers that must not reserve more than a file's size.

#include "fork_ready.h"

#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs work in a child process whose address space may grow by at most
// headroom bytes; true when work returned true there. A reader that reserves
// a large buffer for a small file fails. Sanitizer builds reserve shadow
// memory of their own, so callers skip there (see SanitizedBuild).
inline bool RunsWithinAddressSpace(long long headroom, const std::function<bool()> &work)
{
    std::fflush(nullptr);
    ReadyForFork();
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
