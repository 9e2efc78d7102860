// Our movie module decoding a 10-s 1280x720 30-fps H.264 clip in layer mode at a play rate that never
// waits (every frame converted into the engine's frame buffers and handed over), beside the ffmpeg
// command converting the same clip to BGRA with the same (automatic) thread count. Targets: faster than
// real time, at most 1.25 times the command. The clip is made with ffmpeg; without it the benchmarks
// report an error.
#include "NYXIStream.h"
#include "NYXStorages.h"
#include "visual/platform/NYXVideoOverlayPlayer.h"
#include "../tests/support/MovieEventCatcher.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1280, Height = 720;

const std::string &Clip()
{
    static const std::string path = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wyfr-bench-video-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string clip = (dir / "clip.mp4").string();
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -t 10 -c:v libx264 "
                                "-pix_fmt yuv420p " + clip + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0 ? clip : std::string();
    }();
    return path;
}

void BM_ModuleLayerMode(benchmark::State &state)
{
    if (Clip().empty()) {
        state.SkipWithError("no ffmpeg to make the clip with");
        return;
    }
    NYXInitStorageSystem();
    NYXSetVideoModuleFolders({WYFR_MOVIE_MODULE_DIR});
    tNYXVideoModule &module = NYXGetVideoModule(false);
    const ttstr name = NYXLocalPathToStorageName(ttstr(std::u16string(Clip().begin(), Clip().end()).c_str()));
    std::vector<uint8_t> b1(static_cast<size_t>(Width) * Height * 4), b2(b1.size());
    int frames = 0;
    for (auto _ : state) {
        tMovieEventCatcher catcher;
        IStream *stream = NYXCreateIStream(name, NYX_BS_READ);
        iNYXMoviePlayer *player = nullptr;
        module.GetVideoLayerObject(&catcher, reinterpret_cast<iNYXMovieStream *>(stream), name.c_str(), u".mp4",
                                   std::filesystem::file_size(Clip()), &player);
        stream->Release();
        if (!player) {
            state.SkipWithError("the module could not open the clip");
            break;
        }
        catcher.SetPlayer(player);
        player->Table->SetVideoBuffer(player, b1.data(), b2.data(), static_cast<int64_t>(b1.size()));
        player->Table->SetPlayRate(player, 1e6);
        player->Table->Play(player);
        frames = catcher.Wait(0, std::chrono::minutes(10));
        catcher.SetPlayer(nullptr);
        player->Table->Release(player);
    }
    state.counters["frames"] = frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
    NYXUnloadVideoModules();
}
BENCHMARK(BM_ModuleLayerMode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegCommand(benchmark::State &state)
{
    if (Clip().empty()) {
        state.SkipWithError("no ffmpeg to make the clip with");
        return;
    }
    const std::string cmd = "ffmpeg -v error -i " + Clip() + " -pix_fmt bgra -f null - >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
