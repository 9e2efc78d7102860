// Alpha blends, portable forms: a straight-alpha source laid over a destination, weighted by its alpha.
#include "NYXPixelOpForms.h"

using namespace nNYXPixel;

namespace {
// Onto a straight-alpha destination through the share and combined-alpha tables at row s.
inline vex_uint32 OverStraight(vex_uint32 d, vex_uint32 s, vex_uint32 row) {
    // One index serves both tables, so the share and the new alpha belong to the same pair of
    // alphas: row 128 over destination alpha 255 gives 33023. The row must stay within 0 to 255.
    vex_uint32 k = row * 256 + Alpha(d);
    return LerpRGB(d, s, NYXSourceShareTable[k]) | (vex_uint32)NYXCombinedAlphaTable[k] << 24;
}
// Onto an additive-alpha destination with source alpha a.
inline vex_uint32 OverAdditive(vex_uint32 d, vex_uint32 s, vex_uint32 a) {
    // The source is still straight, so its colour is multiplied by a first. Both words lose their
    // alpha byte beforehand, leaving the top byte free for AddAlpha's result.
    vex_uint32 colour = AddSat4(Scale4(s & 0x00FFFFFF, a), Scale4(d & 0x00FFFFFF, 255 - a));
    return colour | AddAlpha(a, Alpha(d)) << 24;
}
} // namespace

void NYXAlphaBlend_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    Blend(dest, src, len, [](vex_uint32 d, vex_uint32 s) { return LerpRGB(d, s, Alpha(s)); });
}

void NYXAlphaBlend_HDA_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    // The destination alpha is ORed in after the blend, which needs the top byte of LerpRGB's
    // result to be clear.
    Blend(dest, src, len, [](vex_uint32 d, vex_uint32 s) { return LerpRGB(d, s, Alpha(s)) | (d & 0xFF000000); });
}

void NYXAlphaBlend_o_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    // The opacity weakens only the blend weight: alpha 255 at opa 128 gives 32640 >> 8 = 127. At
    // opa 255 it gives 254; 256 would leave it at 255.
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return LerpRGB(d, s, (Alpha(s) * opa) >> 8); });
}

void NYXAlphaBlend_HDA_o_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) {
        return LerpRGB(d, s, (Alpha(s) * opa) >> 8) | (d & 0xFF000000);
    });
}

void NYXAlphaBlend_d_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    Blend(dest, src, len, [](vex_uint32 d, vex_uint32 s) { return OverStraight(d, s, Alpha(s)); });
}

void NYXAlphaBlend_do_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    // The weakened alpha selects the table row, so colour share and combined alpha both follow the
    // opacity: alpha 200 at opa 128 uses row 100.
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return OverStraight(d, s, (Alpha(s) * opa) >> 8); });
}

void NYXAlphaBlend_a_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    Blend(dest, src, len, [](vex_uint32 d, vex_uint32 s) { return OverAdditive(d, s, Alpha(s)); });
}

void NYXAlphaBlend_ao_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return OverAdditive(d, s, (Alpha(s) * opa) >> 8); });
}

void NYXAlphaColorMat_c(vex_uint32 *dest, const vex_uint32 matte, vex_int len) {
    // The matte takes the destination's place and the pixel is laid over it by its own alpha. The
    // result is opaque whatever alpha byte the matte carries.
    Modify(dest, len, [matte](vex_uint32 p) { return LerpRGB(matte, p, Alpha(p)) | 0xFF000000; });
}
