#pragma once
// The program's command line: a file to show, the log switch with its file,
// short switches ("/C", "-K", "\W", ...) and the short file name of another
// tool of the suite (the suite's shell starts tools that way).

#include <QString>
#include <QStringList>

#include <cstdint>

// Flags of TMVParamsFound::parms_found.
inline constexpr uint16_t kParamLog = 1;
inline constexpr uint16_t kParamTool = 4;  // a tool name was given: a flag bit, not a tool number
inline constexpr uint16_t kParamC = 8;
inline constexpr uint16_t kParamK = 16;
inline constexpr uint16_t kParamW = 32;
inline constexpr uint16_t kParamI = 64;
inline constexpr uint16_t kParamG = 128;
inline constexpr uint16_t kParamF = 256;

struct TMVParamsFound {
    // Every parameter that is neither a switch nor "/log" with its file,
    // joined with single blanks in command-line order.
    QString formatted_params;
    // The log file in force after "/log" (empty when logging could not start).
    QString logfilename;
    uint16_t parms_found = 0;
    // The tool whose short file name was given; 21 when none.
    uint8_t tool_wanted = 21;
};

// Parses the process's parameters (QCoreApplication::arguments() without the
// program) from the one after the last parameter consumed by an earlier call.
void ParseCommandLine(TMVParamsFound &Found);
// The same over the given parameters (without the program's own name).
void ParseCommandLine(const QStringList &parameters, TMVParamsFound &Found);
// Forgets how many parameters earlier calls consumed.
void ResetParametersConsumed();
