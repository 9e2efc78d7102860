/*
 * Pins opcode numbers, mnemonics and word counts to literal values and checks the functions that
 * classify, scale, measure and convert code words. The first tests read VEXOpcodeTable directly;
 * the later ones build small code vectors and pass them to the length and conversion functions. In
 * memory a register or constant operand is its index times VEX_OPERAND_SCALE and a jump is a byte
 * distance, while the image form holds plain indices and word distances. The tests share no state,
 * so they can run in any order.
 */
#include "VEXOpcodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns a string object so that EXPECT_EQ compares characters; two char16_t pointers would be
// compared by address.
std::u16string Mnemonic(vex_int op)
{
    return VEXOpcodeTable[op].Mnemonic;
}

TEST(Opcodes, NumbersAndMnemonicsAreThoseOfByteCodeAndListings)
{
    const struct
    {
        vex_int Number;
        const char16_t *Mnemonic;
        vex_int Words;
    } cases[] = {
        {VEX_VM_NOP, u"nop", 1},      {VEX_VM_CONST, u"const", 3},   {VEX_VM_CCL, u"ccl", 3},
        {VEX_VM_JF, u"jf", 2},        {VEX_VM_JNF, u"jnf", 2},       {VEX_VM_JMP, u"jmp", 2},
        {VEX_VM_INCPD, u"incpd", 4},  {VEX_VM_DECP, u"decp", 3},     {VEX_VM_LOR, u"lor", 3},
        {VEX_VM_ADD, u"add", 3},      {VEX_VM_MULP, u"mulp", 4},     {VEX_VM_BNOT, u"bnot", 2},
        {VEX_VM_TYPEOFD, u"typeofd", 4}, {VEX_VM_CHKINS, u"chkins", 3}, {VEX_VM_OCTET, u"octet", 2},
        {VEX_VM_CALL, u"call", 4},    {VEX_VM_CALLD, u"calld", 5},   {VEX_VM_CALLI, u"calli", 5},
        {VEX_VM_NEW, u"new", 4},      {VEX_VM_GPD, u"gpd", 4},       {VEX_VM_SPDEH, u"spdeh", 4},
        {VEX_VM_SPIS, u"spis", 4},    {VEX_VM_SETP, u"setp", 3},     {VEX_VM_DELI, u"deli", 4},
        {VEX_VM_SRV, u"srv", 2},      {VEX_VM_RET, u"ret", 1},       {VEX_VM_ENTRY, u"entry", 3},
        {VEX_VM_EXTRY, u"extry", 1},  {VEX_VM_ADDCI, u"addci", 3},   {VEX_VM_REGMEMBER, u"regmember", 1},
        {VEX_VM_DEBUGGER, u"debugger", 1},
    };
    // Literal numbers in the order of cases, so that renumbering an opcode fails here even when
    // the table moves along with it. Both lists have to grow together, which the size check below
    // enforces.
    const vex_int numbers[] = {0, 1, 4, 15, 16, 17, 19, 25, 26, 58, 81, 82, 84, 88, 98,
                               99, 100, 101, 102, 103, 106, 113, 114, 117, 118, 119, 120, 121, 125, 126, 127};
    ASSERT_EQ(std::size(cases), std::size(numbers));
    for (std::size_t i = 0; i < std::size(cases); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].Number, numbers[i]);
        EXPECT_EQ(Mnemonic(cases[i].Number), cases[i].Mnemonic);
        EXPECT_EQ(VEXOpcodeTable[cases[i].Number].Words, cases[i].Words);
    }
}

// Each of the fourteen operators has its register form at the base and its member-by-constant,
// member-by-register and property forms after it.
TEST(Opcodes, OperatorGroupsFollowOneScheme)
{
    const char16_t *bases[] = {u"lor", u"land", u"bor", u"bxor", u"band", u"sar", u"sal",
                               u"sr",  u"add",  u"sub", u"mod",  u"div",  u"idiv", u"mul"};
    // op steps through the table four at a time: lor at 26, then land at 30, and so on up to mul
    // at 78.
    vex_int op = VEX_VM_FIRST_OPERATOR;
    for (const char16_t *base : bases)
    {
        SCOPED_TRACE(op);
        std::u16string b = base;
        EXPECT_EQ(Mnemonic(op), b);
        EXPECT_EQ(Mnemonic(op + 1), b + u"pd");
        EXPECT_EQ(Mnemonic(op + 2), b + u"pi");
        EXPECT_EQ(Mnemonic(op + 3), b + u"p");
        EXPECT_EQ(VEXOpcodeTable[op].Words, 3);
        EXPECT_EQ(VEXOpcodeTable[op + 1].Words, 5);
        EXPECT_EQ(VEXOpcodeTable[op + 2].Words, 5);
        EXPECT_EQ(VEXOpcodeTable[op + 3].Words, 4);
        // The pd and pi forms have the same length; only the kind of word 3 tells whether the
        // member is named by a constant or by a register.
        EXPECT_EQ(VEXGetOperandKind(op + 1, 3), VEX_OPERAND_CONSTANT);
        EXPECT_EQ(VEXGetOperandKind(op + 2, 3), VEX_OPERAND_REGISTER);
        op += 4;
    }
    // The loop leaves op one group past mul, at 82, so the last operator constant is the base of
    // the mul group, 78, and not mulp at 81.
    EXPECT_EQ(op - 4, VEX_VM_LAST_OPERATOR);
}

TEST(Opcodes, OperandKindsTellEveryWordApart)
{
    const struct
    {
        vex_int Op, Word;
        tVEXOperandKind Kind;
    } cases[] = {
        {VEX_VM_CONST, 1, VEX_OPERAND_REGISTER}, {VEX_VM_CONST, 2, VEX_OPERAND_CONSTANT},
        {VEX_VM_CCL, 1, VEX_OPERAND_REGISTER},   {VEX_VM_CCL, 2, VEX_OPERAND_COUNT},
        {VEX_VM_JF, 1, VEX_OPERAND_JUMP},        {VEX_VM_ENTRY, 1, VEX_OPERAND_JUMP},
        {VEX_VM_ENTRY, 2, VEX_OPERAND_REGISTER}, {VEX_VM_GPD, 3, VEX_OPERAND_CONSTANT},
        {VEX_VM_SPD, 2, VEX_OPERAND_CONSTANT},   {VEX_VM_SPD, 3, VEX_OPERAND_REGISTER},
        {VEX_VM_DELD, 3, VEX_OPERAND_CONSTANT},  {VEX_VM_CALL, 3, VEX_OPERAND_ARGS},
        {VEX_VM_CALLD, 3, VEX_OPERAND_CONSTANT}, {VEX_VM_CALLD, 4, VEX_OPERAND_ARGS},
        {VEX_VM_CALLI, 3, VEX_OPERAND_REGISTER}, {VEX_VM_NEW, 3, VEX_OPERAND_ARGS},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(Mnemonic(c.Op).size() + c.Word * 1000);
        EXPECT_EQ(VEXGetOperandKind(c.Op, c.Word), c.Kind);
    }
    // Only the call opcodes have an argument list; it is always the last fixed word.
    for (vex_int op = 0; op < VEX_VM_OPCODE_COUNT; op++)
    {
        bool hasArgs = false;
        // Word 0 is the opcode itself, so operands start at 1.
        for (vex_int w = 1; w < VEXOpcodeTable[op].Words; w++)
            hasArgs |= VEXGetOperandKind(op, w) == VEX_OPERAND_ARGS;
        EXPECT_EQ(hasArgs, VEXIsCallOpcode(op)) << op;
        if (hasArgs)
        {
            // The argument count sits in the last fixed word because the arguments follow directly
            // after it: word 3 of the 4 in call, word 4 of the 5 in calld.
            EXPECT_EQ(VEXGetOperandKind(op, VEXOpcodeTable[op].Words - 1), VEX_OPERAND_ARGS);
        }
    }
}

TEST(Opcodes, OperandsAreScaledByTheVariantSize)
{
    EXPECT_EQ(VEX_OPERAND_SCALE, static_cast<vex_int>(sizeof(tVEXVariant)));
    EXPECT_EQ(VEXRegisterOperand(-3), -3 * VEX_OPERAND_SCALE);
    EXPECT_EQ(VEXConstantOperand(2), 2 * VEX_OPERAND_SCALE);
    for (vex_int n : {-3, -1, 0, 1, 5, 100000})
        EXPECT_EQ(VEXOperandIndex(VEXRegisterOperand(n)), n);
    EXPECT_EQ(VEX_CODE_WORD_BYTES, 4);
}

// Lengths of calls depend on their argument lists; nothing past the available words is read, and a
// list that cannot be read gives 0.
TEST(Opcodes, InstructionLengths)
{
    const vex_int32 r = VEXRegisterOperand(1);
    // A count of 0 or more adds that many words, -1 adds none, and -2 is followed by a pair count
    // and that many two-word pairs. The VEX_VM_NEW case has 4 fixed words, the pair count 2 and
    // two pairs: 4 + 1 + 4 = 9. A count of 0x7FFFFFFF would overflow a plain 32-bit sum.
    const struct
    {
        std::vector<vex_int32> Code;
        vex_int Avail; // 0: the whole vector
        vex_int Length;
    } cases[] = {
        {{VEX_VM_NOP}, 0, 1},
        {{VEX_VM_GPD, r, r, 0}, 0, 4},
        {{VEX_VM_LORPD, r, r, 0, r}, 0, 5},
        {{VEX_VM_CALL, r, r, 0}, 0, 4},
        {{VEX_VM_CALL, r, r, 3, r, r, r}, 0, 7},
        {{VEX_VM_CALL, r, r, -1}, 0, 4},
        {{VEX_VM_CALL, r, r, -2, 0}, 0, 5},
        {{VEX_VM_CALLD, r, r, 0, -2, 0}, 0, 6},
        {{VEX_VM_CALLI, r, r, r, -1}, 0, 5},
        {{VEX_VM_NEW, r, r, -2, 2, 1, r, 2, 0}, 0, 9},
        {{VEX_VM_CALLD, r, r, 0, 2, r, r}, 0, 7},
        // Past the end, malformed or unknown.
        {{VEX_VM_GPD, r, r, 0}, 3, 0},
        {{VEX_VM_CALL, r, r, 3, r, r}, 0, 0},
        {{VEX_VM_CALL, r, r, -2}, 0, 0},
        {{VEX_VM_CALL, r, r, -2, 1, 0}, 0, 0},
        {{VEX_VM_CALL, r, r, -2, -1}, 0, 0},
        {{VEX_VM_CALL, r, r, -3}, 0, 0},
        {{VEX_VM_CALL, r, r, 0x7FFFFFFF}, 0, 0},
        {{VEX_VM_CALL, r, r, -2, 0x7FFFFFFF}, 0, 0},
        {{128}, 0, 0},
        {{-1}, 0, 0},
        {{VEX_VM_NOP}, -1, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); i++)
    {
        SCOPED_TRACE(i);
        const auto &c = cases[i];
        vex_int avail = c.Avail ? c.Avail : static_cast<vex_int>(c.Code.size());
        // Since 0 already stands for the whole vector, a negative Avail is what asks for no words
        // at all.
        if (c.Avail < 0)
            avail = 0;
        EXPECT_EQ(VEXGetInstructionLength(c.Code.data(), avail), c.Length);
    }
}

// The image form of code holds numbers and word offsets whatever the variant's size.
TEST(Opcodes, CodeWordsConvertToAndFromTheImageForm)
{
    const vex_int32 s = VEX_OPERAND_SCALE;
    // Each kind of word converts by its own rule: registers and constants by s, jumps by the 4
    // bytes of a code word, while counts, spread kinds and the 99 after VEX_ARG_SPREAD_UNNAMED
    // stay as they are. The jump of -3 * 4 = -12 becomes -3 in the image.
    const std::vector<vex_int32> memory = {
        VEX_VM_CONST, 3 * s, 2 * s,                                   // const %3, *2
        VEX_VM_JMP, -3 * 4,                                           // jmp back 3 words
        VEX_VM_CCL, 5 * s, 2,                                         // ccl %5-%6
        VEX_VM_CALL, 0, 1 * s, -2, 2, VEX_ARG_SPREAD_ARRAY, 4 * s, VEX_ARG_SPREAD_UNNAMED, 99,
        VEX_VM_CALLD, 1 * s, 2 * s, 1 * s, 2, 3 * s, -4 * s,          // calld %1, %2.*1(%3, %-4)
        VEX_VM_CALLI, 0, 2 * s, 3 * s, -1,                            // calli %0, %2.%3(...)
        VEX_VM_ENTRY, 5 * 4, 6 * s,                                   // entry +5, %6
        VEX_VM_SPD, -1 * s, 0, 1 * s,                                 // spd %-1.*0, %1
        VEX_VM_RET,
    };
    const std::vector<vex_int32> image = {
        VEX_VM_CONST, 3, 2, VEX_VM_JMP, -3, VEX_VM_CCL, 5, 2,
        VEX_VM_CALL, 0, 1, -2, 2, VEX_ARG_SPREAD_ARRAY, 4, VEX_ARG_SPREAD_UNNAMED, 99,
        VEX_VM_CALLD, 1, 2, 1, 2, 3, -4, VEX_VM_CALLI, 0, 2, 3, -1, VEX_VM_ENTRY, 5, 6,
        VEX_VM_SPD, -1, 0, 1, VEX_VM_RET,
    };
    // The conversions work in place, so they run on a copy; turning the same words back then has
    // to restore memory exactly.
    std::vector<vex_int32> words = memory;
    ASSERT_TRUE(VEXNormalizeCodeWords(words.data(), static_cast<vex_int>(words.size())));
    EXPECT_EQ(words, image);
    ASSERT_TRUE(VEXDenormalizeCodeWords(words.data(), static_cast<vex_int>(words.size())));
    EXPECT_EQ(words, memory);

    // Images that have no in-memory form.
    const std::vector<vex_int32> broken[] = {
        {VEX_VM_CL, 0x7FFFFFFF},
        {VEX_VM_CONST, 1, -0x7FFFFFFF},
        {VEX_VM_JMP, 0x40000000},
        {VEX_VM_CP, 1},
        {VEX_VM_NOP, 128},
        {VEX_VM_CALL, 0, 1, -2, 1, 3, 4},
        {VEX_VM_CALL, 0, 1, 2, 3},
    };
    // b is a copy because the conversion writes into its argument. The jump 0x40000000 fails
    // because times 4 it is 2^32, and the last call announces two arguments but holds one.
    for (std::vector<vex_int32> b : broken)
        EXPECT_FALSE(VEXDenormalizeCodeWords(b.data(), static_cast<vex_int>(b.size()))) << b[0];
    // In-memory operands off their scale cannot be stored.
    std::vector<vex_int32> odd = {VEX_VM_JMP, 6};
    // 6 bytes are not a whole number of 4-byte code words.
    EXPECT_FALSE(VEXNormalizeCodeWords(odd.data(), 2));
}

} // namespace
