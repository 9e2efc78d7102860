// Format conversions and dithers: the expected pixels of both result sets, the dither tables, the
// grouped 16-bit dither against a model of its own walk, pixman's conversions, and BMP files of every
// depth written by ImageMagick converted row by row to the pixels of its own RGBA dump.
#include "NYXDitherTables.h"
#include "PixelOpTestSupport.h"

#include <pixman.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace nPixelTest;

namespace {
const tNYXPixelOpTable &Set(bool native) { return native ? Tables().Native : Tables().Portable; }

// A destination of n elements of type E, a given number of elements past a 16-byte boundary, with
// guard bytes on both sides.
template <typename E> class tGuarded {
public:
    static constexpr size_t Guard = 32;
    static constexpr vex_uint8 GuardByte = 0xA7;
    // Everything starts as the guard byte, destination included. The 16 spare bytes pay for the
    // alignment step and part of the offset: with a step of 15 and 3 words of 4 bytes, 21 guard
    // bytes still follow the run.
    tGuarded(size_t n, int offset) : Storage(n * sizeof(E) + 2 * Guard + 16, GuardByte), Size(n) {
        auto base = reinterpret_cast<std::uintptr_t>(Storage.data());
        Begin = (16 - base % 16) % 16 + Guard + offset * sizeof(E);
    }
    E *Data() { return reinterpret_cast<E *>(Storage.data() + Begin); }
    std::vector<E> Content() const {
        std::vector<E> out(Size);
        // An empty vector may return a null data pointer, which memcpy must not get even for 0
        // bytes.
        if (Size) std::memcpy(out.data(), Storage.data() + Begin, Size * sizeof(E));
        return out;
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < Storage.size(); i++)
            if ((i < Begin || i >= Begin + Size * sizeof(E)) && Storage[i] != GuardByte) return false;
        return true;
    }

private:
    std::vector<vex_uint8> Storage;
    size_t Begin, Size;
};

// The exact level: floor(v m / 255), one more when the fraction exceeds t / 16.
int ExactLevel(int v, int m, int t) { return v * m / 255 + ((v * m % 255) * 16 > t * 255 ? 1 : 0); }

std::vector<vex_uint8> Bytes24(const Row &row) {
    std::vector<vex_uint8> out;
    for (u32 p : row)
        for (int k = 0; k < 3; k++) out.push_back((vex_uint8)Ch(p, k));
    return out;
}
std::vector<vex_uint16> Words15(const Row &row) {
    std::vector<vex_uint16> out;
    for (u32 p : row) out.push_back((vex_uint16)(p ^ p >> 16)); // every bit pattern, bit 15 included
    return out;
}

// One row through pixman's SRC from a source format to a8r8g8b8.
Row PixmanSrc(pixman_format_code_t format, void *bits, int n, int stride) {
    Row out(n, 0x5A5A5A5A);
    // pixman takes the stride in bytes and wants a multiple of 4. Both images only wrap the memory
    // of the caller, so out outlives their release.
    pixman_image_t *si = pixman_image_create_bits(format, n, 1, (uint32_t *)bits, stride);
    pixman_image_t *di = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, out.data(), n * 4);
    pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, n, 1);
    pixman_image_unref(si);
    pixman_image_unref(di);
    return out;
}
std::vector<Row> SampleRows() {
    std::mt19937 rng(131);
    std::vector<Row> rows;
    for (size_t r = 0; r < 120; r += 5) rows.push_back(IconRow(r, 48));
    for (int n = 0; n < 20; n++) rows.push_back(RandomRow(rng, 1 + rng() % 70));
    return rows;
}
} // namespace

TEST(PixelOpConvert, ExpectedPixelsOfBothSets) {
    Row pal(256);
    for (u32 n = 0; n < 256; n++) pal[n] = 0xFF000000 | n * 0x010101;
    // The 8-bit palette forms return the low byte of an entry, so 0x44, 0xDD, 0x55 and 0xEE tell
    // the first four indexes apart; from 4 on entry n has low byte n.
    pal[0] = 0x11223344, pal[1] = 0xAABBCCDD, pal[2] = 0x01020355, pal[3] = 0xFF0000EE;
    using Bytes = std::vector<vex_uint8>;
    for (bool native : {false, true}) {
        const tNYXPixelOpTable &t = Set(native);
        // The helpers hand back the whole buffer, so an expected list also states that the
        // elements past the count keep their fill.
        auto bytes = [](std::function<void(vex_uint8 *)> call) { Bytes out(10, 0xEE); call(out.data()); return out; };
        auto words = [](std::function<void(u32 *)> call) { Row out(6, 0xEEEEEEEE); call(out.data()); return out; };
        // The high nibble and the highest bit come first: 0x12 gives 1, 2, and 0xA5 gives 1, 0, 1,
        // 0, 0, 1, 0, 1. A count of 5 takes only the high half of the third byte, and the ninth
        // bit is the top one of 0x80.
        const vex_uint8 nibbles[3] = {0x12, 0x30, 0xA3}, bits[2] = {0xA5, 0x80};
        EXPECT_EQ(bytes([&](vex_uint8 *d) { t.NYXBLExpand4BitTo8Bit(d, nibbles, 5); }),
                  (Bytes{1, 2, 3, 0, 10, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(bytes([&](vex_uint8 *d) { t.NYXBLExpand4BitTo8BitPal(d, nibbles, 5, pal.data()); }),
                  (Bytes{0xDD, 0x55, 0xEE, 0x44, 10, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(words([&](u32 *d) { t.NYXBLExpand4BitTo32BitPal(d, nibbles, 5, pal.data()); }),
                  (Row{0xAABBCCDD, 0x01020355, 0xFF0000EE, 0x11223344, 0xFF0A0A0A, 0xEEEEEEEE}));
        EXPECT_EQ(bytes([&](vex_uint8 *d) { t.NYXBLExpand1BitTo8Bit(d, bits, 3); }),
                  (Bytes{1, 0, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(bytes([&](vex_uint8 *d) { t.NYXBLExpand1BitTo8BitPal(d, bits, 9, pal.data()); }),
                  (Bytes{0xDD, 0x44, 0xDD, 0x44, 0x44, 0xDD, 0x44, 0xDD, 0xDD, 0xEE}));
        EXPECT_EQ(words([&](u32 *d) { t.NYXBLExpand1BitTo32BitPal(d, bits, 2, pal.data()); }),
                  (Row{0xAABBCCDD, 0x11223344, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}));
        Row b32(8, 0xEEEEEEEE);
        Bytes b8(8, 0xEE);
        vex_uint8 idx[3] = {3, 0, 2};
        t.NYXBLExpand8BitTo8BitPal(b8.data(), idx, 3, pal.data());
        EXPECT_EQ(b8[0], 0xEE);
        EXPECT_EQ(b8[1], 0x44);
        EXPECT_EQ(b8[2], 0x55);
        t.NYXBLExpand8BitTo32BitPal(b32.data(), idx, 3, pal.data());
        EXPECT_EQ(b32[0], 0xFF0000EEu);
        t.NYXExpand8BitTo32BitGray(b32.data(), idx, 0);
        EXPECT_EQ(b32[0], 0xFF0000EEu) << "a count of 0 writes nothing";
        vex_uint8 grey = 0x80;
        t.NYXExpand8BitTo32BitGray(b32.data(), &grey, 1);
        EXPECT_EQ(b32[0], 0xFF808080u);

        // Bit 15 does not count: 0x8000 becomes opaque black. The third word, full red alone,
        // gives the grey 54.
        vex_uint16 w15[3] = {0x7FFF, 0x8000, 0x7C00};
        t.NYXBLConvert15BitTo32Bit(b32.data(), w15, 2);
        EXPECT_EQ(b32[0], 0xFFFFFFFFu);
        EXPECT_EQ(b32[1], 0xFF000000u);
        t.NYXBLConvert15BitTo8Bit(b8.data(), w15, 3);
        EXPECT_EQ(b8[0], 255);
        EXPECT_EQ(b8[2], 54);
        vex_uint8 rgb[6] = {255, 255, 255, 0, 255, 0};
        t.NYXBLConvert24BitTo8Bit(b8.data(), rgb, 2);
        EXPECT_EQ(b8[0], 255);
        EXPECT_EQ(b8[1], 182);
        // The grey of a pixel ignores its alpha: white at alpha 0 is 255, and green at 0x12 gives
        // the same 182 as the 24-bit form.
        u32 px[3] = {0x00FFFFFF, 0x1200FF00, 0x80408090};
        t.NYXBLConvert32BitTo8Bit(b8.data(), px, 2);
        EXPECT_EQ(b8[0], 255);
        EXPECT_EQ(b8[1], 182);
        t.NYXBLConvert32BitTo32Bit_NoneAlpha(b32.data(), px, 3);
        EXPECT_EQ(b32[1], 0xFF00FF00u);
        t.NYXBLConvert32BitTo32Bit_MulAddAlpha(b32.data(), px, 3);
        EXPECT_EQ(b32[2], 0x80408090u);
        // Here colours are divided by alpha: 0x40 * 255 / 128 is 127 (0x7F), and 0x80 gives 255.
        // 0x90 is larger than its alpha and is held at 255 too; alpha 0 turns the whole pixel into
        // 0.
        u32 premul[2] = {0x00123456, 0x80408090};
        t.NYXBLConvert32BitTo32Bit_AddAlpha(b32.data(), premul, 2);
        EXPECT_EQ(b32[0], 0u);
        EXPECT_EQ(b32[1], 0x807FFFFFu);
        for (auto convert : {t.NYXBLConvert24BitTo32Bit, t.NYXConvert24BitTo32Bit}) {
            vex_uint8 bgr[3] = {0x11, 0x22, 0x33};
            convert(b32.data(), bgr, 1);
            EXPECT_EQ(b32[0], 0xFF332211u) << "blue, green, red in that order";
        }
    }
}

TEST(PixelOpConvert, DitherTables) {
    NYXInitPixelOps();
    // Each entry is (m, t, v), in the order of the loops, since the comparison below is against an
    // ordered list. The four m are the top levels of the channels: 5 and 6 for the palette, 31 and
    // 63 for the 16-bit words.
    std::vector<std::tuple<int, int, int>> differences;
    for (int m : {5, 6, 31, 63})
        for (int t = 0; t < 16; t++)
            for (int v = 0; v < 256; v++)
                if (NYXDitherLevel(v, m, t) != ExactLevel(v, m, t)) differences.emplace_back(m, t, v);
    // At these values v * 5 / 255 is a whole number (1, 2 and 4), and at threshold 0
    // NYXDitherLevel still goes one up. 153, whose level 3 is whole as well, does not do so.
    EXPECT_EQ(differences, (std::vector<std::tuple<int, int, int>>{{5, 0, 51}, {5, 0, 102}, {5, 0, 204}}));
    EXPECT_EQ(NYXDitherLevel(51, 5, 0), 2);
    EXPECT_EQ(NYXDitherLevel(102, 5, 0), 3);
    EXPECT_EQ(NYXDitherLevel(204, 5, 0), 5);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int v = 0; v < 256; v++) {
                ASSERT_EQ(NYXDitherTable16[0][i][j][0][v], NYXDitherLevel(v, 31, NYXDitherPattern[i][j]));
                // Green takes its threshold from the 2 x 2 corner of the pattern, shifted by one
                // row and one column: cell (3, 2) reads pattern cell (0, 1).
                ASSERT_EQ(NYXDitherTable16[0][i][j][1][v], NYXDitherLevel(v, 63, NYXDitherPattern[(i + 1) % 2][(j + 1) % 2]));
                ASSERT_EQ(std::memcmp(NYXDitherTable16[0], NYXDitherTable16[1], sizeof NYXDitherTable16[0]), 0);
                // The 8-bit tables hold levels already multiplied by their step, so a palette
                // index is a plain sum: red in steps of 1, green of 6, blue of 42. White is 5 + 36
                // + 210 = 251. Row and column of the pattern are swapped against the 16-bit
                // tables.
                ASSERT_EQ(NYXDitherTable8[1][i][j][v], 6 * NYXDitherLevel(v, 6, NYXDitherPattern[j][(i + 1) % 2]));
                ASSERT_EQ(NYXDitherTable8[2][i][j][v], 42 * NYXDitherLevel(v, 5, NYXDitherPattern[j][i]));
            }
    const int blue[6] = {0, 51, 102, 153, 204, 255}, green[7] = {0, 42, 85, 127, 170, 212, 255};
    EXPECT_EQ(NYXDitherPalette[0][42 * 3], blue[3]);
    EXPECT_EQ(NYXDitherPalette[1][6 * 3], green[3]);
    EXPECT_EQ(NYXDitherPalette[2][251], 255);
    EXPECT_EQ(NYXDitherPalette[1][251], green[6]);
    // 6 * 7 * 6 = 252 colours are used; the four entries left over are black.
    for (int n = 252; n < 256; n++)
        EXPECT_EQ(NYXDitherPalette[0][n] | NYXDitherPalette[1][n] | NYXDitherPalette[2][n], 0);
    EXPECT_EQ(NYXReciprocalTable[0], 65536u);
    EXPECT_EQ(NYXReciprocalTable[3], 21845u);
    EXPECT_EQ(NYXReciprocalTable[255], 257u);
    // Signed 16-bit entries cannot hold 65536 or 32768, so the first three are capped at 32767;
    // from 3 on 65536 / n fits.
    EXPECT_EQ(NYXReciprocalTable16[0], 32767);
    EXPECT_EQ(NYXReciprocalTable16[1], 32767);
    EXPECT_EQ(NYXReciprocalTable16[2], 32767);
    EXPECT_EQ(NYXReciprocalTable16[3], 21845);
}

TEST(PixelOpConvert, DitherVectors) {
    for (bool native : {false, true}) {
        const tNYXPixelOpTable &t = Set(native);
        for (int x = 0; x < 4; x++)
            for (int y = 0; y < 4; y++) {
                const Row src = {0x00FFFFFF, 0xFF000000, 0x00330000, 0x00808080, 0x00FFFFFF, 0, 0x00330000};
                vex_uint8 idx[7];
                t.NYXDither32BitTo8Bit(idx, src.data(), 7, x, y);
                EXPECT_EQ(idx[0], 251);
                EXPECT_EQ(idx[1], 0);
                // Red 0x33 is exactly level 1, and the higher 2 comes only where the threshold is
                // 0, at an odd column and an odd row. The pixel is the third of the run, hence x +
                // 2.
                EXPECT_EQ(idx[2], ((x + 2) % 2 && y % 2) ? 2 : 1) << x << "," << y;
                vex_uint16 w[7];
                t.NYXDither32BitTo16Bit565(w, src.data(), 7, x, y);
                EXPECT_EQ(w[0], 0xFFFF);
                EXPECT_EQ(w[1], 0);
                // 128 * 31 / 255 is 15.56, so the threshold decides between 15 and 16.
                EXPECT_TRUE((w[3] >> 11) == 16 || (w[3] >> 11) == 15);
                t.NYXDither32BitTo16Bit555(w, src.data(), 7, x, y);
                EXPECT_EQ(w[0], 0x7FFF);
            }
        // Only the offsets mod 4 count.
        std::mt19937 rng(5);
        Row src = RandomRow(rng, 37);
        // -1 pairs with 3, so a negative offset has to wrap as with & 3; -1 % 4 is -1 in C++ and
        // would index before the table.
        for (auto [a, b] : {std::pair{1, 5}, std::pair{2, 6}, std::pair{-1, 3}}) {
            std::vector<vex_uint16> wa(37), wb(37);
            t.NYXDither32BitTo16Bit565(wa.data(), src.data(), 37, a, 1);
            t.NYXDither32BitTo16Bit565(wb.data(), src.data(), 37, b, 1);
            EXPECT_EQ(wa, wb);
            t.NYXDither32BitTo16Bit555(wa.data(), src.data(), 37, 3, a);
            t.NYXDither32BitTo16Bit555(wb.data(), src.data(), 37, 3, b);
            EXPECT_EQ(wa, wb);
            std::vector<vex_uint8> ia(37), ib(37);
            t.NYXDither32BitTo8Bit(ia.data(), src.data(), 37, a, b);
            t.NYXDither32BitTo8Bit(ib.data(), src.data(), 37, b, a);
            EXPECT_EQ(ia, ib);
        }
    }
}

namespace {
// The portable 16-bit dither of a pixel at pattern row i, column j (j may run into following rows).
vex_uint16 ModelWord(u32 p, int i, int j, bool green6) {
    // j runs up to 6, and passing 3 moves on to the next row: i = 3, j = 5 reads row 0, column 1.
    int row = (i + j / 4) % 4, col = j % 4;
    int r = NYXDitherLevel(Ch(p, 2), 31, NYXDitherPattern[row][col]);
    int b = NYXDitherLevel(Ch(p, 0), 31, NYXDitherPattern[row][col]);
    int g = green6 ? NYXDitherLevel(Ch(p, 1), 63, NYXDitherPattern[(row + 1) % 2][(col + 1) % 2])
                   : NYXDitherLevel(Ch(p, 1), 31, NYXDitherPattern[row][col]);
    // Green starts at bit 5 in both layouts; its sixth bit moves red from bit 10 to bit 11.
    return (vex_uint16)(green6 ? r << 11 | g << 5 | b : r << 10 | g << 5 | b);
}
// The grouped walk: groups of four from the first pixel read columns j..j+3 of row i unwrapped, the
// last one to three pixels as the portable form.
std::vector<vex_uint16> GroupModel(const Row &src, int x, int y, bool green6) {
    std::vector<vex_uint16> out(src.size());
    // With x = 3 a group reads columns 3, 4, 5, 6, so its first pixel stays in row y & 3 and the
    // other three come from columns 0..2 of the next row. Each group starts at the same column, as
    // n grows by 4.
    size_t n = 0, len = src.size();
    for (; len - n >= 4; n += 4)
        for (int m = 0; m < 4; m++) out[n + m] = ModelWord(src[n + m], y & 3, (x & 3) + m, green6);
    // The rest wraps its column instead and stays in row y & 3: at x = 3 the pixels after a full
    // group use columns 3, 0, 1.
    for (; n < len; n++) out[n] = ModelWord(src[n], y & 3, (int)((x + n) & 3), green6);
    return out;
}
} // namespace

TEST(PixelOpConvert, GroupedDithersEqualTheirModel) {
    std::mt19937 rng(565);
    for (bool green6 : {true, false}) {
        for (size_t len = 0; len <= 67; len++) {
            Row src = len % 2 ? RandomRow(rng, len) : IconRow(len, len);
            for (int offset = 0; offset < 4; offset++) {
                int x = (int)(rng() % 9) - 2, y = (int)(rng() % 8);
                for (bool native : {false, true}) {
                    tGuarded<vex_uint16> dest(len, offset);
                    auto fn = green6 ? Set(native).NYXDither32BitTo16Bit565 : Set(native).NYXDither32BitTo16Bit555;
                    fn(dest.Data(), src.data(), (vex_int)len, x, y);
                    auto expected = GroupModel(src, x, y, green6);
                    if (!native) // the portable form never leaves the pattern row
                        for (size_t n = 0; n < len; n++) expected[n] = ModelWord(src[n], y & 3, (int)((x + n) & 3), green6);
                    ASSERT_EQ(dest.Content(), expected) << "len " << len << " x " << x << " native " << native;
                    ASSERT_TRUE(dest.GuardsIntact());
                }
                // At x offsets that are multiples of 4 the two sets agree.
                std::vector<vex_uint16> a(len), b(len);
                Tables().Portable.NYXDither32BitTo16Bit565(a.data(), src.data(), (vex_int)len, 4 * offset, y);
                Tables().Native.NYXDither32BitTo16Bit565(b.data(), src.data(), (vex_int)len, 4 * offset, y);
                ASSERT_EQ(a, b);
            }
        }
    }
}

TEST(PixelOpConvert, TwentyFourBitFormsAtEveryLengthAndAlignment) {
    std::mt19937 rng(24);
    for (size_t len = 0; len <= 67; len++) {
        Row row = RandomRow(rng, len);
        std::vector<vex_uint8> src = Bytes24(row); // exactly 3 len bytes: a read past it is caught
        Row expected;
        for (u32 p : row) expected.push_back(p | 0xFF000000);
        for (int offset = 0; offset < 4; offset++)
            for (bool native : {false, true})
                for (bool bl : {false, true}) {
                    tGuarded<u32> dest(len, offset);
                    (bl ? Set(native).NYXBLConvert24BitTo32Bit : Set(native).NYXConvert24BitTo32Bit)(dest.Data(), src.data(), (vex_int)len);
                    ASSERT_EQ(dest.Content(), expected) << len;
                    ASSERT_TRUE(dest.GuardsIntact());
                }
    }
}

TEST(PixelOpConvert, EqualPixmanConversions) {
    for (const Row &row : SampleRows()) {
        const int n = (int)row.size();
        for (bool native : {false, true}) {
            const tNYXPixelOpTable &t = Set(native);
            Row ours(n);
            std::vector<vex_uint8> b24 = Bytes24(row);
            b24.resize(b24.size() + 4); // pixman reads whole words
            for (auto convert : {t.NYXBLConvert24BitTo32Bit, t.NYXConvert24BitTo32Bit}) {
                convert(ours.data(), b24.data(), n);
                // n pixels take 3n bytes; with 4 more, rounding down to a multiple of 4 still
                // covers the row: n = 5 gives 19 bytes and a stride of 16.
                ASSERT_EQ(ours, PixmanSrc(PIXMAN_r8g8b8, b24.data(), n, (int)(b24.size() & ~size_t(3))));
            }
            std::vector<vex_uint16> w15 = Words15(row);
            w15.resize(w15.size() + 2);
            t.NYXBLConvert15BitTo32Bit(ours.data(), w15.data(), n);
            ASSERT_EQ(ours, PixmanSrc(PIXMAN_x1r5g5b5, w15.data(), n, (int)(w15.size() * 2 & ~size_t(3))));
            Row copy = row;
            t.NYXBLConvert32BitTo32Bit_NoneAlpha(ours.data(), row.data(), n);
            ASSERT_EQ(ours, PixmanSrc(PIXMAN_x8r8g8b8, copy.data(), n, n * 4));
        }
    }
}

namespace {
// A BMP file as written by ImageMagick: the header fields the rows need, and the rows top first.
struct tBmp {
    int Width = 0, Height = 0, Bits = 0;
    std::vector<vex_uint32> Palette;
    std::vector<std::vector<vex_uint8>> Rows;
};
vex_uint32 Le(const std::vector<vex_uint8> &d, size_t at, int bytes) {
    vex_uint32 v = 0;
    // Runs from the last byte down, so the first one ends up lowest. at() throws when the file is
    // too short, which fails the test instead of reading past the data.
    for (int k = bytes - 1; k >= 0; k--) v = v << 8 | d.at(at + k);
    return v;
}
tBmp ReadBmp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // The extra brackets around the first iterator keep this from being read as a function
    // declaration.
    std::vector<vex_uint8> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tBmp bmp;
    size_t offset = Le(d, 10, 4), header = Le(d, 14, 4);
    bmp.Width = (int)Le(d, 18, 4);
    int height = (int)Le(d, 22, 4);
    bmp.Bits = (int)Le(d, 28, 2);
    // 0 is uncompressed and 3 stands for channel masks; both store plain rows, unlike the
    // run-length forms.
    EXPECT_TRUE(Le(d, 30, 4) == 0 || Le(d, 30, 4) == 3) << path << ": compressed";
    if (bmp.Bits <= 8) {
        size_t colours = Le(d, 46, 4) ? Le(d, 46, 4) : (size_t)1 << bmp.Bits;
        // The table follows the 14-byte file header and the info header. The fourth byte of an
        // entry is reserved, so alpha is set here to match the opaque dump.
        for (size_t i = 0; i < colours; i++) bmp.Palette.push_back(Le(d, 14 + header + 4 * i, 4) | 0xFF000000);
        bmp.Palette.resize(256, 0xFF000000);
    }
    bmp.Height = height < 0 ? -height : height;
    // Rows are padded to 4 bytes: 70 pixels of 1 bit take (70 + 31) / 32 * 4 = 12.
    size_t stride = ((size_t)bmp.Width * bmp.Bits + 31) / 32 * 4;
    for (int y = 0; y < bmp.Height; y++) {
        // A positive height means that the bottom row is stored first, so y counts from the end; a
        // negative one is top first already.
        size_t at = offset + stride * (height < 0 ? y : bmp.Height - 1 - y);
        bmp.Rows.emplace_back(d.begin() + at, d.begin() + at + stride);
    }
    return bmp;
}
} // namespace

TEST(PixelOpConvert, ImageMagickBitmapsOfEveryDepth) {
    const char *convert = "/usr/bin/convert";
    if (!std::filesystem::exists(convert)) GTEST_SKIP() << "ImageMagick is not installed";
    auto folder = std::filesystem::temp_directory_path() / ("wyfr-bmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct tCase {
        int Bits;
        const char *Options;
    } const cases[] = {
        {1, "rose: +dither -colors 2 -compress none BMP3:"},
        {4, "rose: +dither -colors 16 -compress none BMP3:"},
        {8, "rose: +dither -colors 200 -compress none BMP3:"},
        {16, "rose: -define bmp:subtype=RGB555 BMP:"},
        {24, "granite: -type truecolor BMP3:"},
        {32, "logo: -resize 61x -alpha set -channel A -fx i/w +channel -type truecolormatte BMP:"},
    };
    for (const tCase &c : cases) {
        std::string bmpfile = (folder / (std::to_string(c.Bits) + ".bmp")).string();
        std::string rgbafile = (folder / (std::to_string(c.Bits) + ".rgba")).string();
        // The dump is decoded from the BMP just written, not from the source picture, so colour
        // reduction is in both sides of the comparison. && stops the second step when the first
        // fails. Options ends in the format prefix, to which the path is joined.
        std::string command = std::string(convert) + " " + c.Options + bmpfile + " 2>/dev/null && " + convert + " " +
                              bmpfile + " -depth 8 rgba:" + rgbafile;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        tBmp bmp = ReadBmp(bmpfile);
        // Checks that the writer chose the depth asked for; otherwise the switch below would run a
        // routine on rows of another layout.
        ASSERT_EQ(bmp.Bits, c.Bits);
        std::ifstream in(rgbafile, std::ios::binary);
        std::vector<vex_uint8> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(rgba.size(), (size_t)bmp.Width * bmp.Height * 4);
        for (bool native : {false, true}) {
            const tNYXPixelOpTable &t = Set(native);
            for (int y = 0; y < bmp.Height; y++) {
                Row ours(bmp.Width);
                const vex_uint8 *src = bmp.Rows[y].data();
                switch (c.Bits) {
                case 1: t.NYXBLExpand1BitTo32BitPal(ours.data(), src, bmp.Width, bmp.Palette.data()); break;
                case 4: t.NYXBLExpand4BitTo32BitPal(ours.data(), src, bmp.Width, bmp.Palette.data()); break;
                case 8: t.NYXBLExpand8BitTo32BitPal(ours.data(), src, bmp.Width, bmp.Palette.data()); break;
                case 16: t.NYXBLConvert15BitTo32Bit(ours.data(), reinterpret_cast<const vex_uint16 *>(src), bmp.Width); break;
                case 24: t.NYXBLConvert24BitTo32Bit(ours.data(), src, bmp.Width); break;
                case 32: t.NYXBLConvert32BitTo32Bit_MulAddAlpha(ours.data(), reinterpret_cast<const u32 *>(src), bmp.Width); break;
                }
                for (int x = 0; x < bmp.Width; x++) {
                    const vex_uint8 *q = &rgba[((size_t)y * bmp.Width + x) * 4];
                    // The dump has bytes red, green, blue, alpha, while pixels here are words with
                    // alpha on top and blue lowest.
                    u32 theirs = (u32)q[3] << 24 | (u32)q[0] << 16 | (u32)q[1] << 8 | q[2];
                    ASSERT_EQ(ours[x], theirs) << c.Bits << " bits, row " << y << ", column " << x;
                }
            }
        }
    }
    // Reached when no assertion failed; an ASSERT returns earlier and leaves the files in place.
    std::filesystem::remove_all(folder);
}
