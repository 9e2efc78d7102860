// Threads of the system, the events they sleep on, critical sections, and the thread-task pool through
// which one large pixel job is split into bands that run in parallel.
//
// Every thread the system starts besides the main thread and the pool's workers is a tNYXThread. No
// thread but the main thread runs script code; a task handed to the pool must not throw.
#pragma once

#include "VEXError.h"
#include "VEXTypes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class tNYXThreadEvent;

// A thread whose body is the derived class's Execute. Derived classes start it suspended and Resume it
// at the end of their own constructor, once their members exist; their destructor stops it: set the
// terminate flag, Resume, wake the thread's event, WaitFor, then release the members.
class tNYXThread
{
public:
    // Starts the thread; a suspended one waits at a gate until the first Resume (a destroyed object's
    // thread that never passed the gate ends without running Execute). An unsuspended one calls
    // Execute at once, maybe before a derived constructor has finished: derived classes pass true.
    // Raises NYXInternalError, followed by the system's reason, when the system cannot make a thread
    // (eNYXThreadCreationError).
    explicit tNYXThread(bool suspended);
    // Neither stops nor waits: a thread nobody waited for goes on by itself.
    virtual ~tNYXThread();
    tNYXThread(const tNYXThread &) = delete;
    tNYXThread &operator=(const tNYXThread &) = delete;

    // The request to stop; Execute polls it.
    bool GetTerminated() const { return Terminated.load(std::memory_order_acquire); }
    void SetTerminated(bool on) { Terminated.store(on, std::memory_order_release); }

    // Waits without limit until the thread has ended (at once when it was already waited for, or when
    // the thread itself asks).
    void WaitFor();

    // Priorities 0..6: idle, lowest, below normal, normal, above normal, highest, time critical (the
    // thread's nice values 19, 10, 5, 0, -5, -10, -20). Any other value sets normal; a change the
    // system refuses is skipped. GetPriority answers 3 for a nice value outside the table.
    vex_int GetPriority() const;
    void SetPriority(vex_int priority);

    // Parks the calling thread, when it is this thread, until the next Resume; no thread suspends
    // another, so from any other thread it does nothing. A thread asked to stop does not park.
    void Suspend();
    // Opens the start gate and ends every suspension at once; a Resume while nothing waits is lost.
    void Resume();

    // The system's id of the thread (its kernel thread id).
    vex_int GetThreadId() const;

    // The stop of a derived class's destructor: set the terminate flag, Resume (in case the thread is
    // parked), wake the event Execute sleeps on, and wait for the end.
    void TerminateAndWait(tNYXThreadEvent &wakeevent);

protected:
    virtual void Execute() = 0;

private:
    struct tControl;
    static void Body(std::shared_ptr<tControl> control, tNYXThread *self);

    std::atomic<bool> Terminated{false};
    std::shared_ptr<tControl> Control; // shared with the thread's body, which may outlive the object
    std::thread Handle;
};

// The error of a thread or an event the system did not make: NYXInternalError's text and the reason,
// and the system's error number (ENOMEM for want of memory).
class eNYXThreadCreationError : public eVEXError
{
public:
    eNYXThreadCreationError(const ttstr &message, int error) : eVEXError(message), Error(error) {}
    int GetSystemError() const { return Error; }

private:
    int Error;
};

// The error of a start that cannot make a thread it cannot do without ("Cannot start the
// application: Not enough resources to create thread (Resource temporarily unavailable)"): unlike a
// thread a script asks for, it ends the run with a message that names the shortage, or says that the
// system refused the call, with the system's reason. Called in the handler of the failure (an
// eNYXThreadCreationError or std::thread's std::system_error), whose reason it names.
[[noreturn]] void NYXThrowStartupThreadShortage();

// The calling thread's own priority on the same 0..6 scale (the main thread's, for instance).
vex_int NYXGetCallingThreadPriority();
void NYXSetCallingThreadPriority(vex_int priority);

// A signal one thread waits for and another gives; with automatic reset a successful wait consumes it,
// and a Set made before the wait is kept for it. There is no reset operation.
class tNYXThreadEvent
{
public:
    // Raises NYXInternalError when the system cannot make the event.
    explicit tNYXThreadEvent(bool manualreset = false);
    virtual ~tNYXThreadEvent();
    tNYXThreadEvent(const tNYXThreadEvent &) = delete;
    tNYXThreadEvent &operator=(const tNYXThreadEvent &) = delete;

    void Set();
    // Waits up to `milliseconds` (0 or less: no limit); true when signalled, false on time-out.
    bool WaitFor(vex_int milliseconds);

private:
    std::mutex Mutex;
    std::condition_variable Signal;
    bool Signalled = false;
    const bool ManualReset;
};

// A lock the same thread may enter again; it is free once every Enter has its Leave.
class tNYXCriticalSection : public std::recursive_mutex
{
public:
    void Enter() { lock(); }
    void Leave() { unlock(); }
};

// Holds a critical section for its own lifetime, so the lock is left also when an error is raised.
using tNYXCriticalSectionHolder = std::lock_guard<tNYXCriticalSection>;

// ---------------------------------------------------------------------------------------------------
// The thread-task pool. One controlling thread at a time (the main thread, or a plug-in on it) opens a
// batch with NYXBeginThreadTask(n), makes exactly n calls of NYXExecThreadTask, then waits with
// NYXEndThreadTask; n should not exceed NYXGetThreadNum(). Batches are never opened from inside a task.

using NYX_THREAD_PARAM = void *;
using NYX_THREAD_TASK_FUNC = void (*)(NYX_THREAD_PARAM);

// The draw-thread setting: 1 unless set; 0 means one thread per processor; below 0 counts as 1. A
// change takes effect at the next batch.
extern vex_int ConfiguredThreadNum;

// The processors the process may run on (its affinity mask's count), asked once.
vex_int NYXGetProcessorNum();
// The threads a batch may use: the setting (or the processor count for 0), at most 8.
vex_int NYXGetThreadNum();
// Opens a batch of `tasknum` tasks and fits the pool to NYXGetThreadNum() - 1 workers (the caller runs
// one task itself).
void NYXBeginThreadTask(vex_int tasknum);
// Runs one task of the batch on the next worker; the batch's last task, and any task no worker is left
// for, runs on the caller.
void NYXExecThreadTask(NYX_THREAD_TASK_FUNC func, NYX_THREAD_PARAM param);
// Returns once every task handed to a worker in this batch has finished.
void NYXEndThreadTask();

// Workers the pool holds now, and worker threads still alive (retired ones included until they have
// ended): for diagnostics and tests.
vex_int NYXGetThreadTaskWorkerCount();
vex_int NYXGetLiveThreadTaskWorkerCount();
