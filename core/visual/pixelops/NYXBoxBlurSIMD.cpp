// Box blur, SIMD forms (SSE2): one sum record per register half, the column sums updated two columns
// at a time, the 16-bit averages by an unsigned high multiply with the reciprocal. Same results as
// the portable forms.
#include "NYXSimd.h"

#include <cstddef>

using namespace nNYXSimd;

namespace {
// The four 16-bit contributions of each of two pixels; the weighted form scales colour by a + (a >> 7).
template <bool Weighted> inline __m128i Contributions(__m128i pixels2) {
    __m128i v = Lo16(pixels2);
    if (!Weighted) return v;
    __m128i a = AlphaLanes(v);
    // Widens 0..255 to 0..256, so that opaque colour passes unchanged: alpha 255 becomes 256, and
    // 200 * 256 >> 8 is 200.
    a = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
    const __m128i colour = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    // The largest product, 255 * 256 = 65280, fits an unsigned 16-bit lane, so the low multiply
    // loses nothing; the shift must be the logical one, as the top bit may be set.
    __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(v, a), 8);
    // The multiply also scaled the alpha lanes, so they are taken back from the unscaled values.
    return _mm_or_si128(_mm_and_si128(scaled, colour), _mm_andnot_si128(colour, v));
}
inline __m128i Pixels2(const vex_uint32 *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
// Reads four bytes only and leaves the rest zero, so the absent second pixel contributes nothing.
inline __m128i Pixel1(const vex_uint32 *p) { return _mm_cvtsi32_si128((int)*p); }

template <bool Weighted> void VertSum16(vex_uint16 *sums, const vex_uint32 *e, const vex_uint32 *l, vex_int len) {
    vex_int i = 0;
    for (; len - i >= 2; i += 2) {
        __m128i *s = reinterpret_cast<__m128i *>(sums + 4 * (std::size_t)i);
        __m128i v = _mm_loadu_si128(s);
        // Lanes may wrap between the add and the subtract without harm, as long as the final sum
        // fits 16 bits.
        v = _mm_sub_epi16(_mm_add_epi16(v, Contributions<Weighted>(Pixels2(e + i))), Contributions<Weighted>(Pixels2(l + i)));
        _mm_storeu_si128(s, v);
    }
    if (i < len) {
        __m128i *s = reinterpret_cast<__m128i *>(sums + 4 * (std::size_t)i);
        // The odd last column loads and stores eight bytes only, so nothing beyond its record is
        // touched.
        __m128i v = _mm_loadl_epi64(s);
        v = _mm_sub_epi16(_mm_add_epi16(v, Contributions<Weighted>(Pixel1(e + i))), Contributions<Weighted>(Pixel1(l + i)));
        _mm_storel_epi64(s, v);
    }
}
template <bool Weighted> void VertSum32(vex_uint32 *sums, const vex_uint32 *e, const vex_uint32 *l, vex_int len) {
    const __m128i zero = _mm_setzero_si128();
    for (vex_int i = 0; i < len; i++) {
        __m128i *s = reinterpret_cast<__m128i *>(sums + 4 * (std::size_t)i);
        // Interleaving with zero widens the contributions to 32 bits; they are never negative, so
        // no sign is needed.
        __m128i add = _mm_unpacklo_epi16(Contributions<Weighted>(Pixel1(e + i)), zero);
        __m128i sub = _mm_unpacklo_epi16(Contributions<Weighted>(Pixel1(l + i)), zero);
        _mm_storeu_si128(s, _mm_sub_epi32(_mm_add_epi32(_mm_loadu_si128(s), add), sub));
    }
}

// The 16-bit running average: ((S + half) * r) >> 16 as an unsigned high multiply (area 1: S itself).
template <bool Weighted>
void Average16(vex_uint32 *dest, vex_uint16 *sum, const vex_uint16 *e, const vex_uint16 *l, vex_int area, vex_int len) {
    if (len <= 0) return;
    const bool one = area == 1;
    // Area 1 would need the reciprocal 65536, which does not fit a lane, so it is bypassed. Area
    // must not be 0, and the sum plus half must stay below 65536. For area 9, half is 4 and r is
    // 7281, so a sum of 900 gives 904 * 7281 >> 16 = 100.
    const __m128i half = _mm_set1_epi16((short)(area >> 1)), r = _mm_set1_epi16((short)(one ? 0 : 65536 / area));
    __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(sum));
    for (vex_int i = 0; i < len; i++) {
        __m128i avg = one ? s : _mm_mulhi_epu16(_mm_add_epi16(s, half), r);
        __m128i packed = _mm_packus_epi16(avg, avg);
        vex_uint32 p = (vex_uint32)_mm_cvtsi128_si32(packed);
        if (Weighted) {
            // The pixel's averaged alpha picks a row of 256 entries, which turns the weighted
            // colours back to straight ones.
            const vex_uint8 *row = NYXUnmultiplyTable + (p >> 24) * 256;
            p = (p & 0xFF000000u) | (vex_uint32)row[(p >> 16) & 255] << 16 | (vex_uint32)row[(p >> 8) & 255] << 8 | row[p & 255];
        }
        dest[i] = p;
        const std::size_t record = 4 * (std::size_t)i;
        // The window moves only after the pixel is written, so dest[i] comes from the sum before
        // record i enters or leaves.
        s = _mm_sub_epi16(_mm_add_epi16(s, _mm_loadl_epi64(reinterpret_cast<const __m128i *>(e + record))),
                          _mm_loadl_epi64(reinterpret_cast<const __m128i *>(l + record)));
    }
    // The moved sum goes back to the caller, so a later call can carry on from the next position.
    _mm_storel_epi64(reinterpret_cast<__m128i *>(sum), s);
}
} // namespace

void NYXAddSubVertSum16_mmx(vex_uint16 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int n) { VertSum16<false>(s, e, l, n); }
void NYXAddSubVertSum16_d_mmx(vex_uint16 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int n) { VertSum16<true>(s, e, l, n); }
void NYXAddSubVertSum32_mmx(vex_uint32 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int n) { VertSum32<false>(s, e, l, n); }
void NYXAddSubVertSum32_d_mmx(vex_uint32 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int n) { VertSum32<true>(s, e, l, n); }
void NYXDoBoxBlurAvg16_mmx(vex_uint32 *d, vex_uint16 *s, const vex_uint16 *e, const vex_uint16 *l, vex_int area, vex_int n) {
    Average16<false>(d, s, e, l, area, n);
}
void NYXDoBoxBlurAvg16_d_mmx(vex_uint32 *d, vex_uint16 *s, const vex_uint16 *e, const vex_uint16 *l, vex_int area, vex_int n) {
    Average16<true>(d, s, e, l, area, n);
}
