/*
 * Provides the base behaviour that script objects fall back on: how the last reference is given
 * up, what unsupported member operations report, and how an operation code changes a value. A last
 * release goes through ReleaseLastQueued, which limits recursion with a counter and a queue shared
 * by all objects, and then through ReleaseLast, which runs the hook and deletes. By-index
 * operations turn the number into text and call the named ones. OperateMember is built from
 * GetMember, VEXDoVariantOperation and SetMember, so it works for an object whose get and set
 * succeed.
 */
#include "VEXObject.h"

#include "VEXCharset.h"
#include "VEXVariant.h"

#include <vector>

// --- Reference counting ------------------------------------------------------------------------------

namespace {

// Destroying an object releases what it holds, which may destroy the next object, and so on: a long
// chain (a linked list of dictionaries, arrays nested deep) would nest one destruction in the other
// until the machine stack overflows. Past a depth the last release of an object is therefore only
// queued with its last reference, and the outermost destruction destroys the queued objects one after
// the other once it is done itself.
constexpr vex_int MaxNestedDestructions = 64;
// Counts the destructions now on the stack. It stays within 0 and MaxNestedDestructions, because a
// release that finds the limit reached is queued before it could raise the count.
vex_int NestedDestructions = 0;
std::vector<tVEXDispatch *> &WaitingDestructions()
{
    // Holds plain pointers and adds no reference of its own. Each entry still has its last
    // reference uncounted-down, and that reference keeps the object alive until the queue is
    // drained.
    static std::vector<tVEXDispatch *> waiting;
    return waiting;
}

// Ties the count to a scope, so it also drops when an exception leaves the destruction. A count
// left too high would keep the queue from ever being drained.
struct tDestructionLevel
{
    tDestructionLevel() { NestedDestructions++; }
    ~tDestructionLevel() { NestedDestructions--; }
};

} // namespace

// Gives up the last reference, now or later. In a chain of 1000 objects where each one releases
// the next through this method, the first 64 are destroyed nested and the 65th is queued. The
// outermost call then takes it from the queue at level 1, which destroys objects 65 to 128 and
// queues the 129th, and so on.
[[gnu::hot]]
vex_uint tVEXDispatch::ReleaseLastQueued()
{
    if (NestedDestructions >= MaxNestedDestructions)
    {
        // The 0 tells the caller that its reference is gone, although the object itself exists
        // until the outermost call reaches it.
        WaitingDestructions().push_back(this);
        return 0;
    }
    vex_uint count;
    {
        // The inner block ends this level before the test below, so that only the outermost call
        // sees 0 there.
        tDestructionLevel level;
        count = ReleaseLast();
    }
    if (NestedDestructions == 0)
    {
        std::vector<tVEXDispatch *> &waiting = WaitingDestructions();
        // The queue is tested anew on each pass because destroying one entry may add others.
        while (!waiting.empty())
        {
            tVEXDispatch *next = waiting.back();
            // The entry is removed before its release: ReleaseLast may push to this same vector,
            // and a later pop would then drop the wrong object.
            waiting.pop_back();
            // Keeps the count at 1 or more during the release, so nested calls do not start a
            // drain of their own inside this one.
            tDestructionLevel level;
            next->ReleaseLast();
        }
    }
    return count;
}

// Expects RefCount to still include the reference being released. If the hook stores one new
// reference, the count is 2 here, drops to 1, and 1 is returned.
vex_uint tVEXDispatch::ReleaseLast()
{
    if (!DestructionPrepared)
    {
        // Set before the call so that the hook runs at most once, even when it keeps the object
        // alive and the last reference is released again later.
        DestructionPrepared = true;
        PrepareDestruction();
    }
    // The hook may have kept the object alive by storing a new reference somewhere.
    if (RefCount == 1)
    {
        // No member may be touched after this, which is why 0 is returned as a constant.
        delete this;
        return 0;
    }
    return static_cast<vex_uint>(--RefCount);
}

void tVEXDispatch::PrepareDestruction() {}

tVEXDispatch::~tVEXDispatch()
{
    DestructionPrepared = true;
}

// --- Defaults of the named operations ----------------------------------------------------------------

namespace {

// A null name addresses the object itself, so the operation is unsupported as such; with a name,
// the object merely has no such member.
vex_int32 MemberOrSelfDefault(const vex_char *name)
{
    return name ? VEX_STATUS_MEMBER_NOT_FOUND : VEX_STATUS_NOT_IMPLEMENTED;
}

// The member name of an index: its decimal text.
struct tIndexName
{
    // The text lives inside the temporary, so the pointer handed to a named operation is valid
    // only until that call returns.
    vex_char Text[VEX_INT_STR_SIZE];
    explicit tIndexName(vex_int num) { VEX_int_to_str(num, Text); }
    operator const vex_char *() const { return Text; }
};

} // namespace

// This default and the similar ones below look only at whether name is null; result and the other
// arguments stay untouched.
vex_int32 tVEXDispatch::CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                   vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return MemberOrSelfDefault(name);
}

vex_int32 tVEXDispatch::GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                  iVEXDispatch2 *objthis)
{
    return MemberOrSelfDefault(name);
}

vex_int32 tVEXDispatch::SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                                  iVEXDispatch2 *objthis)
{
    return MemberOrSelfDefault(name);
}

vex_int32 tVEXDispatch::RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis)
{
    return MemberOrSelfDefault(name);
}

vex_int32 tVEXDispatch::InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                         iVEXDispatch2 *objthis)
{
    return MemberOrSelfDefault(name);
}

vex_int32 tVEXDispatch::IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis)
{
    return MemberOrSelfDefault(name);
}

vex_int32 tVEXDispatch::CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                       iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                       iVEXDispatch2 *objthis)
{
    return MemberOrSelfDefault(name);
}

vex_int32 tVEXDispatch::IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                     const vex_char *classname, iVEXDispatch2 *objthis)
{
    return MemberOrSelfDefault(name);
}

// Reads the member, changes a local copy and writes it back. With a member of 5, VEX_OP_ADD and an
// operand of 3, SetMember receives 8 and result gets 8.
vex_int32 tVEXDispatch::OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                      const tVEXVariant *operand, iVEXDispatch2 *objthis)
{
    vex_int op = static_cast<vex_int>(flag & VEX_OPERATION_MASK);
    // Checked before the member is read, so a bad code or operand has no side effect.
    if (!VEXIsValidOperation(op, operand)) return VEX_STATUS_INVALID_PARAM;

    tVEXVariant value;
    // Flag 0 is passed here and to SetMember: the operation code and all other bits of the
    // caller's flag are dropped.
    vex_int32 status = GetMember(0, name, hint, &value, objthis);
    if (VEXStatusFailed(status)) return status;

    VEXDoVariantOperation(op, value, operand);

    status = SetMember(0, name, hint, &value, objthis);
    if (VEXStatusFailed(status)) return status;

    // Written only once the store has succeeded. The operand is no longer needed by then, so
    // result may be the same variant.
    if (result) *result = value;
    return VEX_STATUS_OK;
}

// Unlike the defaults above, this one gives the same status with or without a name, and so does
// CountMembersByIndex.
vex_int32 tVEXDispatch::CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXDispatch::SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name, const tVEXVariant *value,
                                                iVEXDispatch2 *objthis)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXDispatch::EnumerateMembers(vex_uint32 flag, tVEXVariantClosure *callback, iVEXDispatch2 *objthis)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXDispatch::Reserved1()
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXDispatch::AccessNativeInstance(vex_int action, vex_int32 classid, iVEXNativeInstance **instance)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXDispatch::AccessClassInfo(vex_int kind, vex_int num, tVEXVariant *value)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXDispatch::Reserved2()
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int32 tVEXDispatch::Reserved3()
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

// --- By-index operations: the member named by the decimal text of the index --------------------------

vex_int32 tVEXDispatch::CallMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, vex_int numparams,
                                          tVEXVariant **params, iVEXDispatch2 *objthis)
{
    // The index text is never null, so the named default answers VEX_STATUS_MEMBER_NOT_FOUND here,
    // not VEX_STATUS_NOT_IMPLEMENTED.
    return CallMember(flag, tIndexName(num), nullptr, result, numparams, params, objthis);
}

vex_int32 tVEXDispatch::GetMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result, iVEXDispatch2 *objthis)
{
    return GetMember(flag, tIndexName(num), nullptr, result, objthis);
}

vex_int32 tVEXDispatch::SetMemberByIndex(vex_uint32 flag, vex_int num, const tVEXVariant *value,
                                         iVEXDispatch2 *objthis)
{
    return SetMember(flag, tIndexName(num), nullptr, value, objthis);
}

vex_int32 tVEXDispatch::CountMembersByIndex(vex_int *result, vex_int num, iVEXDispatch2 *objthis)
{
    return CountMembers(result, tIndexName(num), nullptr, objthis);
}

vex_int32 tVEXDispatch::RemoveMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    return RemoveMember(flag, tIndexName(num), nullptr, objthis);
}

vex_int32 tVEXDispatch::InvalidateMemberByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    return InvalidateMember(flag, tIndexName(num), nullptr, objthis);
}

vex_int32 tVEXDispatch::IsMemberValidByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 *objthis)
{
    return IsMemberValid(flag, tIndexName(num), nullptr, objthis);
}

vex_int32 tVEXDispatch::CreateInstanceByIndex(vex_uint32 flag, vex_int num, iVEXDispatch2 **result,
                                              vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return CreateInstance(flag, tIndexName(num), nullptr, result, numparams, params, objthis);
}

vex_int32 tVEXDispatch::IsInstanceOfByIndex(vex_uint32 flag, vex_int num, const vex_char *classname,
                                            iVEXDispatch2 *objthis)
{
    return IsInstanceOf(flag, tIndexName(num), nullptr, classname, objthis);
}

vex_int32 tVEXDispatch::OperateMemberByIndex(vex_uint32 flag, vex_int num, tVEXVariant *result,
                                             const tVEXVariant *operand, iVEXDispatch2 *objthis)
{
    return OperateMember(flag, tIndexName(num), nullptr, result, operand, objthis);
}

// --- Operation codes ---------------------------------------------------------------------------------

void VEXDoVariantOperation(vex_int op, tVEXVariant &target, const tVEXVariant *operand)
{
    // A code outside the range leaves target as it is, without an error.
    if (op < VEX_OP_FIRST || op > VEX_OP_LAST) return;
    // Increment and decrement come before the null test because they take no operand.
    if (op == VEX_OP_INCREMENT)
    {
        target.increment();
        return;
    }
    if (op == VEX_OP_DECREMENT)
    {
        target.decrement();
        return;
    }
    // This call must not return, since the next line dereferences operand.
    if (!operand) VEXThrowNullAccess();
    const tVEXVariant &v = *operand;

    // Integer subtraction and multiplication wrap in 64 bits without a detour through the operators.
    bool integers = target.Type() == VEX_TYPE_INTEGER && v.Type() == VEX_TYPE_INTEGER;
    switch (op)
    {
    case VEX_OP_BITAND: target &= v; break;
    case VEX_OP_BITOR: target |= v; break;
    case VEX_OP_BITXOR: target ^= v; break;
    case VEX_OP_SUBTRACT:
        // Signed overflow is undefined in C++, unsigned arithmetic wraps: the smallest 64-bit
        // integer minus 1 becomes the largest. If either side is not an integer, the variant's own
        // operator decides.
        if (integers)
            target = static_cast<tTVInteger>(static_cast<vex_uint64>(target.AsInteger()) -
                                             static_cast<vex_uint64>(v.AsInteger()));
        else
            target.subtractequal(v);
        break;
    case VEX_OP_ADD: target += v; break;
    case VEX_OP_MODULO: target %= v; break;
    case VEX_OP_DIVIDE: target /= v; break;
    case VEX_OP_IDIVIDE: target.idivequal(v); break;
    case VEX_OP_MULTIPLY:
        // The low 64 bits of a product are the same for signed and unsigned factors, so negative
        // values come out right; 2^62 times 4 wraps to 0.
        if (integers)
            target = static_cast<tTVInteger>(static_cast<vex_uint64>(target.AsInteger()) *
                                             static_cast<vex_uint64>(v.AsInteger()));
        else
            target.multiplyequal(v);
        break;
    case VEX_OP_LOGICALOR: target.logicalorequal(v); break;
    case VEX_OP_LOGICALAND: target.logicalandequal(v); break;
    case VEX_OP_SHIFT_RIGHT: target >>= v; break;
    case VEX_OP_SHIFT_LEFT: target <<= v; break;
    case VEX_OP_SHIFT_RIGHT_ZERO: target.rbitshiftequal(v); break;
    default: break;
    }
}
