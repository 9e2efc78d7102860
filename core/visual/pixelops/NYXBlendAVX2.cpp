// AVX2 variants of the hottest MMX result sets: eight pixels (four pairs) per step where the SSE2 walk
// would take four pairs in a row, with the same pair tests; the first single pixel and the tail are
// left to the SSE2 routine, so the results are the same. Chosen at start-up when the processor has AVX2.
#include "NYXPixelOpForms.h"
#include "NYXSimd.h"

#include <immintrin.h>

// Everything below is compiled for AVX2 (helpers included); only the start-up choice calls into it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {
inline __m256i Load8(const vex_uint32 *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
inline void Store8(vex_uint32 *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
inline __m256i Lo16(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
inline __m256i Hi16(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
inline __m256i AlphaLanes(__m256i v16) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v16, 0xFF), 0xFF); }
inline __m256i Lerp16(__m256i d, __m256i s, __m256i w) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(d, 8), _mm256_mullo_epi16(_mm256_sub_epi16(s, d), w)), 8);
}
inline __m256i AlphaIs(__m256i pixels, int alpha) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(pixels, _mm256_set1_epi32((int)0xFF000000)),
                              _mm256_set1_epi32((int)((vex_uint32)alpha << 24)));
}
inline bool All(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }
inline __m256i BothOfPair(__m256i m) { return _mm256_and_si256(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))); }
inline __m256i Select(__m256i mask, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, mask); }

// Where the SSE2 walk starts its pairs: after the first pixel when it is taken singly.
inline vex_int PairStart(const vex_uint32 *dest, bool alignfirst) {
    return alignfirst && reinterpret_cast<std::uintptr_t>(dest) % 8 ? 1 : 0;
}
} // namespace

void NYXAlphaBlend_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    if (len <= 0) return;
    vex_int i = PairStart(dest, true);
    if (i) NYXAlphaBlend_mmx(dest, src, 1);
    for (; len - i >= 5 + 6; i += 8) {
        __m256i s = Load8(src + i), opaque = AlphaIs(s, 255);
        if (All(opaque)) {
            Store8(dest + i, s);
            continue;
        }
        if (All(AlphaIs(s, 0))) continue;
        __m256i d = Load8(dest + i);
        __m256i lo = Lerp16(Lo16(d), Lo16(s), AlphaLanes(Lo16(s))), hi = Lerp16(Hi16(d), Hi16(s), AlphaLanes(Hi16(s)));
        Store8(dest + i, Select(BothOfPair(opaque), s, _mm256_packus_epi16(lo, hi)));
    }
    NYXAlphaBlend_mmx(dest + i, src + i, len - i);
}

void NYXAdditiveAlphaBlend_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    if (len <= 0) return;
    vex_int i = PairStart(dest, true);
    if (i) NYXAdditiveAlphaBlend_mmx(dest, src, 1);
    for (; len - i >= 3 + 6; i += 8) {
        __m256i s = Load8(src + i), opaque = AlphaIs(s, 255);
        if (All(opaque)) {
            Store8(dest + i, s);
            continue;
        }
        if (All(_mm256_cmpeq_epi32(s, _mm256_setzero_si256()))) continue;
        __m256i d = Load8(dest + i);
        auto over = [](__m256i d16, __m256i s16) {
            __m256i t = _mm256_srli_epi16(_mm256_mullo_epi16(d16, AlphaLanes(s16)), 8);
            return _mm256_add_epi16(_mm256_sub_epi16(d16, t), s16);
        };
        __m256i r = _mm256_packus_epi16(over(Lo16(d), Lo16(s)), over(Hi16(d), Hi16(s)));
        Store8(dest + i, Select(BothOfPair(opaque), s, r));
    }
    NYXAdditiveAlphaBlend_mmx(dest + i, src + i, len - i);
}

namespace {
// dest = a + (b - a) * opa / 256 per channel for the whole groups of eight pixels; answers how many were done.
vex_int LerpEights(vex_uint32 *dest, const vex_uint32 *a, const vex_uint32 *b, vex_int len, vex_int opa) {
    const __m256i o = _mm256_set1_epi16((short)opa);
    vex_int i = 0;
    for (; len - i >= 8; i += 8) {
        __m256i x = Load8(a + i), y = Load8(b + i);
        Store8(dest + i, _mm256_packus_epi16(Lerp16(Lo16(x), Lo16(y), o), Lerp16(Hi16(x), Hi16(y), o)));
    }
    return i;
}
} // namespace

void NYXConstAlphaBlend_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    if (len <= 0) return;
    const vex_int i = LerpEights(dest, dest, src, len, opa);
    NYXConstAlphaBlend_mmx(dest + i, src + i, len - i, opa);
}

void NYXConstAlphaBlend_SD_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, vex_int len,
                                    vex_int opa) {
    if (len <= 0) return;
    const vex_int i = LerpEights(dest, src1, src2, len, opa);
    NYXConstAlphaBlend_SD_mmx(dest + i, src1 + i, src2 + i, len - i, opa);
}

// The opaque copy has one result in every form; this is the same copy, 16 pixels a step.
void NYXCopyOpaqueImage_c_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    const __m256i opaque = _mm256_set1_epi32((int)0xFF000000);
    vex_int i = 0;
    for (; len - i >= 16; i += 16) {
        __m256i a = Load8(src + i), b = Load8(src + i + 8);
        Store8(dest + i, _mm256_or_si256(a, opaque));
        Store8(dest + i + 8, _mm256_or_si256(b, opaque));
    }
    for (; i < len; i++) dest[i] = src[i] | 0xFF000000;
}

// The bilinear stretched copy: eight samples a step, each of the pixel pairs (k, k + 1) of both rows
// at its position, blended across by the position's fraction and down by adj(blend_y) exactly as the
// SSE2 routine blends them; the last one to seven pixels are left to it.
void NYXInterpStretchCopy_mmx_avx2(vex_uint32 *dest, vex_int len, const vex_uint32 *upper, const vex_uint32 *lower,
                                   vex_int blend_y, vex_int start, vex_int step) {
    const vex_uint32 pos0 = (vex_uint32)start, delta = (vex_uint32)step;
    const __m256i v = _mm256_set1_epi16((short)nNYXPixel::Adj(blend_y));
    const __m256i ramp = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32((int)delta));
    const __m256i advance = _mm256_set1_epi32((int)(delta * 8));
    // The fraction bytes of pixels (0, 1 | 4, 5) and (2, 3 | 6, 7) spread over their four 16-bit lanes.
    const __m256i spreadA = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0, -1, 0, -1, 0, -1,
                                             0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
    const __m256i spreadB = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1, 8, -1, 8, -1, 8,
                                             -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1);
    // The pairs of pixels a and b of a row: their left pixels, then their right ones.
    auto pairs = [](const vex_uint32 *row, std::size_t a, std::size_t b) {
        return _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + a)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + b)));
    };
    auto both = [&](const vex_uint32 *row, const vex_uint32 *k, int a, int b) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(row, k[a], k[a + 1])), pairs(row, k[b], k[b + 1]), 1);
    };
    auto across = [](__m256i p, __m256i h) { return Lerp16(Lo16(p), Hi16(p), h); };
    __m256i pos = _mm256_add_epi32(_mm256_set1_epi32((int)pos0), ramp);
    vex_int i = 0;
    for (; len - i >= 8; i += 8, pos = _mm256_add_epi32(pos, advance)) {
        // The index is the position shifted without sign, as in the SSE2 routine.
        alignas(32) vex_uint32 k[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(k), _mm256_srli_epi32(pos, 16));
        const __m256i f = _mm256_and_si256(_mm256_srli_epi32(pos, 8), _mm256_set1_epi32(255));
        const __m256i ha = _mm256_shuffle_epi8(f, spreadA), hb = _mm256_shuffle_epi8(f, spreadB);
        const __m256i a = Lerp16(across(both(upper, k, 0, 4), ha), across(both(lower, k, 0, 4), ha), v);
        const __m256i b = Lerp16(across(both(upper, k, 2, 6), hb), across(both(lower, k, 2, 6), hb), v);
        Store8(dest + i, _mm256_packus_epi16(a, b));
    }
    if (i < len)
        NYXInterpStretchCopy_mmx(dest + i, len - i, upper, lower, blend_y, (vex_int)(pos0 + (vex_uint32)i * delta), step);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
