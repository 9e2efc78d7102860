// Swaps nested inside the operands of swaps: each level would double the work and the code, since a
// swap reads its operands and then writes them, so a short text could keep the compiler busy for ever.
// The nesting is bounded; these texts were found by fuzzing the compiler.
#include "CodeGenHarness.h"

#include "VEXCodeGen.h"
#include "VEXMessage.h"

#include <gtest/gtest.h>

#include <string>

using namespace codegen_test;

namespace {

// levels swaps, each inside an index of the next one's left operand (valid code when levels > 0).
std::string SwapsInIndexes(int levels)
{
    std::string e = "x <-> y";
    for (int i = 1; i < levels; i++)
        e = "a[(" + e + ", 0)] <-> y";
    return e + ";";
}

// levels swaps, each the right operand of the one before: every inner swap is used for its value.
std::string SwapsAsValues(int levels)
{
    std::string e = "x";
    for (int i = 0; i < levels; i++)
        e = "x <-> (" + e + ")";
    return e + ";";
}

std::string SyntaxError(const vex_char *detail)
{
    ttstr message(VEXSyntaxError.GetMessage());
    message.Replace(u"%1", detail, false);
    return Utf8(message.c_str());
}

struct tNestingCase
{
    std::string Source;
    vex_int Errors;        // -1: some
    std::string FirstError; // empty when none
};

TEST(SwapNesting, IsBoundedAndDeeperNestingIsACompileError)
{
    const std::string tooDeep = SyntaxError(u"swaps nested too deeply");
    const std::string noResult = Utf8(VEXCannotGetResult.GetMessage());
    const tNestingCase cases[] = {
        {SwapsInIndexes(VEX_SWAP_NEST_LIMIT), 0, ""},
        {SwapsInIndexes(VEX_SWAP_NEST_LIMIT + 1), 1, tooDeep},
        {SwapsInIndexes(60), 1, tooDeep},
        // The first error stays the one the inner swap's value gives.
        {SwapsAsValues(60), -1, noResult},
        {"x <-> " + SwapsAsValues(60), -1, noResult},
    };
    for (const tNestingCase &c : cases)
    {
        tCompileBlock block(c.Source);
        block.Compile();
        if (c.Errors >= 0)
            EXPECT_EQ(block.ErrorCount, c.Errors) << c.Source;
        else
            EXPECT_GE(block.ErrorCount, 1) << c.Source;
        EXPECT_EQ(block.FirstError, c.FirstError) << c.Source;
        tVEXInterCodeContext *unit = block.Unit("global");
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->SwapDepth, 0) << c.Source;
    }
}

} // namespace
