// A script block: one compiled unit of script text, what one ExecuteScript or EvaluateExpression
// compiles, or what one byte-code image holds.
//
// The block keeps its source text and a table of line starts, so that any source position becomes a
// line number and a readable place ("name(line)"); it owns the lexer and the stack of open code units
// while the parser works, records the first compile error, holds the top-level code unit, and lists
// every code unit compiled from it. Code units other than the top-level one hold a reference on the
// block, so functions that a script defines keep its text and line table alive.
#pragma once

#include "VEXCodeUnitBlock.h"
#include "VEXLexerHost.h"
#include "VEXParser.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <deque>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class iVEXDispatch2;
class tVEX;
class tVEXBinaryStream;
class tVEXInterCodeContext;
class tVEXLexicalAnalyzer;
class tVEXVariant;

// The block is what the parser, the lexer and the code units of its compilation report to.
class tVEXScriptBlock : public iVEXParserBlock, public iVEXCodeUnitBlock, public iVEXLexerBlock
{
public:
    // An empty block of the engine; takes a reference on the engine and enters its list of blocks.
    explicit tVEXScriptBlock(tVEX *owner);
    // The same, named (name may be null) and with a line offset: the byte-code loader's blocks.
    tVEXScriptBlock(tVEX *owner, const vex_char *name, vex_int lineOffset);
    tVEXScriptBlock(const tVEXScriptBlock &) = delete;
    tVEXScriptBlock &operator=(const tVEXScriptBlock &) = delete;

    // --- Lifetime ---------------------------------------------------------------------------------
    void AddRef() override { RefCount++; }
    // Drops a reference; the last one destroys the block.
    void Release() override;
    vex_int GetRefCount() const { return RefCount; }

    tVEX *GetOwner() const { return Owner; }
    // What running code reaches of the engine through the block.
    tVEX *GetEngine() override { return Owner; }
    iVEXDispatch2 *GetGlobalNoAddRef() override;
    // Evaluates the text as an expression through the engine's cache, on context (null: the global
    // object); result may be null.
    void EvaluateExpression(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context) override;
    tVEXScriptBlock *GetScriptBlock() override { return this; }

    // --- Name and text ------------------------------------------------------------------------------
    // Replaces the name. A null name only removes it (the line offset then stays as it was).
    void AssignName(const vex_char *name, vex_int lineOffset);
    const vex_char *GetName() override { return Name.get(); }
    vex_int GetLineOffset() const { return LineOffset; }
    // The source text; null before anything was compiled and for a block made from byte code.
    const vex_char *GetScript() const { return Script.get(); }
    // Keeps a copy of the text and builds its line table: a line ends at CR, at LF, or at a CR LF
    // pair; a last line without a break counts only when it is not empty.
    void SetText(const vex_char *text);

    // --- Lines --------------------------------------------------------------------------------------
    vex_int GetLineCount() const { return static_cast<vex_int>(LineStarts.size()); }
    // The first character of the line (line offset included) in the text, not terminated, and its
    // length. Without text the answer is "Bytecode." (9 characters) for any line; a line outside the
    // table answers an empty text.
    const vex_char *GetLineText(vex_int line, vex_int *length = nullptr) override;
    // The 0-based line of a source position, line offset included (the first line for a position
    // before it; LineOffset for a block without lines).
    vex_int SourcePosToLine(vex_int position) override;
    // The source position where the line (line offset included) starts; 0 outside the table.
    vex_int LineToSourcePos(vex_int line) override;
    // The block's name (or "anonymous@0x" and its address), then the 1-based line in parentheses.
    ttstr DescribeSourcePosition(vex_int position) override;
    // The name, followed by "(line +N)" when the line offset N is not 0.
    ttstr GetDisplayName() const;

    // --- Compile errors -----------------------------------------------------------------------------
    vex_int GetCompileErrorCount() override { return CompileErrorCount; }
    void IncrementCompileErrorCount() override { CompileErrorCount++; }
    // Keeps the message and position unless an error has been counted already.
    void RecordFirstError(const vex_char *message, vex_int position);
    void RecordFirstError(const ttstr &message, vex_int position) override;
    // A compile error found by the lexer: printed, counted, and kept when it is the first.
    void ReportCompileError(const vex_char *message, vex_int position) override;
    const ttstr &GetFirstErrorMessage() const { return FirstErrorMessage; }
    vex_int GetFirstErrorPosition() const { return FirstErrorPosition; }

    // Whether the text used @set or @if (the lexer says so); such a block is never cached.
    bool GetUsesPreprocessor() const { return UsesPreprocessor; }
    void SetUsesPreprocessor() override { UsesPreprocessor = true; }
    // The engine's conditional-compilation values.
    iVEXPreprocessorValues *GetPreprocessorValues() override;

    // --- Compiling and running ---------------------------------------------------------------------
    // Compiles the text and runs its top-level code on context (null: the global object) with result
    // (may be null) receiving its value. A null or empty text does nothing at all. Afterwards a block
    // with more than its top-level unit lets the top-level code go (its functions and classes keep
    // the block), also when compiling or running raised.
    void CompileAndRun(tVEXVariant *result, const vex_char *text, iVEXDispatch2 *context, bool isExpression);
    // Runs the kept top-level code; nothing without it.
    void RunTopLevelContext(tVEXVariant *result, iVEXDispatch2 *context);
    // The byte-code loader's run: as RunTopLevelContext, then the same release rule as CompileAndRun.
    void RunLoadedTopLevel(tVEXVariant *result, iVEXDispatch2 *context);
    // Compiles the text without running it. A compile error raises the first error recorded (an
    // eVEXCompileError); the units of the failed compilation are released first, so that nothing of it
    // stays alive.
    void Compile(const vex_char *text, bool isExpression, bool isResultNeeded);
    // The release rule after a run (and after compiling for byte code): the top-level unit is kept
    // only when it is all there is. A kept top-level unit with functions would keep them, and they
    // the block, for good.
    void ReleaseTopLevelUnlessAlone();
    tVEXInterCodeContext *GetTopLevelContext() const { return TopLevelContext; }
    // The unit being compiled, null outside compiling.
    tVEXInterCodeContext *GetCurrentCodeUnit() const { return CurrentContext; }

    // --- Byte code ----------------------------------------------------------------------------------
    // The length of the file tag that begins every byte-code image.
    static constexpr vex_uint BYTECODE_FILE_TAG_SIZE = 8;
    // Compiles the text in this new, empty block for a byte-code image and writes the image to
    // stream; the block is only released afterwards. A null or empty text writes nothing; a compile
    // error, or code that an image cannot hold (VEXByteCodeTooManyConstants, VEXInternalError), leaves
    // the stream untouched.
    void CompileToByteCode(const vex_char *text, bool isExpression, bool isResultNeeded, bool outputDebug,
                           tVEXBinaryStream *stream);
    // Writes the image of the block's units (with their source positions when outputDebug).
    void ExportByteCode(bool outputDebug, tVEXBinaryStream *stream);
    // Rewrites count code words in place into their image form (VEXExportCodeOperands).
    void ExportCodeOperands(vex_int32 *code, vex_int count);

    // What the parser calls.
    iVEXTokenSource *GetLexer() override;
    iVEXCodeGenerator *GetCurrentContext() override;
    // Opens a unit under the current one; a unit without parent becomes the top-level unit (a second
    // one raises VEXInternalError).
    void EnterContext(const vex_char *name, tVEXContextType kind) override;
    // Completes the current unit and returns to its parent.
    void LeaveContext() override;
    void ReportParserError(const char *message) override;

    // The lexer while the block compiles, else null.
    tVEXLexicalAnalyzer *GetLexicalAnalyzer() override { return Lexer.get(); }
    // Where the lexer is in the text; 0 when the block compiles nothing.
    vex_int GetLexerPosition() override;

    // --- Code units -----------------------------------------------------------------------------------
    // The list of the block's units, in the order they were made; no references are held through it.
    void RegisterContext(tVEXInterCodeContext *context) override;
    // Removes every entry of the unit; nothing when it is absent. Each unit leaves as it is freed, in
    // any order: the cost does not depend on the length of the list.
    void UnregisterContext(tVEXInterCodeContext *context) override;
    // The unit's 0-based place in the list, -1 when absent.
    vex_int FindContextIndex(const tVEXInterCodeContext *context) const;
    vex_int GetContextCount() const { return static_cast<vex_int>(Contexts.size()); }
    const std::list<tVEXInterCodeContext *> &GetContexts() const { return Contexts; }
    // The byte-code loader's units: topLevel (may be null) becomes the top-level unit (its reference
    // goes to the block), every unit is registered in list order, and each unit but the top-level one
    // gets the reference on the block that a unit of its kind holds.
    void SetLoadedContexts(tVEXInterCodeContext *topLevel, tVEXInterCodeContext *const *contexts, vex_int count);
    // Sums over the units: code-area sizes in 32-bit words, constant counts.
    vex_int64 SumCodeWords() const;
    vex_int64 SumConstantCount() const;
    // Every unit in list order: an empty line, "(kind) name 0x<address>", then its whole listing; all
    // through the engine's console.
    void PrintDisassembly();

    // --- Console ----------------------------------------------------------------------------------------
    // One line to the console of the block's engine.
    void ConsoleOutput(const vex_char *line) override;
    // The same as an output function of the disassembler (data is the block).
    static void PrintLineCallback(const vex_char *line, void *data);

protected:
    // Reached only through Release.
    virtual ~tVEXScriptBlock();

private:
    // Drops the top-level unit and the units left open on the stack.
    void ReleaseCompiledContexts();

private:
    tVEX *Owner;
    vex_int RefCount = 1;
    std::unique_ptr<vex_char[]> Script;
    std::unique_ptr<vex_char[]> Name;
    vex_int LineOffset = 0;
    std::list<tVEXInterCodeContext *> Contexts;
    // Where each unit's entries are in Contexts.
    std::unordered_multimap<const tVEXInterCodeContext *, std::list<tVEXInterCodeContext *>::iterator> ContextPlaces;
    std::deque<tVEXInterCodeContext *> ContextStack; // one reference each
    std::unique_ptr<tVEXLexicalAnalyzer> Lexer;
    tVEXInterCodeContext *CurrentContext = nullptr;
    std::vector<vex_int32> LineStarts;
    std::vector<vex_int32> LineLengths;
    tVEXInterCodeContext *TopLevelContext = nullptr; // one reference
    ttstr FirstErrorMessage;
    vex_int FirstErrorPosition = 0;
    bool UsesPreprocessor = false;
    vex_int CompileErrorCount = 0;
};

class eVEXScriptError;
// The error's message followed, when it has a script position, by " at " and its block's name and
// line ("... at startup.vex line 3"): how every report names where an error arose.
ttstr VEXPlacedMessage(const eVEXScriptError &e);
