// Script colour values and pixel colours. A script colour is 32 bits: below 0x01000000 a plain
// 0x00RRGGBB; with the top bit set (0x80000000 + n) the system colour n; any other value with a
// non-zero top byte a 0x??BBGGRR value whose red and blue are exchanged.
#pragma once

#include "VEXTypes.h"

// The colour as 0x00RRGGBB.
vex_uint32 NYXToActualColor(vex_uint32 color);
// A pixel colour as a script colour: the top byte cleared.
vex_uint32 NYXFromActualColor(vex_uint32 color);
// System colour n (0..24) as 0x00BBGGRR, 0 for any other n.
vex_uint32 NYXGetSystemColor(vex_uint32 n);
