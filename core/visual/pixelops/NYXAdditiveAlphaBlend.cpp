// Additive-alpha blends, portable forms: a premultiplied source added over the destination scaled by
// the source's transparency; conversions between the straight and the additive form.
#include "NYXPixelOpForms.h"

using namespace nNYXPixel;

namespace {
// The destination's colour scaled by 255 - Sa plus the whole source word, byte-wise saturated.
inline vex_uint32 Over(vex_uint32 d, vex_uint32 s) { return AddSat4(Scale4(d & 0x00FFFFFF, 255 - Alpha(s)), s); }
// The sum's top byte holds the source alpha, so it is masked off and the destination's own byte
// put back.
inline vex_uint32 OverKeepAlpha(vex_uint32 d, vex_uint32 s) {
    return (Over(d, s) & 0x00FFFFFF) | (d & 0xFF000000);
}
// Over clears the destination's alpha before scaling, so its own top byte can't combine the two
// alphas; AddAlpha works from the original d and replaces it.
inline vex_uint32 OverAdditive(vex_uint32 d, vex_uint32 s) {
    return (Over(d, s) & 0x00FFFFFF) | AddAlpha(Alpha(s), Alpha(d)) << 24;
}
} // namespace

void NYXAdditiveAlphaBlend_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) { Blend(dest, src, len, Over); }

void NYXAdditiveAlphaBlend_HDA_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    Blend(dest, src, len, OverKeepAlpha);
}

void NYXAdditiveAlphaBlend_o_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    // The whole source word is scaled, alpha included, before Over reads that alpha. Scaling the
    // colour alone would still darken the destination by the full source alpha.
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return Over(d, Scale4(s, opa)); });
}

void NYXAdditiveAlphaBlend_HDA_o_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return OverKeepAlpha(d, Scale4(s, opa)); });
}

void NYXAdditiveAlphaBlend_a_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    Blend(dest, src, len, OverAdditive);
}

void NYXAdditiveAlphaBlend_ao_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len, vex_int opa) {
    // The scaled word feeds both the colour and AddAlpha, so the combined alpha follows the
    // opacity too.
    Blend(dest, src, len, [opa](vex_uint32 d, vex_uint32 s) { return OverAdditive(d, Scale4(s, opa)); });
}

void NYXConvertAlphaToAdditiveAlpha_c(vex_uint32 *dest, vex_int len) {
    // Alpha is masked out of the scaling and put back unchanged; left in, it would be multiplied
    // by itself.
    Modify(dest, len, [](vex_uint32 p) { return Scale4(p & 0x00FFFFFF, Alpha(p)) | (p & 0xFF000000); });
}

void NYXConvertAdditiveAlphaToAlpha_c(vex_uint32 *dest, vex_int len) {
    Modify(dest, len, [](vex_uint32 p) {
        // Each alpha has a row of 256 entries, indexed by channel value: alpha 128 and channel 64
        // read entry 128 * 256 + 64 = 32832.
        const vex_uint8 *row = NYXUnmultiplyTable + Alpha(p) * 256;
        return (p & 0xFF000000) | (vex_uint32)row[(p >> 16) & 0xFF] << 16 | (vex_uint32)row[(p >> 8) & 0xFF] << 8 |
               row[p & 0xFF];
    });
}
