/*
 * Makes a pair of objects answer member operations as if they were one. Each named or indexed
 * operation wraps its arguments in a lambda and hands it to Forward, which runs it on the first
 * object and, if the member is not found there, on the second. The status of the last object asked
 * goes back to the caller unchanged. Operations that concern an object as a whole, such as
 * enumeration and native instances, are refused without asking either object.
 */
#include "VEXObjectProxy.h"

// Calls op once or twice before returning, which is why the lambdas below may capture their
// arguments by reference. Only VEX_STATUS_MEMBER_NOT_FOUND leads to the second call; any other
// status, failures included, is final, so an error in a member of the first object is not hidden
// by a member of the same name in the second.
template <typename Op>
inline vex_int32 tVEXObjectProxy::Forward(iVEXDispatch2 *objthis, Op op)
{
    // The substitute for a null this object is chosen anew for each call, so a member found on the
    // second object runs with the second object as its this, not with the first. A this object
    // given by the caller is passed to both.
    vex_int32 status = op(First, objthis ? objthis : First);
    // Without a second object (an engine already shut down) there is nobody else to ask.
    if (status != VEX_STATUS_MEMBER_NOT_FOUND || Second == First || !Second)
        return status;
    // If the second object lacks the member too, its VEX_STATUS_MEMBER_NOT_FOUND is what the
    // caller sees.
    return op(Second, objthis ? objthis : Second);
}

// With the defaults of tVEXDispatch a call without a name answers VEX_STATUS_NOT_IMPLEMENTED, so
// it stops at the first object.
vex_int32 tVEXObjectProxy::CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                      vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->CallMember(flag, name, hint, result, numparams, params, t);
    });
}

// The number is passed on as it is, so each object uses its own by-index operation. An object with
// the defaults of tVEXDispatch turns 5 into the name "5" itself.
vex_int32 tVEXObjectProxy::CallMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, vex_int numparams,
                                             tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->CallMemberByIndex(flag, num, result, numparams, params, t);
    });
}

// Both objects get the same hint and result pointers, so whatever the first leaves there is what
// the second starts from.
vex_int32 tVEXObjectProxy::GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                     iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->GetMember(flag, name, hint, result, t); });
}

vex_int32 tVEXObjectProxy::GetMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result,
                                            iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->GetMemberByIndex(flag, num, result, t); });
}

// A write follows the same order as a read: it reaches the second object only when the first
// answers that it has no such member. A first object that creates missing members therefore keeps
// the write.
vex_int32 tVEXObjectProxy::SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                     const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->SetMember(flag, name, hint, value, t); });
}

vex_int32 tVEXObjectProxy::SetMemberByIndex(vex_uint32 flag, vex_int num, const tVEXVariant *value,
                                            iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->SetMemberByIndex(flag, num, value, t); });
}

// The count comes from one object; the counts of the two are never added.
vex_int32 tVEXObjectProxy::CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint,
                                        iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->CountMembers(result, name, hint, t); });
}

vex_int32 tVEXObjectProxy::CountMembersByIndex(vex_int *result, vex_int num, iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->CountMembersByIndex(result, num, t); });
}

// The default of tVEXDispatch is VEX_STATUS_NOT_IMPLEMENTED, which does not lead to the second
// object. A caller that gets it must fall back to SetMember itself.
vex_int32 tVEXObjectProxy::SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name,
                                                   const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->SetMemberByStringRecord(flag, name, value, t);
    });
}

// Removes from one object at most: when both have the name and the first removes it, the member of
// the second stays and becomes visible through the proxy.
vex_int32 tVEXObjectProxy::RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                        iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->RemoveMember(flag, name, hint, t); });
}

vex_int32 tVEXObjectProxy::RemoveMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->RemoveMemberByIndex(flag, num, t); });
}

vex_int32 tVEXObjectProxy::InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                            iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->InvalidateMember(flag, name, hint, t); });
}

vex_int32 tVEXObjectProxy::InvalidateMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->InvalidateMemberByIndex(flag, num, t); });
}

// A status other than VEX_STATUS_MEMBER_NOT_FOUND settles the question, even if the second object
// would answer differently.
vex_int32 tVEXObjectProxy::IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                         iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->IsMemberValid(flag, name, hint, t); });
}

vex_int32 tVEXObjectProxy::IsMemberValidByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    return Forward(objthis,
                   [&](iVEXDispatch2 *o, iVEXDispatch2 *t) { return o->IsMemberValidByIndex(flag, num, t); });
}

// The parameters are handed unchanged to the second object when the first does not know the class
// name.
vex_int32 tVEXObjectProxy::CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                          iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                          iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->CreateInstance(flag, name, hint, result, numparams, params, t);
    });
}

vex_int32 tVEXObjectProxy::CreateInstanceByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 **result,
                                                 vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->CreateInstanceByIndex(flag, num, result, numparams, params, t);
    });
}

vex_int32 tVEXObjectProxy::IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                        const vex_char *classname, iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->IsInstanceOf(flag, name, hint, classname, t);
    });
}

vex_int32 tVEXObjectProxy::IsInstanceOfByIndex(vex_uint32 flag, vex_int num, const vex_char *classname,
                                               iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->IsInstanceOfByIndex(flag, num, classname, t);
    });
}

// The whole operation is forwarded, not a read and a write apart. With the default of tVEXDispatch
// both accesses then go to the same object, so a value read from the second is not written to the
// first.
vex_int32 tVEXObjectProxy::OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                         tVEXVariant *result, const tVEXVariant *operand, iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->OperateMember(flag, name, hint, result, operand, t);
    });
}

vex_int32 tVEXObjectProxy::OperateMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result,
                                                const tVEXVariant *operand, iVEXDispatch2 *objthis)
{
    return Forward(objthis, [&](iVEXDispatch2 *o, iVEXDispatch2 *t) {
        return o->OperateMemberByIndex(flag, num, result, operand, t);
    });
}

// The callback is not called, so a caller that ignores the status sees an empty enumeration.
vex_int32 tVEXObjectProxy::EnumerateMembers(vex_uint32, tVEXVariantClosure *, iVEXDispatch2 *)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXObjectProxy::Reserved1()
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

// The instance pointer is not written; callers must check the status before they use it.
vex_int32 tVEXObjectProxy::AccessNativeInstance(vex_int, vex_int32, iVEXNativeInstance **)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

// The value is left untouched as well.
vex_int32 tVEXObjectProxy::AccessClassInfo(vex_int, vex_int, tVEXVariant *)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXObjectProxy::Reserved2()
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXObjectProxy::Reserved3()
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}
