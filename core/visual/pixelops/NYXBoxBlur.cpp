// Box blur (running column sums and running horizontal sums over them) and the channel blur of
// 65-level maps, portable forms; the replacing forms of the 32-bit average with its approximated
// division.
#include "NYXChBlur.h"
#include "NYXPixelOpForms.h"

#include <algorithm>
#include <cstddef>

namespace {
// Contribution of channel k (0 blue .. 3 alpha) of a pixel: the value itself, or with Weighted the
// colour scaled by the alpha widened to 0..256.
template <bool Weighted> inline vex_uint32 Contribution(vex_uint32 p, int k) {
    vex_uint32 c = (p >> (8 * k)) & 255;
    if (!Weighted || k == 3) return c;
    vex_uint32 a = p >> 24;
    return (c * (a + (a >> 7))) >> 8;
}
template <bool Weighted, typename Lane>
void VertSum(Lane *sums, const vex_uint32 *entering, const vex_uint32 *leaving, vex_int len) {
    // Four lanes a column: the index is taken in pointer width, as four times a count need not fit 32 bits.
    for (vex_int i = 0; i < len; i++) {
        Lane *record = sums + 4 * (std::size_t)i;
        for (int k = 0; k < 4; k++)
            record[k] = (Lane)(record[k] + Contribution<Weighted>(entering[i], k) - Contribution<Weighted>(leaving[i], k));
    }
}
// One output pixel from the four lane averages (the alpha-weighted form turns colour back to straight).
template <bool Weighted> inline vex_uint32 Output(const vex_uint32 avg[4]) {
    vex_uint32 v[4];
    for (int k = 0; k < 4; k++) v[k] = std::min<vex_uint32>(255, avg[k]);
    if (Weighted)
        for (int k = 0; k < 3; k++) v[k] = NYXUnmultiplyTable[v[3] * 256 + v[k]];
    return v[0] | v[1] << 8 | v[2] << 16 | v[3] << 24;
}
// The running average: avg(S) per lane from the sum before each position, then S += entering - leaving.
template <bool Weighted, typename Lane, typename Average>
void BoxAverage(vex_uint32 *dest, Lane *sum, const Lane *entering, const Lane *leaving, vex_int len, Average average) {
    for (vex_int i = 0; i < len; i++) {
        vex_uint32 avg[4];
        for (int k = 0; k < 4; k++) avg[k] = average((vex_uint64)sum[k]);
        dest[i] = Output<Weighted>(avg);
        const std::size_t record = 4 * (std::size_t)i;
        for (int k = 0; k < 4; k++) sum[k] = (Lane)(sum[k] + entering[record + k] - leaving[record + k]);
    }
}
// 16-bit lanes: the rounded quotient through a truncated reciprocal 65536 div area.
template <bool Weighted>
void Average16(vex_uint32 *dest, vex_uint16 *sum, const vex_uint16 *entering, const vex_uint16 *leaving, vex_int area, vex_int len) {
    const vex_uint64 half = (vex_uint64)(area >> 1), r = 65536u / (vex_uint32)area;
    BoxAverage<Weighted>(dest, sum, entering, leaving, len, [=](vex_uint64 s) { return (vex_uint32)(((s + half) * r) >> 16); });
}
// 32-bit lanes, exact division.
template <bool Weighted>
void Average32(vex_uint32 *dest, vex_uint32 *sum, const vex_uint32 *entering, const vex_uint32 *leaving, vex_int area, vex_int len) {
    const vex_uint64 half = (vex_uint64)(area >> 1), a = (vex_uint64)(vex_uint32)area;
    BoxAverage<Weighted>(dest, sum, entering, leaving, len, [=](vex_uint64 s) { return (vex_uint32)std::min<vex_uint64>(255, (s + half) / a); });
}
// 32-bit lanes through the reciprocal 2^32 div area, keeping the high half of the product; areas of 1
// and 2 and sums of 2^31 or more (where that reciprocal or the product does not fit) divide exactly.
template <bool Weighted>
void Average32Approx(vex_uint32 *dest, vex_uint32 *sum, const vex_uint32 *entering, const vex_uint32 *leaving, vex_int area, vex_int len) {
    const vex_uint64 half = (vex_uint64)(area >> 1), a = (vex_uint64)(vex_uint32)area;
    const vex_uint64 r = a > 2 ? (1ull << 32) / a : 0;
    BoxAverage<Weighted>(dest, sum, entering, leaving, len, [=](vex_uint64 s) {
        vex_uint64 n = s + half;
        vex_uint64 q = (r == 0 || n >= (1ull << 31)) ? n / a : (n * r) >> 32;
        return (vex_uint32)std::min<vex_uint64>(255, q);
    });
}
} // namespace

void NYXAddSubVertSum16_c(vex_uint16 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int n) { VertSum<false>(s, e, l, n); }
void NYXAddSubVertSum16_d_c(vex_uint16 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int n) { VertSum<true>(s, e, l, n); }
void NYXAddSubVertSum32_c(vex_uint32 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int n) { VertSum<false>(s, e, l, n); }
void NYXAddSubVertSum32_d_c(vex_uint32 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int n) { VertSum<true>(s, e, l, n); }
void NYXDoBoxBlurAvg16_c(vex_uint32 *d, vex_uint16 *s, const vex_uint16 *e, const vex_uint16 *l, vex_int area, vex_int n) {
    Average16<false>(d, s, e, l, area, n);
}
void NYXDoBoxBlurAvg16_d_c(vex_uint32 *d, vex_uint16 *s, const vex_uint16 *e, const vex_uint16 *l, vex_int area, vex_int n) {
    Average16<true>(d, s, e, l, area, n);
}
void NYXDoBoxBlurAvg32_c(vex_uint32 *d, vex_uint32 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int area, vex_int n) {
    Average32<false>(d, s, e, l, area, n);
}
void NYXDoBoxBlurAvg32_d_c(vex_uint32 *d, vex_uint32 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int area, vex_int n) {
    Average32<true>(d, s, e, l, area, n);
}
void NYXDoBoxBlurAvg32_mmx(vex_uint32 *d, vex_uint32 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int area, vex_int n) {
    Average32Approx<false>(d, s, e, l, area, n);
}
void NYXDoBoxBlurAvg32_d_mmx(vex_uint32 *d, vex_uint32 *s, const vex_uint32 *e, const vex_uint32 *l, vex_int area, vex_int n) {
    Average32Approx<true>(d, s, e, l, area, n);
}

// Channel blur of 65-level maps.
void NYXChBlurMulCopy65_c(vex_uint8 *dest, const vex_uint8 *src, vex_int len, vex_int level) {
    for (vex_int i = 0; i < len; i++)
        dest[i] = (vex_uint8)std::min<vex_int64>(64, ((vex_int64)src[i] * level) >> 18);
}
void NYXChBlurAddMulCopy65_c(vex_uint8 *dest, const vex_uint8 *src, vex_int len, vex_int level) {
    for (vex_int i = 0; i < len; i++)
        dest[i] = (vex_uint8)std::clamp<vex_int64>(dest[i] + (((vex_int64)src[i] * level) >> 18), 0, 64);
}

vex_int NYXChBlurDistance(vex_int x, vex_int y) {
    vex_int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    vex_int big = std::max(ax, ay), small = std::min(ax, ay), s2 = small + (small >> 1);
    return big - (big >> 5) - (big >> 7) + (s2 >> 2) + (s2 >> 6);
}

namespace {
// The sum of the weights (w - d + 1) of every offset within distance w.
vex_int64 ChBlurTotal(vex_int w) {
    vex_int64 total = 0;
    for (vex_int y = -w; y <= w; y++)
        for (vex_int x = -w; x <= w; x++) {
            vex_int d = NYXChBlurDistance(x, y);
            if (d <= w) total += w - d + 1;
        }
    return total;
}
} // namespace

void NYXChBlurCopy65_c(vex_uint8 *dest, vex_int destpitch, vex_int destwidth, vex_int destheight, const vex_uint8 *src,
                       vex_int srcpitch, vex_int srcwidth, vex_int srcheight, vex_int w, vex_int level) {
    if (destheight <= 0 || destwidth <= 0) return;
    // Every row of the destination is cleared, padding up to the pitch included.
    const vex_int rowbytes = destpitch > 0 ? destpitch : destwidth;
    for (vex_int y = 0; y < destheight; y++) std::fill_n(dest + (std::ptrdiff_t)destpitch * y, rowbytes, 0);
    if (w < 0) w = -1; // no offsets at all
    const vex_int64 total = ChBlurTotal(w);
    const vex_int64 unit = total ? 0x40000 / total : 0x40000;
    for (vex_int y = -w; y <= w; y++) {
        for (vex_int x = -w; x <= w; x++) {
            vex_int d = NYXChBlurDistance(x, y);
            if (d > w) continue;
            const vex_int tap = (vex_int)(((vex_int64)level * unit * (w - d + 1)) >> 8);
            // The source lands w columns and rows in; rows and columns past the destination are cut.
            const vex_int col = x + w, width = std::min<vex_int>(srcwidth, destwidth - col);
            if (width <= 0) continue;
            for (vex_int k = 0; k < srcheight; k++) {
                const vex_int row = y + k + w;
                if (row >= destheight) break;
                NYXPixelOpTable.NYXChBlurAddMulCopy65(dest + (std::ptrdiff_t)destpitch * row + col,
                                                      src + (std::ptrdiff_t)srcpitch * k, width, tap);
            }
        }
    }
}
