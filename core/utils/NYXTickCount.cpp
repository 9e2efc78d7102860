#include "NYXTickCount.h"

#include "NYXAtExit.h"
#include "NYXThread.h"

#include <ctime>
#include <new>
#include <pthread.h>

namespace {

// Far below the counter's wrap period of 2^32 ms, so consecutive samples are never a full wrap apart.
constexpr vex_int WATCH_PERIOD_MS = 0x10000000;

vex_uint32 MonotonicMilliseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return vex_uint32(vex_uint64(ts.tv_sec) * 1000u + vex_uint64(ts.tv_nsec) / 1000000u);
}

// Never destroyed: other threads may still read the clock while statics are torn down.
struct tTickState
{
    tNYXCriticalSection Lock;
    tNYXTickCounter Counter = MonotonicMilliseconds;
    vex_uint32 Last = 0;
    vex_uint32 Wraps = 0;
};

tTickState &State()
{
    static auto *state = new tTickState;
    return *state;
}

vex_uint64 Sample()
{
    tTickState &s = State();
    tNYXCriticalSectionHolder holder(s.Lock);
    const vex_uint32 t = s.Counter();
    if (t < s.Last)
        s.Wraps++;
    s.Last = t;
    return (vex_uint64(s.Wraps) << 32) | t;
}

class tNYXWatchThread : public tNYXThread
{
public:
    tNYXWatchThread() : tNYXThread(true)
    {
        // A sample rather than a bare read of the counter: a wrap-around since the last one still counts.
        Sample();
        SetPriority(3);
        Resume();
    }

    ~tNYXWatchThread() override { TerminateAndWait(WakeEvent); }

protected:
    void Execute() override
    {
        while (!GetTerminated()) {
            Sample();
            WakeEvent.WaitFor(WATCH_PERIOD_MS);
        }
    }

private:
    tNYXThreadEvent WakeEvent;
};

// Creation and deletion of the watch thread happen under this lock; readers of the pointer outside it
// only test it for null.
std::mutex &WatchLock()
{
    static auto *lock = new std::mutex;
    return *lock;
}
std::atomic<tNYXWatchThread *> WatchThread{nullptr};

// The watch thread goes with the other timing threads at shutdown; a later reader starts a new one.
const bool StopAtExitRegistered = (NYXAddAtExitHandler(100, NYXStopTickWatch), true);

// A forked child has no watch thread, and a lock another thread held at the fork stays held: the child
// starts afresh (the parent's thread object is left as it is).
void ForgetParentsWatch()
{
    new (&State().Lock) tNYXCriticalSection;
    new (&WatchLock()) std::mutex;
    WatchThread.store(nullptr, std::memory_order_relaxed);
}
const bool ForkHandlerRegistered = pthread_atfork(nullptr, nullptr, ForgetParentsWatch) == 0;

} // namespace

void NYXStartTickWatch()
{
    if (WatchThread.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(WatchLock());
    if (!WatchThread.load(std::memory_order_relaxed))
        WatchThread.store(new tNYXWatchThread, std::memory_order_release);
}

void NYXStopTickWatch()
{
    std::lock_guard lock(WatchLock());
    delete WatchThread.exchange(nullptr, std::memory_order_acq_rel);
}

vex_uint64 NYXGetTickCount()
{
    NYXStartTickWatch();
    return Sample();
}

void NYXSetTickCounter(tNYXTickCounter counter)
{
    tTickState &s = State();
    tNYXCriticalSectionHolder holder(s.Lock);
    s.Counter = counter ? counter : MonotonicMilliseconds;
    s.Last = 0;
    s.Wraps = 0;
}
