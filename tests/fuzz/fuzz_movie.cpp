// The movie module given any bytes: opened in layer mode through the engine's stream adapter, played at
// a rate that never waits for a few frames or to its end, then released.
#include "NYXIStream.h"
#include "NYXMemoryStream.h"
#include "NYXPluginHolder.h"
#include "visual/platform/NYXVideoOverlayPlayer.h"
#include "../support/MovieEventCatcher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr size_t Guard = 256;
constexpr uint8_t GuardByte = 0xA5;

tNYXVideoModule &Module()
{
    static tNYXVideoModule *module = [] {
        NYXSetVideoModuleFolders(NYXGetPluginFolders()); // beside the executable, as the game finds it
        return &NYXGetVideoModule(false);
    }();
    return *module;
}

} // namespace

// The movie libraries (not built with the address checker) now and then reach the thread-local storage
// of a library they load at run time. The leak checker then misreads that storage as a range starting
// near address 0, and its scan at exit crashes. Its tracking of such storage is switched off here; the
// engine's own thread-local storage is in the executable and is still scanned.
extern "C" const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tNYXVideoModule &module = Module();
    std::vector<uint8_t> bytes(data, data + size);
    auto *stream = new tNYXIStreamAdapter(new tNYXMemoryStream(bytes.data(), bytes.size()));
    tMovieEventCatcher catcher;
    iNYXMoviePlayer *player = nullptr;
    module.GetVideoLayerObject(&catcher, reinterpret_cast<iNYXMovieStream *>(static_cast<IStream *>(stream)),
                               u"fuzz.mpg", u".mpg", size, &player);
    catcher.SetPlayer(player);
    stream->Release();
    if (!player) return 0;
    int32_t w = 0, h = 0;
    player->Table->GetVideoSize(player, &w, &h);
    // A frame of more than two million pixels (a damaged header may declare up to 4095 by 4095) is not
    // played: filling its two buffers alone takes seconds in the checked build.
    if (static_cast<int64_t>(w) * h > 2048 * 1024)
    {
        catcher.SetPlayer(nullptr);
        player->Table->Release(player);
        return 0;
    }
    // Each buffer is followed by guard bytes: the decoders and the scaler are not checked by the address
    // checker, and what they write past a buffer would go unseen until it breaks the heap.
    const size_t frame = static_cast<size_t>(w) * h * 4;
    std::vector<uint8_t> b1(frame + Guard, GuardByte), b2(b1);
    player->Table->SetVideoBuffer(player, b1.data(), b2.data(), static_cast<int64_t>(frame));
    player->Table->SetPlayRate(player, 1e6);
    player->Table->Play(player);
    catcher.Wait(3, std::chrono::seconds(5));
    catcher.SetPlayer(nullptr);
    player->Table->Release(player);
    const auto damaged = [frame](const std::vector<uint8_t> &b) {
        return std::any_of(b.begin() + static_cast<std::ptrdiff_t>(frame), b.end(), [](uint8_t v) { return v != GuardByte; });
    };
    if (damaged(b1) || damaged(b2))
    {
        std::fprintf(stderr, "the module wrote past the end of a frame buffer\n");
        std::abort();
    }
    return 0;
}
