// Operators and comparisons of script values: the truth value, the three equalities, ordering,
// arithmetic, bitwise, shift and logical operators, and the concatenation of "+".
//
// Every in-place operator converts the operands it needs, in the language's order, before it changes
// this value, so that a failing conversion leaves the value as it was.
#include "VEXVariant.h"

#include "VEXCharset.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Owns one reference to a string record made by a conversion.
class tStringRef
{
public:
    // Takes over the reference the caller already holds, without adding one. AsString() returns
    // such a reference, so the destructor's single Release balances it even when a later
    // conversion throws.
    explicit tStringRef(tVEXVariantString *rec) : Rec(rec) {}
    ~tStringRef()
    {
        if (Rec) Rec->Release();
    }
    tStringRef(const tStringRef &) = delete;
    tStringRef &operator=(const tStringRef &) = delete;
    tVEXVariantString *Get() const { return Rec; }
    const vex_char *Text() const { return Rec ? static_cast<const vex_char *>(*Rec) : nullptr; }
    // Hands the reference to the caller and leaves null behind, so the destructor does not release
    // it as well.
    tVEXVariantString *Detach() { return std::exchange(Rec, nullptr); }

private:
    tVEXVariantString *Rec;
};

bool StringsEqual(const tVEXVariantString *a, const tVEXVariantString *b)
{
    // Covers one shared record and also two empty strings, since both are null.
    if (a == b) return true;
    // Relies on the empty string being kept as null: null against a record is unequal without a
    // look at the record's length.
    if (!a || !b || a->GetLength() != b->GetLength()) return false;
    return std::memcmp(static_cast<const vex_char *>(*a), static_cast<const vex_char *>(*b),
                       static_cast<vex_size>(a->GetLength()) * sizeof(vex_char)) == 0;
}

// UTF-16 code-unit order; the empty string (null) is the empty text.
int CompareStrings(const tVEXVariantString *a, const tVEXVariantString *b)
{
    vex_int alen = a ? a->GetLength() : 0, blen = b ? b->GetLength() : 0;
    const vex_char *at = a ? static_cast<const vex_char *>(*a) : nullptr;
    const vex_char *bt = b ? static_cast<const vex_char *>(*b) : nullptr;
    // With a null operand n is 0, so the loop never touches the null text pointer.
    vex_int n = std::min(alen, blen);
    for (vex_int i = 0; i < n; i++)
        if (at[i] != bt[i]) return at[i] < bt[i] ? -1 : 1;
    // When one text is a prefix of the other, the shorter comes first: "ab" is less than "abc".
    // Case is not folded, so "B" (0x42) is less than "a" (0x61).
    return alen < blen ? -1 : alen > blen ? 1 : 0;
}

} // namespace

// --- Equality and order -----------------------------------------------------------------------------

bool tVEXVariant::NormalCompare(const tVEXVariant &v) const
{
    if (vt == v.vt) {
        switch (vt) {
        case VEX_TYPE_VOID: return true;
        case VEX_TYPE_OBJECT: return Object.Object == v.Object.Object; // this objects are not compared
        case VEX_TYPE_STRING: return StringsEqual(String, v.String);
        case VEX_TYPE_OCTET: return VEXOctetEquals(Octet, v.Octet);
        case VEX_TYPE_INTEGER: return Integer == v.Integer;
        case VEX_TYPE_REAL: VEXMaskFPUExceptions(); return Real == v.Real;
        }
    }
    // One string is enough to make this a comparison of texts, not numbers: the integer 1 equals
    // "1" but not "01". The holders release the converted records on return and when the second
    // conversion throws.
    if (vt == VEX_TYPE_STRING || v.vt == VEX_TYPE_STRING) {
        tStringRef a(AsString());
        tStringRef b(v.AsString());
        return StringsEqual(a.Get(), b.Get());
    }
    // Neither operand is a string here and the types differ, so the other one is an object, octet,
    // integer or real. Void equals a numeric zero only; an object or octet is unequal without any
    // conversion being tried.
    if (vt == VEX_TYPE_VOID || v.vt == VEX_TYPE_VOID) {
        const tVEXVariant &other = vt == VEX_TYPE_VOID ? v : *this;
        if (other.vt == VEX_TYPE_INTEGER) return other.Integer == 0;
        if (other.vt == VEX_TYPE_REAL) return other.Real == 0.0; // +0.0 and -0.0; a NaN is unequal
        return false;
    }
    // IEEE equality: a NaN equals nothing, an infinity only the same infinity.
    tTVReal a = AsReal();
    tTVReal b = v.AsReal();
    return a == b;
}

// No conversion takes place: different types are unequal, so the integer 1 differs from the real
// 1.0.
bool tVEXVariant::DiscernCompare(const tVEXVariant &v) const
{
    if (vt != v.vt) return false;
    switch (vt) {
    case VEX_TYPE_VOID: return true;
    // Compares both pointers of the closure, so the same object bound to two different this
    // objects is equal under NormalCompare and unequal here.
    case VEX_TYPE_OBJECT: return Object == v.Object;
    case VEX_TYPE_STRING: return StringsEqual(String, v.String);
    case VEX_TYPE_OCTET: return VEXOctetEquals(Octet, v.Octet);
    case VEX_TYPE_INTEGER: return Integer == v.Integer;
    case VEX_TYPE_REAL: VEXMaskFPUExceptions(); return Real == v.Real;
    }
    return false;
}

// Compares the bytes of two reals, which differs from === in two cases: +0.0 and -0.0 are unequal,
// and a NaN equals a NaN with the same bits.
bool tVEXVariant::DiscernCompareStrictReal(const tVEXVariant &v) const
{
    if (vt == VEX_TYPE_REAL && v.vt == VEX_TYPE_REAL) return std::memcmp(&Real, &v.Real, sizeof(Real)) == 0;
    return DiscernCompare(v);
}

// The question is asked from v's side: the result is true when this value is less than v. Two
// strings are ordered as text and two integers exactly; other pairs go through reals. With a NaN
// the result is false, so the >= operator, which negates it, gives true.
bool tVEXVariant::GreaterThan(const tVEXVariant &v) const
{
    if (vt == VEX_TYPE_STRING && v.vt == VEX_TYPE_STRING) return CompareStrings(String, v.String) < 0;
    if (vt == VEX_TYPE_INTEGER && v.vt == VEX_TYPE_INTEGER) return Integer < v.Integer;
    tTVReal a = AsReal();
    tTVReal b = v.AsReal();
    return a < b;
}

// The mirror of GreaterThan: true when this value is greater than v. The operators > and <= are
// built on it.
bool tVEXVariant::LittlerThan(const tVEXVariant &v) const
{
    if (vt == VEX_TYPE_STRING && v.vt == VEX_TYPE_STRING) return CompareStrings(String, v.String) > 0;
    if (vt == VEX_TYPE_INTEGER && v.vt == VEX_TYPE_INTEGER) return Integer > v.Integer;
    tTVReal a = AsReal();
    tTVReal b = v.AsReal();
    return a > b;
}

// --- Addition and concatenation ---------------------------------------------------------------------

void tVEXVariant::AppendString(const tVEXVariant &v)
{
    // Both values must already be strings, because the union members are read without a look at
    // the tag.
    tVEXVariantString *right = v.String;
    if (!right) return;
    if (!String) {
        // An empty left side shares the right record instead of copying its text, so it needs a
        // reference of its own.
        right->AddRef();
        String = right;
        return;
    }
    if (String->GetRefCount() == 0 && String != right) {
        VEXAppendVariantString(String, right); // private record: grow it in place
        return;
    }
    // A shared record is never changed; appending a value to itself lands here too.
    tVEXVariantString *joined = VEXAllocVariantString(*String, *right);
    // The joined record is allocated before String changes, so a failed allocation leaves the
    // value intact. The old record is released last because the joining reads from it.
    tVEXVariantString *old = std::exchange(String, joined);
    old->Release();
}

void tVEXVariant::operator+=(const tVEXVariant &v)
{
    if (vt == VEX_TYPE_STRING || v.vt == VEX_TYPE_STRING) {
        if (vt == VEX_TYPE_STRING && v.vt == VEX_TYPE_STRING) {
            AppendString(v);
            return;
        }
        // Exactly one operand is a string here, and the other joins as its text: 1 + "2" gives
        // "12". Both conversions finish before this value is touched.
        tStringRef a(AsString());
        tStringRef b(v.AsString());
        tVEXVariant_S c;
        c.vt = VEX_TYPE_STRING;
        // If one text is empty, the other record is handed over without a new allocation. If both
        // are empty, c.String is null, which is the valid empty string.
        if (!b.Get()) c.String = a.Detach();
        else if (!a.Get()) c.String = b.Detach();
        else c.String = VEXAllocVariantString(a.Text(), b.Text());
        // Replace takes over the reference held in c and releases the old content, so c must not
        // be released here.
        Replace(c);
        return;
    }
    if (vt == VEX_TYPE_OCTET && v.vt == VEX_TYPE_OCTET) {
        tVEXVariant_S c;
        c.vt = VEX_TYPE_OCTET;
        c.Octet = VEXAllocVariantOctet(Octet, v.Octet);
        Replace(c);
        return;
    }
    if (vt == VEX_TYPE_INTEGER && v.vt == VEX_TYPE_INTEGER) {
        Integer = VEXWrapAdd(Integer, v.Integer);
        return;
    }
    bool vnumber = v.vt == VEX_TYPE_INTEGER || v.vt == VEX_TYPE_REAL;
    bool thisnumber = vt == VEX_TYPE_INTEGER || vt == VEX_TYPE_REAL;
    // Void acts as the neutral operand beside a number, so the number keeps its type: void + 3
    // stays the integer 3. Two voids match neither this case nor the next and reach the real sum.
    if (vt == VEX_TYPE_VOID && vnumber) {
        *this = v;
        return;
    }
    if (v.vt == VEX_TYPE_VOID && thisnumber) return;
    tTVReal a = AsReal();
    tTVReal b = v.AsReal();
    SetReal(a + b);
}

// --- Numeric operators ------------------------------------------------------------------------------

namespace {

// Both operands through AsNumber (this first); the integer operation when both numbers are
// integers, else the real one.
template <typename IntOp, typename RealOp>
void NumberOperation(tVEXVariant &self, const tVEXVariant &v, IntOp intop, RealOp realop)
{
    // The numbers go into locals, so self stays unchanged until both conversions have succeeded,
    // and self and v may be the same value. Strings take the type of their number: "2" * 3 gives
    // the integer 6, "2.5" * 2 the real 5.0.
    tVEXVariant a, b;
    self.AsNumber(a);
    v.AsNumber(b);
    if (a.Type() == VEX_TYPE_INTEGER && b.Type() == VEX_TYPE_INTEGER) {
        self = intop(a.AsInteger(), b.AsInteger());
    } else {
        tTVReal x = a.AsReal(), y = b.AsReal();
        self = realop(x, y);
    }
}

} // namespace

void tVEXVariant::operator-=(const tVEXVariant &v)
{
    if (vt == VEX_TYPE_INTEGER && v.vt == VEX_TYPE_INTEGER) {
        Integer = VEXWrapSubtract(Integer, v.Integer);
        return;
    }
    NumberOperation(*this, v, VEXWrapSubtract, [](tTVReal x, tTVReal y) { return x - y; });
}

void tVEXVariant::operator*=(const tVEXVariant &v)
{
    if (vt == VEX_TYPE_INTEGER && v.vt == VEX_TYPE_INTEGER) {
        Integer = VEXWrapMultiply(Integer, v.Integer);
        return;
    }
    NumberOperation(*this, v, VEXWrapMultiply, [](tTVReal x, tTVReal y) { return x * y; });
}

// The result is a real even for two integers: 7 / 2 gives 3.5. A zero divisor raises no error
// here, unlike in idivequal and %=; IEEE division gives an infinity or a NaN.
void tVEXVariant::operator/=(const tVEXVariant &v)
{
    tTVReal a = AsReal();
    tTVReal b = v.AsReal();
    SetReal(a / b);
}

namespace {

// The divisor is converted first; a zero divisor raises before the dividend is looked at.
tTVInteger IntegerDivision(const tVEXVariant &dividend, const tVEXVariant &divisor, bool remainder)
{
    tTVInteger b = divisor.AsInteger();
    if (b == 0) VEXThrowDivideByZero();
    tTVInteger a = dividend.AsInteger();
    // Truncation is toward zero and the remainder follows the dividend: for -7 and 2 the quotient
    // is -3 and the remainder -1.
    return remainder ? VEXIntegerModulo(a, b) : VEXIntegerDivide(a, b);
}

} // namespace

void tVEXVariant::operator%=(const tVEXVariant &v)
{
    SetInteger(IntegerDivision(*this, v, true));
}

void tVEXVariant::idivequal(const tVEXVariant &v)
{
    SetInteger(IntegerDivision(*this, v, false));
}

void tVEXVariant::operator&=(const tVEXVariant &v)
{
    // The local fixes the order: C++ does not say which operand of & is evaluated first, and the
    // order decides which error is raised when both conversions fail. The other compound bitwise
    // and shift operators do the same.
    tTVInteger a = AsInteger();
    SetInteger(a & v.AsInteger());
}

void tVEXVariant::operator|=(const tVEXVariant &v)
{
    tTVInteger a = AsInteger();
    SetInteger(a | v.AsInteger());
}

void tVEXVariant::operator^=(const tVEXVariant &v)
{
    tTVInteger a = AsInteger();
    SetInteger(a ^ v.AsInteger());
}

void tVEXVariant::operator<<=(const tVEXVariant &v)
{
    tTVInteger a = AsInteger();
    // The count follows the rules of VEXShiftInteger: 1 << 64 gives 0, while a count of 129 shifts
    // by 1.
    SetInteger(VEXShiftInteger(a, v.AsInteger(), tVEXShiftKind::Left));
}

void tVEXVariant::operator>>=(const tVEXVariant &v)
{
    tTVInteger a = AsInteger();
    SetInteger(VEXShiftInteger(a, v.AsInteger(), tVEXShiftKind::RightArithmetic));
}

void tVEXVariant::rbitshiftequal(const tVEXVariant &v)
{
    tTVInteger a = AsInteger();
    // Zeros come in from the left whatever the sign: -1 shifted by 60 gives 15, where >>= keeps
    // -1.
    SetInteger(VEXShiftInteger(a, v.AsInteger(), tVEXShiftKind::RightZero));
}

void tVEXVariant::logicalorequal(const tVEXVariant &v)
{
    // v is converted only when this value is false. The result is the integer 1 or 0, never one of
    // the operands: 5 || 0 gives 1.
    bool r = operator bool() || static_cast<bool>(v);
    SetInteger(r ? 1 : 0);
}

void tVEXVariant::logicalandequal(const tVEXVariant &v)
{
    bool r = operator bool() && static_cast<bool>(v);
    SetInteger(r ? 1 : 0);
}

void tVEXVariant::logicalnot()
{
    SetInteger(operator bool() ? 0 : 1);
}

void tVEXVariant::bitnot()
{
    SetInteger(~AsInteger());
}

namespace {

// Shared by increment and decrement. A string is first replaced by its number, and text that is
// not a number counts as 0, so incrementing "abc" gives 1. Void counts as 0 too, integers wrap,
// and an object or octet raises an error that names both numeric types.
void Step(tVEXVariant &self, int delta)
{
    if (self.Type() == VEX_TYPE_STRING) self.tonumber();
    switch (self.Type()) {
    case VEX_TYPE_VOID: self = static_cast<tTVInteger>(delta); break;
    case VEX_TYPE_INTEGER: self = VEXWrapAdd(self.AsInteger(), delta); break;
    case VEX_TYPE_REAL: self = self.AsReal() + delta; break;
    default: VEXThrowVariantConvertError(self, VEX_TYPE_INTEGER, VEX_TYPE_REAL);
    }
}

} // namespace

void tVEXVariant::increment()
{
    Step(*this, 1);
}

void tVEXVariant::decrement()
{
    Step(*this, -1);
}

void tVEXVariant::tonumber()
{
    if (vt == VEX_TYPE_INTEGER || vt == VEX_TYPE_REAL) return;
    // Converts into a separate value, so a failing AsNumber leaves this one as it was.
    tVEXVariant n;
    AsNumber(n);
    *this = std::move(n);
}

void tVEXVariant::changesign()
{
    if (vt == VEX_TYPE_INTEGER) {
        // The most negative integer has no positive counterpart and stays itself.
        Integer = VEXWrapNegate(Integer);
        return;
    }
    tVEXVariant n;
    AsNumber(n);
    // AsNumber yields an integer or a real and nothing else, so the else branch may read n.Real.
    if (n.vt == VEX_TYPE_INTEGER) SetInteger(VEXWrapNegate(n.Integer));
    else SetReal(-n.Real);
}

// --- Value-returning operators ----------------------------------------------------------------------

tVEXVariant tVEXVariant::operator+(const tVEXVariant &v) const
{
    // The copy shares this value's string record, so AppendString sees a shared record and builds
    // a new one instead of growing the text this value still holds.
    tVEXVariant r(*this);
    r += v;
    return r;
}

tVEXVariant tVEXVariant::operator-(const tVEXVariant &v) const
{
    tVEXVariant r(*this);
    r -= v;
    return r;
}

tVEXVariant tVEXVariant::operator*(const tVEXVariant &v) const
{
    tVEXVariant r(*this);
    r *= v;
    return r;
}

tVEXVariant tVEXVariant::operator/(const tVEXVariant &v) const
{
    // The right operand is converted first, the reverse of /=, so its error is the one raised when
    // both conversions fail.
    tTVReal b = v.AsReal();
    tTVReal a = AsReal();
    return tVEXVariant(a / b);
}

tVEXVariant tVEXVariant::operator%(const tVEXVariant &v) const
{
    return tVEXVariant(IntegerDivision(*this, v, true));
}

tVEXVariant tVEXVariant::idiv(const tVEXVariant &v) const
{
    return tVEXVariant(IntegerDivision(*this, v, false));
}

tVEXVariant tVEXVariant::operator|(const tVEXVariant &v) const
{
    tTVInteger a = AsInteger();
    return tVEXVariant(a | v.AsInteger());
}

tVEXVariant tVEXVariant::operator^(const tVEXVariant &v) const
{
    tTVInteger a = AsInteger();
    return tVEXVariant(a ^ v.AsInteger());
}

tVEXVariant tVEXVariant::operator&(const tVEXVariant &v) const
{
    tTVInteger a = AsInteger();
    return tVEXVariant(a & v.AsInteger());
}

tVEXVariant tVEXVariant::operator<<(const tVEXVariant &v) const
{
    // The count is converted before the value, again the reverse of the in-place form; the same
    // holds for >>.
    tTVInteger count = v.AsInteger();
    return tVEXVariant(VEXShiftInteger(AsInteger(), count, tVEXShiftKind::Left));
}

tVEXVariant tVEXVariant::operator>>(const tVEXVariant &v) const
{
    tTVInteger count = v.AsInteger();
    return tVEXVariant(VEXShiftInteger(AsInteger(), count, tVEXShiftKind::RightArithmetic));
}

tVEXVariant tVEXVariant::rbitshift(vex_int count) const
{
    // The count is a native integer, so only this value is converted. A count of -1 becomes 255 in
    // VEXShiftInteger and shifts by 31.
    return tVEXVariant(VEXShiftInteger(AsInteger(), count, tVEXShiftKind::RightZero));
}

tVEXVariant tVEXVariant::operator||(const tVEXVariant &v) const
{
    return tVEXVariant(operator bool() || static_cast<bool>(v));
}

tVEXVariant tVEXVariant::operator&&(const tVEXVariant &v) const
{
    return tVEXVariant(operator bool() && static_cast<bool>(v));
}

tVEXVariant tVEXVariant::operator-() const
{
    tVEXVariant r(*this);
    r.changesign();
    return r;
}

tVEXVariant tVEXVariant::operator+() const
{
    // Unlike tonumber, this leaves the operand alone and returns its number as a new value.
    tVEXVariant r;
    AsNumber(r);
    return r;
}
