// The layer enumerations, with the values that scripts see as constants.
#pragma once

#include "VEXTypes.h"

enum tNYXLayerType : vex_int {
    ltBinder = 0,
    ltOpaque = 1,
    ltCoverRect = 1,
    ltAlpha = 2,
    ltTransparent = 2,
    ltAdditive = 3,
    ltSubtractive = 4,
    ltMultiplicative = 5,
    ltEffect = 6,
    ltFilter = 7,
    ltDodge = 8,
    ltDarken = 9,
    ltLighten = 10,
    ltScreen = 11,
    ltAddAlpha = 12,
    ltPsNormal = 13,
    ltPsAdditive = 14,
    ltPsSubtractive = 15,
    ltPsMultiplicative = 16,
    ltPsScreen = 17,
    ltPsOverlay = 18,
    ltPsHardLight = 19,
    ltPsSoftLight = 20,
    ltPsColorDodge = 21,
    ltPsColorDodge5 = 22,
    ltPsColorBurn = 23,
    ltPsLighten = 24,
    ltPsDarken = 25,
    ltPsDifference = 26,
    ltPsDifference5 = 27,
    ltPsExclusion = 28,
};

enum tNYXBlendOperationMode : vex_int {
    omOpaque = 1,
    omAlpha = 2,
    omAdditive = 3,
    omSubtractive = 4,
    omMultiplicative = 5,
    omDodge = 8,
    omDarken = 9,
    omLighten = 10,
    omScreen = 11,
    omAddAlpha = 12,
    omPsNormal = 13,
    omPsAdditive = 14,
    omPsSubtractive = 15,
    omPsMultiplicative = 16,
    omPsScreen = 17,
    omPsOverlay = 18,
    omPsHardLight = 19,
    omPsSoftLight = 20,
    omPsColorDodge = 21,
    omPsColorDodge5 = 22,
    omPsColorBurn = 23,
    omPsLighten = 24,
    omPsDarken = 25,
    omPsDifference = 26,
    omPsDifference5 = 27,
    omPsExclusion = 28,
    omAuto = 128,
};

enum tNYXDrawFace : vex_int {
    dfBoth = 0,
    dfAlpha = 0,
    dfMain = 1,
    dfOpaque = 1,
    dfMask = 2,
    dfProvince = 3,
    dfAddAlpha = 4,
    dfAuto = 128,
};

enum tNYXHitType : vex_int { htMask = 0, htProvince = 1 };

enum tNYXUpdateType : vex_int { utNormal = 0, utEntire = 1 };
