// The layer manager through its C table on the headless device: the update region and its limit, the
// primary layer's size, the composition bracket, the work bitmap, references, and what it forgets when
// layers go away.
#include "LayerInputTestSupport.h"

#include "NYXLog.h"
#include "NYXScriptErrors.h"

#include <algorithm>

using namespace layerinput;

namespace {

// Adds short access to the update region. Invalidate goes through the table as the device does,
// while Region returns the manager's live region, so clearing it in a test really empties the
// queue.
class LayerManagerTest : public tLayerFixture
{
protected:
    void Invalidate(const tNYXRect &r) { Slots()->InvalidateArea(LM(), &r); }
    tNYXComplexRect &Region() { return Manager()->GetUpdateRegion(); }
};

TEST_F(LayerManagerTest, TableDescribesItself)
{
    EXPECT_EQ(Slots()->SizeOfSelf, sizeof(tNYXLayerManagerTable));
    EXPECT_EQ(Slots()->Version, NYX_LAYER_MANAGER_VERSION);
    // The table functions receive just the interface pointer, so it must lead back to the very
    // manager that handed it out.
    EXPECT_EQ(tNYXLayerManager::FromInterface(LM()), Manager());
}

TEST_F(LayerManagerTest, TheThreeHundredAndFirstRectangleCollapsesTheRegion)
{
    Region().Clear();
    for (vex_int i = 0; i < 300; i++) {
        // Fifty 1x1 rectangles a row, three apart, over six rows. The gaps keep them from being
        // merged, so the count really reaches 300.
        const vex_int x = (i % 50) * 3, y = (i / 50) * 3;
        Invalidate({x, y, x + 1, y + 1});
    }
    EXPECT_EQ(Region().GetCount(), 300u);
    // The 301st rectangle replaces them all by one that encloses everything, from (0,0) to
    // (191,191). The area grows, but the list stays bounded.
    Invalidate({190, 190, 191, 191});
    ASSERT_EQ(Region().GetCount(), 1u);
    const tNYXRect &r = Region().GetExtent();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 191);
    EXPECT_EQ(r.bottom, 191);

    // the same limit holds for rectangles and regions queued by layers
    for (bool byregion : {false, true}) {
        Region().Clear();
        for (vex_int i = 0; i < 301; i++) {
            const tNYXRect one{(i % 50) * 3, (i / 50) * 3, (i % 50) * 3 + 1, (i / 50) * 3 + 1};
            if (byregion) {
                tNYXComplexRect piece;
                piece.Or(one);
                Manager()->QueueUpdateRegion(piece);
            } else {
                Manager()->QueueUpdateRect(one);
            }
        }
        EXPECT_EQ(Region().GetCount(), 1u) << byregion;
    }
}

TEST_F(LayerManagerTest, InvalidateAreaIsClippedToThePrimaryLayer)
{
    Region().Clear();
    Device()->ClearCalls();
    // Three cases that queue nothing: wholly outside, ending exactly at the left edge (the right
    // side is exclusive), and zero width. The device must not be told of a change either.
    Invalidate({300, 300, 310, 310});
    Invalidate({-20, 5, 0, 50});
    Invalidate({10, 10, 10, 20});
    EXPECT_TRUE(Region().IsEmpty());
    EXPECT_EQ(Device()->CountCalls("OnLayerManagerImageChanged"), 0u);
    // Cut to the 200x200 primary layer: 250 becomes 200 and -5 becomes 0.
    Invalidate({190, -5, 250, 20});
    ASSERT_EQ(Region().GetCount(), 1u);
    const tNYXRect &r = Region().GetExtent();
    EXPECT_EQ(r.left, 190);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(Device()->CountCalls("OnLayerManagerImageChanged"), 1u);
}

TEST_F(LayerManagerTest, PrimarySizeDeviceValueAndReferences)
{
    int32_t w = -1, h = -1;
    EXPECT_EQ(Slots()->GetPrimarySize(LM(), &w, &h), 1);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(Slots()->GetPrimaryLayer(LM()), Primary);
    EXPECT_EQ(Slots()->GetDeviceValue(LM()), 0);
    Slots()->SetDeviceValue(LM(), -7);
    EXPECT_EQ(Slots()->GetDeviceValue(LM()), -7);

    // The count is compared with its starting value, because the fixture and the device may hold
    // references of their own. Each AddRef here is paired with a Release.
    const vex_int refs = Manager()->GetRefCount();
    Slots()->AddRef(LM());
    EXPECT_EQ(Manager()->GetRefCount(), refs + 1);
    Slots()->Release(LM());
    EXPECT_EQ(Manager()->GetRefCount(), refs);

    Slots()->SetOutputLayerType(LM(), ltAlpha);
    EXPECT_EQ(Manager()->GetSurfaceType(), ltAlpha);

    // a resized primary layer is reported to the device
    Device()->ClearCalls();
    Primary->SetSize(120, 80);
    // At least one report is required, not exactly one, so a resize may notify the device more
    // than once.
    EXPECT_GE(Device()->CountCalls("OnLayerManagerResized"), 1u);
    EXPECT_EQ(Slots()->GetPrimarySize(LM(), &w, &h), 1);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 80);
}

TEST_F(LayerManagerTest, FocusThroughTheTable)
{
    tVEXNI_BaseLayer *f = Make("f", Primary, 0, 0, 10, 10);
    // The table call returns nothing, so a refusal shows only in the focus staying null. The same
    // call works once the layer is focusable, and null takes the focus away.
    Slots()->SetFocusedLayer(LM(), f);
    EXPECT_EQ(Slots()->GetFocusedLayer(LM()), nullptr);
    f->SetFocusable(true);
    Slots()->SetFocusedLayer(LM(), f);
    EXPECT_EQ(Slots()->GetFocusedLayer(LM()), f);
    Slots()->SetFocusedLayer(LM(), nullptr);
    EXPECT_EQ(Slots()->GetFocusedLayer(LM()), nullptr);
}

TEST_F(LayerManagerTest, FocusChangeInsideAFocusEventThroughTheTable)
{
    tVEXNI_BaseLayer *a = Make("a", Primary, 0, 0, 10, 10);
    a->SetFocusable(true);
    tVEXNI_BaseLayer *b = Make("b", Primary, 20, 0, 10, 10);
    b->SetFocusable(true);
    // a focus change from inside a focus event raises; through the table the error stays inside
    Reactions["a.onFocus"] = [&](vex_int, tVEXVariant **) { b->Focus(true); };
    // The inner Focus raises inside a's handler. The error must not leave the table call; it is
    // reported as a script error, and a keeps the focus.
    Slots()->SetFocusedLayer(LM(), a);
    EXPECT_EQ(Manager()->GetFocusedLayer(), a);
    EXPECT_FALSE(Manager()->GetInFocusChange());
    EXPECT_TRUE(NYXGetScriptErrorReported());
    // The reported error leaves global state behind, which is put back so that later tests start
    // as usual.
    NYXResetScriptErrorState();
    NYXSetSystemEventDisabledState(false);
}

TEST_F(LayerManagerTest, CompositionIsBracketedForTheDevice)
{
    Make("a", Primary, 10, 10, 50, 50);
    Region().Clear();
    Invalidate({0, 0, 100, 100});
    Device()->ClearCalls();
    Slots()->CompositeUpdates(LM());
    const std::vector<std::string> &calls = Device()->GetCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "StartBitmapCompletion lm");
    EXPECT_EQ(calls.back(), "EndBitmapCompletion lm");
    // Between the bracket calls the device may receive nothing but pieces; rfind at position 0
    // tests whether the text starts with that name.
    for (std::size_t i = 1; i + 1 < calls.size(); i++) EXPECT_EQ(calls[i].rfind("DrawBitmapPiece", 0), 0u) << calls[i];
    EXPECT_TRUE(Region().IsEmpty());

    // nothing queued: the bracket alone
    Device()->ClearCalls();
    Slots()->CompositeUpdates(LM());
    EXPECT_EQ(Device()->GetCalls(), (std::vector<std::string>{"StartBitmapCompletion lm", "EndBitmapCompletion lm"}));
}

TEST_F(LayerManagerTest, CompleteOfCachedAndUncachedLayers)
{
    tVEXNI_BaseLayer *a = Make("a", Primary, 10, 10, 40, 30);
    Make("a1", a, 5, 5, 10, 10);
    // An uncached layer has no bitmap to hand out, so the result is null and callers have to check
    // for it.
    EXPECT_EQ(a->Complete(), nullptr);
    a->SetCached(true);
    tNYXBaseBitmap *cache = a->Complete();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache, a->GetCacheBitmap());
    EXPECT_TRUE(a->GetCacheDirtyRegion().IsEmpty());
    // an untouched cache is handed out as it is, without drawing
    cache->SetPoint(0, 0, 0x12345678);
    // The pixel written by hand would be overwritten by a redraw. That it survives shows that the
    // cache was returned untouched.
    EXPECT_EQ(a->Complete(), cache);
    EXPECT_EQ(cache->GetPoint(0, 0), 0x12345678u);
}

TEST_F(LayerManagerTest, WorkBitmapOnlyGrowsToEvenWidths)
{
    tNYXRect area{-1, -1, -1, -1};
    // The first bitmap has exactly the size asked for, 15 - 10 = 5 by 23 - 20 = 3. The area handed
    // back starts at 0, whatever the position requested.
    tNYXBaseBitmap *bmp = Manager()->ProvideTargetBitmap({10, 20, 15, 23}, area);
    EXPECT_EQ(bmp->GetWidth(), 5u);
    EXPECT_EQ(bmp->GetHeight(), 3u);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.right, 5);
    EXPECT_EQ(area.bottom, 3);
    bmp = Manager()->ProvideTargetBitmap({0, 0, 7, 2}, area);
    // Growing rounds the width 7 up to 8 and keeps the larger height 3. The area still says 7x2,
    // so callers must use it and not the bitmap's size.
    EXPECT_EQ(bmp->GetWidth(), 8u);
    EXPECT_EQ(bmp->GetHeight(), 3u);
    EXPECT_EQ(area.right, 7);
    EXPECT_EQ(area.bottom, 2);
    // A smaller request reuses the bitmap without shrinking it.
    bmp = Manager()->ProvideTargetBitmap({0, 0, 2, 2}, area);
    EXPECT_EQ(bmp->GetWidth(), 8u);
    EXPECT_EQ(bmp->GetHeight(), 3u);
}

TEST_F(LayerManagerTest, PiecesReachTheDeviceAtTheirPlace)
{
    Manager()->AcceptDrawnArea({30, 40, 34, 42}, Primary->GetMainImage(), {1, 2, 5, 4}, ltAlpha, 128);
    // The device gets the target's left and top, the source rectangle unchanged, then the layer
    // type and the opacity.
    EXPECT_EQ(Device()->GetCalls(), (std::vector<std::string>{"DrawBitmapPiece 30 40 1,2,5,4 2 128"}));
}

TEST_F(LayerManagerTest, LayersThatGoAwayAreForgotten)
{
    tVEXNI_BaseLayer *a = Make("a", Primary, 10, 10, 30, 30);
    a->SetFocusable(true);
    a->Focus(true);
    // One press makes a both the entered and the capture layer, so with the focus the manager now
    // refers to it in three ways.
    Slots()->DeliverMouseDown(LM(), 20, 20, NYX_MB_LEFT, NYX_SS_LEFT);
    ASSERT_EQ(Manager()->GetCaptureLayer(), a);
    ASSERT_EQ(Manager()->GetEnteredLayer(), a);
    a->Part();
    EXPECT_EQ(Manager()->GetCaptureLayer(), nullptr);
    // Parting drops all three references and sends one leave and one blur. The primary layer now
    // under the mouse is not entered by this alone.
    EXPECT_EQ(Manager()->GetEnteredLayer(), nullptr);
    EXPECT_EQ(Manager()->GetFocusedLayer(), nullptr);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "a.onMouseLeave()"), 1);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "a.onBlur(null)"), 1);

    // the tree list follows
    tVEXNI_BaseLayer *b = Make("b", Primary, 0, 0, 5, 5);
    const std::vector<tVEXNI_BaseLayer *> &all = Manager()->GetAllLayers();
    // The list starts with the primary layer and no longer holds a, so b takes index 1.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], Primary);
    EXPECT_EQ(all[1], b);
    EXPECT_EQ(b->GetTreeIndex(), 1);
}

TEST_F(LayerManagerTest, KeysWithoutFocusGoToThePrimaryLayersDefault)
{
    tVEXNI_BaseLayer *f = Make("f", Primary, 0, 0, 10, 10);
    f->SetFocusable(true);
    Slots()->DeliverKeyDown(LM(), 0x09, 0);
    EXPECT_EQ(Manager()->GetFocusedLayer(), f);
    // Just the default handling of the primary layer runs, which picks f. Its onKeyDown handler is
    // not called.
    EXPECT_TRUE(Noted("p").empty());
}

TEST_F(LayerManagerTest, RefreshMouseTargetFindsTheLayerNowUnderTheMouse)
{
    Slots()->DeliverMouseMove(LM(), 15, 15, 0);
    Log.clear();
    Make("a", Primary, 10, 10, 30, 30);
    // Searches again at the last known position, (15,15), without a new mouse event, and sends the
    // leave before the enter.
    Slots()->RefreshMouseTarget(LM());
    EXPECT_EQ(Noted(), (std::vector<std::string>{"p.onMouseLeave()", "a.onMouseEnter()"}));
}

TEST_F(LayerManagerTest, LogLayerTreeDumpsFromThePrimaryLayer)
{
    Make("a", Primary, 10, 20, 30, 40);
    Slots()->LogLayerTree(LM());
    // The dump writes one line per layer, parent first and children indented deeper, so the last
    // two lines are p and a. The rectangle is given by its edges: 10 + 30 = 40 and 20 + 40 = 60.
    const std::string lines = NYXGetLastLogLines(2).AsAnsiString();
    const std::size_t p = lines.find(" p (object 0x"), a = lines.find("   a (object 0x");
    EXPECT_NE(p, std::string::npos) << lines;
    EXPECT_NE(a, std::string::npos) << lines;
    EXPECT_LT(p, a);
    EXPECT_NE(lines.find("(10,20)-(40,60) (30x40) visible"), std::string::npos) << lines;
}

} // namespace
