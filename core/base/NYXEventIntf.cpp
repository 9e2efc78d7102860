// The script event queue and the delivery cycle. Queue, counters and flags belong to the main thread;
// handlers may re-enter everything here (post, cancel, deliver, breathe, enable or disable delivery), so
// every walk over the queue restarts from the front after it removed or delivered an event, and an event
// is always out of the queue before it is destroyed or delivered.
#include "NYXEventIntf.h"

#include "NYXApplication.h"
#include "NYXAtExit.h"
#include "NYXEventHooks.h"
#include "NYXMainForm.h"
#include "NYXMessages.h"
#include "NYXScriptErrors.h"
#include "VEXDictionary.h"
#include "visual/NYXWindowIntf.h"

#include <memory>

std::atomic<bool> NYXContinuousEventDue{false};

namespace {

// Oldest first; the queue owns its events.
std::vector<tNYXEvent *> &EventQueue()
{
    static std::vector<tNYXEvent *> *queue = new std::vector<tNYXEvent *>();
    return *queue;
}

// The sequence of the next posted event; advanced by each cycle, back to 0 when a cycle leaves the queue
// empty.
vex_uint64 PostingCounter = 0;
// Events with a sequence up to this one were posted before the current cycle began.
vex_uint64 CapturedSequence = 0;
bool ExclusivePending = false;
bool WakeUpRequested = false;
// Breaths nest: events are suppressed until the outermost one ends.
vex_int BreathDepth = 0;
// The disabled state while there is no controller form (before start-up made it, or in tools and tests);
// a new form starts with delivery enabled.
bool DisabledWithoutForm = false;

std::unique_ptr<tNYXEvent> TakeEvent(size_t index)
{
    auto &queue = EventQueue();
    std::unique_ptr<tNYXEvent> event(queue[index]);
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
    return event;
}

// Removes and destroys every queued event the predicate accepts, one at a time (destroying an event
// releases script objects, which may change the queue): answers how many.
template <typename Pred>
vex_int RemoveEvents(Pred pred)
{
    vex_int count = 0;
    for (;;)
    {
        auto &queue = EventQueue();
        size_t i = 0;
        while (i < queue.size() && !pred(*queue[i]))
            i++;
        if (i == queue.size())
            return count;
        TakeEvent(i).reset();
        count++;
    }
}

// Input events, oldest first; the queue owns them.
std::vector<tNYXBaseInputEvent *> &InputQueue()
{
    static std::vector<tNYXBaseInputEvent *> *queue = new std::vector<tNYXBaseInputEvent *>();
    return *queue;
}

std::unique_ptr<tNYXBaseInputEvent> TakeInputEvent(size_t index)
{
    auto &queue = InputQueue();
    std::unique_ptr<tNYXBaseInputEvent> event(queue[index]);
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
    return event;
}

// Takes the front input event out of the queue, delivers and destroys it; false when there was none.
bool DeliverFrontInputEvent()
{
    if (InputQueue().empty())
        return false;
    TakeInputEvent(0)->Deliver();
    return true;
}

void ClearInputEvents()
{
    auto &queue = InputQueue();
    while (!queue.empty())
        TakeInputEvent(queue.size() - 1).reset();
}

// Removes and destroys, from the front, every input event the predicate accepts.
template <typename Pred>
void RemoveInputEvents(Pred pred)
{
    auto &queue = InputQueue();
    for (size_t i = 0; i < queue.size();)
    {
        if (pred(*queue[i]))
            TakeInputEvent(i).reset();
        else
            i++;
    }
}

vex_uint32 InputEventTagCounter = 0;

// Windows waiting for an update (null: forgotten), oldest first; a window may appear twice while the
// updates are being delivered.
std::vector<tVEXNI_BaseWindow *> &UpdateQueue()
{
    static std::vector<tVEXNI_BaseWindow *> *queue = new std::vector<tVEXNI_BaseWindow *>();
    return *queue;
}
bool Updating = false;

} // namespace

// --- tNYXEvent ---------------------------------------------------------------------------------------

tNYXEvent::tNYXEvent(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag,
                     vex_uint32 flags, vex_uint numargs, const tVEXVariant *args, vex_uint64 sequence)
    : Target(target), Source(source), Name(name), Tag(tag), Args(args, args + numargs), Flags(flags),
      Sequence(sequence)
{
    if (Target)
        Target->AddRef();
    if (Source)
        Source->AddRef();
}

tNYXEvent::~tNYXEvent()
{
    Args.clear();
    if (Target)
        Target->Release();
    if (Source)
        Source->Release();
}

bool tNYXEvent::Matches(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag) const
{
    return Source == source && Target == target && Name == name && (tag == 0 || Tag == tag);
}

// --- Posting, cancelling, looking up -----------------------------------------------------------------

void NYXPostEvent(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag, vex_uint32 flags,
                  vex_uint numargs, tVEXVariant *args)
{
    bool suppressed = NYXGetEventsSuppressed();
    if ((flags & NYX_EPT_DISCARDABLE) && suppressed)
        return;
    vex_uint32 mode = flags & NYX_EPT_METHOD_MASK;
    if (mode == NYX_EPT_IMMEDIATE)
    {
        if (suppressed)
            return;
        tNYXEvent event(source, target, name, tag, flags, numargs, args, PostingCounter);
        NYXCatchAndShowScriptException(u"immediate event", [&event] { NYXDeliverEvent(event); });
        return;
    }
    // made first: the name and arguments may belong to a queued event that the replacement removes
    auto event = std::make_unique<tNYXEvent>(source, target, name, tag, flags, numargs, args, PostingCounter);
    if (mode == NYX_EPT_REMOVE_POST)
    {
        const tNYXEvent &fresh = *event;
        RemoveEvents([&](const tNYXEvent &e) {
            return e.Matches(fresh.GetSourceNoAddRef(), fresh.GetTargetNoAddRef(), fresh.GetName(), fresh.GetTag());
        });
    }
    EventQueue().push_back(event.release());
    if ((flags & NYX_EPT_PRIO_MASK) == NYX_EPT_EXCLUSIVE)
        ExclusivePending = true;
    NYXRequestEventDelivery();
}

vex_int NYXCancelEvents(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag)
{
    return RemoveEvents([&](const tNYXEvent &e) { return e.Matches(source, target, name, tag); });
}

bool NYXAreEventsInQueue(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag)
{
    for (tNYXEvent *event : EventQueue())
        if (event->Matches(source, target, name, tag))
            return true;
    return false;
}

vex_int NYXCountEventsInQueue(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag)
{
    vex_int count = 0;
    for (tNYXEvent *event : EventQueue())
        if (event->Matches(source, target, name, tag))
            count++;
    return count;
}

void NYXCancelEventsByTag(iVEXDispatch2 *source, iVEXDispatch2 *target, vex_uint32 tag)
{
    RemoveEvents([&](const tNYXEvent &e) {
        return e.GetSourceNoAddRef() == source && e.GetTargetNoAddRef() == target && (tag == 0 || e.GetTag() == tag);
    });
}

void NYXCancelSourceEvents(iVEXDispatch2 *source)
{
    RemoveEvents([&](const tNYXEvent &e) { return e.GetSourceNoAddRef() == source; });
}

iVEXDispatch2 *NYXCreateEventObject(const vex_char *type, iVEXDispatch2 *targobj, iVEXDispatch2 *targthis)
{
    iVEXDispatch2 *object = VEXCreateDictionaryObject();
    try
    {
        constexpr vex_uint32 flags = VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY;
        tVEXVariant typeValue(ttstr(type ? type : u""));
        if (VEXStatusFailed(object->SetMember(flags, u"type", nullptr, &typeValue, object)))
            NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/base/EventIntf"), vex_int(885));
        tVEXVariant targetValue(targobj, targthis);
        if (VEXStatusFailed(object->SetMember(flags, u"target", nullptr, &targetValue, object)))
            NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/base/EventIntf"), vex_int(892));
    }
    catch (...)
    {
        object->Release();
        throw;
    }
    return object;
}

void NYXClearEventQueues()
{
    auto &queue = EventQueue();
    while (!queue.empty())
        TakeEvent(queue.size() - 1).reset();
    ClearInputEvents();
}

namespace {
const bool QueuesReleasedAtExit = (NYXAddAtExitHandler(10, NYXClearEventQueues), true);
} // namespace

// --- Delivery ----------------------------------------------------------------------------------------

void NYXDeliverEvent(tNYXEvent &event)
{
    iVEXDispatch2 *target = event.GetTargetNoAddRef();
    if (!target)
        return;
    // an invalidated target is dropped silently; objects without the test are taken as valid
    vex_int32 valid = target->IsMemberValid(0, nullptr, nullptr, target);
    if (valid != VEX_STATUS_TRUE && valid != VEX_STATUS_NOT_IMPLEMENTED)
        return;
    vex_uint count = event.GetArgumentCount();
    std::vector<tVEXVariant *> params(count);
    for (vex_uint i = 0; i < count; i++)
        params[i] = event.GetArguments() + i;
    // a target without such a member does nothing: the status is not looked at
    const ttstr &name = event.GetName();
    target->CallMember(0, name.c_str(), name.GetHint(), nullptr, static_cast<vex_int>(count), params.data(), target);
}

void NYXDeliverEventsOfPriority(vex_uint32 prio)
{
    for (;;)
    {
        auto &queue = EventQueue();
        size_t i = 0;
        while (i < queue.size() &&
               (queue[i]->GetSequence() > CapturedSequence || (queue[i]->GetFlags() & NYX_EPT_PRIO_MASK) != prio))
            i++;
        if (i == queue.size())
            return;
        std::unique_ptr<tNYXEvent> event = TakeEvent(i);
        NYXDeliverEvent(*event);
    }
}

vex_uint64 NYXGetPostingCounter()
{
    return PostingCounter;
}

bool NYXGetExclusiveEventPending()
{
    return ExclusivePending;
}

void NYXRequestEventDelivery()
{
    if (WakeUpRequested)
        return;
    WakeUpRequested = true;
    if (NYXMainForm)
        NYXMainForm->InvokeEvents();
}

void NYXResetEventRequest()
{
    WakeUpRequested = false;
    if (NYXMainForm)
        NYXMainForm->NotifyEventDelivered();
}

bool NYXDeliverMainEvents()
{
    if (BreathDepth > 0)
        return true;
    NYXResetEventRequest();
    ExclusivePending = false;
    NYXDeliverEventsOfPriority(NYX_EPT_EXCLUSIVE);
    if (ExclusivePending)
        return true;
    // input events carry no sequence: those queued by their handlers are delivered by this loop too
    while (DeliverFrontInputEvent())
        if (ExclusivePending)
            return true;
    NYXDeliverEventsOfPriority(NYX_EPT_NORMAL);
    return true;
}

void NYXDeliverAllEvents()
{
    CapturedSequence = PostingCounter;
    PostingCounter++;
    NYXCatchAndShowScriptException(u"event", [] { NYXDeliverMainEvents(); });
    if (!ExclusivePending)
    {
        NYXCatchAndShowScriptException(u"idle event", [] { NYXDeliverEventsOfPriority(NYX_EPT_IDLE); });
        if (NYXContinuousEventDue.exchange(false))
            NYXDeliverContinuousEvent();
        NYXCatchAndShowScriptException(u"window update", [] { NYXDeliverWindowUpdates(); });
    }
    if (EventQueue().empty())
        PostingCounter = 0;
}

// --- Input events ------------------------------------------------------------------------------------

vex_uint32 NYXNewInputEventTag()
{
    return ++InputEventTagCounter;
}

void NYXPostInputEvent(tNYXBaseInputEvent *event, vex_uint32 flags)
{
    std::unique_ptr<tNYXBaseInputEvent> holder(event);
    if ((flags & NYX_IEPT_DISCARDABLE) && NYXGetEventsSuppressed())
        return;
    if (flags & NYX_IEPT_REPLACE)
    {
        void *owner = event->GetOwner();
        vex_uint32 tag = event->GetTag();
        RemoveInputEvents([&](const tNYXBaseInputEvent &e) { return e.GetOwner() == owner && e.GetTag() == tag; });
    }
    InputQueue().push_back(holder.release());
    NYXRequestEventDelivery();
}

void NYXCancelInputEvents(void *owner)
{
    RemoveInputEvents([&](const tNYXBaseInputEvent &e) { return e.GetOwner() == owner; });
}

// --- Window updates ----------------------------------------------------------------------------------

void NYXPostWindowUpdate(tVEXNI_BaseWindow *window)
{
    auto &queue = UpdateQueue();
    size_t queued = 0;
    for (tVEXNI_BaseWindow *w : queue)
        if (w == window)
            queued++;
    // between runs once; during a run once more, so that a window asking again during its own update is
    // updated again by the same run
    if (queued >= (Updating ? 2u : 1u))
        return;
    queue.push_back(window);
    NYXRequestEventDelivery();
}

void NYXRemoveWindowUpdate(tVEXNI_BaseWindow *window)
{
    // the queue keeps its length: a run in progress keeps its position
    for (tVEXNI_BaseWindow *&w : UpdateQueue())
        if (w == window)
            w = nullptr;
}

void NYXDeliverWindowUpdates()
{
    if (Updating)
        return;
    Updating = true;
    auto &queue = UpdateQueue();
    size_t i = 0;
    try
    {
        // the length is read again at every step: windows queued meanwhile are taken too
        for (; i < queue.size(); i++)
            if (queue[i])
                queue[i]->DeliverUpdate();
    }
    catch (...)
    {
        // Only the records reached are done with; the others wait for the next cycle.
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(i + 1));
        Updating = false;
        if (!queue.empty())
            NYXRequestEventDelivery();
        throw;
    }
    queue.clear();
    Updating = false;
}

// --- Breathing and suppression -----------------------------------------------------------------------

void NYXBreathe()
{
    BreathDepth++;
    try
    {
        NYXProcessMessages();
    }
    catch (...)
    {
        BreathDepth--;
        throw;
    }
    BreathDepth--;
}

bool NYXGetBreathing()
{
    return BreathDepth > 0;
}

void NYXSetSystemEventDisabledState(bool disabled)
{
    if (NYXMainForm)
        NYXMainForm->SetEventButtonDown(!disabled);
    else
        DisabledWithoutForm = disabled;
    if (!disabled)
        NYXDeliverAllEvents();
}

bool NYXGetSystemEventDisabledState()
{
    return NYXMainForm ? !NYXMainForm->GetEventButtonDown() : DisabledWithoutForm;
}

bool NYXGetEventsSuppressed()
{
    return BreathDepth > 0 || NYXGetSystemEventDisabledState();
}
