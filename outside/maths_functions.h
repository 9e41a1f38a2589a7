#pragma once
// The function names of the computed-column formula language, the flag that
// tells the formula parser the columns changed, and the locale-independent
// number readers the parser uses.

#include <QStringView>

#include <array>
#include <cstdint>
#include <string_view>

// Entry i is replaced by the single character 19 + i when a formula is
// translated, in table order: 0 the constant pi, 1 a column's running total,
// 2 square root, 3 e to the power, 4 sine, 5 cosine, 6 natural logarithm,
// 7 square, 8 a column's value at a row, 9 a column's value at a row (the
// absolute cell reference). Because earlier names are replaced first, no name
// may contain one that comes before it ("sqr" may follow "sqrt", not precede
// it); none holds a capital C, which marks "the row in force" after a number.
inline constexpr std::array<QStringView, 10> maths_functions{
    u"pi", u"cumulative", u"sqrt", u"exp", u"sin", u"cos", u"ln", u"sqr", u"column", u"cell",
};

// Set when the columns of a list changed, so that its formulas are checked
// against the headings again; cleared once they have been.
extern bool Global_Update_Parser;

// The whole text as a decimal number with "." as the decimal point, whatever
// the locale: digits with at most one full stop, nothing else. False for an
// empty text, any other character, or a value beyond double's range.
bool ReadDecimalNumber(std::string_view text, double &value);

// The whole text as a non-negative 32-bit decimal integer: digits only.
// False for an empty text, any other character, or a value above 2147483647.
bool ReadRowNumber(std::string_view text, int32_t &value);

// value rounded to the nearest integer, halves to even; false (and 0) when
// the result lies outside the 32-bit signed range or value is not finite.
bool RoundHalfEvenToInt32(double value, int32_t &result);
