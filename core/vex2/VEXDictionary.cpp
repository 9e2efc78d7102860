// Dictionary: class object, instance object, native instance and script methods.
#include "VEXDictionary.h"

#include "VEXArray.h"
#include "VEXError.h"
#include "VEXHash.h"
#include "VEXMessage.h"

#include <algorithm>
#include <bit>
#include <limits>

// Implements a string-keyed map whose entries are the members of an engine object rather than a
// separate store. The class object makes that object, registers the native instance embedded in it
// and constructs it, which records the object as owner. The script methods then fetch the native
// instance from their objthis, check that it still has an owner and call into it. Counting,
// copying and saving walk the members through short-lived enumeration callbacks that skip hidden
// ones; the structured operations also hand one object stack down to nested values.
vex_int32 VEXGetDictionaryClassID()
{
    // Registered on the first call and kept, so that the class object and every lookup of a native
    // instance use the same id.
    static const vex_int32 id = VEXRegisterNativeClass(u"Dictionary");
    return id;
}

iVEXDispatch2 *VEXCreateDictionaryObject(iVEXDispatch2 **classout)
{
    return VEXCreateInstanceOfClass(VEXGetSharedClassObject<tVEXDictionaryClass>(), classout);
}

// ---------------------------------------------------------------------------------------------------
// Enumeration callbacks

class tVEXDictionaryNI::tSaveMemberCountCallback : public tVEXMemberEnumCallback
{
public:
    vex_int Count = 0;

protected:
    bool OnMember(const tVEXVariant &, vex_uint32 flags, const tVEXVariant &) override
    {
        // The copy and save callbacks skip hidden members by the same test, so this count matches
        // what they store or write.
        if (!(flags & VEX_FLAG_HIDDEN)) Count++;
        return true;
    }
};

// Copies one level deep: each visible value is stored as it is, under its own name and with its
// own flags. Nested containers are not duplicated here; tAssignStructCallback does that.
class tVEXDictionaryNI::tAssignCallback : public tVEXMemberEnumCallback
{
public:
    explicit tAssignCallback(iVEXDispatch2 *dest) : Dest(dest) {}

protected:
    bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) override
    {
        if (!(flags & VEX_FLAG_HIDDEN))
            Dest->SetMemberByStringRecord(flags | VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY,
                                          name.AsStringNoAddRef(), &value, Dest);
        return true;
    }

private:
    iVEXDispatch2 *Dest;
};

// Stores a structured copy of each visible value. Unlike tAssignCallback it does not carry the
// source member's flags over to the new member.
class tVEXDictionaryNI::tAssignStructCallback : public tVEXMemberEnumCallback
{
public:
    tAssignStructCallback(iVEXDispatch2 *dest, tVEXStructObjectStack &stack) : Dest(dest), Stack(stack) {}

protected:
    bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) override
    {
        if (flags & VEX_FLAG_HIDDEN) return true;
        const tVEXVariant copy = VEXStructuredCopyValue(value, Stack);
        Dest->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, name.AsStringNoAddRef(), &copy,
                                      Dest);
        return true;
    }

private:
    iVEXDispatch2 *Dest;
    tVEXStructObjectStack &Stack;
};

// Writes one `"name" => value` entry for each visible member. The separator goes before every
// entry but the first, so nothing trails the last one and an empty dictionary gets none.
class tVEXDictionaryNI::tSaveStructCallback : public tVEXMemberEnumCallback
{
public:
    tSaveStructCallback(tVEXStructObjectStack &stack, iVEXTextWriteStream &stream, const ttstr &indent)
        : Stack(stack), Stream(stream), Indent(indent)
    {
    }
    // Public because SaveStructuredText reads it after the enumeration: still true means that no
    // entry was written.
    bool First = true;

protected:
    bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) override
    {
        if (flags & VEX_FLAG_HIDDEN) return true;
        if (!First) Stream.Write(ttstr(u",\r\n"));
        First = false;
        // The name is escaped before it goes between the quotes, so that a quote or control
        // character in a key does not break the literal.
        Stream.Write(Indent + u"\"" + ttstr(name).EscapeC() + u"\" => ");
        VEXSaveStructuredValueText(Stack, Stream, value, Indent);
        return true;
    }

private:
    tVEXStructObjectStack &Stack;
    iVEXTextWriteStream &Stream;
    // Only a reference: the caller's string has to outlive the enumeration. SaveStructuredText
    // keeps it in a local for that reason.
    const ttstr &Indent;
};

class tVEXDictionaryNI::tSaveStructBinayCallback : public tVEXMemberEnumCallback
{
public:
    tSaveStructBinayCallback(tVEXStructObjectStack &stack, tVEXBinaryStream &stream) : Stack(stack), Stream(stream) {}

protected:
    bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) override
    {
        if (flags & VEX_FLAG_HIDDEN) return true;
        // The string record can be null; the name is then written with length 0 instead of being
        // dereferenced.
        const tVEXVariantString *rec = name.AsStringNoAddRef();
        tVEXBinarySerializer::WriteString(&Stream, rec ? static_cast<const vex_char *>(*rec) : nullptr,
                                          rec ? static_cast<vex_uint>(rec->GetLength()) : 0);
        VEXSaveStructuredValueBinary(Stack, Stream, value);
        return true;
    }

private:
    tVEXStructObjectStack &Stack;
    tVEXBinaryStream &Stream;
};

// Walks the members once and keeps nothing, so each call costs a full enumeration. The result
// presizes tables in the copy operations and fills the container header of the binary form.
vex_int VEXCountVisibleMembers(iVEXDispatch2 *obj)
{
    tVEXDictionaryNI::tSaveMemberCountCallback counter;
    counter.Enumerate(obj, VEX_FLAG_NO_PROPERTY);
    return counter.Count;
}

// ---------------------------------------------------------------------------------------------------
// Native instance

tVEXDictionaryNI::tVEXDictionaryNI() = default;
tVEXDictionaryNI::~tVEXDictionaryNI() = default;

vex_int32 tVEXDictionaryNI::Construct(vex_int numparams, tVEXVariant **, iVEXDispatch2 *object)
{
    if (numparams > 1) return VEX_STATUS_BAD_PARAM_COUNT;
    // The entries live in the object's own member table, so only an engine object can be the owner.
    // A dictionary literal's own object (the usual owner) needs no search of the class graph.
    tVEXCustomObject *owner = nullptr;
    if (object && VEXIsExactly<tVEXDictionaryObject>(object))
        owner = static_cast<tVEXDictionaryObject *>(object);
    else if (VEXIsEngineMadeObject(object))
        owner = dynamic_cast<tVEXCustomObject *>(object);
    // Reached with a null object too. Owner is set only after this check, so a failed construction
    // leaves it unchanged.
    if (!owner) return VEX_STATUS_NATIVE_CLASS_CRASH;
    Owner = owner;
    return VEX_STATUS_OK;
}

void tVEXDictionaryNI::Invalidate()
{
    // From here on GetThis answers VEX_STATUS_INVALID_OBJECT for every script method. An operation
    // already under way goes on with its own copy of the pointer.
    Owner = nullptr;
}

void tVEXDictionaryNI::Destroy()
{
    // An embedded instance shares the memory of its tVEXDictionaryObject, so deleting it would
    // free part of that object. Only instances made with new by CreateNativeInstance are deleted
    // here.
    if (!PartOfObject) delete this;
}

namespace {

// Grows the table once up front for the present members plus the expected ones. The sum is made in
// 64 bits and capped at the largest vex_int before it is narrowed: 5 members and 10 incoming ask
// for 15.
void SizeFor(tVEXCustomObject *owner, vex_int64 incoming)
{
    const vex_int64 expected =
        std::min<vex_int64>(owner->GetMemberCount() + incoming, std::numeric_limits<vex_int>::max());
    owner->ResizeMemberTable(static_cast<vex_int>(expected));
}

} // namespace

// Takes an array as a flat list of keys and values, and anything else as an object whose visible
// members are copied. With clear false the present entries stay, except those whose names also
// occur in the source.
void tVEXDictionaryNI::Assign(iVEXDispatch2 *source, bool clear)
{
    // The owner stays alive and at hand while the operation runs: values released on the way may run
    // finalizers that invalidate the dictionary (which clears the native instance's owner).
    tVEXCustomObject *const owner = Owner;
    const tVEXRefHolder<tVEXCustomObject> keep(owner);
    if (tVEXArrayNI *array = VEXGetNativeInstanceOf<tVEXArrayNI>(source, VEXGetArrayClassID())) {
        if (clear) owner->RemoveAllMembers();
        SizeFor(owner, static_cast<vex_int64>(array->GetCount()));
        // Each pair is copied out before it is stored: a store may release a value whose finalizer
        // changes the source array.
        for (vex_size i = 0; i + 1 < array->GetCount(); i += 2) {
            // The loop needs a full pair, so an odd last item is ignored: with 5 items, i takes
            // the values 0 and 2. The count is read again each round, so an array that shrinks
            // during a store is not read past its end.
            const tVEXVariant key(array->GetItem(i));
            const tVEXVariant value(array->GetItem(i + 1));
            owner->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, key.AsStringNoAddRef(),
                                           &value, owner);
        }
        return;
    }
    if (clear) owner->RemoveAllMembers();
    // Counted after the clearing, so the removed members do not add to the size.
    SizeFor(owner, VEXCountVisibleMembers(source));
    tAssignCallback copier(owner);
    copier.Enumerate(source, VEX_FLAG_NO_PROPERTY);
}

void tVEXDictionaryNI::AssignStructure(iVEXDispatch2 *source, tVEXStructObjectStack &stack)
{
    // Only a dictionary is accepted, and the check comes before anything is removed: a wrong
    // source raises the error with the present entries intact.
    if (!VEXGetNativeInstanceOf<tVEXDictionaryNI>(source, VEXGetDictionaryClassID())) VEXThrowError(VEXSpecifyDicOrArray.GetMessage());
    // Puts the source on the stack for the rest of this scope, which covers the nested copies made
    // by the callback below.
    tVEXStructObjectStackEntry entry(stack, source);
    tVEXCustomObject *const owner = Owner;
    const tVEXRefHolder<tVEXCustomObject> keep(owner);
    owner->RemoveAllMembers();
    SizeFor(owner, VEXCountVisibleMembers(source));
    tAssignStructCallback copier(owner, stack);
    copier.Enumerate(source, VEX_FLAG_NO_PROPERTY);
}

void tVEXDictionaryNI::Clear()
{
    tVEXCustomObject *const owner = Owner;
    // Released values may run finalizers that drop other references to the owner; this one keeps
    // it alive until the removal has ended.
    const tVEXRefHolder<tVEXCustomObject> keep(owner);
    owner->RemoveAllMembers();
}

// Entries are indented one space deeper than the closing bracket, which takes the caller's indent.
// The opening bracket gets no indent, as it continues the line the caller has begun.
void tVEXDictionaryNI::SaveStructuredText(tVEXStructObjectStack &stack, iVEXTextWriteStream &stream,
                                          const ttstr &indent)
{
    stream.Write(ttstr(u"(const) %[\r\n"));
    const ttstr inner = indent + u" ";
    tSaveStructCallback writer(stack, stream, inner);
    writer.Enumerate(Owner, VEX_FLAG_NO_PROPERTY);
    // Ends the last entry's line. Without entries the line break after the opening bracket is
    // enough, and the closing bracket follows directly.
    if (!writer.First) stream.Write(ttstr(VEX_CRLF));
    stream.Write(indent + u"]");
}

// The header holds the number of entries and precedes them, so the members are enumerated twice:
// once to count, once to write. Both passes must use the same flags and the same hidden test, or
// the header would disagree with the data.
void tVEXDictionaryNI::SaveStructuredBinary(tVEXStructObjectStack &stack, tVEXBinaryStream &stream)
{
    tVEXBinarySerializer::WriteContainerHeader(&stream, 0x80, 0xDE, 0xDF,
                                               static_cast<vex_uint64>(VEXCountVisibleMembers(Owner)));
    tSaveStructBinayCallback writer(stack, stream);
    writer.Enumerate(Owner, VEX_FLAG_NO_PROPERTY);
}

// ---------------------------------------------------------------------------------------------------
// Instance object

tVEXDictionaryObject::tVEXDictionaryObject(vex_int hashbits) : tVEXCustomObject(hashbits)
{
    CallFinalize = false;
}

tVEXDictionaryObject::~tVEXDictionaryObject()
{
    // Own goes with this part of the object: every native instance is ended first, as the base
    // destructor would.
    DestroyNativeInstances();
}

// Turns only "not found" into a successful void; other failures pass through. VEX_FLAG_MUST_EXIST
// keeps the plain answer, so a caller can still tell an absent entry from a void one.
vex_int32 tVEXDictionaryObject::GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                          tVEXVariant *result, iVEXDispatch2 *objthis)
{
    const vex_int32 status = tVEXCustomObject::GetMember(flag, name, hint, result, objthis);
    if (status != VEX_STATUS_MEMBER_NOT_FOUND || (flag & VEX_FLAG_MUST_EXIST)) return status;
    if (result) result->Clear();
    return VEX_STATUS_OK;
}

// An absent entry counts as void here as well, and void cannot be instantiated: the answer is a
// type error instead of "not found", unless VEX_FLAG_MUST_EXIST is given.
vex_int32 tVEXDictionaryObject::CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                               iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                               iVEXDispatch2 *objthis)
{
    const vex_int32 status = tVEXCustomObject::CreateInstance(flag, name, hint, result, numparams, params, objthis);
    if (status != VEX_STATUS_MEMBER_NOT_FOUND || (flag & VEX_FLAG_MUST_EXIST)) return status;
    return VEX_STATUS_INVALID_TYPE;
}

// Tries the operator first and creates the entry only when it is absent. Adding 1 to an absent "n"
// thus stores a void "n" and then runs the addition on it. With VEX_FLAG_MUST_EXIST nothing is
// created.
vex_int32 tVEXDictionaryObject::OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                              tVEXVariant *result, const tVEXVariant *operand,
                                              iVEXDispatch2 *objthis)
{
    vex_int32 status = tVEXCustomObject::OperateMember(flag, name, hint, result, operand, objthis);
    if (status != VEX_STATUS_MEMBER_NOT_FOUND || (flag & VEX_FLAG_MUST_EXIST)) return status;
    const tVEXVariant empty;
    status = tVEXCustomObject::SetMember(VEX_FLAG_CREATE_MEMBER, name, hint, &empty, objthis);
    if (status < 0) return status;
    return tVEXCustomObject::OperateMember(flag, name, hint, result, operand, objthis);
}

// ---------------------------------------------------------------------------------------------------
// Script methods

namespace {

// The common checks of every method: the dictionary's native instance, with a live owner.
vex_int32 GetThis(iVEXDispatch2 *objthis, tVEXDictionaryNI *&ni)
{
    ni = VEXGetNativeInstanceOf<tVEXDictionaryNI>(objthis, VEXGetDictionaryClassID());
    // Two different failures: the object has no dictionary instance at all, or it has one that was
    // invalidated.
    if (!ni) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (!ni->GetOwner()) return VEX_STATUS_INVALID_OBJECT;
    return VEX_STATUS_OK;
}

// ConstructNewInstance compares the class's constructor with this function and bypasses it when
// they match, so a change here must be made on that direct path too.
vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(VEXGetDictionaryClassID(), numparams, params, objthis);
}

// Stands behind both load and save: it checks the dictionary, leaves the result alone and ignores
// its arguments.
vex_int32 NoOperation(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    tVEXDictionaryNI *ni;
    return GetThis(objthis, ni);
}

vex_int32 SaveStruct(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXDictionaryNI *ni;
    if (vex_int32 status = GetThis(objthis, ni); status < 0) return status;
    // The native instance is passed as the callback whose SaveStructuredText and
    // SaveStructuredBinary write the content.
    return VEXSaveStructuredData(objthis, ni, result, numparams, params);
}

vex_int32 AssignMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXDictionaryNI *ni;
    if (vex_int32 status = GetThis(objthis, ni); status < 0) return status;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    iVEXDispatch2 *source = VEXGetAssignSource(*params[0]);
    // Clearing is the default: a missing or void second argument clears, and only a value that
    // converts to 0 keeps the present entries.
    const bool clear = numparams < 2 || params[1]->Type() == VEX_TYPE_VOID ||
                       static_cast<vex_int>(params[1]->AsInteger()) != 0;
    ni->Assign(source, clear);
    return VEX_STATUS_OK;
}

vex_int32 AssignStructMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXDictionaryNI *ni;
    if (vex_int32 status = GetThis(objthis, ni); status < 0) return status;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    iVEXDispatch2 *source = VEXGetAssignSource(*params[0]);
    // A new stack for each script call, shared by all nested copies of that call.
    tVEXStructObjectStack stack;
    ni->AssignStructure(source, stack);
    return VEX_STATUS_OK;
}

vex_int32 ClearMethod(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    tVEXDictionaryNI *ni;
    if (vex_int32 status = GetThis(objthis, ni); status < 0) return status;
    ni->Clear();
    return VEX_STATUS_OK;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Class object

tVEXDictionaryClass::tVEXDictionaryClass() : tVEXNativeClass(ttstr(u"Dictionary"))
{
    SetClassID(VEXGetDictionaryClassID());
    const vex_char *cn = u"Dictionary";
    VEXNativeClassRegisterNCM(this, cn, VEXCreateNativeClassConstructor(Constructor), cn, VEX_NIT_METHOD,
                              VEX_FLAG_STATIC);
    const tVEXNativeMethodEntry methods[] = {
        {u"load", NoOperation},        {u"save", NoOperation},   {u"saveStruct", SaveStruct},
        {u"assign", AssignMethod},     {u"assignStruct", AssignStructMethod}, {u"clear", ClearMethod},
    };
    VEXNativeClassRegisterMethods(this, methods, cn, VEX_FLAG_STATIC);
}

tVEXDictionaryClass::~tVEXDictionaryClass() = default;

// Makes a separate heap instance, with PartOfObject false, so Destroy deletes it. Exact dictionary
// objects do not need it, as PrepareNewInstance gives them their embedded one.
tVEXNativeInstance *tVEXDictionaryClass::CreateNativeInstance()
{
    return new tVEXDictionaryNI();
}

iVEXDispatch2 *tVEXDictionaryClass::CreateBaseObject()
{
    return new tVEXDictionaryObject(3);
}

// The exact type check makes the static_cast valid. Any other object takes the general path of the
// base class.
[[gnu::hot]]
vex_int32 tVEXDictionaryClass::PrepareNewInstance(iVEXDispatch2 *obj)
{
    if (!VEXIsExactly<tVEXDictionaryObject>(obj)) return tVEXNativeClass::PrepareNewInstance(obj);
    auto *dictionary = static_cast<tVEXDictionaryObject *>(obj);
    return PrepareFreshInstance(dictionary, dictionary->OwnInstance());
}

[[gnu::hot]]
vex_int32 tVEXDictionaryClass::ConstructNewInstance(iVEXDispatch2 *obj, vex_int numparams, tVEXVariant **params)
{
    // The constructor member still holds the built-in constructor: its call would find the instance
    // that PrepareNewInstance registered first and construct it.
    if (VEXIsExactly<tVEXDictionaryObject>(obj) && ConstructorIsBuiltIn(Constructor))
    {
        // The qualified name calls this Construct directly, without virtual dispatch; OwnInstance
        // is known to be exactly a tVEXDictionaryNI.
        const vex_int32 status =
            static_cast<tVEXDictionaryObject *>(obj)->OwnInstance()->tVEXDictionaryNI::Construct(numparams, params, obj);
        // Failures are passed on, while any non-negative status becomes plain success.
        return status < 0 ? status : VEX_STATUS_OK;
    }
    return tVEXNativeClass::ConstructNewInstance(obj, numparams, params);
}

[[gnu::hot]]
vex_int32 tVEXDictionaryClass::CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                              iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                              iVEXDispatch2 *objthis)
{
    // With a name, the call concerns a member of the class object, not a new dictionary.
    if (name) return tVEXNativeClass::CreateInstance(flag, name, hint, result, numparams, params, objthis);
    vex_int bits = 3;
    if (numparams >= 1 && params[0]->Type() == VEX_TYPE_INTEGER) {
        // Hints below 8, negative ones included, keep the 3 bits. A hint of 8 has bit width 4 and
        // gives 5 bits; 100 has bit width 7 and gives 8.
        const vex_int sizehint = static_cast<vex_int>(params[0]->AsInteger());
        // floor(log2(hint)) + 2 bits: a table with room to spare for the expected entries.
        if (sizehint >= 8) bits = std::bit_width(static_cast<vex_uint>(sizehint)) + 1;
    }
    // The arguments go on unchanged, size hint included, which is why Construct accepts one
    // argument without reading it.
    return CreateInstanceFrom(new tVEXDictionaryObject(bits), result, numparams, params);
}
