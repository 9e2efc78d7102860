#include "VEXExceptionClass.h"

#include "VEXGlobalStringMap.h"

namespace {

// The member names, interned with the first class object and kept until the process ends, so that
// their hash hints stay cached for every construction.
struct tMemberNames
{
    ttstr Message = VEXMapGlobalStringMap(ttstr(u"message"));
    ttstr Trace = VEXMapGlobalStringMap(ttstr(u"trace"));
};

const tMemberNames &MemberNames()
{
    static const tMemberNames names;
    return names;
}

// Sets the member to the parameter as it is (no conversion), or to the empty text when the parameter
// is missing or void.
void SetFromParameter(iVEXDispatch2 *obj, const ttstr &name, vex_int index, vex_int numparams, tVEXVariant **params)
{
    const tVEXVariant *given = index < numparams ? params[index] : nullptr;
    if (given && given->Type() != VEX_TYPE_VOID) {
        obj->SetMember(VEX_FLAG_CREATE_MEMBER, name.c_str(), name.GetHint(), given, obj);
    } else {
        tVEXVariant empty{ttstr()};
        obj->SetMember(VEX_FLAG_CREATE_MEMBER, name.c_str(), name.GetHint(), &empty, obj);
    }
}

// Works on the constructor's this object, which for a derived class is the derived instance.
vex_int32 Construct(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    if (!objthis) return VEX_STATUS_OK;
    const tMemberNames &names = MemberNames();
    SetFromParameter(objthis, names.Message, 0, numparams, params);
    SetFromParameter(objthis, names.Trace, 1, numparams, params);
    return VEX_STATUS_OK;
}

} // namespace

tVEXNC_Exception::tVEXNC_Exception() : tVEXNativeClass(ttstr(u"Exception"))
{
    MemberNames();
    const vex_char *cn = u"Exception";
    SetClassID(VEXRegisterNativeClass(cn));
    VEXNativeClassRegisterNCM(this, u"finalize", VEXCreateNativeClassMethod(VEXNativeNoOperation), cn, VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterNCM(this, cn, VEXCreateNativeClassConstructor(Construct), cn, VEX_NIT_METHOD, 0);
}

tVEXNC_Exception::~tVEXNC_Exception() = default;

tVEXNC_Exception *VEXCreateExceptionClass()
{
    return new tVEXNC_Exception();
}
