// The script that declares the platform's global constants (enumerations and flag sets the native
// classes take as integers, colours, key codes, imageTagLayerType): run once per engine start.
#pragma once

#include "VEXTypes.h"

const vex_char *NYXGetStartupConstantsScript();
