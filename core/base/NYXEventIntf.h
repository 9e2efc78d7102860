// Events: native code never calls a script handler from a window handler, a thread or a timer; it posts
// an event, and the main loop delivers the queued events in a fixed order of classes (the delivery
// cycle). Three queues: script events (a named member of a script object called with arguments), native
// input events (objects that deliver themselves) and window updates. While the system breathes (a
// plug-in lets the message loop run for a moment) or while delivery is disabled, events are suppressed.
// Everything here runs on the main thread only, except NYXContinuousEventDue.
#pragma once

#include "VEXInterface.h"
#include "VEXString.h"
#include "VEXVariant.h"

#include <atomic>
#include <vector>

class tVEXNI_BaseWindow;

// --- Script events -----------------------------------------------------------------------------------

// The flags word of a post: the post mode in the low four bits, the discardable bit, the priority class.
constexpr vex_uint32 NYX_EPT_POST = 0x00;        // queue the event
constexpr vex_uint32 NYX_EPT_REMOVE_POST = 0x01; // discard the matching queued events first, then queue
constexpr vex_uint32 NYX_EPT_IMMEDIATE = 0x02;   // deliver at once, queue nothing
constexpr vex_uint32 NYX_EPT_METHOD_MASK = 0x0F;
constexpr vex_uint32 NYX_EPT_DISCARDABLE = 0x10; // dropped when posted while events are suppressed
constexpr vex_uint32 NYX_EPT_NORMAL = 0x00;
constexpr vex_uint32 NYX_EPT_EXCLUSIVE = 0x20;
constexpr vex_uint32 NYX_EPT_IDLE = 0x40;
constexpr vex_uint32 NYX_EPT_PRIO_MASK = 0xE0;

// One queued script event: the target's member called name is called with copies of the arguments.
// The event holds a reference to target, source and name; source serves matching and cancelling only.
class tNYXEvent
{
public:
    tNYXEvent(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag, vex_uint32 flags,
              vex_uint numargs, const tVEXVariant *args, vex_uint64 sequence);
    ~tNYXEvent();
    tNYXEvent(const tNYXEvent &) = delete;
    tNYXEvent &operator=(const tNYXEvent &) = delete;

    iVEXDispatch2 *GetTargetNoAddRef() const { return Target; }
    iVEXDispatch2 *GetSourceNoAddRef() const { return Source; }
    const ttstr &GetName() const { return Name; }
    vex_uint32 GetTag() const { return Tag; }
    vex_uint32 GetFlags() const { return Flags; }
    vex_uint64 GetSequence() const { return Sequence; }
    vex_uint GetArgumentCount() const { return static_cast<vex_uint>(Args.size()); }
    tVEXVariant *GetArguments() { return Args.data(); }

    // Same source, same target, equal name, and the same tag unless tag is 0.
    bool Matches(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag) const;

private:
    iVEXDispatch2 *Target;
    iVEXDispatch2 *Source;
    ttstr Name;
    vex_uint32 Tag;
    std::vector<tVEXVariant> Args;
    vex_uint32 Flags;
    vex_uint64 Sequence;
};

// Queues, replaces or delivers at once as the flags say. The caller keeps its references and arguments.
void NYXPostEvent(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag, vex_uint32 flags,
                  vex_uint numargs, tVEXVariant *args);
// Removes the matching queued events; answers how many.
vex_int NYXCancelEvents(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag = 0);
bool NYXAreEventsInQueue(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag = 0);
vex_int NYXCountEventsInQueue(iVEXDispatch2 *source, iVEXDispatch2 *target, const ttstr &name, vex_uint32 tag = 0);
// As NYXCancelEvents without comparing names.
void NYXCancelEventsByTag(iVEXDispatch2 *source, iVEXDispatch2 *target, vex_uint32 tag = 0);
// Every queued event posted on behalf of source: native objects call it when they are invalidated.
void NYXCancelSourceEvents(iVEXDispatch2 *source);

// A new Dictionary with "type" (the text; "" for null) and "target" (targobj closed over targthis); the
// caller owns the one reference.
iVEXDispatch2 *NYXCreateEventObject(const vex_char *type, iVEXDispatch2 *targobj, iVEXDispatch2 *targthis);

// Destroys every queued script event, then every queued input event (the shutdown's, priority 10).
void NYXClearEventQueues();

// Delivers one event: the target's member is called when the target is still valid; exceptions go on.
void NYXDeliverEvent(tNYXEvent &event);
// The pass of one priority class: the class's events posted before the current cycle began, oldest first.
void NYXDeliverEventsOfPriority(vex_uint32 prio);

// --- The delivery cycle ------------------------------------------------------------------------------

// One cycle: exclusive events, input events, normal events; then, unless an exclusive event is pending,
// idle events, the continuous handlers when due, and the window updates.
void NYXDeliverAllEvents();
// Asks for a cycle: wakes the main loop once until the next main pass.
void NYXRequestEventDelivery();
// Takes up the request at the start of a main pass.
void NYXResetEventRequest();
// The main pass of a cycle (nothing while breathing); answers true.
bool NYXDeliverMainEvents();
// The sequence the next posted event gets (0 after a cycle that left the queue empty).
vex_uint64 NYXGetPostingCounter();
// An exclusive event was queued since the current main pass began.
bool NYXGetExclusiveEventPending();

// Continuous handlers are due: set by the idle delivery in continuous mode and by the timing threads,
// cleared by the cycle before it calls them.
extern std::atomic<bool> NYXContinuousEventDue;

// Lets the message loop dispatch what is waiting (no idle step); events are suppressed meanwhile. Breaths
// nest: events stay suppressed until the outermost one ends.
void NYXBreathe();
bool NYXGetBreathing();

// The controller's Event button: up means delivery is disabled. Enabling runs one cycle at once. Without a
// controller form the state is kept aside (a new form starts enabled).
void NYXSetSystemEventDisabledState(bool disabled);
bool NYXGetSystemEventDisabledState();
// Breathing or disabled.
bool NYXGetEventsSuppressed();

// --- Input events ------------------------------------------------------------------------------------

// A native input event (mouse, key, resize, close, activation...): knows how to deliver itself to its
// owner, whom it identifies without holding a reference. The tag names its class.
class tNYXBaseInputEvent
{
public:
    tNYXBaseInputEvent(void *owner, vex_uint32 tag) : Owner(owner), Tag(tag) {}
    virtual ~tNYXBaseInputEvent() = default;
    virtual void Deliver() = 0;
    void *GetOwner() const { return Owner; }
    vex_uint32 GetTag() const { return Tag; }

private:
    void *Owner;
    vex_uint32 Tag;
};

// The next input-event class tag (1, 2, ...): each class takes one, once, and keeps it.
vex_uint32 NYXNewInputEventTag();

constexpr vex_uint32 NYX_IEPT_REPLACE = 0x01;     // drop the queued events of the same owner and class first
constexpr vex_uint32 NYX_IEPT_DISCARDABLE = 0x10; // destroyed instead of queued while events are suppressed
// Takes ownership of the event.
void NYXPostInputEvent(tNYXBaseInputEvent *event, vex_uint32 flags);
void NYXCancelInputEvents(void *owner);

// --- Window updates ----------------------------------------------------------------------------------

void NYXPostWindowUpdate(tVEXNI_BaseWindow *window);
// Forgets the window's queued requests (it goes away).
void NYXRemoveWindowUpdate(tVEXNI_BaseWindow *window);
// Brings every queued window up to date; a nested call does nothing.
void NYXDeliverWindowUpdates();
