// What each layer type is: the one table of the layer types' facts, a row per type in the order of their
// values, read by every part of the layers (types, faces, compositing, covers, transitions, dumps). A type
// added to the enumeration without its row here does not compile.
#pragma once

#include "NYXBaseBitmap.h"
#include "NYXLayerTypes.h"

#include <cstddef>
#include <iterator>

// How a layer's image is blended onto the surface below it: the bitmap method onto an alpha-like surface,
// onto additive alpha and onto any other; and whether a surface that carries alpha keeps it.
struct tNYXLayerBlend {
    tNYXBBBltMethod OnAlpha, OnAddAlpha, OnOther;
    bool HoldAlpha;
};

struct tNYXLayerTypeFacts {
    tNYXLayerType Type;
    // The name layer dumps print.
    const char *Name;
    // The face a layer of the type draws on unless another is asked for: dfAlpha for the alpha-like types
    // (simple alpha and the Ps blends, whose alpha plane is transparency), dfAddAlpha for additive alpha,
    // dfOpaque for the rest. Transitions pick their routines by it as well.
    tNYXDrawFace Face;
    // Whether a layer of the type holds an image. One without (binder, effect, filter) is shown as a
    // binder and blends nothing.
    bool HasImage;
    // The colour that leaves what lies below unchanged under the type's blend.
    vex_uint32 NeutralColor;
    // The type a parent sees when it blends the layer: the type itself, or ltOpaque.
    tNYXLayerType BlendType;
    // The blend of the layer's image (empty and never read for a type without an image).
    tNYXLayerBlend Blend;
    // Whether, at full opacity, it shows its children's pixels as they are, so that what they cover stays
    // hidden behind it too (the covers of its children count for the layers behind it).
    bool Covers;
};

// A blend by surface that does not keep the surface's alpha.
constexpr tNYXLayerBlend NYXBlendBySurface(tNYXBBBltMethod onalpha, tNYXBBBltMethod onaddalpha,
                                           tNYXBBBltMethod onother)
{
    return {onalpha, onaddalpha, onother, false};
}
// One method onto every surface, keeping the alpha of a surface that carries it.
constexpr tNYXLayerBlend NYXBlendKeepingAlpha(tNYXBBBltMethod method) { return {method, method, method, true}; }
constexpr tNYXLayerBlend NYXNoBlend = {};

// clang-format off
inline constexpr tNYXLayerTypeFacts NYXLayerTypeTable[] = {
    // type, name, face, image, neutral colour, blend type, blend, covers
    {ltBinder, "ltBinder", dfOpaque, false, 0xFFFFFF, ltOpaque, NYXNoBlend, false},
    {ltOpaque, "ltOpaque", dfOpaque, true, 0xFFFFFF, ltOpaque,
     NYXBlendBySurface(bmCopyOnAlpha, bmCopyOnAddAlpha, bmCopy), true},
    {ltAlpha, "ltAlpha", dfAlpha, true, 0xFFFFFF, ltAlpha,
     NYXBlendBySurface(bmAlphaOnAlpha, bmAlphaOnAddAlpha, bmAlpha), true},
    {ltAdditive, "ltAdditive", dfOpaque, true, 0x000000, ltAdditive, NYXBlendKeepingAlpha(bmAdd), false},
    {ltSubtractive, "ltSubtractive", dfOpaque, true, 0xFFFFFF, ltSubtractive, NYXBlendKeepingAlpha(bmSub), false},
    {ltMultiplicative, "ltMultiplicative", dfOpaque, true, 0xFFFFFF, ltMultiplicative, NYXBlendKeepingAlpha(bmMul),
     false},
    {ltEffect, "ltEffect", dfOpaque, false, 0xFFFFFF, ltOpaque, NYXNoBlend, false},
    {ltFilter, "ltFilter", dfOpaque, false, 0xFFFFFF, ltOpaque, NYXNoBlend, false},
    {ltDodge, "ltDodge", dfOpaque, true, 0x000000, ltDodge, NYXBlendKeepingAlpha(bmDodge), false},
    {ltDarken, "ltDarken", dfOpaque, true, 0xFFFFFF, ltDarken, NYXBlendKeepingAlpha(bmDarken), false},
    {ltLighten, "ltLighten", dfOpaque, true, 0x000000, ltLighten, NYXBlendKeepingAlpha(bmLighten), false},
    {ltScreen, "ltScreen", dfOpaque, true, 0x000000, ltScreen, NYXBlendKeepingAlpha(bmScreen), false},
    {ltAddAlpha, "ltAddAlpha", dfAddAlpha, true, 0x000000, ltAddAlpha,
     NYXBlendBySurface(bmAddAlphaOnAlpha, bmAddAlphaOnAddAlpha, bmAddAlpha), true},
    {ltPsNormal, "PsNormal", dfAlpha, true, 0x000000, ltPsNormal, NYXBlendKeepingAlpha(bmPsNormal), true},
    {ltPsAdditive, "PsAdditive", dfAlpha, true, 0x000000, ltPsAdditive, NYXBlendKeepingAlpha(bmPsAdditive), false},
    {ltPsSubtractive, "PsSubtractive", dfAlpha, true, 0xFFFFFF, ltPsSubtractive,
     NYXBlendKeepingAlpha(bmPsSubtractive), false},
    {ltPsMultiplicative, "PsMultiplicative", dfAlpha, true, 0xFFFFFF, ltPsMultiplicative,
     NYXBlendKeepingAlpha(bmPsMultiplicative), false},
    {ltPsScreen, "PsScreen", dfAlpha, true, 0x000000, ltPsScreen, NYXBlendKeepingAlpha(bmPsScreen), false},
    {ltPsOverlay, "PsOverlay", dfAlpha, true, 0x808080, ltPsOverlay, NYXBlendKeepingAlpha(bmPsOverlay), false},
    {ltPsHardLight, "PsHardLight", dfAlpha, true, 0x808080, ltPsHardLight, NYXBlendKeepingAlpha(bmPsHardLight),
     false},
    {ltPsSoftLight, "PsSoftLight", dfAlpha, true, 0x808080, ltPsSoftLight, NYXBlendKeepingAlpha(bmPsSoftLight),
     false},
    {ltPsColorDodge, "PsColorDodge", dfAlpha, true, 0x000000, ltPsColorDodge, NYXBlendKeepingAlpha(bmPsColorDodge),
     false},
    {ltPsColorDodge5, "PsColorDodge5", dfAlpha, true, 0x000000, ltPsColorDodge5,
     NYXBlendKeepingAlpha(bmPsColorDodge5), false},
    {ltPsColorBurn, "PsColorBurn", dfAlpha, true, 0xFFFFFF, ltPsColorBurn, NYXBlendKeepingAlpha(bmPsColorBurn),
     false},
    {ltPsLighten, "PsLighten", dfAlpha, true, 0x000000, ltPsLighten, NYXBlendKeepingAlpha(bmPsLighten), false},
    {ltPsDarken, "PsDarken", dfAlpha, true, 0xFFFFFF, ltPsDarken, NYXBlendKeepingAlpha(bmPsDarken), false},
    {ltPsDifference, "PsDifference", dfAlpha, true, 0x000000, ltPsDifference, NYXBlendKeepingAlpha(bmPsDifference),
     false},
    {ltPsDifference5, "PsDifference5", dfAlpha, true, 0x000000, ltPsDifference5,
     NYXBlendKeepingAlpha(bmPsDifference5), false},
    {ltPsExclusion, "PsExclusion", dfAlpha, true, 0x000000, ltPsExclusion, NYXBlendKeepingAlpha(bmPsExclusion),
     false},
};
// clang-format on

// Every row stands at the index of its type's value ...
constexpr bool NYXLayerTypeTableInOrder()
{
    for (std::size_t i = 0; i < std::size(NYXLayerTypeTable); i++)
        if (NYXLayerTypeTable[i].Type != vex_int(i)) return false;
    return true;
}
static_assert(NYXLayerTypeTableInOrder(), "the layer type table has one row per type, in the order of the values");
// ... and every name of the enumeration has its row.
#define NYX_LAYER_TYPE_HAS_FACTS(name, value)                                                                  \
    static_assert(value >= 0 && std::size_t(value) < std::size(NYXLayerTypeTable),                           \
                  #name " has no row in the layer type table");
NYX_LAYER_TYPE_ROWS(NYX_LAYER_TYPE_HAS_FACTS)
#undef NYX_LAYER_TYPE_HAS_FACTS

// The row of a layer type; null for a value that is none.
constexpr const tNYXLayerTypeFacts *NYXFindLayerType(vex_int type)
{
    return type >= 0 && std::size_t(type) < std::size(NYXLayerTypeTable) ? &NYXLayerTypeTable[type] : nullptr;
}

// The face a layer of the type draws on by default (dfOpaque for a value that is no type).
constexpr tNYXDrawFace NYXGetLayerTypeFace(vex_int type)
{
    const tNYXLayerTypeFacts *facts = NYXFindLayerType(type);
    return facts ? facts->Face : dfOpaque;
}
