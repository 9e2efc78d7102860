// The native-class framework: every script-visible class implemented in native code (Dictionary,
// Array, the library and platform classes, classes of plug-ins) is a tVEXNativeClass whose members
// wrap native callbacks, with a tVEXNativeInstance holding the native data behind each script object.
//
// Class names get process-wide IDs from a registry that only grows; objects keep their native
// instances under these IDs.
#pragma once

#include "VEXCustomObject.h"
#include "VEXInterface.h"
#include "VEXString.h"
#include "VEXVariant.h"

#include <atomic>
#include <cstring>
#include <span>
#include <typeinfo>

// --- Class-ID registry -------------------------------------------------------------------------------
// The ID of the name, registering it when it is new. A null or empty name is a legal entry.
vex_int32 VEXRegisterNativeClass(const vex_char *name);
// The ID, or -1 when the name was never registered.
vex_int32 VEXFindNativeClassID(const vex_char *name);
// The registered name (the empty text for an empty name); null for an ID outside the registry.
const vex_char *VEXFindNativeClassName(vex_int32 id);

// --- Native instances --------------------------------------------------------------------------------
// The base of every native instance: constructing succeeds, invalidating does nothing, destroying
// deletes the object.
class tVEXNativeInstance : public iVEXNativeInstance
{
public:
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;
    void Destroy() override;
    virtual ~tVEXNativeInstance() = default;
};

// The native instance of class `classid` that obj holds, or null (no object, no such instance).
iVEXNativeInstance *VEXGetNativeInstance(iVEXDispatch2 *obj, vex_int32 classid);
// An instance the engine made, as type T; null for any other (a plug-in may register an instance of
// its own under a class's name).
template <typename T>
T *VEXNativeInstanceAs(iVEXNativeInstance *ni)
{
    if (!VEXIsEngineMadeObject(ni)) return nullptr;
    // An instance of exactly T (the usual case) needs no search of the class graph; only T's own type
    // record matches, anything else asks the full cast.
    if (&typeid(*ni) == &typeid(T)) [[likely]]
        return static_cast<T *>(ni);
    return dynamic_cast<T *>(ni);
}
// VEXIsExactly's tables: T's own and the last one found to be no T's, kept for each pair of types (a
// pointer to another base may see another table of the same object).
template <typename T, typename B>
struct tVEXExactTables
{
    static inline std::atomic<const void *> Known{nullptr};
    static inline std::atomic<const void *> Other{nullptr};
};
// The search of VEXIsExactly, out of the callers' way.
template <typename T, typename B>
[[gnu::noinline, gnu::cold]] bool VEXIsExactlySearch(B *obj, const void *table)
{
    // (The type first: a miss of another type then costs no call.)
    if (&typeid(*obj) != &typeid(T) || !VEXIsEngineMadeObject(obj))
    {
        tVEXExactTables<T, B>::Other.store(table, std::memory_order_relaxed);
        return false;
    }
    tVEXExactTables<T, B>::Known.store(table, std::memory_order_relaxed);
    return true;
}
// Whether obj (not null) is an engine-made object of exactly class T: only T's own type record
// matches, so a copy of it in another module does not, and a miss merely means "not known to be a T".
// After the first T met, T's table of operations answers without a search, for a T and for anything
// else (every T of the engine has that one table). Until then the last table found to be no T's
// answers no without a search (a table's answer never changes): a program that makes no T at all
// asks of the same few tables again and again.
template <typename T, typename B>
[[gnu::always_inline]] inline bool VEXIsExactly(B *obj)
{
    const void *table;
    std::memcpy(&table, static_cast<const void *>(obj), sizeof table);
    const void *own = tVEXExactTables<T, B>::Known.load(std::memory_order_relaxed);
    if (table == own) [[likely]]
        return true;
    if (own || table == tVEXExactTables<T, B>::Other.load(std::memory_order_relaxed))
        return false;
    return VEXIsExactlySearch<T>(obj, table);
}

// The same as the class's own instance type; null also when a plug-in registered an instance of
// another type under the class's name.
template <typename T>
T *VEXGetNativeInstanceOf(iVEXDispatch2 *obj, vex_int32 classid)
{
    return VEXNativeInstanceAs<T>(VEXGetNativeInstance(obj, classid));
}

// The kind of a registered member; it chooses the object tracker's label only.
enum tVEXNativeInstanceType : vex_int32 {
    VEX_NIT_METHOD = 1, // methods and the constructor
    VEX_NIT_PROPERTY = 2,
};

// --- Member objects ----------------------------------------------------------------------------------
using tVEXNativeClassMethodCallback = vex_int32 (*)(tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                                                   iVEXDispatch2 *objthis);
using tVEXNativeClassPropertyGetCallback = vex_int32 (*)(tVEXVariant *result, iVEXDispatch2 *objthis);
using tVEXNativeClassPropertySetCallback = vex_int32 (*)(const tVEXVariant *value, iVEXDispatch2 *objthis);

// A native function: callable without a member name on a this object; an instance of "Function".
class tVEXNativeClassMethod : public tVEXDispatch
{
public:
    explicit tVEXNativeClassMethod(tVEXNativeClassMethodCallback process);
    ~tVEXNativeClassMethod() override;

    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const vex_char *classname,
                           iVEXDispatch2 *objthis) override;

    tVEXNativeClassMethodCallback GetProcess() const { return Process; }

protected:
    tVEXNativeClassMethodCallback Process;
};

// The constructor: like a method, but also callable without a this object.
class tVEXNativeClassConstructor : public tVEXNativeClassMethod
{
public:
    explicit tVEXNativeClassConstructor(tVEXNativeClassMethodCallback process);
    ~tVEXNativeClassConstructor() override;

    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
};

// A native property: read and written without a member name; an instance of "Property".
class tVEXNativeClassProperty : public tVEXDispatch
{
public:
    tVEXNativeClassProperty(tVEXNativeClassPropertyGetCallback get, tVEXNativeClassPropertySetCallback set);
    ~tVEXNativeClassProperty() override;

    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override;
    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const vex_char *classname,
                           iVEXDispatch2 *objthis) override;
    tVEXNativeClassPropertyGetCallback GetGetter() const { return Get; }

private:
    tVEXNativeClassPropertyGetCallback Get;
    tVEXNativeClassPropertySetCallback Set;
};

// New member objects (one reference for the caller, who hands it on to VEXNativeClassRegisterNCM).
tVEXNativeClassMethod *VEXCreateNativeClassMethod(tVEXNativeClassMethodCallback process);
tVEXNativeClassMethod *VEXCreateNativeClassConstructor(tVEXNativeClassMethodCallback process);
tVEXNativeClassProperty *VEXCreateNativeClassProperty(tVEXNativeClassPropertyGetCallback get,
                                                      tVEXNativeClassPropertySetCallback set);

// --- Class objects -----------------------------------------------------------------------------------
// The class object: `new` creates prepared instances; calling it without a member name prepares the
// this object as an instance (records the class name, registers a native instance, copies the
// non-static members bound to the instance); it is an instance of "Class" and of its own name. A read
// without a name gets the plain object's answer from every engine class (VEXIsEngineClassObject).
class tVEXNativeClass : public tVEXCustomObject
{
public:
    explicit tVEXNativeClass(const ttstr &name);
    ~tVEXNativeClass() override;

    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const vex_char *classname,
                           iVEXDispatch2 *objthis) override;

    // The native data of a new instance; null for a class without any.
    virtual tVEXNativeInstance *CreateNativeInstance();
    // The bare object of a new instance (one reference); a plain object by default.
    virtual iVEXDispatch2 *CreateBaseObject();
    // The native data registered in a new instance: CreateNativeInstance's, unless the instance comes
    // from elsewhere (a plug-in's class).
    virtual iVEXNativeInstance *MakeNativeInstance() { return CreateNativeInstance(); }

    vex_int32 GetClassID() const { return ClassID; }
    void SetClassID(vex_int32 id) { ClassID = id; }
    const ttstr &GetClassName() const { return ClassName; }

protected:
    // Instance creation over a bare object made by the caller (one reference, which this consumes):
    // tracker label, preparation, constructor call; the object goes to result on success.
    vex_int32 CreateInstanceFrom(iVEXDispatch2 *obj, iVEXDispatch2 **result, vex_int numparams,
                                 tVEXVariant **params);
    // The two steps of CreateInstanceFrom on its bare object: the preparation as an instance and the
    // constructor's call (a missing constructor is no error). Both go through CallMember, as a call
    // from anywhere else would; a class that knows more of the objects it makes may serve those itself.
    virtual vex_int32 PrepareNewInstance(iVEXDispatch2 *obj);
    virtual vex_int32 ConstructNewInstance(iVEXDispatch2 *obj, vex_int numparams, tVEXVariant **params);
    // The preparation of a plain object, dictionary or array just made (the caller vouches for that), with
    // `ni` as its native instance: what CallMember without a name does, without asking the object
    // through its interface.
    vex_int32 PrepareFreshInstance(tVEXCustomObject *obj, iVEXNativeInstance *ni);
    // What the lookup of the constructor by the class's name finds (see LookupForCall): the one that
    // CallMember makes on every `new`.
    tCallLookup LookupConstructor(const tVEXVariant *&value)
    {
        return LookupForCall(ClassNameText, ClassName.GetHint(), ConstructorLookup, value);
    }
    // Whether that constructor member still holds the built-in constructor `process`, unbound: its
    // call would then only run `process` on the new instance.
    bool ConstructorIsBuiltIn(tVEXNativeClassMethodCallback process);

    vex_int32 ClassID = -1;
    // Set once: ClassNameText points into it.
    const ttstr ClassName;

private:
    vex_int32 PrepareInstance(iVEXDispatch2 *objthis);
    // The last step of the preparation: the class's members that are not static, bound to the instance.
    void CopyMembersOnto(iVEXDispatch2 *objthis);

    // ClassName's text, which the class keeps as long as it lives: the constructor's name.
    const vex_char *ClassNameText;
    // The layout stamp at which the class was last seen to have no member an instance copies.
    vex_uint64 NothingToCopyAt = 0;
    // The one at which it was last seen to have some.
    vex_uint64 SomethingToCopyAt = 0;
    // The layout stamp at which the class was last seen to have no member (not static) named like an
    // array's item index.
    vex_uint64 NoItemNamesAt = 0;
    tVEXMemberCache ConstructorLookup;
    // How the members land in a new instance's table, for every instance after the first.
    tVEXMemberTemplate InstanceTemplate;
};

// Whether obj (not null) is a class object that the engine made: a tVEXNativeClass of one of the
// engine's own types. None of them answers a read without a name (the plain object's answer, "no
// property"), so a member holding one reads as the object itself. The answer for each of the engine's
// types is kept after the first question.
bool VEXIsEngineClassObject(const iVEXDispatch2 *obj);

// A class of a plug-in: the plug-in makes the native instance of every new object (the callback takes no
// arguments). Without a constructor member of its own, `new` passes the arguments to the instance's
// Construct. The engine reaches such an instance only through its three operations.
using tVEXCreateNativeInstance = iVEXNativeInstance *(*)();
class tVEXNativeClassForPlugin : public tVEXNativeClass
{
public:
    tVEXNativeClassForPlugin(const ttstr &name, tVEXCreateNativeInstance create);
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    iVEXNativeInstance *MakeNativeInstance() override;

private:
    tVEXCreateNativeInstance Create;
};
// A new class object (one reference for the caller) named `name`.
tVEXNativeClassForPlugin *VEXCreateNativeClassForPlugin(const ttstr &name, tVEXCreateNativeInstance create);

// Stores the member object on the class (flags | create | no-property) under the interned name and
// consumes the caller's reference to it.
void VEXNativeClassRegisterNCM(tVEXNativeClass *cls, const vex_char *name, iVEXDispatch2 *member,
                               const vex_char *classname, tVEXNativeInstanceType type, vex_uint32 flags);
void VEXNativeClassSetClassID(tVEXNativeClass *cls, vex_int32 id);

// Gives a class its ID (registered under its name the first time, kept in `classid`) and the two
// members every class has: "finalize", which does nothing, and the constructor of the class's name.
void VEXNativeClassSetUp(tVEXNativeClass *cls, const vex_char *name, vex_int32 &classid,
                         tVEXNativeClassMethodCallback constructor);

// One line of a class's method table.
struct tVEXNativeMethodEntry
{
    const vex_char *Name;
    tVEXNativeClassMethodCallback Process;
};
// Registers every method of the table on the class (VEX_NIT_METHOD, with the flags).
void VEXNativeClassRegisterMethods(tVEXNativeClass *cls, std::span<const tVEXNativeMethodEntry> methods,
                                   const vex_char *classname, vex_uint32 flags = 0);

// One line of a class's property table.
struct tVEXNativePropertyEntry
{
    const vex_char *Name;
    tVEXNativeClassPropertyGetCallback Get;
    tVEXNativeClassPropertySetCallback Set;
};
// Registers every property of the table on the class (VEX_NIT_PROPERTY, with the flags).
void VEXNativeClassRegisterProperties(tVEXNativeClass *cls, std::span<const tVEXNativePropertyEntry> properties,
                                      const vex_char *classname, vex_uint32 flags = 0);

// --- Helpers for class implementations ---------------------------------------------------------------
// The standard constructor callback: without a this object, or when it holds no native instance of
// the class, -1008; else the instance's Construct (a non-negative status becomes 0).
vex_int32 VEXConstructNativeInstance(vex_int32 classid, vex_int numparams, tVEXVariant **params,
                                     iVEXDispatch2 *objthis);
// A method that does nothing and succeeds: the finalize hook (or constructor) of a class without
// native state to set up or clean.
vex_int32 VEXNativeNoOperation(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis);

// A class object of class C made on first use, held until the process exits.
template <typename C>
C *VEXGetSharedClassObject()
{
    struct tHolder
    {
        C *Object = new C();
        ~tHolder() { Object->Release(); }
    };
    static tHolder holder;
    return holder.Object;
}

// A new instance of the class, made by its CreateInstance without arguments (one reference for the
// caller); classout, when given, receives the class object with a reference.
iVEXDispatch2 *VEXCreateInstanceOfClass(tVEXNativeClass *cls, iVEXDispatch2 **classout);

// Stores value on obj under the name record (flags | create | no-property): by string record, or by
// the name's text when the object does not take records.
vex_int32 VEXSetMemberByRecordOrName(iVEXDispatch2 *obj, vex_uint32 flags, tVEXVariantString *name,
                                     const tVEXVariant &value);

// The object a value stands for as an argument or a container: the closure's this object when it
// has one, else its object.
inline iVEXDispatch2 *VEXClosureTarget(const tVEXVariantClosure &c)
{
    return c.ObjThis ? c.ObjThis : c.Object;
}

// An enumeration callback object that lives on the stack of the operation using it: EnumerateMembers
// calls it once per member with (name, flags, value); OnMember answers whether to go on.
class tVEXMemberEnumCallback : public tVEXDispatch
{
public:
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    // Enumerates obj's members with this callback (flag as for EnumerateMembers).
    vex_int32 Enumerate(iVEXDispatch2 *obj, vex_uint32 flag);

protected:
    virtual bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) = 0;
};
