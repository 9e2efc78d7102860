// Layer updates up the tree, cache dirty regions, draw regions, cover rectangles, the blend of one layer
// type onto another and the drawing of a layer's own image.
#include "LayerCompositeTestSupport.h"
#include "visual/NYXTempBitmaps.h"

#include <cstring>
#include <random>
#include <stdexcept>

using namespace layercomposite;

namespace {

class LayerUpdate : public tLayerTreeFixture {
protected:
    // The covers are marked stale before the refresh, so the recalculation does not depend on
    // whether the layer changes made by a test marked them. The test of type and cache changes
    // calls RefreshExcludeRects alone, because there the marking itself is checked.
    void RefreshCovers()
    {
        Manager()->SetExcludeRectsStale();
        Manager()->RefreshExcludeRects();
    }
    std::size_t ImageChangedCalls() { return Device()->CountCalls("OnLayerManagerImageChanged"); }
};

TEST_F(LayerUpdate, AnUpdateOutsideTheLayerDoesNothing)
{
    tVEXNI_BaseLayer *c = Make(Primary, 10, 10, 32, 32);
    c->SetCached(true);
    Settle();
    ASSERT_TRUE(c->GetCacheDirtyRegion().IsEmpty());
    // Starts right of the 32 pixel wide layer: clipping gives left 40 and right 32, so nothing
    // remains.
    c->Update(tNYXRect{40, 0, 60, 10});
    // Left and right are both 5. It lies inside the layer but has no width, so it counts as empty
    // too.
    c->Update(tNYXRect{5, 5, 5, 20});
    EXPECT_TRUE(c->GetCacheDirtyRegion().IsEmpty());
    EXPECT_EQ(UpdateText(), "");
    EXPECT_EQ(ImageChangedCalls(), 0u);
}

TEST_F(LayerUpdate, AnUpdateIsClippedMovedUpAndReachesTheDevice)
{
    tVEXNI_BaseLayer *a = Make(Primary, 10, 20, 50, 50);
    tVEXNI_BaseLayer *b = Make(a, 5, 5, 30, 30);
    Settle();
    // Traced upwards: clipped to the 30x30 layer it is 0,20,5,30; moved by b's place it is
    // 5,25,10,35 in a, which fits; moved by a's place it is 15,45,20,55 on the primary layer.
    b->Update(tNYXRect{-10, 20, 5, 40});
    EXPECT_EQ(UpdateText(), "15,45,20,55");
    EXPECT_EQ(ImageChangedCalls(), 1u);
}

TEST_F(LayerUpdate, AHiddenAncestorKeepsTheUpdateOffTheScreenButCachesAreMarked)
{
    Primary->SetCached(true);
    tVEXNI_BaseLayer *a = Make(Primary, 10, 10, 80, 80);
    a->SetCached(true);
    tVEXNI_BaseLayer *b = Make(a, 10, 10, 50, 50);
    b->SetCached(true);
    tVEXNI_BaseLayer *d = Make(b, 5, 5, 20, 20);
    b->SetVisible(false);
    Settle();
    // The hidden b takes no part in the composition of the tree, so its own cache is completed
    // separately before the three regions are expected empty.
    b->Complete();
    ASSERT_TRUE(Primary->GetCacheDirtyRegion().IsEmpty());
    ASSERT_TRUE(a->GetCacheDirtyRegion().IsEmpty());
    ASSERT_TRUE(b->GetCacheDirtyRegion().IsEmpty());

    // The cache of b is marked at 6,6 (d lies at 5,5), that of a at 16,16 and that of the primary
    // layer at 26,26. The marks must pass through the hidden b, or these caches would show old
    // pixels once b is visible again.
    d->Update(tNYXRect{1, 1, 3, 3});
    EXPECT_EQ(RegionText(b->GetCacheDirtyRegion()), "6,6,8,8");
    EXPECT_EQ(RegionText(a->GetCacheDirtyRegion()), "16,16,18,18");
    EXPECT_EQ(RegionText(Primary->GetCacheDirtyRegion()), "26,26,28,28");
    EXPECT_EQ(UpdateText(), "");
    EXPECT_EQ(ImageChangedCalls(), 0u);

    // An update of the hidden layer itself marks only its own cache.
    Settle();
    // The previous update marked all three caches without giving the screen anything to redraw, so
    // each cache is completed by hand to start the second half with empty regions.
    b->Complete();
    Primary->Complete();
    a->Complete();
    b->Update(tNYXRect{0, 0, 2, 2});
    EXPECT_EQ(RegionText(b->GetCacheDirtyRegion()), "0,0,2,2");
    EXPECT_TRUE(a->GetCacheDirtyRegion().IsEmpty());
    EXPECT_TRUE(Primary->GetCacheDirtyRegion().IsEmpty());
}

TEST_F(LayerUpdate, SixtyOneSmallUpdatesCollapseTheCacheDirtyRegion)
{
    tVEXNI_BaseLayer *c = Make(Primary, 0, 0, 150, 10);
    c->SetCached(true);
    Settle();
    // Each rectangle is one pixel wide with a one pixel gap after it (0-1, 2-3, up to 118-119), so
    // no two touch and the region has to keep 60 separate entries.
    for (vex_int i = 0; i < 60; i++) c->Update(tNYXRect{2 * i, 0, 2 * i + 1, 1});
    EXPECT_EQ(c->GetCacheDirtyRegion().GetCount(), 60u);
    // The 61st rectangle passes the limit and the region becomes its bounding box: from 0 on the
    // left to 121 on the right, gaps included. More is redrawn than was changed, but nothing is
    // lost.
    c->Update(tNYXRect{120, 0, 121, 1});
    EXPECT_EQ(RegionText(c->GetCacheDirtyRegion()), "0,0,121,1");
}

TEST_F(LayerUpdate, ATemporaryUpdateMarksNoCache)
{
    tVEXNI_BaseLayer *a = Make(Primary, 10, 10, 60, 60);
    a->SetCached(true);
    tVEXNI_BaseLayer *b = Make(a, 0, 0, 30, 30);
    b->SetCached(true);
    Settle();
    // The second argument makes the update temporary: it still travels up to the device, moved by
    // a's 10,10, but neither b nor a marks its cache on the way. The region below goes the same
    // way and arrives as 20,20,22,22.
    b->Update(tNYXRect{0, 0, 5, 5}, true);
    tNYXComplexRect region;
    region.Or(tNYXRect{10, 10, 12, 12});
    b->UpdateByRegion(region, true);
    EXPECT_TRUE(b->GetCacheDirtyRegion().IsEmpty());
    EXPECT_TRUE(a->GetCacheDirtyRegion().IsEmpty());
    EXPECT_EQ(UpdateText(), "10,10,15,15 20,20,22,22");
}

TEST_F(LayerUpdate, UpdateByRegionClipsTheRegionInPlace)
{
    tVEXNI_BaseLayer *c = Make(Primary, 100, 100, 40, 10);
    Settle();
    tNYXComplexRect region;
    region.Or(tNYXRect{-5, -5, 5, 5});
    region.Or(tNYXRect{30, 5, 60, 8});
    // The caller's region is changed: after the call it holds the parts clipped to 40x10, still in
    // the layer's own coordinates. A caller that needs the unclipped region afterwards has to keep
    // a copy.
    c->UpdateByRegion(region);
    EXPECT_EQ(RegionText(region), "0,0,5,5 30,5,40,8");
    EXPECT_EQ(UpdateText(), "100,100,105,105 130,105,140,108");
}

TEST_F(LayerUpdate, UpdateAtParentAndUpdateChildren)
{
    tVEXNI_BaseLayer *a = Make(Primary, 10, 10, 60, 60);
    a->SetCached(true);
    tVEXNI_BaseLayer *b = Make(a, 30, 30, 30, 30);
    b->SetCached(true);
    tVEXNI_BaseLayer *outside = Make(a, 50, 50, 30, 30);  // partly outside a
    Settle();
    // The area of b is marked from the parent upwards, so the cache of a gets b's rectangle while
    // b's own cache stays untouched. Moved by a's 10,10 it becomes 40,40,70,70 on the primary
    // layer.
    b->UpdateAtParent();
    EXPECT_TRUE(b->GetCacheDirtyRegion().IsEmpty());
    EXPECT_EQ(RegionText(a->GetCacheDirtyRegion()), "30,30,60,60");
    EXPECT_EQ(UpdateText(), "40,40,70,70");
    Settle();
    // The layer reaches to 80,80 in a, which is only 60x60, so the part marked is cut to
    // 50,50,60,60.
    outside->UpdateAtParent();
    EXPECT_EQ(RegionText(a->GetCacheDirtyRegion()), "50,50,60,60");
    Settle();
    // This time the children's own caches are marked. The clipped area of the other child,
    // 60,60,70,70 on the primary layer, lies inside b's 40,40,70,70, so the update text shows a
    // single rectangle.
    a->UpdateChildren();
    EXPECT_EQ(RegionText(b->GetCacheDirtyRegion()), "0,0,30,30");
    EXPECT_EQ(UpdateText(), "40,40,70,70");
}

// ---------------------------------------------------------------------------------------------------------
// Draw regions

TEST_F(LayerUpdate, ChildrenOverlapsMakeTheCompositeRegionExactUpToThirty)
{
    tVEXNI_BaseLayer *p = Make(Primary, 0, 0, 150, 110);
    // Ten columns and three rows at a pitch of 15 leave 5 pixels between the 10x10 children, so
    // none merge. The composite region has 30 rectangles of 100 pixels, and 16500 - 3000 = 13500
    // pixels stay direct.
    for (vex_int i = 0; i < 30; i++) Make(p, (i % 10) * 15, (i / 10) * 15, 10, 10);
    p->ComputeDrawRegions();
    EXPECT_EQ(p->GetCompositeRegion().GetCount(), 30u);
    EXPECT_EQ(RegionArea(p->GetDirectRegion()), 150 * 110 - 30 * 100);

    // Clipped to its parent this child is 140,100,150,110. Together with the first one at 0,0 the
    // bounding box is the whole parent, so collapsing leaves no direct region.
    Make(p, 140, 100, 20, 20);  // the 31st, sticking out
    p->SetDrawRegionsStale();
    p->ComputeDrawRegions();
    EXPECT_EQ(RegionText(p->GetCompositeRegion()), "0,0,150,110");
    EXPECT_TRUE(p->GetDirectRegion().IsEmpty());
}

TEST_F(LayerUpdate, ABinderDrawsWhatOneChildAloneCoversDirectly)
{
    tVEXNI_BaseLayer *b = Make(Primary, 0, 0, 100, 100, ltBinder);
    Make(b, 0, 0, 60, 60, ltBinder);
    Make(b, 40, 40, 60, 60, ltBinder);
    b->ComputeDrawRegions();
    tNYXComplexRect expected;
    expected.Or(tNYXRect{0, 0, 60, 60});
    expected.Or(tNYXRect{40, 40, 100, 100});
    // Both squares together cover 3600 + 3600 - 400 = 6800 pixels. Their 20x20 overlap needs
    // blending and is taken out, which leaves 6400 direct pixels. The other 3600 are composite:
    // the overlap and the 3200 pixels covered by no child.
    expected.Sub(tNYXRect{40, 40, 60, 60});
    EXPECT_EQ(RegionArea(b->GetDirectRegion()), RegionArea(expected));
    // Equal areas and an empty difference together prove that the regions are equal, however each
    // is split into rectangles.
    tNYXComplexRect diff(b->GetDirectRegion());
    diff.Sub(expected);
    EXPECT_TRUE(diff.IsEmpty());
    EXPECT_EQ(RegionArea(b->GetCompositeRegion()), 100 * 100 - RegionArea(expected));

    // A child of another type takes its area out of the direct region.
    Make(b, 0, 0, 10, 10, ltAlpha);
    b->SetDrawRegionsStale();
    b->ComputeDrawRegions();
    EXPECT_EQ(RegionArea(b->GetDirectRegion()), RegionArea(expected) - 100);
}

TEST_F(LayerUpdate, AnImageLessLayerPassesChildrenThroughOnlyAtFullOpacity)
{
    tVEXNI_BaseLayer *n = Make(Primary, 0, 0, 60, 60, ltAlpha);
    n->SetHasImage(false);
    Make(n, 0, 0, 20, 20, ltAlpha);
    n->ComputeDrawRegions();
    EXPECT_EQ(RegionText(n->GetDirectRegion()), "0,0,20,20");
    // With partial opacity the children have to be put together first and then blended as one
    // picture, so the whole 60x60 area becomes composite. No stale call comes before the next
    // ComputeDrawRegions: the change of opacity alone has to bring the new result.
    n->SetOpacity(128);
    n->ComputeDrawRegions();
    EXPECT_TRUE(n->GetDirectRegion().IsEmpty());
    EXPECT_EQ(RegionText(n->GetCompositeRegion()), "0,0,60,60");
}

// ---------------------------------------------------------------------------------------------------------
// Covers

TEST_F(LayerUpdate, CoversOfChildrenStayInsideTheirParent)
{
    tVEXNI_BaseLayer *back = Make(Primary, 0, 0, 100, 100, ltOpaque);
    tVEXNI_BaseLayer *p = Make(Primary, 10, 10, 50, 50, ltAlpha);
    // Only 30,30,50,50 of this layer lies inside the 50x50 parent. Moved by the parent's 10,10
    // that is 40,40,60,60, the cover expected for the layer behind and for the primary layer. The
    // layer itself has nothing in front and gets an empty rectangle.
    tVEXNI_BaseLayer *c = Make(p, 30, 30, 40, 40, ltOpaque);  // sticks out of p
    RefreshCovers();
    EXPECT_EQ(RectText(c->GetExcludeRect()), "0,0,0,0");
    EXPECT_EQ(RectText(p->GetExcludeRect()), "30,30,50,50");
    EXPECT_EQ(RectText(back->GetExcludeRect()), "40,40,60,60");
    EXPECT_EQ(RectText(Primary->GetExcludeRect()), "40,40,60,60");
}

TEST_F(LayerUpdate, InsideACachedLayerOnlyItsOwnCoversCount)
{
    tVEXNI_BaseLayer *x = Make(Primary, 0, 0, 80, 80, ltOpaque);
    tVEXNI_BaseLayer *l = Make(Primary, 0, 0, 80, 80, ltAlpha);
    tVEXNI_BaseLayer *k = Make(l, 0, 0, 30, 30, ltAlpha);
    Make(l, 0, 0, 20, 20, ltOpaque);
    Make(Primary, 10, 10, 30, 30, ltOpaque);  // in front of everything
    // A cache keeps its picture while layers in front of it change, so pixels hidden only from
    // outside must still be drawn into it. Inside l only the opaque child at 0,0,20,20 counts; x,
    // outside the cache, still sees the front layer.
    l->SetCached(true);
    RefreshCovers();
    EXPECT_EQ(RectText(k->GetExcludeRect()), "0,0,20,20");
    EXPECT_EQ(RectText(l->GetExcludeRect()), "0,0,20,20");
    EXPECT_EQ(RectText(x->GetExcludeRect()), "10,10,40,40");

    l->SetCached(false);
    RefreshCovers();
    // Without the cache the front layer counts again: its 10,10,40,40 and the opaque child's
    // 0,0,20,20 meet in 10,10,20,20.
    EXPECT_EQ(RectText(k->GetExcludeRect()), "10,10,20,20");
    EXPECT_EQ(RectText(l->GetExcludeRect()), "10,10,20,20");
}

TEST_F(LayerUpdate, TypeAndCacheChangesMakeCoversStale)
{
    tVEXNI_BaseLayer *x = Make(Primary, 0, 0, 80, 80, ltOpaque);
    tVEXNI_BaseLayer *l = Make(Primary, 0, 0, 80, 80, ltAlpha);
    tVEXNI_BaseLayer *k = Make(l, 0, 0, 30, 30, ltAlpha);
    tVEXNI_BaseLayer *f = Make(Primary, 10, 10, 30, 30, ltOpaque);
    RefreshCovers();
    // The cover is given in k's coordinates but is not cut to its 30x30 size, hence 40 on the
    // right and bottom.
    EXPECT_EQ(RectText(k->GetExcludeRect()), "10,10,40,40");
    // A cache switched on: the next composition computes the covers again.
    l->SetCached(true);
    Settle();
    EXPECT_EQ(RectText(k->GetExcludeRect()), "0,0,0,0");
    l->SetCached(false);
    Settle();
    EXPECT_EQ(RectText(k->GetExcludeRect()), "10,10,40,40");
    f->SetType(ltAlpha);
    // Called without marking anything stale, so the new result can only come from the marking done
    // by SetType. Once f is ltAlpha, no opaque layer is left in front of x.
    Manager()->RefreshExcludeRects();
    EXPECT_EQ(RectText(x->GetExcludeRect()), "0,0,0,0");
}

// ---------------------------------------------------------------------------------------------------------
// The blend of a layer type onto another

struct tBltRow {
    tNYXLayerType Source;
    // The method depends on the destination: alpha-like (ltAlpha and the range from ltPsNormal to
    // ltPsExclusion), ltAddAlpha, or anything else. Only the first three rows of the table differ
    // between these columns.
    tNYXBBBltMethod OnAlphaLike, OnAddAlpha, OnOther;
    // Passed as the hold flag of Blt when the destination carries alpha. ltAdditive onto ltAlpha
    // holds, onto ltOpaque it does not. The first three rows need no flag because they name
    // separate methods for such destinations.
    bool HoldOnAlphaCarrying;
};
// A type value without a row here is expected to draw nothing, so a new layer type that draws
// needs a row of its own.
const tBltRow BltRows[] = {
    {ltOpaque, bmCopyOnAlpha, bmCopyOnAddAlpha, bmCopy, false},
    {ltAlpha, bmAlphaOnAlpha, bmAlphaOnAddAlpha, bmAlpha, false},
    {ltAddAlpha, bmAddAlphaOnAlpha, bmAddAlphaOnAddAlpha, bmAddAlpha, false},
    {ltAdditive, bmAdd, bmAdd, bmAdd, true},
    {ltSubtractive, bmSub, bmSub, bmSub, true},
    {ltMultiplicative, bmMul, bmMul, bmMul, true},
    {ltDodge, bmDodge, bmDodge, bmDodge, true},
    {ltDarken, bmDarken, bmDarken, bmDarken, true},
    {ltLighten, bmLighten, bmLighten, bmLighten, true},
    {ltScreen, bmScreen, bmScreen, bmScreen, true},
    {ltPsNormal, bmPsNormal, bmPsNormal, bmPsNormal, true},
    {ltPsAdditive, bmPsAdditive, bmPsAdditive, bmPsAdditive, true},
    {ltPsSubtractive, bmPsSubtractive, bmPsSubtractive, bmPsSubtractive, true},
    {ltPsMultiplicative, bmPsMultiplicative, bmPsMultiplicative, bmPsMultiplicative, true},
    {ltPsScreen, bmPsScreen, bmPsScreen, bmPsScreen, true},
    {ltPsOverlay, bmPsOverlay, bmPsOverlay, bmPsOverlay, true},
    {ltPsHardLight, bmPsHardLight, bmPsHardLight, bmPsHardLight, true},
    {ltPsSoftLight, bmPsSoftLight, bmPsSoftLight, bmPsSoftLight, true},
    {ltPsColorDodge, bmPsColorDodge, bmPsColorDodge, bmPsColorDodge, true},
    {ltPsColorDodge5, bmPsColorDodge5, bmPsColorDodge5, bmPsColorDodge5, true},
    {ltPsColorBurn, bmPsColorBurn, bmPsColorBurn, bmPsColorBurn, true},
    {ltPsLighten, bmPsLighten, bmPsLighten, bmPsLighten, true},
    {ltPsDarken, bmPsDarken, bmPsDarken, bmPsDarken, true},
    {ltPsDifference, bmPsDifference, bmPsDifference, bmPsDifference, true},
    {ltPsDifference5, bmPsDifference5, bmPsDifference5, bmPsDifference5, true},
    {ltPsExclusion, bmPsExclusion, bmPsExclusion, bmPsExclusion, true},
};

void FillRandom(tNYXBaseBitmap &b, std::mt19937 &rng)
{
    for (vex_uint y = 0; y < b.GetHeight(); y++) {
        auto *row = static_cast<vex_uint32 *>(b.GetScanLineForWrite(vex_int(y)));
        for (vex_uint x = 0; x < b.GetWidth(); x++) row[x] = vex_uint32(rng());
    }
}

// Compares whole rows of 32-bit pixels but not the sizes: b must be at least as large as a. Only
// the visible width is compared, not what may follow it in memory.
bool SamePixels(const tNYXBaseBitmap &a, const tNYXBaseBitmap &b)
{
    for (vex_uint y = 0; y < a.GetHeight(); y++)
        if (std::memcmp(a.GetScanLine(vex_int(y)), b.GetScanLine(vex_int(y)), a.GetWidth() * 4) != 0) return false;
    return true;
}

TEST(LayerBltImage, EverySourceOntoEveryDestinationUsesTheTablesMethod)
{
    NYXInitPixelOps();
    std::mt19937 rng(27);
    tNYXBaseBitmap src(9, 7), dest(12, 10);
    FillRandom(src, rng);
    FillRandom(dest, rng);
    // A 7x5 part drawn at 2,3 fills 2,3,9,8 of the 12x10 destination. The border left around it
    // lets the comparison catch writes outside the rectangle.
    const tNYXRect srcrect{1, 1, 8, 6};
    for (vex_int s = 0; s <= 30; s++) {
        const tBltRow *row = nullptr;
        for (const tBltRow &r : BltRows)
            if (r.Source == s) row = &r;
        for (vex_int d = 0; d <= 30; d++) {
            SCOPED_TRACE("source " + std::to_string(s) + " destination " + std::to_string(d));
            // Relies on the Photoshop-like types having consecutive values from ltPsNormal to
            // ltPsExclusion.
            const bool alphalike = d == ltAlpha || (d >= ltPsNormal && d <= ltPsExclusion);
            const bool carrying = alphalike || d == ltAddAlpha;
            tNYXBaseBitmap got(dest), expected(dest);
            // Both start as copies of dest. They are separated before drawing so that no drawing
            // can reach the pixels of dest or of the other copy.
            got.Independ();
            expected.Independ();
            const bool drew =
                tVEXNI_BaseLayer::BltImage(&got, tNYXLayerType(d), 2, 3, &src, srcrect, tNYXLayerType(s), 200);
            if (!row) {
                EXPECT_FALSE(drew);
                EXPECT_TRUE(SamePixels(got, dest));
                continue;
            }
            const tNYXBBBltMethod m = alphalike ? row->OnAlphaLike : d == ltAddAlpha ? row->OnAddAlpha : row->OnOther;
            // The expected picture comes from Blt itself with the same opacity of 200, so this
            // test checks the choice of method and hold flag, not the arithmetic of the blends.
            const bool want = expected.Blt(2, 3, &src, srcrect, m, 200, row->HoldOnAlphaCarrying && carrying);
            EXPECT_EQ(drew, want);
            EXPECT_TRUE(SamePixels(got, expected));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// A layer's own image

struct tRecordingDrawable final : tNYXDrawable {
    tNYXBaseBitmap *Target = nullptr;
    bool Raise = false;
    std::vector<tNYXBaseBitmap *> Bitmaps;
    std::vector<tNYXRect> Dests, Areas;
    std::vector<vex_uint> Widths, Heights;
    std::vector<vex_int> Types, Opacities;
    tNYXBaseBitmap *ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea) override
    {
        bmpArea = rect;
        return Target;
    }
    tNYXLayerType GetSurfaceType() override { return ltOpaque; }
    void AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea, tNYXLayerType type,
                         vex_int opacity) override
    {
        Bitmaps.push_back(bmp);
        Dests.push_back(destArea);
        Areas.push_back(bmpArea);
        // The size is stored during the call, because the bitmap may be a temporary one that a
        // later drawing resizes.
        Widths.push_back(bmp->GetWidth());
        Heights.push_back(bmp->GetHeight());
        Types.push_back(type);
        Opacities.push_back(opacity);
        // Raised after everything is recorded, while the caller still has its temporary bitmap in
        // use.
        if (Raise) throw std::runtime_error("drawable failed");
    }
};

TEST_F(LayerUpdate, DrawSelfHandsTheImageMovedIntoImageCoordinates)
{
    tVEXNI_BaseLayer *c = Make(Primary, 10, 10, 40, 30, ltAlpha);
    c->SetImageSize(50, 40);
    c->SetImagePosition(-5, -3);
    c->SetOpacity(99);
    tRecordingDrawable d;
    // The image lies at -5,-3 in the layer, so layer position 1,1 is image position 6,4. The
    // destination rectangle is handed on unchanged.
    c->DrawSelf(&d, tNYXRect{11, 11, 14, 14}, tNYXRect{1, 1, 4, 4});
    ASSERT_EQ(d.Bitmaps.size(), 1u);
    EXPECT_EQ(d.Bitmaps[0], c->GetMainImage());
    EXPECT_EQ(RectText(d.Areas[0]), "6,4,9,7");
    EXPECT_EQ(RectText(d.Dests[0]), "11,11,14,14");
    EXPECT_EQ(d.Types[0], ltAlpha);
    EXPECT_EQ(d.Opacities[0], 99);

    // Image-less layers other than opaque ones draw nothing of their own.
    c->SetHasImage(false);
    c->DrawSelf(&d, tNYXRect{11, 11, 14, 14}, tNYXRect{1, 1, 4, 4});
    EXPECT_EQ(d.Bitmaps.size(), 1u);
}

TEST_F(LayerUpdate, DrawSelfTemporaryBitmapsHaveEvenWidthsOnlyGrowAndAreGivenBack)
{
    tVEXNI_BaseLayer *c = Make(Primary, 0, 0, 100, 100, ltOpaque);
    c->SetHasImage(false);
    c->SetNeutralColor(0xFF123456);
    tNYXTempBitmapHolder *holder = tNYXTempBitmapHolder::Get();
    ASSERT_NE(holder, nullptr);
    // Taken as a base, since the holder is shared and its count need not be zero here.
    const std::size_t inuse = holder->GetInUseCount();
    tRecordingDrawable d;

    // A width of 13 has to be rounded up to at least 14, while the area handed over stays 13 wide.
    c->DrawSelf(&d, tNYXRect{20, 20, 33, 27}, tNYXRect{0, 0, 13, 7});
    ASSERT_EQ(d.Bitmaps.size(), 1u);
    EXPECT_EQ(d.Widths[0] % 2, 0u);
    EXPECT_GE(d.Widths[0], 14u);
    EXPECT_GE(d.Heights[0], 7u);
    EXPECT_EQ(RectText(d.Areas[0]), "0,0,13,7");
    EXPECT_EQ(d.Bitmaps[0]->GetPoint(12, 6), 0xFF123456u);
    EXPECT_EQ(holder->GetInUseCount(), inuse);

    // Narrower but higher than before: the same bitmap is used again, keeps at least its width and
    // grows to 30 rows.
    c->DrawSelf(&d, tNYXRect{0, 0, 5, 30}, tNYXRect{0, 0, 5, 30});
    ASSERT_EQ(d.Bitmaps.size(), 2u);
    EXPECT_EQ(d.Bitmaps[1], d.Bitmaps[0]);
    EXPECT_GE(d.Widths[1], d.Widths[0]);
    EXPECT_GE(d.Heights[1], 30u);
    EXPECT_EQ(d.Widths[1] % 2, 0u);

    d.Raise = true;
    // The exception leaves DrawSelf from inside the drawable, and the temporary bitmap must still
    // go back, or the count would stay one too high.
    EXPECT_THROW(c->DrawSelf(&d, tNYXRect{0, 0, 9, 9}, tNYXRect{0, 0, 9, 9}), std::runtime_error);
    EXPECT_EQ(holder->GetInUseCount(), inuse);
}

}  // namespace
