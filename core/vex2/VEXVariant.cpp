// The variant: construction, assignment, conversions, text forms and conversion errors.
// The operators and comparisons are in VEXVariantOps.cpp.
#include "VEXVariant.h"

#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXLiteral.h"
#include "VEXMessage.h"
#include "VEXValueDescription.h"

#include <cstring>

// --- Content and references -------------------------------------------------------------------------

void tVEXVariant::AddRefContent() const
{
    // Plain tVEXVariant_S copies take no references, so whoever duplicates the content calls this
    // to pay for the copy. A string or octet value may hold a null record, hence the tests; void,
    // integer and real hold no reference.
    switch (vt) {
    case VEX_TYPE_OBJECT: Object.AddRef(); break;
    case VEX_TYPE_STRING: if (String) String->AddRef(); break;
    case VEX_TYPE_OCTET: if (Octet) Octet->AddRef(); break;
    default: break;
    }
}

void tVEXVariant::ReleaseContent(const tVEXVariant_S &content)
{
    switch (content.vt) {
    case VEX_TYPE_OBJECT: content.Object.Release(); break;
    case VEX_TYPE_STRING: if (content.String) content.String->Release(); break;
    case VEX_TYPE_OCTET: if (content.Octet) content.Octet->Release(); break;
    default: break;
    }
}

// Takes over the reference that content already carries and adds none itself, so a caller sharing
// a record must add its reference before calling.
void tVEXVariant::Replace(const tVEXVariant_S &content)
{
    // The new content is in place before the old is released: a release may run script code (an
    // object's finalizer), which must never find this value holding what is being released.
    tVEXVariant_S old = *this;
    static_cast<tVEXVariant_S &>(*this) = content;
    ReleaseContent(old);
}

void tVEXVariant::SetInteger(tTVInteger n)
{
    tVEXVariant_S c;
    c.vt = VEX_TYPE_INTEGER;
    c.Integer = n;
    Replace(c);
}

void tVEXVariant::SetReal(tTVReal r)
{
    tVEXVariant_S c;
    c.vt = VEX_TYPE_REAL;
    c.Real = r;
    Replace(c);
}

[[gnu::hot]]
void tVEXVariant::Clear()
{
    // Follows the same order as Replace: the value is already void when the old content is
    // released, so code run by that release sees a void value here.
    tVEXVariant_S old = *this;
    vt = VEX_TYPE_VOID;
    Integer = 0;
    ReleaseContent(old);
}

// --- Construction -----------------------------------------------------------------------------------

tVEXVariant::tVEXVariant(const tVEXVariant &v)
{
    static_cast<tVEXVariant_S &>(*this) = v;
    AddRefContent();
}

tVEXVariant::tVEXVariant(tVEXVariant &&v) noexcept
{
    // The reference moves along with the bits, so no count changes. The source becomes void and
    // has nothing left to release.
    static_cast<tVEXVariant_S &>(*this) = v;
    v.vt = VEX_TYPE_VOID;
    v.Integer = 0;
}

tVEXVariant::tVEXVariant(iVEXDispatch2 *obj) : tVEXVariant(obj, nullptr) {}

tVEXVariant::tVEXVariant(iVEXDispatch2 *obj, iVEXDispatch2 *objthis)
{
    vt = VEX_TYPE_OBJECT;
    Object = tVEXVariantClosure(obj, objthis);
    Object.AddRef();
}

tVEXVariant::tVEXVariant(const vex_char *text)
{
    vt = VEX_TYPE_STRING;
    // The allocator hands back a record that already carries one reference, which this value
    // keeps; adding another here would leak the record.
    String = VEXAllocVariantString(text);
}

tVEXVariant::tVEXVariant(const vex_nchar *text)
{
    vt = VEX_TYPE_STRING;
    String = VEXAllocVariantString(text);
}

// Shares the string's record instead of copying its text; the constructor delegated to adds this
// value's own reference.
tVEXVariant::tVEXVariant(const tVEXString &s) : tVEXVariant(s.AsVariantStringNoAddRef()) {}

tVEXVariant::tVEXVariant(tVEXVariantString *rec)
{
    // A null rec still makes a value of type string. Such a value reads as 0 in AsInteger and as a
    // null pointer in GetString.
    vt = VEX_TYPE_STRING;
    String = rec;
    if (rec) rec->AddRef();
}

tVEXVariant::tVEXVariant(tVEXVariantOctet *octet)
{
    vt = VEX_TYPE_OCTET;
    Octet = octet;
    if (octet) octet->AddRef();
}

tVEXVariant::tVEXVariant(const vex_uint8 *bytes, vex_uint length)
{
    vt = VEX_TYPE_OCTET;
    Octet = VEXAllocVariantOctet(bytes, length);
}

tVEXVariant::tVEXVariant(vex_real r)
{
    VEXMaskFPUExceptions();
    vt = VEX_TYPE_REAL;
    Real = r;
}

namespace {

// Reads n bytes at the cursor, refusing to pass the end of the data.
void ReadBytes(const vex_uint8 **cursor, const vex_uint8 *end, void *out, vex_size n)
{
    // Compares the bytes left with n rather than forming *cursor + n, which could point past the
    // buffer. With 3 bytes left and n = 4 this raises before anything is copied or the cursor
    // moves.
    if (!*cursor || end < *cursor || static_cast<vex_size>(end - *cursor) < n) VEXThrowReadError();
    std::memcpy(out, *cursor, n);
    *cursor += n;
}

} // namespace

tVEXVariant::tVEXVariant(const vex_uint8 **cursor, const vex_uint8 *end)
{
    vt = VEX_TYPE_VOID;
    Integer = 0;
    // The tag takes four bytes, of which the first selects the type; the payload follows directly.
    // A constructor that throws gets no destructor call, so the object case takes its references
    // only after its read has succeeded.
    vex_uint8 tagword[4];
    ReadBytes(cursor, end, tagword, 4);
    switch (tagword[0]) {
    case VEX_TYPE_VOID:
        break;
    case VEX_TYPE_OBJECT: {
        // Two native pointers: the byte form only passes values between code in this process.
        iVEXDispatch2 *ptrs[2];
        ReadBytes(cursor, end, ptrs, sizeof(ptrs));
        Object = tVEXVariantClosure(ptrs[0], ptrs[1]);
        // The value adds references of its own, so both objects must still be alive when the bytes
        // are read back.
        Object.AddRef();
        vt = VEX_TYPE_OBJECT;
        break;
    }
    case VEX_TYPE_STRING:
        String = VEXAllocVariantString(cursor, end);
        vt = VEX_TYPE_STRING;
        break;
    case VEX_TYPE_OCTET:
        Octet = VEXAllocVariantOctet(cursor, end);
        vt = VEX_TYPE_OCTET;
        break;
    case VEX_TYPE_INTEGER: {
        vex_uint8 b[8];
        ReadBytes(cursor, end, b, 8);
        vex_uint64 n = 0;
        // The lowest byte comes first in the data, so the loop starts from b[7] and b[0] ends up
        // lowest: 01 02 followed by six zeros gives 0x0201, which is 513. Collecting in an
        // unsigned type keeps the shifts clear of the sign bit.
        for (int i = 7; i >= 0; i--) n = (n << 8) | b[i];
        Integer = static_cast<tTVInteger>(n);
        vt = VEX_TYPE_INTEGER;
        break;
    }
    case VEX_TYPE_REAL:
        VEXMaskFPUExceptions();
        // Unlike the integer, the eight bytes are copied as they stand, so a real is read in the
        // machine's own byte order.
        ReadBytes(cursor, end, &Real, 8);
        vt = VEX_TYPE_REAL;
        break;
    default:
        VEXThrowReadError(); // not a value's byte form
    }
}

// --- Assignment -------------------------------------------------------------------------------------

[[gnu::hot]]
tVEXVariant &tVEXVariant::operator=(const tVEXVariant &v)
{
    // The new reference is taken before the old one is dropped, which makes self-assignment work:
    // a record with count 1 goes to 2, then back to 1. Releasing first would destroy it.
    v.AddRefContent();
    Replace(v);
    return *this;
}

tVEXVariant &tVEXVariant::operator=(tVEXVariant &&v) noexcept
{
    if (this != &v) {
        // The source is made void before Replace releases the old content, so code run by that
        // release cannot find two values sharing one reference.
        tVEXVariant_S content = v;
        v.vt = VEX_TYPE_VOID;
        v.Integer = 0;
        Replace(content);
    }
    return *this;
}

tVEXVariant &tVEXVariant::SetObject(iVEXDispatch2 *obj, iVEXDispatch2 *objthis)
{
    // The same closure again: its references would be taken and given back, none of them the last.
    if (vt == VEX_TYPE_OBJECT && Object.Object == obj && Object.ObjThis == objthis)
        return *this;
    tVEXVariant_S c;
    c.vt = VEX_TYPE_OBJECT;
    c.Object = tVEXVariantClosure(obj, objthis);
    // One of the two objects may be the same as before. Adding the new references before Replace
    // drops the old ones keeps that object alive throughout.
    c.Object.AddRef();
    Replace(c);
    return *this;
}

tVEXVariant &tVEXVariant::operator=(tVEXVariantString *rec)
{
    // rec may be the record this value already holds, perhaps with its last reference, so it is
    // added before Replace releases.
    if (rec) rec->AddRef();
    tVEXVariant_S c;
    c.vt = VEX_TYPE_STRING;
    c.String = rec;
    Replace(c);
    return *this;
}

tVEXVariant &tVEXVariant::operator=(tVEXVariantOctet *octet)
{
    if (octet) octet->AddRef();
    tVEXVariant_S c;
    c.vt = VEX_TYPE_OCTET;
    c.Octet = octet;
    Replace(c);
    return *this;
}

tVEXVariant &tVEXVariant::operator=(const tVEXString &s)
{
    return operator=(s.AsVariantStringNoAddRef());
}

tVEXVariant &tVEXVariant::operator=(const vex_char *text)
{
    tVEXVariant_S c;
    c.vt = VEX_TYPE_STRING;
    // text may point into this value's own string. The new record is made from it before Replace
    // can free the old one.
    c.String = VEXAllocVariantString(text);
    Replace(c);
    return *this;
}

tVEXVariant &tVEXVariant::operator=(const vex_nchar *text)
{
    tVEXVariant_S c;
    c.vt = VEX_TYPE_STRING;
    c.String = VEXAllocVariantString(text);
    Replace(c);
    return *this;
}

tVEXVariant &tVEXVariant::operator=(const tTVInteger n)
{
    SetInteger(n);
    return *this;
}

tVEXVariant &tVEXVariant::operator=(vex_real r)
{
    VEXMaskFPUExceptions();
    SetReal(r);
    return *this;
}

void tVEXVariant::ChangeClosureObjThis(iVEXDispatch2 *objthis)
{
    if (vt != VEX_TYPE_OBJECT) VEXThrowVariantConvertError(*this, VEX_TYPE_OBJECT);
    // Only the bound object changes; Object.Object keeps its reference. Adding first allows the
    // same pointer to be passed again, and the new pointer is stored before the release because
    // that may run script code. Null removes the binding.
    if (objthis) objthis->AddRef();
    iVEXDispatch2 *old = Object.ObjThis;
    Object.ObjThis = objthis;
    if (old) old->Release();
}

// --- Access and conversion --------------------------------------------------------------------------

iVEXDispatch2 *tVEXVariant::AsObjectNoAddRef() const
{
    // The pointer is borrowed and is good only while something still holds the object. Void raises
    // here, whereas the string and octet accessors turn it into null.
    if (vt != VEX_TYPE_OBJECT) VEXThrowVariantConvertError(*this, VEX_TYPE_OBJECT);
    return Object.Object;
}

iVEXDispatch2 *tVEXVariant::AsObjectThisNoAddRef() const
{
    if (vt != VEX_TYPE_OBJECT) VEXThrowVariantConvertError(*this, VEX_TYPE_OBJECT);
    return Object.ObjThis;
}

iVEXDispatch2 *tVEXVariant::AsObject() const
{
    iVEXDispatch2 *obj = AsObjectNoAddRef();
    // The caller owns this added reference and must release it.
    if (obj) obj->AddRef();
    return obj;
}

iVEXDispatch2 *tVEXVariant::AsObjectThis() const
{
    iVEXDispatch2 *obj = AsObjectThisNoAddRef();
    if (obj) obj->AddRef();
    return obj;
}

tVEXVariantClosure &tVEXVariant::AsObjectClosureNoAddRef() const
{
    if (vt != VEX_TYPE_OBJECT) VEXThrowVariantConvertError(*this, VEX_TYPE_OBJECT);
    // Returns the value's own closure, not a copy: writing through it changes this value even
    // though the method is const, and assigning to the value later changes what the reference
    // shows.
    return const_cast<tVEXVariantClosure &>(Object);
}

tVEXVariantClosure &tVEXVariant::AsObjectClosure()
{
    tVEXVariantClosure &c = AsObjectClosureNoAddRef();
    c.AddRef();
    return c;
}

tVEXVariantString *tVEXVariant::AsString() const
{
    // A non-null result carries a reference the caller must release: a string adds one to its
    // shared record, and the other types hand over the one that comes with the text they build.
    // Void gives null, and an octet raises.
    switch (vt) {
    case VEX_TYPE_VOID: return nullptr;
    case VEX_TYPE_OBJECT: return VEXObjectToString(Object);
    case VEX_TYPE_STRING:
        if (String) String->AddRef();
        return String;
    case VEX_TYPE_INTEGER: return VEXIntegerToString(Integer);
    case VEX_TYPE_REAL: return VEXRealToString(Real);
    default: VEXThrowVariantConvertError(*this, VEX_TYPE_STRING);
    }
}

tVEXVariantString *tVEXVariant::AsStringNoAddRef() const
{
    if (vt == VEX_TYPE_VOID) return nullptr;
    // Numbers and objects raise instead of being converted, because a freshly built text would
    // have no owner from whom to borrow it.
    if (vt != VEX_TYPE_STRING) VEXThrowVariantConvertError(*this, VEX_TYPE_STRING);
    return String;
}

const vex_char *tVEXVariant::GetString() const
{
    // Stricter than AsStringNoAddRef, since void raises here too. Null comes back only for a
    // string value without a record.
    if (vt != VEX_TYPE_STRING) VEXThrowVariantConvertError(*this, VEX_TYPE_STRING);
    return String ? static_cast<const vex_char *>(*String) : nullptr;
}

vex_uint32 *tVEXVariant::GetHint() const
{
    if (vt != VEX_TYPE_STRING) VEXThrowVariantConvertError(*this, VEX_TYPE_STRING);
    return String ? String->GetHint() : nullptr;
}

tVEXVariantOctet *tVEXVariant::AsOctetNoAddRef() const
{
    if (vt == VEX_TYPE_VOID) return nullptr;
    if (vt != VEX_TYPE_OCTET) VEXThrowVariantConvertError(*this, VEX_TYPE_OCTET);
    return Octet;
}

tVEXVariantOctet *tVEXVariant::AsOctet() const
{
    tVEXVariantOctet *o = AsOctetNoAddRef();
    if (o) o->AddRef();
    return o;
}

tTVInteger tVEXVariant::AsInteger() const
{
    switch (vt) {
    case VEX_TYPE_VOID: return 0;
    // The text is first parsed to a number and that number is then converted, so a text holding a
    // real ends up in the real case below. Text that does not parse gives 0.
    case VEX_TYPE_STRING: return String ? String->ToInteger() : 0;
    case VEX_TYPE_INTEGER: return Integer;
    case VEX_TYPE_REAL:
        VEXMaskFPUExceptions();
        return VEXRealToInteger(Real);
    default: VEXThrowVariantConvertError(*this, VEX_TYPE_INTEGER);
    }
}

tTVReal tVEXVariant::AsReal() const
{
    VEXMaskFPUExceptions();
    switch (vt) {
    case VEX_TYPE_VOID: return 0.0;
    case VEX_TYPE_STRING: return String ? String->ToReal() : 0.0;
    case VEX_TYPE_INTEGER: return static_cast<tTVReal>(Integer);
    case VEX_TYPE_REAL: return Real;
    default: VEXThrowVariantConvertError(*this, VEX_TYPE_REAL);
    }
}

void tVEXVariant::AsNumber(tVEXVariant &out) const
{
    switch (vt) {
    // The cast selects the integer assignment; a bare 0 would also match the pointer and real
    // overloads and be ambiguous.
    case VEX_TYPE_VOID: out = static_cast<tTVInteger>(0); return;
    case VEX_TYPE_STRING: {
        // Read into a local first: out may be this very value, whose record the reader is reading.
        tVEXVariant n(static_cast<tTVInteger>(0));
        if (String) String->ToNumber(n);
        out = std::move(n);
        return;
    }
    case VEX_TYPE_INTEGER:
    // out may be this very value; the copy assignment handles that.
    case VEX_TYPE_REAL: out = *this; return;
    default: VEXThrowVariantConvertError(*this, VEX_TYPE_INTEGER, VEX_TYPE_REAL);
    }
}

tVEXVariant::operator bool() const
{
    // A string counts by its integer value, so text that is not a number is false. A real is
    // compared directly, so 0.5 is true. An object is judged by Object alone, whatever ObjThis
    // holds.
    switch (vt) {
    case VEX_TYPE_OBJECT: return Object.Object != nullptr;
    case VEX_TYPE_STRING: return AsInteger() != 0;
    case VEX_TYPE_OCTET: return Octet && Octet->GetLength() != 0;
    case VEX_TYPE_INTEGER: return Integer != 0;
    case VEX_TYPE_REAL:
        VEXMaskFPUExceptions();
        return Real != 0.0 && Real == Real; // a NaN is false
    default: return false;
    }
}

// --- In-place conversions ---------------------------------------------------------------------------

void tVEXVariant::ToObject()
{
    // No other type can become an object, so this only checks the type.
    if (vt != VEX_TYPE_OBJECT) VEXThrowVariantConvertError(*this, VEX_TYPE_OBJECT);
}

void tVEXVariant::ToString()
{
    if (vt == VEX_TYPE_STRING) return;
    tVEXVariant_S c;
    c.vt = VEX_TYPE_STRING;
    // The record arrives with a reference, which Replace takes over. Void becomes a string value
    // with a null record.
    c.String = AsString(); // raises for an octet, leaving the value as it was
    Replace(c);
}

void tVEXVariant::ToOctet()
{
    if (vt == VEX_TYPE_OCTET) return;
    if (vt != VEX_TYPE_VOID) VEXThrowVariantConvertError(*this, VEX_TYPE_OCTET);
    // Only void gets this far, and it holds no reference, so the fields can be set directly
    // without Replace.
    vt = VEX_TYPE_OCTET;
    Octet = nullptr;
}

void tVEXVariant::ToInteger()
{
    // The conversion finishes before SetInteger releases the old content, which may be the very
    // string being read. If it raises, the value is unchanged.
    SetInteger(AsInteger());
}

void tVEXVariant::ToReal()
{
    SetReal(AsReal());
}

// --- Text forms -------------------------------------------------------------------------------------

tVEXVariantString *VEXIntegerToString(vex_int64 value)
{
    // The record gets its own copy of the text, so a buffer on the stack is enough.
    vex_char buf[VEX_INT64_STR_SIZE];
    return VEXAllocVariantString(VEX_tTVInt_to_str(value, buf));
}

tVEXVariantString *VEXRealToString(vex_real value)
{
    VEXMaskFPUExceptions();
    vex_char buf[VEX_NUMBER_TEXT_MAX];
    VEXRealToText(value, buf);
    return VEXAllocVariantString(buf);
}

tVEXVariantString *VEXRealToHexString(vex_real value)
{
    VEXMaskFPUExceptions();
    vex_char buf[VEX_NUMBER_TEXT_MAX];
    VEXRealToHexText(value, buf);
    return VEXAllocVariantString(buf);
}

namespace {

// Null until VEXSetTrackedTypeLookup installs a function; until then object texts show addresses
// without type names.
tVEXTrackedTypeLookup GTrackedTypeLookup = nullptr;

// "0x" and the address (formatted by the engine, so the text does not depend on the C library's
// "%p"), then the recorded type name in brackets when there is one.
void AppendObjectText(ttstr &text, iVEXDispatch2 *object)
{
    vex_char address[VEX_NUMBER_TEXT_MAX];
    VEXPointerToText(object, address);
    text += address;
    if (!GTrackedTypeLookup) return;
    // A closure without a bound object has a null ObjThis and nothing filters it out here, so the
    // lookup must accept null.
    ttstr name = GTrackedTypeLookup(object);
    if (name.IsEmpty()) return;
    text += u"[";
    text += name;
    text += u"]";
}

} // namespace

void VEXSetTrackedTypeLookup(tVEXTrackedTypeLookup lookup)
{
    GTrackedTypeLookup = lookup;
}

tVEXVariantString *VEXObjectToString(const tVEXVariantClosure &closure)
{
    // The text has the form "(object 0x...[Name]:0x...[Name])", with the object first and its
    // bound object second.
    ttstr text(u"(object ");
    AppendObjectText(text, closure.Object);
    text += u":";
    AppendObjectText(text, closure.ObjThis);
    text += u")";
    tVEXVariantString *rec = text.AsVariantStringNoAddRef();
    // The record belongs to the local text, which drops its reference on return; the one added
    // here keeps the record alive for the caller. The text is never empty, so there is a record to
    // add to.
    rec->AddRef();
    return rec;
}

tTVInteger VEXStringToInteger(const vex_char *text)
{
    tVEXVariant n;
    VEXStringToNumber(text, n);
    return n.AsInteger();
}

tTVReal VEXStringToReal(const vex_char *text)
{
    tVEXVariant n;
    VEXStringToNumber(text, n);
    return n.AsReal();
}

void VEXStringToNumber(const vex_char *text, tVEXVariant &out)
{
    // Read into a local: out may be the owner of the text being read.
    tVEXVariant n;
    const vex_char *p = text;
    // Null text and text that does not parse both give integer 0, overwriting whatever a failed
    // parse left in n. The parser moves its own cursor p, and where it stops is not examined here.
    if (!text || !VEXParseNumber(n, &p)) n = static_cast<tTVInteger>(0);
    out = std::move(n);
}

// --- String members that need the value layer -------------------------------------------------------

tTVInteger tVEXVariantString::ToInteger() const
{
    return VEXStringToInteger(*this);
}

tTVReal tVEXVariantString::ToReal() const
{
    return VEXStringToReal(*this);
}

void tVEXVariantString::ToNumber(tVEXVariant &dest) const
{
    VEXStringToNumber(*this, dest); // reads the whole text before dest (maybe this record's owner) changes
}

vex_int64 tVEXString::AsInteger() const
{
    // A string without a record reads as 0, the same as a string value without one.
    return Ptr ? Ptr->ToInteger() : 0;
}

tVEXString::tVEXString(const tVEXVariant &v)
{
    // AsString already returns a reference for the caller, so this string keeps it without adding
    // another. Void leaves Ptr null, and an octet raises.
    Ptr = v.AsString();
}

// --- Errors -----------------------------------------------------------------------------------------

namespace {

[[noreturn]] void ThrowConvertError(const tVEXVariant &v, const vex_char *message, const ttstr &typetext)
{
    // The type names go in first: the value's description may itself contain "%2".
    ttstr text(message);
    if (!typetext.IsEmpty()) text.Replace(ttstr(u"%2"), typetext, true);
    // The limit keeps a huge string from flooding the message: a description of 600 characters is
    // cut to 509 plus "...", 512 in all.
    text.Replace(ttstr(u"%1"), VEXVariantToReadableString(v, 512), true);
    throw eVEXVariantError(text);
}

} // namespace

void VEXThrowVariantConvertError(const tVEXVariant &v, tVEXVariantType type)
{
    // Objects have a message of their own that needs no type name, so the type text is empty and
    // the "%2" step is skipped. ThrowConvertError does not return, so the line below serves the
    // other types.
    if (type == VEX_TYPE_OBJECT) ThrowConvertError(v, VEXVariantConvertErrorToObject.GetMessage(), ttstr());
    ThrowConvertError(v, VEXVariantConvertError.GetMessage(), ttstr(VEXVariantTypeToTypeString(type)));
}

void VEXThrowVariantConvertError(const tVEXVariant &v, tVEXVariantType type1, tVEXVariantType type2)
{
    // Both names fill the single "%2" of the message; AsNumber, for example, reports "int/real".
    ttstr types(VEXVariantTypeToTypeString(type1));
    types += u"/";
    types += VEXVariantTypeToTypeString(type2);
    ThrowConvertError(v, VEXVariantConvertError.GetMessage(), types);
}

void VEXThrowNullAccess()
{
    // Raised as eVEXError, while conversion errors and division by zero use eVEXVariantError,
    // which matters to handlers that tell the two apart.
    throw eVEXError(ttstr(VEXNullAccess.GetMessage()));
}

void VEXThrowDivideByZero()
{
    throw eVEXVariantError(ttstr(VEXDivideByZero.GetMessage()));
}
