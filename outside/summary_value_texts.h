#pragma once
// Short texts of values in settings summaries and notes: a Boolean, a p
// value and the name of an association measure.

#include <QString>

#include <cstdint>

// "True" or "False" with words, "-1" or "0" without (the run-time library's
// two forms).
QString BoolToStr(bool value, bool UseBoolStrs = false);
// A p value in the shortest of fixed and scientific notation, 15
// significant digits at most ("0.05", "1E-6").
QString PValueStr(double p);
// The name of an association measure (TMutualInfoProc 0 to 5); empty for
// another value.
QString MutualInfoChoices(uint8_t procedure);
