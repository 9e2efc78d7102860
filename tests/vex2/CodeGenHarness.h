// A script block for tests of the code generators: real lexer, real parser and real code units, with
// a console that collects lines and the compile-error record of the block. Compiled units are listed
// through the disassembler.
#pragma once

#include "LineTableTestSupport.h"
#include "Utf8TestSupport.h"
#include "VEXCodeUnitBlock.h"
#include "VEXInterCode.h"
#include "VEXLexer.h"
#include "VEXParser.h"
#include "VEXPPExprParser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace codegen_test {

class tCompileBlock : public iVEXParserBlock, public iVEXCodeUnitBlock, public iVEXLexerBlock,
                      public iVEXPreprocessorValues
{
public:
    explicit tCompileBlock(const std::string &source);
    ~tCompileBlock();
    tCompileBlock(const tCompileBlock &) = delete;
    tCompileBlock &operator=(const tCompileBlock &) = delete;

    // Parses the whole text; the lexer is gone afterwards. Exceptions pass through.
    void Compile(bool expression = false, bool wantResult = false);

    // The unit of that name ("global" is the top level); null when none. The n-th of that name when
    // several have it.
    tVEXInterCodeContext *Unit(const std::string &name, int nth = 0);
    // The instructions of a unit, one text per instruction (no positions, no comments).
    std::vector<std::string> Instructions(const std::string &name = "global");
    // The same joined, each instruction ended by "\n".
    std::string Code(const std::string &name = "global");
    static std::vector<std::string> Instructions(tVEXInterCodeContext *unit);
    static std::string Code(tVEXInterCodeContext *unit);
    // The whole listing of a unit, through the disassembler's standard formatters.
    std::string Listing(const std::string &name = "global");

    // iVEXParserBlock
    iVEXTokenSource *GetLexer() override { return Lexer.get(); }
    iVEXCodeGenerator *GetCurrentContext() override { return Stack.empty() ? nullptr : Stack.back(); }
    void EnterContext(const vex_char *name, tVEXContextType kind) override;
    void LeaveContext() override;
    vex_int GetCompileErrorCount() override { return ErrorCount; }
    void ReportParserError(const char *message) override { VEXReportParserError(message, this); }

    // iVEXCodeUnitBlock
    tVEXScriptBlock *GetScriptBlock() override { return nullptr; }
    void AddRef() override { RefCount++; }
    void Release() override { RefCount--; }
    const vex_char *GetName() override { return u"test.vex"; }
    vex_int SourcePosToLine(vex_int position) override { return Lines.LineOf(position); }
    vex_int LineToSourcePos(vex_int line) override { return Lines.StartOf(line); }
    const vex_char *GetLineText(vex_int line, vex_int *length) override;
    ttstr DescribeSourcePosition(vex_int position) override;
    void ConsoleOutput(const vex_char *line) override;
    tVEXLexicalAnalyzer *GetLexicalAnalyzer() override { return Lexer.get(); }
    vex_int GetLexerPosition() override { return Lexer ? Lexer->CurrentOffset() : 0; }
    void RecordFirstError(const ttstr &text, vex_int position) override;
    void IncrementCompileErrorCount() override { ErrorCount++; }
    void RegisterContext(tVEXInterCodeContext *context) override { Units.push_back(context); }
    void UnregisterContext(tVEXInterCodeContext *context) override;

    // iVEXLexerBlock
    iVEXPreprocessorValues *GetPreprocessorValues() override { return this; }
    void SetUsesPreprocessor() override {}
    void ReportCompileError(const vex_char *message, vex_int position) override
    {
        VEXReportCompileError(message, this, position);
    }

    // iVEXPreprocessorValues
    void SetPreprocessorValue(const ttstr &name, vex_int value) override { Values[name.c_str()] = value; }
    vex_int GetPreprocessorValue(const ttstr &name) override;

    std::u16string Text;
    tTestLineTable Lines;
    std::unique_ptr<tVEXLexicalAnalyzer> Lexer;
    std::vector<tVEXInterCodeContext *> Stack; // open units, each with its creation reference
    tVEXInterCodeContext *TopLevel = nullptr;   // the block's own reference
    std::vector<tVEXInterCodeContext *> Units; // every unit registered (no references)
    vex_int RefCount = 1;
    vex_int ErrorCount = 0;
    std::string FirstError;
    vex_int FirstErrorPosition = -1;
    std::vector<std::string> Console;
    std::map<std::u16string, vex_int> Values;
};

// Checks that every jump and entry offset of a completed unit counts bytes and lands on an instruction
// of the unit; "" when so, else what is wrong.
std::string CheckJumps(tVEXInterCodeContext *unit);

// The instruction texts of source's top-level unit (or of the unit named name), one per line.
std::string CompileToCode(const std::string &source, const std::string &name = "global");

} // namespace codegen_test
