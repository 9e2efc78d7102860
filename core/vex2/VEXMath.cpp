/*
 * Script calls reach the C++ maths library through a table that pairs each function name with a
 * callback. A few templates generate most of these callbacks: they check the parameter count,
 * convert the script values to reals and store the answer. Constants are properties whose getters
 * carry the bits of the double, and they share one setter that refuses writes. The class
 * constructor registers all of it and seeds the random generator, whose state is kept outside this
 * class.
 */
#include "VEXMath.h"

#include "VEXCharset.h"
#include "VEXRandom.h"
#include "VEXVariant.h"

#include <bit>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

constexpr vex_uint64 QUIET_NAN_BITS = 0x7FF8000000000000ull;
// The sign bit alone: it is both the pattern of -0 and the mask that SignBit tests.
constexpr vex_uint64 NEGATIVE_ZERO_BITS = 0x8000000000000000ull;

// Tells +0 from -0, which compare as equal.
vex_uint64 Bits(vex_real x)
{
    return std::bit_cast<vex_uint64>(x);
}

bool SignBit(vex_real x)
{
    return (Bits(x) & NEGATIVE_ZERO_BITS) != 0;
}

// The running value of max (or min): the comparisons alone would keep whichever zero came first.
template <bool IsMax>
vex_real Extreme(vex_int numparams, tVEXVariant **params)
{
    // The start value loses to or equals every number, so it is the answer only when there are no
    // parameters or they all equal it.
    vex_real running = IsMax ? -std::numeric_limits<vex_real>::infinity() : std::numeric_limits<vex_real>::infinity();
    for (vex_int i = 0; i < numparams; i++) {
        const vex_real v = params[i]->AsReal();
        // Must come before the comparisons: each of them is false for a NaN, which would then be
        // passed over.
        if (std::isnan(v))
            return std::bit_cast<vex_real>(QUIET_NAN_BITS);
        if (IsMax) {
            // Zero bits mean that v is exactly +0, which replaces a running value with its sign
            // bit set. For (-0, +0) the second is taken; for (+0, -0) the plain comparison is
            // false and +0 stays.
            if (Bits(v) == 0 ? SignBit(running) : running < v)
                running = v;
        } else {
            // The mirror case: -0 replaces a running value whose sign bit is clear, so (+0, -0)
            // gives -0, while a running -3 is kept.
            if (Bits(v) == NEGATIVE_ZERO_BITS ? !SignBit(running) : v < running)
                running = v;
        }
    }
    return running;
}

} // namespace

vex_real VEXMathRound(vex_real x)
{
    // Unary has already made this call for scripts, but C++ code can call this function directly.
    VEXMaskFPUExceptions();
    return std::floor(x + 0.5);
}

vex_real VEXMathMax(vex_int numparams, tVEXVariant **params)
{
    VEXMaskFPUExceptions();
    return Extreme<true>(numparams, params);
}

vex_real VEXMathMin(vex_int numparams, tVEXVariant **params)
{
    VEXMaskFPUExceptions();
    return Extreme<false>(numparams, params);
}

// ---------------------------------------------------------------------------------------------------
// The class

vex_int32 tVEXNC_Math::ClassID = -1;

namespace {

// Functions of one or two reals: too few parameters fail even when no result is wanted; without a
// result nothing is converted.
template <vex_real (*F)(vex_real)>
vex_int32 Unary(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    if (result) {
        VEXMaskFPUExceptions();
        *result = F(params[0]->AsReal());
    }
    return VEX_STATUS_OK;
}

template <vex_real (*F)(vex_real, vex_real)>
vex_int32 Binary(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 2)
        return VEX_STATUS_BAD_PARAM_COUNT;
    if (result) {
        VEXMaskFPUExceptions();
        // Converted in its own statement because C++ leaves the order of argument evaluation open;
        // this way the first parameter is always converted first.
        const vex_real x = params[0]->AsReal();
        *result = F(x, params[1]->AsReal());
    }
    return VEX_STATUS_OK;
}

// The library functions are overloaded, so these wrappers give the templates one function of the
// exact signature each.
vex_real Abs(vex_real x) { return std::fabs(x); }
vex_real Acos(vex_real x) { return std::acos(x); }
vex_real Asin(vex_real x) { return std::asin(x); }
vex_real Atan(vex_real x) { return std::atan(x); }
vex_real Atan2(vex_real y, vex_real x) { return std::atan2(y, x); }
vex_real Ceil(vex_real x) { return std::ceil(x); }
vex_real Exp(vex_real x) { return std::exp(x); }
vex_real Floor(vex_real x) { return std::floor(x); }
vex_real Log(vex_real x) { return std::log(x); }
vex_real Pow(vex_real x, vex_real y) { return std::pow(x, y); }
vex_real Sin(vex_real x) { return std::sin(x); }
vex_real Cos(vex_real x) { return std::cos(x); }
vex_real Sqrt(vex_real x) { return std::sqrt(x); }
vex_real Tan(vex_real x) { return std::tan(x); }

// Has no minimum count, since an empty list has a defined answer. F makes the FPU call itself.
template <vex_real (*F)(vex_int, tVEXVariant **)>
vex_int32 Extremum(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (result)
        *result = F(numparams, params);
    return VEX_STATUS_OK;
}

vex_int32 Random(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    if (result)
        *result = VEXDrawMathRandom();
    return VEX_STATUS_OK;
}

// The bits are a template argument, so each constant gets its own getter without needing any
// stored data.
template <vex_uint64 Bits>
vex_int32 GetConstant(tVEXVariant *result, iVEXDispatch2 *)
{
    *result = std::bit_cast<vex_real>(Bits);
    return VEX_STATUS_OK;
}

vex_int32 SetConstant(const tVEXVariant *, iVEXDispatch2 *)
{
    return VEX_STATUS_ACCESS_DENIED;
}

constexpr tVEXNativeMethodEntry Functions[] = {
    {u"abs", Unary<Abs>},     {u"acos", Unary<Acos>},   {u"asin", Unary<Asin>},
    {u"atan", Unary<Atan>},   {u"atan2", Binary<Atan2>}, {u"ceil", Unary<Ceil>},
    {u"exp", Unary<Exp>},     {u"floor", Unary<Floor>}, {u"log", Unary<Log>},
    {u"pow", Binary<Pow>},    {u"max", Extremum<VEXMathMax>}, {u"min", Extremum<VEXMathMin>},
    {u"random", Random},      {u"round", Unary<VEXMathRound>}, {u"sin", Unary<Sin>},
    {u"cos", Unary<Cos>},     {u"sqrt", Unary<Sqrt>},   {u"tan", Unary<Tan>},
};

struct tMathConstant
{
    const vex_char *Name;
    tVEXNativeClassPropertyGetCallback Get;
};

// The doubles nearest to the constants, by their bits.
constexpr tMathConstant Constants[] = {
    {u"E", GetConstant<0x4005BF0A8B145769ull>},
    {u"LOG2E", GetConstant<0x3FF71547652B82FEull>},
    {u"LOG10E", GetConstant<0x3FDBCB7B1526E50Eull>},
    {u"LN10", GetConstant<0x40026BB1BBB55516ull>},
    {u"LN2", GetConstant<0x3FE62E42FEFA39EFull>},
    {u"PI", GetConstant<0x400921FB54442D18ull>},
    {u"SQRT1_2", GetConstant<0x3FE6A09E667F3BCDull>},
    {u"SQRT2", GetConstant<0x3FF6A09E667F3BCDull>},
};

} // namespace

tVEXNC_Math::tVEXNC_Math() : tVEXNativeClass(ttstr(u"Math"))
{
    // The ID is shared by all Math class objects: the first one registers the name, later ones
    // reuse it.
    if (ClassID < 0)
        ClassID = VEXRegisterNativeClass(u"Math");
    SetClassID(ClassID);
    VEXSeedMathRandom(static_cast<vex_uint32>(std::time(nullptr)));

    // These two do nothing and are registered without the static flag, unlike the functions and
    // constants below.
    VEXNativeClassRegisterNCM(this, u"finalize", VEXCreateNativeClassMethod(VEXNativeNoOperation), u"Math",
                              VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterNCM(this, u"Math", VEXCreateNativeClassConstructor(VEXNativeNoOperation), u"Math",
                              VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterMethods(this, Functions, u"Math", VEX_FLAG_STATIC);
    for (const tMathConstant &c : Constants)
        VEXNativeClassRegisterNCM(this, c.Name, VEXCreateNativeClassProperty(c.Get, SetConstant), u"Math",
                                  VEX_NIT_PROPERTY, VEX_FLAG_STATIC);
}

tVEXNativeClass *VEXCreateMathClass()
{
    return new tVEXNC_Math();
}
