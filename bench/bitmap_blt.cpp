// Blt of a 1920x1080 alpha image onto another (bmAlpha, bmAddAlpha, bmAlpha at opacity 128, bmCopy
// keeping the destination alpha) at 1, 2, 4 and 8 threads, beside pixman compositing the same buffers:
// OVER of premultiplied a8r8g8b8 (the counterpart of bmAddAlpha) and SRC (the copy ceiling). Rates are
// in megapixels per second ("MPix/s").
#include "NYXPixelOps.h"
#include "NYXThread.h"
#include "visual/NYXBaseBitmap.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>

namespace {
constexpr int Width = 1920, Height = 1080;

// Round sprites on a transparent sheet (straight or premultiplied), and an opaque noisy background.
void FillSprites(tNYXBaseBitmap &b, bool premultiplied) {
    for (int y = 0; y < Height; y++) {
        auto *row = static_cast<vex_uint32 *>(b.GetScanLineForWrite(y));
        for (int x = 0; x < Width; x++) {
            int dx = x % 64 - 32, dy = y % 64 - 32, r2 = dx * dx + dy * dy;
            int a = r2 < 24 * 24 ? 255 : r2 > 30 * 30 ? 0 : 255 - (r2 - 576) * 255 / 324;
            vex_uint32 r = (x * 7 + y) & 255, g = (x + y * 3) & 255, bl = (x ^ y) & 255;
            if (premultiplied) r = r * a / 255, g = g * a / 255, bl = bl * a / 255;
            row[x] = vex_uint32(a) << 24 | r << 16 | g << 8 | bl;
        }
    }
}
void FillBackground(tNYXBaseBitmap &b) {
    for (int y = 0; y < Height; y++) {
        auto *row = static_cast<vex_uint32 *>(b.GetScanLineForWrite(y));
        for (int x = 0; x < Width; x++) row[x] = 0xFF000000 | vex_uint32((y * Width + x) * 2654435761u >> 8);
    }
}

struct tImages {
    tNYXBaseBitmap Straight{Width, Height}, Premultiplied{Width, Height}, Dest{Width, Height};
    tImages() {
        NYXInitPixelOps();
        NYXInitPixelOpsForCPU();
        FillSprites(Straight, false);
        FillSprites(Premultiplied, true);
        FillBackground(Dest);
    }
};
tImages &Images() {
    static tImages images;
    return images;
}
void SetRate(benchmark::State &state) {
    state.counters["MPix/s"] =
        benchmark::Counter(double(state.iterations()) * Width * Height / 1e6, benchmark::Counter::kIsRate);
}

void Blt(benchmark::State &state, tNYXBBBltMethod method, vex_int opa, bool hda, bool premultiplied) {
    tImages &im = Images();
    vex_int saved = ConfiguredThreadNum;
    ConfiguredThreadNum = (vex_int)state.range(0);
    const tNYXBaseBitmap &src = premultiplied ? im.Premultiplied : im.Straight;
    for (auto _ : state) im.Dest.Blt(0, 0, &src, tNYXRect{0, 0, Width, Height}, method, opa, hda);
    ConfiguredThreadNum = saved;
    SetRate(state);
}

void Pixman(benchmark::State &state, pixman_op_t op) {
    tImages &im = Images();
    auto image = [](tNYXBaseBitmap &b) {
        // Row 0 is the top; rows lie a negative pitch apart.
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height,
                                        static_cast<uint32_t *>(b.GetScanLineForWrite(0)), b.GetPitchBytes());
    };
    pixman_image_t *src = image(im.Premultiplied), *dst = image(im.Dest);
    for (auto _ : state) pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, Width, Height);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    SetRate(state);
}
} // namespace

BENCHMARK_CAPTURE(Blt, alpha, bmAlpha, 255, false, false)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(Blt, addalpha, bmAddAlpha, 255, false, true)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(Blt, alpha_o128, bmAlpha, 128, false, false)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(Blt, copy_hda, bmCopy, 255, true, false)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(Pixman, over, PIXMAN_OP_OVER)->UseRealTime();
BENCHMARK_CAPTURE(Pixman, src, PIXMAN_OP_SRC)->UseRealTime();
