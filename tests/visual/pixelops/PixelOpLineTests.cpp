// Line swap, reverse, grey scale and gamma: the expected results of both sets, gamma tables of the
// identity, inverted, ordinary and unusable gammas, and the additive-alpha adjustment against a
// model of its covered and added-light parts.
#include "NYXDitherTables.h"
#include "PixelOpTestSupport.h"

#include <cmath>

using namespace nPixelTest;

namespace {
const tNYXPixelOpTable &Set(bool native) { return native ? Tables().Native : Tables().Portable; }
// Gives all three channels the same curve. The 0xCC fill makes the starting content known, so an
// entry the init leaves unwritten shows up as a wrong value. The portable init builds the tables
// for the tests of both sets.
tNYXGLGammaAdjustTempData Prepared(float gamma, int floor, int ceil) {
    const tNYXGLGammaAdjustData data = {gamma, floor, ceil, gamma, floor, ceil, gamma, floor, ceil};
    tNYXGLGammaAdjustTempData temp;
    std::memset(&temp, 0xCC, sizeof temp);
    Tables().Portable.NYXInitGammaAdjustTempData(&temp, &data);
    return temp;
}
} // namespace

TEST(PixelOpLine, SwapAndReverse) {
    for (bool native : {false, true}) {
        const tNYXPixelOpTable &t = Set(native);
        for (int len : {0, 1, 2, 5, 255, 256, 300, 600}) {
            std::vector<vex_uint8> a(len + 2, 0xEE), b(len + 2, 0xDD);
            // The two lines differ at every index, since i and 7i + 1 differ by 6i + 1, which is
            // odd and so never 0 modulo 256. A swap that skips an element is therefore noticed.
            for (int i = 0; i < len; i++) a[i] = (vex_uint8)i, b[i] = (vex_uint8)(i * 7 + 1);
            auto a0 = a, b0 = b;
            t.NYXSwapLine8(a.data(), b.data(), len);
            for (int i = 0; i < len + 2; i++) {
                ASSERT_EQ(a[i], i < len ? b0[i] : 0xEE) << len;
                ASSERT_EQ(b[i], i < len ? a0[i] : 0xDD) << len;
            }
            // One extra word after the run serves as the guard for the swap, and for the reverse
            // below, which starts from a copy that includes it.
            Row wa(len + 1, 0xEEEEEEEE), wb(len + 1, 0xDDDDDDDD);
            for (int i = 0; i < len; i++) wa[i] = (u32)i, wb[i] = (u32)i << 16;
            Row wa0 = wa, wb0 = wb;
            t.NYXSwapLine32(wa.data(), wb.data(), len);
            for (int i = 0; i < len; i++) ASSERT_TRUE(wa[i] == wb0[i] && wb[i] == wa0[i]);
            EXPECT_EQ(wa[len], 0xEEEEEEEEu);
            auto r8 = a0;
            t.NYXReverse8(r8.data(), len);
            Row r32 = wa0;
            t.NYXReverse32(r32.data(), len);
            for (int i = 0; i < len; i++) {
                ASSERT_EQ(r8[i], a0[len - 1 - i]);
                ASSERT_EQ(r32[i], wa0[len - 1 - i]);
            }
            EXPECT_EQ(r8[len], 0xEE);
            EXPECT_EQ(r32[len], 0xEEEEEEEEu);
        }
    }
}

TEST(PixelOpLine, GreyScale) {
    Row line = {0x00FF0000, 0x7F00FF00, 0x800000FF, 0xFFFFFFFF, 0x01808080, 0x12345678};
    Tables().Portable.NYXDoGrayScale(line.data(), 6);
    // The weights add up to 256, so white and mid grey come out unchanged. Pure red gives 54 * 255
    // >> 8 = 53 = 0x35, and this pixel gives 20826 >> 8 = 81. Alpha is kept throughout.
    u32 y = (54 * 0x34 + 183 * 0x56 + 19 * 0x78) >> 8;
    EXPECT_EQ(line, (Row{0x00353535, 0x7FB6B6B6, 0x80121212, 0xFFFFFFFF, 0x01808080, 0x12000000 | y * 0x010101}));
}

TEST(PixelOpLine, GammaTables) {
    tNYXGLGammaAdjustTempData identity = Prepared(1.0f, 0, 255), inverted = Prepared(1.0f, 255, 0);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(identity.R[i], i);
        ASSERT_EQ(identity.G[i], i);
        ASSERT_EQ(identity.B[i], i);
        ASSERT_EQ(inverted.B[i], 255 - i);
    }
    tNYXGLGammaAdjustTempData curve = Prepared(2.2f, 16, 235);
    EXPECT_EQ(curve.G[0], 16);
    EXPECT_EQ(curve.G[255], 235);
    for (int i = 0; i < 256; i++) {
        // 219 is the span 235 - 16, and 16.5 is the floor plus one half, so the cast to int rounds
        // to nearest. The exponent starts from 2.2f, because the table was built from the float
        // and not from the double 2.2.
        double v = std::pow(i / 255.0, 1.0 / (double)2.2f) * 219 + 16.5;
        ASSERT_EQ(curve.R[i], (int)v) << i;
    }
    // Floors and ceilings outside 0..255 are clamped; gammas of 0, below 0 or NaN give defined tables.
    tNYXGLGammaAdjustTempData wide = Prepared(1.0f, -100, 400);
    EXPECT_EQ(wide.R[0], 0);
    EXPECT_EQ(wide.R[255], 255);
    for (float g : {0.0f, -1.0f, std::nanf("")}) {
        tNYXGLGammaAdjustTempData odd = Prepared(g, 0, 255);
        for (int i = 0; i < 256; i++) ASSERT_LE(odd.R[i], 255);
    }
    tNYXGLGammaAdjustTempData nan = Prepared(std::nanf(""), 0, 255);
    EXPECT_EQ(nan.R[100], 0);
}

TEST(PixelOpLine, AdjustGamma) {
    tNYXGLGammaAdjustTempData t = Prepared(0.5f, 10, 240);
    // Prepared gives equal tables for R, G and B. Distinct top entries make a mix-up of channels
    // visible wherever entry 255 is used.
    t.R[255] = 250, t.G[255] = 200, t.B[255] = 180;
    for (bool native : {false, true}) {
        Row straight = {0x00FFFFFF, 0x01020304, 0xFF000000};
        Set(native).NYXAdjustGamma(straight.data(), 3, &t);
        EXPECT_EQ(straight[0], 0x00FFFFFFu) << "alpha 0 is untouched";
        EXPECT_EQ(straight[1], 0x01000000u | (u32)t.R[2] << 16 | (u32)t.G[3] << 8 | t.B[4]);
        EXPECT_EQ(straight[2], 0xFF000000u | (u32)t.R[0] << 16 | (u32)t.G[0] << 8 | t.B[0]);
        std::mt19937 rng(122);
        Row line = RandomRow(rng, 300);
        for (u32 a = 0; a < 256; a++) line.push_back(a << 24 | a << 16 | a << 8 | a); // channel = alpha
        line.push_back(0);
        line.push_back(0x00123456);
        Row adjusted = line;
        Set(native).NYXAdjustGamma_a(adjusted.data(), (vex_int)adjusted.size(), &t);
        // Ordered as Ch numbers the channels: 0 is blue, 1 green, 2 red, and 3 is alpha.
        const vex_uint8 *tables[3] = {t.B, t.G, t.R};
        for (size_t i = 0; i < line.size(); i++) {
            // a2 stretches 0..255 to 0..256, so that a >> 8 after the multiplication loses less:
            // 127 stays 127, 128 becomes 129.
            u32 p = line[i], a = p >> 24, a2 = a + (a >> 7);
            u32 expected = PerChannel([&](int k) -> u32 {
                if (k == 3) return a;
                u32 v = Ch(p, k);
                if (a == 255) return tables[k][v];
                if (p == 0) return 0;
                // The part above alpha is added light and passes unmapped; the covered part is
                // full, so it takes the top table entry scaled by alpha. With alpha 0 that leaves
                // v itself.
                if (v > a) return v - a + ((tables[k][255] * a2) >> 8);
                // Divides the alpha out through a reciprocal capped at 32767. For a = 128 and v =
                // 64 the factor is 512, so s = 128. The a == 0 branch avoids a division by zero
                // and is reached only with v = 0.
                u32 s = std::min<u32>(255, (v * (a == 0 ? 32767 : std::min(65536 / a, 32767u))) >> 8);
                return (tables[k][s] * a2) >> 8;
            });
            ASSERT_EQ(adjusted[i], expected) << std::hex << p;
            // For these alphas a * (65536 / a) falls short of 65536 by less than a, and the cap at
            // a = 2 still gives 65534, so s is 255 in each case.
            if (a >= 2 && a <= 254 && Ch(p, 0) == a && p == (a * 0x01010101u)) {
                ASSERT_EQ(Ch(adjusted[i], 2), (t.R[255] * a2) >> 8) << "a channel equal to its alpha maps through the top";
            }
        }
        EXPECT_EQ(adjusted[adjusted.size() - 1], 0x00123456u) << "alpha 0: all light added on top";
        Row one = {0x01010101};
        // The capped reciprocal gives s = 32767 >> 8 = 127, and a table entry of at most 255 times
        // a2 = 1 is shifted down to 0.
        Set(native).NYXAdjustGamma_a(one.data(), 1, &t);
        EXPECT_EQ(one[0], 0x01000000u) << "with alpha 1 every covered result is 0";
    }
}
