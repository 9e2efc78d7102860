// Box blur, the add blend and the 24-bit conversion of the pixel-operation table (default x86-64 and
// portable forms) over a 1920x1080 image, one thread, beside pixman (separable convolution with a box
// kernel of the same size, ADD, SRC r8g8b8 to a8r8g8b8) and memcpy. Rates in megapixels per second.
#include "NYXPixelOps.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

namespace {
// Times entries of a tNYXPixelOpTable on generated images and runs pixman and memcpy over
// comparable work. Forms hands out the default or the portable table, Source the shared read-only
// input, and each benchmark owns the buffer it writes. BoxBlur holds the most logic: it carries
// column sums from one row to the next, so its steps depend on their order. SetRate turns
// iterations into the common unit, and a benchmark that covers fewer rows must pass its own row
// count.
constexpr int Width = 1920, Height = 1080;

// Fills the image with a multiplicative sequence that is the same on every run. Pixels whose index
// is a multiple of 7 keep the alpha of the product, the others are forced opaque: with seed 1,
// pixel 0 is 0x9E3779B1 and pixel 1 has alpha 0xFF.
std::vector<vex_uint32> Image(unsigned seed) {
    std::vector<vex_uint32> pixels(size_t(Width) * Height);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = vex_uint32((i + seed) * 2654435761u) | (i % 7 ? 0xFF000000 : 0);
    return pixels;
}
const std::vector<vex_uint32> &Source() {
    static const std::vector<vex_uint32> image = Image(1);
    return image;
}
const tNYXPixelOpTable &Forms(bool portable) {
    // The comma operator runs NYXInitPixelOps before the first table is made. Both tables are
    // built once, on the first call, and the bool serves as the index: false gives the default,
    // true the portable one.
    static tNYXPixelOpTable tables[2] = {(NYXInitPixelOps(), NYXMakePixelOpTable(NYXCPUWordX86_64)),
                                         NYXMakePixelOpTable(0, true)};
    return tables[portable];
}
void SetRate(benchmark::State &state, int rows = Height) {
    // kIsRate makes the library divide this total by the measured time, so the value passed here
    // is megapixels over all iterations.
    state.counters["MPix/s"] = benchmark::Counter(double(state.iterations()) * Width * rows / 1e6, benchmark::Counter::kIsRate);
}

// A box blur of radius r over the image as the bitmap code drives it: column sums over the vertical
// window, one running sum per output row (the window cut at the edges; each row's area is that of
// its window's full columns, the first and last r columns of a row are left out).
template <bool Narrow> void BoxBlur(benchmark::State &state, bool portable) {
    using Lane = std::conditional_t<Narrow, vex_uint16, vex_uint32>;
    const int r = (int)state.range(0), span = 2 * r + 1;
    const tNYXPixelOpTable &t = Forms(portable);
    const auto &src = Source();
    std::vector<vex_uint32> out(size_t(Width) * Height), zero(Width, 0);
    // One sum per colour channel, four per pixel. With 16-bit lanes a window of span x span pixels
    // must stay within 65535: radius 5 gives 11 * 11 * 255 = 30855, while radius 20 would give
    // 428655.
    std::vector<Lane> cols(4 * size_t(Width));
    for (auto _ : state) {
        // The sums left by the previous iteration still hold the last rows of the image, so they
        // are cleared before the window of row 0 is built.
        std::fill(cols.begin(), cols.end(), 0);
        // Rows 0 to r form the window of output row 0. Nothing leaves yet, so the zero row is
        // passed as the one to subtract.
        for (int y = 0; y <= r && y < Height; y++) {
            if constexpr (Narrow) t.NYXAddSubVertSum16(cols.data(), &src[size_t(y) * Width], zero.data(), Width);
            else t.NYXAddSubVertSum32(cols.data(), &src[size_t(y) * Width], zero.data(), Width);
        }
        for (int y = 0; y < Height; y++) {
            // Counts the rows really inside the window. For r = 5, row 0 has 6 rows (0 to 5) and
            // row 100 has 11; the divisor rows * span follows this count, so edge rows are not
            // darkened.
            int rows = std::min(Height - 1, y + r) - std::max(0, y - r) + 1;
            Lane run[4] = {};
            // Primes the running sum with the first span columns, the window centred on column r,
            // which is where the output starts.
            for (int x = 0; x < span; x++)
                for (int k = 0; k < 4; k++) run[k] = Lane(run[k] + cols[4 * x + k]);
            // span columns are already in run, which leaves Width - span to enter. For r = 1 that
            // is 1917 pixels, with the entering columns starting at 3 and the leaving ones at 0.
            int count = Width - span;
            if constexpr (Narrow)
                t.NYXDoBoxBlurAvg16(&out[size_t(y) * Width + r], run, cols.data() + 4 * span, cols.data(), rows * span, count);
            else
                t.NYXDoBoxBlurAvg32(&out[size_t(y) * Width + r], run, cols.data() + 4 * span, cols.data(), rows * span, count);
            // Moves the window down for row y + 1. With r = 1, after row 0 row 2 enters and
            // nothing leaves; after row 1 row 3 enters and row 0 leaves. The zero row stands in
            // past either edge.
            const vex_uint32 *entering = y + r + 1 < Height ? &src[size_t(y + r + 1) * Width] : zero.data();
            const vex_uint32 *leaving = y - r >= 0 ? &src[size_t(y - r) * Width] : zero.data();
            if constexpr (Narrow) t.NYXAddSubVertSum16(cols.data(), entering, leaving, Width);
            else t.NYXAddSubVertSum32(cols.data(), entering, leaving, Width);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}
void PixmanBox(benchmark::State &state) {
    const int r = (int)state.range(0), span = 2 * r + 1;
    std::vector<vex_uint32> src = Source(), out(size_t(Width) * Height);
    // pixman expects kernel width, height and the phase bits of both axes, then the weights of x
    // and y. Zero phase bits mean one phase per axis, so 2 * span weights of 1 / span follow; r =
    // 1 gives 10 values in all.
    std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(span), pixman_int_to_fixed(span), 0, 0};
    for (int i = 0; i < 2 * span; i++) params.push_back(pixman_double_to_fixed(1.0 / span));
    pixman_image_t *si = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, src.data(), Width * 4);
    pixman_image_t *di = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, out.data(), Width * 4);
    pixman_image_set_filter(si, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(), (int)params.size());
    // pixman's cost grows with the kernel: a band of the image keeps the run short, the rate is per pixel.
    const int rows = r > 5 ? 8 : 108;
    for (auto _ : state) pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, Width, rows);
    pixman_image_unref(si);
    pixman_image_unref(di);
    SetRate(state, rows);
}

void AddBlend(benchmark::State &state, bool portable) {
    const tNYXPixelOpTable &t = Forms(portable);
    // The destination is not reset between iterations, so each pass adds onto the result of the
    // one before; PixmanAdd works the same way.
    std::vector<vex_uint32> dest = Image(2);
    const auto &src = Source();
    for (auto _ : state)
        for (int y = 0; y < Height; y++) t.NYXAddBlend(&dest[size_t(y) * Width], &src[size_t(y) * Width], Width);
    SetRate(state);
}
void PixmanAdd(benchmark::State &state) {
    std::vector<vex_uint32> src = Source(), dest = Image(2);
    pixman_image_t *si = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, src.data(), Width * 4);
    pixman_image_t *di = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, dest.data(), Width * 4);
    for (auto _ : state) pixman_image_composite32(PIXMAN_OP_ADD, si, nullptr, di, 0, 0, 0, 0, 0, 0, Width, Height);
    pixman_image_unref(si);
    pixman_image_unref(di);
    SetRate(state);
}
void Memcpy(benchmark::State &state) {
    std::vector<vex_uint32> dest = Image(2);
    const auto &src = Source();
    for (auto _ : state) {
        std::memcpy(dest.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dest.data());
    }
    SetRate(state);
}

std::vector<vex_uint8> Bytes24() {
    // Rows are packed at 3 bytes per pixel without padding. The 4 extra bytes leave room for a
    // whole 32-bit read that starts at the last pixel.
    std::vector<vex_uint8> bytes(size_t(Width) * Height * 3 + 4);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = vex_uint8(i * 131 >> 3);
    return bytes;
}
void Convert24(benchmark::State &state, bool portable) {
    const tNYXPixelOpTable &t = Forms(portable);
    std::vector<vex_uint8> src = Bytes24();
    std::vector<vex_uint32> dest(size_t(Width) * Height);
    for (auto _ : state)
        for (int y = 0; y < Height; y++) t.NYXBLConvert24BitTo32Bit(&dest[size_t(y) * Width], &src[size_t(y) * Width * 3], Width);
    SetRate(state);
}
void PixmanConvert24(benchmark::State &state) {
    std::vector<vex_uint8> src = Bytes24();
    std::vector<vex_uint32> dest(size_t(Width) * Height);
    // pixman needs a stride that is a multiple of 4 bytes. 1920 * 3 = 5760 meets that without
    // padding; another Width might not.
    pixman_image_t *si = pixman_image_create_bits(PIXMAN_r8g8b8, Width, Height, (uint32_t *)src.data(), Width * 3);
    pixman_image_t *di = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, dest.data(), Width * 4);
    for (auto _ : state) pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, Width, Height);
    pixman_image_unref(si);
    pixman_image_unref(di);
    SetRate(state);
}
void Box16(benchmark::State &state, bool portable) { BoxBlur<true>(state, portable); }
void Box32(benchmark::State &state, bool portable) { BoxBlur<false>(state, portable); }
} // namespace

// The argument is the radius. The 16-bit form stops at 5 because its sums would overflow at the
// larger radii that Box32 and PixmanBox also run.
BENCHMARK_CAPTURE(Box16, box16_default, false)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Box16, box16_portable, true)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Box32, box32_default, false)->Arg(1)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Box32, box32_portable, true)->Arg(1)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanBox)->Arg(1)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddBlend, default, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddBlend, portable, true)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert24, default, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert24, portable, true)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanConvert24)->Unit(benchmark::kMillisecond);
