// The script class Plugins: linking and unlinking modules by name, and the list of linked ones. It has
// no instances; every member is static.
#include "NYXPlugins.h"

#include "NYXMessages.h"
#include "VEXArray.h"
#include "VEXNative.h"
#include "VEXVariant.h"

namespace {

// Only the first argument is read and the result is left untouched; a failed load reaches the
// script as the exception NYXLoadPlugin raises.
vex_int32 Link(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    NYXLoadPlugin(ttstr(*params[0]));
    return VEX_STATUS_OK;
}

vex_int32 Unlink(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    bool unloaded = NYXUnloadPlugin(ttstr(*params[0]));
    // The caller may pass no result. 0 means the module refused and stays listed, while a name not
    // listed raises instead of giving 0.
    if (result)
        *result = static_cast<vex_int32>(unloaded ? 1 : 0);
    return VEX_STATUS_OK;
}

vex_int32 GetList(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    iVEXDispatch2 *array = VEXCreateArrayObject();
    // The holder must have its own reference before the creation reference is released; it then
    // keeps the array alive through the loop, even if an exception leaves it.
    tVEXVariant holder(array, array);
    array->Release();
    vex_int n = 0;
    // Walks a copy of the list in load order: modules a and b become elements 0 and 1, and no
    // modules give an empty array.
    for (const ttstr &name : NYXGetPluginList())
    {
        tVEXVariant value(name);
        array->SetMemberByIndex(VEX_FLAG_CREATE_MEMBER, n++, &value, array);
    }
    if (result)
        *result = holder;
    return VEX_STATUS_OK;
}

// Needs no return value because the throw always leaves it.
vex_int32 CannotCreate(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXThrowExceptionMessage(NYXCannotCreateInstance);
}

const tVEXNativeMethodEntry PluginsMethods[] = {
    {u"link", Link},
    {u"unlink", Unlink},
    {u"getList", GetList},
};

class tVEXNC_Plugins : public tVEXNativeClass
{
public:
    tVEXNC_Plugins() : tVEXNativeClass(ttstr(u"Plugins"))
    {
        VEXNativeClassSetUp(this, u"Plugins", ClassID, CannotCreate);
        VEXNativeClassRegisterMethods(this, PluginsMethods, u"Plugins", VEX_FLAG_STATIC);
    }
    static vex_int32 ClassID;
};

vex_int32 tVEXNC_Plugins::ClassID = -1;

} // namespace

tVEXNativeClass *NYXCreatePluginsClassObject() { return new tVEXNC_Plugins(); }
