// Paint-program blend modes, SIMD forms (SSE2): pixels widened to signed 16-bit lanes, weighted with
// 7 bits (half the source alpha), the alpha lane blended like a colour unless the destination alpha
// is held, overlay and hard light computed without the table, packed back with unsigned saturation.
#include "NYXPsBlendTables.h"
#include "NYXSimd.h"

using namespace nNYXSimd;

namespace {
using u32 = vex_uint32;
const __m128i Max255 = _mm_set1_epi16(255);
inline __m128i Product(__m128i s, __m128i d, int shift) { return _mm_srli_epi16(_mm_mullo_epi16(s, d), shift); }
// Lane values of up to two pixels: 2s + 2d - p - 255 where the deciding lane is 128 or more, else p.
inline __m128i OverlayLanes(__m128i s, __m128i d, __m128i decide) {
    __m128i p = Product(s, d, 7);
    __m128i screen = _mm_sub_epi16(_mm_sub_epi16(_mm_slli_epi16(_mm_add_epi16(s, d), 1), p), Max255);
    return Select(_mm_cmpgt_epi16(decide, _mm_set1_epi16(127)), screen, p);
}
// Mode values of the expression modes on 16-bit lanes.
enum tPsMode { psAlpha, psAdd, psSub, psMul, psScreen, psOverlay, psHardLight, psLighten, psDarken, psDiff, psExclusion,
               psSoftLight, psColorDodge, psColorBurn };
template <tPsMode M> inline __m128i ModeLanes(__m128i s, __m128i d, __m128i srcpixels) {
    if constexpr (M == psAlpha) return s;
    else if constexpr (M == psAdd) return _mm_min_epi16(_mm_add_epi16(s, d), Max255);
    else if constexpr (M == psSub) return _mm_max_epi16(_mm_sub_epi16(_mm_add_epi16(s, d), Max255), _mm_setzero_si128());
    else if constexpr (M == psMul) return Product(s, d, 8);
    else if constexpr (M == psScreen) return _mm_sub_epi16(_mm_add_epi16(s, d), Product(s, d, 8));
    else if constexpr (M == psOverlay) return OverlayLanes(s, d, d);
    else if constexpr (M == psHardLight) return OverlayLanes(s, d, s);
    else if constexpr (M == psLighten) return _mm_max_epi16(s, d);
    else if constexpr (M == psDarken) return _mm_min_epi16(s, d);
    else if constexpr (M == psDiff) return _mm_sub_epi16(_mm_max_epi16(s, d), _mm_min_epi16(s, d));
    else if constexpr (M == psExclusion) return _mm_sub_epi16(_mm_add_epi16(s, d), Product(s, d, 7));
    else {
        // Table modes: the three colour bytes looked up (row source, column destination), alpha sA.
        const vex_uint8 *t = M == psSoftLight ? NYXPsSoftLightTable : M == psColorDodge ? NYXPsColorDodgeTable : NYXPsColorBurnTable;
        alignas(16) vex_uint16 sl[8], dl[8], out[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(sl), s);
        _mm_store_si128(reinterpret_cast<__m128i *>(dl), d);
        for (int k = 0; k < 8; k++) out[k] = k % 4 == 3 ? sl[k] : t[sl[k] * 256 + dl[k]];
        (void)srcpixels;
        return _mm_load_si128(reinterpret_cast<const __m128i *>(out));
    }
}
// The lane weights of up to two pixels: w7 = sA >> 1, or ((sA >> 1) o) >> 8, in every lane, the alpha
// lane 0 when the destination alpha is held.
inline __m128i LaneWeights(__m128i s16, bool opacity, vex_int o, bool hold) {
    __m128i w = _mm_srli_epi16(AlphaLanes(s16), 1);
    if (opacity) w = _mm_srli_epi16(_mm_mullo_epi16(w, _mm_set1_epi16((short)o)), 8);
    if (hold) w = _mm_and_si128(w, _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0));
    return w;
}
// d + (((m - d) w) >> 7) per lane, on up to two pixels of 16-bit lanes.
template <tPsMode M> inline __m128i Blend2(__m128i d16, __m128i s16, __m128i w) {
    __m128i m = ModeLanes<M>(s16, d16, s16);
    return _mm_add_epi16(d16, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(m, d16), w), 7));
}
enum tFive { fvNone, fvDodge, fvDiff };
template <tFive F> inline __m128i Weakened2(__m128i d16, __m128i s16, __m128i w) {
    __m128i s = _mm_srli_epi16(_mm_mullo_epi16(s16, w), 7);
    if constexpr (F == fvDiff) return _mm_sub_epi16(_mm_max_epi16(s, d16), _mm_min_epi16(s, d16));
    else {
        alignas(16) vex_uint16 sl[8], dl[8], out[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(sl), s);
        _mm_store_si128(reinterpret_cast<__m128i *>(dl), d16);
        // Colour from the dodge table; the alpha lane keeps the weakened source alpha (0 when held,
        // where the destination's byte is put back by the caller).
        for (int k = 0; k < 8; k++) out[k] = k % 4 == 3 ? sl[k] : NYXPsColorDodgeTable[sl[k] * 256 + dl[k]];
        return _mm_load_si128(reinterpret_cast<const __m128i *>(out));
    }
}

template <tPsMode M, tFive F> void Run(u32 *dest, const u32 *src, vex_int len, vex_int o, bool opacity, bool hold) {
    auto two = [&](__m128i d8, __m128i s8) {
        __m128i d16 = Lo16(d8), s16 = Lo16(s8), w = LaneWeights(s16, opacity, o, hold);
        __m128i r = F == fvNone ? Blend2<M>(d16, s16, w) : Weakened2<F>(d16, s16, w);
        __m128i packed = _mm_packus_epi16(r, r);
        if (F == fvDodge && hold) {
            const __m128i alpha = _mm_set1_epi32((int)0xFF000000);
            packed = _mm_or_si128(_mm_andnot_si128(alpha, packed), _mm_and_si128(alpha, d8));
        }
        return packed;
    };
    vex_int i = 0;
    for (; len - i >= 2; i += 2) {
        __m128i r = two(Load<2>(dest + i), Load<2>(src + i));
        Store<2>(dest + i, r);
    }
    if (i < len) dest[i] = (u32)_mm_cvtsi128_si32(two(_mm_cvtsi32_si128((int)dest[i]), _mm_cvtsi32_si128((int)src[i])));
}
} // namespace

#define NYX_PS_SIMD(name, mode, five)                                                                      \
    void name##_mmx(u32 *d, const u32 *s, vex_int n) { Run<mode, five>(d, s, n, 0, false, false); }       \
    void name##_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) { Run<mode, five>(d, s, n, o, true, false); } \
    void name##_HDA_mmx(u32 *d, const u32 *s, vex_int n) { Run<mode, five>(d, s, n, 0, false, true); }    \
    void name##_HDA_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) { Run<mode, five>(d, s, n, o, true, true); }
NYX_PS_SIMD(NYXPsAlphaBlend, psAlpha, fvNone)
NYX_PS_SIMD(NYXPsAddBlend, psAdd, fvNone)
NYX_PS_SIMD(NYXPsSubBlend, psSub, fvNone)
NYX_PS_SIMD(NYXPsMulBlend, psMul, fvNone)
NYX_PS_SIMD(NYXPsScreenBlend, psScreen, fvNone)
NYX_PS_SIMD(NYXPsOverlayBlend, psOverlay, fvNone)
NYX_PS_SIMD(NYXPsHardLightBlend, psHardLight, fvNone)
NYX_PS_SIMD(NYXPsSoftLightBlend, psSoftLight, fvNone)
NYX_PS_SIMD(NYXPsColorDodgeBlend, psColorDodge, fvNone)
NYX_PS_SIMD(NYXPsColorDodge5Blend, psAlpha, fvDodge)
NYX_PS_SIMD(NYXPsColorBurnBlend, psColorBurn, fvNone)
NYX_PS_SIMD(NYXPsLightenBlend, psLighten, fvNone)
NYX_PS_SIMD(NYXPsDarkenBlend, psDarken, fvNone)
NYX_PS_SIMD(NYXPsDiffBlend, psDiff, fvNone)
NYX_PS_SIMD(NYXPsDiff5Blend, psAlpha, fvDiff)
NYX_PS_SIMD(NYXPsExclusionBlend, psExclusion, fvNone)
#undef NYX_PS_SIMD
