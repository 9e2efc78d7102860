// Format conversions of one scan line (palette, 15-, 24- and 32-bit sources to 8- and 32-bit pixels)
// and the ordered dithers to 16-bit words and palette indices, portable forms; the dither tables.
#include "NYXDitherTables.h"
#include "NYXPixelOpForms.h"

#include <cmath>

// Holds each threshold from 0 to 15 once. The top left two by two corner (0, 12, 8, 4) also serves
// alone as a coarser pattern.
const vex_uint8 NYXDitherPattern[4][4] = {{0, 12, 2, 14}, {8, 4, 10, 6}, {3, 15, 1, 13}, {11, 7, 9, 5}};
// Indexed by copy, pattern row, column, width (0 for five bits, 1 for six) and channel value. The
// second copy lets a column index run past row 3 and still meet valid thresholds.
alignas(64) vex_uint8 NYXDitherTable16[2][4][4][2][256];
// Indexed by channel, line, column and value. Channel 0 is bits 16 to 23 of the pixel; the entries
// are already multiplied by 1, 6 or 42, so adding three gives a palette index.
alignas(64) vex_uint8 NYXDitherTable8[3][4][4][256];
// Plane 0 belongs to the pixel's low byte and plane 2 to bits 16 to 23, the reverse of the channel
// order in NYXDitherTable8.
vex_uint8 NYXDitherPalette[3][256];
vex_uint32 NYXReciprocalTable[256];
vex_uint16 NYXReciprocalTable16[256];

// Gives v's level on a scale of 0 to m, going one up when the fraction left over exceeds t / 16.
// For v = 128 and m = 31 the product is about 15.561, so thresholds 0 to 8 give 16 and 9 to 15
// give 15. The comparison is strict, so 0 stays 0 at every threshold.
vex_uint8 NYXDitherLevel(vex_int v, vex_int m, vex_int t) {
    // v / 255 rounded to a double, then scaled in extended precision: this is what puts 51, 102 and
    // 204 one level up at m = 5, threshold 0 (their products land just above a whole number).
    double q = (double)v * (1.0 / 255.0);
    long double x = (long double)q * (long double)m;
    long double whole = std::floor(x);
    return (vex_uint8)((vex_int)whole + (x - whole > (long double)t / 16.0L ? 1 : 0));
}

// Has to run before any dither here, since the tables hold zeros until then.
void NYXBuildDitherTables() {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            for (int v = 0; v < 256; v++) {
                vex_uint8 l5 = NYXDitherLevel(v, 31, NYXDitherPattern[i][j]);
                // The remainders keep the six-bit channel to the two by two corner, shifted by one
                // each way: cell (0, 0) uses threshold 4.
                vex_uint8 l6 = NYXDitherLevel(v, 63, NYXDitherPattern[(i + 1) % 2][(j + 1) % 2]);
                for (int copy = 0; copy < 2; copy++) {
                    NYXDitherTable16[copy][i][j][0][v] = l5;
                    NYXDitherTable16[copy][i][j][1][v] = l6;
                }
                // The 8-bit tables take the line first and the column second, while the pattern is
                // read column first, so it lies transposed against the 16-bit tables.
                const int p = j, q = i;
                NYXDitherTable8[0][p][q][v] = NYXDitherLevel(v, 5, NYXDitherPattern[(q + 1) % 2][(p + 1) % 2]);
                NYXDitherTable8[1][p][q][v] = (vex_uint8)(6 * NYXDitherLevel(v, 6, NYXDitherPattern[q][(p + 1) % 2]));
                NYXDitherTable8[2][p][q][v] = (vex_uint8)(42 * NYXDitherLevel(v, 5, NYXDitherPattern[q][p]));
            }
        }
    }
    for (int b = 0; b < 6; b++) {
        for (int g = 0; g < 7; g++) {
            for (int r = 0; r < 6; r++) {
                // The same weights as in NYXDitherTable8, so a dithered sum finds its own colour
                // here. The largest index is 210 + 36 + 5 = 251.
                int n = 42 * b + 6 * g + r;
                NYXDitherPalette[0][n] = (vex_uint8)(b * 255 / 5);
                NYXDitherPalette[1][n] = (vex_uint8)(g * 255 / 6);
                NYXDitherPalette[2][n] = (vex_uint8)(r * 255 / 5);
            }
        }
    }
    // The 6 * 7 * 6 = 252 colours leave four entries over, which no dithered pixel refers to.
    for (int n = 252; n < 256; n++) NYXDitherPalette[0][n] = NYXDitherPalette[1][n] = NYXDitherPalette[2][n] = 0;
    // Zero has no reciprocal, so entry 0 is set by hand to the same value as entry 1.
    NYXReciprocalTable[0] = 65536;
    NYXReciprocalTable16[0] = 32767;
    for (int i = 1; i < 256; i++) {
        NYXReciprocalTable[i] = 65536u / (vex_uint32)i;
        // Capped to stay within a signed 16-bit lane. Only 1 (65536) and 2 (32768) reach the cap;
        // 3 gives 21845.
        NYXReciprocalTable16[i] = (vex_uint16)(65536 / i > 32767 ? 32767 : 65536 / i);
    }
}

namespace {
// Each pixel of a packed 1- or 4-bit row, most significant first, handed to put(n, value).
template <int Bits, typename Put> void Unpack(const vex_uint8 *src, vex_int len, Put put) {
    constexpr int per = 8 / Bits, mask = (1 << Bits) - 1;
    for (vex_int n = 0; n < len; n++) {
        // The first pixel sits in the highest bits: at four bits the shifts go 4, 0, at one bit 7
        // down to 0. Spare bits in the last byte are ignored.
        int shift = 8 - Bits * (int)(n % per + 1);
        put(n, (src[n / per] >> shift) & mask);
    }
}
inline vex_uint8 Low(vex_uint32 v) { return (vex_uint8)(v & 0xFF); }
// Grey of the library's weights (sum 256) on 8-bit channels.
inline vex_uint8 Grey24(vex_uint32 b, vex_uint32 g, vex_uint32 r) { return (vex_uint8)((19 * b + 183 * g + 54 * r) >> 8); }
} // namespace

// Only the low byte of each palette entry is kept, so the palette is expected to carry its 8-bit
// value there.
void NYXBLExpand1BitTo8BitPal_c(vex_uint8 *dest, const vex_uint8 *src, vex_int len, const vex_uint32 *pal) {
    Unpack<1>(src, len, [&](vex_int n, int v) { dest[n] = Low(pal[v]); });
}
void NYXBLExpand1BitTo8Bit_c(vex_uint8 *dest, const vex_uint8 *src, vex_int len) {
    Unpack<1>(src, len, [&](vex_int n, int v) { dest[n] = (vex_uint8)v; });
}
void NYXBLExpand1BitTo32BitPal_c(vex_uint32 *dest, const vex_uint8 *src, vex_int len, const vex_uint32 *pal) {
    Unpack<1>(src, len, [&](vex_int n, int v) { dest[n] = pal[v]; });
}
void NYXBLExpand4BitTo8BitPal_c(vex_uint8 *dest, const vex_uint8 *src, vex_int len, const vex_uint32 *pal) {
    Unpack<4>(src, len, [&](vex_int n, int v) { dest[n] = Low(pal[v]); });
}
void NYXBLExpand4BitTo8Bit_c(vex_uint8 *dest, const vex_uint8 *src, vex_int len) {
    Unpack<4>(src, len, [&](vex_int n, int v) { dest[n] = (vex_uint8)v; });
}
void NYXBLExpand4BitTo32BitPal_c(vex_uint32 *dest, const vex_uint8 *src, vex_int len, const vex_uint32 *pal) {
    Unpack<4>(src, len, [&](vex_int n, int v) { dest[n] = pal[v]; });
}
void NYXBLExpand8BitTo8BitPal_c(vex_uint8 *dest, const vex_uint8 *src, vex_int len, const vex_uint32 *pal) {
    for (vex_int n = 0; n < len; n++) dest[n] = Low(pal[src[n]]);
}
void NYXBLExpand8BitTo32BitPal_c(vex_uint32 *dest, const vex_uint8 *src, vex_int len, const vex_uint32 *pal) {
    for (vex_int n = 0; n < len; n++) dest[n] = pal[src[n]];
}
void NYXExpand8BitTo32BitGray_c(vex_uint32 *dest, const vex_uint8 *src, vex_int len) {
    // The multiplication copies the grey into three bytes without carries: 0x80 becomes
    // 0xFF808080.
    for (vex_int n = 0; n < len; n++) dest[n] = 0xFF000000u | src[n] * 0x010101u;
}

void NYXBLConvert15BitTo8Bit_c(vex_uint8 *dest, const vex_uint16 *src, vex_int len) {
    for (vex_int n = 0; n < len; n++) {
        vex_uint32 w = src[n], r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
        // The weights add up to 264 rather than 256, which makes up for five-bit channels ending
        // at 31: white gives 31 * 264 >> 5 = 255. Bit 15 of the source is ignored.
        dest[n] = (vex_uint8)((56 * r + 187 * g + 21 * b) >> 5);
    }
}
void NYXBLConvert15BitTo32Bit_c(vex_uint32 *dest, const vex_uint16 *src, vex_int len) {
    for (vex_int n = 0; n < len; n++) {
        vex_uint32 w = src[n];
        // The top three bits are repeated below the five, so the full range is reached: 31 becomes
        // 248 + 7 = 255, and 16 becomes 132.
        auto widen = [w](int shift) { vex_uint32 f = (w >> shift) & 31; return (f << 3) + (f >> 2); };
        dest[n] = 0xFF000000u | widen(10) << 16 | widen(5) << 8 | widen(0);
    }
}
void NYXBLConvert24BitTo8Bit_c(vex_uint8 *dest, const vex_uint8 *src, vex_int len) {
    for (vex_int n = 0; n < len; n++, src += 3) dest[n] = Grey24(src[0], src[1], src[2]);
}
void NYXBLConvert24BitTo32Bit_c(vex_uint32 *dest, const vex_uint8 *src, vex_int len) {
    // Read byte by byte, so the source needs no alignment and nothing past the last triple is
    // touched.
    for (vex_int n = 0; n < len; n++, src += 3)
        dest[n] = 0xFF000000u | (vex_uint32)src[2] << 16 | (vex_uint32)src[1] << 8 | src[0];
}
void NYXConvert24BitTo32Bit_c(vex_uint32 *dest, const vex_uint8 *src, vex_int len) {
    NYXBLConvert24BitTo32Bit_c(dest, src, len);
}
void NYXBLConvert32BitTo8Bit_c(vex_uint8 *dest, const vex_uint32 *src, vex_int len) {
    for (vex_int n = 0; n < len; n++) {
        vex_uint32 p = src[n];
        dest[n] = Grey24(p & 255, (p >> 8) & 255, (p >> 16) & 255);
    }
}
void NYXBLConvert32BitTo32Bit_NoneAlpha_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    for (vex_int n = 0; n < len; n++) dest[n] = src[n] | 0xFF000000u;
}
void NYXBLConvert32BitTo32Bit_MulAddAlpha_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    for (vex_int n = 0; n < len; n++) dest[n] = src[n];
}
// The pixel's alpha picks a 256-entry row of the table, and each colour byte is replaced by its
// entry there. The alpha itself is kept.
void NYXBLConvert32BitTo32Bit_AddAlpha_c(vex_uint32 *dest, const vex_uint32 *src, vex_int len) {
    for (vex_int n = 0; n < len; n++) {
        vex_uint32 p = src[n], a = p >> 24;
        const vex_uint8 *row = NYXUnmultiplyTable + a * 256;
        dest[n] = a << 24 | (vex_uint32)row[(p >> 16) & 255] << 16 | (vex_uint32)row[(p >> 8) & 255] << 8 |
                  row[p & 255];
    }
}

namespace {
// (x + n) mod 4 for any offset, negative or near the limits of vex_int.
inline int Column(vex_int x, vex_int n) { return (int)(((vex_uint32)x + (vex_uint32)n) & 3); }
// A 16-bit dithered word from pattern row i, column j: green from the 6-bit part when six bits wide.
// The column may run past 3 into the following rows (and from row 3 into the second copy).
template <bool Green6> inline vex_uint16 Word16(vex_uint32 p, int i, int j) {
    // One column spans two tables of 256 entries, hence 512. Row 3 with column 5 lands in the
    // second copy at row 0, column 1.
    const vex_uint8 *t = &NYXDitherTable16[0][i][0][0][0] + j * 512;
    vex_uint32 r = t[(p >> 16) & 255], g = t[(Green6 ? 256 : 0) + ((p >> 8) & 255)], b = t[p & 255];
    // The levels cannot run into each other: at most 31, 63 and 31, which in the 565 layout sum to
    // 65535.
    return (vex_uint16)(Green6 ? (r << 11) + (g << 5) + b : (r << 10) + (g << 5) + b);
}
// Each pixel's column wraps within its own pattern row, so the result depends only on the pixel's
// place and not on where a run starts.
template <bool Green6> void Dither16(vex_uint16 *dest, const vex_uint32 *src, vex_int len, vex_int x, vex_int y) {
    const int i = (int)(y & 3);
    for (vex_int n = 0; n < len; n++) dest[n] = Word16<Green6>(src[n], i, Column(x, n));
}
// Four pixels at a time reading columns j..j+3 of row i without wrapping, so the pixels past column 3
// take the thresholds of the next pattern row; the last one to three pixels one by one.
template <bool Green6> void Dither16Groups(vex_uint16 *dest, const vex_uint32 *src, vex_int len, vex_int x, vex_int y) {
    // j is fixed for the run, because each group moves on by exactly four columns. With x = 2, a
    // group takes columns 2 and 3 of row i, then 0 and 1 of the row after it.
    const int i = (int)(y & 3), j = (int)(x & 3);
    vex_int n = 0;
    for (; len - n >= 4; n += 4)
        for (int m = 0; m < 4; m++) dest[n + m] = Word16<Green6>(src[n + m], i, j + m);
    // These wrap within row i, unlike the groups above.
    for (; n < len; n++) dest[n] = Word16<Green6>(src[n], i, Column(x, n));
}
} // namespace

void NYXDither32BitTo16Bit565_c(vex_uint16 *dest, const vex_uint32 *src, vex_int len, vex_int x, vex_int y) {
    Dither16<true>(dest, src, len, x, y);
}
void NYXDither32BitTo16Bit555_c(vex_uint16 *dest, const vex_uint32 *src, vex_int len, vex_int x, vex_int y) {
    Dither16<false>(dest, src, len, x, y);
}
// Matches the portable form when x is a multiple of four; at other offsets some pixels take
// thresholds from another row, so the two can differ.
void NYXDither32BitTo16Bit565_mmx(vex_uint16 *dest, const vex_uint32 *src, vex_int len, vex_int x, vex_int y) {
    Dither16Groups<true>(dest, src, len, x, y);
}
void NYXDither32BitTo16Bit555_mmx(vex_uint16 *dest, const vex_uint32 *src, vex_int len, vex_int x, vex_int y) {
    Dither16Groups<false>(dest, src, len, x, y);
}
void NYXDither32BitTo8Bit_c(vex_uint8 *dest, const vex_uint32 *src, vex_int len, vex_int x, vex_int y) {
    const int p = (int)(y & 3);
    for (vex_int n = 0; n < len; n++) {
        const int q = Column(x, n);
        vex_uint32 c = src[n];
        // The sum is at most 251 and indexes the colours of NYXDitherPalette.
        dest[n] = (vex_uint8)(NYXDitherTable8[0][p][q][(c >> 16) & 255] + NYXDitherTable8[1][p][q][(c >> 8) & 255] +
                              NYXDitherTable8[2][p][q][c & 255]);
    }
}
