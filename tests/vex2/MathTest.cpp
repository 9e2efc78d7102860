#include "VEXCustomObject.h"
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

vex_uint64 Bits(vex_real x)
{
    return std::bit_cast<vex_uint64>(x);
}

// Parameters as the VM passes them: an array of pointers to values.
struct Params
{
    std::vector<tVEXVariant> Values;
    std::vector<tVEXVariant *> Pointers;
    Params(std::initializer_list<tVEXVariant> values) : Values(values)
    {
        for (tVEXVariant &v : Values)
            Pointers.push_back(&v);
    }
    vex_int Count() const { return static_cast<vex_int>(Values.size()); }
    tVEXVariant **Data() { return Pointers.data(); }
};

} // namespace

TEST(MathRules, RoundTakesHalvesUp)
{
    struct Case
    {
        vex_real x, expected;
    } cases[] = {
        {2.5, 3.0}, {-2.5, -2.0}, {-0.4, 0.0}, {0.4, 0.0}, {-0.5, 0.0}, {-0.6, -1.0}, {1e300, 1e300},
        {-Inf, -Inf}, {Inf, Inf}, {4503599627370497.0, 4503599627370498.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Bits(VEXMathRound(c.x)), Bits(c.expected)) << c.x;
    EXPECT_TRUE(std::isnan(VEXMathRound(NaN)));
}

TEST(MathRules, MaxAndMinOrderZerosAndStopAtNaN)
{
    {
        Params none{};
        EXPECT_EQ(VEXMathMax(0, none.Data()), -Inf);
        EXPECT_EQ(VEXMathMin(0, none.Data()), Inf);
    }
    struct Case
    {
        Params params;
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
        EXPECT_EQ(Bits(VEXMathMax(c.params.Count(), c.params.Data())), Bits(c.max));
        EXPECT_EQ(Bits(VEXMathMin(c.params.Count(), c.params.Data())), Bits(c.min));
    }

    // A NaN ends the work: an object after it is never converted, one before it is.
    iVEXDispatch2 *object = VEXCreateCustomObject();
    Params nanFirst{tVEXVariant(vex_int64(1)), tVEXVariant(NaN), tVEXVariant(object)};
    Params negativeNan{tVEXVariant(-NaN)};
    Params objectFirst{tVEXVariant(object), tVEXVariant(NaN)};
    object->Release();
    for (auto extreme : {VEXMathMax, VEXMathMin}) {
        EXPECT_EQ(Bits(extreme(nanFirst.Count(), nanFirst.Data())), 0x7FF8000000000000ull);
        EXPECT_EQ(Bits(extreme(negativeNan.Count(), negativeNan.Data())), 0x7FF8000000000000ull);
        EXPECT_THROW(extreme(objectFirst.Count(), objectFirst.Data()), eVEXError);
    }
}
