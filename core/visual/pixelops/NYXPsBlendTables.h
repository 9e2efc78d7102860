// The lookup tables of the paint-program blend modes, [row][column] at row * 256 + column; built once
// at start-up by NYXBuildPsBlendTables and read-only afterwards.
#pragma once

#include "VEXTypes.h"

extern vex_uint8 NYXPsSoftLightTable[256 * 256];  // [source][destination]
extern vex_uint8 NYXPsColorDodgeTable[256 * 256]; // [source][destination]
extern vex_uint8 NYXPsColorBurnTable[256 * 256];  // [source][destination]
extern vex_uint8 NYXPsOverlayTable[256 * 256];    // [first operand][deciding operand]
void NYXBuildPsBlendTables();
