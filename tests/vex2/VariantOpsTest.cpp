// Operators and comparisons of script values: one table of (left, operator, right) -> result or
// error, run through both the value-returning and the in-place forms.
#include "VEXGccWarnings.h"
#include "VariantTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// kNaN is a quiet NaN, so it compares unequal to itself in the numeric rows below. S(u"NaN") ==
// R(kNaN) still gives 1, because that pair is compared as text.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const tTVInteger kMax = std::numeric_limits<tTVInteger>::max();

// The parameter type turns a plain literal such as I(1) into a tTVInteger before the variant is
// built. The same literal passed straight to tVEXVariant could select another constructor, since
// there are also ones taking bool, vex_int32 and double.
tVEXVariant I(tTVInteger n) { return tVEXVariant(n); }
tVEXVariant R(double d) { return tVEXVariant(d); }
tVEXVariant S(const char16_t *s) { return tVEXVariant(s); }
// An empty list has no first element to take the address of, so it is passed as a null pointer
// with length 0. Otherwise &*begin() yields the plain pointer the constructor takes.
tVEXVariant Oct(std::initializer_list<vex_uint8> bytes)
{
    return tVEXVariant(bytes.size() ? &*bytes.begin() : nullptr, static_cast<vex_uint>(bytes.size()));
}

// The order of these names is also the index into the table in OpName, so a new operator has to be
// inserted at the same position in both. It also needs a case in Apply, and in ApplyInPlace or
// HasInPlaceForm depending on whether it has an in-place form.
enum class Op {
    Add, Sub, Mul, Div, Mod, IDiv, And, Or, Xor, Shl, Sar, Shr,
    Eq, Ne, Lt, Gt, Le, Ge, StrictEq, StrictNe, LogOr, LogAnd,
};

const char *OpName(Op op)
{
    // There is one entry per Op value in declaration order: Add is 0 and gives "+", LogAnd is 21
    // and gives "&&". The index is not checked, so a missing entry would read past the end or
    // label failures with the wrong operator.
    static const char *names[] = {"+",  "-",  "*",  "/", "%",  "\\", "&",   "|",   "^",  "<<", ">>",
                                  ">>>", "==", "!=", "<", ">", "<=", ">=", "===", "!==", "||", "&&"};
    return names[static_cast<int>(op)];
}

// The value-returning form.
tVEXVariant Apply(const tVEXVariant &l, Op op, const tVEXVariant &r)
{
    switch (op) {
    case Op::Add: return l + r;
    case Op::Sub: return l - r;
    case Op::Mul: return l * r;
    case Op::Div: return l / r;
    case Op::Mod: return l % r;
    case Op::IDiv: return l.idiv(r);
    case Op::And: return l & r;
    case Op::Or: return l | r;
    case Op::Xor: return l ^ r;
    case Op::Shl: return l << r;
    case Op::Sar: return l >> r;
    // rbitshift takes a plain integer count, so the right operand is converted here, before the
    // call, and narrowed to vex_int. The in-place form below hands over the value itself and
    // leaves the conversion to rbitshiftequal.
    case Op::Shr: return l.rbitshift(static_cast<vex_int>(r.AsInteger()));
    case Op::Eq: return l == r;
    case Op::Ne: return l != r;
    case Op::Lt: return l < r;
    case Op::Gt: return l > r;
    case Op::Le: return l <= r;
    case Op::Ge: return l >= r;
    // The outcome of DiscernCompare is wrapped in a value so that strict comparisons can be
    // checked against I(1) or I(0) through the same path as the other operators.
    case Op::StrictEq: return tVEXVariant(l.DiscernCompare(r));
    case Op::StrictNe: return tVEXVariant(!l.DiscernCompare(r));
    case Op::LogOr: return l || r;
    case Op::LogAnd: return l && r;
    }
    // Reached just for a value outside the enum, since the switch handles each named operator and
    // returns from it.
    return tVEXVariant();
}

// The in-place form, where there is one; false when the operator has none.
bool ApplyInPlace(tVEXVariant &l, Op op, const tVEXVariant &r)
{
    switch (op) {
    case Op::Add: l += r; return true;
    case Op::Sub: l -= r; return true;
    case Op::Mul: l *= r; return true;
    case Op::Div: l /= r; return true;
    case Op::Mod: l %= r; return true;
    case Op::IDiv: l.idivequal(r); return true;
    case Op::And: l &= r; return true;
    case Op::Or: l |= r; return true;
    case Op::Xor: l ^= r; return true;
    case Op::Shl: l <<= r; return true;
    case Op::Sar: l >>= r; return true;
    case Op::Shr: l.rbitshiftequal(r); return true;
    case Op::LogOr: l.logicalorequal(r); return true;
    case Op::LogAnd: l.logicalandequal(r); return true;
    // The comparison operators end up here with l untouched. The caller must then not compare l
    // with the result column, because it still holds the left operand.
    default: return false;
    }
}

// Answers without running anything whether ApplyInPlace has a case for the operator. Failing rows
// need this beforehand: for o1 == 1, ApplyInPlace would return false without throwing, and
// ExpectFailure would report a missing error. The list must stay equal to the operators that fall
// into the default of ApplyInPlace.
bool HasInPlaceForm(Op op)
{
    switch (op) {
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: case Op::StrictEq:
    case Op::StrictNe: return false;
    default: return true;
    }
}

// Selects how ExpectFailure builds the expected message: a fixed text for DivideByZero, or one
// made from the failing operand and the wanted types for Convert.
enum class Err { None, DivideByZero, Convert };

// The makers below fill this aggregate by position, so reordering the fields breaks them. The
// trailing members have defaults, which lets Ok stop after the result and leaves err at None.
struct OpCase
{
    tVEXVariant left;
    Op op;
    tVEXVariant right;
    tVEXVariant result;              // when err is None
    Err err = Err::None;
    tVEXVariantType failing = VEX_TYPE_VOID;  // Convert: the wanted type
    tVEXVariantType failing2 = VEX_TYPE_VOID; // Convert: the second wanted type, if any
    bool rightFails = false;                  // Convert: the right operand is the one named
};

OpCase Ok(tVEXVariant l, Op op, tVEXVariant r, tVEXVariant result)
{
    return {std::move(l), op, std::move(r), std::move(result)};
}

// The result stays void and is not looked at, because a row whose err is not None goes through the
// failure branch of the table loop.
OpCase DivZero(tVEXVariant l, Op op, tVEXVariant r)
{
    return {std::move(l), op, std::move(r), tVEXVariant(), Err::DivideByZero};
}

// The rightFails argument comes before the types here but is the last field of OpCase, hence the
// changed order in the initializer. Leaving type2 at VEX_TYPE_VOID means that the message names a
// single wanted type.
OpCase Fails(tVEXVariant l, Op op, tVEXVariant r, bool rightFails, tVEXVariantType type,
             tVEXVariantType type2 = VEX_TYPE_VOID)
{
    return {std::move(l), op, std::move(r), tVEXVariant(), Err::Convert, type, type2, rightFails};
}

std::string CaseName(const OpCase &c)
{
    return Describe(c.left) + " " + OpName(c.op) + " " + Describe(c.right);
}

// Runs fn and checks that it raised what the case expects; the left value must be unchanged after
// a failing in-place operator.
template <typename Fn>
void ExpectFailure(const OpCase &c, Fn fn, const std::string &form)
{
    std::u16string expected;
    // The expected text is built from the operands stored in the case, not from the copy that fn
    // works on, so a left value damaged by the failing operator cannot influence it.
    if (c.err == Err::DivideByZero) expected = VEXDivideByZero.GetMessage();
    else expected = ConvertErrorText(c.rightFails ? c.right : c.left, c.failing, c.failing2);
    try {
        // Just eVEXVariantError is caught around this call. Another exception type leaves the
        // function and ends the whole test, so the rows after it would not run.
        fn();
        ADD_FAILURE() << form << " " << CaseName(c) << ": no error";
    } catch (const eVEXVariantError &e) {
        EXPECT_EQ(std::u16string(e.GetMessage().c_str()), expected) << form << " " << CaseName(c);
    }
}

} // namespace

TEST(VariantOps, OperatorTable)
{
    // These are declared before the values and the table so that they outlive the references held
    // there. Pairing one object with two different this objects separates the two kinds of
    // equality: o1 == o2 gives 1, while o1 === o2 gives 0.
    tCountingObject obj, this1, this2;
    const tVEXVariant o1(&obj, &this1), o2(&obj, &this2), nullobj(static_cast<iVEXDispatch2 *>(nullptr));
    // The void operand has its own rules in the table. It equals an empty string, integer 0 and
    // both real zeros, but not NaN, an octet or an object, not even a null one. In sums it takes
    // the type of the other side, so void + 5 stays the integer 5, yet void + void is the real 0.0
    // while void - void is the integer 0.
    const tVEXVariant v;

    const OpCase cases[] = {
        // Equality across types.
        Ok(S(u"1"), Op::Eq, I(1), I(1)),
        Ok(S(u"1.0"), Op::Eq, I(1), I(0)),
        Ok(I(1), Op::Eq, S(u"1"), I(1)),
        Ok(S(u""), Op::Eq, v, I(1)),
        Ok(S(u""), Op::Eq, I(0), I(0)),
        Ok(I(1), Op::Eq, R(1.0), I(1)),
        Ok(v, Op::Eq, R(0.0), I(1)),
        Ok(v, Op::Eq, R(-0.0), I(1)),
        Ok(v, Op::Eq, I(0), I(1)),
        Ok(v, Op::Eq, R(kNaN), I(0)),
        Ok(v, Op::Eq, v, I(1)),
        Ok(o1, Op::Eq, v, I(0)),
        Ok(nullobj, Op::Eq, v, I(0)),
        Ok(Oct({1}), Op::Eq, v, I(0)),
        Ok(o1, Op::Eq, o2, I(1)),
        Ok(o1, Op::StrictEq, o2, I(0)),
        Ok(o1, Op::StrictEq, o1, I(1)),
        Ok(o1, Op::Ne, o2, I(0)),
        Fails(o1, Op::Eq, I(1), false, VEX_TYPE_REAL),
        Fails(I(1), Op::Eq, o1, true, VEX_TYPE_REAL),
        Ok(o1, Op::Eq, S(u"x"), I(0)),
        Fails(Oct({1}), Op::Eq, S(u"x"), false, VEX_TYPE_STRING),
        Ok(Oct({1, 2}), Op::Eq, Oct({1, 2}), I(1)),
        Ok(Oct({1, 2}), Op::Eq, Oct({1, 3}), I(0)),
        Ok(Oct({}), Op::Eq, Oct({1}), I(0)),
        Ok(S(u"abc"), Op::Eq, S(u"abc"), I(1)),
        Ok(S(u"abc"), Op::Ne, S(u"abd"), I(1)),
        Ok(R(kInf), Op::Eq, R(kInf), I(1)),
        Ok(R(kInf), Op::Eq, R(-kInf), I(0)),
        Ok(R(kInf), Op::Eq, I(kMax), I(0)),
        Ok(R(kNaN), Op::Eq, R(kNaN), I(0)),
        Ok(R(kNaN), Op::Ne, R(kNaN), I(1)),
        Ok(S(u"NaN"), Op::Eq, R(kNaN), I(1)), // text comparison
        // Strict equality.
        Ok(I(1), Op::StrictEq, R(1.0), I(0)),
        Ok(R(0.0), Op::StrictEq, R(-0.0), I(1)),
        Ok(R(kNaN), Op::StrictEq, R(kNaN), I(0)),
        Ok(S(u"1"), Op::StrictNe, I(1), I(1)),
        Ok(v, Op::StrictEq, v, I(1)),
        // Order.
        Ok(R(kNaN), Op::Lt, I(1), I(0)),
        Ok(R(kNaN), Op::Gt, I(1), I(0)),
        Ok(R(kNaN), Op::Le, I(1), I(1)),
        Ok(R(kNaN), Op::Ge, I(1), I(1)),
        Ok(S(u"abc"), Op::Lt, S(u"abd"), I(1)),
        Ok(S(u"B"), Op::Lt, S(u"a"), I(1)),
        Ok(S(u"10"), Op::Lt, S(u"9"), I(1)),
        Ok(S(u"10"), Op::Lt, I(9), I(0)),
        Ok(S(u""), Op::Lt, S(u"a"), I(1)),
        Ok(S(u"a"), Op::Gt, S(u""), I(1)),
        Ok(S(u"ab"), Op::Gt, S(u"a"), I(1)),
        Ok(I(kMax), Op::Gt, I(kMax - 1), I(1)), // integers compare exactly, not as reals
        Ok(I(-1), Op::Lt, I(0), I(1)),
        Ok(I(2), Op::Ge, R(2.0), I(1)),
        Ok(v, Op::Lt, I(1), I(1)),
        Fails(o1, Op::Lt, I(1), false, VEX_TYPE_REAL),
        Fails(I(1), Op::Gt, Oct({1}), true, VEX_TYPE_REAL),
        // Addition and concatenation.
        Ok(v, Op::Add, v, R(0.0)),
        Ok(v, Op::Sub, v, I(0)),
        Ok(v, Op::Add, I(5), I(5)),
        Ok(v, Op::Add, R(2.5), R(2.5)),
        Ok(I(5), Op::Add, v, I(5)),
        Ok(R(2.5), Op::Add, v, R(2.5)),
        Ok(I(1), Op::Add, R(2.5), R(3.5)),
        Ok(I(kMax), Op::Add, I(1), I(VEX_INTEGER_MIN)),
        Ok(S(u"a"), Op::Add, I(1), S(u"a1")),
        Ok(I(1), Op::Add, S(u"a"), S(u"1a")),
        Ok(S(u"a"), Op::Add, v, S(u"a")),
        Ok(v, Op::Add, S(u"a"), S(u"a")),
        Ok(S(u"a"), Op::Add, R(0.5), S(u"a0.5")),
        Ok(S(u""), Op::Add, S(u""), S(u"")),
        Ok(S(u"ab"), Op::Add, S(u"cd"), S(u"abcd")),
        Fails(S(u"a"), Op::Add, Oct({1}), true, VEX_TYPE_STRING),
        Fails(Oct({1}), Op::Add, S(u"a"), false, VEX_TYPE_STRING),
        Ok(Oct({1}), Op::Add, Oct({2, 3}), Oct({1, 2, 3})),
        Ok(Oct({}), Op::Add, Oct({}), Oct({})),
        Fails(Oct({1}), Op::Add, I(1), false, VEX_TYPE_REAL),
        Fails(v, Op::Add, o1, true, VEX_TYPE_REAL),
        // Subtraction and multiplication through AsNumber.
        Ok(I(VEX_INTEGER_MIN), Op::Sub, I(1), I(kMax)),
        Ok(R(1.5), Op::Sub, S(u"1"), R(0.5)),
        Ok(S(u"3"), Op::Mul, S(u"4"), I(12)),
        Ok(S(u"3"), Op::Mul, R(1.5), R(4.5)),
        Ok(S(u"x"), Op::Sub, I(1), I(-1)),
        Ok(I(VEX_INTEGER_MIN), Op::Mul, I(-1), I(VEX_INTEGER_MIN)),
        Ok(I(0x100000001LL), Op::Mul, I(0x100000001LL), I(0x200000001LL)),
        Fails(Oct({1}), Op::Sub, I(1), false, VEX_TYPE_INTEGER, VEX_TYPE_REAL),
        Fails(I(1), Op::Mul, o1, true, VEX_TYPE_INTEGER, VEX_TYPE_REAL),
        // Division and remainder.
        Ok(I(1), Op::Div, I(0), R(kInf)),
        Ok(I(-1), Op::Div, R(-0.0), R(kInf)),
        Ok(I(0), Op::Div, I(0), R(kNaN)),
        Ok(I(7), Op::Div, I(2), R(3.5)),
        Ok(I(6), Op::Div, I(3), R(2.0)),
        DivZero(I(1), Op::Mod, I(0)),
        DivZero(I(1), Op::IDiv, I(0)),
        DivZero(I(1), Op::IDiv, R(0.9)), // the divisor is truncated first
        DivZero(o1, Op::Mod, v),         // the divisor is checked before the dividend is converted
        Ok(I(-7), Op::Mod, I(3), I(-1)),
        Ok(I(-7), Op::IDiv, I(3), I(-2)),
        Ok(I(VEX_INTEGER_MIN), Op::IDiv, I(-1), I(VEX_INTEGER_MIN)),
        Ok(I(VEX_INTEGER_MIN), Op::Mod, I(-1), I(0)),
        Ok(R(7.9), Op::Mod, S(u"3"), I(1)),
        Fails(o1, Op::Mod, I(2), false, VEX_TYPE_INTEGER),
        Fails(I(1), Op::Div, o1, true, VEX_TYPE_REAL),
        // Bitwise and shifts.
        Ok(I(6), Op::And, I(3), I(2)),
        Ok(I(6), Op::Or, S(u"1"), I(7)),
        Ok(I(6), Op::Xor, I(3), I(5)),
        Ok(I(1), Op::Shl, I(64), I(0)),
        Ok(I(1), Op::Shl, I(255), I(2147483648LL)),
        Ok(I(1), Op::Shl, I(63), I(VEX_INTEGER_MIN)),
        Ok(I(-8), Op::Sar, I(100), I(-1)),
        Ok(I(8), Op::Sar, I(100), I(0)),
        Ok(I(-8), Op::Sar, I(1), I(-4)),
        Ok(I(-8), Op::Shr, I(1), I(9223372036854775804LL)),
        Ok(I(-8), Op::Shr, I(64), I(0)),
        Fails(Oct({1}), Op::Shl, I(1), false, VEX_TYPE_INTEGER),
        // Logical.
        Ok(S(u"abc"), Op::LogAnd, I(1), I(0)),
        Ok(S(u"3"), Op::LogOr, I(0), I(1)),
        Ok(I(0), Op::LogOr, o1, I(1)),
        Ok(nullobj, Op::LogOr, Oct({}), I(0)),
        Ok(R(kNaN), Op::LogOr, R(-0.0), I(0)),
        Ok(I(1), Op::LogOr, o1, I(1)),
    };

    for (const OpCase &c : cases) {
        std::string name = CaseName(c);
        if (c.err == Err::None) {
            ExpectSame(Apply(c.left, c.op, c.right), c.result, name);
            // The in-place form overwrites its left operand, so it works on a copy. The case
            // itself is const and is still needed for the messages.
            tVEXVariant l(c.left);
            if (ApplyInPlace(l, c.op, c.right)) ExpectSame(l, c.result, "in place: " + name);
        } else {
            ExpectFailure(c, [&] { (void)Apply(c.left, c.op, c.right); }, "value");
            // The value-returning form has already been checked at this point, so a comparison
            // operator is finished and goes on to the next row.
            if (!HasInPlaceForm(c.op)) continue;
            // Declared outside the lambda so that it survives the exception and can be compared
            // with the original operand afterwards.
            tVEXVariant l(c.left);
            ExpectFailure(c, [&] { ApplyInPlace(l, c.op, c.right); }, "in place");
            ExpectSame(l, c.left, "unchanged after a failure: " + name);
        }
    }
}

// The value-returning forms of /, %, << and >> convert the right operand first; the in-place forms
// of / and << the left one: the operand named in the error follows that order.
TEST(VariantOps, ConversionOrder)
{
    // Neither an object nor an octet converts to a number, so both operands of the calls below
    // would fail. The one named in the error therefore shows which was converted first.
    tCountingObject obj;
    const tVEXVariant o(&obj);
    const tVEXVariant oct = Oct({1});
    ExpectConvertError([&] { (void)(o / oct); }, oct, VEX_TYPE_REAL);
    ExpectConvertError([&] { tVEXVariant l(o); l /= oct; }, o, VEX_TYPE_REAL);
    ExpectConvertError([&] { (void)(o << oct); }, oct, VEX_TYPE_INTEGER);
    ExpectConvertError([&] { tVEXVariant l(o); l <<= oct; }, o, VEX_TYPE_INTEGER);
    // Bitwise or is the contrast to the other value-returning forms here: it reports the left
    // operand, so its left side is converted first.
    ExpectConvertError([&] { (void)(o | oct); }, o, VEX_TYPE_INTEGER);
    ExpectConvertError([&] { (void)(o % oct); }, oct, VEX_TYPE_INTEGER);
}

TEST(VariantOps, TruthValues)
{
    tCountingObject obj;
    // Strings are judged by their integer value: "0.5" truncates to 0 and is false, although the
    // real 0.1 is true. Octets are judged by length, so a single zero byte is true and an empty
    // octet is false. NaN counts as false, and a negative number or infinity as true.
    const struct { tVEXVariant v; bool truth; } cases[] = {
        {tVEXVariant(), false},
        {tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr), &obj), false}, // the this object does not count
        {tVEXVariant(&obj), true},
        {S(u""), false},
        {S(u"0"), false},
        {S(u"0.5"), false},
        {S(u"abc"), false},
        {S(u"3"), true},
        {S(u"0x10"), true},
        {Oct({}), false},
        {Oct({0}), true},
        {I(0), false},
        {I(-2), true},
        {R(0.0), false},
        {R(-0.0), false},
        {R(kNaN), false},
        {R(0.1), true},
        {R(-kInf), true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(static_cast<bool>(c.v), c.truth) << Describe(c.v);
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        ExpectSame(!c.v, I(c.truth ? 0 : 1), "!" + Describe(c.v));
        // Ends the range in which the warning is suppressed, which spans just the check above. It
        // has to stay paired with VEX_GCC_IGNORE_BOUNDS.
        VEX_GCC_IGNORE_END
        tVEXVariant l(c.v);
        // The in-place negation must give the same integer 0 or 1 as the ! operator, whatever type
        // the value had before.
        l.logicalnot();
        ExpectSame(l, I(c.truth ? 0 : 1), "logicalnot " + Describe(c.v));
    }
}

TEST(VariantOps, UnaryOperators)
{
    tCountingObject obj;
    // The order matches the names array on the next line, which is indexed by the enum value when
    // a label is built.
    enum class U { Inc, Dec, ToNumber, ChangeSign, BitNot };
    const char *names[] = {"++", "--", "+", "-", "~"};
    // A row with fails set carries a void result that is never compared. Negating VEX_INTEGER_MIN
    // gives the same value back, because 2^63 does not fit in 64 signed bits. Bitwise not
    // truncates a real first: 2.9 becomes 2, and ~2 is -3. Text keeps the kind of number it
    // spells, so "9" increments to the integer 10 and "1.5" to the real 2.5.
    const struct { tVEXVariant v; U op; tVEXVariant result; bool fails; } cases[] = {
        {S(u"9"), U::Inc, I(10), false},
        {S(u"x"), U::Inc, I(1), false},
        {S(u"1.5"), U::Inc, R(2.5), false},
        {tVEXVariant(), U::Inc, I(1), false},
        {tVEXVariant(), U::Dec, I(-1), false},
        {I(kMax), U::Inc, I(VEX_INTEGER_MIN), false},
        {I(VEX_INTEGER_MIN), U::Dec, I(kMax), false},
        {R(1.5), U::Inc, R(2.5), false},
        {R(kNaN), U::Dec, R(kNaN), false},
        {Oct({1}), U::Inc, tVEXVariant(), true},
        {tVEXVariant(&obj), U::Dec, tVEXVariant(), true},
        {S(u"0x10"), U::ToNumber, I(16), false},
        {S(u"-2.5"), U::ToNumber, R(-2.5), false},
        {tVEXVariant(), U::ToNumber, I(0), false},
        {R(-0.0), U::ToNumber, R(-0.0), false},
        {Oct({}), U::ToNumber, tVEXVariant(), true},
        {I(VEX_INTEGER_MIN), U::ChangeSign, I(VEX_INTEGER_MIN), false},
        {I(5), U::ChangeSign, I(-5), false},
        {S(u"5"), U::ChangeSign, I(-5), false},
        {S(u"0.5"), U::ChangeSign, R(-0.5), false},
        {tVEXVariant(), U::ChangeSign, I(0), false},
        {R(0.0), U::ChangeSign, R(-0.0), false},
        {tVEXVariant(&obj), U::ChangeSign, tVEXVariant(), true},
        {I(0), U::BitNot, I(-1), false},
        {S(u"5"), U::BitNot, I(-6), false},
        {R(2.9), U::BitNot, I(-3), false},
    };
    for (const auto &c : cases) {
        std::string name = std::string(names[static_cast<int>(c.op)]) + Describe(c.v);
        tVEXVariant l(c.v);
        // Captures l by reference, so the checks after the call see the changed value. Both the
        // failing and the succeeding branch run it exactly once per row.
        auto inplace = [&] {
            switch (c.op) {
            case U::Inc: l.increment(); break;
            case U::Dec: l.decrement(); break;
            case U::ToNumber: l.tonumber(); break;
            case U::ChangeSign: l.changesign(); break;
            case U::BitNot: l.bitnot(); break;
            }
        };
        if (c.fails) {
            // The expected pair of types is fixed, so a failing row belongs in the table just when
            // its operator asks for an integer or a real. An operator whose error names one type
            // would need its own check.
            ExpectConvertError(inplace, c.v, VEX_TYPE_INTEGER, VEX_TYPE_REAL);
            ExpectSame(l, c.v, "unchanged: " + name);
            continue;
        }
        inplace();
        ExpectSame(l, c.result, name);
        if (c.op == U::ToNumber) ExpectSame(+c.v, c.result, "unary + " + name);
        if (c.op == U::ChangeSign) {
            ExpectSame(-c.v, c.result, "unary - " + name);
            // negate needs a fresh copy, because l has already had its sign changed and would turn
            // back to the original.
            tVEXVariant n(c.v);
            n.negate();
            ExpectSame(n, c.result, "negate " + name);
        }
        if (c.op == U::BitNot) ExpectSame(~c.v, c.result, "unary ~ " + name);
    }
    const tVEXVariant o(&obj);
    ExpectConvertError([&] { (void)+o; }, o, VEX_TYPE_INTEGER, VEX_TYPE_REAL);
}

// Appending to a string never changes a record that another value shares; a value added to itself
// doubles its text.
TEST(VariantOps, StringAppendRespectsSharing)
{
    tVEXVariant a(u"abc");
    // Copying makes both values refer to one string record, which is the state the next append has
    // to split before it writes.
    tVEXVariant b(a);
    a += S(u"def");
    EXPECT_EQ(Text(a), u"abcdef");
    EXPECT_EQ(Text(b), u"abc");

    tVEXVariant self(u"xy");
    // The right operand is the very value being grown, so its text must be read correctly even if
    // the append replaces or moves the storage.
    self += self;
    EXPECT_EQ(Text(self), u"xyxy");
    self += self; // now a private record
    EXPECT_EQ(Text(self), u"xyxyxyxy");

    // At 40 characters this text is past the 21 that fit inside a record, so doubling it to 80
    // exercises growth of the separate buffer instead of the inline text.
    tVEXVariant longer(u"0123456789012345678901234567890123456789");
    longer += longer;
    EXPECT_EQ(Text(longer), u"01234567890123456789012345678901234567890123456789012345678901234567890123456789");

    tVEXVariant empty(u"");
    empty += a;
    EXPECT_EQ(empty.AsStringNoAddRef(), a.AsStringNoAddRef()); // shares the record
}

TEST(VariantOps, StrictRealComparison)
{
    // This comparison tells reals apart by their bits, unlike ===, which takes 0.0 and -0.0 as
    // equal and NaN as unequal to itself. Two NaNs match here when their bits agree, and changing
    // the sign makes them differ. Types must agree too, so the integer 1 does not match 1.0.
    EXPECT_FALSE(R(0.0).DiscernCompareStrictReal(R(-0.0)));
    EXPECT_TRUE(R(kNaN).DiscernCompareStrictReal(R(kNaN)));
    EXPECT_FALSE(R(kNaN).DiscernCompareStrictReal(R(-kNaN)));
    EXPECT_TRUE(R(1.5).DiscernCompareStrictReal(R(1.5)));
    EXPECT_TRUE(S(u"a").DiscernCompareStrictReal(S(u"a")));
    EXPECT_FALSE(I(1).DiscernCompareStrictReal(R(1.0)));
}
