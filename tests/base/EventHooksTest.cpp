// Continuous hooks and handlers, compact hooks and the continuous timing, over a real engine: native
// hooks are small recording objects, script handlers are script functions recording into `calls`.
#include "NYXApplication.h"
#include "NYXContinuousTiming.h"
#include "NYXEventHooks.h"
#include "NYXEventIntf.h"
#include "NYXLog.h"
#include "NYXMainForm.h"
#include "NYXOptions.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "../utils/SinkTestSupport.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Checks how continuous and compact events are delivered over a running script engine, and how the
// timing that paces continuous events starts and stops. Native hooks append their names to one
// shared trail and script handlers append to the script array `calls`, so a test delivers an event
// and compares the joined text. The fixture restarts the engine and empties both records before
// each test, then unregisters what its helpers added and delivers once more to stop the timing.
// Timing options must be set before a hook is added, because adding the hook is what starts the
// timing.
std::vector<std::string> Trail; // what native hooks did, in order

// The name is recorded before Then runs, so whatever Then triggers shows up later in the trail.
// Then can also be assigned after construction, which lets a callback refer to its own hook.
struct tHook : tNYXContinuousEventCallbackIntf
{
    std::string Name;
    std::function<void()> Then;
    explicit tHook(std::string name, std::function<void()> then = {}) : Name(std::move(name)), Then(std::move(then)) {}
    void OnContinuousCallback(vex_uint64) override
    {
        Trail.push_back(Name);
        if (Then)
            Then();
    }
};

struct tCompactHook : tNYXCompactEventCallbackIntf
{
    std::string Name;
    std::function<void()> Then;
    // Starts at -1 so that a hook that was not called differs from one called with level 0.
    vex_int Level = -1;
    explicit tCompactHook(std::string name, std::function<void()> then = {})
        : Name(std::move(name)), Then(std::move(then))
    {
    }
    void OnCompact(vex_int level) override
    {
        Level = level;
        Trail.push_back(Name);
        if (Then)
            Then();
    }
};

// Guards LogLines in the log callback and in both searches. SetUp clears the lines without it,
// which is possible because the callback is installed only afterwards.
std::mutex LogMutex;
std::vector<std::string> LogLines;
void CatchLog(const ttstr &line)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    LogLines.push_back(VEXToUtf8(line));
}
bool LoggedContaining(const std::string &part)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    for (const std::string &l : LogLines)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}
// Compares only the end of a line, so text in front of the message does not matter. The size check
// comes first because the subtraction would wrap around for a line shorter than the tail.
bool LoggedEnding(const std::string &tail)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    for (const std::string &l : LogLines)
        if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

class EventHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With these two values, adding a hook starts neither timing thread. Tests of the timing
        // override them before they add a hook.
        NYXSetCommandLine(u"-contfreq", u"0");
        NYXSetCommandLine(u"-waitvsync", u"no");
        NYXResetScriptErrorState();
        NYXRestartScriptEngine();
        Trail.clear();
        LogLines.clear();
        NYXSetOnLogCallback(CatchLog);
        // The array lives in the engine's global object, so it has to be created after the
        // restart.
        NYXExecuteScript(ttstr(u"global.calls = [];"), nullptr);
        // Counted after the engine start because other units hold compact hooks too; tests compare
        // against this base, not against zero.
        BaseCompactHooks = NYXGetCompactHookSlotCount();
    }
    void TearDown() override
    {
        // Hooks are locals of the test body and no longer exist here, so they must be unregistered
        // before the deliveries below, which would otherwise call them.
        for (tNYXContinuousEventCallbackIntf *h : Added)
            NYXRemoveContinuousEventHook(h);
        for (tNYXCompactEventCallbackIntf *h : AddedCompact)
            NYXRemoveCompactEventHook(h);
        // Script handlers are closures of the engine, so they are let go before it is shut down.
        NYXReleaseContinuousHandlers();
        NYXDeliverContinuousEvent(); // empties the slots, stops the timing
        NYXDeliverCompactEvent(0);
        NYXReleaseContinuousCallLimitThread();
        NYXReleaseVSyncTimingThread();
        NYXSetCommandLine(u"-contfreq", u"0");
        NYXSetCommandLine(u"-waitvsync", u"no");
        NYXSetOnLogCallback(nullptr);
        NYXClearEventQueues();
        NYXUninitScriptEngine();
        NYXResetScriptErrorState();
        NYXSetSystemEventDisabledState(false);
    }
    // The pointer is noted on each call, so a hook added twice is also removed twice in TearDown.
    // A hook the test already removed is passed to the removal again, which has to tolerate that.
    void Add(tNYXContinuousEventCallbackIntf *h)
    {
        Added.push_back(h);
        NYXAddContinuousEventHook(h);
    }
    void AddCompact(tNYXCompactEventCallbackIntf *h)
    {
        AddedCompact.push_back(h);
        NYXAddCompactEventHook(h);
    }
    static tVEXVariant Eval(const ttstr &text)
    {
        tVEXVariant result;
        NYXExecuteExpression(text, &result);
        return result;
    }
    static std::string Calls() { return VEXToUtf8(ttstr(Eval(u"calls.join(',')"))); }
    static std::string Joined()
    {
        std::string s;
        for (const std::string &t : Trail)
            s += (s.empty() ? "" : ",") + t;
        return s;
    }
    // A script function as a handler (its closure as the engine hands it out).
    static tVEXVariant Function(const ttstr &body) { return Eval(ttstr(u"function(tick) { ") + body + u" }"); }

    std::vector<tNYXContinuousEventCallbackIntf *> Added;
    std::vector<tNYXCompactEventCallbackIntf *> AddedCompact;
    vex_int BaseCompactHooks = 0;
};

// A removes itself and appends C while the slots are being walked. B must not be skipped by the
// removal, and C must still be reached: four calls in the first pass, then three slots left for B,
// B and C.
TEST_F(EventHooksTest, HooksRemovedOrAddedDuringADelivery)
{
    tHook c("C");
    tHook b("B");
    tHook a("A");
    a.Then = [&] {
        NYXRemoveContinuousEventHook(&a);
        Add(&c); // called in the same delivery
    };
    Add(&a);
    Add(&b);
    Add(&b); // twice: called twice
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Joined(), "A,B,B,C");
    EXPECT_EQ(NYXGetContinuousHookSlotCount(), 3); // A's slot is gone after the delivery
    Trail.clear();
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Joined(), "B,B,C");
}

// If the nested call ran the hooks, `inner` would call itself without end. It returns instead, and
// the outer delivery carries on to `after`.
TEST_F(EventHooksTest, ANestedDeliveryReturnsAtOnce)
{
    tHook inner("inner", [] { NYXDeliverContinuousEvent(); });
    tHook after("after");
    Add(&inner);
    Add(&after);
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Joined(), "inner,after");
}

TEST_F(EventHooksTest, WhileBreathingOnlyNativeHooksRun)
{
    // The application must be running for the breath below to dispatch the posted message.
    NYXInitApplication();
    tHook hook("native");
    Add(&hook);
    tVEXVariant script = Function(u"calls.add('script');");
    NYXAddContinuousHandler(script.AsObjectClosureNoAddRef());
    // a message dispatched inside the breath runs the delivery there
    tNYXMainThreadSink sink([](vex_uint32) { NYXDeliverContinuousEvent(); });
    // Only queues the message. The sink's handler runs when NYXBreathe dispatches it, which places
    // the delivery inside the breath.
    ASSERT_TRUE(sink.Post(1));
    NYXBreathe();
    EXPECT_EQ(Joined(), "native");
    EXPECT_EQ(Calls(), "");
    // The same delivery outside a breath reaches the script handler, which shows it was registered
    // all along and only held back.
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Joined(), "native,native");
    EXPECT_EQ(Calls(), "script");
    NYXUninitApplication();
}

TEST_F(EventHooksTest, AnExclusivePostEndsTheDelivery)
{
    tVEXVariant target = Eval(u"%[x: function() { global.calls.add('x'); }]");
    iVEXDispatch2 *obj = target.AsObjectNoAddRef();
    NYXDeliverAllEvents(); // a fresh main pass: nothing exclusive pending
    bool posted = false;
    // Posts only on its first call. Without the guard the last delivery would post again and stop
    // before `second` once more.
    tHook first("first", [&] {
        if (!posted)
            NYXPostEvent(obj, obj, ttstr(u"x"), 0, NYX_EPT_POST | NYX_EPT_EXCLUSIVE, 0, nullptr);
        posted = true;
    });
    tHook second("second");
    Add(&first);
    Add(&second);
    // The exclusive event is pending once `first` returns, so the loop stops there. `second` gets
    // its turn only after NYXDeliverAllEvents has delivered the event.
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Joined(), "first");
    NYXDeliverAllEvents();
    EXPECT_EQ(Calls(), "x");
    Trail.clear();
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Joined(), "first,second");
}

// Unlike native hooks, a script handler registered twice takes one slot, so four additions give
// three slots. When h2 throws, h3 is not reached in that pass; h2 then loses its slot and the next
// pass runs h1 and h3.
TEST_F(EventHooksTest, ScriptHandlersFailingOnesAreDroppedAndReported)
{
    tVEXVariant h1 = Function(u"calls.add('h1:' + typeof tick);");
    tVEXVariant h2 = Function(u"calls.add('h2'); throw new Exception('h2 broke');");
    tVEXVariant h3 = Function(u"calls.add('h3');");
    for (tVEXVariant *h : {&h1, &h1, &h2, &h3}) // h1 twice: registered once
        NYXAddContinuousHandler(h->AsObjectClosureNoAddRef());
    EXPECT_EQ(NYXGetContinuousHandlerSlotCount(), 3);
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Calls(), "h1:Integer,h2"); // the exception ends the whole delivery
    EXPECT_TRUE(LoggedContaining("h2 broke"));
    EXPECT_TRUE(LoggedEnding("continuous event"));
    // Makes sure events are enabled for the next delivery, whatever reporting the exception did to
    // this global state.
    NYXSetSystemEventDisabledState(false);
    NYXExecuteScript(ttstr(u"calls.clear();"), nullptr);
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Calls(), "h1:Integer,h3");
    EXPECT_EQ(NYXGetContinuousHandlerSlotCount(), 2);

    NYXRemoveContinuousHandler(h1.AsObjectClosureNoAddRef());
    NYXRemoveContinuousHandler(h1.AsObjectClosureNoAddRef()); // unknown now: ignored
    NYXExecuteScript(ttstr(u"calls.clear();"), nullptr);
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Calls(), "h3");
    EXPECT_EQ(NYXGetContinuousHandlerSlotCount(), 1);
}

TEST_F(EventHooksTest, AHandlerPostingAnExclusiveEventEndsTheDelivery)
{
    NYXExecuteScript(ttstr(u"global.a = new AsyncTrigger(function(ev) { calls.add('x'); }, ''); a.mode = 1;"
                           u"global.once = true;"),
                     nullptr);
    // Clears `once` before triggering, so only the first run posts. The log therefore grows from
    // h1 to h1,x and then to h1,x,h1,h2.
    tVEXVariant h1 = Function(u"calls.add('h1'); if (once) { once = false; a.trigger(); }");
    tVEXVariant h2 = Function(u"calls.add('h2');");
    NYXAddContinuousHandler(h1.AsObjectClosureNoAddRef());
    NYXAddContinuousHandler(h2.AsObjectClosureNoAddRef());
    NYXDeliverAllEvents(); // a fresh main pass: nothing exclusive pending
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Calls(), "h1");
    NYXDeliverAllEvents();
    EXPECT_EQ(Calls(), "h1,x");
    NYXDeliverContinuousEvent();
    EXPECT_EQ(Calls(), "h1,x,h1,h2");
}

TEST_F(EventHooksTest, CompactHooksReportAndGoOn)
{
    // Returns true, as a handler that took care of the exception would, and leaves a mark in
    // `calls` if it is asked at all.
    NYXExecuteScript(ttstr(u"global.System = %[exceptionHandler: function(e) { global.calls.add('handler'); return true; }];"),
                     nullptr);
    // The script exception leaves this hook as a C++ exception. The delivery has to catch it for
    // each hook so that `second` still runs, whereas a failing continuous handler ends its
    // delivery.
    tCompactHook first("first", [] { NYXExecuteScript(ttstr(u"throw new Exception('compact broke');"), nullptr); });
    tCompactHook second("second");
    AddCompact(&first);
    AddCompact(&second);
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_IDLE);
    EXPECT_EQ(Joined(), "first,second");
    EXPECT_EQ(second.Level, 5);
    EXPECT_TRUE(LoggedContaining("compact broke"));
    EXPECT_TRUE(LoggedEnding("Compact Event"));
    EXPECT_EQ(Calls(), ""); // the game's handler is not asked
    NYXRemoveCompactEventHook(&first);
    Trail.clear();
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_MAX);
    EXPECT_EQ(Joined(), "second");
    // Only `second` remains on top of the base count, because the slot of the removed hook has
    // gone with the delivery.
    EXPECT_EQ(NYXGetCompactHookSlotCount(), BaseCompactHooks + 1);
}

// Calls the listeners that real units registered, with no test hook among them. SetUp reset the
// error state, so the flag shows whether this run reported an error.
TEST_F(EventHooksTest, TheEngineAndStorageCachesListenToCompactEvents)
{
    // registered by the storage units at start-up and by the first engine start
    EXPECT_GE(BaseCompactHooks, 3);
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_MAX); // none of them fails
    EXPECT_FALSE(NYXGetScriptErrorReported());
}

TEST_F(EventHooksTest, CallLimitPeriodFromTheOption)
{
    // The interval is 65536000 divided by the frequency, rounded down: 60 gives 1092266 and
    // 65536000 gives 1. For 70000000 the quotient rounds to 0, which means no thread, as do zero
    // and negative frequencies.
    struct tCase
    {
        const char16_t *Freq;
        bool Thread;
        vex_uint64 Interval;
    } cases[] = {
        {u"60", true, 1092266}, {u"30", true, 2184533}, {u"65536000", true, 1},
        {u"70000000", false, 0}, {u"-5", false, 0},     {u"0", false, 0},
    };
    tHook hook("h");
    for (const tCase &c : cases)
    {
        // Drops the thread of the previous round, so that thread and interval come from this
        // round's option.
        NYXReleaseContinuousCallLimitThread();
        NYXSetCommandLine(u"-contfreq", c.Freq);
        Add(&hook);
        EXPECT_EQ(NYXHasContinuousCallLimitThread(), c.Thread) << VEXToUtf8(ttstr(c.Freq));
        EXPECT_EQ(NYXGetContinuousCallLimitInterval(), c.Interval) << VEXToUtf8(ttstr(c.Freq));
        EXPECT_EQ(NYXGetContinuousCallLimitEnabled(), c.Thread);
        NYXRemoveContinuousEventHook(&hook);
        NYXDeliverContinuousEvent(); // nothing left: the timing stops
        EXPECT_FALSE(NYXGetContinuousCallLimitEnabled());
    }
}

TEST_F(EventHooksTest, WithoutACallLimitTheControllerRunsInContinuousMode)
{
    // Continuous mode is a state of the main form, so one must exist before the hook is added.
    auto form = std::make_unique<TNYXMainForm>();
    NYXReleaseContinuousCallLimitThread();
    tHook hook("h");
    Add(&hook);
    EXPECT_TRUE(form->GetContinuousMode());
    EXPECT_FALSE(NYXHasContinuousCallLimitThread());
    NYXRemoveContinuousEventHook(&hook);
    NYXDeliverContinuousEvent(); // nothing left: continuous mode ends
    EXPECT_FALSE(form->GetContinuousMode());
    // Set while no hook is registered; the next Add reads it and starts the thread instead of
    // continuous mode.
    NYXSetCommandLine(u"-contfreq", u"60");
    Add(&hook);
    EXPECT_FALSE(form->GetContinuousMode()); // the call-limit thread paces instead
    EXPECT_TRUE(NYXGetContinuousCallLimitEnabled());
}

TEST_F(EventHooksTest, TheCallLimitThreadMarksHandlersDue)
{
    // Must outlive the thread that sends it wake-ups, hence the explicit release at the end of the
    // test.
    sinktest::tSinkCatcher sink;
    NYXSetCommandLine(u"-contfreq", u"1000");
    tHook hook("h");
    Add(&hook);
    // every wake-up follows a mark; wake-ups sent before the flag was cleared may still be waiting
    NYXContinuousEventDue = false;
    for (int i = 0; i < 5 && !NYXContinuousEventDue.load(); i++)
        ASSERT_TRUE(sink.DispatchNext());
    EXPECT_TRUE(NYXContinuousEventDue.load());
    NYXContinuousEventDue = false;
    NYXReleaseContinuousCallLimitThread(); // before the catcher goes
}

TEST_F(EventHooksTest, WaitVSyncWithoutABlankSourceFallsBackTo16)
{
    sinktest::tSinkCatcher sink;
    NYXSetCommandLine(u"-waitvsync", u"yes");
    NYXSetCommandLine(u"-contfreq", u"60");
    tHook hook("h");
    Add(&hook);
    EXPECT_TRUE(NYXHasVSyncTimingThread());
    EXPECT_FALSE(NYXHasContinuousCallLimitThread()); // no call limit with VSync
    EXPECT_EQ(NYXGetVSyncInterval(), 16u);
    EXPECT_TRUE(LoggedEnding("Rough VSync interval read from API : 0"));
    EXPECT_TRUE(LoggedEnding("Rough VSync interval still seems wrong, assuming default value (16)"));
    // The flag is cleared in each round, so every wake-up has to set it anew; a single early mark
    // would not pass.
    for (int i = 0; i < 3; i++)
    {
        NYXContinuousEventDue = false;
        ASSERT_TRUE(sink.DispatchNext()); // the handler lets the thread go on after each wake-up
        EXPECT_TRUE(NYXContinuousEventDue.load());
    }
    NYXSetCommandLine(u"-waitvsync", u"no");
    // Looks at the option again and, finding it off, drops the thread while the catcher still
    // exists.
    NYXEnsureVSyncTimingThread();
    EXPECT_FALSE(NYXHasVSyncTimingThread());
    NYXContinuousEventDue = false;
}

} // namespace
