// Arithmetic blend modes (add, subtract, multiply, colour dodge, darken, lighten, screen), portable
// forms: each colour channel by the mode's own arithmetic, the alpha byte as each form keeps it.
#include "NYXDitherTables.h"
#include "NYXPixelOpForms.h"

namespace {
using u32 = vex_uint32;
inline u32 Chan(u32 p, int k) { return (p >> (8 * k)) & 255; }

// Result alpha of a form: the destination's (hold), a fixed byte, or the mode's own of (dA, sA).
enum tAlphaRule { arHold, arZero, arFull, arOwn };

// dest = per channel colour(d, s) for blue, green, red, and alpha by the rule (own: alpha(dA, sA)).
template <typename Colour, typename Alpha>
void Apply(u32 *dest, const u32 *src, vex_int len, tAlphaRule rule, Colour colour, Alpha alpha) {
    for (vex_int i = 0; i < len; i++) {
        u32 d = dest[i], s = src[i], a;
        // The alpha functor is called only in the default case, arOwn; the other rules ignore it.
        switch (rule) {
        case arHold: a = d >> 24; break;
        case arZero: a = 0; break;
        case arFull: a = 255; break;
        default: a = alpha(d >> 24, s >> 24); break;
        }
        u32 out = a << 24;
        // Channels are ORed into place without a mask, so colour must return at most 255; a larger
        // value would spill into the next channel or the alpha.
        for (int k = 0; k < 3; k++) out |= (u32)colour(Chan(d, k), Chan(s, k)) << (8 * k);
        dest[i] = out;
    }
}
template <typename Colour> void Apply(u32 *dest, const u32 *src, vex_int len, tAlphaRule rule, Colour colour) {
    // The zero functor only fills the parameter for the rules that never call it. Passing arOwn to
    // this overload would write alpha 0.
    Apply(dest, src, len, rule, colour, [](u32, u32) { return 0u; });
}

inline u32 Min(u32 a, u32 b) { return a < b ? a : b; }
inline u32 Max(u32 a, u32 b) { return a > b ? a : b; }
inline u32 AddS(u32 d, u32 s) { return Min(255, d + s); }
// This is d - (255 - s), stopped at 0: d 200 and s 100 give 300 - 255 = 45. A source of 255 leaves
// d as it is. The test comes first because the unsigned difference would wrap.
inline u32 SubS(u32 d, u32 s) { return d + s > 255 ? d + s - 255 : 0; }
// Moves s toward 0: 200 at opacity 128 becomes 100, and 256 would keep s whole.
inline u32 Weak(u32 s, vex_int o) { return (u32)((s * (u32)o) >> 8) & 255; }
// Moves s toward 255 instead, for modes where white is the weakest source: 55 at opacity 128 has
// complement 200, halved to 100, giving 155.
inline u32 WeakComplement(u32 s, vex_int o) { return 255 - Weak(255 - s, o); }
// The product is formed in 64 bits so that a large table entry does not wrap before the shift; Min
// then limits the result to a byte.
inline u32 Dodge(u32 d, u32 s) { return Min(255, (u32)(((vex_uint64)d * NYXReciprocalTable[255 - s]) >> 8)); }
// Shifting by 8 divides by 256, not 255, so a black source is not quite neutral: d 100 gives 155 *
// 255 >> 8 = 154, hence 101.
inline u32 Screen(u32 d, u32 s) { return 255 - (((255 - d) * (255 - s)) >> 8); }
// d moved toward m by o / 256, rounding toward minus infinity.
inline u32 Toward(u32 d, u32 m, vex_int o) {
    // Signed arithmetic is needed because m may lie below d: from 200 toward 100 at opacity 128
    // the step is -12800 >> 8 = -50, giving 150. Rounding shows in 101 toward 100, where -128 >> 8
    // is -1 and the result 100.
    return (u32)((vex_int64)d + (((vex_int64)m - (vex_int64)d) * o >> 8)) & 255;
}
} // namespace

// add
void NYXAddBlend_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arOwn, AddS, AddS); }
void NYXAddBlend_HDA_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arHold, AddS); }
// With an opacity the destination alpha is held, unlike the plain form, which adds the alphas.
// That is why the HDA form below can simply forward here.
void NYXAddBlend_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    Apply(d, s, n, arHold, [o](u32 x, u32 y) { return AddS(x, Weak(y, o)); });
}
void NYXAddBlend_HDA_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) { NYXAddBlend_o_c(d, s, n, o); }
// subtract
void NYXSubBlend_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arOwn, SubS, SubS); }
void NYXSubBlend_HDA_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arHold, SubS); }
void NYXSubBlend_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    // The complement is what gets subtracted, so it is what must shrink: d 200, s 55 at opacity
    // 128 subtracts 100 instead of 200. At opacity 0 nothing is subtracted.
    Apply(d, s, n, arHold, [o](u32 x, u32 y) { return SubS(x, WeakComplement(y, o)); });
}
void NYXSubBlend_HDA_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) { NYXSubBlend_o_c(d, s, n, o); }
// multiply
namespace {
// The result always fits a byte, but a factor of 255 still lowers a nonzero channel by one: 200 *
// 255 >> 8 = 199.
inline u32 Mul(u32 x, u32 y) { return (x * y) >> 8; }
}
void NYXMulBlend_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arZero, Mul); }
void NYXMulBlend_HDA_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arHold, Mul); }
void NYXMulBlend_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    // Weakening raises the factor toward 255; Weak would pull it toward 0 and darken more as the
    // opacity falls.
    Apply(d, s, n, arZero, [o](u32 x, u32 y) { return Mul(x, WeakComplement(y, o)); });
}
void NYXMulBlend_HDA_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    Apply(d, s, n, arHold, [o](u32 x, u32 y) { return Mul(x, WeakComplement(y, o)); });
}
// colour dodge
void NYXColorDodgeBlend_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arZero, Dodge); }
void NYXColorDodgeBlend_HDA_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arHold, Dodge); }
void NYXColorDodgeBlend_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    // A weaker source moves the reciprocal's index, 255 - s, toward 255, and it stays within 0 to
    // 255.
    Apply(d, s, n, arZero, [o](u32 x, u32 y) { return Dodge(x, Weak(y, o)); });
}
void NYXColorDodgeBlend_HDA_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    Apply(d, s, n, arHold, [o](u32 x, u32 y) { return Dodge(x, Weak(y, o)); });
}
// darken and lighten
void NYXDarkenBlend_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arOwn, Min, Min); }
void NYXDarkenBlend_HDA_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arHold, Min); }
void NYXDarkenBlend_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    // The darker value is chosen before the opacity applies, so a channel already at or below the
    // source has no distance to move. With x 100, y 50 and opacity 128 the result is 75.
    Apply(d, s, n, arZero, [o](u32 x, u32 y) { return Toward(x, Min(x, y), o); });
}
void NYXDarkenBlend_HDA_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    Apply(d, s, n, arHold, [o](u32 x, u32 y) { return Toward(x, Min(x, y), o); });
}
void NYXLightenBlend_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arOwn, Max, Max); }
void NYXLightenBlend_HDA_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arHold, Max); }
void NYXLightenBlend_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    // Upward steps round down: x 100 toward y 151 at opacity 128 moves 6528 >> 8 = 25, giving 125.
    Apply(d, s, n, arZero, [o](u32 x, u32 y) { return Toward(x, Max(x, y), o); });
}
void NYXLightenBlend_HDA_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    Apply(d, s, n, arHold, [o](u32 x, u32 y) { return Toward(x, Max(x, y), o); });
}
// screen
void NYXScreenBlend_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arFull, Screen); }
void NYXScreenBlend_HDA_c(u32 *d, const u32 *s, vex_int n) { Apply(d, s, n, arHold, Screen); }
void NYXScreenBlend_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    // Black is the weakest source for screen, so the source is moved toward 0; the alpha becomes
    // 255 whatever the opacity.
    Apply(d, s, n, arFull, [o](u32 x, u32 y) { return Screen(x, Weak(y, o)); });
}
void NYXScreenBlend_HDA_o_c(u32 *d, const u32 *s, vex_int n, vex_int o) {
    Apply(d, s, n, arHold, [o](u32 x, u32 y) { return Screen(x, Weak(y, o)); });
}
