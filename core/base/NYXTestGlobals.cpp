/*
 * Puts a few process controls within reach of scripts through a class object stored in the global
 * object, and only when the command line asks for it. The methods keep no state of their own: each
 * passes its argument to the termination, start-up flag or continuous-handler code that the rest
 * of the program uses.
 */
#include "NYXTestGlobals.h"

#include "NYXEventHooks.h"
#include "NYXOptions.h"
#include "NYXSystemControl.h"
#include "VEXNative.h"

namespace {

vex_int32 Terminate(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    // This only requests the end and returns, so the calling script carries on; terminate()
    // without an argument requests code 0.
    NYXTerminateAsync(numparams >= 1 ? static_cast<vex_int>(params[0]->AsInteger()) : 0);
    return VEX_STATUS_OK;
}

vex_int32 KeepRunning(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXExitOnNoWindowStartup = false;
    return VEX_STATUS_OK;
}

// The continuous-handler calls the System class will offer (-1004 without argument; the argument must be
// an object).
template <void (*Change)(const tVEXVariantClosure &)>
vex_int32 ContinuousHandler(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // The closure is borrowed from the argument without a reference of its own.
    Change(params[0]->AsObjectClosureNoAddRef());
    return VEX_STATUS_OK;
}

class tVEXNC_WyfrTest : public tVEXNativeClass
{
public:
    tVEXNC_WyfrTest() : tVEXNativeClass(ttstr(u"WyfrTest"))
    {
        VEXNativeClassSetUp(this, u"WyfrTest", ClassID, VEXNativeNoOperation);
        const tVEXNativeMethodEntry methods[] = {
            {u"terminate", Terminate},
            {u"keepRunning", KeepRunning},
            {u"addContinuousHandler", ContinuousHandler<NYXAddContinuousHandler>},
            {u"removeContinuousHandler", ContinuousHandler<NYXRemoveContinuousHandler>},
        };
        VEXNativeClassRegisterMethods(this, methods, u"WyfrTest", VEX_FLAG_STATIC);
    }
    static vex_int32 ClassID;
};
vex_int32 tVEXNC_WyfrTest::ClassID = -1;

} // namespace

void NYXRegisterTestGlobals(iVEXDispatch2 *global)
{
    tVEXVariant option;
    if (!NYXGetCommandLine(u"-testglobals", &option) || ttstr(option) != u"yes")
        return;
    tVEXNativeClass *cls = new tVEXNC_WyfrTest();
    tVEXVariant value(cls, nullptr);
    // Drops the creation reference; value must already hold the object, or this would destroy it
    // before SetMember stores it.
    cls->Release();
    global->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, u"WyfrTest", nullptr, &value, global);
}
