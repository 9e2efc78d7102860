// The MMX result sets of the alpha, additive-alpha, constant-opacity and transition blends, written
// with SSE2: all four channels in 16-bit lanes, the pairing and the pair tests of each form kept, so
// the results are exactly those the forms specify. The MMX-extension forms share these routines.
#include "NYXSimd.h"

using namespace nNYXPixel;
using namespace nNYXSimd;

namespace {
// Selects the three colour bytes of each pixel; the complement is the alpha byte, which is how
// KeepAlphaOf splits a pixel in two.
const __m128i KeepColour = _mm_set1_epi32(0x00FFFFFF);

// Every channel, alpha included: Dx - ((Dx * w) >> 8) + Sx, saturated at 255.
inline vex_uint32 AddOverSingle(vex_uint32 d, vex_uint32 s, vex_uint32 w) {
    // The result never goes below zero, as w is at most 255 and so less than dx is taken away. It
    // can pass 255, hence the clamp: dx = 255, w = 255 and a source byte of 255 give 255 - 254 +
    // 255 = 256.
    vex_uint32 r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        vex_uint32 dx = (d >> shift) & 255, v = dx - ((dx * w) >> 8) + ((s >> shift) & 255);
        r |= (v > 255 ? 255 : v) << shift;
    }
    return r;
}
inline __m128i AddOver16(__m128i d, __m128i s, __m128i w) {
    // The sum is not clamped here and a lane can exceed 255, so whoever narrows it back to bytes
    // must saturate.
    return _mm_add_epi16(_mm_sub_epi16(d, Scale16(d, w)), s);
}
inline __m128i AddOver(__m128i d, __m128i s) {
    // The weight is each source pixel's own alpha, and the alpha lane goes through the same
    // formula as the colours.
    return PerLane(d, s, [](__m128i d16, __m128i s16) { return AddOver16(d16, s16, AlphaLanes(s16)); });
}
inline __m128i KeepAlphaOf(__m128i result, __m128i d) {
    return _mm_or_si128(_mm_and_si128(result, KeepColour), _mm_andnot_si128(KeepColour, d));
}
} // namespace

void NYXAlphaBlend_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    Paired(
        dest, len, true, 5,
        [&](vex_int i, auto n) {
            // Two pairs wholly opaque are copied and wholly transparent ones left, as the pairs would be.
            __m128i s = Load<n>(src + i), opaque = AlphaIs(s, 255);
            // This early copy needs no read of the destination. A group that is only partly opaque
            // falls through to the per-pair choice below.
            if (All<n>(opaque)) return Store<n>(dest + i, s);
            if (All<n>(AlphaIs(s, 0))) return;
            __m128i d = Load<n>(dest + i);
            __m128i r = PerLane(d, s, [](__m128i d16, __m128i s16) { return Lerp16(d16, s16, AlphaLanes(s16)); });
            // Only a pair with both pixels opaque is copied. An opaque pixel beside a translucent
            // one is mixed like its neighbour, so the test must stay per pair, not per pixel.
            Store<n>(dest + i, Select(BothOfPair(opaque), s, r));
        },
        [&](vex_int i) {
            vex_uint32 s = src[i];
            // The single pixel has no partner, so its own alpha alone decides between copy and
            // mix.
            dest[i] = Alpha(s) == 255 ? s : Lerp4(dest[i], s, Alpha(s));
        });
}

void NYXAlphaBlend_HDA_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    Paired(
        dest, len, false, 2,
        [&](vex_int i, auto n) {
            __m128i s = Load<n>(src + i), d = Load<n>(dest + i);
            __m128i r = PerLane(d, s, [](__m128i d16, __m128i s16) { return Lerp16(d16, s16, AlphaLanes(s16)); });
            // The mix runs over all four lanes, alpha included, so the destination's alpha byte
            // has to be put back before the store.
            Store<n>(dest + i, KeepAlphaOf(r, d));
        },
        [&](vex_int i) { dest[i] = LerpRGB(dest[i], src[i], Alpha(src[i])) | (dest[i] & 0xFF000000); });
}

void NYXAlphaBlend_o_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    const __m128i o = _mm_set1_epi16((short)opa);
    Paired(
        dest, len, true, 3,
        [&](vex_int i, auto n) {
            __m128i s = Load<n>(src + i), d = Load<n>(dest + i);
            __m128i r = PerLane(d, s, [o](__m128i d16, __m128i s16) {
                // The opacity scales the weight, not the source colour: alpha 128 at opacity 128
                // mixes with weight 64.
                return Lerp16(d16, s16, Scale16(AlphaLanes(s16), o));
            });
            Store<n>(dest + i, r);
        },
        [&](vex_int i) {
            // A single pixel scales the whole source word: the lower bytes may carry one into the weight.
            vex_uint32 a = (vex_uint32)(((std::uint64_t)src[i] * (vex_uint32)opa) >> 32);
            dest[i] = Lerp4(dest[i], src[i], a);
        });
}

void NYXAlphaBlend_d_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    auto exact = [](vex_uint32 d, vex_uint32 s) {
        // Both tables share one index: the source alpha picks a row of 256 entries and the
        // destination alpha the entry within it.
        vex_uint32 k = Alpha(s) * 256 + Alpha(d);
        return LerpRGB(d, s, NYXSourceShareTable[k]) | (vex_uint32)NYXCombinedAlphaTable[k] << 24;
    };
    // In pairs the alpha is computed rather than looked up.
    auto paired = [](vex_uint32 d, vex_uint32 s) {
        vex_uint32 sa = Alpha(s), da = Alpha(d);
        // For alphas 128 and 128 this is (65535 - 127 * 127) >> 8 = 192. If either alpha is 255
        // the product vanishes and the result is 255, so it stays within the byte.
        return LerpRGB(d, s, NYXSourceShareTable[sa * 256 + da]) | ((65535 - (255 - sa) * (255 - da)) >> 8) << 24;
    };
    auto pair = [&](vex_int i) {
        vex_uint32 a0 = Alpha(src[i]), a1 = Alpha(src[i + 1]);
        // The tests look at two neighbours together: both opaque copies, both transparent leaves
        // the destination untouched, and any other mix sends both pixels through the computed
        // form, even one that is itself opaque or transparent.
        if (a0 == 255 && a1 == 255) {
            dest[i] = src[i];
            dest[i + 1] = src[i + 1];
        } else if (a0 != 0 || a1 != 0) {
            dest[i] = paired(dest[i], src[i]);
            dest[i + 1] = paired(dest[i + 1], src[i + 1]);
        }
    };
    Paired(
        dest, len, false, 2,
        [&](vex_int i, auto n) {
            // A larger group is walked two pixels at a time, so that each pair is judged on its
            // own.
            for (int k = 0; k < n; k += 2) pair(i + k);
        },
        [&](vex_int i) { dest[i] = exact(dest[i], src[i]); });
}

void NYXAdditiveAlphaBlend_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    // Pairs of two zero words stay as they are, which the formula gives too.
    Paired(
        dest, len, true, 3,
        [&](vex_int i, auto n) {
            __m128i s = Load<n>(src + i), opaque = AlphaIs(s, 255);
            if (All<n>(opaque)) return Store<n>(dest + i, s);
            // The whole word is tested, not just the alpha: a source with alpha 0 but some colour
            // does not fade the destination, yet still adds its colour to it.
            if (All<n>(_mm_cmpeq_epi32(s, _mm_setzero_si128()))) return;
            __m128i d = Load<n>(dest + i);
            // The copy and the formula differ for opaque pixels: destination 200 under source 10
            // with alpha 255 gives 200 - 199 + 10 = 11, while an opaque pair stores 10. That is
            // why the pair test decides.
            Store<n>(dest + i, Select(BothOfPair(opaque), s, AddOver(d, s)));
        },
        [&](vex_int i) { dest[i] = AddOverSingle(dest[i], src[i], Alpha(src[i])); });
}

void NYXAdditiveAlphaBlend_a_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    // The shared routine already runs the destination's alpha through the same formula as its
    // colours, so this form needs no step of its own.
    NYXAdditiveAlphaBlend_mmx(dest, src, len);
}

void NYXAdditiveAlphaBlend_HDA_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    Paired(
        dest, len, false, 2,
        [&](vex_int i, auto n) {
            __m128i s = Load<n>(src + i), d = Load<n>(dest + i);
            // There are no shortcuts for opaque or empty pairs here: a plain copy would overwrite
            // the destination alpha that this form keeps.
            Store<n>(dest + i, KeepAlphaOf(AddOver(d, s), d));
        },
        [&](vex_int i) {
            dest[i] = (AddOverSingle(dest[i], src[i], Alpha(src[i])) & 0x00FFFFFF) | (dest[i] & 0xFF000000);
        });
}

void NYXAdditiveAlphaBlend_o_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    // The adjusted opacity is computed once and used by both paths, so that the pairs and the last
    // pixel scale alike.
    const vex_uint32 w = Adj(opa);
    const __m128i o = _mm_set1_epi16((short)w);
    Paired(
        dest, len, false, 2,
        [&](vex_int i, auto n) {
            __m128i s = Load<n>(src + i), d = Load<n>(dest + i);
            Store<n>(dest + i, PerLane(d, s, [o](__m128i d16, __m128i s16) {
                         // The source is scaled first and the fading weight is then read from the
                         // scaled alpha. With w = 128, alpha 200 and colour 100 become 100 and 50,
                         // and the destination fades by 100/256. Taking the weight before scaling
                         // would fade it too much.
                         __m128i scaled = Scale16(s16, o);
                         return AddOver16(d16, scaled, AlphaLanes(scaled));
                     }));
        },
        [&](vex_int i) {
            vex_uint32 s = Scale4(src[i], w);
            dest[i] = AddOverSingle(dest[i], s, Alpha(s));
        });
}

void NYXConstAlphaBlend_mmx(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    const __m128i o = _mm_set1_epi16((short)opa);
    Paired(
        dest, len, false, 2,
        [&](vex_int i, auto n) {
            // One weight serves every lane, so alpha is mixed just as the colours are and the
            // source's alpha has no influence on the weight.
            Store<n>(dest + i, PerLane(Load<n>(dest + i), Load<n>(src + i),
                                       [o](__m128i d16, __m128i s16) { return Lerp16(d16, s16, o); }));
        },
        [&](vex_int i) { dest[i] = Lerp4(dest[i], src[i], opa); });
}

void NYXConstAlphaBlend_SD_mmx(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, vex_int len,
                               vex_int opa) {
    const __m128i o = _mm_set1_epi16((short)opa);
    Paired(
        dest, len, false, 2,
        [&](vex_int i, auto n) {
            // The destination is only written, never read: src1 is the base and src2 gains weight
            // as opa rises.
            Store<n>(dest + i, PerLane(Load<n>(src1 + i), Load<n>(src2 + i),
                                       [o](__m128i a16, __m128i b16) { return Lerp16(a16, b16, o); }));
        },
        [&](vex_int i) { dest[i] = Lerp4(src1[i], src2[i], opa); });
}

// The transition table of this form holds 256 16-bit shares of the first source, scaled by 128.
void NYXInitUnivTransBlendTable_mmx(vex_uint32 *table, vex_int phase, vex_int vague) {
    // Widening to 64 bits keeps p - v, p + v and the product with 255 from overflowing for extreme
    // arguments.
    const std::int64_t p = phase, v = vague;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(table);
    for (std::int64_t r = 0; r < 256; r++) {
        std::int64_t share;
        if (r < p - v) share = 0;
        else if (r >= p + v) share = 255;
        else share = ((r - p + v) * 255) / v; // v > 0 here
        // With phase 100 and vague 20, rule value 90 gives (90 - 100 + 20) * 255 / 20 = 127,
        // stored as 127 * 128 = 16256.
        vex_uint32 entry = (vex_uint32)(share < 0 ? 0 : share > 255 ? 255 : share) * 128;
        // Entries are written low byte first at two bytes each, so the table fills 512 bytes, or
        // 128 words. TransShare reads them back in the same order, and the two must change
        // together.
        bytes[r * 2] = (unsigned char)entry;
        bytes[r * 2 + 1] = (unsigned char)(entry >> 8);
    }
}

namespace {
inline vex_uint32 TransShare(const vex_uint32 *table, vex_uint8 rule) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(table);
    // The shift by 7 undoes the scaling by 128 and returns a share of 0..255.
    return (bytes[rule * 2] | bytes[rule * 2 + 1] << 8) >> 7;
}
// B + 2 * floor((A - B) * t / 512) per lane, saturated to 0..255 by the pack.
inline __m128i Trans16(__m128i a16, __m128i b16, __m128i t) {
    // The shift by 7 is the largest that fits: a difference of ±255 becomes ±32640, still a signed
    // 16-bit value. The high multiply then divides by 65536, which makes 512 in all. For A = 200,
    // B = 100, t = 127 it gives 24, and the result is 148.
    __m128i q = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(a16, b16), 7), t);
    return _mm_add_epi16(b16, _mm_add_epi16(q, q));
}
template <int N>
inline void TransVec(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, const vex_uint32 *t) {
    // Each share is repeated over the four channels of its pixel; the arguments run from the
    // highest lane down, so t[1] comes before t[0].
    __m128i tl = _mm_set_epi16((short)t[1], (short)t[1], (short)t[1], (short)t[1], (short)t[0], (short)t[0],
                               (short)t[0], (short)t[0]);
    __m128i a = Load<N>(src1), b = Load<N>(src2);
    __m128i lo = Trans16(Lo16(a), Lo16(b), tl);
    // With two pixels the upper half is only filler for the pack.
    __m128i hi = lo;
    // The compile-time test also keeps t[2] and t[3] from being read when N is 2, as the switch
    // form passes an array of just two shares.
    if constexpr (N == 4) {
        __m128i th = _mm_set_epi16((short)t[3], (short)t[3], (short)t[3], (short)t[3], (short)t[2], (short)t[2],
                                   (short)t[2], (short)t[2]);
        hi = Trans16(Hi16(a), Hi16(b), th);
    }
    Store<N>(dest, _mm_packus_epi16(lo, hi));
}
inline vex_uint32 TransSingle(vex_uint32 a, vex_uint32 b, vex_uint32 t) {
    vex_uint32 r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        vex_int ax = (a >> shift) & 255, bx = (b >> shift) & 255;
        // The shift must come before the doubling and must round down for negative differences, to
        // match the vector path. With ax = 0, bx = 255 and t = 255 it gives 255 - 256 = -1, hence
        // the clamp at 0.
        vex_int v = bx + 2 * ((ax - bx) * (vex_int)t >> 9);
        r |= (vex_uint32)(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
    }
    return r;
}
} // namespace

void NYXUnivTransBlend_mmx(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, const vex_uint8 *rule,
                           const vex_uint32 *table, vex_int len) {
    Paired(
        dest, len, false, 2,
        [&](vex_int i, auto n) {
            vex_uint32 t[4];
            for (int k = 0; k < n; k++) t[k] = TransShare(table, rule[i + k]);
            TransVec<n>(dest + i, src1 + i, src2 + i, t);
        },
        [&](vex_int i) { dest[i] = TransSingle(src1[i], src2[i], TransShare(table, rule[i])); });
}

void NYXUnivTransBlend_switch_mmx(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2,
                                  const vex_uint8 *rule, const vex_uint32 *table, vex_int len, vex_int src1lv,
                                  vex_int src2lv) {
    // A pair is copied only when both its rule values lie on the same side; the last single pixel is
    // always mixed.
    vex_int i = 0;
    // Testing len - i rather than i + 2 avoids overflow near the top of the range and skips the
    // loop for a zero or negative length.
    for (; len - i >= 2; i += 2) {
        vex_int r0 = rule[i], r1 = rule[i + 1];
        // The src1 test comes first, so it wins should the two levels overlap.
        if (r0 >= src1lv && r1 >= src1lv) {
            dest[i] = src1[i];
            dest[i + 1] = src1[i + 1];
        } else if (r0 < src2lv && r1 < src2lv) {
            dest[i] = src2[i];
            dest[i + 1] = src2[i + 1];
        } else {
            // A pixel whose own rule value lies in a copied range is still mixed if its partner's
            // does not. Even share 255 is not a copy: A = 255 over B = 0 gives 254.
            vex_uint32 t[2] = {TransShare(table, (vex_uint8)r0), TransShare(table, (vex_uint8)r1)};
            TransVec<2>(dest + i, src1 + i, src2 + i, t);
        }
    }
    if (i < len) dest[i] = TransSingle(src1[i], src2[i], TransShare(table, rule[i]));
}
