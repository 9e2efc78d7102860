// The watchdog's rounds: clock estimates, the hold timing of the emergency keys, and its log lines.
#include "NYXEmergencyExit.h"

#include "NYXLog.h"
#include "VEXCommandLineHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        n++;
    return n;
}

// Publishes a round's result as the thread does, and lets the controller's step log.
void Publish(const tNYXEmergencyExitRounds &rounds)
{
    NYXCPUClock.store(rounds.GetClock());
    NYXCPUClockAccuracy.store(rounds.GetAccuracy());
    NYXLogCPUClockOnce();
}

} // namespace

TEST(EmergencyExitRounds, RoughThenPreciseClock)
{
    NYXResetCPUClockLogFlags();
    std::string before = VEXToUtf8(NYXGetImportantLogText());
    tNYXEmergencyExitRounds rounds;
    rounds.Begin(1000, 1000000);
    EXPECT_EQ(rounds.GetWaitMilliseconds(), 200);
    EXPECT_FALSE(rounds.Round(1200, 1000000 + 600000000ull, false)); // 200 ms: not yet
    EXPECT_EQ(rounds.GetAccuracy(), 0);
    rounds.Round(1201, 1000000 + 603000000ull, false);
    EXPECT_EQ(rounds.GetAccuracy(), 1);
    EXPECT_EQ(rounds.GetClock(), 3000.0000447034836);
    EXPECT_EQ(rounds.GetWaitMilliseconds(), 500);
    Publish(rounds);
    Publish(rounds);

    vex_uint64 c0 = 1000000 + 603000000ull;
    rounds.Round(1201 + 20000, c0 + 20000ull * 3000000, false); // not more than 20000 ms yet
    EXPECT_EQ(rounds.GetAccuracy(), 1);
    rounds.Round(1201 + 20001, c0 + 20001ull * 3000000, false);
    EXPECT_EQ(rounds.GetAccuracy(), 2);
    EXPECT_EQ(rounds.GetClock(), 3000.0);
    Publish(rounds);
    Publish(rounds);

    // the accuracy never goes back, whatever comes later
    rounds.Round(1201 + 90000, c0 + 1, false);
    EXPECT_EQ(rounds.GetAccuracy(), 2);
    EXPECT_EQ(rounds.GetClock(), 3000.0);

    std::string log = VEXToUtf8(NYXGetImportantLogText()).substr(before.size());
    EXPECT_EQ(Count(log, "(info) CPU clock (roughly) : 3000MHz"), 1u) << log;
    EXPECT_EQ(Count(log, "(info) CPU clock : 3000.0MHz"), 1u) << log;
    NYXCPUClockAccuracy.store(0);
    NYXCPUClock.store(0);
}

TEST(EmergencyExitRounds, NoCounterNeverEstimates)
{
    struct
    {
        vex_uint64 C0, C;
    } rows[] = {{0, 0}, {0, 5000000}, {5000000, 0}, {5000000, 5000000}};
    for (const auto &row : rows)
    {
        tNYXEmergencyExitRounds rounds;
        rounds.Begin(0, row.C0);
        rounds.Round(201, row.C, false);
        EXPECT_EQ(rounds.GetAccuracy(), 0) << row.C0 << " " << row.C;
        EXPECT_EQ(rounds.GetWaitMilliseconds(), 200);
    }
    // a counter that starts reading only later is used from the round after
    tNYXEmergencyExitRounds rounds;
    rounds.Begin(0, 0);
    rounds.Round(201, 1000, false);
    rounds.Round(402, 1000 + 201ull * 100000, false);
    EXPECT_EQ(rounds.GetAccuracy(), 1);
}

TEST(EmergencyExitRounds, HoldTiming)
{
    // The hold counts from the first round that sees the keys down (they went down at some time after the
    // round before, which saw them up): more than 3000 ms from there ends the process.
    struct
    {
        vex_uint32 Release; // last tick of the hold, from its first round
        bool Exits;
    } rows[] = {{3000, false}, {3001, true}};
    for (const auto &row : rows)
    {
        tNYXEmergencyExitRounds rounds;
        rounds.Begin(0xFFFFF000u, 0); // the hold spans a wrap of the 32-bit tick
        vex_uint32 start = 0xFFFFF000u + 100;
        EXPECT_FALSE(rounds.Round(start, 0, false));
        bool exited = false;
        for (vex_uint32 t = 200; t < 200 + row.Release; t += 200)
            exited |= rounds.Round(start + t, 0, true);
        exited |= rounds.Round(start + 200 + row.Release, 0, true);
        EXPECT_EQ(exited, row.Exits) << row.Release;
    }
    // Rounds 500 ms apart (each a little late), the keys seen up at 0 and down from the next round on: a
    // hold released after its sixth round (less than 3000 ms however soon after 0 it began) does nothing.
    {
        tNYXEmergencyExitRounds rounds;
        rounds.Begin(0, 0);
        EXPECT_FALSE(rounds.Round(0, 0, false));
        for (vex_uint32 t = 501; t <= 6 * 501; t += 501)
            EXPECT_FALSE(rounds.Round(t, 0, true)) << "a round " << t << " ms after the one that saw the keys up";
        EXPECT_TRUE(rounds.Round(7 * 501, 0, true));
    }
    // keys held from the start count from the first round too
    {
        tNYXEmergencyExitRounds rounds;
        rounds.Begin(0, 0);
        EXPECT_FALSE(rounds.Round(200, 0, true));
        EXPECT_FALSE(rounds.Round(3200, 0, true));
        EXPECT_TRUE(rounds.Round(3201, 0, true));
    }
    // a release restarts the hold
    tNYXEmergencyExitRounds rounds;
    rounds.Begin(0, 0);
    EXPECT_FALSE(rounds.Round(2000, 0, true));
    EXPECT_FALSE(rounds.Round(2500, 0, false));
    EXPECT_FALSE(rounds.Round(5400, 0, true));
    EXPECT_FALSE(rounds.Round(8400, 0, true));
    EXPECT_TRUE(rounds.Round(8401, 0, true));
}

TEST(EmergencyExitKeys, NeverHeldWithoutX)
{
    if (std::getenv("DISPLAY"))
        GTEST_SKIP() << "an X display is set";
    EXPECT_FALSE(NYXEmergencyKeysHeld());
}
