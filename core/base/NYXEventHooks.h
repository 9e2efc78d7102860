// Two broadcasts that bypass the script event queue. Continuous hooks (native) and continuous handlers
// (script functions) are called once per delivery cycle whenever a continuous call is due, with the
// current tick; compact hooks are asked to give back memory at a level. Main thread only: no lock.
//
// Removing a hook or handler only empties its slot, so removal is safe during a delivery; the slot
// disappears when that delivery (or the next one) ends.
#pragma once

#include "VEXTypes.h"

class tVEXVariantClosure;

// A native party called at each due continuous delivery with NYXGetTickCount() of that delivery.
class tNYXContinuousEventCallbackIntf
{
public:
    virtual void OnContinuousCallback(vex_uint64 tick) = 0;

protected:
    ~tNYXContinuousEventCallbackIntf() = default;
};

// A native party that gives back memory; each compares the level with its own threshold.
class tNYXCompactEventCallbackIntf
{
public:
    virtual void OnCompact(vex_int level) = 0;

protected:
    ~tNYXCompactEventCallbackIntf() = default;
};

// Appends without a duplicate test; the object must live while registered.
void NYXAddCompactEventHook(tNYXCompactEventCallbackIntf *callback);

// A compact hook that calls a plain function, added when it is made. Caches used from any thread make
// theirs as a static object, so that the hook is in the list at program start, before any thread runs.
class tNYXCompactEventFunctionHook final : public tNYXCompactEventCallbackIntf
{
public:
    explicit tNYXCompactEventFunctionHook(void (*function)(vex_int level)) : Function(function)
    {
        NYXAddCompactEventHook(this);
    }
    void OnCompact(vex_int level) override { Function(level); }

private:
    void (*Function)(vex_int level);
};

// The levels the system sends: the housekeeping step while idle (every 4000 ms), the application's
// deactivation, its minimising, and a full compaction (System.doCompact's default).
constexpr vex_int NYX_COMPACT_LEVEL_IDLE = 5;
constexpr vex_int NYX_COMPACT_LEVEL_DEACTIVATE = 10;
constexpr vex_int NYX_COMPACT_LEVEL_MINIMIZE = 15;
constexpr vex_int NYX_COMPACT_LEVEL_MAX = 100;

// Starts (or refreshes) the continuous timing, then appends; a callback added twice is called twice.
void NYXAddContinuousEventHook(tNYXContinuousEventCallbackIntf *callback);
void NYXRemoveContinuousEventHook(tNYXContinuousEventCallbackIntf *callback);

// Script handlers, told apart by their two pointers: adding a registered one does nothing; otherwise
// the continuous timing starts and both objects are held. Removing an unknown one is ignored.
void NYXAddContinuousHandler(const tVEXVariantClosure &closure);
void NYXRemoveContinuousHandler(const tVEXVariantClosure &closure);

// One continuous delivery (the delivery cycle's step when a continuous call is due): native hooks, then
// the script handlers unless the system is breathing. A posted exclusive event ends it early. A failing
// script handler is dropped; errors are reported under "continuous event". A nested call returns.
void NYXDeliverContinuousEvent();

void NYXRemoveCompactEventHook(tNYXCompactEventCallbackIntf *callback);
// Calls every compact hook with the level; one that raises is reported ("Compact Event", without the
// game's exception handler) and the next one runs.
void NYXDeliverCompactEvent(vex_int level);

// Releases every script handler and empties the list (also the shutdown step of priority 10).
void NYXReleaseContinuousHandlers();

// Registered hooks and handlers, empty slots included (diagnostics and tests).
vex_int NYXGetContinuousHookSlotCount();
vex_int NYXGetContinuousHandlerSlotCount();
vex_int NYXGetCompactHookSlotCount();
