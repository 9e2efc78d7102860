// The thread-task pool: workers parked on their own wake-up signals, fitted to the draw-thread setting
// at the start of each batch; the controlling thread runs one task of every batch itself.
#include "NYXThread.h"

#include "NYXFaultStack.h"

#include <algorithm>
#include <pthread.h>
#include <vector>

vex_int ConfiguredThreadNum = 1;

namespace {

// Most threads a batch may use.
constexpr vex_int MAX_THREAD_NUM = 8;
// Polls before a waiting worker goes to sleep: batches of one job usually follow each other closely,
// and a worker that is still awake starts far sooner than one the kernel has to wake.
constexpr int WORKER_SPIN_POLLS = 300;
// Polls before the controlling thread sleeps until the last worker of a batch wakes it.
constexpr int END_SPIN_POLLS = 300;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A worker's wake-up: an automatic-reset signal with one waiter; a Set made before the wait is kept.
class tWakeSignal
{
public:
    void Set()
    {
        State.store(1, std::memory_order_release);
        State.notify_one();
    }

    void Wait()
    {
        for (int i = 0; i < WORKER_SPIN_POLLS; i++) {
            if (State.load(std::memory_order_relaxed) == 1 && State.exchange(0, std::memory_order_acquire) == 1)
                return;
            CpuRelax();
        }
        while (State.exchange(0, std::memory_order_acquire) != 1)
            State.wait(0, std::memory_order_acquire);
    }

private:
    std::atomic<int> State{0};
};

// One worker. The controlling thread writes Exit, Func and Param before it sets Wake; the worker reads
// them after its wait, and frees the record itself when it leaves.
struct tThreadInfo
{
    bool Exit = false;
    NYX_THREAD_TASK_FUNC Func = nullptr;
    NYX_THREAD_PARAM Param = nullptr;
    tWakeSignal Wake;
};

// Touched by the controlling thread only; never destroyed, since parked workers outlive every static.
std::vector<tThreadInfo *> &Workers()
{
    static auto *workers = new std::vector<tThreadInfo *>;
    return *workers;
}
vex_int TaskCount = 0;
vex_int NextTask = 0;

// Tasks handed to workers and not yet finished: the only state the workers share.
std::atomic<vex_int> Pending{0};
std::atomic<vex_int> LiveWorkers{0};

// A forked child has none of the parent's workers: its first batch makes its own.
void ForgetParentsWorkers()
{
    Workers().clear();
    Pending.store(0, std::memory_order_relaxed);
    LiveWorkers.store(0, std::memory_order_relaxed);
}
const bool ForkHandlerRegistered = pthread_atfork(nullptr, nullptr, ForgetParentsWorkers) == 0;

void WorkerBody(tThreadInfo *info)
{
    tNYXFaultStack faultStack;
    // A new thread inherits its creator's priority; workers keep the normal one whatever the caller's.
    NYXSetCallingThreadPriority(3);
    for (;;) {
        info->Wake.Wait();
        if (info->Exit)
            break;
        info->Func(info->Param);
        if (Pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Pending.notify_one();
    }
    delete info;
    LiveWorkers.fetch_sub(1, std::memory_order_release);
}

bool StartWorker()
{
    auto *info = new tThreadInfo;
    LiveWorkers.fetch_add(1, std::memory_order_relaxed);
    try {
        std::thread(WorkerBody, info).detach();
    } catch (const std::exception &) {
        // Too few workers is not an error: the tasks without one run on the caller.
        LiveWorkers.fetch_sub(1, std::memory_order_relaxed);
        delete info;
        return false;
    }
    Workers().push_back(info);
    return true;
}

// Spins a moment, then sleeps: on a busy machine the workers need the processor more than the caller.
void WaitForPending()
{
    for (int i = 0; i < END_SPIN_POLLS; i++) {
        if (Pending.load(std::memory_order_acquire) == 0)
            return;
        CpuRelax();
    }
    for (vex_int pending; (pending = Pending.load(std::memory_order_acquire)) != 0;)
        Pending.wait(pending, std::memory_order_acquire);
}

} // namespace

vex_int NYXGetThreadNum()
{
    vex_int n = ConfiguredThreadNum;
    if (n < 0)
        n = 1;
    else if (n == 0)
        n = NYXGetProcessorNum();
    return std::min(n, MAX_THREAD_NUM);
}

void NYXBeginThreadTask(vex_int tasknum)
{
    // A batch opened before the last one was waited for must not hand a busy worker a second task.
    WaitForPending();
    TaskCount = tasknum;
    NextTask = 0;
    const size_t wanted = size_t(std::max(NYXGetThreadNum() - 1, 0));
    std::vector<tThreadInfo *> &workers = Workers();
    while (workers.size() < wanted && StartWorker()) {
    }
    while (workers.size() > wanted) {
        tThreadInfo *retired = workers.back();
        workers.pop_back();
        retired->Exit = true;
        retired->Wake.Set();
    }
}

void NYXExecThreadTask(NYX_THREAD_TASK_FUNC func, NYX_THREAD_PARAM param)
{
    std::vector<tThreadInfo *> &workers = Workers();
    if (vex_int64(NextTask) >= vex_int64(TaskCount) - 1 || size_t(NextTask) >= workers.size()) {
        func(param);
        return;
    }
    tThreadInfo *info = workers[size_t(NextTask++)];
    info->Func = func;
    info->Param = param;
    Pending.fetch_add(1, std::memory_order_relaxed);
    info->Wake.Set();
}

void NYXEndThreadTask()
{
    WaitForPending();
}

vex_int NYXGetThreadTaskWorkerCount()
{
    return vex_int(Workers().size());
}

vex_int NYXGetLiveThreadTaskWorkerCount()
{
    return LiveWorkers.load(std::memory_order_acquire);
}
