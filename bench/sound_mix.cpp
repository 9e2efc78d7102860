// The mixer, period by period with no device: 16 playing 16-bit stereo buffers at different volumes and
// pans into a 44.1 kHz stereo period of 512 frames, all at 44.1 kHz and then with 8 of them at 48 kHz.
// Beside it: 16 SDL_MixAudioFormat calls per period on the same data (equal rates, volume only).
// The counter "core%" is the per cent of one core the mixing of a real-time stream takes (printed with
// the unit of an inverted rate, "s").
#include "sound/NYXSoundMixer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr vex_uint32 DeviceRate = 44100;
constexpr vex_uint32 Period = 512;
constexpr int Buffers = 16;
const tNYXSpeakerLayout Stereo{2, 0x3};

// One second of a different tone per buffer.
std::vector<std::vector<vex_int16>> MakeData()
{
    std::vector<std::vector<vex_int16>> data(Buffers);
    for (int b = 0; b < Buffers; b++)
        for (vex_uint32 i = 0; i < DeviceRate; i++)
        {
            const double t = i / double(DeviceRate);
            data[b].push_back(static_cast<vex_int16>(8000 * std::sin(2 * M_PI * (220 + 40 * b) * t)));
            data[b].push_back(static_cast<vex_int16>(8000 * std::cos(2 * M_PI * (230 + 40 * b) * t)));
        }
    return data;
}

void SetCoreShare(benchmark::State &state)
{
    // seconds of sound per period / 100: the inverted rate is then the per cent of real time
    state.counters["core%"] = benchmark::Counter(double(Period) / DeviceRate / 100,
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void MixPeriods(benchmark::State &state, int at48k)
{
    const auto data = MakeData();
    std::vector<tNYXMixSource> sources(Buffers);
    for (int b = 0; b < Buffers; b++)
    {
        tNYXMixSource &s = sources[b];
        s.Data = data[b].data();
        s.Frames = DeviceRate;
        s.Channels = 2;
        s.Looping = true;
        s.Level = -b * 150;
        s.Pan = (b % 5 - 2) * 1500;
        s.Step = NYXMixStep(b < at48k ? 48000 : DeviceRate, DeviceRate);
    }
    std::vector<float> sum(Period * 2);
    std::vector<vex_int16> out(Period * 2);
    for (auto _ : state)
    {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (tNYXMixSource &s : sources)
            NYXMixSource(sum.data(), Period, Stereo, s);
        NYXMixToInt16(out.data(), sum.data(), Period * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetCoreShare(state);
}

void BM_Mixer_EqualRates(benchmark::State &state) { MixPeriods(state, 0); }
void BM_Mixer_Eight48kHz(benchmark::State &state) { MixPeriods(state, 8); }

void BM_SDLMixAudioFormat(benchmark::State &state)
{
    const auto data = MakeData();
    std::vector<vex_int16> out(Period * 2);
    vex_uint32 position = 0;
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0);
        for (int b = 0; b < Buffers; b++)
            SDL_MixAudioFormat(reinterpret_cast<Uint8 *>(out.data()),
                               reinterpret_cast<const Uint8 *>(data[b].data() + position * 2), AUDIO_S16SYS,
                               Period * 4, SDL_MIX_MAXVOLUME - b * 4);
        position = (position + Period) % (DeviceRate - Period);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetCoreShare(state);
}

} // namespace

BENCHMARK(BM_Mixer_EqualRates);
BENCHMARK(BM_Mixer_Eight48kHz);
BENCHMARK(BM_SDLMixAudioFormat);
