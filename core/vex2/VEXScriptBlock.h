// A script block: one compiled unit of script text, what one ExecuteScript or EvaluateExpression
// compiles, or what one byte-code image holds.
//
// The block keeps its source text and a table of line starts, so that any source position becomes a
// line number and a readable place ("name(line)"); it owns the lexer and the stack of open code units
// while the parser works, records the first compile error, holds the top-level code unit, and lists
// every code unit compiled from it. Code units other than the top-level one hold a reference on the
// block, so functions that a script defines keep its text and line table alive.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <deque>
#include <list>
#include <memory>
#include <vector>

class tVEX;
class tVEXInterCodeContext;

class tVEXScriptBlock
{
public:
    // An empty block of the engine; takes a reference on the engine and enters its list of blocks.
    explicit tVEXScriptBlock(tVEX *owner);
    // The same, named (name may be null) and with a line offset: the byte-code loader's blocks.
    tVEXScriptBlock(tVEX *owner, const vex_char *name, vex_int lineOffset);
    tVEXScriptBlock(const tVEXScriptBlock &) = delete;
    tVEXScriptBlock &operator=(const tVEXScriptBlock &) = delete;

    // --- Lifetime ---------------------------------------------------------------------------------
    void AddRef() { RefCount++; }
    // Drops a reference; the last one destroys the block.
    void Release();
    vex_int GetRefCount() const { return RefCount; }

    tVEX *GetOwner() const { return Owner; }

    // --- Name and text ------------------------------------------------------------------------------
    // Replaces the name. A null name only removes it (the line offset then stays as it was).
    void AssignName(const vex_char *name, vex_int lineOffset);
    const vex_char *GetName() const { return Name.get(); }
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
    const vex_char *GetLineText(vex_int line, vex_int *length = nullptr) const;
    // The 0-based line of a source position, line offset included (the first line for a position
    // before it; LineOffset for a block without lines).
    vex_int SourcePosToLine(vex_int position) const;
    // The source position where the line (line offset included) starts; 0 outside the table.
    vex_int LineToSourcePos(vex_int line) const;
    // The block's name (or "anonymous@0x" and its address), then the 1-based line in parentheses.
    ttstr DescribeSourcePosition(vex_int position) const;
    // The name, followed by "(line +N)" when the line offset N is not 0.
    ttstr GetDisplayName() const;

    // --- Compile errors -----------------------------------------------------------------------------
    vex_int GetCompileErrorCount() const { return CompileErrorCount; }
    void IncrementCompileErrorCount() { CompileErrorCount++; }
    // Keeps the message and position unless an error has been counted already.
    void RecordFirstError(const vex_char *message, vex_int position);
    const ttstr &GetFirstErrorMessage() const { return FirstErrorMessage; }
    vex_int GetFirstErrorPosition() const { return FirstErrorPosition; }

    // Whether the text used @set or @if (the lexer says so); such a block is never cached.
    bool GetUsesPreprocessor() const { return UsesPreprocessor; }
    void SetUsesPreprocessor() { UsesPreprocessor = true; }

    // --- Code units -----------------------------------------------------------------------------------
    // The list of the block's units, in the order they were made; no references are held through it.
    void RegisterContext(tVEXInterCodeContext *context);
    // Removes every entry of the unit; nothing when it is absent.
    void UnregisterContext(tVEXInterCodeContext *context);
    // The unit's 0-based place in the list, -1 when absent.
    vex_int FindContextIndex(const tVEXInterCodeContext *context) const;
    vex_int GetContextCount() const { return static_cast<vex_int>(Contexts.size()); }
    const std::list<tVEXInterCodeContext *> &GetContexts() const { return Contexts; }

    // --- Console ----------------------------------------------------------------------------------------
    // One line to the console of the block's engine.
    void ConsoleOutput(const vex_char *line) const;
    // The same as an output function of the disassembler (data is the block).
    static void PrintLineCallback(const vex_char *line, void *data);

protected:
    // Reached only through Release.
    virtual ~tVEXScriptBlock();

private:
    tVEX *Owner;
    vex_int RefCount = 1;
    std::unique_ptr<vex_char[]> Script;
    std::unique_ptr<vex_char[]> Name;
    vex_int LineOffset = 0;
    std::list<tVEXInterCodeContext *> Contexts;
    std::vector<vex_int32> LineStarts;
    std::vector<vex_int32> LineLengths;
    ttstr FirstErrorMessage;
    vex_int FirstErrorPosition = 0;
    bool UsesPreprocessor = false;
    vex_int CompileErrorCount = 0;
};
