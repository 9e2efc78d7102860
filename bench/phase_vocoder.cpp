// The phase vocoder on 64 s of stereo 44.1 kHz audio (alsa-utils' nine sounds joined and resampled by
// sox, five times over), window 4096 with the automatic overlap, at time 1.5 and at pitch 1.5, on the
// plain and the vector path; beside it the processor time of rubberband -t 1.5 and -f 1.5 on the same
// file. Counter "realtime": audio seconds per processor second.
// The goal: the vector path at least 50x real time, and at most a third of rubberband's time.
#include "NYXLocalFileStream.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "sound/NYXPhaseVocoderDSP.h"
#include "sound/NYXWaveDecoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Prepares the shared input: sox writes the joined file, the decoder reads it back, and the
// samples are kept as floats. The file itself stays on disk for rubberband until the destructor
// removes the folder.
struct tAudio
{
    std::string Folder, File;
    std::vector<float> Samples; // interleaved stereo
    double Seconds = 0;

    tAudio()
    {
        // It must be a writable array, since mkdtemp replaces the X's in place.
        char dir[] = "/tmp/wyfr-bench-pv-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        Folder = dir;
        File = Folder + "/joined.wav";
        const std::string once = Folder + "/once.wav";
        // The first command joins the sounds and sets rate and channels, the second repeats the
        // result five times. The wildcard stays outside the quotes so that the shell expands it.
        if (std::system(("sox /usr/share/sounds/alsa/*.wav -r 44100 -c 2 '" + once + "'").c_str()) != 0 ||
            std::system(("sox '" + once + "' '" + once + "' '" + once + "' '" + once + "' '" + once + "' '" + File +
                         "'")
                            .c_str()) != 0)
            std::abort();
        NYXInitStorageSystem();
        ttstr name;
        NYXFromNarrowName(("file://." + File).c_str(), name);
        std::unique_ptr<tNYXWaveDecoder> d(NYXCreateWaveDecoder(name));
        tNYXWaveFormat f;
        d->GetFormat(f);
        // TotalSamples counts frames, each with two 16-bit values; this relies on the stereo file
        // that sox wrote above.
        std::vector<vex_int16> pcm(f.TotalSamples * 2);
        vex_uint got = 0;
        d->Render(pcm.data(), vex_uint(f.TotalSamples), got);
        // Sized by the frames actually rendered, so a short read leaves no silent tail and does
        // not distort Seconds.
        Samples.resize(vex_size(got) * 2);
        NYXConvertPCMToFloat(Samples.data(), pcm.data(), f, vex_int(got));
        Seconds = double(got) / 44100;
    }
    ~tAudio() { std::system(("rm -rf '" + Folder + "'").c_str()); }
};

tAudio &Audio()
{
    static tAudio audio;
    return audio;
}

// Counts the processor time of all threads of this process but not of its child processes, which
// is why Rubberband measures with getrusage instead.
double ProcessorSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Feeds the whole audio through a new engine in each iteration, alternating between filling its
// input and draining its output. A scale of 1.0 leaves that property unchanged.
void Vocoder(benchmark::State &state, float time, float pitch, bool vector)
{
    const tAudio &audio = Audio();
    double cpu = 0;
    for (auto _ : state)
    {
        // The clock starts before the engine is constructed, so its setup counts too.
        const double start = ProcessorSeconds();
        tMavoPhaseVocoderDSP e(4096, 44100, 2);
        e.SetTimeScale(time);
        e.SetPitchScale(pitch);
        // Zero selects the automatic overlap.
        e.SetOverlap(0);
        const vex_uint frames = vex_uint(audio.Samples.size() / 2);
        vex_uint fed = 0;
        float sink = 0;
        for (;;)
        {
            // This becomes 0 once everything has been fed, and the loop then only drains.
            const vex_uint n = std::min(e.GetInputFreeSize(), frames - fed);
            float *p1, *p2;
            vex_uint s1, s2;
            // The free space can come in two pieces, with p2 null when one is enough. For n = 1000
            // split into 600 and 400 frames, the second copy starts 600 frames further on and
            // moves 800 floats.
            if (n && e.GetInputBuffer(n, p1, s1, p2, s2))
            {
                std::copy_n(audio.Samples.data() + fed * 2, s1 * 2, p1);
                if (p2)
                    std::copy_n(audio.Samples.data() + (fed + s1) * 2, s2 * 2, p2);
                fed += n;
            }
            tMavoPhaseVocoderDSP::tStatus status;
            // Output is fetched after each successful step to make room for the next; the loop
            // stops when the engine wants input or cannot go on.
            while ((status = e.Process(vector)) == tMavoPhaseVocoderDSP::StatusOk)
            {
                const float *q1, *q2;
                e.GetOutputBuffer(e.GetOutputReadySize(), q1, s1, q2, s2);
                if (s1)
                    sink += q1[0];
            }
            // Both conditions are needed: a request for input before the end just means another
            // round of feeding. There is no flush, so input still held by the engine is not
            // processed.
            if (fed == frames && status == tMavoPhaseVocoderDSP::StatusNeedInput)
                break;
        }
        benchmark::DoNotOptimize(sink);
        cpu += ProcessorSeconds() - start;
    }
    // Uses the processor time summed above, not the benchmark's own clock: 64 s of audio run twice
    // in 0.64 s gives 200.
    state.counters["realtime"] = audio.Seconds * double(state.iterations()) / cpu;
}

// rubberband's processor time (user + system of the child) on the same file.
void Rubberband(benchmark::State &state, const char *option)
{
    const tAudio &audio = Audio();
    double cpu = 0;
    for (auto _ : state)
    {
        rusage before, after;
        // The totals cover all children waited for so far, so only the difference belongs to this
        // run. std::system waits for its shell, which makes the usage available straight after it.
        getrusage(RUSAGE_CHILDREN, &before);
        const std::string out = audio.Folder + "/rb.wav";
        if (std::system(("rubberband -q " + std::string(option) + " 1.5 '" + audio.File + "' '" + out + "' > /dev/null")
                            .c_str()) != 0)
            state.SkipWithError("rubberband failed");
        getrusage(RUSAGE_CHILDREN, &after);
        auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
        cpu += seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    }
    state.counters["realtime"] = audio.Seconds * double(state.iterations()) / cpu;
    state.counters["cpu_s"] = cpu / double(state.iterations());
}

// The iteration count is fixed because each pass processes the entire audio.
BENCHMARK_CAPTURE(Vocoder, time1_5_plain, 1.5f, 1.0f, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Vocoder, time1_5_vector, 1.5f, 1.0f, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Vocoder, pitch1_5_plain, 1.0f, 1.5f, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Vocoder, pitch1_5_vector, 1.0f, 1.5f, true)->Unit(benchmark::kMillisecond)->Iterations(2);
// The options -t and -f set the time and frequency ratio, matching the two Vocoder settings.
BENCHMARK_CAPTURE(Rubberband, t1_5, "-t")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Rubberband, f1_5, "-f")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
