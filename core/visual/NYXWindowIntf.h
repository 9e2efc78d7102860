// The native half of a script Window, as far as the event system needs it: the window-update queue keeps
// plain pointers to windows and asks each one to bring its display up to date. A window removes its
// queued updates (NYXRemoveWindowUpdate) before it goes away.
#pragma once

#include "VEXNative.h"

class tVEXNI_BaseWindow : public tVEXNativeInstance
{
public:
    // One queued update: the draw device's update, its show, then the window's end-of-update step.
    // Exceptions go on to the caller.
    virtual void DeliverUpdate() = 0;
};
