// The thread-task pool: the cost of an empty batch, and a full-HD per-pixel blend split into bands on
// the pool beside the same split under OpenMP.
#include "NYXThread.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

// The draw-thread setting for one benchmark, put back afterwards.
class tThreadSetting
{
public:
    // The value is written to the global ConfiguredThreadNum, so the object must stay alive for
    // the whole timing loop; the destructor then restores what was there before.
    explicit tThreadSetting(vex_int threads) : Saved(ConfiguredThreadNum) { ConfiguredThreadNum = threads; }
    ~tThreadSetting() { ConfiguredThreadNum = Saved; }

private:
    vex_int Saved;
};

void EmptyTask(NYX_THREAD_PARAM) {}

void BM_EmptyBatch(benchmark::State &state)
{
    const vex_int threads = vex_int(state.range(0));
    tThreadSetting setting(threads);
    for (auto _ : state) {
        // A batch is announced with the same count as the tasks handed over next, so the two
        // numbers must change together.
        NYXBeginThreadTask(threads);
        for (vex_int i = 0; i < threads; i++)
            NYXExecThreadTask(EmptyTask, nullptr);
        NYXEndThreadTask();
    }
    state.SetItemsProcessed(state.iterations()); // batches per second
}
// The work is spread over several threads, so rates are taken from elapsed time, not from the
// processor time of the calling thread.
BENCHMARK(BM_EmptyBatch)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// Two full-HD images: a straight-alpha source blended onto an opaque destination.
struct tImages
{
    std::vector<std::uint32_t> Source, Dest;
    tImages() : Source(size_t(WIDTH) * HEIGHT), Dest(size_t(WIDTH) * HEIGHT)
    {
        std::uint32_t seed = 12345;
        for (size_t i = 0; i < Source.size(); i++) {
            seed = seed * 1664525u + 1013904223u;
            Source[i] = seed;
            Dest[i] = 0xFF000000u | (seed >> 8);
        }
    }
};

tImages &Images()
{
    // Built on the first call; the benchmarks call this once before their loops so that filling
    // the images is not timed.
    static tImages images;
    return images;
}

// One band of the blend: each colour channel moves toward the source by the source's alpha.
void BlendRows(int from, int to)
{
    tImages &images = Images();
    for (int y = from; y < to; y++) {
        const std::uint32_t *src = images.Source.data() + size_t(y) * WIDTH;
        std::uint32_t *dst = images.Dest.data() + size_t(y) * WIDTH;
        for (int x = 0; x < WIDTH; x++) {
            const std::uint32_t s = src[x], d = dst[x];
            const std::uint32_t a = s >> 24;
            const std::uint32_t d1 = d & 0xFF00FF, d2 = d & 0xFF00;
            // Red and blue are blended together in one word. A negative difference wraps modulo
            // 2^32 and the final mask drops the excess bits. The green line works alike: d2 =
            // 0x8000, source 0 and a = 0x80 give 0xFFC00000, shifted 0x00FFC000, plus d2
            // 0x01004000, masked 0x4000, which is half.
            const std::uint32_t rb = (d1 + (((s & 0xFF00FF) - d1) * a >> 8)) & 0xFF00FF;
            const std::uint32_t g = (d2 + (((s & 0xFF00) - d2) * a >> 8)) & 0xFF00;
            dst[x] = (d & 0xFF000000u) | rb | g;
        }
    }
}

struct tBand
{
    int From, To;
};

void BlendBand(NYX_THREAD_PARAM param)
{
    const tBand *band = static_cast<const tBand *>(param);
    BlendRows(band->From, band->To);
}

void BM_BlendOnPool(benchmark::State &state)
{
    const vex_int threads = vex_int(state.range(0));
    tThreadSetting setting(threads);
    Images();
    std::vector<tBand> bands(static_cast<size_t>(threads));
    // Multiplying before dividing makes neighbouring bands meet without gap or overlap: with 7
    // threads the first is rows 0 to 154, the last 925 to 1080, the end being exclusive.
    for (vex_int i = 0; i < threads; i++)
        bands[size_t(i)] = {i * HEIGHT / threads, (i + 1) * HEIGHT / threads};
    for (auto _ : state) {
        NYXBeginThreadTask(threads);
        for (tBand &band : bands)
            NYXExecThreadTask(BlendBand, &band);
        NYXEndThreadTask();
        benchmark::ClobberMemory();
    }
    // Items are pixels; the 64-bit iteration count comes first, so the product is not computed in
    // int.
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_BlendOnPool)->DenseRange(1, 8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BlendOnOpenMP(benchmark::State &state)
{
    const int threads = int(state.range(0));
    Images();
    for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static)
        // One iteration per thread, with the same band limits as on the pool; the loop's implicit
        // barrier ends every band before the next pass.
        for (int i = 0; i < threads; i++)
            BlendRows(i * HEIGHT / threads, (i + 1) * HEIGHT / threads);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_BlendOnOpenMP)->DenseRange(1, 8)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
