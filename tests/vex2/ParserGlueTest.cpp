// The parser's token source: tokens of the block's lexer with the index of their values.
#include "ParserHarness.h"

#include <gtest/gtest.h>

using namespace parser_test;

TEST(ParserGlue, NextTokenPassesTheLexersTokensAndValueIndices)
{
    TestBlock block("name 12 ;");
    vex_int value = -1;
    EXPECT_EQ(VEXParserNextToken(&value, &block), VEX_TK_IDENTIFIER);
    EXPECT_EQ(block.Lexer.TextAt(value), "name");
    EXPECT_EQ(VEXParserNextToken(&value, &block), VEX_TK_CONSTANT);
    EXPECT_EQ(block.Lexer.TextAt(value), "12");
    value = -1;
    EXPECT_EQ(VEXParserNextToken(&value, &block), VEX_TK_SEMICOLON);
    EXPECT_EQ(value, 0) << "a token without a value has the value index 0";
    EXPECT_EQ(VEXParserNextToken(nullptr, &block), VEX_TK_END) << "the value slot may be omitted";
}
