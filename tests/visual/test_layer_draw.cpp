// Layer drawing methods on a headless window: faces and their blend methods, the clip, the update each
// method asks for, the errors and their texts, and arguments at the ends of the 32-bit range.
#include "LayerTreeTestSupport.h"
#include "visual/NYXLayerDraw.h"

#include <climits>
#include <functional>

using namespace layertree;

namespace {

std::string RectText(const tNYXRect &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Settle and UpdateText both take the updates waiting in the manager: the first throws the text
// away, the second returns it. A test settles after its preparations, so that UpdateText then
// gives only what the calls under test asked for.
class LayerDraw : public tTreeFixture {
protected:
    // A visible layer of `type` with an image of its size.
    tVEXNI_BaseLayer *Make(tVEXNI_BaseLayer *parent, vex_int l, vex_int t, vex_int w, vex_int h, tNYXLayerType type = ltAlpha)
    {
        tVEXNI_BaseLayer *layer = tTreeFixture::Make("layer", parent, l, t, w, h);
        layer->SetType(type);
        // A binder has no image, and asking it for an image size would raise an error.
        if (layer->HasImage()) layer->SetImageSize(w, h);
        return layer;
    }
    void Settle() { TakeUpdates(); }
    std::string UpdateText() { return TakeUpdates(); }
    // A visible 40 x 30 layer of `type` at (20, 10) whose 60 x 50 image lies at (-10, -6), filled with fill.
    tVEXNI_BaseLayer *Canvas(tNYXLayerType type = ltAlpha, vex_uint32 fill = 0x80102030)
    {
        tVEXNI_BaseLayer *l = Make(Primary, 20, 10, 40, 30, type);
        l->SetImageSize(60, 50);
        l->SetImagePosition(-10, -6);
        // The image has just grown to 60 x 50, and this opens the clip to all of it, so that a
        // test can also draw outside the part the layer shows, which is columns 10 to 50 and rows
        // 6 to 36.
        l->ResetClip();
        l->GetMainImage()->Fill({0, 0, 60, 50}, fill);
        Settle();
        l->SetImageModified(false);
        return l;
    }
    // A source layer with an image of w x h filled by f(x, y).
    tVEXNI_BaseLayer *Source(vex_int w, vex_int h, const std::function<vex_uint32(int, int)> &f)
    {
        tVEXNI_BaseLayer *s = Make(Primary, 0, 0, w, h);
        // Hidden, so that the source takes no part in the picture of the primary layer and its
        // updates do not mix with those of the canvas.
        s->SetVisible(false);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) s->GetMainImage()->SetPoint(x, y, f(x, y));
        Settle();
        return s;
    }
    // x and y count in the image, not in the layer: the top left pixel of a canvas layer is the
    // image pixel (10, 6).
    static vex_uint32 At(tVEXNI_BaseLayer *l, int x, int y) { return l->GetMainImage()->GetPoint(x, y); }
};

// ---- fills -------------------------------------------------------------------------------------

TEST_F(LayerDraw, FillAndColorRectFollowTheFace)
{
    tVEXNI_BaseLayer *l = Canvas(ltOpaque);
    // The whole word without HoldAlpha; the colour alone with it.
    l->FillRect({0, 0, 2, 2}, 0x80123456);
    EXPECT_EQ(At(l, 1, 1), 0x80123456u);
    l->SetHoldAlpha(true);
    l->FillRect({0, 0, 2, 2}, 0x00654321);
    EXPECT_EQ(At(l, 1, 1), 0x80654321u);
    EXPECT_TRUE(l->GetImageModified());

    // A negative opacity takes that much opacity away.
    tVEXNI_BaseLayer *a = Canvas(ltAlpha, 0xC0000000);
    // The expected pixel comes from the bitmap's own RemoveConstOpacity, so the test needs no
    // rounding rule of its own. The comparison with C0 further down makes sure that the alpha
    // really fell.
    tNYXBaseBitmap lowered(1, 1, 32);
    lowered.Fill({0, 0, 1, 1}, 0xC0000000);
    lowered.RemoveConstOpacity({0, 0, 1, 1}, 64);
    a->ColorRect({0, 0, 1, 1}, 0xFFFFFF, -64);
    EXPECT_EQ(At(a, 0, 0), lowered.GetPoint(0, 0));
    EXPECT_LT(At(a, 0, 0) >> 24, 0xC0u);
    a->ColorRect({0, 0, 1, 1}, 0xFFFFFF, 0);
    EXPECT_EQ(At(a, 0, 0), lowered.GetPoint(0, 0));
    // The lowest opacity removes the whole alpha.
    a->ColorRect({0, 0, 1, 1}, 0xFFFFFF, INT_MIN);
    // INT_MIN has no positive counterpart in 32 bits, so a plain negation would overflow; the
    // alpha must come out as 0 all the same.
    EXPECT_EQ(At(a, 0, 0) >> 24, 0u);

    a->SetFace(dfMask);
    // On dfMask the low byte of the colour is stored as the alpha, and the opacity has no say, be
    // it 0, full or negative.
    for (vex_int opacity : {0, 255, -100}) {
        a->ColorRect({1, 1, 2, 2}, 0x12, opacity);
        EXPECT_EQ(At(a, 1, 1) >> 24, 0x12u);
    }

    tVEXNI_BaseLayer *add = Canvas(ltAddAlpha);
    EXPECT_EQ(ErrorOf([&] { add->ColorRect({0, 0, 1, 1}, 0, -1); }), "負の不透明度はこの face では指定できません");
    EXPECT_EQ(ErrorOf([&] { add->DrawText(0, 0, u"a", 0, -1, true, 0, 0, 0, 0, 0); }),
              "負の不透明度はこの face では指定できません");
}

TEST_F(LayerDraw, ProvinceFillsMakeAndDeleteTheProvinceImage)
{
    tVEXNI_BaseLayer *l = Canvas();
    l->SetFace(dfProvince);
    l->FillRect({0, 0, 60, 50}, 0); // nothing to delete, nothing made
    EXPECT_EQ(l->GetProvinceImage(), nullptr);
    // Only the low byte of the colour is stored, so 307 becomes 07. The first fill with a value
    // other than 0 is what makes the image.
    l->FillRect({2, 2, 4, 4}, 0x307);
    ASSERT_NE(l->GetProvinceImage(), nullptr);
    EXPECT_EQ(l->GetProvinceImage()->GetPoint(3, 3), 7u);
    // A fill with 0 over part of the image clears those pixels and keeps the image; only the fill
    // over the whole of it below deletes it.
    l->ColorRect({3, 3, 4, 4}, 0, 255);
    EXPECT_EQ(l->GetProvinceImage()->GetPoint(3, 3), 0u);
    EXPECT_EQ(l->GetProvinceImage()->GetPoint(2, 2), 7u);
    l->SetImageModified(false);
    l->FillRect({-5, -5, 100, 100}, 0); // clipped to the whole image: deleted
    EXPECT_EQ(l->GetProvinceImage(), nullptr);
    EXPECT_TRUE(l->GetImageModified());
}

// ---- clip --------------------------------------------------------------------------------------

TEST_F(LayerDraw, ClipStaysInsideTheImageForEveryArgument)
{
    tVEXNI_BaseLayer *l = Canvas();
    struct tCase {
        vex_int L, T, W, H;
        const char *Clip;
    };
    const tCase cases[] = {
        {-10, -10, 20, 20, "0,0,10,10"},
        {500, 0, 10, 10, "500,0,500,10"},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, "2147483647,2147483647,2147483647,2147483647"},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, "0,0,0,0"},
        {-5, 3, INT_MAX, 2, "0,3,60,5"},
        {10, 10, -20, 5, "10,10,10,15"},
    };
    // The right edge is left plus width, cut to the image but never put before the left edge. From
    // -10, a width of 20 ends at 10. From 500 it is raised to 500, an empty clip. From 10, a width
    // of -20 gives -10, raised to 10. INT_MIN plus INT_MAX is -1, which becomes 0.
    for (const tCase &c : cases) {
        l->SetClip(c.L, c.T, c.W, c.H);
        EXPECT_EQ(RectText(l->GetClipRect()), c.Clip) << c.L << "," << c.T << "," << c.W << "," << c.H;
    }
    // An empty clip changes nothing and asks for nothing.
    l->SetClip(500, 0, 10, 10);
    l->FillRect({0, 0, 60, 50}, 0xFFFFFFFF);
    l->CopyRect(0, 0, l, {0, 0, 60, 50});
    l->StretchCopy({0, 0, 60, 50}, l, {0, 0, 10, 10});
    EXPECT_EQ(At(l, 5, 5), 0x80102030u);
    EXPECT_FALSE(l->GetImageModified());
    EXPECT_EQ(UpdateText(), "");
    // Each setter works on the clip the one before left. Left 2 and width 5 end at 7; top -3 is
    // raised to 0, and height 100 is cut to the 50 rows of the image.
    l->SetClipLeft(2);
    l->SetClipWidth(5);
    l->SetClipTop(-3);
    l->SetClipHeight(100);
    EXPECT_EQ(RectText(l->GetClipRect()), "2,0,7,50");
}

// ---- updates -----------------------------------------------------------------------------------

TEST_F(LayerDraw, EachMethodUpdatesItsChangedRectangleMovedByTheImagePosition)
{
    // The layer lies at (20, 10) of the primary layer, its image at (-10, -6) of the layer: an image
    // rectangle (l, t, r, b) reaches the manager as (l + 10, t + 4, r + 10, b + 4), cut to the layer.
    struct tCase {
        const char *Name;
        std::function<void(tVEXNI_BaseLayer *, tVEXNI_BaseLayer *)> Draw;
        const char *Update;
    };
    const tNYXAffineMatrix shift{1, 0, 0, 1, 20, 12};
    // The layer takes up 20 to 60 by 10 to 40 of the primary. The colour rectangle from -30 to 14
    // is cut to 0 by the image, moved to 10 to 24, and cut to 20 by the layer. The stretch given
    // from 30 back to 14 covers 14 to 30 and arrives as 24 to 40.
    const tCase cases[] = {
        {"fill", [](auto l, auto) { l->FillRect({12, 8, 20, 18}, 0xFF00FF00); }, "22,12,30,22"},
        {"color", [](auto l, auto) { l->ColorRect({-30, 10, 14, 12}, 0xFF, 100); }, "20,14,24,16"},
        {"copy left of the clip", [](auto l, auto s) { l->SetClip(13, 0, 60, 50), l->CopyRect(10, 12, s, {0, 0, 8, 4}); },
         "23,16,28,20"},
        {"pile", [](auto l, auto s) { l->PileRect(30, 10, s, {0, 0, 8, 4}, 255); }, "40,14,48,18"},
        {"operate", [](auto l, auto s) { l->OperateRect(11, 13, s, {2, 1, 6, 3}, omAdditive, 200); }, "21,17,25,19"},
        {"stretch reversed", [](auto l, auto s) { l->StretchCopy({30, 20, 14, 12}, s, {0, 0, 8, 4}); }, "24,16,40,24"},
        {"affine", [&](auto l, auto s) { l->AffineCopy(shift, s, {0, 0, 8, 4}); }, "30,16,38,20"},
        {"blur", [](auto l, auto) { l->SetClip(12, 8, 4, 4), l->DoBoxBlur(1, 1); }, "22,12,26,16"},
        {"flip", [](auto l, auto) { l->FlipLR(); }, "20,10,60,40"},
        {"text", [](auto l, auto) { l->DrawText(12, 8, u"", 0xFFFFFF, 255, true, 0, 0, 0, 0, 0); }, ""},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Name);
        tVEXNI_BaseLayer *s = Source(8, 4, [](int x, int y) { return 0xFF000000u | x << 16 | y; });
        tVEXNI_BaseLayer *l = Canvas();
        l->GetMainImage()->Fill({0, 0, 60, 50}, 0x80102030);
        l->FillRect({13, 9, 14, 10}, 0xFFFFFFFF); // something for the blur to change
        Settle();
        c.Draw(l, s);
        EXPECT_EQ(UpdateText(), c.Update);
        Settle();
    }
}

TEST_F(LayerDraw, CopyClippingTakesTheSourceFromFurtherRight)
{
    tVEXNI_BaseLayer *s = Source(8, 2, [](int x, int y) { return 0xFF000000u | x << 8 | y; });
    tVEXNI_BaseLayer *l = Canvas(ltOpaque);
    l->SetClip(4, 0, 10, 10);
    // The clip starts 3 columns into the destination, so the first 3 source columns are skipped.
    // Each source pixel holds its own x and y: column 4 must show x = 3, and column 8 shows x = 7,
    // where the source ends.
    l->CopyRect(1, 0, s, {0, 0, 8, 2});
    EXPECT_EQ(At(l, 3, 0), 0x80102030u);
    EXPECT_EQ(At(l, 4, 1), 0xFF000301u);
    EXPECT_EQ(At(l, 8, 0), 0xFF000700u);
    EXPECT_EQ(At(l, 9, 0), 0x80102030u);

    // Far ends of the 32-bit range clip without overflow.
    l->ResetClip();
    l->CopyRect(INT_MIN, INT_MIN, s, {INT_MAX - 1, INT_MAX - 1, INT_MIN, INT_MIN});
    l->CopyRect(INT_MAX, INT_MAX, s, {INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    // Source column 0 lies 2147483648 to the right of the rectangle's left edge, so it would land
    // at 2147483548, far outside the image.
    l->CopyRect(-100, 0, s, {INT_MIN, 0, 8, 2});
    EXPECT_EQ(At(l, 0, 0), 0x80102030u);
    l->StretchCopy({INT_MAX, INT_MAX, INT_MIN, INT_MIN}, s, {0, 0, 8, 2});
    l->OperateRect(INT_MIN, 0, s, {INT_MAX, 0, INT_MIN, 2}, omAlpha, 255);
}

// ---- the operation table -----------------------------------------------------------------------

TEST_F(LayerDraw, OperateRectTakesTheMethodOfTheModeOnTheFace)
{
    // The blend method of each mode on dfAlpha, dfOpaque, dfAddAlpha and on dfMask / dfProvince; -1: none.
    struct tRow {
        vex_int Mode;
        vex_int Alpha, Opaque, AddAlpha, Other;
    };
    const tRow rows[] = {
        {0, -1, -1, -1, -1},
        {omOpaque, bmCopyOnAlpha, bmCopy, bmCopyOnAddAlpha, -1},
        {omAlpha, bmAlphaOnAlpha, bmAlpha, bmAlphaOnAddAlpha, -1},
        {omAdditive, bmAdd, bmAdd, bmAdd, bmAdd},
        {omSubtractive, bmSub, bmSub, bmSub, bmSub},
        {omMultiplicative, bmMul, bmMul, bmMul, bmMul},
        {6, -1, -1, -1, -1},
        {7, -1, -1, -1, -1},
        {omDodge, bmDodge, bmDodge, bmDodge, bmDodge},
        {omDarken, bmDarken, bmDarken, bmDarken, bmDarken},
        {omLighten, bmLighten, bmLighten, bmLighten, bmLighten},
        {omScreen, bmScreen, bmScreen, bmScreen, bmScreen},
        {omAddAlpha, bmAddAlphaOnAlpha, bmAddAlpha, bmAddAlphaOnAddAlpha, -1},
        {omPsNormal, bmPsNormal, bmPsNormal, bmPsNormal, bmPsNormal},
        {omPsOverlay, bmPsOverlay, bmPsOverlay, bmPsOverlay, bmPsOverlay},
        {omPsExclusion, bmPsExclusion, bmPsExclusion, bmPsExclusion, bmPsExclusion},
        {29, -1, -1, -1, -1},
        {omAuto, bmAlphaOnAlpha, bmAlpha, bmAlphaOnAddAlpha, -1}, // the source is ltAlpha
        {-1, -1, -1, -1, -1},
    };
    // The modes from omPsNormal to omPsExclusion and their blend methods run in step, each method
    // 3 above its mode. A value inserted into one enumeration alone would break this.
    for (vex_int m = omPsNormal; m <= omPsExclusion; m++) {
        tNYXBBBltMethod method;
        ASSERT_TRUE(NYXGetBltMethodForOperation(tNYXBlendOperationMode(m), dfMask, method));
        EXPECT_EQ(method, m + 3);
    }
    const tNYXDrawFace faces[] = {dfAlpha, dfOpaque, dfAddAlpha, dfMask, dfProvince};
    // The unsigned product wraps, which gives the first row the alphas 80, 00, 80 and 01 in
    // hexadecimal, and the second row one more each.
    tVEXNI_BaseLayer *s = Source(4, 2, [](int x, int y) { return 0x80402010u * (x + 1) + y * 0x01030507u; });
    for (const tRow &row : rows)
        for (tNYXDrawFace face : faces) {
            SCOPED_TRACE(testing::Message() << "mode " << row.Mode << " face " << face);
            const vex_int want = face == dfAlpha    ? row.Alpha
                                 : face == dfOpaque ? row.Opaque
                                 : face == dfAddAlpha ? row.AddAlpha
                                                      : row.Other;
            tVEXNI_BaseLayer *l = Canvas(ltAlpha, 0x90A0B0C0);
            l->SetFace(face);
            auto operate = [&] { l->OperateRect(1, 1, s, {0, 0, 4, 2}, tNYXBlendOperationMode(row.Mode), 200); };
            if (want < 0) {
                EXPECT_EQ(ErrorOf(operate), "operateRect ではこの face に描画できません");
                // Outside the clip nothing is checked.
                EXPECT_EQ(ErrorOf([&] { l->OperateRect(100, 1, s, {0, 0, 4, 2}, tNYXBlendOperationMode(row.Mode), 200); }), "");
                continue;
            }
            operate();
            // The expected image is made by the bitmap's Blt with the method from the table, at
            // the same place and opacity, so the test checks the choice of method and not the
            // blending itself.
            tNYXBaseBitmap expected(60, 50, 32);
            expected.Fill({0, 0, 60, 50}, 0x90A0B0C0);
            expected.Blt(1, 1, s->GetMainImage(), {0, 0, 4, 2}, tNYXBBBltMethod(want), 200, false);
            // The 6 by 4 pixels compared are the 4 by 2 drawn at (1, 1) and a border of one pixel,
            // which must be unchanged.
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 6; x++) ASSERT_EQ(At(l, x, y), expected.GetPoint(x, y)) << x << "," << y;
        }
}

// ---- errors ------------------------------------------------------------------------------------

TEST_F(LayerDraw, ErrorsNameTheOperationAndComeInOrder)
{
    tVEXNI_BaseLayer *s = Source(4, 4, [](int, int) { return 0xFFFFFFFFu; });
    tVEXNI_BaseLayer *add = Canvas(ltAddAlpha);
    const tNYXAffineMatrix m{1, 0, 0, 1, 0, 0};
    struct tCase {
        const char *Name;
        std::function<void()> Draw;
    };
    // Two of these calls could draw nothing, the pile at (1000, 1000) and the stretch onto
    // 0,0,0,0, and they still fail: the face is checked before the rectangles. StretchCopy on
    // dfMask below goes the other way round and raises nothing outside the clip.
    const tCase addalpha[] = {
        {"pileRect", [&] { add->PileRect(1000, 1000, s, {0, 0, 4, 4}, 255); }},
        {"blendRect", [&] { add->BlendRect(0, 0, s, {0, 0, 4, 4}, 255); }},
        {"stretchPile", [&] { add->StretchPile({0, 0, 0, 0}, s, {0, 0, 4, 4}, 255); }},
        {"stretchBlend", [&] { add->StretchBlend({0, 0, 4, 4}, s, {0, 0, 4, 4}, 255); }},
        {"affinePile", [&] { add->AffinePile(m, s, {0, 0, 4, 4}, 255); }},
        {"affineBlend", [&] { add->AffineBlend(m, s, {0, 0, 4, 4}, 255); }},
    };
    for (const tCase &c : addalpha) EXPECT_EQ(ErrorOf(c.Draw), std::string(c.Name) + " ではこの face に描画できません");

    tVEXNI_BaseLayer *mask = Canvas();
    mask->SetFace(dfMask);
    EXPECT_EQ(ErrorOf([&] { mask->StretchCopy({0, 0, 4, 4}, s, {0, 0, 4, 4}); }), "stretchCopy ではこの face に描画できません");
    EXPECT_EQ(ErrorOf([&] { mask->StretchCopy({100, 100, 104, 104}, s, {0, 0, 4, 4}); }), ""); // outside the clip
    EXPECT_EQ(ErrorOf([&] { mask->AffineCopy(m, s, {0, 0, 4, 4}); }), "affineCopy ではこの face に描画できません");
    EXPECT_EQ(ErrorOf([&] { mask->DrawText(0, 0, u"x", 0, 255, true, 0, 0, 0, 0, 0); }), "drawText ではこの face に描画できません");
    EXPECT_EQ(ErrorOf([&] { mask->OperateAffine(m, s, {0, 0, 4, 4}, omAlpha, 255); }),
              "operateAffine ではこの face に描画できません");
    EXPECT_EQ(ErrorOf([&] { mask->OperateStretch({0, 0, 4, 4}, s, {0, 0, 4, 4}, omOpaque, 255); }),
              "operateStretch ではこの face に描画できません");

    // This layer's image is checked before the source's.
    tVEXNI_BaseLayer *binder = Make(Primary, 0, 0, 10, 10, ltBinder);
    tVEXNI_BaseLayer *noimage = Make(Primary, 0, 0, 10, 10, ltBinder);
    const std::string nolayer = "この type のレイヤでは描画や画像読み込みや画像サイズ/位置の変更/取得はできません";
    EXPECT_EQ(ErrorOf([&] { binder->CopyRect(0, 0, noimage, {0, 0, 4, 4}); }), nolayer);
    EXPECT_EQ(ErrorOf([&] { binder->SetClip(0, 0, 1, 1); }), nolayer);
    tVEXNI_BaseLayer *l = Canvas();
    EXPECT_EQ(ErrorOf([&] { l->CopyRect(0, 0, noimage, {0, 0, 4, 4}); }), "転送元レイヤは画像を持っていません");
    EXPECT_EQ(ErrorOf([&] { l->PiledCopy(0, 0, noimage, {0, 0, 4, 4}); }), "転送元レイヤは画像を持っていません");
    // PiledCopy raises the source's cache count while it works. After a failure the count must be
    // 0 again, or the source would keep its cache enabled.
    EXPECT_EQ(noimage->GetCacheEnableCount(), 0);
}

// ---- text, piled copy, cache -------------------------------------------------------------------

TEST_F(LayerDraw, EmptyTextSetsNothingAndTextUpdatesItsRegion)
{
    tVEXNI_BaseLayer *l = Canvas(ltAlpha, 0);
    l->DrawText(12, 8, u"", 0xFFFFFF, 255, true, 0, 0, 0, 0, 0);
    EXPECT_FALSE(l->GetImageModified());
    EXPECT_EQ(UpdateText(), "");
    l->DrawText(12, 8, u"Wy", 0xFFFFFF, 255, true, 0, 0, 0, 0, 0);
    EXPECT_TRUE(l->GetImageModified());
    // Every updated pixel lies at the text position moved into the primary layer (>= 22, 12).
    bool inside = !Manager()->GetUpdateRegion().IsEmpty();
    // inside starts out false for an empty region, so a text that asked for no update fails
    // instead of passing with nothing to check.
    Manager()->GetUpdateRegion().ForEach([&](const tNYXRect &r) { inside = inside && r.left >= 22 && r.top >= 12; });
    EXPECT_TRUE(inside) << TakeUpdates();
}

// Text at the ends of the coordinate range: the pen and the shadow offsets walk past them, off the
// image, and nothing wraps round onto it.
TEST_F(LayerDraw, TextAtTheEndsOfTheCoordinateRangeDrawsNothing)
{
    tVEXNI_BaseLayer *l = Canvas(ltAlpha, 0);
    const vex_int last = 0x7FFFFFFF, first = -0x7FFFFFFF - 1;
    // Six letters from 3 columns before the end push the pen past the largest coordinate. In the
    // next two calls the shadow offset is added to a position at the same end of the range.
    l->DrawText(last - 3, 8, u"WyWyWy", 0xFFFFFF, 255, true, 0, 0, 0, 0, 0);
    l->DrawText(first, 8, u"WyWyWy", 0xFFFFFF, 255, true, 255, 0xFFFFFF, 0, first, first);
    l->DrawText(last, last, u"W", 0xFFFFFF, 255, true, 255, 0xFFFFFF, 0, last, last);
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 60; x++) ASSERT_EQ(At(l, x, y), 0u) << x << "," << y;
}

TEST_F(LayerDraw, PiledCopyCopiesTheComposedSourceAndGivesItsCacheCountBack)
{
    tVEXNI_BaseLayer *s = Source(8, 8, [](int, int) { return 0xFF0000FFu; });
    tVEXNI_BaseLayer *child = Make(s, 2, 2, 4, 4, ltOpaque);
    child->GetMainImage()->Fill({0, 0, 4, 4}, 0xFFFF0000);
    tVEXNI_BaseLayer *l = Canvas(ltOpaque);
    // The point (13, 9) is (3, 3) in the source, inside the child that covers 2 to 6, while (11,
    // 7) is (1, 1) and shows the source's own blue. The source is hidden and is composed with its
    // child all the same.
    l->PiledCopy(10, 6, s, {0, 0, 8, 8});
    EXPECT_EQ(At(l, 11, 7), 0xFF0000FFu);
    EXPECT_EQ(At(l, 13, 9) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(s->GetCacheEnableCount(), 0);
    EXPECT_EQ(UpdateText(), "20,10,28,18");
}

// A cached layer narrowed to no width and widened again: the cache keeps what it can of its picture,
// and a picture with no columns has no rows to keep.
TEST_F(LayerDraw, TheCacheFollowsTheLayerThroughNoWidth)
{
    tVEXNI_BaseLayer *l = Canvas();
    l->SetCached(true);
    for (vex_int w : {0, 24, 0})
    {
        l->SetWidth(w);
        ASSERT_NE(l->GetCacheBitmap(), nullptr);
        // Width times 1000 plus height puts both sizes in one number: a width of 24 gives 24030,
        // and 0 gives 30, as the height stays.
        EXPECT_EQ(l->GetCacheBitmap()->GetWidth() * 1000 + l->GetCacheBitmap()->GetHeight(), vex_uint(w) * 1000 + 30) << w;
    }
}

TEST_F(LayerDraw, TheCacheHasTheLayersSizeAndIsWhollyDirtyWhenMade)
{
    tVEXNI_BaseLayer *l = Canvas();
    l->SetCached(true);
    l->SetCached(true);
    // SetCached is a switch and not a counter: the second call leaves the count at 1, so one
    // SetCached(false) is enough to bring it to 0.
    EXPECT_EQ(l->GetCacheEnableCount(), 1);
    ASSERT_NE(l->GetCacheBitmap(), nullptr);
    EXPECT_EQ(l->GetCacheBitmap()->GetWidth() * 1000 + l->GetCacheBitmap()->GetHeight(), 40030u);
    tNYXComplexRect dirty = l->GetCacheDirtyRegion();
    // A new cache is dirty as one rectangle of the layer's 40 x 30, not of the image's 60 x 50.
    EXPECT_EQ(dirty.GetCount(), 1u);
    EXPECT_EQ(RectText(dirty.GetExtent()), "0,0,40,30");
    l->SetSize(50, 20);
    EXPECT_EQ(l->GetCacheBitmap()->GetWidth() * 1000 + l->GetCacheBitmap()->GetHeight(), 50020u);
    l->SetCached(false);
    EXPECT_EQ(l->GetCacheEnableCount(), 0);
    // Kept until a compact event of level 10 or more.
    EXPECT_NE(l->GetCacheBitmap(), nullptr);
    l->OnCompact(5);
    EXPECT_NE(l->GetCacheBitmap(), nullptr);
    l->OnCompact(10);
    EXPECT_EQ(l->GetCacheBitmap(), nullptr);
}

} // namespace
