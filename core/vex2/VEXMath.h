// The Math class: the script language's mathematical functions and constants. It has no per-object
// state: every function and constant is a static member of the class object (Math.sin, Math.PI), and
// the class object also carries the RandomGenerator class (Math.RandomGenerator).
#pragma once

#include "VEXNative.h"
#include "VEXTypes.h"

// Math.round: floor(x + 0.5), so halves go up (2.5 gives 3, -2.5 gives -2) and -0.4 gives +0.
vex_real VEXMathRound(vex_real x);

// Math.max and Math.min over the parameters, each converted to a real in order. A NaN ends the work
// at once (the rest is not converted) and gives the quiet NaN 0x7FF8000000000000. Without parameters
// max gives minus infinity and min plus infinity. Of two zeros, max takes +0 and min -0, in either
// order.
vex_real VEXMathMax(vex_int numparams, tVEXVariant **params);
vex_real VEXMathMin(vex_int numparams, tVEXVariant **params);

// The class object of Math. Making one seeds Math.random's generator with the calendar time. Objects
// made with new from it carry no native data.
class tVEXNC_Math : public tVEXNativeClass
{
public:
    tVEXNC_Math();

    static vex_int32 ClassID;
};

// A new Math class object with one reference for the caller, who puts it into the global object
// under "Math" (and RandomGenerator's class object into it).
tVEXNativeClass *VEXCreateMathClass();
