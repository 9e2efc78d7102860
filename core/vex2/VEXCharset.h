// Small text routines of the script engine, written over UTF-16 units (vex_char), the conversions
// between the system code page and UTF-16 and between UTF-16 and UTF-8, and two processor-level
// utilities (floating-point exception masking, the debugger trap).
//
// The "system code page" is the narrow character set of the process locale: LC_CTYPE is taken from the
// environment once (setlocale(LC_CTYPE, "")) and its codeset (nl_langinfo(CODESET)) is converted with
// iconv. The plain C/POSIX locale, whose codeset is ASCII, is read as UTF-8 (ASCII texts are the same in
// both, and nothing non-ASCII could be converted otherwise). Nothing else of the locale is set, so number
// conversions never depend on it.
#pragma once

#include "VEXTypes.h"

#include <string>

// --- Routines over UTF-16 units ---------------------------------------------------------------------

// Number of units before the terminator.
vex_size VEX_strlen(const vex_char *s);
// Copies the text and its terminator; returns dst.
vex_char *VEX_strcpy(vex_char *dst, const vex_char *src);
// Copies at most n units, stopping at the terminator, and always terminates what was copied (dst needs
// room for n + 1 units); returns dst.
vex_char *VEX_strcpy_maxlen(vex_char *dst, const vex_char *src, vex_size n);
// Compares at most n units by value (no case folding, despite the name); -1, 0 or 1.
vex_int VEX_strnicmp(const vex_char *a, const vex_char *b, vex_size n);
// Compares after folding a-z to A-Z (nothing else is folded); -1, 0 or 1.
vex_int VEX_stricmp(const vex_char *a, const vex_char *b);
// 32-bit integer from decimal text: leading characters 1..32 skipped, an optional "-" (which may be
// followed by such characters too), then digits up to the first non-digit; wraps like 32-bit arithmetic.
vex_int VEX_atoi(const vex_char *text);

// Longest decimal texts, terminator included.
constexpr vex_size VEX_INT_STR_SIZE = 12;
constexpr vex_size VEX_INT64_STR_SIZE = 21;
// Decimal text of a 32-bit integer into buf (room for VEX_INT_STR_SIZE units); returns buf.
vex_char *VEX_int_to_str(vex_int value, vex_char *buf);
// Decimal text of a 64-bit integer into buf (room for VEX_INT64_STR_SIZE units); returns buf.
vex_char *VEX_tTVInt_to_str(vex_int64 value, vex_char *buf);

// --- System code page <-> UTF-16 --------------------------------------------------------------------

// The iconv name of the system code page ("UTF-8" on a usual system).
std::string VEXGetSystemCodePage();
// Takes LC_CTYPE from the environment again and reopens the converters (for a process whose locale
// environment changed, e.g. a test that switches to another charset).
void VEXResetSystemCodePage();

// Converts a NUL-terminated narrow text to UTF-16.
//  - dst null: returns the units the whole text needs (terminator excluded), -1 if a byte sequence is
//    invalid or incomplete in the code page.
//  - dst given, max 0: returns 0.
//  - dst given: when the text and its terminator fit into max units, writes both and returns the units
//    written (terminator excluded). When only the room is short, writes the whole characters that fit
//    into max units, no terminator, and returns their units (one unit too small: all but the last
//    character). An invalid text gives -1, whatever the room.
vex_int VEXConvertNarrowToWide(vex_char *dst, const vex_nchar *src, vex_int max);

// Converts a NUL-terminated UTF-16 text to the system code page; never writes a terminator. Units
// without a narrow form (unpaired surrogates included) become "?".
//  - dst null: returns the bytes the whole text needs; dst given, max 0: returns 0.
//  - dst given: writes the whole characters that fit into max bytes and returns their bytes.
// -1 only when the converter is unusable or the count exceeds the 32-bit range.
vex_int VEXConvertWideToNarrow(vex_nchar *dst, const vex_char *src, vex_int max);

// Converts the first character of a narrow text of len bytes to one unit (dst may be null). Returns the
// bytes that character occupies; 0 for a null or empty text (an empty text writes a NUL unit); -1 when
// the bytes are not a complete valid character (a lead byte without its trail byte, an invalid pair) or
// the character needs two units.
vex_int VEXConvertNarrowCharToWide(vex_char *dst, const vex_nchar *src, vex_int len);

// Converts one unit to the system code page into dst, which has room for 2 bytes (no terminator).
// Returns the bytes written, 0 for a null dst, -1 when the narrow form is longer than 2 bytes. An
// unpaired surrogate or a unit without a narrow form gives "?".
vex_int VEXConvertWideCharToNarrow(vex_nchar *dst, vex_char ch);

// A NUL-terminated narrow copy of a wide text in the system code page, kept while the holder lives.
class tVEXNarrowStringHolder
{
public:
    explicit tVEXNarrowStringHolder(const vex_char *text);
    ~tVEXNarrowStringHolder();
    tVEXNarrowStringHolder(const tVEXNarrowStringHolder &) = delete;
    tVEXNarrowStringHolder &operator=(const tVEXNarrowStringHolder &) = delete;

    const vex_nchar *Get() const { return Buf; }
    operator const vex_nchar *() const { return Buf; }

private:
    const vex_nchar *Buf;
    bool Allocated;
};

// --- UTF-16 <-> UTF-8 -------------------------------------------------------------------------------

// UTF-16 to UTF-8 up to the terminator; a surrogate pair becomes one 4-byte sequence, an unpaired
// surrogate a 3-byte sequence of its own (so that every text round-trips). No terminator is written.
// Returns the bytes; a null out only counts. -1 when the count exceeds the 32-bit range.
vex_int NYXWideCharToUtf8String(const vex_char *in, char *out);
// UTF-8 to UTF-16 up to the NUL byte; a 4-byte sequence becomes a surrogate pair. Overlong forms, 5- and
// 6-byte forms, values above U+10FFFF and stray or missing continuation bytes make the call return -1.
// No terminator is written. Returns the units; a null out only counts (the same count).
vex_int NYXUtf8ToWideCharString(const char *in, vex_char *out);

// --- Processor utilities ----------------------------------------------------------------------------

// Masks every floating-point exception (invalid, denormal, zero divide, overflow, underflow, precision)
// on the calling thread; rounding is left as it is. Cheap when they are masked already.
void VEXMaskFPUExceptions();
// True when a debugger (a tracer) is attached to the process.
bool VEXIsDebuggerAttached();
// Stops in an attached debugger (SIGTRAP); without one it does nothing.
void VEXBreakIntoDebugger();
