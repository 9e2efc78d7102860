#include "VEXVariantArith.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

vex_size CopyAscii(const char *text, vex_size n, vex_char *buf)
{
    for (vex_size i = 0; i < n; i++) buf[i] = static_cast<vex_char>(static_cast<unsigned char>(text[i]));
    buf[n] = 0;
    return n;
}

vex_size CopyAscii(const char *text, vex_char *buf)
{
    return CopyAscii(text, std::strlen(text), buf);
}

// The texts shared by both real writers for the values that have no digits of their own.
// Returns 0 when the value is an ordinary non-zero number.
vex_size SpecialRealText(tTVReal value, vex_char *buf)
{
    bool negative = std::signbit(value);
    switch (std::fpclassify(value)) {
    case FP_NAN: return CopyAscii("NaN", buf);
    case FP_INFINITE: return CopyAscii(negative ? "-Infinity" : "+Infinity", buf);
    case FP_ZERO: return CopyAscii(negative ? "-0.0" : "+0.0", buf);
    default: return 0;
    }
}

const char kUpperHex[] = "0123456789ABCDEF";

} // namespace

vex_size VEXRealToText(tTVReal value, vex_char *buf)
{
    if (vex_size n = SpecialRealText(value, buf)) return n;
    // to_chars with a precision formats exactly as printf's "%.15g" in the C locale, independent of
    // the process locale (a comma-decimal LC_NUMERIC must never leak into script values).
    char text[VEX_NUMBER_TEXT_MAX];
    auto res = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::general, 15);
    return CopyAscii(text, static_cast<vex_size>(res.ptr - text), buf);
}

vex_size VEXRealToHexText(tTVReal value, vex_char *buf)
{
    if (vex_size n = SpecialRealText(value, buf)) return n;
    vex_uint64 bits = std::bit_cast<vex_uint64>(value);
    bool negative = (bits >> 63) != 0;
    vex_uint64 fraction = bits & 0xFFFFFFFFFFFFFull;
    int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (exponent == 0) {
        // Subnormal (zero was handled above): the value is 0.fraction * 2^-1022. Move the highest
        // set bit into the implicit position so that the text keeps every bit with the right
        // exponent instead of reading back as a different number.
        int top = 63 - std::countl_zero(fraction); // 0..51
        fraction = (fraction << (52 - top)) & 0xFFFFFFFFFFFFFull;
        exponent = top - 1074;
    } else {
        exponent -= 1023;
    }
    char text[VEX_NUMBER_TEXT_MAX];
    char *p = text;
    if (negative) *p++ = '-';
    std::memcpy(p, "0x1.", 4);
    p += 4;
    for (int shift = 48; shift >= 0; shift -= 4) *p++ = kUpperHex[(fraction >> shift) & 0xF];
    *p++ = 'p';
    p = std::to_chars(p, text + sizeof(text), exponent).ptr;
    return CopyAscii(text, static_cast<vex_size>(p - text), buf);
}

vex_size VEXPointerToText(const void *ptr, vex_char *buf)
{
    auto value = reinterpret_cast<std::uintptr_t>(ptr);
    constexpr int digits = static_cast<int>(sizeof(ptr) * 2);
    vex_size n = 0;
    buf[n++] = u'0';
    buf[n++] = u'x';
    for (int i = digits - 1; i >= 0; i--) buf[n++] = static_cast<vex_char>(kUpperHex[(value >> (i * 4)) & 0xF]);
    buf[n] = 0;
    return n;
}
