// What a code unit needs of the script block it belongs to: the block's name and text, its line
// table, its engine's console, its compile-error record and its list of units. The script block
// implements this; code units and the compile diagnostics reach the block only through it.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

class tVEX;
class tVEXScriptBlock;
class tVEXInterCodeContext;
class tVEXLexicalAnalyzer;
class tVEXVariant;
class iVEXDispatch2;

class iVEXCodeUnitBlock
{
public:
    // The block as errors name it (eVEXScriptError and its relatives carry it).
    virtual tVEXScriptBlock *GetScriptBlock() = 0;

    // Units other than the block's top-level unit hold one reference each.
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    // The block's name, or null for an unnamed block.
    virtual const vex_char *GetName() = 0;

    // The 0-based line of a source position (line offset included), and the source position at
    // which a line (line offset included) starts.
    virtual vex_int SourcePosToLine(vex_int position) = 0;
    virtual vex_int LineToSourcePos(vex_int line) = 0;
    // The first character of a line in the block's text (not terminated) and, when length is given,
    // its length in characters. A block without text answers "Bytecode.".
    virtual const vex_char *GetLineText(vex_int line, vex_int *length) = 0;
    // The block's name followed by the 1-based line of the position in parentheses.
    virtual ttstr DescribeSourcePosition(vex_int position) = 0;
    // Where a report puts the position: the block's name, " line " and the 1-based line of the
    // position ("startup.vex line 3"); "line 3" alone for an unnamed block.
    ttstr DescribeLine(vex_int position);

    // Passes one line to the console of the block's engine.
    virtual void ConsoleOutput(const vex_char *line) = 0;

    // The lexer of the compilation in progress (its token values), null when the block compiles
    // nothing.
    virtual tVEXLexicalAnalyzer *GetLexicalAnalyzer() = 0;
    // The lexer's current position in the block's text; used where a diagnostic or a code word has
    // no position of its own. 0 when the block has no lexer.
    virtual vex_int GetLexerPosition() = 0;

    // Compile errors: the count since the compilation started, the first error's record (ignored
    // once an error has been counted) and the count's increase.
    virtual vex_int GetCompileErrorCount() = 0;
    virtual void RecordFirstError(const ttstr &text, vex_int position) = 0;
    virtual void IncrementCompileErrorCount() = 0;

    // The block's list of its units (no references are held through it).
    virtual void RegisterContext(tVEXInterCodeContext *context) = 0;
    virtual void UnregisterContext(tVEXInterCodeContext *context) = 0;

    // --- What running code needs of the block's engine -------------------------------------------
    // A block that only compiles (a test's, a listing tool's) has no engine: the defaults answer
    // null and refuse to evaluate; the script block answers for its engine.
    // The engine (catch blocks make their Exception objects through it); null when there is none.
    virtual tVEX *GetEngine() { return nullptr; }
    // The engine's global object, without a reference; null when there is none (after shutdown).
    virtual iVEXDispatch2 *GetGlobalNoAddRef() { return nullptr; }
    // The same, read without a call where the block knows where its engine keeps the object (every
    // function run asks).
    iVEXDispatch2 *GetGlobalForRun() { return GlobalPlace ? *GlobalPlace : GetGlobalNoAddRef(); }
    // Compiles the text as an expression and runs it on context (null: the global object); the value
    // goes to result when it is not null. Errors leave as exceptions.
    virtual void EvaluateExpression(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context);

protected:
    ~iVEXCodeUnitBlock() = default;

    // Where the engine of the block keeps its global object, when the block holds that engine; null:
    // GetGlobalNoAddRef answers.
    iVEXDispatch2 *const *GlobalPlace = nullptr;
};
