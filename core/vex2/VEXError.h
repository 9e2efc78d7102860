// The engine's exceptions and the functions that raise them.
//
// Every failure of the engine is raised as one of these classes (thrown by value, caught by
// reference): plain engine errors, value-layer errors, errors tied to a place in a script (which
// collect a trace of the functions they leave), values thrown by scripts, compile errors, and a
// silent exception that unwinds script execution without any report. The engine's own texts are the
// current texts of its named messages (VEXMessage.h).
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

class iVEXDispatch2;
class tVEX;
class tVEXScriptBlock;
class tVEXInterCodeContext;
class tVEXVariant;

// The text "No-named exception" that a bare eVEX reports; made at start-up with the message table.
const ttstr &VEXGetNoNamedExceptionText();

class eVEX
{
public:
    eVEX() = default;
    eVEX(const eVEX &) = default;
    eVEX &operator=(const eVEX &) = default;
    virtual ~eVEX();
    // "No-named exception"; every descendant but eVEXSilent answers its own message.
    virtual const ttstr &GetMessage() const;
};

class eVEXError : public eVEX
{
public:
    explicit eVEXError(const ttstr &message) : Message(message) {}
    const ttstr &GetMessage() const override { return Message; }

private:
    ttstr Message;
};

// Errors of the value layer: conversions, division by zero, string heap, bad format strings.
class eVEXVariantError : public eVEXError
{
public:
    using eVEXError::eVEXError;
};

// An error at a place in a script: the block (held with a reference), the character position in the
// block's text, and the trace of the functions it passed through on its way out.
class eVEXScriptError : public eVEXError
{
public:
    // One counted reference to a script block; the block may be null.
    class tScriptBlockHolder
    {
    public:
        explicit tScriptBlockHolder(tVEXScriptBlock *block);
        tScriptBlockHolder(const tScriptBlockHolder &other);
        tScriptBlockHolder &operator=(const tScriptBlockHolder &other);
        ~tScriptBlockHolder();
        tVEXScriptBlock *Get() const { return Block; }

    private:
        tVEXScriptBlock *Block;
    };

    eVEXScriptError(const ttstr &message, tVEXScriptBlock *block, vex_int position)
        : eVEXError(message), Block(block), Position(position)
    {
    }

    tVEXScriptBlock *GetBlockNoAddRef() const { return Block.Get(); }
    vex_int GetPosition() const { return Position; }
    // The block's line of the position (0 without a block).
    vex_int GetSourceLine() const;
    const ttstr &GetTrace() const { return Trace; }

    // Extend the trace by the description of a code position or by a text (" <-- " between entries).
    // Once the trace holds 1500 characters nothing is added and the answer is false.
    bool AppendTrace(tVEXInterCodeContext *context, vex_int codepos);
    bool AppendTrace(const ttstr &text);

private:
    tScriptBlockHolder Block;
    vex_int Position;
    ttstr Trace;
};

// Raised by the script's own "throw": carries the thrown value. The value is kept out of line so
// that this header does not need the variant's (which raises these exceptions itself).
class eVEXScriptException : public eVEXScriptError
{
public:
    eVEXScriptException(const ttstr &message, tVEXScriptBlock *block, vex_int position, const tVEXVariant &value);
    eVEXScriptException(const eVEXScriptException &other);
    eVEXScriptException &operator=(const eVEXScriptException &other);
    ~eVEXScriptException() override;
    const tVEXVariant &GetValue() const { return *Value; }
    tVEXVariant &GetValue() { return *Value; }

private:
    tVEXVariant *Value;
};

// An error found while compiling (lexer, pre-processor, parser).
class eVEXCompileError : public eVEXScriptError
{
public:
    using eVEXScriptError::eVEXScriptError;
};

// Unwinds script execution without any report; not an eVEX, and carries nothing.
class eVEXSilent
{
};

// The engine host's stand-ins, until it installs its own.
namespace VEXNoHost {
inline void Block(tVEXScriptBlock *) {}
inline ttstr BlockText(tVEXScriptBlock *, vex_int) { return ttstr(); }
inline vex_int Line(tVEXScriptBlock *, vex_int) { return 0; }
inline void Warning(tVEXScriptBlock *, const ttstr &) {}
inline tVEXScriptBlock *ContextBlock(tVEXInterCodeContext *) { return nullptr; }
inline vex_int SourcePos(tVEXInterCodeContext *, vex_int) { return 0; }
inline ttstr ContextText(tVEXInterCodeContext *, vex_int) { return ttstr(); }
inline iVEXDispatch2 *Global(tVEX *) { return nullptr; }
} // namespace VEXNoHost

// What the exceptions need of the engine host (script blocks, code units, the engine's console).
// The host installs these when it exists; until then, and for every member it leaves as it is, blocks
// are not counted, descriptions are empty, positions and lines are 0, the debug echo goes nowhere and
// there is no global object. No member is null.
struct tVEXScriptHostHooks
{
    void (*AddRefBlock)(tVEXScriptBlock *block) = VEXNoHost::Block;
    void (*ReleaseBlock)(tVEXScriptBlock *block) = VEXNoHost::Block;
    // The block's name followed by the line of the position in parentheses.
    ttstr (*DescribeSourcePosition)(tVEXScriptBlock *block, vex_int position) = VEXNoHost::BlockText;
    vex_int (*SourcePosToLine)(tVEXScriptBlock *block, vex_int position) = VEXNoHost::Line;
    // One line on the console of the engine that owns the block.
    void (*PrintWarningToConsole)(tVEXScriptBlock *block, const ttstr &line) = VEXNoHost::Warning;
    tVEXScriptBlock *(*GetContextBlock)(tVEXInterCodeContext *context) = VEXNoHost::ContextBlock;
    vex_int (*CodePosToSourcePos)(tVEXInterCodeContext *context, vex_int codepos) = VEXNoHost::SourcePos;
    // The block's description of the position, then "[" kind and name of the unit "]".
    ttstr (*DescribeContextPosition)(tVEXInterCodeContext *context, vex_int codepos) = VEXNoHost::ContextText;
    // The engine's global object, without a reference.
    iVEXDispatch2 *(*GetGlobalNoAddRef)(tVEX *engine) = VEXNoHost::Global;
};
void VEXSetScriptHostHooks(const tVEXScriptHostHooks &hooks);
const tVEXScriptHostHooks &VEXGetScriptHostHooks();

[[noreturn]] void VEXThrowError(const ttstr &message);
[[noreturn]] void VEXThrowError(const vex_char *message);
[[noreturn]] void VEXThrowVariantError(const ttstr &message);
[[noreturn]] void VEXThrowVariantError(const vex_char *message);

// In debug mode these first echo "message at position" on the engine's console.
[[noreturn]] void VEXThrowScriptError(const ttstr &message, tVEXScriptBlock *block, vex_int position);
[[noreturn]] void VEXThrowScriptError(const vex_char *message, tVEXScriptBlock *block, vex_int position);
[[noreturn]] void VEXThrowScriptError(const ttstr &message, tVEXInterCodeContext *context, vex_int codepos);
[[noreturn]] void VEXThrowScriptError(const vex_char *message, tVEXInterCodeContext *context, vex_int codepos);
[[noreturn]] void VEXThrowScriptException(const ttstr &message, tVEXInterCodeContext *context, vex_int codepos,
                                          const tVEXVariant &value);
[[noreturn]] void VEXThrowCompileError(const vex_char *message, tVEXScriptBlock *block, vex_int position);

// Makes a script Exception object for a catch block or a script handler: an instance of the global
// class "Exception" made with the message, with its member "trace" set when a trace is given. Nothing
// happens for a null result; a missing or unusable class raises VEXExceptionNotFound.
void VEXMakeExceptionObject(tVEX *engine, tVEXVariant *result, tVEXVariant *message, tVEXVariant *trace);

// Turns a negative status of an object operation into an eVEXError; returns for 0 or more.
// `membername` (or null) fills the member-not-found message.
void VEXThrowFromErrorCode(vex_int32 status, const vex_char *membername = nullptr);

// Errors of the string layer (all eVEXVariantError).
[[noreturn]] void VEXThrowStringAllocError();
[[noreturn]] void VEXThrowStringDeallocError();
[[noreturn]] void VEXThrowNarrowToWideConversionError();
// A byte stream ended before the data it announced.
[[noreturn]] void VEXThrowReadError();
