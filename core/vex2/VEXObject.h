// tVEXDispatch: the reference-counted base of every object implementation of the engine, with the
// default answers of the object interface, and VEXDoVariantOperation, which applies an operation code
// of OperateMember to a value.
#pragma once

#include "VEXInterface.h"
#include "VEXTypes.h"

class tVEXVariant;

class tVEXDispatch : public iVEXDispatch2
{
public:
    tVEXDispatch() = default;
    tVEXDispatch(const tVEXDispatch &) = delete;
    tVEXDispatch &operator=(const tVEXDispatch &) = delete;

    // Defined here so that callers that know an object's class (the virtual machine's direct call)
    // count without a virtual call: p->tVEXDispatch::AddRef().
    vex_uint AddRef() override { return static_cast<vex_uint>(++RefCount); }
    // The last reference runs PrepareDestruction once (it may keep the object alive by taking a new
    // reference) and then deletes the object unless the hook did so. Every reference a value drops
    // comes here: the common case stays free of the destruction's bookkeeping.
    vex_uint Release() override
    {
        if (RefCount != 1) [[likely]]
            return static_cast<vex_uint>(--RefCount);
        return ReleaseLastQueued();
    }

    // Unnamed operations answer VEX_STATUS_NOT_IMPLEMENTED, named ones VEX_STATUS_MEMBER_NOT_FOUND.
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override;
    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override;
    vex_int32 RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                               iVEXDispatch2 *objthis) override;
    vex_int32 IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const vex_char *classname,
                           iVEXDispatch2 *objthis) override;
    // Reads the member, applies the operation and writes it back, each access with flag 0.
    vex_int32 OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                            const tVEXVariant *operand, iVEXDispatch2 *objthis) override;

    // Not implemented by default.
    vex_int32 CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name, const tVEXVariant *value,
                                      iVEXDispatch2 *objthis) override;
    vex_int32 EnumerateMembers(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis) override;
    vex_int32 Reserved1() override;
    vex_int32 AccessNativeInstance(vex_int action, vex_int32 classid, iVEXNativeInstance **instance) override;
    vex_int32 AccessClassInfo(vex_int kind, vex_int num, tVEXVariant *value) override;
    vex_int32 Reserved2() override;
    vex_int32 Reserved3() override;

    // The by-index operations name the member by the decimal text of num (no hint) and call the
    // by-name operation of the same object, so an override of the by-name operation serves both.
    vex_int32 CallMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, vex_int numparams,
                                tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 GetMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, iVEXDispatch2 *objthis) override;
    vex_int32 SetMemberByIndex(vex_uint32 flag, vex_int num, const tVEXVariant *value,
                               iVEXDispatch2 *objthis) override;
    vex_int32 CountMembersByIndex(vex_int *result, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 RemoveMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 InvalidateMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 IsMemberValidByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstanceByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 **result, vex_int numparams,
                                    tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOfByIndex(vex_uint32 flag, vex_int num, const vex_char *classname,
                                  iVEXDispatch2 *objthis) override;
    vex_int32 OperateMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, const tVEXVariant *operand,
                                   iVEXDispatch2 *objthis) override;

    // Runs once, while the object is still whole, when Release finds the last reference.
    virtual void PrepareDestruction();
    virtual ~tVEXDispatch();

    vex_int GetRefCount() const { return RefCount; }

protected:
    bool DestructionPrepared = false;
    vex_int RefCount = 1;

private:
    // Release of the last reference, queued behind the outer ones past a nesting depth.
    [[gnu::noinline]] vex_uint ReleaseLastQueued();
    // Release of the last reference: the hook, then the deletion unless the hook kept the object.
    vex_uint ReleaseLast();
};

// Whether op is an operation code (VEX_OP_FIRST..VEX_OP_LAST) and the operand it needs is given.
inline bool VEXIsValidOperation(vex_int op, const tVEXVariant *operand)
{
    if (op < VEX_OP_FIRST || op > VEX_OP_LAST) return false;
    return operand || op == VEX_OP_INCREMENT || op == VEX_OP_DECREMENT;
}

// Applies operation code op to target in place. Codes outside 1..16 do nothing; increment and decrement
// ignore the operand, the others need it (a missing one raises the null-access error). Errors of the
// operators pass through.
void VEXDoVariantOperation(vex_int op, tVEXVariant &target, const tVEXVariant *operand);
