// Literal scanners: strings, octets, regular expressions, comments, and numbers as script values.
#include "VEXLiteral.h"

#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXOctet.h"
#include "VEXVariant.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Texts in the tables are ASCII, with "|" standing for the skip code that the lexer leaves in place of
// the CR of a CR LF pair.
std::u16string U(const char *s)
{
	std::u16string r;
	// Each byte becomes one unit, so text.size() equals the byte length of the table's literal and
	// the Consumed counts can be read off it. Going through unsigned char keeps a byte from 128 on
	// from being sign-extended into a unit such as 0xFF80.
	for (; *s; s++) r += *s == '|' ? char16_t(0xFFFF) : static_cast<char16_t>(static_cast<unsigned char>(*s));
	return r;
}

std::u16string TextOf(const tVEXVariant &v)
{
	// The copy stops at the first NUL, and a null pointer reads as empty text. A stored NUL
	// therefore shows: "'\\0a'" expects "a", but would read back as "" if the escape had put a NUL
	// in front.
	const vex_char *t = v.GetString();
	return t ? std::u16string(t) : std::u16string();
}

// The message of the engine error a scanner raised, or "" when it raised none.
template <typename F>
std::u16string ErrorOf(F f)
{
	// Errors outside eVEX pass through and fail the test. An error whose message is empty would
	// look the same as none.
	try {
		f();
	} catch (const eVEX &e) {
		return e.GetMessage().c_str();
	}
	return u"";
}

// The message of the error a scanner raised on text ("" when it raised none).
template <typename F>
std::u16string ErrorScanning(const char *text, F scan)
{
	// The buffer needs a name of its own because p points into it for the whole scan. What the
	// scanner returns is ignored; only a raised error counts here.
	std::u16string t = U(text);
	const vex_char *p = t.c_str();
	tVEXVariant v;
	return ErrorOf([&] { scan(v, &p); });
}

std::u16string Message(const tVEXMessageHolder &m)
{
	return m.GetMessage();
}

struct tStringCase
{
	const char *Text;      // begins with the opening quote
	const char16_t *Value; // nullptr: VEXStringParseError
	int Consumed;          // -1: the whole text
};

// A hex escape takes up to four digits: "\\x00411" reads 0x0041 as "A" and leaves the "1", while
// "\\xg" has no digit and adds nothing. A leading 0 makes an octal escape: "\\012" is 10, a
// newline, and "\\0200001" is 65537, cut to 1. "\\12" lacks the 0, so it only loses its backslash,
// as "\\q" does.
const tStringCase kStrings[] = {
	{"'abc'", u"abc", -1},
	{"\"a'b\"", u"a'b", -1},
	{"''", u"", -1},
	{"'\\x41'", u"A", -1},
	{"'\\x0041'", u"A", -1},
	{"'\\x00411'", u"A1", -1},
	{"'\\X4g'", u"\x04g", -1},
	{"'\\xg'", u"g", -1},
	{"'\\012'", u"\n", -1},
	{"'\\0'", u"", -1},
	{"'\\0a'", u"a", -1},
	{"'\\0177777'", u"\xFFFF", -1},
	{"'\\0200001'", u"\x0001", -1}, // kept in 16 bits
	{"'\\12'", u"12", -1},
	{"'\\a\\b\\f\\n\\r\\t\\v'", u"\a\b\f\n\r\t\v", -1},
	{"'\\'\\\\\\&\\$\\q'", u"'\\&$q", -1},
	{"'a&b${c}'", u"a&b${c}", -1}, // plain mode: no embedding
	{"'a' 'b'", u"ab", -1},
	{"'a'\n\t 'b' ;", u"ab", 9},
	{"'a' \"b\"", u"a", 3},
	{"'a' // c\n'b'", u"a", 3}, // a comment stops the joining
	{"'a|\nb'", u"a\nb", -1},
	{"'a\n", nullptr, 0},
	{"'abc", nullptr, 0},
	{"'\\", nullptr, 0},
	{"'\\x", nullptr, 0},
	{"'\\x41", nullptr, 0},
	{"'\\0", nullptr, 0},
	{"'\\012", nullptr, 0},
};

TEST(LiteralScanner, Strings)
{
	for (const tStringCase &c : kStrings) {
		SCOPED_TRACE(c.Text);
		// Failing rows check the message alone; where the pointer stops after an error is left
		// open.
		if (!c.Value) {
			EXPECT_EQ(ErrorScanning(c.Text, VEXParseString), Message(VEXStringParseError));
			continue;
		}
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		tVEXVariant v;
		ASSERT_TRUE(VEXParseString(v, &p));
		EXPECT_EQ(v.Type(), VEX_TYPE_STRING);
		EXPECT_EQ(TextOf(v), c.Value);
		// Literals join only over white space and only with the same quote. For "'a'\n\t 'b' ;"
		// that is 9 units, up to the second closing quote. The space before ";" stays unread, so
		// looking for a further literal must not move the pointer when there is none.
		EXPECT_EQ(p - text.c_str(), c.Consumed < 0 ? static_cast<long>(text.size()) : c.Consumed);
	}
}

struct tPieceCase
{
	const char *Text; // after the opening quote
	vex_int Status;
	const char16_t *Value;
	const char *Rest; // what is left unread
};

// The status says what ended the piece, and the marker itself is consumed: "ab&x;'" leaves "x;'"
// and "ab${x}'" leaves "x}'", ready for the expression to be read. A "$" without "{" and the
// escaped forms stay text. Joining still works here, so "a' 'b&x;'" gives "ab" before it stops.
TEST(LiteralScanner, EmbeddablePieces)
{
	const tPieceCase cases[] = {
		{"ab&x;'", VEX_SSS_AMPERSAND, u"ab", "x;'"},
		{"ab${x}'", VEX_SSS_EXPRESSION, u"ab", "x}'"},
		{"a$b'", VEX_SSS_CLOSED, u"a$b", ""},
		{"a' 'b&x;'", VEX_SSS_AMPERSAND, u"ab", "x;'"},
		{"\\&\\${'", VEX_SSS_CLOSED, u"&${", ""},
		{"'", VEX_SSS_CLOSED, u"", ""},
		{"&x", VEX_SSS_AMPERSAND, u"", "x"},
	};
	for (const tPieceCase &c : cases) {
		SCOPED_TRACE(c.Text);
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		tVEXVariant v;
		// The text starts after the opening quote, so the scanner has to be told which quote
		// closes it.
		EXPECT_EQ(VEXScanStringBody(v, &p, u'\'', true), c.Status);
		EXPECT_EQ(TextOf(v), c.Value);
		EXPECT_EQ(std::u16string(p), U(c.Rest));
	}
	// "&" or "${" at the very end of the text leave nothing to read.
	for (const char *t : {"a&", "a${", "a$"})
		EXPECT_EQ(ErrorScanning(t, [](tVEXVariant &v, const vex_char **p) { VEXScanStringBody(v, p, u'\'', true); }),
		          Message(VEXStringParseError))
		    << t;
}

struct tOctetCase
{
	const char *Text;
	std::vector<vex_uint8> Bytes;
	bool Error;
};

// Digits pair up across spaces: "1 2" is the one byte 0x12. A comma or the end of the literal
// closes a half-filled byte, so "1, 2, 3" gives three bytes and "123" gives 0x12 and 0x03. Other
// characters, such as the "g" in "1g2", are passed over. In "<% 12 // %>" the line comment
// swallows the closing mark, hence the error.
TEST(LiteralScanner, Octets)
{
	const tOctetCase cases[] = {
		{"<% 01 02 ff %>", {0x01, 0x02, 0xFF}, false},
		{"<% 1, 2, 3 %>", {0x01, 0x02, 0x03}, false},
		{"<% 1 2 %>", {0x12}, false},
		{"<% 123 %>", {0x12, 0x03}, false},
		{"<%%>", {}, false},
		{"<%,%>", {}, false},
		{"<% AbCd %>", {0xAB, 0xCD}, false},
		{"<% 12 /* 34 */ 56 // 78\n 9a %>", {0x12, 0x56, 0x9A}, false},
		{"<% 1g2 %>", {0x12}, false},
		{"<%|\n 1|\n2 %|>", {0x12}, false},
		{"<% 12", {}, true},
		{"<% 12 %", {}, true},
		{"<% 12 // %>", {}, true},
	};
	for (const tOctetCase &c : cases) {
		SCOPED_TRACE(c.Text);
		if (c.Error) {
			EXPECT_EQ(ErrorScanning(c.Text, VEXParseOctetLiteral), Message(VEXStringParseError));
			continue;
		}
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		tVEXVariant v;
		VEXParseOctetLiteral(v, &p);
		EXPECT_EQ(*p, 0);
		ASSERT_EQ(v.Type(), VEX_TYPE_OCTET);
		const tVEXVariantOctet *o = v.AsOctetNoAddRef();
		std::vector<vex_uint8> bytes;
		// A null octet leaves the vector empty and so matches the {} of "<%%>"; an empty octet may
		// be held either way.
		if (o) bytes.assign(o->GetData(), o->GetData() + o->GetLength());
		EXPECT_EQ(bytes, c.Bytes);
	}
	// Both the comment and the literal are open here; the comment's error is the one raised.
	EXPECT_EQ(ErrorScanning("<% 1 /* 2", VEXParseOctetLiteral), Message(VEXUnclosedComment));
}

// The value is "//", the flags, "/", then the pattern with its backslashes kept: "a\\/b/gi"
// becomes "//gi/a\\/b". A slash inside brackets still ends the pattern, so "[/]/" yields "[" and
// leaves "]/". Capital "G" is no flag and stays unread. Skip codes vanish from the pattern and
// from among the flags, while the line feed stays.
TEST(LiteralScanner, RegularExpressions)
{
	struct { const char *Text; const char16_t *Value; const char *Rest; } cases[] = {
		{"a\\/b/gi", u"//gi/a\\/b", ""},
		{"a\\/b/gi)", u"//gi/a\\/b", ")"},
		{"\\\\/;", u"///\\\\", ";"},
		{"[/]/", u"///[", "]/"},
		{"a/Gi", u"///a", "Gi"},
		{"=b/", u"///=b", ""},
		{"a|\nb/|m", u"//m/a\nb", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.Text);
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		tVEXVariant v;
		VEXParseRegExpLiteral(v, &p);
		EXPECT_EQ(TextOf(v), c.Value);
		EXPECT_EQ(std::u16string(p), U(c.Rest));
	}
	for (const char *t : {"abc", "a\\/", "\\"})
		EXPECT_EQ(ErrorScanning(t, VEXParseRegExpLiteral), Message(VEXStringParseError)) << t;
}

TEST(LiteralScanner, Comments)
{
	struct { const char *Text; vex_int Result; const char *Rest; bool Unclosed; } cases[] = {
		{"// a", 1, "", false},
		{"// a\n  x", 0, "x", false},
		{"// a\n  ", 1, "", false},
		{"/* a */ x", 0, "x", false},
		{"/* a /* b */ c */ x", 0, "x", false},
		{"/* a /* b */ c */", 1, "", false},
		{"/**/x", 0, "x", false},
		{"/* a ", 0, "", true},
		{"/*", 0, "", true},
		{"/* a /* b */ c", 0, "", true},
		{"/* a *|/ x", 0, "x", false},
		{"/ x", 2, "/ x", false},
		{"x", 2, "x", false},
		{"", 2, "", false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.Text);
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		if (c.Unclosed) {
			EXPECT_EQ(ErrorOf([&] { VEXSkipComment(&p); }), Message(VEXUnclosedComment));
			continue;
		}
		EXPECT_EQ(VEXSkipComment(&p), c.Result);
		EXPECT_EQ(std::u16string(p), U(c.Rest));
	}
}

TEST(LiteralScanner, SkipSpace)
{
	std::u16string text = U(" \t|\n\v\f\rx");
	const vex_char *p = text.c_str();
	// True means a character is left to read, false that the text has ended. The skip code in the
	// middle must count as space, or the pointer would stop there instead of at "x".
	EXPECT_TRUE(VEXSkipSpace(&p));
	EXPECT_EQ(*p, u'x');
	text = U("  ");
	// The assignment may have moved the buffer, so the pointer is taken afresh.
	p = text.c_str();
	EXPECT_FALSE(VEXSkipSpace(&p));
	EXPECT_EQ(*p, 0);
	// No character from 128 on is white space, whatever the locale says.
	const vex_char nbsp[] = {0xA0, 0x3000, 0};
	p = nbsp;
	EXPECT_TRUE(VEXSkipSpace(&p));
	EXPECT_EQ(p, nbsp);
}

// "0x1.8p1" is 1.5 times 2, a real even though it is whole, and "017" is octal, 8 + 7 = 15. Spaces
// may follow the sign and the "e". A word may be followed by a digit, as in "true1", but not by a
// letter, as in "trueX".
TEST(LiteralScanner, NumbersAsValues)
{
	struct { const char *Text; tVEXVariantType Type; vex_int64 Integer; vex_real Real; } cases[] = {
		{"0x1.8p1", VEX_TYPE_REAL, 0, 3.0},
		{"017", VEX_TYPE_INTEGER, 15, 0},
		{"- 5", VEX_TYPE_INTEGER, -5, 0},
		{"1e 5", VEX_TYPE_REAL, 0, 100000.0},
		{"true1", VEX_TYPE_INTEGER, 1, 0},
		{"-Infinity", VEX_TYPE_REAL, 0, -std::numeric_limits<vex_real>::infinity()},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.Text);
		std::u16string text = U(c.Text);
		const vex_char *p = text.c_str();
		tVEXVariant v;
		ASSERT_TRUE(VEXParseNumber(v, &p));
		ASSERT_EQ(v.Type(), c.Type);
		// Only the column that fits the type is compared; the other holds a filler 0.
		if (c.Type == VEX_TYPE_REAL) EXPECT_EQ(v.AsReal(), c.Real);
		else EXPECT_EQ(v.AsInteger(), c.Integer);
	}
	std::u16string text = U("trueX");
	const vex_char *p = text.c_str();
	// The preset 42 makes a write by the failed parse visible.
	tVEXVariant v = vex_int64(42);
	EXPECT_FALSE(VEXParseNumber(v, &p));
	EXPECT_EQ(v.AsInteger(), 42); // untouched
}

} // namespace
