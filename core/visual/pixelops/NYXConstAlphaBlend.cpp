// Constant-opacity blends and opaque copies, portable forms, for the straight, stretched (16.16 position
// along a row), affine (16.16 position in a bitmap) and separate-destination walks.
#include "NYXPixelOpForms.h"

#include <cstdint>

using namespace nNYXPixel;

namespace {
// The three ways of laying one source pixel over the destination at opacity o.
inline vex_uint32 Plain(vex_uint32 d, vex_uint32 s, vex_uint32 o) { return LerpRGB(d, s, o); }
// The OR puts the destination's alpha back over the blend, which relies on LerpRGB adding no bits
// of its own in the top byte.
inline vex_uint32 KeepAlpha(vex_uint32 d, vex_uint32 s, vex_uint32 o) { return LerpRGB(d, s, o) | (d & 0xFF000000); }
// One index reads both tables, so the colour weight and the stored alpha belong to the same pair
// of opacity and destination alpha. The row takes the high byte and the alpha the low one: row 128
// over alpha 64 is entry 128 * 256 + 64 = 32832. A row above 255 would index past the 256 rows.
inline vex_uint32 Straight(vex_uint32 d, vex_uint32 s, vex_uint32 row) {
    vex_uint32 k = row * 256 + Alpha(d);
    return LerpRGB(d, s, NYXSourceShareTable[k]) | (vex_uint32)NYXCombinedAlphaTable[k] << 24;
}
// The source colour is added unscaled; only the destination is faded by the opacity.
inline vex_uint32 Additive(vex_uint32 d, vex_uint32 s, vex_uint32 o) {
    // Both alpha bytes are masked off before the sum so that only colour goes through AddSat4. The
    // source's alpha has no say in the result: the new alpha comes from the opacity and the
    // destination's alpha alone.
    return (AddSat4(s & 0x00FFFFFF, Scale4(d & 0x00FFFFFF, 255 - o)) & 0x00FFFFFF) | AddAlpha(o, Alpha(d)) << 24;
}
// The stretched straight-alpha form counts the source's own alpha, with 255 reaching row 255.
inline vex_uint32 StretchRow(vex_uint32 s, vex_uint32 o) { return (Alpha(s) * (o > 128 ? o + 1 : o)) >> 8; }

// Source pixel i of a stretched walk: position start + i * step with wrap-around, integer part with sign.
struct tStretchWalk {
    const vex_uint32 *Src;
    // Unsigned so that stepping past the range wraps, where signed overflow would be undefined.
    vex_uint32 Pos, Step;
    // The cast back to signed makes the shift round down, so 0xFFFF8000 (-0.5) reads pixel -1, not
    // 0. From 0x8000 with step 0x18000 the positions 0.5, 2.0 and 3.5 read pixels 0, 2 and 3.
    // Nothing is clipped here: the caller must keep every position inside readable memory.
    vex_uint32 Next() {
        vex_uint32 s = Src[(vex_int32)Pos >> 16];
        Pos += Step;
        return s;
    }
};
// Source pixel i of an affine walk: the word at (x, y) of a bitmap of the given pitch in bytes.
struct tLinTransWalk {
    const vex_uint32 *Src;
    vex_uint32 X, Y, DX, DY;
    // Counted in bytes and signed, so a negative pitch walks a bitmap whose rows run upward in
    // memory.
    vex_int Pitch;
    // Finds the pixel without moving, so that the interpolating form can still take neighbours and
    // fractions from the same position. The row offset is multiplied in pointer width, then the
    // column is added in whole pixels: X 0x28000 and Y 0x10000 at pitch 64 give byte 64 + 2 * 4 =
    // 72. The coordinates are not checked against the bitmap.
    const vex_uint32 *At() const {
        return reinterpret_cast<const vex_uint32 *>(reinterpret_cast<const char *>(Src) +
                                                    (std::intptr_t)((vex_int32)Y >> 16) * Pitch) +
               ((vex_int32)X >> 16);
    }
    void Advance() {
        X += DX;
        Y += DY;
    }
    vex_uint32 Next() {
        vex_uint32 s = *At();
        Advance();
        return s;
    }
};
// The walk is taken by value and stepped once per pixel, so the caller's copy does not move. The
// destination is read even for the copy operations, which ignore it. A zero or negative length
// writes nothing.
template <typename Walk, typename Op> void Walked(vex_uint32 *dest, vex_int len, Walk walk, Op op) {
    for (vex_int i = 0; i < len; i++) dest[i] = op(dest[i], walk.Next());
}
tStretchWalk Stretch(const vex_uint32 *src, vex_int start, vex_int step) {
    return {src, (vex_uint32)start, (vex_uint32)step};
}
// The braces fill the fields by position, so their order here must follow the declaration in
// tLinTransWalk.
tLinTransWalk LinTrans(const vex_uint32 *src, vex_int x, vex_int y, vex_int dx, vex_int dy, vex_int pitch) {
    return {src, (vex_uint32)x, (vex_uint32)y, (vex_uint32)dx, (vex_uint32)dy, pitch};
}
} // namespace

void NYXCopyOpaqueImage_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    // The destination is only written: a copy, not a read-modify-write.
    for (vex_int i = 0; i < len; i++) dest[i] = src[i] | 0xFF000000;
}
// The opacity reaches the blend as given; the interpolating forms below pass theirs through Adj
// first.
void NYXConstAlphaBlend_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return Plain(d, s, opa); });
}
void NYXConstAlphaBlend_HDA_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return KeepAlpha(d, s, opa); });
}
// The opacity alone picks the table row, so the source's own alpha is ignored here, unlike in the
// stretched form.
void NYXConstAlphaBlend_d_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return Straight(d, s, opa); });
}
void NYXConstAlphaBlend_a_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return Additive(d, s, opa); });
}

void NYXStretchCopyOpaqueImage_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step) {
    Walked(dest, len, Stretch(src, start, step), [](vex_uint32, vex_uint32 s) { return s | 0xFF000000; });
}
void NYXStretchConstAlphaBlend_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step,
                                 vex_int opa) {
    Walked(dest, len, Stretch(src, start, step), [opa](vex_uint32 d, vex_uint32 s) { return Plain(d, s, opa); });
}
void NYXStretchConstAlphaBlend_HDA_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start,
                                     vex_int step, vex_int opa) {
    Walked(dest, len, Stretch(src, start, step), [opa](vex_uint32 d, vex_uint32 s) { return KeepAlpha(d, s, opa); });
}
// The row is worked out for each pixel from source alpha and opacity. With source alpha 255,
// opacity 255 gives 255 * 256 >> 8 = 255, opacity 129 gives 255 * 130 >> 8 = 129, and opacity 128,
// which is not raised, gives 127.
void NYXStretchConstAlphaBlend_d_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start,
                                   vex_int step, vex_int opa) {
    Walked(dest, len, Stretch(src, start, step),
           [opa](vex_uint32 d, vex_uint32 s) { return Straight(d, s, StretchRow(s, opa)); });
}
void NYXStretchConstAlphaBlend_a_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start,
                                   vex_int step, vex_int opa) {
    Walked(dest, len, Stretch(src, start, step), [opa](vex_uint32 d, vex_uint32 s) { return Additive(d, s, opa); });
}

// Blends along both rows first, then between them, then over the destination. Pixel k + 1 is read
// in both rows even when its weight is 0, so one pixel past the last position must be readable.
void NYXInterpStretchConstAlphaBlend_c(vex_uint32 *dest, vex_int len, const vex_uint32 *upper,
                                       const vex_uint32 *lower, vex_int blend_y, vex_int start, vex_int step,
                                       vex_int opa) {
    const vex_uint32 v = Adj(blend_y), o = Adj(opa);
    vex_uint32 pos = start;
    for (vex_int i = 0; i < len; i++, pos += step) {
        vex_int k = (vex_int32)pos >> 16;
        // The top eight fraction bits, used without Adj: position 0x1C000 gives k = 1 and f = 192,
        // three quarters of the way to pixel 2. Negative positions work too, since k is rounded
        // down and the fraction counts up from it.
        vex_uint32 f = (pos >> 8) & 255;
        vex_uint32 s = Lerp4(Lerp4(upper[k], upper[k + 1], f), Lerp4(lower[k], lower[k + 1], f), v);
        dest[i] = Lerp4(dest[i], s, o);
    }
}

void NYXLinTransCopyOpaqueImage_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int sx, vex_int sy,
                                  vex_int stepx, vex_int stepy, vex_int srcpitch) {
    Walked(dest, len, LinTrans(src, sx, sy, stepx, stepy, srcpitch),
           [](vex_uint32, vex_uint32 s) { return s | 0xFF000000; });
}
void NYXLinTransConstAlphaBlend_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int sx, vex_int sy,
                                  vex_int stepx, vex_int stepy, vex_int srcpitch, vex_int opa) {
    Walked(dest, len, LinTrans(src, sx, sy, stepx, stepy, srcpitch),
           [opa](vex_uint32 d, vex_uint32 s) { return Plain(d, s, opa); });
}
void NYXLinTransConstAlphaBlend_HDA_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int sx, vex_int sy,
                                      vex_int stepx, vex_int stepy, vex_int srcpitch, vex_int opa) {
    Walked(dest, len, LinTrans(src, sx, sy, stepx, stepy, srcpitch),
           [opa](vex_uint32 d, vex_uint32 s) { return KeepAlpha(d, s, opa); });
}
void NYXLinTransConstAlphaBlend_d_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int sx, vex_int sy,
                                    vex_int stepx, vex_int stepy, vex_int srcpitch, vex_int opa) {
    Walked(dest, len, LinTrans(src, sx, sy, stepx, stepy, srcpitch),
           [opa](vex_uint32 d, vex_uint32 s) { return Straight(d, s, opa); });
}
void NYXLinTransConstAlphaBlend_a_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int sx, vex_int sy,
                                    vex_int stepx, vex_int stepy, vex_int srcpitch, vex_int opa) {
    Walked(dest, len, LinTrans(src, sx, sy, stepx, stepy, srcpitch),
           [opa](vex_uint32 d, vex_uint32 s) { return Additive(d, s, opa); });
}

// Reads a two by two block at each position, including the right and lower neighbours when their
// weights are 0, so the caller must keep one more column and row readable.
void NYXInterpLinTransConstAlphaBlend_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int sx,
                                        vex_int sy, vex_int stepx, vex_int stepy, vex_int srcpitch, vex_int opa) {
    const vex_uint32 o = Adj(opa);
    tLinTransWalk walk = LinTrans(src, sx, sy, stepx, stepy, srcpitch);
    for (vex_int i = 0; i < len; i++) {
        const vex_uint32 *p00 = walk.At();
        const vex_uint32 *p01 =
            reinterpret_cast<const vex_uint32 *>(reinterpret_cast<const char *>(p00) + (std::intptr_t)srcpitch);
        // Unlike the stretched form, both fractions go through Adj before they are used as
        // weights.
        vex_uint32 wx = Adj((walk.X >> 8) & 255), wy = Adj((walk.Y >> 8) & 255);
        vex_uint32 s = Lerp4(Lerp4(p00[0], p00[1], wx), Lerp4(p01[0], p01[1], wx), wy);
        dest[i] = Lerp4(dest[i], s, o);
        // Has to come last, as the weights above are taken from the walk's current X and Y.
        walk.Advance();
    }
}

// src1 takes the part the destination plays in the other forms; dest is only written.
void NYXConstAlphaBlend_SD_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, vex_int len,
                             vex_int opa) {
    for (vex_int i = 0; i < len; i++) dest[i] = LerpRGB(src1[i], src2[i], opa);
}
void NYXConstAlphaBlend_SD_a_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, vex_int len,
                               vex_int opa) {
    for (vex_int i = 0; i < len; i++) dest[i] = Lerp4(src1[i], src2[i], opa);
}
void NYXConstAlphaBlend_SD_d_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, vex_int len,
                               vex_int opa) {
    const vex_uint32 o = Adj(opa);
    for (vex_int i = 0; i < len; i++) {
        vex_uint32 a = src1[i], b = src2[i];
        // Each alpha is first scaled by its picture's part of the opacity, and the two index the
        // share table. With o = 64 and alphas 200 and 100, the row is 6400 >> 8 = 25 and the
        // column 38400 >> 8 = 150. As o is at most 256, neither exceeds 255.
        vex_uint32 k = ((Alpha(b) * o) >> 8) * 256 + ((Alpha(a) * (256 - o)) >> 8);
        // The alpha is the weighted mean of the two, not a combined-alpha lookup: the same numbers
        // give (38400 + 6400) >> 8 = 175.
        dest[i] = LerpRGB(a, b, NYXSourceShareTable[k]) | ((Alpha(a) * (256 - o) + Alpha(b) * o) >> 8) << 24;
    }
}
