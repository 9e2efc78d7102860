// Where finished pixels of a layer composition go: a parent layer, the layer manager (and from there the
// draw device), a complete-image target or a transition.
#pragma once

#include "VEXTypes.h"
#include "NYXBaseBitmap.h"
#include "NYXLayerTypes.h"

class tNYXDrawable {
public:
    // Asked by a child that can write itself straight into the final bitmap: the bitmap to write into,
    // with bmpArea set to where `rect` lies in it. rect is in the coordinates of the drawable's owner,
    // as destArea below (the asking layer's own rectangle moved by its position).
    virtual tNYXBaseBitmap *ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea) = 0;
    // The layer type of the surface being drawn into (the blend of what is handed over follows it).
    virtual tNYXLayerType GetSurfaceType() = 0;
    // destArea (in the drawable owner's coordinates) is finished: its pixels are the bmpArea part of bmp,
    // to be combined as a layer of `type` at `opacity` (0-255).
    virtual void AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea,
                                 tNYXLayerType type, vex_int opacity) = 0;
    // A bitmap apart from the one ProvideTargetBitmap gives, in which a layer composes a block of
    // several bands at once before handing it over band by band: bmpArea is set to where the block of
    // width x height lies in it (starting on an even column). Null when the drawable has none.
    virtual tNYXBaseBitmap *ProvideBlockBitmap(vex_int width, vex_int height, tNYXRect &bmpArea) { return nullptr; }
    // The final bitmap, when a block covering rect (in the drawable owner's coordinates) whose areas all
    // start on columns of rect.left + parity modulo 2 may be composed in it where it lies (bmpArea), each
    // area as it would be at the left edge of a bitmap of its own. Null: the block goes to
    // ProvideBlockBitmap's bitmap.
    virtual tNYXBaseBitmap *ProvideBlockInPlace(const tNYXRect &rect, vex_int parity, tNYXRect &bmpArea)
    {
        return nullptr;
    }

protected:
    ~tNYXDrawable() = default;
};
