#pragma once
// Starting another program of the suite by its tool number. For the suite's
// shell (tool 4) the starter waits until the settings store reports that the
// shell has initialised.

#include <QString>

#include <cstdint>
#include <functional>

// True when the shell's window is already known (tool 4 only), or when the
// program was started and reported ready within about 31 seconds. False when
// the program file is not an executable regular file (silently), when the
// start failed (reported: "Can't start " under "Fatal Error") or when the time
// ran out. With addCallerCode, " 1720" is appended to the parameters, which
// are split into arguments as a command line would be; the program is started
// directly, never through a shell.
bool StartTool(uint8_t tool, const QString &parameters, bool addCallerCode);

// Where StartTool finds a tool's program file and how it reads the time; an
// empty function means GetFullToolFilename and a monotonic clock in
// milliseconds. Tests point them elsewhere.
extern std::function<QString(int tool)> StartToolFilenameSource;
extern std::function<int64_t()> StartToolClock;
