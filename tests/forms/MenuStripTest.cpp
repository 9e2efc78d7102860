// The full-screen menu strip on an injected clock and cursor: armed at the top edge it shows at the next
// tick and hides on the second tick with the cursor below it; never while a menu is open, the window is
// disabled or the bar has no visible items; the timer runs 500, 250 and 125 ms.
#include "forms/NYXMenuContainer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct tHost : TNYXMenuContainerForm::tHost
{
    vex_int Bar = 18;
    bool Enabled = true;
    int Hidden = 0;
    vex_int GetMenuBarHeight() override { return Bar; }
    bool GetFormEnabled() override { return Enabled; }
    void StripHidden() override { Hidden++; }
};

// One step: an action, then what the strip shows.
enum tOp { Tick, ArmIt, ByKey, MenuOpen, MenuClosed, Disable, Enable, NoItems };
struct tStep
{
    tOp Op;
    vex_uint64 Now; // Tick: the clock
    vex_int Y;      // Tick: the cursor
    bool Visible;
    vex_uint32 Interval;
};

void RunSteps(const std::vector<tStep> &steps, tHost &host)
{
    TNYXMenuContainerForm strip(host, 0);
    EXPECT_EQ(strip.GetInterval(), 500u);
    for (size_t i = 0; i < steps.size(); i++) {
        const tStep &s = steps[i];
        switch (s.Op) {
        case Tick: strip.Advance(s.Now, s.Y); break;
        case ArmIt: strip.Arm(); break;
        case ByKey: strip.ShowByKey(); break;
        case MenuOpen: strip.InMenuLoop = true; break;
        case MenuClosed: strip.InMenuLoop = false; break;
        case Disable: host.Enabled = false; break;
        case Enable: host.Enabled = true; break;
        case NoItems: host.Bar = 0; break;
        }
        EXPECT_EQ(strip.GetVisible(), s.Visible) << "step " << i;
        EXPECT_EQ(strip.GetInterval(), s.Interval) << "step " << i;
        if (strip.GetVisible()) {
            EXPECT_EQ(strip.GetTop(), 0);
            EXPECT_EQ(strip.GetHeight(), host.Bar);
        }
    }
}

} // namespace

TEST(MenuStripTest, ShowsAtTheTopEdgeAndHidesOnTheSecondTickBelow)
{
    tHost host;
    RunSteps({
            {Tick, 499, 0, false, 500},    // not due yet
            {Tick, 500, 0, false, 500},    // due, but not armed
            {ArmIt, 0, 0, false, 250},
            {Tick, 700, 0, false, 250},    // not due
            {Tick, 750, 0, true, 125},     // armed and still at the edge
            {Tick, 875, 10, true, 125},    // on the strip
            {Tick, 1000, 40, true, 125},   // first tick below
            {Tick, 1125, 40, false, 125},  // second tick below
            {ArmIt, 0, 0, false, 250},
            {Tick, 1375, 5, false, 250},   // armed, but the cursor left the edge
            {Tick, 1625, 0, true, 125},
        },
        host);
    EXPECT_EQ(host.Hidden, 1);
}

TEST(MenuStripTest, StaysWhileAMenuIsOpen)
{
    tHost host;
    RunSteps({
            {ArmIt, 0, 0, false, 250},
            {Tick, 250, 0, true, 125},
            {MenuOpen, 0, 0, true, 125},
            {Tick, 375, 300, true, 125},
            {Tick, 500, 300, true, 125},
            {Tick, 625, 300, true, 125},
            {MenuClosed, 0, 0, true, 125},
            {Tick, 750, 300, true, 125},
            {Tick, 875, 300, false, 125},
        },
        host);
}

TEST(MenuStripTest, NeverShowsForADisabledWindowOrABarWithoutItems)
{
    tHost host;
    RunSteps({
            {Disable, 0, 0, false, 500},
            {ArmIt, 0, 0, false, 250},
            {Tick, 250, 0, false, 250},  // disabled behind a modal window
            {ByKey, 0, 0, false, 250},
            {Enable, 0, 0, false, 250},
            {NoItems, 0, 0, false, 250},
            {Tick, 500, 0, false, 125},  // shown with height 1: not visible
            {ByKey, 0, 0, false, 125},
        },
        host);
    tHost keyed;
    RunSteps({{ByKey, 0, 0, true, 125}, {Tick, 125, 100, true, 125}, {Tick, 250, 100, false, 125}}, keyed);
}
