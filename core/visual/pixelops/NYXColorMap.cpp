// One colour laid over a row through a coverage map (256 or 65 levels) or at one opacity, and the
// lowering of a row's alpha by a map or a strength: portable forms.
#include "NYXPixelOpForms.h"

using namespace nNYXPixel;

namespace {
constexpr vex_uint32 ColourBits = 0x00FFFFFF;
// x + floor((y - x) * m / 64) on red, green and blue for m in 0..64; the alpha byte is 0.
inline vex_uint32 Lerp64RGB(vex_uint32 x, vex_uint32 y, vex_uint32 m) {
    vex_uint32 xrb = x & 0x00FF00FF, xg = x & 0x0000FF00;
    vex_uint32 rb = ((xrb << 6) + ((y & 0x00FF00FF) - xrb) * m) >> 6;
    vex_uint32 g = ((xg << 6) + ((y & 0x0000FF00) - xg) * m) >> 6;
    return (rb & 0x00FF00FF) | (g & 0x0000FF00);
}
inline vex_uint32 KeepAlpha(vex_uint32 result, vex_uint32 d) { return (result & ColourBits) | (d & ~ColourBits); }
// Onto a straight-alpha destination through a share and combined-alpha table pair (256 or 65 rows).
inline vex_uint32 OverStraight(const vex_uint8 *share, const vex_uint8 *combined, vex_uint32 d, vex_uint32 c,
                               vex_uint32 row) {
    vex_uint32 k = row * 256 + Alpha(d);
    return LerpRGB(d, c, share[k]) | (vex_uint32)combined[k] << 24;
}
// Onto an additive-alpha destination: premultiplied colour `colour` added over D faded by 255 - e.
inline vex_uint32 OverAdditive(vex_uint32 d, vex_uint32 colour, vex_uint32 e) {
    return AddSat4(colour, Scale4(d & ColourBits, 255 - e)) | AddAlpha(e, Alpha(d)) << 24;
}
// floor(c * m / 64) on red, green and blue.
inline vex_uint32 Scale64RGB(vex_uint32 c, vex_uint32 m) {
    return ((((c & 0x00FF00FF) * m) >> 6) & 0x00FF00FF) | ((((c & 0x0000FF00) * m) >> 6) & 0x0000FF00);
}
inline vex_uint32 Level65Alpha(vex_uint32 m) { return m * 4 > 255 ? 255 : m * 4; }

// dest[i] = op(dest[i], map[i]).
template <typename Op> inline void Mapped(vex_uint32 *dest, const vex_uint8 *map, vex_int len, Op op) {
    for (vex_int i = 0; i < len; i++) dest[i] = op(dest[i], map[i]);
}
inline vex_uint32 WithAlpha(vex_uint32 d, vex_uint32 a) { return (d & ColourBits) | a << 24; }
} // namespace

// Every colour map: X(member suffix, expression of d, c (the colour), m (the level)) for the plain
// maps and XO(...) with o (the opacity) and k = floor(m * o / 256) for the opacity forms.
#define NYX_COLOR_MAPS(X, XO)                                                                              \
    X(, LerpRGB(d, c, m))                                                                                  \
    XO(_o, LerpRGB(d, c, k))                                                                               \
    X(_HDA, KeepAlpha(LerpRGB(d, c, m), d))                                                                \
    XO(_HDA_o, KeepAlpha(LerpRGB(d, c, k), d))                                                             \
    X(_d, OverStraight(NYXSourceShareTable, NYXCombinedAlphaTable, d, c, m))                               \
    XO(_do, OverStraight(NYXSourceShareTable, NYXCombinedAlphaTable, d, c, k))                             \
    X(_a, OverAdditive(d, Scale4(c & ColourBits, m), m))                                                   \
    XO(_ao, OverAdditive(d, Scale4(c & ColourBits, k), k))                                                 \
    X(65, Lerp64RGB(d, c, m))                                                                              \
    XO(65_o, Lerp64RGB(d, c, k))                                                                           \
    X(65_HDA, KeepAlpha(Lerp64RGB(d, c, m), d))                                                            \
    XO(65_HDA_o, KeepAlpha(Lerp64RGB(d, c, k), d))                                                         \
    X(65_d, OverStraight(NYXSourceShareTable65, NYXCombinedAlphaTable65, d, c, m))                         \
    XO(65_do, OverStraight(NYXSourceShareTable65, NYXCombinedAlphaTable65, d, c, k))                       \
    X(65_a, OverAdditive(d, Scale64RGB(c, m), Level65Alpha(m)))                                            \
    XO(65_ao, OverAdditive(d, Scale64RGB(c, k), Level65Alpha(k)))

#define NYX_COLOR_MAP(suffix, expr)                                                                        \
    void NYXApplyColorMap##suffix##_c(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_uint32 colour) {   \
        const vex_uint32 c = colour;                                                                       \
        Mapped(dest, map, len, [c](vex_uint32 d, vex_uint32 m) { return expr; });                          \
    }
#define NYX_COLOR_MAP_O(suffix, expr)                                                                      \
    void NYXApplyColorMap##suffix##_c(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_uint32 colour,     \
                                      vex_int opa) {                                                       \
        const vex_uint32 c = colour, o = opa;                                                              \
        Mapped(dest, map, len, [c, o](vex_uint32 d, vex_uint32 m) {                                        \
            const vex_uint32 k = (m * o) >> 8;                                                             \
            return expr;                                                                                   \
        });                                                                                                \
    }
NYX_COLOR_MAPS(NYX_COLOR_MAP, NYX_COLOR_MAP_O)
#undef NYX_COLOR_MAP
#undef NYX_COLOR_MAP_O

void NYXConstColorAlphaBlend_c(vex_uint32 *dest, vex_int len, vex_uint32 colour, vex_int opa) {
    // The two weights add up to 255, not 256; the destination keeps its alpha.
    const vex_uint32 o = opa, crb = (colour & 0x00FF00FF) * o, cg = (colour & 0x0000FF00) * o;
    Modify(dest, len, [=](vex_uint32 d) {
        vex_uint32 rb = (((d & 0x00FF00FF) * (255 - o) + crb) >> 8) & 0x00FF00FF;
        vex_uint32 g = (((d & 0x0000FF00) * (255 - o) + cg) >> 8) & 0x0000FF00;
        return rb | g | (d & ~ColourBits);
    });
}
void NYXConstColorAlphaBlend_d_c(vex_uint32 *dest, vex_int len, vex_uint32 colour, vex_int opa) {
    // The new alpha comes from a shift by 8, not from the combined-alpha table.
    const vex_uint32 o = opa;
    Modify(dest, len, [=](vex_uint32 d) {
        vex_uint32 w = NYXSourceShareTable[o * 256 + Alpha(d)];
        return LerpRGB(d, colour, w) | (255 - (((255 - Alpha(d)) * (255 - o)) >> 8)) << 24;
    });
}
void NYXConstColorAlphaBlend_a_c(vex_uint32 *dest, vex_int len, vex_uint32 colour, vex_int opa) {
    const vex_uint32 o = opa, premultiplied = Scale4(colour & ColourBits, o);
    Modify(dest, len, [=](vex_uint32 d) { return OverAdditive(d, premultiplied, o); });
}

void NYXRemoveConstOpacity_c(vex_uint32 *dest, vex_int len, vex_int strength) {
    const vex_uint32 s = strength;
    Modify(dest, len, [s](vex_uint32 d) { return WithAlpha(d, (Alpha(d) * (255 - s)) >> 8); });
}
void NYXRemoveOpacity_c(vex_uint32 *dest, const vex_uint8 *map, vex_int len) {
    Mapped(dest, map, len, [](vex_uint32 d, vex_uint32 m) { return WithAlpha(d, (Alpha(d) * (255 - m)) >> 8); });
}
void NYXRemoveOpacity_o_c(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_int strength) {
    const vex_uint32 s = Adj(strength);
    Mapped(dest, map, len,
           [s](vex_uint32 d, vex_uint32 m) { return WithAlpha(d, (Alpha(d) * (65535 - s * m)) >> 16); });
}
void NYXRemoveOpacity65_c(vex_uint32 *dest, const vex_uint8 *map, vex_int len) {
    Mapped(dest, map, len, [](vex_uint32 d, vex_uint32 m) { return WithAlpha(d, (Alpha(d) * (64 - m)) >> 6); });
}
void NYXRemoveOpacity65_o_c(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_int strength) {
    const vex_uint32 s = Adj(strength);
    Mapped(dest, map, len,
           [s](vex_uint32 d, vex_uint32 m) { return WithAlpha(d, (Alpha(d) * (16384 - s * m)) >> 14); });
}
