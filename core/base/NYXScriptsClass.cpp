/*
 * Turns script calls into calls on the script manager and the engine, through a table of static
 * functions that the class constructor registers. Where a function takes parameters, it converts
 * the variants first and then runs; an optional parameter that is left out or void gets a default.
 * Storages run through the manager, while plain text goes straight to the engine that the manager
 * hands out. A command-line host therefore lends its engine to the manager before the class is
 * published.
 */
#include "NYXScriptsClass.h"

#include "NYXMessages.h"
#include "NYXScriptManager.h"
#include "VEXArray.h"
#include "VEXCommandLineHost.h"
#include "VEXStackTracer.h"
#include "VEXVariantString.h"

namespace {

// The count is tested first, so params is never read past its end. A void counts as left out:
// exec(text, void, 10) runs an unnamed block with line offset 10.
bool Given(vex_int numparams, tVEXVariant **params, vex_int index)
{
    return index < numparams && params[index]->Type() != VEX_TYPE_VOID;
}

// The context argument: an object (another value raises the conversion error) or none.
iVEXDispatch2 *ContextOf(vex_int numparams, tVEXVariant **params, vex_int index)
{
    return Given(numparams, params, index) ? params[index]->AsObjectNoAddRef() : nullptr;
}

template <bool IsExpression>
vex_int32 RunStorage(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr name(*params[0]);
    ttstr mode;
    if (Given(numparams, params, 1))
        mode = ttstr(*params[1]);
    iVEXDispatch2 *context = ContextOf(numparams, params, 2);
    NYXExecuteStorage(name, context, result, IsExpression, mode.c_str());
    return VEX_STATUS_OK;
}

// Scripts pass source, destination, result flag, debug flag, expression flag. NYXCompileStorage
// wants the destination fourth, hence the index order 0, 2, 3, 1, 4 below.
vex_int32 CompileStorage(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 2)
        return VEX_STATUS_BAD_PARAM_COUNT;
    auto flag = [&](vex_int i) { return Given(numparams, params, i) && static_cast<bool>(*params[i]); };
    NYXCompileStorage(ttstr(*params[0]), flag(2), flag(3), ttstr(*params[1]), flag(4));
    return VEX_STATUS_OK;
}

// exec and eval: text, name, line offset, context; the console stays on.
template <bool IsExpression>
vex_int32 RunText(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // Going to the engine directly, not through NYXExecuteExpression, is what leaves the console
    // on for eval; the check for a null engine therefore has to be made here.
    tVEX *engine = NYXGetScriptEngine();
    if (!engine)
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/base/ScriptsClass"), vex_int(__LINE__));
    ttstr text(*params[0]);
    ttstr name;
    if (Given(numparams, params, 1))
        name = ttstr(*params[1]);
    vex_int lineofs = Given(numparams, params, 2) ? static_cast<vex_int>(params[2]->AsInteger()) : 0;
    iVEXDispatch2 *context = ContextOf(numparams, params, 3);
    const ttstr *blockname = name.IsEmpty() ? nullptr : &name;
    if (IsExpression)
        engine->EvaluateExpression(text, result, context, blockname, lineofs);
    else
        engine->ExecuteScript(text, result, context, blockname, lineofs);
    return VEX_STATUS_OK;
}

vex_int32 Dump(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXDumpScriptEngine();
    return VEX_STATUS_OK;
}

vex_int32 GetTraceString(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    vex_int limit = Given(numparams, params, 0) ? static_cast<vex_int>(params[0]->AsInteger()) : 0;
    if (result)
        *result = VEXGetStackTraceString(limit);
    return VEX_STATUS_OK;
}

vex_int32 DumpStringHeap(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    VEXDumpStringHeap();
    return VEX_STATUS_OK;
}

vex_int32 SetCallMissing(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    iVEXDispatch2 *object = params[0]->AsObjectNoAddRef();
    // A null object is passed over and the call still succeeds, whereas getClassNames fails on
    // one.
    if (object)
    {
        tVEXVariant name(ttstr(u"missing"));
        object->AccessClassInfo(VEX_CLASSINFO_MISSING_NAME, 0, &name);
    }
    return VEX_STATUS_OK;
}

vex_int32 GetClassNames(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    iVEXDispatch2 *object = params[0]->AsObjectNoAddRef();
    if (!object)
        return VEX_STATUS_FAIL;
    iVEXDispatch2 *array = VEXCreateArrayObject();
    // The holder keeps its own reference, so the creation reference can go at once, and the array
    // is freed even if a later step throws.
    tVEXVariant holder(array, array);
    array->Release();
    // No count is available, so names are asked for by number until a query fails. An object with
    // two names answers for 0 and 1, fails at 2, and yields an array of two elements.
    for (vex_int n = 0;; n++)
    {
        tVEXVariant name;
        if (VEXStatusFailed(object->AccessClassInfo(VEX_CLASSINFO_GET_NAME, n, &name)))
            break;
        array->SetMemberByIndex(VEX_FLAG_CREATE_MEMBER, n, &name, array);
    }
    if (result)
        *result = holder;
    return VEX_STATUS_OK;
}

const tVEXNativeMethodEntry ScriptsMethods[] = {
    {u"execStorage", RunStorage<false>},
    {u"evalStorage", RunStorage<true>},
    {u"compileStorage", CompileStorage},
    {u"exec", RunText<false>},
    {u"eval", RunText<true>},
    {u"dump", Dump},
    {u"getTraceString", GetTraceString},
    {u"dumpStringHeap", DumpStringHeap},
    {u"setCallMissing", SetCallMissing},
    {u"getClassNames", GetClassNames},
};

} // namespace

vex_int32 tVEXNC_Scripts::ClassID = -1;

tVEXNC_Scripts::tVEXNC_Scripts() : tVEXNativeClass(ttstr(u"Scripts"))
{
    VEXNativeClassSetUp(this, u"Scripts", ClassID, VEXNativeNoOperation);
    // Static registration lets scripts call the methods on the class object itself, which they
    // must, as no instance can be created.
    VEXNativeClassRegisterMethods(this, ScriptsMethods, u"Scripts", VEX_FLAG_STATIC);
}

tVEXNC_Scripts::~tVEXNC_Scripts() = default;

tVEXNativeInstance *tVEXNC_Scripts::CreateNativeInstance()
{
    NYXThrowExceptionMessage(NYXCannotCreateInstance);
}

tVEXNativeClass *NYXCreateScriptsClassObject()
{
    return new tVEXNC_Scripts();
}

void NYXAddScriptsToCommandLineHost(tVEXCommandLineHost &host)
{
    // Lending comes first because exec, eval and the storage methods look the engine up through
    // the manager.
    NYXLendScriptEngine(host.Engine());
    tVEXNativeClass *scripts = NYXCreateScriptsClassObject();
    host.SetGlobal(u"Scripts", scripts);
    // Drops the creation reference only; the host's global object keeps the class alive.
    scripts->Release();
}
