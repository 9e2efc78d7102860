// The system's one clock: a 64-bit count of milliseconds that never wraps, built on a 32-bit
// millisecond counter by counting its wrap-arounds. A watch thread samples the counter every few days,
// so that no wrap-around is missed while nobody asks for the time.
#pragma once

#include "VEXTypes.h"

// The tick: wrap-arounds seen * 2^32 + the counter. Callable from any thread; starts the watch thread
// when none runs (also after NYXStopTickWatch).
vex_uint64 NYXGetTickCount();
// Starts the watch thread when none runs; callers that will read the tick often call it ahead of time.
void NYXStartTickWatch();
// Stops and deletes the watch thread, if any (the at-exit step of priority 100).
void NYXStopTickWatch();

// The 32-bit millisecond counter the tick is built on: by default the low 32 bits of the monotonic
// clock in milliseconds.
using tNYXTickCounter = vex_uint32 (*)();
// Replaces the counter (null restores the default) and starts the wrap count afresh, as in a new
// process: for tests that need given counter values.
void NYXSetTickCounter(tNYXTickCounter counter);
