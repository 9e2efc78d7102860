// Readable descriptions of values for messages and dumps, and a few small engine utilities that
// plug-ins use as well.
#pragma once

#include "VEXTypes.h"

// A block of `size` bytes whose address is a multiple of 2^bits, from the general heap; null when the
// heap cannot provide it or the alignment is not representable. Free it with VEXAlignedDealloc only.
void *VEXAlignedAlloc(vex_uint size, vex_uint bits);
// Frees a block from VEXAlignedAlloc; null does nothing.
void VEXAlignedDealloc(void *p);

// Class of a real from its bits: 1 NaN (any NaN), 2 infinity, 0 anything else (normal, subnormal,
// zero), plus VEX_FP_NEGATIVE when the sign bit is set.
constexpr vex_uint32 VEX_FP_OTHER = 0;
constexpr vex_uint32 VEX_FP_NAN = 1;
constexpr vex_uint32 VEX_FP_INFINITY = 2;
constexpr vex_uint32 VEX_FP_NEGATIVE = 8;
vex_uint32 VEXGetFPClass(vex_real x);
