// The script engine object: what the rest of the system sees of the script engine.
//
// One engine owns the global object (the namespace every script and native class lives in), the
// compiled-script cache, the table of conditional-compilation values and the list of live script
// blocks, and it prints everything it has to say through one console sink. Every script block holds a
// reference on its engine, so an engine outlives the last block compiled for it.
//
// The engine forms a cycle with what scripts leave behind (functions stored in the global object keep
// their blocks, which keep the engine; cached blocks keep the engine too): Shutdown breaks it and must
// come before the owner's last Release.
#pragma once

#include "VEXHash.h"
#include "VEXPPExprParser.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <vector>

class iVEXDispatch2;
class tVEXBinaryStream;
class tVEXScriptBlock;
class tVEXScriptCache;
class tVEXVariant;

// The engine version 2.4.28: major in bits 24-31, minor in bits 16-23, release in bits 0-15.
constexpr vex_int VEXEngineVersion = 0x0204001C;
constexpr vex_int VEXEngineVersionMajor = (VEXEngineVersion >> 24) & 0xFF;
constexpr vex_int VEXEngineVersionMinor = (VEXEngineVersion >> 16) & 0xFF;
constexpr vex_int VEXEngineVersionRelease = VEXEngineVersion & 0xFFFF;

// The date and time this engine was built ("Mmm dd yyyy hh:mm:ss"), as the context dump shows it.
const ttstr &VEXGetBuildDateTime();

// The engine's console sink. The platform implements it; the order of the two operations is part of
// the interface offered to plug-ins.
class iVEXConsoleOutput
{
public:
    // Never called by the engine; the platform's sinks treat it like PrintLine.
    virtual void PrintLineOther(const vex_char *line) = 0;
    // One line, without a line terminator. Every line the engine prints goes through here.
    virtual void PrintLine(const vex_char *line) = 0;

protected:
    ~iVEXConsoleOutput() = default;
};

// The conditional-compilation value table: name -> 32-bit integer.
using tVEXPPMap = tVEXHashTable<tVEXString, vex_int, tVEXHashFunc<tVEXString>, 64>;

class tVEX : public iVEXPreprocessorValues
{
public:
    tVEX();
    tVEX(const tVEX &) = delete;
    tVEX &operator=(const tVEX &) = delete;

    // --- Lifetime ---------------------------------------------------------------------------------
    void AddRef() { RefCount++; }
    // Drops a reference; the last one destroys the engine.
    void Release();
    vex_int GetRefCount() const { return RefCount; }
    // Empties the global world before the owner's last Release: removes every member of the global
    // object, drops the global object and the cache (each cached block loses the cache's reference).
    // Afterwards the runners do nothing. Blocks still alive keep the engine object until they go.
    void Shutdown();

    // --- Global object and blocks -------------------------------------------------------------------
    // The global object with a new reference; null after Shutdown.
    iVEXDispatch2 *GetGlobal();
    iVEXDispatch2 *GetGlobalNoAddRef() const { return Global; }
    // Where the engine keeps the global object (null in it after Shutdown), for the engine's blocks.
    iVEXDispatch2 *const *GetGlobalPlace() const { return &Global; }
    // Called only by the script block's constructors and destructor.
    void AddScriptBlock(tVEXScriptBlock *block);
    void RemoveScriptBlock(tVEXScriptBlock *block);
    // The live blocks, in the order in which they were made.
    const std::vector<tVEXScriptBlock *> &GetScriptBlocks() const { return ScriptBlocks; }
    // The compiled-script cache; null after Shutdown.
    tVEXScriptCache *GetCache() const { return Cache; }

    // --- Console ----------------------------------------------------------------------------------
    // Replaces the sink (null: lines are dropped). The sink is not owned.
    void SetConsoleOutput(iVEXConsoleOutput *output) { ConsoleOutput = output; }
    iVEXConsoleOutput *GetConsoleOutput() const { return ConsoleOutput; }
    void PrintToConsole(const vex_char *line) const;
    void PrintToConsole(const ttstr &line) const { PrintToConsole(line.c_str()); }
    void PrintWarningToConsole(const vex_char *line) const { PrintToConsole(line); }
    // One line made of text repeated count times.
    void PrintRuleToConsole(const vex_char *text, vex_int count) const;
    // The text preceded by (width - length) / 2 blanks when that is positive; nothing for a null text.
    void PrintCenteredToConsole(const vex_char *text, vex_int width) const;
    // The list of live blocks with their sizes and their disassembly.
    void PrintContextDump(vex_int width) const;

    // --- Running scripts ----------------------------------------------------------------------------
    // Every floating-point exception is masked before script code computes. After Shutdown the
    // runners do nothing. Errors pass through unchanged.
    //
    // Runs the text as a statement list in a new block. result (may be null) receives the value of the
    // top-level code; context (may be null: the global object) is its this object; name (may be null)
    // names the block and lineOffset is added to its line numbers.
    void ExecuteScript(const ttstr &text, tVEXVariant *result = nullptr, iVEXDispatch2 *context = nullptr,
                       const ttstr *name = nullptr, vex_int lineOffset = 0);
    // Evaluates the text as one expression; unnamed expressions go through the compiled-script cache.
    void EvaluateExpression(const ttstr &text, tVEXVariant *result = nullptr, iVEXDispatch2 *context = nullptr,
                            const ttstr *name = nullptr, vex_int lineOffset = 0);

    // --- Byte code and binary data -----------------------------------------------------------------
    // Runs a byte-code image held in memory as a new block named name (may be null).
    void ExecuteByteCode(const vex_uint8 *data, vex_size size, tVEXVariant *result = nullptr,
                         iVEXDispatch2 *context = nullptr, const vex_char *name = nullptr);
    // Runs a byte-code image, or reads a binary structured value into result (which must then be
    // given), from the stream's position on, chosen by the first 8 bytes there. False when the stream
    // holds neither (it is then 8 bytes further on, unless it was too short to hold a signature).
    bool LoadFromStream(tVEXBinaryStream *stream, tVEXVariant *result = nullptr, iVEXDispatch2 *context = nullptr,
                        const vex_char *name = nullptr);
    // Compiles the text in a new block named name (may be null) without running it and writes its
    // byte-code image to output.
    void CompileToByteCode(const vex_char *text, tVEXBinaryStream *output, bool isResultNeeded = false,
                           bool outputDebug = false, bool isExpression = false, const vex_char *name = nullptr,
                           vex_int lineOffset = 0);

    // --- Conditional-compilation values -------------------------------------------------------------
    // Adds or replaces the value (exact, case-sensitive names); the entry becomes the newest.
    void SetPreprocessorValue(const vex_char *name, vex_int value);
    // The value, 0 for a name never set.
    vex_int GetPreprocessorValue(const vex_char *name);
    void SetPreprocessorValue(const ttstr &name, vex_int value) override;
    vex_int GetPreprocessorValue(const ttstr &name) override;
    const tVEXPPMap &GetPreprocessorTable() const { return *PPValues; }

protected:
    // Reached only through Release.
    virtual ~tVEX();

private:
    vex_int RefCount = 1;
    tVEXPPMap *PPValues = nullptr;
    std::vector<tVEXScriptBlock *> ScriptBlocks;
    iVEXConsoleOutput *ConsoleOutput = nullptr;
    iVEXDispatch2 *Global = nullptr;
    tVEXScriptCache *Cache = nullptr;
    bool HoldsTracking = false; // the tracking registry and the stack tracer
};

// A member that scripts reach on a string or an octet, which are values, not objects.
struct tVEXValueMember
{
    const vex_char *Type; // the value's type name, as typeof gives it: "String", "Octet"
    const vex_char *Name; // "length", "substring", ...
    bool Method;          // called; otherwise read only
};
// Every such member but the indexes (s[0]), from the tables the virtual machine answers them by.
std::vector<tVEXValueMember> VEXListValueMembers();

// Lets the process-wide stores give back memory they no longer use (the frame stack, the string heap).
void VEXCompactMemory();
