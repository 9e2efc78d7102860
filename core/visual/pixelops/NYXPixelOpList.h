// The one list of the pixel-operation table: every member with its name, result type, argument list,
// the replacement rule that picks its form from the CPU flag word, and the forms built so far.
//
// X(NAME, RESULT, (ARGUMENTS), RULE, BUILT)
//   RULE   which form a flag word selects (see tNYXPixelOpRule): none, mmx, emmx, blur16, golomb, ia32,
//          yqmline, fill, fillnc, cmov.
//   BUILT  the routines that exist, as a mask of C (portable, NAME_c), IA32 (NAME_ia32), MMX (NAME_mmx),
//          EMMX (NAME_emmx), SSE (NAME_sse) and CMOV (NAME_cmov); 0 while none exists yet.
//          A selected form that is not built falls back (sse -> emmx -> mmx -> portable, ia32 and
//          cmov -> portable); a member without any routine holds a stub that stops the process with
//          the member's name.
// Adding a form: define the routine under its conventional name (declared from this list in
// NYXPixelOpForms.h) and add its letter to BUILT.
#pragma once

// clang-format off
#define NYX_PIXEL_OP_LIST(X) \
  /* alpha blends */ \
  X(NYXAlphaBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAlphaBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAlphaBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), emmx, C|MMX) \
  X(NYXAlphaBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXAlphaBlend_d, void, (vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAlphaBlend_a, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXAlphaBlend_do, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXAlphaBlend_ao, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXAlphaColorMat, void, (vex_uint32 *, const vex_uint32, vex_int), none, C) \
  /* additive-alpha blends */ \
  X(NYXAdditiveAlphaBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAdditiveAlphaBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAdditiveAlphaBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), emmx, C|MMX) \
  X(NYXAdditiveAlphaBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXAdditiveAlphaBlend_a, void, (vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAdditiveAlphaBlend_ao, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXConvertAdditiveAlphaToAlpha, void, (vex_uint32 *, vex_int), none, C) \
  X(NYXConvertAlphaToAdditiveAlpha, void, (vex_uint32 *, vex_int), none, C) \
  /* stretched alpha and additive-alpha blends */ \
  X(NYXStretchAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXStretchAlphaBlend_HDA, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXStretchAlphaBlend_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXStretchAlphaBlend_HDA_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXStretchAlphaBlend_d, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXStretchAlphaBlend_a, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXStretchAlphaBlend_do, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXStretchAlphaBlend_ao, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXStretchAdditiveAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXInterpStretchAdditiveAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXStretchAdditiveAlphaBlend_HDA, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXStretchAdditiveAlphaBlend_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXInterpStretchAdditiveAlphaBlend_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXStretchAdditiveAlphaBlend_HDA_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXStretchAdditiveAlphaBlend_a, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXStretchAdditiveAlphaBlend_ao, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  /* linear-transform alpha and additive-alpha blends */ \
  X(NYXLinTransAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAlphaBlend_HDA, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAlphaBlend_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAlphaBlend_HDA_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAlphaBlend_d, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAlphaBlend_a, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAlphaBlend_do, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAlphaBlend_ao, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAdditiveAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXInterpLinTransAdditiveAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXLinTransAdditiveAlphaBlend_HDA, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAdditiveAlphaBlend_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXInterpLinTransAdditiveAlphaBlend_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXLinTransAdditiveAlphaBlend_HDA_o, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAdditiveAlphaBlend_a, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransAdditiveAlphaBlend_ao, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  /* constant-opacity blends and opaque copies */ \
  X(NYXCopyOpaqueImage, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXConstAlphaBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), emmx, C|MMX) \
  X(NYXConstAlphaBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXConstAlphaBlend_d, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXConstAlphaBlend_a, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXStretchCopyOpaqueImage, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXStretchConstAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXInterpStretchConstAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXStretchConstAlphaBlend_HDA, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXStretchConstAlphaBlend_d, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXStretchConstAlphaBlend_a, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransCopyOpaqueImage, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransConstAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXInterpLinTransConstAlphaBlend, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXLinTransConstAlphaBlend_HDA, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransConstAlphaBlend_d, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXLinTransConstAlphaBlend_a, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  X(NYXConstAlphaBlend_SD, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int), emmx, C|MMX) \
  X(NYXConstAlphaBlend_SD_a, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXConstAlphaBlend_SD_d, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  /* universal-transition (rule image) blends */ \
  X(NYXInitUnivTransBlendTable, void, (vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXInitUnivTransBlendTable_d, void, (vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXInitUnivTransBlendTable_a, void, (vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXUnivTransBlend, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, const vex_uint8 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXUnivTransBlend_switch, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, const vex_uint8 *, const vex_uint32 *, vex_int, vex_int, vex_int), emmx, C|MMX) \
  X(NYXUnivTransBlend_d, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, const vex_uint8 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXUnivTransBlend_switch_d, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, const vex_uint8 *, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  X(NYXUnivTransBlend_a, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, const vex_uint8 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXUnivTransBlend_switch_a, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, const vex_uint8 *, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  /* colour maps, constant colour, opacity removal */ \
  X(NYXApplyColorMap, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32), none, C) \
  X(NYXApplyColorMap_o, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32, vex_int), none, C) \
  X(NYXApplyColorMap65, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32), emmx, C|MMX) \
  X(NYXApplyColorMap65_o, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32, vex_int), none, C) \
  X(NYXApplyColorMap_HDA, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32), none, C) \
  X(NYXApplyColorMap_HDA_o, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32, vex_int), none, C) \
  X(NYXApplyColorMap65_HDA, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32), none, C) \
  X(NYXApplyColorMap65_HDA_o, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32, vex_int), none, C) \
  X(NYXApplyColorMap_d, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32), none, C) \
  X(NYXApplyColorMap65_d, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32), emmx, C|MMX) \
  X(NYXApplyColorMap_a, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32), none, C) \
  X(NYXApplyColorMap65_a, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32), emmx, C|MMX) \
  X(NYXApplyColorMap_do, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32, vex_int), none, C) \
  X(NYXApplyColorMap65_do, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32, vex_int), none, C) \
  X(NYXApplyColorMap_ao, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32, vex_int), none, C) \
  X(NYXApplyColorMap65_ao, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_uint32, vex_int), none, C) \
  X(NYXConstColorAlphaBlend, void, (vex_uint32 *, vex_int, vex_uint32, vex_int), mmx, C|MMX) \
  X(NYXConstColorAlphaBlend_d, void, (vex_uint32 *, vex_int, vex_uint32, vex_int), mmx, C|MMX) \
  X(NYXConstColorAlphaBlend_a, void, (vex_uint32 *, vex_int, vex_uint32, vex_int), mmx, C|MMX) \
  X(NYXRemoveConstOpacity, void, (vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXRemoveOpacity, void, (vex_uint32 *, const vex_uint8 *, vex_int), none, C) \
  X(NYXRemoveOpacity_o, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_int), none, C) \
  X(NYXRemoveOpacity65, void, (vex_uint32 *, const vex_uint8 *, vex_int), none, C) \
  X(NYXRemoveOpacity65_o, void, (vex_uint32 *, const vex_uint8 *, vex_int, vex_int), none, C) \
  /* arithmetic blend modes */ \
  X(NYXAddBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXAddBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXAddBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXAddBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXSubBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXSubBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXSubBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXSubBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXMulBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXMulBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXMulBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXMulBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXColorDodgeBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXColorDodgeBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXColorDodgeBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXColorDodgeBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXDarkenBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXDarkenBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXDarkenBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXDarkenBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXLightenBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXLightenBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXLightenBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXLightenBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXScreenBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXScreenBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXScreenBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXScreenBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  /* stretched and linear-transform copies */ \
  X(NYXStretchCopy, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXInterpStretchCopy, void, (vex_uint32 *, vex_int, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXFastLinearInterpH2F, void, (vex_uint32 *, vex_int, const vex_uint32 *), mmx, C|MMX) \
  X(NYXFastLinearInterpH2B, void, (vex_uint32 *, vex_int, const vex_uint32 *), mmx, C|MMX) \
  X(NYXFastLinearInterpV2, void, (vex_uint32 *, vex_int, const vex_uint32 *, const vex_uint32 *), mmx, C|MMX) \
  X(NYXStretchColorCopy, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int), none, C) \
  X(NYXLinTransCopy, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXInterpLinTransCopy, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXLinTransColorCopy, void, (vex_uint32 *, vex_int, const vex_uint32 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  /* key, mask and fill */ \
  X(NYXMakeAlphaFromKey, void, (vex_uint32 *, vex_int, vex_uint32), cmov, C|CMOV) \
  X(NYXCopyMask, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXCopyColor, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXBindMaskToMain, void, (vex_uint32 *, const vex_uint8 *, vex_int), none, C) \
  X(NYXFillARGB, void, (vex_uint32 *, vex_int, vex_uint32), fill, C|MMX|SSE) \
  X(NYXFillARGB_NC, void, (vex_uint32 *, vex_int, vex_uint32), fillnc, C|SSE) \
  X(NYXFillColor, void, (vex_uint32 *, vex_int, vex_uint32), mmx, C|MMX) \
  X(NYXFillMask, void, (vex_uint32 *, vex_int, vex_uint32), none, C) \
  /* box blur */ \
  X(NYXAddSubVertSum16, void, (vex_uint16 *, const vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAddSubVertSum16_d, void, (vex_uint16 *, const vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAddSubVertSum32, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXAddSubVertSum32_d, void, (vex_uint32 *, const vex_uint32 *, const vex_uint32 *, vex_int), emmx, C|MMX) \
  X(NYXDoBoxBlurAvg16, void, (vex_uint32 *, vex_uint16 *, const vex_uint16 *, const vex_uint16 *, vex_int, vex_int), blur16, C|MMX) \
  X(NYXDoBoxBlurAvg16_d, void, (vex_uint32 *, vex_uint16 *, const vex_uint16 *, const vex_uint16 *, vex_int, vex_int), blur16, C|MMX) \
  X(NYXDoBoxBlurAvg32, void, (vex_uint32 *, vex_uint32 *, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int), emmx, C|MMX) \
  X(NYXDoBoxBlurAvg32_d, void, (vex_uint32 *, vex_uint32 *, const vex_uint32 *, const vex_uint32 *, vex_int, vex_int), emmx, C|MMX) \
  /* line swap, reverse, grey scale, gamma */ \
  X(NYXSwapLine8, void, (vex_uint8 *, vex_uint8 *, vex_int), none, C) \
  X(NYXSwapLine32, void, (vex_uint32 *, vex_uint32 *, vex_int), none, C) \
  X(NYXReverse8, void, (vex_uint8 *, vex_int), none, C) \
  X(NYXReverse32, void, (vex_uint32 *, vex_int), none, C) \
  X(NYXDoGrayScale, void, (vex_uint32 *, vex_int), none, C) \
  X(NYXInitGammaAdjustTempData, void, (tNYXGLGammaAdjustTempData *, const tNYXGLGammaAdjustData *), none, C) \
  X(NYXUninitGammaAdjustTempData, void, (tNYXGLGammaAdjustTempData *), none, C) \
  X(NYXAdjustGamma, void, (vex_uint32 *, vex_int, tNYXGLGammaAdjustTempData *), none, C) \
  X(NYXAdjustGamma_a, void, (vex_uint32 *, vex_int, tNYXGLGammaAdjustTempData *), mmx, C|MMX) \
  /* channel blur */ \
  X(NYXChBlurMulCopy65, void, (vex_uint8 *, const vex_uint8 *, vex_int, vex_int), none, C) \
  X(NYXChBlurAddMulCopy65, void, (vex_uint8 *, const vex_uint8 *, vex_int, vex_int), none, C) \
  X(NYXChBlurCopy65, void, (vex_uint8 *, vex_int, vex_int, vex_int, const vex_uint8 *, vex_int, vex_int, vex_int, vex_int, vex_int), none, C) \
  /* format conversion and dithering */ \
  X(NYXBLExpand1BitTo8BitPal, void, (vex_uint8 *, const vex_uint8 *, vex_int, const vex_uint32 *), none, C) \
  X(NYXBLExpand1BitTo8Bit, void, (vex_uint8 *, const vex_uint8 *, vex_int), none, C) \
  X(NYXBLExpand1BitTo32BitPal, void, (vex_uint32 *, const vex_uint8 *, vex_int, const vex_uint32 *), none, C) \
  X(NYXBLExpand4BitTo8BitPal, void, (vex_uint8 *, const vex_uint8 *, vex_int, const vex_uint32 *), none, C) \
  X(NYXBLExpand4BitTo8Bit, void, (vex_uint8 *, const vex_uint8 *, vex_int), none, C) \
  X(NYXBLExpand4BitTo32BitPal, void, (vex_uint32 *, const vex_uint8 *, vex_int, const vex_uint32 *), none, C) \
  X(NYXBLExpand8BitTo8BitPal, void, (vex_uint8 *, const vex_uint8 *, vex_int, const vex_uint32 *), none, C) \
  X(NYXBLExpand8BitTo32BitPal, void, (vex_uint32 *, const vex_uint8 *, vex_int, const vex_uint32 *), none, C) \
  X(NYXExpand8BitTo32BitGray, void, (vex_uint32 *, const vex_uint8 *, vex_int), none, C) \
  X(NYXBLConvert15BitTo8Bit, void, (vex_uint8 *, const vex_uint16 *, vex_int), none, C) \
  X(NYXBLConvert15BitTo32Bit, void, (vex_uint32 *, const vex_uint16 *, vex_int), none, C) \
  X(NYXBLConvert24BitTo8Bit, void, (vex_uint8 *, const vex_uint8 *, vex_int), none, C) \
  X(NYXBLConvert24BitTo32Bit, void, (vex_uint32 *, const vex_uint8 *, vex_int), mmx, C|MMX) \
  X(NYXConvert24BitTo32Bit, void, (vex_uint32 *, const vex_uint8 *, vex_int), mmx, C|MMX) \
  X(NYXBLConvert32BitTo8Bit, void, (vex_uint8 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXBLConvert32BitTo32Bit_NoneAlpha, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXBLConvert32BitTo32Bit_MulAddAlpha, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXBLConvert32BitTo32Bit_AddAlpha, void, (vex_uint32 *, const vex_uint32 *, vex_int), none, C) \
  X(NYXDither32BitTo16Bit565, void, (vex_uint16 *, const vex_uint32 *, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXDither32BitTo16Bit555, void, (vex_uint16 *, const vex_uint32 *, vex_int, vex_int, vex_int), mmx, C|MMX) \
  X(NYXDither32BitTo8Bit, void, (vex_uint8 *, const vex_uint32 *, vex_int, vex_int, vex_int), none, C) \
  /* YQM decoding kernels */ \
  X(NYXYQM5ComposeColors3To4, void, (vex_uint8 *, const vex_uint8 *, vex_uint8 * const *, vex_int), mmx, C) \
  X(NYXYQM5ComposeColors4To4, void, (vex_uint8 *, const vex_uint8 *, vex_uint8 * const *, vex_int), mmx, C) \
  X(NYXYQM5DecompressSlide, tNYXYQMResult, (vex_uint8 *, const vex_uint8 *, vex_int, vex_uint8 *, vex_int, size_t, tNYXYQMSlide *), ia32, C) \
  X(NYXYQM6DecodeGolombValuesForFirst, tNYXYQMResult, (vex_int8 *, vex_int, vex_uint8 *, size_t, size_t), golomb, C) \
  X(NYXYQM6DecodeGolombValues, tNYXYQMResult, (vex_int8 *, vex_int, vex_uint8 *, size_t, size_t), golomb, C) \
  X(NYXYQM6DecodeLineGeneric, tNYXYQMResult, (vex_uint32 *, vex_uint32 *, vex_int, vex_int, vex_int, vex_uint8 *, vex_int, vex_uint32 *, vex_uint32, vex_int, vex_int, size_t, size_t), none, C) \
  X(NYXYQM6DecodeLine, tNYXYQMResult, (vex_uint32 *, vex_uint32 *, vex_int, vex_int, vex_uint8 *, vex_int, vex_uint32 *, vex_uint32, vex_int, vex_int, size_t, size_t), yqmline, C) \
  /* paint-program blend modes */ \
  X(NYXPsAlphaBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsAlphaBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsAlphaBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsAlphaBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsAddBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsAddBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsAddBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsAddBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsSubBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsSubBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsSubBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsSubBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsMulBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsMulBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsMulBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsMulBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsScreenBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsScreenBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsScreenBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsScreenBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsOverlayBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsOverlayBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsOverlayBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsOverlayBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsHardLightBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsHardLightBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsHardLightBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsHardLightBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsSoftLightBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsSoftLightBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsSoftLightBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsSoftLightBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsColorDodgeBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsColorDodgeBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsColorDodgeBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsColorDodgeBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsColorDodge5Blend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsColorDodge5Blend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsColorDodge5Blend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsColorDodge5Blend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsColorBurnBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsColorBurnBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsColorBurnBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsColorBurnBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsLightenBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsLightenBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsLightenBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsLightenBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsDarkenBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsDarkenBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsDarkenBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsDarkenBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsDiffBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsDiffBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsDiffBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsDiffBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsDiff5Blend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsDiff5Blend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsDiff5Blend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsDiff5Blend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsExclusionBlend, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsExclusionBlend_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  X(NYXPsExclusionBlend_HDA, void, (vex_uint32 *, const vex_uint32 *, vex_int), mmx, C|MMX) \
  X(NYXPsExclusionBlend_HDA_o, void, (vex_uint32 *, const vex_uint32 *, vex_int, vex_int), mmx, C|MMX) \
  /* end */
// clang-format on
