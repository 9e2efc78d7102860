// Universal-transition (rule image) blends, portable forms: a 256-entry weight table built per frame
// from the phase and the vague width, and the blends of two source rows through a rule row.
#include "NYXPixelOpForms.h"

#include <cstdint>

using namespace nNYXPixel;

void NYXInitUnivTransBlendTable_c(vex_uint32 *table, vex_int phase, vex_int vague) {
    // In 64 bits: any phase and vague a script passes stays defined.
    const std::int64_t p = phase, v = vague;
    for (std::int64_t r = 0; r < 256; r++) {
        std::int64_t w;
        if (r < p - v) w = 255;
        else if (r >= p) w = 0;
        else w = 255 - ((r - p + v) * 255) / v; // reached only with v > 0
        table[r] = (vex_uint32)(w < 0 ? 0 : w > 255 ? 255 : w);
    }
}
void NYXInitUnivTransBlendTable_d_c(vex_uint32 *table, vex_int phase, vex_int vague) {
    NYXInitUnivTransBlendTable_c(table, phase, vague);
}
void NYXInitUnivTransBlendTable_a_c(vex_uint32 *table, vex_int phase, vex_int vague) {
    NYXInitUnivTransBlendTable_c(table, phase, vague);
}

namespace {
// B faded by w laid over A faded by 256 - w; the alpha is left to the caller.
inline vex_uint32 MixStraightColour(vex_uint32 a, vex_uint32 b, vex_uint32 w, vex_uint32 &k) {
    k = ((Alpha(b) * w) >> 8) * 256 + ((Alpha(a) * (256 - w)) >> 8);
    return LerpRGB(a, b, NYXSourceShareTable[k]);
}
inline vex_uint32 MixStraight(vex_uint32 a, vex_uint32 b, vex_uint32 w) {
    vex_uint32 k;
    return MixStraightColour(a, b, w, k) | ((Alpha(a) * (256 - w) + Alpha(b) * w) >> 8) << 24;
}
inline vex_uint32 MixStraightCombined(vex_uint32 a, vex_uint32 b, vex_uint32 w) {
    vex_uint32 k;
    vex_uint32 colour = MixStraightColour(a, b, w, k);
    return colour | (vex_uint32)NYXCombinedAlphaTable[k] << 24;
}

template <typename Mix>
void Trans(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, const vex_uint8 *rule,
           const vex_uint32 *table, vex_int len, Mix mix) {
    for (vex_int i = 0; i < len; i++) dest[i] = mix(src1[i], src2[i], table[rule[i]]);
}
// Outside the band the whole source word is copied: A at or above the first threshold, B below the second.
template <typename Mix>
void TransSwitch(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, const vex_uint8 *rule,
                 const vex_uint32 *table, vex_int len, vex_int src1lv, vex_int src2lv, Mix mix) {
    for (vex_int i = 0; i < len; i++) {
        vex_int r = rule[i];
        dest[i] = r >= src1lv ? src1[i] : r < src2lv ? src2[i] : mix(src1[i], src2[i], table[r]);
    }
}
} // namespace

void NYXUnivTransBlend_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, const vex_uint8 *rule,
                         const vex_uint32 *table, vex_int len) {
    Trans(dest, src1, src2, rule, table, len, LerpRGB);
}
void NYXUnivTransBlend_switch_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2,
                                const vex_uint8 *rule, const vex_uint32 *table, vex_int len, vex_int src1lv,
                                vex_int src2lv) {
    TransSwitch(dest, src1, src2, rule, table, len, src1lv, src2lv, LerpRGB);
}
void NYXUnivTransBlend_d_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, const vex_uint8 *rule,
                           const vex_uint32 *table, vex_int len) {
    Trans(dest, src1, src2, rule, table, len, MixStraight);
}
void NYXUnivTransBlend_switch_d_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2,
                                  const vex_uint8 *rule, const vex_uint32 *table, vex_int len, vex_int src1lv,
                                  vex_int src2lv) {
    TransSwitch(dest, src1, src2, rule, table, len, src1lv, src2lv, MixStraightCombined);
}
void NYXUnivTransBlend_a_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2, const vex_uint8 *rule,
                           const vex_uint32 *table, vex_int len) {
    Trans(dest, src1, src2, rule, table, len, Lerp4);
}
void NYXUnivTransBlend_switch_a_c(vex_uint32 *dest, const vex_uint32 *src1, const vex_uint32 *src2,
                                  const vex_uint8 *rule, const vex_uint32 *table, vex_int len, vex_int src1lv,
                                  vex_int src2lv) {
    TransSwitch(dest, src1, src2, rule, table, len, src1lv, src2lv, Lerp4);
}
