// Arithmetic blend modes: both result sets against a model of the per-channel formulas with each
// set's alpha byte, at every length up to 67 and four alignments with guard words; the expected
// values of the edge cases; the add mode against pixman's ADD.
#include "PixelOpTestSupport.h"

#include <pixman.h>

#include <functional>

using namespace nPixelTest;

namespace {
enum tMode { Add, Sub, Mul, Dodge, Darken, Lighten, Screen };
// Exactly one of Plain and Opa is set, and O tells which. They are pointers to table members, so
// one entry serves both the portable and the SIMD table.
struct tForm {
    tMode Mode;
    bool HDA, O, Simd; // the SIMD set has a routine of its own for this slot
    void (*tNYXPixelOpTable::*Plain)(vex_uint32 *, const vex_uint32 *, vex_int);
    void (*tNYXPixelOpTable::*Opa)(vex_uint32 *, const vex_uint32 *, vex_int, vex_int);
    const char *Name;
};
#define PLAIN(m, mode, hda, simd) {mode, hda, false, simd, &tNYXPixelOpTable::m, nullptr, #m}
#define OPA(m, mode, hda, simd) {mode, hda, true, simd, nullptr, &tNYXPixelOpTable::m, #m}
// The last argument matters to the expected value only for Mul and Screen, whose alpha differs
// between the sets. For the other modes Alpha gives both sets the same byte.
const tForm Forms[] = {
    PLAIN(NYXAddBlend, Add, false, true), PLAIN(NYXAddBlend_HDA, Add, true, true),
    OPA(NYXAddBlend_o, Add, false, true), OPA(NYXAddBlend_HDA_o, Add, true, true),
    PLAIN(NYXSubBlend, Sub, false, true), PLAIN(NYXSubBlend_HDA, Sub, true, true),
    OPA(NYXSubBlend_o, Sub, false, true), OPA(NYXSubBlend_HDA_o, Sub, true, true),
    PLAIN(NYXMulBlend, Mul, false, true), PLAIN(NYXMulBlend_HDA, Mul, true, true),
    OPA(NYXMulBlend_o, Mul, false, true), OPA(NYXMulBlend_HDA_o, Mul, true, true),
    PLAIN(NYXColorDodgeBlend, Dodge, false, false), PLAIN(NYXColorDodgeBlend_HDA, Dodge, true, false),
    OPA(NYXColorDodgeBlend_o, Dodge, false, false), OPA(NYXColorDodgeBlend_HDA_o, Dodge, true, false),
    PLAIN(NYXDarkenBlend, Darken, false, true), PLAIN(NYXDarkenBlend_HDA, Darken, true, true),
    OPA(NYXDarkenBlend_o, Darken, false, false), OPA(NYXDarkenBlend_HDA_o, Darken, true, false),
    PLAIN(NYXLightenBlend, Lighten, false, true), PLAIN(NYXLightenBlend_HDA, Lighten, true, true),
    OPA(NYXLightenBlend_o, Lighten, false, false), OPA(NYXLightenBlend_HDA_o, Lighten, true, false),
    PLAIN(NYXScreenBlend, Screen, false, true), PLAIN(NYXScreenBlend_HDA, Screen, true, true),
    OPA(NYXScreenBlend_o, Screen, false, true), OPA(NYXScreenBlend_HDA_o, Screen, true, true),
};
#undef PLAIN
#undef OPA

// Strength 255 is not quite full: 255 * 255 >> 8 is 254. Full strength is 256.
int Weak(int s, int o) { return (s * o) >> 8; }
// Rounds down, where plain division rounds towards zero: -1 gives -1, -256 gives -1 and -257 gives
// -2.
int Floor256(int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); }
// One colour channel by the mode's formula (o = 256 meaning full strength, no weakening).
int Channel(tMode mode, int d, int s, int o) {
    // An opacity of 255 still counts as weakening; only 256 uses the source as it is.
    const bool weak = o < 256;
    switch (mode) {
    case Add: return std::min(255, d + (weak ? Weak(s, o) : s));
    // The source is taken as a complement: 255 subtracts nothing and 0 subtracts everything.
    case Sub: return std::max(0, d - (weak ? Weak(255 - s, o) : 255 - s));
    // Dividing by 256 loses a little even with a white source: 255 * 255 / 256 is 254. Opacity 0
    // also leaves a factor of 255, so it is not a no-op.
    case Mul: return d * (weak ? 255 - Weak(255 - s, o) : s) / 256;
    case Dodge: {
        int t = weak ? Weak(s, o) : s;
        // The case for 255 avoids a division by zero. With d = 1 it gives 65536 / 256 = 256, which
        // is then limited to 255.
        std::int64_t reciprocal = t == 255 ? 65536 : 65536 / (255 - t);
        return (int)std::min<std::int64_t>(255, d * reciprocal / 256);
    }
    // The difference is zero or negative, so rounding matters: d = 1, s = 0, o = 1 gives 1 +
    // Floor256(-1) = 0, where truncation would leave 1.
    case Darken: return weak ? d + Floor256((std::min(d, s) - d) * o) : std::min(d, s);
    case Lighten: return weak ? d + Floor256((std::max(d, s) - d) * o) : std::max(d, s);
    // A zero source can still brighten by one through truncation: d = 0x80 gives 255 - 127 * 255 /
    // 256 = 129.
    case Screen: return 255 - (255 - d) * (255 - (weak ? Weak(s, o) : s)) / 256;
    }
    return -1;
}
// The alpha byte of a form in the portable set, and in the SIMD set where that differs.
int Alpha(const tForm &f, bool simd, int dA, int sA, int o) {
    // The HDA forms keep the destination's alpha in both sets, whatever the mode.
    if (f.HDA) return dA;
    const bool own = simd && f.Simd;
    switch (f.Mode) {
    case Add: return f.O ? dA : std::min(255, dA + sA);
    case Sub: return f.O ? dA : std::max(0, dA + sA - 255);
    // The SIMD routine treats alpha as a fourth colour channel, so 0x80 and 0x80 give 0x40, while
    // the portable one leaves 0.
    case Mul: return own ? Channel(Mul, dA, sA, f.O ? o : 256) : 0;
    case Dodge: return 0;
    case Darken: return f.O ? 0 : std::min(dA, sA);
    case Lighten: return f.O ? 0 : std::max(dA, sA);
    // With alphas 0x20 and 0x20 the SIMD set gives 255 - 223 * 223 / 256 = 0x3D; the portable set
    // gives 255.
    case Screen: return own ? Channel(Screen, dA, sA, f.O ? o : 256) : 255;
    }
    return -1;
}
u32 Model(const tForm &f, bool simd, u32 d, u32 s, int o) {
    // Channel 3 is alpha and has its own rule. Forms without opacity are modelled at 256, so the o
    // passed in does not affect them.
    return PerChannel([&](int k) {
        return (u32)(k == 3 ? Alpha(f, simd, Ch(d, 3), Ch(s, 3), o) : Channel(f.Mode, Ch(d, k), Ch(s, k), f.O ? o : 256));
    });
}
void Call(const tNYXPixelOpTable &t, const tForm &f, u32 *d, const u32 *s, vex_int n, int o) {
    // Only the pointer selected by O may be called, as the other is null. Plain forms ignore o.
    if (f.O) (t.*f.Opa)(d, s, n, o);
    else (t.*f.Plain)(d, s, n);
}
} // namespace

TEST(PixelOpArith, DodgeModelUsesTheReciprocalTable) {
    // T[0] = 65536: a white source saturates; T[255] = 257 gives d back.
    EXPECT_EQ(Channel(Dodge, 1, 255, 256), 255);
    EXPECT_EQ(Channel(Dodge, 0, 255, 256), 0);
    // For s = 0 the reciprocal is 65536 / 255 = 257, and d * 257 / 256 truncates back to d; 255 *
    // 257 / 256 is 255.
    for (int d = 0; d < 256; d++) EXPECT_EQ(Channel(Dodge, d, 0, 256), d);
}

TEST(PixelOpArith, BothSetsEqualTheirModel) {
    std::mt19937 rng(120);
    for (const tForm &f : Forms) {
        for (bool simd : {false, true}) {
            const tNYXPixelOpTable &t = simd ? Tables().Native : Tables().Portable;
            // Running through every length covers rows shorter than a vector as well as each
            // remainder after whole vectors.
            for (size_t len = 0; len <= 67; len++) {
                // Every third length, 0 included, takes its source from an icon row; the others
                // use random pixels.
                Row src = len % 3 ? RandomRow(rng, len) : IconRow(len, len), dst = RandomRow(rng, len);
                for (int offset = 0; offset < 4; offset++) {
                    int o = (int)(rng() % 256);
                    // Lengths 5 and 6 pin the two ends of the opacity range, which random values
                    // could miss.
                    if (len == 5) o = 0;
                    if (len == 6) o = 255;
                    tGuardedRun run(dst, offset);
                    Call(t, f, run.Data(), src.data(), (vex_int)len, o);
                    Row expected(len);
                    // The model needs the pixels from before the blend, so it reads dst and not
                    // the run's buffer.
                    for (size_t i = 0; i < len; i++) expected[i] = Model(f, simd, dst[i], src[i], o);
                    ASSERT_EQ(run.Content(), expected) << f.Name << (simd ? " simd" : " portable") << " len " << len << " o " << o;
                    ASSERT_TRUE(run.GuardsIntact()) << f.Name;
                }
            }
            tGuardedRun run(Row{0x12345678}, 0);
            const u32 one = 0xFFFFFFFF;
            // The length is signed, and a negative one must behave like 0 and not turn into a huge
            // count.
            Call(t, f, run.Data(), &one, -3, 128);
            Call(t, f, run.Data(), &one, 0, 128);
            EXPECT_EQ(run.Content(), Row{0x12345678}) << "a negative length writes nothing";
        }
    }
}

TEST(PixelOpArith, EdgeValues) {
    // The columns are slot name, destination, source, opacity (-1 for forms without one), portable
    // result and SIMD result. The last two differ only in the alpha of Mul and Screen. For
    // instance, Mul with opacity 0 still lowers 0xFF to 0xFE, and its SIMD alpha goes from 0x55 to
    // 0x54.
    const tSideBySide cases[] = {
        {"NYXAddBlend", 0x80C80000, 0x80640000, -1, 0xFFFF0000, 0xFFFF0000},
        {"NYXSubBlend", 0xFF123456, 0xFFFFFFFF, -1, 0xFF123456, 0xFF123456},
        {"NYXSubBlend", 0xFF123456, 0xFF000000, -1, 0xFF000000, 0xFF000000},
        {"NYXSubBlend", 0xFF64C837, 0xFF9B37C8, -1, 0xFF000000, 0xFF000000},
        {"NYXMulBlend", 0x80FF0180, 0x80FFFFFF, -1, 0x00FE007F, 0x40FE007F},
        {"NYXScreenBlend", 0x20FF0180, 0x20000000, -1, 0xFFFF0281, 0x3DFF0281},
        {"NYXColorDodgeBlend", 0xFF010064, 0xFFFFFF00, -1, 0x00FF0064, 0x00FF0064},
        {"NYXAddBlend_o", 0x00000000, 0x00FFFFFF, 255, 0x00FEFEFE, 0x00FEFEFE},
        {"NYXMulBlend_o", 0x55FF0180, 0x55FFFFFF, 0, 0x00FE007F, 0x54FE007F},
        {"NYXScreenBlend_o", 0x11FF0180, 0x11000000, 0, 0xFFFF0281, 0x12FF0281},
        {"NYXDarkenBlend_o", 0xFF010101, 0xFF000000, 1, 0x00000000, 0x00000000},
        {"NYXLightenBlend_o", 0xFF000000, 0xFF010101, 1, 0x00000000, 0x00000000},
        {"NYXDarkenBlend_o", 0xFF102030, 0xFF000000, 0, 0x00102030, 0x00102030},
    };
    CheckSideBySide(cases, std::size(cases));
}

// Pixman's ADD saturates all four channels, alpha included, so it matches only the add form that
// has neither HDA nor opacity.
TEST(PixelOpArith, AddEqualsPixmanAdd) {
    std::mt19937 rng(7);
    // The odd step makes r alternate between even and odd, so the destinations alternate between
    // icon rows and random ones.
    for (size_t r = 0; r < 160; r += 9) {
        Row src = IconRow(r, 53), dst = r % 2 ? RandomRow(rng, 53) : IconRow(r + 40, 53);
        for (bool simd : {false, true}) {
            // The source is copied too, because pixman takes a pointer to writable pixels.
            Row ours = dst, theirs = dst, s = src;
            (simd ? Tables().Native : Tables().Portable).NYXAddBlend(ours.data(), src.data(), 53);
            // Pixman works directly in the memory given to it, with the stride in bytes, so the
            // result lands in theirs and the rows must outlive both images.
            pixman_image_t *si = pixman_image_create_bits(PIXMAN_a8r8g8b8, 53, 1, s.data(), 53 * 4);
            pixman_image_t *di = pixman_image_create_bits(PIXMAN_a8r8g8b8, 53, 1, theirs.data(), 53 * 4);
            pixman_image_composite32(PIXMAN_OP_ADD, si, nullptr, di, 0, 0, 0, 0, 0, 0, 53, 1);
            // Both images are released before the assertion, which would otherwise leave the test
            // early and leak them.
            pixman_image_unref(si);
            pixman_image_unref(di);
            ASSERT_EQ(ours, theirs) << "row " << r;
        }
    }
}
