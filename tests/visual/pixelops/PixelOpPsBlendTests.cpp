// Paint-program blend modes: the mode tables' values, the expected pixels of the edge cases, and
// every family and form against a per-channel model on random and icon rows of every length.
#include "NYXPsBlendTables.h"
#include "PixelOpTestSupport.h"

#include <functional>

using namespace nPixelTest;

namespace {
// The tables are 256 by 256, row by row, and both indexes must lie in 0..255. The models below put
// the source in the row and the destination in the column, except where they swap them.
int T(const vex_uint8 *t, int r, int c) { return t[r * 256 + c]; }
const tNYXPixelOpTable &Portable() { return Tables().Portable; }
// The member of a family and form, by name.
using Plain = void (*)(vex_uint32 *, const vex_uint32 *, vex_int);
using Opa = void (*)(vex_uint32 *, const vex_uint32 *, vex_int, vex_int);
template <typename Fn> Fn Member(const tNYXPixelOpTable &t, const std::string &name) { return MemberByName<Fn>(t, name); }
// Blends one pixel and returns it; d is a by-value copy, so the caller's pixel stays as it was. A
// negative o picks the form without an opacity argument, so 0 is still a real opacity.
u32 Run1(const std::string &name, u32 d, u32 s, int o = -1) {
    if (o < 0) Member<Plain>(Portable(), name)(&d, &s, 1);
    else Member<Opa>(Portable(), name)(&d, &s, 1, o);
    return d;
}
} // namespace

TEST(PixelOpPsBlend, Tables) {
    Tables();
    // These values fit p = 2 * s * d / 255 rounded down for d below 128, and 2 * s + 2 * d - 255 -
    // p from 128 up. For s 100 and d 200, p is 156 and the result is 600 - 255 - 156 = 189.
    EXPECT_EQ(T(NYXPsOverlayTable, 0, 128), 1);
    EXPECT_EQ(T(NYXPsOverlayTable, 255, 127), 254);
    EXPECT_EQ(T(NYXPsOverlayTable, 128, 128), 129);
    EXPECT_EQ(T(NYXPsOverlayTable, 200, 100), 156);
    EXPECT_EQ(T(NYXPsOverlayTable, 100, 200), 189);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(T(NYXPsOverlayTable, i, 0), 0);
        EXPECT_EQ(T(NYXPsOverlayTable, i, 255), 255);
        EXPECT_EQ(T(NYXPsColorDodgeTable, 0, i), i);
        EXPECT_EQ(T(NYXPsColorDodgeTable, 255, i), 255);
        EXPECT_EQ(T(NYXPsColorBurnTable, 255, i), i);
        EXPECT_EQ(T(NYXPsColorBurnTable, 0, i), 0);
        EXPECT_EQ(T(NYXPsSoftLightTable, i, 0), 0);
        EXPECT_EQ(T(NYXPsSoftLightTable, i, 255), 255);
        for (int j = 0; j < 256; j++) {
            int o = T(NYXPsOverlayTable, i, j);
            if (j >= 128) { ASSERT_TRUE(o >= 1 && o <= 255); }
        }
    }
    // Dodge fits d * 255 / (255 - s), rounded down and held at 255: 100 * 255 / 127 gives 200.
    // With s 100, it reaches 255 at d 155.
    EXPECT_EQ(T(NYXPsColorDodgeTable, 128, 100), 200);
    EXPECT_EQ(T(NYXPsColorDodgeTable, 100, 154), 253);
    EXPECT_EQ(T(NYXPsColorDodgeTable, 100, 155), 255);
    // Burn fits 255 - (255 - d) * 255 / s, with the quotient rounded down: 55 * 255 / 128 is 109,
    // so 146. With s 100, d 155 is the last value that falls to 0.
    EXPECT_EQ(T(NYXPsColorBurnTable, 128, 200), 146);
    EXPECT_EQ(T(NYXPsColorBurnTable, 100, 155), 0);
    EXPECT_EQ(T(NYXPsColorBurnTable, 100, 156), 3);
    EXPECT_EQ(T(NYXPsSoftLightTable, 0, 128), 64);
    EXPECT_EQ(T(NYXPsSoftLightTable, 64, 128), 90);
    EXPECT_EQ(T(NYXPsSoftLightTable, 200, 128), 164);
    EXPECT_EQ(T(NYXPsSoftLightTable, 255, 128), 180);
    EXPECT_EQ(T(NYXPsSoftLightTable, 128, 1), 0);
    EXPECT_EQ(T(NYXPsSoftLightTable, 128, 2), 1);
    EXPECT_EQ(T(NYXPsSoftLightTable, 128, 33), 33);
    EXPECT_EQ(T(NYXPsSoftLightTable, 128, 34), 33);
    // Source 128 is almost neutral: each value is d or one less. All 32 values up to d 32 are one
    // less, so the count of 143 leaves 111 such values from 33 to 254.
    int below = 0;
    for (int j = 1; j <= 254; j++) {
        int v = T(NYXPsSoftLightTable, 128, j);
        ASSERT_TRUE(v == j || v == j - 1) << j;
        below += v == j - 1;
        if (j <= 32) { EXPECT_EQ(v, j - 1) << j; }
    }
    EXPECT_EQ(below, 143);
}

TEST(PixelOpPsBlend, EdgeValues) {
    Tables();
    // Full alpha does not quite replace the destination here: the weight is 255 but the divisor
    // 256, so 255 * 255 / 256 gives 254. The next case does reach 0, because negative steps round
    // away from zero.
    EXPECT_EQ(Run1("NYXPsAlphaBlend", 0xFF000000, 0xFFFFFFFF), 0x00FEFEFEu);
    EXPECT_EQ(Run1("NYXPsAlphaBlend", 0xFFFFFFFF, 0xFF000000), 0x00000000u);
    // Even alpha 1 moves a darkening pixel by one level: -100 / 256 rounds down to -1, so 100
    // becomes 99.
    EXPECT_EQ(Run1("NYXPsAlphaBlend", 0x80646464, 0x01000000), 0x00636363u);
    // Opacity 255 costs a further level: the weight becomes 255 * 255 >> 8 = 254, and white over
    // black gives 253.
    EXPECT_EQ(Run1("NYXPsAlphaBlend_o", 0xFF000000, 0xFFFFFFFF, 255), 0x00FDFDFDu);
    EXPECT_EQ(Run1("NYXPsAlphaBlend_o", 0xFF123456, 0xFFFFFFFF, 0), 0x00123456u);
    EXPECT_EQ(Run1("NYXPsAlphaBlend_HDA", 0x7F000000, 0xFFFFFFFF), 0x7FFEFEFEu);
    EXPECT_EQ(Run1("NYXPsMulBlend", 0xFFFFFFFF, 0xFFFFFFFF), 0x00FEFEFEu);
    EXPECT_EQ(Run1("NYXPsScreenBlend", 0xFFFFFFFF, 0xFFFFFFFF), 0x00FFFFFFu);
    EXPECT_EQ(Run1("NYXPsExclusionBlend", 0xFFFFFFFF, 0xFFFFFFFF), 0x00020202u);
    EXPECT_EQ(Run1("NYXPsColorDodgeBlend", 0xFF000000, 0xFFFFFFFF), 0x00FEFEFEu);
    // This form scales the source before the lookup, so 255 becomes 254, and row 254 still maps a
    // black destination to 0. The plain dodge above looks up row 255 and gets 255.
    EXPECT_EQ(Run1("NYXPsColorDodge5Blend", 0xFF000000, 0xFFFFFFFF), 0x00000000u);
    EXPECT_EQ(Run1("NYXPsColorBurnBlend", 0xFFFFFFFF, 0xFF000000), 0x00000000u);
    // The scaled source is 254 and the destination 16, so the result is 238, or 0xEE. The
    // destination alpha stays even without the _HDA form.
    EXPECT_EQ(Run1("NYXPsDiff5Blend", 0x42101010, 0xFFFFFFFF), 0x42EEEEEEu);
    EXPECT_EQ(Run1("NYXPsSubBlend", 0xFF9B9B9B, 0xFF646464), 0x00000000u);
    // A transparent source leaves colour in every family (alpha 0, dA for difference 5, dA held).
    const char *families[] = {"NYXPsAlphaBlend", "NYXPsAddBlend", "NYXPsSubBlend", "NYXPsMulBlend", "NYXPsScreenBlend",
                              "NYXPsOverlayBlend", "NYXPsHardLightBlend", "NYXPsSoftLightBlend", "NYXPsColorDodgeBlend",
                              "NYXPsColorDodge5Blend", "NYXPsColorBurnBlend", "NYXPsLightenBlend", "NYXPsDarkenBlend",
                              "NYXPsDiffBlend", "NYXPsDiff5Blend", "NYXPsExclusionBlend"};
    for (std::string f : families) {
        u32 keep = f == "NYXPsDiff5Blend" ? 0x9A000000 : 0;
        EXPECT_EQ(Run1(f, 0x9A123456, 0x00FFFFFF), keep | 0x123456) << f;
        EXPECT_EQ(Run1(f + "_o", 0x9A123456, 0x00FFFFFF, 200), keep | 0x123456) << f;
        EXPECT_EQ(Run1(f + "_HDA", 0x9A123456, 0x00FFFFFF), 0x9A123456u) << f;
        EXPECT_EQ(Run1(f + "_HDA_o", 0x9A123456, 0x00FFFFFF, 200), 0x9A123456u) << f;
    }
    u32 d = 0x12345678;
    // Length 0 must leave the pixel unwritten, alpha included.
    Member<Plain>(Portable(), "NYXPsScreenBlend")(&d, &d, 0);
    EXPECT_EQ(d, 0x12345678u);
}

TEST(PixelOpPsBlend, EveryFormEqualsItsModel) {
    using Mode = std::function<int(int, int)>;
    // Wraps a table as a mode function. With swap set the destination picks the row, which is how
    // hard light reuses the overlay table.
    auto table = [](const vex_uint8 *t, bool swap) { return Mode([t, swap](int s, int d) { return swap ? T(t, d, s) : T(t, s, d); }); };
    struct tFamily {
        const char *Name;
        Mode M;
        // Set for the families that scale the source by the weight first and store the mode's
        // result directly, with no step from the destination towards it.
        bool Five;
    } const families[] = {
        {"NYXPsAlphaBlend", [](int s, int) { return s; }, false},
        {"NYXPsAddBlend", [](int s, int d) { return std::min(255, s + d); }, false},
        {"NYXPsSubBlend", [](int s, int d) { return std::max(0, s + d - 255); }, false},
        {"NYXPsMulBlend", [](int s, int d) { return s * d / 256; }, false},
        {"NYXPsScreenBlend", [](int s, int d) { return s + d - s * d / 256; }, false},
        {"NYXPsOverlayBlend", table(NYXPsOverlayTable, false), false},
        {"NYXPsHardLightBlend", table(NYXPsOverlayTable, true), false},
        {"NYXPsSoftLightBlend", table(NYXPsSoftLightTable, false), false},
        {"NYXPsColorDodgeBlend", table(NYXPsColorDodgeTable, false), false},
        {"NYXPsColorDodge5Blend", table(NYXPsColorDodgeTable, false), true},
        {"NYXPsColorBurnBlend", table(NYXPsColorBurnTable, false), false},
        {"NYXPsLightenBlend", [](int s, int d) { return std::max(s, d); }, false},
        {"NYXPsDarkenBlend", [](int s, int d) { return std::min(s, d); }, false},
        {"NYXPsDiffBlend", [](int s, int d) { return std::abs(s - d); }, false},
        {"NYXPsDiff5Blend", [](int s, int d) { return std::abs(s - d); }, true},
        {"NYXPsExclusionBlend", [](int s, int d) { return s + d - s * d / 128; }, false},
    };
    // The fixed seed makes a failing row come back on the next run.
    std::mt19937 rng(140);
    for (const tFamily &f : families) {
        for (const char *suffix : {"", "_o", "_HDA", "_HDA_o"}) {
            const std::string name = std::string(f.Name) + suffix;
            const bool opa = name.size() > 2 && name.compare(name.size() - 2, 2, "_o") == 0;
            // The plain and _o forms of NYXPsDiff5Blend keep destination alpha too, so the family
            // name counts as well as the suffix.
            const bool hold = name.find("_HDA") != std::string::npos || name.rfind("NYXPsDiff5", 0) == 0;
            // Takes each length up to 8, then widening gaps (10, 12, 14, 16, 19 and on) that end
            // at 64.
            for (size_t len = 0; len <= 67; len += 1 + len / 8) {
                Row src = len % 2 ? RandomRow(rng, len) : IconRow(len * 3, len), dst = RandomRow(rng, len);
                int o = (int)(rng() % 256);
                Row expected(len);
                for (size_t i = 0; i < len; i++) {
                    // Opacity folds into the weight by a shift, so alpha 128 at opacity 128 gives
                    // 64. The weight stays within 0..255.
                    int w = opa ? (int)(Ch(src[i], 3) * o) >> 8 : (int)Ch(src[i], 3);
                    expected[i] = PerChannel([&](int k) -> u32 {
                        int d = (int)Ch(dst[i], k), s = (int)Ch(src[i], k);
                        if (k == 3) return hold ? (u32)d : 0u;
                        if (f.Five) return (u32)f.M(s * w / 256, d);
                        int m = f.M(s, d), diff = (m - d) * w;
                        // Rounds towards minus infinity, as an arithmetic shift would. C++
                        // division truncates towards zero, which would leave d 100 unchanged at a
                        // difference of -100 where the blend gives 99.
                        return (u32)(d + (diff >= 0 ? diff / 256 : -((-diff + 255) / 256)));
                    });
                }
                tGuardedRun run(dst, (int)(len % 4));
                if (opa) Member<Opa>(Portable(), name)(run.Data(), src.data(), (vex_int)len, o);
                else Member<Plain>(Portable(), name)(run.Data(), src.data(), (vex_int)len);
                ASSERT_EQ(run.Content(), expected) << name << " len " << len;
                ASSERT_TRUE(run.GuardsIntact());
            }
        }
    }
}

namespace {
// The SIMD set's mode value of one lane (k = 3 the alpha lane).
int SimdMode(const std::string &family, int s, int d, int k) {
    // The product is shifted by 7 instead of doubled and divided by 255, so results can differ
    // from the table. For 255 and 255, p is 508 and the value 1020 - 508 - 255 = 257. The decide
    // argument picks the branch: the destination for overlay, the source for hard light.
    auto overlay = [](int s, int d, int decide) { int p = (s * d) >> 7; return decide < 128 ? p : 2 * s + 2 * d - p - 255; };
    if (family == "NYXPsAlphaBlend") return s;
    if (family == "NYXPsAddBlend") return std::min(255, s + d);
    if (family == "NYXPsSubBlend") return std::max(0, s + d - 255);
    if (family == "NYXPsMulBlend") return (s * d) >> 8;
    if (family == "NYXPsScreenBlend") return s + d - ((s * d) >> 8);
    if (family == "NYXPsOverlayBlend") return overlay(s, d, d);
    if (family == "NYXPsHardLightBlend") return overlay(s, d, s);
    if (family == "NYXPsSoftLightBlend") return k == 3 ? s : T(NYXPsSoftLightTable, s, d);
    if (family == "NYXPsColorDodgeBlend") return k == 3 ? s : T(NYXPsColorDodgeTable, s, d);
    if (family == "NYXPsColorBurnBlend") return k == 3 ? s : T(NYXPsColorBurnTable, s, d);
    if (family == "NYXPsLightenBlend") return std::max(s, d);
    if (family == "NYXPsDarkenBlend") return std::min(s, d);
    if (family == "NYXPsDiffBlend") return std::abs(s - d);
    if (family == "NYXPsExclusionBlend") return s + d - ((s * d) >> 7);
    // The two families with a 5 in their name never get here, since SimdModel handles them itself.
    // A new family needs a branch above, or the test fails with its name.
    ADD_FAILURE() << family;
    return 0;
}
u32 SimdModel(const std::string &family, bool opa, bool hold, u32 dp, u32 sp, int o) {
    // The weight has only 7 bits: alpha 255 becomes 127, and alpha 1 becomes 0, which leaves the
    // destination unchanged in the interpolating families. Opacity 255 lowers 127 to 126.
    int w7 = (int)Ch(sp, 3) >> 1;
    if (opa) w7 = (w7 * o) >> 8;
    return PerChannel([&](int k) -> u32 {
        // A zero weight holds the alpha lane: the interpolated step is then 0, and for difference
        // 5 the result is |0 - d| = d. Only dodge 5 needs its own test of hold below.
        int d = (int)Ch(dp, k), s = (int)Ch(sp, k), w = (hold && k == 3) ? 0 : w7, r;
        if (family == "NYXPsColorDodge5Blend" || family == "NYXPsDiff5Blend") {
            int sw = (s * w) >> 7;
            if (family == "NYXPsDiff5Blend") r = std::abs(sw - d);
            else r = k == 3 ? (hold ? d : sw) : T(NYXPsColorDodgeTable, sw, d);
        } else {
            int diff = (SimdMode(family, s, d, k) - d) * w;
            // The same rounding down as in the portable model, with divisor 128. Black over white
            // at weight 127 steps by -254, not -253, and so ends at 1.
            r = d + (diff >= 0 ? diff / 128 : -((-diff + 127) / 128));
        }
        // The clamp is needed because the mode value may pass 255: overlay of 255 on 255 is 257,
        // which at weight 127 steps d up to 256.
        return (u32)std::clamp(r, 0, 255);
    });
}
const char *const Families[] = {"NYXPsAlphaBlend", "NYXPsAddBlend", "NYXPsSubBlend", "NYXPsMulBlend", "NYXPsScreenBlend",
                                "NYXPsOverlayBlend", "NYXPsHardLightBlend", "NYXPsSoftLightBlend", "NYXPsColorDodgeBlend",
                                "NYXPsColorDodge5Blend", "NYXPsColorBurnBlend", "NYXPsLightenBlend", "NYXPsDarkenBlend",
                                "NYXPsDiffBlend", "NYXPsDiff5Blend", "NYXPsExclusionBlend"};
} // namespace

TEST(PixelOpPsBlend, SimdFormsEqualTheirModel) {
    std::mt19937 rng(141);
    // Each native level must match the same model exactly. The generator runs on between levels,
    // so they see different random rows.
    for (const tNYXPixelOpTable &t : Tables().NativeLevels) {
        for (std::string family : Families) {
            for (const char *suffix : {"", "_o", "_HDA", "_HDA_o"}) {
                const std::string name = family + suffix;
                const bool opa = name.compare(name.size() - 2, 2, "_o") == 0, hold = name.find("_HDA") != std::string::npos;
                // Takes every length, as SIMD code commonly treats pixels that do not fill a whole
                // vector separately.
                for (size_t len = 0; len <= 67; len++) {
                    // The two remainders give all four pairings of random and icon rows: lengths
                    // 1, 2, 3 and 6 show one each.
                    Row src = len % 2 ? RandomRow(rng, len) : IconRow(len * 5, len), dst = len % 3 ? RandomRow(rng, len) : IconRow(len, len);
                    int o = (int)(rng() % 256);
                    Row expected(len);
                    for (size_t i = 0; i < len; i++) expected[i] = SimdModel(family, opa, hold, dst[i], src[i], o);
                    tGuardedRun run(dst, (int)(len % 4));
                    if (opa) Member<Opa>(t, name)(run.Data(), src.data(), (vex_int)len, o);
                    else Member<Plain>(t, name)(run.Data(), src.data(), (vex_int)len);
                    ASSERT_EQ(run.Content(), expected) << name << " len " << len;
                    ASSERT_TRUE(run.GuardsIntact()) << name;
                }
            }
        }
    }
}

TEST(PixelOpPsBlend, BothSetsSideBySide) {
    // Each case lists destination, source, opacity (-1 for none), then the portable and the SIMD
    // result. In the third, alpha 1 still darkens 100 to 99 in the portable set but halves to
    // weight 0 in the SIMD set. The plain SIMD forms also compute alpha where the portable ones
    // mostly clear it.
    const tSideBySide cases[] = {
        {"NYXPsAlphaBlend", 0xFF000000, 0xFFFFFFFF, -1, 0x00FEFEFE, 0xFFFDFDFD},
        {"NYXPsAlphaBlend", 0xFFFFFFFF, 0xFF000000, -1, 0x00000000, 0xFF010101},
        {"NYXPsAlphaBlend", 0x80646464, 0x01000000, -1, 0x00636363, 0x80646464},
        {"NYXPsAlphaBlend_o", 0x80000000, 0xFFFFFFFF, 255, 0x00FDFDFD, 0xFDFBFBFB},
        {"NYXPsExclusionBlend", 0xFFFFFFFF, 0xFFFFFFFF, -1, 0x00020202, 0x03030303},
        {"NYXPsOverlayBlend", 0xFFFFFFFF, 0xFFFFFFFF, -1, 0x00FFFFFF, 0xFFFFFFFF},
        {"NYXPsHardLightBlend", 0xFFFFFFFF, 0xFFFFFFFF, -1, 0x00FFFFFF, 0xFFFFFFFF},
        {"NYXPsSubBlend", 0xFF808080, 0xFF7F7F7F, -1, 0x00000000, 0xFF010101},
        {"NYXPsMulBlend", 0xFFFFFFFF, 0xFFFFFFFF, -1, 0x00FEFEFE, 0xFEFEFEFE},
        {"NYXPsColorDodge5Blend", 0xFF000000, 0xFFFFFFFF, -1, 0x00000000, 0xFD000000},
        {"NYXPsColorDodge5Blend", 0x12000000, 0x01FFFFFF, -1, 0x00000000, 0x00000000},
        {"NYXPsDiff5Blend", 0x40100000, 0xFFFFFFFF, -1, 0x40EEFEFE, 0xBDEDFDFD},
        {"NYXPsDiff5Blend_HDA", 0x40100000, 0xFFFFFFFF, -1, 0x40EEFEFE, 0x40EDFDFD},
    };
    CheckSideBySide(cases, std::size(cases));
    // The SIMD overlay value against the table: 29,203 pairs differ, 8,051 by -1, 17,869 by +1, 3,283 by +2.
    int counts[5] = {};
    for (int s = 0; s < 256; s++)
        for (int d = 0; d < 256; d++) {
            // Compares the raw mode value before any clamp, so 257 against the table's 255 counts
            // as +2.
            int diff = SimdMode("NYXPsOverlayBlend", s, d, 0) - T(NYXPsOverlayTable, s, d);
            ASSERT_TRUE(diff >= -1 && diff <= 2);
            // Index 0 holds the -1 cases and index 1 the equal ones, so the range check above must
            // come first to keep the index within the array. The equal count is not tested but
            // follows from the others: 65,536 - 29,203 = 36,333.
            counts[diff + 1]++;
        }
    EXPECT_EQ(counts[0], 8051);
    EXPECT_EQ(counts[2], 17869);
    EXPECT_EQ(counts[3], 3283);
}
