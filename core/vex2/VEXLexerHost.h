// What the lexer needs of the script block it compiles for. The script block implements this
// interface; tests use a small stand-in.
#pragma once

#include "VEXPPExprParser.h"
#include "VEXString.h"
#include "VEXTypes.h"

class tVEXScriptBlock;

// The script block that owns a lexer.
class iVEXLexerBlock
{
public:
    // The conditional-compilation values of the block's engine.
    virtual iVEXPreprocessorValues *GetPreprocessorValues() = 0;
    // Marks the block as using @set or @if: such a block is never kept by the compiled-script cache.
    virtual void SetUsesPreprocessor() = 0;
    // Reports a compile error at a source position: the block counts it, keeps the first one and
    // prints it on the engine's console. Compilation goes on.
    virtual void ReportCompileError(const vex_char *message, vex_int position) = 0;
    // The block as the script errors name it (may be null where there is no such block).
    virtual tVEXScriptBlock *GetScriptBlock() = 0;

protected:
    ~iVEXLexerBlock() = default;
};
