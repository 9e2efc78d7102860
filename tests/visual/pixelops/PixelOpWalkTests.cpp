// The constant-opacity routines that walk their source at 16.16 positions: along a row (Stretch) and
// along a line through a bitmap (LinTrans), nearest and bilinear, against models of the same formulas.
#include "PixelOpTestSupport.h"

#include <functional>

using namespace nPixelTest;

namespace {
// The weights add up to 256, so w must lie in 0..256; a larger w would wrap the unsigned 256 - w.
// A weight of 255 still falls short of y: from 0 to 255 it gives 254.
u32 Lerp(u32 x, u32 y, u32 w) { return (x * (256 - w) + y * w) >> 8; }
u32 LerpAll(u32 x, u32 y, u32 w) { return PerChannel([&](int k) { return Lerp(Ch(x, k), Ch(y, k), w); }); }
// Stretches 0..255 to 0..256 so that full weight reaches the second value exactly: 127 stays 127,
// 128 becomes 129 and 255 becomes 256.
u32 Adj(u32 w) { return w + (w >> 7); }
u32 A(u32 p) { return p >> 24; }

// What one source pixel does to one destination pixel at opacity o, per routine kind.
using tOver = std::function<u32(u32 d, u32 s, u32 o)>;
struct tKind {
    const char *Name;
    tOver Over;
};
// The order must match StretchMembers and LinTransMembers, because the tests take the formula and
// the routine with the same index m.
const tKind Kinds[] = {
    {"copy", [](u32, u32 s, u32) { return s | 0xFF000000; }},
    {"plain", [](u32 d, u32 s, u32 o) { return LerpAll(d, s, o) & 0x00FFFFFF; }},
    {"HDA", [](u32 d, u32 s, u32 o) { return (LerpAll(d, s, o) & 0x00FFFFFF) | (d & 0xFF000000); }},
    {"d", [](u32 d, u32 s, u32 o) {
         // Row o and column destination alpha, the index both shared tables use. On alpha 0 with o
         // = 77 the share is 255 and the new alpha 77.
         u32 k = o * 256 + A(d);
         return (LerpAll(d, s, NYXSourceShareTable[k]) & 0x00FFFFFF) | (u32)NYXCombinedAlphaTable[k] << 24;
     }},
    {"a", [](u32 d, u32 s, u32 o) {
         // The sum can reach 256, as for o = 255 on alpha 128: 255 + 128 - 127. Subtracting n >> 8
         // brings just that value back to 255.
         u32 n = o + A(d) - ((A(d) * o) >> 8);
         return PerChannel([&](int k) {
             // The source colour is added unscaled; only the destination is faded, and the cap
             // keeps the sum from spilling into the next channel.
             return k == 3 ? n - (n >> 8) : std::min(255u, Ch(s, k) + ((Ch(d, k) * (255 - o)) >> 8));
         });
     }},
};
using T = tNYXPixelOpTable;
using tStretch = std::function<void(const T &, u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int)>;
using tLinTrans = std::function<void(const T &, u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int)>;
// Wrapping each member in one signature lets a single loop drive them all; the copy has no opacity
// and drops that argument.
const tStretch StretchMembers[] = {
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int p, vex_int st, vex_int) { t.NYXStretchCopyOpaqueImage(d, n, s, p, st); },
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int p, vex_int st, vex_int o) { t.NYXStretchConstAlphaBlend(d, n, s, p, st, o); },
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int p, vex_int st, vex_int o) { t.NYXStretchConstAlphaBlend_HDA(d, n, s, p, st, o); },
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int p, vex_int st, vex_int o) { t.NYXStretchConstAlphaBlend_d(d, n, s, p, st, o); },
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int p, vex_int st, vex_int o) { t.NYXStretchConstAlphaBlend_a(d, n, s, p, st, o); },
};
const tLinTrans LinTransMembers[] = {
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int x, vex_int y, vex_int dx, vex_int dy, vex_int pitch, vex_int) { t.NYXLinTransCopyOpaqueImage(d, n, s, x, y, dx, dy, pitch); },
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int x, vex_int y, vex_int dx, vex_int dy, vex_int pitch, vex_int o) { t.NYXLinTransConstAlphaBlend(d, n, s, x, y, dx, dy, pitch, o); },
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int x, vex_int y, vex_int dx, vex_int dy, vex_int pitch, vex_int o) { t.NYXLinTransConstAlphaBlend_HDA(d, n, s, x, y, dx, dy, pitch, o); },
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int x, vex_int y, vex_int dx, vex_int dy, vex_int pitch, vex_int o) { t.NYXLinTransConstAlphaBlend_d(d, n, s, x, y, dx, dy, pitch, o); },
    [](const T &t, u32 *d, vex_int n, const u32 *s, vex_int x, vex_int y, vex_int dx, vex_int dy, vex_int pitch, vex_int o) { t.NYXLinTransConstAlphaBlend_a(d, n, s, x, y, dx, dy, pitch, o); },
};

// A source bitmap of icon pixels, 32 wide and 16 high, addressable top-down or bottom-up.
struct tBitmap {
    static constexpr int W = 32, H = 16;
    Row Pixels = IconRow(5, W * H);
    // Row 0 and the pitch in bytes for the chosen storage order.
    const u32 *Row0(bool bottomup) const { return bottomup ? Pixels.data() + (H - 1) * W : Pixels.data(); }
    // Bottom-up storage starts at the last row in memory and steps back, hence a negative pitch of
    // -128 bytes.
    vex_int Pitch(bool bottomup) const { return bottomup ? -W * 4 : W * 4; }
    // With row 0 at pixel 15 * 32 = 480, y = 1 lands at 448.
    u32 At(bool bottomup, int x, int y) const { return Row0(bottomup)[(bottomup ? -y : y) * W + x]; }
};
// 128 and 129 lie on either side of the o > 128 test, and 77 and 128 on either side of the step in
// Adj.
const vex_int Opacities[] = {0, 77, 128, 129, 255};
} // namespace

TEST(PixelOpWalks, StretchedRowsTakeThePixelUnderEachPosition) {
    const Row src = IconRow(3, 64), dest0 = IconRow(40, 40);
    struct tWalk {
        // No walk leaves the 64 source pixels: the second ends at 0.5 + 39 * 1.5 = 59 and the
        // fourth runs down from 63 to 24. A step of 0 repeats pixel 5.
        vex_int Start, Step;
    } const walks[] = {{0, 0x10000}, {0x8000, 0x18000}, {0x50000, 0}, {0x3FFFFF, -0x10000}, {0x1234, 0x9876}};
    for (size_t m = 0; m < std::size(Kinds); m++) {
        for (const tWalk &w : walks) {
            for (vex_int o : Opacities) {
                Row dest = dest0;
                StretchMembers[m](Tables().Portable, dest.data(), 40, src.data(), w.Start, w.Step, o);
                Row expected = dest0;
                for (int i = 0; i < 40; i++) {
                    u32 s = src[(w.Start + i * w.Step) >> 16];
                    // The stretched straight-alpha form counts the source alpha, 255 reaching row 255.
                    u32 row = std::string(Kinds[m].Name) == "d" ? (A(s) * (o > 128 ? o + 1 : o)) >> 8 : o;
                    // Only for the d kind does row differ from the plain opacity: source alpha 128
                    // at o = 255 gives 128 * 256 >> 8 = 128.
                    expected[i] = Kinds[m].Over(dest0[i], s, row);
                }
                EXPECT_EQ(dest, expected) << Kinds[m].Name << " start " << w.Start << " step " << w.Step << " opa " << o;
            }
        }
    }
    // Step 0x10000 from 0 is the straight walk.
    Row a = dest0, b = dest0;
    Tables().Portable.NYXStretchConstAlphaBlend(a.data(), 40, src.data(), 0, 0x10000, 99);
    Tables().Portable.NYXConstAlphaBlend(b.data(), src.data(), 40, 99);
    EXPECT_EQ(a, b);
}

TEST(PixelOpWalks, AffineLinesTakeThePixelUnderEachPosition) {
    const tBitmap bitmap;
    const Row dest0 = IconRow(60, 12);
    struct tLine {
        // Each line stays inside the 32 by 16 bitmap for 12 pixels; the second runs from x = 31.5
        // to 15 and from y = 0.25 to 12.625.
        vex_int X, Y, DX, DY;
    } const lines[] = {{0, 0, 0x10000, 0x10000}, {0x1F8000, 0x4000, -0x18000, 0x12000}, {0x20000, 0xF0000, 0x8000, -0x10000}};
    for (bool bottomup : {false, true}) {
        for (size_t m = 0; m < std::size(Kinds); m++) {
            for (const tLine &l : lines) {
                for (vex_int o : Opacities) {
                    Row dest = dest0;
                    LinTransMembers[m](Tables().Portable, dest.data(), 12, bitmap.Row0(bottomup), l.X, l.Y, l.DX, l.DY,
                                       bitmap.Pitch(bottomup), o);
                    Row expected = dest0;
                    // Unlike the stretched walk, the source alpha doesn't change the opacity here:
                    // Over gets o itself for every kind.
                    for (int i = 0; i < 12; i++)
                        expected[i] = Kinds[m].Over(dest0[i], bitmap.At(bottomup, (l.X + i * l.DX) >> 16, (l.Y + i * l.DY) >> 16), o);
                    EXPECT_EQ(dest, expected) << Kinds[m].Name << (bottomup ? " bottom-up" : " top-down") << " opa " << o;
                }
            }
        }
    }
}

TEST(PixelOpWalks, BilinearWalks) {
    const tBitmap bitmap;
    const Row upper = IconRow(7, 40), lower = IconRow(9, 40), dest0 = IconRow(20, 16);
    for (vex_int o : Opacities) {
        for (vex_int fraction : {0, 1, 127, 128, 255}) {
            // Along a row: horizontal weight f itself, vertical adj(fraction), blend adj(o), alpha too.
            Row dest = dest0, expected = dest0;
            // The last position is about 21.1, so reading k + 1 stays within the 40 pixels.
            const vex_int start = 0x12345, step = 0x15555;
            Tables().Portable.NYXInterpStretchConstAlphaBlend(dest.data(), 16, upper.data(), lower.data(), fraction, start,
                                                              step, o);
            for (int i = 0; i < 16; i++) {
                vex_int p = start + i * step, k = p >> 16;
                // f stops at 255, so a horizontal step never takes the full weight of the right
                // neighbour, while Adj lets the vertical and opacity weights reach 256.
                u32 f = (p >> 8) & 255;
                u32 s = LerpAll(LerpAll(upper[k], upper[k + 1], f), LerpAll(lower[k], lower[k + 1], f), Adj(fraction));
                expected[i] = LerpAll(dest0[i], s, Adj(o));
            }
            EXPECT_EQ(dest, expected) << "stretch opa " << o << " fraction " << fraction;
        }
        // Along a line: both weights adjusted.
        for (bool bottomup : {false, true}) {
            Row dest = dest0, expected = dest0;
            // At the sixteenth pixel x is about 19.5 and y about 11.5, so the neighbours ix + 1
            // and iy + 1 are still inside the bitmap.
            const vex_int x = 0x18000, y = 0x28000, dx = 0x13333, dy = 0x9999;
            Tables().Portable.NYXInterpLinTransConstAlphaBlend(dest.data(), 16, bitmap.Row0(bottomup), x, y, dx, dy,
                                                               bitmap.Pitch(bottomup), o);
            for (int i = 0; i < 16; i++) {
                vex_int px = x + i * dx, py = y + i * dy, ix = px >> 16, iy = py >> 16;
                u32 wx = Adj((px >> 8) & 255), wy = Adj((py >> 8) & 255);
                u32 top = LerpAll(bitmap.At(bottomup, ix, iy), bitmap.At(bottomup, ix + 1, iy), wx);
                u32 bottom = LerpAll(bitmap.At(bottomup, ix, iy + 1), bitmap.At(bottomup, ix + 1, iy + 1), wx);
                expected[i] = LerpAll(dest0[i], LerpAll(top, bottom, wy), Adj(o));
            }
            EXPECT_EQ(dest, expected) << "line opa " << o << (bottomup ? " bottom-up" : " top-down");
        }
    }
    // Full opacity with both fractions 0 stores the upper pixel exactly, alpha included.
    Row dest = dest0;
    // Weights 0 and 256 make Lerp return one of its inputs unchanged, so neither lower nor dest0
    // leaves a trace.
    Tables().Portable.NYXInterpStretchConstAlphaBlend(dest.data(), 16, upper.data(), lower.data(), 0, 0, 0x10000, 255);
    EXPECT_EQ(dest, Row(upper.begin(), upper.begin() + 16));
}
