// The script event queue and the delivery cycle over a real engine: handlers are script functions that
// record their calls; the order of the classes, matching and cancelling, suppression, the delivery guard,
// the wake-up of the main loop (SDL with its dummy drivers), input events, window updates and breaths.
#include "EventTestSupport.h"
#include "NYXEventHooks.h"

#include <SDL.h>

#include <algorithm>
#include <functional>

using namespace eventtest;

namespace {

// --- Work run from inside a breath: an SDL event of our own, dispatched by the breath's pump ---------

std::function<void()> &BreathWork()
{
    // A function-local static is built on first use, so the hook and the tests share one slot with
    // no dependence on static initialization order. An empty slot means there is nothing to run.
    static std::function<void()> work;
    return work;
}

// Zero until StartApplication registers a type with SDL. BreathHook checks for zero first, so it
// claims no event before that.
Uint32 BreathEventType = 0;

// Application event hook that turns our own SDL event into a call of the stored work. It returns
// false for every other event and true for ours, even when the slot is empty.
bool BreathHook(const void *sdlEvent)
{
    const SDL_Event *event = static_cast<const SDL_Event *>(sdlEvent);
    if (!BreathEventType || event->type != BreathEventType)
        return false;
    // Call a copy, not the slot: the work may assign nullptr to BreathWork() while it runs, as the
    // nested breath test does, and that would otherwise destroy the function being executed.
    std::function<void()> work = BreathWork();
    if (work)
        work();
    return true;
}

class EventTest : public EventFixture
{
protected:
    // Starts the application object (dummy drivers) without the form's tick handler, so that no cycle
    // runs unless a test runs it.
    void StartApplication()
    {
        // The application is set up once and then reused by later tests in the same process, so
        // the event type is registered in the same branch and keeps its value.
        if (!NYXApplicationInitialized())
        {
            NYXInitApplication();
            BreathEventType = SDL_RegisterEvents(1);
        }
        // Runs on every call, because a previous test may have installed a tick handler. A test
        // that wants ticks must set its own handler after StartApplication.
        NYXSetApplicationTickHandler(nullptr);
        NYXAddApplicationEventHook(BreathHook);
    }
    // Runs work from an event dispatched inside a breath.
    void InsideBreath(std::function<void()> work)
    {
        // The work runs synchronously within NYXBreathe, so a lambda may capture the caller's
        // locals by reference. The slot has to be filled before the event is pushed and pumped.
        StartApplication();
        BreathWork() = std::move(work);
        SDL_Event event;
        SDL_zero(event);
        event.type = BreathEventType;
        // A failed ASSERT returns from this helper only, not from the test. The work then stays in
        // the slot until TearDown clears it.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        NYXBreathe();
        BreathWork() = nullptr;
    }
    int WakeUpsWaiting()
    {
        // With a null buffer and SDL_PEEKEVENT, SDL counts the matching events and leaves them
        // queued, so asking twice gives the same number. Nothing is pumped here.
        Uint32 type = NYXGetWakeUpEventType();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type);
    }
    void TearDown() override
    {
        // Drop the work before the fixture goes: after an early exit it could still hold
        // references to locals of a finished test.
        BreathWork() = nullptr;
        EventFixture::TearDown();
    }
};

// --- Order -------------------------------------------------------------------------------------------

TEST_F(EventTest, ExclusiveInputNormalIdleThenWindowUpdates)
{
    // Posted in the order A, C, B, D, so the expected B,D,A,C,W0 can come only from the classes:
    // 0x20 first, then input, then 0x00, then 0x40, and window updates last.
    Run(u"post(void, t, 'on', 0, 0x00, 'A'); post(void, t, 'on', 0, 0x40, 'C'); post(void, t, 'on', 0, 0x20, 'B');"
        u"postInput(1, 1, 0, 'D'); requestUpdate(0);");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "B,D,A,C,W0");
    EXPECT_EQ(NYXGetPostingCounter(), 0u) << "a cycle that empties the queue resets the counter";
}

TEST_F(EventTest, EventsPostedByHandlersWaitForTheNextCycle)
{
    // Each row adds one reaction to the same five events and runs two cycles. The log is not
    // cleared in between, so SecondCycle contains FirstCycle as its beginning. In the last row B
    // posts the exclusive X: the first cycle ends after B, and the second delivers X and then D,
    // A, C and W0.
    struct Row
    {
        const char16_t *Reaction; // posts X from the handler of the named event
        const char *FirstCycle;
        const char *SecondCycle;
    } rows[] = {
        {u"reactions.A = function() { post(void, t, 'on', 0, 0x00, 'X'); };", "B,D,A,C,W0", "B,D,A,C,W0,X"},
        {u"reactions.A = function() { post(void, t, 'on', 0, 0x40, 'X'); };", "B,D,A,C,W0", "B,D,A,C,W0,X"},
        // an exclusive event pending after the main pass skips the idle pass and the updates
        {u"reactions.A = function() { post(void, t, 'on', 0, 0x20, 'X'); };", "B,D,A", "B,D,A,X,C,W0"},
        // the flag is tested once, after the main pass
        {u"reactions.C = function() { post(void, t, 'on', 0, 0x20, 'X'); };", "B,D,A,C,W0", "B,D,A,C,W0,X"},
        {u"reactions.B = function() { post(void, t, 'on', 0, 0x20, 'X'); };", "B", "B,X,D,A,C,W0"},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(U8(ttstr(row.Reaction)));
        // Replacing the whole reactions dictionary keeps the previous row's handler from posting
        // again in this row.
        Run(u"global.log.clear(); global.reactions = %[];");
        Run(row.Reaction);
        Run(u"post(void, t, 'on', 0, 0x00, 'A'); post(void, t, 'on', 0, 0x40, 'C'); post(void, t, 'on', 0, 0x20, 'B');"
            u"postInput(1, 1, 0, 'D'); requestUpdate(0);");
        NYXDeliverAllEvents();
        EXPECT_EQ(Log(), row.FirstCycle);
        NYXDeliverAllEvents();
        EXPECT_EQ(Log(), row.SecondCycle);
        // Nothing may be left over, or the next row would start with an extra event.
        EXPECT_EQ(NYXCountEventsInQueue(nullptr, Object(u"t"), ttstr(u"on")), 0);
    }
}

TEST_F(EventTest, ExclusivePostedByInputHandlerEndsTheInputLoop)
{
    // D1 leaves an exclusive event pending, so neither D2 nor the normal event A is reached. The
    // next cycle starts with X and then resumes the input queue at D2.
    Run(u"reactions.D1 = function() { post(void, t, 'on', 0, 0x20, 'X'); };"
        u"postInput(1, 1, 0, 'D1'); postInput(1, 1, 0, 'D2'); post(void, t, 'on', 0, 0, 'A');");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "D1");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "D1,X,D2,A");
}

TEST_F(EventTest, ContinuousHandlersRunWhenDueBetweenIdlePassAndUpdates)
{
    // The hook writes into the same log as the script handlers, which makes its place in the cycle
    // visible.
    struct tHook : tNYXContinuousEventCallbackIntf
    {
        void OnContinuousCallback(vex_uint64) override { Note(ttstr(u"cont")); }
    } hook;
    NYXAddContinuousEventHook(&hook);
    // an exclusive event pending after the main pass holds them back, with the idle pass and the updates
    Run(u"reactions.B = function() { post(void, t, 'on', 0, 0x20, 'X'); };"
        u"post(void, t, 'on', 0, 0x20, 'B'); post(void, t, 'on', 0, 0x40, 'C'); requestUpdate(0);");
    NYXContinuousEventDue = true;
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "B");
    // The due flag survives a cycle that held the handlers back, so the call is postponed and not
    // lost.
    EXPECT_TRUE(NYXContinuousEventDue);
    NYXContinuousEventDue = true;
    NYXDeliverAllEvents();
    // The hook is a local object, so it has to be unregistered before the test returns; otherwise
    // a dangling pointer would stay registered.
    NYXRemoveContinuousEventHook(&hook);
    EXPECT_EQ(Log(), "B,X,C,cont,W0");
}

TEST_F(EventTest, PostingCounterAdvancesUntilTheQueueIsEmpty)
{
    // a priority class no pass delivers keeps the queue non-empty
    Run(u"post(void, t, 'on', 0, 0x80, 'never'); post(void, t, 'on', 0, 0, 'A');");
    // Posting alone does not move the counter. It goes up at a cycle that leaves something queued:
    // 0 after the posts, 1 after the first cycle, 2 after the second.
    EXPECT_EQ(NYXGetPostingCounter(), 0u);
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "A");
    EXPECT_EQ(NYXGetPostingCounter(), 1u);
    NYXDeliverAllEvents();
    EXPECT_EQ(NYXGetPostingCounter(), 2u);
    EXPECT_EQ(NYXCountEventsInQueue(nullptr, Object(u"t"), ttstr(u"on")), 1);
    // The events were posted with void as the source, which is the null source here. Cancelling it
    // removes the leftover 0x80 event, and the next cycle finds the queue empty and resets the
    // counter.
    NYXCancelSourceEvents(nullptr);
    NYXDeliverAllEvents();
    EXPECT_EQ(NYXGetPostingCounter(), 0u);
}

TEST_F(EventTest, ArgumentsAreCopiesTakenAtPostTime)
{
    // The variable is reassigned after the post and the handler still logs 'first'. The event for
    // the missing member leaves no log entry and does not disable delivery.
    Run(u"var a = 'first'; post(void, t, 'on', 0, 0, a); a = 'second';"
        u"post(void, t, 'other', 0, 0); post(void, t, 'missing', 0, 0, 1);");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "first,other:") << "a member the target lacks is no error";
    EXPECT_FALSE(NYXGetSystemEventDisabledState());
}

// --- Matching and cancelling -------------------------------------------------------------------------

TEST_F(EventTest, ReplacePostMatchesSourceTargetNameAndTag)
{
    // Tags 5, 7 and 5 are queued before the replacing post. With tag 0 all three match, so just
    // the new event remains (Left 1, Left7 0). With tag 5 the two events tagged 5 go, leaving the
    // 7 and the new one (Left 2, Left7 1).
    iVEXDispatch2 *s1 = Object(u"s1"), *t = Object(u"t");
    ttstr on(u"on");
    struct Row
    {
        vex_uint32 Tag;
        vex_int Left;   // events of (s1, t, "on") afterwards
        vex_int Left7;  // of them tagged 7
    } rows[] = {{0, 1, 0}, {5, 2, 1}};
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.Tag);
        NYXCancelSourceEvents(s1);
        for (vex_uint32 tag : {5u, 7u, 5u})
            NYXPostEvent(s1, t, on, tag, NYX_EPT_POST, 0, nullptr);
        // other sources, targets and names are never matched
        NYXPostEvent(Object(u"s2"), t, on, 5, NYX_EPT_POST, 0, nullptr);
        // These neighbours share tag 5 with the replaced events and differ in source, target or
        // name alone, so each one tests a single part of the match.
        NYXPostEvent(s1, Object(u"u"), on, 5, NYX_EPT_POST, 0, nullptr);
        NYXPostEvent(s1, t, ttstr(u"other"), 5, NYX_EPT_POST, 0, nullptr);
        NYXPostEvent(s1, t, on, row.Tag, NYX_EPT_REMOVE_POST, 0, nullptr);
        // Without a tag argument the count covers every tag, so the events tagged 5 and 7 are
        // counted together.
        EXPECT_EQ(NYXCountEventsInQueue(s1, t, on), row.Left);
        EXPECT_EQ(NYXCountEventsInQueue(s1, t, on, 7), row.Left7);
        EXPECT_EQ(NYXCountEventsInQueue(Object(u"s2"), t, on), 1);
        EXPECT_EQ(NYXCountEventsInQueue(s1, Object(u"u"), on), 1);
        EXPECT_EQ(NYXCountEventsInQueue(s1, t, ttstr(u"other")), 1);
        NYXClearEventQueues();
    }
}

TEST_F(EventTest, CancelAndLookUp)
{
    iVEXDispatch2 *s1 = Object(u"s1"), *t = Object(u"t");
    // Cancelling and looking up in an empty queue is allowed and reports 0 and false.
    EXPECT_EQ(NYXCancelEvents(s1, t, ttstr(u"on")), 0);
    EXPECT_FALSE(NYXAreEventsInQueue(s1, t, ttstr(u"on")));
    NYXPostEvent(s1, t, ttstr(u"on"), 5, 0, 0, nullptr);
    NYXPostEvent(s1, t, ttstr(u"other"), 5, 0, 0, nullptr);
    NYXPostEvent(s1, t, ttstr(u"on"), 7, 0, 0, nullptr);
    NYXPostEvent(s1, t, ttstr(), 5, 0, 0, nullptr);
    EXPECT_TRUE(NYXAreEventsInQueue(s1, t, ttstr(u"on"), 7));
    EXPECT_FALSE(NYXAreEventsInQueue(s1, t, ttstr(u"on"), 6));
    EXPECT_EQ(NYXCountEventsInQueue(s1, t, ttstr()), 1) << "an absent name matches only an absent name";
    // by tag, whatever the name
    NYXCancelEventsByTag(s1, t, 5);
    // Of the four events just the one named "on" with tag 7 survives: the other three carry tag 5,
    // including the one without a name.
    EXPECT_EQ(NYXCountEventsInQueue(s1, t, ttstr(u"on")), 1);
    EXPECT_EQ(NYXCountEventsInQueue(s1, t, ttstr(u"other")), 0);
    EXPECT_EQ(NYXCountEventsInQueue(s1, t, ttstr()), 0);
    // The return value is the number of events removed, here the single survivor.
    EXPECT_EQ(NYXCancelEvents(s1, t, ttstr(u"on")), 1);
}

TEST_F(EventTest, HandlerCancellingItsSourceStopsTheRestOfThePass)
{
    // The queue holds 1 (s1), 3 (s2) and 2 (s1). Handler 1 cancels s1 while the pass is running:
    // event 2 disappears before its turn, and event 3 from s2 is still delivered.
    Run(u"reactions['1'] = function() { cancelSource(s1); };"
        u"post(s1, t, 'on', 0, 0, '1'); post(s2, t, 'on', 0, 0, '3'); post(s1, t, 'on', 0, 0, '2');");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "1,3");
}

TEST_F(EventTest, InvalidatedTargetIsSkippedWithoutACall)
{
    // The target is invalidated after the post, so the check has to happen at delivery. The dead
    // entry is taken off the queue as well, not kept for a later cycle.
    Run(u"post(void, u, 'on', 0, 0, 'gone'); post(void, t, 'on', 0, 0, 'here'); invalidate u;");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "here");
    EXPECT_FALSE(NYXAreEventsInQueue(nullptr, Object(u"u"), ttstr(u"on")));
}

TEST_F(EventTest, EventObjectHoldsTypeAndTargetClosure)
{
    iVEXDispatch2 *a = Object(u"t"), *b = Object(u"u");
    // The null type is the edge case: the member must still be a string, an empty one, and not
    // void.
    for (const vex_char *type : {static_cast<const vex_char *>(u"onX"), static_cast<const vex_char *>(nullptr)})
    {
        iVEXDispatch2 *object = NYXCreateEventObject(type, a, b);
        EXPECT_EQ(object->IsInstanceOf(0, nullptr, nullptr, u"Dictionary", object), VEX_STATUS_TRUE);
        tVEXVariant typeValue, targetValue;
        ASSERT_GE(object->GetMember(0, u"type", nullptr, &typeValue, object), 0);
        ASSERT_GE(object->GetMember(0, u"target", nullptr, &targetValue, object), 0);
        EXPECT_EQ(typeValue.Type(), VEX_TYPE_STRING);
        EXPECT_EQ(U8(ttstr(typeValue)), type ? "onX" : "");
        ASSERT_EQ(targetValue.Type(), VEX_TYPE_OBJECT);
        // The closure is borrowed from targetValue without an added reference, so it is used while
        // the variant is alive. The third argument comes back as ObjThis, separate from the object
        // itself.
        EXPECT_EQ(targetValue.AsObjectClosureNoAddRef().Object, a);
        EXPECT_EQ(targetValue.AsObjectClosureNoAddRef().ObjThis, b);
        // NYXCreateEventObject hands its reference to the caller, who has to release it.
        object->Release();
    }
}

// --- Suppression -------------------------------------------------------------------------------------

TEST_F(EventTest, SuppressionWhileBreathingAndWhileDisabled)
{
    // Each action runs while events are suppressed, once by a breath and once by the disabled
    // state, with the same expected outcome. Flags 2 and 0x10 make an event vanish for good; the
    // others wait for the next cycle.
    struct Row
    {
        const char16_t *Action;
        const char *After; // what the next cycle delivers
        int DestroyedAtOnce;
    } rows[] = {
        {u"post(void, t, 'on', 0, 2, 'immediate');", "", 0},
        {u"post(void, t, 'on', 0, 0x10, 'discardable');", "", 0},
        {u"post(void, t, 'on', 0, 0, 'queued');", "queued", 0},
        {u"postInput(1, 1, 0x10, 'move');", "", 1},
        {u"postInput(1, 1, 0, 'click');", "click", 0},
        {u"requestUpdate(0);", "W0", 0},
    };
    for (bool breathing : {true, false})
    {
        for (const Row &row : rows)
        {
            SCOPED_TRACE(std::string(breathing ? "breathing: " : "disabled: ") + U8(ttstr(row.Action)));
            ClearLog();
            tTestInputEvent::Destroyed() = 0;
            std::string during;
            // Starts at -1, a value no row expects, so a row fails if the action was never run.
            // The empty log alone would not show that.
            int destroyed = -1;
            auto act = [&] {
                EXPECT_TRUE(NYXGetEventsSuppressed());
                Run(row.Action);
                during = Log();
                destroyed = tTestInputEvent::Destroyed();
            };
            if (breathing)
            {
                InsideBreath(act);
                EXPECT_FALSE(NYXGetBreathing());
                // The end of a breath does not deliver what was queued, so this branch runs the
                // cycle itself. In the other branch enabling does it.
                NYXDeliverAllEvents();
            }
            else
            {
                NYXSetSystemEventDisabledState(true);
                EXPECT_TRUE(NYXGetSystemEventDisabledState());
                act();
                NYXSetSystemEventDisabledState(false); // runs a cycle
            }
            EXPECT_EQ(during, "");
            // A dropped input event must be destroyed during the post, since the queue owns what
            // it is given. The 'click' row expects 0 at this point because its event is still
            // queued.
            EXPECT_EQ(destroyed, row.DestroyedAtOnce);
            EXPECT_EQ(Log(), row.After);
        }
    }
}

TEST_F(EventTest, CycleDuringABreathSkipsOnlyTheMainPass)
{
    // The main pass covers exclusive, input and normal events, so D and A stay queued during the
    // breath. The idle event C and the update W0 go through, and the later cycle delivers D before
    // A.
    Run(u"post(void, t, 'on', 0, 0, 'A'); postInput(1, 1, 0, 'D'); post(void, t, 'on', 0, 0x40, 'C'); requestUpdate(0);");
    InsideBreath([] { NYXDeliverAllEvents(); });
    EXPECT_EQ(Log(), "C,W0");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "C,W0,D,A");
}

TEST_F(EventTest, EnablingRunsOneCycleAtOnceAlsoFromAHandler)
{
    NYXSetSystemEventDisabledState(true);
    Run(u"post(void, t, 'on', 0, 0, 'A');");
    NYXDeliverAllEvents(); // the form would not start it; the cycle itself does not look at the button
    EXPECT_EQ(Log(), "A");
    Run(u"post(void, t, 'on', 0, 0, 'B');");
    NYXSetSystemEventDisabledState(false);
    // No explicit cycle is run for B; the call that enables delivery has delivered it.
    EXPECT_EQ(Log(), "A,B");
    // from a handler: the nested cycle delivers what the handler posted before enabling
    Run(u"reactions.X = function() { post(void, t, 'on', 0, 0, 'Y'); setDisabled(false); global.note('X-end'); };"
        u"post(void, t, 'on', 0, 0, 'X');");
    NYXDeliverAllEvents();
    // Y stands before X-end, which shows that the nested cycle finished inside setDisabled(false),
    // before the handler of X went on. Delivery was already enabled then, so the call runs a cycle
    // even without a change of state.
    EXPECT_EQ(Log(), "A,B,X,Y,X-end");
    // disabling inside a handler does not stop the running cycle
    Run(u"reactions.P = function() { setDisabled(true); }; post(void, t, 'on', 0, 0, 'P'); post(void, t, 'on', 0, 0, 'Q');");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "A,B,X,Y,X-end,P,Q");
    EXPECT_TRUE(NYXGetSystemEventDisabledState());
}

TEST_F(EventTest, FormDeliversOnlyWhileTheEventButtonIsDown)
{
    Run(u"post(void, t, 'on', 0, 0, 'A');");
    // Unlike NYXDeliverAllEvents, the form's idle delivery looks at the button. The event stays
    // queued while it is up.
    Form->SetEventButtonDown(false);
    Form->InvokeIdleDelivery();
    EXPECT_EQ(Log(), "");
    Form->SetEventButtonDown(true);
    Form->InvokeIdleDelivery();
    EXPECT_EQ(Log(), "A");
    // without a form the state is kept aside; a new form starts enabled
    Form.reset();
    EXPECT_FALSE(NYXGetSystemEventDisabledState());
    NYXSetSystemEventDisabledState(true);
    EXPECT_TRUE(NYXGetSystemEventDisabledState());
    Form = std::make_unique<TNYXMainForm>();
    // The state set while there was no form is not passed on to the new one.
    EXPECT_FALSE(NYXGetSystemEventDisabledState());
    Form.reset();
    // With the form gone, this puts the state kept aside back to enabled.
    NYXSetSystemEventDisabledState(false);
    EXPECT_FALSE(NYXGetSystemEventDisabledState());
}

// --- The delivery guard ------------------------------------------------------------------------------

TEST_F(EventTest, ImmediateHandlerErrorGoesToTheExceptionHandler)
{
    // Returning true from exceptionHandler marks the error as handled, so delivery stays enabled
    // and nothing is reported. The error itself comes from calling through a member that does not
    // exist.
    Run(u"global.System = %[exceptionHandler: function(e) { global.got = e; return true; }];"
        u"reactions.E = function() { global.log.no.such.member(); };");
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // during the post. That is enough because an immediate event is delivered before the call
    // returns.
    NYXPostEvent(nullptr, Object(u"t"), ttstr(u"on"), 0, NYX_EPT_IMMEDIATE, 1,
                 std::vector<tVEXVariant>{tVEXVariant(u"E")}.data());
    EXPECT_EQ(Log(), "E");
    EXPECT_EQ(Eval(u"got instanceof 'Exception'").AsInteger(), 1);
    std::string trace = U8(ttstr(Eval(u"got.trace")));
    const std::string tail = " <-- immediate event";
    // Checked first because the subtraction below is unsigned: a shorter trace would wrap around
    // and make substr throw.
    ASSERT_GE(trace.size(), tail.size()) << trace;
    EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail);
    EXPECT_FALSE(NYXGetSystemEventDisabledState());
    EXPECT_FALSE(NYXGetScriptErrorReported());
}

TEST_F(EventTest, UnhandledHandlerErrorIsReportedAndDisablesDelivery)
{
    struct Row
    {
        vex_uint32 Flags;
        const char *Context;
    } rows[] = {{NYX_EPT_IMMEDIATE, "immediate event"}, {NYX_EPT_NORMAL, "event"}, {NYX_EPT_IDLE, "idle event"}};
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.Context);
        // The previous row ended with the error reported and delivery disabled, so both are reset
        // before the next one.
        NYXResetScriptErrorState();
        Form->SetEventButtonDown(true);
        Run(u"reactions.E = function() { throw new Exception('handler failed'); };");
        testing::internal::CaptureStderr();
        tVEXVariant arg(u"E");
        NYXPostEvent(nullptr, Object(u"t"), ttstr(u"on"), 0, row.Flags, 1, &arg);
        // An immediate event fails inside the post itself; the normal and idle ones need a cycle
        // to reach their handler.
        if (row.Flags != NYX_EPT_IMMEDIATE)
            NYXDeliverAllEvents();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("handler failed"), std::string::npos) << err;
        EXPECT_TRUE(NYXGetScriptErrorReported());
        EXPECT_TRUE(NYXGetSystemEventDisabledState());
    }
}

TEST_F(EventTest, MainPassInterruptedByAnErrorKeepsTheRestQueued)
{
    // The error of A ends the main pass but not the cycle: B stays queued, and C still gets its
    // idle pass. A was taken off the queue before its call, so the second cycle does not repeat
    // it.
    Run(u"global.System = %[exceptionHandler: function(e) { return true; }];"
        u"reactions.A = function() { throw 'stop'; };"
        u"post(void, t, 'on', 0, 0, 'A'); post(void, t, 'on', 0, 0, 'B'); post(void, t, 'on', 0, 0x40, 'C');");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "A,C");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "A,C,B");
}

// An eVEXSilent unwinds through the guard to the poster.
vex_int32 SilentNative(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    throw eVEXSilent();
}

TEST_F(EventTest, SilentUnwindComesOutOfThePost)
{
    iVEXDispatch2 *global = NYXGetScriptDispatch();
    iVEXDispatch2 *method = VEXCreateNativeClassMethod(SilentNative);
    tVEXVariant value(method, nullptr);
    // The variant holds its own reference to the method, so the one from the creation can be given
    // up here.
    method->Release();
    global->SetMember(VEX_FLAG_CREATE_MEMBER, u"silent", nullptr, &value, global);
    global->Release();
    Run(u"reactions.S = function() { silent(); };");
    tVEXVariant arg(u"S");
    // The guard neither reports this exception nor hands it to an exception handler; it reaches
    // the code that posted the event.
    EXPECT_THROW(NYXPostEvent(nullptr, Object(u"t"), ttstr(u"on"), 0, NYX_EPT_IMMEDIATE, 1, &arg), eVEXSilent);
    EXPECT_FALSE(NYXGetScriptErrorReported());
    // from a cycle it leaves the cycle at once
    Run(u"post(void, t, 'on', 0, 0, 'S'); post(void, t, 'on', 0, 0, 'after');");
    EXPECT_THROW(NYXDeliverAllEvents(), eVEXSilent);
    // The first S is from the immediate post, the second from the cycle. 'after' is still queued
    // and comes with the next cycle, without S being repeated.
    EXPECT_EQ(Log(), "S,S");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "S,S,after");
}

// --- Wake-up -----------------------------------------------------------------------------------------

TEST_F(EventTest, OneWakeUpPerMainPass)
{
    StartApplication();
    Uint32 type = NYXGetWakeUpEventType();
    // Both steps are needed for a known start: flushing removes a waiting SDL event, and the reset
    // forgets that one was asked for. Without the reset a post could take the request as still
    // pending and push nothing.
    SDL_FlushEvent(type);
    NYXResetEventRequest();
    iVEXDispatch2 *t = Object(u"t");
    for (int i = 0; i < 1000; i++)
        NYXPostEvent(nullptr, t, ttstr(u"other"), 0, NYX_EPT_POST, 0, nullptr);
    // The first of the 1000 posts asks for the wake-up, and the others find it already asked for.
    EXPECT_EQ(WakeUpsWaiting(), 1);
    // a handler's queued post during the main pass asks again
    SDL_FlushEvent(type);
    // The posted flag lets just one of the 1000 handler calls queue 'late'. The request is not
    // reset by hand this time, so the wake-up found afterwards shows that the main pass allows a
    // new one.
    Run(u"var posted = false; reactions['other:'] = function() { if (!global.posted) { global.posted = true; post(void, t, 'on', 0, 0, 'late'); } };");
    NYXDeliverAllEvents();
    EXPECT_EQ(WakeUpsWaiting(), 1);
    // an immediate post does not wake anything
    SDL_FlushEvent(type);
    NYXDeliverAllEvents();
    // Just the end of the log is compared, because it is preceded by the long run of 'other:'
    // entries.
    EXPECT_EQ(Log().substr(Log().size() - 4), "late");
    SDL_FlushEvent(type);
    tVEXVariant arg(u"now");
    NYXPostEvent(nullptr, t, ttstr(u"on"), 0, NYX_EPT_IMMEDIATE, 1, &arg);
    EXPECT_EQ(WakeUpsWaiting(), 0);
    EXPECT_EQ(Log().substr(Log().size() - 3), "now");
}

// --- Input events ------------------------------------------------------------------------------------

TEST_F(EventTest, InputQueueReplacesCancelsAndRunsToTheEnd)
{
    // replace: same owner and class only
    Run(u"postInput(1, 1, 1, 'size1'); postInput(2, 1, 1, 'other-owner'); postInput(1, 2, 1, 'other-class');"
        u"postInput(1, 1, 1, 'size2');");
    NYXDeliverAllEvents();
    // size2 takes the place of size1, which has the same owner 1 and class 1. It goes to the end
    // of the queue, not to the old position.
    EXPECT_EQ(Log(), "other-owner,other-class,size2");
    // cancel keeps the others in order
    ClearLog();
    Run(u"postInput(1, 1, 0, 'a'); postInput(2, 1, 0, 'b'); postInput(1, 2, 0, 'c'); postInput(3, 1, 0, 'd');");
    tTestInputEvent::Destroyed() = 0;
    NYXCancelInputEvents(Owner(1));
    // Cancelling goes by owner and ignores the class: a and c belong to owner 1 and are destroyed
    // at once.
    EXPECT_EQ(tTestInputEvent::Destroyed(), 2);
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "b,d");
    // an input event posted by an input handler is delivered by the same pass
    ClearLog();
    Run(u"reactions.D1 = function() { postInput(1, 1, 0, 'D2'); }; postInput(1, 1, 0, 'D1'); post(void, t, 'on', 0, 0, 'A');");
    NYXDeliverAllEvents();
    // D2 comes before A, so the input loop reads the queue until it is empty. Script events posted
    // by a handler wait for the next cycle instead.
    EXPECT_EQ(Log(), "D1,D2,A");
}

TEST_F(EventTest, InputClassTagsAreDistinctAndNotZero)
{
    // Zero is not handed out, and two calls give different tags, which replacing by class relies
    // on.
    vex_uint32 a = NYXNewInputEventTag(), b = NYXNewInputEventTag();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
}

// --- Window updates ----------------------------------------------------------------------------------

TEST_F(EventTest, WindowAskingDuringItsUpdateIsUpdatedTwice)
{
    // Requests for one window merge, so the two made before the run give one update. Those made
    // during it give one more, and those made during the second update are dropped; otherwise this
    // handler would never let the run end.
    Run(u"reactions.W0 = function() { requestUpdate(0); requestUpdate(0); }; requestUpdate(0); requestUpdate(0);");
    NYXDeliverWindowUpdates();
    EXPECT_EQ(Log(), "W0,W0");
    NYXDeliverWindowUpdates();
    EXPECT_EQ(Log(), "W0,W0") << "the queue is empty after the run";
}

TEST_F(EventTest, ForgottenWindowAndNestedRun)
{
    // Window 1 was requested twice, and one removeUpdate drops it completely. The nested run
    // neither updates W0 again nor makes W2 appear twice.
    Run(u"reactions.W0 = function() { removeUpdate(1); deliverUpdates(); };"
        u"requestUpdate(0); requestUpdate(1); requestUpdate(2); requestUpdate(1);");
    NYXDeliverWindowUpdates();
    EXPECT_EQ(Log(), "W0,W2");
}

TEST_F(EventTest, ThrowingUpdateLeavesTheRestForTheNextCycle)
{
    StartApplication();
    Run(u"global.System = %[exceptionHandler: function(e) { global.got = e; return true; }];"
        u"reactions.W1 = function() { throw new Exception('update failed'); };"
        u"requestUpdate(0); requestUpdate(1); requestUpdate(2);");
    // The requests above may already have queued a wake-up. It is removed so that the one counted
    // below comes from the interrupted cycle.
    SDL_FlushEvent(NYXGetWakeUpEventType());
    NYXResetEventRequest();
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "W0,W1");
    EXPECT_EQ(U8(ttstr(Eval(u"got.message"))), "update failed");
    EXPECT_EQ(WakeUpsWaiting(), 1) << "a cycle is asked for the windows not reached";
    NYXDeliverAllEvents();
    // W1 is not tried again after its error; just W2, which was not reached, is left.
    EXPECT_EQ(Log(), "W0,W1,W2");
}

// --- Breaths -----------------------------------------------------------------------------------------

TEST_F(EventTest, NestedBreathKeepsTheOuterOneBreathing)
{
    bool afterInner = false;
    InsideBreath([&] {
        EXPECT_TRUE(NYXGetBreathing());
        BreathWork() = nullptr; // the inner breath finds nothing of ours
        NYXBreathe();
        // Taken after the inner breath has returned and while the outer one is still running. A
        // plain flag cleared by the inner breath would read false here.
        afterInner = NYXGetBreathing();
    });
    EXPECT_TRUE(afterInner);
    EXPECT_FALSE(NYXGetBreathing());
    EXPECT_FALSE(NYXGetEventsSuppressed());
}

TEST_F(EventTest, TickDispatchedInsideABreathRunsACycleWithoutTheMainPass)
{
    StartApplication();
    // Set after StartApplication, which removes the tick handler. The tick is pushed by hand
    // below, so the test does not depend on the timer.
    NYXSetApplicationTickHandler([this] { Form->SystemWatchTimerTimer(); });
    Run(u"post(void, t, 'on', 0, 0, 'A'); post(void, t, 'on', 0, 0x40, 'C');");
    SDL_Event tick;
    SDL_zero(tick);
    tick.type = NYXGetTickEventType();
    ASSERT_EQ(SDL_PushEvent(&tick), 1);
    NYXBreathe();
    // The cycle started by the tick runs within the breath, so the normal event A is held back and
    // just the idle event C is delivered.
    EXPECT_EQ(Log(), "C");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "C,A");
}

// --- The main loop -----------------------------------------------------------------------------------

TEST_F(EventTest, TheLoopDeliversPostsThroughItsIdleHandler)
{
    // The chain goes through each kind of work: normal event A, idle event B, input event C and
    // window update W2. If any of these posts failed to bring about another delivery, the loop
    // would never reach quit().
    StartApplication();
    NYXSetApplicationIdleHandler([this] { return Form->ApplicationIdle(); });
    // each handler posts the next; the last one ends the loop
    Run(u"reactions.A = function() { post(void, t, 'on', 0, 0x40, 'B'); };"
        u"reactions.B = function() { postInput(1, 1, 0, 'C'); };"
        u"reactions.C = function() { requestUpdate(2); };"
        u"reactions.W2 = function() { quit(); };"
        u"post(void, t, 'on', 0, 0, 'A');");
    NYXRunApplication();
    EXPECT_EQ(Log(), "A,B,C,W2");
}

TEST_F(EventTest, ALongCycleLeavesTheRestInOrderForTheNext)
{
    StartApplication();
    // each handler runs for 30 ms: a cycle stops after about 100 ms, asks for the next cycle and the next
    // one goes on where it stopped, before the events posted meanwhile
    Run(u"reactions.slow = function() { var t0 = System.getTickCount(); while (System.getTickCount() - t0 < 30); };"
        u"for (var i = 0; i < 10; i++) post(void, t, 'on', 0, 0, 'slow');");
    // The ten posts have already asked for a wake-up. Without this flush the count below could not
    // tell it from the one the stopped cycle asks for.
    SDL_FlushEvent(NYXGetWakeUpEventType());
    NYXDeliverAllEvents();
    std::string first = Log();
    // Each 'slow' contains one 's', so this counts the handlers that ran. Ten of them need about
    // 300 ms, roughly three times what one cycle takes on; the bounds are loose because the timing
    // varies.
    size_t delivered = std::count(first.begin(), first.end(), 's');
    EXPECT_GE(delivered, 1u);
    EXPECT_LT(delivered, 10u) << "one cycle delivered everything: " << first;
    EXPECT_EQ(WakeUpsWaiting(), 1) << "the cycle that stopped asks for the next";
    Run(u"post(void, t, 'on', 0, 0, 'late');");
    // The number of cycles is limited, so a queue that stops moving fails the comparison below and
    // does not hang the test.
    for (int i = 0; i < 20 && Log().find("late") == std::string::npos; i++)
        NYXDeliverAllEvents();
    std::string all;
    for (int i = 0; i < 10; i++)
        all += "slow,";
    EXPECT_EQ(Log(), all + "late");
}

// --- Shutdown ----------------------------------------------------------------------------------------

TEST_F(EventTest, ClearingTheQueuesReleasesTheirObjects)
{
    // Source, target and argument are three objects held by nothing but the queued event. The
    // empty log before the clearing shows that the queue keeps all of them alive, and each
    // finalizer then adds one 'fin'.
    Run(u"class Fin { function finalize() { global.note('fin'); } }"
        u"post(new Fin(), new Fin(), 'on', 0, 0, new Fin()); postInput(1, 1, 0, 'i');");
    tTestInputEvent::Destroyed() = 0;
    EXPECT_EQ(Log(), "");
    NYXClearEventQueues();
    EXPECT_EQ(Log(), "fin,fin,fin");
    // The input queue is emptied by the same call, and its event is destroyed without being
    // delivered: 'i' never appears in the log.
    EXPECT_EQ(tTestInputEvent::Destroyed(), 1);
}

} // namespace
