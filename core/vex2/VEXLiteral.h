// Scanners for the literals of the script language: numbers, quoted strings, octet literals, regular
// expressions and comments. The lexer calls them with its scan pointer; the number reader is also the
// engine's one reader of numbers in text (string to number conversions, conditional compilation).
//
// Every scanner takes a pointer to a text pointer, reads at the position it points to and leaves it
// behind the last character consumed. The text ends with a NUL. Stepping over a character also steps
// over any run of skip codes (0xFFFF, which the lexer puts in place of the CR of a CR LF pair).
#pragma once

#include "VEXTypes.h"

class tVEXVariant;

// The lexer's placeholder for a removed character: stepped over everywhere, white space when skipped.
constexpr vex_char VEX_SKIP_CODE = 0xFFFF;

// Moves p one character on, then past any skip codes. Never called on the terminating NUL.
inline void VEXStepChar(const vex_char *&p)
{
	++p;
	while (*p == VEX_SKIP_CODE) ++p;
}

// Space, tab, line feed, vertical tab, form feed, carriage return, or a skip code. Decided without the
// locale: no character from 128 on is white space.
inline bool VEXIsSpaceChar(vex_char c)
{
	return c == ' ' || (c >= 9 && c <= 13) || c == VEX_SKIP_CODE;
}

// Digit values; -1 for a character that is no digit of the base.
inline vex_int VEXHexDigitValue(vex_char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}
inline vex_int VEXOctalDigitValue(vex_char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }
inline vex_int VEXDecimalDigitValue(vex_char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }
inline vex_int VEXBinaryDigitValue(vex_char c) { return c == '0' || c == '1' ? c - '0' : -1; }

// Skips white space; whether a character other than the NUL follows.
bool VEXSkipSpace(const vex_char **ptr);

// At "//" or "/*" skips the comment and the white space after it: 1 when the text ends there, 0 when
// text follows. 2 when no comment begins at the pointer (nothing moved). Block comments nest; one that
// reaches the end of the text raises VEXUnclosedComment.
vex_int VEXSkipComment(const vex_char **ptr);

// A number read from text, before it becomes a script value.
struct tVEXNumberValue
{
	bool IsReal = false;
	vex_int64 Integer = 0;
	vex_real Real = 0.0;
};

// Reads an optionally signed number (integer or real) into value. False, raising nothing, when the
// text is no number; the pointer is then left where the reader gave up.
bool VEXScanNumber(tVEXNumberValue &value, const vex_char **ptr);

// The same into a script value (an integer or a real).
bool VEXParseNumber(tVEXVariant &value, const vex_char **ptr);

// Status of VEXScanStringBody: where the piece ended.
enum tVEXStringScanStatus : vex_int {
	VEX_SSS_CLOSED = 1,      // at the closing quote
	VEX_SSS_AMPERSAND = 2,   // at "&" (embeddable mode)
	VEX_SSS_EXPRESSION = 3   // at "${" (embeddable mode)
};

// Reads string characters up to the closing quote (in embeddable mode also up to "&" or "${"); the text
// read becomes the string value. Two literals with the same quote separated only by white space are
// joined. A string that reaches the end of the text raises VEXStringParseError.
vex_int VEXScanStringBody(tVEXVariant &value, const vex_char **ptr, vex_char quote, bool embeddable);

// Reads a quoted string whose quote is the character at *ptr. True, or raises an error.
bool VEXParseString(tVEXVariant &value, const vex_char **ptr);

// Reads an octet literal that begins with "<%" at *ptr.
void VEXParseOctetLiteral(tVEXVariant &value, const vex_char **ptr);

// Reads a regular expression from the character after its opening "/"; the value is the string
// "//" + flags + "/" + pattern.
void VEXParseRegExpLiteral(tVEXVariant &value, const vex_char **ptr);
