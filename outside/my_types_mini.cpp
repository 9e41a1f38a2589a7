#include "my_types_mini.h"

tool_type current_tool_var = 0;
