#include "VEX.h"

#include "VEXArray.h"
#include "VEXCharset.h"
#include "VEXCustomObject.h"
#include "VEXDate.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXExprNode.h"
#include "VEXExceptionClass.h"
#include "VEXFrameStack.h"
#include "VEXGlobalStringMap.h"
#include "VEXEngineSwitches.h"
#include "VEXInterCode.h"
#include "VEXLexer.h"
#include "VEXMath.h"
#include "VEXObjectTracking.h"
#include "VEXRandom.h"
#include "VEXRegExp.h"
#include "VEXScriptBlock.h"
#include "VEXScriptCache.h"
#include "VEXStackTracer.h"
#include "VEXVariant.h"
#include "VEXVariantArith.h"
#include "VEXVariantString.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The global object's member table: 2^7 slots, room for the platform's classes and constants.
constexpr vex_int GlobalObjectHashBits = 7;

// What the exceptions reach of the host: blocks, their positions, their engine's console, and the
// engine's global object.
void AddRefBlock(tVEXScriptBlock *block)
{
    block->AddRef();
}

void ReleaseBlock(tVEXScriptBlock *block)
{
    block->Release();
}

ttstr DescribeBlockPosition(tVEXScriptBlock *block, vex_int position)
{
    return block->DescribeSourcePosition(position);
}

vex_int BlockSourcePosToLine(tVEXScriptBlock *block, vex_int position)
{
    return block->SourcePosToLine(position);
}


iVEXDispatch2 *EngineGlobal(tVEX *engine)
{
    return engine ? engine->GetGlobalNoAddRef() : nullptr;
}

// Objects report what they cannot raise (a finalizer that fails during a release) on the console of
// the engine made last.
tVEX *GConsoleEngine = nullptr;

void PrintObjectReport(const ttstr &line)
{
    if (GConsoleEngine)
        GConsoleEngine->PrintToConsole(line);
}

// An error without a block is shown on the console of the engine made last.
void PrintBlockWarning(tVEXScriptBlock *block, const ttstr &line)
{
    tVEX *engine = block ? block->GetOwner() : GConsoleEngine;
    if (engine)
        engine->PrintWarningToConsole(line.c_str());
}

void InstallHostHooks()
{
    tVEXScriptHostHooks hooks = VEXGetScriptHostHooks();
    hooks.AddRefBlock = AddRefBlock;
    hooks.ReleaseBlock = ReleaseBlock;
    hooks.DescribeSourcePosition = DescribeBlockPosition;
    hooks.SourcePosToLine = BlockSourcePosToLine;
    hooks.PrintWarningToConsole = PrintBlockWarning;
    VEXFillCodeUnitHooks(hooks);
    hooks.GetGlobalNoAddRef = EngineGlobal;
    VEXSetScriptHostHooks(hooks);
}

ttstr RepeatText(const vex_char *text, vex_int count)
{
    ttstr line;
    if (!text || !*text)
        return line;
    for (vex_int i = 0; i < count; i++)
        line += text;
    return line;
}

ttstr Decimal(vex_int64 n)
{
    vex_char buf[VEX_INT64_STR_SIZE];
    return ttstr(VEX_tTVInt_to_str(n, buf));
}

// Sets a new class object (its creation reference is handed over) as a member of target: in the end
// the member holds the class object's only reference.
void RegisterClass(iVEXDispatch2 *target, const vex_char *name, iVEXDispatch2 *cls)
{
    tVEXVariant value(cls);
    cls->Release();
    // Named by the interned record, the one of a script's constant: a lookup then compares addresses.
    const ttstr interned = VEXMapGlobalStringMap(ttstr(name));
    target->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER, interned.AsVariantStringNoAddRef(), &value, target);
}

} // namespace

const ttstr &VEXGetBuildDateTime()
{
    static const ttstr text(__DATE__ " " __TIME__);
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Lifetime

// Script objects come and go by the thousand, often a whole tree of them at once: freeing one gives
// the heap's top back to the system and the next one faults it in again page by page, which costs
// more than the objects' own work. The heap keeps what it got (up to 64 MB free at its top), and
// takes blocks below 32 MB from itself; the allocator's own adaptive limits stop at the same values.
namespace {
void SetHeapPolicy()
{
#if defined(__GLIBC__)
    static const bool set = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)set;
#endif
}
} // namespace

tVEX::tVEX()
{
    SetHeapPolicy();
    InstallHostHooks();
    GConsoleEngine = this;
    VEXSetObjectConsoleSink(PrintObjectReport);
    VEXAddRefVariantArrayStack();
    VEXAddRefReservedWordTable();
    VEXAddRefGlobalStringMap();
    // Remembered: the switch may change while the engine lives, the references must stay balanced.
    HoldsTracking = NYXEngineObjectTracking;
    if (HoldsTracking) {
        VEXAddRefObjectHashMap();
        VEXAddRefStackTracer();
    }

    Cache = new tVEXScriptCache(this);

    PPValues = new tVEXPPMap;
    SetPreprocessorValue(u"version", VEXEngineVersion);

    tVEXCustomObject *global = new tVEXCustomObject(GlobalObjectHashBits);
    Global = global;
    if (VEXIsObjectTrackingOn())
        VEXSetTrackedObjectType(global, ttstr(u"the global object"));

    RegisterClass(Global, u"Array", new tVEXArrayClass);
    RegisterClass(Global, u"Dictionary", new tVEXDictionaryClass);
    // "(const)" literals are built at compile time by the classes' own makers.
    VEXSetConstantLiteralMakers({VEXCreateArrayObject, VEXCreateDictionaryObject});
    RegisterClass(Global, u"Date", VEXCreateDateClass());
    tVEXNativeClass *math = VEXCreateMathClass();
    RegisterClass(Global, u"Math", math); // the member's reference keeps math alive below
    RegisterClass(math, u"RandomGenerator", VEXCreateRandomGeneratorClass());
    RegisterClass(Global, u"Exception", VEXCreateExceptionClass());
    RegisterClass(Global, u"RegExp", VEXCreateRegExpClass());
}

tVEX::~tVEX()
{
    VEXCompactVariantArrayStack();
    VEXReleaseVariantArrayStack();
    if (Global) {
        iVEXDispatch2 *global = Global;
        Global = nullptr;
        global->Release();
    }
    delete PPValues;
    PPValues = nullptr;
    delete Cache;
    Cache = nullptr;
    VEXReleaseReservedWordTable();
    VEXReleaseGlobalStringMap();
    if (HoldsTracking) {
        VEXReleaseStackTracer();
        VEXReleaseObjectHashMap();
    }
    if (GConsoleEngine == this) {
        GConsoleEngine = nullptr;
        if (VEXGetObjectConsoleSink() == PrintObjectReport)
            VEXSetObjectConsoleSink(nullptr);
        VEXReleaseCustomObjectDefaultNames();
    }
}

void tVEX::Release()
{
    if (RefCount <= 1)
        delete this;
    else
        RefCount--;
}

void tVEX::Shutdown()
{
    VEXCompactVariantArrayStack();
    if (Global) {
        static_cast<tVEXCustomObject *>(Global)->RemoveAllMembers();
        iVEXDispatch2 *global = Global;
        Global = nullptr;
        global->Release();
    }
    // Cached blocks hold references on this engine: they go here, while the engine is still held.
    tVEXScriptCache *cache = Cache;
    Cache = nullptr;
    delete cache;
    // The finalizers that emptying the global object ran left what they read in the registers of the
    // frame stack, which outlives the engine while anything holds it: a script object held there keeps
    // its class, and so its block and this engine, for ever.
    VEXCompactVariantArrayStack();
}

// ---------------------------------------------------------------------------------------------------
// Global object and blocks

iVEXDispatch2 *tVEX::GetGlobal()
{
    if (Global)
        Global->AddRef();
    return Global;
}

void tVEX::AddScriptBlock(tVEXScriptBlock *block)
{
    ScriptBlocks.push_back(block);
}

void tVEX::RemoveScriptBlock(tVEXScriptBlock *block)
{
    auto i = std::find(ScriptBlocks.begin(), ScriptBlocks.end(), block);
    if (i != ScriptBlocks.end())
        ScriptBlocks.erase(i);
}

// ---------------------------------------------------------------------------------------------------
// Console

void tVEX::PrintToConsole(const vex_char *line) const
{
    if (ConsoleOutput)
        ConsoleOutput->PrintLine(line ? line : u"");
}

void tVEX::PrintRuleToConsole(const vex_char *text, vex_int count) const
{
    PrintToConsole(RepeatText(text, count));
}

void tVEX::PrintCenteredToConsole(const vex_char *text, vex_int width) const
{
    if (!text)
        return;
    const vex_int64 length = static_cast<vex_int64>(std::char_traits<vex_char>::length(text));
    const vex_int64 n = (static_cast<vex_int64>(width) - length) / 2;
    if (n <= 0) {
        PrintToConsole(text);
        return;
    }
    PrintToConsole(RepeatText(u" ", static_cast<vex_int>(n)) + text);
}

namespace {

// "(no-named script block)" or the block's display name, then " 0x" and its address.
ttstr BlockNameLine(tVEXScriptBlock *block)
{
    ttstr line = block->GetName() ? block->GetDisplayName() : ttstr(u"(no-named script block)");
    vex_char address[VEX_NUMBER_TEXT_MAX];
    VEXPointerToText(block, address);
    line += u" ";
    line += address;
    return line;
}

} // namespace

void tVEX::PrintContextDump(vex_int width) const
{
    PrintRuleToConsole(u"#", width);
    PrintCenteredToConsole(u"VEX Context Dump", width);
    PrintRuleToConsole(u"#", width);
    PrintToConsole(ttstr(u"VEX version ") + Decimal(VEXEngineVersionMajor) + u"." + Decimal(VEXEngineVersionMinor) +
                   u"." + Decimal(VEXEngineVersionRelease) + u" (" + VEXGetBuildDateTime() + u")");
    PrintToConsole(u"");

    if (ScriptBlocks.empty()) {
        PrintToConsole(u"");
        PrintToConsole(u"There are no script blocks in the system.");
        return;
    }

    PrintToConsole(ttstr(u"Total ") + Decimal(static_cast<vex_int64>(ScriptBlocks.size())) + u" script block(s)");
    PrintToConsole(u"");

    vex_int64 totalContexts = 0, totalWords = 0, totalConstants = 0;
    for (tVEXScriptBlock *block : ScriptBlocks) {
        const vex_int64 contexts = block->GetContextCount();
        const vex_int64 words = block->SumCodeWords();
        const vex_int64 constants = block->SumConstantCount();
        totalContexts += contexts;
        totalWords += words;
        totalConstants += constants;
        PrintToConsole(BlockNameLine(block));
        PrintToConsole(ttstr(u"\tCount of contexts      : ") + Decimal(contexts));
        PrintToConsole(ttstr(u"\tVM code area size      : ") + Decimal(words) + u" words");
        PrintToConsole(ttstr(u"\tVM constant data count : ") + Decimal(constants));
        PrintToConsole(u"");
    }
    PrintToConsole(ttstr(u"Total count of contexts      : ") + Decimal(totalContexts));
    PrintToConsole(ttstr(u"Total VM code area size      : ") + Decimal(totalWords) + u" words");
    PrintToConsole(ttstr(u"Total VM constant data count : ") + Decimal(totalConstants));
    PrintToConsole(u"");

    for (tVEXScriptBlock *block : ScriptBlocks) {
        PrintRuleToConsole(u"-", width);
        PrintCenteredToConsole(BlockNameLine(block).c_str(), width);
        PrintRuleToConsole(u"-", width);
        block->PrintDisassembly();
        PrintToConsole(u"");
        PrintToConsole(u"");
    }
}

// ---------------------------------------------------------------------------------------------------
// Running scripts

void tVEX::ExecuteScript(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context, const ttstr *name,
                         vex_int lineOffset)
{
    VEXMaskFPUExceptions();
    if (Cache)
        Cache->ExecuteScript(text, result, context, name, lineOffset);
}

void tVEX::EvaluateExpression(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context, const ttstr *name,
                              vex_int lineOffset)
{
    VEXMaskFPUExceptions();
    if (Cache)
        Cache->EvaluateExpression(text, result, context, name, lineOffset);
}

// ---------------------------------------------------------------------------------------------------
// Conditional-compilation values

void tVEX::SetPreprocessorValue(const ttstr &name, vex_int value)
{
    PPValues->Add(name, value);
}

vex_int tVEX::GetPreprocessorValue(const ttstr &name)
{
    const tVEXPPMap::element *e = PPValues->Find(name);
    return e ? e->GetValue() : 0;
}

void tVEX::SetPreprocessorValue(const vex_char *name, vex_int value)
{
    SetPreprocessorValue(ttstr(name), value);
}

vex_int tVEX::GetPreprocessorValue(const vex_char *name)
{
    return GetPreprocessorValue(ttstr(name));
}

// ---------------------------------------------------------------------------------------------------

void VEXCompactMemory()
{
    VEXCompactVariantArrayStack();
    VEXCompactStringHeap();
}
