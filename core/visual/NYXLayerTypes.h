// The layer enumerations, with the values that scripts see as constants.
#pragma once

#include "VEXTypes.h"

// Each list is the one table of its enumeration: the C++ enum and the script constants are made from it.
#define NYX_ENUM_ROW(name, value) name = value,

// Two names may share a value: ltCoverRect is the same type as ltOpaque, and ltTransparent the
// same as ltAlpha, so neither alias has a row of its own in the facts table. The values must run
// from 0 without a gap, because NYXFindLayerType uses the value as the row index; a new type takes
// 29 and the next row.
#define NYX_LAYER_TYPE_ROWS(X) \
    X(ltBinder, 0) \
    X(ltOpaque, 1) \
    X(ltCoverRect, 1) \
    X(ltAlpha, 2) \
    X(ltTransparent, 2) \
    X(ltAdditive, 3) \
    X(ltSubtractive, 4) \
    X(ltMultiplicative, 5) \
    X(ltEffect, 6) \
    X(ltFilter, 7) \
    X(ltDodge, 8) \
    X(ltDarken, 9) \
    X(ltLighten, 10) \
    X(ltScreen, 11) \
    X(ltAddAlpha, 12) \
    X(ltPsNormal, 13) \
    X(ltPsAdditive, 14) \
    X(ltPsSubtractive, 15) \
    X(ltPsMultiplicative, 16) \
    X(ltPsScreen, 17) \
    X(ltPsOverlay, 18) \
    X(ltPsHardLight, 19) \
    X(ltPsSoftLight, 20) \
    X(ltPsColorDodge, 21) \
    X(ltPsColorDodge5, 22) \
    X(ltPsColorBurn, 23) \
    X(ltPsLighten, 24) \
    X(ltPsDarken, 25) \
    X(ltPsDifference, 26) \
    X(ltPsDifference5, 27) \
    X(ltPsExclusion, 28)

enum tNYXLayerType : vex_int { NYX_LAYER_TYPE_ROWS(NYX_ENUM_ROW) };

// A mode with the name of a layer type has that type's value too, for example omScreen and
// ltScreen at 11. The values 0, 6 and 7 are left out because binder, effect and filter hold no
// image to blend. omAuto lies outside the range of the types.
#define NYX_BLEND_MODE_ROWS(X) \
    X(omOpaque, 1) \
    X(omAlpha, 2) \
    X(omAdditive, 3) \
    X(omSubtractive, 4) \
    X(omMultiplicative, 5) \
    X(omDodge, 8) \
    X(omDarken, 9) \
    X(omLighten, 10) \
    X(omScreen, 11) \
    X(omAddAlpha, 12) \
    X(omPsNormal, 13) \
    X(omPsAdditive, 14) \
    X(omPsSubtractive, 15) \
    X(omPsMultiplicative, 16) \
    X(omPsScreen, 17) \
    X(omPsOverlay, 18) \
    X(omPsHardLight, 19) \
    X(omPsSoftLight, 20) \
    X(omPsColorDodge, 21) \
    X(omPsColorDodge5, 22) \
    X(omPsColorBurn, 23) \
    X(omPsLighten, 24) \
    X(omPsDarken, 25) \
    X(omPsDifference, 26) \
    X(omPsDifference5, 27) \
    X(omPsExclusion, 28) \
    X(omAuto, 128)

enum tNYXBlendOperationMode : vex_int { NYX_BLEND_MODE_ROWS(NYX_ENUM_ROW) };

// dfBoth equals dfAlpha and dfMain equals dfOpaque, so code cannot tell the two names of a pair
// apart, and a switch cannot have a case for both.
#define NYX_DRAW_FACE_ROWS(X) \
    X(dfBoth, 0) \
    X(dfAlpha, 0) \
    X(dfMain, 1) \
    X(dfOpaque, 1) \
    X(dfMask, 2) \
    X(dfProvince, 3) \
    X(dfAddAlpha, 4) \
    X(dfAuto, 128)

enum tNYXDrawFace : vex_int { NYX_DRAW_FACE_ROWS(NYX_ENUM_ROW) };

#define NYX_HIT_TYPE_ROWS(X) \
    X(htMask, 0) \
    X(htProvince, 1)

enum tNYXHitType : vex_int { NYX_HIT_TYPE_ROWS(NYX_ENUM_ROW) };

#define NYX_UPDATE_TYPE_ROWS(X) \
    X(utNormal, 0) \
    X(utEntire, 1)

enum tNYXUpdateType : vex_int { NYX_UPDATE_TYPE_ROWS(NYX_ENUM_ROW) };
