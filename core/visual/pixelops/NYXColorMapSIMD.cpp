// The MMX result sets of the constant-colour blends and of the 65-level colour maps, written with SSE2:
// all four channels in 16-bit lanes, four pixels a step, a run's last pixels through the same
// arithmetic on a copy. The MMX-extension forms share these routines.
#include "NYXSimd.h"

#include <cstring>

using namespace nNYXPixel;
using namespace nNYXSimd;

namespace {
// Lanes of four pixels as two vectors of two pixels each, pixel k's lanes holding w[k].
struct tWeights {
    __m128i Lo, Hi;
};
inline tWeights PerPixel(const vex_uint32 w[4]) {
    return {_mm_set_epi16(w[1], w[1], w[1], w[1], w[0], w[0], w[0], w[0]),
            _mm_set_epi16(w[3], w[3], w[3], w[3], w[2], w[2], w[2], w[2])};
}
// op(dest vector, index of its first pixel, count) over the run four pixels at a time; the last one to
// three pixels are copied out, worked on and copied back.
template <typename Op> inline void Run4(vex_uint32 *dest, vex_int len, Op op) {
    vex_int i = 0;
    for (; len - i >= 4; i += 4) Store<4>(dest + i, op(Load<4>(dest + i), i, 4));
    if (i >= len) return;
    vex_uint32 d[4] = {};
    std::memcpy(d, dest + i, (len - i) * 4);
    Store<4>(d, op(Load<4>(d), i, len - i));
    std::memcpy(dest + i, d, (len - i) * 4);
}
// Every channel: x + floor((y - x) * m / 64), m in 0..64.
inline __m128i Lerp64_16(__m128i x, __m128i y, __m128i m) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(x, 6), _mm_mullo_epi16(_mm_sub_epi16(y, x), m)), 6);
}
inline __m128i Colour16(vex_uint32 c) { return Lo16(_mm_set1_epi32((int)c)); }
// The four map levels from index i as weight lanes (n < 4: zero past the count), and the levels as
// one word (the bytes in order) to test for runs of no or full coverage.
inline tWeights LevelLanes(const vex_uint8 *map, vex_int i, vex_int n, vex_uint32 &word) {
    if (n == 4) {
        std::memcpy(&word, map + i, 4);
    } else {
        vex_uint8 bytes[4] = {};
        std::memcpy(bytes, map + i, n);
        std::memcpy(&word, bytes, 4);
    }
    __m128i m = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)word), _mm_setzero_si128());
    m = _mm_unpacklo_epi16(m, m);
    return {_mm_unpacklo_epi32(m, m), _mm_unpackhi_epi32(m, m)};
}
const __m128i AlphaMask = _mm_set1_epi32((int)0xFF000000);
} // namespace

void NYXConstColorAlphaBlend_mmx(vex_uint32 *dest, vex_int len, vex_uint32 colour, vex_int opa) {
    // Colour (D * (255 - o) + C * o) >> 8; the alpha lanes weigh D by 256 and C by 0, keeping D's alpha.
    const __m128i wd = _mm_set_epi16(256, 255 - opa, 255 - opa, 255 - opa, 256, 255 - opa, 255 - opa, 255 - opa);
    const __m128i co = _mm_mullo_epi16(Colour16(colour), _mm_set_epi16(0, opa, opa, opa, 0, opa, opa, opa));
    auto lane = [&](__m128i d) { return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, wd), co), 8); };
    Run4(dest, len, [&](__m128i d, vex_int, vex_int) { return _mm_packus_epi16(lane(Lo16(d)), lane(Hi16(d))); });
}

void NYXConstColorAlphaBlend_d_mmx(vex_uint32 *dest, vex_int len, vex_uint32 colour, vex_int opa) {
    // The share table weighs the colour; the alpha is the combined-alpha table's.
    const __m128i c = Colour16(colour);
    const vex_uint32 row = (vex_uint32)opa * 256;
    Run4(dest, len, [&](__m128i d, vex_int, vex_int) {
        vex_uint32 da[4], w[4], a[4];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(da), _mm_srli_epi32(d, 24));
        for (int k = 0; k < 4; k++) w[k] = NYXSourceShareTable[row + da[k]], a[k] = NYXCombinedAlphaTable[row + da[k]];
        tWeights wv = PerPixel(w);
        __m128i r = _mm_packus_epi16(Lerp16(Lo16(d), c, wv.Lo), Lerp16(Hi16(d), c, wv.Hi));
        return _mm_or_si128(_mm_andnot_si128(AlphaMask, r), _mm_slli_epi32(_mm_set_epi32(a[3], a[2], a[1], a[0]), 24));
    });
}

void NYXConstColorAlphaBlend_a_mmx(vex_uint32 *dest, vex_int len, vex_uint32 colour, vex_int opa) {
    // The colour premultiplied by o' = adj(o) (alpha o', 256 at full opacity) added over D less D * o' / 256.
    const vex_uint32 o = Adj(opa);
    const __m128i ov = _mm_set1_epi16((short)o);
    const __m128i p = _mm_or_si128(_mm_and_si128(Scale16(Colour16(colour), ov), _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1)),
                                   _mm_set_epi16((short)o, 0, 0, 0, (short)o, 0, 0, 0));
    auto lane = [&](__m128i d) { return _mm_add_epi16(_mm_sub_epi16(d, Scale16(d, ov)), p); };
    Run4(dest, len, [&](__m128i d, vex_int, vex_int) { return _mm_packus_epi16(lane(Lo16(d)), lane(Hi16(d))); });
}

void NYXApplyColorMap65_mmx(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_uint32 colour) {
    // Every channel lerp64 toward the colour, the alpha toward the colour argument's alpha byte: no
    // coverage leaves the pixels, full coverage stores the colour word. Glyph rows are short, so the
    // last pixels take the same arithmetic on packed channel pairs rather than a vector of copies.
    const __m128i c = Colour16(colour), whole = _mm_set1_epi32((int)colour);
    vex_int i = 0;
    for (; len - i >= 4; i += 4) {
        vex_uint32 word;
        std::memcpy(&word, map + i, 4);
        if (word == 0) continue;
        if (word == 0x40404040) {
            Store<4>(dest + i, whole);
            continue;
        }
        __m128i m = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)word), _mm_setzero_si128());
        m = _mm_unpacklo_epi16(m, m);
        const __m128i d = Load<4>(dest + i);
        Store<4>(dest + i, _mm_packus_epi16(Lerp64_16(Lo16(d), c, _mm_unpacklo_epi32(m, m)),
                                            Lerp64_16(Hi16(d), c, _mm_unpackhi_epi32(m, m))));
    }
    const vex_uint32 crb = colour & 0x00FF00FF, cag = (colour >> 8) & 0x00FF00FF;
    for (; i < len; i++) {
        const vex_uint32 m = map[i], d = dest[i], drb = d & 0x00FF00FF, dag = (d >> 8) & 0x00FF00FF;
        const vex_uint32 rb = (((drb << 6) + (crb - drb) * m) >> 6) & 0x00FF00FF;
        const vex_uint32 ag = (((dag << 6) + (cag - dag) * m) >> 6) & 0x00FF00FF;
        dest[i] = rb | ag << 8;
    }
}

void NYXApplyColorMap65_d_mmx(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_uint32 colour) {
    // As the portable form, except that a pair (from the start of the run) whose two levels are both 0
    // is left untouched; a last odd pixel is blended on its own. Full coverage has share 255 and
    // combined alpha 255 whatever the destination alpha.
    const __m128i c = Colour16(colour), w255 = _mm_set1_epi16(255), opaque = _mm_set1_epi32((int)0xFF000000);
    const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1); // the colour lanes of two pixels
    auto blend = [&](vex_uint32 m, vex_uint32 d) {
        const vex_uint32 k = m * 256 + (d >> 24);
        return LerpRGB(d, colour, NYXSourceShareTable65[k]) | (vex_uint32)NYXCombinedAlphaTable65[k] << 24;
    };
    vex_int i = 0;
    for (; len - i >= 4; i += 4) {
        vex_uint32 word;
        std::memcpy(&word, map + i, 4);
        if (word == 0) continue; // two pairs without coverage
        const __m128i d = Load<4>(dest + i);
        if (word == 0x40404040) {
            __m128i r = _mm_packus_epi16(Lerp16(Lo16(d), c, w255), Lerp16(Hi16(d), c, w255));
            Store<4>(dest + i, _mm_or_si128(r, opaque));
            continue;
        }
        // Shares and alphas looked up per pixel, the colour blended in lanes; a pair of zero levels kept.
        // The looked-up alpha goes into the destination's alpha lane, whose weight is 0: the blend
        // passes it through unchanged.
        vex_uint32 idx[4];
        for (int k = 0; k < 4; k++) idx[k] = (word >> (8 * k) & 255) * 256 + (dest[i + k] >> 24);
        __m128i wl = _mm_cvtsi32_si128(NYXSourceShareTable65[idx[0]]);
        wl = _mm_insert_epi16(wl, NYXSourceShareTable65[idx[1]], 1);
        wl = _mm_insert_epi16(wl, NYXSourceShareTable65[idx[2]], 2);
        wl = _mm_insert_epi16(wl, NYXSourceShareTable65[idx[3]], 3);
        wl = _mm_unpacklo_epi16(wl, wl);
        __m128i lo = _mm_insert_epi16(Lo16(d), NYXCombinedAlphaTable65[idx[0]], 3);
        lo = _mm_insert_epi16(lo, NYXCombinedAlphaTable65[idx[1]], 7);
        __m128i hi = _mm_insert_epi16(Hi16(d), NYXCombinedAlphaTable65[idx[2]], 3);
        hi = _mm_insert_epi16(hi, NYXCombinedAlphaTable65[idx[3]], 7);
        const __m128i r = _mm_packus_epi16(Lerp16(lo, c, _mm_and_si128(_mm_unpacklo_epi32(wl, wl), rgb)),
                                           Lerp16(hi, c, _mm_and_si128(_mm_unpackhi_epi32(wl, wl), rgb)));
        const int keep0 = (word & 0xFFFF) == 0 ? -1 : 0, keep1 = (word >> 16) == 0 ? -1 : 0;
        Store<4>(dest + i, Select(_mm_set_epi32(keep1, keep1, keep0, keep0), d, r));
    }
    for (; len - i >= 2; i += 2)
        if ((map[i] | map[i + 1]) != 0) dest[i] = blend(map[i], dest[i]), dest[i + 1] = blend(map[i + 1], dest[i + 1]);
    if (i < len) dest[i] = blend(map[i], dest[i]);
}

void NYXApplyColorMap65_a_mmx(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_uint32 colour) {
    // The destination scaled by the exact (64 - m) / 64; the colour by m / 64 with alpha 4m added.
    const __m128i c = _mm_or_si128(_mm_and_si128(Colour16(colour), _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1)),
                                   _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0));
    auto lane = [&](__m128i d, __m128i m) {
        return _mm_add_epi16(_mm_sub_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(d, m), 6)),
                             _mm_srli_epi16(_mm_mullo_epi16(c, m), 6));
    };
    Run4(dest, len, [&](__m128i d, vex_int i, vex_int n) {
        vex_uint32 word;
        tWeights wv = LevelLanes(map, i, n, word);
        if (word == 0) return d;
        return _mm_packus_epi16(lane(Lo16(d), wv.Lo), lane(Hi16(d), wv.Hi));
    });
}
