// Blends and the opaque copy of the pixel-operation table, default (x86-64) and portable forms, over a
// 1920x1080 image row by row and over one 256-pixel row, beside pixman OVER and SRC on the same buffers
// and memcpy of the whole image. Rates are in megapixels per second ("MPix/s").
#include "NYXPixelOps.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

namespace {
constexpr int Width = 1920, Height = 1080;

// A sheet of round sprites: runs of transparent, opaque and edge pixels as in real layers.
std::vector<vex_uint32> SpriteSheet(int w, int h, bool premultiplied) {
    std::vector<vex_uint32> pixels(size_t(w) * h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int dx = x % 64 - 32, dy = y % 64 - 32, r2 = dx * dx + dy * dy;
            // The sprites repeat every 64 pixels. Alpha is 255 within radius 24 and 0 beyond
            // radius 30, and falls linearly with the squared distance between them: r2 = 738 gives
            // 255 - 127 = 128, and r2 = 900 gives 0.
            int a = r2 < 24 * 24 ? 255 : r2 > 30 * 30 ? 0 : 255 - (r2 - 576) * 255 / 324;
            vex_uint32 r = (x * 7 + y) & 255, g = (x + y * 3) & 255, b = (x ^ y) & 255;
            // The division rounds down, so no colour exceeds its alpha, as premultiplied pixels
            // require. The commas keep all three assignments under the condition.
            if (premultiplied) r = r * a / 255, g = g * a / 255, b = b * a / 255;
            pixels[size_t(y) * w + x] = vex_uint32(a) << 24 | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}
std::vector<vex_uint32> Background(int w, int h) {
    std::vector<vex_uint32> pixels(size_t(w) * h);
    // The OR forces alpha to 255 whatever the shifted product holds there; pixel 1 becomes
    // 0xFF9E3779.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xFF000000 | vex_uint32(i * 2654435761u >> 8);
    return pixels;
}

// Both sources show the same sprites. Dest is not reset between runs, so each operation works on
// what the previous one left.
struct tBuffers {
    std::vector<vex_uint32> Straight, Premultiplied, Dest;
    tBuffers(int w, int h) : Straight(SpriteSheet(w, h, false)), Premultiplied(SpriteSheet(w, h, true)), Dest(Background(w, h)) {}
};
// Both sets are built on the first call, before any timing loop. The width alone selects one, so
// only the two registered sizes, 1920x1080 and 256x1, are valid.
tBuffers &Buffers(int w, int h) {
    static tBuffers image(Width, Height), row(256, 1);
    return w == Width ? image : row;
}
// The comma expression runs NYXInitPixelOps before either table is made, and the static keeps that
// to one time. The flag is the index: false gives the x86-64 forms, true the portable ones.
const tNYXPixelOpTable &Forms(bool portable) {
    static tNYXPixelOpTable tables[2] = {(NYXInitPixelOps(), NYXMakePixelOpTable(NYXCPUWordX86_64)),
                                         NYXMakePixelOpTable(0, true)};
    return tables[portable];
}
void SetRate(benchmark::State &state, int w, int h) {
    // One pass over the whole image counts as 2.0736 megapixels.
    state.counters["MPix/s"] =
        benchmark::Counter(double(state.iterations()) * w * h / 1e6, benchmark::Counter::kIsRate);
}

enum tOp { opAlpha, opAdditive, opConst, opCopy };
// On a scale where 255 is opaque, this is about 63 percent.
constexpr vex_int Opacity = 160;

void Ours(benchmark::State &state, tOp op, bool portable, int w, int h) {
    tBuffers &b = Buffers(w, h);
    const tNYXPixelOpTable &t = Forms(portable);
    for (auto _ : state) {
        for (int y = 0; y < h; y++) {
            // The rows lie back to back without padding, so row y starts at y * w in all three
            // buffers.
            vex_uint32 *d = b.Dest.data() + size_t(y) * w;
            const vex_uint32 *s = b.Straight.data() + size_t(y) * w, *pm = b.Premultiplied.data() + size_t(y) * w;
            switch (op) {
            case opAlpha: t.NYXAlphaBlend(d, s, w); break;
            // The additive blend is the one operation here that takes premultiplied pixels; the
            // other three read the straight ones.
            case opAdditive: t.NYXAdditiveAlphaBlend(d, pm, w); break;
            case opConst: t.NYXConstAlphaBlend(d, s, w, Opacity); break;
            case opCopy: t.NYXCopyOpaqueImage(d, s, w); break;
            }
        }
        // Makes the compiler treat the written pixels as observed, so the stores are not removed.
        benchmark::ClobberMemory();
    }
    SetRate(state, w, h);
}

void Pixman(benchmark::State &state, tOp op, int w, int h) {
    tBuffers &b = Buffers(w, h);
    // pixman's OVER is defined for premultiplied colour, so the counterpart of the straight alpha
    // blend needs the premultiplied source too. The alpha and additive runs therefore do the same
    // work in pixman.
    const bool premultiplied = op == opAlpha || op == opAdditive;
    // The x8r8g8b8 format makes pixman ignore the sprites' alpha and treat them as opaque, which
    // suits the constant blend and the opaque copy.
    pixman_image_t *src = pixman_image_create_bits(op == opConst || op == opCopy ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, w, h,
                                                   premultiplied ? b.Premultiplied.data() : b.Straight.data(), w * 4);
    pixman_image_t *dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, b.Dest.data(), w * 4);
    // pixman colours have 16 bits per channel. Multiplying by 257 maps 255 to 65535 exactly, and
    // 160 to 41120.
    pixman_color_t colour = {0, 0, 0, (uint16_t)(Opacity * 257)};
    // Only the constant blend has a mask; its alpha scales the opaque source to the wanted
    // opacity. For the other operations it stays null, hence the check before the release.
    pixman_image_t *mask = op == opConst ? pixman_image_create_solid_fill(&colour) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(op == opCopy ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, src, mask, dest, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dest);
    SetRate(state, w, h);
}

void Memcpy(benchmark::State &state) {
    tBuffers &b = Buffers(Width, Height);
    for (auto _ : state) {
        // Four bytes per pixel make 8294400 bytes in one call, as an upper reference for the
        // copies.
        std::memcpy(b.Dest.data(), b.Straight.data(), b.Dest.size() * 4);
        benchmark::ClobberMemory();
    }
    SetRate(state, Width, Height);
}

// Registers each operation at each size in three forms, under names such as
// NYXAlphaBlend/default/1920x1080. That makes 24 benchmarks, and memcpy is the 25th.
void Register() {
    struct {
        const char *Name;
        tOp Op;
    } const ops[] = {{"NYXAlphaBlend", opAlpha},
                     {"NYXAdditiveAlphaBlend", opAdditive},
                     {"NYXConstAlphaBlend", opConst},
                     {"NYXCopyOpaqueImage", opCopy}};
    struct {
        const char *Name;
        int W, H;
    } const sizes[] = {{"1920x1080", Width, Height}, {"256", 256, 1}};
    for (const auto &size : sizes) {
        for (const auto &op : ops) {
            std::string suffix = std::string("/") + size.Name;
            // The lambdas run long after this function has returned, so they capture plain copies
            // and not references to its locals.
            tOp o = op.Op;
            int w = size.W, h = size.H;
            benchmark::RegisterBenchmark((std::string(op.Name) + "/default" + suffix).c_str(),
                                         [=](benchmark::State &s) { Ours(s, o, false, w, h); });
            benchmark::RegisterBenchmark((std::string(op.Name) + "/portable" + suffix).c_str(),
                                         [=](benchmark::State &s) { Ours(s, o, true, w, h); });
            benchmark::RegisterBenchmark((std::string(op.Name) + "/pixman" + suffix).c_str(),
                                         [=](benchmark::State &s) { Pixman(s, o, w, h); });
        }
    }
    benchmark::RegisterBenchmark("memcpy/1920x1080", Memcpy);
}
// Initialising this constant runs Register during static initialisation, so the benchmarks are in
// place before main starts them.
const int Registered = (Register(), 0);
} // namespace
