/*
 * Checks how a script block cuts its text into lines, turns positions into line numbers and back,
 * describes itself by name or address, keeps the first compile error and lists its code units. The
 * later tests follow ownership: a block holds its engine, a script error holds its block, and
 * reference counts show when each lets go. A line number seen by callers is the zero-based line
 * index plus the block's line offset, while descriptions for people add one more. Tests that
 * create a block with new release it themselves; the others take theirs from NewBlock.
 */
#include "EngineTestSupport.h"

#include "VEXEngineSwitches.h"
#include "VEXError.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ScriptBlockTest = EngineTest;

// Starts and Lengths run in parallel, one entry per expected line, so the size of Starts is also
// the expected line count. Lengths leave out the break characters.
struct LineCase
{
    const char16_t *Text;
    std::vector<vex_int> Starts;
    std::vector<vex_int> Lengths;
};

TEST_F(ScriptBlockTest, LineTablesBreakAtCrLfAndCrLfPairs)
{
    const LineCase cases[] = {
        {u"a\r\nb", {0, 3}, {1, 1}},
        {u"a\n\nb", {0, 2, 3}, {1, 0, 1}},
        {u"\n", {0}, {0}},
        {u"x\r\r\ny", {0, 2, 4}, {1, 0, 1}},
        {u"x\r\n", {0}, {1}},
        {u"x\r\ny", {0, 3}, {1, 1}},
        {u"\r\r", {0, 1}, {0, 0}},
        {u"\n\r", {0, 1}, {0, 0}}, // LF CR is two breaks, not one
        {u"one", {0}, {3}},
        {u"", {}, {}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << std::u16string(c.Text).size() << " units, first lines "
                                        << c.Starts.size());
        tVEXScriptBlock *block = NewBlock();
        block->SetText(c.Text);
        // Stops the test on a wrong count, since the loop below asks for each expected line by
        // index.
        ASSERT_EQ(block->GetLineCount(), static_cast<vex_int>(c.Starts.size()));
        for (size_t i = 0; i < c.Starts.size(); i++) {
            // No expected length is negative, so a call that leaves the length unwritten shows up.
            vex_int length = -1;
            const vex_char *line = block->GetLineText(static_cast<vex_int>(i), &length);
            EXPECT_EQ(block->LineToSourcePos(static_cast<vex_int>(i)), c.Starts[i]);
            EXPECT_EQ(length, c.Lengths[i]);
            // The same address is expected, not just equal text: a line points into the block's
            // script, so its end is known only from the length.
            EXPECT_EQ(line, block->GetScript() + c.Starts[i]);
        }
    }
}

TEST_F(ScriptBlockTest, PositionsBecomeLinesWithTheLineOffset)
{
    tVEXScriptBlock *block = NewBlock();
    block->AssignName(u"startup.vex", 10);
    block->SetText(u"first\nsecond\r\nthird");
    // Line starts: 0, 6, 14.
    struct
    {
        // Positions before the text count as the first line and those past its end as the last. A
        // break belongs to the line it ends: 5 is the LF after "first", 13 the LF of the pair
        // after "second".
        vex_int Position, Line;
    } const cases[] = {{-5, 10}, {0, 10}, {5, 10}, {6, 11}, {13, 11}, {14, 12}, {1000, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Position);
        EXPECT_EQ(block->SourcePosToLine(c.Position), c.Line);
    }
    // Position 7 lies in the line with index 1; the offset 10 makes it 11, and the description
    // counts from one, giving 12.
    EXPECT_EQ(U16(block->DescribeSourcePosition(7)), u"startup.vex(12)");
    // The offset is taken off again: 11 - 10 is index 1, which starts at 6.
    EXPECT_EQ(block->LineToSourcePos(11), 6);

    vex_int length = 0;
    const vex_char *line = block->GetLineText(11, &length);
    EXPECT_EQ(std::u16string(line, length), u"second");
    // Lines outside the table give an empty text rather than reading beyond it.
    EXPECT_EQ(std::u16string(block->GetLineText(9, &length)), u"");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::u16string(block->GetLineText(13, &length)), u"");
    EXPECT_EQ(length, 0);
    // A line outside the table gives 0, the same answer as for the first line, so callers cannot
    // tell the two apart by the result.
    EXPECT_EQ(block->LineToSourcePos(13), 0);
}

TEST_F(ScriptBlockTest, BlockWithoutLinesAnswersTheLineOffset)
{
    tVEXScriptBlock *block = NewBlock();
    block->AssignName(u"x", 7);
    EXPECT_EQ(block->SourcePosToLine(0), 7);
    EXPECT_EQ(block->SourcePosToLine(123), 7);
}

TEST_F(ScriptBlockTest, BlockWithoutTextShowsBytecodeForEveryLine)
{
    tVEXScriptBlock *block = NewBlock();
    // No line is out of range here: without a text even -1 gets the fixed answer.
    for (vex_int line : {0, 5, -1}) {
        vex_int length = 0;
        EXPECT_EQ(std::u16string(block->GetLineText(line, &length)), u"Bytecode.");
        EXPECT_EQ(length, 9);
    }
    EXPECT_EQ(std::u16string(block->GetLineText(0)), u"Bytecode.");
}

TEST_F(ScriptBlockTest, UnnamedBlockIsDescribedByItsAddress)
{
    tVEXScriptBlock *block = NewBlock();
    block->SetText(u"a\nb\nc");
    // Position 4 is "c" at index 2; with no line offset set, it is shown as 3.
    EXPECT_EQ(U16(block->DescribeSourcePosition(4)), u"anonymous@" + AddressText(block) + u"(3)");
    // No doubled prefix, whatever the C library's %p prints.
    EXPECT_EQ(U16(block->DescribeSourcePosition(0)).find(u"0x0x"), std::u16string::npos);
}

TEST_F(ScriptBlockTest, DisplayNameShowsANonZeroLineOffset)
{
    tVEXScriptBlock *block = NewBlock();
    block->AssignName(u"startup.vex", 0);
    EXPECT_EQ(U16(block->GetDisplayName()), u"startup.vex");
    block->AssignName(u"startup.vex", 5);
    // The plus sign is fixed text and the number brings its own sign, hence "+-2" below. An offset
    // of zero drops the whole suffix.
    EXPECT_EQ(U16(block->GetDisplayName()), u"startup.vex(line +5)");
    block->AssignName(u"neg.vex", -2);
    EXPECT_EQ(U16(block->GetDisplayName()), u"neg.vex(line +-2)");

    // A null name removes the name and keeps the offset.
    block->AssignName(nullptr, 99);
    EXPECT_EQ(block->GetName(), nullptr);
    // The 99 passed with the null name is ignored, and -2 stays from the call before.
    EXPECT_EQ(block->GetLineOffset(), -2);

    tVEXScriptBlock *loaded = new tVEXScriptBlock(Engine, u"image.vexb", 3);
    EXPECT_EQ(U16(loaded->GetDisplayName()), u"image.vexb(line +3)");
    loaded->Release();
    // An unnamed byte-code block keeps its line offset as well.
    loaded = new tVEXScriptBlock(Engine, nullptr, 4);
    EXPECT_EQ(loaded->GetName(), nullptr);
    EXPECT_EQ(loaded->GetLineOffset(), 4);
    loaded->Release();
}

// A recorded error can be overwritten as long as the error count is zero; the first increment
// freezes it. So the message at 4 replaces the one at 3, and the one at 9 is dropped although the
// count goes on to 2. Callers must record an error before counting it.
TEST_F(ScriptBlockTest, OnlyTheFirstCompileErrorIsKept)
{
    tVEXScriptBlock *block = NewBlock();
    block->RecordFirstError(u"first", 3);
    block->RecordFirstError(u"replaced before counting", 4);
    block->IncrementCompileErrorCount();
    block->RecordFirstError(u"second", 9);
    block->IncrementCompileErrorCount();
    EXPECT_EQ(U16(block->GetFirstErrorMessage()), u"replaced before counting");
    EXPECT_EQ(block->GetFirstErrorPosition(), 4);
    EXPECT_EQ(block->GetCompileErrorCount(), 2);

    tVEXScriptBlock *other = NewBlock();
    other->RecordFirstError(nullptr, 1);
    EXPECT_TRUE(other->GetFirstErrorMessage().IsEmpty());
}

TEST_F(ScriptBlockTest, ContextListKeepsOrderAndForgetsEveryEntry)
{
    tVEXScriptBlock *block = NewBlock();
    // The list never looks inside a unit: stand-in addresses do.
    auto unit = [](uintptr_t n) { return reinterpret_cast<tVEXInterCodeContext *>(n * 16); };
    // Registering does not look for duplicates: the list becomes 1, 2, 1, 3, so unit 3 sits at
    // index 3. Removing unit 1 takes out both of its entries and closes the gaps, leaving 2, 3.
    block->RegisterContext(unit(1));
    block->RegisterContext(unit(2));
    block->RegisterContext(unit(1));
    block->RegisterContext(unit(3));
    EXPECT_EQ(block->GetContextCount(), 4);
    EXPECT_EQ(block->FindContextIndex(unit(3)), 3);
    block->UnregisterContext(unit(1));
    EXPECT_EQ(block->GetContextCount(), 2);
    EXPECT_EQ(block->FindContextIndex(unit(2)), 0);
    EXPECT_EQ(block->FindContextIndex(unit(3)), 1);
    EXPECT_EQ(block->FindContextIndex(unit(1)), -1);
    block->UnregisterContext(unit(7)); // absent: nothing happens
    EXPECT_EQ(block->GetContextCount(), 2);
    block->UnregisterContext(unit(2));
    block->UnregisterContext(unit(3));
}

// Runs the block's list beside a plain vector that serves as the model. Erasing a value from the
// vector removes all its entries and keeps the order of the rest, which is what the block must do
// for each order of removal.
TEST_F(ScriptBlockTest, UnitsLeaveTheListInAnyOrderAndTheRestKeepTheirs)
{
    // Stand-in units 1..Count, each registered once, then units 3 and 5 a second time at the end.
    constexpr uintptr_t Count = 300;
    auto unit = [](uintptr_t n) { return reinterpret_cast<tVEXInterCodeContext *>(n * 16); };
    std::vector<uintptr_t> reversed, evensFirst, shuffled;
    for (uintptr_t n = Count; n >= 1; n--)
        reversed.push_back(n);
    for (uintptr_t start : {2u, 1u})
        for (uintptr_t n = start; n <= Count; n += 2)
            evensFirst.push_back(n);
    // The remainder lies in 0..299, and adding one gives units 1..300: n = 1 gives 119 + 1 = 120,
    // n = 2 gives 238 + 1 = 239.
    for (uintptr_t n = 1; n <= Count; n++)
        shuffled.push_back((n * 7919) % Count + 1); // 7919 is prime to Count: each unit once
    std::vector<uintptr_t> forward(reversed.rbegin(), reversed.rend());
    const struct
    {
        const char *Name;
        // References to the vectors above, which must outlive this array.
        const std::vector<uintptr_t> &Order;
    } orders[] = {{"forward", forward}, {"reversed", reversed}, {"evens first", evensFirst}, {"shuffled", shuffled}};

    for (const auto &order : orders) {
        SCOPED_TRACE(order.Name);
        tVEXScriptBlock *block = NewBlock();
        std::vector<uintptr_t> model;
        for (uintptr_t n = 1; n <= Count; n++)
            model.push_back(n);
        model.push_back(3);
        model.push_back(5);
        for (uintptr_t n : model)
            block->RegisterContext(unit(n));
        for (size_t step = 0; step < order.Order.size(); step++) {
            const uintptr_t gone = order.Order[step];
            block->UnregisterContext(unit(gone));
            block->UnregisterContext(unit(gone)); // a second time: nothing left to remove
            std::erase(model, gone);
            // Compares the whole list only at steps 0, 37, ..., 296 and at the last one, 299, ten
            // times per order.
            if (step % 37 != 0 && step + 1 != order.Order.size())
                continue;
            std::vector<uintptr_t> listed;
            for (tVEXInterCodeContext *c : block->GetContexts())
                listed.push_back(reinterpret_cast<uintptr_t>(c) / 16);
            ASSERT_EQ(listed, model) << "after " << step + 1 << " units left";
            // After unit 1 has left in forward order, the model ends with the second 5 at index
            // 300, but the expected index is 3, that of the first 5. The check for empty is needed
            // because back() requires an entry.
            if (!model.empty()) // the first entry of a unit listed twice
                EXPECT_EQ(block->FindContextIndex(unit(model.back())),
                          std::find(model.begin(), model.end(), model.back()) - model.begin());
        }
        EXPECT_EQ(block->GetContextCount(), 0);
        block->RegisterContext(unit(9)); // the block takes units again
        EXPECT_EQ(block->FindContextIndex(unit(9)), 0);
        block->UnregisterContext(unit(9));
    }
}

TEST_F(ScriptBlockTest, BlocksEnterAndLeaveTheEnginesListInOrder)
{
    tVEXScriptBlock *a = new tVEXScriptBlock(Engine);
    tVEXScriptBlock *b = new tVEXScriptBlock(Engine);
    tVEXScriptBlock *c = new tVEXScriptBlock(Engine);
    // One reference is the fixture's and each of the three blocks holds another.
    EXPECT_EQ(Engine->GetRefCount(), 4);
    EXPECT_EQ(Engine->GetScriptBlocks(), (std::vector<tVEXScriptBlock *>{a, b, c}));
    b->AddRef();
    b->Release();
    EXPECT_EQ(Engine->GetScriptBlocks().size(), 3u);
    // Gives up the last reference to b, which shows that the engine's list holds none of its own;
    // a and c keep their order.
    b->Release();
    EXPECT_EQ(Engine->GetScriptBlocks(), (std::vector<tVEXScriptBlock *>{a, c}));
    a->Release();
    c->Release();
    EXPECT_TRUE(Engine->GetScriptBlocks().empty());
    EXPECT_EQ(Engine->GetRefCount(), 1);
}

TEST(ScriptBlockLifetime, BlockKeepsTheEngineAfterShutdown)
{
    tVEX *engine = new tVEX;
    tCollectingConsole console;
    engine->SetConsoleOutput(&console);
    tVEXScriptBlock *block = new tVEXScriptBlock(engine);
    engine->Shutdown();
    // Gives up the test's own reference. From here the engine pointer is valid only through the
    // reference the block holds, so it must not be used after the block's release.
    engine->Release();
    // The engine object lives on with its block: the block still prints through it.
    EXPECT_EQ(engine->GetGlobalNoAddRef(), nullptr);
    block->ConsoleOutput(u"still here");
    ASSERT_EQ(console.Lines.size(), 1u);
    EXPECT_EQ(console.Lines[0], u"still here");
    block->Release(); // the engine goes with it (the sanitizer build checks nothing is left)
}

TEST_F(ScriptBlockTest, ScriptErrorsHoldTheirBlockAndDescribeItsPlace)
{
    tVEXScriptBlock *block = NewBlock();
    block->AssignName(u"err.vex", 0);
    block->SetText(u"a\nbb\nccc");
    try {
        VEXThrowScriptError(u"boom", block, 6);
    } catch (const eVEXScriptError &e) {
        // Catching by reference matters for the counts: one is the test's and one the error's, and
        // only the explicit copy below adds a third. Both errors are gone once the handler ends,
        // which brings the count back to 1.
        EXPECT_EQ(block->GetRefCount(), 2); // the error's holder
        EXPECT_EQ(e.GetBlockNoAddRef(), block);
        // Position 6 is in "ccc", index 2 with offset 0; this is the plain line number, without
        // the extra one that descriptions add.
        EXPECT_EQ(e.GetSourceLine(), 2);
        eVEXScriptError copy(e);
        EXPECT_EQ(block->GetRefCount(), 3);
    }
    EXPECT_EQ(block->GetRefCount(), 1);
}

TEST_F(ScriptBlockTest, DebugModeEchoesErrorsOnTheBlocksEngine)
{
    tVEXScriptBlock *block = NewBlock();
    block->AssignName(u"dbg.vex", 0);
    block->SetText(u"x\ny");
    // The switch is global, so it is on only around the throw. EXPECT_THROW carries on after a
    // failure, so the line that turns it off still runs.
    NYXEngineDebugMode = true;
    EXPECT_THROW(VEXThrowScriptError(u"bad thing", block, 2), eVEXScriptError);
    NYXEngineDebugMode = false;
    ASSERT_EQ(Console.Lines.size(), 1u);
    EXPECT_EQ(Console.Lines[0], u"bad thing at dbg.vex(2)");
}

} // namespace
