// What every layer type is expected to be, written out by hand, one row per type: the layer type tests
// hold the engine's table of the types and what layers, compositing and transitions do against it.
#pragma once

#include "visual/NYXBaseBitmap.h"
#include "visual/NYXLayerTypes.h"

namespace layertypecases {

struct tLayerTypeCase {
    const char *Constant;  // the start-up constant that names the type
    const char *DumpName;  // as layer dumps print it
    tNYXDrawFace Face;     // the face it draws on (and the kind of surface it is below others)
    bool Image;            // holds an image (without one it shows as a binder and blends nothing)
    vex_uint32 Neutral;
    bool BlendsAsItself;  // a parent blends it as its own type (else as ltOpaque)
    tNYXBBBltMethod OnAlpha, OnAddAlpha, OnOther;
    bool HoldAlpha;  // an alpha-carrying surface keeps its alpha
    bool Covers;     // at full opacity, what its children cover hides what lies behind
};

// clang-format off
inline const tLayerTypeCase LayerTypeCases[] = {
    {"ltBinder", "ltBinder", dfOpaque, false, 0xFFFFFF, false, bmCopy, bmCopy, bmCopy, false, false},
    {"ltOpaque", "ltOpaque", dfOpaque, true, 0xFFFFFF, false, bmCopyOnAlpha, bmCopyOnAddAlpha, bmCopy, false, true},
    {"ltAlpha", "ltAlpha", dfAlpha, true, 0xFFFFFF, true, bmAlphaOnAlpha, bmAlphaOnAddAlpha, bmAlpha, false, true},
    {"ltAdditive", "ltAdditive", dfOpaque, true, 0x000000, true, bmAdd, bmAdd, bmAdd, true, false},
    {"ltSubtractive", "ltSubtractive", dfOpaque, true, 0xFFFFFF, true, bmSub, bmSub, bmSub, true, false},
    {"ltMultiplicative", "ltMultiplicative", dfOpaque, true, 0xFFFFFF, true, bmMul, bmMul, bmMul, true, false},
    {"ltEffect", "ltEffect", dfOpaque, false, 0xFFFFFF, false, bmCopy, bmCopy, bmCopy, false, false},
    {"ltFilter", "ltFilter", dfOpaque, false, 0xFFFFFF, false, bmCopy, bmCopy, bmCopy, false, false},
    {"ltDodge", "ltDodge", dfOpaque, true, 0x000000, true, bmDodge, bmDodge, bmDodge, true, false},
    {"ltDarken", "ltDarken", dfOpaque, true, 0xFFFFFF, true, bmDarken, bmDarken, bmDarken, true, false},
    {"ltLighten", "ltLighten", dfOpaque, true, 0x000000, true, bmLighten, bmLighten, bmLighten, true, false},
    {"ltScreen", "ltScreen", dfOpaque, true, 0x000000, true, bmScreen, bmScreen, bmScreen, true, false},
    {"ltAddAlpha", "ltAddAlpha", dfAddAlpha, true, 0x000000, true, bmAddAlphaOnAlpha, bmAddAlphaOnAddAlpha,
     bmAddAlpha, false, true},
    {"ltPsNormal", "PsNormal", dfAlpha, true, 0x000000, true, bmPsNormal, bmPsNormal, bmPsNormal, true, true},
    {"ltPsAdditive", "PsAdditive", dfAlpha, true, 0x000000, true, bmPsAdditive, bmPsAdditive, bmPsAdditive, true,
     false},
    {"ltPsSubtractive", "PsSubtractive", dfAlpha, true, 0xFFFFFF, true, bmPsSubtractive, bmPsSubtractive,
     bmPsSubtractive, true, false},
    {"ltPsMultiplicative", "PsMultiplicative", dfAlpha, true, 0xFFFFFF, true, bmPsMultiplicative,
     bmPsMultiplicative, bmPsMultiplicative, true, false},
    {"ltPsScreen", "PsScreen", dfAlpha, true, 0x000000, true, bmPsScreen, bmPsScreen, bmPsScreen, true, false},
    {"ltPsOverlay", "PsOverlay", dfAlpha, true, 0x808080, true, bmPsOverlay, bmPsOverlay, bmPsOverlay, true, false},
    {"ltPsHardLight", "PsHardLight", dfAlpha, true, 0x808080, true, bmPsHardLight, bmPsHardLight, bmPsHardLight,
     true, false},
    {"ltPsSoftLight", "PsSoftLight", dfAlpha, true, 0x808080, true, bmPsSoftLight, bmPsSoftLight, bmPsSoftLight,
     true, false},
    {"ltPsColorDodge", "PsColorDodge", dfAlpha, true, 0x000000, true, bmPsColorDodge, bmPsColorDodge,
     bmPsColorDodge, true, false},
    {"ltPsColorDodge5", "PsColorDodge5", dfAlpha, true, 0x000000, true, bmPsColorDodge5, bmPsColorDodge5,
     bmPsColorDodge5, true, false},
    {"ltPsColorBurn", "PsColorBurn", dfAlpha, true, 0xFFFFFF, true, bmPsColorBurn, bmPsColorBurn, bmPsColorBurn,
     true, false},
    {"ltPsLighten", "PsLighten", dfAlpha, true, 0x000000, true, bmPsLighten, bmPsLighten, bmPsLighten, true, false},
    {"ltPsDarken", "PsDarken", dfAlpha, true, 0xFFFFFF, true, bmPsDarken, bmPsDarken, bmPsDarken, true, false},
    {"ltPsDifference", "PsDifference", dfAlpha, true, 0x000000, true, bmPsDifference, bmPsDifference,
     bmPsDifference, true, false},
    {"ltPsDifference5", "PsDifference5", dfAlpha, true, 0x000000, true, bmPsDifference5, bmPsDifference5,
     bmPsDifference5, true, false},
    {"ltPsExclusion", "PsExclusion", dfAlpha, true, 0x000000, true, bmPsExclusion, bmPsExclusion, bmPsExclusion,
     true, false},
};
// clang-format on

} // namespace layertypecases
