// A stand-in script block for tests of code units: a text split into lines at "\n", a console that
// collects lines, a compile-error record, a reference count and the list of registered units.
#pragma once

#include "LineTableTestSupport.h"
#include "VEXCodeUnitBlock.h"
#include "VEXInterCode.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class tFakeCodeUnitBlock : public iVEXCodeUnitBlock
{
public:
    explicit tFakeCodeUnitBlock(std::u16string text = u"", const vex_char *name = u"test.vex")
        : Text(std::move(text)), Name(name ? name : u""), HasName(name != nullptr), Lines(Text)
    {
    }

    tVEXScriptBlock *GetScriptBlock() override { return nullptr; }
    void AddRef() override { RefCount++; }
    void Release() override { RefCount--; }
    const vex_char *GetName() override { return HasName ? Name.c_str() : nullptr; }

    vex_int SourcePosToLine(vex_int position) override { return Lines.LineOf(position) + LineOffset; }
    vex_int LineToSourcePos(vex_int line) override { return Lines.StartOf(line - LineOffset); }
    const vex_char *GetLineText(vex_int line, vex_int *length) override
    {
        vex_int start = 0, stop = 0;
        if (Text.empty() || !Lines.Range(line - LineOffset, start, stop))
        {
            if (length)
                *length = 9;
            return u"Bytecode.";
        }
        if (length)
            *length = stop - start;
        return Text.c_str() + start;
    }
    ttstr DescribeSourcePosition(vex_int position) override
    {
        std::u16string s = Name + u"(" + Number(SourcePosToLine(position) + 1) + u")";
        return ttstr(s.c_str());
    }
    void ConsoleOutput(const vex_char *line) override { Console.push_back(line); }
    tVEXLexicalAnalyzer *GetLexicalAnalyzer() override { return nullptr; }
    vex_int GetLexerPosition() override { return LexerPosition; }
    vex_int GetCompileErrorCount() override { return ErrorCount; }
    void RecordFirstError(const ttstr &text, vex_int position) override
    {
        if (ErrorCount > 0)
            return;
        FirstError = std::u16string(text.c_str(), text.GetLen());
        FirstErrorPosition = position;
    }
    void IncrementCompileErrorCount() override { ErrorCount++; }
    tVEX *GetEngine() override { return nullptr; }
    iVEXDispatch2 *GetGlobalNoAddRef() override { return Global; }
    void EvaluateExpression(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context) override
    {
        if (Evaluate)
            Evaluate(text, result, context);
    }
    void RegisterContext(tVEXInterCodeContext *context) override { Units.push_back(context); }
    void UnregisterContext(tVEXInterCodeContext *context) override
    {
        Units.erase(std::remove(Units.begin(), Units.end(), context), Units.end());
    }

    static std::u16string Number(vex_int n)
    {
        std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }

    std::u16string Text;
    std::u16string Name;
    bool HasName;
    tTestLineTable Lines;
    vex_int LineOffset = 0;
    vex_int LexerPosition = 0;
    vex_int RefCount = 1;
    vex_int ErrorCount = 0;
    std::u16string FirstError;
    vex_int FirstErrorPosition = -1;
    std::vector<std::u16string> Console;
    std::vector<tVEXInterCodeContext *> Units;
    // What running code reaches through the block: the global object (not owned) and the evaluator
    // of eval and eexp.
    iVEXDispatch2 *Global = nullptr;
    void (*Evaluate)(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context) = nullptr;
};

// Holds the creator's reference to a unit.
struct tUnitReleaser
{
    void operator()(tVEXInterCodeContext *unit) const { unit->Release(); }
};
using tUnitHolder = std::unique_ptr<tVEXInterCodeContext, tUnitReleaser>;

// ASCII view of an engine text, for test messages.
inline std::string Narrow(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Operand words in the scale of this build, for hand-assembled code.
constexpr vex_int32 R(vex_int reg) { return VEXRegisterOperand(reg); }
constexpr vex_int32 K(vex_int index) { return VEXConstantOperand(index); }
// A jump operand as the unit stores it once complete: a distance in words, kept in bytes.
constexpr vex_int32 J(vex_int words) { return words * VEX_CODE_WORD_BYTES; }
