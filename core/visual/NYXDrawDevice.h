// The base of the built-in draw devices: the list of layer managers (the first attached is the primary
// one), the destination rectangle in the window's drawing area, and the mapping between drawing-area
// coordinates and the primary layer's. Input goes to the primary manager; cursor, hint and input-method
// requests of the primary manager go on to the window. Presentation is left to derived devices.
//
// Holders see a device through the C table iNYXDrawDevice (wyfr/plugin.h); each virtual below is the
// slot of the same name. A device is listed in the process-wide device registry from construction until
// it is destroyed. Main thread only.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "Resampler.h"
#include "wyfr/plugin.h"

#include <vector>

class tNYXBaseBitmap;

class tNYXDrawDevice : public iNYXDrawDevice
{
public:
    tNYXDrawDevice();
    tNYXDrawDevice(const tNYXDrawDevice &) = delete;
    tNYXDrawDevice &operator=(const tNYXDrawDevice &) = delete;

    iNYXDrawDevice *GetInterface() { return this; }
    // The device behind an interface pointer when it is one of ours (built-in table), else null.
    static tNYXDrawDevice *FromInterface(iNYXDrawDevice *device);
    // The table every built-in device uses: each slot calls the virtual of the same name.
    static const tNYXDrawDeviceTable BaseTable;

    // --- slots --------------------------------------------------------------------------------------------
    virtual void Destroy();
    virtual void BindWindow(iNYXWindow *window) { Window = window; }
    virtual void AttachLayerManager(iNYXLayerManager *manager);
    // A manager that is not attached raises NYXInternalError and changes nothing.
    virtual void DetachLayerManager(iNYXLayerManager *manager);
    virtual void SetOutputWindow(tNYXWindowSurface *, bool) {}
    virtual void SetOutputRect(const tNYXRect &rect) { DestRect = rect; }
    virtual void GetSourceSize(vex_int &width, vex_int &height);
    virtual void OnLayerManagerResized(iNYXLayerManager *manager);
    virtual void OnLayerManagerImageChanged(iNYXLayerManager *manager);
    virtual void OnClick(vex_int x, vex_int y);
    virtual void OnDoubleClick(vex_int x, vex_int y);
    virtual void OnMouseDown(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags);
    virtual void OnMouseUp(vex_int x, vex_int y, vex_uint8 mb, vex_uint32 flags);
    virtual void OnMouseMove(vex_int x, vex_int y, vex_uint32 flags);
    virtual void OnReleaseCapture();
    virtual void OnMouseOutOfWindow();
    virtual void OnKeyDown(vex_int key, vex_uint32 shift);
    virtual void OnKeyUp(vex_int key, vex_uint32 shift);
    virtual void OnKeyPress(char16_t key);
    virtual void OnMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y);
    virtual void RefreshInputState();
    virtual void SetDefaultMouseCursor(iNYXLayerManager *manager);
    virtual void SetMouseCursor(iNYXLayerManager *manager, vex_int cursor);
    virtual void GetCursorPos(iNYXLayerManager *manager, vex_int &x, vex_int &y);
    virtual void SetCursorPos(iNYXLayerManager *manager, vex_int x, vex_int y);
    virtual void ReleaseWindowCapture(iNYXLayerManager *manager);
    virtual void SetHintText(iNYXLayerManager *manager, const ttstr &text);
    virtual void SetAttentionPoint(iNYXLayerManager *manager, tVEXNI_BaseLayer *layer, vex_int x, vex_int y);
    virtual void ClearAttentionPoint(iNYXLayerManager *manager);
    virtual void SetImeMode(iNYXLayerManager *manager, vex_int mode);
    virtual void ResetImeMode(iNYXLayerManager *manager);
    virtual tVEXNI_BaseLayer *GetPrimaryLayer();
    virtual tVEXNI_BaseLayer *GetFocusedLayer();
    virtual void SetFocusedLayer(tVEXNI_BaseLayer *layer);
    virtual void InvalidateDestRect(const tNYXRect &rect);
    virtual void Update();
    virtual void Show() {}
    virtual void StartBitmapCompletion(iNYXLayerManager *) {}
    virtual void DrawBitmapPiece(iNYXLayerManager *, vex_int, vex_int, const void *, const BITMAPINFO *,
                                 const tNYXRect &, vex_int, vex_int)
    {
    }
    virtual void EndBitmapCompletion(iNYXLayerManager *) {}
    virtual void LogLayerTrees();
    virtual void SetUpdateRectOutline(bool) {}

    // --- not a slot -------------------------------------------------------------------------------------
    // The device's own 32-bit picture in primary-layer coordinates, when manager may compose into it
    // straight between the start and end of a completion; its pieces then come back as parts of it, at
    // their own places. Null (the default): pieces are copied in.
    virtual tNYXBaseBitmap *GetCompositionTarget(iNYXLayerManager *) { return nullptr; }

    // --- for derived devices ------------------------------------------------------------------------------
    // Drawing-area coordinates to primary-layer coordinates and back; false without a primary manager or
    // primary layer. The products are taken in 64 bits; a zero divisor gives 0.
    bool MapToPrimary(vex_int &x, vex_int &y);
    bool MapFromPrimary(vex_int &x, vex_int &y);
    iNYXLayerManager *GetPrimaryLayerManager() const;
    const tNYXRect &GetDestRect() const { return DestRect; }
    iNYXWindow *GetWindow() const { return Window; }
    std::size_t GetLayerManagerCount() const { return Managers.size(); }
    iNYXLayerManager *GetLayerManager(std::size_t i) const { return Managers[i]; }

protected:
    // Releases every manager still attached and leaves the registry.
    virtual ~tNYXDrawDevice();

private:
    iNYXWindow *Window = nullptr;
    std::size_t PrimaryLayerManagerIndex = 0;
    std::vector<iNYXLayerManager *> Managers;
    tNYXRect DestRect = {0, 0, 0, 0};

    // The primary manager when it is manager, else null (requests of other managers are ignored).
    iNYXLayerManager *PrimaryIf(iNYXLayerManager *manager) const;
};

// The registry as seen from C++ (the C calls of wyfr/plugin.h use the same list).
bool NYXIsDrawDeviceListed(const iNYXDrawDevice *device);
std::size_t NYXGetDrawDeviceCount();

// Fills a window's surface record and makes its renderer (NYXCreateWindowRenderer: the renderer SDL
// chooses, which the hint SDL_RENDER_DRIVER may name, or its software one where OpenGL would be drawn by
// the processor); the drawing area is the whole window until the window narrows it, and
// presentation waits for the vertical blank when "-waitvsync" is "yes". False, with nothing made, when
// SDL has no renderer for the window.
bool NYXInitWindowSurface(tNYXWindowSurface &surface, SDL_Window *window);
// NYXPresentWindowSurface without the final present (for surfaces that add overlays before presenting).
void NYXRenderWindowSurface(tNYXWindowSurface *surface, SDL_Texture *texture, const SDL_Rect *srcrect,
                            const SDL_Rect *destrect);
// Destroys the surface's renderer (the window stays) and clears the record.
void NYXDoneWindowSurface(tNYXWindowSurface &surface);
