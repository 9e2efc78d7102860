// The number reader: grammar, value, type and where it stops.
#include "VEXLiteral.h"
#include "VEXVariantArith.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

// Widens a narrow test string to the 16-bit units the reader takes, one unit per byte. The step
// through unsigned char keeps a byte above 0x7F from being sign-extended: 0x80 becomes 0x0080, not
// 0xFF80. Copying ends at the first zero, so text with special units such as 0xFFFF has to be
// built as an array instead.
std::u16string U(const char *s)
{
	std::u16string r;
	for (; *s; s++) r += static_cast<char16_t>(static_cast<unsigned char>(*s));
	return r;
}

// One row of the table. Ok decides whether the other fields matter at all, and IsReal picks which
// of Integer and Real is compared; the unused one is just filled with 0.
struct tNumberCase
{
	const char *Text;
	bool Ok;
	bool IsReal;
	int64_t Integer;
	double Real;
	int Consumed; // characters consumed on success; -1: all of them
};

// Expected where a literal exceeds the double range. Infinity has one bit pattern per sign, so it
// can go through the same bitwise comparison as finite values.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Integers wrap modulo 2^64: 18446744073709551617 is 2^64 + 1 and gives 1, and seventeen
// hexadecimal digits 1FF...F keep their low 64 bits, which is -1. A digit outside the radix ends
// the number instead of failing it, so "09" is 0 with one character consumed. Fractions count in
// the radix of the prefix: "01.4" is 1 + 4/8 = 1.5 and "0x0.1p0" is 1/16 = 0.0625. An exponent
// without digits counts as zero, so "1e" is 1.0 with both characters consumed.
const tNumberCase kCases[] = {
	// integers of every radix
	{"0", true, false, 0, 0, 1},
	{"17", true, false, 17, 0, 2},
	{"017", true, false, 15, 0, 3},
	{"09", true, false, 0, 0, 1},
	{"0x10", true, false, 16, 0, 4},
	{"0XfF", true, false, 255, 0, 4},
	{"0b101", true, false, 5, 0, 5},
	{"0B1012", true, false, 5, 0, 5},
	{"9223372036854775807", true, false, INT64_MAX, 0, 19},
	{"9223372036854775808", true, false, INT64_MIN, 0, 19},
	{"18446744073709551617", true, false, 1, 0, 20},
	{"0x1FFFFFFFFFFFFFFFF", true, false, -1, 0, 19},
	{"-9223372036854775808", true, false, INT64_MIN, 0, 20},
	{"12abc", true, false, 12, 0, 2},
	// words
	{"true", true, false, 1, 0, 4},
	{"true1", true, false, 1, 0, 4},
	{"false", true, false, 0, 0, 5},
	{"trueX", false, false, 0, 0, 0},
	{"true_", false, false, 0, 0, 0},
	{"Infinity", true, true, 0, kInf, 8},
	{"-Infinity", true, true, 0, -kInf, 9},
	{"Infinity+", true, true, 0, kInf, 8},
	// signs
	{"- 5", true, false, -5, 0, 3},
	{"+ \t7", true, false, 7, 0, 4},
	{"-", false, false, 0, 0, 0},
	{"-  ", false, false, 0, 0, 0},
	{"+x", false, false, 0, 0, 0},
	{"-0x10", true, false, -16, 0, 5},
	// decimal reals
	{"1.5", true, true, 0, 1.5, 3},
	{"1.e3", true, true, 0, 1000.0, 4},
	{"1e", true, true, 0, 1.0, 2},
	{"1e 5", true, true, 0, 100000.0, 4},
	{"1e - 2", true, true, 0, 0.01, 6},
	{"1..2", true, true, 0, 1.0, 2},
	{"1.2.3", true, true, 0, 1.2, 3},
	{"1e5.3", true, true, 0, 100000.0, 3},
	{".5", true, true, 0, 0.5, 2},
	{".", true, true, 0, 0.0, 1},
	{"e5", true, true, 0, 0.0, 2},
	{"E+", true, true, 0, 0.0, 2},
	{"0.1", true, true, 0, 0.1, 3},
	{"0e5", true, true, 0, 0.0, 3},
	{"1e400", true, true, 0, kInf, 5},
	{"1e-400", true, true, 0, 0.0, 6},
	{"1e99999999999999999999999", true, true, 0, kInf, 25},
	{"0.0000000000000000000000000001e99999999999999999999", true, true, 0, kInf, 51},
	{"1.7976931348623157e308", true, true, 0, 1.7976931348623157e308, 22},
	{"4.9406564584124654e-324", true, true, 0, 0x1p-1074, 23},
	{"-2.5", true, true, 0, -2.5, 4},
	{"123456789012345678901234567890", true, false, static_cast<int64_t>(0xC373E0EE4E3F0AD2ull), 0, 30},
	{"123456789012345678901234567890.", true, true, 0, 123456789012345678901234567890.0, 31},
	// radix reals
	{"0x1.8p1", true, true, 0, 3.0, 7},
	{"0x0.1p0", true, true, 0, 0.0625, 7},
	{"0x.8", true, true, 0, 0.5, 4},
	{"0x10.0", true, true, 0, 16.0, 6},
	{"0x1p-1", true, true, 0, 0.5, 6},
	{"0x1p - 1", true, true, 0, 0.5, 8},
	{"0x1P+10", true, true, 0, 1024.0, 7},
	{"01.4", true, true, 0, 1.5, 4},
	{"0b1.1", true, true, 0, 1.5, 5},
	{"0b1p10", true, true, 0, 1024.0, 6}, // exponent digits are taken as binary digits, read in decimal
	{"0b1p2", true, true, 0, 1.0, 4},
	{"0x0p5", true, true, 0, 0.0, 5},
	{"0x.", true, true, 0, 0.0, 3},
	{"0x1.fffffffffffffp1023", true, true, 0, 0x1.fffffffffffffp1023, 22},
	{"0x1p1024", true, true, 0, kInf, 8},
	{"0x1p-1022", true, true, 0, 0x1p-1022, 9},
	{"0x0.0000000000001p-1022", true, true, 0, 0x1p-1074, 23},
	{"0x1p-1074", true, true, 0, 0x1p-1074, 9},
	{"0x1.8p-1074", true, true, 0, 0x1p-1074, 11}, // bits below the smallest subnormal are cut off
	{"0x1.8p-1073", true, true, 0, 0x1.8p-1073, 11},
	{"0x1p-1075", true, true, 0, 0.0, 9},
	{"0x1.fffffp-1075", true, true, 0, 0.0, 15},
	{"0x1.00000000000008p0", true, true, 0, 1.0, 20},            // cut off, not rounded
	{"0x1.00000000000018p0", true, true, 0, 1.0 + 0x1p-52, 20},
	{"0x1.fffffffffffffffp0", true, true, 0, 0x1.fffffffffffffp0, 21},
	{"0x1.fffffffffffff8p1023", true, true, 0, 0x1.fffffffffffffp1023, 23},
	{"0x1p99999999999999999999999", true, true, 0, kInf, 27},
	{"0x.00000000000000000000000000000000000001p152", true, true, 0, 1.0, -1},
	// no numbers
	{"0x", false, false, 0, 0, 0},
	{"0xg", false, false, 0, 0, 0},
	{"0b2", false, false, 0, 0, 0},
	{"0p1", false, false, 0, 0, 0},
	{"0P1", false, false, 0, 0, 0},
	{"x", false, false, 0, 0, 0},
	{"", false, false, 0, 0, 0},
	{"0x1p1f", false, false, 0, 0, 0}, // a hexadecimal letter in the exponent
};

TEST(NumberReader, TableOfCases)
{
	for (const tNumberCase &c : kCases) {
		// Adds the row's text to each failure below, since the assertions themselves do not name
		// the row.
		SCOPED_TRACE(c.Text);
		// The string must stay alive as long as p, which points into its buffer.
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		tVEXNumberValue v;
		// p is both input and output: on success the reader leaves it on the first unit it did not
		// consume.
		bool ok = VEXScanNumber(v, &p);
		ASSERT_EQ(ok, c.Ok);
		// For rejected text the table makes no promise about the value or the position, so neither
		// is checked.
		if (!ok) continue;
		EXPECT_EQ(v.IsReal, c.IsReal);
		// Comparing bits tells -0.0 from 0.0, which compare equal as doubles, and allows no
		// rounding tolerance.
		if (c.IsReal) EXPECT_EQ(std::bit_cast<uint64_t>(v.Real), std::bit_cast<uint64_t>(c.Real)) << v.Real;
		else EXPECT_EQ(v.Integer, c.Integer);
		// The pointer difference counts 16-bit units, not bytes, and so matches the character
		// counts in the table.
		EXPECT_EQ(p - text.c_str(), c.Consumed < 0 ? static_cast<int>(text.size()) : c.Consumed);
	}
}

TEST(NumberReader, NaNAndSignedZero)
{
	// These cases need exact bits: NaN is unequal even to itself, and 0x8000000000000000 is the
	// sign bit alone, so a minus must survive on a zero in both the decimal and the hexadecimal
	// form.
	struct { const char *Text; uint64_t Bits; } cases[] = {
		{"NaN", 0x7FF8000000000000ull},
		{"-0.0", 0x8000000000000000ull},
		{"-0x0p0", 0x8000000000000000ull},
		{"0.0", 0},
	};
	for (auto &c : cases) {
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		tVEXNumberValue v;
		ASSERT_TRUE(VEXScanNumber(v, &p)) << c.Text;
		EXPECT_TRUE(v.IsReal);
		EXPECT_EQ(std::bit_cast<uint64_t>(v.Real), c.Bits) << c.Text;
	}
}

TEST(NumberReader, SkipCodesAreSteppedOver)
{
	// Without the 0xFFFF units this reads 12.5e1, which is 125. They sit inside the integer part,
	// right after the point and right after the exponent letter, so each stage of the reader has
	// to step over them.
	const vex_char text[] = {'1', 0xFFFF, '2', '.', 0xFFFF, 0xFFFF, '5', 'e', 0xFFFF, '1', ';', 0};
	const vex_char *p = text;
	tVEXNumberValue v;
	ASSERT_TRUE(VEXScanNumber(v, &p));
	EXPECT_TRUE(v.IsReal);
	EXPECT_EQ(v.Real, 125.0);
	EXPECT_EQ(*p, u';');

	// Word matching has to step over the code as well: the remaining letters spell true, which is
	// the integer 1.
	const vex_char word[] = {'t', 0xFFFF, 'r', 'u', 'e', 0};
	p = word;
	ASSERT_TRUE(VEXScanNumber(v, &p));
	EXPECT_EQ(v.Integer, 1);
	EXPECT_EQ(*p, 0);
}

// Decimal reals at the exact midpoints between neighbouring doubles: only a correctly rounded reader
// gets both sides right.
TEST(NumberReader, DecimalRoundingAtMidpoints)
{
	// The first number is 2^53 + 1, halfway between the doubles 2^53 and 2^53 + 2, so the tie goes
	// to the even one below; a single 1 far down the fraction tips it upwards. The long pair does
	// the same at 2^-1075, half the smallest subnormal: the exact tie gives zero, and raising the
	// last digit from 5 to 6 gives 2^-1074. A reader that drops late digits fails the second of
	// each pair.
	struct { const char *Text; double Value; } cases[] = {
		{"9007199254740993.0", 9007199254740992.0}, // tie, even
		{"9007199254740993.0000000000000000000000001", 9007199254740994.0},
		{"2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125e-324", 0.0},
		{"2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328126e-324", 0x1p-1074},
	};
	for (auto &c : cases) {
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		tVEXNumberValue v;
		ASSERT_TRUE(VEXScanNumber(v, &p));
		EXPECT_EQ(std::bit_cast<uint64_t>(v.Real), std::bit_cast<uint64_t>(c.Value)) << c.Text;
	}
}

// Random doubles of every class (normals, subnormals, zeros, infinities, NaN) written by the engine's
// hexadecimal and decimal real writers read back bit for bit (NaN as NaN); the hexadecimal form keeps
// every bit, the decimal one with 17 significant digits does too.
TEST(NumberReader, RoundTripOfRandomDoubles)
{
	// The fixed seed makes each run test the same numbers, so a failure can be repeated.
	std::mt19937_64 rng(12345);
	vex_char buf[VEX_NUMBER_TEXT_MAX];
	// The longest text of the format below has 24 characters: sign, digit, point, 16 digits, e,
	// sign and a three-digit exponent.
	char dec[64];
	for (int i = 0; i < 200000; i++) {
		uint64_t bits = rng();
		// Purely random bits rarely hit the special classes, so four of five rounds force one; the
		// default round keeps the raw pattern, mostly a normal number.
		switch (i % 5) {
		case 1: bits &= 0x800FFFFFFFFFFFFFull; break;                                             // subnormals
		// Exponent fields 0, 1 and 2 straddle the border between subnormal and normal numbers.
		case 2: bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t(rng() % 3) << 52); break;      // near the bottom
		// Setting all exponent bits gives a NaN unless the mantissa is zero; half the time the
		// second mask clears the mantissa, which leaves an infinity of either sign.
		case 3: bits |= 0x7FF0000000000000ull; if (rng() & 1) bits &= 0xFFF0000000000000ull; break; // NaN, infinity
		// The mask on the right is built first, so the sign survives, and the lowest bit survives
		// in half of the rounds.
		case 4: bits &= 0x8000000000000000ull | (rng() & 1); break;                              // zeros, 2^-1074
		default: break;
		}
		double d = std::bit_cast<double>(bits);
		VEXRealToHexText(d, buf);
		const vex_char *p = buf;
		tVEXNumberValue v;
		ASSERT_TRUE(VEXScanNumber(v, &p));
		ASSERT_EQ(*p, 0);
		ASSERT_TRUE(v.IsReal);
		// A NaN's payload and sign need not survive the text, so the bit comparison is skipped,
		// and so is the decimal pass.
		if (std::isnan(d)) {
			ASSERT_TRUE(std::isnan(v.Real));
			continue;
		}
		ASSERT_EQ(std::bit_cast<uint64_t>(v.Real), bits) << std::u16string(buf).size();

		// printf writes an infinity as "inf", which is not the word the reader knows.
		if (std::isinf(d)) continue;
		// One digit before the point and 16 after it make 17 significant digits, enough to
		// identify any double. The point and exponent also make the reader return a real for whole
		// values.
		std::snprintf(dec, sizeof dec, "%.16e", d);
		std::u16string text = U(dec);
		p = text.c_str();
		ASSERT_TRUE(VEXScanNumber(v, &p)) << dec;
		ASSERT_EQ(std::bit_cast<uint64_t>(v.Real), bits) << dec;
	}
}

// Each helper answers -1 for a non-digit, so callers must test for that before using the value.
// The rejected characters include the first one past each radix, such as 8 for octal and 2 for
// binary.
TEST(NumberReader, DigitValues)
{
	EXPECT_EQ(VEXHexDigitValue(u'0'), 0);
	EXPECT_EQ(VEXHexDigitValue(u'f'), 15);
	EXPECT_EQ(VEXHexDigitValue(u'F'), 15);
	EXPECT_EQ(VEXHexDigitValue(u'g'), -1);
	EXPECT_EQ(VEXHexDigitValue(0xFF10), -1); // full-width digits are no digits
	EXPECT_EQ(VEXOctalDigitValue(u'7'), 7);
	EXPECT_EQ(VEXOctalDigitValue(u'8'), -1);
	EXPECT_EQ(VEXDecimalDigitValue(u'9'), 9);
	EXPECT_EQ(VEXDecimalDigitValue(u'a'), -1);
	EXPECT_EQ(VEXBinaryDigitValue(u'1'), 1);
	EXPECT_EQ(VEXBinaryDigitValue(u'2'), -1);
}

} // namespace
