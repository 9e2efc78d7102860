// Integer and real arithmetic of script values, and the text forms of numbers, free of any value or
// string type so that the compiler's constant folding and the virtual machine share exactly the rules
// of the variant operators.
//
// Script integers wrap on overflow. C++ signed overflow is undefined, so every wrapping operation is
// done on the unsigned representation; division and remainder are guarded against the one quotient
// that does not fit (the most negative integer divided by -1), which would trap on x86-64.
#pragma once

#include "VEXTypes.h"

#include <cstdint>

using tTVInteger = vex_int64;
using tTVReal = vex_real;

constexpr tTVInteger VEX_INTEGER_MIN = INT64_MIN;

inline tTVInteger VEXWrapAdd(tTVInteger a, tTVInteger b)
{
    return static_cast<tTVInteger>(static_cast<vex_uint64>(a) + static_cast<vex_uint64>(b));
}

inline tTVInteger VEXWrapSubtract(tTVInteger a, tTVInteger b)
{
    return static_cast<tTVInteger>(static_cast<vex_uint64>(a) - static_cast<vex_uint64>(b));
}

inline tTVInteger VEXWrapMultiply(tTVInteger a, tTVInteger b)
{
    return static_cast<tTVInteger>(static_cast<vex_uint64>(a) * static_cast<vex_uint64>(b));
}

inline tTVInteger VEXWrapNegate(tTVInteger a)
{
    return static_cast<tTVInteger>(0 - static_cast<vex_uint64>(a));
}

// Quotient truncated toward zero; the divisor must not be 0 (callers raise the divide-by-zero error).
inline tTVInteger VEXIntegerDivide(tTVInteger a, tTVInteger b)
{
    return b == -1 ? VEXWrapNegate(a) : a / b;
}

// Remainder with the sign of the dividend; the divisor must not be 0.
inline tTVInteger VEXIntegerModulo(tTVInteger a, tTVInteger b)
{
    return b == -1 ? 0 : a % b;
}

// Shift counts: the count is taken modulo 256. 0-63 shift by that many bits, 64-127 shift every bit
// out, 128-255 shift by the count modulo 32.
enum class tVEXShiftKind { Left, RightArithmetic, RightZero };

inline tTVInteger VEXShiftInteger(tTVInteger value, tTVInteger count, tVEXShiftKind kind)
{
    unsigned n = static_cast<unsigned>(static_cast<vex_uint64>(count) & 0xFF);
    if (n >= 64 && n < 128) {
        if (kind == tVEXShiftKind::RightArithmetic) return value < 0 ? -1 : 0;
        return 0;
    }
    if (n >= 128) n &= 31;
    switch (kind) {
    case tVEXShiftKind::Left:
        return static_cast<tTVInteger>(static_cast<vex_uint64>(value) << n);
    case tVEXShiftKind::RightArithmetic:
        return value >> n; // arithmetic for negative values (guaranteed since C++20)
    case tVEXShiftKind::RightZero:
        return static_cast<tTVInteger>(static_cast<vex_uint64>(value) >> n);
    }
    return 0;
}

// Real to integer: truncation toward zero; a NaN, an infinity or a value outside the 64-bit range
// gives the most negative integer (the comparison is written so that a NaN fails it).
inline tTVInteger VEXRealToInteger(tTVReal r)
{
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return VEX_INTEGER_MIN;
    return static_cast<tTVInteger>(r);
}

// Room for the longest text any of the writers below produces, with its terminator.
constexpr vex_size VEX_NUMBER_TEXT_MAX = 40;

// Decimal text of a real: "NaN", "+Infinity", "-Infinity", "+0.0", "-0.0", else the general
// conversion with 15 significant digits (as "%.15g" in the C locale, whatever the process locale).
// Writes a terminated text into buf (VEX_NUMBER_TEXT_MAX units) and returns its length.
vex_size VEXRealToText(tTVReal value, vex_char *buf);

// Hexadecimal text of a real: the special texts above, else "0x1." or "-0x1.", 13 upper-case hex
// digits of the fraction, "p" and the binary exponent in decimal. A subnormal is normalised and
// written with its true exponent (down to -1074), so that every finite double is written exactly.
vex_size VEXRealToHexText(tTVReal value, vex_char *buf);

// "0x" followed by the address as upper-case hex digits, zero-padded to the pointer's width.
vex_size VEXPointerToText(const void *p, vex_char *buf);
