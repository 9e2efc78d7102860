// The instructions that reach into objects: member reads, writes, operators, deletion and type queries
// by constant name, by register name or index, and through property objects; the call opcodes with
// their three argument-list forms; the built-in members and methods of strings and octets; typeof,
// eval, instanceof and the copying of a class's members into a new instance.
//
// Every object is reached only through iVEXDispatch2. A negative status answered by an object becomes
// the engine error of VEXThrowFromErrorCode, with the member name (or the index's decimal text).
#include "VEXInterpreterPrivate.h"

#include "VEX.h"
#include "VEXArray.h"
#include "VEXCharset.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXFormat.h"
#include "VEXMessage.h"
#include "VEXObject.h"
#include "VEXObjectProxy.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace VEXVM {

tVEXMemberCache GMemberCaches[MemberCacheCount][2];
tVEXEntryPlace GEntryPlaces[MemberCacheCount];

namespace {

// --- Receivers ------------------------------------------------------------------------------------

// An object receiver and the this object a call into it passes: the receiver's bound this, else the
// running function's this, else the receiver itself.
struct tTarget
{
    iVEXDispatch2 *Object;
    iVEXDispatch2 *This;
};

tTarget ObjectTarget(const tVEXVariant &value, tVEXVariant *ra)
{
    const tVEXVariant_S &raw = Raw(value);
    if (raw.vt != VEX_TYPE_OBJECT)
        VEXThrowVariantConvertError(value, VEX_TYPE_OBJECT);
    if (!raw.Object.Object)
        VEXThrowNullAccess();
    return {raw.Object.Object, ReceiverThis(raw, ra)};
}

// One reference to the receiver and to its this object for the length of a call into it, so that the
// call may drop the last other reference (the register that held it, for one) without destroying the
// receiver under it.
class tTargetHold
{
public:
    explicit tTargetHold(const tTarget &target) : Target(target)
    {
        Target.Object->AddRef();
        Target.This->AddRef();
    }
    ~tTargetHold()
    {
        Target.This->Release();
        Target.Object->Release();
    }
    tTargetHold(const tTargetHold &) = delete;
    tTargetHold &operator=(const tTargetHold &) = delete;

private:
    tTarget Target;
};

// A member named by a register: an integer that fits the index argument goes by index; anything else
// (a larger integer included, which must not be cut to 32 bits) goes by its text.
struct tRegisterName
{
    bool ByIndex = false;
    vex_int Index = 0;
    ttstr Name;
    vex_char IndexText[VEX_INT_STR_SIZE] = {};

    explicit tRegisterName(const tVEXVariant &value, bool allowIndex = true)
    {
        const tVEXVariant_S &raw = Raw(value);
        if (allowIndex && raw.vt == VEX_TYPE_INTEGER && raw.Integer >= INT32_MIN && raw.Integer <= INT32_MAX)
        {
            ByIndex = true;
            Index = static_cast<vex_int>(raw.Integer);
        }
        else
        {
            Name = ttstr(value);
        }
    }
    // The name that errors show: the text, or the index's decimal text.
    const vex_char *ErrorName()
    {
        if (!ByIndex)
            return Name.c_str();
        return VEX_int_to_str(Index, IndexText);
    }
};

// Calls op(result) into the register, or into a temporary when the register also holds the receiver
// (the object must not be released by its own result while it answers).
template <typename Op>
vex_int32 IntoRegister(tVEXVariant &result, const tVEXVariant &receiver, Op op)
{
    if (&result != &receiver)
        return op(&result);
    tVEXVariant value;
    vex_int32 status = op(&value);
    if (VEXStatusSucceeded(status))
        result = std::move(value);
    return status;
}

void ThrowIfFailed(vex_int32 status, const vex_char *name)
{
    if (VEXStatusFailed(status)) [[unlikely]]
        VEXThrowFromErrorCode(status, name);
}

// The index's text is made only for the error: every successful access by index would pay for it.
void ThrowIfFailed(vex_int32 status, tRegisterName &name)
{
    if (VEXStatusFailed(status)) [[unlikely]]
        VEXThrowFromErrorCode(status, name.ErrorName());
}

[[noreturn]] void ThrowRangeError()
{
    VEXThrowError(VEXRangeError.GetMessage());
}

[[noreturn]] void ThrowMemberNotFound(const vex_char *name)
{
    VEXThrowFromErrorCode(VEX_STATUS_MEMBER_NOT_FOUND, name ? name : u"");
    __builtin_unreachable(); // a negative status always raises
}

[[noreturn]] void ThrowBadParamCount()
{
    VEXThrowFromErrorCode(VEX_STATUS_BAD_PARAM_COUNT);
    __builtin_unreachable();
}

bool IsDecimalDigit(vex_char c)
{
    return c >= u'0' && c <= u'9';
}

// The one named member of strings and octets that is no method.
constexpr const vex_char *LengthName = u"length";

// The names of the value types, indexed by VEX_TYPE_*: what typeof gives.
constexpr const vex_char *TypeNames[] = {u"void", u"Object", u"String", u"Octet", u"Integer", u"Real"};

// The index a string or octet member names: a number's integer value, or the leading decimal digits
// of a name ("length" answers through `isLength`). An empty name and one that starts with no digit
// raise member-not-found.
tTVInteger BuiltInIndex(const tVEXVariant &member, bool &isLength)
{
    isLength = false;
    const tVEXVariant_S &raw = Raw(member);
    if (raw.vt == VEX_TYPE_INTEGER || raw.vt == VEX_TYPE_REAL)
        return member.AsInteger();
    tVEXVariantString *rec = member.AsStringNoAddRef();
    if (!rec)
        ThrowMemberNotFound(u"");
    const vex_char *name = *rec;
    if (TextEquals(name, LengthName))
    {
        isLength = true;
        return 0;
    }
    if (!IsDecimalDigit(name[0]))
        ThrowMemberNotFound(name);
    tTVInteger value = 0;
    for (const vex_char *p = name; IsDecimalDigit(*p); p++)
    {
        // Beyond any length anyway: saturate rather than overflow.
        if (value > (INT64_MAX - 9) / 10)
            return INT64_MAX;
        value = value * 10 + (*p - u'0');
    }
    return value;
}

// The text of a string value and its length (UTF-16 units).
struct tStringView
{
    const vex_char *Text;
    vex_int Length;
};

tStringView ViewOf(const ttstr &s)
{
    return {s.c_str(), s.GetLen()};
}

ttstr Substring(const tStringView &s, tTVInteger start, tTVInteger count)
{
    if (count <= 0)
        return ttstr();
    return ttstr(s.Text + start, static_cast<int>(count));
}

// The built-in member of a string or octet receiver into result (true), or false for any other
// receiver; with typeName, the member's type name instead of its value.
bool GetBuiltInMember(tVEXVariant &result, const tVEXVariant &receiver, const tVEXVariant &member,
                      bool typeName = false)
{
    switch (Raw(receiver).vt)
    {
    case VEX_TYPE_STRING: tVEXInterCodeContext::GetStringMember(&result, receiver, member); break;
    case VEX_TYPE_OCTET: tVEXInterCodeContext::GetOctetMember(&result, receiver, member); break;
    default: return false;
    }
    if (typeName)
        tVEXInterCodeContext::ReplaceWithTypeName(result);
    return true;
}

// Strings and octets refuse every write.
void RefuseWriteToBuiltIn(const tVEXVariant &receiver, const tVEXVariant &member)
{
    switch (Raw(receiver).vt)
    {
    case VEX_TYPE_STRING: tVEXInterCodeContext::SetStringMember(receiver, member);
    case VEX_TYPE_OCTET: tVEXInterCodeContext::SetOctetMember(receiver, member);
    default: break;
    }
}

// --- Direct reads and calls -------------------------------------------------------------------------
// A value that reads as itself (no property) read from a plain object (or through the this proxy of a
// run) is copied here, and a script function called there runs here, without the virtual operations
// in between: the proxy's forwarding, the object's GetMember or CallMember, CallValue and the code
// unit's CallMember. A call takes exactly the references those would take, in the same order, so
// lifetimes and finalizers are the same; anything else takes the general path, which answers as before.

// The getter (Setter: the setter) that a read (a write) through `value` runs as GetMember (SetMember)
// of the property and the accessor's CallMember would run it: a plain function run on the closure's
// this, else the reader's (writer's). Null for anything else (no property, an invalidated property,
// no such accessor, one CallMember would not simply run), which GetValue (the property's SetMember)
// serves. Built into each caller: out of line, each accessor run pays a call for it.
template <bool Setter = false>
[[gnu::always_inline]] inline tVEXInterCodeContext *DirectAccessor(const tVEXVariant &value)
{
    const tVEXVariant_S &raw = Raw(value);
    if (raw.vt != VEX_TYPE_OBJECT || !raw.Object.Object || !VEXIsExactly<tVEXInterCodeContext>(raw.Object.Object))
        return nullptr;
    auto *property = static_cast<tVEXInterCodeContext *>(raw.Object.Object);
    if (property->IsInvalidated() || property->GetContextType() != VEX_CONTEXT_PROPERTY)
        return nullptr;
    return DirectUnit(Setter ? property->SetterContext : property->GetterContext);
}

// An accessor found above run on the closure's this, else `objthis`, for an instruction of the run
// whose %0 is at ra and whose receiver register is `receiver` (which holds the closure's this where it
// holds either of its objects); the run holds the property, the closure's this and the accessor. Built
// into each caller: the run takes what it needs of the property's value before anything runs.
[[gnu::always_inline]] inline void RunDirectAccessor(tVEXInterCodeContext *accessor, const tVEXVariant &property,
                                                     iVEXDispatch2 *objthis, const tVEXVariant *argument,
                                                     tVEXVariant *result, tVEXVariant *ra,
                                                     const tVEXVariant_S &receiver)
{
    const tVEXVariantClosure &closure = Raw(property).Object;
    iVEXDispatch2 *own = closure.ObjThis;
    const bool kept = own == receiver.Object.Object || own == receiver.Object.ObjThis;
    RunAccessorFromLoop(accessor, closure.Object, own, kept, objthis, argument, result, ra);
}

// The lookup of GetMember (Read) or CallMember in a custom object; a read without a cache remembers
// nothing.
template <bool Read>
tVEXCustomObject::tCallLookup LookupIn(iVEXDispatch2 *object, const vex_char *name, vex_uint32 *hint,
                                       tVEXMemberCache *cache, const tVEXVariant *&value)
{
    auto *custom = static_cast<tVEXCustomObject *>(object);
    if constexpr (Read)
        return cache ? custom->LookupForRead(name, hint, *cache, value)
                     : custom->LookupForReadOnce(name, hint, value);
    else
        return custom->LookupForCall(name, hint, *cache, value);
}

// The member value that CallMember (Read: GetMember) by name of `object` would use, or null when only
// the object itself can tell (another class, a missing-member hook, an invalidated object, no member
// at all). A dictionary reads a member it has as a plain object does. Built into each caller: out of
// line, the read of a constant name pays a call on every run. `caches` are the instruction's remembered
// lookups (a read may go without: null). `through`, when given, tells the proxy the value was found
// through (null when none).
template <bool Read>
[[gnu::always_inline]] inline const tVEXVariant *FindMemberValue(iVEXDispatch2 *object, const vex_char *name,
                                                                 vex_uint32 *hint, tVEXMemberCache *caches,
                                                                 tVEXObjectProxy **through = nullptr)
{
    using tLookup = tVEXCustomObject::tCallLookup;
    const tVEXVariant *value = nullptr;
    if (!VEXIsExactly<tVEXObjectProxy>(object))
    {
        if (VEXIsExactly<tVEXCustomObject>(object) || (Read && VEXIsExactly<tVEXDictionaryObject>(object)))
            return LookupIn<Read>(object, name, hint, caches, value) == tLookup::Found ? value : nullptr;
        return nullptr;
    }
    // The proxy asks its first object, then, when that has no such member, its second.
    auto *proxy = static_cast<tVEXObjectProxy *>(object);
    if (through)
        *through = proxy;
    iVEXDispatch2 *first = proxy->GetFirst();
    iVEXDispatch2 *second = proxy->GetSecond();
    if (!first)
        return nullptr;
    // A dictionary answers a read of a member it lacks itself (with void): only its members are
    // found here.
    bool dictionary = false;
    if (!VEXIsExactly<tVEXCustomObject>(first))
    {
        dictionary = Read && VEXIsExactly<tVEXDictionaryObject>(first);
        if (!dictionary)
            return nullptr;
    }
    tLookup found = LookupIn<Read>(first, name, hint, caches, value);
    if (found == tLookup::Found)
        return value;
    if (found == tLookup::Other || dictionary || !second || second == first || !VEXIsExactly<tVEXCustomObject>(second))
        return nullptr;
    tVEXMemberCache *secondCache = caches ? caches + 1 : nullptr;
    return LookupIn<Read>(second, name, hint, secondCache, value) == tLookup::Found ? value : nullptr;
}

// The plain object that a write or an operator by name reaches first: the target itself, or the first
// object of a run's this proxy; null for any other target. Where that object has the member as a
// plain value, the write ends there, as the proxy's forwarding and the object's own operation would.
// `alone`: nobody else is asked when that object answers that it has no such member.
// `Dictionaries`: a dictionary counts as a plain object too, for an operation that its own answer
// differs from a plain object's only where the member is absent.
template <bool Dictionaries = false>
[[gnu::always_inline]] inline tVEXCustomObject *FirstPlainObject(iVEXDispatch2 *object, bool &alone)
{
    auto plain = [](iVEXDispatch2 *o) {
        return VEXIsExactly<tVEXCustomObject>(o) || (Dictionaries && VEXIsExactly<tVEXDictionaryObject>(o));
    };
    alone = true;
    if (plain(object))
        return static_cast<tVEXCustomObject *>(object);
    if (!VEXIsExactly<tVEXObjectProxy>(object))
        return nullptr;
    auto *proxy = static_cast<tVEXObjectProxy *>(object);
    iVEXDispatch2 *first = proxy->GetFirst();
    alone = !proxy->GetSecond() || proxy->GetSecond() == first;
    return first && plain(first) ? static_cast<tVEXCustomObject *>(first) : nullptr;
}

} // namespace

// --- Reads and writes -------------------------------------------------------------------------------

[[gnu::hot]]
void GetMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code, vex_uint32 flags)
{
    tVEXVariant &result = Reg(ra, code[1]);
    tVEXVariant &receiver = Reg(ra, code[2]);
    const tVEXVariant &member = Const(da, code[3]);
    // A property whose getter runs as a plain function, held by a plain object where the instruction's
    // remembered lookup holds as it stands: what the lookups below would find and run.
    if (const tVEXVariant_S &raw = Raw(receiver), &constant = Raw(member);
        !flags && &result != &receiver && raw.vt == VEX_TYPE_OBJECT && constant.vt == VEX_TYPE_STRING &&
        raw.Object.Object && VEXIsExactly<tVEXCustomObject>(raw.Object.Object))
    {
        const tVEXVariant *value = static_cast<tVEXCustomObject *>(raw.Object.Object)
                                       ->RememberedReadValue(constant.String, CachesOf(code)[0]);
        if (tVEXInterCodeContext *getter = value ? DirectAccessor(*value) : nullptr)
        {
            RunDirectAccessor(getter, *value, ReceiverThis(raw, ra), nullptr, &result, ra, raw);
            return;
        }
    }
    if (GetBuiltInMember(result, receiver, member))
        return;
    tTarget target = ObjectTarget(receiver, ra);
    tConstName name = ConstantName(member);
    // A value that reads as itself, read from a plain object: GetMember would copy it into the register.
    if (&result != &receiver)
    {
        const tVEXVariant *value = FindMemberValue<true>(target.Object, name.Text, name.Hint, CachesOf(code));
        if (value && ((flags & VEX_FLAG_NO_PROPERTY) || ReadsAsItself(*value)))
        {
            Assign(result, *value);
            return;
        }
        // An object value of a plain object read directly, a property perhaps: what GetMember does
        // with the value it found.
        if (value && VEXIsExactly<tVEXCustomObject>(target.Object))
        {
            if (tVEXInterCodeContext *getter = DirectAccessor(*value))
            {
                RunDirectAccessor(getter, *value, target.This, nullptr, &result, ra, Raw(receiver));
                return;
            }
            ThrowIfFailed(tVEXCustomObject::GetValue(flags, *value, &result, target.This), name.Text);
            return;
        }
        // The count of an array bound to itself (an array is no plain object: no value was found above).
        if (!value && !flags && target.This == target.Object && VEXIsExactly<tVEXArrayObject>(target.Object) &&
            static_cast<tVEXArrayObject *>(target.Object)->CountInPlace(name.Text, name.Hint, CachesOf(code)[0], result))
            return;
    }
    vex_int32 status = IntoRegister(result, receiver, [&](tVEXVariant *into) {
        return target.Object->GetMember(flags, name.Text, name.Hint, into, target.This);
    });
    ThrowIfFailed(status, name.Text);
}

[[gnu::hot]]
void GetMemberIndirect(tVEXVariant *ra, const vex_int32 *code, vex_uint32 flags)
{
    tVEXVariant &result = Reg(ra, code[1]);
    tVEXVariant &receiver = Reg(ra, code[2]);
    const tVEXVariant &member = Reg(ra, code[3]);
    if (GetBuiltInMember(result, receiver, member))
        return;
    // A value that reads as itself, read by index from an array bound to itself: GetMemberByIndex would
    // copy the item into the register.
    if (const tVEXVariant *item = FindArrayItem(receiver, member);
        item && &result != &receiver && ((flags & VEX_FLAG_NO_PROPERTY) || ReadsAsItself(*item)))
    {
        Assign(result, *item);
        return;
    }
    tTarget target = ObjectTarget(receiver, ra);
    // A value that reads as itself, read by a string from a plain object or a dictionary: looked up with
    // the string's own record and its hint, as a constant name is. The names met here change from one
    // run of the instruction to the next (keys in a loop), so no cache of the instruction is kept.
    if (const tVEXVariant_S &raw = Raw(member); raw.vt == VEX_TYPE_STRING && raw.String && &result != &receiver)
    {
        const tVEXVariant *value = FindMemberValue<true>(target.Object, *raw.String, raw.String->GetHint(), nullptr);
        if (value && ((flags & VEX_FLAG_NO_PROPERTY) || ReadsAsItself(*value)))
        {
            Assign(result, *value);
            return;
        }
    }
    tRegisterName name(member);
    vex_int32 status = IntoRegister(result, receiver, [&](tVEXVariant *into) {
        return name.ByIndex ? target.Object->GetMemberByIndex(flags, name.Index, into, target.This)
                            : target.Object->GetMember(flags, name.Name.c_str(), nullptr, into, target.This);
    });
    ThrowIfFailed(status, name);
}

[[gnu::hot]]
void SetMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code, vex_uint32 flags)
{
    tVEXVariant &receiver = Reg(ra, code[1]);
    const tVEXVariant &member = Const(da, code[2]);
    const tVEXVariant &value = Reg(ra, code[3]);
    RefuseWriteToBuiltIn(receiver, member);
    tTarget target = ObjectTarget(receiver, ra);
    tConstName name = ConstantName(member);
    vex_int32 status;
    bool alone;
    tVEXCustomObject *plain = FirstPlainObject(target.Object, alone);
    if (plain && name.Record)
    {
        // A member holding a property whose setter runs as a plain function: the write's hand-over
        // to the property and the property's to its setter are made here.
        tVEXInterCodeContext *setter = nullptr;
        if (const tVEXVariant *property =
                alone ? plain->TakeRememberedWrite(flags, name.Record, CachesOf(code)[0],
                                                   [&](const tVEXVariant &held) {
                                                       setter = DirectAccessor<true>(held);
                                                       return setter != nullptr;
                                                   })
                      : nullptr)
        {
            RunDirectAccessor(setter, *property, target.This, &value, nullptr, ra, Raw(receiver));
            return;
        }
        if (plain->StoreRemembered(flags, name.Record, CachesOf(code)[0], value, target.This, alone, status))
        {
            ThrowIfFailed(status, name.Text);
            return;
        }
    }
    status = VEX_STATUS_NOT_IMPLEMENTED;
    if (name.Record)
        status = target.Object->SetMemberByStringRecord(flags, name.Record, &value, target.This);
    if (status == VEX_STATUS_NOT_IMPLEMENTED)
        status = target.Object->SetMember(flags, name.Text, name.Hint, &value, target.This);
    ThrowIfFailed(status, name.Text);
}

[[gnu::hot]]
void SetMemberIndirect(tVEXVariant *ra, const vex_int32 *code, vex_uint32 flags)
{
    tVEXVariant &receiver = Reg(ra, code[1]);
    const tVEXVariant &member = Reg(ra, code[2]);
    const tVEXVariant &value = Reg(ra, code[3]);
    RefuseWriteToBuiltIn(receiver, member);
    tTarget target = ObjectTarget(receiver, ra);
    // A write by a string to a plain object or a dictionary (whose writes are a plain object's): with
    // the string's own record, as a constant name is written. The names met here change from one run
    // of the instruction to the next (the keys of a literal, keys in a loop), so no cache of the
    // instruction is kept.
    if (const tVEXVariant_S &raw = Raw(member); raw.vt == VEX_TYPE_STRING && raw.String)
    {
        bool alone;
        vex_int32 status;
        if (tVEXCustomObject *plain = FirstPlainObject<true>(target.Object, alone);
            plain && plain->StoreByRecord(flags, raw.String, value, target.This, alone, status))
        {
            ThrowIfFailed(status, *raw.String);
            return;
        }
    }
    tTargetHold hold(target);
    tRegisterName name(member);
    vex_int32 status;
    if (name.ByIndex)
    {
        status = target.Object->SetMemberByIndex(flags, name.Index, &value, target.This);
    }
    else
    {
        status = VEX_STATUS_NOT_IMPLEMENTED;
        if (tVEXVariantString *record = name.Name.AsVariantStringNoAddRef())
            status = target.Object->SetMemberByStringRecord(flags, record, &value, target.This);
        if (status == VEX_STATUS_NOT_IMPLEMENTED)
            status = target.Object->SetMember(flags, name.Name.c_str(), nullptr, &value, target.This);
    }
    ThrowIfFailed(status, name);
}

void GetThroughProperty(tVEXVariant *ra, const vex_int32 *code)
{
    tVEXVariant &result = Reg(ra, code[1]);
    tVEXVariant &receiver = Reg(ra, code[2]);
    tTarget target = ObjectTarget(receiver, ra);
    vex_int32 status = IntoRegister(result, receiver, [&](tVEXVariant *into) {
        return target.Object->GetMember(0, nullptr, nullptr, into, target.This);
    });
    ThrowIfFailed(status, nullptr);
}

void SetThroughProperty(tVEXVariant *ra, const vex_int32 *code)
{
    tTarget target = ObjectTarget(Reg(ra, code[1]), ra);
    vex_int32 status = target.Object->SetMember(0, nullptr, nullptr, &Reg(ra, code[2]), target.This);
    ThrowIfFailed(status, nullptr);
}

// --- Operators on members ---------------------------------------------------------------------------

[[gnu::hot]]
void OperateMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code, vex_int op, bool hasOperand)
{
    tTarget target = ObjectTarget(Reg(ra, code[2]), ra);
    tConstName name = ConstantName(Const(da, code[3]));
    tVEXVariant *result = code[1] ? &Reg(ra, code[1]) : nullptr;
    const tVEXVariant *operand = hasOperand ? &Reg(ra, code[4]) : nullptr;
    // A dictionary operates on a member it has as a plain object does (it only adds an absent one).
    // An operator on a plain value runs no code before its result is stored, so the receiver needs
    // no hold of its own there.
    bool alone;
    if (tVEXCustomObject *plain = FirstPlainObject<true>(target.Object, alone);
        plain && plain->OperateRemembered(static_cast<vex_uint32>(op), name.Text, name.Hint, CachesOf(code)[0],
                                          result, operand))
        return;
    tTargetHold hold(target);
    vex_int32 status = target.Object->OperateMember(static_cast<vex_uint32>(op), name.Text, name.Hint, result,
                                                    operand, target.This);
    ThrowIfFailed(status, name.Text);
}

void OperateMemberIndirect(tVEXVariant *ra, const vex_int32 *code, vex_int op, bool hasOperand)
{
    tTarget target = ObjectTarget(Reg(ra, code[2]), ra);
    tTargetHold hold(target);
    tRegisterName name(Reg(ra, code[3]));
    tVEXVariant *result = code[1] ? &Reg(ra, code[1]) : nullptr;
    const tVEXVariant *operand = hasOperand ? &Reg(ra, code[4]) : nullptr;
    vex_int32 status =
        name.ByIndex
            ? target.Object->OperateMemberByIndex(static_cast<vex_uint32>(op), name.Index, result, operand,
                                                  target.This)
            : target.Object->OperateMember(static_cast<vex_uint32>(op), name.Name.c_str(), nullptr, result, operand,
                                           target.This);
    ThrowIfFailed(status, name);
}

void OperateThroughProperty(tVEXVariant *ra, const vex_int32 *code, vex_int op, bool hasOperand)
{
    tTarget target = ObjectTarget(Reg(ra, code[2]), ra);
    tTargetHold hold(target);
    tVEXVariant *result = code[1] ? &Reg(ra, code[1]) : nullptr;
    const tVEXVariant *operand = hasOperand ? &Reg(ra, code[3]) : nullptr;
    vex_int32 status =
        target.Object->OperateMember(static_cast<vex_uint32>(op), nullptr, nullptr, result, operand, target.This);
    ThrowIfFailed(status, nullptr);
}

// --- Deleting and type queries ----------------------------------------------------------------------

namespace {

void StoreDeleteResult(tVEXVariant *ra, vex_int32 resultRegister, vex_int32 status)
{
    if (resultRegister)
        Reg(ra, resultRegister) = static_cast<tTVInteger>(VEXStatusSucceeded(status) ? 1 : 0);
}

// What a type query leaves in the register for the object's answer.
void FinishTypeOf(tVEXVariant &result, vex_int32 status, const vex_char *name)
{
    static const ttstr undefinedName(u"undefined");
    if (status == VEX_STATUS_OK)
        tVEXInterCodeContext::ReplaceWithTypeName(result);
    else if (status == VEX_STATUS_MEMBER_NOT_FOUND)
        result = undefinedName;
    else
        ThrowIfFailed(status, name);
}

} // namespace

void DeleteMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code)
{
    tTarget target = ObjectTarget(Reg(ra, code[2]), ra);
    tTargetHold hold(target);
    tConstName name = ConstantName(Const(da, code[3]));
    vex_int32 status = target.Object->RemoveMember(0, name.Text, name.Hint, target.This);
    StoreDeleteResult(ra, code[1], status);
}

void DeleteMemberIndirect(tVEXVariant *ra, const vex_int32 *code)
{
    tTarget target = ObjectTarget(Reg(ra, code[2]), ra);
    tTargetHold hold(target);
    tRegisterName name(Reg(ra, code[3]), false);
    vex_int32 status = target.Object->RemoveMember(0, name.Name.c_str(), nullptr, target.This);
    StoreDeleteResult(ra, code[1], status);
}

void TypeOfMemberDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code)
{
    tVEXVariant &result = Reg(ra, code[1]);
    tVEXVariant &receiver = Reg(ra, code[2]);
    const tVEXVariant &member = Const(da, code[3]);
    if (GetBuiltInMember(result, receiver, member, true))
        return;
    tTarget target = ObjectTarget(receiver, ra);
    tTargetHold hold(target);
    tConstName name = ConstantName(member);
    tVEXVariant value;
    vex_int32 status = target.Object->GetMember(VEX_FLAG_MUST_EXIST, name.Text, name.Hint, &value, target.This);
    if (status >= 0 || status == VEX_STATUS_MEMBER_NOT_FOUND)
        result = std::move(value);
    FinishTypeOf(result, status, name.Text);
}

void TypeOfMemberIndirect(tVEXVariant *ra, const vex_int32 *code)
{
    tVEXVariant &result = Reg(ra, code[1]);
    tVEXVariant &receiver = Reg(ra, code[2]);
    const tVEXVariant &member = Reg(ra, code[3]);
    if (GetBuiltInMember(result, receiver, member, true))
        return;
    tTarget target = ObjectTarget(receiver, ra);
    tTargetHold hold(target);
    tRegisterName name(member);
    tVEXVariant value;
    vex_int32 status =
        name.ByIndex ? target.Object->GetMemberByIndex(VEX_FLAG_MUST_EXIST, name.Index, &value, target.This)
                     : target.Object->GetMember(VEX_FLAG_MUST_EXIST, name.Name.c_str(), nullptr, &value, target.This);
    if (status >= 0 || status == VEX_STATUS_MEMBER_NOT_FOUND)
        result = std::move(value);
    FinishTypeOf(result, status, name.ErrorName());
}

// --- Calls ------------------------------------------------------------------------------------------

namespace {

// Argument pointer lists of up to this many entries live on the machine stack.
constexpr vex_int ArgBufferSize = 20;

// The argument list of a call instruction, built from its count word on.
class tArgumentList
{
public:
    tArgumentList(tVEXInterCodeContext *unit, tVEXVariant *ra, const vex_int32 *countWord, tVEXVariant **args,
                  vex_int numargs)
    {
        vex_int32 count = countWord[0];
        if (count >= 0)
        {
            Words = 1 + count;
            Count = count;
            Pointers = Reserve(count);
            for (vex_int i = 0; i < count; i++)
                Pointers[i] = &Reg(ra, countWord[1 + i]);
        }
        else if (count == VEX_ARGS_OMITTED)
        {
            Words = 1;
            Count = numargs;
            Pointers = args;
        }
        else
        {
            BuildExpanded(unit, ra, countWord, args, numargs);
        }
    }
    tArgumentList(const tArgumentList &) = delete;
    tArgumentList &operator=(const tArgumentList &) = delete;

    vex_int Words = 0; // the count word and what follows it
    vex_int Count = 0;
    tVEXVariant **Pointers = nullptr;

private:
    tVEXVariant **Reserve(vex_int count)
    {
        if (count <= ArgBufferSize)
            return Buffer;
        HeapPointers.reset(new tVEXVariant *[static_cast<vex_size>(count)]);
        return HeapPointers.get();
    }

    void BuildExpanded(tVEXInterCodeContext *unit, tVEXVariant *ra, const vex_int32 *countWord, tVEXVariant **args,
                       vex_int numargs)
    {
        vex_int pairs = countWord[1];
        const vex_int32 *items = countWord + 2;
        Words = 2 + 2 * pairs;
        vex_int unnamed = numargs > unit->FirstUnnamedArg ? numargs - unit->FirstUnnamedArg : 0;

        // First pass: the total, and the elements of spread arrays copied aside.
        vex_int64 total = 0;
        vex_int64 copies = 0;
        for (vex_int i = 0; i < pairs; i++)
        {
            switch (items[2 * i])
            {
            case VEX_ARG_SPREAD_ARRAY: copies += SpreadCount(Reg(ra, items[2 * i + 1])); break;
            case VEX_ARG_SPREAD_UNNAMED: total += unnamed; break;
            default: total++; break;
            }
        }
        total += copies;
        if (total > INT32_MAX)
            VEXThrowError(VEXInsufficientMem.GetMessage());
        if (copies > 0)
            Copies.reset(new tVEXVariant[static_cast<vex_size>(copies)]);
        Count = static_cast<vex_int>(total);
        Pointers = Reserve(Count);

        vex_int at = 0;
        vex_int copied = 0;
        for (vex_int i = 0; i < pairs; i++)
        {
            switch (items[2 * i])
            {
            case VEX_ARG_SPREAD_ARRAY:
            {
                vex_int n = CopySpread(Reg(ra, items[2 * i + 1]), Copies.get() + copied,
                                       static_cast<vex_int>(copies - copied));
                for (vex_int k = 0; k < n; k++)
                    Pointers[at++] = &Copies[static_cast<vex_size>(copied + k)];
                copied += n;
                break;
            }
            case VEX_ARG_SPREAD_UNNAMED:
                for (vex_int k = 0; k < unnamed; k++)
                    Pointers[at++] = args[unit->FirstUnnamedArg + k];
                break;
            default: Pointers[at++] = &Reg(ra, items[2 * i + 1]); break;
            }
        }
        // The copies never exceed what the first pass counted, so `at` stays within the list; an array
        // that gave fewer elements than it counted leaves a shorter list.
        Count = at;
    }

    static vex_int SpreadCount(const tVEXVariant &value)
    {
        iVEXDispatch2 *array = value.AsObjectNoAddRef();
        if (!array)
            VEXThrowNullAccess();
        return VEXGetArrayElementCount(array);
    }

    static vex_int CopySpread(const tVEXVariant &value, tVEXVariant *into, vex_int room)
    {
        if (room <= 0)
            return 0;
        return VEXCopyArrayElementTo(value.AsObjectNoAddRef(), into, 0, room);
    }

    tVEXVariant *Buffer[ArgBufferSize];
    std::unique_ptr<tVEXVariant *[]> HeapPointers;
    std::unique_ptr<tVEXVariant[]> Copies;
};

// Runs `unit` as CallValue and the unit's CallMember would: the closure's this, else the caller's.
// The unit is held for the call (the callee may overwrite the member that held it). The this object
// needs no hold of its own: the run's this register holds it from before any script code runs until
// after the run (a frame's registers keep their values when it ends), so no release here could be
// its last.
void RunHeld(tVEXInterCodeContext *unit, iVEXDispatch2 *self, tVEXVariant **args, vex_int count, tVEXVariant *result)
{
    tUnitHold hold(unit);
    unit->RunFunction(self, args, count, result, 0, true);
}
void RunDirect(tVEXInterCodeContext *unit, iVEXDispatch2 *closureThis, iVEXDispatch2 *objthis, tVEXVariant *result,
               const tArgumentList &list)
{
    RunHeld(unit, closureThis ? closureThis : objthis, list.Pointers, list.Count, result);
}

// Runs the member value `callee` of the target when it is a script function that CallValue and the
// unit's CallMember would simply run (true); false, with nothing done, for anything else.
[[gnu::always_inline]] inline bool RunFoundCallee(const tVEXVariant &callee, tVEXVariant &receiver,
                                                  const tTarget &target, tVEXVariant *result,
                                                  const tArgumentList &list)
{
    tVEXInterCodeContext *unit = DirectCallee(callee);
    if (!unit)
        return false;
    // The receiver's register holds the receiver and its this (or the caller's this register does)
    // until the call ends, unless the result goes there while the callee still runs.
    if (&receiver != result)
    {
        RunDirect(unit, Raw(callee).Object.ObjThis, target.This, result, list);
        return true;
    }
    tTargetHold hold(target);
    RunDirect(unit, Raw(callee).Object.ObjThis, target.This, result, list);
    return true;
}

// The call of the member `name` of the receiver, as calld and calli make it.
[[gnu::hot]]
void CallNamedMember(tVEXVariant *ra, const vex_int32 *code, tVEXVariant &receiver, const vex_char *name,
                     vex_uint32 *hint, tVEXVariant *result, const tArgumentList &list)
{
    switch (Raw(receiver).vt)
    {
    case VEX_TYPE_STRING:
    {
        // The receiver register may be the result register: the method works on its own copy.
        ttstr text(receiver);
        tVEXInterCodeContext::CallStringMethod(name, text, result, list.Count, list.Pointers);
        return;
    }
    case VEX_TYPE_OCTET:
        tVEXInterCodeContext::CallOctetMethod(name, receiver.AsOctetNoAddRef(), result, list.Count, list.Pointers);
    default: break;
    }
    tTarget target = ObjectTarget(receiver, ra);
    if (target.This == target.Object && VEXIsExactly<tVEXArrayObject>(target.Object) &&
        static_cast<tVEXArrayObject *>(target.Object)->PushInPlace(name, hint, CachesOf(code)[0], result, list.Count,
                                                                   list.Pointers))
        return;
    if (const tVEXVariant *callee = FindMemberValue<false>(target.Object, name, hint, CachesOf(code)))
    {
        if (RunFoundCallee(*callee, receiver, target, result, list))
            return;
    }
    tTargetHold hold(target);
    vex_int32 status = target.Object->CallMember(0, name, hint, result, list.Count, list.Pointers, target.This);
    ThrowIfFailed(status, name);
}

// Puts a new instance (the creation's reference) into the result register, or lets it go without one.
// The value holds the instance twice (as object and as this): one reference is the creation's. The old
// value is released once the new one is in place, as an assignment would.
void StoreNewInstance(tVEXVariant *result, iVEXDispatch2 *made)
{
    if (!result)
    {
        made->Release();
        return;
    }
    made->AddRef();
    tVEXVariant_S &to = Raw(*result);
    auto place = [&] {
        to.Object.Object = made;
        to.Object.ObjThis = made;
        to.vt = VEX_TYPE_OBJECT;
    };
    if (IsScalarType(to.vt))
    {
        place();
        return;
    }
    tVEXVariant old;
    Raw(old) = to;
    place();
}

// A new instance of a script class or of one of the engine's own native classes held by a register
// other than the result's, without the references a call takes for the length of the call (the
// receiver's register holds the class and its this until it has ended): a script class's own
// instantiation, which looks at no this object, or the native class's. False (nothing done) for any
// other receiver, which the general path serves.
bool NewOfKnownClass(tVEXVariant &receiver, tVEXVariant *ra, tVEXVariant *result, const tArgumentList &list)
{
    const tVEXVariant_S &raw = Raw(receiver);
    if (raw.vt != VEX_TYPE_OBJECT || &receiver == result || !raw.Object.Object)
        return false;
    iVEXDispatch2 *made = nullptr;
    vex_int32 status;
    if (VEXIsExactly<tVEXInterCodeContext>(raw.Object.Object))
        status = static_cast<tVEXInterCodeContext *>(raw.Object.Object)
                     ->tVEXInterCodeContext::CreateInstance(0, nullptr, nullptr, &made, list.Count, list.Pointers,
                                                            nullptr);
    else if (VEXIsEngineClassObject(raw.Object.Object))
        status = raw.Object.Object->CreateInstance(0, nullptr, nullptr, &made, list.Count, list.Pointers,
                                                   ReceiverThis(raw, ra));
    else
        return false;
    ThrowIfFailed(status, u"");
    if (made)
        StoreNewInstance(result, made);
    return true;
}

} // namespace

void RunHeldForNative(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis, tVEXVariant **args, vex_int numargs,
                      tVEXVariant *result)
{
    tUnitHold hold(unit);
    RunForNative(unit, objthis, args, numargs, result);
}

bool CallConstructorDirect(const tVEXVariant &value, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *instance)
{
    tVEXInterCodeContext *unit = DirectCallee(value);
    if (!unit || Raw(value).Object.ObjThis)
        return false;
    // The new instance is held by its maker for the length of the run.
    RunHeldForNative(unit, instance, params, numparams, nullptr);
    return true;
}

[[gnu::hot]]
bool ResolveMemberCallFully(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code, tDirectCall &call)
{
    tTarget target = ObjectTarget(Reg(ra, code[2]), ra);
    tConstName constant = ConstantName(Const(da, code[3]));
    // A name reached through a run's this proxy (the run's own unless its code replaced the register):
    // that run is still running, so the proxy lasts longer than the callee's run.
    call.Proxy = nullptr;
    const tVEXVariant *callee =
        FindMemberValue<false>(target.Object, constant.Text, constant.Hint, CachesOf(code), &call.Proxy);
    if (!callee)
        return false;
    call.Unit = DirectCallee(*callee);
    if (!call.Unit)
        return false;
    iVEXDispatch2 *closureThis = Raw(*callee).Object.ObjThis;
    call.This = closureThis ? closureThis : target.This;
    return true;
}

[[gnu::hot]]
vex_int PushDirect(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code)
{
    const tVEXVariant_S &receiver = Raw(Reg(ra, code[2]));
    const vex_int32 count = code[4];
    if (receiver.vt != VEX_TYPE_OBJECT || count < 0 || count > ArgBufferSize)
        return 0;
    iVEXDispatch2 *object = receiver.Object.Object;
    if (!object || receiver.Object.ObjThis != object || !VEXIsExactly<tVEXArrayObject>(object))
        return 0;
    tConstName name = ConstantName(Const(da, code[3]));
    // One argument (the usual push) needs no loop.
    tVEXVariant *one;
    tVEXVariant *many[ArgBufferSize];
    tVEXVariant **args = &one;
    if (count == 1)
    {
        one = &Reg(ra, code[5]);
    }
    else
    {
        for (vex_int32 i = 0; i < count; i++)
            many[i] = &Reg(ra, code[5 + i]);
        args = many;
    }
    tVEXVariant *result = code[1] ? &Reg(ra, code[1]) : nullptr;
    auto *array = static_cast<tVEXArrayObject *>(object);
    tVEXMemberCache &cache = CachesOf(code)[0];
    if (!(name.Record && array->PushRemembered(name.Record, cache, result, count, args)) &&
        !array->PushInPlace(name.Text, name.Hint, cache, result, count, args))
        return 0;
    return 5 + count;
}

[[gnu::hot]]
vex_int CallInstruction(tVEXInterCodeContext *unit, tVEXVariant *ra, tVEXVariant *da, const vex_int32 *code,
                        tVEXVariant **args, vex_int numargs)
{
    vex_int32 op = code[0];
    bool member = op == VEX_VM_CALLD || op == VEX_VM_CALLI;
    vex_int fixed = member ? 4 : 3; // the opcode, %r, the callee words
    tVEXVariant *result = code[1] ? &Reg(ra, code[1]) : nullptr;
    tVEXVariant &receiver = Reg(ra, code[2]);
    tArgumentList list(unit, ra, code + fixed, args, numargs);
    vex_int length = fixed + list.Words;

    if (op == VEX_VM_NEW && NewOfKnownClass(receiver, ra, result, list))
        return length;
    if (!member)
    {
        tTarget target = ObjectTarget(receiver, ra);
        // A function value: the unit's CallMember would run it on the this the target gives. The
        // receiver's register holds the unit and the this (or the caller's this register does) unless
        // the result goes there while the callee still runs.
        tVEXInterCodeContext *direct = op == VEX_VM_CALL ? DirectCallee(receiver) : nullptr;
        if (direct && &receiver != result)
        {
            direct->RunFunction(target.This, list.Pointers, list.Count, result, 0, true);
            return length;
        }
        tTargetHold hold(target);
        vex_int32 status;
        if (op == VEX_VM_CALL)
        {
            if (direct)
            {
                // The target's hold is the unit's own.
                direct->RunFunction(target.This, list.Pointers, list.Count, result, 0, true);
                return length;
            }
            status = target.Object->CallMember(0, nullptr, nullptr, result, list.Count, list.Pointers, target.This);
        }
        else
        {
            iVEXDispatch2 *made = nullptr;
            status = target.Object->CreateInstance(0, nullptr, nullptr, &made, list.Count, list.Pointers,
                                                   target.This);
            if (VEXStatusSucceeded(status) && made)
                StoreNewInstance(result, made);
        }
        ThrowIfFailed(status, u"");
        return length;
    }

    // calld names the member by a constant, calli by the text of a register (with its own record's
    // hint).
    if (op == VEX_VM_CALLD)
    {
        tConstName constant = ConstantName(Const(da, code[3]));
        CallNamedMember(ra, code, receiver, constant.Text, constant.Hint, result, list);
    }
    else
    {
        // A script function called by index from an array bound to itself: the item is the callee
        // CallMemberByIndex would call.
        if (const tVEXVariant *item = FindArrayItem(receiver, Reg(ra, code[3])))
        {
            if (RunFoundCallee(*item, receiver, ObjectTarget(receiver, ra), result, list))
                return length;
        }
        ttstr computed(Reg(ra, code[3]));
        CallNamedMember(ra, code, receiver, computed.c_str(), computed.GetHint(), result, list);
    }
    return length;
}

// --- Small instructions -------------------------------------------------------------------------------

void ChangeClosureThis(tVEXVariant *ra, const vex_int32 *code)
{
    tVEXVariant &value = Reg(ra, code[1]);
    iVEXDispatch2 *objthis = Reg(ra, code[2]).AsObjectNoAddRef();
    value.ChangeClosureObjThis(objthis);
}

void AddClassName(tVEXVariant *ra, const vex_int32 *code)
{
    // A new instance (a plain object) records the name as its AccessClassInfo would, without the call.
    const tVEXVariant_S &instance = Raw(Reg(ra, code[1]));
    const tVEXVariant_S &name = Raw(Reg(ra, code[2]));
    if (instance.vt == VEX_TYPE_OBJECT && name.vt == VEX_TYPE_STRING && instance.Object.Object &&
        VEXIsExactly<tVEXCustomObject>(instance.Object.Object))
    {
        static_cast<tVEXCustomObject *>(instance.Object.Object)->AddClassName(ttstr(name.String));
        return;
    }
    iVEXDispatch2 *object = Reg(ra, code[1]).AsObjectNoAddRef();
    if (object)
        object->AccessClassInfo(VEX_CLASSINFO_ADD_NAME, 0, &Reg(ra, code[2]));
}

void InvalidateObject(tVEXVariant &value)
{
    tTVInteger answer = 0;
    const tVEXVariant_S &raw = Raw(value);
    if (raw.vt == VEX_TYPE_OBJECT && raw.Object.Object)
    {
        tTarget target{raw.Object.Object, raw.Object.ObjThis ? raw.Object.ObjThis : raw.Object.Object};
        tTargetHold hold(target);
        answer = target.Object->InvalidateMember(0, nullptr, nullptr, target.This) == VEX_STATUS_TRUE ? 1 : 0;
    }
    value = answer;
}

void CheckObjectValid(tVEXVariant &value)
{
    tTVInteger answer = 1;
    const tVEXVariant_S &raw = Raw(value);
    if (raw.vt == VEX_TYPE_OBJECT)
    {
        answer = 0;
        if (raw.Object.Object)
        {
            tTarget target{raw.Object.Object, raw.Object.ObjThis ? raw.Object.ObjThis : raw.Object.Object};
            tTargetHold hold(target);
            vex_int32 status = target.Object->IsMemberValid(0, nullptr, nullptr, target.This);
            answer = status == VEX_STATUS_TRUE || status == VEX_STATUS_NOT_IMPLEMENTED ? 1 : 0;
        }
    }
    value = answer;
}

void FirstCharCode(tVEXVariant &value)
{
    ttstr text(value);
    value = static_cast<tTVInteger>(text.IsEmpty() ? 0 : text.c_str()[0]);
}

void CharFromCode(tVEXVariant &value)
{
    vex_char c = static_cast<vex_char>(value.AsInteger() & 0xFFFF);
    // The character 0 ends a text: it makes the empty string.
    value = c ? ttstr(c) : ttstr();
}

} // namespace VEXVM

using namespace VEXVM;

// --- Strings and octets -----------------------------------------------------------------------------

void tVEXInterCodeContext::GetStringMember(tVEXVariant *result, const tVEXVariant &string, const tVEXVariant &member)
{
    ttstr text(string.AsStringNoAddRef());
    vex_int length = text.GetLen();
    bool isLength;
    tTVInteger index = BuiltInIndex(member, isLength);
    if (isLength)
    {
        *result = static_cast<tTVInteger>(length);
        return;
    }
    if (index == length)
    {
        *result = ttstr();
        return;
    }
    if (index < 0 || index > length)
        ThrowRangeError();
    *result = ttstr(text.c_str()[index]);
}

void tVEXInterCodeContext::GetOctetMember(tVEXVariant *result, const tVEXVariant &octet, const tVEXVariant &member)
{
    tVEXVariantOctet *bytes = octet.AsOctetNoAddRef();
    vex_int64 length = bytes ? bytes->GetLength() : 0;
    bool isLength;
    tTVInteger index = BuiltInIndex(member, isLength);
    if (isLength)
    {
        *result = static_cast<tTVInteger>(length);
        return;
    }
    if (index < 0 || index >= length)
        ThrowRangeError();
    *result = static_cast<tTVInteger>(bytes->GetData()[index]);
}

namespace {

// Strings and octets are immutable: a length or index is denied access, any other name is not there.
[[noreturn]] void RefuseBuiltInWrite(const tVEXVariant &member)
{
    const tVEXVariant_S &raw = Raw(member);
    if (raw.vt == VEX_TYPE_INTEGER || raw.vt == VEX_TYPE_REAL)
        VEXThrowFromErrorCode(VEX_STATUS_ACCESS_DENIED);
    tVEXVariantString *rec = member.AsStringNoAddRef();
    if (!rec)
        ThrowMemberNotFound(u"");
    const vex_char *name = *rec;
    if (TextEquals(name, LengthName) || IsDecimalDigit(name[0]))
        VEXThrowFromErrorCode(VEX_STATUS_ACCESS_DENIED);
    ThrowMemberNotFound(name);
}

} // namespace

void tVEXInterCodeContext::SetStringMember(const tVEXVariant &, const tVEXVariant &member)
{
    RefuseBuiltInWrite(member);
}

void tVEXInterCodeContext::SetOctetMember(const tVEXVariant &, const tVEXVariant &member)
{
    RefuseBuiltInWrite(member);
}

namespace {

enum tStringMethod
{
    SM_CHAR_AT,
    SM_INDEX_OF,
    SM_TO_UPPER,
    SM_TO_LOWER,
    SM_SUBSTRING,
    SM_SUBSTR,
    SM_SPRINTF,
    SM_REPLACE,
    SM_ESCAPE,
    SM_SPLIT,
    SM_TRIM,
    SM_REVERSE,
    SM_REPEAT,
    SM_COUNT
};

constexpr const vex_char *StringMethodNames[SM_COUNT] = {
    u"charAt", u"indexOf", u"toUpperCase", u"toLowerCase", u"substring", u"substr", u"sprintf",
    u"replace", u"escape", u"split", u"trim", u"reverse", u"repeat",
};

vex_uint32 CodeUnitSum(const vex_char *text)
{
    vex_uint32 sum = 0;
    for (; *text; text++)
        sum += *text;
    return sum;
}

// The method's number, or SM_COUNT. The sums of the names are compared first; names are compared only
// when the sums agree.
tStringMethod FindStringMethod(const vex_char *name)
{
    struct tSums
    {
        vex_uint32 Values[SM_COUNT];
        tSums()
        {
            for (int i = 0; i < SM_COUNT; i++)
                Values[i] = CodeUnitSum(StringMethodNames[i]);
        }
    };
    static const tSums sums;
    vex_uint32 sum = CodeUnitSum(name);
    for (int i = 0; i < SM_COUNT; i++)
        if (sums.Values[i] == sum && TextEquals(name, StringMethodNames[i]))
            return static_cast<tStringMethod>(i);
    return SM_COUNT;
}

void CheckCount(vex_int numargs, vex_int least, vex_int most)
{
    if (numargs < least || numargs > most)
        ThrowBadParamCount();
}

// Calls the named member of the object in value with the arguments; the status is not looked at.
void Delegate(const tVEXVariant &value, const ttstr &member, tVEXVariant *result, vex_int numargs,
              tVEXVariant **args)
{
    const tVEXVariantClosure &closure = value.AsObjectClosureNoAddRef();
    if (!closure.Object)
        VEXThrowNullAccess();
    tTarget target{closure.Object, closure.ObjThis ? closure.ObjThis : closure.Object};
    tTargetHold hold(target);
    target.Object->CallMember(0, member.c_str(), member.GetHint(), result, numargs, args, target.This);
}

bool IsTrimmed(vex_char c)
{
    return c >= 1 && c <= 32;
}

} // namespace

void tVEXInterCodeContext::CallStringMethod(const vex_char *name, const ttstr &string, tVEXVariant *result,
                                            vex_int numargs, tVEXVariant **args)
{
    if (!name)
        ThrowMemberNotFound(u"");
    tStringMethod method = FindStringMethod(name);
    tStringView s = ViewOf(string);
    switch (method)
    {
    case SM_CHAR_AT:
    {
        CheckCount(numargs, 1, 1);
        tTVInteger i = args[0]->AsInteger();
        if (!result)
            return;
        *result = i < 0 || i >= s.Length ? ttstr() : ttstr(s.Text[i]);
        return;
    }
    case SM_INDEX_OF:
    {
        CheckCount(numargs, 1, 2);
        ttstr sought(*args[0]);
        tTVInteger start = numargs >= 2 ? args[1]->AsInteger() : 0;
        if (!result)
            return;
        tStringView t = ViewOf(sought);
        tTVInteger found = -1;
        // A negative start searches from the beginning: the search stays within the string.
        if (start < 0)
            start = 0;
        if (s.Length && t.Length && start < s.Length)
        {
            std::u16string_view haystack(s.Text, static_cast<vex_size>(s.Length));
            std::u16string_view needle(t.Text, static_cast<vex_size>(t.Length));
            vex_size at = haystack.find(needle, static_cast<vex_size>(start));
            if (at != std::u16string_view::npos)
                found = static_cast<tTVInteger>(at);
        }
        *result = found;
        return;
    }
    case SM_TO_UPPER:
    case SM_TO_LOWER:
    {
        CheckCount(numargs, 0, 0);
        if (!result)
            return;
        bool upper = method == SM_TO_UPPER;
        std::u16string out(s.Text, static_cast<vex_size>(s.Length));
        for (vex_char &c : out)
        {
            if (upper && c >= u'a' && c <= u'z')
                c = static_cast<vex_char>(c - u'a' + u'A');
            else if (!upper && c >= u'A' && c <= u'Z')
                c = static_cast<vex_char>(c - u'A' + u'a');
        }
        *result = ttstr(out.c_str(), static_cast<int>(out.size()));
        return;
    }
    case SM_SUBSTRING:
    case SM_SUBSTR:
    {
        CheckCount(numargs, 1, 2);
        tTVInteger start = args[0]->AsInteger();
        tTVInteger count = numargs >= 2 ? args[1]->AsInteger() : 0;
        if (!result)
            return;
        if (start < 0 || start >= s.Length)
        {
            *result = ttstr();
            return;
        }
        tTVInteger rest = s.Length - start;
        if (numargs < 2 || count > rest)
            count = rest;
        *result = Substring(s, start, count);
        return;
    }
    case SM_SPRINTF:
    {
        if (!result)
            return;
        tVEXVariantString *formatted = VEXFormatString(s.Text, static_cast<vex_uint>(numargs), args);
        *result = formatted;
        if (formatted)
            formatted->Release();
        return;
    }
    case SM_REPLACE:
    {
        CheckCount(numargs, 2, INT32_MAX);
        static const ttstr replaceName(u"replace");
        tVEXVariant target(string);
        tVEXVariant *params[] = {&target, args[1]};
        // The object's own answer goes straight to the caller's result.
        Delegate(*args[0], replaceName, result, 2, params);
        return;
    }
    case SM_ESCAPE:
        if (result)
            *result = string.EscapeC();
        return;
    case SM_SPLIT:
    {
        CheckCount(numargs, 1, INT32_MAX);
        static const ttstr splitName(u"split");
        iVEXDispatch2 *array = VEXCreateArrayObject();
        tVEXVariant holder;
        holder.SetObject(array, array);
        array->Release();
        tVEXVariant target(string);
        tVEXVariant *params[4] = {args[0], &target, numargs >= 2 ? args[1] : nullptr,
                                  numargs >= 3 ? args[2] : nullptr};
        vex_int count = numargs >= 3 ? 4 : numargs >= 2 ? 3 : 2;
        array->CallMember(0, splitName.c_str(), splitName.GetHint(), nullptr, count, params, array);
        if (result)
            *result = holder;
        return;
    }
    case SM_TRIM:
    {
        CheckCount(numargs, 0, 0);
        if (!result)
            return;
        vex_int first = 0, last = s.Length;
        while (first < last && IsTrimmed(s.Text[first]))
            first++;
        while (last > first && IsTrimmed(s.Text[last - 1]))
            last--;
        *result = Substring(s, first, last - first);
        return;
    }
    case SM_REVERSE:
    {
        CheckCount(numargs, 0, 0);
        if (!result)
            return;
        std::u16string out(s.Text, static_cast<vex_size>(s.Length));
        std::reverse(out.begin(), out.end());
        *result = ttstr(out.c_str(), static_cast<int>(out.size()));
        return;
    }
    case SM_REPEAT:
    {
        CheckCount(numargs, 1, 1);
        tTVInteger times = args[0]->AsInteger();
        if (!result)
            return;
        if (times <= 0 || s.Length == 0)
        {
            *result = ttstr();
            return;
        }
        // A string's length is a signed 32-bit count.
        if (times > VEX_VS_MAX_LEN / s.Length)
            VEXThrowStringAllocError();
        vex_size total = static_cast<vex_size>(times) * static_cast<vex_size>(s.Length);
        std::u16string out;
        out.reserve(total);
        for (tTVInteger i = 0; i < times; i++)
            out.append(s.Text, static_cast<vex_size>(s.Length));
        *result = ttstr(out.c_str(), static_cast<int>(out.size()));
        return;
    }
    case SM_COUNT: break;
    }
    ThrowMemberNotFound(name);
}

std::vector<tVEXValueMember> VEXListValueMembers()
{
    const vex_char *string = TypeNames[VEX_TYPE_STRING];
    const vex_char *octet = TypeNames[VEX_TYPE_OCTET];
    std::vector<tVEXValueMember> members{{string, LengthName, false}};
    for (const vex_char *name : StringMethodNames)
        members.push_back({string, name, true});
    // octets have no methods (CallOctetMethod)
    members.push_back({octet, LengthName, false});
    return members;
}

void tVEXInterCodeContext::CallOctetMethod(const vex_char *name, tVEXVariantOctet *, tVEXVariant *, vex_int,
                                           tVEXVariant **)
{
    ThrowMemberNotFound(name ? name : u"");
}

// --- typeof, eval, instanceof -------------------------------------------------------------------------

void tVEXInterCodeContext::ReplaceWithTypeName(tVEXVariant &value)
{
    static const ttstr names[] = {ttstr(TypeNames[0]), ttstr(TypeNames[1]), ttstr(TypeNames[2]),
                                  ttstr(TypeNames[3]), ttstr(TypeNames[4]), ttstr(TypeNames[5])};
    vex_int type = value.Type();
    value = type >= VEX_TYPE_VOID && type <= VEX_TYPE_REAL ? names[type] : ttstr();
}

void tVEXInterCodeContext::EvaluateInContext(tVEXVariant &value, iVEXDispatch2 *context, bool keepResult)
{
    ttstr text(value);
    if (text.IsEmpty())
    {
        if (keepResult)
            value.Clear();
        return;
    }
    if (!OwnerBlock)
        VEXThrowError(VEXInternalError.GetMessage());
    struct tContextHold
    {
        iVEXDispatch2 *Object;
        ~tContextHold()
        {
            if (Object)
                Object->Release();
        }
    } hold{context};
    if (context)
        context->AddRef();
    if (!keepResult)
    {
        OwnerBlock->EvaluateExpression(text, nullptr, context);
        return;
    }
    tVEXVariant evaluated;
    OwnerBlock->EvaluateExpression(text, &evaluated, context);
    value = std::move(evaluated);
}

void tVEXInterCodeContext::InstanceOfTest(const tVEXVariant &className, tVEXVariant &value)
{
    ttstr name(className);
    if (name.IsEmpty())
    {
        value = static_cast<tTVInteger>(0);
        return;
    }
    vex_int32 status = tVEXCustomObject::IsValueInstanceOf(0, value, name.c_str(), nullptr);
    ThrowIfFailed(status, nullptr);
    value = static_cast<tTVInteger>(status == VEX_STATUS_TRUE ? 1 : 0);
}

// --- regmember ------------------------------------------------------------------------------------

namespace {

// Receives the members of a class unit (name, flags, value) and stores each on the new instance.
class tCallback : public tVEXDispatch
{
public:
    explicit tCallback(iVEXDispatch2 *target) : Target(target) {}

    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (name)
            return VEX_STATUS_MEMBER_NOT_FOUND;
        if (numparams < 3)
            return VEX_STATUS_BAD_PARAM_COUNT;
        vex_uint32 flags = static_cast<vex_uint32>(params[1]->AsInteger());
        if (!(flags & VEX_FLAG_STATIC))
        {
            tVEXVariant value(*params[2]);
            if (value.Type() == VEX_TYPE_OBJECT)
                value.ChangeClosureObjThis(Target);
            flags |= VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY;
            vex_int32 status = VEX_STATUS_NOT_IMPLEMENTED;
            tVEXVariantString *record = params[0]->AsStringNoAddRef();
            if (record)
                status = Target->SetMemberByStringRecord(flags, record, &value, Target);
            if (status == VEX_STATUS_NOT_IMPLEMENTED)
                Target->SetMember(flags, record ? static_cast<const vex_char *>(*record) : u"", nullptr, &value,
                                  Target);
        }
        if (result)
            *result = static_cast<tTVInteger>(1);
        return VEX_STATUS_OK;
    }

private:
    iVEXDispatch2 *Target;
};

} // namespace

void tVEXInterCodeContext::CopyMembersToThis(iVEXDispatch2 *target)
{
    // A new instance of a class without super classes takes its members in one pass.
    if (CopyMembersInto(target))
        return;
    // The callback lives here, on the machine stack; nothing keeps it beyond the enumeration.
    tCallback callback(target);
    tVEXVariantClosure closure(&callback, nullptr);
    EnumerateMembers(VEX_FLAG_NO_PROPERTY, &closure, this);
}

namespace {

// Variable declarations that one member copy makes at most; any after them run one by one.
constexpr vex_size BodyVariableLimit = 32;

// The variable declarations after the `regmember` at `at`: a run of `spds %-1.*name, %0` and of
// `const %1, *value` + `spds %-1.*name, %1`, each name a string constant and each value a constant.
// Answers the code words they take.
vex_int DecodeBodyVariables(const vex_int32 *code, vex_int length, const tVEXVariant *data, vex_int count,
                            vex_int at, std::vector<tVEXInterCodeContext::tBodyVariable> &out)
{
    const vex_int32 self = VEXRegisterOperand(-1), zero = VEXRegisterOperand(0), temp = VEXRegisterOperand(1);
    const vex_int spds = VEXOpcodeTable[VEX_VM_SPDS].Words, load = VEXOpcodeTable[VEX_VM_CONST].Words;
    auto constant = [&](vex_int32 word) {
        vex_int index = VEXOperandIndex(word);
        return word == VEXConstantOperand(index) && index >= 0 && index < count ? &data[index] : nullptr;
    };
    auto name = [&](vex_int32 word) {
        const tVEXVariant *c = constant(word);
        return c && c->Type() == VEX_TYPE_STRING && c->AsStringNoAddRef();
    };
    auto store = [&](vex_int p, vex_int32 value) {
        return p + spds <= length && code[p] == VEX_VM_SPDS && code[p + 1] == self && code[p + 3] == value &&
               name(code[p + 2]);
    };
    const vex_int first = at + VEXOpcodeTable[VEX_VM_REGMEMBER].Words;
    vex_int p = first;
    while (out.size() < BodyVariableLimit)
    {
        if (store(p, zero))
        {
            out.push_back({code[p + 2], -1});
            p += spds;
        }
        else if (p + load <= length && code[p] == VEX_VM_CONST && code[p + 1] == temp && constant(code[p + 2]) &&
                 store(p + load, temp))
        {
            out.push_back({code[p + load + 2], code[p + 2]});
            p += load + spds;
        }
        else
        {
            break;
        }
    }
    return p - first;
}

} // namespace

vex_int tVEXInterCodeContext::CopyMembersAndVariables(iVEXDispatch2 *target, tVEXVariant *ra, const vex_int32 *code)
{
    const vex_int at = static_cast<vex_int>(code - Code);
    if (VariablesAt < 0)
    {
        VariableWords = DecodeBodyVariables(Code, CodeLength, Data, DataCount, at, Variables);
        VariablesAt = at;
    }
    // The declarations write %0 (void) or constants, loaded into %1 over a value whose release runs
    // no code; the member copy applies, and nothing else can run between the writes.
    const vex_size count = Variables.size();
    if (count && at == VariablesAt && VEXIsExactly<tVEXCustomObject>(target) && Raw(ra[0]).vt == VEX_TYPE_VOID)
    {
        tVEXAddedMember added[BodyVariableLimit];
        const tVEXVariant *loaded = nullptr;
        for (vex_size i = 0; i < count; i++)
        {
            const tBodyVariable &v = Variables[i];
            const tVEXVariant *value = v.Value < 0 ? nullptr : &Const(Data, v.Value);
            added[i] = {Const(Data, v.Name).AsStringNoAddRef(), value};
            if (value)
                loaded = value;
        }
        // %1 is only looked at where the declarations load it (a frame may have no %1 otherwise).
        if (!loaded || Raw(ra[1]).vt != VEX_TYPE_OBJECT)
        {
            switch (CopyMembersAdding(static_cast<tVEXCustomObject *>(target), added, static_cast<vex_int>(count),
                                      VariablesTemplate))
            {
            case tAdding::Added:
                if (loaded)
                    Assign(ra[1], *loaded);
                return VariableWords;
            case tAdding::Copied: return 0;
            case tAdding::None: break;
            }
        }
    }
    // A class body without declarations: the copy alone, from the template as well.
    if (!count && at == VariablesAt && VEXIsExactly<tVEXCustomObject>(target) &&
        CopyMembersAdding(static_cast<tVEXCustomObject *>(target), nullptr, 0, VariablesTemplate) != tAdding::None)
        return 0;
    CopyMembersToThis(target);
    return 0;
}

void iVEXCodeUnitBlock::EvaluateExpression(const ttstr &, tVEXVariant *, iVEXDispatch2 *)
{
    VEXThrowError(VEXNotImplemented.GetMessage());
}
