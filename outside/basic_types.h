#pragma once
// Small result records shared by the runtime layer.

#include <QString>

#include <cstdint>

// A text, a number and a flag: 12 bytes in the 32-bit layout (a string
// pointer, an int32 and a bool).
struct TStringIntAndBoolean {
    QString str;
    int32_t int_value = 0;
    bool bool_value = false;
};
