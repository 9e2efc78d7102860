/*
 * Calls a script object when an event fires: Construct stores the target and the member name, and
 * Call builds an event object and passes it to that member as the only argument. The target is
 * held by reference until Clear gives it back. The mode helpers turn a script's number into an
 * event class and report changes.
 */
#include "NYXEventAction.h"

#include "NYXEventIntf.h"

tNYXEventAction::tNYXEventAction() : Target(nullptr, nullptr), MemberName(u"action")
{
}

vex_int32 tNYXEventAction::Construct(vex_int numparams, tVEXVariant **params)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    if (numparams >= 2 && params[1]->Type() != VEX_TYPE_VOID)
        MemberName = ttstr(*params[1]);
    // Taken before Clear, so that constructing again with the same object cannot free it in
    // between.
    tVEXVariantClosure target = params[0]->AsObjectClosure(); // references added
    Clear();
    Target = target;
    return VEX_STATUS_OK;
}

void tNYXEventAction::Clear()
{
    tVEXVariantClosure target = Target;
    // Emptied before the release, so code run by the release finds no target here.
    Target = tVEXVariantClosure();
    target.Release();
}

vex_int32 tNYXEventAction::Call(const vex_char *type, iVEXDispatch2 *source, tVEXVariant *result)
{
    return Call(type, source, result, nullptr, tVEXVariant());
}

vex_int32 tNYXEventAction::Call(const vex_char *type, iVEXDispatch2 *source, tVEXVariant *result,
                                const vex_char *membername, const tVEXVariant &membervalue)
{
    if (!Target.Object)
        return VEX_STATUS_OK;
    tVEXVariantClosure target = Target; // held for the call: the action may drop this timer's target
    target.AddRef();
    iVEXDispatch2 *event = NYXCreateEventObject(type, source, source);
    // Gives both references back on every way out, exceptions included.
    struct tRelease
    {
        tVEXVariantClosure &Target;
        iVEXDispatch2 *Event;
        ~tRelease()
        {
            Event->Release();
            Target.Release();
        }
    } release{target, event};
    if (membername)
        event->SetMember(VEX_FLAG_CREATE_MEMBER, membername, nullptr, &membervalue, event);
    tVEXVariant arg(event);
    tVEXVariant *params[] = {&arg};
    // An empty name becomes null, which calls the object itself.
    const vex_char *member = MemberName.IsEmpty() ? nullptr : MemberName.c_str();
    return target.Object->CallMember(0, member, nullptr, result, 1, params,
                                     target.ObjThis ? target.ObjThis : target.Object);
}

vex_uint32 NYXEventClassOfMode(vex_int mode)
{
    switch (mode)
    {
    case 1:
        return NYX_EPT_EXCLUSIVE;
    case 2:
        return NYX_EPT_IDLE;
    default:
        return NYX_EPT_NORMAL;
    }
}

bool tNYXEventMode::Set(const tVEXVariant &value)
{
    // Only the low byte is kept, so 257 sets mode 1.
    vex_int8 mode = static_cast<vex_int8>(static_cast<vex_uint8>(value.AsInteger()));
    bool changed = mode != Value;
    Value = mode;
    return changed;
}
