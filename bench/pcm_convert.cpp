// The two hot sample loops over 10^7 values, plain and vector, with the input on a 16-byte boundary
// and 4 bytes past it, beside libsamplerate's converters of the same kind.
// The goal: the vector loops no slower than libsamplerate's (compare the times printed).
#include "sound/NYXWaveFormat.h"

#include <samplerate.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int Values = 10000000;

// Owns a block on a 64-byte boundary, which also satisfies the 16-byte one. The 16 spare values
// leave room for an input that starts up to two values late.
template <typename T> struct tAligned
{
    tAligned()
    {
        void *p = nullptr;
        if (posix_memalign(&p, 64, (Values + 16) * sizeof(T)))
            std::abort();
        Data = static_cast<T *>(p);
        // The values step through -32768..32767; floats are divided by 40000 and so stay within
        // about ±0.82, short of full scale. For i = 1 this is -24849, or -0.621 as a float. The
        // long long factor keeps the product, up to 7.9e10, from overflowing.
        for (int i = 0; i < Values + 16; i++)
            Data[i] = T((i * 7919LL) % 65536 - 32768) / T(sizeof(T) == 4 ? 40000 : 1);
    }
    ~tAligned() { std::free(Data); }
    T *Data;
};

// Both blocks are filled on construction, so the output's memory has been touched before the
// timing starts.
template <typename In, typename Out> struct tBuffers
{
    tAligned<In> In_;
    tAligned<Out> Out_;
};

void Int16ToFloat(benchmark::State &state, tNYXPCMPath path, int skew)
{
    tBuffers<vex_int16, float> b;
    for (auto _ : state)
    {
        // The skew counts steps of 4 bytes, which is two 16-bit values. Only the input moves; the
        // output stays on its boundary.
        NYXConvertInt16ToFloat(b.Out_.Data, b.In_.Data + skew * 2, Values, path);
        // Using one output value keeps the compiler from dropping the conversion.
        benchmark::DoNotOptimize(b.Out_.Data[Values / 2]);
    }
    state.SetItemsProcessed(state.iterations() * Values);
}

void FloatToInt16(benchmark::State &state, tNYXPCMPath path, int skew)
{
    tBuffers<float, vex_int16> b;
    for (auto _ : state)
    {
        // One float is already 4 bytes, so the skew is added as it is.
        NYXConvertFloatToInt16(b.Out_.Data, b.In_.Data + skew, Values, path);
        benchmark::DoNotOptimize(b.Out_.Data[Values / 2]);
    }
    state.SetItemsProcessed(state.iterations() * Values);
}

void LibsamplerateShortToFloat(benchmark::State &state, int skew)
{
    tBuffers<vex_int16, float> b;
    for (auto _ : state)
    {
        // libsamplerate takes the input first and the output second, the reverse of the NYX
        // functions.
        src_short_to_float_array(b.In_.Data + skew * 2, b.Out_.Data, Values);
        benchmark::DoNotOptimize(b.Out_.Data[Values / 2]);
    }
    state.SetItemsProcessed(state.iterations() * Values);
}

void LibsamplerateFloatToShort(benchmark::State &state, int skew)
{
    tBuffers<float, vex_int16> b;
    for (auto _ : state)
    {
        src_float_to_short_array(b.In_.Data + skew, b.Out_.Data, Values);
        benchmark::DoNotOptimize(b.Out_.Data[Values / 2]);
    }
    state.SetItemsProcessed(state.iterations() * Values);
}

// skew: 0 on the boundary, 1 = 4 bytes past it
BENCHMARK_CAPTURE(Int16ToFloat, plain_aligned, tNYXPCMPath::Plain, 0);
BENCHMARK_CAPTURE(Int16ToFloat, vector_aligned, tNYXPCMPath::SIMD, 0);
// The plain path is measured on aligned input only; the vector path and libsamplerate also run
// misaligned.
BENCHMARK_CAPTURE(Int16ToFloat, vector_misaligned, tNYXPCMPath::SIMD, 1);
BENCHMARK_CAPTURE(LibsamplerateShortToFloat, aligned, 0);
BENCHMARK_CAPTURE(LibsamplerateShortToFloat, misaligned, 1);
BENCHMARK_CAPTURE(FloatToInt16, plain_aligned, tNYXPCMPath::Plain, 0);
BENCHMARK_CAPTURE(FloatToInt16, vector_aligned, tNYXPCMPath::SIMD, 0);
BENCHMARK_CAPTURE(FloatToInt16, vector_misaligned, tNYXPCMPath::SIMD, 1);
BENCHMARK_CAPTURE(LibsamplerateFloatToShort, aligned, 0);
BENCHMARK_CAPTURE(LibsamplerateFloatToShort, misaligned, 1);

} // namespace
