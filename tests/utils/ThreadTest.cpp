// Threads, thread events and the thread-task pool.
#include "NYXRandom.h"
#include "NYXThread.h"
#include "NYXTickCount.h"

#include <gtest/gtest.h>

#include <seccomp.h>

#include <array>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Waits until `done` holds, for at most two seconds.
template <typename F>
bool Eventually(F done)
{
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// A thread as the system's threads are made: started suspended, resumed at the end of its constructor,
// stopped by its destructor in the fixed order.
class tSleeperThread : public tNYXThread
{
public:
    std::atomic<int> Passes{0};
    tNYXThreadEvent WakeEvent;

    tSleeperThread() : tNYXThread(true) { Resume(); }
    ~tSleeperThread() override { TerminateAndWait(WakeEvent); }

protected:
    void Execute() override
    {
        while (!GetTerminated()) {
            Passes++;
            WakeEvent.WaitFor(0);
        }
    }
};

// Runs a given body once.
class tBodyThread : public tNYXThread
{
public:
    explicit tBodyThread(std::function<void(tBodyThread &)> body) : tNYXThread(true), Body(std::move(body))
    {
    }

protected:
    void Execute() override { Body(*this); }

private:
    std::function<void(tBodyThread &)> Body;
};

// Under a filter that answers every new thread with `error` (as a container's filter may answer clone3),
// prints what a thread of the system and a start that needs one raise, on one line, and ends.
[[noreturn]] void RefuseThreadsAndReport(int error)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter || seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), SCMP_SYS(clone3), 0) != 0 ||
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), SCMP_SYS(clone), 1,
                         SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) != 0 ||
        seccomp_load(filter) != 0) {
        std::fprintf(stderr, "the filter cannot be loaded\n");
        std::_Exit(2);
    }
    std::string thread = "(made)", start = "(made)";
    try {
        tSleeperThread made;
    } catch (const eVEX &e) {
        thread = e.GetMessage().AsAnsiString();
        try {
            NYXThrowStartupThreadShortage();
        } catch (const eVEX &startError) {
            start = startError.GetMessage().AsAnsiString();
        }
    }
    std::fprintf(stderr, "thread: %s | start: %s\n", thread.c_str(), start.c_str());
    std::_Exit(0);
}

// Loads a filter that answers clone3, the call the C library makes threads with, with EPERM (as an older
// container's filter answers a call it does not know), then runs the engine on a game that ends at once.
[[noreturn]] void StartUnderCloneFilter(const std::string &folder)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter || seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone3), 0) != 0 ||
        seccomp_load(filter) != 0)
        std::_Exit(2);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string data = "-datapath=" + folder + "/data";
    const std::string game = folder + "/game";
    execl(WYFR_EXECUTABLE, "wyfr", data.c_str(), game.c_str(), static_cast<char *>(nullptr));
    std::_Exit(3);
}

} // namespace

// The engine started where no thread may be made ends with the system's refusal, whichever of its
// threads (or SDL's) comes first.
TEST(Thread, AStartWhereTheSystemRefusesThreadsSaysSo)
{
    if (prctl(PR_GET_SECCOMP) < 0)
        GTEST_SKIP() << "no system-call filters here";
    char folder[] = "/tmp/wyfr-clone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = folder;
    ASSERT_EQ(mkdir((root + "/game").c_str(), 0700), 0);
    {
        FILE *startup = std::fopen((root + "/game/startup.vex").c_str(), "w");
        ASSERT_NE(startup, nullptr);
        std::fputs("System.terminate(0);\n", startup);
        std::fclose(startup);
    }
    EXPECT_EXIT(StartUnderCloneFilter(root), testing::ExitedWithCode(1),
                "wyfr: Cannot start the application: The system refused to create a thread \\(Operation not "
                "permitted\\)");
    std::system(("rm -rf '" + root + "'").c_str());
}

// A thread the system will not make names the system's answer: a shortage as a shortage, anything else
// (a filter's EPERM, or ENOSYS for both ways of making a thread) as a refusal, both in a script's error
// and in the message that ends a start.
TEST(Thread, AThreadTheSystemWillNotMakeNamesTheReason)
{
    if (prctl(PR_GET_SECCOMP) < 0)
        GTEST_SKIP() << "no system-call filters here";
    struct tCase
    {
        int Error;
        const char *Reason;
    };
    const tCase cases[] = {
        {EPERM, "The system refused to create a thread \\(Operation not permitted\\)"},
        {EAGAIN, "Not enough resources to create thread \\(Resource temporarily unavailable\\)"},
        {ENOSYS, "The system refused to create a thread \\(Function not implemented\\)"}, // no fallback left
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const tCase &c : cases) {
        const std::string want = std::string("thread: .*NYXThreadImpl.cpp line 35 : ") + c.Reason +
                                 " \\| start: Cannot start the application: " + c.Reason + "\n";
        EXPECT_EXIT(RefuseThreadsAndReport(c.Error), testing::ExitedWithCode(0), want) << c.Error;
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ThreadEvent, TimesOutAfterTheGivenWait)
{
    tNYXThreadEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.WaitFor(5));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 5ms);
}

TEST(ThreadEvent, AutomaticResetKeepsOneEarlySetAndConsumesIt)
{
    tNYXThreadEvent event;
    event.Set();
    event.Set(); // signals do not add up
    EXPECT_TRUE(event.WaitFor(1));
    EXPECT_FALSE(event.WaitFor(1));
}

TEST(ThreadEvent, ManualResetStaysSignalled)
{
    tNYXThreadEvent event(true);
    event.Set();
    EXPECT_TRUE(event.WaitFor(1));
    EXPECT_TRUE(event.WaitFor(0));
}

TEST(ThreadEvent, ZeroWaitsUntilSetFromAnotherThread)
{
    tNYXThreadEvent event;
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        woken = event.WaitFor(0);
    });
    std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(woken.load());
    event.Set();
    waiter.join();
    EXPECT_TRUE(woken.load());
}

TEST(Thread, SuspendedStartRunsNothingUntilResumed)
{
    std::atomic<int> runs{0};
    tBodyThread thread([&](tBodyThread &) { runs++; });
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(runs.load(), 0);
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(runs.load(), 1);
    thread.WaitFor(); // a second wait returns at once
}

TEST(Thread, DestroyedBeforeItsStartNeverRunsItsBody)
{
    static std::atomic<int> runs{0};
    delete new tBodyThread([](tBodyThread &) { runs++; });
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(runs.load(), 0);
}

TEST(Thread, DestroyedWithoutWaitingNeitherBlocksNorEndsTheProcess)
{
    std::atomic<bool> finished{false};
    auto *thread = new tBodyThread([&](tBodyThread &) { finished = true; });
    thread->Resume();
    EXPECT_TRUE(Eventually([&] { return finished.load(); }));
    delete thread; // nobody waited: the thread is let go
}

TEST(Thread, StopOrderEndsASleepingThread)
{
    auto *thread = new tSleeperThread;
    EXPECT_TRUE(Eventually([&] { return thread->Passes.load() >= 1; }));
    thread->WakeEvent.Set();
    EXPECT_TRUE(Eventually([&] { return thread->Passes.load() >= 2; }));
    delete thread; // returns only once the thread has ended
}

TEST(Thread, SuspendParksOnlyTheCallerAndOneResumeEndsIt)
{
    std::atomic<int> stage{0};
    tBodyThread thread([&](tBodyThread &self) {
        stage = 1;
        self.Suspend();
        stage = 2;
    });
    thread.Suspend(); // from another thread: does nothing
    thread.Resume();
    EXPECT_TRUE(Eventually([&] { return stage.load() >= 1; }));
    // A Resume made before the thread parks is lost, as on any system: resume until it has gone on.
    EXPECT_TRUE(Eventually([&] {
        thread.Resume();
        return stage.load() == 2;
    }));
    thread.WaitFor();
}

TEST(Thread, AThreadAskedToStopDoesNotPark)
{
    tBodyThread thread([](tBodyThread &self) { self.Suspend(); });
    thread.SetTerminated(true);
    thread.Resume();
    thread.WaitFor();
}

TEST(Thread, ThreadIdIsTheThreadsOwn)
{
    std::atomic<pid_t> seen{0};
    tBodyThread thread([&](tBodyThread &) { seen = gettid(); });
    const vex_int id = thread.GetThreadId();
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(id, seen.load());
    EXPECT_NE(id, gettid());
}

TEST(Thread, PrioritiesAreNiceValues)
{
    tNYXThreadEvent release;
    tBodyThread thread([&](tBodyThread &) { release.WaitFor(0); });
    thread.Resume();
    const id_t tid = id_t(thread.GetThreadId());
    const bool mayraise = geteuid() == 0; // lowering a nice value needs the privilege
    struct
    {
        vex_int Priority;
        int Nice;
    } const table[] = {{0, 19}, {1, 10}, {2, 5}, {3, 0}, {4, -5}, {5, -10}, {6, -20}};
    for (const auto &row : table) {
        if (!mayraise && row.Nice < 19)
            continue;
        SCOPED_TRACE(row.Priority);
        thread.SetPriority(row.Priority);
        EXPECT_EQ(getpriority(PRIO_PROCESS, tid), row.Nice);
        EXPECT_EQ(thread.GetPriority(), row.Priority);
    }
    // Any other value sets normal; a nice value outside the table reads as normal.
    thread.SetPriority(9);
    if (mayraise) {
        EXPECT_EQ(getpriority(PRIO_PROCESS, tid), 0);
    }
    ASSERT_EQ(setpriority(PRIO_PROCESS, tid, 7), mayraise || getpriority(PRIO_PROCESS, tid) <= 7 ? 0 : -1);
    EXPECT_EQ(thread.GetPriority(), 3);
    release.Set();
    thread.WaitFor();
    // An ended thread's id may name another thread by now: it is left alone.
    thread.SetPriority(0);
    EXPECT_EQ(thread.GetPriority(), 3);
}

// ---------------------------------------------------------------------------------------------------
// The pool

namespace {

class ThreadTaskPool : public testing::Test
{
protected:
    void SetUp() override { Saved = ConfiguredThreadNum; }
    void TearDown() override { ConfiguredThreadNum = Saved; }

    // Runs one batch of `tasks` tasks and answers which thread ran each.
    std::vector<std::thread::id> RunBatch(vex_int tasks)
    {
        std::vector<std::thread::id> ran(static_cast<size_t>(tasks));
        NYXBeginThreadTask(tasks);
        for (auto &slot : ran)
            NYXExecThreadTask([](NYX_THREAD_PARAM p) { *static_cast<std::thread::id *>(p) = std::this_thread::get_id(); },
                              &slot);
        NYXEndThreadTask();
        return ran;
    }

    vex_int Saved = 1;
};

vex_int ProcessorsByNproc()
{
    FILE *pipe = popen("nproc", "r");
    int n = 0;
    if (pipe) {
        if (fscanf(pipe, "%d", &n) != 1)
            n = 0;
        pclose(pipe);
    }
    return n;
}

} // namespace

TEST_F(ThreadTaskPool, ProcessorCountIsTheAffinityMasks)
{
    EXPECT_EQ(NYXGetProcessorNum(), ProcessorsByNproc());
}

TEST_F(ThreadTaskPool, ThreadNumFollowsTheSetting)
{
    EXPECT_EQ(Saved, 1); // the default
    const vex_int processors = NYXGetProcessorNum();
    struct
    {
        vex_int Setting;
        vex_int Threads;
    } const table[] = {{1, 1}, {0, std::min(processors, 8)}, {12, 8}, {8, 8}, {3, 3}, {-1, 1}, {-100, 1}};
    for (const auto &row : table) {
        ConfiguredThreadNum = row.Setting;
        EXPECT_EQ(NYXGetThreadNum(), row.Threads) << "setting " << row.Setting;
    }
}

TEST_F(ThreadTaskPool, BatchRunsAllButTheLastTaskOnDistinctWorkers)
{
    ConfiguredThreadNum = 4;
    const std::vector<std::thread::id> ran = RunBatch(4);
    EXPECT_EQ(NYXGetThreadTaskWorkerCount(), 3);
    const std::set<std::thread::id> workers(ran.begin(), ran.begin() + 3);
    EXPECT_EQ(workers.size(), 3u);
    EXPECT_FALSE(workers.count(std::this_thread::get_id()));
    EXPECT_EQ(ran[3], std::this_thread::get_id());

    // A lower setting retires the surplus workers at the next batch; they end by themselves.
    ConfiguredThreadNum = 2;
    const std::vector<std::thread::id> ran2 = RunBatch(2);
    EXPECT_EQ(NYXGetThreadTaskWorkerCount(), 1);
    EXPECT_TRUE(Eventually([] { return NYXGetLiveThreadTaskWorkerCount() == 1; }));
    EXPECT_EQ(ran2[0], ran[0]); // the first worker stays
    EXPECT_EQ(ran2[1], std::this_thread::get_id());
}

TEST_F(ThreadTaskPool, SingleTaskRunsOnTheCallerButThePoolIsFitted)
{
    ConfiguredThreadNum = 4;
    EXPECT_EQ(RunBatch(1)[0], std::this_thread::get_id());
    EXPECT_EQ(NYXGetThreadTaskWorkerCount(), 3);
    for (vex_int setting : {1, -1}) {
        ConfiguredThreadNum = setting;
        EXPECT_EQ(RunBatch(1)[0], std::this_thread::get_id());
        EXPECT_EQ(NYXGetThreadTaskWorkerCount(), 0);
        EXPECT_TRUE(Eventually([] { return NYXGetLiveThreadTaskWorkerCount() == 0; }));
    }
}

TEST_F(ThreadTaskPool, WorkersKeepTheNormalPriorityWhateverTheCallers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a worker cannot be raised above a lowered caller without the privilege";
    ConfiguredThreadNum = 1;
    RunBatch(1); // no workers
    NYXSetCallingThreadPriority(1);
    EXPECT_EQ(NYXGetCallingThreadPriority(), 1);
    ConfiguredThreadNum = 2;
    static std::atomic<vex_int> seen{-1};
    NYXBeginThreadTask(2);
    NYXExecThreadTask([](NYX_THREAD_PARAM) { seen = NYXGetCallingThreadPriority(); }, nullptr);
    NYXExecThreadTask([](NYX_THREAD_PARAM) {}, nullptr);
    NYXEndThreadTask();
    NYXSetCallingThreadPriority(3);
    EXPECT_EQ(seen.load(), 3);
}

TEST_F(ThreadTaskPool, TasksBeyondTheWorkersRunOnTheCaller)
{
    ConfiguredThreadNum = 3;
    const std::vector<std::thread::id> ran = RunBatch(6);
    const std::thread::id self = std::this_thread::get_id();
    EXPECT_NE(ran[0], self);
    EXPECT_NE(ran[1], self);
    EXPECT_NE(ran[0], ran[1]);
    for (size_t i = 2; i < ran.size(); i++)
        EXPECT_EQ(ran[i], self) << "task " << i;
}

TEST_F(ThreadTaskPool, ManyEmptyBatchesAllComplete)
{
    // Workers between finishing a task and parking again are handed the next batch's task: none may
    // be lost or run twice.
    // The checked suite runs a share of them; the ThreadSanitizer run asks for 100000
    // (WYFR_POOL_BATCHES=100000).
    static std::atomic<vex_int> runs{0};
    runs = 0;
    const char *asked = std::getenv("WYFR_POOL_BATCHES");
    const int BATCHES = asked ? std::max(2, std::atoi(asked)) : 10000;
    for (vex_int setting : {4, 2}) {
        ConfiguredThreadNum = setting;
        for (int b = 0; b < BATCHES / 2; b++) {
            NYXBeginThreadTask(setting);
            for (vex_int t = 0; t < setting; t++)
                NYXExecThreadTask([](NYX_THREAD_PARAM) { runs.fetch_add(1, std::memory_order_relaxed); }, nullptr);
            NYXEndThreadTask();
        }
    }
    EXPECT_EQ(runs.load(), BATCHES / 2 * (4 + 2));
}

TEST_F(ThreadTaskPool, BandsWrittenByWorkersAreSeenAfterTheBatch)
{
    ConfiguredThreadNum = 4;
    constexpr vex_int ROWS = 1000;
    struct tBand
    {
        std::vector<vex_int> *Rows;
        vex_int Begin, End;
    };
    std::vector<vex_int> rows(ROWS);
    for (int round = 1; round <= 50; round++) {
        const vex_int n = NYXGetThreadNum();
        std::vector<tBand> bands;
        for (vex_int i = 0; i < n; i++)
            bands.push_back({&rows, i * ROWS / n, (i + 1) * ROWS / n});
        NYXBeginThreadTask(n);
        for (tBand &band : bands)
            NYXExecThreadTask(
                [](NYX_THREAD_PARAM p) {
                    auto *band = static_cast<tBand *>(p);
                    for (vex_int y = band->Begin; y < band->End; y++)
                        (*band->Rows)[size_t(y)]++;
                },
                &band);
        NYXEndThreadTask();
        for (vex_int y = 0; y < ROWS; y++)
            ASSERT_EQ(rows[size_t(y)], round) << "row " << y;
    }
}

TEST_F(ThreadTaskPool, BatchOpenedWithoutEndWaitsForTheLastOne)
{
    ConfiguredThreadNum = 2;
    static std::atomic<int> runs{0};
    runs = 0;
    const auto slow = [](NYX_THREAD_PARAM) {
        std::this_thread::sleep_for(2ms);
        runs++;
    };
    NYXBeginThreadTask(2);
    NYXExecThreadTask(slow, nullptr);
    NYXExecThreadTask(slow, nullptr);
    NYXBeginThreadTask(2); // the caller forgot NYXEndThreadTask
    NYXExecThreadTask(slow, nullptr);
    NYXExecThreadTask(slow, nullptr);
    NYXEndThreadTask();
    EXPECT_EQ(runs.load(), 4);
}

TEST(CriticalSection, SameThreadEntersAgainAndOthersWaitForTheLastLeave)
{
    tNYXCriticalSection cs;
    const auto othercanenter = [&] {
        bool entered = false;
        std::thread([&] {
            entered = cs.try_lock();
            if (entered)
                cs.Leave();
        }).join();
        return entered;
    };
    {
        tNYXCriticalSectionHolder outer(cs);
        cs.Enter();
        cs.Leave();
        EXPECT_FALSE(othercanenter());
    }
    EXPECT_TRUE(othercanenter());
}

// The case runs again in a process of its own (the threadsafe style starts the test program anew for
// it), which starts its threads and then forks: a fork of this process would carry what the cases before
// left (allocations referenced only from threads the child does not have) into the leak check at the
// child's exit.
TEST_F(ThreadTaskPool, AForkedChildStartsWithoutTheParentsThreads)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer starts no threads in the child of a threaded process";
#endif
    ConfiguredThreadNum = 4;
    NYXStartTickWatch();
    RunBatch(4);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const pid_t child = fork();
            if (child == 0)
            {
                NYXStopTickWatch(); // the parent's watch thread is not there to wait for
                const vex_uint64 tick = NYXGetTickCount();
                const std::vector<std::thread::id> ran = RunBatch(4); // with workers of its own
                vex_uint8 bits[16] = {};
                NYXGetRandomBits128(bits);
                const bool distinct = std::set<std::thread::id>(ran.begin(), ran.end()).size() == 4;
                std::exit(tick > 0 && distinct && NYXGetThreadTaskWorkerCount() == 3 ? 0 : 1);
            }
            int status = 0;
            const bool waited = child > 0 && waitpid(child, &status, 0) == child;
            std::_Exit(waited && WIFEXITED(status) ? WEXITSTATUS(status) : 2);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
