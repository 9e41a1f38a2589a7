#pragma once
// The running tool's number.

#include <cstdint>

// A tool number of the suite, 0 to 21.
using tool_type = uint8_t;

constexpr int MaxToolNumber = 21;

// The tool this program is; set once at start by SetCurrentTool.
extern tool_type current_tool_var;
