// The object interface: every script object, whatever implements it, is reached only through
// iVEXDispatch2. Plug-ins are compiled against the order of its 29 operations, so the order of the
// declarations below is part of the binary interface and must never change.
#pragma once

#include "VEXTypes.h"

class tVEXVariant;
class tVEXVariantClosure;
class tVEXVariantString;
class iVEXNativeInstance;

// Status codes: 0 or more is success, a negative status is a failure. Object operations report
// failures only through these and never raise for them.
constexpr vex_int32 VEX_STATUS_OK = 0;
constexpr vex_int32 VEX_STATUS_TRUE = 1;
constexpr vex_int32 VEX_STATUS_FALSE = 2;
constexpr vex_int32 VEX_STATUS_FAIL = -1;
constexpr vex_int32 VEX_STATUS_MEMBER_NOT_FOUND = -1001;
constexpr vex_int32 VEX_STATUS_NOT_IMPLEMENTED = -1002;
constexpr vex_int32 VEX_STATUS_INVALID_PARAM = -1003;
constexpr vex_int32 VEX_STATUS_BAD_PARAM_COUNT = -1004;
constexpr vex_int32 VEX_STATUS_INVALID_TYPE = -1005;
constexpr vex_int32 VEX_STATUS_INVALID_OBJECT = -1006;
constexpr vex_int32 VEX_STATUS_ACCESS_DENIED = -1007;
constexpr vex_int32 VEX_STATUS_NATIVE_CLASS_CRASH = -1008;

constexpr bool VEXStatusSucceeded(vex_int32 status) { return status >= 0; }
constexpr bool VEXStatusFailed(vex_int32 status) { return status < 0; }

// Member flags: the first argument of most operations.
constexpr vex_uint32 VEX_OPERATION_MASK = 0x1F;          // OperateMember only: the operation code
constexpr vex_uint32 VEX_FLAG_CREATE_MEMBER = 0x200;     // get/set of an absent member creates it
constexpr vex_uint32 VEX_FLAG_MUST_EXIST = 0x400;        // absent member/index reported as -1001
constexpr vex_uint32 VEX_FLAG_NO_PROPERTY = 0x800;       // an object member is a plain value, not a property
constexpr vex_uint32 VEX_FLAG_HIDDEN = 0x1000;           // set: hidden mark; reported to enumeration
constexpr vex_uint32 VEX_FLAG_STATIC = 0x10000;          // set: static mark; skipped by instantiation
constexpr vex_uint32 VEX_FLAG_ENUM_NAMES_ONLY = 0x100000; // EnumerateMembers: name and flags, no value

// Operation codes of OperateMember, OperateMemberByIndex and VEXDoVariantOperation (the low 5 bits of
// the flag word). Each applies one in-place operator of the variant to the target with the operand.
constexpr vex_int VEX_OP_BITAND = 1;
constexpr vex_int VEX_OP_BITOR = 2;
constexpr vex_int VEX_OP_BITXOR = 3;
constexpr vex_int VEX_OP_SUBTRACT = 4;
constexpr vex_int VEX_OP_ADD = 5;
constexpr vex_int VEX_OP_MODULO = 6;
constexpr vex_int VEX_OP_DIVIDE = 7;
constexpr vex_int VEX_OP_IDIVIDE = 8;
constexpr vex_int VEX_OP_MULTIPLY = 9;
constexpr vex_int VEX_OP_LOGICALOR = 10;
constexpr vex_int VEX_OP_LOGICALAND = 11;
constexpr vex_int VEX_OP_SHIFT_RIGHT = 12;      // arithmetic: the sign is kept
constexpr vex_int VEX_OP_SHIFT_LEFT = 13;
constexpr vex_int VEX_OP_SHIFT_RIGHT_ZERO = 14; // zero-filling
constexpr vex_int VEX_OP_INCREMENT = 15;        // no operand
constexpr vex_int VEX_OP_DECREMENT = 16;        // no operand
constexpr vex_int VEX_OP_FIRST = VEX_OP_BITAND;
constexpr vex_int VEX_OP_LAST = VEX_OP_DECREMENT;

// Actions of AccessNativeInstance.
constexpr vex_int VEX_NI_REGISTER = 1; // store an instance under a class ID
constexpr vex_int VEX_NI_GET = 2;      // fetch the instance registered under a class ID

// Kinds of AccessClassInfo.
constexpr vex_int VEX_CLASSINFO_GET_NAME = 0;      // read the n-th recorded class name
constexpr vex_int VEX_CLASSINFO_ADD_NAME = 1;      // record a class name
constexpr vex_int VEX_CLASSINFO_FINALIZE_NAME = 2; // name of the finalize hook member
constexpr vex_int VEX_CLASSINFO_MISSING_NAME = 3;  // name of the missing-member hook member

// Arguments used throughout: flag is the member-flag word; name a NUL-terminated member name (null
// means the object itself); hint a caller-owned cache of the name's hash (0 = unknown) or null;
// objthis the object on whose behalf the operation runs; num an index whose decimal text names the
// member. Result pointers may be null. References passed in are borrowed: a callee that keeps an
// object takes its own reference. A CreateInstance result carries one reference for the caller.
// Parameter arrays are arrays of pointers that the callee must not keep after it returns.
class iVEXDispatch2
{
public:
    // slot 0: adds one reference; returns the new count.
    virtual vex_uint AddRef() = 0;
    // slot 1: drops one reference; returns the new count, 0 when the object was deleted.
    virtual vex_uint Release() = 0;

    // slots 2, 3: call the named member, or the object itself when name is null.
    virtual vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                 vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 CallMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, vex_int numparams,
                                        tVEXVariant **params, iVEXDispatch2 *objthis) = 0;

    // slots 4, 5: read the member, or the object's own value when name is null.
    virtual vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 GetMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result,
                                       iVEXDispatch2 *objthis) = 0;

    // slots 6, 7: write the member, or the object's own value when name is null.
    virtual vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                                iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 SetMemberByIndex(vex_uint32 flag, vex_int num, const tVEXVariant *value,
                                       iVEXDispatch2 *objthis) = 0;

    // slots 8, 9: number of members (no flag word).
    virtual vex_int32 CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint,
                                   iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 CountMembersByIndex(vex_int *result, vex_int num, iVEXDispatch2 *objthis) = 0;

    // slot 10: as SetMember, named by a string record whose own hint word serves as hint; an
    // implementation may keep the record itself as the member's name.
    virtual vex_int32 SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name, const tVEXVariant *value,
                                              iVEXDispatch2 *objthis) = 0;

    // slot 11: calls the callback once per member.
    virtual vex_int32 EnumerateMembers(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis) = 0;

    // slots 12, 13: delete the member.
    virtual vex_int32 RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                   iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 RemoveMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) = 0;

    // slots 14, 15: invalidate the object (name null) or the object held by the member;
    // VEX_STATUS_TRUE when something was invalidated, VEX_STATUS_FALSE when not.
    virtual vex_int32 InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                       iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 InvalidateMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) = 0;

    // slots 16, 17: VEX_STATUS_TRUE (valid) or VEX_STATUS_FALSE (invalid).
    virtual vex_int32 IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                    iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 IsMemberValidByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis) = 0;

    // slots 18, 19: create a new object from the object (a class) or from the class held by the
    // member; the new object comes with one reference held by the caller.
    virtual vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                                     vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 CreateInstanceByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 **result,
                                            vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) = 0;

    // slot 20: reserved; answers VEX_STATUS_NOT_IMPLEMENTED.
    virtual vex_int32 Reserved1() = 0;

    // slots 21, 22: VEX_STATUS_TRUE or VEX_STATUS_FALSE: whether the object (name null) or the
    // member's value is an instance of the class.
    virtual vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                   const vex_char *classname, iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 IsInstanceOfByIndex(vex_uint32 flag, vex_int num, const vex_char *classname,
                                          iVEXDispatch2 *objthis) = 0;

    // slots 23, 24: apply the operation (code in the low 5 bits of flag) to the member in place;
    // the new value is copied to result.
    virtual vex_int32 OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                    const tVEXVariant *operand, iVEXDispatch2 *objthis) = 0;
    virtual vex_int32 OperateMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result,
                                           const tVEXVariant *operand, iVEXDispatch2 *objthis) = 0;

    // slot 25: register (VEX_NI_REGISTER, instance in) or fetch (VEX_NI_GET, instance out) a
    // native instance under a class ID.
    virtual vex_int32 AccessNativeInstance(vex_int action, vex_int32 classid, iVEXNativeInstance **instance) = 0;

    // slot 26: class-name list and hook names (VEX_CLASSINFO_*); value is in or out.
    virtual vex_int32 AccessClassInfo(vex_int kind, vex_int num, tVEXVariant *value) = 0;

    // slots 27, 28: reserved; answer VEX_STATUS_NOT_IMPLEMENTED.
    virtual vex_int32 Reserved2() = 0;
    virtual vex_int32 Reserved3() = 0;

protected:
    // Objects are destroyed only through Release; the interface itself has no destructor slot.
    ~iVEXDispatch2() = default;
};

// The native data behind one script object of a native class, registered in that object under the
// class's ID (AccessNativeInstance). The object owns it: it calls Invalidate when the object is
// finalized and Destroy when the object is destroyed. Like iVEXDispatch2, the order of the operations
// is part of the binary interface.
class iVEXNativeInstance
{
public:
    // slot 0: called by the class's constructor with the constructor's parameters.
    virtual vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) = 0;
    // slot 1: the script object is being finalized.
    virtual void Invalidate() = 0;
    // slot 2: the script object is being destroyed; the instance deletes itself.
    virtual void Destroy() = 0;

protected:
    ~iVEXNativeInstance() = default;
};

// The slots of a native instance, for the engine's calls of instances that a plug-in may have made:
// such an instance has its operations in slot order but no C++ type information behind them, so the
// sanitizer's dynamic-type check does not apply to these calls.
__attribute__((no_sanitize("vptr"))) inline vex_int32 VEXInstanceConstruct(iVEXNativeInstance *ni, vex_int numparams,
                                                                          tVEXVariant **params, iVEXDispatch2 *object)
{
    return ni->Construct(numparams, params, object);
}
__attribute__((no_sanitize("vptr"))) inline void VEXInstanceInvalidate(iVEXNativeInstance *ni)
{
    ni->Invalidate();
}
__attribute__((no_sanitize("vptr"))) inline void VEXInstanceDestroy(iVEXNativeInstance *ni)
{
    ni->Destroy();
}

// Whether obj, an object whose first field points at its operations (a script object, a native
// instance), was made by the engine: its operations lie in the engine's own image. Only such an object
// may be looked at through C++ type information (dynamic_cast, typeid); one that a plug-in made is
// reached through its slots alone. False for null.
bool VEXIsEngineMadeObject(const void *obj);
