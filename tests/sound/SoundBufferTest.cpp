// The sound buffer base over a real engine: a test buffer that keeps its volume as given drives status,
// events and fades; the owner's handlers note what reaches them. Timer ticks are called directly.
#include "../base/EventTestSupport.h"
#include "NYXMainThreadSink.h"
#include "sound/NYXSoundBuffer.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace eventtest;

namespace {

// Keeps the volume exactly as set (no clamping) and counts the calls.
class tTestSoundBuffer : public tVEXNI_SoundBuffer
{
public:
    void SetVolume(vex_int volume) override
    {
        Volume = volume;
        // Lets a test tell a volume that was left alone from one that was set again to the same
        // value.
        SetCount++;
    }
    vex_int GetVolume() const override { return Volume; }
    vex_int Volume = 0;
    int SetCount = 0;
};

// The owners note events in the global log, so its text shows both what was delivered and in which
// order. Two owners are needed to check that one buffer's changes leave the other's events alone.
constexpr const char16_t *OwnerScript = uR"(
class Buf {
    function onStatusChanged(s) { global.note("status:" + s); }
    function onFadeCompleted() { global.note("fade"); }
    function onLabel(n) { global.note("label:" + n); }
}
var b1 = new Buf(), b2 = new Buf(), actor = new Rec("actor");
)";

// Turns down each wake-up message, so no tick reaches the buffers except those a test makes itself
// and the volumes stay predictable.
bool RefusePost(vex_uint32, vex_uint32) { return false; }

class SoundBufferTest : public EventFixture
{
protected:
    void SetUp() override
    {
        // The engine has to be up before the script can run, and the poster has to be in place
        // before a test makes its first buffer, because that buffer starts the timer.
        EventFixture::SetUp();
        NYXSetMainThreadSinkPoster(RefusePost); // the real timer's callbacks go nowhere
        Run(OwnerScript);
    }
    void TearDown() override
    {
        // The buffer list holds raw pointers, so a buffer must be invalidated, which unlists it,
        // before it is destroyed. Those a test has already invalidated have no owner left and are
        // skipped.
        for (auto &b : Buffers)
            if (b->GetOwnerNoAddRef())
                b->Invalidate();
        Buffers.clear();
        NYXSetMainThreadSinkPoster(nullptr);
        EventFixture::TearDown();
    }
    // A constructed buffer owned by the script object `owner`, with `actor` as action owner.
    tTestSoundBuffer &Make(const char16_t *owner = u"b1", vex_int volume = 0)
    {
        // Each buffer is allocated on its own, so the references handed out stay valid when the
        // vector grows.
        Buffers.push_back(std::make_unique<tTestSoundBuffer>());
        tTestSoundBuffer &b = *Buffers.back();
        tVEXVariant actor = Eval(u"actor");
        tVEXVariant *params[] = {&actor};
        EXPECT_EQ(b.Construct(1, params, Object(owner)), VEX_STATUS_OK);
        // Written to the field directly, so that SetCount doesn't count the starting volume.
        b.Volume = volume;
        return b;
    }
    int Queued(const char16_t *owner, const char16_t *name)
    {
        // Counts the events that have the owner as both source and target, which is how a buffer
        // posts its own.
        return NYXCountEventsInQueue(Object(owner), Object(owner), ttstr(name));
    }
    // Gives the text of the error Fade throws, or an empty string when it throws nothing.
    std::string FadeError(tTestSoundBuffer &b, vex_int to, vex_int time, vex_int delay)
    {
        try
        {
            b.Fade(to, time, delay);
        }
        catch (const eVEX &e)
        {
            return U8(e.GetMessage());
        }
        return "";
    }

    std::vector<std::unique_ptr<tTestSoundBuffer>> Buffers;
};

TEST_F(SoundBufferTest, StatusTexts)
{
    // 3 and 255 are outside the named statuses, and the lookup must still give a text for them.
    const std::pair<int, const char *> cases[] = {{0, "unload"}, {1, "stop"}, {2, "play"}, {3, "unknown"},
                                                  {255, "unknown"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(U8(NYXGetSoundStatusString(static_cast<tNYXSoundStatus>(value))), text);
}

// A fade from `from`: after each tick the volume is the next of `volumes`; "fade" is delivered at once
// (completedAtTick 0) or queued by tick completedAtTick.
struct tFadeCase
{
    const char *what;
    vex_int from, to, time, delay;
    std::vector<vex_int> volumes;
    // -1 means that the listed ticks end before the fade does, so it must still be running after
    // the last one.
    int completedAtTick;
};

// Gives `count` values starting at `first`; Steps(6000, 6000, 15) runs from 6000 to 90000.
std::vector<vex_int> Steps(vex_int first, vex_int step, int count)
{
    std::vector<vex_int> v;
    for (int i = 0; i < count; i++)
        v.push_back(first + step * i);
    return v;
}

// Appends the lists in argument order. The first is taken by value, so the caller's list isn't
// changed.
template <typename... T>
std::vector<vex_int> Join(std::vector<vex_int> a, T... rest)
{
    (a.insert(a.end(), rest.begin(), rest.end()), ...);
    return a;
}

TEST_F(SoundBufferTest, Fades)
{
    // A tick covers 60 units of time. From 0 to 100000 in 1000, one step is 100000 * 60 / 1000 =
    // 6000, and 1000 / 60 gives 16 ticks: 15 steps reach 90000 and the last sets the target
    // itself, which absorbs the rounding. A delay of 100 holds the volume for two ticks. Steps are
    // clamped to 0..100000, but the target isn't: from 50000 by -7000, ticks 8 and 9 give 0 and
    // tick 10 gives -20000. The widest spans don't fit in 32 bits, so the difference needs a wider
    // type.
    const tFadeCase cases[] = {
        {"full fade in", 0, 100000, 1000, 0, Join(Steps(6000, 6000, 15), std::vector<vex_int>{100000}), 16},
        {"shorter than a step", 0, 70000, 59, 0, {}, 0},
        {"short after a delay", 20000, 80000, 30, 100, {20000, 20000, 80000}, 3},
        {"first step after the delay", 0, 60000, 1000, 100, Join(std::vector<vex_int>{0, 0}, Steps(3600, 3600, 15)),
         -1},
        {"below zero clamps the steps, not the target", 50000, -20000, 600, 0,
         Join(Steps(43000, -7000, 7), std::vector<vex_int>{0, 0, -20000}), 10},
        {"wide target", 0, 2000000000, 1000, 0, Join(std::vector<vex_int>(15, 100000), std::vector<vex_int>{2000000000}),
         16},
        {"wide span", -2000000000, 2000000000, 120, 0, {0, 2000000000}, 2},
        {"widest span", INT_MIN, INT_MAX, 180, 0, {0, 100000, INT_MAX}, 3},
        {"one step", 1000, 5000, 60, 0, {5000}, 1},
    };
    for (const tFadeCase &c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearLog();
        tTestSoundBuffer &b = Make(u"b1", c.from);
        b.Fade(c.to, c.time, c.delay);
        // A fade shorter than one tick and without delay sets the target and calls the handler
        // inside Fade, so the log has its entry before any tick or delivery.
        if (c.completedAtTick == 0)
        {
            EXPECT_EQ(Log(), "fade");
            EXPECT_EQ(b.Volume, c.to);
            EXPECT_FALSE(b.GetInFading());
        }
        for (size_t i = 0; i < c.volumes.size(); i++)
        {
            SCOPED_TRACE(i + 1);
            NYXSoundBufferTimerTick();
            EXPECT_EQ(b.Volume, c.volumes[i]);
            // The second condition keeps the rows with -1 from counting as done at their first
            // tick.
            const bool done = int(i + 1) >= c.completedAtTick && c.completedAtTick > 0;
            EXPECT_EQ(Queued(u"b1", u"onFadeCompleted"), done ? 1 : 0);
            EXPECT_EQ(b.GetInFading(), !done);
        }
        // A completion noticed by a tick is only queued. Nothing delivers events in this loop, so
        // the owner must not have heard of it yet.
        EXPECT_EQ(Log(), c.completedAtTick == 0 ? "fade" : "");
        // Drops the queued completion and ends the ticking. The next row uses the same owner, and
        // its count of queued events has to start from zero.
        b.Invalidate();
    }
}

TEST_F(SoundBufferTest, QueuedCompletionReachesTheOwner)
{
    tTestSoundBuffer &b = Make(u"b1", 0);
    // A time of 60 is exactly one tick, so the single tick below completes the fade.
    b.Fade(100, 60, 0);
    NYXSoundBufferTimerTick();
    EXPECT_EQ(Log(), "");
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "fade");
}

TEST_F(SoundBufferTest, SecondFadeEndsTheFirstWhereItStands)
{
    tTestSoundBuffer &b = Make(u"b1", 0);
    b.Fade(100000, 1000, 0);
    for (int i = 0; i < 3; i++)
        NYXSoundBufferTimerTick();
    ASSERT_EQ(b.Volume, 18000);
    const int sets = b.SetCount;
    // The running fade is ended first: its completion is delivered at once, and the volume stays
    // at 18000 instead of jumping to the old target. The new fade starts from there, with steps of
    // -18000 * 60 / 600 = -1800, so the next tick gives 16200.
    b.Fade(0, 600, 0);
    EXPECT_EQ(Log(), "fade");
    EXPECT_EQ(b.Volume, 18000);
    EXPECT_EQ(b.SetCount, sets);
    NYXSoundBufferTimerTick();
    EXPECT_EQ(b.Volume, 16200);
}

TEST_F(SoundBufferTest, BadFadeParametersLeaveARunningFade)
{
    tTestSoundBuffer &b = Make(u"b1", 0);
    b.Fade(100000, 1000, 0);
    // The time must be above zero and the delay must not be negative. Both are checked before the
    // running fade is touched, which therefore goes on and makes its first step to 6000
    // afterwards.
    const std::pair<vex_int, vex_int> bad[] = {{0, 0}, {-1, 0}, {INT_MIN, 0}, {60, -1}, {1000, INT_MIN}};
    for (const auto &[time, delay] : bad)
        EXPECT_EQ(FadeError(b, 5, time, delay), "不正なパラメータです");
    EXPECT_TRUE(b.GetInFading());
    NYXSoundBufferTimerTick();
    EXPECT_EQ(b.Volume, 6000);
    EXPECT_EQ(Log(), "");
}

TEST_F(SoundBufferTest, StopFade)
{
    tTestSoundBuffer &b = Make(u"b1", 0);
    b.StopFade(false, true); // nothing running: nothing happens
    EXPECT_EQ(b.SetCount, 0);
    b.Fade(100000, 1000, 0);
    NYXSoundBufferTimerTick();
    // With false first, the completion is delivered within the call; with true second, the volume
    // jumps to the target of the fade.
    b.StopFade(false, true);
    EXPECT_EQ(b.Volume, 100000);
    EXPECT_EQ(Log(), "fade");
    b.Fade(0, 1000, 0);
    // No fade was running when this one started, so there was none to end and the log doesn't
    // grow.
    EXPECT_EQ(Log(), "fade");
    // The arguments are reversed: the completion is queued instead of delivered, and the volume
    // stays where it is, still 100000 because no tick has passed.
    b.StopFade(true, false);
    EXPECT_EQ(b.Volume, 100000);
    EXPECT_EQ(Queued(u"b1", u"onFadeCompleted"), 1);
}

TEST_F(SoundBufferTest, NothingIsPostedAfterInvalidation)
{
    tTestSoundBuffer &b = Make(u"b1", 0);
    b.Fade(100000, 1000, 0);
    b.SetStatusAsync(ssPlay);
    ASSERT_EQ(Queued(u"b1", u"onStatusChanged"), 1);
    // Takes back what is still queued for the owner and ends the fade, so the calls below neither
    // move the volume nor reach the script.
    b.Invalidate();
    EXPECT_EQ(Queued(u"b1", u"onStatusChanged"), 0);
    // Short enough to complete at once on a live buffer, where it would call the handler directly.
    b.Fade(0, 59, 0);
    b.StopFade(false, true);
    b.TimerBeatHandler();
    // Even a time of 0 raises no error here, so an invalidated buffer returns before its
    // parameters are checked.
    EXPECT_EQ(FadeError(b, 0, 0, 0), "");
    EXPECT_EQ(b.Volume, 0);
    // The status itself is still recorded after invalidation; only the events are left out.
    b.SetStatus(ssStop);
    b.SetStatusAsync(ssUnload);
    EXPECT_EQ(b.GetStatus(), ssUnload);
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "");
}

TEST_F(SoundBufferTest, StatusChanges)
{
    tTestSoundBuffer &b = Make(u"b1");
    EXPECT_EQ(b.GetStatus(), ssUnload);
    // Setting the status the buffer already has is no change, so no event follows.
    b.SetStatus(ssUnload);
    EXPECT_EQ(Log(), "");
    b.SetStatus(ssStop);
    b.SetStatus(ssPlay);
    EXPECT_EQ(Log(), "status:stop,status:play");
    // a change drops what is still queued for the buffer, labels included
    tVEXVariant label(ttstr(u"L1"));
    // One label is queued for each owner, so the next change can be seen to clear the queue of its
    // own buffer only.
    NYXPostEvent(Object(u"b1"), Object(u"b1"), ttstr(u"onLabel"), 0, NYX_EPT_POST, 1, &label);
    NYXPostEvent(Object(u"b2"), Object(u"b2"), ttstr(u"onLabel"), 0, NYX_EPT_POST, 1, &label);
    b.SetStatus(ssStop);
    EXPECT_EQ(Queued(u"b1", u"onLabel"), 0);
    EXPECT_EQ(Queued(u"b2", u"onLabel"), 1);
    // a change noticed outside a script call is queued and drops nothing
    NYXPostEvent(Object(u"b1"), Object(u"b1"), ttstr(u"onLabel"), 0, NYX_EPT_POST, 1, &label);
    // The buffer is already stopped, so this queues nothing; the change to play is the only status
    // event in the log below.
    b.SetStatusAsync(ssStop);
    b.SetStatusAsync(ssPlay);
    EXPECT_EQ(Queued(u"b1", u"onLabel"), 1);
    ClearLog();
    NYXDeliverAllEvents();
    // Delivery follows posting order: the label for b2, which survived the earlier change, then
    // the newer one for b1, then the status.
    EXPECT_EQ(Log(), "label:L1,label:L1,status:play");
}

TEST_F(SoundBufferTest, TimerExistsExactlyWhileBuffersDo)
{
    EXPECT_FALSE(NYXHasSoundBufferTimer());
    tTestSoundBuffer failed;
    // Construction without an action owner parameter fails before the buffer is listed, so this
    // local object needs no invalidation.
    EXPECT_EQ(failed.Construct(0, nullptr, Object(u"b1")), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_FALSE(NYXHasSoundBufferTimer());
    EXPECT_TRUE(NYXGetSoundBufferList().empty());
    tTestSoundBuffer &a = Make(u"b1");
    tTestSoundBuffer &c = Make(u"b2");
    EXPECT_TRUE(NYXHasSoundBufferTimer());
    // The list keeps the order of construction. The timer must outlast the removal of the first
    // buffer, end with the last one and start again for a later one.
    EXPECT_EQ(NYXGetSoundBufferList(), (std::vector<tVEXNI_SoundBuffer *>{&a, &c}));
    a.Invalidate();
    EXPECT_TRUE(NYXHasSoundBufferTimer());
    c.Invalidate();
    EXPECT_FALSE(NYXHasSoundBufferTimer());
    tTestSoundBuffer &d = Make(u"b1");
    EXPECT_TRUE(NYXHasSoundBufferTimer());
    EXPECT_EQ(NYXGetSoundBufferList(), (std::vector<tVEXNI_SoundBuffer *>{&d}));
}

TEST_F(SoundBufferTest, ActionOwnerMustBeAnObject)
{
    tTestSoundBuffer b;
    tVEXVariant number(vex_int64(5));
    tVEXVariant *params[] = {&number};
    // A number can't serve as action owner. The throw must come before the buffer is listed, since
    // a list entry would outlive this local object.
    EXPECT_THROW(b.Construct(1, params, Object(u"b1")), eVEX);
    EXPECT_FALSE(NYXHasSoundBufferTimer());
}

TEST_F(SoundBufferTest, TickStepsEveryBufferThenTheAfterStepHook)
{
    // Static, so that the hook can reach it without a capture; the pointer is set anew to the
    // local vector on each run.
    static std::vector<vex_int> *seen;
    std::vector<vex_int> order;
    seen = &order;
    tTestSoundBuffer &a = Make(u"b1", 0);
    tTestSoundBuffer &c = Make(u"b2", 100000);
    a.Fade(100000, 1000, 0);
    c.Fade(0, 1000, 0);
    NYXSetSoundBufferTimerAfterStep([] { seen->push_back(-1); });
    NYXSoundBufferTimerTick();
    // Taken out before `order` goes out of scope, because a later tick would otherwise write
    // through a dangling pointer.
    NYXSetSoundBufferTimerAfterStep(nullptr);
    EXPECT_EQ(a.Volume, 6000);
    EXPECT_EQ(c.Volume, 94000);
    // A single entry for two buffers shows that the hook runs once per tick, not once per buffer.
    EXPECT_EQ(order, std::vector<vex_int>{-1});
}

// The real timer wakes the main thread through a sink; a tick dispatched from there steps the fades.
std::mutex PostedLock;
std::condition_variable PostedSignal;
// Filled from the timer's side and read by the test, so it is touched only while PostedLock is
// held.
std::vector<std::pair<vex_uint32, vex_uint32>> Posted;

bool RecordPost(vex_uint32 sink, vex_uint32 message)
{
    std::lock_guard<std::mutex> lock(PostedLock);
    Posted.emplace_back(sink, message);
    PostedSignal.notify_all();
    // Reports the message as accepted; the test dispatches it later itself.
    return true;
}

TEST_F(SoundBufferTest, TheTimerWakesTheMainThread)
{
    {
        // Emptied before the recording poster is installed, so that the first entry belongs to
        // this test's timer.
        std::lock_guard<std::mutex> lock(PostedLock);
        Posted.clear();
    }
    NYXSetMainThreadSinkPoster(RecordPost);
    tTestSoundBuffer &b = Make(u"b1", 0);
    b.Fade(100000, 1000, 0);
    std::pair<vex_uint32, vex_uint32> post;
    {
        std::unique_lock<std::mutex> lock(PostedLock);
        // The predicate covers both a message that arrived before the wait began and a spurious
        // wake-up. The limit turns a timer that never fires into a failure instead of a hang.
        ASSERT_TRUE(PostedSignal.wait_for(lock, std::chrono::seconds(30), [] { return !Posted.empty(); }));
        post = Posted.front();
    }
    // Runs on the test's own thread, after the lock is released. The timer may have posted more
    // than once by now, but only one message is dispatched, so the fade makes exactly one step.
    NYXDispatchMainThreadSinkMessage(post.first, post.second);
    EXPECT_EQ(b.Volume, 6000);
    b.Invalidate();
    // Stops the recording before the same message is dispatched again with no buffer left.
    NYXSetMainThreadSinkPoster(RefusePost);
    // a tick still on its way after the last buffer went does nothing
    NYXDispatchMainThreadSinkMessage(post.first, post.second);
    EXPECT_EQ(b.Volume, 6000);
}

// --- Script-visible default event methods ----------------------------------------------------------

vex_int32 TestClassID = -1;

class tVEXNC_TestSoundBuffer : public tVEXNativeClass
{
public:
    tVEXNC_TestSoundBuffer() : tVEXNativeClass(ttstr(u"TestSoundBuffer"))
    {
        // Sets the class up under TestClassID. The registration below takes that variable as a
        // template argument, so its methods are bound to the variable and not to the -1 it starts
        // with.
        VEXNativeClassSetUp(this, u"TestSoundBuffer", TestClassID, Constructor);
        NYXRegisterSoundBufferEventMethods<TestClassID>(this, u"TestSoundBuffer", true);
    }
    tVEXNativeInstance *CreateNativeInstance() override { return new tTestSoundBuffer(); }
    static vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
    {
        // Hands the parameters on to the native instance, so the script's `new` passes the same
        // checks as a direct Construct.
        return VEXConstructNativeInstance(TestClassID, numparams, params, objthis);
    }
};

// The actor logs the event type with its status or name and flags a target other than sb. The 7 it
// returns lets a test see that the result gets back to the caller. The second buffer has no action
// owner.
constexpr const char16_t *ClassScript = uR"vex(
class Actor {
    function action(ev) {
        var s = ev.type;
        if (ev.status !== void) s += "=" + ev.status;
        if (ev.name !== void) s += "=" + ev.name;
        if (ev.target !== global.sb) s += "(wrong target)";
        global.note(s);
        return 7;
    }
}
var sb = new TestSoundBuffer(new Actor());
var silent = new TestSoundBuffer(null);
)vex";

class SoundBufferClassTest : public SoundBufferTest
{
protected:
    void SetUp() override
    {
        SoundBufferTest::SetUp();
        tVEXNativeClass *cls = new tVEXNC_TestSoundBuffer();
        tVEXVariant value(cls, nullptr);
        // The variant keeps the class alive from here, so the reference held since creation is
        // given up.
        cls->Release();
        iVEXDispatch2 *global = NYXGetScriptDispatch();
        global->SetMember(VEX_FLAG_CREATE_MEMBER, u"TestSoundBuffer", nullptr, &value, global);
        global->Release();
        // Must come after the class is registered, because the script creates its buffers as it
        // runs.
        Run(ClassScript);
    }
    void TearDown() override
    {
        // unlist the script's buffers while SDL still runs their timer
        Run(u"if (isvalid sb) invalidate sb; invalidate silent;");
        // The base only invalidates the buffers it made itself; those created by the script aren't
        // in its list.
        SoundBufferTest::TearDown();
    }
    tTestSoundBuffer &Instance(const char16_t *name)
    {
        auto *ni = VEXGetNativeInstanceOf<tTestSoundBuffer>(Object(name), TestClassID);
        EXPECT_NE(ni, nullptr);
        return *ni;
    }
};

TEST_F(SoundBufferClassTest, EventMethodsCallTheActionOwner)
{
    // Parameters beyond those the event takes are ignored: neither 'extra' nor the 1 and 2 show up
    // in the log.
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"sb.onStatusChanged('play')", "onStatusChanged=play"},
        {u"sb.onStatusChanged('stop', 'extra')", "onStatusChanged=stop"},
        {u"sb.onFadeCompleted()", "onFadeCompleted"},
        {u"sb.onFadeCompleted(1, 2)", "onFadeCompleted"},
        {u"sb.onLabel('intro')", "onLabel=intro"},
    };
    for (const auto &[call, logged] : cases)
    {
        ClearLog();
        EXPECT_EQ(Eval(call).AsInteger(), 7);
        EXPECT_EQ(Log(), logged);
    }
}

TEST_F(SoundBufferClassTest, EventMethodsWithoutParametersOrActionOwner)
{
    EXPECT_ANY_THROW(Run(u"sb.onStatusChanged();"));
    EXPECT_ANY_THROW(Run(u"sb.onLabel();"));
    // Without an action owner the method returns void before it looks at its parameters, so the
    // call that throws for sb passes here.
    EXPECT_EQ(Eval(u"silent.onStatusChanged()").Type(), VEX_TYPE_VOID);
    EXPECT_EQ(Eval(u"silent.onLabel('x')").Type(), VEX_TYPE_VOID);
    try
    {
        // Binds the native method to an object that has no sound buffer behind it; the call must
        // fail with the wrong-context error before anything is logged.
        Run(u"var r = new Rec('r'); var f = (sb.onLabel incontextof r); f('x');");
        ADD_FAILURE() << "no error";
    }
    catch (const eVEX &e)
    {
        EXPECT_EQ(U8(e.GetMessage()), "実行コンテキストが違います");
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(SoundBufferClassTest, NativeChangesReachTheActionOwner)
{
    tTestSoundBuffer &b = Instance(u"sb");
    b.SetStatus(ssStop);
    EXPECT_EQ(Log(), "onStatusChanged=stop");
    // 120 is two ticks, so the second tick queues the completion.
    b.Fade(100000, 120, 0);
    NYXSoundBufferTimerTick();
    NYXSoundBufferTimerTick();
    // The queued form leaves the fade's completion in the queue, and both are delivered in posting
    // order. SetStatus would have dropped it.
    b.SetStatusAsync(ssPlay);
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "onStatusChanged=stop,onFadeCompleted,onStatusChanged=play");
    Run(u"invalidate sb;");
    EXPECT_EQ(NYXGetSoundBufferList().size(), 1u); // "silent" is still listed
    Run(u"invalidate silent;");
    EXPECT_FALSE(NYXHasSoundBufferTimer());
}

} // namespace
