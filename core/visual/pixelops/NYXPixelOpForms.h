// Declarations of every form routine the list can name (NAME_c, NAME_ia32, NAME_mmx, NAME_emmx,
// NAME_sse, NAME_cmov) and the per-channel arithmetic the routines share. Internal to the library.
#pragma once

#include "NYXPixelOps.h"

#define NYX_PIXEL_OP_DECLARE(name, ret, params, rule, built)                                               \
    ret name##_c params;                                                                                   \
    ret name##_ia32 params;                                                                                \
    ret name##_mmx params;                                                                                 \
    ret name##_emmx params;                                                                                \
    ret name##_sse params;                                                                                 \
    ret name##_cmov params;
NYX_PIXEL_OP_LIST(NYX_PIXEL_OP_DECLARE)
#undef NYX_PIXEL_OP_DECLARE

// AVX2 variants of SSE2 routines, with their results (NYXBlendAVX2.cpp).
void NYXAlphaBlend_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len);
void NYXAdditiveAlphaBlend_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len);
void NYXConstAlphaBlend_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa);
void NYXConstAlphaBlend_SD_mmx_avx2(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, vex_int len,
                                    vex_int opa);
void NYXCopyOpaqueImage_c_avx2(vex_uint32 *dest, const vex_uint32 *src, vex_int len);
void NYXApplyColorMap65_d_mmx_avx2(vex_uint32 *dest, const vex_uint8 *map, vex_int len, vex_uint32 colour);
void NYXStretchCopy_mmx_avx2(vex_uint32 *dest, vex_int len, const vex_uint32 *src, vex_int start, vex_int step);
void NYXInterpStretchCopy_mmx_avx2(vex_uint32 *dest, vex_int len, const vex_uint32 *upper, const vex_uint32 *lower,
                                   vex_int blend_y, vex_int start, vex_int step);

// The 65-level share and combined-alpha tables in one word per entry: the share in each colour byte,
// the combined alpha in the alpha byte (for routines that fetch both at once).
extern vex_uint32 NYXShareAlphaWords65[65 * 256];

// The form bits of the list's BUILT column.
namespace nNYXPixelOpBuilt {
constexpr unsigned C = 1, IA32 = 2, MMX = 4, EMMX = 8, SSE = 16, CMOV = 32;
}

namespace nNYXPixel {
// (x * (256 - w) + y * w) >> 8 on the red-blue pair and on green of a word at once; the alpha byte is 0.
inline vex_uint32 LerpRGB(vex_uint32 x, vex_uint32 y, vex_uint32 w) {
    vex_uint32 xrb = x & 0x00FF00FF, xg = x & 0x0000FF00;
    vex_uint32 rb = ((xrb << 8) + ((y & 0x00FF00FF) - xrb) * w) >> 8;
    vex_uint32 g = ((xg << 8) + ((y & 0x0000FF00) - xg) * w) >> 8;
    return (rb & 0x00FF00FF) | (g & 0x0000FF00);
}
// The same on all four channels.
inline vex_uint32 Lerp4(vex_uint32 x, vex_uint32 y, vex_uint32 w) {
    return LerpRGB(x, y, w) | (LerpRGB(x >> 8, y >> 8, w) & 0x00FF0000) << 8;
}
// (x * k) >> 8 on each of the four channels.
inline vex_uint32 Scale4(vex_uint32 x, vex_uint32 k) {
    vex_uint32 rb = (((x & 0x00FF00FF) * k) >> 8) & 0x00FF00FF;
    vex_uint32 ag = ((((x >> 8) & 0x00FF00FF) * k)) & 0xFF00FF00;
    return rb | ag;
}
// Byte-wise min(255, a + b) with no carry from one byte into the next.
inline vex_uint32 AddSat4(vex_uint32 a, vex_uint32 b) {
    vex_uint32 sum = (a & 0x7F7F7F7F) + (b & 0x7F7F7F7F);
    vex_uint32 carry = (a & b) | ((a | b) & sum);
    carry &= 0x80808080;
    vex_uint32 overflow = (carry >> 7) * 0xFF; // bytes that reached 256 or more
    return (sum ^ ((a ^ b) & 0x80808080)) | overflow;
}
// Alpha of laying alpha a over alpha d the additive way: n = a + d - (a * d >> 8), then n - (n >> 8).
inline vex_uint32 AddAlpha(vex_uint32 a, vex_uint32 d) {
    vex_uint32 n = a + d - ((a * d) >> 8);
    return n - (n >> 8);
}
inline vex_uint32 Adj(vex_uint32 w) { return w + (w >> 7); }
} // namespace nNYXPixel

namespace nNYXPixel {
// dest[i] = op(dest[i], src[i]) for the run; nothing for a count of zero or less.
template <typename Op> inline void Blend(vex_uint32 *dest, const vex_uint32 *src, vex_int len, Op op) {
    for (vex_int i = 0; i < len; i++) dest[i] = op(dest[i], src[i]);
}
// dest[i] = op(dest[i]) for the run.
template <typename Op> inline void Modify(vex_uint32 *dest, vex_int len, Op op) {
    for (vex_int i = 0; i < len; i++) dest[i] = op(dest[i]);
}
inline vex_uint32 Alpha(vex_uint32 p) { return p >> 24; }
} // namespace nNYXPixel
