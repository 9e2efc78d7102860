// Fills, CopyRect and Blt against plain computations over small images: clipping, the routine each
// blend method names, bands at one and several threads, and copies within one bitmap.
#include "BitmapTestSupport.h"

#include <functional>

using namespace nBitmapTest;

namespace {
class BitmapBlt : public tBitmapTest {};

// The row routines of the blend methods: opacity 255 without and with HDA, below 255 without and with
// HDA; "copy" is a plain copy of all four bytes, "" draws nothing.
struct tMethodRow {
    std::string full, fullhda, opa, opahda;
};
// For example "NYXAddBlend" gives NYXAddBlend, NYXAddBlend_HDA, NYXAddBlend_o and
// NYXAddBlend_HDA_o. Methods whose routines do not follow this pattern are spelled out in the
// table.
tMethodRow Family(const std::string &name) { return {name, name + "_HDA", name + "_o", name + "_HDA_o"}; }
// The row index is the numeric value of the blend method, so the order of rows matters: inserting
// or moving one shifts the expectation of every later method. Row 13 is the one with empty names.
std::vector<tMethodRow> MethodTable() {
    std::vector<tMethodRow> t = {
        {"copy", "NYXCopyColor", "NYXConstAlphaBlend", "NYXConstAlphaBlend_HDA"},
        {"NYXCopyOpaqueImage", "NYXCopyOpaqueImage", "NYXConstAlphaBlend_d", "NYXConstAlphaBlend_d"},
        Family("NYXAlphaBlend"),
        {"NYXAlphaBlend_d", "NYXAlphaBlend_d", "NYXAlphaBlend_do", "NYXAlphaBlend_do"},
        Family("NYXAddBlend"),
        Family("NYXSubBlend"),
        Family("NYXMulBlend"),
        Family("NYXColorDodgeBlend"),
        Family("NYXDarkenBlend"),
        Family("NYXLightenBlend"),
        Family("NYXScreenBlend"),
        Family("NYXAdditiveAlphaBlend"),
        {"NYXAdditiveAlphaBlend_a", "NYXAdditiveAlphaBlend_a", "NYXAdditiveAlphaBlend_ao", "NYXAdditiveAlphaBlend_ao"},
        {"", "", "", ""},
        {"NYXAlphaBlend_a", "NYXAlphaBlend_a", "NYXAlphaBlend_ao", "NYXAlphaBlend_ao"},
        {"NYXCopyOpaqueImage", "NYXCopyOpaqueImage", "NYXConstAlphaBlend_a", "NYXConstAlphaBlend_a"},
    };
    // These sixteen follow the sixteen rows above and so take the indices 16 to 31.
    for (const char *ps : {"NYXPsAlphaBlend", "NYXPsAddBlend", "NYXPsSubBlend", "NYXPsMulBlend", "NYXPsScreenBlend",
                           "NYXPsOverlayBlend", "NYXPsHardLightBlend", "NYXPsSoftLightBlend", "NYXPsColorDodgeBlend",
                           "NYXPsColorDodge5Blend", "NYXPsColorBurnBlend", "NYXPsLightenBlend", "NYXPsDarkenBlend",
                           "NYXPsDiffBlend", "NYXPsDiff5Blend", "NYXPsExclusionBlend"})
        t.push_back(Family(ps));
    return t;
}

// dest after drawing src's rect (already clipped) at (x, y) with the named routine, row by row.
tImage ApplyRows(tImage dest, const tImage &src, vex_int x, vex_int y, tNYXRect r, const std::string &name,
                 vex_int opa) {
    // Built once and kept, because the lookup below is repeated for every row. A name absent from
    // the map throws from at() and so fails the test.
    static const auto routines = RoutinesByName();
    if (name.empty()) return dest;
    // The caller must pass a rectangle that fits both images, as nothing is clipped here. An empty
    // height leaves dest as it came.
    for (vex_int i = 0; i < r.bottom - r.top; i++) {
        u32 *d = dest.Row(y + i) + x;
        const u32 *s = src.P.data() + (size_t)(r.top + i) * src.W + r.left;
        vex_int n = r.right - r.left;
        // The name decides the signature to cast to. Routines ending in _o, _do or _ao take an
        // opacity as a fourth argument, and so does the NYXConstAlphaBlend group, which has no
        // such ending and is found by its prefix. The rest take three arguments. A new routine
        // that breaks this naming would be called through the wrong type.
        if (name == "copy")
            std::memcpy(d, s, (size_t)n * 4);
        else if (name.size() > 2 && (name.substr(name.size() - 2) == "_o" || name.substr(name.size() - 3) == "_do" ||
                                     name.substr(name.size() - 3) == "_ao" || name.rfind("NYXConstAlphaBlend", 0) == 0))
            reinterpret_cast<void (*)(u32 *, const u32 *, vex_int, vex_int)>(routines.at(name))(d, s, n, opa);
        else
            reinterpret_cast<void (*)(u32 *, const u32 *, vex_int)>(routines.at(name))(d, s, n);
    }
    return dest;
}

TEST_F(BitmapBlt, EveryMethodDrawsWithTheRoutineItNames) {
    const tImage src = RandomImage(13, 7, 11), dst = RandomImage(11, 9, 12);
    const auto table = MethodTable();
    // Fatal, because the loop indexes the table with every method up to 31.
    ASSERT_EQ(table.size(), 32u);
    for (vex_int m = 0; m < 32; m++)
        for (vex_int opa : {255, 128, 1})
            for (bool hda : {false, true}) {
                // New bitmaps for every combination, since the blend changes the destination and
                // the next one must start from the same pixels.
                tNYXBaseBitmap s = MakeBitmap(src), d = MakeBitmap(dst);
                // (2, 1) with source columns 1..11: the destination cuts the source at column 10.
                bool r = d.Blt(2, 1, &s, tNYXRect{1, 1, 12, 6}, (tNYXBBBltMethod)m, opa, hda);
                // True also for method 13, which draws nothing: the result does not say whether
                // pixels changed.
                EXPECT_TRUE(r);
                const tMethodRow &row = table[m];
                // For example opacity 128 with HDA takes the opahda column. Only exactly 255
                // selects the two full-opacity columns.
                std::string name = opa == 255 ? (hda ? row.fullhda : row.full) : (hda ? row.opahda : row.opa);
                // The destination is 11 wide, so from x = 2 there is room for 9 columns, and
                // source columns 1 to 9 remain, which makes the right edge 10. The 5 rows starting
                // at y = 1 fit in the height of 9.
                tImage expect = ApplyRows(dst, src, 2, 1, tNYXRect{1, 1, 10, 6}, name, opa);
                EXPECT_EQ(Pixels(d), expect) << "method " << m << " opacity " << opa << " hda " << hda;
            }
}

TEST_F(BitmapBlt, OpacityEdgesAndMethodsWithoutRoutine) {
    const tImage src = RandomImage(6, 5, 13), dst = RandomImage(6, 5, 14);
    tNYXBaseBitmap s = MakeBitmap(src);
    tNYXRect all{0, 0, 6, 5};
    {
        tNYXBaseBitmap d = MakeBitmap(dst);
        // An opacity of exactly 0 is refused with false. A negative one, tested further down, is
        // accepted and returns true.
        EXPECT_FALSE(d.Blt(0, 0, &s, all, bmAlpha, 0));
        EXPECT_EQ(Pixels(d), dst);
    }
    // 13 is the empty row of the table and 40 lies beyond its 32 rows. Both return true and leave
    // the pixels alone, at full and at partial opacity.
    for (vex_int m : {13, 40}) {
        tNYXBaseBitmap d = MakeBitmap(dst);
        EXPECT_TRUE(d.Blt(0, 0, &s, all, (tNYXBBBltMethod)m, 255));
        EXPECT_TRUE(d.Blt(0, 0, &s, all, (tNYXBBBltMethod)m, 100, false));
        EXPECT_EQ(Pixels(d), dst) << m;
    }
    // Opacities outside 0..255 count as the nearest end.
    for (tNYXBBBltMethod m : {bmAlpha, bmAdd, bmPsOverlay}) {
        tNYXBaseBitmap a = MakeBitmap(dst), b = MakeBitmap(dst);
        a.Blt(0, 0, &s, all, m, 300, false);
        b.Blt(0, 0, &s, all, m, 255, false);
        EXPECT_EQ(Pixels(a), Pixels(b)) << (int)m;
        // Below 0: the rows are drawn at opacity 0.
        tNYXBaseBitmap c = MakeBitmap(dst);
        EXPECT_TRUE(c.Blt(0, 0, &s, all, m, -5, false));
        const auto table = MethodTable();
        // The expectation runs the opacity routine with 0 instead of assuming an untouched image,
        // so whatever the routine does to a pixel at that opacity is part of the result.
        EXPECT_EQ(Pixels(c), ApplyRows(dst, src, 0, 0, all, table[m].opa, 0)) << (int)m;
    }
}

TEST_F(BitmapBlt, WholeCopyOfAnEqualSourceSharesIt) {
    tNYXBaseBitmap s = MakeBitmap(RandomImage(6, 5, 15)), d(6, 5);
    EXPECT_TRUE(d.Blt(0, 0, &s, tNYXRect{0, 0, 6, 5}, bmCopy, 255, false));
    // Compares the underlying bitmap objects and not the pixels: equal size, the whole rectangle,
    // full opacity and no HDA let the destination take over the source's bitmap.
    EXPECT_EQ(d.GetBitmap(), s.GetBitmap());
    tNYXBaseBitmap e(6, 5);
    EXPECT_TRUE(e.Blt(0, 0, &s, tNYXRect{0, 0, 6, 5}, bmCopy, 255, true)); // HDA keeps alpha: a real copy
    EXPECT_NE(e.GetBitmap(), s.GetBitmap());
}

TEST_F(BitmapBlt, ClippingMovesTheDestination) {
    const tImage src = RandomImage(8, 6, 16), dst = RandomImage(10, 8, 17);
    // In the first case the rectangle starts at column -3 and is placed at x = 4, so source column
    // 0 lands at 4 + 3 = 7. Likewise row 0 lands at 5 + 2 = 7. In a 10 by 8 destination that
    // leaves columns 7 to 9 of row 7.
    struct {
        vex_int x, y;
        tNYXRect ref;
        vex_int ex, ey; // where source (0, 0) lands, or -1 when nothing is drawn
    } cases[] = {
        {4, 5, {-3, -2, 5, 4}, 7, 7},  // source starting left and above its bitmap
        {-2, -1, {0, 0, 8, 6}, -2, -1}, // destination starting left and above
        {9, 7, {0, 0, 8, 6}, 9, 7},     // one pixel left
        {10, 0, {0, 0, 8, 6}, -1, -1},  // right of the destination
        {0, 0, {8, 0, 12, 6}, -1, -1},  // right of the source
        {0, -6, {0, 0, 8, 6}, -1, -1},  // above the destination
    };
    for (const auto &c : cases) {
        tNYXBaseBitmap s = MakeBitmap(src), d = MakeBitmap(dst);
        bool drawn = d.Blt(c.x, c.y, &s, c.ref, bmAdd, 255, false);
        EXPECT_EQ(drawn, c.ex != -1 || c.x == -2) << c.x << "," << c.y;
        // Expected: every destination pixel whose source position lies inside the source rect (clipped
        // to the source) gets the routine's result.
        tImage expect = dst;
        // Called below for one pixel at a time, so the expectation does not depend on how Blt
        // splits its rows.
        auto add = reinterpret_cast<void (*)(u32 *, const u32 *, vex_int)>(RoutinesByName().at("NYXAddBlend"));
        // The second case really lands at y = -1, the same number that marks "nothing drawn"
        // elsewhere. This is harmless because the fallback c.y is -1 there too.
        vex_int ox = c.ex == -1 ? c.x : c.ex, oy = c.ey == -1 ? c.y : c.ey; // destination of source (0, 0)
        if (c.ex == -1 && c.x != -2) {
            EXPECT_EQ(Pixels(d), dst);
            continue;
        }
        for (vex_int y = 0; y < dst.H; y++)
            for (vex_int x = 0; x < dst.W; x++) {
                vex_int sx = x - ox, sy = y - oy;
                // 8 and 6 are the size of src, and the index below uses the same 8 as its row
                // length. They must change together with the image. The outer loops already keep x
                // and y inside the destination.
                if (sx < std::max(0, c.ref.left) || sx >= std::min(8, c.ref.right) || sy < std::max(0, c.ref.top) ||
                    sy >= std::min(6, c.ref.bottom))
                    continue;
                add(&expect.At(x, y), &src.P[(size_t)sy * 8 + sx], 1);
            }
        EXPECT_EQ(Pixels(d), expect) << c.x << "," << c.y;
    }
}

TEST_F(BitmapBlt, EightBitDestinationIsRefused) {
    tNYXBaseBitmap s(4, 4), g(4, 4, 8);
    EXPECT_EQ(ErrorOf([&] { g.Blt(0, 0, &s, tNYXRect{0, 0, 4, 4}, bmAlpha, 255); }),
              u"8bpp 画像に対しては行えない操作を行おうとしました");
    // Checked before clipping.
    EXPECT_EQ(ErrorOf([&] { g.Blt(99, 99, &s, tNYXRect{0, 0, 4, 4}, bmAlpha, 255); }),
              u"8bpp 画像に対しては行えない操作を行おうとしました");
    // An 8-bit source cannot feed 32-bit rows either.
    tNYXBaseBitmap d(4, 4);
    // Only the presence of an error is required here, not its wording.
    EXPECT_NE(ErrorOf([&] { d.Blt(0, 0, &g, tNYXRect{0, 0, 4, 4}, bmAlpha, 255); }), u"");
    // Three of the four columns, so the call is not a copy of the whole source.
    EXPECT_NE(ErrorOf([&] { d.CopyRect(0, 0, &g, tNYXRect{0, 0, 3, 4}); }), u"");
}

TEST_F(BitmapBlt, FillsClipAndHandleOpacity) {
    const tImage img = RandomImage(9, 7, 18);
    auto routines = RoutinesByName();
    // Each entry pairs the bitmap operation with what it should do to one pixel inside the clipped
    // rectangle. The entries passing 300 and 999 as opacity expect the same result as 255.
    struct {
        const char *name;
        std::function<bool(tNYXBaseBitmap &, tNYXRect)> op;
        std::function<void(u32 &)> pixel;
    } fills[] = {
        {"Fill", [](tNYXBaseBitmap &b, tNYXRect r) { return b.Fill(r, 0x12345678); }, [](u32 &p) { p = 0x12345678; }},
        {"FillColor 255", [](tNYXBaseBitmap &b, tNYXRect r) { return b.FillColor(r, 0xAA123456, 255); },
         [](u32 &p) { p = (p & 0xFF000000) | 0x123456; }},
        {"FillColor 300", [](tNYXBaseBitmap &b, tNYXRect r) { return b.FillColor(r, 0xAA123456, 300); },
         [](u32 &p) { p = (p & 0xFF000000) | 0x123456; }},
        {"FillColor 100",
         [](tNYXBaseBitmap &b, tNYXRect r) { return b.FillColor(r, 0x123456, 100); },
         [&](u32 &p) {
             // The routine is run with a length of 1, so the bitmap's longer runs must match the
             // pixel-by-pixel result.
             reinterpret_cast<void (*)(u32 *, vex_int, u32, vex_int)>(routines.at("NYXConstColorAlphaBlend"))(&p, 1, 0x123456, 100);
         }},
        {"FillColorOnAlpha 255", [](tNYXBaseBitmap &b, tNYXRect r) { return b.FillColorOnAlpha(r, 0x123456, 255); },
         [](u32 &p) { p = 0xFF123456; }},
        {"FillColorOnAlpha additive 90",
         [](tNYXBaseBitmap &b, tNYXRect r) { return b.FillColorOnAlpha(r, 0x123456, 90, true); },
         [&](u32 &p) {
             // The additive flag picks the _a routine, while the next entry without it expects the
             // _d one.
             reinterpret_cast<void (*)(u32 *, vex_int, u32, vex_int)>(routines.at("NYXConstColorAlphaBlend_a"))(&p, 1, 0x123456, 90);
         }},
        {"FillColorOnAlpha 90",
         [](tNYXBaseBitmap &b, tNYXRect r) { return b.FillColorOnAlpha(r, 0x123456, 90, false); },
         [&](u32 &p) {
             reinterpret_cast<void (*)(u32 *, vex_int, u32, vex_int)>(routines.at("NYXConstColorAlphaBlend_d"))(&p, 1, 0x123456, 90);
         }},
        {"RemoveConstOpacity 255", [](tNYXBaseBitmap &b, tNYXRect r) { return b.RemoveConstOpacity(r, 999); },
         [](u32 &p) { p &= 0xFFFFFF; }},
        {"RemoveConstOpacity 77", [](tNYXBaseBitmap &b, tNYXRect r) { return b.RemoveConstOpacity(r, 77); },
         [&](u32 &p) { reinterpret_cast<void (*)(u32 *, vex_int, vex_int)>(routines.at("NYXRemoveConstOpacity"))(&p, 1, 77); }},
        {"FillMask", [](tNYXBaseBitmap &b, tNYXRect r) { return b.FillMask(r, 0x3C); },
         [](u32 &p) { p = (p & 0xFFFFFF) | 0x3C000000; }},
    };
    // One rectangle lies inside the 9 by 7 image, one sticks out at the top left, one at the
    // bottom right and one on all four sides.
    tNYXRect rects[] = {{2, 1, 7, 5}, {-3, -2, 4, 3}, {5, 4, 20, 20}, {-1, -1, 10, 8}};
    for (const auto &f : fills)
        for (tNYXRect r : rects) {
            tNYXBaseBitmap b = MakeBitmap(img);
            EXPECT_TRUE(f.op(b, r)) << f.name;
            tImage expect = img;
            // 9 and 7 are the width and height of img. Pixels outside this clipped range must keep
            // their old value, which the comparison of the whole image checks.
            for (vex_int y = std::max(0, r.top); y < std::min(7, r.bottom); y++)
                for (vex_int x = std::max(0, r.left); x < std::min(9, r.right); x++) f.pixel(expect.At(x, y));
            EXPECT_EQ(Pixels(b), expect) << f.name << " (" << r.left << "," << r.top << ")";
            tNYXBaseBitmap c = MakeBitmap(img);
            // Column 9 is the first one past the right edge, so nothing remains after clipping and
            // the operation must return false.
            EXPECT_FALSE(f.op(c, tNYXRect{9, 0, 12, 7})) << f.name;
        }
    tNYXBaseBitmap b = MakeBitmap(img);
    // With opacity 0 these three return false even though the rectangle is the whole image.
    EXPECT_FALSE(b.FillColor(tNYXRect{0, 0, 9, 7}, 0, 0));
    EXPECT_FALSE(b.FillColorOnAlpha(tNYXRect{0, 0, 9, 7}, 0, 0));
    EXPECT_FALSE(b.RemoveConstOpacity(tNYXRect{0, 0, 9, 7}, 0));
    EXPECT_TRUE(b.FillColor(tNYXRect{0, 0, 9, 7}, 0x123456, -20)); // clamped to 0 after the zero test
    // The zero-opacity result is taken from the routine itself, run over all pixels in one go.
    tImage atzero = img;
    reinterpret_cast<void (*)(u32 *, vex_int, u32, vex_int)>(routines.at("NYXConstColorAlphaBlend"))(
        atzero.P.data(), (vex_int)atzero.P.size(), 0x123456, 0);
    EXPECT_EQ(Pixels(b), atzero);
    tNYXBaseBitmap g(5, 3, 8);
    // An 8-bit bitmap keeps only the low byte of the value, so 0x1AB is stored as 0xAB.
    EXPECT_TRUE(g.Fill(tNYXRect{1, 1, 3, 3}, 0x1AB));
    EXPECT_EQ(g.GetPoint(2, 2), 0xABu);
    EXPECT_EQ(ErrorOf([&] { g.FillColor(tNYXRect{0, 0, 5, 3}, 0, 255); }),
              u"8bpp 画像に対しては行えない操作を行おうとしました");
    EXPECT_FALSE(g.FillMask(tNYXRect{5, 0, 6, 3}, 0)); // empty first, then the depth
}

TEST_F(BitmapBlt, BandCountFollowsWeightAndArea) {
    // The switch comes at 500 times the weight: 52 * 500 = 26000 and 150 * 500 = 75000. One pixel
    // less gives a single band, and from the limit on there are as many bands as threads. With one
    // thread even a huge area stays in one band.
    EXPECT_EQ(NYXGetBitmapBandCount(52, 25999, 4), 1);
    EXPECT_EQ(NYXGetBitmapBandCount(52, 26000, 4), 4);
    EXPECT_EQ(NYXGetBitmapBandCount(150, 75000, 8), 8);
    EXPECT_EQ(NYXGetBitmapBandCount(150, 74999, 8), 1);
    EXPECT_EQ(NYXGetBitmapBandCount(10, 1 << 30, 1), 1);
}

TEST_F(BitmapBlt, BandsGiveTheSameBytesAtOneAndEightThreads) {
    const tImage a = RandomImage(1023, 37, 21), b = RandomImage(1023, 37, 22);
    // 1021 by 34 pixels, 34714 in all, with an odd start column so that rows do not begin at the
    // bitmap's edge.
    const tNYXRect r{1, 2, 1022, 36};
    struct {
        const char *name;
        std::function<void(tNYXBaseBitmap &, const tNYXBaseBitmap &)> op;
    } ops[] = {
        {"Fill", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &) { d.Fill(r, 0x80402010); }},
        {"FillColor", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &) { d.FillColor(r, 0x402010, 77); }},
        {"FillColorOnAlpha", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &) { d.FillColorOnAlpha(r, 0x402010, 77); }},
        {"RemoveConstOpacity", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &) { d.RemoveConstOpacity(r, 77); }},
        {"FillMask", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &) { d.FillMask(r, 77); }},
        {"CopyRect", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &s) { d.CopyRect(3, 1, &s, r, 3); }},
        {"CopyRect colour", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &s) { d.CopyRect(3, 1, &s, r, 1); }},
        {"Blt alpha", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &s) { d.Blt(-2, 1, &s, r, bmAlpha, 255, false); }},
        {"Blt soft light", [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &s) { d.Blt(0, 0, &s, r, bmPsSoftLight, 99, true); }},
        {"StretchBlt",
         [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &s) {
             // The destination rectangle runs from -5 to 1100 while the clip ends at 1023, so
             // clipping and bands are tested together.
             d.StretchBlt(tNYXRect{0, 0, 1023, 37}, tNYXRect{-5, 1, 1100, 30}, &s, r, bmAddAlpha, 200, false,
                          stFastLinear);
         }},
        {"AffineBltByPoints bilinear",
         [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &s) {
             // The corner points lie partly left of, above and below the 1023 by 37 destination,
             // so the drawn shape is cut by the clip rectangle.
             tNYXPointD pts[3] = {{-20.3, 30.2}, {1000.6, -8.1}, {-10.2, 60.7}};
             d.AffineBltByPoints(tNYXRect{0, 0, 1023, 37}, &s, r, pts, bmAddAlpha, 200, nullptr, false,
                                 (tNYXBBStretchType)(stLinear | stRefNoClip));
         }},
        {"AffineBltByMatrix",
         [&](tNYXBaseBitmap &d, const tNYXBaseBitmap &s) {
             d.AffineBltByMatrix(tNYXRect{0, 0, 1023, 37}, &s, r, tNYXAffineMatrix{0.9, 0.1, -0.1, 0.9, 3, -2}, bmCopy,
                                 255, nullptr, false, stNearest, true, 0xFF00FF00);
         }},
    };
    for (const auto &o : ops) {
        tImage results[2];
        for (int k = 0; k < 2; k++) {
            // Set up before the bitmaps and the operation, and local to the loop body, so each
            // pass runs under its own thread count.
            tThreads threads(k == 0 ? 1 : 8);
            tNYXBaseBitmap d = MakeBitmap(a), s = MakeBitmap(b);
            o.op(d, s);
            results[k] = Pixels(d);
        }
        // The two runs are compared only with each other. The check below makes sure they changed
        // the image, as two runs that did nothing would also be equal.
        EXPECT_EQ(results[0], results[1]) << o.name;
        EXPECT_NE(results[0], a) << o.name;
    }
}

// Rectangles of one source blended in one walk over their rows: every row piece comes out as a Blt of its
// rectangle alone gives it (the processor's routines pair pixels by their address and finish a run's
// last ones apart), given in any order, clipped where they leave either bitmap, at one and eight threads.
TEST_F(BitmapBlt, PartsBlendEachRowPieceAsABltOfItsRectangleAlone) {
    const tImage src = RandomImage(1031, 47, 28), dst = RandomImage(1027, 43, 29);
    // Right and bottom edges are exclusive, so columns 9 to 14 and 14 to 15 touch without
    // overlapping. No two rectangles of a set overlap, hence the order of drawing cannot change
    // the expected image.
    const std::vector<tNYXRect> sets[] = {
        // Wide enough to be cut into bands at eight threads.
        {{0, 0, 511, 40}, {511, 3, 1025, 43}},
        // A staircase of touching columns of odd and even starts and widths, out of order.
        {{9, 4, 14, 30}, {0, 0, 9, 26}, {14, 8, 15, 34}, {40, 16, 47, 42}, {15, 12, 40, 38}},
        // Pieces apart, one of a single row.
        {{3, 2, 20, 5}, {30, 1, 33, 40}, {21, 30, 29, 31}},
        // Out of the source and of the destination; one wholly out.
        {{-4, -3, 12, 10}, {12, 5, 61, 20}, {1000, 30, 1040, 50}, {1040, 0, 1050, 9}},
    };
    // The second shift pushes rectangles starting at column 0 past the left edge of the
    // destination, which adds clipping there to sets that otherwise fit.
    const struct {
        vex_int dx, dy;
    } shifts[] = {{0, 0}, {-5, 3}};
    auto SameRows = [](const tNYXBaseBitmap &a, const tNYXBaseBitmap &b) {
        // Compares width * 4 bytes of each row, so bytes between the rows play no part. Both
        // bitmaps must be 32-bit and of the same size.
        for (vex_int y = 0; y < vex_int(a.GetHeight()); y++)
            if (std::memcmp(a.GetScanLine(y), b.GetScanLine(y), a.GetWidth() * 4) != 0) return false;
        return true;
    };
    const struct {
        tNYXBBBltMethod method;
        vex_int opa;
        bool hda;
    } blends[] = {{bmAlpha, 255, false}, {bmAlpha, 140, true}, {bmAdd, 255, false}, {bmCopy, 255, false}, {bmCopy, 90, false}};
    // The whole set of cases runs with the portable routines first and then with those chosen for
    // the processor. The order matters, because the switch stays in effect for the rest of the
    // loop.
    for (bool native : {false, true}) {
        if (native) NYXInitPixelOpsForCPU();
        for (const std::vector<tNYXRect> &set : sets)
            for (const auto &sh : shifts)
                for (const auto &b : blends) {
                    const tNYXBaseBitmap s = MakeBitmap(src);
                    tNYXBaseBitmap want = MakeBitmap(dst);
                    // The reference is one separate Blt per rectangle, with the shift added to the
                    // rectangle's own corner. It is made anew for each routine set, so both sides
                    // use the same routines.
                    for (const tNYXRect &r : set) want.Blt(r.left + sh.dx, r.top + sh.dy, &s, r, b.method, b.opa, b.hda);
                    for (vex_int n : {1, 8}) {
                        tThreads threads(n);
                        tNYXBaseBitmap got = MakeBitmap(dst);
                        // BltParts receives a pointer to changeable rectangles. A new copy per
                        // call keeps the set intact for the next thread count.
                        std::vector<tNYXRect> parts = set;
                        got.BltParts(sh.dx, sh.dy, &s, parts.data(), parts.size(), b.method, b.opa, b.hda);
                        // The pointer difference gives the index of the set, so a failure can be
                        // traced to its rectangles.
                        EXPECT_TRUE(SameRows(got, want)) << (native ? "native" : "portable") << " set " << &set - sets
                                                            << " shift " << sh.dx << "," << sh.dy << " method "
                                                            << int(b.method) << " opacity " << b.opa << " threads " << n;
                    }
                }
    }
    // The choice of routines outlives this test, so the portable ones are put back for the tests
    // that follow.
    NYXInitPixelOps();
}

TEST_F(BitmapBlt, TransfersWithinOneBitmapReadTheImageAsItWas) {
    const tImage img = RandomImage(12, 10, 23);
    struct {
        // These cover overlap in all directions, which matters because copying rows or pixels in
        // the wrong order would read ones already overwritten. With (7, 0) the 7 columns from 2
        // move to 9, where only 9 to 11 fit in the width of 12 and none overlaps the source.
        vex_int dx, dy;
    } shifts[] = {{2, 1}, {-2, -1}, {2, -1}, {-2, 1}, {3, 0}, {-3, 0}, {0, 3}, {0, -3}, {0, 0}, {7, 0}, {-7, 2}};
    struct {
        const char *name;
        std::function<void(tNYXBaseBitmap &, const tNYXBaseBitmap *, vex_int, vex_int)> op;
    } ops[] = {
        {"CopyRect", [](tNYXBaseBitmap &d, const tNYXBaseBitmap *s, vex_int x, vex_int y) { d.CopyRect(x, y, s, tNYXRect{2, 2, 9, 8}, 3); }},
        {"CopyRect colour", [](tNYXBaseBitmap &d, const tNYXBaseBitmap *s, vex_int x, vex_int y) { d.CopyRect(x, y, s, tNYXRect{2, 2, 9, 8}, 1); }},
        {"CopyRect mask", [](tNYXBaseBitmap &d, const tNYXBaseBitmap *s, vex_int x, vex_int y) { d.CopyRect(x, y, s, tNYXRect{2, 2, 9, 8}, 2); }},
        {"Blt add", [](tNYXBaseBitmap &d, const tNYXBaseBitmap *s, vex_int x, vex_int y) { d.Blt(x, y, s, tNYXRect{2, 2, 9, 8}, bmAdd, 255, false); }},
        {"Blt alpha", [](tNYXBaseBitmap &d, const tNYXBaseBitmap *s, vex_int x, vex_int y) { d.Blt(x, y, s, tNYXRect{2, 2, 9, 8}, bmAlpha, 150, true); }},
        {"StretchBlt", [](tNYXBaseBitmap &d, const tNYXBaseBitmap *s, vex_int x, vex_int y) {
             // Stretches 7 by 6 pixels to 9 by 8, so reading and writing advance at different
             // rates and a simple choice of row order would not be enough to keep the source
             // intact.
             d.StretchBlt(tNYXRect{0, 0, 12, 10}, tNYXRect{x + 2, y + 2, x + 11, y + 10}, s, tNYXRect{2, 2, 9, 8}, bmCopy, 255, false, stNearest);
         }},
    };
    for (const auto &o : ops)
        for (auto sh : shifts) {
            tNYXBaseBitmap same = MakeBitmap(img);
            // Source and destination are the same object. The source rectangle starts at (2, 2),
            // so a shift of (0, 0) draws it onto itself.
            o.op(same, &same, 2 + sh.dx, 2 + sh.dy);
            tNYXBaseBitmap viatemp = MakeBitmap(img);
            tNYXBaseBitmap temp = MakeBitmap(img); // a separate bitmap with the same pixels
            temp.Independ();
            o.op(viatemp, &temp, 2 + sh.dx, 2 + sh.dy);
            // The copy through a separate bitmap is the reference, since there no write can reach
            // the source.
            EXPECT_EQ(Pixels(same), Pixels(viatemp)) << o.name << " by (" << sh.dx << "," << sh.dy << ")";
        }
}

TEST_F(BitmapBlt, CopyRectPlanesAndSharing) {
    const tImage src = RandomImage(5, 4, 24), dst = RandomImage(5, 4, 25);
    // 1 moves the colour, 2 the top byte and 3 both. 0 and 4 still return true but must leave
    // every pixel as it was.
    for (vex_int plane : {1, 2, 3, 0, 4}) {
        tNYXBaseBitmap s = MakeBitmap(src), d = MakeBitmap(dst);
        EXPECT_TRUE(d.CopyRect(1, 0, &s, tNYXRect{0, 0, 5, 4}, plane));
        tImage expect = dst;
        for (vex_int y = 0; y < 4; y++)
            for (vex_int x = 1; x < 5; x++) {
                // The source is placed one column to the right, so destination x reads source x -
                // 1. Column 0 keeps its old pixels and the last source column is cut off.
                u32 sp = src.At(x - 1, y), &dp = expect.At(x, y);
                if (plane == 1) dp = (dp & 0xFF000000) | (sp & 0xFFFFFF);
                if (plane == 2) dp = (dp & 0xFFFFFF) | (sp & 0xFF000000);
                if (plane == 3) dp = sp;
            }
        EXPECT_EQ(Pixels(d), expect) << plane;
    }
    // The whole of an equal source is shared; an 8-bit destination copies both planes.
    tNYXBaseBitmap s = MakeBitmap(src), d(5, 4);
    EXPECT_TRUE(d.CopyRect(0, 0, &s, tNYXRect{0, 0, 5, 4}));
    EXPECT_EQ(d.GetBitmap(), s.GetBitmap());
    const tImage grey = RandomImage(5, 4, 26, true);
    tNYXBaseBitmap gs = MakeBitmap(grey, 8), gd(5, 4, 8);
    // Plane 1 alone is enough for sharing at 8 bits, where the 32-bit case above uses the default
    // plane.
    EXPECT_TRUE(gd.CopyRect(0, 0, &gs, tNYXRect{0, 0, 5, 4}, 1));
    EXPECT_EQ(gd.GetBitmap(), gs.GetBitmap());
    // One column wider than the source and drawn at x = 1, so sharing is impossible and the bytes
    // have to be copied.
    tNYXBaseBitmap gd2(6, 4, 8);
    EXPECT_TRUE(gd2.CopyRect(1, 0, &gs, tNYXRect{0, 0, 5, 4}, 1));
    // Starts at 1 because the copy does not cover column 0.
    for (vex_int y = 0; y < 4; y++)
        for (vex_int x = 1; x < 6; x++) EXPECT_EQ(gd2.GetPoint(x, y), grey.At(x - 1, y));
}

TEST_F(BitmapBlt, SetSizeWithFillFillsTheNewStrips) {
    struct {
        vex_uint w, h;
        // The strip to the right over the full new height, and the strip below as wide as the old
        // image. Growing from 10 by 10 to 20 by 30 needs both. An all-zero rectangle contains no
        // pixel and stands for "none".
        tNYXRect filled[2];
    } cases[] = {
        {20, 30, {{10, 0, 20, 30}, {0, 10, 10, 30}}},
        {5, 30, {{0, 10, 5, 30}, {0, 0, 0, 0}}},
        {20, 4, {{10, 0, 20, 4}, {0, 0, 0, 0}}},
        {6, 6, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    const tImage img = RandomImage(10, 10, 27);
    for (const auto &c : cases) {
        tNYXBaseBitmap b = MakeBitmap(img);
        b.SetSizeWithFill(c.w, c.h, 0xDEADBEEF);
        for (vex_int y = 0; y < (vex_int)c.h; y++)
            for (vex_int x = 0; x < (vex_int)c.w; x++) {
                bool fill = false;
                for (const tNYXRect &f : c.filled)
                    fill |= x >= f.left && x < f.right && y >= f.top && y < f.bottom;
                // The old image is read only where no fill is expected, so the filled rectangles
                // must cover everything outside 10 by 10 or At would be asked for a pixel that
                // does not exist. ASSERT stops at the first mismatch instead of reporting up to
                // 600 of them.
                ASSERT_EQ(b.GetPoint(x, y), fill ? 0xDEADBEEF : img.At(x, y)) << c.w << "x" << c.h << " at " << x << "," << y;
            }
    }
}
} // namespace
