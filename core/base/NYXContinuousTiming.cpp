/*
 * Decides when continuous handlers are marked due and runs the timing threads for it. Applying the
 * options picks one of three drivers: the controller's continuous mode, a thread with a fixed
 * period, or a thread that follows the vertical blank. The period thread sets
 * NYXContinuousEventDue itself, while the blank thread posts a message and leaves the flag to the
 * main thread. Option values are cached and read again when the command-line generation changes.
 * Each thread guards its changing timing fields with its own Lock, and destroying the thread
 * object ends the thread.
 */
#include "NYXContinuousTiming.h"

#include "NYXAtExit.h"
#include "NYXBaseVisualHooks.h"
#include "NYXController.h"
#include "NYXEventIntf.h"
#include "NYXLog.h"
#include "NYXMainThreadSink.h"
#include "NYXOptions.h"
#include "NYXThread.h"
#include "NYXTickCount.h"
#include "VEXVariant.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

// The message by which both timing threads wake the main thread.
constexpr vex_uint32 TimingWakeUpMessage = 0x8002;
// The largest "-contfreq" that still gives a period of at least 1/65536 ms.
constexpr vex_int32 MaxContFreq = 65536000;

// The options are read again only when the command-line generation differs from the one stored
// with them, so frequent calls stay cheap.
vex_int32 ContFreq = 0;
vex_int ContFreqGeneration = 0;
vex_int WaitVSyncGeneration = 0;
bool WaitVSync = false;

// The 32-bit millisecond counter the VSync timing works with.
vex_uint32 Counter32()
{
    // Wraps after about 49.7 days, so the callers compare ticks by difference: from 0xFFFFFFFE to
    // 3 is 5 ms in unsigned arithmetic.
    return static_cast<vex_uint32>(NYXGetTickCount());
}

// Whole milliseconds from a span in 1/65536 ms, rounded up.
vex_uint64 CeilMilliseconds(vex_uint64 span)
{
    // Rounding up keeps the thread from waking before the period ends: 1092266 is 16 ms and a rest
    // of 43690, which gives 17.
    return span / 65536 + (span % 65536 ? 1 : 0);
}

// Marks continuous handlers due f times a second and wakes the main loop; the loop's idle processing
// then runs the delivery cycle.
class tNYXContinuousHandlerCallLimitThread : public tNYXThread
{
public:
    tNYXContinuousHandlerCallLimitThread() : tNYXThread(true), UtilWindow([](vex_uint32) {}) { Resume(); }
    ~tNYXContinuousHandlerCallLimitThread() override { TerminateAndWait(WakeEvent); }

    void SetEnabled(bool on)
    {
        tNYXCriticalSectionHolder holder(Lock);
        Enabled = on;
        if (on)
        {
            vex_uint64 now = NYXGetTickCount() * 65536;
            NextTick = ((now + 1) / Interval) * Interval; // due at once unless now + 1 is a period boundary
            WakeEvent.Set();
        }
    }
    void SetInterval(vex_uint64 interval)
    {
        tNYXCriticalSectionHolder holder(Lock);
        // Execute and SetEnabled divide by the interval, so zero becomes 1.
        Interval = interval ? interval : 1;
    }
    vex_uint64 GetInterval()
    {
        tNYXCriticalSectionHolder holder(Lock);
        return Interval;
    }
    bool GetEnabled()
    {
        tNYXCriticalSectionHolder holder(Lock);
        return Enabled;
    }

protected:
    void Execute() override
    {
        while (!GetTerminated())
        {
            vex_uint64 now = NYXGetTickCount() * 65536;
            vex_uint32 wait;
            {
                tNYXCriticalSectionHolder holder(Lock);
                if (!Enabled)
                {
                    wait = 10000;
                }
                else
                {
                    // With a period of 10 ms, a tick due at 100 and a clock at 125, the step is
                    // (25 / 10 + 1) * 10 = 30, so the next tick is 130 and the wait 5 ms. NextTick
                    // thus ends above now, and the subtraction below cannot go negative.
                    if (NextTick <= now)
                    {
                        NYXContinuousEventDue = true;
                        UtilWindow.Post(TimingWakeUpMessage);
                        // missed periods are skipped, not made up
                        NextTick += ((now - NextTick) / Interval + 1) * Interval;
                    }
                    wait = static_cast<vex_uint32>(CeilMilliseconds(NextTick - now));
                }
            }
            if (wait == 0)
                wait = 1;
            WakeEvent.WaitFor(static_cast<vex_int>(wait > 0x7FFFFFFF ? 0x7FFFFFFF : wait));
        }
    }

private:
    vex_uint64 NextTick = 0;
    vex_uint64 Interval = 1092266; // 60 Hz
    tNYXThreadEvent WakeEvent;
    tNYXCriticalSection Lock;
    bool Enabled = false;
    tNYXMainThreadSink UtilWindow;
};

// Wakes the main thread shortly before each vertical blank; the main thread's handler waits for the
// blank, shows the windows and marks continuous handlers due, then lets the thread go on.
class tNYXVSyncTimingThread : public tNYXThread
{
public:
    tNYXVSyncTimingThread()
        : tNYXThread(true), UtilWindow([this](vex_uint32 message) {
              if (message == TimingWakeUpMessage)
                  OnWakeUp();
          })
    {
        // VSyncInterval is written only here, before the thread starts, so it can be read later
        // without the lock.
        MeasureInterval();
        LastVBlankTick = Counter32(); // the first wait is measured from now
        Resume();
    }
    ~tNYXVSyncTimingThread() override { TerminateAndWait(WakeEvent); }

    vex_uint32 GetVSyncInterval() const { return VSyncInterval; }

protected:
    void Execute() override
    {
        while (!GetTerminated())
        {
            vex_uint32 sleeptime, last;
            {
                tNYXCriticalSectionHolder holder(Lock);
                sleeptime = SleepTime;
                last = LastVBlankTick;
            }
            vex_uint32 now = Counter32();
            vex_uint32 elapsed = now - last;
            // SleepTime counts from the last blank: with 12 ms to sleep and 4 gone, 8 remain. When
            // the time has already passed, a fixed 5 ms keeps the loop from spinning.
            vex_uint32 sleep = sleeptime > elapsed ? sleeptime - elapsed : 5;
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
            if (GetTerminated())
                break;
            // One wake-up is handled at a time: OnWakeUp sets the event after it has updated
            // LastVBlankTick and SleepTime, so the next sleep uses the new values.
            if (UtilWindow.Post(TimingWakeUpMessage))
                WakeEvent.WaitFor(0x7FFFFFFF); // until the main thread has handled it
            else
                WakeEvent.WaitFor(static_cast<vex_int>(VSyncInterval)); // the loop refused it: try again later
        }
    }

private:
    void MeasureInterval()
    {
        NYXBaseVisualHooks.EnsureDirectDrawObject();
        tNYXVerticalBlankSource *dd = NYXBaseVisualHooks.GetDirectDrawObjectNoAddRef();
        vex_uint32 interval = 10000;
        if (dd)
        {
            interval = MeasureWithBlankSource(dd);
            NYXAddLog(ttstr(u"Rough VSync interval measured by GetVerticalBlankStatus() : ") +
                      ttstr(static_cast<vex_int>(interval)));
        }
        // Accepts 6 to 66 ms, about 15 to 166 Hz. A display rate of 60 gives 1000 / 60 = 16 and
        // passes; a rate of 0, or of 240, which gives 4, ends at the default of 16.
        auto wrong = [](vex_uint32 i) { return i < 6 || i > 66; };
        if (!dd || wrong(interval))
        {
            vex_int rate = NYXGetDisplayRefreshRate();
            interval = rate > 0 ? static_cast<vex_uint32>(1000 / rate) : 0;
            NYXAddLog(ttstr(u"Rough VSync interval read from API : ") + ttstr(static_cast<vex_int>(interval)));
        }
        if (wrong(interval))
        {
            NYXAddLog(ttstr(u"Rough VSync interval still seems wrong, assuming default value (16)"));
            interval = 16;
        }
        VSyncInterval = interval;
    }

    static vex_uint32 MeasureWithBlankSource(tNYXVerticalBlankSource *dd)
    {
        // Stays 10000, which the caller rejects, when the loop makes fewer than four rounds.
        vex_uint32 interval = 10000;
        dd->WaitForVerticalBlankBegin();
        vex_uint32 start = Counter32();
        auto over = [start] { return Counter32() - start >= 250; };
        vex_uint32 previous = 0;
        int seen = 0;
        while (!over())
        {
            while (dd->IsInVerticalBlank() && !over())
                ;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            while (!dd->IsInVerticalBlank() && !over())
                ;
            vex_uint32 t = Counter32();
            if (++seen > 3 && t - previous < interval)
                interval = t - previous;
            previous = t;
        }
        return interval;
    }

    // The handler of the wake-up, on the main thread.
    void OnWakeUp()
    {
        tNYXVerticalBlankSource *dd = NYXBaseVisualHooks.GetDirectDrawObjectNoAddRef();
        bool inblank = dd && dd->IsInVerticalBlank();
        vex_uint32 now = Counter32();
        bool timedout = true;
        if (!inblank && dd)
        {
            // Bounds the busy wait on the main thread: with now at 1000 the limit is 1001 and
            // passed() turns true at 1002. The signed difference keeps the test right when the
            // counter wraps.
            vex_uint32 limit = now + 1;
            auto passed = [limit] { return static_cast<vex_int32>(Counter32() - limit) > 0; };
            while (dd->IsInVerticalBlank() && !passed())
                ;
            while (!dd->IsInVerticalBlank() && !passed())
                ;
            timedout = passed();
        }
        else if (dd)
        {
            timedout = false;
        }
        {
            tNYXCriticalSectionHolder holder(Lock);
            if (!timedout)
            {
                LastVBlankTick = now;
            }
            else
            {
                LastVBlankTick += VSyncInterval; // the blank projected from the last one
                // With the last tick at 1000, an interval of 16 and SleepTime 1, a clock of 1030
                // keeps the projected 1016, while a clock of 1010 lies before 1017 and is taken
                // itself. This keeps LastVBlankTick from lying ahead of the clock, where the
                // unsigned elapsed time in Execute would wrap to a huge value.
                if (static_cast<vex_int32>(now - (LastVBlankTick + SleepTime)) <= 0)
                    LastVBlankTick = now;
            }
        }
        NYXBaseVisualHooks.ShowAllWindowDrawDevices();
        {
            tNYXCriticalSectionHolder holder(Lock);
            // Moves the wake-up by 1 ms a frame towards the start of the blank: SleepTime grows
            // from 1 up to VSyncInterval while wake-ups come early, and is shortened only while
            // above 8.
            if (inblank)
            {
                if (SleepTime > 8)
                    SleepTime--; // woken late: the blank had begun
            }
            else if (SleepTime < VSyncInterval)
            {
                SleepTime++; // woken early: had to wait for the blank
            }
        }
        WakeEvent.Set();
        NYXContinuousEventDue = true;
    }

    vex_uint32 SleepTime = 1;
    tNYXThreadEvent WakeEvent;
    tNYXCriticalSection Lock;
    vex_uint32 VSyncInterval = 16;
    vex_uint32 LastVBlankTick = 0;
    tNYXMainThreadSink UtilWindow;
};

std::unique_ptr<tNYXContinuousHandlerCallLimitThread> CallLimitThread;
std::unique_ptr<tNYXVSyncTimingThread> VSyncThread;

// Before the priority-100 step that stops the tick watch, whose clock these threads read.
const bool ReleaseAtExitRegistered = (NYXAddAtExitHandler(99, NYXReleaseContinuousCallLimitThread),
                                      NYXAddAtExitHandler(99, NYXReleaseVSyncTimingThread), true);

} // namespace

void NYXApplyContinuousCallLimit()
{
    vex_int generation = NYXGetCommandLineArgumentGeneration();
    if (generation != ContFreqGeneration)
    {
        ContFreqGeneration = generation;
        tVEXVariant value;
        if (NYXGetCommandLine(u"-contfreq", &value))
        {
            vex_int64 freq = value.AsInteger();
            // out of range counts as "no limit": no period could be formed from it
            ContFreq = freq < 0 || freq > MaxContFreq ? 0 : static_cast<vex_int32>(freq);
        }
    }
    if (!NYXGetWaitVSyncOption())
    {
        if (ContFreq == 0)
            NYXGetController().BeginContinuousEvent();
        else
        {
            if (!CallLimitThread)
                CallLimitThread = std::make_unique<tNYXContinuousHandlerCallLimitThread>();
            // For 60 this is 65536000 / 60 = 1092266, about 16.67 ms. The interval goes in first
            // because SetEnabled works out the first tick from it.
            CallLimitThread->SetInterval(static_cast<vex_uint64>(MaxContFreq / ContFreq));
            CallLimitThread->SetEnabled(true);
        }
    }
    // Called with the option off too, to release a VSync thread left from before.
    NYXEnsureVSyncTimingThread();
}

void NYXStopContinuousCallLimit()
{
    if (CallLimitThread)
        CallLimitThread->SetEnabled(false);
    NYXGetController().EndContinuousEvent();
}

bool NYXGetWaitVSyncOption()
{
    vex_int generation = NYXGetCommandLineArgumentGeneration();
    if (generation != WaitVSyncGeneration)
    {
        WaitVSyncGeneration = generation;
        // Reset first, so that an option that is gone or no longer "yes" turns the waiting off.
        WaitVSync = false;
        tVEXVariant value;
        if (NYXGetCommandLine(u"-waitvsync", &value) && ttstr(value) == u"yes")
        {
            WaitVSync = true;
            NYXBaseVisualHooks.EnsureDirectDrawObject();
        }
    }
    return WaitVSync;
}

void NYXEnsureVSyncTimingThread()
{
    if (!NYXGetWaitVSyncOption())
        NYXReleaseVSyncTimingThread();
    else if (!VSyncThread)
        VSyncThread = std::make_unique<tNYXVSyncTimingThread>();
}

void NYXReleaseVSyncTimingThread()
{
    VSyncThread.reset();
}

void NYXReleaseContinuousCallLimitThread()
{
    CallLimitThread.reset();
}

bool NYXHasContinuousCallLimitThread()
{
    return CallLimitThread != nullptr;
}

bool NYXGetContinuousCallLimitEnabled()
{
    return CallLimitThread && CallLimitThread->GetEnabled();
}

vex_uint64 NYXGetContinuousCallLimitInterval()
{
    return CallLimitThread ? CallLimitThread->GetInterval() : 0;
}

bool NYXHasVSyncTimingThread()
{
    return VSyncThread != nullptr;
}

vex_uint32 NYXGetVSyncInterval()
{
    return VSyncThread ? VSyncThread->GetVSyncInterval() : 0;
}
