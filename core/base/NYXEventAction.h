// The callback side shared by the classes whose events call a script back (Timer, AsyncTrigger): the
// target object given to the constructor and the name of its member to call (by default "action").
#pragma once

#include "VEXInterface.h"
#include "VEXNative.h"
#include "VEXString.h"
#include "VEXVariant.h"

class tNYXEventAction
{
public:
    tNYXEventAction();
    ~tNYXEventAction() { Clear(); }
    tNYXEventAction(const tNYXEventAction &) = delete;
    tNYXEventAction &operator=(const tNYXEventAction &) = delete;

    // The constructor's arguments (target, [member name]): -1004 without a target; a second argument
    // that is not void names the member (the empty text: the target itself is called). The target
    // must be an object value (null accepted); another type raises the conversion error.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params);
    // Drops the target (both references).
    void Clear();

    // The delivery of one event: a new event object of the type, whose target is `source`, passed as
    // the one argument of the member (as this object the target's this object, else the target);
    // nothing without a target. Exceptions go on to the caller.
    vex_int32 Call(const vex_char *type, iVEXDispatch2 *source, tVEXVariant *result);
    // The same with one more member of the event object, created when absent (sound buffers pass the
    // status or the label name this way).
    vex_int32 Call(const vex_char *type, iVEXDispatch2 *source, tVEXVariant *result, const vex_char *membername,
                   const tVEXVariant &membervalue);
    bool HasTarget() const { return Target.Object != nullptr; }

private:
    tVEXVariantClosure Target;
    ttstr MemberName;
};

// The priority class of an event for a script's mode value: 1 exclusive, 2 idle, anything else normal.
vex_uint32 NYXEventClassOfMode(vex_int mode);

// The event mode of a script (a signed byte: a stored 255 reads back as -1).
struct tNYXEventMode
{
    vex_int8 Value = 0;
    tVEXVariant Get() const { return static_cast<vex_int32>(Value); }
    // The value's low 8 bits; answers whether the mode changed.
    bool Set(const tVEXVariant &value);
    vex_uint32 GetEventClass() const { return NYXEventClassOfMode(Value); }
};

// Member callbacks of a native class over its instance type NI (registered under ClassID): each answers
// -1008 for an object without such an instance, else runs the operation on the instance.
template <typename NI, vex_int32 &ClassID, vex_int32 (*Operation)(NI &, tVEXVariant *result)>
vex_int32 NYXInstanceMethod(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    NI *ni = VEXGetNativeInstanceOf<NI>(objthis, ClassID);
    return ni ? Operation(*ni, result) : VEX_STATUS_NATIVE_CLASS_CRASH;
}
template <typename NI, vex_int32 &ClassID, tVEXVariant (*Read)(NI &)>
vex_int32 NYXInstancePropertyGet(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    NI *ni = VEXGetNativeInstanceOf<NI>(objthis, ClassID);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (result)
        *result = Read(*ni);
    return VEX_STATUS_OK;
}
template <typename NI, vex_int32 &ClassID, void (*Write)(NI &, const tVEXVariant &)>
vex_int32 NYXInstancePropertySet(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    NI *ni = VEXGetNativeInstanceOf<NI>(objthis, ClassID);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    Write(*ni, *value);
    return VEX_STATUS_OK;
}
