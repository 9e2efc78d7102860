// Literal scanners: comments, quoted strings, octet literals and regular expressions, and the number
// reader's script-value form.
#include "VEXLiteral.h"

#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXVariant.h"

#include <new>
#include <string>
#include <vector>

namespace {

[[noreturn]] void ThrowStringParseError()
{
	VEXThrowError(VEXStringParseError);
}

// The character after the one at p (skip codes stepped over), without moving p.
vex_char PeekNext(const vex_char *p)
{
	VEXStepChar(p);
	return *p;
}

// Steps past the character at p; reaching the end of the text is an unclosed literal.
void StepInLiteral(const vex_char *&p)
{
	VEXStepChar(p);
	if (!*p) ThrowStringParseError();
}

// Runs a scanner over *ptr and leaves *ptr where it stopped, also when it raised an error.
template <typename ScanT>
auto ScanAt(const vex_char **ptr, ScanT scan)
{
	const vex_char *p = *ptr;
	try {
		auto result = scan(p);
		*ptr = p;
		return result;
	} catch (...) {
		*ptr = p;
		throw;
	}
}

} // namespace

vex_int VEXSkipComment(const vex_char **ptr)
{
	const vex_char *p = *ptr;
	if (*p != '/') return 2;
	vex_char second = PeekNext(p);
	if (second == '/') {
		while (*p && *p != '\n') VEXStepChar(p);
		if (!*p) {
			*ptr = p;
			return 1;
		}
		VEXStepChar(p);
	} else if (second == '*') {
		VEXStepChar(p);
		VEXStepChar(p);
		if (!*p) {
			*ptr = p;
			VEXThrowError(VEXUnclosedComment);
		}
		// Block comments nest: every "/*" inside needs its own "*/".
		vex_int depth = 0;
		for (;;) {
			if (*p == '/' && PeekNext(p) == '*') {
				depth++;
			} else if (*p == '*' && PeekNext(p) == '/') {
				if (depth == 0) {
					VEXStepChar(p);
					VEXStepChar(p);
					break;
				}
				depth--;
			}
			VEXStepChar(p);
			if (!*p) {
				*ptr = p;
				VEXThrowError(VEXUnclosedComment);
			}
		}
	} else {
		return 2;
	}
	bool more = VEXSkipSpace(&p);
	*ptr = p;
	return more ? 0 : 1;
}

namespace {

// Reads one escape sequence (p on the character after the backslash) and appends its character.
void ScanEscape(std::u16string &text, const vex_char *&p)
{
	vex_char c = *p;
	if (c == 'x' || c == 'X') {
		StepInLiteral(p);
		vex_uint32 code = 0;
		int digits = 0;
		vex_int d;
		while (digits < 4 && (d = VEXHexDigitValue(*p)) >= 0) {
			code = code * 16 + static_cast<vex_uint32>(d);
			digits++;
			VEXStepChar(p);
		}
		// Strings hold no NUL character: like "\0", the code 0 appends nothing, so that the text after
		// it is not lost.
		if (digits && code) text += static_cast<vex_char>(code);
		if (!*p) ThrowStringParseError();
	} else if (c == '0') {
		StepInLiteral(p);
		vex_uint32 code = 0;
		vex_int d;
		while ((d = VEXOctalDigitValue(*p)) >= 0) {
			code = (code * 8 + static_cast<vex_uint32>(d)) & 0xFFFF;
			VEXStepChar(p);
		}
		if (code) text += static_cast<vex_char>(code);
		if (!*p) ThrowStringParseError();
	} else {
		switch (c) {
		case 'a': c = 7; break;
		case 'b': c = 8; break;
		case 'f': c = 12; break;
		case 'n': c = 10; break;
		case 'r': c = 13; break;
		case 't': c = 9; break;
		case 'v': c = 11; break;
		default: break; // the quote, "\", "&", "$", digits 1-9 and the rest stand for themselves
		}
		text += c;
		VEXStepChar(p);
	}
}

// The body of a string literal as text; the status tells where it ended.
vex_int ScanStringBody(std::u16string &text, const vex_char *&p, vex_char quote, bool embeddable)
{
	for (;;) {
		vex_char c = *p;
		if (c == 0) ThrowStringParseError();
		if (c == '\\') {
			StepInLiteral(p);
			ScanEscape(text, p);
		} else if (c == quote) {
			VEXStepChar(p);
			if (!*p) return VEX_SSS_CLOSED;
			// A literal followed (across white space) by another with the same quote continues in it.
			const vex_char *next = p;
			VEXSkipSpace(&next);
			if (*next != quote) return VEX_SSS_CLOSED;
			p = next;
			VEXStepChar(p);
		} else if (embeddable && c == '&') {
			StepInLiteral(p);
			return VEX_SSS_AMPERSAND;
		} else if (embeddable && c == '$' && PeekNext(p) == '{') {
			StepInLiteral(p);
			StepInLiteral(p);
			return VEX_SSS_EXPRESSION;
		} else {
			text += c;
			VEXStepChar(p);
		}
	}
}

} // namespace

vex_int VEXScanStringBody(tVEXVariant &value, const vex_char **ptr, vex_char quote, bool embeddable)
{
	std::u16string text;
	vex_int status = ScanAt(ptr, [&](const vex_char *&p) { return ScanStringBody(text, p, quote, embeddable); });
	value = ttstr(text.c_str());
	return status;
}

bool VEXParseString(tVEXVariant &value, const vex_char **ptr)
{
	const vex_char *p = *ptr;
	vex_char quote = *p;
	VEXStepChar(p);
	*ptr = p;
	VEXScanStringBody(value, ptr, quote, false);
	return true;
}

namespace {

void AppendByte(std::vector<vex_uint8> &bytes, vex_uint32 b)
{
	try {
		bytes.push_back(static_cast<vex_uint8>(b));
	} catch (const std::bad_alloc &) {
		VEXThrowError(VEXInsufficientMem);
	}
}

void ScanOctet(std::vector<vex_uint8> &bytes, const vex_char *&p)
{
	VEXStepChar(p); // "<"
	VEXStepChar(p); // "%"
	bool expectFirst = true;
	vex_uint32 pending = 0;
	while (*p) {
		vex_int r = VEXSkipComment(&p);
		if (r == 1) ThrowStringParseError();
		if (r == 0) continue; // the comment and the white space after it are gone; look again
		vex_char c = *p;
		vex_int d;
		if (c == '%' && PeekNext(p) == '>') {
			VEXStepChar(p);
			VEXStepChar(p);
			if (!expectFirst) AppendByte(bytes, pending);
			return;
		} else if ((d = VEXHexDigitValue(c)) >= 0) {
			if (expectFirst) {
				pending = static_cast<vex_uint32>(d);
				expectFirst = false;
			} else {
				AppendByte(bytes, pending * 16 + static_cast<vex_uint32>(d));
				expectFirst = true;
			}
		} else if (c == ',' && !expectFirst) {
			AppendByte(bytes, pending);
			expectFirst = true;
		}
		VEXStepChar(p);
	}
	ThrowStringParseError();
}

ttstr ScanRegExp(const vex_char *&p)
{
	std::u16string pattern;
	bool escaped = false;
	for (;;) {
		vex_char c = *p;
		if (!c) ThrowStringParseError();
		VEXStepChar(p);
		if (c == '/' && !escaped) break;
		pattern += c;
		escaped = c == '\\' ? !escaped : false;
	}
	std::u16string text = u"//";
	while (*p >= 'a' && *p <= 'z') {
		text += *p;
		VEXStepChar(p);
	}
	text += u'/';
	text += pattern;
	return ttstr(text.c_str());
}

} // namespace

void VEXParseOctetLiteral(tVEXVariant &value, const vex_char **ptr)
{
	std::vector<vex_uint8> bytes = ScanAt(ptr, [](const vex_char *&p) {
		std::vector<vex_uint8> b;
		ScanOctet(b, p);
		return b;
	});
	value = tVEXVariant(bytes.data(), static_cast<vex_uint>(bytes.size()));
}

void VEXParseRegExpLiteral(tVEXVariant &value, const vex_char **ptr)
{
	value = ScanAt(ptr, [](const vex_char *&p) { return ScanRegExp(p); });
}

bool VEXParseNumber(tVEXVariant &value, const vex_char **ptr)
{
	VEXMaskFPUExceptions();
	tVEXNumberValue number;
	if (!VEXScanNumber(number, ptr)) return false;
	if (number.IsReal) value = number.Real;
	else value = number.Integer;
	return true;
}
