// Timer and AsyncTrigger over a real engine and the real event queue. The test plays the main thread: it
// catches the timer thread's wake-ups, dispatches them and runs delivery cycles itself. Where the count
// of intervals matters, the clock is a counter the test sets, so nothing depends on real time.
#include "../utils/SinkTestSupport.h"
#include "NYXEventIntf.h"
#include "NYXOptions.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "NYXTickCount.h"
#include "NYXTimer.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Atomic because the test sets it while the timer thread may be reading it.
std::atomic<vex_uint32> FakeCounter{0};
vex_uint32 ReadFakeCounter()
{
    return FakeCounter.load();
}

std::string U8(const tVEXVariant &v)
{
    return VEXToUtf8(ttstr(v));
}

class TimerTest : public ::testing::Test
{
protected:
    // A fresh engine for each test, so globals and timers of an earlier one cannot affect it.
    void SetUp() override
    {
        NYXResetScriptErrorState();
        NYXRestartScriptEngine();
        // methods of a dictionary see its members first: globals are named as such
        Run(u"global.calls = []; global.src = null;"
            u"global.rec = %[action: function(ev) { global.calls.add(ev.type + ':' + (ev.target === global.src ? "
            u"'self' : 'other')); }, m: function(ev) { global.calls.add('m:' + ev.type); }];");
    }
    void TearDown() override
    {
        // The engine goes first: the timer thread can end only once no timer is left, and clearing
        // the queues afterwards also catches what the timers had still posted.
        NYXUninitScriptEngine(); // invalidates the timers: the thread ends with the last one
        NYXReleaseTimerThread();
        NYXClearEventQueues();
        NYXSetTickCounter(nullptr);
        NYXResetScriptErrorState();
        // Needed when a test stops between disabling the events and enabling them again.
        NYXSetSystemEventDisabledState(false);
    }
    static void Run(const ttstr &text) { NYXExecuteScript(text, nullptr); }
    static tVEXVariant Eval(const ttstr &text)
    {
        tVEXVariant result;
        NYXExecuteExpression(text, &result);
        return result;
    }
    static std::string Calls() { return U8(Eval(u"calls.join(',')")); }
    // The queued "onTimer" events of the global `name`.
    static vex_int Queued(const ttstr &name, const ttstr &event = u"onTimer")
    {
        // The variant holds the reference while the raw pointer below is in use.
        tVEXVariant obj = Eval(name);
        iVEXDispatch2 *o = obj.AsObjectNoAddRef();
        // The object is passed twice because a timer's events have the timer itself as both source
        // and target.
        return NYXCountEventsInQueue(o, o, event, 0);
    }
    static void UseFakeClock(vex_uint32 start)
    {
        // The value is set before the counter is installed, so the first reading already gives
        // `start`.
        FakeCounter = start;
        NYXSetTickCounter(ReadFakeCounter);
    }

    sinktest::tSinkCatcher Sink;
};

TEST(TimerCounting, StallsCountEveryDuePointUpToFortyThenOne)
{
    // Times are fixed-point numbers with 16 fraction bits, so one millisecond is 65536.
    constexpr vex_uint64 ms = 65536;
    struct tCase
    {
        vex_uint64 Interval, Next, Now;
        // Count is the raw number of due points, before the limit of 40. In the first row the
        // points from 1000 to 1500 in steps of 50 make 11, and the next one is 1000 + 11 * 50 =
        // 1550.
        vex_uint64 Count, NewNext;
    } cases[] = {
        {50 * ms, 1000 * ms, 1500 * ms, 11, 1550 * ms}, // 500 ms late: 11 due points, phase kept
        {10 * ms, 1000 * ms, 1500 * ms, 1, 1510 * ms},  // 51 due points: a stall, restarted from now
        {10 * ms, 1000 * ms, 1000 * ms, 0, 1000 * ms},  // due exactly now: next pass
        {10 * ms, 1000 * ms, 999 * ms, 0, 1000 * ms},
        {10 * ms, 1000 * ms, 1400 * ms, 41, 1410 * ms}, // 41 is still more than 40
        {10 * ms, 1000 * ms, 1399 * ms, 40, 1400 * ms},
        {0, 1000 * ms, 5000 * ms, 0, 1000 * ms}, // an interval of 0 is never due
    };
    for (const tCase &c : cases)
    {
        // Both input and output: the function moves it on to the next due time.
        vex_uint64 next = c.Next;
        vex_uint64 count = NYXCountTimerIntervals(next, c.Interval, c.Now);
        // More than 40 due points collapse into one, and the next due time is then counted from
        // now: 1500 + 10 = 1510, with the old phase given up.
        EXPECT_EQ(count, c.Count > 40 ? 1u : c.Count) << c.Interval / ms << " ms, now " << c.Now / ms;
        EXPECT_EQ(next, c.Count > 40 ? c.Now + c.Interval : c.NewNext) << c.Interval / ms;
    }
}

TEST(TimerCounting, IntervalsFromScriptValues)
{
    EXPECT_EQ(NYXTimerIntervalFromMilliseconds(1000), 65536000u);
    // Rounded to the nearest step: 16.666 * 65536 is about 1092222.98, which gives 1092223.
    EXPECT_EQ(NYXTimerIntervalFromMilliseconds(16.666), static_cast<vex_uint64>(std::trunc(16.666 * 65536 + 0.5)));
    EXPECT_EQ(NYXTimerIntervalFromMilliseconds(-5), 0u);
    // Negative values and NaN become 0, the interval that is never due.
    EXPECT_EQ(NYXTimerIntervalFromMilliseconds(std::numeric_limits<double>::quiet_NaN()), 0u);
    vex_uint64 huge = NYXTimerIntervalFromMilliseconds(1e300);
    EXPECT_GT(huge, 0u);
    // a due time from any plausible clock plus the interval, and a catch-up step, cannot wrap
    vex_uint64 now = vex_uint64(1) << 56;
    // The type is unsigned, so a sum that wrapped would come out smaller than its first term. 2^56
    // stands for 2^40 ms, nearly 35 years of running time.
    EXPECT_GT(now + huge, now);
    EXPECT_GT(now + 2 * huge, now + huge);
}

TEST_F(TimerTest, DeliveredEventCallsTheActionWithAnEventObject)
{
    Run(u"global.t = new Timer(rec); src = t; t.interval = 1; t.enabled = true;");
    // This test uses the real clock. Each round handles one wake-up of the timer thread, and the
    // ASSERT ends the test if none arrives.
    while (Queued(u"t") == 0)
        ASSERT_TRUE(Sink.DispatchNext());
    Run(u"t.enabled = false;");
    EXPECT_EQ(Queued(u"t"), 0); // disabling removes the queued events
    Run(u"t.enabled = true;");
    while (Queued(u"t") == 0)
        ASSERT_TRUE(Sink.DispatchNext());
    NYXDeliverAllEvents();
    // With an interval of 1 ms more than one event may have been delivered, so only the first 12
    // characters are compared.
    EXPECT_EQ(Calls().substr(0, 12), "onTimer:self");
    Run(u"t.enabled = false;");
}

TEST_F(TimerTest, ActionTargets)
{
    UseFakeClock(100000);
    Run(u"global.t1 = new Timer(rec); src = t1;"
        u"global.t2 = new Timer(rec, 'm');"
        u"global.t3 = new Timer(function(ev) { calls.add('f:' + ev.type); }, '');"
        u"t1.interval = 10; t2.interval = 10; t3.interval = 10;"
        u"t1.enabled = true; t2.enabled = true; t3.enabled = true;");
    // Enabled at 100000 with an interval of 10, the timers are due at 100010 and next at 100020.
    FakeCounter = 100015; // one due point each
    while (Queued(u"t1") + Queued(u"t2") + Queued(u"t3") < 3)
        ASSERT_TRUE(Sink.DispatchNext());
    NYXDeliverAllEvents();
    std::string calls = Calls();
    // Each call is searched for on its own, so the order among the three timers does not matter.
    EXPECT_NE(calls.find("onTimer:self"), std::string::npos) << calls;
    EXPECT_NE(calls.find("m:onTimer"), std::string::npos) << calls;
    EXPECT_NE(calls.find("f:onTimer"), std::string::npos) << calls;
}

TEST_F(TimerTest, AStallCountsDuePointsKeepingThePhaseOrOnceAfterForty)
{
    UseFakeClock(100000);
    Run(u"global.t50 = new Timer(rec); global.t10 = new Timer(rec);"
        u"t50.capacity = 0; t10.capacity = 0; t50.interval = 50; t10.interval = 10;"
        u"t50.enabled = true; t10.enabled = true;");
    // t50 has its due points from 100050 to 100550, 11 in all. t10 has 55, from 100010 on, which
    // is over 40 and so gives a single event.
    FakeCounter = 100050 + 500; // the thread could not run for 500 ms past t50's due time
    while (Queued(u"t50") < 11 || Queued(u"t10") < 1)
        ASSERT_TRUE(Sink.DispatchNext());
    // Handles the wake-ups still waiting, so that surplus events would show in the counts below.
    Sink.DispatchWaiting();
    EXPECT_EQ(Queued(u"t50"), 11);
    EXPECT_EQ(Queued(u"t10"), 1);
}

TEST_F(TimerTest, CapacityBoundsTheQueuedEvents)
{
    struct tCase
    {
        const char16_t *Capacity;
        // 20 points fall due in each case. Capacity 0 sets no limit, a positive one cuts the queue
        // to that number, and -1 lets nothing in.
        vex_int Expected;
    } cases[] = {{u"6", 6}, {u"0", 20}, {u"2", 2}, {u"-1", 0}};
    // Runs on across the cases, so the clock never goes back under a live timer thread.
    vex_uint32 clock = 100000;
    UseFakeClock(clock);
    for (const tCase &c : cases)
    {
        Run(ttstr(u"global.t = new Timer(rec); t.interval = 10; t.capacity = ") + c.Capacity + u"; t.enabled = true;");
        clock += 10 + 190; // 20 due points
        FakeCounter = clock;
        if (c.Expected)
        {
            while (Queued(u"t") < c.Expected)
                ASSERT_TRUE(Sink.DispatchNext());
        }
        else
        {
            // With nothing expected there is no count to wait for, so one wake-up is handled to
            // show that the timer did fall due.
            ASSERT_TRUE(Sink.DispatchNext());
        }
        Sink.DispatchWaiting();
        EXPECT_EQ(Queued(u"t"), c.Expected) << VEXToUtf8(ttstr(c.Capacity));
        // Otherwise the timer of this case would go on falling due beside the next one.
        Run(u"invalidate t;");
    }
}

TEST_F(TimerTest, LaxTimerKeepsOneEventQueued)
{
    // The option is read when the engine restart makes the class object, so it must be set before
    // and can be reset right after.
    NYXSetCommandLine(u"-laxtimer", u"yes");
    NYXRestartScriptEngine(); // the class object reads the option
    NYXSetCommandLine(u"-laxtimer", u"no");
    // The restart dropped the globals that SetUp had made.
    Run(u"global.calls = []; global.rec = %[action: function(ev) { global.calls.add(ev.type); }];");
    UseFakeClock(100000);
    Run(u"global.t = new Timer(rec); t.interval = 10; t.capacity = 0; t.enabled = true;");
    // 30 due points, below the limit of 40, so the single event comes from the option and not from
    // the stall rule. Capacity 0 would otherwise have let all 30 in.
    FakeCounter = 100300;
    while (Queued(u"t") < 1)
        ASSERT_TRUE(Sink.DispatchNext());
    Sink.DispatchWaiting();
    EXPECT_EQ(Queued(u"t"), 1);
    NYXRestartScriptEngine(); // back to a class object without the option
}

TEST_F(TimerTest, PropertiesAndConstructorErrors)
{
    Run(u"global.t = new Timer(rec);");
    EXPECT_EQ(Eval(u"t.interval").AsReal(), 1000.0);
    Run(u"t.interval = 16.666;");
    // The interval is kept in steps of 1/65536 ms, so it reads back only to within one step.
    EXPECT_NEAR(Eval(u"t.interval").AsReal(), 16.666, 1.0 / 65536);
    Run(u"t.interval = 1000;");
    EXPECT_EQ(Eval(u"t.interval").AsReal(), 1000.0);
    Run(u"t.interval = -3;");
    EXPECT_EQ(Eval(u"t.interval").AsReal(), 0.0);
    Run(u"t.mode = 255;");
    // 255 comes back as -1, as it does from a signed 8-bit value.
    EXPECT_EQ(Eval(u"t.mode").AsInteger(), -1);
    EXPECT_EQ(Eval(u"t.capacity").AsInteger(), 6);
    EXPECT_EQ(Eval(u"t.enabled").AsInteger(), 0);

    vex_int before = NYXGetTimerCount();
    try
    {
        Run(u"new Timer();");
        ADD_FAILURE() << "Timer() succeeded";
    }
    catch (const eVEX &e)
    {
        EXPECT_NE(VEXToUtf8(e.GetMessage()).find("引数の数が不正です"), std::string::npos) << VEXToUtf8(e.GetMessage());
    }
    // A constructor that fails must not leave its timer in the list the thread works through.
    EXPECT_EQ(NYXGetTimerCount(), before); // nothing registered
    EXPECT_THROW(Run(u"new Timer(5);"), eVEX);
    // a member on an object that is no timer
    EXPECT_THROW(Run(u"Timer.onTimer();"), eVEX);
}

TEST_F(TimerTest, ModeChoosesThePriorityClass)
{
    UseFakeClock(100000);
    // Created and enabled as low, top, mid, an order that differs from the expected one, so
    // delivery in creation order would fail the test.
    Run(u"global.low = new Timer(function(ev) { calls.add('low'); }, '');"
        u"global.top = new Timer(function(ev) { calls.add('top'); }, '');"
        u"global.mid = new Timer(function(ev) { calls.add('mid'); }, '');"
        u"low.mode = 2; top.mode = 1; mid.mode = 7;"
        u"low.interval = top.interval = mid.interval = 10;"
        u"low.enabled = top.enabled = mid.enabled = true;");
    // All three are due once before any delivery, so they wait in the queue together and only
    // their modes can order them.
    FakeCounter = 100015;
    while (Queued(u"low") + Queued(u"top") + Queued(u"mid") < 3)
        ASSERT_TRUE(Sink.DispatchNext());
    NYXDeliverAllEvents();
    EXPECT_EQ(Calls(), "top,mid,low");
}

TEST_F(TimerTest, TheLastTimerGoneEndsTheThreadAndANewOneStartsIt)
{
    Run(u"global.t = new Timer(rec);");
    // The thread starts with the construction of a timer; this one was never enabled.
    EXPECT_TRUE(NYXHasTimerThread());
    Run(u"invalidate t;");
    // Checked without waiting: the thread must have ended by the time the invalidation returns.
    EXPECT_FALSE(NYXHasTimerThread());
    Run(u"global.t = new Timer(rec);");
    EXPECT_TRUE(NYXHasTimerThread());
    EXPECT_EQ(NYXGetTimerCount(), 1);
}

// --- AsyncTrigger ------------------------------------------------------------------------------------

TEST_F(TimerTest, CachedTriggersCollapseUncachedOnesAllArrive)
{
    Run(u"global.n = 0; global.a = new AsyncTrigger(function(ev) { calls.add(ev.type + ++n); }, '');"
        u"a.trigger(); a.trigger(); a.trigger();");
    NYXDeliverAllEvents();
    // Three triggers, one event: while one is waiting, a cached trigger adds no other.
    EXPECT_EQ(Calls(), "onFire1");
    // The counter starts again at 0, so the numbers show how many events came from the uncached
    // trigger.
    Run(u"calls.clear(); n = 0; a.cached = false; a.trigger(); a.trigger(); a.trigger();");
    NYXDeliverAllEvents();
    EXPECT_EQ(Calls(), "onFire1,onFire2,onFire3");
}

TEST_F(TimerTest, TriggerTargetsAndSelf)
{
    Run(u"global.a = new AsyncTrigger(rec); src = a; global.b = new AsyncTrigger(rec, 'm');"
        u"a.trigger(); b.trigger();");
    NYXDeliverAllEvents();
    // `src` is the first trigger, so its event reports itself as the target. The second one goes
    // to the method `m`.
    EXPECT_EQ(Calls(), "onFire:self,m:onFire");
    EXPECT_THROW(Run(u"new AsyncTrigger();"), eVEX);
    EXPECT_THROW(Run(u"new AsyncTrigger(5);"), eVEX);
}

TEST_F(TimerTest, ChangingModeOrCachedDropsTheWaitingEvent)
{
    Run(u"global.a = new AsyncTrigger(rec);");
    // The rows share one trigger and build on each other: the mode starts at 0, the second row
    // sets it to 2, and the third sets the same value again and must keep the event. Reordering
    // them changes the expected counts.
    struct tCase
    {
        const char16_t *Change;
        vex_int Left;
    } cases[] = {
        {u"a.mode = 0;", 1},     {u"a.mode = 2;", 0},       {u"a.mode = 2;", 1}, // same value keeps it
        {u"a.cached = true;", 1}, {u"a.cached = false;", 0}, {u"a.cancel();", 0},
    };
    for (const tCase &c : cases)
    {
        Run(u"a.trigger();");
        Run(c.Change);
        EXPECT_EQ(Queued(u"a", u"onFire"), c.Left) << VEXToUtf8(ttstr(c.Change));
        // An event that a row keeps must not be counted in the next one.
        NYXClearEventQueues();
    }
    // `old` is a second name for the trigger, through which the queue can still be asked about it.
    Run(u"a.trigger(); global.old = a; invalidate a;");
    EXPECT_EQ(Queued(u"old", u"onFire"), 0); // invalidation removes it
    Run(u"global.a = new AsyncTrigger(rec); a.mode = 255;");
    EXPECT_EQ(Eval(u"a.mode").AsInteger(), -1);
}

TEST_F(TimerTest, TriggersWaitWhileEventsAreDisabled)
{
    Run(u"global.a = new AsyncTrigger(function(ev) { calls.add('fired'); }, '');");
    NYXSetSystemEventDisabledState(true);
    Run(u"a.trigger();");
    // The event must be queued although nothing is delivered now, so that it is not lost.
    EXPECT_EQ(Queued(u"a", u"onFire"), 1); // not discardable
    NYXSetSystemEventDisabledState(false); // runs a cycle at once
    // No delivery call is needed before this check, since enabling the events has already run the
    // cycle.
    EXPECT_EQ(Calls(), "fired");
}

} // namespace
