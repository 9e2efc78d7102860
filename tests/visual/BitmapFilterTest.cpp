// Box blur against a brute-force average, and gamma, grey scale, flips and alpha-form conversions.
#include "BitmapTestSupport.h"

using namespace nBitmapTest;

namespace {
class BitmapFilter : public tBitmapTest {};

// Every output pixel averages the area's pixels inside the image, with the division the sum width
// calls for; the alpha form weights colour by alpha and turns the average back.
tImage BlurReference(const tImage &img, tNYXRect rect, tNYXRect area, bool alpha) {
    // An area with reversed edges means the same as its ordered form, so {1, 1, -1, -1} becomes
    // {-1, -1, 1, 1}. Its edges are inclusive on both ends, hence the + 1 below, while rect
    // excludes its right and bottom.
    if (area.left > area.right) std::swap(area.left, area.right);
    if (area.top > area.bottom) std::swap(area.top, area.bottom);
    // Counts the area's pixels even where they fall outside the image. The cast widens the product
    // before it is multiplied, so a large area does not overflow vex_int.
    const vex_int64 full = (vex_int64)(area.right - area.left + 1) * (area.bottom - area.top + 1);
    tImage out = img;
    for (vex_int y = std::max(0, rect.top); y < std::min(img.H, rect.bottom); y++)
        for (vex_int x = std::max(0, rect.left); x < std::min(img.W, rect.right); x++) {
            // n counts the pixels that really contribute and shrinks near the image edges. The
            // area must contain (0,0), so that the pixel itself counts and n is never 0 in the
            // divisions below.
            vex_uint64 sum[4] = {0, 0, 0, 0}, n = 0;
            for (vex_int dy = area.top; dy <= area.bottom; dy++)
                for (vex_int dx = area.left; dx <= area.right; dx++) {
                    vex_int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= img.W || yy >= img.H) continue;
                    u32 p = img.At(xx, yy), a = p >> 24;
                    n++;
                    for (int k = 0; k < 4; k++) {
                        u32 c = (p >> (8 * k)) & 255;
                        // Adding a >> 7 turns alpha 255 into 256, so opaque colour passes
                        // unchanged: 200 * 256 >> 8 is 200. With alpha 128 the factor is 129 and
                        // 200 becomes 100. Channel 3, alpha itself, is summed unweighted.
                        sum[k] += alpha && k < 3 ? (c * (a + (a >> 7))) >> 8 : c;
                    }
                }
            u32 v[4];
            for (int k = 0; k < 4; k++) {
                // The branch depends on the full area, not on n, so one call uses one method
                // throughout. The truncated reciprocal can round lower than a true division: with
                // n = 3 and a sum of 2, 3 * 21845 >> 16 gives 0, where exact division gives 1.
                // Replacing it by a plain division would break the comparison.
                vex_uint64 q = full < 256 ? ((sum[k] + n / 2) * (65536 / n)) >> 16 : (sum[k] + n / 2) / n;
                v[k] = (u32)std::min<vex_uint64>(255, q);
            }
            // Needs its own loop after the averages, because the averaged alpha v[3] selects the
            // table row for all three colours.
            if (alpha)
                for (int k = 0; k < 3; k++) v[k] = NYXUnmultiplyTable[v[3] * 256 + v[k]];
            out.At(x, y) = v[0] | v[1] << 8 | v[2] << 16 | v[3] << 24;
        }
    return out;
}

TEST_F(BitmapFilter, BoxBlurEqualsTheBruteForceAverage) {
    const tImage img = RandomImage(37, 29, 51);
    // The second and third areas hold 15 * 17 = 255 and 16 * 16 = 256 pixels, one on each side of
    // the switch in division. The fourth is reversed, the next two reach to one side only, and the
    // last two are larger than the image in one direction.
    const tNYXRect areas[] = {{-1, -1, 1, 1},  {-7, -8, 7, 8}, {-8, -8, 7, 7}, {1, 1, -1, -1},
                              {-3, 0, 0, 2},   {0, -5, 2, 0},  {-40, -1, 40, 1}, {0, -30, 0, 30}};
    // The third rect reaches past the left and bottom edges and must be clipped; the last two
    // cover just the last column and the last row.
    const tNYXRect rects[] = {{0, 0, 37, 29}, {3, 2, 30, 25}, {-5, 20, 8, 40}, {36, 0, 37, 29}, {0, 28, 37, 29}};
    for (bool alpha : {false, true})
        for (const tNYXRect &area : areas)
            for (const tNYXRect &rect : rects) {
                // The blur works in place, so each combination starts from a fresh bitmap.
                tNYXBaseBitmap b = MakeBitmap(img);
                EXPECT_TRUE(alpha ? b.DoBoxBlurForAlpha(rect, area) : b.DoBoxBlur(rect, area));
                EXPECT_EQ(Pixels(b), BlurReference(img, rect, area, alpha))
                    << (alpha ? "alpha " : "plain ") << "area (" << area.left << "," << area.top << "," << area.right
                    << "," << area.bottom << ") rect (" << rect.left << "," << rect.top << "," << rect.right << ","
                    << rect.bottom << ")";
            }
}

TEST_F(BitmapFilter, BoxBlurAtTheEdges) {
    // One pixel: divisor 1.
    tNYXBaseBitmap one(1, 1);
    one.SetPoint(0, 0, 0x80402010);
    EXPECT_TRUE(one.DoBoxBlur(tNYXRect{0, 0, 1, 1}, tNYXRect{-1, -1, 1, 1}));
    EXPECT_EQ(one.GetPoint(0, 0), 0x80402010u);
    // A corner averages the four pixels inside the image.
    tImage img(3, 3, 0);
    img.At(0, 0) = 4;
    img.At(1, 0) = 8;
    img.At(0, 1) = 12;
    img.At(1, 1) = 16;
    // Out of reach of the corner's area, so it must not affect the result at (0,0).
    img.At(2, 2) = 200;
    tNYXBaseBitmap b = MakeBitmap(img);
    b.DoBoxBlur(tNYXRect{0, 0, 3, 3}, tNYXRect{-1, -1, 1, 1});
    // (4 + 8 + 12 + 16 + 2) / 4 is 10; counting the five outside pixels as zeros would give 4.
    EXPECT_EQ(b.GetPoint(0, 0), 10u);
}

TEST_F(BitmapFilter, BoxBlurRefusals) {
    tNYXBaseBitmap a = MakeBitmap(RandomImage(6, 6, 52));
    tNYXBaseBitmap b(a);
    // An area of one pixel would average each pixel with itself, so the call reports false, as it
    // does below for a rect that starts at the right edge.
    EXPECT_FALSE(b.DoBoxBlur(tNYXRect{0, 0, 6, 6}, tNYXRect{0, 0, 0, 0}));
    EXPECT_FALSE(b.DoBoxBlur(tNYXRect{6, 0, 9, 6}, tNYXRect{-1, -1, 1, 1}));
    // Still the same storage: a refused blur must return before it makes a private copy.
    EXPECT_EQ(b.GetBitmap(), a.GetBitmap());
    const std::u16string center =
        u"矩形ブラーの範囲は必ず(0,0)をその中に含む必要があります。leftとrightが両方とも正の数値、あるいは両方とも負の数値という指定はできません(topとbottomに対しても同様)";
    // Each area misses (0,0) on one axis only, lying wholly on the positive or the negative side.
    for (tNYXRect area : {tNYXRect{1, 0, 2, 0}, tNYXRect{-2, 0, -1, 0}, tNYXRect{0, 1, 0, 3}, tNYXRect{0, -3, 0, -1}})
        EXPECT_EQ(ErrorOf([&] { b.DoBoxBlur(tNYXRect{0, 0, 6, 6}, area); }), center);
    // 4096 * 4096 is 16,777,216 pixels, just above the limit named in the message.
    EXPECT_EQ(ErrorOf([&] { b.DoBoxBlurForAlpha(tNYXRect{0, 0, 6, 6}, tNYXRect{-2048, -2048, 2047, 2047}); }),
              u"矩形ブラーの範囲が大きすぎます。矩形ブラーの範囲は1677万以下である必要があります");
    tNYXBaseBitmap g(6, 6, 8);
    EXPECT_EQ(ErrorOf([&] { g.DoBoxBlur(tNYXRect{0, 0, 6, 6}, tNYXRect{-1, -1, 1, 1}); }),
              u"8bpp 画像に対しては行えない操作を行おうとしました");
}

TEST_F(BitmapFilter, GammaIdentityChangesNothingAndKeepsSharing) {
    tNYXBaseBitmap a = MakeBitmap(RandomImage(6, 6, 53));
    tNYXBaseBitmap b(a);
    const tNYXGLGammaAdjustData identity = {1.0f, 0, 255, 1.0f, 0, 255, 1.0f, 0, 255};
    b.AdjustGamma(identity, tNYXRect{0, 0, 6, 6});
    b.AdjustGammaForAdditiveAlpha(identity, tNYXRect{0, 0, 6, 6});
    // Equal pointers show that neither call made a private copy for the identity record.
    EXPECT_EQ(b.GetBitmap(), a.GetBitmap());
    // Another record changes the rect only.
    const tImage before = Pixels(a);
    const tNYXGLGammaAdjustData dark = {2.0f, 0, 255, 1.0f, 30, 200, 0.5f, 0, 255};
    // The rect passes the right and bottom edges of the 6 x 6 image, so it is clipped to 2..5 on
    // both axes; only pixels to its left or above it have to stay.
    b.AdjustGamma(dark, tNYXRect{2, 2, 9, 9});
    EXPECT_NE(b.GetBitmap(), a.GetBitmap());
    tImage after = Pixels(b);
    for (vex_int y = 0; y < 6; y++)
        for (vex_int x = 0; x < 6; x++)
            if (x < 2 || y < 2) { EXPECT_EQ(after.At(x, y), before.At(x, y)); }
    EXPECT_NE(after, before);
    tNYXBaseBitmap g(3, 3, 8);
    EXPECT_EQ(ErrorOf([&] { g.AdjustGamma(dark, tNYXRect{0, 0, 3, 3}); }),
              u"8bpp 画像に対しては行えない操作を行おうとしました");
}

TEST_F(BitmapFilter, FlipsMirrorTheRect) {
    for (vex_uint bpp : {32u, 8u}) {
        const tImage img = RandomImage(6, 7, 54, bpp == 8);
        const tNYXRect r{1, 1, 5, 6}; // five rows: the middle one stays
        tNYXBaseBitmap ud = MakeBitmap(img, bpp), lr = MakeBitmap(img, bpp);
        ud.FlipUD(r);
        lr.FlipLR(r);
        tImage eud = img, elr = img;
        for (vex_int y = r.top; y < r.bottom; y++)
            for (vex_int x = r.left; x < r.right; x++) {
                // The mirror is taken within the rect, not the image: row 1 comes from 1 + 6 - 1 -
                // 1 = 5, and row 3 from itself. Likewise column 1 comes from column 4.
                eud.At(x, y) = img.At(x, r.top + r.bottom - 1 - y);
                elr.At(x, y) = img.At(r.left + r.right - 1 - x, y);
            }
        EXPECT_EQ(Pixels(ud), eud) << bpp;
        EXPECT_EQ(Pixels(lr), elr) << bpp;
        const std::u16string outside =
            u"転送元がビットマップ外の領域を含んでいます。正しい範囲に収まるように転送元を指定してください";
        // Each rect crosses one edge: left, right, bottom, then top. Flips raise an error here,
        // where blur and gamma clip.
        for (tNYXRect bad : {tNYXRect{-1, 0, 3, 3}, tNYXRect{0, 0, 7, 3}, tNYXRect{0, 0, 3, 8}, tNYXRect{0, -1, 3, 3}}) {
            EXPECT_EQ(ErrorOf([&] { ud.FlipUD(bad); }), outside);
            EXPECT_EQ(ErrorOf([&] { ud.FlipLR(bad); }), outside);
        }
    }
}

TEST_F(BitmapFilter, GreyScaleAndAlphaForms) {
    tNYXBaseBitmap g = MakeBitmap(RandomImage(4, 4, 55, true), 8);
    tNYXBaseBitmap shared(g);
    g.DoGrayScale(tNYXRect{0, 0, 4, 4});
    // Grey scale on an 8bpp image succeeds without touching the storage, whereas the alpha
    // conversions below raise an error.
    EXPECT_EQ(g.GetBitmap(), shared.GetBitmap());
    EXPECT_EQ(ErrorOf([&] { g.ConvertAlphaToAddAlpha(); }), u"8bpp 画像に対しては行えない操作を行おうとしました");
    EXPECT_EQ(ErrorOf([&] { g.ConvertAddAlphaToAlpha(); }), u"8bpp 画像に対しては行えない操作を行おうとしました");

    const tImage img = RandomImage(5, 4, 56);
    tNYXBaseBitmap b = MakeBitmap(img);
    b.DoGrayScale(tNYXRect{1, 1, 3, 9});
    tImage grey = Pixels(b);
    for (vex_int y = 0; y < 4; y++)
        for (vex_int x = 0; x < 5; x++) {
            u32 p = grey.At(x, y);
            // No upper test on y is needed: the rect's bottom of 9 lies beyond the four rows.
            bool inside = x >= 1 && x < 3 && y >= 1;
            if (inside) {
                EXPECT_EQ(p >> 24, img.At(x, y) >> 24);
                // Checks only that the three colours are equal, not how they were weighted.
                EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
                EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
            } else {
                EXPECT_EQ(p, img.At(x, y));
            }
        }
    // The conversions cover the whole image, padding excluded.
    auto routines = RoutinesByName();
    for (const char *name : {"NYXConvertAlphaToAdditiveAlpha", "NYXConvertAdditiveAlphaToAlpha"}) {
        tNYXBaseBitmap t = MakeBitmap(img);
        if (std::string(name) == "NYXConvertAlphaToAdditiveAlpha")
            t.ConvertAlphaToAddAlpha();
        else
            t.ConvertAddAlphaToAlpha();
        tImage expect = img;
        // Runs the named routine directly over the image's pixels as the expected result. The cast
        // must match the routine's real signature, and at() throws if the name is not registered.
        reinterpret_cast<void (*)(u32 *, vex_int)>(routines.at(name))(expect.P.data(), (vex_int)expect.P.size());
        EXPECT_EQ(Pixels(t), expect) << name;
    }
}
} // namespace
