// Region arithmetic: 100,000 random small unions and subtractions on one region, beside pixman's region32
// doing the same with the same rectangles; and bursts of 1,000 one-pixel updates on a cached layer (each
// one clipped, added to the cache's dirty region and passed up to the layer manager's update region).
// Rates are in operations per second ("ops/s").
#include "NYXPixelOps.h"
#include "visual/NYXComplexRect.h"
#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXLayerManager.h"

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
// A cached 640x480 layer under a primary layer; each burst sets 1,000 random single pixels through Update
// (cache dirty region limited to 60 rectangles, manager region to 300), then the manager composes them
// (argument 1) or the region is dropped (0). The headless device's note of each call is part of the cost.
struct tLayerScene {
    tVEXNI_HeadlessWindow *Window;
    tVEXNI_BaseLayer *Primary, *Child;
    tLayerScene()
    {
        NYXInitPixelOps();
        Window = new tVEXNI_HeadlessWindow();
        Window->Construct(0, nullptr, nullptr);
        Primary = new tVEXNI_BaseLayer();
        Primary->ConstructLayer(Window, nullptr, nullptr);
        Primary->SetSize(800, 600);
        Primary->SetImageSize(800, 600);
        Child = new tVEXNI_BaseLayer();
        Child->ConstructLayer(Window, Primary, nullptr);
        Child->SetPosition(80, 60);
        Child->SetSize(640, 480);
        Child->SetImageSize(640, 480);
        Child->SetVisible(true);
        Child->SetCached(true);
        Primary->GetManager()->CompositeUpdates();
    }
};

void CachedLayerPixelBursts(benchmark::State &state)
{
    static tLayerScene scene;
    std::mt19937 rng(1000);
    const bool compose = state.range(0) != 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) {
            const vex_int x = vex_int(rng() % 640), y = vex_int(rng() % 480);
            scene.Child->Update(tNYXRect{x, y, x + 1, y + 1});
        }
        if (compose)
            scene.Primary->GetManager()->CompositeUpdates();
        else
            scene.Primary->GetManager()->GetUpdateRegion().Clear();
        // The headless device and window note every call; keep their logs short.
        scene.Window->GetHeadlessDevice()->ClearCalls();
        scene.Window->ClearRequests();
    }
    state.counters["updates/s"] = benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}

// The same 1,000 pixels as pixman unions into a region of 60 at most, then one of 300 at most.
void PixmanPixelBursts(benchmark::State &state)
{
    std::mt19937 rng(1000);
    for (auto _ : state) {
        pixman_region32_t cache, screen;
        pixman_region32_init(&cache);
        pixman_region32_init(&screen);
        for (int i = 0; i < 1000; i++) {
            const int x = int(rng() % 640), y = int(rng() % 480);
            pixman_region32_union_rect(&cache, &cache, x, y, 1, 1);
            if (pixman_region32_n_rects(&cache) > 60) {
                pixman_box32_t b = *pixman_region32_extents(&cache);
                pixman_region32_reset(&cache, &b);
            }
            pixman_region32_union_rect(&screen, &screen, x + 80, y + 60, 1, 1);
            if (pixman_region32_n_rects(&screen) > 300) {
                pixman_box32_t b = *pixman_region32_extents(&screen);
                pixman_region32_reset(&screen, &b);
            }
        }
        benchmark::DoNotOptimize(pixman_region32_n_rects(&screen));
        pixman_region32_fini(&cache);
        pixman_region32_fini(&screen);
    }
    state.counters["updates/s"] = benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK(CachedLayerPixelBursts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanPixelBursts)->Unit(benchmark::kMillisecond);
BENCHMARK(ComplexRectOrSub)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanUnionSubtract)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
