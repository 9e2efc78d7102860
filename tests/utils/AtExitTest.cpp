// At-exit handlers: order by priority (equal ones as registered), one run, failures reported and passed.
#include "NYXAtExit.h"
#include "VEXError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The handlers take no arguments, so they report through these shared variables: Ran collects
// their marks in call order and is emptied before both runs of a case.
std::vector<int> Ran;
tNYXAtExitList *Current = nullptr;

template <int N> void Mark() { Ran.push_back(N); }
void ThrowEngineError()
{
    // The mark goes in before the throw, so -1 in an expected list proves this handler was
    // entered; the other two throwing handlers leave no mark and show up in the reports alone.
    Ran.push_back(-1);
    VEXThrowError(u"disk gone");
}
void ThrowStd() { throw std::runtime_error("bad state"); }
void ThrowOther() { throw 42; }
// Added while the handler of priority 10 runs; if the list took it, Mark<99> would leave a 99 in
// Ran.
void RegisterLate() { Current->Add(0, Mark<99>); }

struct Case
{
    const char *what;
    std::vector<std::pair<vex_int, tNYXAtExitHandler>> handlers;
    std::vector<int> expected;
    std::vector<std::string> reports;
};

TEST(AtExit, RunsByPriorityOnce)
{
    const Case cases[] = {
        {"ascending priority", {{1000, Mark<1000>}, {10, Mark<10>}, {100, Mark<100>}}, {10, 100, 1000}, {}},
        {"equal priorities as registered",
         {{100, Mark<3>}, {10, Mark<1>}, {100, Mark<4>}, {100, Mark<5>}, {-5, Mark<0>}},
         {0, 1, 3, 4, 5},
         {}},
        {"nothing registered", {}, {}, {}},
        {"null handler ignored", {{1, nullptr}, {2, Mark<2>}}, {2}, {}},
        {"registered during the run: never called", {{10, RegisterLate}, {20, Mark<20>}}, {20}, {}},
        {"a throwing handler does not stop later ones",
         {{100, ThrowEngineError}, {1000, Mark<1000>}, {10, Mark<10>}, {200, ThrowStd}, {300, ThrowOther}},
         {10, -1, 1000},
         {"(error) at-exit handler of priority 100 failed (continuing) : disk gone",
          "(error) at-exit handler of priority 200 failed (continuing) : bad state",
          "(error) at-exit handler of priority 300 failed (continuing) : unknown exception"}},
    };
    for (const Case &c : cases)
    {
        std::vector<std::string> reports;
        tNYXAtExitList list([&](const ttstr &line) { reports.push_back(line.AsAnsiString()); });
        // RegisterLate reaches the list through this pointer, so it must be set before Call; the
        // list it points at lives for one round of the loop.
        Current = &list;
        Ran.clear();
        for (auto &[priority, handler] : c.handlers)
            list.Add(priority, handler);
        list.Call();
        EXPECT_EQ(Ran, c.expected) << c.what;
        EXPECT_EQ(reports, c.reports) << c.what;
        EXPECT_TRUE(list.HasStarted());
        // A second run calls nothing again; a later registration is ignored.
        Ran.clear();
        list.Add(1, Mark<1>);
        list.Call();
        EXPECT_TRUE(Ran.empty()) << c.what;
    }
}

} // namespace
