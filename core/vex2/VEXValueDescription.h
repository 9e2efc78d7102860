// Descriptions of values: the name of a value's type, a readable description for messages and dumps
// (conversion errors, fault reports, the disassembler), and the value written as a script expression
// (data saved as script text).
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

class tVEXVariant;
enum tVEXVariantType : vex_int32;

// "void", "object", "string", "octet", "int", "real"; "unknown" for any other value.
const vex_char *VEXVariantTypeToTypeString(tVEXVariantType type);

// "(void)", "(object)" + the object's text, "(string)" + the escaped text in double quotes,
// "(octet)<% 0A 1B %>", "(int)5", "(real)1.5". A description longer than maxlen characters is cut to
// maxlen, its last three characters becoming "..." when maxlen is above 2.
ttstr VEXVariantToReadableString(const tVEXVariant &v, vex_int maxlen);

// The value as a script expression: "void", the escaped text in double quotes, "<% 0A 1B %>", the
// decimal integer, or a real in its exact hexadecimal form followed by its decimal form in a comment
// (so that reading it back gives the same bits); empty for an object.
ttstr VEXVariantToExpressionString(const tVEXVariant &v);
