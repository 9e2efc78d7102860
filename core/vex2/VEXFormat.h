// The engine's printf: formats a UTF-16 format text with script values as arguments (the string
// method "sprintf", and plug-ins).
//
// Conversions: "%%"; the integer conversions d i o u x X on 64-bit integers; the real conversions
// e E f g G on doubles; the text conversions s and c on the values' text forms. A directive is
// "%", at most one of the flags "#", "+", "-", an optional "0", a width ("*" or digits) and a
// precision ("." then "*" or digits), then the conversion character. Numbers are written by the engine
// itself, exactly as the C library's printf would in the C locale, whatever the process locale.
//
// Width plus precision of a numeric conversion may not exceed 900. A "*" takes the low 32 bits of the
// next argument's integer value: a negative width means a left-aligned field of its magnitude (which
// is what counts against the limit), a negative precision means no precision, as in printf. Errors are
// eVEXVariantError: VEXInvalidFormatString for a malformed or over-wide directive,
// VEXBadParamCount when the arguments run out, and the string heap's allocation error for a result
// beyond the longest string.
#pragma once

#include "VEXTypes.h"
#include "VEXVariantString.h"

class tVEXVariant;

// A new record holding the formatted text; null when the text is empty or `format` is null. `args`
// points at `count` values, consumed from the first on; their conversion errors pass through.
tVEXVariantString *VEXFormatString(const vex_char *format, vex_uint count, tVEXVariant **args);
