// The script class AsyncTrigger: a callback later instead of now. trigger() posts an "onFire" event to
// the trigger's own object; when the main loop delivers it, a member of the target object given to the
// constructor is called (by default "action"). While cached (the default), triggering again before the
// delivery replaces the waiting event, so a burst of triggers gives one callback.
#pragma once

#include "VEXNative.h"

class tVEXNC_AsyncTrigger : public tVEXNativeClass
{
public:
    tVEXNC_AsyncTrigger();
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new AsyncTrigger class object (one reference for the caller).
tVEXNativeClass *NYXCreateAsyncTriggerClassObject();
