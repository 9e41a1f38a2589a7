#include "my_types_mini.h"

// Process-wide: the tool this program is.
tool_type current_tool_var = 0;
