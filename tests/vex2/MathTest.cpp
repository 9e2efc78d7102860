/*
 * Checks the number rules of the script Math class on two levels: the native rounding and extreme
 * functions called directly, then the class object called as a script would call it. In the second
 * part the fixture's helper goes through Call, which turns a failed status into a raised error,
 * while tests that expect a certain status use CallOn. Results are compared as bit patterns where
 * the sign of a zero or the form of a NaN matters, and as plain numbers elsewhere.
 */
#include "LibraryClassTestSupport.h"
#include "VEXCustomObject.h"
#include "VEXMessage.h"
#include "VEXError.h"
#include "VEXMath.h"
#include "VEXVariant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr vex_real Inf = std::numeric_limits<vex_real>::infinity();
constexpr vex_real NaN = std::numeric_limits<vex_real>::quiet_NaN();

// Needed because == takes 0.0 and -0.0 as equal and a NaN as unequal even to itself.
vex_uint64 Bits(vex_real x)
{
    return std::bit_cast<vex_uint64>(x);
}

} // namespace

TEST(MathRules, RoundTakesHalvesUp)
{
    // The expected values are those of floor(x + 0.5): -2.5 goes up to -2, where std::round would
    // give -3, and -0.4 gives a positive zero. The last row is 2^52 + 1, where doubles are 1
    // apart. Adding 0.5 falls halfway between two of them and goes to the even one, 2^52 + 2.
    struct Case
    {
        vex_real x, expected;
    } cases[] = {
        {2.5, 3.0}, {-2.5, -2.0}, {-0.4, 0.0}, {0.4, 0.0}, {-0.5, 0.0}, {-0.6, -1.0}, {1e300, 1e300},
        {-Inf, -Inf}, {Inf, Inf}, {4503599627370497.0, 4503599627370498.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Bits(VEXMathRound(c.x)), Bits(c.expected)) << c.x;
    // Only NaN-ness is checked, not the bits.
    EXPECT_TRUE(std::isnan(VEXMathRound(NaN)));
}

TEST(MathRules, MaxAndMinOrderZerosAndStopAtNaN)
{
    {
        tArgs none{};
        // With no arguments each function gives its neutral start value, which any number would
        // replace.
        EXPECT_EQ(VEXMathMax(0, none.Params()), -Inf);
        EXPECT_EQ(VEXMathMin(0, none.Params()), Inf);
    }
    // -0.0 ranks below 0.0 in either argument order, which a plain < would not see. Arguments are
    // converted to reals first: u"3" counts as 3.0 and a void value as 0.0, so the maximum of void
    // and -1.5 is 0.0.
    struct Case
    {
        tArgs params;
        vex_real max, min;
    } cases[] = {
        {{tVEXVariant(0.0), tVEXVariant(-0.0)}, 0.0, -0.0},
        {{tVEXVariant(-0.0), tVEXVariant(0.0)}, 0.0, -0.0},
        {{tVEXVariant(-0.0)}, -0.0, -0.0},
        {{tVEXVariant(0.0)}, 0.0, 0.0},
        {{tVEXVariant(-5.0), tVEXVariant(0.0)}, 0.0, -5.0},
        {{tVEXVariant(5.0), tVEXVariant(-0.0)}, 5.0, -0.0},
        {{tVEXVariant(-5.0), tVEXVariant(-0.0)}, -0.0, -5.0},
        {{tVEXVariant(u"3"), tVEXVariant(vex_int64(2))}, 3.0, 2.0},
        {{tVEXVariant(), tVEXVariant(-1.5)}, 0.0, -1.5},
        {{tVEXVariant(-Inf), tVEXVariant(Inf)}, Inf, -Inf},
    };
    for (Case &c : cases) {
        EXPECT_EQ(Bits(VEXMathMax(c.params.Count(), c.params.Params())), Bits(c.max));
        EXPECT_EQ(Bits(VEXMathMin(c.params.Count(), c.params.Params())), Bits(c.min));
    }

    // A NaN ends the work: an object after it is never converted, one before it is.
    iVEXDispatch2 *object = VEXCreateCustomObject();
    tArgs nanFirst{tVEXVariant(vex_int64(1)), tVEXVariant(NaN), tVEXVariant(object)};
    // Negating sets the NaN's sign bit, yet the expected result has it clear. The functions must
    // answer one fixed NaN and not hand the argument back.
    tArgs negativeNan{tVEXVariant(-NaN)};
    tArgs objectFirst{tVEXVariant(object), tVEXVariant(NaN)};
    // The argument lists keep the object alive from here on; this gives up only the reference from
    // its creation.
    object->Release();
    for (auto extreme : {VEXMathMax, VEXMathMin}) {
        EXPECT_EQ(Bits(extreme(nanFirst.Count(), nanFirst.Params())), 0x7FF8000000000000ull);
        EXPECT_EQ(Bits(extreme(negativeNan.Count(), negativeNan.Params())), 0x7FF8000000000000ull);
        // Shows that converting the object does raise, without which the nanFirst check would
        // prove nothing.
        EXPECT_THROW(extreme(objectFirst.Count(), objectFirst.Params()), eVEXError);
    }
}

namespace {

// The test framework builds a new fixture for each test, so no test sees a class object that
// another has used.
class MathClass : public testing::Test
{
protected:
    tRef<iVEXDispatch2> Math{VEXCreateMathClass()};

    vex_real Real(const vex_char *name, tArgs params)
    {
        tVEXVariant r = Call(Math.Get(), name, std::move(params));
        // An integer result would fail here, so abs of the integer -3 has to come back as the real
        // 3.0. EXPECT is used because an ASSERT cannot return from a function with a value.
        EXPECT_EQ(r.Type(), VEX_TYPE_REAL);
        return r.AsReal();
    }
};

} // namespace

// Comparing bits catches a constant that is off in its last place. The value is read again after
// the refused write, since the status alone would not show that it stayed the same.
TEST_F(MathClass, ConstantsAreBitExactAndReadOnly)
{
    struct Case
    {
        const vex_char *name;
        vex_uint64 bits;
    } cases[] = {
        {u"E", 0x4005BF0A8B145769ull},     {u"LOG2E", 0x3FF71547652B82FEull}, {u"LOG10E", 0x3FDBCB7B1526E50Eull},
        {u"LN10", 0x40026BB1BBB55516ull},  {u"LN2", 0x3FE62E42FEFA39EFull},   {u"PI", 0x400921FB54442D18ull},
        {u"SQRT1_2", 0x3FE6A09E667F3BCDull}, {u"SQRT2", 0x3FF6A09E667F3BCDull},
    };
    for (const Case &c : cases) {
        tVEXVariant value;
        ASSERT_EQ(Math->GetMember(0, c.name, nullptr, &value, Math.Get()), VEX_STATUS_OK);
        ASSERT_EQ(value.Type(), VEX_TYPE_REAL);
        EXPECT_EQ(Bits(value.AsReal()), c.bits);
        const tVEXVariant three(3.0);
        EXPECT_EQ(Math->SetMember(0, c.name, nullptr, &three, Math.Get()), VEX_STATUS_ACCESS_DENIED);
        ASSERT_EQ(Math->GetMember(0, c.name, nullptr, &value, Math.Get()), VEX_STATUS_OK);
        EXPECT_EQ(Bits(value.AsReal()), c.bits);
    }
    // Ties the status to the text that a script sees when it tries such a write.
    EXPECT_EQ(TestErrorOf([] { VEXThrowFromErrorCode(VEX_STATUS_ACCESS_DENIED); }),
              std::u16string(VEXAccessDenyed.GetMessage()));
}

TEST_F(MathClass, FunctionsGiveRealsOfTheirArguments)
{
    const vex_real pi = std::bit_cast<vex_real>(0x400921FB54442D18ull);
    EXPECT_EQ(Real(u"round", {tVEXVariant(2.5)}), 3.0);
    EXPECT_EQ(Real(u"round", {tVEXVariant(-2.5)}), -2.0);
    // All bits zero means positive zero; -0.0 would have the top bit set.
    EXPECT_EQ(Bits(Real(u"round", {tVEXVariant(-0.4)})), 0u);
    EXPECT_TRUE(std::isnan(Real(u"round", {tVEXVariant(NaN)})));
    EXPECT_EQ(Real(u"abs", {tVEXVariant(vex_int64(-3))}), 3.0);
    EXPECT_EQ(Real(u"floor", {tVEXVariant(2.5)}), 2.0);
    EXPECT_EQ(Real(u"ceil", {tVEXVariant(u"2.5")}), 3.0);
    // The first argument is y and the second x: (1, 0) points straight up, pi / 2, and (0, -1)
    // points left, pi.
    EXPECT_EQ(Real(u"atan2", {tVEXVariant(vex_int64(1)), tVEXVariant(vex_int64(0))}), pi / 2);
    EXPECT_EQ(Real(u"atan2", {tVEXVariant(vex_int64(0)), tVEXVariant(vex_int64(-1))}), pi);
    EXPECT_EQ(Real(u"pow", {tVEXVariant(vex_int64(2)), tVEXVariant(vex_int64(10))}), 1024.0);
    // Surplus arguments are ignored, even one that is no number.
    EXPECT_EQ(Real(u"pow", {tVEXVariant(vex_int64(2)), tVEXVariant(vex_int64(10)), tVEXVariant(u"extra")}), 1024.0);
    EXPECT_TRUE(std::isnan(Real(u"sqrt", {tVEXVariant(vex_int64(-1))})));
    // Results outside the reals come back as NaN or an infinity, not as an error.
    EXPECT_EQ(Real(u"log", {tVEXVariant(vex_int64(0))}), -Inf);
    // A void argument counts as 0, and exp(0) is 1.
    EXPECT_EQ(Real(u"exp", {tVEXVariant()}), 1.0);
    EXPECT_EQ(Real(u"sin", {tVEXVariant(vex_int64(0))}), 0.0);
    EXPECT_EQ(Real(u"cos", {tVEXVariant(vex_int64(0))}), 1.0);
    EXPECT_EQ(Real(u"tan", {tVEXVariant(vex_int64(0))}), 0.0);
    EXPECT_EQ(Real(u"acos", {tVEXVariant(vex_int64(1))}), 0.0);
    EXPECT_EQ(Real(u"asin", {tVEXVariant(vex_int64(0))}), 0.0);
    EXPECT_EQ(Real(u"atan", {tVEXVariant(Inf)}), pi / 2);
    EXPECT_EQ(Real(u"max", {tVEXVariant(u"3"), tVEXVariant(vex_int64(2))}), 3.0);
    EXPECT_EQ(Real(u"max", {}), -Inf);
    EXPECT_EQ(Real(u"min", {}), Inf);
    EXPECT_EQ(Bits(Real(u"min", {tVEXVariant(0.0), tVEXVariant(-0.0)})), Bits(-0.0));
    const vex_real r = Real(u"random", {tVEXVariant(u"ignored")});
    // Random values differ from run to run, so only the range is checked, with both ends allowed.
    EXPECT_TRUE(r >= 0.0 && r <= 1.0);
    EXPECT_THROW(Call(Math.Get(), u"abs", {tVEXVariant(tVEXVariant(vex_int64(1)).AsOctet())}), eVEXError);
}

// The parameter count has to be checked before the function looks whether a result is wanted; a
// shortcut for calls without a result placed first would answer OK here. Functions that accept an
// empty list, such as max, are left out.
TEST_F(MathClass, TooFewParametersFailEvenWithoutAResult)
{
    const vex_char *one[] = {u"abs", u"acos", u"asin", u"atan", u"ceil", u"exp", u"floor", u"log",
                             u"round", u"sin", u"cos", u"sqrt", u"tan"};
    for (const vex_char *name : one) {
        EXPECT_EQ(CallOn(Math.Get(), name, {}, false).Status, VEX_STATUS_BAD_PARAM_COUNT);
        EXPECT_EQ(CallOn(Math.Get(), name, {}).Status, VEX_STATUS_BAD_PARAM_COUNT);
    }
    for (const vex_char *name : {u"atan2", u"pow"}) {
        EXPECT_EQ(CallOn(Math.Get(), name, {tVEXVariant(1.0)}, false).Status, VEX_STATUS_BAD_PARAM_COUNT);
        EXPECT_EQ(CallOn(Math.Get(), name, {tVEXVariant(1.0)}).Status, VEX_STATUS_BAD_PARAM_COUNT);
    }
    EXPECT_EQ(TestErrorOf([&] { Call(Math.Get(), u"abs", {}); }), std::u16string(VEXBadParamCount.GetMessage()));

    // Without a result the parameters are not even converted.
    iVEXDispatch2 *object = VEXCreateCustomObject();
    tVEXVariant objectValue(object);
    object->Release();
    for (const vex_char *name : {u"abs", u"max", u"min", u"random"})
        EXPECT_EQ(CallOn(Math.Get(), name, {objectValue}, false).Status, VEX_STATUS_OK);
    EXPECT_EQ(CallOn(Math.Get(), u"pow", {objectValue, objectValue}, false).Status, VEX_STATUS_OK);
    // The same object with a result asked for: now it is converted, and the conversion raises.
    EXPECT_THROW(CallOn(Math.Get(), u"abs", {objectValue}), eVEXError);
}

TEST_F(MathClass, InstancesHaveNoNativeDataAndNoStaticMembers)
{
    // The constructor accepts arguments of whatever number and type and makes nothing of them.
    tTestInstance instance(Math.Get(), {tVEXVariant(vex_int64(1)), tVEXVariant(u"any")});
    tVEXVariant value;
    // The flag makes a missing name answer with a status. Functions and constants live on the
    // class object alone, so a script has to reach them through it.
    EXPECT_EQ(instance->GetMember(VEX_FLAG_MUST_EXIST, u"sin", nullptr, &value, instance.Get()),
              VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(instance->GetMember(VEX_FLAG_MUST_EXIST, u"PI", nullptr, &value, instance.Get()),
              VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(CallOn(instance.Get(), u"finalize", {tVEXVariant(u"any")}).Status, VEX_STATUS_OK);
    // Null here means that no native data is attached under this class ID, so code handling an
    // instance must not count on any.
    EXPECT_EQ(VEXGetNativeInstance(instance.Get(), tVEXNC_Math::ClassID), nullptr);
    // This asks the class object itself, not the instance, and the answer is the status for true
    // rather than plain OK.
    EXPECT_EQ(Math->IsInstanceOf(0, nullptr, nullptr, u"Math", Math.Get()), VEX_STATUS_TRUE);
}
