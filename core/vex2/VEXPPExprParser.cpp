/*
 * Evaluates an integer expression by feeding tokens from a scanner to the grammar behind
 * VEXPPParse. Evaluate rewinds the cursor and starts the grammar, which can pull tokens through
 * NextToken, look names up by index and leave the value through SetResult. Names only grows, so an
 * index handed out with a name token stays valid as long as the parser lives.
 */
#include "VEXPPExprParser.h"

#include "VEXError.h"
#include "VEXLiteral.h"
#include "VEXMessage.h"
#include "VEXVariantArith.h"

namespace {

// Decided without the locale: only ASCII letters; characters of 256 or more belong to names too.
bool IsNameStart(vex_char c)
{
    // U+3042 can start a name, while U+00E9 (233) falls below 256 and ends as VEX_PPTK_INVALID.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 256;
}

bool IsNameChar(vex_char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsSpace(vex_char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

} // namespace

tVEXPPExprParser::tVEXPPExprParser(iVEXPreprocessorValues *engine, vex_char *text)
    : Engine(engine), Text(text), Current(text)
{
}

tVEXPPExprParser::~tVEXPPExprParser() = default;

vex_int tVEXPPExprParser::Evaluate()
{
    Current = Text.get();
    Result = 0;
    if (VEXPPParse(this) != 0)
        VEXThrowError(VEXPPError.GetMessage());
    return Result;
}

const vex_char *tVEXPPExprParser::NameAt(vex_int index) const
{
    return Names[index].c_str();
}

vex_int tVEXPPExprParser::NextToken(vex_int &value)
{
    while (IsSpace(*Current))
        Current++;
    vex_char c = *Current;
    // The cursor stays on the terminator, so further calls return the end again.
    if (!c)
        return VEX_PPTK_END;

    // Two-character tokens first, then the single characters.
    struct tSpelling
    {
        vex_char First, Second;
        vex_int Token;
    };
    static constexpr tSpelling Spellings[] = {
        {'!', '=', VEX_PPTK_NE},  {'&', '&', VEX_PPTK_LAND}, {'|', '|', VEX_PPTK_LOR}, {'=', '=', VEX_PPTK_EQ},
        {'<', '=', VEX_PPTK_LE},  {'>', '=', VEX_PPTK_GE},   {'(', 0, VEX_PPTK_LPAREN}, {')', 0, VEX_PPTK_RPAREN},
        {',', 0, VEX_PPTK_COMMA}, {'+', 0, VEX_PPTK_ADD},    {'-', 0, VEX_PPTK_SUB},    {'*', 0, VEX_PPTK_MUL},
        {'/', 0, VEX_PPTK_DIV},   {'%', 0, VEX_PPTK_MOD},    {'^', 0, VEX_PPTK_BXOR},   {'!', 0, VEX_PPTK_NOT},
        {'&', 0, VEX_PPTK_BAND},  {'|', 0, VEX_PPTK_BOR},    {'=', 0, VEX_PPTK_ASSIGN}, {'<', 0, VEX_PPTK_LT},
        {'>', 0, VEX_PPTK_GT},
    };
    for (const tSpelling &s : Spellings) {
        // Current[1] is readable because c is not the terminator. The table order makes "<=" one
        // VEX_PPTK_LE rather than VEX_PPTK_LT and VEX_PPTK_ASSIGN.
        if (c != s.First || (s.Second && Current[1] != s.Second))
            continue;
        Current += s.Second ? 2 : 1;
        return s.Token;
    }

    if (c >= '0' && c <= '9') {
        tVEXNumberValue number;
        if (!VEXScanNumber(number, &Current))
            return VEX_PPTK_INVALID;
        vex_int64 integer = number.IsReal ? VEXRealToInteger(number.Real) : number.Integer;
        // Only the low 32 bits count: 4294967295 becomes -1.
        value = static_cast<vex_int>(static_cast<vex_uint32>(integer));
        return VEX_PPTK_NUMBER;
    }

    if (IsNameStart(c)) {
        const vex_char *start = Current;
        while (IsNameChar(*Current))
            Current++;
        if (Current - start > 0x7FFFFFFF)
            return VEX_PPTK_INVALID;
        // Repeated names are not merged: in a fresh parser "a+a" yields indices 0 and 1.
        Names.emplace_back(start, static_cast<int>(Current - start));
        value = static_cast<vex_int>(Names.size() - 1);
        return VEX_PPTK_NAME;
    }

    return VEX_PPTK_INVALID;
}
