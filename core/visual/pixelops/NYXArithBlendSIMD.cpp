// Arithmetic blend modes, SIMD forms (SSE2): saturating byte operations, or 16-bit lanes multiplied,
// shifted by 8 and packed back. The colour results equal the portable forms'; the alpha byte is each
// routine's own (multiply and screen work it like a colour channel).
#include "NYXSimd.h"

using namespace nNYXSimd;

namespace {
using u32 = vex_uint32;
// dest = op(dest, src) on packed pixels: four at a time, the rest singly.
template <typename Op> inline void Run(u32 *dest, const u32 *src, vex_int len, Op op) {
    vex_int i = 0;
    for (; len - i >= 4; i += 4) Store<4>(dest + i, op(Load<4>(dest + i), Load<4>(src + i)));
    for (; i < len; i++)
        dest[i] = (u32)_mm_cvtsi128_si32(op(_mm_cvtsi32_si128((int)dest[i]), _mm_cvtsi32_si128((int)src[i])));
}
const __m128i Colour = _mm_set1_epi32(0x00FFFFFF);
const __m128i Ones = _mm_set1_epi16(255);
// Lane weights (o, o, o, alpha) for both pixels of a 16-bit half.
inline __m128i Weights(vex_int o, int alpha) {
    return _mm_setr_epi16((short)o, (short)o, (short)o, (short)alpha, (short)o, (short)o, (short)o, (short)alpha);
}
inline __m128i Not16(__m128i x) { return _mm_sub_epi16(Ones, x); }
// x times 256 in the alpha lane (keeps the other side's alpha through a product shifted by 8).
const __m128i AlphaLane256 = _mm_setr_epi16(0, 0, 0, 256, 0, 0, 0, 256);
const __m128i ColourLanes = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
inline __m128i HoldAlphaLane(__m128i x) { return _mm_or_si128(_mm_and_si128(x, ColourLanes), AlphaLane256); }
inline __m128i Mul16(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); }
} // namespace

// add
void NYXAddBlend_mmx(u32 *d, const u32 *s, vex_int n) { Run(d, s, n, [](__m128i x, __m128i y) { return _mm_adds_epu8(x, y); }); }
void NYXAddBlend_HDA_mmx(u32 *d, const u32 *s, vex_int n) {
    Run(d, s, n, [](__m128i x, __m128i y) { return _mm_adds_epu8(x, _mm_and_si128(y, Colour)); });
}
void NYXAddBlend_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) {
    const __m128i w = Weights(o, 0);
    Run(d, s, n, [w](__m128i x, __m128i y) {
        return _mm_adds_epu8(x, _mm_packus_epi16(Mul16(Lo16(y), w), Mul16(Hi16(y), w)));
    });
}
void NYXAddBlend_HDA_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) { NYXAddBlend_o_mmx(d, s, n, o); }
// subtract: the destination lowered by the source's complement
void NYXSubBlend_mmx(u32 *d, const u32 *s, vex_int n) {
    Run(d, s, n, [](__m128i x, __m128i y) { return _mm_subs_epu8(x, _mm_xor_si128(y, _mm_set1_epi32(-1))); });
}
void NYXSubBlend_HDA_mmx(u32 *d, const u32 *s, vex_int n) {
    Run(d, s, n, [](__m128i x, __m128i y) { return _mm_subs_epu8(x, _mm_andnot_si128(y, Colour)); });
}
void NYXSubBlend_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) {
    const __m128i w = Weights(o, 0);
    Run(d, s, n, [w](__m128i x, __m128i y) {
        __m128i c = _mm_xor_si128(y, _mm_set1_epi32(-1));
        return _mm_subs_epu8(x, _mm_packus_epi16(Mul16(Lo16(c), w), Mul16(Hi16(c), w)));
    });
}
void NYXSubBlend_HDA_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) { NYXSubBlend_o_mmx(d, s, n, o); }
// multiply
namespace {
template <bool Hold> void Multiply(u32 *d, const u32 *s, vex_int n, vex_int o, bool weak) {
    const __m128i w = Weights(o, o);
    Run(d, s, n, [w, weak](__m128i x, __m128i y) {
        return PerLane(x, y, [w, weak](__m128i a, __m128i b) {
            if (weak) b = Not16(Mul16(Not16(b), w));
            if (Hold) b = HoldAlphaLane(b);
            return Mul16(a, b);
        });
    });
}
} // namespace
void NYXMulBlend_mmx(u32 *d, const u32 *s, vex_int n) { Multiply<false>(d, s, n, 0, false); }
void NYXMulBlend_HDA_mmx(u32 *d, const u32 *s, vex_int n) { Multiply<true>(d, s, n, 0, false); }
void NYXMulBlend_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) { Multiply<false>(d, s, n, o, true); }
void NYXMulBlend_HDA_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) { Multiply<true>(d, s, n, o, true); }
// darken and lighten
void NYXDarkenBlend_mmx(u32 *d, const u32 *s, vex_int n) {
    Run(d, s, n, [](__m128i x, __m128i y) { return _mm_sub_epi8(x, _mm_subs_epu8(x, y)); });
}
void NYXDarkenBlend_HDA_mmx(u32 *d, const u32 *s, vex_int n) {
    Run(d, s, n, [](__m128i x, __m128i y) { return _mm_sub_epi8(x, _mm_and_si128(_mm_subs_epu8(x, y), Colour)); });
}
void NYXLightenBlend_mmx(u32 *d, const u32 *s, vex_int n) {
    Run(d, s, n, [](__m128i x, __m128i y) { return _mm_add_epi8(_mm_subs_epu8(y, x), x); });
}
void NYXLightenBlend_HDA_mmx(u32 *d, const u32 *s, vex_int n) {
    Run(d, s, n, [](__m128i x, __m128i y) { return _mm_add_epi8(_mm_subs_epu8(_mm_and_si128(y, Colour), x), x); });
}
// screen: complements multiplied
namespace {
template <bool Hold> void ScreenLanes(u32 *d, const u32 *s, vex_int n, vex_int o, bool weak) {
    const __m128i w = Weights(o, o);
    Run(d, s, n, [w, weak](__m128i x, __m128i y) {
        // With the alpha lane held at 256 the complemented destination alpha comes back unchanged.
        return PerLane(x, y, [w, weak](__m128i a, __m128i b) {
            if (weak) b = Mul16(b, w);
            b = Not16(b);
            if (Hold) b = HoldAlphaLane(b);
            return Not16(Mul16(Not16(a), b));
        });
    });
}
} // namespace
void NYXScreenBlend_mmx(u32 *d, const u32 *s, vex_int n) { ScreenLanes<false>(d, s, n, 0, false); }
void NYXScreenBlend_HDA_mmx(u32 *d, const u32 *s, vex_int n) { ScreenLanes<true>(d, s, n, 0, false); }
void NYXScreenBlend_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) { ScreenLanes<false>(d, s, n, o, true); }
void NYXScreenBlend_HDA_o_mmx(u32 *d, const u32 *s, vex_int n, vex_int o) { ScreenLanes<true>(d, s, n, o, true); }
