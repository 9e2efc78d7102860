// Compositing of a layer subtree: a recursive draw composes a layer and its visible children for a
// rectangle into the final target when it can, else into a temporary bitmap or the layer's cache, and
// hands each finished area to the drawable it was called with.
#include "NYXLayerComposite.h"

#include "NYXStartupSettings.h"
#include "NYXComplexRect.h"
#include "NYXLayerIntf.h"
#include "NYXLayerManager.h"
#include "NYXTempBitmaps.h"

#include <algorithm>

namespace {
// Chooses the direction of the bands of split mode 3, one rectangle after the other.
vex_uint32 BandDirectionCounter = 0;

bool BandBlocksEnabled = true;

// While a block of bands is composed: its bands start at rows Origin + k * Height (in the coordinates of
// the block's layer's parent). Height 0 otherwise.
struct tBandGrid {
    vex_int Origin = 0, Height = 0;
} BandGrid;

// Sets the band grid for one block and clears it however the block is left.
struct tBandGridScope {
    tBandGridScope(vex_int origin, vex_int height) { BandGrid = tBandGrid{origin, height}; }
    ~tBandGridScope() { BandGrid = tBandGrid{}; }
};

// The most pixels composed at once by a block of bands (it stays in the processor's caches).
constexpr vex_int64 BlockPixels = 128 * 1024;
// The most pixels of a block whose bands are not drawn in the order they lie (split mode 2).
constexpr vex_int64 FrameBlockPixels = 4096 * 1024;

vex_int Width(const tNYXRect &r) { return r.right - r.left; }
vex_int Height(const tNYXRect &r) { return r.bottom - r.top; }

// Sets the drawing state of a layer for one draw and clears it however the draw is left.
struct tDrawScope {
    tNYXDrawable *&Current;
    bool &PassThrough;
    tDrawScope(tNYXDrawable *&current, bool &passthrough, tNYXDrawable *drawable)
        : Current(current), PassThrough(passthrough)
    {
        Current = drawable;
        PassThrough = false;
    }
    ~tDrawScope()
    {
        PassThrough = false;
        Current = nullptr;
    }
};

// Calls f with the part inside r of each rectangle of region that overlaps r, in the region's order.
template <class F>
void ForEachPieceIn(const tNYXComplexRect &region, const tNYXRect &r, F &&f)
{
    region.ForEach([&](const tNYXRect &area) {
        tNYXRect piece;
        if (NYXRectsOverlap(area, r) && NYXIntersectRect(&piece, area, r)) f(piece);
    });
}

// The part of `area` that a rectangle inside it (sub) occupies in a bitmap holding area at bmparea.
tNYXRect PartOf(const tNYXRect &bmparea, const tNYXRect &area, const tNYXRect &sub)
{
    return NYXMoveRect(sub, bmparea.left - area.left, bmparea.top - area.top);
}
}  // namespace

tNYXTempBitmapScope::~tNYXTempBitmapScope()
{
    if (Bitmap && tNYXTempBitmapHolder::Get()) tNYXTempBitmapHolder::Get()->ReleaseTemp();
}

tNYXBaseBitmap *tNYXTempBitmapScope::Take(vex_int width, vex_int height)
{
    tNYXTempBitmapHolder *holder = tNYXTempBitmapHolder::Get();
    if (!holder || Bitmap) return Bitmap;
    Bitmap = holder->TakeTemp(vex_uint(width + (width & 1)), vex_uint(height));
    return Bitmap;
}

// ---------------------------------------------------------------------------------------------------------
// Bands

void NYXSetLayerBandBlocksEnabled(bool on) { BandBlocksEnabled = on; }

vex_int NYXGetDrawBandHeight(vex_int width, vex_int height, bool haschildren)
{
    if (!haschildren) return height;
    return width < 40 ? 128 : width < 80 ? 64 : width < 160 ? 32 : width < 320 ? 16 : 8;
}

void NYXGetDrawBands(const tNYXRect &rect, vex_int bandheight, vex_int mode, std::vector<tNYXRect> &bands)
{
    bands.clear();
    if (NYXIsRectEmpty(rect)) return;
    auto band = [&](vex_int top) {
        bands.push_back(tNYXRect{rect.left, top, rect.right, vex_int(std::min<vex_int64>(vex_int64(top) + bandheight, rect.bottom))});
    };
    if (mode == 0 || bandheight <= 0) {
        bands.push_back(rect);
        return;
    }
    const vex_int64 h = bandheight;
    if (mode == 2) {
        for (vex_int64 y = rect.top; y < rect.bottom; y += 2 * h) band(vex_int(y));
        for (vex_int64 y = rect.top + h; y < rect.bottom; y += 2 * h) band(vex_int(y));
        return;
    }
    const bool bottomup = mode == 3 && (BandDirectionCounter++ & 1) == 0;
    if (!bottomup) {
        for (vex_int64 y = rect.top; y < rect.bottom; y += h) band(vex_int(y));
        return;
    }
    for (vex_int64 y = rect.bottom - h;; y -= h) {
        const vex_int64 top = std::max<vex_int64>(y, rect.top);
        bands.push_back(tNYXRect{rect.left, vex_int(top), rect.right, vex_int(std::min<vex_int64>(y + h, rect.bottom))});
        if (top <= rect.top) break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The complete-image drawable

tNYXBaseBitmap *tNYXCompleteDrawable::ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea)
{
    bmpArea = NYXMoveRect(rect, -OffsetX, -OffsetY);
    return Target;
}

void tNYXCompleteDrawable::AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea,
                                           tNYXLayerType type, vex_int opacity)
{
    if (bmp == Target) return;
    const vex_int x = destArea.left - OffsetX, y = destArea.top - OffsetY;
    if (Blend)
        tVEXNI_BaseLayer::BltImage(Target, Type, x, y, bmp, bmpArea, type, opacity);
    else
        Target->CopyRect(x, y, bmp, bmpArea, 3);
}

// ---------------------------------------------------------------------------------------------------------
// The recursive draw

void tVEXNI_BaseLayer::Draw(tNYXDrawable *drawable, const tNYXRect &rect, bool ischild)
{
    if (ischild && (!Visible || Opacity == 0)) return;
    tNYXRect r;
    if (!NYXIntersectRect(&r, rect, Rect)) return;
    // The layer's own result goes through its transition's drawable.
    if (InTransitionWithChildren()) drawable = SetupTransDrawable(drawable);
    tDrawScope scope(CurrentDrawable, PassThroughToParent, drawable);
    r = NYXMoveRect(r, -Rect.left, -Rect.top);

    const vex_int visiblecount = GetVisibleChildrenCount();
    // An image-less layer other than an opaque one shows nothing of its own.
    if (!MainImage && DisplayType != ltOpaque && DisplayType != ltBinder && visiblecount == 0) return;
    // A binder's children go straight to its drawable: a binder is never drawn from its cache.
    if (CacheEnableCount > 0 && CacheBitmap && DisplayType != ltBinder && !InImageTransition()) {
        DrawCached(drawable, r);
        return;
    }
    if (visiblecount == 0) {
        DrawSelf(drawable, NYXMoveRect(r, Rect.left, Rect.top), r);
        return;
    }
    if (!DrawRegionsValid) ComputeDrawRegions();
    DrawnRegion.Clear();

    // Itself and its children straight into the drawable's bitmap when it can.
    const bool direct = WritesStraightInto(drawable);

    tNYXComplexRect composite(CompositeRegion);
    composite.And(r);
    // Into the manager's bitmap where every area has its own place in it: the areas are composed in one
    // pass over the children, then handed over one by one as they would have been one after the other.
    if (direct && drawable == Manager && DrawsAlikeInAnyBands()) {
        tNYXBaseBitmap *target = nullptr;
        vex_int ox = 0, oy = 0;
        bool first = true, together = true;
        composite.ForEach([&](const tNYXRect &area) {
            tNYXRect tr;
            tNYXBaseBitmap *b = drawable->ProvideTargetBitmap(NYXMoveRect(area, Rect.left, Rect.top), tr);
            if (first) target = b, ox = tr.left - area.left, oy = tr.top - area.top, first = false;
            together = together && b && b == target && tr.left - area.left == ox && tr.top - area.top == oy;
        });
        if (together && target) {
            ComposeInPlace(composite, target, ox, oy);
            composite.ForEach([&](const tNYXRect &area) {
                drawable->AcceptDrawnArea(NYXMoveRect(area, Rect.left, Rect.top), target, NYXMoveRect(area, ox, oy),
                                          DisplayType, Opacity);
            });
            DrawDirectRegion(drawable, r);
            return;
        }
    }
    composite.ForEach([&](const tNYXRect &area) {
        if (DisplayType == ltBinder) {
            DrawChildrenInto(area, 0, 0);
            return;
        }
        tNYXTempBitmapScope temp;
        tNYXBaseBitmap *target;
        tNYXRect tr;
        if (direct) {
            target = drawable->ProvideTargetBitmap(NYXMoveRect(area, Rect.left, Rect.top), tr);
        } else {
            target = temp.Take(Width(area), Height(area));
            tr = tNYXRect{0, 0, Width(area), Height(area)};
        }
        if (!target) return;
        DrawTargetBitmap = target;
        PaintOwnContent(target, tr.left, tr.top, area);
        DrawChildrenInto(area, tr.left, tr.top);
        drawable->AcceptDrawnArea(NYXMoveRect(area, Rect.left, Rect.top), target, tr, DisplayType, Opacity);
    });

    DrawDirectRegion(drawable, r);
}

void tVEXNI_BaseLayer::DrawDirectRegion(tNYXDrawable *drawable, const tNYXRect &r)
{
    tNYXComplexRect directregion(DirectRegion);
    directregion.And(r);
    DrawDirectAreas(drawable, directregion, r);
}

void tVEXNI_BaseLayer::DrawDirectAreas(tNYXDrawable *drawable, const tNYXComplexRect &direct, const tNYXRect &r)
{
    PassThroughToParent = true;
    ForEachPieceIn(direct, r, [&](const tNYXRect &area) {
        if (MainImage) {
            DrawSelf(drawable, NYXMoveRect(area, Rect.left, Rect.top), area);
            return;
        }
        ForEachChild([&](tVEXNI_BaseLayer *child) {
            tNYXRect part;
            if (child && child->Visible && child->Opacity != 0 && NYXIntersectRect(&part, area, child->Rect))
                child->Draw(this, part, true);
        });
    });
}

void tVEXNI_BaseLayer::DrawBands(tNYXDrawable *drawable, const tNYXRect &block, const tNYXRect *bands, std::size_t count)
{
    auto onebyone = [&] {
        for (std::size_t i = 0; i < count; i++) Draw(drawable, bands[i], false);
    };
    tNYXRect r;
    if (!NYXIntersectRect(&r, block, Rect)) return;
    // Only the plain composed case of Draw: no transition, no cache, not a binder, children shown.
    const bool composes = !InTransitionWithChildren() && DisplayType != ltBinder && GetVisibleChildrenCount() > 0 &&
                          (MainImage || DisplayType == ltOpaque) && !(CacheEnableCount > 0 && CacheBitmap);
    if (!composes) {
        onebyone();
        return;
    }
    r = NYXMoveRect(r, -Rect.left, -Rect.top);
    if (!DrawRegionsValid) ComputeDrawRegions();
    tNYXComplexRect composite(CompositeRegion);
    composite.And(r);
    // The areas keep their places in the block. Each starts on a column of the parity it would have at
    // the left edge of a bitmap of its own (blends pair pixels by their address): all must agree.
    vex_int parity = -1;
    bool agree = true;
    composite.ForEach([&](const tNYXRect &area) {
        const vex_int p = (area.left - r.left) & 1;
        agree = agree && (parity < 0 || p == parity);
        parity = p;
    });
    if (parity < 0 || !agree) {
        onebyone();
        return;
    }
    // In the drawable's own bitmap where the block lies, else in a bitmap of the block's: the areas are
    // at (ox, oy) from their places in this layer.
    tNYXRect where;
    vex_int ox, oy;
    tNYXBaseBitmap *target = drawable->ProvideBlockInPlace(NYXMoveRect(r, Rect.left, Rect.top), parity, where);
    if (target) {
        ox = where.left - r.left, oy = where.top - r.top;
    } else {
        target = drawable->ProvideBlockBitmap(Width(r) + parity, Height(r), where);
        ox = where.left + parity - r.left, oy = where.top - r.top;
    }
    if (!target) {
        onebyone();
        return;
    }
    tDrawScope scope(CurrentDrawable, PassThroughToParent, drawable);
    vex_int bandheight = 0;
    for (std::size_t i = 0; i < count; i++) bandheight = std::max(bandheight, Height(bands[i]));
    // Bands start on the grid from the first one's top (a clipped band starts at the top of the whole
    // rectangle, above which nothing is painted).
    const tBandGridScope grid(bands[0].top, bandheight);
    DrawnRegion.Clear();
    ComposeInPlace(composite, target, ox, oy);
    // The pieces in the order and sizes the bands would have handed over: each band's pieces of the
    // block's areas (the direct region is clipped to the block once, not for every band).
    tNYXComplexRect direct(DirectRegion);
    direct.And(r);
    for (std::size_t i = 0; i < count; i++) {
        tNYXRect rb;
        if (!NYXIntersectRect(&rb, bands[i], Rect)) continue;
        rb = NYXMoveRect(rb, -Rect.left, -Rect.top);
        PassThroughToParent = false;
        ForEachPieceIn(composite, rb, [&](const tNYXRect &piece) {
            drawable->AcceptDrawnArea(NYXMoveRect(piece, Rect.left, Rect.top), target, NYXMoveRect(piece, ox, oy),
                                      DisplayType, Opacity);
        });
        DrawDirectAreas(drawable, direct, rb);
    }
}

bool tVEXNI_BaseLayer::DrawsAlikeInAnyBands()
{
    if (InTransition()) return false;
    bool alike = true;
    ForEachChild([&](tVEXNI_BaseLayer *child) { alike = alike && (!child || child->DrawsAlikeInAnyBands()); });
    return alike;
}

void tVEXNI_BaseLayer::DrawChildrenInto(const tNYXRect &area, vex_int targetx, vex_int targety)
{
    TargetOffsetX = area.left - targetx;
    TargetOffsetY = area.top - targety;
    ForEachChild([&](tVEXNI_BaseLayer *child) {
        if (child && child->Visible && child->Opacity != 0) DrawChildPart(child, area);
    });
}

void tVEXNI_BaseLayer::DrawChildPart(tVEXNI_BaseLayer *child, const tNYXRect &area)
{
    tNYXRect part;
    if (!NYXIntersectRect(&part, area, child->Rect)) return;
    ChildTargetRect = NYXMoveRect(part, -TargetOffsetX, -TargetOffsetY);
    ChildOriginX = part.left - child->Rect.left;
    ChildOriginY = part.top - child->Rect.top;
    child->Draw(this, part, true);
}

void tVEXNI_BaseLayer::ComposeInPlace(const tNYXComplexRect &composite, tNYXBaseBitmap *target, vex_int ox, vex_int oy)
{
    // Every pixel still takes the layer's own content, then the children in their order; a child is
    // drawn over all its parts before the next one. The copies of the layer's image, and the blends of
    // a child that hands over its stored image, are made together, row by row through the image instead
    // of part by part: each row's piece of each part gets the very transfer it would have had alone.
    DrawTargetBitmap = target;
    TargetOffsetX = -ox;
    TargetOffsetY = -oy;
    auto together = [&](bool open, auto &&draw) {
        struct tBatch {
            tPendingTransfers &Pending;
            ~tBatch()
            {
                Pending.Open = false;
                Pending.Parts.clear();
            }
        } batch{Pending};
        Pending.Open = open;
        draw();
        FlushTransfers();
    };
    together(true, [&] {
        composite.ForEach([&](const tNYXRect &area) { PaintOwnContent(target, area.left + ox, area.top + oy, area); });
    });
    ForEachChild([&](tVEXNI_BaseLayer *child) {
        if (!child || !child->Visible || child->Opacity == 0) return;
        together(child->HandsOverStoredImage(),
                 [&] { composite.ForEach([&](const tNYXRect &area) { DrawChildPart(child, area); }); });
    });
}

bool tVEXNI_BaseLayer::HandsOverStoredImage()
{
    return MainImage && DisplayType != ltBinder && !InTransition() && GetVisibleChildrenCount() == 0;
}

void tVEXNI_BaseLayer::Transfer(tNYXBaseBitmap *target, vex_int x, vex_int y, const tNYXBaseBitmap *src,
                                const tNYXRect &srcrect, tNYXBBBltMethod method, vex_int opacity, bool hda)
{
    tPendingTransfers &p = Pending;
    if (!p.Open) {
        target->Blt(x, y, src, srcrect, method, opacity, hda);
        return;
    }
    const vex_int dx = x - srcrect.left, dy = y - srcrect.top;
    if (!p.Parts.empty() && (target != p.Target || src != p.Source || method != p.Method || hda != p.HoldDestAlpha ||
                             opacity != p.Opacity || dx != p.DX || dy != p.DY))
        FlushTransfers();
    p.Target = target, p.Source = src, p.Method = method, p.HoldDestAlpha = hda, p.Opacity = opacity, p.DX = dx, p.DY = dy;
    p.Parts.push_back(srcrect);
}

void tVEXNI_BaseLayer::FlushTransfers()
{
    tPendingTransfers &p = Pending;
    if (!p.Parts.empty())
        p.Target->BltParts(p.DX, p.DY, p.Source, p.Parts.data(), p.Parts.size(), p.Method, p.Opacity, p.HoldDestAlpha);
    p.Parts.clear();
}

void tVEXNI_BaseLayer::DrawCached(tNYXDrawable *drawable, const tNYXRect &r)
{
    tNYXComplexRect dirty(CacheDirtyRegion);
    dirty.And(r);
    dirty.And(tNYXRect{0, 0, vex_int(CacheBitmap->GetWidth()), vex_int(CacheBitmap->GetHeight())});
    dirty.ForEach([&](const tNYXRect &area) {
        DrawnRegion.Clear();
        DrawTargetBitmap = CacheBitmap;
        if (MainImage) PaintOwnContent(CacheBitmap, area.left, area.top, area);
        DrawChildrenInto(area, area.left, area.top);
        if (!MainImage) {
            tNYXComplexRect rest;
            rest.Or(area);
            rest.Sub(DrawnRegion);
            rest.ForEach([&](const tNYXRect &part) { PaintOwnContent(CacheBitmap, part.left, part.top, part); });
        }
    });
    CacheDirtyRegion.Sub(r);
    LimitCacheDirty();
    drawable->AcceptDrawnArea(NYXMoveRect(r, Rect.left, Rect.top), CacheBitmap, r, DisplayType, Opacity);
}

void tVEXNI_BaseLayer::DrawRegion(tNYXComplexRect &region, tNYXDrawable *drawable)
{
    // Covers are known for a pass over the whole tree and, inside a cached layer, for its own subtree;
    // any other pass draws every pixel (and the tree's covers are computed again for the next one).
    if (Manager && IsInManagerTree() && (IsPrimary() || CacheEnableCount > 0)) {
        // A cache switched on or off since the covers were computed changes where they stop.
        if (!Manager->GetExcludeRectsStale())
            for (tVEXNI_BaseLayer *l : Manager->GetAllLayers())
                if ((l->CacheEnableCount > 0) != l->CoversSawCache) {
                    Manager->SetExcludeRectsStale();
                    break;
                }
        Manager->RefreshExcludeRects();
    } else {
        ClearExcludeRects();
        if (Manager) Manager->SetExcludeRectsStale();
    }
    // Updates that arrive while drawing stay for the next pass.
    const tNYXComplexRect work(region);
    region.Clear();
    const bool haschildren = GetVisibleChildrenCount() > 0 || InTransition();
    // Bands next to one another in the drawing order are composed a block at a time where that changes
    // no pixel: every band then visits the children once per block instead of once per band.
    const bool blocks = BandBlocksEnabled && haschildren && NYXUpdateSplitMode != 0 && DrawsAlikeInAnyBands();
    std::vector<tNYXRect> bands;
    work.ForEach([&](const tNYXRect &rect) {
        const tNYXRect d = NYXMoveRect(rect, Rect.left, Rect.top);
        const vex_int bandheight = NYXGetDrawBandHeight(Width(d), Height(d), haschildren);
        NYXGetDrawBands(d, bandheight, NYXUpdateSplitMode, bands);
        // Every other band first: the whole rectangle is one block when it is not too large.
        if (blocks && NYXUpdateSplitMode == 2 && bands.size() > 1 && vex_int64(Width(d)) * Height(d) <= FrameBlockPixels) {
            DrawBands(drawable, d, bands.data(), bands.size());
            return;
        }
        const vex_int64 blockrows = std::max<vex_int64>(bandheight, BlockPixels / std::max<vex_int>(Width(d), 1));
        for (std::size_t i = 0; i < bands.size();) {
            tNYXRect block = bands[i];
            std::size_t next = i + 1;
            while (blocks && next < bands.size() && (bands[next].bottom == block.top || bands[next].top == block.bottom) &&
                   vex_int64(Height(block)) + Height(bands[next]) <= blockrows) {
                NYXUnionRect(&block, block, bands[next]);
                next++;
            }
            if (next - i == 1)
                Draw(drawable, bands[i], false);
            else
                DrawBands(drawable, block, &bands[i], next - i);
            i = next;
        }
    });
}

// ---------------------------------------------------------------------------------------------------------
// Completion

void tVEXNI_BaseLayer::CompleteForDrawable(tNYXComplexRect &region, tNYXDrawable *drawable)
{
    BeforeCompletion();
    InCompletion = true;
    try {
        DrawRegion(region, drawable);
    } catch (...) {
        InCompletion = false;
        throw;
    }
    InCompletion = false;
    AfterCompletion();
}

void tVEXNI_BaseLayer::CompleteForWindow(tNYXDrawable *drawable)
{
    BeforeCompletion();
    InCompletion = true;
    try {
        if (Manager) {
            iNYXDrawDevice *device = Manager->GetDrawDevice();
            if (device) device->Table->StartBitmapCompletion(device, Manager->GetInterface());
            try {
                DrawRegion(Manager->GetUpdateRegion(), drawable);
            } catch (...) {
                if (device) device->Table->EndBitmapCompletion(device, Manager->GetInterface());
                throw;
            }
            if (device) device->Table->EndBitmapCompletion(device, Manager->GetInterface());
        }
    } catch (...) {
        InCompletion = false;
        throw;
    }
    InCompletion = false;
    AfterCompletion();
}

tNYXBaseBitmap *tVEXNI_BaseLayer::Complete(const tNYXRect &rect)
{
    if (CacheEnableCount <= 0 || !CacheBitmap) return nullptr;
    // Asked again while its picture is being composed (a transition's source whose drawing comes back to
    // it, once the tree changed under the transition): the cache as it stands.
    if (InCompletion) return CacheBitmap;
    if (GetVisibleChildrenCount() == 0 && MainImage && ImageLeft == 0 && ImageTop == 0 &&
        vex_int(MainImage->GetWidth()) == GetWidth() && vex_int(MainImage->GetHeight()) == GetHeight())
        return MainImage;
    tNYXComplexRect region;
    region.Or(rect);
    if (DisplayType == ltBinder) {
        // A binder's children are blended onto its neutral colour as onto the surface it is drawn into.
        tNYXRect area;
        if (!NYXIntersectRect(&area, rect, tNYXRect{0, 0, GetWidth(), GetHeight()})) return CacheBitmap;
        PaintOwnContentRect(CacheBitmap, area.left, area.top, area);
        tNYXCompleteDrawable target(CacheBitmap, GetSurfaceType(), Rect.left, Rect.top, true);
        CompleteForDrawable(region, &target);
        CacheDirtyRegion.Sub(area);
        return CacheBitmap;
    }
    if (!CacheDirtyRegion.IsEmpty()) {
        tNYXCompleteDrawable target(CacheBitmap, DisplayType, Rect.left, Rect.top, false);
        CompleteForDrawable(region, &target);
    }
    return CacheBitmap;
}

tNYXBaseBitmap *tVEXNI_BaseLayer::Complete() { return Complete(tNYXRect{0, 0, GetWidth(), GetHeight()}); }

// ---------------------------------------------------------------------------------------------------------
// The layer's own content

void tVEXNI_BaseLayer::PaintOwnContent(tNYXBaseBitmap *target, vex_int x, vex_int y, const tNYXRect &rect)
{
    const tNYXRect &e = ExcludeRect;
    if (!NYXGetLayerCoversEnabled() || NYXIsRectEmpty(e) || e.right <= rect.left || e.left >= rect.right ||
        e.top >= rect.bottom || e.bottom <= rect.top) {
        PaintOwnContentRect(target, x, y, rect);
        return;
    }
    // The cover leaves out its columns of the rows it spans whole: of each band's rows when a block of
    // bands is composed, so that the pixels are those of the bands drawn one by one.
    vex_int top = rect.top, bottom = rect.bottom;
    if (BandGrid.Height > 0) {
        vex_int64 origin = BandGrid.Origin;
        for (const tVEXNI_BaseLayer *l = this; l; l = l->Parent) origin -= l->Rect.top;
        const vex_int64 h = BandGrid.Height;
        auto floorgrid = [&](vex_int64 v) { return origin + (v - origin >= 0 ? (v - origin) / h : -((origin - v + h - 1) / h)) * h; };
        if (e.top > top) top = vex_int(std::min<vex_int64>(bottom, floorgrid(vex_int64(e.top) + h - 1)));
        if (e.bottom < bottom) bottom = vex_int(std::max<vex_int64>(top, floorgrid(e.bottom)));
    } else if (e.top > top || e.bottom < bottom) {
        top = bottom;
    }
    if (top >= bottom) {
        PaintOwnContentRect(target, x, y, rect);
        return;
    }
    if (top > rect.top) PaintOwnContentRect(target, x, y, tNYXRect{rect.left, rect.top, rect.right, top});
    const vex_int dy = y + (top - rect.top);
    if (e.left > rect.left) PaintOwnContentRect(target, x, dy, tNYXRect{rect.left, top, e.left, bottom});
    if (e.right < rect.right)
        PaintOwnContentRect(target, x + (e.right - rect.left), dy, tNYXRect{e.right, top, rect.right, bottom});
    if (bottom < rect.bottom)
        PaintOwnContentRect(target, x, y + (bottom - rect.top), tNYXRect{rect.left, bottom, rect.right, rect.bottom});
}

void tVEXNI_BaseLayer::PaintOwnContentRect(tNYXBaseBitmap *target, vex_int x, vex_int y, const tNYXRect &rect)
{
    if (MainImage && InImageTransition()) {
        TransitionDrawSelf(target, x, y, NYXMoveRect(rect, -ImageLeft, -ImageTop));
        return;
    }
    if (MainImage) {
        Transfer(target, x, y, MainImage, NYXMoveRect(rect, -ImageLeft, -ImageTop), bmCopy, 255, false);
        return;
    }
    target->Fill(tNYXRect{x, y, x + Width(rect), y + Height(rect)}, NeutralColor);
}

// ---------------------------------------------------------------------------------------------------------
// The layer as the drawable of its children

bool tVEXNI_BaseLayer::WritesStraightInto(tNYXDrawable *drawable)
{
    return DisplayType == ltOpaque && Opacity == 255 && !NYXIsAlphaCarryingLayerType(drawable->GetSurfaceType());
}

tNYXBaseBitmap *tVEXNI_BaseLayer::ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea)
{
    if (IsPassingThrough())
        return CurrentDrawable ? CurrentDrawable->ProvideTargetBitmap(NYXMoveRect(rect, Rect.left, Rect.top), bmpArea)
                               : nullptr;
    bmpArea = NYXMoveRect(rect, -TargetOffsetX, -TargetOffsetY);
    return DrawTargetBitmap;
}

tNYXLayerType tVEXNI_BaseLayer::GetSurfaceType()
{
    if (!IsPassingThrough()) return DisplayType;
    if (CurrentDrawable) return CurrentDrawable->GetSurfaceType();
    return Parent ? Parent->GetSurfaceType() : ltOpaque;
}

void tVEXNI_BaseLayer::AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea,
                                       tNYXLayerType type, vex_int opacity)
{
    if (IsPassingThrough()) {
        if (CurrentDrawable)
            CurrentDrawable->AcceptDrawnArea(NYXMoveRect(destArea, Rect.left, Rect.top), bmp, bmpArea, type, opacity);
        return;
    }
    if (!DrawTargetBitmap) return;
    // (Made with the child's other parts when they are pending.)
    auto blend = [&](const tNYXRect &part) {
        tNYXBBBltMethod method;
        bool hda;
        if (NYXGetLayerBltMethod(type, DisplayType, method, hda))
            Transfer(DrawTargetBitmap, part.left - TargetOffsetX, part.top - TargetOffsetY, bmp,
                     PartOf(bmpArea, destArea, part), method, opacity, hda);
    };
    if (bmp == DrawTargetBitmap) {
        // The child wrote in place.
        if (!MainImage) DrawnRegion.Or(destArea);
        return;
    }
    if (MainImage) {
        blend(destArea);
        return;
    }
    tNYXComplexRect fresh;
    fresh.Or(destArea);
    fresh.Sub(DrawnRegion);
    if (type == DisplayType && opacity == 255) {
        fresh.ForEach([&](const tNYXRect &part) {
            DrawTargetBitmap->CopyRect(part.left - TargetOffsetX, part.top - TargetOffsetY, bmp,
                                       PartOf(bmpArea, destArea, part), 3);
        });
        tNYXComplexRect drawn;
        drawn.Or(destArea);
        drawn.Sub(fresh);
        drawn.ForEach(blend);
    } else {
        fresh.ForEach([&](const tNYXRect &part) {
            PaintOwnContent(DrawTargetBitmap, part.left - TargetOffsetX, part.top - TargetOffsetY, part);
        });
        blend(destArea);
    }
    DrawnRegion.Or(destArea);
}
