// The MMX result sets of the stretched and affine copies and blends and of the row-doubling averages,
// written with SSE2: all four channels in 16-bit lanes. The nearest forms gather four source pixels a
// step, the bilinear ones two; a run's last pixels go through the same vector arithmetic on a copy, so
// every pixel gets exactly its form's formula.
#include "NYXSimd.h"
#include "NYXWalk.h"

#include <cstring>

using namespace nNYXPixel;
using namespace nNYXSimd;
using namespace nNYXWalk;

namespace {
// Every channel: D - floor(D * w / 256) + S (saturated by the pack).
inline __m128i AddOver16(__m128i d, __m128i s, __m128i w) { return _mm_add_epi16(_mm_sub_epi16(d, Scale16(d, w)), s); }
inline __m128i AddOverBySourceAlpha16(__m128i d, __m128i s) { return AddOver16(d, s, AlphaLanes(s)); }
// Lanes of two pixels, the first pixel's four lanes holding a, the second's b.
inline __m128i PairLanes(vex_uint32 a, vex_uint32 b) { return _mm_set_epi16(b, b, b, b, a, a, a, a); }

// Four pixels of a walk in one vector, built in registers (a vector read of four words just stored
// would wait for the stores).
template <typename Walk> inline __m128i Gather4(Walk &walk) {
    __m128i v[4];
    for (int k = 0; k < 4; k++, walk.Advance()) v[k] = _mm_cvtsi32_si128((int)*walk.At());
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(v[0], v[1]), _mm_unpacklo_epi32(v[2], v[3]));
}
// Nearest walks: op(d, s) on four gathered pixels at a time, the last one to three through a copy.
template <typename Walk, typename Op> inline void Nearest4(vex_uint32 *dest, vex_int len, Walk walk, Op op) {
    vex_int i = 0;
    for (; len - i >= 4; i += 4) {
        __m128i sv = Gather4(walk);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), op(Load<4>(dest + i), sv));
    }
    if (i >= len) return;
    vex_uint32 s[4] = {}, d[4] = {};
    const vex_int rest = len - i;
    for (vex_int k = 0; k < rest; k++, walk.Advance()) s[k] = *walk.At(), d[k] = dest[i + k];
    __m128i r = op(Load<4>(d), Load<4>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), r);
    std::memcpy(dest + i, d, rest * 4);
}
// The copies need no lanes: each pixel is stored as it is read, four a step.
template <typename Walk> inline void Copied(vex_uint32 *dest, vex_int len, Walk walk) {
    vex_int i = 0;
    for (; len - i >= 4; i += 4)
        for (int k = 0; k < 4; k++, walk.Advance()) dest[i + k] = *walk.At();
    for (; i < len; i++, walk.Advance()) dest[i] = *walk.At();
}
// Along a line through a bitmap two pixels a step: four reads a step (one per unrolled read, each a
// fixed distance from its last) defeat the processor's stride prefetch on rotations and run at half
// the speed of single steps; two keep it.
inline void CopiedAlongLine(vex_uint32 *dest, vex_int len, tLineWalk walk) {
    vex_int i = 0;
    for (; len - i >= 2; i += 2) {
        const vex_uint32 a = *walk.At();
        walk.Advance();
        const vex_uint32 b = *walk.At();
        walk.Advance();
        dest[i] = a, dest[i + 1] = b;
    }
    if (i < len) dest[i] = *walk.At();
}
template <typename Lane> inline auto Lanes(Lane lane) {
    return [lane](__m128i d, __m128i s) { return PerLane(d, s, lane); };
}

// Bilinear samples of two pixels in 16-bit lanes from their pixel pairs (left, right) above and below:
// the horizontal weights h and the vertical weights v per pixel.
inline __m128i Sample2(__m128i above, __m128i below, __m128i h, __m128i v) {
    __m128i top = Lerp16(Lo16(above), Hi16(above), h), bottom = Lerp16(Lo16(below), Hi16(below), h);
    return Lerp16(top, bottom, v);
}
// The pixel pairs (p[0], p[1]) of two positions as one vector: first the two left pixels, then the two right.
inline __m128i Pairs(const vex_uint32 *p, const vex_uint32 *q) { return _mm_unpacklo_epi32(Load<2>(p), Load<2>(q)); }

// Bilinear walks: op(d16, s16) on four pixels at a time (two samples of two pixels), then on two, and
// a last odd pixel through a copy.
template <typename Sampler, typename Op> inline void Bilinear2(vex_uint32 *dest, vex_int len, Sampler sample, Op op) {
    vex_int i = 0;
    for (; len - i >= 4; i += 4) {
        __m128i lo, hi;
        sample.Four(lo, hi);
        __m128i d = Load<4>(dest + i);
        Store<4>(dest + i, _mm_packus_epi16(op(Lo16(d), lo), op(Hi16(d), hi)));
    }
    for (; len - i >= 2; i += 2) Store<2>(dest + i, _mm_packus_epi16(op(Lo16(Load<2>(dest + i)), sample(2)), _mm_setzero_si128()));
    if (i < len) {
        vex_uint32 d[2] = {dest[i], 0};
        Store<2>(d, _mm_packus_epi16(op(Lo16(Load<2>(d)), sample(1)), _mm_setzero_si128()));
        dest[i] = d[0];
    }
}
// The 8-bit fractions of four 16.16 positions as the weight lanes of two pixel pairs.
inline void FractionLanes(__m128i pos, __m128i &lo, __m128i &hi) {
    __m128i f = _mm_and_si128(_mm_srli_epi32(pos, 8), _mm_set1_epi32(255));
    f = _mm_packs_epi32(f, f);
    f = _mm_unpacklo_epi16(f, f);
    lo = _mm_unpacklo_epi32(f, f), hi = _mm_unpackhi_epi32(f, f);
}
// Samples along a row: weight f horizontally, adj(fraction) vertically.
struct tRowSampler {
    const vex_uint32 *Upper, *Lower;
    vex_uint32 Pos, Step;
    __m128i V;
    tRowSampler(const vex_uint32 *upper, const vex_uint32 *lower, vex_int blend_y, vex_int start, vex_int step)
        : Upper(upper), Lower(lower), Pos((vex_uint32)start), Step((vex_uint32)step), V(_mm_set1_epi16((short)Adj(blend_y))) {}
    // The index is the position shifted without sign.
    __m128i Two(vex_uint32 p0, vex_uint32 p1, __m128i h) const {
        std::size_t k0 = p0 >> 16, k1 = p1 >> 16;
        return Sample2(Pairs(Upper + k0, Upper + k1), Pairs(Lower + k0, Lower + k1), h, V);
    }
    __m128i operator()(int n) {
        vex_uint32 p0 = Pos, p1 = n == 2 ? Pos + Step : Pos;
        Pos += n * Step;
        return Two(p0, p1, PairLanes(Fraction(p0), Fraction(p1)));
    }
    void Four(__m128i &lo, __m128i &hi) {
        const vex_uint32 p0 = Pos, p1 = p0 + Step, p2 = p1 + Step, p3 = p2 + Step;
        Pos = p3 + Step;
        __m128i hl, hh;
        FractionLanes(_mm_set_epi32((int)p3, (int)p2, (int)p1, (int)p0), hl, hh);
        lo = Two(p0, p1, hl), hi = Two(p2, p3, hh);
    }
};
// Samples along a line: the x fraction as it is horizontally, adj(y fraction) vertically.
struct tLineSampler {
    tLineWalk Walk;
    __m128i operator()(int n) {
        tLineWalk first = Walk;
        Walk.Advance();
        tLineWalk second = n == 2 ? Walk : first;
        if (n == 2) Walk.Advance();
        const vex_uint32 *a = first.At(), *b = second.At();
        return Sample2(Pairs(a, b), Pairs(first.Below(a), second.Below(b)),
                       PairLanes(Fraction(first.X), Fraction(second.X)),
                       PairLanes(Adj(Fraction(first.Y)), Adj(Fraction(second.Y))));
    }
    void Four(__m128i &lo, __m128i &hi) { lo = (*this)(2), hi = (*this)(2); }
};
inline __m128i Keep16(__m128i, __m128i s) { return s; }
} // namespace

void NYXStretchCopy_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step) {
    Copied(dest, len, tRowWalk(src, start, step));
}
void NYXLinTransCopy_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x, vex_int y, vex_int dx,
                         vex_int dy, vex_int pitch) {
    CopiedAlongLine(dest, len, tLineWalk(src, x, y, dx, dy, pitch));
}
void NYXStretchAlphaBlend_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step) {
    // The alpha is blended like the colour: lerp(Da, Sa, Sa); transparent sources leave the pixels.
    Nearest4(dest, len, tRowWalk(src, start, step), [](__m128i d, __m128i s) {
        if (All<4>(AlphaIs(s, 0))) return d;
        return PerLane(d, s, [](__m128i d16, __m128i s16) { return Lerp16(d16, s16, AlphaLanes(s16)); });
    });
}
void NYXStretchAdditiveAlphaBlend_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start,
                                      vex_int step) {
    Nearest4(dest, len, tRowWalk(src, start, step), Lanes(AddOverBySourceAlpha16));
}
void NYXStretchConstAlphaBlend_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step,
                                   vex_int opa) {
    const __m128i o = _mm_set1_epi16((short)opa);
    Nearest4(dest, len, tRowWalk(src, start, step), Lanes([o](__m128i d, __m128i s) { return Lerp16(d, s, o); }));
}
void NYXLinTransConstAlphaBlend_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x, vex_int y,
                                    vex_int dx, vex_int dy, vex_int pitch, vex_int opa) {
    const __m128i o = _mm_set1_epi16((short)opa);
    Nearest4(dest, len, tLineWalk(src, x, y, dx, dy, pitch),
             Lanes([o](__m128i d, __m128i s) { return Lerp16(d, s, o); }));
}

void NYXInterpStretchCopy_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *upper, const vex_uint32 *lower,
                              vex_int blend_y, vex_int start, vex_int step) {
    Bilinear2(dest, len, tRowSampler(upper, lower, blend_y, start, step), Keep16);
}
void NYXInterpStretchAdditiveAlphaBlend_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *upper,
                                            const vex_uint32 *lower, vex_int blend_y, vex_int start, vex_int step) {
    Bilinear2(dest, len, tRowSampler(upper, lower, blend_y, start, step), AddOverBySourceAlpha16);
}
void NYXInterpStretchAdditiveAlphaBlend_o_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *upper,
                                              const vex_uint32 *lower, vex_int blend_y, vex_int start, vex_int step,
                                              vex_int opa) {
    // This form widens the opacity: 255 keeps the sample whole.
    const __m128i o = _mm_set1_epi16((short)Adj(opa));
    Bilinear2(dest, len, tRowSampler(upper, lower, blend_y, start, step),
              [o](__m128i d, __m128i s) { return AddOverBySourceAlpha16(d, Scale16(s, o)); });
}
void NYXInterpStretchConstAlphaBlend_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *upper,
                                         const vex_uint32 *lower, vex_int blend_y, vex_int start, vex_int step,
                                         vex_int opa) {
    const __m128i o = _mm_set1_epi16((short)Adj(opa));
    Bilinear2(dest, len, tRowSampler(upper, lower, blend_y, start, step),
              [o](__m128i d, __m128i s) { return Lerp16(d, s, o); });
}
void NYXInterpLinTransCopy_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x, vex_int y,
                               vex_int dx, vex_int dy, vex_int pitch) {
    Bilinear2(dest, len, tLineSampler{tLineWalk(src, x, y, dx, dy, pitch)}, Keep16);
}
void NYXInterpLinTransAdditiveAlphaBlend_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x,
                                             vex_int y, vex_int dx, vex_int dy, vex_int pitch) {
    Bilinear2(dest, len, tLineSampler{tLineWalk(src, x, y, dx, dy, pitch)}, AddOverBySourceAlpha16);
}
void NYXInterpLinTransAdditiveAlphaBlend_o_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x,
                                               vex_int y, vex_int dx, vex_int dy, vex_int pitch, vex_int opa) {
    const __m128i o = _mm_set1_epi16((short)Adj(opa));
    Bilinear2(dest, len, tLineSampler{tLineWalk(src, x, y, dx, dy, pitch)},
              [o](__m128i d, __m128i s) { return AddOverBySourceAlpha16(d, Scale16(s, o)); });
}
void NYXInterpLinTransConstAlphaBlend_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int x, vex_int y,
                                          vex_int dx, vex_int dy, vex_int pitch, vex_int opa) {
    const __m128i o = _mm_set1_epi16((short)Adj(opa));
    Bilinear2(dest, len, tLineSampler{tLineWalk(src, x, y, dx, dy, pitch)},
              [o](__m128i d, __m128i s) { return Lerp16(d, s, o); });
}

namespace {
// floor((a + b) / 2) on each byte: the rounding-up average less the bit it rounded.
inline __m128i Avg8(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
inline vex_uint32 Avg1(vex_uint32 a, vex_uint32 b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7F); }
// The doubling walk, four source steps (eight pixels) at a time while they all lie before the tail.
void Doubled(vex_uint32 *dest, vex_int len, const vex_uint32 *src, bool backwards) {
    const vex_int pairs = len > 0 ? (len - 1) / 2 : 0; // pixel pairs before the one or two tail pixels
    vex_int j = 0;
    for (; pairs - j >= 4; j += 4) {
        __m128i s, n;
        if (!backwards) {
            s = Load<4>(src + j), n = Load<4>(src + j + 1);
        } else {
            s = _mm_shuffle_epi32(Load<4>(src - j - 3), _MM_SHUFFLE(0, 1, 2, 3));
            n = _mm_shuffle_epi32(Load<4>(src - j - 4), _MM_SHUFFLE(0, 1, 2, 3));
        }
        __m128i a = Avg8(s, n);
        Store<4>(dest + 2 * j, _mm_unpacklo_epi32(s, a));
        Store<4>(dest + 2 * j + 4, _mm_unpackhi_epi32(s, a));
    }
    const std::ptrdiff_t dir = backwards ? -1 : 1;
    for (; j < pairs; j++) {
        const vex_uint32 *p = src + j * dir;
        dest[2 * j] = p[0];
        dest[2 * j + 1] = Avg1(p[0], p[dir]);
    }
    for (vex_int i = 2 * pairs; i < len; i++) dest[i] = src[pairs * dir];
}
} // namespace

void NYXFastLinearInterpH2F_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src) { Doubled(dest, len, src, false); }
void NYXFastLinearInterpH2B_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src) { Doubled(dest, len, src, true); }
void NYXFastLinearInterpV2_mmx(vex_uint32 *dest, vex_int len, const vex_uint32 *src1, const vex_uint32 *src2) {
    vex_int i = 0;
    for (; len - i >= 4; i += 4) Store<4>(dest + i, Avg8(Load<4>(src1 + i), Load<4>(src2 + i)));
    for (; i < len; i++) dest[i] = Avg1(src1[i], src2[i]);
}
