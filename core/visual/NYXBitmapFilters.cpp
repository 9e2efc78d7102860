// Whole-rectangle filters on the calling thread: box blur, gamma, grey scale, flips and the alpha-form
// conversions.
#include "NYXBaseBitmap.h"

#include "NYXMessages.h"
#include "NYXPixelOps.h"
#include "NYXBitmapBands.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {
using u32 = vex_uint32;

// Lane is the width of one channel's running sum. VertSum builds the four-lane column records that
// Average then consumes, so both pointers must have the same width and come from the same alpha or
// plain family.
template <typename Lane> struct tBlurRoutines {
    // Takes the column sums, the row to add, the row to subtract and the number of columns.
    void (*VertSum)(Lane *, const u32 *, const u32 *, vex_int);
    // Takes the output pixels, the window sum, the entering columns, the leaving columns, the
    // pixel count of the window and the run length. The sum passed in is already the first pixel's
    // window, so a pixel is averaged before the window slides on.
    void (*Average)(u32 *, Lane *, const Lane *, const Lane *, vex_int, vex_int);
};
tBlurRoutines<vex_uint16> Routines16(bool alpha) {
    const tNYXPixelOpTable &t = NYXPixelOpTable;
    return {alpha ? t.NYXAddSubVertSum16_d : t.NYXAddSubVertSum16, alpha ? t.NYXDoBoxBlurAvg16_d : t.NYXDoBoxBlurAvg16};
}
tBlurRoutines<vex_uint32> Routines32(bool alpha) {
    const tNYXPixelOpTable &t = NYXPixelOpTable;
    return {alpha ? t.NYXAddSubVertSum32_d : t.NYXAddSubVertSum32, alpha ? t.NYXDoBoxBlurAvg32_d : t.NYXDoBoxBlurAvg32};
}

// The blur of rect (clipped, non-empty) with an ordered area containing (0, 0). Running column sums
// move down the image; a ring of computed rows is written back once no later row reads their sources.
template <typename Lane>
void BoxBlur(tNYXBaseBitmap *bmp, const tNYXRect &rect, const tNYXRect &area, tBlurRoutines<Lane> r) {
    const vex_int W = (vex_int)bmp->GetWidth(), H = (vex_int)bmp->GetHeight();
    auto *row0 = static_cast<vex_uint8 *>(bmp->GetScanLineForWrite(0));
    const vex_int pitch = bmp->GetPitchBytes();
    // The product is taken in 64 bits so that a row offset in a large image does not overflow.
    auto row = [&](vex_int y) { return reinterpret_cast<u32 *>(row0 + (vex_int64)y * pitch); };

    // The columns that windows of this rectangle can touch, cut to the image. col() and the row
    // pointers given to VertSum both count from cs.
    const vex_int cs = std::max(0, rect.left + area.left), ce = std::min(W - 1, rect.right - 1 + area.right);
    const vex_int ncols = ce - cs + 1;
    // One more record than columns: the entering column after a row's last pixel may lie past them.
    std::vector<Lane> sums((size_t)(ncols + 1) * 4, 0);
    // Stands in for a row outside the image when VertSum has only a row to add or only one to
    // subtract.
    std::vector<u32> zerorow((size_t)ncols, 0);
    const Lane zero[4] = {0, 0, 0, 0};

    vex_int vcount = 0;
    // Primes the column sums with the window of the first output row. Rows outside the image are
    // left out of vcount too, so they do not darken the average.
    for (vex_int y = std::max(0, rect.top + area.top); y <= std::min(H - 1, rect.top + area.bottom); y++) {
        r.VertSum(sums.data(), row(y) + cs, zerorow.data(), ncols);
        vcount++;
    }

    const vex_int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    // Row y reads sources from y + area.top downwards, so a finished row has to wait until its
    // source has left the sums. With area.top = -2 the ring holds 3 rows: row 0 is subtracted
    // after row 2 and written back at the start of row 3. A shorter rectangle is held whole.
    const vex_int ringsize = std::min(1 - area.top, rh);
    std::vector<u32> ring((size_t)ringsize * rw);
    // pos is the next slot to fill and, once the ring is full, also the oldest one.
    vex_int pos = 0, filled = 0;
    auto col = [&](vex_int c) { return sums.data() + (size_t)(c - cs) * 4; };

    for (vex_int y = rect.top; y < rect.bottom; y++) {
        u32 *slot = ring.data() + (size_t)pos * rw;
        // Has to come before the averaging below, which overwrites this slot.
        if (filled == ringsize) std::memcpy(row(y - ringsize) + rect.left, slot, (size_t)rw * 4);

        // The horizontal window of the first pixel.
        Lane sum[4] = {0, 0, 0, 0};
        vex_int colcount = 0;
        for (vex_int c = std::max(0, rect.left + area.left); c <= std::min(W - 1, rect.left + area.right); c++) {
            for (int k = 0; k < 4; k++) sum[k] = (Lane)(sum[k] + col(c)[k]);
            colcount++;
        }
        vex_int x = rect.left;
        while (x < rect.right) {
            if (x + area.left >= 0 && x + area.right + 1 < W) {
                // A window inside the image all the way: one call for the run.
                vex_int xe = std::min(rect.right, W - 1 - area.right);
                // With W = 100 and area.right = 3 a run ends at 96 at the latest: pixel 95 still
                // takes in column 99, pixel 96 has none to take in. One column enters for each
                // that leaves, so the divisor stays the same over the run.
                r.Average(slot + (x - rect.left), sum, col(x + area.right + 1), col(x + area.left), colcount * vcount,
                          xe - x);
                x = xe;
                continue;
            }
            bool leaves = x + area.left >= 0, enters = x + area.right + 1 < W;
            // Near an image edge a missing column is replaced by zeros. The divisor belongs to the
            // current pixel, so colcount changes only after the call.
            r.Average(slot + (x - rect.left), sum, enters ? col(x + area.right + 1) : zero,
                      leaves ? col(x + area.left) : zero, colcount * vcount, 1);
            if (leaves) colcount--;
            if (enters) colcount++;
            x++;
        }

        vex_int sub = y + area.top, add = y + area.bottom + 1;
        bool hassub = sub >= 0, hasadd = add < H;
        if (hassub || hasadd) {
            // Moves the sums on to the window of row y + 1. Both source rows are still unblurred:
            // add lies below y, and sub is written back at the next row at the earliest.
            r.VertSum(sums.data(), hasadd ? row(add) + cs : zerorow.data(), hassub ? row(sub) + cs : zerorow.data(),
                      ncols);
            // When one row enters and another leaves, vcount stays; it changes only where the
            // window crosses the top or bottom of the image.
            if (!hassub) vcount++;
            if (!hasadd) vcount--;
        }
        pos = (pos + 1) % ringsize;
        filled = std::min(filled + 1, ringsize);
    }
    // Writes back the rows still held, oldest first, starting at pos.
    for (vex_int k = 0; k < filled; k++) {
        const u32 *slot = ring.data() + (size_t)((pos + k) % ringsize) * rw;
        std::memcpy(row(rect.bottom - filled + k) + rect.left, slot, (size_t)rw * 4);
    }
}

// Returns false when nothing is changed: the clipped rectangle is empty, or the area is the centre
// pixel alone. Both are tested before the pixel format, so they do not throw on an 8-bit image.
bool DoBlur(tNYXBaseBitmap *bmp, tNYXRect rect, tNYXRect area, bool alpha) {
    if (!NYXClipRectToImage(rect, bmp->GetWidth(), bmp->GetHeight())) return false;
    if (area.left > area.right) std::swap(area.left, area.right);
    if (area.top > area.bottom) std::swap(area.top, area.bottom);
    if (area.left == 0 && area.right == 0 && area.top == 0 && area.bottom == 0) return false;
    // With the centre always in the window, colcount and vcount are at least 1 and the divisor is
    // never zero.
    if (area.left > 0 || area.right < 0 || area.top > 0 || area.bottom < 0)
        NYXThrowExceptionMessage(NYXBoxBlurAreaMustContainCenterPixel);
    // Each side may be close to 2^32 pixels: their product can pass the 64-bit range.
    vex_int64 n = 0;
    if (__builtin_mul_overflow((vex_int64)area.right - area.left + 1, (vex_int64)area.bottom - area.top + 1, &n) ||
        n >= 16777216)
        NYXThrowExceptionMessage(NYXBoxBlurAreaMustBeSmallerThan16Million);
    // The blur routines read 32-bit pixels.
    if (!bmp->Is32BPP()) NYXThrowExceptionMessage(NYXInvalidOperationFor8BPP);
    // Keeps the sums within their lanes at up to 255 per pixel: 255 pixels give 65025, which fits
    // 16 bits, and 16777215 pixels give 4278189825, which fits 32 bits.
    if (n < 256)
        BoxBlur<vex_uint16>(bmp, rect, area, Routines16(alpha));
    else
        BoxBlur<vex_uint32>(bmp, rect, area, Routines32(alpha));
    return true;
}

void Check32(const tNYXBaseBitmap *bmp) {
    if (!bmp->Is32BPP()) NYXThrowExceptionMessage(NYXInvalidOperationFor8BPP);
}

// Runs rowwork(row at the rect's left, width) over every row of rect.
template <typename F> void EachRow(tNYXBaseBitmap *bmp, const tNYXRect &rect, F rowwork) {
    // The rectangle must already lie inside the image, since nothing is clipped here.
    auto *row0 = static_cast<vex_uint8 *>(bmp->GetScanLineForWrite(0));
    const vex_int pitch = bmp->GetPitchBytes(), pixel = bmp->Is32BPP() ? 4 : 1;
    for (vex_int y = rect.top; y < rect.bottom; y++)
        rowwork(row0 + (vex_int64)y * pitch + (vex_int64)rect.left * pixel, rect.right - rect.left);
}

void Gamma(tNYXBaseBitmap *bmp, const tNYXGLGammaAdjustData &data, tNYXRect rect, bool additive) {
    Check32(bmp);
    if (!NYXClipRectToImage(rect, bmp->GetWidth(), bmp->GetHeight())) return;
    const tNYXGLGammaAdjustData identity = {1.0f, 0, 255, 1.0f, 0, 255, 1.0f, 0, 255};
    // Neutral settings leave the pixels alone. The comparison is bytewise, so it needs a structure
    // without padding; the size assertion below guards that.
    if (std::memcmp(&data, &identity, sizeof(data)) == 0) return;
    // The destructor releases the tables on every way out, also when an exception passes through.
    struct tTemp {
        tNYXGLGammaAdjustTempData Data;
        explicit tTemp(const tNYXGLGammaAdjustData &d) { NYXPixelOpTable.NYXInitGammaAdjustTempData(&Data, &d); }
        ~tTemp() { NYXPixelOpTable.NYXUninitGammaAdjustTempData(&Data); }
    } temp(data);
    auto op = additive ? NYXPixelOpTable.NYXAdjustGamma_a : NYXPixelOpTable.NYXAdjustGamma;
    EachRow(bmp, rect, [&](vex_uint8 *row, vex_int w) { op(reinterpret_cast<u32 *>(row), w, &temp.Data); });
}

void CheckInside(const tNYXBaseBitmap *bmp, const tNYXRect &rect) {
    // The flips refuse a rectangle that sticks out instead of clipping it, because clipping would
    // move the mirror axis.
    if (rect.left < 0 || rect.top < 0 || (vex_int64)rect.right > bmp->GetWidth() ||
        (vex_int64)rect.bottom > bmp->GetHeight())
        NYXThrowExceptionMessage(NYXSrcRectOutOfBitmap);
}
} // namespace

static_assert(sizeof(tNYXGLGammaAdjustData) == 36);

bool tNYXBaseBitmap::DoBoxBlur(tNYXRect rect, tNYXRect area) { return DoBlur(this, rect, area, false); }
bool tNYXBaseBitmap::DoBoxBlurForAlpha(tNYXRect rect, tNYXRect area) { return DoBlur(this, rect, area, true); }

void tNYXBaseBitmap::AdjustGamma(const tNYXGLGammaAdjustData &data, tNYXRect rect) { Gamma(this, data, rect, false); }
void tNYXBaseBitmap::AdjustGammaForAdditiveAlpha(const tNYXGLGammaAdjustData &data, tNYXRect rect) {
    Gamma(this, data, rect, true);
}

void tNYXBaseBitmap::DoGrayScale(tNYXRect rect) {
    // An 8-bit image is left as it is, without the exception that blur and gamma raise.
    if (!Is32BPP()) return;
    if (!NYXClipRectToImage(rect, GetWidth(), GetHeight())) return;
    auto op = NYXPixelOpTable.NYXDoGrayScale;
    EachRow(this, rect, [&](vex_uint8 *row, vex_int w) { op(reinterpret_cast<u32 *>(row), w); });
}

void tNYXBaseBitmap::FlipUD(tNYXRect rect) {
    CheckInside(this, rect);
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    auto *row0 = static_cast<vex_uint8 *>(GetScanLineForWrite(0));
    const vex_int pitch = GetPitchBytes(), w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Swaps rows from the outside in. For rows 2 to 6 it swaps 2 with 6 and 3 with 5; the middle
    // row 4 stays.
    for (vex_int i = 0; i < h / 2; i++) {
        vex_uint8 *a = row0 + (vex_int64)(rect.top + i) * pitch, *b = row0 + (vex_int64)(rect.bottom - 1 - i) * pitch;
        if (Is32BPP())
            NYXPixelOpTable.NYXSwapLine32(reinterpret_cast<u32 *>(a) + rect.left, reinterpret_cast<u32 *>(b) + rect.left, w);
        else
            NYXPixelOpTable.NYXSwapLine8(a + rect.left, b + rect.left, w);
    }
}

void tNYXBaseBitmap::FlipLR(tNYXRect rect) {
    CheckInside(this, rect);
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    bool wide = Is32BPP();
    EachRow(this, rect, [&](vex_uint8 *row, vex_int w) {
        if (wide)
            NYXPixelOpTable.NYXReverse32(reinterpret_cast<u32 *>(row), w);
        else
            NYXPixelOpTable.NYXReverse8(row, w);
    });
}

namespace {
// Every row of the whole 32-bit image through one routine.
void WholeImage(tNYXBaseBitmap *bmp, void (*op)(u32 *, vex_int)) {
    Check32(bmp);
    tNYXRect all{0, 0, (vex_int)bmp->GetWidth(), (vex_int)bmp->GetHeight()};
    if (all.right == 0 || all.bottom == 0) return;
    EachRow(bmp, all, [&](vex_uint8 *row, vex_int w) { op(reinterpret_cast<u32 *>(row), w); });
}
} // namespace

void tNYXBaseBitmap::ConvertAddAlphaToAlpha() { WholeImage(this, NYXPixelOpTable.NYXConvertAdditiveAlphaToAlpha); }
void tNYXBaseBitmap::ConvertAlphaToAddAlpha() { WholeImage(this, NYXPixelOpTable.NYXConvertAlphaToAdditiveAlpha); }
