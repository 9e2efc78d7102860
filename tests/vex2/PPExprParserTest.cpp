#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXMessage.h"
#include "VEXPPExprParser.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>

namespace {

class ValueTable : public iVEXPreprocessorValues
{
public:
    void SetPreprocessorValue(const ttstr &name, vex_int value) override
    {
        if (ThrowOnSet)
            throw std::runtime_error("table full");
        Values[name.c_str()] = value;
    }
    vex_int GetPreprocessorValue(const ttstr &name) override
    {
        auto it = Values.find(name.c_str());
        return it == Values.end() ? 0 : it->second;
    }

    std::map<std::u16string, vex_int> Values;
    bool ThrowOnSet = false;
};

vex_char *Copy(const std::u16string &text)
{
    vex_char *copy = new vex_char[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

// The value of the text, or nothing when the evaluation raised the directive error.
std::optional<vex_int> Eval(ValueTable &table, const std::u16string &text)
{
    tVEXPPExprParser parser(&table, Copy(text));
    try {
        return parser.Evaluate();
    } catch (const eVEXError &e) {
        EXPECT_EQ(e.GetMessage(), ttstr(VEXPPError.GetMessage())) << std::string(text.begin(), text.end());
        return std::nullopt;
    }
}

struct Case
{
    const char16_t *Text;
    std::optional<vex_int> Value;
};

const Case Cases[] = {
    // numbers: every form of the number reader, as integers cut to 32 bits
    {u"0", 0},
    {u"42", 42},
    {u"0x10", 16},
    {u"0b101", 5},
    {u"017", 15},
    {u"2.9", 2},
    {u"1e3", 1000},
    {u"4294967297", 1},
    {u"2147483648", -2147483647 - 1},
    // arithmetic wraps at 32 bits; division and remainder truncate toward zero
    {u"-7/2", -3},
    {u"-7%2", -1},
    {u"7%-2", 1},
    {u"2147483647 + 1", -2147483647 - 1},
    {u"-2147483647 - 2", 2147483647},
    {u"65536 * 65536", 0},
    {u"-(-2147483647 - 1)", -2147483647 - 1},
    {u"1 + 2 * 3", 7},
    {u"(1 + 2) * 3", 9},
    {u"10 - 3 - 2", 5},
    {u"100 / 10 / 5", 2},
    // comparisons are signed and give 1 or 0
    {u"-1 < 1", 1},
    {u"1 > 2", 0},
    {u"2 <= 2", 1},
    {u"3 >= 4", 0},
    {u"1 == 1", 1},
    {u"1 != 1", 0},
    {u"1 < 2 == 1", 1},
    // logical and bitwise operators
    {u"2 && 3", 1},
    {u"0 || 0", 0},
    {u"0 || 5", 1},
    {u"6 & 3", 2},
    {u"6 | 3", 7},
    {u"6 ^ 3", 5},
    {u"1 | 2 ^ 3 & 4", 3},
    {u"1 || 0 && 0", 1},
    {u"!0", 1},
    {u"!7", 0},
    {u"+3", 3},
    {u"- -3", 3},
    {u"--3", 3},
    {u"!1 + 1", 1},
    // the comma gives its right operand; white space of every kind is skipped
    {u"1, 2, 3", 3},
    {u" \t\r\n1\v\f", 1},
    // names never set read as 0
    {u"undefined", 0},
    // failures: no expression, stray tokens, characters that begin no token, bad numbers
    {u"", std::nullopt},
    {u"()", std::nullopt},
    {u"(1", std::nullopt},
    {u"1)", std::nullopt},
    {u"1 2", std::nullopt},
    {u"1 +", std::nullopt},
    {u"1=2", std::nullopt},
    {u"a+1=2", std::nullopt},
    {u"0x", std::nullopt},
    {u"0bz", std::nullopt},
    {u"09", std::nullopt},
    {u"1 # 2", std::nullopt},
    {u"\u00e9", std::nullopt},
    {u"1 ? 2 : 3", std::nullopt},
    {u"7/0", std::nullopt},
    {u"7%0", std::nullopt},
    {u"(-2147483647 - 1) / -1", std::nullopt},
    {u"(-2147483647 - 1) % -1", std::nullopt},
};

TEST(PPExpression, Values)
{
    for (const Case &c : Cases) {
        ValueTable table;
        std::u16string text = c.Text;
        EXPECT_EQ(Eval(table, text), c.Value) << std::string(text.begin(), text.end());
    }
}

TEST(PPExpression, AssignmentsWriteTheTable)
{
    ValueTable table;
    EXPECT_EQ(Eval(table, u"a=1, b=a+1"), 2);
    EXPECT_EQ(table.Values[u"a"], 1);
    EXPECT_EQ(table.Values[u"b"], 2);

    // "=" binds tighter than the logical and bitwise operators and looser than the comparisons.
    EXPECT_EQ(Eval(table, u"c = 1 || 0"), 1);
    EXPECT_EQ(table.Values[u"c"], 1);
    EXPECT_EQ(Eval(table, u"c = 0 | 4"), 4);
    EXPECT_EQ(table.Values[u"c"], 0);
    EXPECT_EQ(Eval(table, u"d = 1 == 1"), 1);
    EXPECT_EQ(table.Values[u"d"], 1);
    EXPECT_EQ(Eval(table, u"e = f = 3"), 3);
    EXPECT_EQ(table.Values[u"e"], 3);
    EXPECT_EQ(table.Values[u"f"], 3);
    EXPECT_EQ(Eval(table, u"a = -7/2"), -3);
    EXPECT_EQ(table.Values[u"a"], -3);

    // Names are exact and case-sensitive, and may hold characters of 256 and more.
    EXPECT_EQ(Eval(table, u"A=5"), 5);
    EXPECT_EQ(Eval(table, u"a"), -3);
    EXPECT_EQ(Eval(table, u"\u540d\u524d_2 = 9"), 9);
    EXPECT_EQ(table.Values[u"\u540d\u524d_2"], 9);
}

// Both operands of "&&" and "||" are evaluated, so an assignment in the one that does not decide
// the value still happens; assignments made before a failure stay.
TEST(PPExpression, SideEffectsOfEveryOperand)
{
    ValueTable table;
    EXPECT_EQ(Eval(table, u"0 && (x=5)"), 0);
    EXPECT_EQ(table.Values[u"x"], 5);
    EXPECT_EQ(Eval(table, u"1 || (y=6)"), 1);
    EXPECT_EQ(table.Values[u"y"], 6);
    EXPECT_EQ(Eval(table, u"z=1, 7/0"), std::nullopt);
    EXPECT_EQ(table.Values[u"z"], 1);
    EXPECT_EQ(Eval(table, u"w=2, )"), std::nullopt);
    EXPECT_EQ(table.Values[u"w"], 2);
}

TEST(PPExpression, ScannerTokens)
{
    ValueTable table;
    tVEXPPExprParser parser(&table, Copy(u"( ) , = != == || && | ^ & < > <= >= + - * / % ! name_1 0x1F # "));
    const vex_int expected[] = {VEX_PPTK_LPAREN, VEX_PPTK_RPAREN, VEX_PPTK_COMMA, VEX_PPTK_ASSIGN, VEX_PPTK_NE,
                                VEX_PPTK_EQ, VEX_PPTK_LOR, VEX_PPTK_LAND, VEX_PPTK_BOR, VEX_PPTK_BXOR,
                                VEX_PPTK_BAND, VEX_PPTK_LT, VEX_PPTK_GT, VEX_PPTK_LE, VEX_PPTK_GE, VEX_PPTK_ADD,
                                VEX_PPTK_SUB, VEX_PPTK_MUL, VEX_PPTK_DIV, VEX_PPTK_MOD, VEX_PPTK_NOT,
                                VEX_PPTK_NAME, VEX_PPTK_NUMBER, VEX_PPTK_INVALID};
    for (vex_int token : expected) {
        vex_int value = -1;
        EXPECT_EQ(parser.NextToken(value), token);
        if (token == VEX_PPTK_NAME) {
            EXPECT_EQ(value, 0);
            EXPECT_EQ(ttstr(parser.NameAt(0)), ttstr(u"name_1"));
        }
        if (token == VEX_PPTK_NUMBER) {
            EXPECT_EQ(value, 31);
        }
    }
    // An invalid character is not consumed: the scanner keeps answering it.
    vex_int value = 0;
    EXPECT_EQ(parser.NextToken(value), VEX_PPTK_INVALID);
}

// The parser's stacks hold 10000 entries; a deeper expression fails like any other bad expression.
TEST(PPExpression, DeepNesting)
{
    ValueTable table;
    auto nested = [](int depth) {
        // gcc 12 takes the string library's move of a short string for a read past it; there is none
        VEX_GCC_IGNORE_BOUNDS
        return std::u16string(depth, u'(') + u"1" + std::u16string(depth, u')');
        VEX_GCC_IGNORE_END
    };
    EXPECT_EQ(Eval(table, nested(5000)), 1);
    EXPECT_EQ(Eval(table, nested(10001)), std::nullopt);
    EXPECT_EQ(Eval(table, std::u16string(20000, u'-') + u"1"), std::nullopt);
}

// An exception of the value table leaves the evaluation as it is, freeing the parser's stacks.
TEST(PPExpression, TableExceptionsPassThrough)
{
    ValueTable table;
    table.ThrowOnSet = true;
    for (int depth : {0, 3000}) {
        tVEXPPExprParser parser(&table, Copy(std::u16string(depth, u'(') + u"a=1" + std::u16string(depth, u')')));
        EXPECT_THROW(parser.Evaluate(), std::runtime_error);
    }
}

} // namespace
