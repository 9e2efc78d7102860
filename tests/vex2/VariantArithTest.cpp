/*
 * Checks conversion of doubles, integers and pointers to text or to 64-bit integers, and integer
 * shifts and arithmetic, at the edges of their ranges. The tests mostly run tables of inputs with
 * exact expected results. Text results are written as UTF-16 units into a local buffer, then
 * narrowed to a std::string so that they compare with plain literals. No state is shared between
 * tests, so their order does not matter.
 */
#include "VEXVariantArith.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The cast keeps only the low byte of a unit, so this suits ASCII output only: a unit 0x0131 would
// come out as '1'.
std::string Narrow(const vex_char *s, vex_size n)
{
    std::string out;
    for (vex_size i = 0; i < n; i++) out += static_cast<char>(s[i]);
    return out;
}

std::string HexText(double v)
{
    vex_char buf[VEX_NUMBER_TEXT_MAX];
    vex_size n = VEXRealToHexText(v, buf);
    // The returned length excludes the terminator: "NaN" gives 3 and buf[3] must be 0. EXPECT is
    // needed here because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(buf[n], 0);
    return Narrow(buf, n);
}

std::string DecText(double v)
{
    vex_char buf[VEX_NUMBER_TEXT_MAX];
    vex_size n = VEXRealToText(v, buf);
    EXPECT_EQ(buf[n], 0);
    return Narrow(buf, n);
}

// Reinterprets the bits instead of converting the number: FromBits(1) is 2^-1074, not 1.0.
double FromBits(vex_uint64 bits) { return std::bit_cast<double>(bits); }

} // namespace

// The mantissa is normalized to a leading 1, even for subnormals: bits 3 mean 3 * 2^-1074 = 1.5 *
// 2^-1073, hence 1.8 in hex with p-1073. Zeros keep their sign, NaN loses it.
TEST(VariantArith, HexRealText)
{
    const struct { double value; const char *text; } cases[] = {
        {1.0, "0x1.0000000000000p0"},
        {-2.5, "-0x1.4000000000000p1"},
        {0.1, "0x1.999999999999Ap-4"},
        {std::numeric_limits<double>::infinity(), "+Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {0.0, "+0.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::max(), "0x1.FFFFFFFFFFFFFp1023"},
        {std::numeric_limits<double>::min(), "0x1.0000000000000p-1022"},
        // Subnormals keep their true exponent: every bit survives the text.
        {FromBits(1), "0x1.0000000000000p-1074"},
        {-FromBits(3), "-0x1.8000000000000p-1073"},
        {FromBits(0x000FFFFFFFFFFFFFull), "0x1.FFFFFFFFFFFFEp-1023"},
        {FromBits(0x0008000000000000ull), "0x1.0000000000000p-1023"},
    };
    for (const auto &c : cases) EXPECT_EQ(HexText(c.value), c.text) << c.text;
}

// At most 15 significant digits are kept. Exponent form starts at 1e15 and is also used for
// 0.00001, while 0.0001 stays plain.
TEST(VariantArith, DecimalRealText)
{
    const struct { double value; const char *text; } cases[] = {
        {1.0, "1"},
        {0.1, "0.1"},
        {1e20, "1e+20"},
        {1e15, "1e+15"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.0 / 3.0, "0.333333333333333"},
        {-2.5, "-2.5"},
        {FromBits(1), "4.94065645841247e-324"},
        {0.0, "+0.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "+Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto &c : cases) EXPECT_EQ(DecText(c.value), c.text) << c.text;
}

// Fractions are cut toward zero. NaN, infinities and values outside the 64-bit range give
// VEX_INTEGER_MIN, which is also the exact result for -2^63, so that result alone does not tell an
// overflow.
TEST(VariantArith, RealToIntegerNeverTraps)
{
    const struct { double value; tTVInteger expected; } cases[] = {
        {-2.7, -2},
        {2.7, 2},
        {-0.0, 0},
        {9223372036854774784.0, 9223372036854774784LL}, // largest double below 2^63
        {-9223372036854775808.0, VEX_INTEGER_MIN},
        {9223372036854775808.0, VEX_INTEGER_MIN},
        {1e30, VEX_INTEGER_MIN},
        {-1e30, VEX_INTEGER_MIN},
        {std::numeric_limits<double>::quiet_NaN(), VEX_INTEGER_MIN},
        {std::numeric_limits<double>::infinity(), VEX_INTEGER_MIN},
        {-std::numeric_limits<double>::infinity(), VEX_INTEGER_MIN},
    };
    for (const auto &c : cases) EXPECT_EQ(VEXRealToInteger(c.value), c.expected) << c.value;
}

TEST(VariantArith, Shifts)
{
    using K = tVEXShiftKind;
    // The count is taken modulo 256. From 64 to 127 all value bits are shifted out, leaving 0, or
    // -1 for an arithmetic shift of a negative value. The rows from 128 up match a shift by the
    // low five bits of the count: 255 gives 31, so 1 becomes 2^31, and 130 gives 2, so -8 becomes
    // -2.
    const struct { tTVInteger value, count; K kind; tTVInteger expected; } cases[] = {
        {1, 0, K::Left, 1},
        {1, 63, K::Left, VEX_INTEGER_MIN},
        {1, 64, K::Left, 0},
        {1, 127, K::Left, 0},
        {1, 128, K::Left, 1},
        {1, 255, K::Left, 2147483648LL},
        {1, 256, K::Left, 1},   // modulo 256
        {1, -1, K::Left, 2147483648LL}, // -1 modulo 256 is 255
        {-8, 1, K::RightArithmetic, -4},
        {-8, 100, K::RightArithmetic, -1},
        {8, 100, K::RightArithmetic, 0},
        {-8, 130, K::RightArithmetic, -2},
        {-8, 1, K::RightZero, 9223372036854775804LL},
        {-8, 64, K::RightZero, 0},
        {VEX_INTEGER_MIN, 63, K::RightZero, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VEXShiftInteger(c.value, c.count, c.kind), c.expected) << c.value << " by " << c.count;
}

TEST(VariantArith, WrappingIntegers)
{
    const tTVInteger max = std::numeric_limits<tTVInteger>::max();
    EXPECT_EQ(VEXWrapAdd(max, 1), VEX_INTEGER_MIN);
    EXPECT_EQ(VEXWrapSubtract(VEX_INTEGER_MIN, 1), max);
    EXPECT_EQ(VEXWrapMultiply(VEX_INTEGER_MIN, -1), VEX_INTEGER_MIN);
    // The product is 2^64 + 2^33 + 1, and dropping 2^64 leaves 0x200000001.
    EXPECT_EQ(VEXWrapMultiply(0x100000001LL, 0x100000001LL), 0x200000001LL);
    EXPECT_EQ(VEXWrapNegate(VEX_INTEGER_MIN), VEX_INTEGER_MIN);
    // The true quotient 2^63 does not fit; the plain C++ division would be undefined here.
    EXPECT_EQ(VEXIntegerDivide(VEX_INTEGER_MIN, -1), VEX_INTEGER_MIN);
    EXPECT_EQ(VEXIntegerModulo(VEX_INTEGER_MIN, -1), 0);
    // Division truncates toward zero and the remainder takes the dividend's sign: -7 = -2 * 3 - 1.
    EXPECT_EQ(VEXIntegerDivide(-7, 3), -2);
    EXPECT_EQ(VEXIntegerModulo(-7, 3), -1);
}

TEST(VariantArith, PointerText)
{
    vex_char buf[VEX_NUMBER_TEXT_MAX];
    vex_size n = VEXPointerToText(reinterpret_cast<void *>(static_cast<std::uintptr_t>(0xABCDEF)), buf);
    // Two digits per pointer byte, zero-padded: with 8-byte pointers, ten zeros precede the six
    // digits.
    std::string expected = "0x" + std::string(sizeof(void *) * 2 - 6, '0') + "ABCDEF";
    EXPECT_EQ(Narrow(buf, n), expected);
}
