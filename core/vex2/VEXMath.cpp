#include "VEXMath.h"

#include "VEXCharset.h"
#include "VEXVariant.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr vex_uint64 QUIET_NAN_BITS = 0x7FF8000000000000ull;
constexpr vex_uint64 NEGATIVE_ZERO_BITS = 0x8000000000000000ull;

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
    vex_real running = IsMax ? -std::numeric_limits<vex_real>::infinity() : std::numeric_limits<vex_real>::infinity();
    for (vex_int i = 0; i < numparams; i++) {
        const vex_real v = params[i]->AsReal();
        if (std::isnan(v))
            return std::bit_cast<vex_real>(QUIET_NAN_BITS);
        if (IsMax) {
            if (Bits(v) == 0 ? SignBit(running) : running < v)
                running = v;
        } else {
            if (Bits(v) == NEGATIVE_ZERO_BITS ? !SignBit(running) : v < running)
                running = v;
        }
    }
    return running;
}

} // namespace

vex_real VEXMathRound(vex_real x)
{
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
