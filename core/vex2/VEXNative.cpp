// The native-class framework: class-ID registry, member objects and class objects.
#include "VEXNative.h"

#include "VEXArray.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXGlobalStringMap.h"
#include "VEXObjectTracking.h"

#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// Class-ID registry

namespace {

// Lives from first use to exit; names are only ever appended, so an ID stays valid.
std::vector<ttstr> &Registry()
{
    // Built on the first call, so a class can register its name while static objects of other
    // units are still being constructed, without depending on their order.
    static std::vector<ttstr> registry;
    return registry;
}

// Treats null and the empty text as the same name: an empty entry matches either of them, and a
// null name against the entry "Array" gives false. Settling the empty cases first keeps a null
// pointer out of the text comparison below.
bool SameName(const ttstr &entry, const vex_char *name)
{
    const bool empty = !name || !name[0];
    if (entry.IsEmpty() || empty) return entry.IsEmpty() && empty;
    return entry == name;
}

} // namespace

// Linear search; the position in the registry is the ID. Registration searches here before it
// appends, so a name has one entry and the first match is the right one.
vex_int32 VEXFindNativeClassID(const vex_char *name)
{
    const std::vector<ttstr> &reg = Registry();
    for (vex_size i = 0; i < reg.size(); i++)
        if (SameName(reg[i], name)) return static_cast<vex_int32>(i);
    return -1;
}

vex_int32 VEXRegisterNativeClass(const vex_char *name)
{
    // A name registered before gets its old ID back, so repeated set-up of a class is harmless.
    // With three names in the registry a new one is appended at index 3 and gets ID 3; asking
    // again returns 3 and adds nothing.
    const vex_int32 id = VEXFindNativeClassID(name);
    if (id >= 0) return id;
    std::vector<ttstr> &reg = Registry();
    reg.push_back(VEXMapGlobalStringMap(ttstr(name)));
    return static_cast<vex_int32>(reg.size() - 1);
}

const vex_char *VEXFindNativeClassName(vex_int32 id)
{
    const std::vector<ttstr> &reg = Registry();
    // The negative test comes before the conversion to an unsigned index. It also covers -1, the
    // ID of a class that was not given one yet.
    if (id < 0 || static_cast<vex_size>(id) >= reg.size()) return nullptr;
    return reg[static_cast<vex_size>(id)].c_str();
}

// ---------------------------------------------------------------------------------------------------
// Native instances

vex_int32 tVEXNativeInstance::Construct(vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    // Accepts whatever arguments come and ignores them; a class whose instances take constructor
    // arguments overrides this.
    return VEX_STATUS_OK;
}

void tVEXNativeInstance::Invalidate() {}

void tVEXNativeInstance::Destroy()
{
    // The instance must have been made with new. The virtual destructor lets the derived class
    // clean up too, and the pointer is dead once this returns.
    delete this;
}

namespace {

// The address range of one loaded image: from its lowest to the end of its highest loaded segment.
struct tImageRange
{
    // An empty range to start from: the first segment replaces both ends through min and max, and
    // a range left as it is holds no address, since nothing lies at or above Low and below High.
    std::uintptr_t Low = UINTPTR_MAX;
    std::uintptr_t High = 0;
};

// Carries the question into the dl_iterate_phdr callback and the answer back out. Found stays the
// empty range when no image holds Address.
struct tImageSearch
{
    std::uintptr_t Address;
    tImageRange Found;
};

// Callback of dl_iterate_phdr, called once per loaded image; a nonzero return ends the walk. It
// measures the whole image while checking whether one of its segments holds the address, because
// the range is complete only after the last segment.
int FindImageOf(dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<tImageSearch *>(data);
    tImageRange range;
    bool contains = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++)
    {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        // Segment addresses are relative to the image's load address. A base of 0x7000 with
        // p_vaddr 0x200 and p_memsz 0x100 gives 0x7200 up to, not including, 0x7300. The memory
        // size is used, not the file size, so zero-filled data counts as well.
        std::uintptr_t low = info->dlpi_addr + segment.p_vaddr, high = low + segment.p_memsz;
        range.Low = std::min(range.Low, low);
        range.High = std::max(range.High, high);
        // Membership is tested per segment, not against the range gathered so far, which may span
        // gaps between segments.
        contains = contains || (search->Address >= low && search->Address < high);
    }
    if (!contains) return 0;
    search->Found = range;
    return 1;
}

// The image holding the engine's code, and so the operation tables of its classes.
tImageRange EngineImage()
{
    // The address of a function defined in this unit serves as the probe, so the image found is
    // the one this code was linked into, be it the program or a shared library.
    tImageSearch search{reinterpret_cast<std::uintptr_t>(&VEXIsEngineMadeObject), {}};
    dl_iterate_phdr(FindImageOf, &search);
    return search.Found;
}

} // namespace

// Reads the first word of the object, which on this platform is the pointer to its table of
// virtual functions, and asks whether that table lies in the engine's image. The object must
// therefore be polymorphic and alive. A class that a plug-in derives from an engine class has its
// table in the plug-in's image and gets false.
bool VEXIsEngineMadeObject(const void *obj)
{
    if (!obj) return false;
    // Worked out on the first call and kept: the image does not move while the process runs, so
    // later calls need just the two comparisons.
    static const tImageRange engine = EngineImage();
    std::uintptr_t table;
    // Copied bytewise, since reading the object through a pointer to an integer type would break
    // the aliasing rules.
    std::memcpy(&table, obj, sizeof table);
    return table >= engine.Low && table < engine.High;
}

bool VEXIsEngineClassObject(const iVEXDispatch2 *obj)
{
    // The engine's types met, each as its table of operations with the answer in the low bit (tables
    // are aligned); a type not among them is asked through its type information, and kept where there
    // is room.
    static std::atomic<std::uintptr_t> known[16];
    std::uintptr_t table;
    std::memcpy(&table, static_cast<const void *>(obj), sizeof table);
    for (std::atomic<std::uintptr_t> &k : known) {
        // Relaxed order is enough: an entry is one self-contained word and no other data is
        // published through it.
        const std::uintptr_t entry = k.load(std::memory_order_relaxed);
        // A class type whose table is at 0x5000 is kept as 0x5001. Masking the low bit gives
        // 0x5000 back for the comparison, and the bit itself is the answer, here true.
        if ((entry & ~std::uintptr_t(1)) == table) return (entry & 1) != 0;
        // Entries are filled from the front and not cleared again, so the first zero means that
        // nothing follows.
        if (!entry) break;
    }
    // Objects from elsewhere are turned away before the cast and are not remembered, which leaves
    // the sixteen places to the engine's own types.
    if (!VEXIsEngineMadeObject(obj)) return false;
    const bool isClass = dynamic_cast<const tVEXNativeClass *>(obj) != nullptr;
    for (std::atomic<std::uintptr_t> &k : known) {
        std::uintptr_t expected = 0;
        // Claims the first empty place. When the exchange fails, expected holds what is there: the
        // same table means another thread has just stored this answer and the loop ends, another
        // table means trying the next place. With no place left the answer is still returned, just
        // not kept.
        if (k.compare_exchange_strong(expected, table | std::uintptr_t(isClass), std::memory_order_relaxed) ||
            (expected & ~std::uintptr_t(1)) == table)
            break;
    }
    return isClass;
}

iVEXNativeInstance *VEXGetNativeInstance(iVEXDispatch2 *obj, vex_int32 classid)
{
    if (!obj) return nullptr;
    // Starts as null, so a call that succeeds without filling it in also reads as "no instance".
    iVEXNativeInstance *ni = nullptr;
    if (obj->AccessNativeInstance(VEX_NI_GET, classid, &ni) < 0) return nullptr;
    return ni;
}

// ---------------------------------------------------------------------------------------------------
// Member objects

namespace {

void TrackCreation(iVEXDispatch2 *obj)
{
    if (VEXIsObjectTrackingOn()) VEXTrackObjectCreation(obj);
}

void TrackDeletion(iVEXDispatch2 *obj)
{
    if (VEXIsObjectTrackingOn()) VEXTrackObjectDeletion(obj);
}

} // namespace

// The constructor class comes through here too, so its objects are reported to the tracker once,
// by this base.
tVEXNativeClassMethod::tVEXNativeClassMethod(tVEXNativeClassMethodCallback process) : Process(process)
{
    TrackCreation(this);
}

tVEXNativeClassMethod::~tVEXNativeClassMethod()
{
    TrackDeletion(this);
}

vex_int32 tVEXNativeClassMethod::CallMember(vex_uint32, const vex_char *name, vex_uint32 *, tVEXVariant *result,
                                            vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    // A function object has no members of its own, so a call that names one is refused before the
    // this object is looked at.
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (!objthis) return VEX_STATUS_NATIVE_CLASS_CRASH;
    // Emptied before the callback runs: a callback that does not write a result then leaves an
    // empty value, not what the caller had there before.
    if (result) result->Clear();
    return Process(result, numparams, params, objthis);
}

vex_int32 tVEXNativeClassMethod::IsInstanceOf(vex_uint32, const vex_char *name, vex_uint32 *,
                                              const vex_char *classname, iVEXDispatch2 *)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (classname && ttstr(u"Function") == classname) return VEX_STATUS_TRUE;
    return VEX_STATUS_NOT_IMPLEMENTED;
}

tVEXNativeClassConstructor::tVEXNativeClassConstructor(tVEXNativeClassMethodCallback process)
    : tVEXNativeClassMethod(process)
{
}

tVEXNativeClassConstructor::~tVEXNativeClassConstructor() = default;

// Leaves out the test for a this object that the plain method makes, so the callback may receive
// null and has to check for itself, as VEXConstructNativeInstance does.
vex_int32 tVEXNativeClassConstructor::CallMember(vex_uint32, const vex_char *name, vex_uint32 *, tVEXVariant *result,
                                                 vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (result) result->Clear();
    return Process(result, numparams, params, objthis);
}

// GetMember and SetMember call these pointers without a null test, so both must be real functions;
// a property that refuses reads or writes needs a callback that returns the error.
tVEXNativeClassProperty::tVEXNativeClassProperty(tVEXNativeClassPropertyGetCallback get,
                                                 tVEXNativeClassPropertySetCallback set)
    : Get(get), Set(set)
{
    TrackCreation(this);
}

tVEXNativeClassProperty::~tVEXNativeClassProperty()
{
    TrackDeletion(this);
}

vex_int32 tVEXNativeClassProperty::GetMember(vex_uint32, const vex_char *name, vex_uint32 *, tVEXVariant *result,
                                             iVEXDispatch2 *objthis)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (!objthis) return VEX_STATUS_NATIVE_CLASS_CRASH;
    // With nowhere to put the value the getter is not run at all.
    if (!result) return VEX_STATUS_FAIL;
    return Get(result, objthis);
}

vex_int32 tVEXNativeClassProperty::SetMember(vex_uint32, const vex_char *name, vex_uint32 *,
                                             const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (!objthis) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (!value) return VEX_STATUS_FAIL;
    return Set(value, objthis);
}

vex_int32 tVEXNativeClassProperty::IsInstanceOf(vex_uint32, const vex_char *name, vex_uint32 *,
                                                const vex_char *classname, iVEXDispatch2 *)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    if (classname && ttstr(u"Property") == classname) return VEX_STATUS_TRUE;
    return VEX_STATUS_NOT_IMPLEMENTED;
}

tVEXNativeClassMethod *VEXCreateNativeClassMethod(tVEXNativeClassMethodCallback process)
{
    return new tVEXNativeClassMethod(process);
}

tVEXNativeClassMethod *VEXCreateNativeClassConstructor(tVEXNativeClassMethodCallback process)
{
    // Handed out as the base type, but the object's exact type matters: ConstructorIsBuiltIn
    // recognises only tVEXNativeClassConstructor, and its CallMember is the one that allows a
    // missing this object.
    return new tVEXNativeClassConstructor(process);
}

tVEXNativeClassProperty *VEXCreateNativeClassProperty(tVEXNativeClassPropertyGetCallback get,
                                                      tVEXNativeClassPropertySetCallback set)
{
    return new tVEXNativeClassProperty(get, set);
}

// ---------------------------------------------------------------------------------------------------
// Helpers

vex_int32 VEXSetMemberByRecordOrName(iVEXDispatch2 *obj, vex_uint32 flags, tVEXVariantString *name,
                                     const tVEXVariant &value)
{
    flags |= VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY;
    vex_int32 status = obj->SetMemberByStringRecord(flags, name, &value, obj);
    // Only "not implemented" leads to the second attempt. Other failures are the object's real
    // answer and go back to the caller.
    if (status == VEX_STATUS_NOT_IMPLEMENTED) {
        // Held in a local so that the text outlives the call that uses it.
        const ttstr text(name);
        status = obj->SetMember(flags, text.c_str(), nullptr, &value, obj);
    }
    return status;
}

vex_int32 VEXConstructNativeInstance(vex_int32 classid, vex_int numparams, tVEXVariant **params,
                                     iVEXDispatch2 *objthis)
{
    if (!objthis) return VEX_STATUS_NATIVE_CLASS_CRASH;
    // The instance must already be registered under this class ID, so the preparation (a call of
    // the class without a name) has to come before the constructor.
    iVEXNativeInstance *ni = VEXGetNativeInstance(objthis, classid);
    if (!ni) return VEX_STATUS_NATIVE_CLASS_CRASH;
    const vex_int32 status = VEXInstanceConstruct(ni, numparams, params, objthis);
    return status < 0 ? status : VEX_STATUS_OK;
}

vex_int32 VEXNativeNoOperation(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    return VEX_STATUS_OK;
}

iVEXDispatch2 *VEXCreateInstanceOfClass(tVEXNativeClass *cls, iVEXDispatch2 **classout)
{
    if (classout) {
        // The caller's reference is taken before the pointer is handed out, so the class object is
        // held apart from the reference that cls itself came with.
        cls->AddRef();
        *classout = cls;
    }
    iVEXDispatch2 *obj = nullptr;
    // No name means an instance of the class itself, not of a class stored in one of its members.
    // An error status becomes an exception, so callers get no status to check.
    VEXThrowFromErrorCode(cls->CreateInstance(0, nullptr, nullptr, &obj, 0, nullptr, cls));
    return obj;
}

vex_int32 tVEXMemberEnumCallback::CallMember(vex_uint32, const vex_char *name, vex_uint32 *, tVEXVariant *result,
                                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
    // Guards the three indexed reads below; further parameters are ignored.
    if (numparams < 3) return VEX_STATUS_BAD_PARAM_COUNT;
    const bool more = OnMember(*params[0], static_cast<vex_uint32>(params[1]->AsInteger()), *params[2]);
    // The wish to stop travels in the result value, not in the status, which is a success either
    // way.
    if (result) *result = more;
    return VEX_STATUS_OK;
}

vex_int32 tVEXMemberEnumCallback::Enumerate(iVEXDispatch2 *obj, vex_uint32 flag)
{
    // The callback object and this closure belong to the running operation, so the closure must
    // not be kept by obj after EnumerateMembers returns.
    tVEXVariantClosure closure(this, nullptr);
    return obj->EnumerateMembers(flag, &closure, obj);
}

// ---------------------------------------------------------------------------------------------------
// Class objects

namespace {

// Whether an array takes a member of this name as an item.
bool NamesItem(const vex_char *name)
{
    // Required by the parser but not used: only whether the name parses as an index counts.
    vex_int index;
    return VEXParseItemIndex(name, index);
}

void Label(iVEXDispatch2 *obj, const vex_char *prefix, const ttstr &name)
{
    // The text is put together only while tracking is on, which spares instance creation the
    // string work otherwise.
    if (VEXIsObjectTrackingOn()) VEXSetTrackedObjectType(obj, ttstr(prefix) + name);
}

// Releases an object unless it was handed on.
class tObjectHolder
{
public:
    // Takes over the caller's reference without adding one; null is allowed. The destructor gives
    // it back on early returns and exceptions alike.
    explicit tObjectHolder(iVEXDispatch2 *obj) : Object(obj) {}
    ~tObjectHolder()
    {
        if (Object) Object->Release();
    }
    tObjectHolder(const tObjectHolder &) = delete;
    tObjectHolder &operator=(const tObjectHolder &) = delete;
    iVEXDispatch2 *Get() const { return Object; }
    // Passes the reference to the caller; the destructor then finds null and releases nothing.
    iVEXDispatch2 *Detach()
    {
        iVEXDispatch2 *obj = Object;
        Object = nullptr;
        return obj;
    }

private:
    iVEXDispatch2 *Object;
};

// Copies each non-static member of a class onto a new instance, functions and properties bound to it.
class tCallback : public tVEXMemberEnumCallback
{
public:
    // Holds no reference to dest, which the caller has to keep alive for the length of the
    // enumeration.
    explicit tCallback(iVEXDispatch2 *dest) : Dest(dest) {}

protected:
    bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) override
    {
        // True means "go on": a static member stays on the class and is skipped without ending the
        // enumeration.
        if (flags & VEX_FLAG_STATIC) return true;
        // Binding is done on a copy, because the class's own member must stay unbound for the next
        // instance.
        tVEXVariant copy(value);
        // An object value that already has a this object keeps it; one without gets the new
        // instance.
        if (copy.Type() == VEX_TYPE_OBJECT && !copy.AsObjectClosureNoAddRef().ObjThis) copy.ChangeClosureObjThis(Dest);
        VEXSetMemberByRecordOrName(Dest, flags, name.AsStringNoAddRef(), copy);
        return true;
    }

private:
    iVEXDispatch2 *Dest;
};

} // namespace

// ClassName is declared before ClassNameText and so is initialised first, which the text pointer
// relies on.
tVEXNativeClass::tVEXNativeClass(const ttstr &name)
    : tVEXCustomObject(3), ClassName(VEXMapGlobalStringMap(name)), ClassNameText(ClassName.c_str())
{
    CallFinalize = false;
    Label(this, u"(native class) ", ClassName);
}

tVEXNativeClass::~tVEXNativeClass() = default;

tVEXNativeInstance *tVEXNativeClass::CreateNativeInstance()
{
    // Null makes the preparation skip the registration, and the object then carries the class name
    // and members only.
    return nullptr;
}

iVEXDispatch2 *tVEXNativeClass::CreateBaseObject()
{
    // The reference goes to CreateInstanceFrom, which releases it when creation fails. An override
    // may return another kind of object; CopyMembersOnto picks its way of copying by the actual
    // type.
    return new tVEXCustomObject(3);
}

// Adds to whatever the object already holds: the class name, a native instance under this class's
// ID, then the members. The status of the name and member steps is not part of the result; only an
// invalidated class or a missing object fails.
vex_int32 tVEXNativeClass::PrepareInstance(iVEXDispatch2 *objthis)
{
    if (IsInvalidated()) return VEX_STATUS_INVALID_OBJECT;
    if (!objthis) return VEX_STATUS_NATIVE_CLASS_CRASH;

    tVEXVariant name(ClassName);
    objthis->AccessClassInfo(VEX_CLASSINFO_ADD_NAME, 0, &name);

    if (iVEXNativeInstance *ni = MakeNativeInstance()) {
        // An object whose instance slots are all taken refuses the instance: it is not leaked.
        if (objthis->AccessNativeInstance(VEX_NI_REGISTER, ClassID, &ni) < 0) VEXInstanceDestroy(ni);
    }
    CopyMembersOnto(objthis);
    return VEX_STATUS_OK;
}

vex_int32 tVEXNativeClass::PrepareFreshInstance(tVEXCustomObject *obj, iVEXNativeInstance *ni)
{
    // Returns before ni is touched, so on this failure the native instance still belongs to the
    // caller.
    if (IsInvalidated()) return VEX_STATUS_INVALID_OBJECT;
    obj->AddClassName(ClassName);
    // Every instance slot of a new object is free.
    obj->tVEXCustomObject::AccessNativeInstance(VEX_NI_REGISTER, ClassID, &ni);
    CopyMembersOnto(obj);
    return VEX_STATUS_OK;
}

void tVEXNativeClass::CopyMembersOnto(iVEXDispatch2 *objthis)
{
    // A class whose members are all static (most native classes) has nothing to copy; which it is
    // is known again only once its layout changed.
    const vex_uint64 stamp = GetLayoutStamp();
    // Both answers are kept by stamp, so the members are examined once per layout. At stamp 7 with
    // static members alone, NothingToCopyAt becomes 7 and later instances leave at the next test;
    // a non-static member added at stamp 8 matches neither field, and SomethingToCopyAt becomes 8.
    if (stamp != NothingToCopyAt && stamp != SomethingToCopyAt)
        (HasNonStaticMembers() ? SomethingToCopyAt : NothingToCopyAt) = stamp;
    if (stamp == NothingToCopyAt) return;

    // A new plain object, dictionary or array takes the members in one pass; anything else through
    // the enumeration. An array would put a member named like an item index among its items: while the
    // class has such a member, its arrays take the enumeration too.
    const std::type_info &type = typeid(*objthis);
    // Compares the type records by address, which demands exactly these types. An object of a
    // derived class, or one whose type record comes from another module, takes the slower
    // enumeration.
    bool fresh = &type == &typeid(tVEXCustomObject) || &type == &typeid(tVEXDictionaryObject);
    if (&type == &typeid(tVEXArrayObject))
    {
        // Only the absence of such names is remembered. While the class has one, the question is
        // asked again for the next array.
        if (stamp != NoItemNamesAt && !HasNonStaticMembers(NamesItem)) NoItemNamesAt = stamp;
        fresh = stamp == NoItemNamesAt;
    }
    if (fresh)
    {
        // Sound because the exact type was established above; an object that merely answers the
        // interface must not get here.
        auto *to = static_cast<tVEXCustomObject *>(objthis);
        // The copy by template is tried first, the full copy next. If both decline, control falls
        // through to the enumeration.
        if (CopyMembersAdding(to, nullptr, 0, InstanceTemplate, tBinding::Unbound) != tAdding::None ||
            CopyMembersIntoFresh(to, tBinding::Unbound))
            return;
    }
    tCallback copier(objthis);
    // The flag asks for property members as objects, since the instance needs the property itself
    // and not its present value.
    copier.Enumerate(this, VEX_FLAG_NO_PROPERTY);
}

// Three routes: without a name the this object is prepared as an instance; the class's own name
// text goes through the remembered constructor lookup; other names go to the plain object. The
// name is compared by pointer, so the same text in another buffer takes the last route.
[[gnu::hot]]
vex_int32 tVEXNativeClass::CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                                      vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    if (!name) return PrepareInstance(objthis);
    // The constructor, called on every `new`: found through a remembered lookup, as the object's own
    // CallMember finds it; anything but a member found or plainly absent is left to that.
    if (name == ClassNameText)
    {
        const tVEXVariant *value;
        switch (LookupForCall(name, hint, ConstructorLookup, value))
        {
        case tCallLookup::Found: return CallValue(flag, *value, result, numparams, params, objthis);
        // CreateInstanceFrom turns this status into success, and a plug-in's class answers it with
        // the instance's own Construct, so it must reach them unchanged.
        case tCallLookup::Absent: return VEX_STATUS_MEMBER_NOT_FOUND;
        case tCallLookup::Other: break;
        }
    }
    return tVEXCustomObject::CallMember(flag, name, hint, result, numparams, params, objthis);
}

[[gnu::hot]]
vex_int32 tVEXNativeClass::CreateInstanceFrom(iVEXDispatch2 *obj, iVEXDispatch2 **result, vex_int numparams,
                                              tVEXVariant **params)
{
    // From here on a failure or an exception in the steps below releases the new object; callers
    // must not release it themselves.
    tObjectHolder holder(obj);
    Label(obj, u"instance of class ", ClassName);

    vex_int32 status = PrepareNewInstance(obj);
    if (status < 0) return status;

    status = ConstructNewInstance(obj, numparams, params);
    // A class without a constructor still yields a prepared instance. Other failures, including
    // those of the constructor, discard the object.
    if (status == VEX_STATUS_MEMBER_NOT_FOUND) status = VEX_STATUS_OK;
    if (status < 0) return status;

    // When the caller wants no result, the holder still owns the object and releases it on return,
    // after its constructor has run.
    if (result) *result = holder.Detach();
    return status;
}

bool tVEXNativeClass::ConstructorIsBuiltIn(tVEXNativeClassMethodCallback process)
{
    const tVEXVariant *value;
    // A constructor that was removed, or replaced by something other than an object, counts as not
    // built in.
    if (LookupConstructor(value) != tCallLookup::Found || value->Type() != VEX_TYPE_OBJECT) return false;
    const tVEXVariantClosure &closure = value->AsObjectClosureNoAddRef();
    // The exact type is checked before the cast, and a bound closure is refused because its call
    // would run on that other object and not on the new instance.
    return !closure.ObjThis && closure.Object && VEXIsExactly<tVEXNativeClassConstructor>(closure.Object) &&
           static_cast<tVEXNativeClassConstructor *>(closure.Object)->GetProcess() == process;
}

vex_int32 tVEXNativeClass::PrepareNewInstance(iVEXDispatch2 *obj)
{
    // A missing name is what makes CallMember prepare the object. The call is virtual, so a
    // derived class's CallMember takes part.
    return CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, obj);
}

vex_int32 tVEXNativeClass::ConstructNewInstance(iVEXDispatch2 *obj, vex_int numparams, tVEXVariant **params)
{
    // Passes the very pointer that CallMember compares with, which selects the remembered lookup.
    // The constructor's result value is dropped.
    return CallMember(0, ClassNameText, ClassName.GetHint(), nullptr, numparams, params, obj);
}

[[gnu::hot]]
vex_int32 tVEXNativeClass::CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                          iVEXDispatch2 **result, vex_int numparams, tVEXVariant **params,
                                          iVEXDispatch2 *objthis)
{
    // With a name, the instance is to be made from a member of this class object, which the plain
    // object handles.
    if (name) return tVEXCustomObject::CreateInstance(flag, name, hint, result, numparams, params, objthis);
    return CreateInstanceFrom(CreateBaseObject(), result, numparams, params);
}

vex_int32 tVEXNativeClass::IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                        const vex_char *classname, iVEXDispatch2 *objthis)
{
    // A null class name matches neither and is left to the plain object, as are the names it may
    // know itself.
    if (!name && classname && (ttstr(u"Class") == classname || ClassName == classname)) return VEX_STATUS_TRUE;
    return tVEXCustomObject::IsInstanceOf(flag, name, hint, classname, objthis);
}

void VEXNativeClassRegisterNCM(tVEXNativeClass *cls, const vex_char *name, iVEXDispatch2 *member,
                               const vex_char *classname, tVEXNativeInstanceType type, vex_uint32 flags)
{
    // Drops the caller's reference on the way out, after the member is stored or when storing
    // throws.
    tObjectHolder holder(member);
    const ttstr interned = VEXMapGlobalStringMap(ttstr(name));
    if (VEXIsObjectTrackingOn()) {
        const vex_char *prefix = type == VEX_NIT_METHOD     ? u"(native function) "
                                 : type == VEX_NIT_PROPERTY ? u"(native property) "
                                                            : nullptr;
        if (prefix) VEXSetTrackedObjectType(member, ttstr(prefix) + ttstr(classname) + u"." + interned);
    }
    // Stored with no this object. That unbound state is what lets tCallback bind the copy to the
    // instance it is made for.
    VEXSetMemberByRecordOrName(cls, flags, interned.AsVariantStringNoAddRef(), tVEXVariant(member, nullptr));
}

void VEXNativeClassSetClassID(tVEXNativeClass *cls, vex_int32 id)
{
    cls->SetClassID(id);
}

void VEXNativeClassSetUp(tVEXNativeClass *cls, const vex_char *name, vex_int32 &classid,
                         tVEXNativeClassMethodCallback constructor)
{
    // The caller's variable must start negative and outlive the call: the first set-up fills it
    // in, and later ones skip the registry.
    if (classid < 0)
        classid = VEXRegisterNativeClass(name);
    // Must happen before the first instance is made, since the preparation registers native data
    // under this ID.
    cls->SetClassID(classid);
    // With flags 0 neither this member nor the constructor is static, so both are among the
    // members copied onto instances.
    VEXNativeClassRegisterNCM(cls, u"finalize", VEXCreateNativeClassMethod(VEXNativeNoOperation), name,
                              VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterNCM(cls, name, VEXCreateNativeClassConstructor(constructor), name, VEX_NIT_METHOD, 0);
}

void VEXNativeClassRegisterMethods(tVEXNativeClass *cls, std::span<const tVEXNativeMethodEntry> methods,
                                   const vex_char *classname, vex_uint32 flags)
{
    // The flags apply to the whole table, so static and non-static methods need separate tables
    // and calls.
    for (const tVEXNativeMethodEntry &m : methods)
        VEXNativeClassRegisterNCM(cls, m.Name, VEXCreateNativeClassMethod(m.Process), classname, VEX_NIT_METHOD, flags);
}

void VEXNativeClassRegisterProperties(tVEXNativeClass *cls, std::span<const tVEXNativePropertyEntry> properties,
                                      const vex_char *classname, vex_uint32 flags)
{
    // Makes one property object per entry; as with methods, one set of flags covers the table.
    for (const tVEXNativePropertyEntry &p : properties)
        VEXNativeClassRegisterNCM(cls, p.Name, VEXCreateNativeClassProperty(p.Get, p.Set), classname,
                                  VEX_NIT_PROPERTY, flags);
}

tVEXNativeClassForPlugin::tVEXNativeClassForPlugin(const ttstr &name, tVEXCreateNativeInstance create)
    : tVEXNativeClass(name), Create(create)
{
}

iVEXNativeInstance *tVEXNativeClassForPlugin::MakeNativeInstance()
{
    // Without a callback the object gets no native data. If the class has no constructor member
    // either, CallMember below finds no instance and creation fails.
    return Create ? Create() : nullptr;
}

vex_int32 tVEXNativeClassForPlugin::CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                               tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                                               iVEXDispatch2 *objthis)
{
    // The ordinary route goes first, so a constructor member registered on the class takes
    // precedence over the instance's Construct.
    vex_int32 status = tVEXNativeClass::CallMember(flag, name, hint, result, numparams, params, objthis);
    // the constructor of a class that registered none: the instance's own Construct
    if (status == VEX_STATUS_MEMBER_NOT_FOUND && name && objthis && ClassName == name)
    {
        // The instance was registered by the preparation that precedes the constructor call in
        // CreateInstanceFrom; an object that was not prepared by this class ends with the error
        // below.
        iVEXNativeInstance *ni = nullptr;
        if (objthis->AccessNativeInstance(VEX_NI_GET, ClassID, &ni) < 0 || !ni)
            return VEX_STATUS_NATIVE_CLASS_CRASH;
        status = VEXInstanceConstruct(ni, numparams, params, objthis);
    }
    return status;
}

tVEXNativeClassForPlugin *VEXCreateNativeClassForPlugin(const ttstr &name, tVEXCreateNativeInstance create)
{
    return new tVEXNativeClassForPlugin(name, create);
}
