/*
 * Holds the process's script engine and is the way through which the platform runs scripts,
 * expressions, byte code and storages on it. NYXInitScriptEngine creates the engine, or
 * NYXLendScriptEngine borrows one; until then the run functions raise an internal error. The short
 * overloads fill in defaults and end in the one that takes a name, a line offset and a context.
 * Engine, Started, ShutDown and Lent describe the engine's life together and have to be changed
 * together. NYXRunStartupScript starts the game's own script on top of this.
 */
#include "NYXScriptManager.h"

#include "NYXApplication.h"
#include "NYXBaseVisualHooks.h"
#include "NYXController.h"
#include "NYXDebugClass.h"
#include "NYXSystemClass.h"
#include "NYXSystemControl.h"

#include "NYXEventHooks.h"
#include "NYXLog.h"
#include "NYXMemoryStream.h"
#include "NYXMessages.h"
#include "NYXObjectLogTransfer.h"
#include "NYXOptions.h"
#include "NYXScriptErrors.h"
#include "NYXScriptStreamHooks.h"
#include "NYXStartupConstants.h"
#include "NYXStorageErrors.h"
#include "NYXStorages.h"
#include "NYXTextStream.h"
#include "VEXEngineSwitches.h"
#include "VEXMessage.h"

#include <memory>

const ttstr NYXStartupScriptName(u"startup.vex");

namespace {

// Null before the start and after the shutdown; the functions below test this pointer to learn
// whether there is an engine.
tVEX *Engine = nullptr;
bool Started = false;
bool ShutDown = false;
bool Lent = false; // Engine belongs to a command-line host
void NoClasses(iVEXDispatch2 *) {}
using tClassRegistrar = void (*)(iVEXDispatch2 *global);
// Initialised at compile time, so a registrar set by another source file's static initialiser is
// not overwritten later. NoClasses stands in for null, which spares a test at the call.
constinit tClassRegistrar ClassRegistrar = NoClasses;

// A macro and not a function, so that __LINE__ gives the line of the function that needed the
// engine.
#define NYX_REQUIRE_ENGINE()                                                                                      \
    do                                                                                                          \
    {                                                                                                           \
        if (!Engine)                                                                                            \
            NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/base/ScriptMgnIntf"), vex_int(__LINE__));   \
    } while (0)

// False when the option is absent; otherwise the value must match exactly, including case.
bool OptionIs(const vex_char *name, const vex_char *wanted)
{
    tVEXVariant value;
    return NYXGetCommandLine(name, &value) && ttstr(value) == ttstr(wanted);
}

void ShutEngineDown()
{
    if (ShutDown || !Engine)
        return;
    ShutDown = true;
    tVEX *engine = Engine;
    // Cleared before the shutdown, so that anything running during Shutdown already finds no
    // engine through NYXGetScriptEngine.
    Engine = nullptr;
    // A lent engine is merely forgotten: shutting it down and releasing it is left to its host.
    if (Lent)
    {
        Lent = false;
        return;
    }
    engine->Shutdown();
    engine->Release();
}

// Sets the console off for its lifetime and puts the saved one back however the scope is left.
class tConsoleMute
{
public:
    // Keeps the engine pointer itself, so that the destructor restores the console of the engine
    // it muted even if Engine has changed meanwhile. Nesting works too: an inner mute saves null
    // and puts null back, and the outer one restores the real console.
    explicit tConsoleMute(tVEX *engine) : EngineObject(engine), Saved(engine->GetConsoleOutput())
    {
        engine->SetConsoleOutput(nullptr);
    }
    ~tConsoleMute() { EngineObject->SetConsoleOutput(Saved); }

private:
    tVEX *EngineObject;
    iVEXConsoleOutput *Saved;
};

// The engine takes a pointer to the name, null for none. The result points at the argument, so it
// must not outlive it.
const ttstr *NameOrNull(const ttstr &name)
{
    return name.IsEmpty() ? nullptr : &name;
}

} // namespace

// Takes effect at the next engine start, so it has to be called before NYXInitScriptEngine; null
// removes the registrar.
void NYXSetScriptClassRegistrar(void (*registrar)(iVEXDispatch2 *global))
{
    ClassRegistrar = registrar ? registrar : NoClasses;
}

void NYXInitScriptEngine()
{
    if (Started && !ShutDown)
        return; // the running engine stays
    Started = true;
    ShutDown = false;

    // The switches are set before the engine is constructed. They are turned on here and not off
    // again, so they stay on over a restart.
    if (OptionIs(u"-evalcontext", u"global"))
        NYXEngineEvalOnGlobal = NYXEngineWarnNonGlobalEval = true;
    if (OptionIs(u"-unaryaster", u"compat"))
        NYXEngineUnaryAsteriskCompat = true;
    if (OptionIs(u"-debug", u"yes"))
    {
        NYXEngineObjectTracking = true;
        NYXAddImportantLog(ttstr(NYXWarnDebugOptionEnabled));
        NYXEngineDebugMode = true;
    }

    Engine = new tVEX();
    // The constants exist before any platform class, so that class scripts can use them.
    NYXDefineStartupConstants(Engine);
    Engine->SetConsoleOutput(NYXGetConsoleOutputGateway());
    ClassRegistrar(Engine->GetGlobalNoAddRef());
    static const bool compactHookAdded = (NYXAddCompactEventHook(&NYXGetScriptEngineCompactCallback()), true);
    (void)compactHookAdded; // once per process: the callback outlives every engine
}

void NYXUninitScriptEngine()
{
    ShutEngineDown();
}

// Clearing both flags makes NYXInitScriptEngine build a new engine. After a lent engine, the new
// one is owned here.
void NYXRestartScriptEngine()
{
    ShutEngineDown();
    Started = ShutDown = false;
    NYXInitScriptEngine();
}

// Takes no reference, so the host must keep the engine alive while it is lent. Null withdraws it:
// Started becomes false, and a later NYXInitScriptEngine creates an engine of its own.
void NYXLendScriptEngine(tVEX *engine)
{
    Engine = engine;
    Lent = Started = engine != nullptr;
    ShutDown = false;
}

tVEX *NYXGetScriptEngine()
{
    return Engine;
}

// Unlike the NoAddRef form, this gives the caller a reference to release.
iVEXDispatch2 *NYXGetScriptDispatch()
{
    return Engine ? Engine->GetGlobal() : nullptr;
}

void NYXExecuteScript(const ttstr &content, tVEXVariant *result)
{
    NYXExecuteScript(content, ttstr(), 0, nullptr, result);
}

void NYXExecuteScript(const ttstr &content, const ttstr &name, vex_int lineofs, tVEXVariant *result)
{
    NYXExecuteScript(content, name, lineofs, nullptr, result);
}

void NYXExecuteScript(const ttstr &content, iVEXDispatch2 *context, tVEXVariant *result)
{
    NYXExecuteScript(content, ttstr(), 0, context, result);
}

void NYXExecuteScript(const ttstr &content, const ttstr &name, vex_int lineofs, iVEXDispatch2 *context,
                      tVEXVariant *result)
{
    NYX_REQUIRE_ENGINE();
    Engine->ExecuteScript(content, result, context, NameOrNull(name), lineofs);
}

void NYXExecuteExpression(const ttstr &content, tVEXVariant *result)
{
    NYXExecuteExpression(content, ttstr(), 0, nullptr, result);
}

void NYXExecuteExpression(const ttstr &content, const ttstr &name, vex_int lineofs, tVEXVariant *result)
{
    NYXExecuteExpression(content, name, lineofs, nullptr, result);
}

void NYXExecuteExpression(const ttstr &content, iVEXDispatch2 *context, tVEXVariant *result)
{
    NYXExecuteExpression(content, ttstr(), 0, context, result);
}

void NYXExecuteExpression(const ttstr &content, const ttstr &name, vex_int lineofs, iVEXDispatch2 *context,
                          tVEXVariant *result)
{
    NYX_REQUIRE_ENGINE();
    // Expressions run without console output, and the console comes back even when the evaluation
    // throws. NYXExecuteStorage does not mute, not even for expressions.
    tConsoleMute mute(Engine);
    Engine->EvaluateExpression(content, result, context, NameOrNull(name), lineofs);
}

void NYXExecuteBytecode(const vex_uint8 *buf, size_t size, iVEXDispatch2 *context, tVEXVariant *result,
                        const vex_char *name)
{
    NYX_REQUIRE_ENGINE();
    Engine->ExecuteByteCode(buf, size, result, context, name);
}

void NYXExecuteStorage(const ttstr &name, tVEXVariant *result, bool isexpression, const vex_char *modestr)
{
    NYXExecuteStorage(name, nullptr, result, isexpression, modestr);
}

// Tries the storage as byte code first and falls back to reading it as text. The isexpression
// choice matters for text alone. A name that cannot be placed raises an error before anything
// runs.
void NYXExecuteStorage(const ttstr &name, iVEXDispatch2 *context, tVEXVariant *result, bool isexpression,
                       const vex_char *modestr)
{
    NYX_REQUIRE_ENGINE();
    ttstr placed = NYXGetPlacedPathOrThrow(name);
    // Messages and traces show "startup.vex", not the whole path.
    ttstr shortname = NYXExtractStorageName(placed);
    ttstr mode(modestr ? modestr : u"");
    {
        // True from LoadFromStream means that the storage has been dealt with, result included.
        // The inner scope closes this stream before the same storage is opened again as text.
        std::unique_ptr<tVEXBinaryStream> stream(NYXOpenScriptReadStream(placed, mode));
        if (stream && Engine->LoadFromStream(stream.get(), result, context, shortname.c_str()))
            return;
    }
    ttstr text = NYXReadWholeText(placed, mode);
    if (isexpression)
        Engine->EvaluateExpression(text, result, context, &shortname, 0);
    else
        Engine->ExecuteScript(text, result, context, &shortname, 0);
}

void NYXCompileStorage(const ttstr &source, bool isresultneeded, bool outputdebug, const ttstr &destination,
                       bool isexpression)
{
    NYX_REQUIRE_ENGINE();
    ttstr text = NYXReadWholeText(NYXGetPlacedPathOrThrow(source), ttstr());
    // The image is made in memory first, so that a compile error leaves the destination untouched.
    tNYXMemoryStream image;
    Engine->CompileToByteCode(text.c_str(), &image, isresultneeded, outputdebug, isexpression, source.c_str(), 0);
    std::unique_ptr<tVEXBinaryStream> out(NYXOpenStorageStream(destination, NYX_BS_WRITE));
    vex_uint64 size = image.GetSize();
    const vex_uint8 *bytes = static_cast<const vex_uint8 *>(image.GetInternalBuffer());
    for (vex_uint64 done = 0; done < size;)
    {
        // Write takes a 32-bit count, so the image goes out in pieces of at most 1 GiB: 2.5 GiB
        // are written as 1, 1 and 0.5.
        vex_uint part = static_cast<vex_uint>(std::min<vex_uint64>(size - done, 0x40000000));
        // A short write counts as a failure and is reported with the destination's normalised
        // name.
        if (out->Write(bytes + done, part) != part)
            NYXStorageThrowWriteError(VEXWriteError.GetMessage(), NYXNormalizeStorageName(destination));
        done += part;
    }
    NYXFinishStorageStream(out.get());
}

ttstr NYXGetMessageMapText()
{
    ttstr text(u"{\r\n\tvar r = System.assignMessage;\r\n");
    text += VEXCreateMessageMapTemplate();
    text += u"}";
    return text;
}

void NYXCreateMessageMapFile(const ttstr &storage)
{
    ttstr text = NYXGetMessageMapText();
    iVEXTextWriteStream *stream = NYXCreateTextStreamForWrite(storage, ttstr());
    try
    {
        stream->Write(text);
    }
    catch (...)
    {
        // The raw stream pointer has to be ended on both paths. The normal Destruct stands outside
        // the try block, so an exception from it does not lead to a second one.
        stream->Destruct();
        throw;
    }
    stream->Destruct();
}

// Sends the console output to the dump file while the context is printed. On both ways out the
// console is switched back before the file is closed, so that no output goes to a closed file. It
// returns to the standard gateway, not to whatever was set before.
void NYXDumpScriptEngine()
{
    if (!Engine)
        return;
    NYXOpenDumpFile();
    Engine->SetConsoleOutput(NYXGetDumpOutputGateway());
    try
    {
        Engine->PrintContextDump(80);
    }
    catch (...)
    {
        Engine->SetConsoleOutput(NYXGetConsoleOutputGateway());
        NYXCloseDumpFile();
        throw;
    }
    Engine->SetConsoleOutput(NYXGetConsoleOutputGateway());
    NYXCloseDumpFile();
}

// Also answers the periodic level 5, at which the scenario cache still keeps its entries.
void tNYXVEXGCCallback::OnCompact(vex_int level)
{
    if (Engine && level >= 5)
        VEXCompactMemory();
}

tNYXVEXGCCallback &NYXGetScriptEngineCompactCallback()
{
    static tNYXVEXGCCallback callback;
    return callback;
}

void NYXExecuteStartupScript()
{
    NYXRunStartupScript();
}

// An exception from the script is handled inside the catching call, so the window check below runs
// after a failed start too; the "ended" line is then missing from the log. The program ends only
// if the exit option is on, no window exists, and the controller exists but is hidden.
void NYXRunStartupScript()
{
    NYXKeepObjectHashMapForExit();
    NYXCatchAndShowScriptException(u"startup", [] {
        NYXAddLog(ttstr(u"(info) Loading startup script : ") + NYXStartupScriptName);
        NYXExecuteStorage(NYXStartupScriptName, nullptr, false, nullptr);
        NYXAddLog(ttstr(u"(info) Startup script ended."));
    });
    // A game that opened no window ends here, unless the controller is up for the developer (a program
    // without the controller form goes on).
    if (NYXExitOnNoWindowStartup && NYXBaseVisualHooks.GetWindowCount() == 0 && NYXControllerExists() &&
        !NYXGetController().GetVisible())
        NYXTerminateApplication();
}
