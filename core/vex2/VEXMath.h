// The Math class: the script language's mathematical functions and constants. It has no per-object
// state: every function and constant is a static member of the class object (Math.sin, Math.PI), and
// the class object also carries the RandomGenerator class (Math.RandomGenerator).
#pragma once

#include "VEXTypes.h"

class tVEXVariant;

// Math.round: floor(x + 0.5), so halves go up (2.5 gives 3, -2.5 gives -2) and -0.4 gives +0.
vex_real VEXMathRound(vex_real x);

// Math.max and Math.min over the parameters, each converted to a real in order. A NaN ends the work
// at once (the rest is not converted) and gives the quiet NaN 0x7FF8000000000000. Without parameters
// max gives minus infinity and min plus infinity. Of two zeros, max takes +0 and min -0, in either
// order.
vex_real VEXMathMax(vex_int numparams, tVEXVariant **params);
vex_real VEXMathMin(vex_int numparams, tVEXVariant **params);
