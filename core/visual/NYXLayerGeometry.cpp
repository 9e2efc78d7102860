// Layers: position and size, coordinate conversions, the main and province images (allocation, sizing,
// sharing, loading, saving), single pixels and direct buffer access.
#include "NYXLayerIntf.h"

#include "NYXMessages.h"
#include "NYXActualColor.h"
#include "NYXGraphicsLoader.h"
#include "NYXLayerManager.h"

#include <cstdint>

namespace {

// The right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10, and an
// empty one holds no point.
bool PointInRect(const tNYXRect &r, vex_int x, vex_int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// --- Position and size ---------------------------------------------------------------------------------

namespace {

// A layer's far edge, its near edge plus its extent, must be a coordinate: a rectangle whose edge would
// not fit is refused, like one turned inside out.
vex_int FarEdge(vex_int nearEdge, std::int64_t extent)
{
    // The sum is made in 64 bits so that an overflow can be seen: 2147483640 + 10 is refused and
    // does not wrap to a negative edge.
    const std::int64_t edge = static_cast<std::int64_t>(nearEdge) + extent;
    if (edge > INT32_MAX || edge < INT32_MIN) NYXThrowExceptionMessage(NYXInvalidParam);
    return static_cast<vex_int>(edge);
}

// Coordinates carried from layer to layer wrap around as 32-bit integers.
vex_int Wrapped(std::int64_t v)
{
    // The cast through unsigned keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648.
    return static_cast<vex_int>(static_cast<vex_uint32>(v));
}

} // namespace

void tVEXNI_BaseLayer::SetLeft(vex_int left)
{
    SetPosition(left, Rect.top);
}

void tVEXNI_BaseLayer::SetTop(vex_int top)
{
    SetPosition(Rect.left, top);
}

void tVEXNI_BaseLayer::SetPosition(vex_int left, vex_int top)
{
    if (left == Rect.left && top == Rect.top) return;
    // The primary layer is pinned to 0, 0; LocalToPrimary and PrimaryToLocal rely on this when
    // they stop there without adding its position.
    if ((left != 0 || top != 0) && IsPrimary()) NYXThrowExceptionMessage(NYXCannotMovePrimary);
    // Both edges are computed before anything changes, so a refused position leaves the layer
    // where it was.
    const vex_int right = FarEdge(left, GetWidth()), bottom = FarEdge(top, GetHeight());
    // The parent is updated twice: here for the place the layer leaves, and again after the move
    // for the place it now covers.
    if (Visible) UpdateAtParent();
    Rect = {left, top, right, bottom};
    if (Parent) Parent->SetDrawCachesStale();
    if (Visible) UpdateAtParent();
}

void tVEXNI_BaseLayer::SetWidth(vex_int width)
{
    InternalSetSize(width, GetHeight());
}

void tVEXNI_BaseLayer::SetHeight(vex_int height)
{
    InternalSetSize(GetWidth(), height);
}

void tVEXNI_BaseLayer::SetSize(vex_int width, vex_int height)
{
    InternalSetSize(width, height);
}

void tVEXNI_BaseLayer::SetBounds(const tNYXRect &rect)
{
    // The differences need 64 bits: from -2000000000 to 2000000000 is 4000000000, which would wrap
    // in 32.
    const std::int64_t w = static_cast<std::int64_t>(rect.right) - rect.left,
                       h = static_cast<std::int64_t>(rect.bottom) - rect.top;
    // refused before the layer moves: no size is negative or wider than a coordinate
    if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) NYXThrowExceptionMessage(NYXInvalidParam);
    if (rect.left != Rect.left || rect.top != Rect.top) {
        SetPosition(rect.left, rect.top);
        DrawRegionsValid = false;
    }
    InternalSetSize(static_cast<vex_int>(w), static_cast<vex_int>(h));
}

void tVEXNI_BaseLayer::InternalSetSize(vex_int width, vex_int height)
{
    if (width == GetWidth() && height == GetHeight()) return;
    // a rectangle turned inside out would break every region computed from it
    if (width < 0 || height < 0) NYXThrowExceptionMessage(NYXInvalidParam);
    // As in SetPosition, a refused edge throws before anything has changed.
    const vex_int right = FarEdge(Rect.left, width), bottom = FarEdge(Rect.top, height);
    // Asked for at the old size here and at the new size at the end, so both what the layer gives
    // up and what it gains are drawn again.
    Update(false);
    Rect.right = right;
    Rect.bottom = bottom;
    if (Parent)
        Parent->SetDrawCachesStale();
    else if (Manager)
        Manager->SetExcludeRectsStale();
    DrawRegionsValid = false;
    // Has to follow the change of Rect, because it compares the image with the layer's new size.
    ImageLayerSizeChanged();
    ResizeCache(); // the cache keeps the layer's size
    Update(false);
    // Comes last, when the rectangle, image and cache already agree on the new size.
    if (IsPrimary()) Manager->PrimaryResized();
}

void tVEXNI_BaseLayer::ImageLayerSizeChanged()
{
    if (!MainImage) return;
    const vex_int w = GetWidth(), h = GetHeight();
    vex_int iw = static_cast<vex_int>(MainImage->GetWidth()), ih = static_cast<vex_int>(MainImage->GetHeight());
    // The image must cover the layer, so it grows where it is too small, and this method never
    // shrinks it. An image of 100 x 50 under a layer of 80 x 70 becomes 100 x 70.
    if (iw < w || ih < h) {
        InternalSetImageSize(std::max(iw, w), std::max(ih, h));
        iw = std::max(iw, w);
        ih = std::max(ih, h);
    }
    // Pulls the image back when its far edge no longer reaches the layer's. With an image 100 wide
    // at -40 and a layer now 80 wide, 60 < 80, so ImageLeft becomes -20. It cannot become
    // positive, because iw is at least w by now.
    if (ImageLeft + iw < w) {
        ImageLeft = w - iw;
        Update(false);
    }
    if (ImageTop + ih < h) {
        ImageTop = h - ih;
        Update(false);
    }
}

void tVEXNI_BaseLayer::ParentToLocal(tNYXRect &rect) const
{
    rect.left = Wrapped(static_cast<std::int64_t>(rect.left) - Rect.left);
    rect.right = Wrapped(static_cast<std::int64_t>(rect.right) - Rect.left);
    rect.top = Wrapped(static_cast<std::int64_t>(rect.top) - Rect.top);
    rect.bottom = Wrapped(static_cast<std::int64_t>(rect.bottom) - Rect.top);
}

// Adds each layer's position on the way up and stops at the primary layer. A layer at 10 whose
// parent sits at 30 on the primary turns x = 5 into 45.
void tVEXNI_BaseLayer::LocalToPrimary(vex_int &x, vex_int &y) const
{
    for (const tVEXNI_BaseLayer *l = this; l && !l->IsPrimary(); l = l->Parent) {
        x = Wrapped(static_cast<std::int64_t>(x) + l->Rect.left);
        y = Wrapped(static_cast<std::int64_t>(y) + l->Rect.top);
    }
}

// Undoes LocalToPrimary exactly, even when a sum wrapped on the way, because both work modulo 32
// bits.
void tVEXNI_BaseLayer::PrimaryToLocal(vex_int &x, vex_int &y) const
{
    for (const tVEXNI_BaseLayer *l = this; l && !l->IsPrimary(); l = l->Parent) {
        x = Wrapped(static_cast<std::int64_t>(x) - l->Rect.left);
        y = Wrapped(static_cast<std::int64_t>(y) - l->Rect.top);
    }
}

// --- Images --------------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::InternalSetImageSize(vex_int width, vex_int height)
{
    // MainImage must exist; the callers see to that, since this method does not test it.
    if (width <= 0 || height <= 0) NYXThrowExceptionMessage(NYXCannotCreateEmptyLayerImage);
    MainImage->SetSizeWithFill(static_cast<vex_uint>(width), static_cast<vex_uint>(height), NeutralColor);
    if (ProvinceImage) ProvinceImage->SetSizeWithFill(static_cast<vex_uint>(width), static_cast<vex_uint>(height), 0);
    // Every change of the image size drops the clip that was set, as it might reach beyond the new
    // image.
    ResetClip();
    ImageModified = true;
    ResizeCache();
}

// Fits the layer and the image offset to an image size without touching the bitmap. The layer only
// ever shrinks: for an image 60 wide, a layer of 80 becomes 60 with ImageLeft = 0, the one offset
// that still covers it.
void tVEXNI_BaseLayer::ChangeImageSize(vex_int width, vex_int height)
{
    vex_int w = GetWidth(), h = GetHeight();
    if (width < w) {
        ImageLeft = 0;
        w = width;
    }
    if (height < h) {
        ImageTop = 0;
        h = height;
    }
    InternalSetSize(w, h); // the layer shrinks to the image
    // With a layer 80 wide, ImageLeft = -50 and a new width of 100, only 50 columns would reach
    // the layer, so ImageLeft becomes -20. w is at most width here, so the offset stays zero or
    // negative.
    if (width + ImageLeft < w) ImageLeft = w - width;
    if (height + ImageTop < h) ImageTop = h - height;
}

void tVEXNI_BaseLayer::ResetClip()
{
    if (MainImage)
        ClipRect = {0, 0, static_cast<vex_int>(MainImage->GetWidth()), static_cast<vex_int>(MainImage->GetHeight())};
}

// Only notes the font; DrawText hands it to the bitmap when it next draws.
void tVEXNI_BaseLayer::SetFont(const tNYXFont &font)
{
    Font = font;
    FontChanged = true;
}

void tVEXNI_BaseLayer::SetHasImage(bool b)
{
    if (b && !CanHaveImage) NYXThrowExceptionMessage(NYXLayerCannotHaveImage);
    if (b)
        AllocateImage();
    else
        DeallocateImages();
    SetDrawCachesStale();
    Update(false);
}

void tVEXNI_BaseLayer::AllocateImage()
{
    if (!MainImage) {
        ImageLeft = ImageTop = 0;
        // A layer may have no extent but its image may not, so each side is at least 1.
        const vex_uint w = static_cast<vex_uint>(std::max(GetWidth(), 1)), h = static_cast<vex_uint>(std::max(GetHeight(), 1));
        MainImage = new tNYXBaseBitmap(w, h, 32);
        MainImage->Fill({0, 0, static_cast<vex_int>(w), static_cast<vex_int>(h)}, NeutralColor);
        MainImage->SetFont(Font);
    }
    ResetClip();
    if (ProvinceImage) ProvinceImage->SetSizeWithFill(MainImage->GetWidth(), MainImage->GetHeight(), 0);
    FontChanged = true;
    ImageModified = true;
}

void tVEXNI_BaseLayer::DeallocateImages()
{
    delete MainImage;
    MainImage = nullptr;
    delete ProvinceImage;
    ProvinceImage = nullptr;
    ImageModified = true;
}

void tVEXNI_BaseLayer::AllocateProvinceImage()
{
    // The province image follows the main image, so that one pair of coordinates fits both; the
    // layer's size serves only when there is no main image.
    const vex_uint w = MainImage ? MainImage->GetWidth() : static_cast<vex_uint>(std::max(GetWidth(), 1));
    const vex_uint h = MainImage ? MainImage->GetHeight() : static_cast<vex_uint>(std::max(GetHeight(), 1));
    if (ProvinceImage) {
        ProvinceImage->SetSizeWithFill(w, h, 0);
    } else {
        ProvinceImage = new tNYXBaseBitmap(w, h, 8);
        ProvinceImage->Fill({0, 0, static_cast<vex_int>(w), static_cast<vex_int>(h)}, 0);
    }
    ImageModified = true;
}

void tVEXNI_BaseLayer::DeallocateProvinceImage()
{
    delete ProvinceImage;
    ProvinceImage = nullptr;
    ImageModified = true;
}

// Returns the image so that the getters can test and read in one expression.
tNYXBaseBitmap &tVEXNI_BaseLayer::RequireMainImage() const
{
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
    return *MainImage;
}

vex_int tVEXNI_BaseLayer::GetImageLeft() const
{
    RequireMainImage();
    return ImageLeft;
}

vex_int tVEXNI_BaseLayer::GetImageTop() const
{
    RequireMainImage();
    return ImageTop;
}

void tVEXNI_BaseLayer::SetImageLeft(vex_int left)
{
    // GetImageTop also throws for a layer without an image, so the check comes before any change.
    SetImagePosition(left, GetImageTop());
}

void tVEXNI_BaseLayer::SetImageTop(vex_int top)
{
    SetImagePosition(GetImageLeft(), top);
}

void tVEXNI_BaseLayer::SetImagePosition(vex_int left, vex_int top)
{
    RequireMainImage();
    if (left == ImageLeft && top == ImageTop) return;
    // The image must cover the layer on all sides: its corner may not lie inside, and its far
    // edges may not fall short. An image 100 wide under a layer of 80 accepts a left from -20 to
    // 0.
    if (left > 0 || top > 0) NYXThrowExceptionMessage(NYXInvalidImagePosition);
    if (left + static_cast<vex_int>(MainImage->GetWidth()) < GetWidth() ||
        top + static_cast<vex_int>(MainImage->GetHeight()) < GetHeight())
        NYXThrowExceptionMessage(NYXInvalidImagePosition);
    ImageLeft = left;
    ImageTop = top;
    Update(false);
}

vex_int tVEXNI_BaseLayer::GetImageWidth() const
{
    return static_cast<vex_int>(RequireMainImage().GetWidth());
}

vex_int tVEXNI_BaseLayer::GetImageHeight() const
{
    return static_cast<vex_int>(RequireMainImage().GetHeight());
}

void tVEXNI_BaseLayer::SetImageWidth(vex_int width)
{
    SetImageSize(width, GetImageHeight());
}

void tVEXNI_BaseLayer::SetImageHeight(vex_int height)
{
    SetImageSize(GetImageWidth(), height);
}

void tVEXNI_BaseLayer::SetImageSize(vex_int width, vex_int height)
{
    RequireMainImage();
    // checked before anything changes: an empty image must not leave a layer narrowed to it
    if (width <= 0 || height <= 0) NYXThrowExceptionMessage(NYXCannotCreateEmptyLayerImage);
    if (width == GetImageWidth() && height == GetImageHeight()) return;
    // The layer and the offset are fitted first. If the bitmap shrank first, the layer would for a
    // while be larger than its image.
    ChangeImageSize(width, height);
    InternalSetImageSize(width, height);
}

void tVEXNI_BaseLayer::AssignImages(tVEXNI_BaseLayer *source)
{
    bool changed;
    if (source->MainImage) {
        if (MainImage) {
            changed = MainImage->Assign(*source->MainImage);
        } else {
            MainImage = new tNYXBaseBitmap(*source->MainImage);
            changed = true;
        }
        // Makes DrawText pass this layer's own font to the bitmap before the next text.
        FontChanged = true;
    } else {
        DeallocateImages();
        changed = true;
    }
    if (source->ProvinceImage) {
        if (ProvinceImage)
            ProvinceImage->Assign(*source->ProvinceImage);
        else
            ProvinceImage = new tNYXBaseBitmap(*source->ProvinceImage);
    } else {
        DeallocateProvinceImage();
    }
    if (changed && MainImage) {
        // The bitmap already has its new size here; this brings the layer and the offset into line
        // with it.
        ChangeImageSize(static_cast<vex_int>(MainImage->GetWidth()), static_cast<vex_int>(MainImage->GetHeight()));
        ResizeCache();
    }
    ImageModified = true;
    if (MainImage) ResetClip();
    if (changed) Update(false);
}

void tVEXNI_BaseLayer::AssignMainImage(const tNYXBaseBitmap *bitmap)
{
    // Equal sizes are required because only the pixels are exchanged: the clip, the offset, the
    // province image and the cache all stay as they are.
    if (!MainImage || !bitmap || bitmap->GetWidth() != MainImage->GetWidth() ||
        bitmap->GetHeight() != MainImage->GetHeight())
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/visual/LayerIntf"), 2142);
    if (MainImage->AssignBitmap(*bitmap)) {
        ImageModified = true;
        Update(false);
    }
}

void tVEXNI_BaseLayer::IndependMainImage(bool copy)
{
    // A missing image is passed over here, not refused as in most image methods.
    if (!MainImage) return;
    if (copy)
        MainImage->Independ();
    else
        MainImage->IndependNoCopy();
}

void tVEXNI_BaseLayer::IndependProvinceImage(bool copy)
{
    if (!ProvinceImage) return;
    if (copy)
        ProvinceImage->Independ();
    else
        ProvinceImage->IndependNoCopy();
}

// The caller owns the returned object and must release it; it is null when the loader supplied
// none.
iVEXDispatch2 *tVEXNI_BaseLayer::LoadImages(const ttstr &name, vex_uint32 colorkey)
{
    RequireMainImage();
    ttstr provname;
    iVEXDispatch2 *meta = nullptr;
    NYXLoadGraphic(MainImage, name, colorkey, 0, 0, ilmColor, &provname, &meta);
    try {
        const vex_int w = static_cast<vex_int>(MainImage->GetWidth()), h = static_cast<vex_int>(MainImage->GetHeight());
        ChangeImageSize(w, h);
        ResizeCache();
        if (!provname.IsEmpty()) {
            try {
                AllocateProvinceImage();
                NYXLoadGraphic(ProvinceImage, provname, 0, static_cast<vex_uint>(w), static_cast<vex_uint>(h),
                               ilmPalettized);
                // The wanted size is passed to the loader, but the result is checked all the same,
                // since province and main pixels share coordinates.
                if (ProvinceImage->GetWidth() != MainImage->GetWidth() ||
                    ProvinceImage->GetHeight() != MainImage->GetHeight())
                    NYXThrowExceptionMessage(NYXProvinceSizeMismatch, provname);
            } catch (...) {
                // A failed load must not leave a half-filled province image behind. The new main
                // image stays, as it is already in place.
                DeallocateProvinceImage();
                throw;
            }
        } else {
            // An image that names no province file also drops the provinces of the image before
            // it.
            DeallocateProvinceImage();
        }
    } catch (...) {
        // Nobody else holds the object yet, so it has to be released before the exception goes on.
        if (meta) meta->Release();
        throw;
    }
    ImageModified = true;
    FontChanged = true;
    ResetClip();
    Update(false);
    return meta;
}

void tVEXNI_BaseLayer::LoadProvinceImage(const ttstr &name)
{
    RequireMainImage();
    try {
        AllocateProvinceImage();
        NYXLoadGraphic(ProvinceImage, name, 0, MainImage->GetWidth(), MainImage->GetHeight(), ilmPalettized);
        if (ProvinceImage->GetWidth() != MainImage->GetWidth() || ProvinceImage->GetHeight() != MainImage->GetHeight())
            NYXThrowExceptionMessage(NYXProvinceSizeMismatch, name);
    } catch (...) {
        // After a failed load the layer has no province image at all; the former one is not
        // restored.
        DeallocateProvinceImage();
        throw;
    }
    ImageModified = true;
}

void tVEXNI_BaseLayer::SaveLayerImage(const ttstr &name, const ttstr &type)
{
    RequireMainImage();
    NYXSaveAsBMP(name, type, MainImage);
}

// --- Pixels --------------------------------------------------------------------------------------------

vex_uint32 tVEXNI_BaseLayer::GetMainPixel(vex_int x, vex_int y) const
{
    RequireMainImage();
    return NYXFromActualColor(MainImage->GetPoint(x, y) & 0xFFFFFF);
}

void tVEXNI_BaseLayer::SetMainPixel(vex_int x, vex_int y, vex_uint32 color)
{
    RequireMainImage();
    // A point outside the clip is ignored without an error.
    if (!PointInRect(ClipRect, x, y)) return;
    MainImage->SetPointMain(x, y, NYXToActualColor(color));
    ImageModified = true;
    // One pixel, moved into layer coordinates: x = 30 with ImageLeft = -20 updates columns 10 to
    // 11.
    Update({x + ImageLeft, y + ImageTop, x + ImageLeft + 1, y + ImageTop + 1});
}

vex_int tVEXNI_BaseLayer::GetMaskPixel(vex_int x, vex_int y) const
{
    RequireMainImage();
    // The mask is the top byte of the pixel: 0x80FF0000 gives 128.
    return static_cast<vex_int>(MainImage->GetPoint(x, y) >> 24);
}

void tVEXNI_BaseLayer::SetMaskPixel(vex_int x, vex_int y, vex_int value)
{
    RequireMainImage();
    if (!PointInRect(ClipRect, x, y)) return;
    MainImage->SetPointMask(x, y, value);
    ImageModified = true;
    Update({x + ImageLeft, y + ImageTop, x + ImageLeft + 1, y + ImageTop + 1});
}

vex_int tVEXNI_BaseLayer::GetProvincePixel(vex_int x, vex_int y) const
{
    // Reading never fails: without a province image, or outside it, the value is 0.
    if (!ProvinceImage || x < 0 || y < 0 || x >= static_cast<vex_int>(ProvinceImage->GetWidth()) ||
        y >= static_cast<vex_int>(ProvinceImage->GetHeight()))
        return 0;
    return static_cast<vex_int>(ProvinceImage->GetPoint(x, y) & 0xFF);
}

void tVEXNI_BaseLayer::SetProvincePixel(vex_int x, vex_int y, vex_int value)
{
    // Allocated before the clip test, so the image exists afterwards even when the point is
    // ignored.
    if (!ProvinceImage) AllocateProvinceImage();
    if (!PointInRect(ClipRect, x, y)) return;
    // Only the low byte is kept, so 257 is stored as 1.
    ProvinceImage->SetPoint(x, y, static_cast<vex_uint32>(value) & 0xFF);
    ImageModified = true;
    Update({x + ImageLeft, y + ImageTop, x + ImageLeft + 1, y + ImageTop + 1});
}

// --- Buffers -------------------------------------------------------------------------------------------

const void *tVEXNI_BaseLayer::GetMainImagePixelBuffer() const
{
    // Points to row 0; the other rows are reached with the pitch, which is 0 when there is no
    // image.
    return MainImage ? MainImage->GetScanLine(0) : nullptr;
}

void *tVEXNI_BaseLayer::GetMainImagePixelBufferForWrite()
{
    if (!MainImage) return nullptr;
    // Set when the pointer is handed out, since later writes through it cannot be noticed. No
    // update is asked for here.
    ImageModified = true;
    return MainImage->GetScanLineForWrite(0);
}

vex_int tVEXNI_BaseLayer::GetMainImagePixelBufferPitch() const
{
    return MainImage ? MainImage->GetPitchBytes() : 0;
}

const void *tVEXNI_BaseLayer::GetProvinceImagePixelBuffer() const
{
    return ProvinceImage ? ProvinceImage->GetScanLine(0) : nullptr;
}

void *tVEXNI_BaseLayer::GetProvinceImagePixelBufferForWrite()
{
    // Unlike the main buffer, a missing province image is created, so this does not return null
    // for lack of one.
    if (!ProvinceImage) AllocateProvinceImage();
    ImageModified = true;
    return ProvinceImage->GetScanLineForWrite(0);
}

vex_int tVEXNI_BaseLayer::GetProvinceImagePixelBufferPitch() const
{
    return ProvinceImage ? ProvinceImage->GetPitchBytes() : 0;
}
