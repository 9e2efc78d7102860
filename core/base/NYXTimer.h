// The script class Timer: periodic callbacks that never call script code from another thread. One
// timer thread serves every timer: it counts the intervals that passed and wakes the main thread, where
// the due timers post "onTimer" events to their own objects; a delivered event calls a member of the
// target object given to the constructor (by default "action"). Time is kept in 1/65536 ms, so that
// fractional intervals (1000/60 ms) keep their average rate.
#pragma once

#include "VEXNative.h"

class tVEXNC_Timer : public tVEXNativeClass
{
public:
    tVEXNC_Timer();
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new Timer class object (one reference for the caller). Reads "-laxtimer" (at most one queued event
// per timer, the timer thread at normal priority).
tVEXNativeClass *NYXCreateTimerClassObject();

// The timer thread's count for one timer at `now` (1/65536 ms): 0 when not due; otherwise the due points
// passed, with nexttick moved past now keeping the phase, or, after more than 40 of them (a stall), 1 with
// nexttick one interval after now.
vex_uint64 NYXCountTimerIntervals(vex_uint64 &nexttick, vex_uint64 interval, vex_uint64 now);
// An interval in ms as kept (1/65536 ms): negative or NaN gives 0 (never due), a huge one is clamped so
// that due-time sums cannot wrap.
vex_uint64 NYXTimerIntervalFromMilliseconds(vex_real ms);

// Stops and deletes the timer thread, if any (the shutdown step).
void NYXReleaseTimerThread();
// For diagnostics and tests: whether the thread runs, and the timers it serves.
bool NYXHasTimerThread();
vex_int NYXGetTimerCount();
