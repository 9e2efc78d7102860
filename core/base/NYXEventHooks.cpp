/*
 * Holds three slot lists (native continuous hooks, script handlers, compact hooks) and walks them
 * by index to broadcast to their entries. A continuous delivery reads the tick once, passes it to
 * the native hooks, then to the script handlers, and stops the timing when both lists end up
 * empty. Removal leaves the indexes of a running walk valid, and a walk that met an empty slot
 * compacts the list after its loop. Script handlers hold references taken on adding, which must be
 * given back exactly once.
 */
#include "NYXEventHooks.h"

#include "NYXApplication.h"
#include "NYXAtExit.h"
#include "NYXContinuousTiming.h"
#include "NYXEventIntf.h"
#include "NYXScriptErrors.h"
#include "NYXTickCount.h"
#include "VEXInterface.h"
#include "VEXVariant.h"

#include <algorithm>
#include <vector>

namespace {

// Made on first use: other units register their hooks during static initialisation.
std::vector<tNYXContinuousEventCallbackIntf *> &ContinuousHooksList()
{
    static std::vector<tNYXContinuousEventCallbackIntf *> list;
    return list;
}
std::vector<tVEXVariantClosure> &ContinuousHandlersList() // both references held; {null, null}: empty slot
{
    static std::vector<tVEXVariantClosure> list;
    return list;
}
std::vector<tNYXCompactEventCallbackIntf *> &CompactHooksList()
{
    static std::vector<tNYXCompactEventCallbackIntf *> list;
    return list;
}
// True while a continuous delivery runs, so that a nested one cannot compact a list under the
// outer walk's index.
bool Delivering = false;

template <typename T>
void RemoveEmptySlots(std::vector<T *> &list)
{
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

void RemoveEmptyHandlerSlots()
{
    std::vector<tVEXVariantClosure> &handlers = ContinuousHandlersList();
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [](const tVEXVariantClosure &c) { return !c.Object; }),
                   handlers.end());
}

// Releases slot i and marks it empty. The references go after the slot is cleared: a release may run
// a finaliser that touches the list.
void EmptyHandlerSlot(size_t i)
{
    tVEXVariantClosure closure = ContinuousHandlersList()[i];
    ContinuousHandlersList()[i] = tVEXVariantClosure();
    closure.Release();
}

// The pass stops at once when an exclusive event became pending, or when the run is ending: nothing
// more reaches a script then.
bool PassOver()
{
    return NYXGetExclusiveEventPending() || NYXGetApplicationTerminated();
}

// Answers false when the pass stopped (PassOver).
bool CallNativeHooks(vex_uint64 tick)
{
    bool emptyseen = false;
    for (size_t i = 0; i < ContinuousHooksList().size(); i++) // hooks appended meanwhile are called too
    {
        // The list is indexed afresh at each step because a hook may append another and move the
        // vector's storage.
        if (tNYXContinuousEventCallbackIntf *hook = ContinuousHooksList()[i])
            hook->OnContinuousCallback(tick);
        if (!ContinuousHooksList()[i])
            emptyseen = true; // also a hook that removed itself
        // Leaving here skips the compaction below; the empty slots wait for a later pass that
        // reaches the end.
        if (PassOver())
            return false;
    }
    if (emptyseen)
        RemoveEmptySlots(ContinuousHooksList());
    return true;
}

bool CallScriptHandlers(vex_uint64 tick)
{
    std::vector<tVEXVariantClosure> &handlers = ContinuousHandlersList();
    tVEXVariant arg(static_cast<tTVInteger>(tick));
    bool emptyseen = false;
    // a failing handler is dropped, unless the call itself removed or replaced it meanwhile
    auto drop = [&handlers](size_t i, const tVEXVariantClosure &closure) {
        if (i < handlers.size() && handlers[i] == closure)
            EmptyHandlerSlot(i);
    };
    for (size_t i = 0; i < handlers.size(); i++)
    {
        // A copy, not a reference into the list: the call may add handlers and reallocate it, and
        // drop needs the old pair to compare with.
        tVEXVariantClosure closure = handlers[i];
        if (closure.Object)
        {
            tVEXVariant *params[] = {&arg};
            vex_int32 status;
            try
            {
                // The null member name calls the object itself, with ObjThis as its this object
                // when there is one.
                status = closure.Object->CallMember(0, nullptr, nullptr, nullptr, 1, params,
                                                    closure.ObjThis ? closure.ObjThis : closure.Object);
            }
            catch (...)
            {
                // Dropped before the exception goes on, so the next delivery does not call it
                // again. The handlers after it miss this pass.
                drop(i, closure);
                throw;
            }
            if (VEXStatusFailed(status))
                drop(i, closure);
        }
        // The size is tested again because NYXReleaseContinuousHandlers may have emptied the list
        // during the call.
        if (i < handlers.size() && !handlers[i].Object)
            emptyseen = true; // also a handler that removed itself
        if (PassOver())
            return false;
    }
    if (emptyseen)
        RemoveEmptyHandlerSlots();
    return true;
}

void DeliverContinuous()
{
    NYXStartTickWatch();
    vex_uint64 tick = NYXGetTickCount();
    if (!ContinuousHooksList().empty() && !CallNativeHooks(tick))
        return;
    if (!NYXGetBreathing() && !ContinuousHandlersList().empty() && !CallScriptHandlers(tick))
        return;
    // Slots count here, not live entries. If the sole handler removes itself, the pass erases its
    // slot first and the timing stops in this same delivery.
    if (ContinuousHooksList().empty() && ContinuousHandlersList().empty())
        NYXStopContinuousCallLimit();
}

const bool ReleaseAtExitRegistered = (NYXAddAtExitHandler(10, NYXReleaseContinuousHandlers), true);

} // namespace

void NYXAddContinuousEventHook(tNYXContinuousEventCallbackIntf *callback)
{
    NYXApplyContinuousCallLimit();
    ContinuousHooksList().push_back(callback);
}

void NYXRemoveContinuousEventHook(tNYXContinuousEventCallbackIntf *callback)
{
    // Every matching slot is emptied: a hook added twice is gone after one removal.
    std::replace(ContinuousHooksList().begin(), ContinuousHooksList().end(), callback,
                 static_cast<tNYXContinuousEventCallbackIntf *>(nullptr));
}

void NYXAddContinuousHandler(const tVEXVariantClosure &closure)
{
    if (!closure.Object)
        return; // nothing to call
    if (std::find(ContinuousHandlersList().begin(), ContinuousHandlersList().end(), closure) != ContinuousHandlersList().end())
        return;
    NYXApplyContinuousCallLimit();
    // Balanced by EmptyHandlerSlot or NYXReleaseContinuousHandlers, whichever takes the entry out.
    closure.AddRef();
    ContinuousHandlersList().push_back(closure);
}

void NYXRemoveContinuousHandler(const tVEXVariantClosure &closure)
{
    if (!closure.Object && !closure.ObjThis)
        return; // never matches an empty slot
    // The first match is enough, since adding refuses a pair already listed.
    auto it = std::find(ContinuousHandlersList().begin(), ContinuousHandlersList().end(), closure);
    if (it != ContinuousHandlersList().end())
        EmptyHandlerSlot(static_cast<size_t>(it - ContinuousHandlersList().begin()));
}

void NYXDeliverContinuousEvent()
{
    if (Delivering)
        return;
    Delivering = true;
    // A destructor resets the flag, so it is cleared even if an exception leaves this function;
    // otherwise later deliveries would all return at once.
    struct tClear
    {
        ~tClear() { Delivering = false; }
    } clear;
    // One catch surrounds the whole delivery: a native hook that throws also ends the pass for the
    // script handlers, and stays registered.
    NYXCatchAndShowScriptException(u"continuous event", DeliverContinuous);
}

void NYXAddCompactEventHook(tNYXCompactEventCallbackIntf *callback)
{
    CompactHooksList().push_back(callback);
}

void NYXRemoveCompactEventHook(tNYXCompactEventCallbackIntf *callback)
{
    std::replace(CompactHooksList().begin(), CompactHooksList().end(), callback,
                 static_cast<tNYXCompactEventCallbackIntf *>(nullptr));
}

void NYXDeliverCompactEvent(vex_int level)
{
    if (CompactHooksList().empty())
        return;
    bool emptyseen = false;
    for (size_t i = 0; i < CompactHooksList().size(); i++)
    {
        // The slot is read before the call, so a hook that removes itself here is not noticed; its
        // slot goes in a later delivery.
        if (tNYXCompactEventCallbackIntf *hook = CompactHooksList()[i])
            NYXCatchAndShowScriptException(u"Compact Event", [hook, level] { hook->OnCompact(level); });
        else
            emptyseen = true;
    }
    if (emptyseen)
        RemoveEmptySlots(CompactHooksList());
}

void NYXReleaseContinuousHandlers()
{
    std::vector<tVEXVariantClosure> handlers;
    // The shared list is emptied before the first release, so a finaliser that adds or removes
    // handlers does not disturb the loop below.
    handlers.swap(ContinuousHandlersList());
    for (const tVEXVariantClosure &closure : handlers)
        closure.Release();
}

// With two hooks and one removed this still answers 2, and 1 after a delivery whose hook pass
// reaches its end.
vex_int NYXGetContinuousHookSlotCount()
{
    return static_cast<vex_int>(ContinuousHooksList().size());
}

vex_int NYXGetContinuousHandlerSlotCount()
{
    return static_cast<vex_int>(ContinuousHandlersList().size());
}

vex_int NYXGetCompactHookSlotCount()
{
    return static_cast<vex_int>(CompactHooksList().size());
}
