// The evaluator of conditional-compilation expressions (the parenthesised part of @set and @if):
// integer expressions over names whose values live in the engine's preprocessor table.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <memory>
#include <vector>

// The engine's table of named integers, shared by every script the engine compiles.
class iVEXPreprocessorValues
{
public:
    // Stores value under name (exact, case-sensitive), replacing an existing value.
    virtual void SetPreprocessorValue(const ttstr &name, vex_int value) = 0;
    // The stored value, 0 for a name never set.
    virtual vex_int GetPreprocessorValue(const ttstr &name) = 0;

protected:
    ~iVEXPreprocessorValues() = default;
};

// Token ids of the expression grammar: X(id, name, text), in id order.
#define VEX_PPTOKEN_LIST(X)              \
    X(258, VEX_PPTK_LPAREN, "(")         \
    X(259, VEX_PPTK_RPAREN, ")")         \
    X(260, VEX_PPTK_INVALID, "invalid")  \
    X(261, VEX_PPTK_COMMA, ",")          \
    X(262, VEX_PPTK_ASSIGN, "=")         \
    X(263, VEX_PPTK_NE, "!=")            \
    X(264, VEX_PPTK_EQ, "==")            \
    X(265, VEX_PPTK_LOR, "||")           \
    X(266, VEX_PPTK_LAND, "&&")          \
    X(267, VEX_PPTK_BOR, "|")            \
    X(268, VEX_PPTK_BXOR, "^")           \
    X(269, VEX_PPTK_BAND, "&")           \
    X(270, VEX_PPTK_LT, "<")             \
    X(271, VEX_PPTK_GT, ">")             \
    X(272, VEX_PPTK_LE, "<=")            \
    X(273, VEX_PPTK_GE, ">=")            \
    X(274, VEX_PPTK_ADD, "+")            \
    X(275, VEX_PPTK_SUB, "-")            \
    X(276, VEX_PPTK_MUL, "*")            \
    X(277, VEX_PPTK_DIV, "/")            \
    X(278, VEX_PPTK_MOD, "%")            \
    X(279, VEX_PPTK_NOT, "!")            \
    X(280, VEX_PPTK_UNARY, "unary")      \
    X(281, VEX_PPTK_NAME, "name")        \
    X(282, VEX_PPTK_NUMBER, "number")

enum tVEXPPTokenId : vex_int
{
    VEX_PPTK_END = 0,
#define VEX_PPTOKEN_ENUM_ITEM(id, name, text) name = id,
    VEX_PPTOKEN_LIST(VEX_PPTOKEN_ENUM_ITEM)
#undef VEX_PPTOKEN_ENUM_ITEM
};

class tVEXPPExprParser
{
public:
    // Takes ownership of text (NUL-terminated, allocated with new[]).
    tVEXPPExprParser(iVEXPreprocessorValues *engine, vex_char *text);
    ~tVEXPPExprParser();
    tVEXPPExprParser(const tVEXPPExprParser &) = delete;
    tVEXPPExprParser &operator=(const tVEXPPExprParser &) = delete;

    // The value of the whole text. A text that does not parse, divides by zero or nests deeper than
    // the parser's stacks raises VEXPPError (an engine error); assignments made before the failure
    // stay in the table.
    vex_int Evaluate();

    // The token scanner: the next token id, 0 at the end of the text. A name token's value is its
    // index in the names, a number token's value is the number.
    vex_int NextToken(vex_int &value);
    // The text of a name met by the scanner (the empty text for an empty entry).
    const vex_char *NameAt(vex_int index) const;

    // For the grammar's actions.
    iVEXPreprocessorValues *GetEngine() const { return Engine; }
    const ttstr &GetName(vex_int index) const { return Names[index]; }
    void SetResult(vex_int result) { Result = result; }

private:
    iVEXPreprocessorValues *Engine;
    vex_int Result = 0;
    std::vector<ttstr> Names;
    std::unique_ptr<vex_char[]> Text;
    const vex_char *Current;
};

// Runs the expression grammar over the parser's tokens: 0 accepted, 1 failed, 2 too deep.
vex_int VEXPPParse(tVEXPPExprParser *parser);
