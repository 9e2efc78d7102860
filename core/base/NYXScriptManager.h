// The script manager: owns the process's one script engine (start, shutdown, restart) and is the
// platform's door to it: running script text, expressions, byte code and script storages, compiling
// storages to byte code, the startup script, the message-map file and the engine dump. Main thread only.
#pragma once

#include "NYXEventHooks.h"
#include "VEX.h"
#include "VEXInterface.h"
#include "VEXString.h"
#include "VEXVariant.h"

// "startup.vex": the script the project starts with.
extern const ttstr NYXStartupScriptName;

// Registers the platform's classes on a new engine's global object: the composition sets it
// (core/app/NYXComposition.cpp); without it the engine starts with the script engine's own classes only.
void NYXSetScriptClassRegistrar(void (*registrar)(iVEXDispatch2 *global));
// Starts the engine (only the first call acts, until a shutdown or restart).
void NYXInitScriptEngine();
// Shuts the engine down and drops it; nothing without an engine.
void NYXUninitScriptEngine();
// Shuts the running engine down and starts a new one.
void NYXRestartScriptEngine();
// For the command-line programs (vexrun): the engine of their host stands in for the process's engine,
// so that the Scripts class and the storages run on it; the host keeps owning it, and a shutdown only
// lets go of it. Null lets go of it too (before the host ends).
void NYXLendScriptEngine(tVEX *engine);
// The engine without a reference; null before start-up and after shutdown.
tVEX *NYXGetScriptEngine();
// The global object with a reference added; null without an engine.
iVEXDispatch2 *NYXGetScriptDispatch();

// Running code. Without an engine each raises NYXInternalError. context null: the global object;
// result null: not wanted; name names the block; lineofs is added to its reported lines.
void NYXExecuteScript(const ttstr &content, tVEXVariant *result);
void NYXExecuteScript(const ttstr &content, const ttstr &name, vex_int lineofs, tVEXVariant *result);
void NYXExecuteScript(const ttstr &content, iVEXDispatch2 *context, tVEXVariant *result);
void NYXExecuteScript(const ttstr &content, const ttstr &name, vex_int lineofs, iVEXDispatch2 *context,
                      tVEXVariant *result);
// Expressions run with the engine's console switched off (warnings go nowhere).
void NYXExecuteExpression(const ttstr &content, tVEXVariant *result);
void NYXExecuteExpression(const ttstr &content, const ttstr &name, vex_int lineofs, tVEXVariant *result);
void NYXExecuteExpression(const ttstr &content, iVEXDispatch2 *context, tVEXVariant *result);
void NYXExecuteExpression(const ttstr &content, const ttstr &name, vex_int lineofs, iVEXDispatch2 *context,
                          tVEXVariant *result);
void NYXExecuteBytecode(const vex_uint8 *buf, size_t size, iVEXDispatch2 *context, tVEXVariant *result,
                        const vex_char *name);
// Finds the storage on the search path and runs it: a byte-code image or binary value as such, else
// its text (as one expression with isexpression). The block is named after the storage's file name.
// modestr (may be null) is the open mode ("o" and digits: start at that byte offset).
void NYXExecuteStorage(const ttstr &name, tVEXVariant *result, bool isexpression, const vex_char *modestr);
void NYXExecuteStorage(const ttstr &name, iVEXDispatch2 *context, tVEXVariant *result, bool isexpression,
                       const vex_char *modestr);
// Compiles the source storage to a byte-code file. The destination is written only once the compile
// succeeded: a failed compile leaves an existing destination as it was.
void NYXCompileStorage(const ttstr &source, bool isresultneeded, bool outputdebug, const ttstr &destination,
                       bool isexpression);

// The message-map script: every registered message with the text in effect, as calls of
// System.assignMessage. Needs no engine.
ttstr NYXGetMessageMapText();
void NYXCreateMessageMapFile(const ttstr &storage);
// The engine dump into the dump file; nothing without an engine.
void NYXDumpScriptEngine();

// Compact events (idle 5, deactivate 10, minimise 15, all 100): the engine gives back its frame stack
// and string heap at every level from 5 on. Added to the compact-event hooks by the first engine start.
class tNYXVEXGCCallback : public tNYXCompactEventCallbackIntf
{
public:
    virtual ~tNYXVEXGCCallback() = default;
    void OnCompact(vex_int level) override;
};
tNYXVEXGCCallback &NYXGetScriptEngineCompactCallback();

// Runs startup.vex inside the catch-and-report procedure (origin "startup"), with its two log lines.
void NYXExecuteStartupScript();
void NYXRunStartupScript();
