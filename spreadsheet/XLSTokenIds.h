#pragma once
// The BIFF8 parsed-expression tokens the library writes or reads: the one
// table of token ids. The formula compiler, the token reader and the link
// table's name formulas name a token only through it.
//
// A class token (0x20 and above) is given in its reference class; the same
// token as a value is kPtgValueClass above it, as an array twice that. The
// bits above the low five are the class.

#include <cstdint>

enum TPtgId : uint8_t {
    // operators
    ptgAdd = 0x03,
    ptgSub = 0x04,
    ptgMul = 0x05,
    ptgDiv = 0x06,
    ptgConcat = 0x08,
    ptgLT = 0x09,
    ptgLE = 0x0A,
    ptgEQ = 0x0B,
    ptgGE = 0x0C,
    ptgGT = 0x0D,
    ptgNE = 0x0E,
    ptgRange = 0x11,
    ptgUplus = 0x12,
    ptgUminus = 0x13,
    ptgParen = 0x15,
    // constants and control
    ptgMissArg = 0x16,
    ptgStr = 0x17,
    ptgAttr = 0x19,
    ptgBool = 0x1D,
    ptgInt = 0x1E,
    ptgNum = 0x1F,
    // class tokens, in their reference class
    ptgFunc = 0x21,
    ptgFuncVar = 0x22,
    ptgName = 0x23,
    ptgRef = 0x24,
    ptgArea = 0x25,
    ptgMemFunc = 0x29,
    ptgRefN = 0x2C,   // a shared formula's reference, relative to its cell
    ptgAreaN = 0x2D,  // ... and area
    ptgNameX = 0x39,
    ptgRef3d = 0x3A,
    ptgArea3d = 0x3B,
};

constexpr uint8_t kPtgValueClass = 0x20;
constexpr uint8_t kPtgArrayClass = 0x40;
// The low bits that name a class token whatever its class.
constexpr uint8_t kPtgClassBase = 0x1F;

// A cell reference's flags byte (the high byte of its column field).
constexpr uint8_t kPtgRowRelative = 0x80;
constexpr uint8_t kPtgColumnRelative = 0x40;

// The attribute token's kinds. Volatile, IF, GOTO and space attributes
// change nothing in a formula's text; a SUM attribute sums its argument.
constexpr uint8_t kPtgAttrVolatile = 0x01;
constexpr uint8_t kPtgAttrIf = 0x02;
constexpr uint8_t kPtgAttrGoto = 0x08;
constexpr uint8_t kPtgAttrSum = 0x10;
constexpr uint8_t kPtgAttrSpace = 0x40;
