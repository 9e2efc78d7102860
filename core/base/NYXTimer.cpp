/*
 * Turns elapsed time into script events in three steps. A worker thread, started with the first
 * timer, adds up the passed intervals of the enabled timers and posts one wake-up message. The
 * main thread answers it by turning those counts into queued events, as far as each timer's
 * capacity allows, and a delivered event then runs the timer's action. Setters and worker share
 * the timer fields under one lock, and a setter that moves a due time wakes the worker afterwards
 * so that it recomputes its sleep. Invalidation takes a timer off the worker's lists before
 * cancelling its queued events, and stops the thread when no timer is left.
 */
#include "NYXTimer.h"

#include "NYXAtExit.h"
#include "NYXEventAction.h"
#include "NYXEventIntf.h"
#include "NYXMainThreadSink.h"
#include "NYXOptions.h"
#include "NYXThread.h"
#include "NYXTickCount.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The timer thread's wake-up of the main thread.
constexpr vex_uint32 TimerMessage = 0x401;
// More due points than this at once are a stall: they count as one.
constexpr vex_uint64 MaxCatchUp = 40;
// How long one timer message may post before the main loop gets its turn again.
constexpr auto PostingTime = std::chrono::milliseconds(50);
// The largest interval kept (about 2^46 ms): now + interval and the catch-up sums stay far from 2^64.
constexpr vex_uint64 MaxInterval = vex_uint64(1) << 62;

// Overwritten whenever a Timer class object is created. The thread reads it once, for its
// priority, while Fire reads it on each call.
bool LaxTimer = false;
const ttstr &OnTimerName()
{
    static const ttstr name(u"onTimer");
    return name;
}

vex_uint64 NowFine()
{
    // The tick count has whole milliseconds, so the low 16 bits are zero here; only intervals and
    // due times carry fractions.
    return NYXGetTickCount() * 65536;
}

class tNYXTimerThread;
std::unique_ptr<tNYXTimerThread> TimerThread;

} // namespace

// The native side of one Timer object. Interval, NextTick, PendingCount and Enabled are guarded by the
// timer thread's lock while the thread exists.
class tVEXNI_Timer : public tVEXNativeInstance
{
public:
    ~tVEXNI_Timer() override;
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;

    // Posts up to k "onTimer" events, as far as the capacity leaves room (main thread).
    void Fire(vex_uint32 k);
    void CancelQueued() { NYXCancelEvents(Owner, Owner, OnTimerName(), 0); }

    // Held without adding a reference. Set by Construct and cleared by Invalidate, after which
    // Fire does nothing.
    iVEXDispatch2 *Owner = nullptr;
    tNYXEventAction Action;
    vex_uint16 Counter = 0;
    // The most "onTimer" events that may wait in the queue. 0 means 65535, a negative value leaves
    // no room so nothing is posted, and lax mode uses 1 whatever is set here.
    vex_int32 Capacity = 6;
    tNYXEventMode Mode;

    vex_uint64 Interval = 1000 * vex_uint64(65536); // one second until a script sets it
    vex_uint64 NextTick = 0;
    vex_uint32 PendingCount = 0;
    bool Enabled = false;
};

namespace {

class tNYXTimerThread : public tNYXThread
{
public:
    tNYXTimerThread()
        : tNYXThread(true), UtilWindow([this](vex_uint32 message) {
              if (message == TimerMessage && !GetTerminated())
                  PostPendingEvents();
          })
    {
        SetPriority(LaxTimer ? 3 : 5);
        // Last, because Execute uses the lists, the lock and the sink, which must all be built
        // before the thread runs.
        Resume();
    }
    // Waits here, in the derived destructor, since the members that Execute works on are destroyed
    // right after this body.
    ~tNYXTimerThread() override { TerminateAndWait(WakeEvent); }

    void AddTimer(tVEXNI_Timer *timer)
    {
        tNYXCriticalSectionHolder holder(TimerLock);
        // Adding a timer twice keeps one entry. No wake-up is needed: a new timer is disabled, and
        // enabling it wakes the thread.
        if (std::find(Timers.begin(), Timers.end(), timer) == Timers.end())
            Timers.push_back(timer);
    }
    // Answers whether no timer is left.
    bool RemoveTimer(tVEXNI_Timer *timer)
    {
        // Both lists must drop the pointer under the lock, or a later pass or message would reach
        // a deleted timer. A second call for the same timer, as from the destructor after
        // Invalidate, finds nothing to erase.
        tNYXCriticalSectionHolder holder(TimerLock);
        Timers.erase(std::remove(Timers.begin(), Timers.end(), timer), Timers.end());
        PendingTimers.erase(std::remove(PendingTimers.begin(), PendingTimers.end(), timer), PendingTimers.end());
        timer->PendingCount = 0;
        return Timers.empty();
    }
    tNYXCriticalSection &GetLock() { return TimerLock; }
    void Wake() { WakeEvent.Set(); }
    vex_int GetTimerCount()
    {
        tNYXCriticalSectionHolder holder(TimerLock);
        return static_cast<vex_int>(Timers.size());
    }

protected:
    void Execute() override
    {
        while (!GetTerminated())
        {
            // One reading serves the whole pass, so the timers are all measured against the same
            // moment.
            vex_uint64 now = NowFine();
            vex_uint64 wait = 0;
            bool infinite;
            {
                tNYXCriticalSectionHolder holder(TimerLock);
                bool fired = false;
                bool anystep = false;
                vex_uint64 step = 0;
                for (tVEXNI_Timer *timer : Timers)
                {
                    if (!timer->Enabled || timer->Interval == 0)
                        continue;
                    vex_uint64 n = NYXCountTimerIntervals(timer->NextTick, timer->Interval, now);
                    if (n)
                    {
                        // A nonzero count means the timer is already listed. Disabling zeroes the
                        // count but leaves the entry, so a timer can get listed twice; the later
                        // entry then finds a count of 0 and is skipped.
                        if (timer->PendingCount == 0)
                            PendingTimers.push_back(timer);
                        vex_uint64 sum = timer->PendingCount + n;
                        timer->PendingCount = static_cast<vex_uint32>(std::min<vex_uint64>(sum, 0xFFFFFFFF));
                        fired = true;
                    }
                    // Cannot wrap: the count above has left NextTick at or after now.
                    vex_uint64 left = timer->NextTick - now;
                    if (!anystep || left < step)
                        step = left;
                    anystep = true;
                }
                infinite = !anystep || Timers.empty();
                // The cap keeps the wait near 32.8 seconds at most. A timer due later just costs
                // an extra pass that finds nothing and sleeps again.
                if (!infinite)
                    wait = step < (vex_uint64(1) << 31) ? step : 0x7FFFFFFF;
                // The flag stands for a message still on its way. Until the main thread has
                // handled it, further due points only raise the counts instead of flooding it with
                // messages.
                if (fired && !PendingEventsAvailable)
                {
                    PendingEventsAvailable = true;
                    if (!UtilWindow.Post(TimerMessage))
                        PendingEventsAvailable = false; // refused: the next pass tries again
                }
            }
            if (infinite)
            {
                WakeEvent.WaitFor(0);
            }
            else
            {
                // Rounded up, since waking early would find the timer not yet due. An interval of
                // 1000/60 ms is 1092267 units, that is 16 ms and a remainder, so the wait is 17
                // ms.
                vex_uint64 ms = wait / 65536 + (wait % 65536 ? 1 : 0);
                // The floor of 3 ms limits how often the thread runs, and keeps a finite wait away
                // from the 0 used above for waiting without a deadline. Faster timers lose no
                // counts: several due points are added in one pass.
                WakeEvent.WaitFor(static_cast<vex_int>(std::max<vex_uint64>(ms, 3)));
            }
        }
    }

private:
    // The pending timers in order, for a bounded time: the timers left keep their counts and come first
    // at the next message, which is posted at once, so the main loop sees its other events in between.
    void PostPendingEvents()
    {
        tNYXCriticalSectionHolder holder(TimerLock);
        auto end = std::chrono::steady_clock::now() + PostingTime;
        size_t done = 0;
        // The first timer is handled whatever the clock says, so each message makes progress. The
        // lock is held throughout, so the worker cannot append to the list meanwhile.
        while (done < PendingTimers.size() && (done == 0 || std::chrono::steady_clock::now() < end))
        {
            tVEXNI_Timer *timer = PendingTimers[done++];
            if (timer->PendingCount)
            {
                timer->Fire(timer->PendingCount);
                // Cleared even when Fire had no room for all of them; the surplus is dropped, not
                // carried over.
                timer->PendingCount = 0;
            }
        }
        PendingTimers.erase(PendingTimers.begin(), PendingTimers.begin() + static_cast<std::ptrdiff_t>(done));
        PendingEventsAvailable = !PendingTimers.empty() && UtilWindow.Post(TimerMessage);
    }

    std::vector<tVEXNI_Timer *> Timers;
    std::vector<tVEXNI_Timer *> PendingTimers;
    bool PendingEventsAvailable = false;
    tNYXThreadEvent WakeEvent;
    tNYXCriticalSection TimerLock;
    // Declared last so that it is destroyed first, while the members its callback uses still
    // exist.
    tNYXMainThreadSink UtilWindow;
};

// The lock of the timer fields while the thread exists; nothing after it is gone (main thread only).
class tTimerFieldsLock
{
public:
    // The pointer is remembered so that Enter and Leave act on the same thread object. The thread
    // must not be deleted while one of these is alive.
    tTimerFieldsLock() : Thread(TimerThread.get())
    {
        if (Thread)
            Thread->GetLock().Enter();
    }
    ~tTimerFieldsLock()
    {
        if (Thread)
            Thread->GetLock().Leave();
    }
    tTimerFieldsLock(const tTimerFieldsLock &) = delete;
    tTimerFieldsLock &operator=(const tTimerFieldsLock &) = delete;

private:
    tNYXTimerThread *Thread;
};

void SetEnabled(tVEXNI_Timer *timer, bool on)
{
    {
        tTimerFieldsLock lock;
        timer->Enabled = on;
        if (on)
        {
            // Enabling a timer that already runs restarts its interval from now.
            timer->NextTick = NowFine() + timer->Interval;
        }
        else
        {
            timer->CancelQueued();
            timer->PendingCount = 0;
        }
    }
    // The thread may be asleep until a later due point, or without a deadline, and would miss the
    // new one. Waking it after the lock is released lets it proceed at once.
    if (on && TimerThread)
        TimerThread->Wake();
}

void SetInterval(tVEXNI_Timer *timer, vex_uint64 interval)
{
    bool enabled;
    {
        tTimerFieldsLock lock;
        timer->Interval = interval;
        enabled = timer->Enabled;
        // A running timer drops what it had counted and queued under the old interval and starts a
        // new phase. A disabled one just stores the value, and its due time is set on enabling.
        if (enabled)
        {
            timer->CancelQueued();
            timer->PendingCount = 0;
            timer->NextTick = NowFine() + timer->Interval;
        }
    }
    if (enabled && TimerThread)
        TimerThread->Wake();
}

// Before the priority-100 step that stops the tick watch, whose clock the thread reads.
const bool ReleaseAtExitRegistered = (NYXAddAtExitHandler(99, NYXReleaseTimerThread), true);

} // namespace

vex_int32 tVEXNI_Timer::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object)
{
    vex_int32 status = Action.Construct(numparams, params);
    if (status < 0)
        return status;
    Owner = object;
    if (!TimerThread)
    {
        // The clock must run before the thread does, because the first pass already reads it.
        NYXStartTickWatch();
        TimerThread = std::make_unique<tNYXTimerThread>();
    }
    TimerThread->AddTimer(this);
    return VEX_STATUS_OK;
}

void tVEXNI_Timer::Invalidate()
{
    // RemoveTimer has released the lock by the time the thread is deleted. Deleting waits for the
    // thread to end, which could never happen if it were blocked on that lock.
    if (TimerThread && TimerThread->RemoveTimer(this))
        TimerThread.reset();
    PendingCount = 0;
    if (Owner)
    {
        // Needs Owner, so it comes before the pointer is cleared.
        CancelQueued();
        NYXCancelSourceEvents(Owner);
    }
    Owner = nullptr;
    Action.Clear();
    tVEXNativeInstance::Invalidate();
}

tVEXNI_Timer::~tVEXNI_Timer()
{
    // normally gone since its invalidation; the thread must never keep a deleted timer
    if (TimerThread)
        TimerThread->RemoveTimer(this);
}

void tVEXNI_Timer::Fire(vex_uint32 k)
{
    if (!Owner)
        return;
    vex_int64 queued = NYXCountEventsInQueue(Owner, Owner, OnTimerName(), 0);
    vex_int64 limit = LaxTimer ? 1 : (Capacity == 0 ? 65535 : Capacity);
    vex_int64 room = limit - queued;
    if (room <= 0)
        return;
    // With 10 due points, capacity 6 and 2 events still queued, room is 4, so 4 events are posted.
    vex_int64 count = std::min<vex_int64>(k, room);
    // One tag for all events of this call. It is odd, so it never equals the 0 passed when
    // counting or cancelling, even after Counter wraps from 65535 to 0.
    vex_uint32 tag = static_cast<vex_uint32>(Counter) * 2 + 1;
    vex_uint32 flags = NYX_EPT_POST | NYX_EPT_DISCARDABLE | Mode.GetEventClass();
    for (vex_int64 i = 0; i < count; i++)
        NYXPostEvent(Owner, Owner, OnTimerName(), tag, flags, 0, nullptr);
    Counter++;
}

vex_uint64 NYXCountTimerIntervals(vex_uint64 &nexttick, vex_uint64 interval, vex_uint64 now)
{
    // A due point equal to now does not count yet; the clock has to pass it.
    if (interval == 0 || nexttick >= now)
        return 0;
    // With nexttick 100, interval 30 and now 170, the points 100, 130 and 160 have passed: 70 / 30
    // + 1 gives 3, and nexttick becomes 190.
    vex_uint64 n = (now - nexttick) / interval + 1;
    if (n > MaxCatchUp)
    {
        nexttick = now + interval;
        return 1;
    }
    nexttick += n * interval;
    return n;
}

vex_uint64 NYXTimerIntervalFromMilliseconds(vex_real ms)
{
    if (std::isnan(ms) || ms <= 0)
        return 0;
    // Rounds to the nearest unit, so a positive value below half a unit also becomes 0 and is
    // never due.
    vex_real fine = std::trunc(ms * 65536 + 0.5);
    // Tested before the cast, because converting a real too large for the integer type is
    // undefined; infinity ends here too.
    if (fine >= static_cast<vex_real>(MaxInterval))
        return MaxInterval;
    return static_cast<vex_uint64>(fine);
}

void NYXReleaseTimerThread()
{
    TimerThread.reset();
}

bool NYXHasTimerThread()
{
    return TimerThread != nullptr;
}

vex_int NYXGetTimerCount()
{
    return TimerThread ? TimerThread->GetTimerCount() : 0;
}

// --- The script class --------------------------------------------------------------------------------

namespace {

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_Timer::ClassID, numparams, params, objthis);
}

vex_int32 OnTimer(tVEXNI_Timer &ni, tVEXVariant *result)
{
    return ni.Action.Call(u"onTimer", ni.Owner, result);
}

tVEXVariant GetInterval(tVEXNI_Timer &ni)
{
    tTimerFieldsLock lock;
    return static_cast<vex_real>(ni.Interval) / 65536.0;
}

void SetIntervalProperty(tVEXNI_Timer &ni, const tVEXVariant &value)
{
    SetInterval(&ni, NYXTimerIntervalFromMilliseconds(value.AsReal()));
}

tVEXVariant GetEnabled(tVEXNI_Timer &ni)
{
    tTimerFieldsLock lock;
    return ni.Enabled;
}

void SetEnabledProperty(tVEXNI_Timer &ni, const tVEXVariant &value)
{
    SetEnabled(&ni, static_cast<bool>(value));
}

tVEXVariant GetCapacity(tVEXNI_Timer &ni)
{
    return ni.Capacity;
}

void SetCapacity(tVEXNI_Timer &ni, const tVEXVariant &value)
{
    // 4294967296 thus becomes 0, the limit of 65535, and 4294967295 becomes -1, which posts
    // nothing.
    ni.Capacity = static_cast<vex_int32>(static_cast<vex_uint32>(value.AsInteger())); // the low 32 bits
}

tVEXVariant GetMode(tVEXNI_Timer &ni)
{
    return ni.Mode.Get();
}

void SetMode(tVEXNI_Timer &ni, const tVEXVariant &value)
{
    // Fire reads the mode when it posts, so events already queued keep the flags they were given.
    ni.Mode.Set(value);
}

struct tPropertyEntry
{
    const vex_char *Name;
    tVEXNativeClassPropertyGetCallback Get;
    tVEXNativeClassPropertySetCallback Set;
};

template <tVEXVariant (*Read)(tVEXNI_Timer &), void (*Write)(tVEXNI_Timer &, const tVEXVariant &)>
constexpr tPropertyEntry Property(const vex_char *name)
{
    return {name, NYXInstancePropertyGet<tVEXNI_Timer, tVEXNC_Timer::ClassID, Read>,
            NYXInstancePropertySet<tVEXNI_Timer, tVEXNC_Timer::ClassID, Write>};
}

const tPropertyEntry TimerProperties[] = {
    Property<GetInterval, SetIntervalProperty>(u"interval"),
    Property<GetEnabled, SetEnabledProperty>(u"enabled"),
    Property<GetCapacity, SetCapacity>(u"capacity"),
    Property<GetMode, SetMode>(u"mode"),
};

} // namespace

vex_int32 tVEXNC_Timer::ClassID = -1;

tVEXNC_Timer::tVEXNC_Timer() : tVEXNativeClass(ttstr(u"Timer"))
{
    VEXNativeClassSetUp(this, u"Timer", ClassID, Constructor);
    const tVEXNativeMethodEntry methods[] = {
        {u"onTimer", NYXInstanceMethod<tVEXNI_Timer, tVEXNC_Timer::ClassID, OnTimer>},
    };
    VEXNativeClassRegisterMethods(this, methods, u"Timer");
    for (const tPropertyEntry &p : TimerProperties)
        VEXNativeClassRegisterNCM(this, p.Name, VEXCreateNativeClassProperty(p.Get, p.Set), u"Timer",
                                  VEX_NIT_PROPERTY, 0);
}

tVEXNativeInstance *tVEXNC_Timer::CreateNativeInstance()
{
    return new tVEXNI_Timer();
}

tVEXNativeClass *NYXCreateTimerClassObject()
{
    tVEXVariant value;
    // Without the option, or with a value other than exactly "yes", this is false.
    LaxTimer = NYXGetCommandLine(u"-laxtimer", &value) && ttstr(value) == u"yes";
    return new tVEXNC_Timer();
}
