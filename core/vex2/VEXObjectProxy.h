// tVEXObjectProxy: two objects answering as one. A function run with a this object reaches every name
// that is neither a local nor written as a member of some object through its this-proxy register: the
// name is looked up on the this object first and on the engine's global object only when the this
// object does not have it.
//
// The proxy lives in the machine-stack frame of the run that built it. It has no reference count of
// its own (AddRef and Release answer 1 and do nothing), no members and no native instances; nothing
// may keep it beyond the run.
#pragma once

#include "VEXInterface.h"

class tVEXObjectProxy : public iVEXDispatch2
{
public:
    // Adopts one reference to each non-null object (the builder takes them); the first object must be
    // set before any operation is forwarded.
    tVEXObjectProxy(iVEXDispatch2 *first, iVEXDispatch2 *second) : First(first), Second(second) {}
    tVEXObjectProxy(const tVEXObjectProxy &) = delete;
    tVEXObjectProxy &operator=(const tVEXObjectProxy &) = delete;
    // Releases the first object, then the second. Inline: the run that built the proxy destroys it by
    // name, without a call.
    virtual ~tVEXObjectProxy()
    {
        if (First)
            First->Release();
        if (Second)
            Second->Release();
    }

    // For a builder that gave the same object twice with one reference: the second is not released.
    void ForgetSecond() { Second = nullptr; }
    // For a builder that took no reference to the first object (another holder keeps it for the run).
    void ForgetFirst() { First = nullptr; }

    iVEXDispatch2 *GetFirst() const { return First; }
    iVEXDispatch2 *GetSecond() const { return Second; }

    vex_uint AddRef() override { return 1; }
    vex_uint Release() override { return 1; }

    // Forwarded to the first object; a VEX_STATUS_MEMBER_NOT_FOUND answer is asked again of the
    // second object (unless it is the first). A null this object is replaced by the object asked.
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 CallMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, vex_int numparams,
                                tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override;
    vex_int32 GetMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, iVEXDispatch2 *objthis) override;
    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override;
    vex_int32 SetMemberByIndex(vex_uint32 flag, vex_int num, const tVEXVariant *value,
                               iVEXDispatch2 *objthis) override;
    vex_int32 CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 CountMembersByIndex(vex_int *result, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name, const tVEXVariant *value,
                                      iVEXDispatch2 *objthis) override;
    vex_int32 RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 RemoveMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                               iVEXDispatch2 *objthis) override;
    vex_int32 InvalidateMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 IsMemberValidByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstanceByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 **result, vex_int numparams,
                                    tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const vex_char *classname,
                           iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOfByIndex(vex_uint32 flag, vex_int num, const vex_char *classname,
                                  iVEXDispatch2 *objthis) override;
    vex_int32 OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                            const tVEXVariant *operand, iVEXDispatch2 *objthis) override;
    vex_int32 OperateMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, const tVEXVariant *operand,
                                   iVEXDispatch2 *objthis) override;

    // Not forwarded: VEX_STATUS_NOT_IMPLEMENTED.
    vex_int32 EnumerateMembers(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis) override;
    vex_int32 Reserved1() override;
    vex_int32 AccessNativeInstance(vex_int action, vex_int32 classid, iVEXNativeInstance **instance) override;
    vex_int32 AccessClassInfo(vex_int kind, vex_int num, tVEXVariant *value) override;
    vex_int32 Reserved2() override;
    vex_int32 Reserved3() override;

private:
    // Asks the first object and, on VEX_STATUS_MEMBER_NOT_FOUND, the second; op(object, thisobj).
    template <typename Op>
    vex_int32 Forward(iVEXDispatch2 *objthis, Op op);

    iVEXDispatch2 *First;
    iVEXDispatch2 *Second;
};
