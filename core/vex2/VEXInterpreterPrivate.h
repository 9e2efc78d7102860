// What the parts of the virtual machine share among themselves (the dispatch loop, the member
// instructions, the code unit's object operations): operand access, the depth bound of script-driven
// recursion and the member instructions that the loop hands out of line.
#pragma once

#include "VEXInterCode.h"
#include "VEXNative.h"
#include "VEXVariant.h"

#include <array>

class tVEXObjectProxy;

namespace VEXVM {

// --- Operands -------------------------------------------------------------------------------------
// Register and constant operands are byte offsets (VEXOpcodes.h): no multiplication per access.
inline tVEXVariant &Reg(tVEXVariant *ra, vex_int32 offset)
{
    return *reinterpret_cast<tVEXVariant *>(reinterpret_cast<char *>(ra) + offset);
}
inline tVEXVariant &Const(tVEXVariant *da, vex_int32 offset)
{
    return *reinterpret_cast<tVEXVariant *>(reinterpret_cast<char *>(da) + offset);
}

// The record of a value, for the fast paths of the loop. The value is a standard-layout class whose
// only base is its record, so the two addresses are the same object's.
inline tVEXVariant_S &Raw(tVEXVariant &v)
{
    return *reinterpret_cast<tVEXVariant_S *>(&v);
}
inline const tVEXVariant_S &Raw(const tVEXVariant &v)
{
    return *reinterpret_cast<const tVEXVariant_S *>(&v);
}

// The object in the running function's %-1 (null when there is none).
inline iVEXDispatch2 *RunningThis(tVEXVariant *ra)
{
    const tVEXVariant_S &self = Raw(ra[-1]);
    return self.vt == VEX_TYPE_OBJECT ? self.Object.Object : nullptr;
}

// The this object a call into the object receiver passes (its object not null): the receiver's bound
// this, else the running function's this, else the receiver itself.
inline iVEXDispatch2 *ReceiverThis(const tVEXVariant_S &receiver, tVEXVariant *ra)
{
    if (iVEXDispatch2 *bound = receiver.Object.ObjThis)
        return bound;
    if (iVEXDispatch2 *running = RunningThis(ra))
        return running;
    return receiver.Object.Object;
}

// A member name from a constant: its text (never null: an empty name is the empty text, not "the
// object itself") and the hint word of its record.
struct tConstName
{
    const vex_char *Text;
    vex_uint32 *Hint;
    tVEXVariantString *Record;
};
inline tConstName ConstantName(const tVEXVariant &constant)
{
    const tVEXVariant_S &raw = Raw(constant);
    if (raw.vt == VEX_TYPE_STRING && raw.String) [[likely]]
        return {*raw.String, raw.String->GetHint(), raw.String};
    // The code generator only makes non-empty string names; anything else is the empty name.
    return {u"", nullptr, nullptr};
}

// Whether a value of this type holds no reference (void, integer, real).
inline bool IsScalarType(vex_int32 type)
{
    // The types that hold references are the three after void: one subtraction and one compare.
    static_assert(VEX_TYPE_OBJECT == 1 && VEX_TYPE_STRING == 2 && VEX_TYPE_OCTET == 3);
    return static_cast<vex_uint32>(type - VEX_TYPE_OBJECT) > static_cast<vex_uint32>(VEX_TYPE_OCTET - VEX_TYPE_OBJECT);
}

// Whether none of these values' types holds a reference: every test made, with no branch between them.
template <typename... T> inline bool AllScalarTypes(T... types)
{
    return (static_cast<unsigned>(IsScalarType(types)) & ...);
}

// to := from. Between values that hold no references this is a plain copy of the record; anything
// else takes the value's assignment (references taken before the old content is released).
inline void Assign(tVEXVariant &to, const tVEXVariant &from)
{
    tVEXVariant_S &t = Raw(to);
    const tVEXVariant_S &f = Raw(from);
    if (AllScalarTypes(t.vt, f.vt)) [[likely]]
    {
        // Field by field: a wider copy of the record would read the payload just written by an
        // arithmetic instruction through a store it cannot forward from.
        t.Integer = f.Integer;
        t.vt = f.vt;
    }
    else if (f.vt == VEX_TYPE_STRING && (t.vt == VEX_TYPE_STRING || IsScalarType(t.vt)))
    {
        // A string over a string or a scalar (the keys and texts that loops copy): the new reference
        // first, then the old one given back, inline unless it is the last.
        tVEXVariantString *incoming = f.String;
        if (incoming)
            incoming->AddRef();
        tVEXVariantString *old = t.vt == VEX_TYPE_STRING ? t.String : nullptr;
        t.String = incoming;
        t.vt = VEX_TYPE_STRING;
        if (old)
            old->Release();
    }
    else
        to = from;
}

// value := void, for a value that holds no reference (or one whose references are not counted).
inline void MakeVoid(tVEXVariant &value)
{
    tVEXVariant_S &v = Raw(value);
    v.vt = VEX_TYPE_VOID;
    v.Integer = 0;
}

// value := void, releasing what it held.
inline void ClearValue(tVEXVariant &value)
{
    if (IsScalarType(Raw(value).vt)) [[likely]]
        MakeVoid(value);
    else
        value.Clear();
}

// to := the integer n.
inline void AssignInteger(tVEXVariant &to, tTVInteger n)
{
    tVEXVariant_S &t = Raw(to);
    if (IsScalarType(t.vt)) [[likely]]
    {
        t.vt = VEX_TYPE_INTEGER;
        t.Integer = n;
    }
    else
    {
        to = n;
    }
}

// Equal NUL-terminated texts.
inline bool TextEquals(const vex_char *a, const vex_char *b)
{
    for (;; ++a, ++b)
    {
        if (*a != *b)
            return false;
        if (!*a)
            return true;
    }
}

// --- Depth bound ----------------------------------------------------------------------------------
// A stack overflow is a fatal signal on this platform, not an exception: every level of script-driven
// recursion (a function run, a step of the super-class search) takes a guard, which raises a
// catchable engine error when the depth reaches the limit derived from the thread's stack size, or
// when the machine stack itself comes within a safety margin of its end.
class tDepthGuard
{
public:
    tDepthGuard();
    ~tDepthGuard();
    tDepthGuard(const tDepthGuard &) = delete;
    tDepthGuard &operator=(const tDepthGuard &) = delete;
};
// RunFunction of `unit` from the start of its code for native code (a comparison of the array sort,
// for one) that keeps the unit and objthis until the run has ended: the loop's short run where it
// applies (a run on this thread called the native code), else RunFunction.
void RunForNative(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis, tVEXVariant **args, vex_int numargs,
                  tVEXVariant *result);
// The depth limit of the calling thread (computed on first use).
vex_int GetDepthLimit();
// The current depth of the calling thread.
vex_int GetDepth();
// Whether the machine stack of the calling thread has come within the guard's safety margin of its
// end: native code recursing over script data of its own depth limit stops there too.
bool StackIsLow();
// The text of the error raised by the guard.
const vex_char *GetDepthErrorText();

// A hold on a unit (none for null) for the length of a run, where the callee's place may not hold it
// until the run ends.
struct tUnitHold
{
    tVEXInterCodeContext *Unit;
    explicit tUnitHold(tVEXInterCodeContext *unit) : Unit(unit)
    {
        if (Unit)
            Unit->tVEXDispatch::AddRef();
    }
    ~tUnitHold()
    {
        if (Unit)
            Unit->tVEXDispatch::Release();
    }
    tUnitHold(const tUnitHold &) = delete;
    tUnitHold &operator=(const tUnitHold &) = delete;
};

// RunForNative with the unit held for the length of the run, for native code whose caller's hold on
// the unit may be the only other one.
void RunHeldForNative(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis, tVEXVariant **args, vex_int numargs,
                      tVEXVariant *result);
// RunFunction of `unit` from the start of its code, for an instruction of the loop of a run on this
// thread (which holds the frame stack and has masked the floating-point exceptions already).
void RunFromLoop(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis, tVEXVariant **args, vex_int numargs,
                 tVEXVariant *result);
// The same for a property's getter (`argument` null, the value into result) or setter (its one
// argument), found in `property` (the property object and its closure's this `own`, which may be
// null) and run on `own`, else objthis, by a member instruction of the run whose %0 is at callerBase.
// The property and `own` are held for the run, as GetValue and a member's write hold them, `own` only
// where `ownKept` does not tell that the instruction's receiver register (which the accessor cannot
// reach) holds it already. A run that needs nothing more than the loop's direct call serves takes
// that call's short way, with a this proxy of its own that takes only the references nobody else
// holds meanwhile.
void RunAccessorFromLoop(tVEXInterCodeContext *unit, iVEXDispatch2 *property, iVEXDispatch2 *own, bool ownKept,
                         iVEXDispatch2 *objthis, const tVEXVariant *argument, tVEXVariant *result,
                         tVEXVariant *callerBase);

// --- Member instructions (VEXMemberAccess.cpp) ----------------------------------------------------
// Each takes the running unit, the register base, the constant base and the instruction's words
// (code[0] is the opcode) and performs the instruction; the loop advances by the table's length.
void GetMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code, vex_uint32 flags);
// `new`'s call of the constructor `value` on the new instance, where CallValue would simply run a script
// function without a this of its own: run here (true); false leaves the call to CallValue.
bool CallConstructorDirect(const tVEXVariant &value, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *instance);
void GetMemberIndirect(tVEXVariant *ra, const vex_int32 *code, vex_uint32 flags);
void SetMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code, vex_uint32 flags);
void SetMemberIndirect(tVEXVariant *ra, const vex_int32 *code, vex_uint32 flags);
void GetThroughProperty(tVEXVariant *ra, const vex_int32 *code);
void SetThroughProperty(tVEXVariant *ra, const vex_int32 *code);
// The pd, pi and p forms of the operators and of inc/dec; op is the operation code.
void OperateMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code, vex_int op, bool hasOperand);
void OperateMemberIndirect(tVEXVariant *ra, const vex_int32 *code, vex_int op, bool hasOperand);
void OperateThroughProperty(tVEXVariant *ra, const vex_int32 *code, vex_int op, bool hasOperand);
void DeleteMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code);
void DeleteMemberIndirect(tVEXVariant *ra, const vex_int32 *code);
void TypeOfMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code);
void TypeOfMemberIndirect(tVEXVariant *ra, const vex_int32 *code);
// The four call opcodes; answer the instruction's length. args and numargs are the running
// function's own arguments (the ... and * forms pass them on).
vex_int CallInstruction(tVEXInterCodeContext *unit, tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code,
                        tVEXVariant **args, vex_int numargs);
// A calld of an array's own push method on the array bound to itself, with a plain argument list: the
// items appended in place, as the general call would append them (tVEXArrayObject::PushInPlace). The
// instruction's length, or 0 (nothing done) for anything else, which CallInstruction serves.
vex_int PushDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code);
// A call, calld or calli of a script function with a plain argument list, which the loop runs without
// the general call path: the unit, the this object it runs on, and the this proxy of a running function
// where the callee was found through one (null otherwise).
struct tDirectCall
{
    tVEXInterCodeContext *Unit;
    iVEXDispatch2 *This;
    tVEXObjectProxy *Proxy;
};

// Whether a direct call by the opcode must hold its unit: a calld or calli finds it in a member or an
// item that the callee may overwrite; a call's register holds it until the call ends.
constexpr bool DirectCallHoldsUnit(vex_int32 opcode)
{
    return opcode != VEX_VM_CALL;
}

// The kinds of unit that a call runs as a plain function run: functions, expression functions,
// property setters and getters, and classes. A table over every value of the kind's byte: one load.
inline constexpr auto RunsAsFunction = [] {
    std::array<bool, 256> runs{};
    for (tVEXContextType kind : {VEX_CONTEXT_FUNCTION, VEX_CONTEXT_EXPR_FUNCTION, VEX_CONTEXT_PROPERTY_SETTER,
                                 VEX_CONTEXT_PROPERTY_GETTER, VEX_CONTEXT_CLASS})
        runs[kind] = true;
    return runs;
}();

// The code unit a call of `object` runs as a plain function call (with its closure's this, else the
// caller's); null for anything CallMember of the unit would not simply run.
[[gnu::always_inline]] inline tVEXInterCodeContext *DirectUnit(iVEXDispatch2 *object)
{
    if (!object || !VEXIsExactly<tVEXInterCodeContext>(object))
        return nullptr;
    auto *unit = static_cast<tVEXInterCodeContext *>(object);
    if (unit->IsInvalidated())
        return nullptr;
    return RunsAsFunction[unit->GetContextType()] ? unit : nullptr;
}
// The same for a value.
[[gnu::always_inline]] inline tVEXInterCodeContext *DirectCallee(const tVEXVariant &value)
{
    const tVEXVariant_S &raw = Raw(value);
    return raw.vt == VEX_TYPE_OBJECT ? DirectUnit(raw.Object.Object) : nullptr;
}

// Remembered member lookups, one pair per instruction that reads or calls a member by constant name
// (two instructions may share a pair: a lookup checks the name and the object's layout, never trusts
// the slot alone).
constexpr std::uintptr_t MemberCacheCount = 4096;
extern tVEXMemberCache GMemberCaches[MemberCacheCount][2];

// The slot of the instruction at code in the tables kept per instruction.
inline std::uintptr_t CacheSlotOf(const vex_int32 *code)
{
    return (reinterpret_cast<std::uintptr_t>(code) / sizeof(vex_int32)) % MemberCacheCount;
}

inline tVEXMemberCache *CachesOf(const vex_int32 *code)
{
    return GMemberCaches[CacheSlotOf(code)];
}

// The entry places that calls by constant name remember beside their lookups, one per instruction
// (shared alike: a place is checked against the name too).
extern tVEXEntryPlace GEntryPlaces[MemberCacheCount];

inline tVEXEntryPlace &PlaceOf(const vex_int32 *code)
{
    return GEntryPlaces[CacheSlotOf(code)];
}

// The resolution of direct calls sees the object proxy's class. A file that uses only the operand and
// value helpers (the plain object's own) defines VEXVM_VALUE_HELPERS_ONLY and is left without it: one
// more class with reference counting of its own changes how the compiler treats that file's calls of
// AddRef and Release, which it then no longer builds in.
#ifndef VEXVM_VALUE_HELPERS_ONLY
} // namespace VEXVM

#include "VEXArray.h"
#include "VEXDictionary.h"
#include "VEXObjectProxy.h"

namespace VEXVM {

// Whether a read of a member that holds `value` gives the value as it stands, as GetValue would: any
// value but an object that answers a read without a name itself (a property). A plain object, a
// dictionary, an array, a code unit that is no property and a class object of the engine's own (the
// Array and Dictionary that literals make their objects with, for one) answer such a read with "no
// property" (an invalidated one as well), and the read then gives the value; null holds no object to
// ask.
[[gnu::always_inline]] inline bool ReadsAsItself(const tVEXVariant &value)
{
    const tVEXVariant_S &raw = Raw(value);
    if (raw.vt != VEX_TYPE_OBJECT)
        return true;
    iVEXDispatch2 *object = raw.Object.Object;
    if (!object || VEXIsExactly<tVEXCustomObject>(object))
        return true;
    if (VEXIsExactly<tVEXInterCodeContext>(object))
        return static_cast<tVEXInterCodeContext *>(object)->GetContextType() != VEX_CONTEXT_PROPERTY;
    return VEXIsExactly<tVEXArrayObject>(object) || VEXIsExactly<tVEXDictionaryObject>(object) ||
           VEXIsEngineClassObject(object);
}

// The plain object whose remembered lookups a member instruction by constant name at code (receiver
// code[2], name *code[3]) may use as they stand: the receiver itself when it is a plain object or a
// dictionary, or the first object of a run's this proxy that is one; null for any other receiver or
// name. `record` is the name's interned record.
[[gnu::always_inline]] inline tVEXCustomObject *RememberedHolder(tVEXVariant *ra, tVEXVariant *da,
                                                                const vex_int32 *code, tVEXVariantString *&record)
{
    const tVEXVariant_S &receiver = Raw(Reg(ra, code[2]));
    const tVEXVariant_S &constant = Raw(Const(da, code[3]));
    if (receiver.vt != VEX_TYPE_OBJECT || constant.vt != VEX_TYPE_STRING)
        return nullptr;
    iVEXDispatch2 *object = receiver.Object.Object;
    if (object && VEXIsExactly<tVEXObjectProxy>(object))
        object = static_cast<tVEXObjectProxy *>(object)->GetFirst();
    if (!object || !(VEXIsExactly<tVEXCustomObject>(object) || VEXIsExactly<tVEXDictionaryObject>(object)))
        return nullptr;
    record = constant.String;
    return static_cast<tVEXCustomObject *>(object);
}

// The value that the gpd at code (a read by constant name) copies, where the instruction's remembered
// lookup holds as it stands and the value reads as itself. Null for anything else (a property, the
// result going to the receiver's register), which GetMemberDirect serves as before. Built into the
// loop.
[[gnu::always_inline]] inline const tVEXVariant *RememberedRead(tVEXVariant *ra, tVEXVariant *da,
                                                               const vex_int32 *code)
{
    if (code[1] == code[2])
        return nullptr;
    tVEXVariantString *record;
    tVEXCustomObject *holder = RememberedHolder(ra, da, code, record);
    if (!holder)
        return nullptr;
    const tVEXVariant *value = holder->RememberedReadValue(record, CachesOf(code)[0]);
    return value && ReadsAsItself(*value) ? value : nullptr;
}

// The spd or spde at code (a write by constant name, receiver code[1], name *code[2], value code[3])
// where the instruction's remembered lookup holds as it stands on the receiver, a plain object, or on
// the first object of a run's this proxy, and neither the member's value nor the new one holds
// references: then the write is the marking and a copy, done here (true). False, with nothing done, for
// anything else, which SetMemberDirect serves as before. Built into the loop.
[[gnu::always_inline]] inline bool RememberedScalarWrite(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code)
{
    const tVEXVariant_S &receiver = Raw(Reg(ra, code[1]));
    const tVEXVariant_S &constant = Raw(Const(da, code[2]));
    const tVEXVariant &value = Reg(ra, code[3]);
    if (receiver.vt != VEX_TYPE_OBJECT || constant.vt != VEX_TYPE_STRING || !IsScalarType(Raw(value).vt))
        return false;
    iVEXDispatch2 *object = receiver.Object.Object;
    if (object && VEXIsExactly<tVEXObjectProxy>(object))
        object = static_cast<tVEXObjectProxy *>(object)->GetFirst();
    if (!object || !VEXIsExactly<tVEXCustomObject>(object))
        return false;
    tVEXMemberEntry *e =
        static_cast<tVEXCustomObject *>(object)->RememberedWriteEntry(constant.String, CachesOf(code)[0]);
    if (!e || !IsScalarType(Raw(e->Value).vt))
        return false;
    e->Flags &= ~VEX_MEMBER_HIDDEN;
    Assign(e->Value, value);
    return true;
}

// The item an index read of an array receiver bound to itself (the receiver is its own this) finds,
// or null for any other receiver, member or index.
inline const tVEXVariant *FindArrayItem(const tVEXVariant &receiver, const tVEXVariant &member)
{
    const tVEXVariant_S &object = Raw(receiver);
    const tVEXVariant_S &index = Raw(member);
    if (object.vt != VEX_TYPE_OBJECT || index.vt != VEX_TYPE_INTEGER || index.Integer < INT32_MIN ||
        index.Integer > INT32_MAX || !object.Object.Object || object.Object.ObjThis != object.Object.Object ||
        !VEXIsExactly<tVEXArrayObject>(object.Object.Object))
        return nullptr;
    return static_cast<tVEXArrayObject *>(object.Object.Object)->FindOwnItem(static_cast<vex_int>(index.Integer));
}

// The gpd at code (a read by constant name) where it reads the count of an array bound to itself
// through the instruction's remembered lookup, as the general read's own way for it answers: done
// (true) or left to GetMemberDirect (false).
[[gnu::always_inline]] inline bool RememberedArrayCount(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code)
{
    const tVEXVariant_S &receiver = Raw(Reg(ra, code[2]));
    const tVEXVariant_S &constant = Raw(Const(da, code[3]));
    if (receiver.vt != VEX_TYPE_OBJECT || constant.vt != VEX_TYPE_STRING || code[1] == code[2])
        return false;
    iVEXDispatch2 *object = receiver.Object.Object;
    if (!object || !VEXIsExactly<tVEXArrayObject>(object) || ReceiverThis(receiver, ra) != object)
        return false;
    tTVInteger count;
    if (!static_cast<tVEXArrayObject *>(object)->RememberedCount(constant.String, CachesOf(code)[0], count))
        return false;
    AssignInteger(Reg(ra, code[1]), count);
    return true;
}

// The value that the gpi at code (a read by a register's value) copies, where it is found in place and
// reads as itself (or the read asks for no property): an item of an array bound to itself by an
// integer index (as GetMemberByIndex reads it), or a member that a plain object or a dictionary has
// by a string (looked up with the string's own record and hint, nothing remembered: the keys change
// from one run of the instruction to the next). Null for anything else, which GetMemberIndirect
// serves as before. Built into the loop.
[[gnu::always_inline]] inline const tVEXVariant *IndexedRead(tVEXVariant *ra, const vex_int32 *code,
                                                            vex_uint32 flags)
{
    const tVEXVariant_S &receiver = Raw(Reg(ra, code[2]));
    const tVEXVariant_S &member = Raw(Reg(ra, code[3]));
    if (receiver.vt != VEX_TYPE_OBJECT || code[1] == code[2])
        return nullptr;
    iVEXDispatch2 *object = receiver.Object.Object;
    if (!object)
        return nullptr;
    const tVEXVariant *value;
    if (member.vt == VEX_TYPE_INTEGER)
    {
        value = FindArrayItem(Reg(ra, code[2]), Reg(ra, code[3]));
    }
    else
    {
        if (member.vt != VEX_TYPE_STRING || !member.String ||
            !(VEXIsExactly<tVEXDictionaryObject>(object) || VEXIsExactly<tVEXCustomObject>(object)))
            return nullptr;
        if (static_cast<tVEXCustomObject *>(object)->LookupRecordForReadOnce(member.String, value) !=
            tVEXCustomObject::tCallLookup::Found)
            return nullptr;
    }
    return value && ((flags & VEX_FLAG_NO_PROPERTY) || ReadsAsItself(*value)) ? value : nullptr;
}

// The member that an operator by constant name at code works on, where the instruction's remembered
// lookup holds as it stands (the operator's own lookup then finds that member too); null for anything
// else, which OperateMemberDirect serves.
[[gnu::always_inline]] inline tVEXVariant *RememberedMember(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code)
{
    tVEXVariantString *record;
    tVEXCustomObject *holder = RememberedHolder(ra, da, code, record);
    // The holder's own member: changed as the operator would change it.
    return holder ? const_cast<tVEXVariant *>(holder->RememberedValue(record, CachesOf(code)[0])) : nullptr;
}

// ResolveDirectCall's answer for a calld whose receiver is an object (not null) and whose result
// register is not the receiver's: the general path's own lookups, which remember what they find.
bool ResolveMemberCallFully(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code, tDirectCall &call);

// Fills `call` and answers true when the instruction at code (call, calld or calli: opcode) calls a script
// function that the general path would run as a plain function run, with no reference to take for
// the receiver; false leaves the instruction to CallInstruction. A calli is resolved only where it
// calls an item of an array bound to itself by an integer index.
// Built into the loop: a calld whose name the instruction's remembered lookups find as they stand, in
// a plain object or through a run's this proxy (in its first object, or in its second where the first
// is remembered to lack the name), is resolved here with the checks that such lookups make (each
// object's type, validity and layout, the entry's name, the value's unit); any other calld goes
// through ResolveMemberCallFully, which answers the same wherever this answers.
[[gnu::always_inline]] inline bool ResolveDirectCall(vex_int32 opcode, tVEXVariant *ra, tVEXVariant *da,
                                                     const vex_int32 *code, tDirectCall &call)
{
    const vex_int32 resultOffset = code[1], receiverOffset = code[2];
    const tVEXVariant_S &receiver = Raw(Reg(ra, receiverOffset));
    // The receiver's register holds the receiver and its this (or the caller's this register does)
    // until the call ends, unless the result goes there while the callee still runs (one compare: a
    // receiver in %0 without a result register is left to the general path as well). A receiver that
    // is no object, or none, takes the general path, which reports it.
    if (resultOffset == receiverOffset) [[unlikely]]
        return false;
    if (receiver.vt != VEX_TYPE_OBJECT || !receiver.Object.Object) [[unlikely]]
        return false;
    if (opcode == VEX_VM_CALL)
    {
        // A function value: the unit's CallMember would run it on the this the receiver gives; the
        // register holds the unit.
        call.Unit = DirectCallee(Reg(ra, receiverOffset));
        call.This = ReceiverThis(receiver, ra);
        call.Proxy = nullptr;
        return call.Unit != nullptr;
    }
    if (opcode == VEX_VM_CALLI)
    {
        // The item CallMemberByIndex would call, on its bound this, else the this the receiver gives;
        // the callee may overwrite the item that holds the unit.
        const tVEXVariant *item = FindArrayItem(Reg(ra, receiverOffset), Reg(ra, code[3]));
        call.Unit = item ? DirectCallee(*item) : nullptr;
        if (!call.Unit)
            return false;
        iVEXDispatch2 *closureThis = Raw(*item).Object.ObjThis;
        call.This = closureThis ? closureThis : ReceiverThis(receiver, ra);
        call.Proxy = nullptr;
        return true;
    }
    const tVEXVariant_S &constant = Raw(Const(da, code[3]));
    iVEXDispatch2 *object = receiver.Object.Object;
    tVEXObjectProxy *proxy = nullptr;
    if (VEXIsExactly<tVEXObjectProxy>(object))
    {
        // The proxy asks its first object, then, when that has no such member, its second.
        proxy = static_cast<tVEXObjectProxy *>(object);
        object = proxy->GetFirst();
    }
    const tVEXVariant *value = nullptr;
    if (object && constant.vt == VEX_TYPE_STRING && VEXIsExactly<tVEXCustomObject>(object)) [[likely]]
    {
        auto *first = static_cast<tVEXCustomObject *>(object);
        tVEXVariantString *name = constant.String;
        tVEXEntryPlace &place = PlaceOf(code);
        const tVEXMemberEntry *e = first->PlacedEntry(name, place, [code]() -> const tVEXMemberCache & {
            return CachesOf(code)[0];
        });
        if (!e && proxy && name && first->RememberedAbsent(name->GetHint(), CachesOf(code)[0]))
        {
            iVEXDispatch2 *second = proxy->GetSecond();
            if (second && second != object && VEXIsExactly<tVEXCustomObject>(second))
                e = static_cast<tVEXCustomObject *>(second)->PlacedEntry(
                    name, place, [code]() -> const tVEXMemberCache & { return CachesOf(code)[1]; });
        }
        value = e ? &e->Value : nullptr;
    }
    tVEXInterCodeContext *unit = value ? DirectCallee(*value) : nullptr;
    if (!unit) [[unlikely]]
    {
        // (Filled apart and copied: a call whose address is never taken keeps its fields in registers.)
        tDirectCall full{};
        const bool found = ResolveMemberCallFully(ra, da, code, full);
        call = full;
        return found;
    }
    iVEXDispatch2 *closureThis = Raw(*value).Object.ObjThis;
    call.Unit = unit;
    call.This = closureThis ? closureThis : ReceiverThis(receiver, ra);
    call.Proxy = proxy;
    return true;
}
#endif
void ChangeClosureThis(tVEXVariant *ra, const vex_int32 *code);
void AddClassName(tVEXVariant *ra, const vex_int32 *code);
void InvalidateObject(tVEXVariant &value);
void CheckObjectValid(tVEXVariant &value);
void FirstCharCode(tVEXVariant &value);
void CharFromCode(tVEXVariant &value);

} // namespace VEXVM
