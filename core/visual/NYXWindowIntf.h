// The native half of a script Window, as far as the event system and the layers need it: the
// window-update queue keeps plain pointers to windows and asks each one to bring its display up to date
// (a window removes its queued updates with NYXRemoveWindowUpdate before it goes away); layer managers
// attach to the window's draw device through it and ask it for updates. Windows with a screen form keep
// the process-wide window list, own their draw device through its script object and turn queued input
// into script events of the window object and calls of the device.
#pragma once

#include "VEXNative.h"
#include "VEXVariant.h"
#include "wyfr/plugin.h"

#include <functional>
#include <initializer_list>
#include <vector>

class tVEXNI_BaseVideoOverlay;

class tVEXNI_BaseWindow : public tVEXNativeInstance
{
public:
    ~tVEXNI_BaseWindow() override;
    // The layer managers of the window let go of the layers they remember for input.
    void Invalidate() override;

    // One queued update: the draw device's update, then its show (unless presentation waits for the
    // vertical blank). Nothing without a device. Exceptions go on to the caller.
    virtual void DeliverUpdate();

    // The window's script object with one reference for the caller, or null when it has none.
    virtual iVEXDispatch2 *GetOwnerObject();
    iVEXDispatch2 *GetOwnerNoAddRef() const { return Owner; }
    // Queues the window for the next window-update pass (once, however often it is asked).
    virtual void RequestUpdate();

    // Whether the window has the keyboard focus.
    virtual bool GetWindowActive() { return false; }
    // Makes the window attach its draw device again and repaint.
    virtual void ResetDrawDevice() {}
    // Whether input may reach the window now.
    virtual bool CanDeliverEvents() { return true; }
    // The primary layer changed size.
    virtual void NotifyPictureResized() {}
    virtual vex_int GetDefaultImeMode() { return 0; }
    // Called after the close question went to the script (the window closes when it was answered yes).
    virtual void CloseQueryDelivered() {}
    // The form closed itself and forgets the window: the window forgets the form.
    virtual void ClearForm() {}

    // The draw device, or null (none set, or the device was destroyed meanwhile: the window then forgets it).
    iNYXDrawDevice *GetDrawDevice();
    // The draw-device object: the old object is invalidated; the new value must be void or an object whose
    // member "interface" names a live draw device, else the window is left without device and an error is
    // raised.
    void SetDrawDeviceObject(const tVEXVariant &value);
    tVEXVariant GetDrawDeviceObject() const { return DrawDeviceObject; }

    // Objects invalidated with the window (each pair once).
    void Add(const tVEXVariantClosure &object);
    void Remove(const tVEXVariantClosure &object);

    // Video overlays playing on the window (each once). Invalidating the window releases them first.
    void RegisterVideoOverlay(tVEXNI_BaseVideoOverlay *overlay);
    void UnregisterVideoOverlay(tVEXNI_BaseVideoOverlay *overlay);
    void ReleaseVideoOverlays();
    // The drawing area moved or its zoom changed: each overlay places its video again.
    void ResetVideoOverlayRectangles();

    // Forwarders to the draw device; nothing happens without a device.
    void RegisterLayerManager(iNYXLayerManager *manager);
    void UnregisterLayerManager(iNYXLayerManager *manager);
    void RequestInvalidation(const tNYXRect &rect);
    void ShowDrawDevice();
    void LogLayerTrees();
    void RefreshInputState();
    void SetUpdateRectOutline(bool flag);

    // Input delivery: the window object's event first (at once), then the draw device. Nothing while the
    // window cannot take input.
    void OnCloseQuery();
    void OnResize();
    void OnClick(vex_int x, vex_int y);
    void OnDoubleClick(vex_int x, vex_int y);
    void OnMouseDown(vex_int x, vex_int y, vex_int8 button, vex_uint32 shift);
    void OnMouseUp(vex_int x, vex_int y, vex_int8 button, vex_uint32 shift);
    void OnMouseMove(vex_int x, vex_int y, vex_uint32 shift);
    void OnReleaseCapture();
    void OnMouseOutOfWindow();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnKeyDown(vex_int key, vex_uint32 shift);
    void OnKeyUp(vex_int key, vex_uint32 shift);
    void OnKeyPress(char16_t key);
    void OnFileDrop(const tVEXVariant &files);
    void OnMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y);
    void OnPopupHide();
    void OnActivate(bool activated);

protected:
    iVEXDispatch2 *Owner = nullptr; // not referenced
    iNYXDrawDevice *DrawDevice = nullptr;

    // The listed window's construction: joins the window list and makes its pass-through draw device.
    void ConstructListedWindow(iVEXDispatch2 *owner, iNYXWindow *asdevicesees);
    // Its invalidation up to dropping the draw device (the owner is kept for the caller's own part).
    void InvalidateListedWindow();

private:
    iNYXWindow *WindowInterface = nullptr;
    tVEXVariant DrawDeviceObject;
    std::vector<tVEXVariantClosure> ObjectVector;
    std::vector<tVEXNI_BaseVideoOverlay *> VideoOverlays;
    bool ObjectVectorClosed = false;
    bool ToldActive = false; // the last of onActivate and onDeactivate the window object was told

    void FireEvent(const vex_char *name, vex_uint32 flags, vex_uint numargs = 0, tVEXVariant *args = nullptr);
    void Route(const vex_char *name, vex_uint32 flags, std::initializer_list<tVEXVariant> args,
               const std::function<void(iNYXDrawDevice *)> &device);
};

// The window list: windows with a form, in creation order. The first window made while none is listed
// is the main window until it leaves the list.
void NYXRegisterWindowToList(tVEXNI_BaseWindow *window);
void NYXUnregisterWindowFromList(tVEXNI_BaseWindow *window);
tVEXNI_BaseWindow *NYXGetWindowListAt(vex_int index);
bool NYXIsMainWindow(tVEXNI_BaseWindow *window);
tVEXNI_BaseWindow *NYXGetMainWindow();
// The number of script windows.
vex_int NYXGetWindowCount();
// Presents the image each window's last update prepared (no windows yet: nothing).
void NYXShowAllWindowDrawDevices();
void NYXCancelAllWindowsInputEvents();
void NYXPostWindowActivateEvent(tVEXNI_BaseWindow *window, bool activated);
void NYXPostReleaseCaptureEvent(tVEXNI_BaseWindow *window);
