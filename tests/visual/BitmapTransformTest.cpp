// Stretch and affine transfers against images computed by hand: equal sizes, clipping, rotation,
// nearest scaling, bilinear edges, images outside the clip and mappings that cannot be drawn.
#include "BitmapTestSupport.h"

#include <cmath>
#include <limits>

#include <pixman.h>

using namespace nBitmapTest;

namespace {
// Each test draws into bitmaps built from seeded random images, reads them back with Pixels and
// compares them with an image worked out by plain loops, by a second drawing call or by pixman.
// The base fixture fills the pixel-operation table before the first test runs, and the fixed seeds
// make a failure repeat with the same pixels.
class BitmapTransform : public tBitmapTest {};

// The target 3..8 by 2..6 is 5x4, the size of the source, so nothing is scaled and the result must
// be what Blt draws at (3, 2), even though stLinear is asked for.
TEST_F(BitmapTransform, EqualSizeInsideTheClipIsBlt) {
    const tImage src = RandomImage(5, 4, 31), dst = RandomImage(12, 10, 32);
    for (tNYXBBBltMethod m : {bmCopy, bmAlpha, bmPsScreen})
        for (bool hda : {false, true}) {
            // Both targets start from the same random pixels, because the blending methods read
            // what is already there.
            tNYXBaseBitmap s = MakeBitmap(src), a = MakeBitmap(dst), b = MakeBitmap(dst);
            EXPECT_TRUE(a.StretchBlt(tNYXRect{0, 0, 12, 10}, tNYXRect{3, 2, 8, 6}, &s, tNYXRect{0, 0, 5, 4}, m, 200, hda,
                                     stLinear));
            b.Blt(3, 2, &s, tNYXRect{0, 0, 5, 4}, m, 200, hda);
            EXPECT_EQ(Pixels(a), Pixels(b)) << (int)m;
        }
}

// The 5x4 image at (3, 2) reaches column 7 and row 5, but the clip ends before column 6 and row 5.
// Columns 3..5 and rows 2..4 stay visible, a 3x3 part.
TEST_F(BitmapTransform, EqualSizePartlyOutsideTheClipDrawsTheVisiblePart) {
    const tImage src = RandomImage(5, 4, 33), dst = RandomImage(12, 10, 34);
    const tNYXRect clip{0, 0, 6, 5};
    for (tNYXBBBltMethod m : {bmCopy, bmCopyOnAlpha}) {
        tNYXBaseBitmap s = MakeBitmap(src), a = MakeBitmap(dst);
        EXPECT_TRUE(a.StretchBlt(clip, tNYXRect{3, 2, 8, 6}, &s, tNYXRect{0, 0, 5, 4}, m, 255, false, stNearest));
        tNYXBaseBitmap full = MakeBitmap(dst);
        full.Blt(3, 2, &s, tNYXRect{0, 0, 5, 4}, m, 255, false);
        tImage expect = dst, blt = Pixels(full);
        // The expected image takes the unclipped Blt inside the clip and the untouched target
        // outside it, so a pixel written beyond the clip shows up as a difference.
        for (vex_int y = clip.top; y < clip.bottom; y++)
            for (vex_int x = clip.left; x < clip.right; x++) expect.At(x, y) = blt.At(x, y);
        EXPECT_EQ(Pixels(a), expect) << (int)m;
    }
}

// Pixel centres lie on whole coordinates here: x' = 0*x - 1*y + 5 and y' = 1*x + 0*y + 2, so
// source pixel (3, 1) lands on (4, 5).
TEST_F(BitmapTransform, QuarterTurnOfAFourByTwoImage) {
    const tImage src = RandomImage(4, 2, 35), dst = RandomImage(9, 8, 36);
    tNYXBaseBitmap s = MakeBitmap(src), d = MakeBitmap(dst);
    // Starts with values that no drawn area here can have, so a field that is left unwritten fails
    // the checks below.
    tNYXRect update{-1, -1, -1, -1};
    // (x, y) -> (5 - y, 2 + x)
    EXPECT_TRUE(d.AffineBltByMatrix(tNYXRect{0, 0, 9, 8}, &s, tNYXRect{0, 0, 4, 2}, tNYXAffineMatrix{0, 1, -1, 0, 5, 2},
                                    bmCopy, 255, &update, false));
    tImage expect = dst;
    for (vex_int y = 0; y < 2; y++)
        for (vex_int x = 0; x < 4; x++) expect.At(5 - y, 2 + x) = src.At(x, y);
    EXPECT_EQ(Pixels(d), expect);
    // Columns 5 - y for y = 0..1 are 4 and 5, and rows 2 + x for x = 0..3 are 2..5. Right and
    // bottom are exclusive, hence 6 and 6.
    EXPECT_EQ(update.left, 4);
    EXPECT_EQ(update.top, 2);
    EXPECT_EQ(update.right, 6);
    EXPECT_EQ(update.bottom, 6);
}

TEST_F(BitmapTransform, NearestDoublingRepeatsEachPixel) {
    const tImage src = RandomImage(7, 5, 37);
    // The second clip starts at the odd column 3, in the middle of a doubled pixel. Sampling must
    // be counted from the target rectangle and not from the clip: column 3 still reads source
    // column 1.
    for (tNYXRect clip : {tNYXRect{0, 0, 14, 10}, tNYXRect{3, 1, 11, 9}}) {
        tNYXBaseBitmap s = MakeBitmap(src), d(14, 10);
        d.Fill(tNYXRect{0, 0, 14, 10}, 0);
        EXPECT_TRUE(d.StretchBlt(clip, tNYXRect{0, 0, 14, 10}, &s, tNYXRect{0, 0, 7, 5}, bmCopy, 255, false, stNearest));
        for (vex_int y = 0; y < 10; y++)
            for (vex_int x = 0; x < 14; x++) {
                bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                ASSERT_EQ(d.GetPoint(x, y), in ? src.At(x / 2, y / 2) : 0u) << x << "," << y;
            }
    }
}

TEST_F(BitmapTransform, BilinearEdgesRepeatTheRectUnlessAllowedOutside) {
    // A 2x2 rect inside a 4x4 bitmap stretched to 5x5: edge pixels sample one pixel beyond the rect.
    tImage src = RandomImage(4, 4, 38);
    // With every alpha at 255, the pictures differ only in colour.
    for (u32 &p : src.P) p |= 0xFF000000;
    tImage changed = src; // the same rect, different pixels around it
    // Flips the colour bits of the 12 border pixels and keeps their alpha. The four inner pixels,
    // which are the source rectangle, stay equal in both images.
    for (vex_int y = 0; y < 4; y++)
        for (vex_int x = 0; x < 4; x++)
            if (x == 0 || y == 0 || x == 3 || y == 3) changed.At(x, y) ^= 0x00FFFFFF;
    // Draws the inner 2x2 rectangle to a cleared 5x5 bitmap. The mode comes in as an integer
    // because the callers combine a type with a flag, and it is cast back for the call.
    auto draw = [](const tImage &img, vex_int mode) {
        tNYXBaseBitmap s = MakeBitmap(img), d(5, 5);
        d.Fill(tNYXRect{0, 0, 5, 5}, 0);
        d.StretchBlt(tNYXRect{0, 0, 5, 5}, tNYXRect{0, 0, 5, 5}, &s, tNYXRect{1, 1, 3, 3}, bmCopy, 255, false,
                     (tNYXBBStretchType)mode);
        return Pixels(d);
    };
    // Without stRefNoClip the surrounding pixels must have no influence; with it they must show in
    // the result.
    EXPECT_EQ(draw(src, stFastLinear), draw(changed, stFastLinear));
    EXPECT_NE(draw(src, stFastLinear | stRefNoClip), draw(changed, stFastLinear | stRefNoClip));
    // Repeating the rect's edge equals drawing a bitmap that holds only the rect.
    tImage crop(2, 2);
    for (vex_int y = 0; y < 2; y++)
        for (vex_int x = 0; x < 2; x++) crop.At(x, y) = src.At(x + 1, y + 1);
    tNYXBaseBitmap c = MakeBitmap(crop), d(5, 5);
    d.Fill(tNYXRect{0, 0, 5, 5}, 0);
    d.StretchBlt(tNYXRect{0, 0, 5, 5}, tNYXRect{0, 0, 5, 5}, &c, tNYXRect{0, 0, 2, 2}, bmCopy, 255, false, stFastLinear);
    EXPECT_EQ(draw(src, stFastLinear), Pixels(d));
    // Inner pixels blend: not every output pixel is one of the four source pixels.
    tImage out = draw(src, stFastLinear);
    bool blended = false;
    // One output pixel that differs from all four source pixels is enough to prove interpolation;
    // a nearest lookup could only repeat those four.
    for (u32 p : out.P) blended |= p != crop.P[0] && p != crop.P[1] && p != crop.P[2] && p != crop.P[3];
    EXPECT_TRUE(blended);
}

TEST_F(BitmapTransform, AlphaMethodSamplesNearestWhateverTheType) {
    const tImage src = RandomImage(6, 5, 39), dst = RandomImage(12, 12, 40);
    // The points are where the top left, top right and bottom left corners go. The edges (7.4,
    // 2.1) and (-1.9, 7.8) are slanted, so the call can't be reduced to a plain stretch.
    tNYXPointD pts[3] = {{2.3, 1.1}, {9.7, 3.2}, {0.4, 8.9}};
    tNYXBaseBitmap s = MakeBitmap(src), a = MakeBitmap(dst), b = MakeBitmap(dst);
    EXPECT_TRUE(a.AffineBltByPoints(tNYXRect{0, 0, 12, 12}, &s, tNYXRect{0, 0, 6, 5}, pts, bmAlpha, 255, nullptr, false,
                                    stLinear));
    EXPECT_TRUE(b.AffineBltByPoints(tNYXRect{0, 0, 12, 12}, &s, tNYXRect{0, 0, 6, 5}, pts, bmAlpha, 255, nullptr, false,
                                    stNearest));
    EXPECT_EQ(Pixels(a), Pixels(b));
    // Guards against two equal results that come from drawing nothing at all.
    EXPECT_NE(Pixels(a), dst);
}

TEST_F(BitmapTransform, ImageOutsideTheClip) {
    const tImage src = RandomImage(4, 4, 41), dst = RandomImage(10, 10, 42);
    // The image would cover columns 21..24, to the right of both the clip and the 10 pixel wide
    // bitmap.
    tNYXPointD far[3] = {{20.5, 1.5}, {24.5, 1.5}, {20.5, 5.5}};
    tNYXRect clip{2, 3, 8, 7};
    {
        tNYXBaseBitmap s = MakeBitmap(src), d = MakeBitmap(dst);
        EXPECT_FALSE(d.AffineBltByPoints(clip, &s, tNYXRect{0, 0, 4, 4}, far, bmCopy, 255, nullptr, false));
        EXPECT_EQ(Pixels(d), dst);
    }
    // With clearing on, the call succeeds though no image pixel is visible: the clip is filled and
    // reported as updated. With hda set, each pixel keeps its own alpha, so 0x5A445566 becomes
    // 0x5A112233.
    for (bool hda : {false, true}) {
        tNYXBaseBitmap s = MakeBitmap(src), d = MakeBitmap(dst);
        tNYXRect update{};
        EXPECT_TRUE(d.AffineBltByPoints(clip, &s, tNYXRect{0, 0, 4, 4}, far, bmCopy, 255, &update, hda, stNearest, true,
                                        0x80112233));
        tImage expect = dst;
        for (vex_int y = clip.top; y < clip.bottom; y++)
            for (vex_int x = clip.left; x < clip.right; x++)
                expect.At(x, y) = hda ? (expect.At(x, y) & 0xFF000000) | 0x112233 : 0x80112233;
        EXPECT_EQ(Pixels(d), expect) << hda;
        EXPECT_EQ(update.left, 2);
        EXPECT_EQ(update.bottom, 7);
    }
}

TEST_F(BitmapTransform, ClearFillsAroundTheDrawnImage) {
    const tImage src = RandomImage(2, 2, 43);
    tNYXBaseBitmap s = MakeBitmap(src), d(6, 6);
    d.Fill(tNYXRect{0, 0, 6, 6}, 0);
    tNYXRect update{};
    // Corners lie half a pixel before the centres, so the span 1.5..3.5 covers exactly pixels 2
    // and 3 on both axes.
    tNYXPointD pts[3] = {{1.5, 1.5}, {3.5, 1.5}, {1.5, 3.5}};
    EXPECT_TRUE(d.AffineBltByPoints(tNYXRect{1, 0, 5, 6}, &s, tNYXRect{0, 0, 2, 2}, pts, bmCopy, 255, &update, false,
                                    stNearest, true, 0xFFABCDEF));
    for (vex_int y = 0; y < 6; y++)
        for (vex_int x = 0; x < 6; x++) {
            // Three zones: columns 0 and 5 lie outside the clip and keep 0, the 2x2 centre holds
            // the image, and the rest of the clip has the clear colour.
            u32 expect = x < 1 || x >= 5 ? 0 : (x == 2 || x == 3) && (y == 2 || y == 3) ? src.At(x - 2, y - 2) : 0xFFABCDEF;
            EXPECT_EQ(d.GetPoint(x, y), expect) << x << "," << y;
        }
    // The update rectangle is the whole clip, not just the image at 2..4, since clearing touched
    // all of it.
    EXPECT_EQ(update.left, 1);
    EXPECT_EQ(update.right, 5);
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.bottom, 6);
}

TEST_F(BitmapTransform, MappingsThatCannotBeDrawnDrawNothing) {
    const tImage src = RandomImage(4, 4, 44), dst = RandomImage(8, 8, 45);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const tNYXAffineMatrix matrices[] = {
        {0, 0, 0, 0, 2, 2},       // everything on one point
        {1, 1, 1, 1, 0, 0},       // everything on one line
        {nan, 0, 0, 1, 0, 0},     // not a number
        {1, 0, 0, 1, inf, 0},     // infinite
        {1e12, 0, 0, 1, 0, 0},    // outside 16.16
        {1, 0, 0, 1, 1e12, 1e12}, // far outside
        {1e-9, 0, 0, 1e-9, 3, 3}, // a dot
    };
    // Every matrix is tried twice: without clearing, the call must return false and leave the
    // target as it was; with clearing, it must return true and fill the whole 8x8 clip.
    for (const auto &m : matrices) {
        tNYXBaseBitmap s = MakeBitmap(src), d = MakeBitmap(dst);
        EXPECT_FALSE(d.AffineBltByMatrix(tNYXRect{0, 0, 8, 8}, &s, tNYXRect{0, 0, 4, 4}, m, bmCopy, 255, nullptr, false,
                                         stFastLinear))
            << m.a << " " << m.tx;
        EXPECT_EQ(Pixels(d), dst);
        tNYXBaseBitmap c = MakeBitmap(dst);
        EXPECT_TRUE(c.AffineBltByMatrix(tNYXRect{0, 0, 8, 8}, &s, tNYXRect{0, 0, 4, 4}, m, bmCopy, 255, nullptr, false,
                                        stNearest, true, 0xFF000000));
        for (u32 p : Pixels(c).P) ASSERT_EQ(p, 0xFF000000u);
    }
}

TEST_F(BitmapTransform, ErrorsAndEmptyRects) {
    tNYXBaseBitmap s(4, 4), d(8, 8), g(8, 8, 8);
    // An empty target (width 0) and then an empty source (left equals right) give false and no
    // error.
    EXPECT_FALSE(d.StretchBlt(tNYXRect{0, 0, 8, 8}, tNYXRect{0, 0, 0, 5}, &s, tNYXRect{0, 0, 4, 4}, bmCopy));
    EXPECT_FALSE(d.StretchBlt(tNYXRect{0, 0, 8, 8}, tNYXRect{0, 0, 5, 5}, &s, tNYXRect{2, 0, 2, 4}, bmCopy));
    EXPECT_EQ(ErrorOf([&] { g.StretchBlt(tNYXRect{0, 0, 8, 8}, tNYXRect{0, 0, 5, 5}, &s, tNYXRect{0, 0, 4, 4}, bmCopy); }),
              u"8bpp 画像に対しては行えない操作を行おうとしました");
    // The source is 4 pixels wide, so a right edge of 5 is one too far; the next case starts one
    // pixel before the left edge. Both must raise, whatever the method or filter.
    EXPECT_EQ(ErrorOf([&] { d.StretchBlt(tNYXRect{0, 0, 8, 8}, tNYXRect{0, 0, 5, 5}, &s, tNYXRect{0, 0, 5, 4}, bmAlpha); }),
              u"矩形外を指定されました");
    EXPECT_EQ(ErrorOf([&] { d.StretchBlt(tNYXRect{0, 0, 8, 8}, tNYXRect{0, 0, 5, 5}, &s, tNYXRect{-1, 0, 4, 4}, bmCopy, 255, false, stCubic); }),
              u"矩形外を指定されました");
    // Methods without an affine routine draw nothing but report success.
    tNYXBaseBitmap e = MakeBitmap(RandomImage(8, 8, 46));
    tImage before = Pixels(e);
    // Going from 4x4 to 7x7 needs real scaling, so the calls can't be answered by a plain Blt of
    // equal size.
    EXPECT_TRUE(e.StretchBlt(tNYXRect{0, 0, 8, 8}, tNYXRect{0, 0, 7, 7}, &s, tNYXRect{0, 0, 4, 4}, bmAddAlphaOnAlpha));
    EXPECT_TRUE(e.StretchBlt(tNYXRect{0, 0, 8, 8}, tNYXRect{0, 0, 7, 7}, &s, tNYXRect{0, 0, 4, 4}, bmPsOverlay));
    EXPECT_EQ(Pixels(e), before);
}

TEST_F(BitmapTransform, FilteredScalingOfPlainCopiesUsesTheResampler) {
    const tImage src = RandomImage(6, 6, 47);
    tNYXBaseBitmap s = MakeBitmap(src), a(12, 12), b(12, 12);
    // The target 1..11 leaves a frame of one pixel that is compared too, so both bitmaps are
    // cleared first.
    a.Fill(tNYXRect{0, 0, 12, 12}, 0);
    b.Fill(tNYXRect{0, 0, 12, 12}, 0);
    EXPECT_TRUE(a.StretchBlt(tNYXRect{0, 0, 12, 12}, tNYXRect{1, 1, 11, 11}, &s, tNYXRect{0, 0, 6, 6}, bmCopy, 255, false,
                             stLinear));
    NYXResampleRect(&b, tNYXRect{1, 1, 11, 11}, &s, NYXResampleTent, tNYXRect{0, 0, 6, 6});
    EXPECT_EQ(Pixels(a), Pixels(b));
}
TEST_F(BitmapTransform, NearestDoublingEqualsPixmanNearestScaling) {
    const tImage src = RandomImage(9, 6, 48);
    tNYXBaseBitmap s = MakeBitmap(src), d(18, 12);
    EXPECT_TRUE(d.StretchBlt(tNYXRect{0, 0, 18, 12}, tNYXRect{0, 0, 18, 12}, &s, tNYXRect{0, 0, 9, 6}, bmCopy, 255, false,
                             stNearest));
    // The images made below use these vectors directly as their pixels, so both must outlive them.
    // The source is copied because pixman wants a writable pointer.
    tImage in = src, out(18, 12);
    pixman_image_t *ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, 9, 6, in.P.data(), 9 * 4);
    pixman_image_t *pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, 18, 12, out.P.data(), 18 * 4);
    pixman_transform_t t;
    // A pixman transform maps target to source, so doubling is a scale of 0.5: target column 3 has
    // its centre at 3.5, which gives 1.75 and reads source column 1.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(ps, &t);
    pixman_image_set_filter(ps, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, 18, 12);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    EXPECT_EQ(Pixels(d), out);
}
} // namespace
