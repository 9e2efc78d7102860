// The number reader: text to integer or real, without the locale.
//
// Decimal reals are converted with std::from_chars (correctly rounded, locale-free); radix reals
// (hexadecimal, octal, binary) are assembled bit by bit here; bits beyond the fraction are cut off, not
// rounded, and subnormal results are built (not flushed to 0), so that every double written in the
// hexadecimal text form reads back to the same bits. Integers accumulate in unsigned 64-bit arithmetic and wrap.
#include "VEXLiteral.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

bool VEXSkipSpace(const vex_char **ptr)
{
	const vex_char *p = *ptr;
	while (*p && VEXIsSpaceChar(*p)) VEXStepChar(p);
	*ptr = p;
	return *p != 0;
}

namespace {

using tDigitFunc = vex_int (*)(vex_char);

bool IsWordChar(vex_char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 256 || c == '_';
}

// Takes word at p as a whole word (the next character may be a digit, but no letter, "_" or character
// of 256 or more); p is left unchanged when the word is not there.
bool TakeWord(const vex_char *&p, const char *word)
{
	const vex_char *q = p;
	for (const char *w = word; *w; w++) {
		if (*q != static_cast<vex_char>(*w)) return false;
		VEXStepChar(q);
	}
	if (IsWordChar(*q)) return false;
	p = q;
	return true;
}

// Adds b to a, saturating far beyond any exponent a double can have.
vex_int64 SaturatingAdd(vex_int64 a, vex_int64 b)
{
	constexpr vex_int64 limit = vex_int64(1) << 60;
	vex_int64 r = a + b; // both operands stay within +-2^61, so this cannot overflow
	if (r > limit) return limit;
	if (r < -limit) return -limit;
	return r;
}

// The characters of one number as the collector took them.
struct tCollected
{
	std::string Mantissa;  // digit characters and at most one "."
	std::string Exponent;  // the exponent's digit characters
	bool Dot = false;
	bool ExponentLetter = false;
	bool ExponentNegative = false;
	bool Any = false;      // anything taken at all
	vex_uint64 Integer = 0; // the digits accumulated as an integer, wrapping
};

// Takes digits of the base, one "." (before any exponent letter) and one exponent letter followed by
// optional white space, an optional sign, optional white space and more digits of the same test.
// bits is the bits per digit of a radix number, or 0 for a decimal one.
void Collect(tCollected &c, const vex_char *&p, tDigitFunc digit, vex_char expUpper, vex_char expLower, int bits)
{
	for (;;) {
		vex_char ch = *p;
		vex_int d = digit(ch);
		if (d >= 0) {
			if (c.ExponentLetter) {
				c.Exponent += static_cast<char>(ch);
			} else {
				c.Mantissa += static_cast<char>(ch);
				if (bits) c.Integer = (c.Integer << bits) + static_cast<vex_uint64>(d);
				else c.Integer = c.Integer * 10u + static_cast<vex_uint64>(d);
			}
			c.Any = true;
			VEXStepChar(p);
		} else if (ch == '.' && !c.Dot && !c.ExponentLetter) {
			c.Mantissa += '.';
			c.Dot = true;
			c.Any = true;
			VEXStepChar(p);
		} else if ((ch == expUpper || ch == expLower) && !c.ExponentLetter) {
			c.ExponentLetter = true;
			c.Any = true;
			VEXStepChar(p);
			VEXSkipSpace(&p);
			if (*p == '+' || *p == '-') {
				c.ExponentNegative = *p == '-';
				VEXStepChar(p);
				VEXSkipSpace(&p);
			}
		} else {
			break;
		}
	}
}

// The exponent's digits as a (saturated) signed value; false when a digit is no decimal digit (a
// hexadecimal letter after "p" of a hexadecimal real).
bool DecimalExponent(const tCollected &c, vex_int64 &exponent)
{
	vex_int64 e = 0;
	for (char ch : c.Exponent) {
		vex_int d = VEXDecimalDigitValue(static_cast<unsigned char>(ch));
		if (d < 0) return false;
		if (e < (vex_int64(1) << 59)) e = e * 10 + d;
	}
	exponent = c.ExponentNegative ? -e : e;
	return true;
}

// A decimal real, as the C library's text-to-double conversion reads the collected characters: the
// longest prefix that forms a number; no digit before the exponent gives 0.0.
vex_real DecimalReal(const tCollected &c)
{
	const std::string &m = c.Mantissa;
	size_t firstNonZero = std::string::npos;
	bool anyDigit = false;
	for (size_t i = 0; i < m.size(); i++) {
		if (m[i] == '.') continue;
		anyDigit = true;
		if (m[i] != '0') {
			firstNonZero = i;
			break;
		}
	}
	if (!anyDigit) return 0.0;
	if (firstNonZero == std::string::npos) return 0.0; // only zeros: the exponent cannot matter

	vex_int64 exponent = 0;
	std::string text = m;
	if (!c.Exponent.empty()) {
		DecimalExponent(c, exponent); // decimal digits only here
		text += 'e';
		text += std::to_string(exponent);
	}

	vex_real value = 0.0;
	auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
	if (result.ec == std::errc::result_out_of_range) {
		// Beyond the double range on one side or the other: the decimal position of the first significant
		// digit tells which (the two ranges are hundreds of decades apart).
		size_t dot = m.find('.');
		vex_int64 position;
		if (dot == std::string::npos) position = static_cast<vex_int64>(m.size() - firstNonZero);
		else if (firstNonZero < dot) position = static_cast<vex_int64>(dot - firstNonZero);
		else position = -static_cast<vex_int64>(firstNonZero - dot - 1);
		value = SaturatingAdd(position, exponent) > 0 ? std::numeric_limits<vex_real>::infinity() : 0.0;
	}
	return value;
}

// A radix real (bits per digit 1, 3 or 4); bits beyond the result's unit are cut off.
bool RadixReal(const tCollected &c, tDigitFunc digit, int bits, vex_real &out)
{
	vex_uint64 mantissa = 0; // first significant bit at bit 63
	int placed = 0;          // mantissa bits placed
	vex_int64 e = 0;         // binary exponent of mantissa bit 63
	bool dot = false;

	for (char ch : c.Mantissa) {
		if (ch == '.') {
			dot = true;
			continue;
		}
		vex_int d = digit(static_cast<unsigned char>(ch));
		if (placed == 0) {
			if (d == 0) {
				if (dot) e -= bits;
				continue;
			}
			int n = 0;
			while ((d >> (n + 1)) != 0) n++;
			mantissa = static_cast<vex_uint64>(d) << (63 - n);
			placed = n + 1;
			e = dot ? e - (bits - n) : n;
		} else {
			if (placed + bits < 64) {
				mantissa |= static_cast<vex_uint64>(d) << (64 - placed - bits);
				placed += bits;
			}
			if (!dot) e += bits;
		}
	}

	vex_int64 exponent = 0;
	if (!DecimalExponent(c, exponent)) return false;

	if (mantissa == 0) {
		out = 0.0;
		return true;
	}
	e = SaturatingAdd(e, exponent);
	if (e > 1023) {
		out = std::numeric_limits<vex_real>::infinity();
		return true;
	}
	if (e < -1074) { // below the smallest subnormal
		out = 0.0;
		return true;
	}

	// Keep the bits down to the result's unit q: 53 significant bits for a normal number, fewer for a
	// subnormal one (unit 2^-1074). s is the number of mantissa bits below the unit (11 to 63).
	vex_int64 q = e - 52 < -1074 ? -1074 : e - 52;
	int s = static_cast<int>(q - (e - 63));
	vex_uint64 kept = mantissa >> s;
	out = std::ldexp(static_cast<vex_real>(kept), static_cast<int>(q));
	return true;
}

bool ScanUnsigned(tVEXNumberValue &value, const vex_char *&p)
{
	if (TakeWord(p, "true")) {
		value = {false, 1, 0.0};
		return true;
	}
	if (TakeWord(p, "false")) {
		value = {false, 0, 0.0};
		return true;
	}
	if (TakeWord(p, "NaN")) {
		value = {true, 0, std::numeric_limits<vex_real>::quiet_NaN()};
		return true;
	}
	if (TakeWord(p, "Infinity")) {
		value = {true, 0, std::numeric_limits<vex_real>::infinity()};
		return true;
	}

	tDigitFunc digit = VEXDecimalDigitValue;
	int bits = 0;
	if (*p == '0') {
		const vex_char *zero = p;
		VEXStepChar(p);
		vex_char ch = *p;
		if (ch == 0) {
			value = {false, 0, 0.0};
			return true;
		}
		if (ch == 'B' || ch == 'b' || ch == 'X' || ch == 'x') {
			VEXStepChar(p);
			if (*p == 0) return false;
			bits = ch == 'B' || ch == 'b' ? 1 : 4;
			digit = bits == 1 ? VEXBinaryDigitValue : VEXHexDigitValue;
		} else if (ch == 'P' || ch == 'p') {
			return false;
		} else {
			p = zero;
			if (ch != '.' && ch != 'E' && ch != 'e') {
				bits = 3;
				digit = VEXOctalDigitValue;
			}
		}
	}

	tCollected c;
	if (bits) Collect(c, p, digit, 'P', 'p', bits);
	else Collect(c, p, digit, 'E', 'e', 0);
	if (!c.Any) return false;

	if (!c.Dot && !c.ExponentLetter) {
		value = {false, static_cast<vex_int64>(c.Integer), 0.0};
		return true;
	}
	vex_real real;
	if (bits) {
		if (!RadixReal(c, digit, bits, real)) return false;
	} else {
		real = DecimalReal(c);
	}
	value = {true, 0, real};
	return true;
}

} // namespace

bool VEXScanNumber(tVEXNumberValue &value, const vex_char **ptr)
{
	const vex_char *p = *ptr;
	bool negative = false;
	if (*p == '+' || *p == '-') {
		negative = *p == '-';
		VEXStepChar(p);
		if (!VEXSkipSpace(&p)) {
			*ptr = p;
			return false;
		}
	}
	bool ok = ScanUnsigned(value, p);
	*ptr = p;
	if (!ok) return false;
	if (negative) {
		if (value.IsReal) value.Real = -value.Real;
		else value.Integer = static_cast<vex_int64>(0u - static_cast<vex_uint64>(value.Integer));
	}
	return true;
}
