// The watchdog thread: runs from the start of main to the process's exit. It ends the process when
// Ctrl+Alt+F12 is held for more than 3000 ms, counted from the first round that sees them down (even
// while the main thread hangs in script code), measures the processor clock from the time-stamp
// counter against the tick (roughly after 200 ms, precisely after 20 more seconds), feeds the entropy
// pool, and wakes the main loop while the controller lives. It runs on the lowest processor the
// process may use.
#pragma once

#include "VEXTypes.h"

#include <atomic>

// The processor clock in MHz and its accuracy (0 none yet, 1 rough, 2 precise); written by the
// watchdog only, read anywhere.
extern std::atomic<double> NYXCPUClock;
extern std::atomic<vex_uint8> NYXCPUClockAccuracy;
// Set while the controller form exists: the watchdog then wakes the main loop every round.
extern std::atomic<bool> NYXControllerAlive;

// Starts the watchdog once; it is stopped and joined at process exit. Raises the start's thread
// shortage (NYXThrowStartupThreadShortage) when its thread, or the tick watch's, cannot be made.
void NYXStartEmergencyExitThread();
// Stops and joins it now (a later start makes a new one).
void NYXStopEmergencyExitThread();

// Whether Ctrl, Alt and F12 are all down now, asked of the X server over the watchdog's own
// connection (never of the main thread's input state); false without an X display.
bool NYXEmergencyKeysHeld();

// One watchdog's measuring and hold timing, round by round, apart from the thread (ticks are the
// 32-bit millisecond counter; differences wrap).
class tNYXEmergencyExitRounds
{
public:
    // The start: tick T0 and counter C0 (0 when the processor has no time-stamp counter).
    void Begin(vex_uint32 tick, vex_uint64 counter);
    // One round at tick T and counter C with the key state; true when the process is to end now.
    bool Round(vex_uint32 tick, vex_uint64 counter, bool held);

    double GetClock() const { return Clock; }
    vex_uint8 GetAccuracy() const { return Accuracy; }
    // How long the thread sleeps after the round: 200 ms until the first estimate, then 500 ms.
    vex_int GetWaitMilliseconds() const { return Accuracy == 0 ? 200 : 500; }

private:
    vex_uint32 T0 = 0;
    vex_uint64 C0 = 0;
    vex_uint32 HoldStart = 0; // the first round of the current hold, while Holding
    bool Holding = false;
    double Clock = 0;
    vex_uint8 Accuracy = 0;
};

// The controller's lines about the clock: "(info) CPU clock (roughly) : %dMHz" while the accuracy is 1,
// "(info) CPU clock : %.1fMHz" while it is 2; each at most once per run (until the reset, for tests).
void NYXLogCPUClockOnce();
void NYXResetCPUClockLogFlags();
