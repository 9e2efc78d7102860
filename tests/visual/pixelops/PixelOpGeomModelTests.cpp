// Every form of the stretched and affine copies and blends, the row-doubling averages, the colour maps,
// constant-colour blends and opacity removals against a scalar model of its own formula: the portable
// forms from the portable tables, the SIMD forms from theirs. Random and icon pixels, every length
// 0..67, the destination 0..3 pixels past a 16-byte boundary, guard words on both sides, sources walked
// forwards and backwards, bitmaps top-down and bottom-up.
#include "PixelOpTestSupport.h"

#include <functional>
#include <type_traits>

using namespace nPixelTest;

namespace {
// Floors after weighting. A weight of 256 returns y exactly, but 255 does not: Lerp(0, 255, 255)
// is 65025 >> 8 = 254. That gap is why some forms below pass their weight through Adj first.
u32 Lerp(u32 x, u32 y, u32 w) { return (x * (256 - w) + y * w) >> 8; }
// The same floor on a 0..64 scale, where both ends are exact. m must not exceed 64, or the
// unsigned 64 - m wraps.
u32 Lerp64(u32 x, u32 y, u32 m) { return (x * (64 - m) + y * m) >> 6; }
u32 LerpAll(u32 x, u32 y, u32 w) { return PerChannel([&](int k) { return Lerp(Ch(x, k), Ch(y, k), w); }); }
// k = 255 is not an identity: Scale(255, 255) is 254. Models that weight by 255 - a therefore
// darken a full channel by one even when a is 0.
u32 Scale(u32 x, u32 k) { return (x * k) >> 8; }
u32 ScaleAll(u32 x, u32 k) { return PerChannel([&](int c) { return Scale(Ch(x, c), k); }); }
// Clamps only from above. The values are unsigned, so a caller that subtracts has to keep its
// difference from going below zero before calling this.
u32 Sat(u32 v) { return std::min(255u, v); }
// Stretches 0..255 to 0..256 so that full weight reaches the second operand of Lerp: 127 stays
// 127, 128 becomes 129 and 255 becomes 256.
u32 Adj(u32 w) { return w + (w >> 7); }
u32 A(u32 p) { return p >> 24; }
// Combined coverage of two alphas. 128 with 128 gives 256 - 64 = 192. The clamp is needed at the
// top, where 255 with 255 gives 510 - 254 = 256.
u32 Union(u32 a, u32 d) { return Sat(a + d - ((d * a) >> 8)); }

constexpr int SourceLength = 300, BitmapSide = 64;

// One set of arguments shared by a case's Run, which hands them to the table member, and its
// Model, which reads them through the helpers below. Positions and steps are 16.16 fixed point, so
// 0x28000 is pixel 2 and a half.
struct tInput {
    Row D, Upper, Lower, Bitmap;
    bool BottomUp = false;
    vex_int Start = 0, Step = 0, X = 0, Y = 0, DX = 0, DY = 0, Opa = 0, Fraction = 0;
    std::vector<vex_uint8> Map, Map65;
    u32 Colour = 0;
    // Row 0 of a bottom-up bitmap is the last one in memory, at pixel 63 * 64 = 4032. Together
    // with the negative pitch this keeps the walk inside the buffer.
    const u32 *Row0() const { return Bitmap.data() + (BottomUp ? (BitmapSide - 1) * BitmapSide : 0); }
    // In bytes, hence the factor of 4: 256 for top-down and -256 for bottom-up.
    vex_int Pitch() const { return (BottomUp ? -BitmapSide : BitmapSide) * 4; }
    // Reads by logical row, so it must mirror Row0 and Pitch: bottom-up row 0 is memory row 63.
    // There is no bounds check; MakeInput keeps the walks in range.
    u32 At(vex_int x, vex_int y) const { return Bitmap[(BottomUp ? BitmapSide - 1 - y : y) * BitmapSide + x]; }
    // Positions of pixel i of the walks, with 32-bit wrap-around.
    vex_int Pos(vex_int i) const { return (vex_int)((u32)Start + (u32)i * (u32)Step); }
    vex_int PX(vex_int i) const { return (vex_int)((u32)X + (u32)i * (u32)DX); }
    vex_int PY(vex_int i) const { return (vex_int)((u32)Y + (u32)i * (u32)DY); }
    u32 RowPixel(vex_int i) const { return Upper[Pos(i) >> 16]; }
    u32 LinePixel(vex_int i) const { return At(PX(i) >> 16, PY(i) >> 16); }
    // Bilinear sample between two rows. It reads pixel k + 1 as well, so the walk may go no
    // further than SourceLength - 2. Each blend floors, so the order, horizontal first and then
    // vertical, is part of the expected result. The horizontal weight is used raw, while Fraction
    // goes through Adj, so a Fraction of 255 yields the lower row alone.
    u32 RowSample(vex_int i) const {
        vex_int k = Pos(i) >> 16;
        u32 f = (Pos(i) >> 8) & 255;
        return LerpAll(LerpAll(Upper[k], Upper[k + 1], f), LerpAll(Lower[k], Lower[k + 1], f), Adj(Fraction));
    }
    // adjx: the portable forms widen the horizontal weight, the SIMD forms do not.
    u32 LineSample(vex_int i, bool adjx) const {
        vex_int x = PX(i) >> 16, y = PY(i) >> 16;
        // Bits 8..15 of the position are the weight. For fx = 255 the widened weight is 256 and
        // takes the right pixel alone; the raw one still lets 1/256 of the left pixel in. The
        // vertical weight is widened in both cases.
        u32 fx = (PX(i) >> 8) & 255, wx = adjx ? Adj(fx) : fx, wy = Adj((PY(i) >> 8) & 255);
        return LerpAll(LerpAll(At(x, y), At(x + 1, y), wx), LerpAll(At(x, y + 1), At(x + 1, y + 1), wx), wy);
    }
};

// Per-pixel operations of the tables, per channel: d the destination, s the source or sample, o the opacity.
using tOp = std::function<u32(u32 d, u32 s, u32 o)>;
// Colour channels move from d towards s by w / 256, while alpha is stored as given. Callers pass 0
// to clear it, A(d) to keep it, or a table value.
u32 AlphaOver(u32 d, u32 s, u32 w, u32 alpha) {
    return PerChannel([&](int k) { return k == 3 ? alpha : Lerp(Ch(d, k), Ch(s, k), w); });
}
// Blend onto a destination whose alpha counts. The tables have 256 entries per row: the row is the
// source coverage and the column the destination alpha, so row 2 with alpha 10 reads entry 522.
// For the 65-level tables the row runs 0..64, and the row given must suit the table pair passed
// in.
u32 OverStraight(u32 d, u32 s, u32 row, const vex_uint8 *share, const vex_uint8 *combined) {
    return AlphaOver(d, s, share[row * 256 + A(d)], combined[row * 256 + A(d)]);
}
// Weights the source colour by a here, unlike AddOver, which adds the source channels as they are.
// Each product is floored separately before the saturated sum.
u32 OverAdditive(u32 d, u32 s, u32 a) {
    return PerChannel([&](int k) { return k == 3 ? Union(a, A(d)) : Sat(Scale(Ch(s, k), a) + Scale(Ch(d, k), 255 - a)); });
}
// Chooses the alpha that AddOver stores: the source's, the destination's, or the Union of both.
// The colour channels come out the same for all three.
enum tAlphaKind { akSource, akKeep, akUnion };
// The source colour is added unscaled, so it is treated as already multiplied by its alpha.
// Opacity forms must fade the whole source pixel beforehand, alpha included, because A(s) also
// sets how much of the destination remains.
u32 AddOver(u32 d, u32 s, tAlphaKind kind) {
    return PerChannel([&](int k) {
        if (k < 3) return Sat(Ch(s, k) + Scale(Ch(d, k), 255 - A(s)));
        return kind == akSource ? A(s) : kind == akKeep ? A(d) : Union(A(s), A(d));
    });
}
// The SIMD forms' additive step on every channel: D - floor(D * Sa / 256) + S, saturated.
u32 AddOverSimd(u32 d, u32 s) {
    // Subtracting the floored product is not the same as AddOver's scaling by 255 - Sa: for D =
    // 255 and Sa = 0 this keeps 255, where AddOver gives 254. The difference cannot go below zero,
    // since the product never exceeds D. The two formulas are therefore not interchangeable
    // between portable and SIMD cases.
    return PerChannel([&](int k) { return Sat(Ch(d, k) - Scale(Ch(d, k), A(s)) + Ch(s, k)); });
}
// Full opacity still takes a little off: alpha 255 at opacity 255 becomes 254.
u32 Faded(u32 s, u32 o) { return (A(s) * o) >> 8; }

// One formula that serves two table members, since Cases puts Suffix after both NYXStretch and
// NYXLinTrans. Opacity tells the runners whether the member takes a trailing opacity argument;
// when it is false, Op ignores its third parameter.
struct tNearestOp {
    const char *Suffix;
    bool Opacity;
    tOp Op;
};
const tNearestOp NearestOps[] = {
    {"Copy", false, [](u32, u32 s, u32) { return s; }},
    {"ColorCopy", false, [](u32 d, u32 s, u32) { return (s & 0x00FFFFFF) | (d & 0xFF000000); }},
    {"AlphaBlend", false, [](u32 d, u32 s, u32) { return AlphaOver(d, s, A(s), 0); }},
    {"AlphaBlend_HDA", false, [](u32 d, u32 s, u32) { return AlphaOver(d, s, A(s), A(d)); }},
    {"AlphaBlend_o", true, [](u32 d, u32 s, u32 o) { return AlphaOver(d, s, Faded(s, o), 0); }},
    {"AlphaBlend_HDA_o", true, [](u32 d, u32 s, u32 o) { return AlphaOver(d, s, Faded(s, o), A(d)); }},
    {"AlphaBlend_d", false, [](u32 d, u32 s, u32) { return OverStraight(d, s, A(s), NYXSourceShareTable, NYXCombinedAlphaTable); }},
    {"AlphaBlend_do", true, [](u32 d, u32 s, u32 o) { return OverStraight(d, s, Faded(s, o), NYXSourceShareTable, NYXCombinedAlphaTable); }},
    {"AlphaBlend_a", false, [](u32 d, u32 s, u32) { return OverAdditive(d, s, A(s)); }},
    {"AlphaBlend_ao", true, [](u32 d, u32 s, u32 o) { return OverAdditive(d, s, Faded(s, o)); }},
    {"AdditiveAlphaBlend", false, [](u32 d, u32 s, u32) { return AddOver(d, s, akSource); }},
    {"AdditiveAlphaBlend_HDA", false, [](u32 d, u32 s, u32) { return AddOver(d, s, akKeep); }},
    {"AdditiveAlphaBlend_o", true, [](u32 d, u32 s, u32 o) { return AddOver(d, ScaleAll(s, o), akSource); }},
    {"AdditiveAlphaBlend_HDA_o", true, [](u32 d, u32 s, u32 o) { return AddOver(d, ScaleAll(s, o), akKeep); }},
    {"AdditiveAlphaBlend_a", false, [](u32 d, u32 s, u32) { return AddOver(d, s, akUnion); }},
    {"AdditiveAlphaBlend_ao", true, [](u32 d, u32 s, u32 o) { return AddOver(d, ScaleAll(s, o), akUnion); }},
};

using tRun = std::function<void(const tNYXPixelOpTable &, u32 *, const tInput &, vex_int)>;
using tModel = std::function<void(Row &, const tInput &, vex_int)>;
// Run calls the table member on the guarded buffer, and Model applies the formula to a copy of the
// same starting pixels. Native selects the SIMD tables. Name and Native together form the test's
// name, so that pair must be unique.
struct tCase {
    std::string Name;
    bool Native;
    tRun Run;
    tModel Model;
};
// A model applying a per-pixel function of (d, input, i).
tModel Each(std::function<u32(u32, const tInput &, vex_int)> f) {
    return [f](Row &d, const tInput &in, vex_int len) {
        for (vex_int i = 0; i < len; i++) d[i] = f(d[i], in, i);
    };
}

// A member of the record by name, as a pointer of the type the caller names.
template <typename Fn> Fn Member(const tNYXPixelOpTable &t, const std::string &name) {
// Expands to one comparison per list entry. The if constexpr drops members of another type at
// compile time, since returning them as Fn would not compile. A correct name requested with the
// wrong pointer type therefore finds nothing, just like a misspelt one, and ends in the failure
// below.
#define NYX_MEMBER_BY_NAME(member, ret, params, rule, built)                                               \
    if constexpr (std::is_same_v<Fn, decltype(t.member)>)                                                 \
        if (name == #member) return t.member;
    NYX_PIXEL_OP_LIST(NYX_MEMBER_BY_NAME)
#undef NYX_MEMBER_BY_NAME
    ADD_FAILURE() << "no member " << name;
    return nullptr;
}
using tStretchFn = void (*)(u32 *, vex_int, const u32 *, vex_int, vex_int);
using tStretchOFn = void (*)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int);
using tLineFn = void (*)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int, vex_int, vex_int);
using tLineOFn = void (*)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int);
using tInterpFn = void (*)(u32 *, vex_int, const u32 *, const u32 *, vex_int, vex_int, vex_int);
using tInterpOFn = void (*)(u32 *, vex_int, const u32 *, const u32 *, vex_int, vex_int, vex_int, vex_int);
using tMapFn = void (*)(u32 *, const vex_uint8 *, vex_int, u32);
using tMapOFn = void (*)(u32 *, const vex_uint8 *, vex_int, u32, vex_int);

// The captures are by value because the returned runner outlives this call. The opacity flag has
// to agree with the member's real signature, since it picks the function type that Member searches
// for.
tRun StretchRun(std::string name, bool opacity) {
    return [=](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) {
        if (opacity) Member<tStretchOFn>(t, name)(d, n, in.Upper.data(), in.Start, in.Step, in.Opa);
        else Member<tStretchFn>(t, name)(d, n, in.Upper.data(), in.Start, in.Step);
    };
}
// Passes the logical first row and a signed byte pitch, so one runner serves both bitmap
// orientations.
tRun LineRun(std::string name, bool opacity) {
    return [=](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) {
        if (opacity) Member<tLineOFn>(t, name)(d, n, in.Row0(), in.X, in.Y, in.DX, in.DY, in.Pitch(), in.Opa);
        else Member<tLineFn>(t, name)(d, n, in.Row0(), in.X, in.Y, in.DX, in.DY, in.Pitch());
    };
}
// Fraction, the vertical weight between the two rows, comes before the start and step in these
// signatures.
tRun InterpRun(std::string name, bool opacity) {
    return [=](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) {
        if (opacity)
            Member<tInterpOFn>(t, name)(d, n, in.Upper.data(), in.Lower.data(), in.Fraction, in.Start, in.Step, in.Opa);
        else Member<tInterpFn>(t, name)(d, n, in.Upper.data(), in.Lower.data(), in.Fraction, in.Start, in.Step);
    };
}
// levels65 must match the member: the 65-level forms get levels 0..64, the others 0..255. MapModel
// takes the same flag, so both sides read the same map.
tRun MapRun(std::string name, bool opacity, bool levels65) {
    return [=](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) {
        const vex_uint8 *map = levels65 ? in.Map65.data() : in.Map.data();
        if (opacity) Member<tMapOFn>(t, name)(d, map, n, in.Colour, in.Opa);
        else Member<tMapFn>(t, name)(d, map, n, in.Colour);
    };
}
// Opacity is folded into the level before f sees it, so a formula needs no separate opacity
// variant. The floor matters: level 64 at opacity 255 becomes 16320 >> 8 = 63.
tModel MapModel(bool levels65, std::function<u32(u32 d, u32 c, u32 m)> f, bool opacity) {
    return Each([=](u32 d, const tInput &in, vex_int i) {
        u32 m = levels65 ? in.Map65[i] : in.Map[i];
        return f(d, in.Colour, opacity ? (m * in.Opa) >> 8 : m);
    });
}

// The position in this list is the test parameter and also feeds the random seed. The list is
// rebuilt on each call, so its order must not vary, and inserting a case changes the pixels that
// later cases see.
std::vector<tCase> Cases() {
    std::vector<tCase> cases;
    // Nearest walks, portable: every operation along a row and along a line.
    for (const tNearestOp &op : NearestOps) {
        // Copied out of the table entry so that each model lambda owns its operation.
        tOp f = op.Op;
        std::string stretch = std::string("NYXStretch") + op.Suffix, line = std::string("NYXLinTrans") + op.Suffix;
        cases.push_back({stretch, false, StretchRun(stretch, op.Opacity),
                         Each([f](u32 d, const tInput &in, vex_int i) { return f(d, in.RowPixel(i), in.Opa); })});
        cases.push_back({line, false, LineRun(line, op.Opacity),
                         Each([f](u32 d, const tInput &in, vex_int i) { return f(d, in.LinePixel(i), in.Opa); })});
    }
    auto rowS = [](const tInput &in, vex_int i) { return in.RowSample(i); };
    // The two line samplers differ only in the horizontal weight: lineP, widened, is used for the
    // portable cases and lineM, raw, for the SIMD ones.
    auto lineP = [](const tInput &in, vex_int i) { return in.LineSample(i, true); };
    auto lineM = [](const tInput &in, vex_int i) { return in.LineSample(i, false); };
    using tSample = std::function<u32(const tInput &, vex_int)>;
    // Builds a model from where a pixel comes from and what is done with it. The opacity is passed
    // every time; operations without one ignore it.
    auto sampled = [](tSample sample, tOp f) {
        return Each([=](u32 d, const tInput &in, vex_int i) { return f(d, sample(in, i), in.Opa); });
    };
    tOp copy = [](u32, u32 s, u32) { return s; };
    tOp addSrc = [](u32 d, u32 s, u32) { return AddOver(d, s, akSource); };
    tOp addSimd = [](u32 d, u32 s, u32) { return AddOverSimd(d, s); };
    // With the widened opacity, 255 gives the source exactly. lerpO below uses the raw value, so
    // there 255 still mixes in 1/256 of the destination.
    tOp lerpAdjO = [](u32 d, u32 s, u32 o) { return LerpAll(d, s, Adj(o)); };
    // Bilinear walks, portable.
    cases.push_back({"NYXInterpStretchCopy", false, InterpRun("NYXInterpStretchCopy", false), sampled(rowS, copy)});
    cases.push_back({"NYXInterpStretchAdditiveAlphaBlend", false, InterpRun("NYXInterpStretchAdditiveAlphaBlend", false),
                     sampled(rowS, addSrc)});
    cases.push_back({"NYXInterpStretchAdditiveAlphaBlend_o", false, InterpRun("NYXInterpStretchAdditiveAlphaBlend_o", true),
                     sampled(rowS, [](u32 d, u32 s, u32 o) { return AddOver(d, ScaleAll(s, o), akSource); })});
    cases.push_back({"NYXInterpLinTransCopy", false, LineRun("NYXInterpLinTransCopy", false), sampled(lineP, copy)});
    cases.push_back({"NYXInterpLinTransAdditiveAlphaBlend", false, LineRun("NYXInterpLinTransAdditiveAlphaBlend", false),
                     sampled(lineP, addSrc)});
    // This portable form widens the opacity, while the stretch form above uses it raw. At opacity
    // 255 a channel of 255 stays 255 here and becomes 254 there.
    cases.push_back({"NYXInterpLinTransAdditiveAlphaBlend_o", false, LineRun("NYXInterpLinTransAdditiveAlphaBlend_o", true),
                     sampled(lineP, [](u32 d, u32 s, u32 o) { return AddOver(d, ScaleAll(s, Adj(o)), akSource); })});
    // SIMD forms of the walks.
    tSample rowP = [](const tInput &in, vex_int i) { return in.RowPixel(i); };
    tSample lineN = [](const tInput &in, vex_int i) { return in.LinePixel(i); };
    tOp lerpO = [](u32 d, u32 s, u32 o) { return LerpAll(d, s, o); };
    cases.push_back({"NYXStretchCopy", true, StretchRun("NYXStretchCopy", false), sampled(rowP, copy)});
    cases.push_back({"NYXLinTransCopy", true, LineRun("NYXLinTransCopy", false), sampled(lineN, copy)});
    // The SIMD form blends all four channels by the source alpha, whereas the portable AlphaBlend
    // model stores an alpha of 0.
    cases.push_back({"NYXStretchAlphaBlend", true, StretchRun("NYXStretchAlphaBlend", false),
                     sampled(rowP, [](u32 d, u32 s, u32) { return LerpAll(d, s, A(s)); })});
    cases.push_back({"NYXStretchAdditiveAlphaBlend", true, StretchRun("NYXStretchAdditiveAlphaBlend", false), sampled(rowP, addSimd)});
    cases.push_back({"NYXStretchConstAlphaBlend", true, StretchRun("NYXStretchConstAlphaBlend", true), sampled(rowP, lerpO)});
    cases.push_back({"NYXLinTransConstAlphaBlend", true, LineRun("NYXLinTransConstAlphaBlend", true), sampled(lineN, lerpO)});
    cases.push_back({"NYXInterpStretchCopy", true, InterpRun("NYXInterpStretchCopy", false), sampled(rowS, copy)});
    cases.push_back({"NYXInterpStretchAdditiveAlphaBlend", true, InterpRun("NYXInterpStretchAdditiveAlphaBlend", false),
                     sampled(rowS, addSimd)});
    cases.push_back({"NYXInterpStretchAdditiveAlphaBlend_o", true, InterpRun("NYXInterpStretchAdditiveAlphaBlend_o", true),
                     sampled(rowS, [](u32 d, u32 s, u32 o) { return AddOverSimd(d, ScaleAll(s, Adj(o))); })});
    cases.push_back({"NYXInterpStretchConstAlphaBlend", true, InterpRun("NYXInterpStretchConstAlphaBlend", true),
                     sampled(rowS, lerpAdjO)});
    cases.push_back({"NYXInterpLinTransCopy", true, LineRun("NYXInterpLinTransCopy", false), sampled(lineM, copy)});
    cases.push_back({"NYXInterpLinTransAdditiveAlphaBlend", true, LineRun("NYXInterpLinTransAdditiveAlphaBlend", false),
                     sampled(lineM, addSimd)});
    cases.push_back({"NYXInterpLinTransAdditiveAlphaBlend_o", true, LineRun("NYXInterpLinTransAdditiveAlphaBlend_o", true),
                     sampled(lineM, [](u32 d, u32 s, u32 o) { return AddOverSimd(d, ScaleAll(s, Adj(o))); })});
    cases.push_back({"NYXInterpLinTransConstAlphaBlend", true, LineRun("NYXInterpLinTransConstAlphaBlend", true),
                     sampled(lineM, lerpAdjO)});
    // The doubling averages: the same in both sets.
    auto avg = [](u32 a, u32 b) { return PerChannel([&](int k) { return (Ch(a, k) + Ch(b, k)) / 2; }); };
    // Doubles a run: each source pixel is followed by its average with the next one in direction
    // dir. The source starts at 150 of 300 so that both directions have room; 67 outputs need only
    // 34 source pixels.
    auto doubled = [avg](int dir) {
        return [avg, dir](Row &d, const tInput &in, vex_int len) {
            const u32 *s = in.Upper.data() + 150;
            vex_int j = 0, i = 0;
            // Runs only while more than two outputs remain, so the tail never averages with a
            // pixel beyond the last one it needs. For len 5 it writes s0, avg(s0, s1), s1, avg(s1,
            // s2) and leaves one output.
            for (; len - i > 2; i += 2, j += dir) d[i] = s[j], d[i + 1] = avg(s[j], s[j + dir]);
            // Repeats the current source pixel for the one or two outputs left. For len 4 the
            // result ends in s1, s1 with no average between them.
            for (; i < len; i++) d[i] = s[j];
        };
    };
    for (bool native : {false, true}) {
        cases.push_back({"NYXFastLinearInterpH2F", native,
                         [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) {
                             t.NYXFastLinearInterpH2F(d, n, in.Upper.data() + 150);
                         },
                         doubled(1)});
        cases.push_back({"NYXFastLinearInterpH2B", native,
                         [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) {
                             t.NYXFastLinearInterpH2B(d, n, in.Upper.data() + 150);
                         },
                         doubled(-1)});
        cases.push_back({"NYXFastLinearInterpV2", native,
                         [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) {
                             t.NYXFastLinearInterpV2(d, n, in.Upper.data(), in.Lower.data());
                         },
                         Each([avg](u32, const tInput &in, vex_int i) { return avg(in.Upper[i], in.Lower[i]); })});
    }

    // Colour maps, portable: X(suffix, levels65, opacity, model of (d, c, level)).
    struct tMap {
        const char *Suffix;
        bool Levels65, Opacity;
        std::function<u32(u32, u32, u32)> F;
    };
    auto lerp64rgb = [](u32 d, u32 c, u32 m, u32 alpha) {
        return PerChannel([&](int k) { return k == 3 ? alpha : Lerp64(Ch(d, k), Ch(c, k), m); });
    };
    // The level is turned into an 8-bit weight e for the destination and the alpha: 32 becomes
    // 128, and 64 would be 256, hence the cap at 255. The colour itself is weighted by m / 64.
    auto additive65 = [](u32 d, u32 c, u32 m) {
        u32 e = std::min(4 * m, 255u);
        return PerChannel([&](int k) { return k == 3 ? Union(e, A(d)) : Sat(Ch(c, k) * m / 64 + Scale(Ch(d, k), 255 - e)); });
    };
    const tMap maps[] = {
        {"", false, false, [](u32 d, u32 c, u32 m) { return AlphaOver(d, c, m, 0); }},
        {"_o", false, true, [](u32 d, u32 c, u32 k) { return AlphaOver(d, c, k, 0); }},
        {"_HDA", false, false, [](u32 d, u32 c, u32 m) { return AlphaOver(d, c, m, A(d)); }},
        {"_HDA_o", false, true, [](u32 d, u32 c, u32 k) { return AlphaOver(d, c, k, A(d)); }},
        {"_d", false, false, [](u32 d, u32 c, u32 m) { return OverStraight(d, c, m, NYXSourceShareTable, NYXCombinedAlphaTable); }},
        {"_do", false, true, [](u32 d, u32 c, u32 k) { return OverStraight(d, c, k, NYXSourceShareTable, NYXCombinedAlphaTable); }},
        {"_a", false, false, [](u32 d, u32 c, u32 m) { return OverAdditive(d, c, m); }},
        {"_ao", false, true, [](u32 d, u32 c, u32 k) { return OverAdditive(d, c, k); }},
        {"65", true, false, [=](u32 d, u32 c, u32 m) { return lerp64rgb(d, c, m, 0); }},
        {"65_o", true, true, [=](u32 d, u32 c, u32 k) { return lerp64rgb(d, c, k, 0); }},
        {"65_HDA", true, false, [=](u32 d, u32 c, u32 m) { return lerp64rgb(d, c, m, A(d)); }},
        {"65_HDA_o", true, true, [=](u32 d, u32 c, u32 k) { return lerp64rgb(d, c, k, A(d)); }},
        {"65_d", true, false, [](u32 d, u32 c, u32 m) { return OverStraight(d, c, m, NYXSourceShareTable65, NYXCombinedAlphaTable65); }},
        {"65_do", true, true, [](u32 d, u32 c, u32 k) { return OverStraight(d, c, k, NYXSourceShareTable65, NYXCombinedAlphaTable65); }},
        {"65_a", true, false, additive65},
        {"65_ao", true, true, additive65},
    };
    // Each opacity row uses the same formula as its plain partner, because MapModel has already
    // faded the level it passes on.
    for (const tMap &m : maps) {
        std::string name = std::string("NYXApplyColorMap") + m.Suffix;
        cases.push_back({name, false, MapRun(name, m.Opacity, m.Levels65), MapModel(m.Levels65, m.F, m.Opacity)});
    }
    // Colour maps, SIMD forms.
    cases.push_back({"NYXApplyColorMap65", true, MapRun("NYXApplyColorMap65", false, true),
                     MapModel(true, [=](u32 d, u32 c, u32 m) { return lerp64rgb(d, c, m, Lerp64(A(d), A(c), m)); }, false)});
    // This form decides in pairs whether there is work to do, so the model needs neighbouring
    // levels and cannot be written with Each.
    cases.push_back({"NYXApplyColorMap65_d", true, MapRun("NYXApplyColorMap65_d", false, true),
                     [](Row &d, const tInput &in, vex_int len) {
                         for (vex_int i = 0; i < len; i++) {
                             // Pairs are counted from the start of the run, not from an aligned
                             // address. An odd i has its partner behind it; an even i needs one
                             // ahead. For len 5, pixel 4 stands alone.
                             bool pair = i + 1 < len || i % 2 == 1;
                             vex_int first = i - i % 2;
                             // A full pair with both levels 0 keeps its destination pixels
                             // untouched. A zero level next to a non-zero one, or in the lone last
                             // pixel, still goes through the tables.
                             if (pair && in.Map65[first] == 0 && in.Map65[first + 1] == 0) continue;
                             d[i] = OverStraight(d[i], in.Colour, in.Map65[i], NYXSourceShareTable65, NYXCombinedAlphaTable65);
                         }
                     }});
    cases.push_back({"NYXApplyColorMap65_a", true, MapRun("NYXApplyColorMap65_a", false, true),
                     MapModel(true, [](u32 d, u32 c, u32 m) {
                         return PerChannel([&](int k) {
                             // Alpha gains 4 * m, which is 256 at level 64. By then the
                             // destination part has dropped to 0, so the sum saturates to 255.
                             // With m at most 64 the subtraction cannot wrap.
                             u32 add = k == 3 ? 4 * m : Ch(c, k) * m / 64;
                             return Sat(Ch(d, k) - Ch(d, k) * m / 64 + add);
                         });
                     }, false)});
    // Constant colour, both sets.
    auto constRun = [](void (*tNYXPixelOpTable::*member)(u32 *, vex_int, u32, vex_int)) -> tRun {
        return [=](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { (t.*member)(d, n, in.Colour, in.Opa); };
    };
    auto constModel = [](std::function<u32(u32, u32, u32)> f) {
        return Each([f](u32 d, const tInput &in, vex_int) { return f(d, in.Colour, in.Opa); });
    };
    // The weights add up to 255 but the shift divides by 256, so opacity 0 is not a no-op: a
    // channel of 255 becomes 254. The destination alpha is kept.
    auto constPlain = [](u32 d, u32 c, u32 o) {
        return PerChannel([&](int k) { return k == 3 ? A(d) : (Ch(d, k) * (255 - o) + Ch(c, k) * o) >> 8; });
    };
    for (bool native : {false, true})
        cases.push_back({"NYXConstColorAlphaBlend", native, constRun(&tNYXPixelOpTable::NYXConstColorAlphaBlend), constModel(constPlain)});
    // The portable form computes the alpha instead of reading the combined-alpha table as the SIMD
    // form does. Alpha 128 at opacity 128 gives 255 - (16129 >> 8) = 192, and alpha 0 at opacity 0
    // gives 1. Hence the two separate models.
    cases.push_back({"NYXConstColorAlphaBlend_d", false, constRun(&tNYXPixelOpTable::NYXConstColorAlphaBlend_d),
                     constModel([](u32 d, u32 c, u32 o) {
                         return AlphaOver(d, c, NYXSourceShareTable[o * 256 + A(d)], 255 - (((255 - A(d)) * (255 - o)) >> 8));
                     })});
    cases.push_back({"NYXConstColorAlphaBlend_d", true, constRun(&tNYXPixelOpTable::NYXConstColorAlphaBlend_d),
                     constModel([](u32 d, u32 c, u32 o) { return OverStraight(d, c, o, NYXSourceShareTable, NYXCombinedAlphaTable); })});
    cases.push_back({"NYXConstColorAlphaBlend_a", false, constRun(&tNYXPixelOpTable::NYXConstColorAlphaBlend_a),
                     constModel([](u32 d, u32 c, u32 o) { return OverAdditive(d, c, o); })});
    cases.push_back({"NYXConstColorAlphaBlend_a", true, constRun(&tNYXPixelOpTable::NYXConstColorAlphaBlend_a),
                     constModel([](u32 d, u32 c, u32 o) {
                         // The widened weight reaches 256 at opacity 255, which removes the
                         // destination completely; the alpha sum of 256 then saturates to 255.
                         u32 w = Adj(o);
                         return PerChannel([&](int k) {
                             u32 p = k == 3 ? w : Scale(Ch(c, k), w);
                             return Sat(Ch(d, k) - Scale(Ch(d, k), w) + p);
                         });
                     })});
    // Opacity removal.
    auto alphaOnly = [](u32 d, u32 a) { return (d & 0x00FFFFFF) | a << 24; };
    // Dividing by 256 means even opacity 0 lowers a full alpha: 255 * 255 / 256 = 254. Colour
    // channels are left alone in all the removal forms.
    cases.push_back({"NYXRemoveConstOpacity", false,
                     [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.NYXRemoveConstOpacity(d, n, in.Opa); },
                     Each([=](u32 d, const tInput &in, vex_int) { return alphaOnly(d, A(d) * (255 - in.Opa) / 256); })});
    cases.push_back({"NYXRemoveOpacity", false,
                     [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.NYXRemoveOpacity(d, in.Map.data(), n); },
                     Each([=](u32 d, const tInput &in, vex_int i) { return alphaOnly(d, A(d) * (255 - in.Map[i]) / 256); })});
    cases.push_back({"NYXRemoveOpacity_o", false,
                     [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.NYXRemoveOpacity_o(d, in.Map.data(), n, in.Opa); },
                     Each([=](u32 d, const tInput &in, vex_int i) {
                         // Adj(Opa) * level is at most 256 * 255 = 65280, so the subtraction stays
                         // positive. Full opacity and level turn alpha 255 into 65025 / 65536 = 0,
                         // while opacity 0 leaves 254.
                         return alphaOnly(d, A(d) * (65535 - Adj(in.Opa) * in.Map[i]) / 65536);
                     })});
    // Exact at both ends, unlike the 8-bit form: level 0 keeps the alpha and level 64 clears it.
    cases.push_back({"NYXRemoveOpacity65", false,
                     [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) { t.NYXRemoveOpacity65(d, in.Map65.data(), n); },
                     Each([=](u32 d, const tInput &in, vex_int i) { return alphaOnly(d, A(d) * (64 - in.Map65[i]) / 64); })});
    cases.push_back({"NYXRemoveOpacity65_o", false,
                     [](const tNYXPixelOpTable &t, u32 *d, const tInput &in, vex_int n) {
                         t.NYXRemoveOpacity65_o(d, in.Map65.data(), n, in.Opa);
                     },
                     Each([=](u32 d, const tInput &in, vex_int i) {
                         // 16384 is 256 * 64, the largest product of widened opacity and level, so
                         // full coverage clears the alpha exactly and zero coverage keeps it.
                         return alphaOnly(d, A(d) * (16384 - Adj(in.Opa) * in.Map65[i]) / 16384);
                     })});
    return cases;
}

// Includes both ends and the values on either side of 128, where Adj starts adding one.
const vex_int Opacities[] = {0, 1, 100, 127, 128, 200, 254, 255};

// Levels with long runs of 0 and of full coverage, as glyph rows have.
std::vector<vex_uint8> Levels(std::mt19937 &rng, size_t n, u32 full) {
    std::vector<vex_uint8> map(n);
    for (auto &m : map) {
        u32 r = rng() % 8;
        // Of eight draws, three give 0, two give full and three any level from 0 to full
        // inclusive. Roughly one pair in seven is then all zero, which exercises the pair skip of
        // the SIMD NYXApplyColorMap65_d.
        m = (vex_uint8)(r < 3 ? 0 : r < 5 ? full : rng() % (full + 1));
    }
    return map;
}

// step drives the regular variations (orientation, opacity, forced steps and fractions) and rng
// the rest. Adding or reordering draws changes every later input for the same seed.
tInput MakeInput(bool icons, int step, std::mt19937 &rng) {
    // One more than the longest run tested, 67.
    const size_t n = 68;
    tInput in;
    auto row = [&](size_t offset, size_t count) { return icons ? IconRow(step * 3 + offset, count) : RandomRow(rng, count); };
    in.D = row(0, n), in.Upper = row(17, SourceLength), in.Lower = row(40, SourceLength);
    in.Bitmap = row(90, BitmapSide * BitmapSide);
    in.BottomUp = step % 2;
    // Row walks stay inside 0..SourceLength-2 for 68 pixels: steps up to 3 pixels either way.
    in.Step = (vex_int)(rng() % 0x60001) - 0x30000;
    // Every seventh step forces a special walk: multiples of 14 advance exactly one pixel, the
    // other multiples of 7 stay on one pixel.
    if (step % 7 == 0) in.Step = step % 14 ? 0 : 0x10000;
    // Must follow the override above, as it depends on the sign of the final step. A backward walk
    // starts at pixel 250 or later and falls by at most 67 * 3 = 201, to 49; a forward one starts
    // below 20 and stays below 221.
    in.Start = (in.Step < 0 ? 250 << 16 : 0) + (vex_int)(rng() % (20 << 16));
    // Line walks from near the middle of the bitmap, up to 0.375 pixel a step on each axis.
    in.X = (28 << 16) + (vex_int)(rng() % (8 << 16)), in.Y = (28 << 16) + (vex_int)(rng() % (8 << 16));
    // Over 67 steps the drift is at most 25.125 pixels. From a start between 28 and 36, both
    // coordinates stay between 2 and 62, leaving room for the right and lower neighbours in a
    // bitmap of side 64.
    in.DX = (vex_int)(rng() % 0xC001) - 0x6000, in.DY = (vex_int)(rng() % 0xC001) - 0x6000;
    in.Opa = Opacities[step % std::size(Opacities)];
    // Two steps in five force the end weights, 255 and 0, which random draws would seldom hit.
    in.Fraction = (vex_int)(step % 5 == 0 ? 255 : step % 5 == 1 ? 0 : rng() % 256);
    in.Map = Levels(rng, n, 255), in.Map65 = Levels(rng, n, 64);
    in.Colour = icons ? in.Bitmap[step % in.Bitmap.size()] : (u32)rng();
    return in;
}

// Runs up to 2 * 68 * 4 = 544 inputs through one table. The failure count spans all the loops, so
// after three failing runs the rest are skipped and a broken form does not flood the log.
void CheckAgainstModel(const tCase &c, const tNYXPixelOpTable &table, std::mt19937 &rng) {
    int failures = 0;
    for (bool icons : {false, true}) {
        for (vex_int len = 0; len <= 67; len++) {
            for (int offset = 0; offset < 4 && failures < 3; offset++) {
                tInput in = MakeInput(icons, len * 4 + offset, rng);
                // Only len pixels are taken, so a write beyond the run lands in the guard words.
                // The form and the model both start from this same content.
                Row before(in.D.begin(), in.D.begin() + len);
                tGuardedRun run(before, offset);
                c.Run(table, run.Data(), in, len);
                Row expected = before;
                c.Model(expected, in, len);
                bool same = run.Content() == expected, guards = run.GuardsIntact();
                EXPECT_TRUE(same) << c.Name << (c.Native ? " (native)" : " (portable)") << " len " << len << " offset "
                                  << offset << (icons ? " icons" : " random") << " opa " << in.Opa;
                EXPECT_TRUE(guards) << c.Name << " wrote past its run, len " << len << " offset " << offset;
                // Counts a run once, even if both its pixels and its guards are wrong.
                failures += !same || !guards;
            }
        }
    }
}

class PixelOpGeomModelCase : public testing::TestWithParam<size_t> {};
} // namespace

// The seed depends on the case index, so a failing case sees the same pixels when run alone. The
// native levels share one generator, so each level continues the random sequence and gets
// different inputs.
TEST_P(PixelOpGeomModelCase, EqualsItsModel) {
    const tCase c = Cases()[GetParam()];
    std::mt19937 rng(4321 + (unsigned)GetParam());
    if (!c.Native) return CheckAgainstModel(c, Tables().Portable, rng);
    for (const tNYXPixelOpTable &table : Tables().NativeLevels) CheckAgainstModel(c, table, rng);
}

// The suffix keeps the portable and SIMD forms of one member apart, as test names within a suite
// must be unique.
INSTANTIATE_TEST_SUITE_P(EveryForm, PixelOpGeomModelCase, testing::Range(size_t(0), Cases().size()),
                         [](const testing::TestParamInfo<size_t> &info) {
                             const tCase c = Cases()[info.param];
                             return c.Name + (c.Native ? "_native" : "_portable");
                         });

// Calls every form directly, without its model: for a zero or negative count the eight pixels must
// simply stay as they were.
TEST(PixelOpGeomModels, NegativeCountsWriteNothing) {
    std::mt19937 rng(9);
    for (const tCase &c : Cases()) {
        tInput in = MakeInput(false, 3, rng);
        // INT32_MIN catches loops that subtract from the count or negate it before comparing,
        // since that overflows where -1 would not.
        for (vex_int len : {0, -1, -1000, INT32_MIN}) {
            tGuardedRun run(Row(in.D.begin(), in.D.begin() + 8), 1);
            c.Run(c.Native ? Tables().Native : Tables().Portable, run.Data(), in, len);
            EXPECT_EQ(run.Content(), Row(in.D.begin(), in.D.begin() + 8)) << c.Name << " len " << len;
        }
    }
}
