// Paint-program blend modes, portable forms: every colour channel moved from the destination toward
// the mode's value by the source alpha (scaled by the opacity in the _o forms); the two "5" modes
// weaken the source first and apply the mode at full strength. The mode tables.
#include "NYXPixelOpForms.h"
#include "NYXPsBlendTables.h"

#include <cmath>
#include <cstdlib>

alignas(64) vex_uint8 NYXPsSoftLightTable[256 * 256];
alignas(64) vex_uint8 NYXPsColorDodgeTable[256 * 256];
alignas(64) vex_uint8 NYXPsColorBurnTable[256 * 256];
alignas(64) vex_uint8 NYXPsOverlayTable[256 * 256];

namespace {
// 255 (j / 255)^e truncated: 1/255 held in extended precision, x and e rounded to doubles, integral
// exponents by multiplication, the product with 255 truncated in extended precision (this puts the
// entries of row 128 one below j wherever the double nearest j / 255 lies below it).
vex_uint8 SoftLight(int i, int j) {
    const long double reciprocal = 1.0L / 255.0L;
    const double x = (double)((long double)j * reciprocal);
    const double e = i < 128 ? (double)(2.0L * (1.0L - (long double)i * reciprocal)) : 128.0 / (double)i;
    long double power;
    if (e == 1.0) power = x;
    else if (e == 2.0) power = (long double)x * (long double)x;
    else power = std::pow(x, e);
    return (vex_uint8)(int)(power * 255.0L);
}
} // namespace

void NYXBuildPsBlendTables() {
    for (int i = 0; i < 256; i++) {
        for (int j = 0; j < 256; j++) {
            const int k = i * 256 + j;
            NYXPsSoftLightTable[k] = SoftLight(i, j);
            NYXPsColorDodgeTable[k] = (vex_uint8)(j < 255 - i ? (j * 255) / (255 - i) : 255);
            NYXPsColorBurnTable[k] = (vex_uint8)(i > 255 - j ? 255 - ((255 - j) * 255) / i : 0);
            NYXPsOverlayTable[k] = (vex_uint8)(j < 128 ? (2 * i * j) / 255 : 2 * i + 2 * j - (2 * i * j) / 255 - 255);
        }
    }
}

namespace {
using u32 = vex_uint32;
inline int Chan(u32 p, int k) { return (int)((p >> (8 * k)) & 255); }

// r = d + (((m - d) w) >> 8) per colour channel, m = mode(s, d); alpha dA when held, else 0.
template <typename Mode> void Weighted(u32 *dest, const u32 *src, vex_int len, vex_int o, bool opacity, bool hold, Mode mode) {
    for (vex_int i = 0; i < len; i++) {
        const u32 d = dest[i], s = src[i];
        const vex_int64 w = opacity ? ((vex_int64)(s >> 24) * o) >> 8 : (vex_int64)(s >> 24);
        u32 out = hold ? d & 0xFF000000u : 0;
        for (int k = 0; k < 3; k++) {
            const int dc = Chan(d, k), m = mode(Chan(s, k), dc);
            out |= ((u32)(dc + (((vex_int64)(m - dc) * w) >> 8)) & 255) << (8 * k);
        }
        dest[i] = out;
    }
}
// The 5 modes: s' = (s w) >> 8, r = mode(s', d) unweighted.
template <typename Mode> void Weakened(u32 *dest, const u32 *src, vex_int len, vex_int o, bool opacity, bool hold, Mode mode) {
    for (vex_int i = 0; i < len; i++) {
        const u32 d = dest[i], s = src[i];
        const vex_int64 w = opacity ? ((vex_int64)(s >> 24) * o) >> 8 : (vex_int64)(s >> 24);
        u32 out = hold ? d & 0xFF000000u : 0;
        for (int k = 0; k < 3; k++) out |= ((u32)mode((int)(((Chan(s, k) * w) >> 8) & 255), Chan(d, k)) & 255) << (8 * k);
        dest[i] = out;
    }
}
template <typename Mode> void Diff5(u32 *dest, const u32 *src, vex_int len, vex_int o, bool opacity, bool, Mode mode) {
    Weakened(dest, src, len, o, opacity, true, mode); // keeps the destination alpha in every form
}
inline int Table(const vex_uint8 *t, int row, int col) { return t[row * 256 + col]; }

auto ModeAlpha = [](int s, int) { return s; };
auto ModeAdd = [](int s, int d) { return std::min(255, s + d); };
auto ModeSub = [](int s, int d) { return std::max(0, s + d - 255); };
auto ModeMul = [](int s, int d) { return (s * d) >> 8; };
auto ModeScreen = [](int s, int d) { return s + d - ((s * d) >> 8); };
auto ModeOverlay = [](int s, int d) { return Table(NYXPsOverlayTable, s, d); };
auto ModeHardLight = [](int s, int d) { return Table(NYXPsOverlayTable, d, s); };
auto ModeSoftLight = [](int s, int d) { return Table(NYXPsSoftLightTable, s, d); };
auto ModeColorDodge = [](int s, int d) { return Table(NYXPsColorDodgeTable, s, d); };
auto ModeColorBurn = [](int s, int d) { return Table(NYXPsColorBurnTable, s, d); };
auto ModeLighten = [](int s, int d) { return std::max(s, d); };
auto ModeDarken = [](int s, int d) { return std::min(s, d); };
auto ModeDiff = [](int s, int d) { return std::abs(s - d); };
auto ModeExclusion = [](int s, int d) { return s + d - ((s * d) >> 7); };
} // namespace

#define NYX_PS_FAMILY(name, how, mode)                                                                     \
    void name##_c(u32 *d, const u32 *s, vex_int n) { how(d, s, n, 0, false, false, mode); }               \
    void name##_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) { how(d, s, n, o, true, false, mode); }   \
    void name##_HDA_c(u32 *d, const u32 *s, vex_int n) { how(d, s, n, 0, false, true, mode); }            \
    void name##_HDA_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) { how(d, s, n, o, true, true, mode); }
NYX_PS_FAMILY(NYXPsAlphaBlend, Weighted, ModeAlpha)
NYX_PS_FAMILY(NYXPsAddBlend, Weighted, ModeAdd)
NYX_PS_FAMILY(NYXPsSubBlend, Weighted, ModeSub)
NYX_PS_FAMILY(NYXPsMulBlend, Weighted, ModeMul)
NYX_PS_FAMILY(NYXPsScreenBlend, Weighted, ModeScreen)
NYX_PS_FAMILY(NYXPsOverlayBlend, Weighted, ModeOverlay)
NYX_PS_FAMILY(NYXPsHardLightBlend, Weighted, ModeHardLight)
NYX_PS_FAMILY(NYXPsSoftLightBlend, Weighted, ModeSoftLight)
NYX_PS_FAMILY(NYXPsColorDodgeBlend, Weighted, ModeColorDodge)
NYX_PS_FAMILY(NYXPsColorDodge5Blend, Weakened, ModeColorDodge)
NYX_PS_FAMILY(NYXPsColorBurnBlend, Weighted, ModeColorBurn)
NYX_PS_FAMILY(NYXPsLightenBlend, Weighted, ModeLighten)
NYX_PS_FAMILY(NYXPsDarkenBlend, Weighted, ModeDarken)
NYX_PS_FAMILY(NYXPsDiffBlend, Weighted, ModeDiff)
NYX_PS_FAMILY(NYXPsDiff5Blend, Diff5, ModeDiff)
NYX_PS_FAMILY(NYXPsExclusionBlend, Weighted, ModeExclusion)
#undef NYX_PS_FAMILY
