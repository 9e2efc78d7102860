// Threads, thread events and the processor count on Linux: std::thread with a start gate, a condition
// variable per event, nice values for priorities and the affinity mask for processors.
#include "NYXThread.h"

#include "NYXFaultStack.h"
#include "NYXMessages.h"
#include "VEXError.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace {

// Where NYXInternalError says a thread or an event could not be made.
constexpr const vex_char *THREAD_UNIT_PATH = u"core/utils/platform/NYXThreadImpl.cpp";
constexpr vex_int THREAD_CREATION_LINE = 35;
constexpr vex_int EVENT_CREATION_LINE = 111;

// What the system answered to a thread or an event it did not make: the error std::thread was refused
// with, or want of memory.
int ErrorOfCreation(const std::exception &e)
{
    if (const auto *refused = dynamic_cast<const std::system_error *>(&e))
        return refused->code().value();
    return ENOMEM;
}

// A shortage is told as one; anything else is the system refusing the call (a filter, a policy).
ttstr CreationFailureText(int error)
{
    const ttstr reason = u" (" + ttstr(std::strerror(error)) + u")";
    if (error == EAGAIN || error == ENOMEM)
        return u"Not enough resources to create thread" + reason;
    return u"The system refused to create a thread" + reason;
}

[[noreturn]] void ThrowCreationFailure(vex_int line, const std::exception &e)
{
    const int error = ErrorOfCreation(e);
    throw eNYXThreadCreationError(
        NYXFormatMessage(NYXInternalError, ttstr(THREAD_UNIT_PATH), ttstr(line)) + u" : " + CreationFailureText(error),
        error);
}

// Nice values of the priorities 0..6; normal (3) is nice 0.
constexpr int NICE_OF_PRIORITY[] = {19, 10, 5, 0, -5, -10, -20};
constexpr vex_int PRIORITY_COUNT = vex_int(std::size(NICE_OF_PRIORITY));
constexpr vex_int NORMAL_PRIORITY = 3;

// The nice value of a priority; any other value is normal.
int NiceOfPriority(vex_int priority)
{
    return priority >= 0 && priority < PRIORITY_COUNT ? NICE_OF_PRIORITY[priority] : 0;
}

// The priority of a thread by its id; normal for a nice value outside the table or an id the system
// does not know.
vex_int PriorityOfThread(pid_t tid)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(tid));
    if (errno != 0)
        return NORMAL_PRIORITY;
    for (vex_int p = 0; p < PRIORITY_COUNT; p++)
        if (NICE_OF_PRIORITY[p] == nice)
            return p;
    return NORMAL_PRIORITY;
}

void SetPriorityOfThread(pid_t tid, vex_int priority)
{
    setpriority(PRIO_PROCESS, id_t(tid), NiceOfPriority(priority)); // a refused change leaves the old one
}

// Counts the forks this process came out of as the child: a child has none of its parent's threads.
std::atomic<vex_uint32> ForkGeneration{0};
const bool ForkCountRegistered =
    pthread_atfork(nullptr, nullptr, [] { ForkGeneration.fetch_add(1, std::memory_order_relaxed); }) == 0;

} // namespace

// What the thread's body and the object share. The body holds it as long as it runs, so a thread whose
// object is gone still has a gate and a park to wait at.
struct tNYXThread::tControl
{
    std::mutex Mutex;
    std::condition_variable Changed;
    pid_t Tid = 0;              // set by the body before the gate
    bool Started = false;       // the gate is open
    bool Abandoned = false;     // the object went away before the gate opened
    bool Ended = false;         // Execute has returned: the id no longer names this thread for long
    vex_uint64 ResumeCount = 0; // every Resume; a parked thread waits for it to change
    std::thread::id Id;         // set by the body before the gate
    const vex_uint32 Generation = ForkGeneration.load(std::memory_order_relaxed);

    // Whether the thread exists in this process: after a fork, the child's copy of a thread object
    // has no thread behind it, and its lock may have been held by a thread that is gone.
    bool LivesHere() const { return Generation == ForkGeneration.load(std::memory_order_relaxed); }
};

void tNYXThread::Body(std::shared_ptr<tControl> control, tNYXThread *self)
{
    tNYXFaultStack faultStack;
    {
        std::unique_lock lock(control->Mutex);
        control->Tid = gettid();
        control->Id = std::this_thread::get_id();
        control->Changed.notify_all();
        control->Changed.wait(lock, [&] { return control->Started || control->Abandoned; });
        if (!control->Started)
            return;
    }
    self->Execute();
    std::lock_guard lock(control->Mutex);
    control->Ended = true;
}

tNYXThread::tNYXThread(bool suspended)
{
    try {
        Control = std::make_shared<tControl>();
        Control->Started = !suspended;
        Handle = std::thread(Body, Control, this);
    } catch (const std::exception &e) {
        ThrowCreationFailure(THREAD_CREATION_LINE, e);
    }
    // Priorities are set by the thread's id, so the id must be known before the constructor returns.
    std::unique_lock lock(Control->Mutex);
    Control->Changed.wait(lock, [&] { return Control->Tid != 0; });
}

tNYXThread::~tNYXThread()
{
    if (!Handle.joinable())
        return;
    if (Control->LivesHere()) {
        std::lock_guard lock(Control->Mutex);
        Control->Abandoned = true;
        Control->Changed.notify_all();
    }
    Handle.detach();
}

void tNYXThread::WaitFor()
{
    if (!Handle.joinable() || Handle.get_id() == std::this_thread::get_id())
        return;
    if (Control->LivesHere())
        Handle.join();
    else
        Handle.detach(); // a thread of the parent process: it will never end here
}

vex_int tNYXThread::GetPriority() const
{
    // Under the lock the thread has not yet passed the end of its body, so its id is still its own.
    if (!Control->LivesHere())
        return NORMAL_PRIORITY;
    std::lock_guard lock(Control->Mutex);
    return Control->Ended ? NORMAL_PRIORITY : PriorityOfThread(Control->Tid);
}

void tNYXThread::SetPriority(vex_int priority)
{
    if (!Control->LivesHere())
        return;
    std::lock_guard lock(Control->Mutex);
    if (!Control->Ended)
        SetPriorityOfThread(Control->Tid, priority);
}

void NYXThrowStartupThreadShortage()
{
    // called in the handler of the failure: its error holds the system's answer
    int error = EAGAIN;
    try {
        if (std::exception_ptr failure = std::current_exception())
            std::rethrow_exception(failure);
    } catch (const eNYXThreadCreationError &e) {
        error = e.GetSystemError();
    } catch (const std::exception &e) {
        error = ErrorOfCreation(e);
    } catch (...) {
    }
    VEXThrowError(u"Cannot start the application: " + CreationFailureText(error));
}

vex_int NYXGetCallingThreadPriority()
{
    return PriorityOfThread(gettid());
}

void NYXSetCallingThreadPriority(vex_int priority)
{
    SetPriorityOfThread(gettid(), priority);
}

void tNYXThread::Suspend()
{
    std::unique_lock lock(Control->Mutex);
    // The stop sets the terminate flag before its Resume, so a thread asked to stop never parks for good.
    if (std::this_thread::get_id() != Control->Id || GetTerminated())
        return;
    const vex_uint64 seen = Control->ResumeCount;
    Control->Changed.wait(lock, [&] { return Control->ResumeCount != seen; });
}

void tNYXThread::Resume()
{
    if (!Control->LivesHere())
        return;
    std::lock_guard lock(Control->Mutex);
    Control->Started = true;
    Control->ResumeCount++;
    Control->Changed.notify_all();
}

void tNYXThread::TerminateAndWait(tNYXThreadEvent &wakeevent)
{
    SetTerminated(true);
    if (Control->LivesHere()) {
        Resume();
        wakeevent.Set();
    }
    WaitFor();
}

vex_int tNYXThread::GetThreadId() const
{
    std::lock_guard lock(Control->Mutex);
    return vex_int(Control->Tid);
}

// ---------------------------------------------------------------------------------------------------

tNYXThreadEvent::tNYXThreadEvent(bool manualreset) try : ManualReset(manualreset) {
} catch (const std::exception &e) {
    ThrowCreationFailure(EVENT_CREATION_LINE, e);
}

tNYXThreadEvent::~tNYXThreadEvent() = default;

void tNYXThreadEvent::Set()
{
    std::lock_guard lock(Mutex);
    Signalled = true;
    if (ManualReset)
        Signal.notify_all();
    else
        Signal.notify_one();
}

bool tNYXThreadEvent::WaitFor(vex_int milliseconds)
{
    std::unique_lock lock(Mutex);
    const auto signalled = [&] { return Signalled; };
    if (milliseconds <= 0)
        Signal.wait(lock, signalled);
    else if (!Signal.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled))
        return false;
    if (!ManualReset)
        Signalled = false;
    return true;
}

// ---------------------------------------------------------------------------------------------------

vex_int NYXGetProcessorNum()
{
    static const vex_int count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return vex_int(1);
        const int n = CPU_COUNT(&set);
        return vex_int(n > 0 ? n : 1);
    }();
    return count;
}
