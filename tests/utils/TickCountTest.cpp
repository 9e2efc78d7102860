// The 64-bit tick count over a 32-bit millisecond counter.
#include "NYXTickCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// Checks that NYXGetTickCount extends a 32-bit millisecond counter to 64 bits. Some tests inject a
// counter through NYXSetTickCounter, either one set by hand or one that advances on each read, so
// that wrap-arounds come on demand. The others read the default clock while the watch is stopped
// and restarted. The injected function stays in place until it is replaced, so the fixture takes
// it out after each test.
std::atomic<vex_uint32> CounterValue{0};
vex_uint32 ReadCounterValue()
{
    return CounterValue.load();
}

// Each read advances the counter by 2^24 ms, so it wraps every 256 reads.
std::atomic<vex_uint32> RunningCounter{0};
vex_uint32 ReadRunningCounter()
{
    return RunningCounter.fetch_add(0x1000000);
}

class TickCount : public testing::Test
{
protected:
    void TearDown() override { NYXSetTickCounter(nullptr); }
};

} // namespace

TEST_F(TickCount, CountsWrapArounds)
{
    NYXStartTickWatch();
    NYXSetTickCounter(ReadCounterValue);
    struct
    {
        vex_uint32 Counter;
        // The high half is the number of wrap-arounds so far and the low half the counter: going
        // from 0xFFFFFFF0 down to 0x10 adds 2^32. The steps build on each other and must run in
        // this order.
        vex_uint64 Tick;
    } const steps[] = {
        {0xFFFFFFF0u, 0x00000000FFFFFFF0ull},
        {0x00000010u, 0x0000000100000010ull},
        {0x00000010u, 0x0000000100000010ull}, // the same value twice is no wrap-around
        {0x80000000u, 0x0000000180000000ull},
        {0x00000000u, 0x0000000200000000ull},
    };
    for (const auto &step : steps) {
        CounterValue = step.Counter;
        EXPECT_EQ(NYXGetTickCount(), step.Tick) << std::hex << step.Counter;
    }
}

TEST_F(TickCount, AWrapBeforeTheWatchRestartsStillCounts)
{
    NYXStopTickWatch();
    NYXSetTickCounter(ReadCounterValue);
    CounterValue = 0xF0000000u;
    EXPECT_EQ(NYXGetTickCount(), 0xF0000000ull);
    NYXStopTickWatch();
    CounterValue = 0x10u; // wrapped while no watch ran
    NYXStartTickWatch();
    EXPECT_EQ(NYXGetTickCount(), 0x100000010ull);
}

TEST_F(TickCount, ConcurrentReadersSeeOneConsistentSequence)
{
    NYXStartTickWatch();
    NYXSetTickCounter(ReadRunningCounter);
    RunningCounter = 0;
    constexpr int READERS = 4, READS = 2000;
    std::vector<std::vector<vex_uint64>> seen(READERS);
    std::vector<std::thread> threads;
    for (int r = 0; r < READERS; r++)
        threads.emplace_back([&seen, r] {
            // Each reader appends only to its own inner vector, and the outer one has its final
            // size already, so no lock is needed.
            for (int i = 0; i < READS; i++)
                seen[size_t(r)].push_back(NYXGetTickCount());
        });
    for (std::thread &t : threads)
        t.join();
    // Every read is one step of 2^24 ms after some other: all distinct, each reader's increasing, and
    // none beyond the number of reads made.
    std::vector<vex_uint64> all;
    for (const auto &reads : seen) {
        for (size_t i = 1; i < reads.size(); i++)
            ASSERT_LT(reads[i - 1], reads[i]);
        all.insert(all.end(), reads.begin(), reads.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (vex_uint64 tick : all)
        EXPECT_EQ(tick % 0x1000000u, 0u);
    // The 8000 reads cross about 31 wraps. The bound spares 8 steps for reads made elsewhere,
    // while a wrap counted twice would add 256. The cast comes first because the shifted value
    // needs more than 32 bits.
    EXPECT_LE(all.back(), vex_uint64(READERS * READS + 8) << 24);
}

TEST_F(TickCount, FollowsTheMonotonicClockAcrossAWatchStop)
{
    const vex_uint64 first = NYXGetTickCount();
    NYXStopTickWatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const vex_uint64 second = NYXGetTickCount(); // starts a new watch
    EXPECT_GE(second - first, 20u);
    EXPECT_LT(second - first, 5000u);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const vex_uint64 now = vex_uint64(ts.tv_sec) * 1000 + vex_uint64(ts.tv_nsec) / 1000000;
    // Unsigned arithmetic turns two limits into one: a tick 3 ms before now gives 7, while one
    // later than now gives more than 10 and one older than 10 ms wraps to a huge number.
    EXPECT_LE(vex_uint32(second) - vex_uint32(now - 10), 10u); // the low half is the clock's
}

TEST_F(TickCount, ReadersRaceWatchStopsAndStarts)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; r++)
        readers.emplace_back([&stop] {
            vex_uint64 last = 0;
            while (!stop) {
                const vex_uint64 tick = NYXGetTickCount();
                ASSERT_GE(tick, last);
                last = tick;
            }
        });
    for (int i = 0; i < 50; i++) {
        NYXStopTickWatch();
        NYXStartTickWatch();
    }
    stop = true;
    for (std::thread &t : readers)
        t.join();
}
