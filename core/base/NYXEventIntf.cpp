// The script event queue and the delivery cycle. Queue, counters and flags belong to the main thread;
// handlers may re-enter everything here (post, cancel, deliver, breathe, enable or disable delivery), so
// every walk over the queue restarts from the front after it removed or delivered an event, and an event
// is always out of the queue before it is destroyed or delivered.
#include "NYXEventIntf.h"

#include "NYXApplication.h"
#include "NYXAtExit.h"
#include "NYXBaseVisualHooks.h"
#include "NYXController.h"
#include "NYXEventHooks.h"
#include "NYXMessages.h"
#include "NYXScriptErrors.h"
#include "VEXDictionary.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

std::atomic<bool> NYXContinuousEventDue{false};

namespace {

// The script event queue, oldest first; it owns its events. Beside the events it keeps how many of them
// each (source, target, name) and each priority class has, so that a timer asking how many of its events
// wait, an object cancelling its events and a cycle looking for a class's events cost the same however
// long the queue has grown.
class tEventQueue
{
public:
    size_t Size() const { return Events.size(); }
    bool Empty() const { return Events.empty(); }
    tNYXEvent *At(size_t index) const { return Events[index]; }
    // Grows with every event taken out: a walk that sees it unchanged knows the events before its
    // position have not moved.
    vex_uint64 Removals() const { return RemovalCount; }

    void Push(tNYXEvent *event)
    {
        Events.push_back(event);
        Count(*event, 1);
    }

    std::unique_ptr<tNYXEvent> Take(size_t index)
    {
        std::unique_ptr<tNYXEvent> event(Events[index]);
        Events.erase(Events.begin() + static_cast<std::ptrdiff_t>(index));
        Count(*event, -1);
        RemovalCount++;
        return event;
    }

    // Takes every event the predicate accepts out of the queue in one pass, keeping the order of the rest
    // and of those taken.
    template <typename Pred>
    std::vector<std::unique_ptr<tNYXEvent>> TakeAll(Pred pred)
    {
        std::vector<std::unique_ptr<tNYXEvent>> taken;
        size_t kept = 0;
        for (size_t i = 0; i < Events.size(); i++)
        {
            tNYXEvent *event = Events[i];
            if (pred(*event))
            {
                taken.emplace_back(event);
                Count(*event, -1);
            }
            else
                Events[kept++] = event;
        }
        if (!taken.empty())
        {
            Events.resize(kept);
            RemovalCount++;
        }
        return taken;
    }

    vex_int CountOf(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name) const
    {
        auto it = ByKey.find(tKeyView{source, target, name});
        return it == ByKey.end() ? 0 : it->second;
    }
    vex_int CountOfSource(iVEXDispatch2 *source) const
    {
        auto it = BySource.find(source);
        return it == BySource.end() ? 0 : it->second;
    }
    vex_int CountOfClass(vex_uint32 prio) const
    {
        auto it = ByClass.find(prio);
        return it == ByClass.end() ? 0 : it->second;
    }

private:
    struct tKey
    {
        iVEXDispatch2 *Source;
        iVEXDispatch2 *Target;
        std::u16string Name;
    };
    struct tKeyView
    {
        iVEXDispatch2 *Source;
        iVEXDispatch2 *Target;
        const ttstr &Name;
    };
    static std::u16string_view View(const ttstr &name)
    {
        return std::u16string_view(name.c_str(), static_cast<size_t>(name.GetLen()));
    }
    struct tKeyHash
    {
        using is_transparent = void;
        size_t Hash(iVEXDispatch2 *source, iVEXDispatch2 *target, std::u16string_view name) const
        {
            size_t h = std::hash<std::u16string_view>()(name);
            h ^= std::hash<const void *>()(source) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            h ^= std::hash<const void *>()(target) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            return h;
        }
        size_t operator()(const tKey &k) const { return Hash(k.Source, k.Target, k.Name); }
        size_t operator()(const tKeyView &k) const { return Hash(k.Source, k.Target, View(k.Name)); }
    };
    struct tKeyEqual
    {
        using is_transparent = void;
        static bool Same(iVEXDispatch2 *s1, iVEXDispatch2 *t1, std::u16string_view n1, iVEXDispatch2 *s2,
                         iVEXDispatch2 *t2, std::u16string_view n2)
        {
            return s1 == s2 && t1 == t2 && n1 == n2;
        }
        bool operator()(const tKey &a, const tKey &b) const
        {
            return Same(a.Source, a.Target, a.Name, b.Source, b.Target, b.Name);
        }
        bool operator()(const tKey &a, const tKeyView &b) const
        {
            return Same(a.Source, a.Target, a.Name, b.Source, b.Target, View(b.Name));
        }
        bool operator()(const tKeyView &a, const tKey &b) const { return (*this)(b, a); }
    };

    template <typename Map>
    static void Adjust(Map &map, typename Map::iterator it, vex_int delta)
    {
        it->second += delta;
        if (it->second == 0)
            map.erase(it);
    }

    void Count(const tNYXEvent &event, vex_int delta)
    {
        iVEXDispatch2 *source = event.GetSourceNoAddRef();
        iVEXDispatch2 *target = event.GetTargetNoAddRef();
        auto it = ByKey.find(tKeyView{source, target, event.GetName()});
        if (it == ByKey.end())
            it = ByKey.emplace(tKey{source, target, std::u16string(View(event.GetName()))}, 0).first;
        Adjust(ByKey, it, delta);
        Adjust(BySource, BySource.try_emplace(source, 0).first, delta);
        Adjust(ByClass, ByClass.try_emplace(event.GetFlags() & NYX_EPT_PRIO_MASK, 0).first, delta);
    }

    std::deque<tNYXEvent *> Events;
    std::unordered_map<tKey, vex_int, tKeyHash, tKeyEqual> ByKey;
    std::unordered_map<iVEXDispatch2 *, vex_int> BySource;
    std::unordered_map<vex_uint32, vex_int> ByClass;
    vex_uint64 RemovalCount = 0;
};

tEventQueue &EventQueue()
{
    static tEventQueue *queue = new tEventQueue();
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
// A cycle delivers for at most this long before it lets the main loop look at the platform's events
// (a quit request, input, the timers' messages); what it left is delivered by the next cycle first.
constexpr auto BatchTime = std::chrono::milliseconds(100);
// The end of the current cycle's batch (none outside a cycle).
std::optional<std::chrono::steady_clock::time_point> BatchEnd;
bool BatchCut = false;

bool BatchOver()
{
    if (!BatchEnd)
        return false;
    if (!BatchCut && std::chrono::steady_clock::now() >= *BatchEnd)
        BatchCut = true;
    return BatchCut;
}

// Once the run is ending (System.terminate, a termination signal), the event being handled is the last
// one: nothing queued reaches a script any more, however much the queue still holds.
bool DeliveryOver()
{
    return NYXGetApplicationTerminated() || BatchOver();
}

// Removes and destroys every queued event the predicate accepts (destroying an event releases script
// objects, which may post again: the pass is repeated until it finds none): answers how many.
template <typename Pred>
vex_int RemoveEvents(Pred pred)
{
    vex_int count = 0;
    for (;;)
    {
        std::vector<std::unique_ptr<tNYXEvent>> taken = EventQueue().TakeAll(pred);
        if (taken.empty())
            return count;
        count += static_cast<vex_int>(taken.size());
        for (auto &event : taken)
            event.reset();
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
        NYXCancelEvents(fresh.GetSourceNoAddRef(), fresh.GetTargetNoAddRef(), fresh.GetName(), fresh.GetTag());
    }
    EventQueue().Push(event.release());
    if ((flags & NYX_EPT_PRIO_MASK) == NYX_EPT_EXCLUSIVE)
        ExclusivePending = true;
    NYXRequestEventDelivery();
}

vex_int NYXCancelEvents(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag)
{
    if (EventQueue().CountOf(source, target, name) == 0)
        return 0;
    return RemoveEvents([&](const tNYXEvent &e) { return e.Matches(source, target, name, tag); });
}

bool NYXAreEventsInQueue(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag)
{
    const tEventQueue &queue = EventQueue();
    vex_int all = queue.CountOf(source, target, name);
    if (tag == 0 || all == 0)
        return all != 0;
    for (size_t i = 0; i < queue.Size(); i++)
        if (queue.At(i)->Matches(source, target, name, tag))
            return true;
    return false;
}

vex_int NYXCountEventsInQueue(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag)
{
    const tEventQueue &queue = EventQueue();
    vex_int all = queue.CountOf(source, target, name);
    if (tag == 0 || all == 0)
        return all;
    vex_int count = 0;
    for (size_t i = 0; i < queue.Size(); i++)
        if (queue.At(i)->Matches(source, target, name, tag))
            count++;
    return count;
}

void NYXCancelEventsByTag(iVEXDispatch2 *source, iVEXDispatch2 *target, vex_uint32 tag)
{
    if (EventQueue().CountOfSource(source) == 0)
        return;
    RemoveEvents([&](const tNYXEvent &e) {
        return e.GetSourceNoAddRef() == source && e.GetTargetNoAddRef() == target && (tag == 0 || e.GetTag() == tag);
    });
}

void NYXCancelSourceEvents(iVEXDispatch2 *source)
{
    if (EventQueue().CountOfSource(source) == 0)
        return;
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
    while (!queue.Empty())
        queue.Take(queue.Size() - 1).reset();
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
    auto &queue = EventQueue();
    // the walk goes on from where the last event was taken while nothing before it was removed (a handler
    // that only posted added events behind it)
    size_t i = 0;
    for (;;)
    {
        if (queue.CountOfClass(prio) == 0 || DeliveryOver())
            return;
        while (i < queue.Size() &&
               (queue.At(i)->GetSequence() > CapturedSequence || (queue.At(i)->GetFlags() & NYX_EPT_PRIO_MASK) != prio))
            i++;
        if (i == queue.Size())
            return;
        std::unique_ptr<tNYXEvent> event = queue.Take(i);
        vex_uint64 removals = queue.Removals();
        NYXDeliverEvent(*event);
        event.reset();
        if (queue.Removals() != removals)
            i = 0;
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
    NYXGetController().InvokeEvents();
}

void NYXResetEventRequest()
{
    WakeUpRequested = false;
    NYXGetController().NotifyEventDelivered();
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
    while (!DeliveryOver() && DeliverFrontInputEvent())
        if (ExclusivePending)
            return true;
    NYXDeliverEventsOfPriority(NYX_EPT_NORMAL);
    return true;
}

void NYXDeliverAllEvents()
{
    // a cycle run by a handler of this one has a batch of its own
    struct tBatch
    {
        std::optional<std::chrono::steady_clock::time_point> OuterEnd = BatchEnd;
        bool OuterCut = BatchCut;
        tBatch()
        {
            BatchEnd = std::chrono::steady_clock::now() + BatchTime;
            BatchCut = false;
        }
        ~tBatch()
        {
            BatchEnd = OuterEnd;
            BatchCut = OuterCut;
        }
    } batch;
    if (NYXGetApplicationTerminated())
        return;
    CapturedSequence = PostingCounter;
    PostingCounter++;
    NYXCatchAndShowScriptException(u"event", [] { NYXDeliverMainEvents(); });
    if (!ExclusivePending && !NYXGetApplicationTerminated())
    {
        NYXCatchAndShowScriptException(u"idle event", [] { NYXDeliverEventsOfPriority(NYX_EPT_IDLE); });
        if (!NYXGetApplicationTerminated() && NYXContinuousEventDue.exchange(false))
            NYXDeliverContinuousEvent();
        if (!NYXGetApplicationTerminated())
            NYXCatchAndShowScriptException(u"window update", [] { NYXDeliverWindowUpdates(); });
    }
    // the events left for the next cycle, which the loop runs after it has looked at the platform's
    if (BatchCut)
        NYXRequestEventDelivery();
    if (EventQueue().Empty())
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
                NYXBaseVisualHooks.DeliverUpdate(queue[i]);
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
    NYXGetController().SetEventButtonDown(!disabled);
    if (!disabled)
        NYXDeliverAllEvents();
}

bool NYXGetSystemEventDisabledState()
{
    return !NYXGetController().GetEventButtonDown();
}

bool NYXGetEventsSuppressed()
{
    return BreathDepth > 0 || NYXGetSystemEventDisabledState();
}
