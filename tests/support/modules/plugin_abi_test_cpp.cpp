// A plug-in written in C++20 against the public header alone. It finds the entries it uses by their
// texts, keeps values and strings built in place in small owning wrappers, and offers scripts a class
// whose instances are C++ objects behind the header's slot table. The host test drives it through the
// functions below.
#include "wyfr/plugin.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#define ABI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The entries this plug-in calls, in the order of Texts.
struct tEntries
{
    tNYXExportFn6 VariantFromString;
    tNYXExportFn11 VariantFromInteger;
    tNYXExportFn14 DestroyVariant;
    tNYXExportFn33 AssignString;
    tNYXExportFn74 VariantText;
    tNYXExportFn77 AsInteger;
    tNYXExportFn38 AssignInteger;
    tNYXExportFn124 StringFromText;
    tNYXExportFn132 DestroyString;
    tNYXExportFn149 StringText;
    tNYXExportFn226 RegisterClassName;
    tNYXExportFn229 MakeMethod;
    tNYXExportFn232 RegisterMember;
    tNYXExportFn233 SetClassID;
    tNYXExportFn234 MakeClass;
    tNYXExportFn333 RegisterGlobal;
    tNYXExportFn356 Raise;
};

const char *const Texts[] = {
    "tVEXVariant::tVEXVariant(const tVEXString &)",
    "tVEXVariant::tVEXVariant(vex_int64)",
    "tVEXVariant::~ tVEXVariant()",
    "tVEXVariant & tVEXVariant::operator =(const tVEXString &)",
    "const vex_char * tVEXVariant::GetString() const",
    "tTVInteger tVEXVariant::AsInteger() const",
    "tVEXVariant & tVEXVariant::operator =(const tTVInteger)",
    "tVEXString::tVEXString(const vex_char *)",
    "tVEXString::~ tVEXString()",
    "const vex_char * tVEXString::c_str() const",
    "vex_int32 ::VEXRegisterNativeClass(const vex_char *)",
    "tVEXNativeClassMethod * ::VEXCreateNativeClassMethod(tVEXNativeClassMethodCallback)",
    ("void ::VEXNativeClassRegisterNCM(tVEXNativeClass *,const vex_char *,iVEXDispatch2 *,const vex_char *,"
     "tVEXNativeInstanceType,vex_uint32)"),
    "void ::VEXNativeClassSetClassID(tVEXNativeClass *,vex_int32)",
    "tVEXNativeClassForPlugin * ::VEXCreateNativeClassForPlugin(const ttstr &,tVEXCreateNativeInstance)",
    "bool ::NYXRegisterGlobalObject(const vex_char *,iVEXDispatch2 *)",
    "void ::NYXThrowExceptionMessage(const vex_char *)",
};
static_assert(sizeof(tEntries) == std::size(Texts) * sizeof(void *));

tEntries E;

// A string built in place, destroyed with its owner.
class tString
{
public:
    explicit tString(const vex_char *text) { E.StringFromText(&Value, text); }
    ~tString() { E.DestroyString(&Value); }
    tString(const tString &) = delete;
    tString &operator=(const tString &) = delete;
    const ttstr *Get() const { return &Value; }
    const vex_char *Text() const { return E.StringText(&Value); }

private:
    ttstr Value;
};

// A value built in place, destroyed with its owner.
class tValue
{
public:
    explicit tValue(vex_int64 n) { E.VariantFromInteger(&Value, n); }
    explicit tValue(const tString &s) { E.VariantFromString(&Value, s.Get()); }
    ~tValue() { E.DestroyVariant(&Value); }
    tValue(const tValue &) = delete;
    tValue &operator=(const tValue &) = delete;
    vex_int64 Integer() const { return E.AsInteger(&Value); }
    const vex_char *Text() const { return E.VariantText(&Value); }
    const tVEXVariant &Raw() const { return Value; }

private:
    tVEXVariant Value;
};

// Texts equal; the engine may give the empty text as null.
bool SameText(const vex_char *a, const vex_char *b)
{
    if (!a) a = u"";
    if (!b) b = u"";
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

// --- the class -------------------------------------------------------------------------------------
vex_int32 ClassID = -1;
int Destroyed = 0;
int Unwound = 0;

struct tCounter
{
    iVEXNativeInstance Base; // first: the engine holds the object by it
    vex_int64 Count = 0;
};

tCounter *CounterOf(iVEXNativeInstance *ni)
{
    return reinterpret_cast<tCounter *>(ni);
}

vex_int32 CounterConstruct(iVEXNativeInstance *self, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams >= 1) CounterOf(self)->Count = E.AsInteger(params[0]);
    return 0;
}

void CounterInvalidate(iVEXNativeInstance *) {}

void CounterDestroy(iVEXNativeInstance *self)
{
    delete CounterOf(self);
    Destroyed++;
}

constexpr iVEXNativeInstanceVtbl CounterTable = {CounterConstruct, CounterInvalidate, CounterDestroy};

iVEXNativeInstance *CounterCreate()
{
    tCounter *counter = new tCounter{{&CounterTable}};
    return &counter->Base;
}

tCounter *InstanceOf(iVEXDispatch2 *objthis)
{
    iVEXNativeInstance *ni = nullptr;
    if (!objthis || objthis->Vtbl->AccessNativeInstance(objthis, 2, ClassID, &ni) < 0 || !ni) return nullptr;
    return CounterOf(ni);
}

// add(n = 1): adds to the count and answers the new count.
vex_int32 CounterAdd(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tCounter *counter = InstanceOf(objthis);
    if (!counter) return -1008;
    counter->Count += numparams >= 1 ? E.AsInteger(params[0]) : 1;
    if (result) E.AssignInteger(result, counter->Count);
    return 0;
}

// describe(): "counter", a string made here and handed over in the result.
vex_int32 CounterDescribe(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    if (!InstanceOf(objthis)) return -1008;
    tString text(u"counter");
    if (result) E.AssignString(result, text.Get());
    return 0;
}

struct tMethod
{
    const vex_char *Name;
    tVEXNativeClassMethodCallback Process;
};
constexpr tMethod Methods[] = {{u"add", CounterAdd}, {u"describe", CounterDescribe}};

} // namespace

// Finds every entry this plug-in uses; false when one is missing.
ABI_EXPORT bool cpp_link(iNYXFunctionExporter *exporter)
{
    void *found[std::size(Texts)] = {};
    const char *texts[std::size(Texts)];
    std::copy(std::begin(Texts), std::end(Texts), texts);
    if (!exporter->Vtbl->FindFunctionsByNarrowName(exporter, texts, found, std::size(Texts))) return false;
    std::memcpy(&E, found, sizeof E);
    return true;
}

// An integer and a text through values and strings built in place: true when both come back unchanged
// and the value kept the type the header names.
ABI_EXPORT bool cpp_values_roundtrip(vex_int64 n, const vex_char *text)
{
    tValue number(n);
    tString s(text);
    tValue string(s);
    return number.Integer() == n && number.Raw().vt == VEX_TYPE_INTEGER && number.Raw().u.Integer == n &&
           SameText(s.Text(), text) && SameText(string.Text(), text) && string.Raw().vt == VEX_TYPE_STRING;
}

// Makes the class `name` (methods add and describe) and stores it in the global object.
ABI_EXPORT bool cpp_register_class(const vex_char *name)
{
    tString classname(name);
    ClassID = E.RegisterClassName(name);
    tVEXNativeClassForPlugin *cls = E.MakeClass(classname.Get(), CounterCreate);
    auto *base = reinterpret_cast<tVEXNativeClass *>(cls);
    auto *object = reinterpret_cast<iVEXDispatch2 *>(cls);
    for (const tMethod &m : Methods)
        E.RegisterMember(base, m.Name, reinterpret_cast<iVEXDispatch2 *>(E.MakeMethod(m.Process)), name,
                         VEX_NIT_METHOD, 0);
    E.SetClassID(base, ClassID);
    bool registered = E.RegisterGlobal(name, object);
    object->Vtbl->Release(object);
    return registered;
}

ABI_EXPORT int cpp_destroyed()
{
    return Destroyed;
}

// Raises the engine's error with the message from under a string and a guard of this plug-in: the
// error leaves through these frames, running their destructors.
ABI_EXPORT void cpp_raise_through(const vex_char *message)
{
    struct tGuard
    {
        ~tGuard() { Unwound++; }
    } guard;
    tString held(u"held while raising");
    E.Raise(message);
}

ABI_EXPORT int cpp_unwound()
{
    return Unwound;
}
