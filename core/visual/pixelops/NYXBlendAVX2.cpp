// AVX2 variants of the hottest MMX result sets: eight pixels (four pairs) per step where the SSE2 walk
// would take four pairs in a row, with the same pair tests and the same single pixels, so the results
// are the same (what a variant does not take itself is left to the SSE2 routine). Chosen at start-up
// when the processor has AVX2.
#include "NYXPixelOpForms.h"
#include "NYXSimd.h"

#include <climits>
#include <cstdint>
#include <cstring>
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

// The lanes below n (of eight) set.
inline __m256i Lanes(vex_int n) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
// Eight pixels of the alpha blend, the lanes of `paired` in pairs (copied when both are opaque), the
// others single (copied when opaque); the rest blended by the source alpha.
inline __m256i AlphaGroup(__m256i d, __m256i s, __m256i paired) {
    const __m256i opaque = AlphaIs(s, 255);
    const __m256i lo = Lerp16(Lo16(d), Lo16(s), AlphaLanes(Lo16(s))), hi = Lerp16(Hi16(d), Hi16(s), AlphaLanes(Hi16(s)));
    return Select(Select(paired, BothOfPair(opaque), opaque), s, _mm256_packus_epi16(lo, hi));
}

// Eight pixels of the 65-level map onto a straight-alpha destination, pairs of zero levels kept: the
// colour c (in 16-bit lanes) blended by the share, the alpha the combined one, both from `words` (or, over
// opaque pixels, computed as the table has them).
inline __m256i ColourMapGroup(__m256i d, __m256i levels, __m256i c, const int *words) {
    const __m256i opaque = _mm256_set1_epi32((int)0xFF000000);
    __m256i word;
    if (All(AlphaIs(d, 255))) {
        // Over opaque pixels (text on an opaque surface) a level's word is computed: the share is
        // 255 * level / 64 rounded down, in all three colour bytes, and the combined alpha 255.
        const __m256i share = _mm256_srli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(levels, 8), levels), 6);
        word = _mm256_or_si256(_mm256_or_si256(share, _mm256_slli_epi32(share, 8)),
                               _mm256_or_si256(_mm256_slli_epi32(share, 16), opaque));
    } else {
        const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(levels, 8), _mm256_srli_epi32(d, 24));
        // Eight plain loads: a gather instruction measured slower here, the more so on a busy core.
        alignas(32) vex_uint32 k[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(k), index);
        word = _mm256_setr_epi32(words[k[0]], words[k[1]], words[k[2]], words[k[3]], words[k[4]], words[k[5]],
                                 words[k[6]], words[k[7]]);
    }
    const __m256i w = _mm256_andnot_si256(opaque, word);
    const __m256i r = _mm256_packus_epi16(Lerp16(Lo16(d), c, Lo16(w)), Lerp16(Hi16(d), c, Hi16(w)));
    const __m256i blended = _mm256_or_si256(_mm256_andnot_si256(opaque, r), _mm256_and_si256(word, opaque));
    return Select(BothOfPair(_mm256_cmpeq_epi32(levels, _mm256_setzero_si256())), d, blended);
}

// The same on four pixels (two pairs).
inline __m128i ColourMapGroup4(__m128i d, __m128i levels, __m128i c, const int *words) {
    namespace s = nNYXSimd;
    const __m128i opaque = _mm_set1_epi32((int)0xFF000000);
    alignas(16) vex_uint32 k[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(k), _mm_add_epi32(_mm_slli_epi32(levels, 8), _mm_srli_epi32(d, 24)));
    const __m128i word = _mm_setr_epi32(words[k[0]], words[k[1]], words[k[2]], words[k[3]]);
    const __m128i w = _mm_andnot_si128(opaque, word);
    const __m128i r = _mm_packus_epi16(s::Lerp16(s::Lo16(d), c, s::Lo16(w)), s::Lerp16(s::Hi16(d), c, s::Hi16(w)));
    const __m128i blended = _mm_or_si128(_mm_andnot_si128(opaque, r), _mm_and_si128(word, opaque));
    return s::Select(s::BothOfPair(_mm_cmpeq_epi32(levels, _mm_setzero_si128())), d, blended);
}

// Where the SSE2 walk starts its pairs: after the first pixel when it is taken singly.
inline vex_int PairStart(const vex_uint32 *dest, bool alignfirst) {
    return alignfirst && reinterpret_cast<std::uintptr_t>(dest) % 8 ? 1 : 0;
}
} // namespace

void NYXAlphaBlend_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    // The SSE2 walk's shape: an unaligned first pixel taken singly, then pairs up to its last three or
    // four pixels, which are single again. A single opaque pixel is copied; a pair is copied only when
    // both of its pixels are opaque; all others are blended by their alpha (alpha 0 leaves them).
    if (len < 10) {
        NYXAlphaBlend_mmx(dest, src, len);
        return;
    }
    // The last group of eight: where its pairs keep their places, short of the last pixel if need be.
    const vex_int first = PairStart(dest, true), last = len - 8 - ((len - 8 - first) & 1);
    const vex_int rest = len - first, blocks = rest >= 7 ? (rest - 7) / 4 + 1 : 0;
    const vex_int pairend = first + 4 * blocks + (rest - 4 * blocks >= 5 ? 2 : 0);
    auto single = [&](vex_int i) {
        const vex_uint32 s = src[i];
        dest[i] = nNYXPixel::Alpha(s) == 255 ? s : nNYXPixel::Lerp4(dest[i], s, nNYXPixel::Alpha(s));
    };
    // The last group is blended from the pixels as they are now, before the groups before it (which it
    // may overlap, with the same results) are written; the lone last pixel it leaves is a single one.
    const __m256i tail = AlphaGroup(Load8(dest + last), Load8(src + last), Lanes(pairend - last));
    if (first) single(0);
    if (last + 8 < len) single(len - 1);
    // Sixteen pixels a step while two groups fit: runs wholly opaque or wholly clear (most of a picture
    // with alpha) take one test for both groups.
    auto group = [&](vex_int i, __m256i s) {
        if (All(AlphaIs(s, 255))) Store8(dest + i, s);
        else if (!All(AlphaIs(s, 0))) Store8(dest + i, AlphaGroup(Load8(dest + i), s, Lanes(pairend - i)));
    };
    vex_int i = first;
    for (; last - i >= 16; i += 16) {
        // Layers blend many short runs of rows in turn: the source a quarter of a kilobyte ahead is
        // asked for before the processor's own prefetch has caught up with the run.
        _mm_prefetch(reinterpret_cast<const char *>(src + i + 64), _MM_HINT_T0);
        const __m256i s0 = Load8(src + i), s1 = Load8(src + i + 8);
        const __m256i a = _mm256_and_si256(_mm256_and_si256(s0, s1), _mm256_set1_epi32((int)0xFF000000));
        const __m256i o = _mm256_or_si256(s0, s1);
        if (All(_mm256_cmpeq_epi32(a, _mm256_set1_epi32((int)0xFF000000)))) {
            Store8(dest + i, s0);
            Store8(dest + i + 8, s1);
            continue;
        }
        if (_mm256_testz_si256(o, _mm256_set1_epi32((int)0xFF000000))) continue;
        group(i, s0);
        group(i + 8, s1);
    }
    for (; i < last; i += 8) group(i, Load8(src + i));
    Store8(dest + last, tail);
}

namespace {
// d + s - d * alpha(s) / 256 per 16-bit channel (the additive form's pixels over their destination).
inline __m256i AdditiveOver(__m256i d16, __m256i s16) {
    __m256i t = _mm256_srli_epi16(_mm256_mullo_epi16(d16, AlphaLanes(s16)), 8);
    return _mm256_add_epi16(_mm256_sub_epi16(d16, t), s16);
}
} // namespace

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
        __m256i r = _mm256_packus_epi16(AdditiveOver(Lo16(d), Lo16(s)), AdditiveOver(Hi16(d), Hi16(s)));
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

// The 65-level map onto a straight-alpha destination: eight pixels a step, the share and combined
// alpha of each looked up in one word (computed where the eight are opaque), a pair (from the start of
// the run) whose two levels are 0 kept, a last odd pixel blended on its own, runs of no and of full
// coverage as in the SSE2 routine. Glyph rows are short: the pairs left after the steps of eight are
// taken by a last group of four where they fit in one, else of eight, ending on the last pair and laid
// over pixels of the step before.
void NYXApplyColorMap65_d_mmx_avx2(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_uint32 colour) {
    if (len < 8) {
        NYXApplyColorMap65_d_mmx(dest, map, len, colour);
        return;
    }
    const vex_int pairs = len & ~1, steps = pairs & ~7, rest = pairs - steps; // rest: 0, 2, 4 or 6
    const __m256i c = Lo16(_mm256_set1_epi32((int)colour));
    const int *words = reinterpret_cast<const int *>(NYXShareAlphaWords65);
    // The last group is blended from the pixels as they are now, before the steps (which it may
    // overlap, with the same results) are written; one without coverage is left out.
    __m256i tail8 = _mm256_setzero_si256();
    __m128i tail4 = _mm_setzero_si128();
    bool tail = false;
    if (rest > 4) {
        std::uint64_t bytes;
        std::memcpy(&bytes, map + pairs - 8, 8);
        if ((tail = bytes != 0))
            tail8 = ColourMapGroup(Load8(dest + pairs - 8), _mm256_cvtepu8_epi32(_mm_cvtsi64_si128((long long)bytes)), c, words);
    } else if (rest > 0) {
        vex_uint32 bytes;
        std::memcpy(&bytes, map + pairs - 4, 4);
        if ((tail = bytes != 0))
            tail4 = ColourMapGroup4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(dest + pairs - 4)),
                                    _mm_cvtepu8_epi32(_mm_cvtsi32_si128((int)bytes)), _mm256_castsi256_si128(c), words);
    }
    if (len & 1) {
        const vex_uint32 d = dest[len - 1], w = NYXShareAlphaWords65[map[len - 1] * 256u + (d >> 24)];
        dest[len - 1] = nNYXPixel::LerpRGB(d, colour, w & 255) | (w & 0xFF000000);
    }
    for (vex_int i = 0; i < steps; i += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, map + i, 8);
        if (bytes == 0) continue; // four pairs without coverage
        const __m256i d = Load8(dest + i);
        if (bytes == 0x4040404040404040u) {
            // Full coverage: share 255 and combined alpha 255 whatever the destination alpha.
            const __m256i w255 = _mm256_set1_epi16(255);
            const __m256i r = _mm256_packus_epi16(Lerp16(Lo16(d), c, w255), Lerp16(Hi16(d), c, w255));
            Store8(dest + i, _mm256_or_si256(r, _mm256_set1_epi32((int)0xFF000000)));
            continue;
        }
        Store8(dest + i, ColourMapGroup(d, _mm256_cvtepu8_epi32(_mm_cvtsi64_si128((long long)bytes)), c, words));
    }
    if (!tail) return;
    if (rest > 4) Store8(dest + pairs - 8, tail8);
    else _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + pairs - 4), tail4);
}

// The nearest stretched copy at steps of up to two pixels moving right: the sixteen pixels from the
// first position of eight output pixels hold all eight, which are picked by their distance from it;
// rows are read no further than the last position of the run, and the rest is left to the SSE2 routine.
void NYXStretchCopy_mmx_avx2(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step) {
    vex_int i = 0;
    const vex_int64 last = len > 0 ? (vex_int64)start + (vex_int64)(len - 1) * step : 0;
    if (step > 0 && step <= 2 * 65536 && last <= INT32_MAX) {
        const vex_int end = (vex_int)(last >> 16); // the last pixel the run reads
        const __m256i ramp = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
        const __m256i seven = _mm256_set1_epi32(7);
        vex_int64 pos = start;
        for (; len - i >= 8; i += 8, pos += 8 * step) {
            const vex_int first = (vex_int)(pos >> 16);
            if (first + 15 > end) break;
            const __m256i at = _mm256_sub_epi32(_mm256_srai_epi32(_mm256_add_epi32(_mm256_set1_epi32((int)pos), ramp), 16),
                                                _mm256_set1_epi32(first));
            const __m256i a = _mm256_permutevar8x32_epi32(Load8(src + first), at);
            const __m256i b = _mm256_permutevar8x32_epi32(Load8(src + first + 8), at);
            Store8(dest + i, Select(_mm256_cmpgt_epi32(at, seven), b, a));
        }
    }
    if (i < len) NYXStretchCopy_mmx(dest + i, len - i, src, (vex_int)((vex_uint32)start + (vex_uint32)i * (vex_uint32)step), step);
}

namespace {
// The left and right pixels of each pair (8-bit channels of p) blended by the 16-bit lanes of h.
inline __m256i LerpAcross(__m256i p, __m256i h) { return Lerp16(Lo16(p), Hi16(p), h); }
} // namespace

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
    __m256i pos = _mm256_add_epi32(_mm256_set1_epi32((int)pos0), ramp);
    vex_int i = 0;
    for (; len - i >= 8; i += 8, pos = _mm256_add_epi32(pos, advance)) {
        // The index is the position shifted without sign, as in the SSE2 routine.
        alignas(32) vex_uint32 k[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(k), _mm256_srli_epi32(pos, 16));
        const __m256i f = _mm256_and_si256(_mm256_srli_epi32(pos, 8), _mm256_set1_epi32(255));
        const __m256i ha = _mm256_shuffle_epi8(f, spreadA), hb = _mm256_shuffle_epi8(f, spreadB);
        const __m256i a = Lerp16(LerpAcross(both(upper, k, 0, 4), ha), LerpAcross(both(lower, k, 0, 4), ha), v);
        const __m256i b = Lerp16(LerpAcross(both(upper, k, 2, 6), hb), LerpAcross(both(lower, k, 2, 6), hb), v);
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
