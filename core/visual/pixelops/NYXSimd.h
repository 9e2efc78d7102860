// SSE2 helpers of the SIMD forms: pixels widened to 16-bit lanes (one lane per channel), and the walk
// that takes pixels in pairs (four at a time where two pairs follow each other) and the rest singly.
#pragma once

#include "NYXPixelOpForms.h"

#include <cstdint>
#include <emmintrin.h>
#include <type_traits>

namespace nNYXSimd {
template <int N> inline __m128i Load(const void *p) {
    if constexpr (N == 4) return _mm_loadu_si128(static_cast<const __m128i *>(p));
    else return _mm_loadl_epi64(static_cast<const __m128i *>(p));
}
template <int N> inline void Store(void *p, __m128i v) {
    if constexpr (N == 4) _mm_storeu_si128(static_cast<__m128i *>(p), v);
    else _mm_storel_epi64(static_cast<__m128i *>(p), v);
}
inline __m128i Lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// Each pixel's alpha lane copied into its four lanes.
inline __m128i AlphaLanes(__m128i v16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v16, 0xFF), 0xFF); }
// (d * (256 - w) + s * w) >> 8 per lane for w in 0..256: the exact sum fits 16 bits, so wrapping
// arithmetic gives it exactly.
inline __m128i Lerp16(__m128i d, __m128i s, __m128i w) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(d, 8), _mm_mullo_epi16(_mm_sub_epi16(s, d), w)), 8);
}
// (x * k) >> 8 per lane, for products below 65536.
inline __m128i Scale16(__m128i x, __m128i k) { return _mm_srli_epi16(_mm_mullo_epi16(x, k), 8); }
// A per-pixel mask kept only where both pixels of a pair have it.
inline __m128i BothOfPair(__m128i m) { return _mm_and_si128(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))); }
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i AlphaIs(__m128i pixels, int alpha) {
    const __m128i mask = _mm_set1_epi32((int)0xFF000000);
    return _mm_cmpeq_epi32(_mm_and_si128(pixels, mask), _mm_set1_epi32((int)((vex_uint32)alpha << 24)));
}
// Whether a per-pixel mask holds for every one of the N pixels.
template <int N> inline bool All(__m128i mask) {
    const int full = N == 4 ? 0xFFFF : 0x00FF;
    return (_mm_movemask_epi8(mask) & full) == full;
}
// Applies a per-lane operation to the 16-bit halves of a vector of pixels and packs the result.
template <typename Op> inline __m128i PerLane(__m128i d, __m128i s, Op op) {
    return _mm_packus_epi16(op(Lo16(d), Lo16(s)), op(Hi16(d), Hi16(s)));
}

// The pairing walk: the first pixel singly when alignfirst and the destination is not 8-byte aligned,
// then pairs while at least pairmin pixels remain (two pairs at a time while a second pair follows),
// then singles. vec(i, std::integral_constant<int, N>) handles N = 4 or 2 pixels from index i.
template <typename Vec, typename Single>
inline void Paired(const vex_uint32 *dest, vex_int len, bool alignfirst, vex_int pairmin, Vec vec, Single single) {
    vex_int i = 0;
    if (len <= 0) return;
    if (alignfirst && reinterpret_cast<std::uintptr_t>(dest) % 8) single(i++);
    for (; len - i >= pairmin + 2; i += 4) vec(i, std::integral_constant<int, 4>{});
    if (len - i >= pairmin) {
        vec(i, std::integral_constant<int, 2>{});
        i += 2;
    }
    for (; i < len; i++) single(i);
}
} // namespace nNYXSimd
