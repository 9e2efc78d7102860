// Box blur and channel blur: column sums and running averages of both sets against models of their
// own formulas (the 16-bit reciprocal, the exact and the approximated 32-bit division), the Part's
// values, a whole blur driven through the routines against a direct average, and the 65-level maps.
#include "NYXChBlur.h"
#include "PixelOpTestSupport.h"

using namespace nPixelTest;

namespace {
const tNYXPixelOpTable &Set(bool native) { return native ? Tables().Native : Tables().Portable; }
// The weight a + (a >> 7) runs from 0 to 256, so an opaque colour comes through unchanged and >> 8
// can stand for the division. Colour 200 under alpha 128 gives 200 * 129 >> 8 = 100. Alpha (k = 3)
// is summed as it is.
u32 Contribution(u32 p, int k, bool weighted) {
    u32 c = Ch(p, k), a = p >> 24;
    return (!weighted || k == 3) ? c : (c * (a + (a >> 7))) >> 8;
}
// One lane average of each kind.
u32 Avg16(std::uint64_t s, int area) { return (u32)(((s + (area >> 1)) * (65536 / area)) >> 16); }
u32 Avg32(std::uint64_t s, int area) { return (u32)((s + (area >> 1)) / area); }
// Truncating 2^32 / area can pull an average one too low: s = 2, area = 3 gives n = 3 and 3 *
// 1431655765 >> 32 = 0, where Avg32 gives 1.
u32 Avg32Simd(std::uint64_t s, int area) {
    std::uint64_t n = s + (area >> 1);
    if (area <= 2 || n >= (1u << 31)) return (u32)(n / area);
    return (u32)((n * ((1ull << 32) / area)) >> 32);
}
u32 OutputPixel(const u32 avg[4], bool weighted) {
    return PerChannel([&](int k) {
        // The clamp bounds the table index at 255 * 256 + 255 = 65535. Colours are looked up in
        // the row of the averaged alpha, so alpha has to be known before any colour is final.
        u32 v = std::min<u32>(255, avg[k]), a = std::min<u32>(255, avg[3]);
        return (weighted && k < 3) ? NYXUnmultiplyTable[a * 256 + v] : v;
    });
}
} // namespace

TEST(PixelOpBlur, ColumnSumsOfBothSets) {
    std::mt19937 rng(121);
    for (bool weighted : {false, true})
        for (bool native : {false, true})
            for (size_t len = 0; len <= 67; len++) {
                Row enter = RandomRow(rng, len), leave = RandomRow(rng, len);
                // The 8 extra elements hold a fixed pattern and stay out of the model's loop; as
                // the whole vectors are compared below, a write past 4 * len shows as a
                // difference.
                std::vector<vex_uint16> s16(4 * len + 8, 0xBEEF);
                std::vector<vex_uint32> s32(4 * len + 8, 0xDEADBEEF);
                for (size_t i = 0; i < 4 * len; i++) s16[i] = (vex_uint16)rng(), s32[i] = rng();
                auto e16 = s16;
                auto e32 = s32;
                for (size_t i = 0; i < len; i++)
                    for (int k = 0; k < 4; k++) {
                        // delta wraps when more leaves than enters: 10 - 30 is 2^32 - 20, and
                        // adding it to a sum of 100 gives 80 in 16 as in 32 bits. The random
                        // starting sums make the additions themselves wrap as well, so saturating
                        // arithmetic would fail here.
                        u32 delta = Contribution(enter[i], k, weighted) - Contribution(leave[i], k, weighted);
                        e16[4 * i + k] = (vex_uint16)(e16[4 * i + k] + delta);
                        e32[4 * i + k] += delta;
                    }
                const tNYXPixelOpTable &t = Set(native);
                (weighted ? t.NYXAddSubVertSum16_d : t.NYXAddSubVertSum16)(s16.data(), enter.data(), leave.data(), (vex_int)len);
                (weighted ? t.NYXAddSubVertSum32_d : t.NYXAddSubVertSum32)(s32.data(), enter.data(), leave.data(), (vex_int)len);
                ASSERT_EQ(s16, e16) << len;
                ASSERT_EQ(s32, e32) << len;
            }
}

TEST(PixelOpBlur, RunningAveragesOfBothSets) {
    std::mt19937 rng(21);
    for (bool weighted : {false, true})
        for (bool native : {false, true})
            for (int area : {1, 2, 3, 5, 7, 100, 145, 255, 256, 1000, 4210, 100000}) {
                const size_t len = 1 + rng() % 67;
                // At area 255 the top sum is 65025 and the rounding half 127 makes it 65152, which
                // still fits 16 bits. Larger areas go through the 32-bit routines alone.
                const bool narrow = area < 256;
                const u32 top = narrow ? 255u * area : 255u * (u32)area;
                std::vector<vex_uint16> e16(4 * len), l16(4 * len), sum16(4);
                std::vector<vex_uint32> e32(4 * len), l32(4 * len), sum32(4);
                // Entering and leaving values that keep every running sum within 0..top.
                std::vector<std::uint64_t> s(4);
                for (int k = 0; k < 4; k++) s[k] = rng() % (top + 1), sum16[k] = (vex_uint16)s[k], sum32[k] = (u32)s[k];
                Row expected16, expected32, expectedSimd32;
                for (size_t i = 0; i < len; i++) {
                    u32 a16[4], a32[4], as[4];
                    for (int k = 0; k < 4; k++) {
                        // The average comes from the sum before this step's exchange: output i
                        // sees s, and only then do enter[i] and leave[i] take effect.
                        a16[k] = Avg16(s[k], area), a32[k] = Avg32(s[k], area), as[k] = Avg32Simd(s[k], area);
                        std::uint64_t next = rng() % (top + 1);
                        // enter is solved from the wanted next sum, so it need not be a byte
                        // value. With s = 500, next = 300 and leave = 20 it is -180, stored as
                        // 65356 in 16 bits, and 500 + 65356 - 20 wraps back to 300.
                        u32 leave = rng() % 256, enter = (u32)(next + leave - s[k]);
                        e16[4 * i + k] = (vex_uint16)enter, l16[4 * i + k] = (vex_uint16)leave;
                        e32[4 * i + k] = enter, l32[4 * i + k] = leave;
                        s[k] = next;
                    }
                    expected16.push_back(OutputPixel(a16, weighted));
                    expected32.push_back(OutputPixel(a32, weighted));
                    expectedSimd32.push_back(OutputPixel(as, weighted));
                }
                const tNYXPixelOpTable &t = Set(native);
                if (narrow) {
                    tGuardedRun out(Row(len), (int)(len % 4));
                    (weighted ? t.NYXDoBoxBlurAvg16_d : t.NYXDoBoxBlurAvg16)(out.Data(), sum16.data(), e16.data(), l16.data(), area, (vex_int)len);
                    ASSERT_EQ(out.Content(), expected16) << area;
                    ASSERT_TRUE(out.GuardsIntact());
                    for (int k = 0; k < 4; k++) ASSERT_EQ(sum16[k], (vex_uint16)s[k]);
                }
                tGuardedRun out(Row(len), (int)(len % 4));
                (weighted ? t.NYXDoBoxBlurAvg32_d : t.NYXDoBoxBlurAvg32)(out.Data(), sum32.data(), e32.data(), l32.data(), area, (vex_int)len);
                // The sets are held to different models: at area 1000 the reciprocal is 4294967,
                // and n = 1000 gives 0 by multiplication but 1 by division.
                ASSERT_EQ(out.Content(), native ? expectedSimd32 : expected32) << area << " native " << native;
                ASSERT_TRUE(out.GuardsIntact());
                for (int k = 0; k < 4; k++) ASSERT_EQ(sum32[k], (u32)s[k]);
            }
}

TEST(PixelOpBlur, PartValues) {
    for (bool native : {false, true}) {
        const tNYXPixelOpTable &t = Set(native);
        std::vector<int> short16;
        for (int area = 1; area < 256; area++) {
            vex_uint16 sum[4] = {0, 0, 0, (vex_uint16)(255 * area)}, zero[4] = {};
            u32 out;
            t.NYXDoBoxBlurAvg16(&out, sum, zero, zero, area, 1);
            // The truncated 16-bit reciprocal can lose one level at full alpha. For area 145 it is
            // 65536 / 145 = 451, and (36975 + 72) * 451 >> 16 = 254, while area 144 still reaches
            // 255.
            if ((out >> 24) == 254) short16.push_back(area);
            vex_uint32 sum32[4] = {0, 0, 0, 255u * area}, zero32[4] = {};
            t.NYXDoBoxBlurAvg32(&out, sum32, zero32, zero32, area, 1);
            ASSERT_EQ(out >> 24, 255u) << area;
        }
        EXPECT_EQ(short16.size(), 28u);
        EXPECT_EQ(short16.front(), 145);
        for (int area : {150, 166, 244}) EXPECT_NE(std::find(short16.begin(), short16.end(), area), short16.end());
        vex_uint16 two[4] = {2, 2, 2, 2}, zero[4] = {};
        vex_uint32 two32[4] = {2, 2, 2, 2}, zero32[4] = {};
        u32 out;
        t.NYXDoBoxBlurAvg16(&out, two, zero, zero, 3, 1);
        // (2 + 1) * 21845 = 65535, one short of 65536, so the 16-bit average is 0 in both sets.
        EXPECT_EQ(out, 0u);
        t.NYXDoBoxBlurAvg32(&out, two32, zero32, zero32, 3, 1);
        EXPECT_EQ(out, native ? 0u : 0x01010101u);
        vex_uint16 one[4] = {7, 8, 9, 200};
        t.NYXDoBoxBlurAvg16(&out, one, zero, zero, 1, 1);
        EXPECT_EQ(out, 0xC8090807u) << "area 1 outputs the sum itself";
        vex_uint16 clear[4] = {500, 600, 700, 0};
        t.NYXDoBoxBlurAvg16_d(&out, clear, zero, zero, 3, 1);
        EXPECT_EQ(out, 0u) << "alpha 0 gives transparent black";
        Row opaque = {0xFF123456, 0xFFABCDEF}, none = {0, 0};
        std::vector<vex_uint16> plain(8), weighted(8);
        t.NYXAddSubVertSum16(plain.data(), opaque.data(), none.data(), 2);
        t.NYXAddSubVertSum16_d(weighted.data(), opaque.data(), none.data(), 2);
        EXPECT_EQ(plain, weighted);
        vex_uint16 keep[4] = {1, 2, 3, 4};
        t.NYXDoBoxBlurAvg16(&out, keep, zero, zero, 3, 0);
        EXPECT_EQ(keep[3], 4) << "a length of 0 leaves the running sum";
    }
}

// A whole 32-bit box blur driven as the bitmap code does, against the direct rounded average.
TEST(PixelOpBlur, DrivenBlurEqualsDirectAverage) {
    const int width = 23, height = 9, rx = 3, ry = 2;
    std::mt19937 rng(3);
    std::vector<Row> image;
    for (int y = 0; y < height; y++) image.push_back(RandomRow(rng, width));
    for (bool native : {false, true}) {
        const tNYXPixelOpTable &t = Set(native);
        // Column sums of the window rows 0..ry around output row 0.
        std::vector<vex_uint32> cols(4 * width, 0);
        Row zero(width, 0);
        // Rows 0..2 enter against a zero row, which is the window of output row 0 cut off at the
        // top edge: 3 rows, hence an area of 21 instead of the 35 further down.
        for (int y = 0; y <= ry; y++) t.NYXAddSubVertSum32(cols.data(), image[y].data(), zero.data(), width);
        for (int y = 0; y < height; y++) {
            const int top = std::max(0, y - ry), bottom = std::min(height - 1, y + ry), rows = bottom - top + 1;
            // Interior columns only (rx .. width - rx - 1): the window is whole there.
            vex_uint32 run[4] = {};
            for (int x = 0; x <= 2 * rx; x++)
                for (int k = 0; k < 4; k++) run[k] += cols[4 * x + k];
            // 23 - 6 - 1 = 16 outputs, x = 3..18. The entering pointer starts at column 7 and its
            // last read is column 22, the end of cols.
            const int count = width - 2 * rx - 1; // the last entering column must exist
            Row out(count);
            t.NYXDoBoxBlurAvg32(out.data(), run, cols.data() + 4 * (2 * rx + 1), cols.data(), rows * (2 * rx + 1), count);
            for (int x = rx; x < rx + count; x++) {
                const int area = rows * (2 * rx + 1);
                u32 expected = PerChannel([&](int k) {
                    std::uint64_t s = 0;
                    for (int yy = top; yy <= bottom; yy++)
                        for (int xx = x - rx; xx <= x + rx; xx++) s += Ch(image[yy][xx], k);
                    return native ? Avg32Simd(s, area) : Avg32(s, area);
                });
                ASSERT_EQ(out[x - rx], expected) << "row " << y << " column " << x;
            }
            // Slide the vertical window down one row, where both rows exist or only one does.
            const Row &entering = y + ry + 1 < height ? image[y + ry + 1] : zero;
            // The row that leaves is the top one of the window just used, so this runs after the
            // output row. For y = 0 and 1 nothing has left yet and the zero row takes its place.
            const Row &leaving = y - ry >= 0 ? image[y - ry] : zero;
            t.NYXAddSubVertSum32(cols.data(), entering.data(), leaving.data(), width);
        }
    }
}

TEST(PixelOpBlur, ChannelBlurDistanceAndTotals) {
    // The distance is an integer approximation: (10, 10) gives 13 where the root is 14.1, and (32,
    // 0) gives 31. Signs do not matter, as (-3, -1) and (3, 1) agree.
    const int examples[][3] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {2, 2, 2}, {3, 1, 3}, {3, 3, 4}, {10, 0, 10}, {10, 10, 13}, {32, 0, 31}, {-3, -1, 3}};
    for (auto &e : examples) EXPECT_EQ(NYXChBlurDistance(e[0], e[1]), e[2]) << e[0] << "," << e[1];
    const int totals[] = {1, 10, 35, 80, 149};
    for (int w = 0; w < 5; w++) {
        int total = 0;
        // For w = 1 the centre counts 2 and its eight neighbours 1 each, the diagonal ones too
        // because (1, 1) has distance 1: 10 in total.
        for (int y = -w; y <= w; y++)
            for (int x = -w; x <= w; x++)
                if (NYXChBlurDistance(x, y) <= w) total += w - NYXChBlurDistance(x, y) + 1;
        EXPECT_EQ(total, totals[w]);
    }
}

TEST(PixelOpBlur, ChannelBlurMaps) {
    NYXInitPixelOps(); // the copy calls through the process-wide record
    const tNYXPixelOpTable &t = Tables().Portable;
    std::vector<vex_uint8> src = {0, 1, 32, 64, 100, 255}, dest(6, 9);
    // Level 0x40000 acts as a factor of one: values up to 64 pass, and 100 and 255 are cut to 64.
    t.NYXChBlurMulCopy65(dest.data(), src.data(), 6, 0x40000);
    EXPECT_EQ(dest, (std::vector<vex_uint8>{0, 1, 32, 64, 64, 64}));
    t.NYXChBlurMulCopy65(dest.data(), src.data(), 6, 0);
    EXPECT_EQ(dest, std::vector<vex_uint8>(6, 0));
    dest = {60, 0, 64, 10, 0, 0};
    t.NYXChBlurAddMulCopy65(dest.data(), src.data(), 6, 0x40000);
    EXPECT_EQ(dest, (std::vector<vex_uint8>{60, 1, 64, 64, 64, 64}));
    // w = 0: one tap of weight B / 256, no offset.
    std::vector<vex_uint8> map = {64, 32, 0, 16}, out(4, 0xEE);
    t.NYXChBlurCopy65(out.data(), 2, 2, 2, map.data(), 2, 2, 2, 0, 128);
    EXPECT_EQ(out, (std::vector<vex_uint8>{32, 16, 0, 8}));
    // w = 1 into a destination of the full size, and into one too small: nothing past it is written.
    std::vector<vex_uint8> full(16 + 8, 0xEE);
    t.NYXChBlurCopy65(full.data(), 4, 4, 4, map.data(), 2, 2, 2, 1, 255);
    EXPECT_EQ(std::vector<vex_uint8>(full.begin() + 16, full.end()), std::vector<vex_uint8>(8, 0xEE));
    EXPECT_GT(full[5], 0);
    std::vector<vex_uint8> small(3 * 3 + 16, 0xEE);
    t.NYXChBlurCopy65(small.data() + 8, 3, 3, 2, map.data(), 2, 2, 2, 1, 255);
    for (int i = 0; i < 8; i++) EXPECT_EQ(small[i], 0xEE);
    for (int i = 8 + 6; i < (int)small.size(); i++) EXPECT_EQ(small[i], 0xEE) << i;
    // The smaller destination gets the top left 3 x 2 part of the full result, so i = 12 compares
    // row 1, column 1 with full[5].
    for (int i = 8; i < 8 + 6; i++) EXPECT_EQ(small[i], full[(i - 8) / 3 * 4 + (i - 8) % 3]) << i;
}
