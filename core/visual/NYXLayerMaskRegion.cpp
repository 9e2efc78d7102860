/*
 * Turns an image's alpha channel into a region, row by row, with one single-row rectangle for each
 * horizontal run of pixels that reaches the threshold.
 */
#include "NYXMessages.h"
#include "NYXLayerClass.h"

tNYXComplexRect NYXCreateMaskRegion(const tNYXBaseBitmap &image, vex_uint32 threshold)
{
    tNYXComplexRect region;
    const vex_int w = static_cast<vex_int>(image.GetWidth());
    const vex_int h = static_cast<vex_int>(image.GetHeight());
    for (vex_int y = 0; y < h; y++) {
        const auto *row = static_cast<const vex_uint32 *>(image.GetScanLine(y));
        vex_int start = -1;
        for (vex_int x = 0; x < w; x++) {
            // The top byte is 0 to 255, so threshold 0 takes every pixel and 256 or more none.
            const bool inside = (row[x] >> 24) >= threshold;
            if (inside && start < 0) {
                start = x;
            } else if (!inside && start >= 0) {
                region.Insert(tNYXRect{start, y, x, y + 1});
                start = -1;
            }
        }
        // A run touching the right edge meets no outside pixel to close it: with w = 4 and pixels
        // 2 and 3 inside, this adds columns 2 to 4, right end exclusive.
        if (start >= 0) region.Insert(tNYXRect{start, y, w, y + 1});
    }
    return region;
}

tNYXComplexRect tVEXNI_Layer::CreateMaskRgn(vex_uint32 threshold) const
{
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
    return NYXCreateMaskRegion(*MainImage, threshold);
}
