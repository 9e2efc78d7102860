/*
 * Builds bytecode by hand, one word at a time, has the code unit list it, and compares the result
 * with the expected text. A fixture owns a fake block and the unit built over it. A test calls
 * NewUnit, then Emit for each instruction, then SetData if constants should show, and last List or
 * Listing. List gathers the raw callbacks with positions and lengths, while Listing gathers
 * finished output lines. Unit is replaced by NewUnit, so words emitted earlier do not carry over.
 */
#include "CodeUnitTestSupport.h"

#include "VEXGccWarnings.h"
#include "VEXInterCode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

struct tListedLine
{
    std::u16string Text, Comment;
    // Both count code words, not instructions: a two-word cl at position 1 has length 2, and the
    // next instruction is at 3.
    vex_int Position, Length;
};

// Code-line handler that keeps every instruction; source lines are kept as "#n".
struct tCollector
{
    std::vector<tListedLine> Code;
    // Instructions and source lines in the order the callbacks came; Code has the instructions
    // alone. Tests on where a source line appears need this one.
    std::vector<std::u16string> All;

    static void CodeLine(const ttstr &text, const ttstr &comment, vex_int position, const vex_int32 *, vex_int length,
                         void *data)
    {
        auto *self = static_cast<tCollector *>(data);
        // Copies the text by pointer and length, so the entry stays valid after the callback
        // returns.
        self->Code.push_back({std::u16string(text.c_str(), text.GetLen()),
                              std::u16string(comment.c_str(), comment.GetLen()), position, length});
        self->All.push_back(self->Code.back().Text);
    }
    static void SourceLine(const vex_char *, const vex_char *name, vex_int lineno, void *data)
    {
        EXPECT_EQ(std::u16string(name), u"");
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        static_cast<tCollector *>(data)->All.push_back(u"#" + tFakeCodeUnitBlock::Number(lineno));
        VEX_GCC_IGNORE_END
    }
};

// data must point to a vector of std::u16string; each line is copied to its end.
void CollectOutput(const vex_char *line, void *data)
{
    static_cast<std::vector<std::u16string> *>(data)->push_back(line);
}

class Disassembler : public ::testing::Test
{
protected:
    explicit Disassembler(std::u16string text = u"") : Block(std::move(text)) {}

    tVEXInterCodeContext &NewUnit()
    {
        // Dropping the old unit puts the next word at position 0 again, which the format table
        // relies on for its jump targets.
        Unit.reset(new tVEXInterCodeContext(nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, &Block));
        return *Unit;
    }
    // One instruction; its first word at sourcePos.
    void Emit(std::initializer_list<vex_int32> words, vex_int sourcePos = -1)
    {
        for (vex_int32 w : words)
        {
            Unit->EmitWord(w, sourcePos);
            // Only the first word carries the position. Emit({VEX_VM_CP, R(-3), R(1)}, 0) passes
            // 0, -1, -1, so operand words add no position of their own.
            sourcePos = -1;
        }
    }
    // Freezes constants as completion would: from here on listings show their values.
    void SetData(std::initializer_list<tVEXVariant> values)
    {
        // Values keep their order, so K(n) refers to the value at index n. Call this at most once
        // per unit, because the pointer is overwritten without a look at what it held.
        Unit->Data = new tVEXVariant[values.size()];
        Unit->DataCount = static_cast<vex_int>(values.size());
        vex_int i = 0;
        for (const tVEXVariant &v : values)
            Unit->Data[i++] = v;
    }
    tCollector List(vex_int start = 0, vex_int end = 0)
    {
        tCollector c;
        // With start and end both 0 the whole code is listed.
        Unit->ListCode(tCollector::CodeLine, tCollector::SourceLine, &c, start, end);
        return c;
    }
    std::vector<std::u16string> Listing(vex_int start = 0, vex_int end = 0)
    {
        std::vector<std::u16string> lines;
        Unit->Disassemble(CollectOutput, &lines, start, end);
        return lines;
    }

    // Must stay declared before Unit: members are destroyed in reverse order, so the unit goes
    // before the block it was given.
    tFakeCodeUnitBlock Block;
    tUnitHolder Unit;
};

// Every operand shape of the instruction set, one instruction at a time, at code position 0.
TEST_F(Disassembler, InstructionFormats)
{
    const struct
    {
        // The words of one instruction as they lie in the code. ccl takes a first register and a
        // count, so R(1), 3 prints %1-%3. A call with argument count -2 is followed by the real
        // count and then pairs of kind and register: 3, 0, R(4), 2, 99, 1, R(-3) prints (%4, *,
        // %-3*). Kind 2 prints a bare *, so its 99 never shows.
        std::vector<vex_int32> Words;
        const char16_t *Text;
        const char16_t *Comment;
    } cases[] = {
        {{VEX_VM_NOP}, u"nop", u""},
        {{VEX_VM_REGMEMBER}, u"regmember", u""},
        {{VEX_VM_CL, R(-3)}, u"cl %-3", u""},
        {{VEX_VM_SRV, R(0)}, u"srv %0", u""},
        {{VEX_VM_CP, R(0), R(5)}, u"cp %0, %5", u""},
        {{VEX_VM_ADDCI, R(-1), R(1)}, u"addci %-1, %1", u""},
        {{VEX_VM_IDIV, R(2), R(-4)}, u"idiv %2, %-4", u""},
        {{VEX_VM_CONST, R(3), K(2)}, u"const %3, *2", u"*2 = (string)\"x\""},
        {{VEX_VM_CCL, R(5), 1}, u"ccl %5-%5", u""},
        {{VEX_VM_CCL, R(1), 3}, u"ccl %1-%3", u""},
        {{VEX_VM_JF, J(4)}, u"jf 000000004", u""},
        {{VEX_VM_ENTRY, J(3), R(2)}, u"entry 000000003, %2", u""},
        {{VEX_VM_GPD, R(1), R(-3), K(0)}, u"gpd %1, %-3.*0", u"*0 = (int)7"},
        {{VEX_VM_DELD, R(0), R(1), K(1)}, u"deld %0, %1.*1", u"*1 = (string)\"name\""},
        {{VEX_VM_TYPEOFI, R(1), R(2), R(3)}, u"typeofi %1, %2.%3", u""},
        {{VEX_VM_LORPD, R(0), R(1), K(1), R(2)}, u"lorpd %0, %1.*1, %2", u"*1 = (string)\"name\""},
        {{VEX_VM_MULPI, R(1), R(2), R(3), R(4)}, u"mulpi %1, %2.%3, %4", u""},
        {{VEX_VM_ADDP, R(1), R(2), R(3)}, u"addp %1, %2, %3", u""},
        {{VEX_VM_INCP, R(0), R(2)}, u"incp %0, %2", u""},
        {{VEX_VM_SPDS, R(-1), K(1), R(1)}, u"spds %-1.*1, %1", u"*1 = (string)\"name\""},
        {{VEX_VM_SPIE, R(1), R(2), R(3)}, u"spie %1.%2, %3", u""},
        {{VEX_VM_CALL, R(0), R(3), -1}, u"call %0, %3(...)", u""},
        {{VEX_VM_CALL, R(0), R(1), 0}, u"call %0, %1()", u""},
        {{VEX_VM_CALL, R(0), R(1), -2, 0}, u"call %0, %1()", u""},
        {{VEX_VM_CALLD, R(1), R(-3), K(2), 2, R(4), R(5)}, u"calld %1, %-3.*2(%4, %5)", u"*2 = (string)\"x\""},
        {{VEX_VM_CALLI, R(1), R(2), R(3), 1, R(4)}, u"calli %1, %2.%3(%4)", u""},
        {{VEX_VM_NEW, R(2), R(6), -2, 2, 1, R(7), 2, 0}, u"new %2, %6(%7*, *)", u""},
        {{VEX_VM_CALL, R(0), R(1), -2, 3, 0, R(4), 2, 99, 1, R(-3)}, u"call %0, %1(%4, *, %-3*)", u""},
        // Damaged code: listed, never read past the end.
        {{200}, u"unknown instruction 200", u""},
        {{-5}, u"unknown instruction -5", u""},
        {{VEX_VM_GPD, R(1), R(2)}, u"malformed instruction 103 (gpd)", u""},
        {{VEX_VM_CALL, R(0), R(1), -7}, u"malformed instruction 99 (call)", u""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(Narrow(c.Text));
        NewUnit();
        // Goes to EmitWord directly, as Emit takes an initializer list and the words are in a
        // vector.
        for (vex_int32 w : c.Words)
            Unit->EmitWord(w, -1);
        SetData({tVEXVariant(7), tVEXVariant(u"name"), tVEXVariant(u"x")});
        tCollector listed = List();
        // Has to stop the test here, since the next lines read element 0.
        ASSERT_FALSE(listed.Code.empty());
        EXPECT_EQ(listed.Code[0].Text, c.Text);
        EXPECT_EQ(listed.Code[0].Comment, c.Comment);
        std::u16string text = c.Text;
        // find gives 0 only when the text begins with the word, so this is a prefix test; a text
        // without it gives npos.
        bool decodable = text.find(u"unknown") != 0 && text.find(u"malformed") != 0;
        // A decoded instruction spans all its words, 4 for the complete gpd. One that cannot be
        // decoded counts as 1, as with the gpd cut to three words.
        EXPECT_EQ(listed.Code[0].Length, decodable ? static_cast<vex_int>(c.Words.size()) : 1);
    }
}

// Before completion there are no frozen constants: no comments.
TEST_F(Disassembler, NoCommentsWithoutData)
{
    NewUnit();
    Emit({VEX_VM_CONST, R(3), K(2)});
    tCollector listed = List();
    ASSERT_EQ(listed.Code.size(), 1u);
    // The operand still prints by its index; only the value is left out.
    EXPECT_EQ(listed.Code[0].Text, u"const %3, *2");
    EXPECT_EQ(listed.Code[0].Comment, u"");
}

TEST_F(Disassembler, JumpTargetsAreAbsolute)
{
    NewUnit();
    for (vex_int i = 0; i < 10; i++)
        Emit({VEX_VM_NOP});
    Emit({VEX_VM_JMP, J(-7)}); // at 10
    Emit({VEX_VM_JNF, J(0)});  // at 12
    Emit({VEX_VM_ENTRY, J(100), R(0)});
    // Starts after the ten nops. Offsets count from the jump's own first word: 10 - 7 = 3, 12 + 0
    // = 12, 14 + 100 = 114. The last lies beyond the 17 words of code and is printed all the same.
    tCollector listed = List(10);
    ASSERT_EQ(listed.Code.size(), 3u);
    EXPECT_EQ(listed.Code[0].Text, u"jmp 000000003");
    EXPECT_EQ(listed.Code[1].Text, u"jnf 000000012");
    EXPECT_EQ(listed.Code[2].Text, u"entry 000000114, %0");
}

TEST_F(Disassembler, RangeOfTheWalk)
{
    NewUnit();
    Emit({VEX_VM_NOP});
    Emit({VEX_VM_CL, R(1)});
    Emit({VEX_VM_RET});
    // The code is four words: nop at 0, cl at 1 and 2, ret at 3.
    auto positions = [&](vex_int start, vex_int end) {
        std::vector<vex_int> p;
        for (const auto &l : List(start, end).Code)
            p.push_back(l.Position);
        return p;
    };
    // An end of zero or less, or past the code, means the end of the code. Otherwise end is
    // exclusive, but an instruction that starts before it is listed whole: (1, 2) still gives the
    // cl that reaches into word 2.
    EXPECT_EQ(positions(0, 0), (std::vector<vex_int>{0, 1, 3}));
    EXPECT_EQ(positions(0, -4), (std::vector<vex_int>{0, 1, 3}));
    EXPECT_EQ(positions(0, 100), (std::vector<vex_int>{0, 1, 3}));
    EXPECT_EQ(positions(1, 2), (std::vector<vex_int>{1}));
    EXPECT_EQ(positions(1, 3), (std::vector<vex_int>{1}));
    EXPECT_EQ(positions(3, 0), (std::vector<vex_int>{3}));
    EXPECT_TRUE(positions(4, 0).empty());
    EXPECT_TRUE(positions(2, 2).empty());
}

// A block of ten lines; line n starts at source position 10 * n.
class DisassemblerLines : public Disassembler
{
protected:
    // Each line has nine characters and a newline, which gives the ten positions per line that
    // SourceLinesFor multiplies by.
    DisassemblerLines()
        : Disassembler(u"line 0...\nline 1...\nline 2...\nline 3...\nline 4...\nline 5...\nline 6...\n"
                       u"line 7...\nline 8...\nline 9...")
    {
        NewUnit();
    }
    std::vector<std::u16string> SourceLinesFor(std::initializer_list<vex_int> lines)
    {
        for (vex_int line : lines)
            Emit({VEX_VM_NOP}, line * 10 + 1);
        return List().All;
    }
};

TEST_F(DisassemblerLines, EachLineIsListedOnceBeforeItsFirstInstruction)
{
    EXPECT_EQ(SourceLinesFor({4, 4, 5}), (std::vector<std::u16string>{u"#4", u"nop", u"nop", u"#5", u"nop"}));
}

TEST_F(DisassemblerLines, AForwardJumpInTheSourceListsAtMostTwoLinesBefore)
{
    EXPECT_EQ(SourceLinesFor({3, 5, 9}),
              (std::vector<std::u16string>{u"#3", u"nop", u"#4", u"#5", u"nop", u"#7", u"#8", u"#9", u"nop"}));
}

TEST_F(DisassemblerLines, CodeThatGoesBackListsItsLineAgainOnce)
{
    EXPECT_EQ(SourceLinesFor({2, 6, 2, 2, 7}),
              (std::vector<std::u16string>{u"#2", u"nop", u"#4", u"#5", u"#6", u"nop", u"#2", u"nop", u"nop", u"#7",
                                           u"nop"}));
}

// The whole listing as the block's dump prints it.
TEST_F(DisassemblerLines, GoldenListing)
{
    Block.LineOffset = 12;
    Emit({VEX_VM_CONST, R(1), K(0)}, 0);
    Emit({VEX_VM_CP, R(-3), R(1)}, 0);
    Emit({VEX_VM_GPD, R(2), R(-1), K(1)}, 11);
    Emit({VEX_VM_TT, R(2)}, 11);
    // At position 12, so the target is 16. That is inside the call at 14 to 17: the target is
    // computed, not matched to an instruction.
    Emit({VEX_VM_JNF, J(4)}, 11);
    Emit({VEX_VM_CALL, R(0), R(2), -1}, 21);
    Emit({VEX_VM_SRV, R(0)}, 41);
    // Has no source position, so no source line precedes it.
    Emit({VEX_VM_RET});
    Emit({200});
    SetData({tVEXVariant(u"x"), tVEXVariant(u"name")});

    std::vector<std::u16string> expected = {
        u"#(13) line 0...",
        u"00000000 const %1, *0\t// *0 = (string)\"x\"",
        u"00000003 cp %-3, %1",
        u"#(14) line 1...",
        u"00000006 gpd %2, %-1.*1\t// *1 = (string)\"name\"",
        u"00000010 tt %2",
        u"00000012 jnf 000000016",
        u"#(15) line 2...",
        u"00000014 call %0, %2(...)",
        u"#(16) line 3...",
        u"#(17) line 4...",
        u"00000018 srv %0",
        u"00000020 ret",
        u"00000021 unknown instruction 200",
    };
    EXPECT_EQ(Listing(), expected);

    // To the console, and only the source line of a position up to its instruction.
    Unit->DisassembleToConsole(14, 0);
    // Element 7 is the source line of the call at 14, so a walk that starts in the middle still
    // opens with its source line.
    EXPECT_EQ(Block.Console, (std::vector<std::u16string>(expected.begin() + 7, expected.end())));
    Block.Console.clear();
    Unit->DisassembleSourceLine(10);
    // Position 10 is the tt. The output starts at its source line and includes the gpd at 6, but
    // stops before the jnf at 12 from the same line.
    EXPECT_EQ(Block.Console, (std::vector<std::u16string>(expected.begin() + 3, expected.begin() + 6)));
}

TEST_F(Disassembler, ABlockWithoutTextListsBytecodeLines)
{
    NewUnit();
    Emit({VEX_VM_NOP}, 0);
    Emit({VEX_VM_RET}, 5);
    // Positions 0 and 5 fall on the same line, so it is printed once.
    EXPECT_EQ(Listing(), (std::vector<std::u16string>{u"#(1) Bytecode.", u"00000000 nop", u"00000001 ret"}));
}

TEST(DisassemblerFormat, SourceLineWithoutANumber)
{
    std::vector<std::u16string> lines;
    tVEXDisassembleOutput out{CollectOutput, &lines};
    VEXFormatDisassembledSourceLine(u"text", u"name", -1, &out);
    VEXFormatDisassembledSourceLine(u"text", u"", 0, &out);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"#name text", u"#(1) text"}));
}

} // namespace
