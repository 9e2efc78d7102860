// Tables of the format conversions and dithers, built once at start-up by NYXBuildDitherTables and
// read-only afterwards: ordered-dither levels, the 8-bit dither palette and the reciprocal tables.
#pragma once

#include "VEXTypes.h"

// The 4 x 4 ordered-dither threshold matrix (0..15), row then column.
extern const vex_uint8 NYXDitherPattern[4][4];
// Levels for 16-bit words: [copy][pattern row][column][5-bit or 6-bit part][value]; the second copy
// lets a run of four pixels starting at any column read on into the next pattern row.
extern vex_uint8 NYXDitherTable16[2][4][4][2][256];
// Levels for 8-bit palette indices: [red, green, blue][y mod 4][x mod 4][value], green already times 6
// and blue times 42, so that the three parts add up to the index.
extern vex_uint8 NYXDitherTable8[3][4][4][256];
// The 256-colour palette the 8-bit dither indexes: [blue, green, red][index].
extern vex_uint8 NYXDitherPalette[3][256];
extern vex_uint32 NYXReciprocalTable[256];   // 65536 div i; entry 0 is 65536
extern vex_uint16 NYXReciprocalTable16[256]; // min(65536 div i, 32767); entry 0 is 32767

// The dither level of channel value v (0..255) with m steps at threshold t (0..15).
vex_uint8 NYXDitherLevel(vex_int v, vex_int m, vex_int t);
void NYXBuildDitherTables();
