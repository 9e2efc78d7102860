// The kinds of code units. The numbers are stored in byte code, so they never change.
#pragma once

#include "VEXTypes.h"

enum tVEXContextType : vex_uint8
{
    VEX_CONTEXT_TOP_LEVEL = 0,
    VEX_CONTEXT_FUNCTION = 1,
    VEX_CONTEXT_EXPR_FUNCTION = 2,
    VEX_CONTEXT_PROPERTY = 3,
    VEX_CONTEXT_PROPERTY_SETTER = 4,
    VEX_CONTEXT_PROPERTY_GETTER = 5,
    VEX_CONTEXT_CLASS = 6,
    VEX_CONTEXT_SUPER_CLASS_GETTER = 7,
};
