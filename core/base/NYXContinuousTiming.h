// Who marks continuous handlers due. Without "-contfreq" (or with 0) the controller form's continuous
// mode does, at every idle pass; with "-contfreq=f" a call-limit thread does it f times a second; with
// "-waitvsync=yes" a timing thread wakes the main thread shortly before each vertical blank, and the main
// thread waits for the blank, shows every window and marks the handlers due.
#pragma once

#include "VEXTypes.h"

// Starts or refreshes the timing (every addition of a continuous hook or handler calls it); options that
// changed since the last call take effect here.
void NYXApplyContinuousCallLimit();
// No hook or handler is left: the call-limit thread is disabled and continuous mode ends.
void NYXStopContinuousCallLimit();

// "-waitvsync" is "yes" (re-read when the options changed).
bool NYXGetWaitVSyncOption();
// Makes the VSync timing thread while the option is on, releases it otherwise.
void NYXEnsureVSyncTimingThread();
void NYXReleaseVSyncTimingThread();
// Deletes the call-limit thread, if any (the shutdown step).
void NYXReleaseContinuousCallLimitThread();

// The state of the timing, for diagnostics and tests.
bool NYXHasContinuousCallLimitThread();
bool NYXGetContinuousCallLimitEnabled();
// The call-limit period in 1/65536 ms (0 without the thread).
vex_uint64 NYXGetContinuousCallLimitInterval();
bool NYXHasVSyncTimingThread();
// The refresh interval the VSync thread measured, in ms (0 without the thread).
vex_uint32 NYXGetVSyncInterval();

// The vertical-blank source of the display: answers whether the beam is in the blank, and waits for the
// next blank to begin. None until a display back end provides one.
class tNYXVerticalBlankSource
{
public:
    virtual bool IsInVerticalBlank() = 0;
    virtual void WaitForVerticalBlankBegin() = 0;

protected:
    ~tNYXVerticalBlankSource() = default;
};
// The display's blank source is made and had through the visual hooks (NYXBaseVisualHooks.h); it lives
// with the other display services in visual/platform/NYXDirectDrawStandIn.

// The display's refresh rate in Hz while video is up, else 0.
vex_int NYXGetDisplayRefreshRate();
