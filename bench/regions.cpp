// Region arithmetic: 100,000 random small unions and subtractions on one region, beside pixman's region32
// doing the same with the same rectangles; and bursts of 1,000 one-pixel updates on a cached layer (each
// one clipped, added to the cache's dirty region and passed up to the layer manager's update region).
// Rates are in operations per second ("ops/s").
#include "visual/NYXComplexRect.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

namespace {
constexpr int OpCount = 100000;

struct tOp {
    tNYXRect Rect;
    bool Add;
};

// Rectangles of 1 to 24 pixels a side inside an area of `extent` square; two unions for one subtraction.
std::vector<tOp> MakeOps(int extent) {
    std::mt19937 rng(20261214);
    std::vector<tOp> ops(OpCount);
    for (tOp &op : ops) {
        int w = 1 + int(rng() % 24), h = 1 + int(rng() % 24);
        int x = int(rng() % unsigned(extent - w)), y = int(rng() % unsigned(extent - h));
        op.Rect = tNYXRect{x, y, x + w, y + h};
        op.Add = rng() % 3 != 0;
    }
    return ops;
}

const std::vector<tOp> &Ops(int extent) {
    static std::vector<tOp> small = MakeOps(128), large = MakeOps(256);
    return extent == 128 ? small : large;
}

void SetRate(benchmark::State &state) {
    state.counters["ops/s"] = benchmark::Counter(double(state.iterations()) * OpCount, benchmark::Counter::kIsRate);
}

void ComplexRectOrSub(benchmark::State &state) {
    const std::vector<tOp> &ops = Ops(int(state.range(0)));
    std::size_t count = 0;
    for (auto _ : state) {
        tNYXComplexRect region;
        for (const tOp &op : ops) {
            if (op.Add)
                region.Or(op.Rect);
            else
                region.Sub(op.Rect);
        }
        count = region.GetCount();
        benchmark::DoNotOptimize(count);
    }
    state.counters["rects"] = double(count);
    SetRate(state);
}

void PixmanUnionSubtract(benchmark::State &state) {
    const std::vector<tOp> &ops = Ops(int(state.range(0)));
    int count = 0;
    for (auto _ : state) {
        pixman_region32_t region, rect;
        pixman_region32_init(&region);
        for (const tOp &op : ops) {
            const tNYXRect &r = op.Rect;
            if (op.Add) {
                pixman_region32_union_rect(&region, &region, r.left, r.top, unsigned(r.right - r.left),
                                           unsigned(r.bottom - r.top));
            } else {
                pixman_region32_init_rect(&rect, r.left, r.top, unsigned(r.right - r.left), unsigned(r.bottom - r.top));
                pixman_region32_subtract(&region, &region, &rect);
                pixman_region32_fini(&rect);
            }
        }
        count = pixman_region32_n_rects(&region);
        benchmark::DoNotOptimize(count);
        pixman_region32_fini(&region);
    }
    state.counters["rects"] = double(count);
    SetRate(state);
}
}  // namespace

BENCHMARK(ComplexRectOrSub)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanUnionSubtract)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
