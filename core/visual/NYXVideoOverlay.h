// The script class "VideoOverlay": movies played on a window, in a video area over the window (overlay
// mode), into one or two layers (layer mode) or mixed by the movie module with a layer image (mixer
// mode). The native instance's platform-independent half binds the overlay to its window and fires its
// script events; the player half (visual/platform/NYXVideoOverlayPlayer.h) drives the movie module.
#pragma once

#include "VEXNative.h"
#include "VEXVariant.h"

class tVEXNI_BaseWindow;

enum tNYXVideoOverlayMode : vex_uint8 { vomOverlay = 0, vomLayer = 1, vomMixer = 2 };
enum tNYXPeriodEventReason : vex_int { perLoop = 0, perPeriod = 1, perPrepare = 2, perSegLoop = 3 };
enum tNYXVideoOverlayStatus : vex_uint8 { vosUnload = 0, vosStop = 1, vosPlay = 2, vosPause = 3 };

class tVEXNI_BaseVideoOverlay : public tVEXNativeInstance
{
public:
    // (window object): -1004 without it; the conversion error for a non-object; NYXSpecifyWindow for a
    // null object or one without a Window instance. The overlay registers itself with the window.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner) override;
    // Forgets the owner, leaves the window, drops the window object.
    void Invalidate() override;
    // The window is being invalidated first: shut the movie down and forget the window.
    virtual void WindowReleased() = 0;

    vex_uint8 GetStatus() const { return Status; }
    // "unload", "stop", "play", "pause"; "unknown" for any other number.
    static const ttstr &GetStatusString(vex_uint8 status);
    // A change removes the owner's queued events, then fires onStatusChanged: at once, or queued.
    void SetStatus(vex_uint8 status);
    void SetStatusAsync(vex_uint8 status);

    // Delivered at once on the owner.
    void FireCallbackCommandEvent(const ttstr &command, const ttstr &arg);
    void FirePeriodEvent(vex_int reason);
    void FireFrameUpdateEvent(vex_int frame);

    iVEXDispatch2 *GetOwnerNoAddRef() const { return Owner; }
    tVEXNI_BaseWindow *GetWindow() const { return Window; }
    const tVEXVariantClosure &GetWindowObject() const { return WindowObject; }

protected:
    iVEXDispatch2 *Owner = nullptr; // not referenced
    tVEXNI_BaseWindow *Window = nullptr;
    tVEXVariantClosure WindowObject{nullptr, nullptr};
    vex_uint8 Status = vosUnload;

    // Leaves the window's list and drops the window object (the window goes away first).
    void ForgetWindow();

private:
    void ChangeStatus(vex_uint8 status, bool async);
    void Fire(const vex_char *name, vex_uint numargs, tVEXVariant *args);
};

// The class object (one reference for the caller); the script manager's class table registers it.
tVEXNativeClass *NYXCreateVideoOverlayClassObject();
vex_int32 NYXGetVideoOverlayClassID();
