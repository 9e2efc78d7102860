// The resampler against the cases its filter fixes (blur of an unscaled copy, halves away from zero,
// normalised reduction weights, flat colours, bad kernel types) and against a float32 model that
// follows the steps literally, column by column, for pairs of sizes up to 300 (every pair with
// WYFR_FULL_SWEEPS=1) along rows and along columns, on bitmaps stored top-down and bottom-up.
#include "visual/Resampler.h"

#include "VEXError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {
using u32 = vex_uint32;

// A 32-bit bitmap in memory, rows top-down or bottom-up.
class tMemoryBitmap : public iNYXScanLineAccess {
public:
    tMemoryBitmap(vex_int w, vex_int h, bool bottomup = false, u32 fill = 0)
        : W(w), H(h), BottomUp(bottomup), Pixels((std::size_t)w * h, fill) {}
    const void *GetScanLine(vex_int y) const override { return Pixels.data() + Storage(y) * W; }
    void *GetScanLineForWrite(vex_int y) override { return Pixels.data() + Storage(y) * W; }
    vex_int GetPitchBytes() const override { return (BottomUp ? -W : W) * 4; }
    u32 &At(vex_int x, vex_int y) { return Pixels[Storage(y) * W + x]; }
    u32 At(vex_int x, vex_int y) const { return Pixels[Storage(y) * W + x]; }
    std::vector<u32> Row(vex_int y) const {
        std::vector<u32> row;
        for (vex_int x = 0; x < W; x++) row.push_back(At(x, y));
        return row;
    }
    vex_int W, H;

private:
    std::size_t Storage(vex_int y) const { return (std::size_t)(BottomUp ? H - 1 - y : y); }
    bool BottomUp;
    std::vector<u32> Pixels;
};

tNYXRect Whole(const tMemoryBitmap &b) { return {0, 0, b.W, b.H}; }
u32 Grey(u32 v) { return 0xFF000000 | v << 16 | v << 8 | v; }
u32 Blue(u32 p) { return p & 255; }

// The float32 model: every step as the resampler's rules give it, scalar, one column at a time.
struct tModelTap {
    std::int64_t Index;
    float Weight;
};
float ModelKernel(int type, float x) {
    float a = x < 0 ? -x : x;
    if (type == 1) return a < 1.0f ? 1.0f - a : 0.0f;
    if (a < 0.5f) return 0.75f - x * x;
    if (a < 1.5f) {
        float t = a - 1.5f;
        return 0.5f * t * t;
    }
    return 0.0f;
}
// The list of output index j, into `list` (whose storage is reused).
void ModelList(std::vector<tModelTap> &list, int type, std::int64_t j, std::int64_t n, float f, bool vertical) {
    float s = type == 1 ? 1.0f : 1.5f;
    list.clear();
    if (f >= 1.0f) {
        float c = (float)j / f;
        float lo = (float)std::ceil((double)(float)(c - s)), hi = (float)std::floor((double)(float)(c + s));
        for (std::int64_t i = (std::int64_t)lo; i <= (std::int64_t)hi; i++) list.push_back({i, ModelKernel(type, c - (float)i)});
    } else {
        float sp = s / f;
        float r = 1.0f / f;
        float c = vertical ? (float)j * r : (float)j / f;
        float lo = (float)std::ceil((double)(float)(c - sp)), hi = (float)std::floor((double)(float)(c + sp));
        float sum = 0.0f;
        for (std::int64_t i = (std::int64_t)lo; i <= (std::int64_t)hi; i++) {
            float w = ModelKernel(type, (float)(c - (float)i) * f);
            sum = sum + w;
            list.push_back({i, w});
        }
        if (sum != 0.0f) {
            float inv = 1.0f / sum;
            for (auto &t : list) t.Weight = t.Weight * inv;
        }
    }
    for (auto &t : list) {
        std::int64_t i = t.Index;
        i = i < 0 ? -i : i >= n ? 2 * n - 1 - i : i;
        t.Index = i < 0 ? 0 : i > n - 1 ? n - 1 : i;
    }
}
template <typename Fetch> u32 ModelCombine(const std::vector<tModelTap> &list, Fetch pixel) {
    // Every byte summed from the last entry to the first, each step rounded to a float.
    const u32 u = pixel(list[0].Index);
    float sum[4] = {0, 0, 0, 0};
    bool same[4] = {true, true, true, true};
    for (std::size_t e = list.size(); e-- > 0;) {
        const u32 p = pixel(list[e].Index);
        for (int k = 0; k < 4; k++) {
            u32 v = (p >> (8 * k)) & 255;
            same[k] = same[k] && v == ((u >> (8 * k)) & 255);
            sum[k] = sum[k] + (float)v * list[e].Weight;
        }
    }
    u32 out = 0;
    for (int k = 0; k < 4; k++) {
        std::int64_t t = (u >> (8 * k)) & 255;
        if (!same[k]) {
            t = (std::int64_t)sum[k];
            float rest = sum[k] - (float)t;
            if ((rest < 0 ? -rest : rest) >= 0.5f) t += sum[k] < 0 ? -1 : 1;
            t = t < 0 ? 0 : t > 255 ? 255 : t;
        }
        out |= (u32)t << (8 * k);
    }
    return out;
}
void Model(tMemoryBitmap &dest, const tNYXRect &dr, const tMemoryBitmap &src, int type, const tNYXRect &sr) {
    std::int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    float fx = (float)dw / (float)sw, fy = (float)dh / (float)sh;
    // Scratch kept from call to call; the lists are rebuilt where needed (they depend only on their index).
    static std::vector<u32> column;
    static std::vector<tModelTap> horizontal, vertical;
    column.assign(sh, 0);
    for (std::int64_t x = 0; x < dw; x++) {
        ModelList(horizontal, type, x, sw, fx, false);
        for (std::int64_t y = 0; y < sh; y++)
            column[y] = ModelCombine(horizontal, [&](std::int64_t i) { return src.At(sr.left + i, sr.top + y); });
        for (std::int64_t r = 0; r < dh; r++) {
            ModelList(vertical, type, r, sh, fy, true);
            dest.At(dr.left + x, dr.top + r) = ModelCombine(vertical, [&](std::int64_t i) { return column[i]; });
        }
    }
}

std::vector<u32> RandomPixels(std::mt19937 &rng, std::size_t n) {
    std::vector<u32> p(n);
    for (u32 &v : p) v = rng() % 3 == 0 ? 0xFF808080 : rng();
    return p;
}
} // namespace

TEST(Resampler, QuadraticKernelBlursAnUnscaledLine) {
    tMemoryBitmap src(7, 3), dest(7, 3);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 7; x++) src.At(x, y) = Grey(0);
        src.At(3, y) = Grey(255);
    }
    NYXResampleRect(&dest, Whole(dest), &src, NYXResampleQuadratic, Whole(src));
    for (int y = 0; y < 3; y++) {
        std::vector<u32> expected = {Grey(0), Grey(0), Grey(32), Grey(191), Grey(32), Grey(0), Grey(0)};
        EXPECT_EQ(dest.Row(y), expected) << "row " << y;
    }
    // The tent at equal size copies exactly.
    tMemoryBitmap copy(7, 3);
    NYXResampleRect(&copy, Whole(copy), &src, NYXResampleTent, Whole(src));
    for (int y = 0; y < 3; y++) EXPECT_EQ(copy.Row(y), src.Row(y));
}

TEST(Resampler, TentDoublingRoundsHalvesAwayFromZero) {
    tMemoryBitmap src(2, 1), dest(4, 1);
    src.At(0, 0) = Grey(10), src.At(1, 0) = Grey(11);
    NYXResampleRect(&dest, Whole(dest), &src, NYXResampleTent, Whole(src));
    EXPECT_EQ(Blue(dest.At(0, 0)), 10u);
    EXPECT_EQ(Blue(dest.At(1, 0)), 11u); // 10.5
    EXPECT_EQ(Blue(dest.At(2, 0)), 11u);
    // The last pixel maps past the last source pixel and reads it mirrored: (11 + 11) / 2.
    EXPECT_EQ(Blue(dest.At(3, 0)), 11u);
}

TEST(Resampler, HalvingWithTheTentUsesNormalisedWeights) {
    // Output 1 is centred on source 2: 0.25 * 100 + 0.5 * 0 + 0.25 * 200 = 75 (taps 0 and 4 weigh 0).
    const u32 values[] = {50, 100, 0, 200, 90, 0, 0, 0};
    tMemoryBitmap src(8, 1), dest(4, 1);
    for (int x = 0; x < 8; x++) src.At(x, 0) = Grey(values[x]);
    NYXResampleRect(&dest, Whole(dest), &src, NYXResampleTent, Whole(src));
    EXPECT_EQ(Blue(dest.At(1, 0)), 75u);
    // Output 0 mirrors about source 0 without repeating it: taps -2..2 read 0, 1, 0, 1, 2.
    EXPECT_EQ(Blue(dest.At(0, 0)), 75u); // 0.25 * 100 + 0.5 * 50 + 0.25 * 100
    // Along columns the same.
    tMemoryBitmap srcv(1, 8), destv(1, 4);
    for (int y = 0; y < 8; y++) srcv.At(0, y) = Grey(values[y]);
    NYXResampleRect(&destv, Whole(destv), &srcv, NYXResampleTent, Whole(srcv));
    EXPECT_EQ(Blue(destv.At(0, 1)), 75u);
}

TEST(Resampler, FlatColourComesOutExactAtAnyScale) {
    const u32 colours[] = {0x80FF4001, 0x00000000, 0xFFFFFFFF, 0x01020304};
    const std::pair<int, int> sizes[][2] = {{{5, 7}, {13, 3}}, {{300, 2}, {7, 11}}, {{3, 3}, {100, 90}}, {{17, 1}, {1, 17}}};
    for (u32 colour : colours) {
        for (const auto &s : sizes) {
            for (vex_int type : {NYXResampleTent, NYXResampleQuadratic}) {
                tMemoryBitmap src(s[0].first, s[0].second, false, colour), dest(s[1].first, s[1].second, true, 0x12345678);
                NYXResampleRect(&dest, Whole(dest), &src, type, Whole(src));
                for (vex_int y = 0; y < dest.H; y++)
                    ASSERT_EQ(dest.Row(y), std::vector<u32>(dest.W, colour)) << std::hex << colour << " type " << type;
            }
        }
    }
}

TEST(Resampler, OnlyTheDestinationRectangleIsWritten) {
    std::mt19937 rng(5);
    tMemoryBitmap src(20, 16, true), dest(30, 24, false, 0xDEADBEEF);
    for (vex_int y = 0; y < 16; y++)
        for (vex_int x = 0; x < 20; x++) src.At(x, y) = rng();
    const tNYXRect sr{3, 2, 15, 13}, dr{5, 4, 26, 9};
    tMemoryBitmap expected = dest;
    Model(expected, dr, src, 2, sr);
    NYXResampleRect(&dest, dr, &src, NYXResampleQuadratic, sr);
    for (vex_int y = 0; y < dest.H; y++) EXPECT_EQ(dest.Row(y), expected.Row(y)) << "row " << y;
    EXPECT_EQ(dest.At(4, 4), 0xDEADBEEFu);
    EXPECT_EQ(dest.At(26, 8), 0xDEADBEEFu);
}

TEST(Resampler, BadKernelTypesRaiseAndDrawNothing) {
    tMemoryBitmap src(4, 4, false, 0xFF00FF00), dest(4, 4, false, 0x11223344);
    for (vex_int type : {0, 3, -1}) {
        try {
            NYXResampleRect(&dest, Whole(dest), &src, type, Whole(src));
            ADD_FAILURE() << "type " << type << " drew";
        } catch (const eVEXError &e) {
            EXPECT_EQ(e.GetMessage(), ttstr(u"内部エラーが発生しました: at core/visual/Resampler line 465"));
        }
        for (vex_int y = 0; y < 4; y++) EXPECT_EQ(dest.Row(y), std::vector<u32>(4, 0x11223344));
    }
}

TEST(Resampler, FourteenToFourHasEightTapsInColumnThree) {
    // With float rounding the reduction's last list spans 7..14: one tap more than 2 * 3.5 + 1 would hold.
    std::mt19937 rng(14);
    tMemoryBitmap src(14, 2), dest(4, 2), expected(4, 2);
    for (vex_int y = 0; y < 2; y++)
        for (vex_int x = 0; x < 14; x++) src.At(x, y) = rng();
    Model(expected, Whole(expected), src, 1, Whole(src));
    NYXResampleRect(&dest, Whole(dest), &src, NYXResampleTent, Whole(src));
    for (vex_int y = 0; y < 2; y++) EXPECT_EQ(dest.Row(y), expected.Row(y));
    std::vector<tModelTap> list;
    ModelList(list, 1, 3, 14, 4.0f / 14.0f, false);
    EXPECT_EQ(list.size(), 8u);
}

// Destination sizes 1 to 300 for a source of sw pixels. The checked suite takes a table of them: every
// size up to 16, the sizes next to the source's own, its half and double, and a dozen others drawn from
// a fixed seed. WYFR_FULL_SWEEPS=1 in the environment takes every size, so that every pair up to 300 is
// compared (bash scripts/test -R Sweep with it set; outside CI, as it runs for minutes).
std::vector<vex_int> SweepDestinationSizes(int type, bool columns, vex_int sw) {
    std::vector<vex_int> sizes;
    const char *full = std::getenv("WYFR_FULL_SWEEPS");
    if (full && *full && std::string(full) != "0") {
        for (vex_int dw = 1; dw <= 300; dw++) sizes.push_back(dw);
        return sizes;
    }
    std::vector<bool> taken(301);
    auto take = [&](vex_int dw) {
        if (dw >= 1 && dw <= 300) taken[dw] = true;
    };
    for (vex_int dw = 1; dw <= 16; dw++) take(dw);
    for (vex_int d = -2; d <= 2; d++) take(sw + d);
    for (vex_int d = -1; d <= 1; d++) take(sw * 2 + d), take(sw / 2 + d), take(sw * 3 / 4 + d), take(sw * 3 / 2 + d);
    take(300);
    std::mt19937 rng(static_cast<unsigned>(sw * 4 + type * 2 + columns));
    for (int i = 0; i < 12; i++) take(1 + static_cast<vex_int>(rng() % 300));
    for (vex_int dw = 1; dw <= 300; dw++)
        if (taken[dw]) sizes.push_back(dw);
    return sizes;
}

// Every source size up to 300 against its table of destination sizes (above), one kernel, one direction
// and one half of the source sizes per case.
class ResamplerSweep : public testing::TestWithParam<std::tuple<int, bool, int>> {};

TEST_P(ResamplerSweep, EverySizePairEqualsTheFloatModel) {
    const auto [type, columns, half] = GetParam();
    std::mt19937 rng(type * 2 + columns);
    const std::vector<u32> line = RandomPixels(rng, 300);
    int failures = 0;
    for (vex_int sw = half * 150 + 1; sw <= half * 150 + 150 && failures < 5; sw++) {
        tMemoryBitmap src(columns ? 1 : sw, columns ? sw : 1, sw % 2);
        for (vex_int i = 0; i < sw; i++) src.At(columns ? 0 : i, columns ? i : 0) = line[i];
        // Destination rectangles of every size in one bitmap: the pixels past each one stay as they were.
        tMemoryBitmap dest(columns ? 1 : 300, columns ? 300 : 1, sw % 3 == 0), expected = dest;
        for (vex_int dw : SweepDestinationSizes(type, columns, sw)) {
            const tNYXRect dr{0, 0, columns ? 1 : dw, columns ? dw : 1};
            NYXResampleRect(&dest, dr, &src, type, Whole(src));
            Model(expected, dr, src, type, Whole(src));
            bool same = true;
            for (vex_int i = 0; i < 300; i++)
                same = same && dest.At(columns ? 0 : i, columns ? i : 0) == expected.At(columns ? 0 : i, columns ? i : 0);
            EXPECT_TRUE(same) << "type " << type << (columns ? " columns " : " rows ") << sw << " -> " << dw;
            failures += !same;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(KernelsAndDirections, ResamplerSweep,
                         testing::Combine(testing::Values(1, 2), testing::Bool(), testing::Values(0, 1)));
