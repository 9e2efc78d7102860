// Drawers: the ways a pass-through draw device gets the composed image onto its window surface. The
// device owns at most one drawer, makes it by type, feeds it the pieces of each composed frame between
// StartBitmapCompletion and EndBitmapCompletion and asks it to Show what was drawn.
//
// Types 1 and 2 keep the composed image in a streaming 32-bit texture of source size on the surface's
// renderer (a source larger than the renderer's largest texture gets none): type 1 presents at the end
// of every frame and never zooms; type 2 presents in Show, scaled to the destination (linear, or nearest
// with "-smoothzoom=no"). Types 3 and 4 need DirectDraw, which this platform does not have: they fail
// at their first sized configuration, so the device moves on.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "Resampler.h"
#include "wyfr/plugin.h"

class tNYXDrawDevice;

enum tNYXDrawerType : vex_uint8 {
    dtNone = 0,
    dtDrawDib = 1,
    dtDBGDI = 2,
    dtDBDD = 3,
    dtDBD3D = 4,
};

// The smooth-zoom option shared by pass-through devices and drawers ("-smoothzoom", true unless "no").
bool NYXGetSmoothZoomOption();

class tNYXDrawer
{
public:
    explicit tNYXDrawer(tNYXDrawDevice *device) : Device(device) {}
    tNYXDrawer(const tNYXDrawer &) = delete;
    tNYXDrawer &operator=(const tNYXDrawer &) = delete;
    virtual ~tNYXDrawer() = default;

    virtual ttstr GetName() = 0;
    virtual bool SetDestinationPosition(vex_int x, vex_int y);
    virtual bool SetDestinationSize(vex_int w, vex_int h);
    virtual bool SetSourceSize(vex_int w, vex_int h);
    // SetDestinationSize, then (only when that worked) SetSourceSize.
    virtual bool SetDestinationAndSourceSize(vex_int dw, vex_int dh, vex_int sw, vex_int sh);
    virtual void SetOutputWindow(tNYXWindowSurface *surface) { TargetWindow = surface; }
    virtual void StartBitmapCompletion() {}
    // (x, y): where the piece goes in source coordinates; rect: the part of the 32-bit bottom-up (or, with a
    // negative height, top-down) bitmap to copy.
    virtual void DrawBitmapPiece(vex_int, vex_int, const void *, const BITMAPINFO *, const tNYXRect &) {}
    virtual void EndBitmapCompletion() {}
    virtual void Show() {}
    virtual void SetUpdateRectOutline(bool flag) { ShowUpdateRect = flag; }
    // Bit 0: zooms point on point (nearest), bit 1: zooms smoothly.
    virtual vex_int GetZoomCapabilities() { return 3; }
    virtual void BeginBenchmark() {}
    virtual void EndBenchmark() {}

    vex_int GetDestLeft() const { return DestLeft; }
    vex_int GetDestTop() const { return DestTop; }
    vex_int GetDestWidth() const { return DestWidth; }
    vex_int GetDestHeight() const { return DestHeight; }
    vex_int GetSourceWidth() const { return SourceWidth; }
    vex_int GetSourceHeight() const { return SourceHeight; }
    // Source size differs from destination size.
    bool IsZoomed() const { return SourceWidth != DestWidth || SourceHeight != DestHeight; }

protected:
    tNYXDrawDevice *Device;
    vex_int DestLeft = 0, DestTop = 0, DestWidth = 0, DestHeight = 0;
    vex_int SourceWidth = 0, SourceHeight = 0;
    tNYXWindowSurface *TargetWindow = nullptr;
    bool ShowUpdateRect = false;
};

// A new drawer of the type (dtNone and unknown types: null). Types 3 and 4 try to load DirectDraw.
tNYXDrawer *NYXCreateDrawer(vex_int type, tNYXDrawDevice *device);

// The largest texture width and height the surface's renderer takes. A renderer that states no limit
// (the software one) gets NYXUnstatedTextureSideLimit, and so does a surface without a renderer: a
// texture is allocated and cleared at once, so its size must stay bounded.
constexpr vex_int NYXUnstatedTextureSideLimit = 8192;
vex_int NYXGetLargestTextureSide(const tNYXWindowSurface *surface);

// Copies the part rect of a 32-bit device-independent bitmap to (x, y) of a 32-bit pixel buffer of
// width x height with the given pitch, clipped to both; the area actually written goes to written
// (empty when nothing was). Bitmaps of another depth, or headers that do not describe the bits sanely,
// copy nothing.
void NYXCopyDIBPiece(void *dest, vex_int destpitch, vex_int width, vex_int height, vex_int x, vex_int y,
                     const void *bits, const BITMAPINFO *info, const tNYXRect &rect, tNYXRect &written);
