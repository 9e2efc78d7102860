// Layer updates: a changed area travels from the layer up the tree to the layer manager's update region,
// marking the caches on the way dirty; and what compositing prepares per layer before it draws: the
// direct and composite regions, the cover rectangles, the hooks around a composition, the blend of one
// layer's pixels onto another's surface and the drawing of a layer's own image.
#include "NYXLayerIntf.h"

#include "NYXEventIntf.h"
#include "NYXLayerComposite.h"
#include "NYXLayerManager.h"
#include "NYXLayerTypeFacts.h"
#include "NYXTempBitmaps.h"

#include <algorithm>
#include <cstring>

namespace {
// A cache dirty region holding more rectangles than this is replaced by its bound.
constexpr std::size_t CacheDirtyRegionLimit = 60;
// Up to this many visible children a layer with an image keeps their exact overlap; above, their bound.
constexpr vex_int ExactCompositeRegionLimit = 30;
// Below this many visible children a binder looks for parts that one child alone covers.
constexpr vex_int DirectRegionSearchLimit = 10;

// Switches shared by all layers. ComputeDrawRegions reads DirectRegionsEnabled on its next run;
// regions computed before a change stay as they are.
bool CoversEnabled = true;
bool DirectRegionsEnabled = true;

}  // namespace

// True for ltAlpha and the Ps blends, but not for ltAddAlpha, whose face is dfAddAlpha. A value
// that is no type counts as opaque.
bool NYXIsAlphaLikeLayerType(tNYXLayerType type) { return NYXGetLayerTypeFace(type) == dfAlpha; }

bool NYXIsAlphaCarryingLayerType(tNYXLayerType type) { return NYXGetLayerTypeFace(type) != dfOpaque; }

// Picks the method from the source type's row by the face of the destination type. For example,
// ltAlpha onto ltAddAlpha gives bmAlphaOnAddAlpha with holddestalpha false. On a false return
// (unknown source type or one without an image) both outputs are left unset.
bool NYXGetLayerBltMethod(tNYXLayerType src, tNYXLayerType dest, tNYXBBBltMethod &method, bool &holddestalpha)
{
    const tNYXLayerTypeFacts *facts = NYXFindLayerType(src);
    if (!facts || !facts->HasImage) return false;
    const tNYXLayerBlend &blend = facts->Blend;
    const tNYXDrawFace surface = NYXGetLayerTypeFace(dest);
    method = surface == dfAlpha ? blend.OnAlpha : surface == dfAddAlpha ? blend.OnAddAlpha : blend.OnOther;
    // An opaque surface has no alpha to keep, so ltPsNormal onto ltOpaque gives false although its
    // row asks for keeping, while ltPsNormal onto ltAlpha gives true.
    holddestalpha = blend.HoldAlpha && surface != dfOpaque;
    return true;
}

void NYXSetLayerCoversEnabled(bool on) { CoversEnabled = on; }
bool NYXGetLayerCoversEnabled() { return CoversEnabled; }
void NYXSetLayerDirectRegionsEnabled(bool on) { DirectRegionsEnabled = on; }
bool NYXGetLayerDirectRegionsEnabled() { return DirectRegionsEnabled; }

// ---------------------------------------------------------------------------------------------------------
// Updates

void tVEXNI_BaseLayer::LimitCacheDirty()
{
    if (CacheDirtyRegion.GetCount() <= CacheDirtyRegionLimit) return;
    // The bound is taken before the region is cleared. The 61st rectangle thus turns the region
    // into a single one, which may mark clean pixels dirty but never loses a dirty one.
    const tNYXRect bound = CacheDirtyRegion.GetExtent();
    CacheDirtyRegion.Clear();
    CacheDirtyRegion.Or(bound);
}

void tVEXNI_BaseLayer::AddCacheDirty(const tNYXRect &rect)
{
    CacheDirtyRegion.Or(rect);
    LimitCacheDirty();
}

void tVEXNI_BaseLayer::AddCacheDirty(const tNYXComplexRect &region)
{
    CacheDirtyRegion.Or(region);
    LimitCacheDirty();
}

// The rectangle is in this layer's own coordinates. The change marks this layer's cache, goes to
// its transitions and then climbs through UpdateFromChild, each parent repeating the same steps,
// until the primary layer queues it at the manager.
void tVEXNI_BaseLayer::Update(tNYXRect rect, bool temporary)
{
    if (!NYXIntersectRect(&rect, rect, tNYXRect{0, 0, GetWidth(), GetHeight()})) return;
    // A temporary update is still passed on for redrawing, but leaves the caches on its way marked
    // as they were.
    if (!temporary && CacheEnableCount > 0) AddCacheDirty(rect);
    if (!TransDests.empty()) PassChangeToTransitions(rect);
    if (Parent) {
        tNYXComplexRect region;
        region.Or(rect);
        // Two separate flags travel up: Visible, the layer's own state, decides whether the
        // ancestors' caches become dirty; GetNodeVisible decides whether the manager is told at
        // the end.
        Parent->UpdateFromChild(region, Rect.left, Rect.top, temporary, Visible, GetNodeVisible());
    } else if (Manager && IsPrimary()) {
        Manager->QueueUpdateRect(rect);
    }
}

void tVEXNI_BaseLayer::Update(bool temporary) { Update(tNYXRect{0, 0, GetWidth(), GetHeight()}, temporary); }

// Works as Update does for a rectangle, but the caller's region itself is clipped to the layer, so
// it may come back smaller.
void tVEXNI_BaseLayer::UpdateByRegion(tNYXComplexRect &region, bool temporary)
{
    region.And(tNYXRect{0, 0, GetWidth(), GetHeight()});
    if (region.IsEmpty()) return;
    if (!temporary && CacheEnableCount > 0) AddCacheDirty(region);
    if (!TransDests.empty()) PassChangeToTransitions(region);
    if (Parent)
        Parent->UpdateFromChild(region, Rect.left, Rect.top, temporary, Visible, GetNodeVisible());
    else if (Manager && IsPrimary())
        Manager->QueueUpdateRegion(region);
}

// Moves the child's region into this layer's coordinates, clips it and passes it on. A change of
// (0,0,5,5) in a child at (10,20) becomes (10,20,15,25) here, and (110,70,115,75) one level up if
// this layer stands at (100,50). Both visibility flags go up unchanged, so they describe the layer
// where the update began, not the one that calls.
void tVEXNI_BaseLayer::UpdateFromChild(const tNYXComplexRect &region, vex_int dx, vex_int dy, bool temporary,
                                       bool childvisible, bool visiblechain)
{
    tNYXComplexRect moved;
    moved.CopyWithOffsets(region, tNYXRect{0, 0, GetWidth(), GetHeight()}, dx, dy);
    // A part of a child outside its parent is not shown, so a change wholly outside ends here and
    // no ancestor hears of it.
    if (moved.IsEmpty()) return;
    if (!temporary && CacheEnableCount > 0 && childvisible) AddCacheDirty(moved);
    if (!TransDests.empty()) PassChangeToTransitions(moved);
    // An invisible chain does not stop the climb, since caches and transitions further up may
    // still need the change; only the queueing at the manager depends on visiblechain.
    if (Parent)
        Parent->UpdateFromChild(moved, Rect.left, Rect.top, temporary, childvisible, visiblechain);
    else if (visiblechain && Manager && IsPrimary())
        Manager->QueueUpdateRegion(moved);
}

// Reports the layer's whole area to the parent without marking this layer's own cache dirty or
// telling its own transitions.
void tVEXNI_BaseLayer::UpdateAtParent()
{
    if (!Parent) return;
    tNYXComplexRect region;
    region.Or(tNYXRect{0, 0, GetWidth(), GetHeight()});
    Parent->UpdateFromChild(region, Rect.left, Rect.top, false, Visible, GetNodeVisible());
}

void tVEXNI_BaseLayer::UpdateChildren(bool temporary)
{
    ForEachChild([&](tVEXNI_BaseLayer *child) { child->Update(temporary); });
    NotifyChildrenChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Hooks around a composition

void tVEXNI_BaseLayer::BeforeCompletion()
{
    if (InCompletion) return;
    if (CallOnPaint) {
        // The flag is cleared before the event is posted, so that a request for another onPaint
        // made by the handler is kept for the next composition.
        CallOnPaint = false;
        if (Owner && !Shutdown) NYXPostEvent(Owner, Owner, u"onPaint", 0, NYX_EPT_IMMEDIATE, 0, nullptr);
    }
    // A layer's own event and transition hook come before its children's, so the tree is prepared
    // from the top down.
    TransBeforeCompletion();
    ForEachChild([](tVEXNI_BaseLayer *child) { child->BeforeCompletion(); });
    NotifyChildrenChanged();
}

void tVEXNI_BaseLayer::AfterCompletion()
{
    if (InCompletion) return;
    TransAfterCompletion();
    ForEachChild([](tVEXNI_BaseLayer *child) { child->AfterCompletion(); });
}

// ---------------------------------------------------------------------------------------------------------
// Draw regions and covers

void tVEXNI_BaseLayer::ComputeDrawRegions()
{
    // Splits the layer's area into two parts that do not overlap and together fill it:
    // CompositeRegion, where children have to be blended, and DirectRegion, where one source alone
    // gives the pixels. Children that are hidden or have opacity 0 do not count.
    CompositeRegion.Clear();
    DirectRegion.Clear();
    const tNYXRect own{0, 0, GetWidth(), GetHeight()};
    const vex_int visiblecount = GetVisibleChildrenCount();
    auto forEachVisibleChild = [&](auto &&f) {
        ForEachChild([&](tVEXNI_BaseLayer *child) {
            if (child->Visible && child->Opacity != 0) f(child);
        });
    };

    if (!DirectRegionsEnabled) {
        CompositeRegion.Or(own);
    } else if (MainImage) {
        // Where no child lies, the image alone gives the pixels. A 100x100 layer with one child at
        // (10,10,30,30) gets that 20x20 square as composite and the other 9600 pixels as direct.
        DirectRegion.Or(own);
        if (visiblecount <= ExactCompositeRegionLimit) {
            forEachVisibleChild([&](tVEXNI_BaseLayer *child) {
                tNYXRect r;
                if (NYXIntersectRect(&r, child->Rect, own)) CompositeRegion.Or(r);
            });
        } else {
            tNYXRect bound{0, 0, 0, 0};
            bool any = false;
            forEachVisibleChild([&](tVEXNI_BaseLayer *child) {
                tNYXRect r;
                if (!NYXIntersectRect(&r, child->Rect, own)) return;
                // The first rectangle replaces the empty start value instead of being united with
                // it, so that the corner (0,0) cannot get into the bound.
                if (any)
                    NYXUnionRect(&bound, bound, r);
                else
                    bound = r;
                any = true;
            });
            if (any) CompositeRegion.Or(bound);
        }
        DirectRegion.Sub(CompositeRegion);
    } else {
        CompositeRegion.Or(own);
        // Children pass straight through an image-less layer only where nothing of the layer itself (its
        // opacity) would apply to them: for a binder, or at full opacity.
        if (visiblecount < DirectRegionSearchLimit && (DisplayType == ltBinder || Opacity == 255)) {
            // single collects what exactly one child able to pass through covers; multi collects
            // what several cover or what needs blending. With A at (0,0,10,10) and B at
            // (5,0,15,10), the overlap (5,0,10,10) moves from single to multi, and the rest of B,
            // (10,0,15,10), joins single. A third child over the overlap finds it in multi through
            // p2 and does not bring it back to single.
            tNYXComplexRect single, multi;
            forEachVisibleChild([&](tVEXNI_BaseLayer *child) {
                const tNYXRect &k = child->Rect;
                if (child->DisplayType == DisplayType && child->Opacity == 255) {
                    tNYXComplexRect p1(single), p2(multi);
                    p1.And(k);
                    p2.And(k);
                    single.Sub(p1);
                    multi.Or(p1);
                    multi.Or(p2);
                    tNYXComplexRect rest;
                    rest.Or(k);
                    rest.Sub(p1);
                    rest.Sub(p2);
                    single.Or(rest);
                } else {
                    // A child of another type or with partial opacity has to be blended, so its
                    // whole rectangle is barred from passing through, even where it is alone.
                    multi.Or(k);
                    single.Sub(k);
                }
            });
            // Child rectangles may reach beyond the layer, so the result is clipped before it
            // becomes the direct region.
            single.And(own);
            DirectRegion = single;
            CompositeRegion.Sub(single);
        }
    }
    DrawRegionsValid = true;
}

// On entry rect is the area, in the parent's coordinates, that layers in front cover; on return it
// is the cover for the layers behind this one. The order is therefore fixed: children are visited
// from last to first, each receiving what those before it left.
void tVEXNI_BaseLayer::ComputeExcludeRects(tNYXRect &rect, bool visiblechain)
{
    const tNYXRect own{0, 0, GetWidth(), GetHeight()};
    rect = NYXMoveRect(rect, -Rect.left, -Rect.top);
    const tNYXLayerTypeFacts *facts = NYXFindLayerType(DisplayType);
    // One layer in the chain that is hidden, not fully opaque or of a type without Covers makes q
    // false for its whole subtree, so nothing below it can add a cover.
    const bool q = visiblechain && Visible && Opacity == 255 && facts && facts->Covers;

    // A cache keeps what it skipped as clean: inside a cached layer only covers of its own subtree count.
    const bool cached = CacheEnableCount > 0;
    CoversSawCache = cached;
    const tNYXRect outer = rect;
    if (cached) rect = tNYXRect{0, 0, 0, 0};

    // The incoming cover may reach beyond this layer and stays whole as long as the children leave
    // it alone; it is clipped to the layer only if they changed it.
    const tNYXRect before = rect;
    Children.Compact();
    for (vex_int i = vex_int(Children.GetCount()) - 1; i >= 0; i--) {
        auto *child = static_cast<tVEXNI_BaseLayer *>(Children.Get(std::size_t(i)));
        if (child) child->ComputeExcludeRects(rect, q);
    }
    // Children are drawn only inside this layer: what they cover outside it stays uncovered.
    if (std::memcmp(&before, &rect, sizeof rect) != 0 && !NYXIntersectRect(&rect, rect, own)) rect = tNYXRect{0, 0, 0, 0};

    // Stored before the layer's own area is added below, as a layer must not be excluded by its
    // own cover. It is in the layer's own coordinates.
    ExcludeRect = q && !NYXIsRectEmpty(rect) ? rect : tNYXRect{0, 0, 0, 0};

    // Only ltOpaque offers its own area as a cover. Other types with Covers set, such as ltAlpha,
    // may have transparent pixels and just hand on their children's covers.
    if (q && DisplayType == ltOpaque) {
        if (NYXIsRectEmpty(rect))
            rect = own;
        else if (!NYXIntersectRect(&rect, rect, own))
            rect = tNYXRect{0, 0, 0, 0};
    }
    if (cached) {
        // Back to the covers of the layers in front, unless this subtree covers more.
        auto area = [](const tNYXRect &r) {
            // Widened to 64 bits before the multiplication, so that the area of a large rectangle
            // does not overflow.
            return NYXIsRectEmpty(r) ? 0 : vex_int64(r.right - r.left) * (r.bottom - r.top);
        };
        // A single rectangle cannot hold two separate covers, so the larger one wins and a tie
        // keeps the one in front: 100x50 in front beats 40x40 from this subtree.
        if (area(outer) >= area(rect)) rect = outer;
    }
    rect = NYXMoveRect(rect, Rect.left, Rect.top);
}

void tVEXNI_BaseLayer::ClearExcludeRects()
{
    ExcludeRect = tNYXRect{0, 0, 0, 0};
    ForEachChild([](tVEXNI_BaseLayer *child) { child->ClearExcludeRects(); });
}

bool tVEXNI_BaseLayer::IsInManagerTree() const
{
    // A layer may have a manager and still hang in a detached tree, so the topmost parent is
    // compared with the manager's primary layer.
    const tVEXNI_BaseLayer *root = this;
    while (root->Parent) root = root->Parent;
    return Manager && Manager->GetPrimaryLayer() == root;
}

// ---------------------------------------------------------------------------------------------------------
// Drawing a layer's own image

bool tVEXNI_BaseLayer::BltImage(tNYXBaseBitmap *dest, tNYXLayerType desttype, vex_int x, vex_int y, tNYXBaseBitmap *src,
                                const tNYXRect &srcrect, tNYXLayerType srctype, vex_int opacity)
{
    tNYXBBBltMethod method;
    bool hda;
    // method and hda have no value unless this succeeds, so the blit must not be reached after a
    // failure.
    if (!NYXGetLayerBltMethod(srctype, desttype, method, hda)) return false;
    return dest->Blt(x, y, src, srcrect, method, opacity, hda);
}

// Draws from one of three sources: the running transition, the layer's image, or content painted
// on the spot for an ltOpaque layer without an image. The transition is tested first because such
// a layer has an image too. srcrect is in layer coordinates and is shifted by ImageLeft and
// ImageTop for the image: with ImageLeft at -20, layer column 0 reads image column 20.
void tVEXNI_BaseLayer::DrawSelf(tNYXDrawable *drawable, const tNYXRect &destrect, const tNYXRect &srcrect)
{
    if (MainImage && InImageTransition()) {
        // The transition's current frame of the rectangle, straight into the drawable's bitmap when the
        // layer can write there.
        const vex_int w = srcrect.right - srcrect.left, h = srcrect.bottom - srcrect.top;
        if (w <= 0 || h <= 0) return;
        tNYXTempBitmapScope temp;
        tNYXBaseBitmap *bmp = nullptr;
        tNYXRect area{0, 0, w, h};
        if (WritesStraightInto(drawable))
            bmp = drawable->ProvideTargetBitmap(destrect, area);
        if (!bmp) {
            bmp = temp.Take(w, h);
            // The attempt above was handed area to fill in, so it is set again to match the
            // temporary bitmap, whose content starts at its corner.
            area = tNYXRect{0, 0, w, h};
        }
        if (!bmp) return;
        TransitionDrawSelf(bmp, area.left, area.top, NYXMoveRect(srcrect, -ImageLeft, -ImageTop));
        drawable->AcceptDrawnArea(destrect, bmp, area, DisplayType, Opacity);
        return;
    }
    if (MainImage) {
        drawable->AcceptDrawnArea(destrect, MainImage, NYXMoveRect(srcrect, -ImageLeft, -ImageTop), DisplayType, Opacity);
        return;
    }
    // Other types without an image have nothing of their own to show and leave the drawable
    // untouched.
    if (DisplayType != ltOpaque) return;
    const vex_int w = srcrect.right - srcrect.left, h = srcrect.bottom - srcrect.top;
    if (w <= 0 || h <= 0) return;
    tNYXTempBitmapScope temp;
    tNYXBaseBitmap *bmp = temp.Take(w, h);
    if (!bmp) return;
    PaintOwnContent(bmp, 0, 0, srcrect);
    drawable->AcceptDrawnArea(destrect, bmp, tNYXRect{0, 0, w, h}, DisplayType, Opacity);
}
