// The filtered stretch of 32-bit bitmaps: a rectangle of one bitmap scaled into a rectangle of another
// of any size through a separable tent or quadratic filter.
#pragma once

#include "VEXTypes.h"

// A rectangle of a bitmap; right and bottom are exclusive.
struct tNYXRect {
    vex_int left, top, right, bottom;
};

// The row access the resampler needs of a 32-bit bitmap (the bitmap class implements it).
class iNYXScanLineAccess {
public:
    // A read-only pointer to the first pixel of row y.
    virtual const void *GetScanLine(vex_int y) const = 0;
    // A writable pointer to the first pixel of row y (the storage made private to this bitmap first).
    virtual void *GetScanLineForWrite(vex_int y) = 0;
    // The signed distance in bytes from one row to the next (negative when stored bottom-up).
    virtual vex_int GetPitchBytes() const = 0;

protected:
    ~iNYXScanLineAccess() = default;
};

// Kernel types of NYXResampleRect.
constexpr vex_int NYXResampleTent = 1, NYXResampleQuadratic = 2;

// Rewrites every pixel of destrect of dest (all four channels) from srcrect of src, filtered with the
// kernel of `type`. Both rectangles lie inside their bitmaps; source and destination share no pixels.
// Another type, or a failed allocation of working memory, raises NYXInternalError; with a bad type
// nothing is drawn.
void NYXResampleRect(iNYXScanLineAccess *dest, const tNYXRect &destrect, const iNYXScanLineAccess *src, vex_int type,
                     const tNYXRect &srcrect);
