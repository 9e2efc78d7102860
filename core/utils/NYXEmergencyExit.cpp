// The watchdog thread and its rounds.
#include "NYXEmergencyExit.h"

#include "NYXController.h"
#include "NYXLog.h"
#include "NYXRandom.h"
#include "NYXThread.h"
#include "NYXTickCount.h"
#include "VEXError.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

std::atomic<double> NYXCPUClock{0};
std::atomic<vex_uint8> NYXCPUClockAccuracy{0};
std::atomic<bool> NYXControllerAlive{false};

// --- Rounds --------------------------------------------------------------------------------------------

void tNYXEmergencyExitRounds::Begin(vex_uint32 tick, vex_uint64 counter)
{
    T0 = tick;
    C0 = counter;
    Holding = false;
}

bool tNYXEmergencyExitRounds::Round(vex_uint32 tick, vex_uint64 counter, bool held)
{
    vex_uint32 elapsed = tick - T0;
    bool valid = C0 != counter && C0 != 0 && counter != 0;
    if (Accuracy == 0 && elapsed > 200)
    {
        if (valid)
        {
            Clock = static_cast<double>((counter - C0) / 100) / elapsed * static_cast<double>(0.1f);
            Accuracy = 1;
        }
        T0 = tick;
        C0 = counter;
    }
    else if (Accuracy == 1 && elapsed > 20000)
    {
        if (valid)
        {
            Clock = static_cast<double>((counter - C0) / 10000) / elapsed * 10;
            Accuracy = 2;
        }
        T0 = tick;
        C0 = counter;
    }
    // The hold counts from the first round that sees the keys down: they may have gone down at any time
    // since the round before, so counting from that one would end a hold shorter than 3000 ms.
    if (!held)
    {
        Holding = false;
        return false;
    }
    if (!Holding)
    {
        Holding = true;
        HoldStart = tick;
    }
    return tick - HoldStart > 3000;
}

// --- Log lines -----------------------------------------------------------------------------------------

namespace {
bool RoughLogged = false;
bool PreciseLogged = false;
} // namespace

void NYXLogCPUClockOnce()
{
    char line[64];
    vex_uint8 accuracy = NYXCPUClockAccuracy.load(std::memory_order_relaxed);
    double clock = NYXCPUClock.load(std::memory_order_relaxed);
    if (accuracy == 1 && !RoughLogged)
    {
        RoughLogged = true;
        std::snprintf(line, sizeof line, "(info) CPU clock (roughly) : %dMHz", static_cast<int>(clock));
        NYXAddImportantLog(ttstr(line));
    }
    else if (accuracy == 2 && !PreciseLogged)
    {
        PreciseLogged = true;
        std::snprintf(line, sizeof line, "(info) CPU clock : %.1fMHz", clock);
        NYXAddImportantLog(ttstr(line));
    }
}

void NYXResetCPUClockLogFlags() { RoughLogged = PreciseLogged = false; }

// --- The thread ----------------------------------------------------------------------------------------

namespace {

class tNYXEmergencyExitThread : public tNYXThread
{
public:
    tNYXEmergencyExitThread() : tNYXThread(true) { Resume(); }
    ~tNYXEmergencyExitThread() override { TerminateAndWait(Event); }

protected:
    void Execute() override
    {
        BindToLowestProcessor();
        tNYXEmergencyExitRounds rounds;
        rounds.Begin(static_cast<vex_uint32>(NYXGetTickCount()), NYXReadTimeStampCounterHook());
        while (!GetTerminated())
        {
            bool held = NYXEmergencyKeysHeld();
            vex_uint32 tick = static_cast<vex_uint32>(NYXGetTickCount());
            vex_uint64 counter = NYXReadTimeStampCounterHook();
            NYXPushEnvironNoise(&tick, sizeof tick);
            NYXPushEnvironNoise(&counter, sizeof counter);
            if (rounds.Round(tick, counter, held))
                _exit(0); // at once: no script, at-exit handler or save runs
            NYXCPUClock.store(rounds.GetClock(), std::memory_order_relaxed);
            NYXCPUClockAccuracy.store(rounds.GetAccuracy(), std::memory_order_relaxed);
            PushMemoryNoise();
            Event.WaitFor(rounds.GetWaitMilliseconds());
            if (NYXControllerAlive.load(std::memory_order_relaxed))
                NYXGetApplicationHooks().PostWakeUp();
        }
    }

private:
    static void BindToLowestProcessor()
    {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        if (sched_getaffinity(0, sizeof mask, &mask) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
            if (CPU_ISSET(cpu, &mask))
            {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                return;
            }
    }

    static void PushMemoryNoise()
    {
        struct sysinfo info;
        if (sysinfo(&info) != 0)
            return;
        vex_uint64 record[4] = {info.totalram, info.freeram, info.bufferram, info.totalswap - info.freeswap};
        NYXPushEnvironNoise(record, sizeof record);
    }

    tNYXThreadEvent Event;
};

std::mutex HolderLock;

// Deletes the thread at process exit (made at the first start, so it goes before the pools it feeds).
std::unique_ptr<tNYXEmergencyExitThread> &Holder()
{
    static std::unique_ptr<tNYXEmergencyExitThread> holder;
    return holder;
}

} // namespace

void NYXStartEmergencyExitThread()
{
    std::lock_guard<std::mutex> lock(HolderLock);
    if (Holder())
        return;
    try
    {
        // its first round reads the tick, which starts the tick watch: started here, where its failure
        // to make a thread is told as the watchdog's own
        NYXStartTickWatch();
        Holder() = std::make_unique<tNYXEmergencyExitThread>();
    }
    catch (const eVEX &)
    {
        NYXThrowStartupThreadShortage();
    }
}

void NYXStopEmergencyExitThread()
{
    std::lock_guard<std::mutex> lock(HolderLock);
    Holder().reset();
}
