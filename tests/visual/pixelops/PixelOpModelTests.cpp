// Every routine of the blend, transition, key, mask and fill families against a scalar model written
// from its own formula: the portable forms per channel, the SIMD forms with their pairing, single
// pixels and pair tests. Random rows and icon rows of every length 0..67, the destination 0..3 pixels
// past a 16-byte boundary, guard words on both sides.
#include "PixelOpTestSupport.h"

#include <climits>
#include <functional>

using namespace nPixelTest;

namespace {
// Everything a routine may need for one call. A case reads only the members its routine takes: Opa
// for the opacity forms, Rule, Phase and Vague for transitions, Value as key, fill or matte
// colour. Rule also doubles as the mask for NYXBindMaskToMain.
struct tInput {
    Row D, S, S2;
    std::vector<vex_uint8> Rule;
    vex_int Opa = 0, Phase = 0, Vague = 0;
    u32 Value = 0;
};
using tRun = std::function<void(const tNYXPixelOpTable &, u32 *, const tInput &, vex_int)>;
using tModel = std::function<void(Row &, const tInput &, vex_int, bool)>; // last: destination not 8-aligned

// Pairs a call of the real routine with the function that predicts its result. Run works on
// guarded memory, Model on a copy of the same destination pixels. A null Model is replaced at the
// end of Cases().
struct tCase {
    const char *Name;
    bool Native; // the form the x86-64 word selects, else the portable one
    tRun Run;
    tModel Model;
};

// Weight 0 returns x exactly and weight 256 returns y exactly, but 255 does not: x = 0 and y = 255
// give 254. This is why the models must tell a copy apart from a blend with alpha 255.
u32 Lerp(u32 x, u32 y, u32 w) { return (x * (256 - w) + y * w) >> 8; }
u32 A(u32 p) { return p >> 24; }
u32 AddAlphaOf(u32 a, u32 d) {
    // n can reach 256: for a = d = 255 it is 510 - 254. The next line takes the carry off again,
    // so the result fits a byte and stays 255.
    u32 n = a + d - ((d * a) >> 8);
    return n - (n >> 8);
}
// Both table helpers need row and d within 0..255, as the index is row * 256 + d. Callers scale
// the alphas down to that range first.
u32 Share(u32 row, u32 d) { return NYXSourceShareTable[row * 256 + d]; }
u32 Combined(u32 row, u32 d) { return NYXCombinedAlphaTable[row * 256 + d]; }

// Applies a per-pixel model to the run.
tModel Each(std::function<u32(u32 d, u32 s, u32 s2, vex_uint8 rule, const tInput &)> f) {
    // The returned model keeps its own copy of f, as it outlives this call. It ignores the
    // alignment flag, so it suits only forms whose result for a pixel doesn't depend on where that
    // pixel falls in the run.
    return [f](Row &d, const tInput &in, vex_int len, bool) {
        for (vex_int i = 0; i < len; i++) d[i] = f(d[i], in.S[i], in.S2[i], in.Rule[i], in);
    };
}
// The pairing walk of the SIMD forms, one pixel or one pair at a time.
void Schedule(vex_int len, bool firstsingle, vex_int pairmin, const std::function<void(vex_int)> &pair,
              const std::function<void(vex_int)> &single) {
    // The split matters because several SIMD forms use different formulas for pairs and for single
    // pixels. pairmin must be at least 2, as pair(i) also touches i + 1. With pairmin 5 and len 6,
    // one pair is done at 0 and pixels 2 to 5 go singly; with 2, at most one pixel is left over. A
    // len of 0 calls nothing.
    vex_int i = 0;
    if (firstsingle && len > 0) single(i++);
    for (; len - i >= pairmin; i += 2) pair(i);
    for (; i < len; i++) single(i);
}

// Per-channel formulas of the Parts.
u32 AlphaOver(u32 d, u32 s, u32 a, bool keepalpha) {
    return PerChannel([&](int k) { return k == 3 ? (keepalpha ? A(d) : 0) : Lerp(Ch(d, k), Ch(s, k), a); });
}
u32 AlphaOverStraight(u32 d, u32 s, u32 row) {
    // The colour weight is looked up from both alphas, since a straight-alpha destination
    // contributes in proportion to its own coverage; the resulting alpha comes from the second
    // table at the same index.
    return PerChannel([&](int k) { return k == 3 ? Combined(row, A(d)) : Lerp(Ch(d, k), Ch(s, k), Share(row, A(d))); });
}
u32 AlphaOverAdditive(u32 d, u32 s, u32 a) {
    return PerChannel([&](int k) {
        // The weights a and 255 - a are applied and truncated separately, so white over white at a
        // = 128 gives 127 + 126 = 253. Merging the two products before the shift would change the
        // rounding.
        return k == 3 ? AddAlphaOf(a, A(d)) : std::min(255u, ((Ch(s, k) * a) >> 8) + ((Ch(d, k) * (255 - a)) >> 8));
    });
}
// Alpha is scaled along with the colour, as a premultiplied pixel needs. Callers then take the
// blend weight from the scaled alpha.
u32 ScaleAll(u32 s, u32 o) { return PerChannel([&](int k) { return (Ch(s, k) * o) >> 8; }); }
// The additive blend: colour Sc + Dc·(255 − Sa) >> 8, alpha by kind.
enum tAlphaKind { akSource, akKeep, akAdditive };
u32 AdditiveOver(u32 d, u32 s, tAlphaKind kind) {
    return PerChannel([&](int k) {
        // The source colour is added without a weight, so the sum can pass 255 when a pixel
        // carries more light than its alpha covers; the clamp is needed here.
        if (k < 3) return std::min(255u, Ch(s, k) + ((Ch(d, k) * (255 - A(s))) >> 8));
        return kind == akSource ? A(s) : kind == akKeep ? A(d) : AddAlphaOf(A(s), A(d));
    });
}
u32 ConstAdditive(u32 d, u32 s, u32 o) {
    return PerChannel([&](int k) {
        // The opacity o weights only the destination. The source colour is added in full, and the
        // source's own alpha is not read.
        return k == 3 ? AddAlphaOf(o, A(d)) : std::min(255u, Ch(s, k) + ((Ch(d, k) * (255 - o)) >> 8));
    });
}
// The SIMD forms' additive step on every channel: Dx − ((Dx·w) >> 8) + Sx, saturated.
u32 SubtractiveAdd(u32 d, u32 s, u32 w, bool keepalpha) {
    return PerChannel([&](int k) {
        if (k == 3 && keepalpha) return A(d);
        // Rounds differently from AdditiveOver: for D = 100, w = 128 and S = 0 this gives 100 - 50
        // = 50, where (100 * 127) >> 8 gives 49. The subtraction cannot go below 0, because w is
        // at most 255.
        return std::min(255u, Ch(d, k) - ((Ch(d, k) * w) >> 8) + Ch(s, k));
    });
}
u32 LerpAll(u32 x, u32 y, u32 w) { return PerChannel([&](int k) { return Lerp(Ch(x, k), Ch(y, k), w); }); }

// Transition tables: the portable weights of the second source, and the MMX form's 16-bit shares of
// the first scaled by 128.
std::vector<u32> TransTable(vex_int phase, vex_int vague) {
    std::vector<u32> t(256);
    for (long long r = 0; r < 256; r++) {
        // Widened to 64 bits because the table test passes INT_MIN and INT_MAX, for which p - v or
        // the product with 255 would overflow an int.
        long long p = phase, v = vague;
        // The weight falls from 255 to 0 across the band p - v to p. With phase 128 and vague 64,
        // rule 64 gives 255, rule 96 gives 255 - 127 = 128 and rule 128 gives 0. A vague of 0
        // leaves no band, so the division by v is never reached.
        t[r] = r < p - v ? 255 : r >= p ? 0 : (u32)Clamp255(255 - (r - p + v) * 255 / v);
    }
    return t;
}
std::vector<u32> TransTableMMX(vex_int phase, vex_int vague) {
    std::vector<vex_uint16> entries(256);
    for (long long r = 0; r < 256; r++) {
        long long p = phase, v = vague;
        // The share of the first source rises where the portable weight falls. 0x7F80 is 255 *
        // 128. The ramp already reaches 255 at r = p, and the clamp holds it there up to p + v.
        // With v = 0 the first two tests take every rule value, so nothing is divided by 0.
        entries[r] = r < p - v ? 0 : r >= p + v ? 0x7F80 : (vex_uint16)(Clamp255((r - p + v) * 255 / v) * 128);
    }
    std::vector<u32> t(256, 0);
    // 256 entries of 2 bytes fill the first 512 bytes, which is the first 128 words; the other
    // half of t stays 0.
    std::memcpy(t.data(), entries.data(), 512);
    return t;
}
// Reads entry r by its byte offset in the packed table and divides the factor 128 out again,
// giving a share within 0..255.
u32 TransShareMMX(const std::vector<u32> &t, vex_uint8 r) {
    vex_uint16 e;
    std::memcpy(&e, reinterpret_cast<const char *>(t.data()) + 2 * r, 2);
    return e / 128;
}
u32 TransMix(u32 a, u32 b, u32 t) {
    return PerChannel([&](int k) {
        long long diff = (long long)Ch(a, k) - Ch(b, k);
        long long q = diff * t;
        // Division in C++ truncates toward zero, while the model needs rounding down: q = -1 must
        // give -1, not 0.
        q = q >= 0 ? q / 512 : -((-q + 511) / 512); // floor
        // Halving before and doubling after makes the change an even number: a = 255, b = 0, t =
        // 255 gives 2 * 127 = 254. Rounding down can also undershoot, as with a = 0, b = 1, t = 1,
        // which gives -1, so the clamp is needed.
        return Clamp255(Ch(b, k) + 2 * q);
    });
}

// Runs of the transition members: the table is built by the builder of the same record.
tRun Trans(void (*tNYXPixelOpTable::*blend)(vex_uint32 *, const vex_uint32 *, const vex_uint32 *, const vex_uint8 *,
                                             const vex_uint32 *, vex_int),
           void (*tNYXPixelOpTable::*build)(vex_uint32 *, vex_int, vex_int)) {
    // The members are captured as pointers and applied to the record passed in, so builder and
    // blend come from the same record. They have to match, because the two table layouts above are
    // not interchangeable.
    return [=](const tNYXPixelOpTable &t, u32 *dest, const tInput &in, vex_int len) {
        u32 table[256];
        (t.*build)(table, in.Phase, in.Vague);
        (t.*blend)(dest, in.S.data(), in.S2.data(), in.Rule.data(), table, len);
    };
}
tRun TransSwitch(void (*tNYXPixelOpTable::*blend)(vex_uint32 *, const vex_uint32 *, const vex_uint32 *,
                                                   const vex_uint8 *, const vex_uint32 *, vex_int, vex_int, vex_int),
                 void (*tNYXPixelOpTable::*build)(vex_uint32 *, vex_int, vex_int)) {
    // As Trans, but the blend also receives the two rule thresholds: from Phase up the first
    // source is taken, below Phase - Vague the second.
    return [=](const tNYXPixelOpTable &t, u32 *dest, const tInput &in, vex_int len) {
        u32 table[256];
        (t.*build)(table, in.Phase, in.Vague);
        (t.*blend)(dest, in.S.data(), in.S2.data(), in.Rule.data(), table, len, in.Phase, in.Phase - in.Vague);
    };
}
// Portable transition models: mix(a, b, w) inside the band, copies outside it for the switch forms.
tModel TransModel(std::function<u32(u32, u32, u32)> mix, bool isswitch) {
    return [=](Row &d, const tInput &in, vex_int len, bool) {
        const std::vector<u32> table = TransTable(in.Phase, in.Vague);
        for (vex_int i = 0; i < len; i++) {
            vex_uint8 r = in.Rule[i];
            // Copying is not the same as mixing with an end weight. Weight 255 turns S = 0 and S2
            // = 255 into 254 where the copy gives 255, and some of the mixes clear the alpha that
            // a copy keeps. The forms without switch mix at every rule value.
            d[i] = isswitch && r >= in.Phase                ? in.S[i]
                   : isswitch && r < in.Phase - in.Vague ? in.S2[i]
                                                         : mix(in.S[i], in.S2[i], table[r]);
        }
    };
}
u32 TransStraight(u32 a, u32 b, u32 w, bool combined) {
    // Each source's alpha is first scaled by its part in the transition, and the colour share is
    // looked up from the two results. For alphas 200 and 100 with w = 128, row is 50 and col is
    // 100.
    u32 row = (A(b) * w) >> 8, col = (A(a) * (256 - w)) >> 8;
    u32 colour = PerChannel([&](int k) { return k == 3 ? 0 : Lerp(Ch(a, k), Ch(b, k), Share(row, col)); });
    // The two straight-alpha forms differ in alpha only: the switch form reads the combined-alpha
    // table, the other interpolates the two alphas.
    return colour | (combined ? Combined(row, col) : Lerp(A(a), A(b), w)) << 24;
}

// These macros turn a member name into a tRun. The record is a parameter of the lambda, so one
// case can run against several implementations.
#define BLEND3(member) [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.member(d, in.S.data(), n); }
#define BLEND4(member)                                                                                          \
    [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.member(d, in.S.data(), n, in.Opa); }
#define FILL(member) [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.member(d, n, in.Value); }
#define INPLACE(member) [](const tNYXPixelOpTable &t, u32 *d, const tInput &, vex_int n) { t.member(d, n); }
// For routines that write a blend of two sources; the destination's former content plays no part
// in their models.
#define SD(member)                                                                                              \
    [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.member(d, in.S.data(), in.S2.data(), n, in.Opa); }

// Builds the list anew on each call, in a fixed order. The parameterised test identifies a case by
// its index here, so the order must not depend on anything that changes between calls.
std::vector<tCase> Cases() {
    std::vector<tCase> cases = {
        // Alpha blends, portable.
        {"NYXAlphaBlend", false, BLEND3(NYXAlphaBlend),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return AlphaOver(d, s, A(s), false); })},
        {"NYXAlphaBlend_HDA", false, BLEND3(NYXAlphaBlend_HDA),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return AlphaOver(d, s, A(s), true); })},
        {"NYXAlphaBlend_o", false, BLEND4(NYXAlphaBlend_o),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AlphaOver(d, s, (A(s) * in.Opa) >> 8, false); })},
        {"NYXAlphaBlend_HDA_o", false, BLEND4(NYXAlphaBlend_HDA_o),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AlphaOver(d, s, (A(s) * in.Opa) >> 8, true); })},
        {"NYXAlphaBlend_d", false, BLEND3(NYXAlphaBlend_d),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return AlphaOverStraight(d, s, A(s)); })},
        {"NYXAlphaBlend_do", false, BLEND4(NYXAlphaBlend_do),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AlphaOverStraight(d, s, (A(s) * in.Opa) >> 8); })},
        {"NYXAlphaBlend_a", false, BLEND3(NYXAlphaBlend_a),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return AlphaOverAdditive(d, s, A(s)); })},
        {"NYXAlphaBlend_ao", false, BLEND4(NYXAlphaBlend_ao),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AlphaOverAdditive(d, s, (A(s) * in.Opa) >> 8); })},
        {"NYXAlphaColorMat", false,
         [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.NYXAlphaColorMat(d, in.Value, n); },
         Each([](u32 d, u32, u32, vex_uint8, const tInput &in) {
             // The destination is laid over the matte colour by its own alpha, hence Value as the
             // first operand, and the result is made opaque.
             return PerChannel([&](int k) { return k == 3 ? 255 : Lerp(Ch(in.Value, k), Ch(d, k), A(d)); });
         })},
        // Alpha blends, SIMD forms.
        {"NYXAlphaBlend", true, BLEND3(NYXAlphaBlend),
         [](Row &d, const tInput &in, vex_int len, bool misaligned) {
             // The last four or fewer pixels go singly, and so does the first one when the run is
             // not 8-aligned.
             Schedule(
                 len, misaligned, 5,
                 [&](vex_int i) {
                     // The opaque test covers both pixels together. An opaque pixel beside a
                     // translucent one is blended with weight 255, so 255 over 0 gives 254, while
                     // the same pixel handled singly is copied. Two transparent pixels are left as
                     // they are.
                     if (A(in.S[i]) == 255 && A(in.S[i + 1]) == 255) d[i] = in.S[i], d[i + 1] = in.S[i + 1];
                     else if (A(in.S[i]) != 0 || A(in.S[i + 1]) != 0)
                         for (vex_int j : {i, i + 1}) d[j] = LerpAll(d[j], in.S[j], A(in.S[j]));
                 },
                 [&](vex_int i) { d[i] = A(in.S[i]) == 255 ? in.S[i] : LerpAll(d[i], in.S[i], A(in.S[i])); });
         }},
        {"NYXAlphaBlend_HDA", true, BLEND3(NYXAlphaBlend_HDA),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return AlphaOver(d, s, A(s), true); })},
        {"NYXAlphaBlend_o", true, BLEND4(NYXAlphaBlend_o),
         [](Row &d, const tInput &in, vex_int len, bool misaligned) {
             // The single step multiplies the whole 32-bit source word by the opacity, so colour
             // bits can carry into the weight. For 0x01FFFFFF and opacity 255 a single pixel gets
             // weight 1, while the pair step gets (1 * 255) >> 8 = 0.
             Schedule(
                 len, misaligned, 3,
                 [&](vex_int i) {
                     for (vex_int j : {i, i + 1}) d[j] = LerpAll(d[j], in.S[j], (A(in.S[j]) * in.Opa) >> 8);
                 },
                 [&](vex_int i) { d[i] = LerpAll(d[i], in.S[i], (u32)(((std::uint64_t)in.S[i] * (u32)in.Opa) >> 32)); });
         }},
        {"NYXAlphaBlend_d", true, BLEND3(NYXAlphaBlend_d),
         [](Row &d, const tInput &in, vex_int len, bool) {
             // Pairing starts at pixel 0 whatever the alignment, so only the last pixel of an odd
             // run is handled singly.
             Schedule(
                 len, false, 2,
                 [&](vex_int i) {
                     if (A(in.S[i]) == 255 && A(in.S[i + 1]) == 255) d[i] = in.S[i], d[i + 1] = in.S[i + 1];
                     else if (A(in.S[i]) != 0 || A(in.S[i + 1]) != 0)
                         for (vex_int j : {i, i + 1}) {
                             // Both alphas are read before d[j] is overwritten.
                             u32 sa = A(in.S[j]), da = A(d[j]);
                             // In a pair the alpha is computed and not looked up: sa = da = 128
                             // gives (65535 - 16129) >> 8 = 192. Two alphas of 0, next to a pixel
                             // that isn't transparent, give 510 >> 8 = 1. The single step takes
                             // the table value instead.
                             d[j] = (AlphaOverStraight(d[j], in.S[j], sa) & 0x00FFFFFF) |
                                    ((65535 - (255 - sa) * (255 - da)) >> 8) << 24;
                         }
                 },
                 [&](vex_int i) { d[i] = AlphaOverStraight(d[i], in.S[i], A(in.S[i])); });
         }},
        // Additive-alpha blends, portable.
        {"NYXAdditiveAlphaBlend", false, BLEND3(NYXAdditiveAlphaBlend),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return AdditiveOver(d, s, akSource); })},
        {"NYXAdditiveAlphaBlend_HDA", false, BLEND3(NYXAdditiveAlphaBlend_HDA),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return AdditiveOver(d, s, akKeep); })},
        {"NYXAdditiveAlphaBlend_o", false, BLEND4(NYXAdditiveAlphaBlend_o),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AdditiveOver(d, ScaleAll(s, in.Opa), akSource); })},
        {"NYXAdditiveAlphaBlend_HDA_o", false, BLEND4(NYXAdditiveAlphaBlend_HDA_o),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AdditiveOver(d, ScaleAll(s, in.Opa), akKeep); })},
        {"NYXAdditiveAlphaBlend_a", false, BLEND3(NYXAdditiveAlphaBlend_a),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return AdditiveOver(d, s, akAdditive); })},
        {"NYXAdditiveAlphaBlend_ao", false, BLEND4(NYXAdditiveAlphaBlend_ao),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AdditiveOver(d, ScaleAll(s, in.Opa), akAdditive); })},
        {"NYXConvertAlphaToAdditiveAlpha", false, INPLACE(NYXConvertAlphaToAdditiveAlpha),
         Each([](u32 d, u32, u32, vex_uint8, const tInput &) {
             // Even an opaque pixel loses a little here: 255 * 255 >> 8 is 254.
             return PerChannel([&](int k) { return k == 3 ? A(d) : (Ch(d, k) * A(d)) >> 8; });
         })},
        {"NYXConvertAdditiveAlphaToAlpha", false, INPLACE(NYXConvertAdditiveAlphaToAlpha),
         Each([](u32 d, u32, u32, vex_uint8, const tInput &) {
             // Alpha 0 is tested before the division. The clamp is for colours larger than their
             // alpha: colour 200 with alpha 100 would give 510.
             return PerChannel([&](int k) { return k == 3 ? A(d) : A(d) == 0 ? 0 : std::min(255u, Ch(d, k) * 255 / A(d)); });
         })},
        // Additive-alpha blends, SIMD forms.
        {"NYXAdditiveAlphaBlend", true, BLEND3(NYXAdditiveAlphaBlend), nullptr},
        {"NYXAdditiveAlphaBlend_a", true, BLEND3(NYXAdditiveAlphaBlend_a), nullptr},
        {"NYXAdditiveAlphaBlend_HDA", true, BLEND3(NYXAdditiveAlphaBlend_HDA),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return SubtractiveAdd(d, s, A(s), true); })},
        {"NYXAdditiveAlphaBlend_o", true, BLEND4(NYXAdditiveAlphaBlend_o),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) {
             // Opacity 255 becomes 256, which leaves the source unscaled. The scaled alpha is then
             // the weight for the destination.
             u32 scaled = ScaleAll(s, in.Opa + (in.Opa >> 7));
             return SubtractiveAdd(d, scaled, A(scaled), false);
         })},
        // Constant-opacity blends and copies.
        {"NYXCopyOpaqueImage", false, BLEND3(NYXCopyOpaqueImage),
         Each([](u32, u32 s, u32, vex_uint8, const tInput &) { return s | 0xFF000000; })},
        {"NYXConstAlphaBlend", false, BLEND4(NYXConstAlphaBlend),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AlphaOver(d, s, in.Opa, false); })},
        {"NYXConstAlphaBlend_HDA", false, BLEND4(NYXConstAlphaBlend_HDA),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AlphaOver(d, s, in.Opa, true); })},
        {"NYXConstAlphaBlend_d", false, BLEND4(NYXConstAlphaBlend_d),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return AlphaOverStraight(d, s, in.Opa); })},
        {"NYXConstAlphaBlend_a", false, BLEND4(NYXConstAlphaBlend_a),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return ConstAdditive(d, s, in.Opa); })},
        {"NYXConstAlphaBlend_SD", false, SD(NYXConstAlphaBlend_SD),
         Each([](u32, u32 a, u32 b, vex_uint8, const tInput &in) { return LerpAll(a, b, in.Opa) & 0x00FFFFFF; })},
        {"NYXConstAlphaBlend_SD_a", false, SD(NYXConstAlphaBlend_SD_a),
         Each([](u32, u32 a, u32 b, vex_uint8, const tInput &in) { return LerpAll(a, b, in.Opa); })},
        {"NYXConstAlphaBlend_SD_d", false, SD(NYXConstAlphaBlend_SD_d),
         Each([](u32, u32 a, u32 b, vex_uint8, const tInput &in) {
             u32 o = in.Opa + (in.Opa >> 7);
             // With o = 256 row is the full alpha of b and col is 0, so both stay valid table
             // indexes.
             u32 row = (A(b) * o) >> 8, col = (A(a) * (256 - o)) >> 8;
             return PerChannel([&](int k) { return k == 3 ? Lerp(A(a), A(b), o) : Lerp(Ch(a, k), Ch(b, k), Share(row, col)); });
         })},
        {"NYXConstAlphaBlend", true, BLEND4(NYXConstAlphaBlend),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &in) { return LerpAll(d, s, in.Opa); })},
        {"NYXConstAlphaBlend_SD", true, SD(NYXConstAlphaBlend_SD),
         Each([](u32, u32 a, u32 b, vex_uint8, const tInput &in) { return LerpAll(a, b, in.Opa); })},
        // Transition blends, portable.
        {"NYXUnivTransBlend", false, Trans(&tNYXPixelOpTable::NYXUnivTransBlend, &tNYXPixelOpTable::NYXInitUnivTransBlendTable),
         TransModel([](u32 a, u32 b, u32 w) { return LerpAll(a, b, w) & 0x00FFFFFF; }, false)},
        {"NYXUnivTransBlend_switch", false,
         TransSwitch(&tNYXPixelOpTable::NYXUnivTransBlend_switch, &tNYXPixelOpTable::NYXInitUnivTransBlendTable),
         TransModel([](u32 a, u32 b, u32 w) { return LerpAll(a, b, w) & 0x00FFFFFF; }, true)},
        {"NYXUnivTransBlend_d", false,
         Trans(&tNYXPixelOpTable::NYXUnivTransBlend_d, &tNYXPixelOpTable::NYXInitUnivTransBlendTable_d),
         TransModel([](u32 a, u32 b, u32 w) { return TransStraight(a, b, w, false); }, false)},
        {"NYXUnivTransBlend_switch_d", false,
         TransSwitch(&tNYXPixelOpTable::NYXUnivTransBlend_switch_d, &tNYXPixelOpTable::NYXInitUnivTransBlendTable_d),
         TransModel([](u32 a, u32 b, u32 w) { return TransStraight(a, b, w, true); }, true)},
        {"NYXUnivTransBlend_a", false,
         Trans(&tNYXPixelOpTable::NYXUnivTransBlend_a, &tNYXPixelOpTable::NYXInitUnivTransBlendTable_a),
         TransModel(LerpAll, false)},
        {"NYXUnivTransBlend_switch_a", false,
         TransSwitch(&tNYXPixelOpTable::NYXUnivTransBlend_switch_a, &tNYXPixelOpTable::NYXInitUnivTransBlendTable_a),
         TransModel(LerpAll, true)},
        // Transition blends, SIMD forms with the 16-bit table.
        {"NYXUnivTransBlend", true, Trans(&tNYXPixelOpTable::NYXUnivTransBlend, &tNYXPixelOpTable::NYXInitUnivTransBlendTable),
         [](Row &d, const tInput &in, vex_int len, bool) {
             std::vector<u32> t = TransTableMMX(in.Phase, in.Vague);
             // No pairing is modelled, as every pixel goes through the same mix.
             for (vex_int i = 0; i < len; i++) d[i] = TransMix(in.S[i], in.S2[i], TransShareMMX(t, in.Rule[i]));
         }},
        {"NYXUnivTransBlend_switch", true,
         TransSwitch(&tNYXPixelOpTable::NYXUnivTransBlend_switch, &tNYXPixelOpTable::NYXInitUnivTransBlendTable),
         [](Row &d, const tInput &in, vex_int len, bool) {
             std::vector<u32> t = TransTableMMX(in.Phase, in.Vague);
             auto mix = [&](vex_int i) { d[i] = TransMix(in.S[i], in.S2[i], TransShareMMX(t, in.Rule[i])); };
             vex_int first = in.Phase, second = in.Phase - in.Vague;
             Schedule(
                 len, false, 2,
                 [&](vex_int i) {
                     // A pair is copied only when both rules lie on the same side of the band. A
                     // pair that straddles a threshold is mixed, and so is the odd last pixel even
                     // if its rule is outside the band; there 255 mixed over 0 gives 254, not 255.
                     if (in.Rule[i] >= first && in.Rule[i + 1] >= first) d[i] = in.S[i], d[i + 1] = in.S[i + 1];
                     else if (in.Rule[i] < second && in.Rule[i + 1] < second) d[i] = in.S2[i], d[i + 1] = in.S2[i + 1];
                     else mix(i), mix(i + 1);
                 },
                 mix);
         }},
        // Key, mask and fill.
        {"NYXMakeAlphaFromKey", false,
         [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.NYXMakeAlphaFromKey(d, n, in.Value); },
         Each([](u32 d, u32, u32, vex_uint8, const tInput &in) {
             // Value is compared whole, so a key with a non-zero top byte matches no pixel in the
             // portable form. The SIMD form below drops that byte first, which is why the two have
             // separate models.
             return (d & 0x00FFFFFF) == in.Value ? d & 0x00FFFFFF : d | 0xFF000000;
         })},
        {"NYXMakeAlphaFromKey", true,
         [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.NYXMakeAlphaFromKey(d, n, in.Value); },
         Each([](u32 d, u32, u32, vex_uint8, const tInput &in) {
             return (d & 0x00FFFFFF) == (in.Value & 0x00FFFFFF) ? d & 0x00FFFFFF : d | 0xFF000000;
         })},
        {"NYXCopyMask", false, BLEND3(NYXCopyMask),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return (s & 0xFF000000) | (d & 0x00FFFFFF); })},
        {"NYXCopyColor", false, BLEND3(NYXCopyColor),
         Each([](u32 d, u32 s, u32, vex_uint8, const tInput &) { return (d & 0xFF000000) | (s & 0x00FFFFFF); })},
        {"NYXBindMaskToMain", false,
         [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.NYXBindMaskToMain(d, in.Rule.data(), n); },
         Each([](u32 d, u32, u32, vex_uint8 m, const tInput &) { return (u32)m << 24 | (d & 0x00FFFFFF); })},
        {"NYXFillMask", false, FILL(NYXFillMask),
         Each([](u32 d, u32, u32, vex_uint8, const tInput &in) { return (in.Value & 0xFF) << 24 | (d & 0x00FFFFFF); })},
    };
    // The fills give the same result in every form.
    for (bool native : {false, true}) {
        cases.push_back({"NYXFillARGB", native, FILL(NYXFillARGB),
                         Each([](u32, u32, u32, vex_uint8, const tInput &in) { return in.Value; })});
        cases.push_back({"NYXFillARGB_NC", native, FILL(NYXFillARGB_NC),
                         Each([](u32, u32, u32, vex_uint8, const tInput &in) { return in.Value; })});
        cases.push_back({"NYXFillColor", native, FILL(NYXFillColor), Each([](u32 d, u32, u32, vex_uint8, const tInput &in) {
                             return (d & 0xFF000000) | (in.Value & 0x00FFFFFF);
                         })});
    }
    // The SIMD additive blend and its additive-destination form: pairs of two zero source words left,
    // pairs of two opaque source pixels copied, the first pixel single when the destination is not 8-aligned.
    tModel additive = [](Row &d, const tInput &in, vex_int len, bool misaligned) {
        // The last one or two pixels are handled singly, where no opaque copy is made.
        Schedule(
            len, misaligned, 3,
            [&](vex_int i) {
                // The whole words must be 0, not just the alphas: a pixel with alpha 0 and some
                // colour still adds its light.
                if (in.S[i] == 0 && in.S[i + 1] == 0) return;
                // The copy gives another result than the formula. With alpha 255 the formula keeps
                // 1 of any non-zero destination channel, so source 10 over 200 would give 11.
                if (A(in.S[i]) == 255 && A(in.S[i + 1]) == 255) {
                    d[i] = in.S[i], d[i + 1] = in.S[i + 1];
                    return;
                }
                for (vex_int j : {i, i + 1}) d[j] = SubtractiveAdd(d[j], in.S[j], A(in.S[j]), false);
            },
            [&](vex_int i) { d[i] = SubtractiveAdd(d[i], in.S[i], A(in.S[i]), false); });
    };
    // Fills in the cases listed with nullptr, since this model is defined after the list.
    for (tCase &c : cases)
        if (!c.Model) c.Model = additive;
    return cases;
}

// 127 and 128 lie on either side of the step where o + (o >> 7) starts to add 1.
const vex_int Opacities[] = {0, 1, 100, 127, 128, 200, 254, 255};
// Pairs of phase and vague. {0, 0} takes the first source for every rule and {256, 0} the second;
// {200, 255} and {50, 300} start the band below rule 0.
const std::pair<vex_int, vex_int> Phases[] = {{128, 64}, {0, 0}, {256, 0}, {200, 255}, {100, 1}, {50, 300}, {130, 20}};

// Inputs of one kind (random or icon rows) for a case, varied by the step number.
tInput MakeInput(bool icons, int step, std::mt19937 &rng) {
    // Enough for the longest run of 67 pixels.
    const size_t n = 68;
    tInput in;
    if (icons) {
        in.D = IconRow(step * 3, n), in.S = IconRow(step * 3 + 17, n), in.S2 = IconRow(step * 3 + 40, n);
        // The rule comes from the second source, seven pixels further on, so it has the structure
        // of an image without lining up with the pixels it controls.
        for (size_t i = 0; i < n; i++) in.Rule.push_back((vex_uint8)(in.S2[(i + 7) % n] >> 8));
    } else {
        in.D = RandomRow(rng, n), in.S = RandomRow(rng, n), in.S2 = RandomRow(rng, n);
        for (size_t i = 0; i < n; i++) in.Rule.push_back((vex_uint8)rng());
    }
    // The lists have 8 and 7 entries with no common factor, so 56 consecutive steps go through
    // every pairing of opacity and phase.
    in.Opa = Opacities[step % std::size(Opacities)];
    std::tie(in.Phase, in.Vague) = Phases[step % std::size(Phases)];
    // Keys that match some destination pixels; fills and mattes of any value.
    in.Value = step % 3 == 0 ? (in.D[step % n] & 0x00FFFFFF) : step % 3 == 1 ? in.D[step % n] : (u32)rng();
    // Done after Value is chosen, since Value may itself be taken from D. Callers must copy D
    // after this call to have the planted key in their expected row.
    if (step % 5 == 0) in.D[(step + 1) % n] = in.Value; // a key with its top byte set, on a pixel
    return in;
}
} // namespace

namespace {
// One case through one record: every length 0..67 at every offset 0..3, random rows and icon rows.
void CheckAgainstModel(const tCase &c, const tNYXPixelOpTable &table, const char *implementation, std::mt19937 &rng) {
    int failures = 0;
    for (bool icons : {false, true}) {
        for (vex_int len = 0; len <= 67; len++) {
            // After three failures the remaining lengths and offsets are skipped, for both kinds
            // of rows, so a broken routine doesn't flood the log.
            for (int offset = 0; offset < 4 && failures < 3; offset++) {
                // Numbers the combinations 0 to 271 without repeats, so the opacity, phase and key
                // vary along with length and offset.
                const int step = len * 4 + offset;
                tInput in = MakeInput(icons, step, rng);
                Row before(in.D.begin(), in.D.begin() + len);
                tGuardedRun run(before, offset);
                c.Run(table, run.Data(), in, len);
                Row expected = before;
                // The flag is taken from the real address of the run. At 4 bytes a pixel, one
                // pixel more or less flips it, which changes the pairing in the models that use
                // it.
                c.Model(expected, in, len, reinterpret_cast<std::uintptr_t>(run.Data()) % 8 != 0);
                bool same = run.Content() == expected, guards = run.GuardsIntact();
                EXPECT_TRUE(same) << c.Name << " (" << implementation << ") len " << len << " offset " << offset
                                  << (icons ? " icons" : " random") << " opa " << in.Opa;
                EXPECT_TRUE(guards) << c.Name << " wrote past its run, len " << len << " offset " << offset;
                // Counts a combination once, even if both content and guards are wrong.
                failures += !same || !guards;
            }
        }
    }
}
} // namespace

class PixelOpModelCase : public testing::TestWithParam<size_t> {};

TEST_P(PixelOpModelCase, EqualsItsModelOnRandomAndIconRows) {
    // Without icons half of the inputs would be missing, so the test fails here and doesn't go on
    // with empty rows.
    ASSERT_FALSE(IconRows().empty()) << "no icon images found";
    const tCase c = Cases()[GetParam()];
    // The seed depends only on the case index, so a failing case gets the same rows when it is run
    // alone.
    std::mt19937 rng(1234 + (unsigned)GetParam());
    // Labels for the records by position. An implementation list with more than two entries needs
    // more names here, or the loop below reads past the array.
    const char *const levels[] = {"SSE2", "AVX2"};
    const std::vector<tNYXPixelOpTable> &implementations = c.Native ? Tables().NativeLevels : Tables().PortableLevels;
    for (size_t level = 0; level < implementations.size(); level++)
        CheckAgainstModel(c, implementations[level], levels[level], rng);
}

// The range follows the list, so a case added to Cases() is run without a change here.
INSTANTIATE_TEST_SUITE_P(EveryForm, PixelOpModelCase, testing::Range(size_t(0), Cases().size()),
                         [](const testing::TestParamInfo<size_t> &info) {
                             const tCase c = Cases()[info.param];
                             // The suffix keeps names unique, as many routines are listed in both
                             // forms and GoogleTest rejects duplicate names within a suite.
                             return std::string(c.Name) + (c.Native ? "_native" : "_portable");
                         });

TEST(PixelOpModels, NegativeCountsWriteNothing) {
    std::mt19937 rng(7);
    for (const tCase &c : Cases()) {
        const tNYXPixelOpTable &table = c.Native ? Tables().Native : Tables().Portable;
        tInput in = MakeInput(false, 3, rng);
        // INT_MIN is included because negating it, or subtracting from it, overflows an int.
        for (vex_int len : {0, -1, -1000, INT_MIN}) {
            // The run really holds 8 pixels, so a routine that treats the count as unsigned or
            // does one step before testing it changes them.
            tGuardedRun run(Row(in.D.begin(), in.D.begin() + 8), 1);
            c.Run(table, run.Data(), in, len);
            EXPECT_EQ(run.Content(), Row(in.D.begin(), in.D.begin() + 8)) << c.Name << " len " << len;
        }
    }
}

TEST(PixelOpModels, TransitionTablesForAnyPhaseAndVague) {
    // The extremes check that the builders don't overflow. With phase and vague both INT_MAX the
    // band starts at rule 0 and is so wide that all 256 weights are 255.
    const vex_int values[] = {INT_MIN, -300, -1, 0, 1, 64, 128, 255, 256, 300, INT_MAX};
    for (vex_int phase : values) {
        for (vex_int vague : values) {
            if (vague < 0) continue; // the vague width is 0 or more
            SCOPED_TRACE(testing::Message() << "phase " << phase << " vague " << vague);
            u32 table[256];
            // These five builders must all produce the portable table. The native builder without
            // a suffix has the 16-bit layout and is checked separately below.
            for (auto builder : {Tables().Portable.NYXInitUnivTransBlendTable, Tables().Portable.NYXInitUnivTransBlendTable_d,
                                 Tables().Portable.NYXInitUnivTransBlendTable_a, Tables().Native.NYXInitUnivTransBlendTable_d,
                                 Tables().Native.NYXInitUnivTransBlendTable_a}) {
                builder(table, phase, vague);
                EXPECT_EQ(Row(table, table + 256), TransTable(phase, vague));
            }
            // Refills the buffer, which still holds the last portable table, so that writes beyond
            // the 512 bytes can be seen.
            std::memset(table, 0xEE, sizeof table);
            Tables().Native.NYXInitUnivTransBlendTable(table, phase, vague);
            // 256 16-bit entries at the start of the buffer; the rest of it is left alone.
            Row expected = TransTableMMX(phase, vague);
            EXPECT_EQ(Row(table, table + 128), Row(expected.begin(), expected.begin() + 128));
            EXPECT_EQ(Row(table + 128, table + 256), Row(128, 0xEEEEEEEE));
        }
    }
}
