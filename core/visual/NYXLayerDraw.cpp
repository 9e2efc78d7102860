// Layer drawing: the clip rectangle, every drawing method (each clips, picks the bitmap and the blend
// method from the draw face, calls one bitmap operation, marks the image modified and asks for an
// update of what changed) and the cache bitmap of the composed layer.
#include "NYXMessages.h"
#include "NYXStartupSettings.h"
#include "NYXActualColor.h"
#include "NYXLayerDraw.h"
#include "NYXLayerIntf.h"
#include "NYXLayerManager.h"
#include "NYXTextDraw.h"

#include <algorithm>
#include <climits>
#include <type_traits>

// ---- operation modes ---------------------------------------------------------------------------

namespace {
// The method of each operation mode on the faces dfAlpha, dfOpaque, dfAddAlpha, and on dfMask and
// dfProvince; -1: the face cannot take the mode.
struct tOperationRow {
    // The search key of the table: rows are matched on this value and the first match wins, so the
    // order of the rows is free as long as no mode has two of them.
    vex_int Mode;
    vex_int Alpha, Opaque, AddAlpha, Other;
};
// Must differ from every bm value used in the table, or a usable method would be refused as if the
// face could not take it.
constexpr vex_int None = -1;
// Only omOpaque, omAlpha and omAddAlpha depend on the face; from omAdditive on, the four columns
// hold the same method. So omAlpha on dfMask is refused, while omAdditive on dfMask gives bmAdd.
// omAuto has no row and has to be replaced before the search.
constexpr tOperationRow OperationTable[] = {
    {omOpaque, bmCopyOnAlpha, bmCopy, bmCopyOnAddAlpha, None},
    {omAlpha, bmAlphaOnAlpha, bmAlpha, bmAlphaOnAddAlpha, None},
    {omAddAlpha, bmAddAlphaOnAlpha, bmAddAlpha, bmAddAlphaOnAddAlpha, None},
    {omAdditive, bmAdd, bmAdd, bmAdd, bmAdd},
    {omSubtractive, bmSub, bmSub, bmSub, bmSub},
    {omMultiplicative, bmMul, bmMul, bmMul, bmMul},
    {omDodge, bmDodge, bmDodge, bmDodge, bmDodge},
    {omDarken, bmDarken, bmDarken, bmDarken, bmDarken},
    {omLighten, bmLighten, bmLighten, bmLighten, bmLighten},
    {omScreen, bmScreen, bmScreen, bmScreen, bmScreen},
    {omPsNormal, bmPsNormal, bmPsNormal, bmPsNormal, bmPsNormal},
    {omPsAdditive, bmPsAdditive, bmPsAdditive, bmPsAdditive, bmPsAdditive},
    {omPsSubtractive, bmPsSubtractive, bmPsSubtractive, bmPsSubtractive, bmPsSubtractive},
    {omPsMultiplicative, bmPsMultiplicative, bmPsMultiplicative, bmPsMultiplicative, bmPsMultiplicative},
    {omPsScreen, bmPsScreen, bmPsScreen, bmPsScreen, bmPsScreen},
    {omPsOverlay, bmPsOverlay, bmPsOverlay, bmPsOverlay, bmPsOverlay},
    {omPsHardLight, bmPsHardLight, bmPsHardLight, bmPsHardLight, bmPsHardLight},
    {omPsSoftLight, bmPsSoftLight, bmPsSoftLight, bmPsSoftLight, bmPsSoftLight},
    {omPsColorDodge, bmPsColorDodge, bmPsColorDodge, bmPsColorDodge, bmPsColorDodge},
    {omPsColorDodge5, bmPsColorDodge5, bmPsColorDodge5, bmPsColorDodge5, bmPsColorDodge5},
    {omPsColorBurn, bmPsColorBurn, bmPsColorBurn, bmPsColorBurn, bmPsColorBurn},
    {omPsLighten, bmPsLighten, bmPsLighten, bmPsLighten, bmPsLighten},
    {omPsDarken, bmPsDarken, bmPsDarken, bmPsDarken, bmPsDarken},
    {omPsDifference, bmPsDifference, bmPsDifference, bmPsDifference, bmPsDifference},
    {omPsDifference5, bmPsDifference5, bmPsDifference5, bmPsDifference5, bmPsDifference5},
    {omPsExclusion, bmPsExclusion, bmPsExclusion, bmPsExclusion, bmPsExclusion},
};
} // namespace

// A linear search that answers false in two cases: the mode has no row, or its column for this
// face is None. In both cases method is left unset, so a caller must test the result before using
// it.
bool NYXGetBltMethodForOperation(tNYXBlendOperationMode mode, tNYXDrawFace face, tNYXBBBltMethod &method)
{
    for (const tOperationRow &row : OperationTable) {
        if (row.Mode != mode) continue;
        // Every face other than the three named ones falls to the Other column, so a face added
        // later would take the mask's methods until it gets a column of its own.
        const vex_int m = face == dfAlpha ? row.Alpha : face == dfOpaque ? row.Opaque : face == dfAddAlpha ? row.AddAlpha : row.Other;
        if (m == None) return false;
        method = static_cast<tNYXBBBltMethod>(m);
        return true;
    }
    return false;
}

// ---- helpers -----------------------------------------------------------------------------------

namespace {
// The noreturn mark matters to DrawText: its default branch ends here, so the compiler knows that
// method is set wherever the code goes on.
[[noreturn]] void FaceError(const vex_char *operation) { NYXThrowExceptionMessage(NYXNotDrawableFaceType, operation); }

// Saturates where a plain cast would wrap: 2147483647 + 10 gives 2147483647, not a negative
// number, so a far edge pushed out of range cannot jump to the left of its near edge.
vex_int ClampToInt(vex_int64 v)
{
    return static_cast<vex_int>(std::clamp<vex_int64>(v, INT32_MIN, INT32_MAX));
}

// Whole ARGB word: alpha from the value's top byte, colour through the colour conversion.
vex_uint32 FillValue(vex_uint32 color) { return (color & 0xFF000000) | NYXToActualColor(color & 0xFFFFFF); }
} // namespace

// Copy clipping of a source rectangle placed at (dx, dy) against the clip, in 64 bits; false when nothing
// is left. The rectangle is moved into the source image as the bitmap transfer would (so that it fits in
// 32 bits); `changed` is the destination rectangle the operation covers.
bool NYXClipLayerCopy(const tNYXRect &clip, vex_int &dx, vex_int &dy, tNYXRect &src, vex_int srcw, vex_int srch,
                      tNYXRect &changed)
{
    // The sums below can leave 32 bits, for example when dx is near the upper limit and the source
    // is wide, so positions and edges are all widened before any arithmetic.
    vex_int64 x = dx, y = dy;
    vex_int64 l = src.left, t = src.top, r = src.right, b = src.bottom;
    const vex_int64 w = r - l, h = b - t;
    // What hangs over the clip's left edge is cut from the source's left by the same amount. With
    // a clip from 0 to 100, dx = -10 and a source from 0 to 50, l becomes 10 and x becomes 0,
    // leaving 40 columns.
    if (x < clip.left) {
        l += clip.left - x;
        x = clip.left;
    }
    // Uses the original dx and not x, because w is the uncut width and the two belong together.
    // With the clip ending at 100, dx = 80 and w = 50, the copy would end at 130, so r loses 30
    // and 20 columns remain.
    if (clip.right < static_cast<vex_int64>(dx) + w) r -= static_cast<vex_int64>(dx) + w - clip.right;
    // An empty or inside-out source ends here too: the cuts only raise l and lower r, so they can
    // never turn such a rectangle the right way round.
    if (l >= r) return false;
    // The vertical cut follows the same steps as the horizontal one, again measuring the far edge
    // from the original dy.
    if (y < clip.top) {
        t += clip.top - y;
        y = clip.top;
    }
    if (clip.bottom < static_cast<vex_int64>(dy) + h) b -= static_cast<vex_int64>(dy) + h - clip.bottom;
    if (t >= b) return false;
    // Taken before the source image's own bounds are applied, so it covers the whole clipped
    // destination, even where the source has no pixels. CopyRect relies on this when it clears
    // provinces. The casts are exact because the rectangle now lies inside the clip.
    changed = {static_cast<vex_int>(x), static_cast<vex_int>(y), static_cast<vex_int>(x + (r - l)),
               static_cast<vex_int>(y + (b - t))};
    // Parts outside the source image move the destination along (the transfer would do the same).
    if (l < 0) x -= l, l = 0;
    // With t = -5 and y = 20, the first source row that exists lands at 25: y becomes 25 and t
    // becomes 0.
    if (t < 0) y -= t, t = 0;
    r = std::min<vex_int64>(r, srcw);
    b = std::min<vex_int64>(b, srch);
    // None of the source image falls inside the clip, yet the answer is true, because the
    // destination still counts as covered and gets its update. The position goes back to the
    // corner of changed, since x and y may have moved far outside 32 bits.
    if (l >= r || t >= b) {
        src = {0, 0, 0, 0};
        dx = changed.left, dy = changed.top;
        return true;
    }
    // These casts are exact: some source is left, so x and y moved by less than the size of
    // changed and still lie inside it.
    dx = static_cast<vex_int>(x), dy = static_cast<vex_int>(y);
    src = {static_cast<vex_int>(l), static_cast<vex_int>(t), static_cast<vex_int>(r), static_cast<vex_int>(b)};
    return true;
}

// ---- clip --------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::SetClip(vex_int left, vex_int top, vex_int width, vex_int height)
{
    // ClipRect is in image coordinates, not layer coordinates, and the drawing methods pass it to
    // the bitmap as it is. Without an image there is nothing to limit it by, so the call is
    // refused.
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
    const vex_int64 iw = MainImage->GetWidth(), ih = MainImage->GetHeight();
    const vex_int64 l = std::max<vex_int64>(left, 0), t = std::max<vex_int64>(top, 0);
    // The far edge is measured from the left that was asked for, not from the clamped one: left =
    // -10 with width = 30 gives a clip from 0 to 20, not from 0 to 30.
    vex_int64 r = std::min<vex_int64>(static_cast<vex_int64>(left) + width, iw);
    vex_int64 b = std::min<vex_int64>(static_cast<vex_int64>(top) + height, ih);
    // A negative width, or a rectangle beyond the image, becomes an empty clip and not an
    // inside-out one. In an image 100 wide, left = 150 with width = 20 gives r = 100, which is
    // raised to 150.
    r = std::max(r, l);
    b = std::max(b, t);
    ClipRect = {static_cast<vex_int>(l), static_cast<vex_int>(t), static_cast<vex_int>(r), static_cast<vex_int>(b)};
}

// Keeps the width, so the right edge moves along, and what the image cuts off is lost for good. In
// an image 100 wide, a clip from 20 to 80 moved to 50 becomes 50 to 100; moved back to 20 it ends
// at 70.
void tVEXNI_BaseLayer::SetClipLeft(vex_int left)
{
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
    SetClip(left, ClipRect.top, ClipRect.right - ClipRect.left, ClipRect.bottom - ClipRect.top);
}

// Keeps the height in the same way as SetClipLeft keeps the width, so the bottom edge moves with
// the top.
void tVEXNI_BaseLayer::SetClipTop(vex_int top)
{
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
    SetClip(ClipRect.left, top, ClipRect.right - ClipRect.left, ClipRect.bottom - ClipRect.top);
}

// The left edge stays. A negative width ends as an empty clip at that edge, through the correction
// in SetClip.
void tVEXNI_BaseLayer::SetClipWidth(vex_int width)
{
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
    SetClip(ClipRect.left, ClipRect.top, width, ClipRect.bottom - ClipRect.top);
}

void tVEXNI_BaseLayer::SetClipHeight(vex_int height)
{
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
    SetClip(ClipRect.left, ClipRect.top, ClipRect.right - ClipRect.left, height);
}

// ---- cache bitmap ------------------------------------------------------------------------------

void tVEXNI_BaseLayer::AllocateCache()
{
    // The size is held at zero or above before the cast, since a negative number would become a
    // huge unsigned one.
    const vex_uint w = static_cast<vex_uint>(std::max(GetWidth(), 0)), h = static_cast<vex_uint>(std::max(GetHeight(), 0));
    if (CacheBitmap)
        CacheBitmap->SetSize(w, h, true);
    else
        CacheBitmap = new tNYXBaseBitmap(w, h, 32);
    // The whole layer is marked dirty on every call, even when the size stays the same, so nothing
    // already in the bitmap is taken as current. The region is in layer coordinates.
    CacheDirtyRegion.Or(tNYXRect{0, 0, GetWidth(), GetHeight()});
}

// Does nothing for a layer without a cache, so the sizing methods can call it after each change
// without a test of their own.
void tVEXNI_BaseLayer::ResizeCache()
{
    // The cache always has the layer's size.
    if (CacheBitmap) AllocateCache();
}

// The pointer must be cleared, because AllocateCache and ResizeCache use it to tell whether a
// bitmap exists.
void tVEXNI_BaseLayer::FreeCache()
{
    delete CacheBitmap;
    CacheBitmap = nullptr;
}

// Opens one use of the cache; each call needs a matching DecCacheEnableCount, as in SetCached and
// PiledCopy. Uses nest: only the step from 0 to 1 makes the manager's exclude rectangles stale,
// but every call goes through AllocateCache and so marks the whole cache dirty.
void tVEXNI_BaseLayer::IncCacheEnableCount()
{
    // Covers inside a cached layer count only there: they change with the cache.
    if (CacheEnableCount++ == 0 && Manager) Manager->SetExcludeRectsStale();
    RegisterCompactHook();
    AllocateCache();
}

void tVEXNI_BaseLayer::DecCacheEnableCount()
{
    // Only the last user goes on; while others remain, the cache and the exclude rectangles stay
    // as they are.
    if (--CacheEnableCount != 0) return;
    if (Manager) Manager->SetExcludeRectsStale();
    // Without this setting the bitmap outlives its last user, and the next IncCacheEnableCount
    // resizes it and does not allocate a new one. So a non-null CacheBitmap does not mean that the
    // cache is in use; CacheEnableCount tells that.
    if (NYXLayerCacheReleaseAtOnce) FreeCache();
}

void tVEXNI_BaseLayer::SetCached(bool b)
{
    // Limits this property to a single count. Without the test, setting true twice would add two
    // counts, and one false could take back only one of them.
    if (b == Cached) return;
    Cached = b;
    if (b)
        IncCacheEnableCount();
    else
        DecCacheEnableCount();
}

// ---- fills -------------------------------------------------------------------------------------

namespace {
// The image rectangle rect moved into layer coordinates.
tNYXRect Moved(const tNYXRect &r, vex_int x, vex_int y)
{
    return {ClampToInt(static_cast<vex_int64>(r.left) + x), ClampToInt(static_cast<vex_int64>(r.top) + y),
            ClampToInt(static_cast<vex_int64>(r.right) + x), ClampToInt(static_cast<vex_int64>(r.bottom) + y)};
}
} // namespace

// Drawing works in image coordinates, updates in layer coordinates. ImageLeft and ImageTop are the
// place of the image's corner in the layer: with ImageLeft = -20, image columns 30 to 50 are layer
// columns 10 to 30.
void tVEXNI_BaseLayer::UpdateImageRect(const tNYXRect &rect) { Update(Moved(rect, ImageLeft, ImageTop), false); }

// FillRect and ColorRect call this only after their clip test, so a rectangle that is clipped away
// returns quietly where one with something to draw would throw.
void tVEXNI_BaseLayer::RequireImage() const
{
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
}

// The destination is tested first, so its error wins when both layers lack an image. A null source
// is reported like a source without an image.
void tVEXNI_BaseLayer::RequireImages(const tVEXNI_BaseLayer *src) const
{
    RequireImage();
    if (!src || !src->MainImage) NYXThrowExceptionMessage(NYXSourceLayerHasNoImage);
}

// Fills the province image with v (made when missing); 0 over the whole province image deletes it.
void tVEXNI_BaseLayer::FillProvince(const tNYXRect &rect, vex_uint32 v)
{
    if (v) {
        if (!ProvinceImage) AllocateProvinceImage();
        if (ProvinceImage->Fill(rect, v)) ImageModified = true;
        return;
    }
    // A missing province image already reads as 0 everywhere, see GetProvincePixel, so there is
    // nothing to fill.
    if (!ProvinceImage) return;
    // The bitmap can go because its absence and a bitmap full of zeros read the same. A rectangle
    // that leaves out even one row or column keeps the bitmap, as other values may remain there.
    if (rect.left == 0 && rect.top == 0 && static_cast<vex_uint>(rect.right) == ProvinceImage->GetWidth() &&
        static_cast<vex_uint>(rect.bottom) == ProvinceImage->GetHeight()) {
        DeallocateProvinceImage();
        ImageModified = true;
        return;
    }
    if (ProvinceImage->Fill(rect, 0)) ImageModified = true;
}

void tVEXNI_BaseLayer::FillRect(const tNYXRect &rect, vex_uint32 color)
{
    tNYXRect r;
    if (!NYXIntersectRect(&r, rect, ClipRect)) return;
    // The image test stands inside the cases because the province face works without a main image.
    switch (DrawFace) {
    case dfProvince: FillProvince(r, color & 0xFF); break;
    case dfMask:
        RequireImage();
        if (MainImage->FillMask(r, color & 0xFF)) ImageModified = true;
        break;
    case dfOpaque:
        RequireImage();
        // HoldAlpha chooses FillColor at the full opacity of 255. Otherwise the whole word is
        // replaced: a color of 0x80FF0000 stores 0x80 as the alpha beside the converted colour.
        if (HoldAlpha ? MainImage->FillColor(r, NYXToActualColor(color), 255) : MainImage->Fill(r, FillValue(color)))
            ImageModified = true;
        break;
    default:
        RequireImage();
        if (MainImage->Fill(r, FillValue(color))) ImageModified = true;
        break;
    }
    // Asked for even when the fill reported no change; only ImageModified depends on that result.
    UpdateImageRect(r);
}

void tVEXNI_BaseLayer::ColorRect(const tNYXRect &rect, vex_uint32 color, vex_int opacity)
{
    tNYXRect r;
    if (!NYXIntersectRect(&r, rect, ClipRect)) return;
    // Stays false on the province face, because FillProvince sets ImageModified itself.
    bool drawn = false;
    switch (DrawFace) {
    case dfAlpha:
        RequireImage();
        // On this face the sign of opacity chooses the operation: -128 removes 128 from the alpha
        // and ignores color, while 128 draws the colour at that strength. Zero takes the removal
        // branch with an amount of 0.
        if (opacity <= 0)
            // -opacity in 64 bits: the lowest value removes the whole alpha.
            drawn = MainImage->RemoveConstOpacity(r, static_cast<vex_int>(std::min<vex_int64>(-static_cast<vex_int64>(opacity), 255)));
        else
            drawn = MainImage->FillColorOnAlpha(r, NYXToActualColor(color), opacity, false);
        break;
    case dfOpaque:
        RequireImage();
        drawn = MainImage->FillColor(r, NYXToActualColor(color), opacity);
        break;
    case dfMask:
        RequireImage();
        // The low byte of color is the mask value itself; opacity has no effect here, nor on the
        // province face.
        drawn = MainImage->FillMask(r, color & 0xFF);
        break;
    case dfProvince: FillProvince(r, color & 0xFF); break;
    case dfAddAlpha:
        RequireImage();
        // Only the dfAlpha face has a removal branch for a negative opacity. The test comes after
        // clipping, so a rectangle that is clipped away does not throw.
        if (opacity < 0) NYXThrowExceptionMessage(NYXNegativeOpacityNotSupportedOnThisFace);
        drawn = MainImage->FillColorOnAlpha(r, NYXToActualColor(color), opacity, true);
        break;
    // The remaining faces draw nothing, but an image is still required and the area is still
    // updated.
    default: RequireImage(); break;
    }
    if (drawn) ImageModified = true;
    UpdateImageRect(r);
}

// ---- text --------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::DrawText(vex_int x, vex_int y, const ttstr &text, vex_uint32 color, vex_int opacity, bool aa,
                                vex_int shadowlevel, vex_uint32 shadowcolor, vex_int shadowwidth, vex_int shadowofsx,
                                vex_int shadowofsy)
{
    RequireImage();
    tNYXBBBltMethod method;
    // These methods match the omAlpha row of the table for the three faces. The face is judged
    // before the text is looked at, so a wrong face throws even for an empty string.
    switch (DrawFace) {
    case dfAlpha: method = bmAlphaOnAlpha; break;
    case dfOpaque: method = bmAlpha; break;
    case dfAddAlpha:
        if (opacity < 0) NYXThrowExceptionMessage(NYXNegativeOpacityNotSupportedOnThisFace);
        method = bmAlphaOnAddAlpha;
        break;
    default: FaceError(u"drawText");
    }
    if (text.IsEmpty()) return;
    // The font reaches the bitmap only when text is about to be drawn. SetFont and the methods
    // that allocate, load or assign an image just raise this flag. It is lowered after the call,
    // so an exception leaves the font pending.
    if (FontChanged) {
        MainImage->SetFont(Font);
        FontChanged = false;
    }
    // Collects the area that the glyphs and their shadow touched, in image coordinates, since
    // neither is known before the text is drawn.
    tNYXComplexRect region;
    if (text.GetLen() == 1)
        MainImage->DrawCharacter(ClipRect, x, y, text, NYXToActualColor(color), method, opacity, HoldAlpha, aa,
                                 shadowlevel, shadowcolor, shadowwidth, shadowofsx, shadowofsy, &region);
    else
        MainImage->DrawString(ClipRect, x, y, text, NYXToActualColor(color), method, opacity, HoldAlpha, aa,
                              shadowlevel, shadowcolor, shadowwidth, shadowofsx, shadowofsy, &region);
    // An empty region is taken as nothing drawn, as for text wholly outside the clip, so the image
    // is neither marked nor updated.
    if (region.IsEmpty()) return;
    ImageModified = true;
    // UpdateByRegion is called directly here, so the shift to layer coordinates that
    // UpdateImageRect does for a single rectangle has to be done by hand.
    region.Offset(ImageLeft, ImageTop);
    UpdateByRegion(region, false);
}

// ---- rectangle copies --------------------------------------------------------------------------

void tVEXNI_BaseLayer::PiledCopy(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect)
{
    RequireImages(src);
    tNYXRect s = srcrect, changed;
    // Clipped against the size of the source layer and not that of its image, because Complete
    // delivers the composed layer.
    if (!NYXClipLayerCopy(ClipRect, dx, dy, s, src->GetWidth(), src->GetHeight(), changed)) return;
    // Holds the source's cache while its picture is read. DecCacheEnableCount may free the cache
    // bitmap, so picture must not be used after the count is given back.
    src->IncCacheEnableCount();
    try {
        tNYXBaseBitmap *picture = src->Complete(s);
        if (picture && MainImage->CopyRect(dx, dy, picture, s, 3)) ImageModified = true;
    } catch (...) {
        // The count has to be given back on an exception as well, or the source would stay enabled
        // for caching with nobody left to end it.
        src->DecCacheEnableCount();
        throw;
    }
    src->DecCacheEnableCount();
    UpdateImageRect(changed);
}

void tVEXNI_BaseLayer::CopyRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect)
{
    tNYXRect s = srcrect, changed;
    const bool province = DrawFace == dfProvince;
    // The province face copies between province images, the other faces between main images, and
    // the bounds for clipping come from the same one.
    const tNYXBaseBitmap *from = province ? (src ? src->ProvinceImage : nullptr) : (src ? src->MainImage : nullptr);
    // Without a source image the bounds are left open, so only the clip cuts. A call with nothing
    // left then returns before RequireImages can throw, and the province face still learns which
    // area to clear.
    if (!NYXClipLayerCopy(ClipRect, dx, dy, s, from ? from->GetWidth() : 0x7FFFFFFF, from ? from->GetHeight() : 0x7FFFFFFF,
                          changed))
        return;
    switch (DrawFace) {
    case dfOpaque:
        RequireImages(src);
        if (MainImage->CopyRect(dx, dy, src->MainImage, s, HoldAlpha ? 1 : 3)) ImageModified = true;
        break;
    case dfMask:
        RequireImages(src);
        if (MainImage->CopyRect(dx, dy, src->MainImage, s, 2)) ImageModified = true;
        break;
    case dfProvince:
        if (src && src->ProvinceImage) {
            // The new image starts out as all 0, so the pixels outside the copied part go on
            // reading as they did before.
            if (!ProvinceImage) AllocateProvinceImage();
            ProvinceImage->CopyRect(dx, dy, src->ProvinceImage, s, 3);
            ImageModified = true;
        } else if (ProvinceImage) {
            // A source without provinces counts as all 0, so the covered area is cleared. It must
            // be changed and not s, which is in source coordinates.
            ProvinceImage->Fill(changed, 0);
            ImageModified = true;
        }
        break;
    default:
        RequireImages(src);
        if (MainImage->CopyRect(dx, dy, src->MainImage, s, 3)) ImageModified = true;
        break;
    }
    UpdateImageRect(changed);
}

void tVEXNI_BaseLayer::BltRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                               tNYXBBBltMethod method, vex_int opacity)
{
    tNYXRect s = srcrect, changed;
    // Clipping comes before the image test, with open bounds when the source has no image, so a
    // copy that falls wholly outside the clip returns without an error.
    if (!NYXClipLayerCopy(ClipRect, dx, dy, s, src && src->MainImage ? src->MainImage->GetWidth() : 0x7FFFFFFF,
                          src && src->MainImage ? src->MainImage->GetHeight() : 0x7FFFFFFF, changed))
        return;
    RequireImages(src);
    if (MainImage->Blt(dx, dy, src->MainImage, s, method, opacity, HoldAlpha)) ImageModified = true;
    UpdateImageRect(changed);
}

void tVEXNI_BaseLayer::PileRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity)
{
    // The face is tested before any clipping, so a wrong face throws even when nothing would be
    // drawn. dfAddAlpha is refused here, although OperateRect accepts it with omAlpha.
    if (DrawFace != dfAlpha && DrawFace != dfOpaque) FaceError(u"pileRect");
    BltRect(dx, dy, src, srcrect, DrawFace == dfAlpha ? bmAlphaOnAlpha : bmAlpha, opacity);
}

void tVEXNI_BaseLayer::BlendRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity)
{
    // Takes the same faces as PileRect but the methods of the table's omOpaque row, where PileRect
    // takes those of omAlpha.
    if (DrawFace != dfAlpha && DrawFace != dfOpaque) FaceError(u"blendRect");
    BltRect(dx, dy, src, srcrect, DrawFace == dfAlpha ? bmCopyOnAlpha : bmCopy, opacity);
}

tNYXBBBltMethod tVEXNI_BaseLayer::OperationMethod(tNYXBlendOperationMode mode, const tVEXNI_BaseLayer *src,
                                                  const vex_char *operation) const
{
    // omAuto becomes the mode that the source uses towards its parent. With a null source it stays
    // omAuto, finds no row in the table and ends in FaceError under the name given in operation.
    if (mode == omAuto && src) mode = static_cast<tNYXBlendOperationMode>(src->GetBlendTypeForParent());
    tNYXBBBltMethod method;
    if (!NYXGetBltMethodForOperation(mode, DrawFace, method)) FaceError(operation);
    return method;
}

void tVEXNI_BaseLayer::OperateRect(vex_int dx, vex_int dy, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                                   tNYXBlendOperationMode mode, vex_int opacity)
{
    tNYXRect s = srcrect, changed;
    // A trial clip on copies with open bounds: it only finds out whether anything is left, so that
    // such a call returns before OperationMethod can throw. BltRect gets the original values and
    // clips again with the real source size.
    vex_int x = dx, y = dy;
    if (!NYXClipLayerCopy(ClipRect, x, y, s, 0x7FFFFFFF, 0x7FFFFFFF, changed)) return;
    BltRect(dx, dy, src, srcrect, OperationMethod(mode, src, u"operateRect"), opacity);
}

// ---- stretches ---------------------------------------------------------------------------------

void tVEXNI_BaseLayer::StretchRect(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                                   tNYXBBBltMethod method, vex_int opacity, bool hda, tNYXBBStretchType type)
{
    // The destination normalised (reversed edges swapped) and clipped, in 64 bits.
    const vex_int64 l = std::min<vex_int64>(destrect.left, destrect.right), r = std::max<vex_int64>(destrect.left, destrect.right);
    const vex_int64 t = std::min<vex_int64>(destrect.top, destrect.bottom), b = std::max<vex_int64>(destrect.top, destrect.bottom);
    // Used for the early return and the update only; StretchBlt receives destrect as given,
    // reversed edges included. A destination from 60 to 10 against a clip from 0 to 40 gives 10 to
    // 40 here.
    const vex_int64 ul = std::max<vex_int64>(l, ClipRect.left), ur = std::min<vex_int64>(r, ClipRect.right);
    const vex_int64 ut = std::max<vex_int64>(t, ClipRect.top), ub = std::min<vex_int64>(b, ClipRect.bottom);
    if (ul >= ur || ut >= ub) return;
    RequireImages(src);
    if (MainImage->StretchBlt(ClipRect, destrect, src->MainImage, srcrect, method, opacity, hda, type))
        ImageModified = true;
    UpdateImageRect({static_cast<vex_int>(ul), static_cast<vex_int>(ut), static_cast<vex_int>(ur), static_cast<vex_int>(ub)});
}

// Makes the same test as the start of StretchRect, for callers that must know the answer before
// their face check can throw. The two have to stay in step.
bool tVEXNI_BaseLayer::StretchNothing(const tNYXRect &d) const
{
    const vex_int64 l = std::min<vex_int64>(d.left, d.right), r = std::max<vex_int64>(d.left, d.right);
    const vex_int64 t = std::min<vex_int64>(d.top, d.bottom), b = std::max<vex_int64>(d.top, d.bottom);
    return std::max<vex_int64>(l, ClipRect.left) >= std::min<vex_int64>(r, ClipRect.right) ||
           std::max<vex_int64>(t, ClipRect.top) >= std::min<vex_int64>(b, ClipRect.bottom);
}

void tVEXNI_BaseLayer::StretchCopy(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                                   tNYXBBStretchType type)
{
    if (StretchNothing(destrect)) return;
    // Comes after the test for an empty result, so a wrong face is reported only when something
    // would be drawn.
    if (DrawFace != dfAlpha && DrawFace != dfOpaque && DrawFace != dfAddAlpha) FaceError(u"stretchCopy");
    // HoldAlpha counts only on the dfOpaque face; on dfAlpha and dfAddAlpha the flag is passed as
    // false whatever the layer's setting.
    StretchRect(destrect, src, srcrect, bmCopy, 255, DrawFace == dfOpaque && HoldAlpha, type);
}

void tVEXNI_BaseLayer::StretchPile(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                                   vex_int opacity, tNYXBBStretchType type)
{
    // Here the face comes first, unlike in StretchCopy: a wrong face throws even when the
    // destination lies outside the clip.
    if (DrawFace != dfAlpha && DrawFace != dfOpaque) FaceError(u"stretchPile");
    StretchRect(destrect, src, srcrect, DrawFace == dfAlpha ? bmAlphaOnAlpha : bmAlpha, opacity, HoldAlpha, type);
}

void tVEXNI_BaseLayer::StretchBlend(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                                    vex_int opacity, tNYXBBStretchType type)
{
    if (DrawFace != dfAlpha && DrawFace != dfOpaque) FaceError(u"stretchBlend");
    StretchRect(destrect, src, srcrect, DrawFace == dfAlpha ? bmCopyOnAlpha : bmCopy, opacity, HoldAlpha, type);
}

void tVEXNI_BaseLayer::OperateStretch(const tNYXRect &destrect, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                                      tNYXBlendOperationMode mode, vex_int opacity, tNYXBBStretchType type)
{
    // OperationMethod is evaluated as an argument, before StretchRect can make its own test, so
    // the test has to be made here too.
    if (StretchNothing(destrect)) return;
    StretchRect(destrect, src, srcrect, OperationMethod(mode, src, u"operateStretch"), opacity, HoldAlpha, type);
}

// ---- affine transfers --------------------------------------------------------------------------

template <typename Transform>
void tVEXNI_BaseLayer::AffineRect(const Transform &transform, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,
                                  tNYXBBBltMethod method, vex_int opacity, bool hda, tNYXBBStretchType type, bool clear)
{
    // Required at once, because the area a transform covers is worked out by the bitmap, and there
    // is no earlier point at which to find that nothing is left.
    RequireImages(src);
    tNYXRect updated{0, 0, 0, 0};
    bool drawn;
    // The choice is made at compile time, and the other branch is not instantiated; this is needed
    // because each bitmap method accepts only its own kind of transform.
    if constexpr (std::is_same_v<Transform, tNYXAffineMatrix>)
        drawn = MainImage->AffineBltByMatrix(ClipRect, src->MainImage, srcrect, transform, method, opacity, &updated,
                                             hda, type, clear, NeutralColor);
    else
        drawn = MainImage->AffineBltByPoints(ClipRect, src->MainImage, srcrect, transform, method, opacity, &updated,
                                             hda, type, clear, NeutralColor);
    // When nothing was drawn, updated is not used and the layer stays unmarked.
    if (!drawn) return;
    ImageModified = true;
    UpdateImageRect(updated);
}

// Defines the four affine methods once for each form of transform. Faces and blend methods follow
// the stretches: copy on three faces, pile and blend on two, operate through the table. There is
// no test for an empty result first, so a wrong face throws in any case. Only AffineCopy passes
// clear on; the others always pass false.
#define NYX_AFFINE_FAMILY(TRANSFORM)                                                                               \
    void tVEXNI_BaseLayer::AffineCopy(TRANSFORM t, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,                 \
                                      tNYXBBStretchType type, bool clear)                                          \
    {                                                                                                              \
        if (DrawFace != dfAlpha && DrawFace != dfOpaque && DrawFace != dfAddAlpha) FaceError(u"affineCopy");       \
        AffineRect(t, src, srcrect, bmCopy, 255, DrawFace == dfOpaque && HoldAlpha, type, clear);                  \
    }                                                                                                              \
    void tVEXNI_BaseLayer::AffinePile(TRANSFORM t, tVEXNI_BaseLayer *src, const tNYXRect &srcrect, vex_int opacity, \
                                      tNYXBBStretchType type)                                                      \
    {                                                                                                              \
        if (DrawFace != dfAlpha && DrawFace != dfOpaque) FaceError(u"affinePile");                                 \
        AffineRect(t, src, srcrect, DrawFace == dfAlpha ? bmAlphaOnAlpha : bmAlpha, opacity, HoldAlpha, type,      \
                   false);                                                                                         \
    }                                                                                                              \
    void tVEXNI_BaseLayer::AffineBlend(TRANSFORM t, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,                \
                                       vex_int opacity, tNYXBBStretchType type)                                    \
    {                                                                                                              \
        if (DrawFace != dfAlpha && DrawFace != dfOpaque) FaceError(u"affineBlend");                                \
        AffineRect(t, src, srcrect, DrawFace == dfAlpha ? bmCopyOnAlpha : bmCopy, opacity, HoldAlpha, type,        \
                   false);                                                                                         \
    }                                                                                                              \
    void tVEXNI_BaseLayer::OperateAffine(TRANSFORM t, tVEXNI_BaseLayer *src, const tNYXRect &srcrect,              \
                                         tNYXBlendOperationMode mode, vex_int opacity, tNYXBBStretchType type)     \
    {                                                                                                              \
        AffineRect(t, src, srcrect, OperationMethod(mode, src, u"operateAffine"), opacity, HoldAlpha, type,        \
                   false);                                                                                         \
    }

// The argument deduces Transform without its const, as tNYXAffineMatrix, which is what the type
// test in AffineRect compares with. The pointer form below deduces a pointer type and takes the
// other branch.
NYX_AFFINE_FAMILY(const tNYXAffineMatrix &)
NYX_AFFINE_FAMILY(const tNYXPointD *)
#undef NYX_AFFINE_FAMILY

// ---- filters -----------------------------------------------------------------------------------

void tVEXNI_BaseLayer::DoBoxBlur(vex_int xblur, vex_int yblur)
{
    RequireImage();
    // The area reaches the same distance to both sides of a pixel: xblur = 2 gives -2 to 2. The
    // negation is done in 64 bits because the lowest 32-bit value has no positive counterpart.
    const tNYXRect area{ClampToInt(-static_cast<vex_int64>(xblur)), ClampToInt(-static_cast<vex_int64>(yblur)), xblur, yblur};
    // Only dfAlpha has a blur of its own; all other faces share the plain one.
    const bool changed = DrawFace == dfAlpha ? MainImage->DoBoxBlurForAlpha(ClipRect, area)
                                             : MainImage->DoBoxBlur(ClipRect, area);
    if (!changed) return;
    ImageModified = true;
    UpdateImageRect(ClipRect);
}

void tVEXNI_BaseLayer::AdjustGamma(const tNYXGLGammaAdjustData &data)
{
    RequireImage();
    if (DrawFace == dfAddAlpha)
        MainImage->AdjustGammaForAdditiveAlpha(data, ClipRect);
    else
        MainImage->AdjustGamma(data, ClipRect);
    // The gamma methods report no result, so the image counts as modified on every call, and the
    // update is asked for without a rectangle although only the clip was touched.
    ImageModified = true;
    Update(false);
}

void tVEXNI_BaseLayer::DoGrayScale()
{
    RequireImage();
    // Confined to the clip but independent of the draw face, so no face is refused.
    MainImage->DoGrayScale(ClipRect);
    ImageModified = true;
    Update(false);
}

namespace {
// Takes the flip as a member pointer so that both directions share the null test, which a layer
// without a province image needs. The rectangle is the whole bitmap, not the clip.
void FlipWhole(tNYXBaseBitmap *b, void (tNYXBaseBitmap::*flip)(tNYXRect))
{
    if (b) (b->*flip)({0, 0, static_cast<vex_int>(b->GetWidth()), static_cast<vex_int>(b->GetHeight())});
}
} // namespace

// Both images are flipped together, or each province value would end up on the mirror image of its
// pixel. ClipRect neither limits the flip nor moves with it.
void tVEXNI_BaseLayer::FlipLR()
{
    RequireImage();
    FlipWhole(MainImage, &tNYXBaseBitmap::FlipLR);
    FlipWhole(ProvinceImage, &tNYXBaseBitmap::FlipLR);
    ImageModified = true;
    Update(false);
}

// Keeps the two images in step in the same way as FlipLR.
void tVEXNI_BaseLayer::FlipUD()
{
    RequireImage();
    FlipWhole(MainImage, &tNYXBaseBitmap::FlipUD);
    FlipWhole(ProvinceImage, &tNYXBaseBitmap::FlipUD);
    ImageModified = true;
    Update(false);
}
