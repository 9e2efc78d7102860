// The shared frame stack: segment and heap frames, segments kept after use, compaction, and frames of
// running functions as the virtual machine takes them.
#include "VMTestSupport.h"

#include "VEXFrameStack.h"

namespace {

// A stack of its own for each test.
class FrameStackTest : public testing::Test
{
protected:
    tVEXVariantArrayStack Stack;
};

// An object whose destruction runs a callback (a finalizer that calls back into the engine).
class tOnDelete : public tVEXDispatch
{
public:
    explicit tOnDelete(std::function<void()> action) : Action(std::move(action)) {}
    ~tOnDelete() override
    {
        if (Action)
            Action();
    }

private:
    std::function<void()> Action;
};

} // namespace

TEST_F(FrameStackTest, SegmentAndHeapFrames)
{
    struct tCase
    {
        vex_int Size;
        bool FromSegment;
    };
    const tCase cases[] = {{1, true}, {1023, true}, {1024, false}, {5000, false}};
    for (const tCase &c : cases)
    {
        tVEXVariant *frame = Stack.Allocate(c.Size);
        EXPECT_EQ(Stack.IsInCurrentSegment(frame), c.FromSegment) << c.Size;
        EXPECT_EQ(Stack.GetCurrentSegmentUse(), c.FromSegment ? c.Size : 0) << c.Size;
        // Every slot is usable.
        frame[c.Size - 1] = tVEXVariant(u"last");
        frame[c.Size - 1].Clear();
        Stack.Deallocate(frame, c.Size);
        EXPECT_EQ(Stack.GetUsedSegmentCount(), 0);
    }
}

// Two nested frames of 600 variants take two segments; when both are given back no segment is in use
// and both stay allocated until compaction frees them.
TEST_F(FrameStackTest, NestedFramesTakeSegmentsThatStayUntilCompaction)
{
    tVEXVariant *outer = Stack.Allocate(600);
    tVEXVariant *inner = Stack.Allocate(600);
    EXPECT_EQ(Stack.GetUsedSegmentCount(), 2);
    EXPECT_EQ(Stack.GetAllocatedSegmentCount(), 2);
    EXPECT_NE(inner, outer + 600) << "the second frame does not fit behind the first";
    Stack.Deallocate(inner, 600);
    EXPECT_EQ(Stack.GetUsedSegmentCount(), 1);
    EXPECT_EQ(Stack.GetCurrentSegmentUse(), 600);
    Stack.Deallocate(outer, 600);
    EXPECT_EQ(Stack.GetUsedSegmentCount(), 0);
    EXPECT_EQ(Stack.GetAllocatedSegmentCount(), 2);

    // Frames that come back reuse the segments without allocating.
    tVEXVariant *again = Stack.Allocate(600);
    EXPECT_EQ(again, outer);
    Stack.Deallocate(again, 600);

    Stack.Compact();
    EXPECT_EQ(Stack.GetAllocatedSegmentCount(), 0);
}

// Compaction while frames are live keeps them and clears only the slots above them; a value released
// by the compaction that calls back for a frame gets a heap frame.
TEST_F(FrameStackTest, CompactionKeepsLiveFramesAndGivesFinalizersHeapFrames)
{
    tVEXVariant *live = Stack.Allocate(10);
    live[9] = tVEXVariant(u"kept");
    tVEXVariant *above = Stack.Allocate(20);
    bool askedWhileBusy = false;
    bool gotHeapFrame = false;
    auto *watcher = new tOnDelete([&] {
        askedWhileBusy = Stack.IsBusy();
        tVEXVariant *frame = Stack.Allocate(4);
        gotHeapFrame = !Stack.IsInCurrentSegment(frame);
        Stack.Deallocate(frame, 4);
    });
    above[5].SetObject(watcher, nullptr);
    watcher->Release();
    // The frame above is given back without clearing its values.
    Stack.Deallocate(above, 20);
    EXPECT_FALSE(gotHeapFrame);

    Stack.Compact();
    EXPECT_TRUE(askedWhileBusy);
    EXPECT_TRUE(gotHeapFrame);
    EXPECT_EQ(U16(live[9]), u"kept");
    EXPECT_EQ(Stack.GetCurrentSegmentUse(), 10);
    EXPECT_EQ(Stack.GetAllocatedSegmentCount(), 1);
    Stack.Deallocate(live, 10);
}

// The process-wide stack lives from its first reference to its last; a new reference after that
// makes a fresh one.
TEST(FrameStackLifetime, LastReleaseDestroysAndNextAddRefCreatesFresh)
{
    // Other parts of the process (an engine) may hold references: count ours only.
    VEXAddRefVariantArrayStack();
    tVEXVariantArrayStack *stack = VEXGetVariantArrayStack();
    ASSERT_NE(stack, nullptr);
    tVEXVariant *frame = stack->Allocate(3);
    stack->Deallocate(frame, 3);
    VEXReleaseVariantArrayStack();
    if (VEXGetVariantArrayStack())
        GTEST_SKIP() << "someone else holds the process-wide stack";
    VEXAddRefVariantArrayStack();
    tVEXVariantArrayStack *fresh = VEXGetVariantArrayStack();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetAllocatedSegmentCount(), 0);
    VEXReleaseVariantArrayStack();
    EXPECT_EQ(VEXGetVariantArrayStack(), nullptr);
}

// Frames of running functions, as the virtual machine takes them.
class RunningFrameTest : public tVMTest
{
protected:
    // A unit whose frame has `size` variants and that calls probe().
    tVEXInterCodeContext *ProbingUnit(vex_int size, const vex_char *callee = u"probe")
    {
        tUnitSpec shape;
        shape.MaxTemp = 2;
        shape.LocalCount = size - 2 - shape.MaxTemp - 1;
        shape.Data = {tVEXVariant(callee)};
        shape.Code = {VEX_VM_CALLD, 0, R(-2), K(0), 0, VEX_VM_RET};
        return Unit(shape);
    }
};

TEST_F(RunningFrameTest, FrameSizesDecideBetweenSegmentAndHeap)
{
    vex_int use = -1;
    DefineFunction(u"probe", [&](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        use = VEXGetVariantArrayStack()->GetCurrentSegmentUse();
        return VEX_STATUS_OK;
    });
    VEXAddRefVariantArrayStack();
    ASSERT_EQ(VEXGetVariantArrayStack()->GetUsedSegmentCount(), 0) << "no frames below the test";
    Run(ProbingUnit(1023));
    EXPECT_EQ(use, 1023) << "served from a segment";
    Run(ProbingUnit(1024));
    EXPECT_EQ(use, 0) << "a heap frame takes no segment";
    VEXReleaseVariantArrayStack();
}

TEST_F(RunningFrameTest, NestedRunsOf600TakeTwoSegments)
{
    vex_int used = 0;
    DefineFunction(u"probe", [&](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        used = VEXGetVariantArrayStack()->GetUsedSegmentCount();
        return VEX_STATUS_OK;
    });
    SetGlobal(u"inner", tVEXVariant(ProbingUnit(600), nullptr));
    tVEXInterCodeContext *outer = ProbingUnit(600, u"inner");
    VEXAddRefVariantArrayStack();
    vex_int before = VEXGetVariantArrayStack()->GetUsedSegmentCount();
    Run(outer);
    EXPECT_EQ(used, before + 2);
    EXPECT_EQ(VEXGetVariantArrayStack()->GetUsedSegmentCount(), before);
    EXPECT_GE(VEXGetVariantArrayStack()->GetAllocatedSegmentCount(), before + 2);
    VEXReleaseVariantArrayStack();
}

// Compaction while a function runs keeps its frame: its registers hold what they held.
TEST_F(RunningFrameTest, CompactionDuringARunKeepsTheRunningFrame)
{
    DefineFunction(u"compact", [&](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) {
        VEXCompactVariantArrayStack();
        return VEX_STATUS_OK;
    });
    tUnitSpec shape;
    shape.Data = {tVEXVariant(u"kept in a register"), tVEXVariant(u"compact")};
    shape.Code = {VEX_VM_CONST, R(3), K(0), VEX_VM_CALLD, 0, R(-2), K(1), 0, VEX_VM_SRV, R(3), VEX_VM_RET};
    EXPECT_EQ(U16(Run(Unit(shape))), u"kept in a register");
}
