// Stretched (one source row at a 16.16 position) and affine (a 16.16 line through a bitmap) copies and
// blends, nearest and bilinear, and the row-doubling averages: portable forms.
#include "NYXWalk.h"

using namespace nNYXPixel;
using namespace nNYXWalk;

namespace {
// The three colour bytes of a pixel; the complement selects the alpha byte in bits 24 to 31.
constexpr vex_uint32 ColourBits = 0x00FFFFFF;
// Takes colour from the result and the alpha byte from the destination: 0x11223344 over 0x80AABBCC
// gives 0x80223344. The _HDA operations wrap their blend in this.
inline vex_uint32 KeepAlpha(vex_uint32 result, vex_uint32 d) { return (result & ColourBits) | (d & ~ColourBits); }
// The shift drops the fraction, so the full value survives only at o = 256: alpha 255 with o = 255
// gives 65025 >> 8 = 254.
inline vex_uint32 Faded(vex_uint32 s, vex_uint32 o) { return (Alpha(s) * o) >> 8; }
// Onto a straight-alpha destination through the share and combined-alpha tables at row `row`.
inline vex_uint32 OverStraight(vex_uint32 d, vex_uint32 s, vex_uint32 row) {
    // The source weight picks the row and the destination alpha the column, so row 128 with
    // destination alpha 64 reads entry 32832. Both tables share this index; the row must stay in
    // 0..255.
    vex_uint32 k = row * 256 + Alpha(d);
    // The alpha is ORed in, which needs LerpRGB to leave the top byte clear.
    return LerpRGB(d, s, NYXSourceShareTable[k]) | (vex_uint32)NYXCombinedAlphaTable[k] << 24;
}
// Onto an additive-alpha destination, the source colour weighted by a.
inline vex_uint32 OverAdditive(vex_uint32 d, vex_uint32 s, vex_uint32 a) {
    // Both colours are masked before scaling, so the alpha byte is empty when the separately
    // combined alpha is ORed in. The weights add up to 255 (a = 128 leaves the destination 127),
    // and a above 255 would wrap the unsigned 255 - a.
    return AddSat4(Scale4(s & ColourBits, a), Scale4(d & ColourBits, 255 - a)) | AddAlpha(a, Alpha(d)) << 24;
}
// A premultiplied source added over the destination faded by its transparency; the alpha is the source's.
inline vex_uint32 AddOver(vex_uint32 d, vex_uint32 s) { return AddSat4(Scale4(d & ColourBits, 255 - Alpha(s)), s); }
// Same colour as AddOver, but the alpha it carried over from the source is replaced by one
// combined from both pixels.
inline vex_uint32 AddOverAdditive(vex_uint32 d, vex_uint32 s) {
    return (AddOver(d, s) & ColourBits) | AddAlpha(Alpha(s), Alpha(d)) << 24;
}

// Bilinear samples: along a row the horizontal weight is the fraction itself, through a bitmap both
// weights are widened so that a fraction of 255 takes the far pixel whole.
inline vex_uint32 RowSample(const vex_uint32 *upper, const vex_uint32 *lower, vex_uint32 pos, vex_uint32 v) {
    // Pixels k and k + 1 are read from both rows even when the fraction is 0, so the pixel to the
    // right of the last position must be readable too.
    std::ptrdiff_t k = Whole(pos);
    vex_uint32 f = Fraction(pos);
    return Lerp4(Lerp4(upper[k], upper[k + 1], f), Lerp4(lower[k], lower[k + 1], f), v);
}
// Blends the 2 by 2 block whose upper left pixel is the walk's current one, first across each row
// and then between the rows. The walk is not moved here; LineInterp advances it.
inline vex_uint32 LineSample(const tLineWalk &walk) {
    const vex_uint32 *p0 = walk.At(), *p1 = walk.Below(p0);
    // The vector tLineSampler widens only the y fraction, so the two forms do not weight x by the
    // same formula.
    vex_uint32 wx = Adj(Fraction(walk.X)), wy = Adj(Fraction(walk.Y));
    return Lerp4(Lerp4(p0[0], p0[1], wx), Lerp4(p1[0], p1[1], wx), wy);
}
// Shared loop of the stretched bilinear forms. The op gets the current destination pixel and the
// sample, and its result is stored whole, alpha included.
template <typename Op>
void RowInterp(vex_uint32 *dest, vex_int len, const vex_uint32 *upper, const vex_uint32 *lower, vex_int blend_y,
               vex_int start, vex_int step, Op op) {
    const vex_uint32 v = Adj(blend_y);
    // Unsigned, so a negative step works by wrapping: 0x20000 plus a step of -0x8000 gives
    // 0x18000, which is pixel 1 with fraction 128, halfway to pixel 2.
    vex_uint32 pos = start;
    for (vex_int i = 0; i < len; i++, pos += step) dest[i] = op(dest[i], RowSample(upper, lower, pos, v));
}
// The affine counterpart of RowInterp. The walk is taken by value, so its position is private to
// this run.
template <typename Op> void LineInterp(vex_uint32 *dest, vex_int len, tLineWalk walk, Op op) {
    for (vex_int i = 0; i < len; i++, walk.Advance()) dest[i] = op(dest[i], LineSample(walk));
}
} // namespace

// Every nearest-pixel operation exists for both walks: X(suffix, expression of d, s and o).
#define NYX_NEAREST_OPS(X, XO)                                                                             \
    X(Copy, s)                                                                                             \
    X(ColorCopy, KeepAlpha(s, d))                                                                          \
    X(AlphaBlend, LerpRGB(d, s, Alpha(s)))                                                                 \
    X(AlphaBlend_HDA, KeepAlpha(LerpRGB(d, s, Alpha(s)), d))                                               \
    XO(AlphaBlend_o, LerpRGB(d, s, Faded(s, o)))                                                           \
    XO(AlphaBlend_HDA_o, KeepAlpha(LerpRGB(d, s, Faded(s, o)), d))                                         \
    X(AlphaBlend_d, OverStraight(d, s, Alpha(s)))                                                          \
    XO(AlphaBlend_do, OverStraight(d, s, Faded(s, o)))                                                     \
    X(AlphaBlend_a, OverAdditive(d, s, Alpha(s)))                                                          \
    XO(AlphaBlend_ao, OverAdditive(d, s, Faded(s, o)))                                                     \
    X(AdditiveAlphaBlend, AddOver(d, s))                                                                   \
    X(AdditiveAlphaBlend_HDA, KeepAlpha(AddOver(d, s), d))                                                 \
    XO(AdditiveAlphaBlend_o, AddOver(d, Scale4(s, o)))                                                     \
    XO(AdditiveAlphaBlend_HDA_o, KeepAlpha(AddOver(d, Scale4(s, o)), d))                                   \
    X(AdditiveAlphaBlend_a, AddOverAdditive(d, s))                                                         \
    XO(AdditiveAlphaBlend_ao, AddOverAdditive(d, Scale4(s, o)))

// Defines the stretched and the affine function of one operation, which differ only in the walk
// handed to NearestWalk. The expression is pasted into a lambda, so it must use the parameter
// names d and s; commas inside its parentheses do not split the macro argument.
#define NYX_NEAREST(name, expr)                                                                            \
    void NYXStretch##name##_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step) { \
        NearestWalk(dest, len, tRowWalk(src, start, step), [](vex_uint32 d, vex_uint32 s) { return expr; });     \
    }                                                                                                      \
    void NYXLinTrans##name##_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x, vex_int y,      \
                               vex_int dx, vex_int dy, vex_int pitch) {                                    \
        NearestWalk(dest, len, tLineWalk(src, x, y, dx, dy, pitch),                                        \
                    [](vex_uint32 d, vex_uint32 s) { return expr; });                                      \
    }
// As NYX_NEAREST, with the opacity captured as o. It is used as given, not widened by Adj.
#define NYX_NEAREST_O(name, expr)                                                                          \
    void NYXStretch##name##_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step, \
                              vex_int opa) {                                                               \
        const vex_uint32 o = opa;                                                                          \
        NearestWalk(dest, len, tRowWalk(src, start, step), [o](vex_uint32 d, vex_uint32 s) { return expr; });    \
    }                                                                                                      \
    void NYXLinTrans##name##_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x, vex_int y,      \
                               vex_int dx, vex_int dy, vex_int pitch, vex_int opa) {                       \
        const vex_uint32 o = opa;                                                                          \
        NearestWalk(dest, len, tLineWalk(src, x, y, dx, dy, pitch),                                        \
                    [o](vex_uint32 d, vex_uint32 s) { return expr; });                                     \
    }
// Expands to 32 functions: nine operations without opacity and seven with it, each for both walks.
NYX_NEAREST_OPS(NYX_NEAREST, NYX_NEAREST_O)
#undef NYX_NEAREST
#undef NYX_NEAREST_O

void NYXInterpStretchCopy_c(vex_uint32 *dest, vex_int len, const vex_uint32 *upper, const vex_uint32 *lower,
                            vex_int blend_y, vex_int start, vex_int step) {
    // The destination pixel is ignored, so the sample's interpolated alpha is copied along with
    // its colour.
    RowInterp(dest, len, upper, lower, blend_y, start, step, [](vex_uint32, vex_uint32 s) { return s; });
}
void NYXInterpStretchAdditiveAlphaBlend_c(vex_uint32 *dest, vex_int len, const vex_uint32 *upper,
                                          const vex_uint32 *lower, vex_int blend_y, vex_int start, vex_int step) {
    // Colour and alpha are interpolated together before blending, so the alpha that fades the
    // destination belongs to the sample, not to any single source pixel.
    RowInterp(dest, len, upper, lower, blend_y, start, step, AddOver);
}
void NYXInterpStretchAdditiveAlphaBlend_o_c(vex_uint32 *dest, vex_int len, const vex_uint32 *upper,
                                            const vex_uint32 *lower, vex_int blend_y, vex_int start, vex_int step,
                                            vex_int opa) {
    // The opacity is used as given: 255 scales the sample by 255/256.
    const vex_uint32 o = opa;
    // The whole sample is scaled, alpha included, so a weaker opacity also fades the destination
    // less. The _mmx form of this operation widens the opacity first, so the two differ at 255.
    RowInterp(dest, len, upper, lower, blend_y, start, step,
              [o](vex_uint32 d, vex_uint32 s) { return AddOver(d, Scale4(s, o)); });
}
void NYXInterpLinTransCopy_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x, vex_int y, vex_int dx,
                             vex_int dy, vex_int pitch) {
    LineInterp(dest, len, tLineWalk(src, x, y, dx, dy, pitch), [](vex_uint32, vex_uint32 s) { return s; });
}
void NYXInterpLinTransAdditiveAlphaBlend_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x,
                                           vex_int y, vex_int dx, vex_int dy, vex_int pitch) {
    LineInterp(dest, len, tLineWalk(src, x, y, dx, dy, pitch), AddOver);
}
void NYXInterpLinTransAdditiveAlphaBlend_o_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x,
                                             vex_int y, vex_int dx, vex_int dy, vex_int pitch, vex_int opa) {
    // Unlike the stretched form, the opacity is widened: 255 keeps the sample whole.
    const vex_uint32 o = Adj(opa);
    // Scaling comes before AddOver because AddOver takes the destination's fade from the scaled
    // alpha.
    LineInterp(dest, len, tLineWalk(src, x, y, dx, dy, pitch),
               [o](vex_uint32 d, vex_uint32 s) { return AddOver(d, Scale4(s, o)); });
}

namespace {
// floor((a + b) / 2) on each byte.
inline vex_uint32 Avg4(vex_uint32 a, vex_uint32 b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7F); }
// The doubling walk: source[j], avg(source[j], source[j + dir]) while more than two pixels remain, then
// source[j] for the one or two left.
void Doubled(vex_uint32 *dest, vex_int len, const vex_uint32 *src, std::ptrdiff_t dir) {
    // Five pixels come out as s0, avg(s0, s1), s1, avg(s1, s2), s2; six end in s2, s2. The
    // furthest source pixel read is (len - 1) / 2 steps from the start, so nothing beyond the last
    // one used is touched.
    vex_int i = 0;
    for (; len - i > 2; i += 2, src += dir) {
        // The destination must not be the source row itself: going forwards, dest[1] would replace
        // src[1] before the next step reads it.
        dest[i] = src[0];
        dest[i + 1] = Avg4(src[0], src[dir]);
    }
    // The loop above has already moved src to the last source pixel, which is repeated here
    // without averaging.
    for (; i < len; i++) dest[i] = src[0];
}
} // namespace

void NYXFastLinearInterpH2F_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src) { Doubled(dest, len, src, 1); }
// Here src points at the rightmost source pixel and the walk goes left: a length of 6 reads
// src[0], src[-1] and src[-2].
void NYXFastLinearInterpH2B_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src) { Doubled(dest, len, src, -1); }
void NYXFastLinearInterpV2_c(vex_uint32 *dest, vex_int len, const vex_uint32 *src1, const vex_uint32 *src2) {
    // Both rows must hold len pixels. Averages round down, so bytes 1 and 2 give 1.
    for (vex_int i = 0; i < len; i++) dest[i] = Avg4(src1[i], src2[i]);
}
