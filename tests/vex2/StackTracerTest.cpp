// The stack tracer: records pushed and popped as the virtual machine would, the trace text with its
// limits and delimiter, try-block records, the references it holds, and the creation history that
// object tracking takes from it.
#include "CodeUnitTestSupport.h"
#include "EngineTestSupport.h"
#include "ObjectTestSupport.h"

#include "VEXMessage.h"
#include "VEXObjectTracking.h"
#include "VEXStackTracer.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A block of ten lines; every unit gets one code word per line, word i at line i + 1.
class StackTracer : public ::testing::Test
{
protected:
    void SetUp() override { VEXAddRefStackTracer(); }
    void TearDown() override
    {
        while (VEXStackTracer) VEXReleaseStackTracer();
    }

    tVEXInterCodeContext *Unit(const vex_char *name, tVEXContextType kind = VEX_CONTEXT_FUNCTION)
    {
        auto *unit = new tVEXInterCodeContext(nullptr, name, kind, &Block);
        for (vex_int line = 0; line < 10; line++) unit->EmitWord(0, line * 2);
        Units.emplace_back(unit);
        return unit;
    }

    // Pushes the unit as running at the word of `line` (1-based); the slot lives in the fixture.
    void Enter(tVEXInterCodeContext *unit, vex_int line, bool nested = false)
    {
        VEXStackTracerPush(unit, nested);
        Slots.push_back(std::make_unique<const vex_int32 *>(unit->GetCode() + (line - 1)));
        VEXStackTracerSetCodePointer(unit->GetCode(), Slots.back().get());
    }

    static std::u16string Trace(vex_int limit, const vex_char *delimiter = nullptr)
    {
        return U16(VEXGetStackTraceString(limit, delimiter));
    }

    tFakeCodeUnitBlock Block{u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"};
    std::vector<tUnitHolder> Units;
    std::vector<std::unique_ptr<const vex_int32 *>> Slots;
};

TEST(StackTracerOff, EveryOperationDoesNothing)
{
    ASSERT_EQ(VEXStackTracer, nullptr);
    tFakeCodeUnitBlock block;
    tUnitHolder unit(new tVEXInterCodeContext(nullptr, u"f", VEX_CONTEXT_FUNCTION, &block));
    VEXStackTracerPush(unit.get(), false);
    const vex_int32 *pc = nullptr;
    VEXStackTracerSetCodePointer(nullptr, &pc);
    EXPECT_TRUE(VEXGetStackTraceString(0).IsEmpty());
    VEXStackTracerPop();
    { tVEXStackTracerScope scope(unit.get(), false); }
    // Only the creator's reference is left: releasing it destroys the unit, which leaves the block.
    unit.reset();
    EXPECT_TRUE(block.Units.empty());
}

TEST_F(StackTracer, FunctionCalledFromTopLevel)
{
    EXPECT_EQ(Trace(0), u"");
    Enter(Unit(nullptr, VEX_CONTEXT_TOP_LEVEL), 2);
    Enter(Unit(u"f"), 5);
    EXPECT_EQ(Trace(0), u"test.vex(5)[(function) f] <-- test.vex(2)[(top level script)]");
    VEXStackTracerPop();
    EXPECT_EQ(Trace(0), u"test.vex(2)[(top level script)]");
    VEXStackTracerPop();
    EXPECT_EQ(Trace(0), u"");
    VEXStackTracerPop(); // on an empty stack: nothing
}

// Try bodies run inside their function: the function is shown once, at the try body's position.
TEST_F(StackTracer, TryBodiesShowTheirFunctionOnce)
{
    tVEXInterCodeContext *f = Unit(u"f");
    Enter(Unit(nullptr, VEX_CONTEXT_TOP_LEVEL), 1);
    Enter(f, 3);
    Enter(f, 4, true);
    EXPECT_EQ(Trace(0), u"test.vex(4)[(function) f] <-- test.vex(1)[(top level script)]");
    Enter(f, 6, true); // a try inside the try
    EXPECT_EQ(Trace(0), u"test.vex(6)[(function) f] <-- test.vex(1)[(top level script)]");
    Enter(Unit(u"g"), 9);
    EXPECT_EQ(Trace(0), u"test.vex(9)[(function) g] <-- test.vex(6)[(function) f] <-- test.vex(1)[(top level script)]");
    EXPECT_EQ(Trace(2), u"test.vex(9)[(function) g] <-- test.vex(6)[(function) f]");
}

TEST_F(StackTracer, LimitsAndDelimiter)
{
    Enter(Unit(nullptr, VEX_CONTEXT_TOP_LEVEL), 1);
    Enter(Unit(u"f"), 2);
    Enter(Unit(u"g"), 3);
    const std::u16string g = u"test.vex(3)[(function) g]", f = u"test.vex(2)[(function) f]",
                         top = u"test.vex(1)[(top level script)]";
    const struct
    {
        vex_int Limit;
        std::u16string Expect;
    } cases[] = {
        {1, g},
        {0, g + u" <-- " + f + u" <-- " + top},
        {-5, g},
        {-1, g},
        {2, g + u" <-- " + f},
        {3, g + u" <-- " + f + u" <-- " + top},
        {100, g + u" <-- " + f + u" <-- " + top},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Limit);
        EXPECT_EQ(Trace(c.Limit), c.Expect);
    }
    EXPECT_EQ(Trace(0, u"\r\n  "), g + u"\r\n  " + f + u"\r\n  " + top);
}

// A unit whose interpreter has not stored its code pointer yet is described at position 0.
TEST_F(StackTracer, RecordWithoutCodePointerIsAtItsStart)
{
    Enter(Unit(nullptr, VEX_CONTEXT_TOP_LEVEL), 7);
    VEXStackTracerPush(Unit(u"f"), false);
    EXPECT_EQ(Trace(0), u"test.vex(1)[(function) f] <-- test.vex(7)[(top level script)]");
    // The code position follows the interpreter's variable.
    *Slots.back() += 2;
    EXPECT_EQ(Trace(-1), u"test.vex(1)[(function) f]");
    VEXStackTracerPop();
    EXPECT_EQ(Trace(-1), u"test.vex(9)[(top level script)]");
}

// A record keeps its unit alive; the last tracer reference releases the units of records left.
TEST_F(StackTracer, RecordsHoldTheirUnits)
{
    auto *f = new tVEXInterCodeContext(nullptr, u"f", VEX_CONTEXT_FUNCTION, &Block);
    auto *g = new tVEXInterCodeContext(nullptr, u"g", VEX_CONTEXT_FUNCTION, &Block);
    VEXStackTracerPush(f, false);
    VEXStackTracerPush(g, false);
    f->Release();
    g->Release();
    EXPECT_EQ(Block.Units.size(), 2u);
    VEXStackTracerPop();
    EXPECT_EQ(Block.Units, std::vector<tVEXInterCodeContext *>{f});
    VEXAddRefStackTracer();
    VEXReleaseStackTracer();
    EXPECT_EQ(Block.Units.size(), 1u);
    VEXReleaseStackTracer();
    EXPECT_EQ(VEXStackTracer, nullptr);
    EXPECT_TRUE(Block.Units.empty());
}

TEST_F(StackTracer, ScopePopsOnEveryWayOut)
{
    tVEXInterCodeContext *f = Unit(u"f");
    try {
        tVEXStackTracerScope scope(f, false);
        EXPECT_EQ(Trace(0), u"test.vex(1)[(function) f]");
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(Trace(0), u"");
}

// Object tracking takes a creation history of up to four places and the innermost place.
TEST_F(StackTracer, CreationHistoryOfTrackedObjects)
{
    VEXAddRefObjectHashMap();
    Enter(Unit(nullptr, VEX_CONTEXT_TOP_LEVEL), 1);
    const vex_char *names[] = {u"a", u"b", u"c", u"d"};
    for (vex_int i = 0; i < 4; i++) Enter(Unit(names[i]), i + 2);
    tRef<iVEXDispatch2> obj(VEXCreateCustomObject());
    const tVEXObjectHashMapRecord *rec = VEXObjectHashMap->Find(obj.Get());
    ASSERT_NE(rec, nullptr);
    std::u16string gap = VEXObjectCreationHistoryDelimiter.GetMessage();
    EXPECT_EQ(U16(rec->History), u"test.vex(5)[(function) d]" + gap + u"test.vex(4)[(function) c]" + gap +
                                     u"test.vex(3)[(function) b]" + gap + u"test.vex(2)[(function) a]");
    EXPECT_EQ(U16(rec->Where), u"test.vex(5)[(function) d]");
    obj.Reset();
    VEXReleaseObjectHashMap();
}

} // namespace
