/*
 * Turns script colour values into 0x00RRGGBB pixels and back, resolving system colours through a
 * fixed table.
 */
#include "NYXActualColor.h"

#include <iterator>

vex_uint32 NYXGetSystemColor(vex_uint32 n)
{
    // the fixed classic scheme, 0xRRGGBB, scroll bar (0) to info background (24)
    static const vex_uint32 rgb[] = {
        0xD4D0C8, 0x3A6EA5, 0x0A246A, 0x808080, 0xD4D0C8, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
        0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x0A246A, 0xFFFFFF, 0xD4D0C8, 0x808080, 0x808080,
        0x000000, 0xD4D0C8, 0xFFFFFF, 0x404040, 0xD4D0C8, 0x000000, 0xFFFFE1,
    };
    // n is unsigned, so this one test bounds the index.
    if (n >= std::size(rgb)) return 0;
    const vex_uint32 c = rgb[n];
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

vex_uint32 NYXToActualColor(vex_uint32 color)
{
    if ((color & 0xFF000000) == 0) return color;
    const vex_uint32 c = (color & 0x80000000) ? NYXGetSystemColor(color & 0xFF) : color;
    // For 0x80000001 the table's 0x3A6EA5 arrives as 0xA56E3A, and this second exchange restores
    // it.
    return ((c & 0xFF) << 16) + (c & 0xFF00) + ((c >> 16) & 0xFF);
}

vex_uint32 NYXFromActualColor(vex_uint32 color)
{
    return color & 0xFFFFFF;
}
