// Helpers of layer compositing: the blend chosen when one layer's pixels are combined onto another's
// surface, the bands an update rectangle is drawn in, and the drawable that composes a layer's complete
// image into a bitmap.
#pragma once

#include "VEXTypes.h"
#include "NYXBaseBitmap.h"
#include "NYXDrawable.h"
#include "NYXLayerTypes.h"

#include <vector>

class tVEXNI_BaseLayer;

inline tNYXRect NYXMoveRect(const tNYXRect &r, vex_int dx, vex_int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// A temporary bitmap of the shared pool, at least (width rounded up to even) x height, given back however
// the scope is left.
class tNYXTempBitmapScope {
public:
    tNYXTempBitmapScope() = default;
    tNYXTempBitmapScope(const tNYXTempBitmapScope &) = delete;
    tNYXTempBitmapScope &operator=(const tNYXTempBitmapScope &) = delete;
    ~tNYXTempBitmapScope();
    // Null when no layer holds the pool. One bitmap per scope.
    tNYXBaseBitmap *Take(vex_int width, vex_int height);

private:
    tNYXBaseBitmap *Bitmap = nullptr;
};

// Surfaces whose alpha plane means transparency (simple alpha and the Ps blend types) and those that carry
// an alpha plane in any form (those and additive alpha).
bool NYXIsAlphaLikeLayerType(tNYXLayerType type);
bool NYXIsAlphaCarryingLayerType(tNYXLayerType type);

// The blend method and hold-destination-alpha flag used to draw a layer of type `src` onto a surface of
// type `dest`; false for source types that draw nothing (binder, effect, filter, unknown values).
bool NYXGetLayerBltMethod(tNYXLayerType src, tNYXLayerType dest, tNYXBBBltMethod &method, bool &holddestalpha);

// The height of the bands an area of this size is drawn in (the whole height for a layer without visible
// children).
vex_int NYXGetDrawBandHeight(vex_int width, vex_int height, bool haschildren);
// The bands of rect in drawing order for split mode 0 (the rectangle itself), 1 (top down), 2 (every
// other band, then the ones between) or 3 (alternately top down and bottom up, one rectangle after the
// other, following a process-wide counter).
void NYXGetDrawBands(const tNYXRect &rect, vex_int bandheight, vex_int mode, std::vector<tNYXRect> &bands);

// Test switches: cover rectangles (pixels that opaque layers in front hide are not written) and direct
// regions (parts without overlapping children drawn without composition). Both are on by default.
void NYXSetLayerCoversEnabled(bool on);
bool NYXGetLayerCoversEnabled();
void NYXSetLayerDirectRegionsEnabled(bool on);
bool NYXGetLayerDirectRegionsEnabled();
// Test switch: bands next to one another composed a block at a time (on by default); off, each band is
// composed by itself.
void NYXSetLayerBandBlocksEnabled(bool on);

// Composes a layer's complete image into Target (in the layer's own coordinates, the layer being at
// (OffsetX, OffsetY) of the drawable's coordinates). Pieces handed over are copied, or blended onto the
// target as the surface type says when Blend is set (a binder's children).
class tNYXCompleteDrawable final : public tNYXDrawable {
public:
    tNYXCompleteDrawable(tNYXBaseBitmap *target, tNYXLayerType type, vex_int offsetx, vex_int offsety, bool blend)
        : Target(target), Type(type), OffsetX(offsetx), OffsetY(offsety), Blend(blend)
    {
    }
    tNYXBaseBitmap *ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea) override;
    tNYXLayerType GetSurfaceType() override { return Type; }
    void AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea, tNYXLayerType type,
                         vex_int opacity) override;

private:
    tNYXBaseBitmap *Target;
    tNYXLayerType Type;
    vex_int OffsetX, OffsetY;
    bool Blend;
};
