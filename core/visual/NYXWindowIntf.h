// The native half of a script Window, as far as the event system and the layers need it: the
// window-update queue keeps plain pointers to windows and asks each one to bring its display up to date
// (a window removes its queued updates with NYXRemoveWindowUpdate before it goes away); layer managers
// attach to the window's draw device through it and ask it for updates.
#pragma once

#include "VEXNative.h"
#include "wyfr/plugin.h"

class tVEXNI_BaseWindow : public tVEXNativeInstance
{
public:
    // One queued update: the draw device's update, its show, then the window's end-of-update step.
    // Exceptions go on to the caller.
    virtual void DeliverUpdate() = 0;

    // The window's script object with one reference for the caller, or null when it has none.
    virtual iVEXDispatch2 *GetOwnerObject();
    iVEXDispatch2 *GetOwnerNoAddRef() const { return Owner; }
    // Queues the window for the next window-update pass (once, however often it is asked).
    virtual void RequestUpdate();

    // The draw device, or null (none set).
    iNYXDrawDevice *GetDrawDevice() const { return DrawDevice; }
    // Forwarders to the draw device, called by a layer manager when it attaches to or detaches from the
    // window; nothing happens without a device.
    void RegisterLayerManager(iNYXLayerManager *manager);
    void UnregisterLayerManager(iNYXLayerManager *manager);

protected:
    iVEXDispatch2 *Owner = nullptr; // not referenced
    iNYXDrawDevice *DrawDevice = nullptr;
};
