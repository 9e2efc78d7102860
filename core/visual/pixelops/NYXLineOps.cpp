// Whole-line operations: swapping two lines, reversing one in place, grey scale, and gamma, floor
// and ceiling adjustment of straight and additive-alpha pixels through three prepared tables.
#include "NYXDitherTables.h"
#include "NYXPixelOpForms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void NYXSwapLine8_c(vex_uint8 *a, vex_uint8 *b, vex_int len) {
    vex_uint8 buffer[256];
    for (vex_int done = 0; done < len;) {
        vex_int piece = std::min<vex_int>(256, len - done);
        std::memcpy(buffer, a + done, (size_t)piece);
        std::memcpy(a + done, b + done, (size_t)piece);
        std::memcpy(b + done, buffer, (size_t)piece);
        done += piece;
    }
}
void NYXSwapLine32_c(vex_uint32 *a, vex_uint32 *b, vex_int len) {
    for (vex_int i = 0; i < len; i++) std::swap(a[i], b[i]);
}
void NYXReverse8_c(vex_uint8 *line, vex_int len) {
    if (len > 1) std::reverse(line, line + len);
}
void NYXReverse32_c(vex_uint32 *line, vex_int len) {
    if (len > 1) std::reverse(line, line + len);
}
void NYXDoGrayScale_c(vex_uint32 *line, vex_int len) {
    for (vex_int i = 0; i < len; i++) {
        vex_uint32 p = line[i];
        vex_uint32 y = (54 * ((p >> 16) & 255) + 183 * ((p >> 8) & 255) + 19 * (p & 255)) >> 8;
        line[i] = (p & 0xFF000000u) | y * 0x010101u;
    }
}

namespace {
// One channel's table: pow(i / 255, 1 / gamma) stretched from the floor to the ceiling, rounded half
// up. A gamma that gives no finite value (0 or below, NaN) is clamped to 0..255, NaN giving 0.
void GammaTable(vex_uint8 *table, float gamma, vex_int floor, vex_int ceil) {
    const double e = 1.0 / (double)gamma;
    for (int i = 0; i < 256; i++) {
        double x = (double)i * (1.0 / 255.0);
        double v = std::pow(x, e) * ((double)ceil - (double)floor) + 0.5 + (double)floor;
        if (std::isnan(v)) v = 0;
        v = std::clamp(v, 0.0, 255.0);
        table[i] = (vex_uint8)(int)v;
    }
}
} // namespace

void NYXInitGammaAdjustTempData_c(tNYXGLGammaAdjustTempData *temp, const tNYXGLGammaAdjustData *data) {
    GammaTable(temp->R, data->RGamma, data->RFloor, data->RCeil);
    GammaTable(temp->G, data->GGamma, data->GFloor, data->GCeil);
    GammaTable(temp->B, data->BGamma, data->BFloor, data->BCeil);
}
void NYXUninitGammaAdjustTempData_c(tNYXGLGammaAdjustTempData *) {}

namespace {
inline vex_uint32 Straight(vex_uint32 p, const tNYXGLGammaAdjustTempData *t) {
    return (p & 0xFF000000u) | (vex_uint32)t->R[(p >> 16) & 255] << 16 | (vex_uint32)t->G[(p >> 8) & 255] << 8 |
           t->B[p & 255];
}
} // namespace

void NYXAdjustGamma_c(vex_uint32 *line, vex_int len, tNYXGLGammaAdjustTempData *t) {
    for (vex_int i = 0; i < len; i++)
        if (line[i] >> 24) line[i] = Straight(line[i], t);
}
void NYXAdjustGamma_a_c(vex_uint32 *line, vex_int len, tNYXGLGammaAdjustTempData *t) {
    for (vex_int i = 0; i < len; i++) {
        const vex_uint32 p = line[i], a = p >> 24;
        if (a == 255) {
            line[i] = Straight(p, t);
            continue;
        }
        if (p == 0) continue;
        const vex_uint32 a2 = a + (a >> 7), q = NYXReciprocalTable16[a];
        const vex_uint8 *tables[3] = {t->B, t->G, t->R};
        vex_uint32 out = a << 24;
        for (int k = 0; k < 3; k++) {
            const vex_uint32 v = (p >> (8 * k)) & 255;
            const vex_uint8 *table = tables[k];
            vex_uint32 r = v > a ? v - a + ((table[255] * a2) >> 8) : (table[std::min<vex_uint32>(255, (v * q) >> 8)] * a2) >> 8;
            out |= r << (8 * k);
        }
        line[i] = out;
    }
}
// The replacing form gives the portable results; one routine serves both.
void NYXAdjustGamma_a_mmx(vex_uint32 *line, vex_int len, tNYXGLGammaAdjustTempData *t) { NYXAdjustGamma_a_c(line, len, t); }
