// Local namespaces: slot numbers and the local count, driven directly and by the parser's own calls
// to a unit's scope and declaration generators.
#include "NodeHarness.h"

#include <gtest/gtest.h>

using namespace node_test;

namespace {

TEST(NamespaceTest, ParsedFunctionsGetTheirSlots)
{
    struct Case
    {
        const char *Source;
        const char *Unit;
        std::vector<std::string> Slots;
        vex_int LocalCount;
    };
    const Case cases[] = {
        {"function f(a, b) { var c; }", "f", {"a=0", "b=1", "c=2"}, 3},
        // Sibling blocks share their slots; the count covers the larger one once.
        {"function f() { { var x; } { var y, z; } }", "f", {"x=0", "y=0", "z=1"}, 2},
        // An inner declaration of an outer name gets a slot of its own; a repeated one keeps its slot.
        {"function f() { var a; { var a; a = 1; } var a, b; }", "f", {"a=0", "a=1", "a=0", "b=1"}, 2},
        {"function f(a) { { var b; } } function g(x) { var y; }", "g", {"x=0", "y=1"}, 2},
        {"var g; { var h; }", "global", {"h=0"}, 1},
    };
    for (const Case &c : cases) {
        auto block = ParseSource(c.Source);
        ASSERT_TRUE(block->Errors.empty()) << c.Source;
        NodeTestUnit &unit = block->Unit(c.Unit);
        EXPECT_EQ(unit.Slots, c.Slots) << c.Source;
        EXPECT_EQ(unit.LocalCount, c.LocalCount) << c.Source;
        EXPECT_EQ(unit.Locals.Depth(), 0) << c.Source;
    }
}

TEST(NamespaceTest, ScopesNumberFromTheSlotsAroundThem)
{
    tVEXLocalNamespace ns;
    ns.Declare(u"lost"); // no scope open: nothing happens
    EXPECT_EQ(ns.Lookup(u"lost"), -1);
    EXPECT_EQ(ns.InnermostScope(), nullptr);

    ns.PushScope();
    ns.Declare(u"a");
    ns.Declare(u"b");
    ns.PushScope();
    EXPECT_EQ(ns.InnermostScope()->first_slot, 2);
    ns.Declare(u"a");
    ns.Declare(u"c");
    EXPECT_EQ(ns.Depth(), 2);
    EXPECT_EQ(ns.SlotTotal(), 4);
    EXPECT_EQ(ns.Lookup(u"a"), 2); // the inner one hides the outer
    EXPECT_EQ(ns.Lookup(u"b"), 1);
    EXPECT_EQ(ns.Lookup(u"c"), 3);
    EXPECT_EQ(ns.Lookup(u"A"), -1); // names compare exactly
    EXPECT_EQ(ns.Lookup(nullptr), -1);
    EXPECT_EQ(ns.peak_slots, 0); // only closing or UpdatePeak records it

    ns.PopScope();
    EXPECT_EQ(ns.peak_slots, 4);
    EXPECT_EQ(ns.Lookup(u"a"), 0);
    EXPECT_EQ(ns.Lookup(u"c"), -1);
    ns.PushScope();
    ns.Declare(u"d");
    EXPECT_EQ(ns.Lookup(u"d"), 2); // the closed scope's slot again
    ns.CloseAll();
    EXPECT_EQ(ns.Depth(), 0);
    EXPECT_EQ(ns.peak_slots, 4);
    ns.PopScope(); // nothing open: harmless
    ns.Clear();
    EXPECT_EQ(ns.peak_slots, 0);
}

TEST(NamespaceTest, AForgottenSlotIsReusedAndStillCounted)
{
    tVEXLocalNamespace ns;
    ns.PushScope();
    ns.Declare(u"x");
    ns.PushScope();
    for (const char16_t *name : {u"a", u"b", u"c"})
        ns.Declare(name);
    ns.Forget(u"x"); // in the outer scope, the innermost that has it
    ns.Forget(u"b");
    ns.Forget(u"nothing");
    EXPECT_EQ(ns.SlotTotal(), 4);
    EXPECT_EQ(ns.Lookup(u"b"), -1);
    EXPECT_EQ(ns.Lookup(u"x"), -1);
    EXPECT_EQ(ns.Lookup(u"c"), 3);
    EXPECT_EQ(ns.InnermostScope()->slots[1], nullptr);
    ns.Declare(u"e");
    EXPECT_EQ(ns.Lookup(u"e"), 2);
    ns.Declare(u"f");
    EXPECT_EQ(ns.Lookup(u"f"), 4);
    ns.Forget(u"a");
    ns.Forget(u"e");
    ns.Declare(u"g");
    ns.Declare(u"h");
    EXPECT_EQ(ns.Lookup(u"g"), 1); // freed slots are taken in slot order
    EXPECT_EQ(ns.Lookup(u"h"), 2);
    ns.Declare(u"a");
    EXPECT_EQ(ns.Lookup(u"a"), 5);
}

} // namespace
