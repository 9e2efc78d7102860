// The native bitmap (storage sharing and copy on write) and the banded rectangle operations: point
// access, fills, CopyRect and Blt.
#include "NYXBaseBitmap.h"

#include "NYXMessages.h"
#include "NYXPixelOps.h"
#include "NYXThread.h"
#include "NYXBitmapBands.h"
#include "NYXFont.h"
#include "NYXPrerenderedFont.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

//---------------------------------------------------------------------------------------------------
// Bands and clipping

vex_int NYXGetBitmapBandCount(vex_int weight, vex_int64 pixels, vex_int threads) {
    // A weight stands for 500 pixels each: weight 150 stays on one band below 75000 pixels, and a
    // lower weight splits sooner.
    if ((double)weight * 500.0 > (double)pixels) return 1;
    // The upper bound of 8 matches the size of the job array in NYXRunBitmapBands.
    return std::clamp<vex_int>(threads, 1, 8);
}

vex_int NYXBitmapBandsFor(vex_int weight, const tNYXRect &area) {
    // Widened before the multiplication, so the area of a huge rectangle does not overflow.
    vex_int64 pixels = (vex_int64)(area.right - area.left) * (area.bottom - area.top);
    return NYXGetBitmapBandCount(weight, pixels, NYXGetThreadNum());
}

namespace {
// One band's share of the work. Body points to the caller's function, so it must outlive the task.
struct tBandJob {
    const tNYXBandBody *Body;
    vex_int Band, Top, Bottom;
};
void BandTask(NYX_THREAD_PARAM param) {
    auto *job = static_cast<tBandJob *>(param);
    // A band is empty when there are fewer rows than bands: 3 rows in 8 bands give band 0 the
    // range 0 to 0.
    if (job->Top < job->Bottom) (*job->Body)(job->Band, job->Top, job->Bottom);
}
} // namespace

// Splits the rows into count ranges and runs body once per non-empty range. Bodies may run at the
// same time, so they must not write to shared state.
void NYXRunBitmapBands(vex_int count, vex_int top, vex_int height, const tNYXBandBody &body) {
    count = std::clamp<vex_int>(count, 1, 8);
    // A single band runs directly on the calling thread, without the task calls.
    if (count == 1) {
        if (height > 0) body(0, top, top + height);
        return;
    }
    // Lives on this stack frame, so the tasks must be finished with it by the time
    // NYXEndThreadTask returns.
    tBandJob jobs[8];
    NYXBeginThreadTask(count);
    for (vex_int i = 0; i < count; i++) {
        jobs[i].Body = &body;
        jobs[i].Band = i;
        // Each band ends where the next begins, so no row is missed or done twice: 10 rows in 4
        // bands split at 0, 2, 5, 7 and 10. The product is taken in 64 bits.
        jobs[i].Top = top + (vex_int)((vex_int64)i * height / count);
        jobs[i].Bottom = top + (vex_int)((vex_int64)(i + 1) * height / count);
        NYXExecThreadTask(BandTask, &jobs[i]);
    }
    NYXEndThreadTask();
}

// Returns false when nothing is left, which includes a rectangle given with its edges reversed.
// The rectangle is changed in either case.
bool NYXClipRectToImage(tNYXRect &rect, vex_int w, vex_int h) {
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 0) rect.top = 0;
    if (rect.right > w) rect.right = w;
    if (rect.bottom > h) rect.bottom = h;
    return rect.left < rect.right && rect.top < rect.bottom;
}

namespace {
// One axis of NYXClipBitmapTransfer, in 64 bits so that no sum overflows.
bool ClipAxis(vex_int &pos, vex_int &srcstart, vex_int &srcend, vex_int srcsize, vex_int dstsize) {
    // For pos = -3, source 0 to 10 and a destination of 5, the start moves to 3 with pos 0, then
    // the end is cut to 8. Each cut at the start moves pos and srcstart by the same amount, so the
    // shift between them is kept.
    vex_int64 p = pos, s0 = srcstart, s1 = srcend;
    if (s0 < 0) {
        p -= s0;
        s0 = 0;
    }
    if (s1 > srcsize) s1 = srcsize;
    if (s0 >= s1) return false;
    if (p < 0) {
        s0 -= p;
        p = 0;
    }
    // Takes off what sticks out at the far end. A position beyond the destination pushes the end
    // below the start, which the next test catches.
    if (p + (s1 - s0) > dstsize) s1 -= p + (s1 - s0) - dstsize;
    if (s0 >= s1) return false;
    // Written only on success, so a rejected axis keeps its values.
    pos = (vex_int)p;
    srcstart = (vex_int)s0;
    srcend = (vex_int)s1;
    return true;
}
} // namespace

bool NYXClipBitmapTransfer(vex_int &x, vex_int &y, tNYXRect &refrect, vex_int srcw, vex_int srch, vex_int dstw,
                           vex_int dsth) {
    // The y axis is looked at only if x has something left; when y then fails, x is already
    // clipped, so callers must not use the values after false.
    return ClipAxis(x, refrect.left, refrect.right, srcw, dstw) && ClipAxis(y, refrect.top, refrect.bottom, srch, dsth);
}

//---------------------------------------------------------------------------------------------------
// tNYXNativeBaseBitmap

tNYXNativeBaseBitmap::tNYXNativeBaseBitmap(vex_uint width, vex_uint height, vex_uint bpp) {
    // Paired with NYXFontBitmapDestroyed. The destructor does not run for an object whose
    // constructor throws, so the catch below makes the closing call itself.
    NYXFontBitmapConstructed(LogFont);
    try {
        Bitmap = new tNYXBitmap(width, height, bpp);
    } catch (...) {
        NYXFontBitmapDestroyed();
        throw;
    }
}

// Shares the storage instead of copying pixels; the first write through either object separates
// them in Independ.
tNYXNativeBaseBitmap::tNYXNativeBaseBitmap(const tNYXNativeBaseBitmap &r) : Font(r.Font), Bitmap(r.Bitmap) {
    NYXFontBitmapConstructed(LogFont);
    Bitmap->AddRef();
}

tNYXNativeBaseBitmap::~tNYXNativeBaseBitmap() {
    Bitmap->Release();
    NYXReleasePrerenderedFont(PrerenderedFont);
    NYXFontBitmapDestroyed();
}

void tNYXNativeBaseBitmap::SetSize(vex_uint width, vex_uint height, bool keepimage) {
    if (width == GetWidth() && height == GetHeight()) return;
    // Made before the old storage is given up, so a failed allocation leaves the bitmap unchanged.
    // Independ and Recreate keep the same order.
    auto *fresh = new tNYXBitmap(width, height, GetBPP());
    if (keepimage) {
        vex_uint rows = std::min(height, GetHeight());
        vex_uint64 bytes = (vex_uint64)std::min(width, GetWidth()) * (GetBPP() / 8);
        // a picture with no columns has no scan lines to copy (nor addresses for them)
        if (bytes == 0) rows = 0;
        // Row by row, because the two storages may have different pitches; just the top-left area
        // common to both sizes is copied.
        for (vex_uint i = 0; i < rows; i++)
            std::memcpy(fresh->GetScanLine((vex_int)i), Bitmap->GetScanLine((vex_int)i), bytes);
    }
    Bitmap->Release();
    Bitmap = fresh;
    FontChanged = true;
}

bool tNYXNativeBaseBitmap::Assign(const tNYXNativeBaseBitmap &r) {
    if (!AssignBitmap(r)) return false;
    Font = r.Font;
    return true;
}

// Takes a reference to the other storage and returns whether the storage changed; it is false for
// itself or when both already share one.
bool tNYXNativeBaseBitmap::AssignBitmap(const tNYXNativeBaseBitmap &r) {
    if (&r == this || r.Bitmap == Bitmap) return false;
    r.Bitmap->AddRef();
    Bitmap->Release();
    Bitmap = r.Bitmap;
    FontChanged = true;
    return true;
}

const void *tNYXNativeBaseBitmap::GetScanLine(vex_int y) const { return Bitmap->GetScanLine(y); }

// Separates shared storage first, so an address taken earlier from GetScanLine may no longer
// belong to this bitmap.
void *tNYXNativeBaseBitmap::GetScanLineForWrite(vex_int y) {
    Independ();
    return Bitmap->GetScanLine(y);
}

// With one reference the storage is already private. Otherwise the pixels are copied and the other
// holders keep the old storage.
void tNYXNativeBaseBitmap::Independ() {
    if (Bitmap->GetRefCount() == 1) return;
    auto *copy = new tNYXBitmap(*Bitmap);
    Bitmap->Release();
    Bitmap = copy;
    FontChanged = true;
}

// Like Independ but without copying, so the pixels are undefined after a separation and the caller
// must overwrite all of them.
void tNYXNativeBaseBitmap::IndependNoCopy() {
    if (Bitmap->GetRefCount() == 1) return;
    Recreate(GetWidth(), GetHeight(), GetBPP());
}

void tNYXNativeBaseBitmap::Recreate(vex_uint width, vex_uint height, vex_uint bpp) {
    // A private storage of the very shape asked for is kept: a new one would only cost fresh pages
    // (for a large image more than decoding into it), and its contents are undefined either way.
    if (IsIndependent() && Bitmap->GetWidth() == width && Bitmap->GetHeight() == height && Bitmap->GetBPP() == bpp) {
        FontChanged = true;
        return;
    }
    auto *fresh = new tNYXBitmap(width, height, bpp);
    Bitmap->Release();
    Bitmap = fresh;
    FontChanged = true;
}

//---------------------------------------------------------------------------------------------------
// tNYXBaseBitmap: points

tNYXBaseBitmap::tNYXBaseBitmap(vex_uint width, vex_uint height, vex_uint bpp)
    : tNYXNativeBaseBitmap(width, height, bpp) {}

tNYXBaseBitmap::~tNYXBaseBitmap() = default;

namespace {
void CheckPoint(const tNYXBaseBitmap *bmp, vex_int x, vex_int y) {
    // The signs are tested before the casts, as a negative value would become a large unsigned
    // one.
    if (x < 0 || y < 0 || (vex_uint)x >= bmp->GetWidth() || (vex_uint)y >= bmp->GetHeight())
        NYXThrowExceptionMessage(NYXOutOfRectangle);
}
void Check32BPP(const tNYXBaseBitmap *bmp) {
    if (!bmp->Is32BPP()) NYXThrowExceptionMessage(NYXInvalidOperationFor8BPP);
}
vex_int ClampOpacity(vex_int opa) { return std::clamp<vex_int>(opa, 0, 255); }
bool IsWhole(const tNYXBaseBitmap *bmp, const tNYXRect &r) {
    return r.left == 0 && r.top == 0 && (vex_uint)r.right == bmp->GetWidth() && (vex_uint)r.bottom == bmp->GetHeight();
}
// Whether a transfer of ref to (x, y) within one bitmap writes pixels it reads.
bool TransferOverlaps(const tNYXRect &ref, vex_int x, vex_int y) {
    // The edges are half open, so areas that merely touch do not overlap: columns 0 to 10 moved to
    // x = 10 are separate. Callers pass clipped rectangles, which keeps the sums in range.
    tNYXRect d{x, y, x + ref.right - ref.left, y + ref.bottom - ref.top};
    return ref.left < d.right && d.left < ref.right && ref.top < d.bottom && d.top < ref.bottom;
}
} // namespace

vex_uint32 tNYXBaseBitmap::GetPoint(vex_int x, vex_int y) const {
    CheckPoint(this, x, y);
    if (Is32BPP()) return static_cast<const vex_uint32 *>(GetScanLine(y))[x];
    return static_cast<const vex_uint8 *>(GetScanLine(y))[x];
}

bool tNYXBaseBitmap::SetPoint(vex_int x, vex_int y, vex_uint32 value) {
    // Checked before GetScanLineForWrite, so a bad point does not cause a copy of shared storage.
    CheckPoint(this, x, y);
    if (Is32BPP())
        static_cast<vex_uint32 *>(GetScanLineForWrite(y))[x] = value;
    else
        static_cast<vex_uint8 *>(GetScanLineForWrite(y))[x] = (vex_uint8)value;
    return true;
}

bool tNYXBaseBitmap::SetPointMain(vex_int x, vex_int y, vex_uint32 color) {
    Check32BPP(this);
    CheckPoint(this, x, y);
    vex_uint32 &p = static_cast<vex_uint32 *>(GetScanLineForWrite(y))[x];
    // Keeps the top byte of the pixel: 0x80112233 with colour 0xFF445566 becomes 0x80445566.
    p = (p & 0xFF000000) | (color & 0x00FFFFFF);
    return true;
}

bool tNYXBaseBitmap::SetPointMask(vex_int x, vex_int y, vex_int mask) {
    Check32BPP(this);
    CheckPoint(this, x, y);
    vex_uint32 &p = static_cast<vex_uint32 *>(GetScanLineForWrite(y))[x];
    // The mask is cut to its low byte, not clamped: 256 gives 0 and -1 gives 255.
    p = (p & 0x00FFFFFF) | ((vex_uint32)(mask & 0xFF) << 24);
    return true;
}

void tNYXBaseBitmap::SetSizeWithFill(vex_uint width, vex_uint height, vex_uint32 value) {
    vex_uint ow = GetWidth(), oh = GetHeight();
    SetSize(width, height);
    // The right strip takes the full new height and the bottom strip only the old columns, so the
    // corner is filled once. From 10x10 to 15x12 the strips are columns 10 to 15 of rows 0 to 12,
    // and columns 0 to 10 of rows 10 to 12.
    if (width > ow) Fill(tNYXRect{(vex_int)ow, 0, (vex_int)width, (vex_int)height}, value);
    if (height > oh) Fill(tNYXRect{0, (vex_int)oh, (vex_int)std::min(ow, width), (vex_int)height}, value);
}

//---------------------------------------------------------------------------------------------------
// Fills

namespace {
// Runs rowwork(row pointer at the rect's left edge) over every row of the (clipped, non-empty) rect.
template <class F>
void FillRows(tNYXBaseBitmap *bmp, const tNYXRect &rect, vex_int weight, F rowwork) {
    // Taken once, before the bands start: this call may replace the storage, which must not happen
    // while several threads write to it.
    auto *row0 = static_cast<vex_uint8 *>(bmp->GetScanLineForWrite(0));
    vex_int pitch = bmp->GetPitchBytes();
    vex_int pixel = bmp->Is32BPP() ? 4 : 1;
    vex_int left = rect.left, width = rect.right - rect.left;
    auto body = [=](vex_int, vex_int top, vex_int bottom) {
        NYXForEachRowInMemoryOrder(top, bottom, pitch, [&](vex_int y) {
            // The offsets are computed in 64 bits, since row times pitch can pass 32 bits in a
            // large image.
            rowwork(row0 + (vex_int64)y * pitch + (vex_int64)left * pixel, width);
        });
    };
    NYXRunBitmapBands(NYXBitmapBandsFor(weight, rect), rect.top, rect.bottom - rect.top, body);
}
} // namespace

bool tNYXBaseBitmap::Fill(tNYXRect rect, vex_uint32 value) {
    if (!NYXClipRectToImage(rect, GetWidth(), GetHeight())) return false;
    // Each pixel is about to be overwritten, so shared contents need not be copied first. A
    // partial fill must keep the rest and leaves the separation to FillRows.
    if (IsWhole(this, rect)) IndependNoCopy();
    if (Is32BPP()) {
        auto fill = NYXPixelOpTable.NYXFillARGB;
        FillRows(this, rect, 150, [=](vex_uint8 *row, vex_int w) { fill((vex_uint32 *)row, w, value); });
    } else {
        // At 8 bpp a pixel is one byte, so only the low byte of value is used.
        FillRows(this, rect, 150, [=](vex_uint8 *row, vex_int w) { std::memset(row, (vex_uint8)value, w); });
    }
    return true;
}

bool tNYXBaseBitmap::FillColor(tNYXRect rect, vex_uint32 color, vex_int opa) {
    if (!NYXClipRectToImage(rect, GetWidth(), GetHeight())) return false;
    // Tested after the clipping, so a rectangle wholly outside returns false even at 8 bpp,
    // without raising an error.
    Check32BPP(this);
    if (opa == 0) return false;
    opa = ClampOpacity(opa);
    // Full opacity has its own routine, which needs no opacity argument and has a higher weight,
    // so it takes more pixels before it is split: 57500 against 27500.
    if (opa == 255) {
        auto op = NYXPixelOpTable.NYXFillColor;
        FillRows(this, rect, 115, [=](vex_uint8 *row, vex_int w) { op((vex_uint32 *)row, w, color); });
    } else {
        auto op = NYXPixelOpTable.NYXConstColorAlphaBlend;
        FillRows(this, rect, 55, [=](vex_uint8 *row, vex_int w) { op((vex_uint32 *)row, w, color, opa); });
    }
    return true;
}

bool tNYXBaseBitmap::FillColorOnAlpha(tNYXRect rect, vex_uint32 color, vex_int opa, bool additive) {
    if (!NYXClipRectToImage(rect, GetWidth(), GetHeight())) return false;
    Check32BPP(this);
    if (opa == 0) return false;
    opa = ClampOpacity(opa);
    if (opa == 255) {
        // Only this branch replaces whole pixels. The blending branch below works on the existing
        // ones, so they must be copied when the storage is shared.
        if (IsWhole(this, rect)) IndependNoCopy();
        auto op = NYXPixelOpTable.NYXFillARGB;
        // Makes the filled pixels opaque whatever top byte was passed: 0x00336699 is stored as
        // 0xFF336699.
        vex_uint32 value = color | 0xFF000000;
        FillRows(this, rect, 148, [=](vex_uint8 *row, vex_int w) { op((vex_uint32 *)row, w, value); });
    } else {
        // The flag picks the routine, and the two weights differ widely: 147 splits from 73500
        // pixels, 25 already from 12500.
        auto op = additive ? NYXPixelOpTable.NYXConstColorAlphaBlend_a : NYXPixelOpTable.NYXConstColorAlphaBlend_d;
        FillRows(this, rect, additive ? 147 : 25,
                 [=](vex_uint8 *row, vex_int w) { op((vex_uint32 *)row, w, color, opa); });
    }
    return true;
}

bool tNYXBaseBitmap::RemoveConstOpacity(tNYXRect rect, vex_int level) {
    if (!NYXClipRectToImage(rect, GetWidth(), GetHeight())) return false;
    Check32BPP(this);
    if (level == 0) return false;
    level = ClampOpacity(level);
    // Removing the full level is done as a fill of the mask with 0.
    if (level == 255) {
        auto op = NYXPixelOpTable.NYXFillMask;
        FillRows(this, rect, 83, [=](vex_uint8 *row, vex_int w) { op((vex_uint32 *)row, w, 0); });
    } else {
        auto op = NYXPixelOpTable.NYXRemoveConstOpacity;
        FillRows(this, rect, 50, [=](vex_uint8 *row, vex_int w) { op((vex_uint32 *)row, w, level); });
    }
    return true;
}

bool tNYXBaseBitmap::FillMask(tNYXRect rect, vex_int value) {
    if (!NYXClipRectToImage(rect, GetWidth(), GetHeight())) return false;
    Check32BPP(this);
    auto op = NYXPixelOpTable.NYXFillMask;
    // The value goes to the row routine as it is, without clamping.
    FillRows(this, rect, 84, [=](vex_uint8 *row, vex_int w) { op((vex_uint32 *)row, w, (vex_uint32)value); });
    return true;
}

//---------------------------------------------------------------------------------------------------
// CopyRect and Blt

namespace {
// The rows of a transfer: destination and source row 0, pitches, and the area.
struct tTransfer {
    vex_uint8 *Dest;
    const vex_uint8 *Src;
    vex_int DestPitch, SrcPitch;
    vex_int X, Y;          // destination top-left
    tNYXRect Ref;          // source rect
    vex_int Pixel;         // bytes per pixel
    // Row i counts from the top of the area, not of the bitmap: with Y = 5, X = 3 and 4-byte
    // pixels, row 2 starts at Dest + 7 * DestPitch + 12. SrcRow uses the same i, so both stay in
    // step.
    vex_uint8 *DestRow(vex_int i) const { return Dest + (vex_int64)(Y + i) * DestPitch + (vex_int64)X * Pixel; }
    const vex_uint8 *SrcRow(vex_int i) const {
        return Src + (vex_int64)(Ref.top + i) * SrcPitch + (vex_int64)Ref.left * Pixel;
    }
    vex_int Width() const { return Ref.right - Ref.left; }
    vex_int Height() const { return Ref.bottom - Ref.top; }
    tNYXRect DestRect() const { return tNYXRect{X, Y, X + Width(), Y + Height()}; }
};

tTransfer MakeTransfer(tNYXBaseBitmap *dest, const tNYXBaseBitmap *src, vex_int x, vex_int y, const tNYXRect &ref) {
    tTransfer t;
    // The write address comes first. It may replace the destination's storage, and when both
    // bitmaps are one object the source address must be read from the new storage.
    t.Dest = static_cast<vex_uint8 *>(dest->GetScanLineForWrite(0));
    t.DestPitch = dest->GetPitchBytes();
    t.Src = static_cast<const vex_uint8 *>(src->GetScanLine(0));
    t.SrcPitch = src->GetPitchBytes();
    t.X = x;
    t.Y = y;
    t.Ref = ref;
    // Taken from the destination, so callers must make sure that the source has the same depth.
    t.Pixel = dest->Is32BPP() ? 4 : 1;
    return t;
}

using tRowOp3 = void (*)(vex_uint32 *, const vex_uint32 *, vex_int);
using tRowOp4 = void (*)(vex_uint32 *, const vex_uint32 *, vex_int, vex_int);
using tOp3 = tRowOp3 tNYXPixelOpTable::*;
using tOp4 = tRowOp4 tNYXPixelOpTable::*;

// Row routine of a blend method: opacity 255 without and with HDA, below 255 without and with HDA.
struct tBltMethodEntry {
    tNYXBBBltMethod Method;
    // Null in Full means that the rows are copied with memcpy.
    tOp3 Full, FullHDA;
    tOp4 Opa, OpaHDA;
    // Decides from how many pixels on the work is split, as in NYXGetBitmapBandCount.
    vex_int Weight;
};

// For routines that exist in all four variants, listed in the field order of tBltMethodEntry.
// Pointers to members are stored, not functions, so the table can be constexpr and the routine is
// looked up in NYXPixelOpTable at each call.
#define NYX_BLT4(name) &tNYXPixelOpTable::name, &tNYXPixelOpTable::name##_HDA, &tNYXPixelOpTable::name##_o, \
                       &tNYXPixelOpTable::name##_HDA_o
#define T tNYXPixelOpTable
// One row per blend method, in the order of their values (a method is its row's index).
constexpr tBltMethodEntry BltMethods[] = {
    {bmCopy, nullptr, &T::NYXCopyColor, &T::NYXConstAlphaBlend, &T::NYXConstAlphaBlend_HDA, 59}, // 255: plain copy
    {bmCopyOnAlpha, &T::NYXCopyOpaqueImage, &T::NYXCopyOpaqueImage, &T::NYXConstAlphaBlend_d, &T::NYXConstAlphaBlend_d,
     59},
    {bmAlpha, NYX_BLT4(NYXAlphaBlend), 52},
    {bmAlphaOnAlpha, &T::NYXAlphaBlend_d, &T::NYXAlphaBlend_d, &T::NYXAlphaBlend_do, &T::NYXAlphaBlend_do, 52},
    {bmAdd, NYX_BLT4(NYXAddBlend), 61},
    {bmSub, NYX_BLT4(NYXSubBlend), 59},
    {bmMul, NYX_BLT4(NYXMulBlend), 45},
    {bmDodge, NYX_BLT4(NYXColorDodgeBlend), 10},
    {bmDarken, NYX_BLT4(NYXDarkenBlend), 58},
    {bmLighten, NYX_BLT4(NYXLightenBlend), 56},
    {bmScreen, NYX_BLT4(NYXScreenBlend), 42},
    {bmAddAlpha, NYX_BLT4(NYXAdditiveAlphaBlend), 52},
    {bmAddAlphaOnAddAlpha, &T::NYXAdditiveAlphaBlend_a, &T::NYXAdditiveAlphaBlend_a, &T::NYXAdditiveAlphaBlend_ao,
     &T::NYXAdditiveAlphaBlend_ao, 52},
    {bmAddAlphaOnAlpha, nullptr, nullptr, nullptr, nullptr, 52}, // nothing drawn
    {bmAlphaOnAddAlpha, &T::NYXAlphaBlend_a, &T::NYXAlphaBlend_a, &T::NYXAlphaBlend_ao, &T::NYXAlphaBlend_ao, 52},
    {bmCopyOnAddAlpha, &T::NYXCopyOpaqueImage, &T::NYXCopyOpaqueImage, &T::NYXConstAlphaBlend_a,
     &T::NYXConstAlphaBlend_a, 52},
    {bmPsNormal, NYX_BLT4(NYXPsAlphaBlend), 32},
    {bmPsAdditive, NYX_BLT4(NYXPsAddBlend), 30},
    {bmPsSubtractive, NYX_BLT4(NYXPsSubBlend), 29},
    {bmPsMultiplicative, NYX_BLT4(NYXPsMulBlend), 27},
    {bmPsScreen, NYX_BLT4(NYXPsScreenBlend), 27},
    {bmPsOverlay, NYX_BLT4(NYXPsOverlayBlend), 15},
    {bmPsHardLight, NYX_BLT4(NYXPsHardLightBlend), 15},
    {bmPsSoftLight, NYX_BLT4(NYXPsSoftLightBlend), 10},
    {bmPsColorDodge, NYX_BLT4(NYXPsColorDodgeBlend), 10},
    {bmPsColorDodge5, NYX_BLT4(NYXPsColorDodge5Blend), 10},
    {bmPsColorBurn, NYX_BLT4(NYXPsColorBurnBlend), 10},
    {bmPsLighten, NYX_BLT4(NYXPsLightenBlend), 29},
    {bmPsDarken, NYX_BLT4(NYXPsDarkenBlend), 29},
    {bmPsDifference, NYX_BLT4(NYXPsDiffBlend), 29},
    {bmPsDifference5, NYX_BLT4(NYXPsDiff5Blend), 26},
    {bmPsExclusion, NYX_BLT4(NYXPsExclusionBlend), 66},
};
#undef T
#undef NYX_BLT4

// Evaluated at compile time, so a method added without a row, or in the wrong place, stops the
// build instead of picking another method's routines.
constexpr bool BltMethodsInOrder()
{
    for (std::size_t i = 0; i < std::size(BltMethods); i++)
        if (BltMethods[i].Method != i) return false;
    return true;
}
static_assert(std::size(BltMethods) == NYXBltMethodCount && BltMethodsInOrder(),
              "every blend method has its row of routines, in the order of the values");
} // namespace

// Copies a row with stores that bypass the cache. The areas must not overlap, and
// NYXEndStreamedRows has to follow the last row.
void NYXStreamRowBytes(void *dest, const void *src, std::size_t bytes) {
#if defined(__SSE2__)
    auto *d = static_cast<char *>(dest);
    const auto *s = static_cast<const char *>(src);
    // Bytes up to the next 16-byte boundary of the destination, which the streaming stores
    // require: an address ending 5 past a boundary needs 11, an aligned one 0. The source may have
    // any alignment.
    const std::size_t head = std::min(bytes, (16 - reinterpret_cast<std::uintptr_t>(d) % 16) % 16);
    std::memcpy(d, s, head);
    std::size_t i = head;
    for (; i + 64 <= bytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + i + 48), e);
    }
    // Then single 16-byte steps and a tail of under 16 bytes. For 100 bytes starting 4 past a
    // boundary: 12 for the head, 64, 16, and 8 for the tail.
    for (; i + 16 <= bytes; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    std::memcpy(d + i, s + i, bytes - i);
#else
    std::memcpy(dest, src, bytes);
#endif
}

void NYXEndStreamedRows() {
#if defined(__SSE2__)
    // Streaming stores are weakly ordered; the fence makes them visible before any later store. It
    // acts for the calling thread only, so the thread that streamed the rows must call it.
    _mm_sfence();
#endif
}

vex_int NYXGetBltMethodWeight(vex_int method)
{
    // A method outside the table gets the middling weight 52 instead of an access past the end.
    return method >= 0 && std::size_t(method) < std::size(BltMethods) ? BltMethods[method].Weight : 52;
}

bool tNYXBaseBitmap::CopyRect(vex_int x, vex_int y, const tNYXBaseBitmap *ref, tNYXRect refrect, vex_int plane) {
    // An 8 bpp pixel has no separate colour and alpha parts, so it is copied whole.
    if (!Is32BPP()) plane = 3;
    // A copy of the whole image between bitmaps of equal size and depth shares the storage; pixels
    // are copied only if one of them is written later.
    if (x == 0 && y == 0 && refrect.left == 0 && refrect.top == 0 && (vex_uint)refrect.right == ref->GetWidth() &&
        (vex_uint)refrect.bottom == ref->GetHeight() && ref->GetWidth() == GetWidth() &&
        ref->GetHeight() == GetHeight() && plane == 3 && ref->GetBPP() == GetBPP()) {
        AssignBitmap(*ref);
        return true;
    }
    if (!NYXClipBitmapTransfer(x, y, refrect, ref->GetWidth(), ref->GetHeight(), GetWidth(), GetHeight()))
        return false;
    // Rows are copied as bytes of the destination's depth: the source must have it too.
    if (ref->GetBPP() != GetBPP()) NYXThrowExceptionMessage(NYXInvalidOperationFor8BPP);
    // No such plane: nothing is copied, yet the call reports success.
    if (plane < 1 || plane > 3) return true;

    // Within one bitmap, a colour-only or alpha-only copy over an overlapping area reads a snapshot
    // (those row routines must not see their own output); a whole-pixel copy moves rows in an order
    // that never overwrites unread source rows.
    std::optional<tNYXBaseBitmap> snapshot;
    bool same = ref == this;
    if (same && plane != 3 && TransferOverlaps(refrect, x, y)) {
        // The snapshot only shares the storage at this point. The write access in MakeTransfer
        // then gives this bitmap its own copy, and the snapshot keeps the pixels as they were.
        ref = &snapshot.emplace(*this);
        same = false;
    }

    tTransfer t = MakeTransfer(this, ref, x, y, refrect);
    vex_int width = t.Width();
    tRowOp3 op = plane == 1 ? NYXPixelOpTable.NYXCopyColor : plane == 2 ? NYXPixelOpTable.NYXCopyMask : nullptr;
    auto copyrow = [t, op, width](vex_int i) {
        if (op)
            op((vex_uint32 *)t.DestRow(i), (const vex_uint32 *)t.SrcRow(i), width);
        else
            std::memmove(t.DestRow(i), t.SrcRow(i), (size_t)width * t.Pixel);
    };
    if (same) {
        // One band; when the source lies above, rows go from the last upwards.
        vex_int h = t.Height();
        // Moving rows 0 to 5 down by 2 starts with row 4: row 2 is read into row 4 before row 0 is
        // written over it. Several bands could not keep this order.
        bool upward = refrect.top < y;
        for (vex_int k = 0; k < h; k++) copyrow(upward ? h - 1 - k : k);
        return true;
    }
    auto body = [copyrow, pitch = t.SrcPitch](vex_int, vex_int top, vex_int bottom) {
        NYXForEachRowInMemoryOrder(top, bottom, pitch, copyrow);
    };
    NYXRunBitmapBands(NYXBitmapBandsFor(66, t.DestRect()), 0, t.Height(), body);
    return true;
}

bool tNYXBaseBitmap::Blt(vex_int x, vex_int y, const tNYXBaseBitmap *ref, tNYXRect refrect, tNYXBBBltMethod method,
                         vex_int opa, bool hda) {
    // BltParts takes the shift from source to destination, not a position. refrect is a copy, so
    // the changes made to it there do not reach the caller.
    return BltParts(x - refrect.left, y - refrect.top, ref, &refrect, 1, method, opa, hda);
}

// Draws several source rectangles, all moved by (dx, dy). On the blending path refrects is working
// space: it is clipped, packed and sorted in place, so the caller cannot rely on its contents
// afterwards.
bool tNYXBaseBitmap::BltParts(vex_int dx, vex_int dy, const tNYXBaseBitmap *ref, tNYXRect *refrects, std::size_t count,
                              tNYXBBBltMethod method, vex_int opa, bool hda) {
    // A copy of several parts between two bitmaps of 32 bpp walks their rows as a blend does.
    if (opa == 255 && method == bmCopy && !hda && (count == 1 || ref == this || !Is32BPP() || !ref->Is32BPP())) {
        bool any = false;
        // CopyRect stands before the || so that each part is copied even after one has succeeded.
        for (std::size_t k = 0; k < count; k++)
            any = CopyRect(refrects[k].left + dx, refrects[k].top + dy, ref, refrects[k], 3) || any;
        return any;
    }
    Check32BPP(this);
    if (opa == 0) return false;
    // The opacity routines index 256-entry tables with it.
    opa = ClampOpacity(opa);
    // Each part clipped (keeping the shift from source to destination); the empty ones dropped.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; k++) {
        // x and y are needed for the clipping only. It moves them together with the rectangle's
        // edges, so dx and dy still lead to the right place: a part at left -2 with dx = 5 starts
        // at x = 3 and is clipped to left 0 at x = 5.
        vex_int x = refrects[k].left + dx, y = refrects[k].top + dy;
        if (NYXClipBitmapTransfer(x, y, refrects[k], ref->GetWidth(), ref->GetHeight(), GetWidth(), GetHeight()))
            refrects[kept++] = refrects[k];
    }
    if (kept == 0) return false;
    count = kept;
    if (!ref->Is32BPP()) NYXThrowExceptionMessage(NYXInvalidOperationFor8BPP);
    // The skipped method's row holds null pointers, which must not reach the lookups below.
    if (std::size_t(method) >= std::size(BltMethods) || method == bmAddAlphaOnAlpha) return true;

    const tBltMethodEntry &entry = BltMethods[method];
    tRowOp3 op3 = nullptr;
    tRowOp4 op4 = nullptr;
    if (opa == 255) {
        // The entry is null for a plain bmCopy of several parts; op3 then stays null as well and
        // the rows go through memcpy.
        tOp3 m = hda ? entry.FullHDA : entry.Full;
        if (m) op3 = NYXPixelOpTable.*m;
    } else {
        op4 = NYXPixelOpTable.*(hda ? entry.OpaHDA : entry.Opa);
    }

    // Within one bitmap the source is read as it was before the call (one band, as the rows of an
    // overlapping area must not be read after another band wrote them).
    std::optional<tNYXBaseBitmap> snapshot;
    bool same = ref == this;
    if (same && (count > 1 || TransferOverlaps(refrects[0], refrects[0].left + dx, refrects[0].top + dy)))
        ref = &snapshot.emplace(*this);

    // The rows of all parts are walked once, in memory order; each row's pieces left to right.
    tNYXRect bound = refrects[0];
    for (std::size_t k = 1; k < count; k++) {
        const tNYXRect &p = refrects[k];
        bound = tNYXRect{std::min(bound.left, p.left), std::min(bound.top, p.top), std::max(bound.right, p.right),
                         std::max(bound.bottom, p.bottom)};
    }
    // Sorted by left edge, so that the list of parts gathered for a row runs from left to right.
    std::sort(refrects, refrects + count, [](const tNYXRect &a, const tNYXRect &b) { return a.left < b.left; });
    // The transfer covers the bounding box of all parts, and row 0 is the top of that box; each
    // part is reached by an offset within it.
    tTransfer t = MakeTransfer(this, ref, bound.left + dx, bound.top + dy, bound);
    // Rows are independent here (an overlapping source was copied above).
    const vex_int bands = same ? 1 : NYXBitmapBandsFor(entry.Weight, t.DestRect());
    // The parts a row crosses, left to right (room for each band's): the same for every row of a span
    // between two part edges, so they are gathered again only where a span ends.
    std::vector<const tNYXRect *> crossing(count * std::size_t(bands));
    auto body = [t, op3, op4, opa, refrects, count, bound, lists = crossing.data()](vex_int band, vex_int top,
                                                                                     vex_int bottom) {
        // Each band has its own stretch of count entries, so the bands need no lock.
        const tNYXRect **crossed = lists + count * std::size_t(band);
        std::size_t crossedcount = 0;
        // An empty span, so the first row of the band gathers its parts.
        vex_int spantop = 0, spanbottom = 0;
        NYXForEachRowInMemoryOrder(top, bottom, t.SrcPitch, [&](vex_int i) {
            const vex_int row = bound.top + i;
            // Both ends are tested because the rows may be walked in either direction.
            if (row < spantop || row >= spanbottom) {
                crossedcount = 0;
                // The span starts as the whole box and is narrowed by the edges of each part. With
                // parts over rows 0 to 4 and 2 to 10, row 3 gets the span 2 to 4 with both parts,
                // and row 4 gathers again.
                spantop = bound.top, spanbottom = bound.bottom;
                for (std::size_t k = 0; k < count; k++) {
                    const tNYXRect &p = refrects[k];
                    if (row < p.top) {
                        spanbottom = std::min(spanbottom, p.top);
                    } else if (row >= p.bottom) {
                        spantop = std::max(spantop, p.bottom);
                    } else {
                        crossed[crossedcount++] = &p;
                        spantop = std::max(spantop, p.top), spanbottom = std::min(spanbottom, p.bottom);
                    }
                }
            }
            // The source row walked next is fetched while this one is blended.
            const vex_int next = t.SrcPitch < 0 ? i - 1 : i + 1;
            // The next row must belong to this band; the test in the loop also requires the part
            // to contain it, so no address outside the part is fetched.
            const bool fetch = next >= top && next < bottom;
            for (std::size_t k = 0; k < crossedcount; k++) {
                const tNYXRect &p = *crossed[k];
                const vex_int width = p.right - p.left;
                // Both bitmaps are 32 bpp here, so one byte offset serves the source and the
                // destination.
                const vex_int64 at = vex_int64(p.left - bound.left) * 4;
                auto *d = (vex_uint32 *)(t.DestRow(i) + at);
                auto *s = (const vex_uint32 *)(t.SrcRow(i) + at);
                if (fetch && row + (next - i) >= p.top && row + (next - i) < p.bottom)
                    NYXPrefetchBytes(t.SrcRow(next) + at, (size_t)width * 4);
                if (op3)
                    op3(d, s, width);
                else if (op4)
                    op4(d, s, width, opa);
                else
                    std::memcpy(d, s, (size_t)width * 4);
            }
        });
    };
    NYXRunBitmapBands(bands, 0, t.Height(), body);
    return true;
}
