// tVEXVariant: the value of the script language. Every register of the virtual machine, every member
// of an object, every argument and result of a call is one. A small tagged union that owns references
// to what it holds (strings, octets, objects), with the conversions between types, the text forms of
// numbers and objects, and the language's operators and comparisons.
//
// The payload is pointer-sized where it holds pointers: an object value keeps two full pointers, so
// the value is larger than on a 32-bit build. Nothing observable depends on its size.
#pragma once

#include "VEXInterface.h"
#include "VEXOctet.h"
#include "VEXString.h"
#include "VEXTypes.h"
#include "VEXVariantArith.h"
#include "VEXVariantString.h"

#include <concepts>
#include <cstddef>
#include <type_traits>

enum tVEXVariantType : vex_int32 {
    VEX_TYPE_VOID = 0,
    VEX_TYPE_OBJECT = 1,
    VEX_TYPE_STRING = 2,
    VEX_TYPE_OCTET = 3,
    VEX_TYPE_INTEGER = 4,
    VEX_TYPE_REAL = 5,
};

// An object together with the this object it is called on. Either pointer may be null. A plain pair:
// whoever keeps one holds the references (a value holds one to each non-null pointer).
struct tVEXVariantClosure_S
{
    iVEXDispatch2 *Object;
    iVEXDispatch2 *ObjThis;
};

class tVEXVariantClosure : public tVEXVariantClosure_S
{
public:
    tVEXVariantClosure() = default;
    explicit tVEXVariantClosure(iVEXDispatch2 *obj, iVEXDispatch2 *objthis = nullptr)
    {
        Object = obj;
        ObjThis = objthis;
    }

    // A reference to each non-null pointer, or the release of them, for holders of a closure.
    void AddRef() const
    {
        if (Object) Object->AddRef();
        if (ObjThis) ObjThis->AddRef();
    }
    void Release() const
    {
        if (Object) Object->Release();
        if (ObjThis) ObjThis->Release();
    }

    bool operator==(const tVEXVariantClosure &o) const { return Object == o.Object && ObjThis == o.ObjThis; }
    bool operator!=(const tVEXVariantClosure &o) const { return !(*this == o); }
};
static_assert(std::is_trivially_copyable_v<tVEXVariantClosure>);

// One reference to each non-null pointer of a closure for the duration of a hand-over, so that the
// call may drop the member that held them.
class tVEXClosureHold
{
public:
    explicit tVEXClosureHold(const tVEXVariantClosure &closure) : Closure(closure) { Closure.AddRef(); }
    tVEXClosureHold(iVEXDispatch2 *object, iVEXDispatch2 *objthis) : Closure(object, objthis) { Closure.AddRef(); }
    ~tVEXClosureHold() { Closure.Release(); }
    tVEXClosureHold(const tVEXClosureHold &) = delete;
    tVEXClosureHold &operator=(const tVEXClosureHold &) = delete;

    iVEXDispatch2 *Object() const { return Closure.Object; }
    // The this object a call through the closure runs on: its own, else the caller's.
    iVEXDispatch2 *This(iVEXDispatch2 *objthis) const { return Closure.ObjThis ? Closure.ObjThis : objthis; }

private:
    tVEXVariantClosure Closure;
};

// The plain record: the payload, then the tag.
struct tVEXVariant_S
{
    union {
        tVEXVariantClosure Object;   // VEX_TYPE_OBJECT
        tVEXVariantString *String;   // VEX_TYPE_STRING, null for the empty string
        tVEXVariantOctet *Octet;     // VEX_TYPE_OCTET, null for the empty octet
        tTVInteger Integer;          // VEX_TYPE_INTEGER
        tTVReal Real;                // VEX_TYPE_REAL
    };
    tVEXVariantType vt;
};

// Integer types other than the two the value takes directly (long long, unsigned types, ...): they
// are stored as 64-bit integers, so that a literal of any integer type makes an integer value.
template <typename T>
concept tVEXOtherIntegerType = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, vex_int32> &&
                               !std::is_same_v<T, vex_int64> && !std::is_same_v<T, char> &&
                               !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
                               !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t>;

// Pointers the value does not take (a byte pointer without its length included): without this they
// would silently become the integer 1 through the bool constructor.
template <typename T>
concept tVEXForeignPointee =
    !std::is_convertible_v<T *, iVEXDispatch2 *> && !std::is_convertible_v<T *, const vex_char *> &&
    !std::is_convertible_v<T *, const vex_nchar *> && !std::is_convertible_v<T *, tVEXVariantString *> && !std::is_convertible_v<T *, tVEXVariantOctet *>;

class tVEXVariant : protected tVEXVariant_S
{
public:
    // --- Construction, copy and destruction -------------------------------------------------------
    tVEXVariant() { vt = VEX_TYPE_VOID; Integer = 0; }
    tVEXVariant(const tVEXVariant &v);
    tVEXVariant(tVEXVariant &&v) noexcept;
    tVEXVariant(iVEXDispatch2 *obj);
    tVEXVariant(iVEXDispatch2 *obj, iVEXDispatch2 *objthis);
    tVEXVariant(const vex_char *text);
    tVEXVariant(const vex_nchar *text); // system code page
    tVEXVariant(const tVEXString &s);
    tVEXVariant(tVEXVariantString *rec);  // reference taken
    tVEXVariant(tVEXVariantOctet *octet); // reference taken
    tVEXVariant(const vex_uint8 *bytes, vex_uint length);
    tVEXVariant(bool b) { vt = VEX_TYPE_INTEGER; Integer = b ? 1 : 0; }
    tVEXVariant(vex_int32 n) { vt = VEX_TYPE_INTEGER; Integer = n; }
    tVEXVariant(vex_int64 n) { vt = VEX_TYPE_INTEGER; Integer = n; }
    template <tVEXOtherIntegerType T>
    tVEXVariant(T n) : tVEXVariant(static_cast<vex_int64>(n))
    {
    }
    tVEXVariant(vex_real r);
    template <tVEXForeignPointee T>
    tVEXVariant(T *) = delete;
    // A value read from its byte form (offered to plug-ins); never reads at or past `end`.
    tVEXVariant(const vex_uint8 **cursor, const vex_uint8 *end);
    ~tVEXVariant() { Clear(); }

    // Sets the value to void first, then releases what it held, so code run by that release sees void.
    void Clear();
    tVEXVariantType Type() const { return vt; }
    tVEXVariantType Type() { return vt; }

    // --- Assignment: the new content (and its references) is made before the old is released ------
    tVEXVariant &operator=(const tVEXVariant &v);
    tVEXVariant &operator=(tVEXVariant &&v) noexcept;
    void CopyRef(const tVEXVariant &v) { *this = v; }
    tVEXVariant &operator=(iVEXDispatch2 *obj) { return SetObject(obj); }
    tVEXVariant &SetObject(iVEXDispatch2 *obj) { return SetObject(obj, nullptr); }
    tVEXVariant &SetObject(iVEXDispatch2 *obj, iVEXDispatch2 *objthis);
    tVEXVariant &operator=(tVEXVariantClosure closure) { return SetObject(closure.Object, closure.ObjThis); }
    tVEXVariant &operator=(tVEXVariantString *rec);
    tVEXVariant &operator=(tVEXVariantOctet *octet);
    tVEXVariant &operator=(const tVEXString &s);
    tVEXVariant &operator=(const vex_char *text);
    tVEXVariant &operator=(const vex_nchar *text);
    tVEXVariant &operator=(bool b) { return operator=(static_cast<tTVInteger>(b ? 1 : 0)); }
    tVEXVariant &operator=(vex_int32 n) { return operator=(static_cast<tTVInteger>(n)); }
    tVEXVariant &operator=(const tTVInteger n);
    template <tVEXOtherIntegerType T>
    tVEXVariant &operator=(T n)
    {
        return operator=(static_cast<tTVInteger>(n));
    }
    tVEXVariant &operator=(vex_real r);
    template <tVEXForeignPointee T>
    tVEXVariant &operator=(T *) = delete;
    // For an object value: the closure's this object becomes objthis (a reference taken); any other
    // value raises the to-object conversion error.
    void ChangeClosureObjThis(iVEXDispatch2 *objthis);

    // --- Access and conversion -------------------------------------------------------------------
    // Object accessors raise the to-object conversion error for any other value.
    iVEXDispatch2 *AsObject() const;     // reference added
    iVEXDispatch2 *AsObjectThis() const; // reference added
    iVEXDispatch2 *AsObjectNoAddRef() const;
    iVEXDispatch2 *AsObjectThisNoAddRef() const;
    operator iVEXDispatch2 *() const { return AsObject(); } // reference added
    tVEXVariantClosure &AsObjectClosure();                       // references to both added
    tVEXVariantClosure &AsObjectClosureNoAddRef() const;

    tVEXVariantString *AsString() const; // reference added; null for the empty text
    tVEXVariantString *AsStringNoAddRef() const;
    const vex_char *GetString() const; // null when empty
    vex_uint32 *GetHint() const;       // the string record's hint, null when empty
    tVEXVariantOctet *AsOctet() const; // reference added
    tVEXVariantOctet *AsOctetNoAddRef() const;

    tTVInteger AsInteger() const;
    operator tTVInteger() const { return AsInteger(); }
    operator vex_int() const { return static_cast<vex_int>(AsInteger()); }
    tTVReal AsReal() const;
    operator tTVReal() const { return AsReal(); }
    // out becomes an integer or a real: void the integer 0, a string its number, numbers themselves.
    void AsNumber(tVEXVariant &out) const;
    operator bool() const;
    bool IsInstanceOf(const vex_char *classname) const { return false; }

    // In-place conversions; a failing conversion leaves the value unchanged.
    void ToObject();
    void ToString();
    void ToOctet();
    void ToInteger();
    void ToReal();

    // --- Comparisons -----------------------------------------------------------------------------
    bool NormalCompare(const tVEXVariant &v) const;            // == and !=
    bool DiscernCompare(const tVEXVariant &v) const;           // === and !==
    bool DiscernCompareStrictReal(const tVEXVariant &v) const; // reals equal only when bit-identical
    bool GreaterThan(const tVEXVariant &v) const;              // whether v is greater: serves <
    bool LittlerThan(const tVEXVariant &v) const;              // whether v is less: serves >

    // --- In-place operators (this value is the left operand) -------------------------------------
    void operator+=(const tVEXVariant &v);
    void operator-=(const tVEXVariant &v);
    void subtractequal(const tVEXVariant &v) { operator-=(v); }
    void operator*=(const tVEXVariant &v);
    void multiplyequal(const tVEXVariant &v) { operator*=(v); }
    void operator/=(const tVEXVariant &v);
    void operator%=(const tVEXVariant &v);
    void idivequal(const tVEXVariant &v);
    void operator&=(const tVEXVariant &v);
    void operator|=(const tVEXVariant &v);
    void operator^=(const tVEXVariant &v);
    void operator<<=(const tVEXVariant &v);
    void operator>>=(const tVEXVariant &v);
    void rbitshiftequal(const tVEXVariant &v);
    void logicalorequal(const tVEXVariant &v);
    void logicalandequal(const tVEXVariant &v);
    void logicalnot();
    void bitnot();
    void increment();
    void decrement();
    void tonumber();
    void changesign();
    void negate() { changesign(); }

    // --- Value-returning operators ---------------------------------------------------------------
    tVEXVariant operator+(const tVEXVariant &v) const;
    tVEXVariant operator-(const tVEXVariant &v) const;
    tVEXVariant operator*(const tVEXVariant &v) const;
    tVEXVariant operator/(const tVEXVariant &v) const;
    tVEXVariant operator%(const tVEXVariant &v) const;
    tVEXVariant idiv(const tVEXVariant &v) const;
    tVEXVariant operator|(const tVEXVariant &v) const;
    tVEXVariant operator^(const tVEXVariant &v) const;
    tVEXVariant operator&(const tVEXVariant &v) const;
    tVEXVariant operator<<(const tVEXVariant &v) const;
    tVEXVariant operator>>(const tVEXVariant &v) const;
    tVEXVariant rbitshift(vex_int count) const;
    tVEXVariant operator==(const tVEXVariant &v) const { return tVEXVariant(NormalCompare(v)); }
    tVEXVariant operator!=(const tVEXVariant &v) const { return tVEXVariant(!NormalCompare(v)); }
    tVEXVariant operator<(const tVEXVariant &v) const { return tVEXVariant(GreaterThan(v)); }
    tVEXVariant operator>(const tVEXVariant &v) const { return tVEXVariant(LittlerThan(v)); }
    tVEXVariant operator<=(const tVEXVariant &v) const { return tVEXVariant(!LittlerThan(v)); }
    tVEXVariant operator>=(const tVEXVariant &v) const { return tVEXVariant(!GreaterThan(v)); }
    tVEXVariant operator||(const tVEXVariant &v) const;
    tVEXVariant operator&&(const tVEXVariant &v) const;
    tVEXVariant operator!() const { return tVEXVariant(!operator bool()); }
    tVEXVariant operator~() const { return tVEXVariant(~AsInteger()); }
    tVEXVariant operator-() const;
    tVEXVariant operator+() const;

    VEX_ENGINE_HEAP_ALLOCATION

private:
    // Stores content whose references the caller already holds, then releases the old content.
    void Replace(const tVEXVariant_S &content);
    void SetInteger(tTVInteger n);
    void SetReal(tTVReal r);
    void AddRefContent() const;
    static void ReleaseContent(const tVEXVariant_S &content);
    void AppendString(const tVEXVariant &v);
};

// --- Text forms and parsing (each returning a new record, null for an empty text) ---------------
tVEXVariantString *VEXIntegerToString(vex_int64 value);
tVEXVariantString *VEXRealToString(vex_real value);
tVEXVariantString *VEXRealToHexString(vex_real value);
// "(object 0x...:0x...)" with the object and this-object addresses; while object tracking is on,
// each address is followed by "[" + the object's recorded type name + "]" when it has one.
tVEXVariantString *VEXObjectToString(const tVEXVariantClosure &closure);
// The engine host installs the lookup of recorded type names while its tracking registry exists
// (null: no names). The lookup answers an empty string for an object it does not know.
using tVEXTrackedTypeLookup = ttstr (*)(iVEXDispatch2 *object);
void VEXSetTrackedTypeLookup(tVEXTrackedTypeLookup lookup);
tTVInteger VEXStringToInteger(const vex_char *text);
tTVReal VEXStringToReal(const vex_char *text);
// The text's number as an integer or real value; the integer 0 when the text is not a number.
void VEXStringToNumber(const vex_char *text, tVEXVariant &out);

// --- Errors of the value layer ------------------------------------------------------------------
// The conversion error for v and the wanted type (the to-object message when that type is object).
[[noreturn]] void VEXThrowVariantConvertError(const tVEXVariant &v, tVEXVariantType type);
// The same naming two types joined with "/".
[[noreturn]] void VEXThrowVariantConvertError(const tVEXVariant &v, tVEXVariantType type1, tVEXVariantType type2);
[[noreturn]] void VEXThrowNullAccess();
[[noreturn]] void VEXThrowDivideByZero();
