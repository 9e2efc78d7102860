// The movie module given any bytes: opened in layer mode through the engine's stream adapter, played at
// a rate that never waits for a few frames or to its end, then released.
#include "NYXIStream.h"
#include "NYXMemoryStream.h"
#include "visual/platform/NYXVideoOverlayPlayer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct tCatcher : tNYXMovieCallbackWindow
{
    iNYXMoviePlayer *Player = nullptr;
    std::mutex Lock;
    std::condition_variable Done;
    int Frames = 0;
    bool Ended = false;

    tCatcher()
    {
        SizeOfSelf = sizeof(tNYXMovieCallbackWindow);
        Version = NYX_MOVIE_CALLBACK_VERSION;
        SinkId = 0;
        Post = [](tNYXMovieCallbackWindow *self, uint32_t, uint64_t, int64_t) -> int32_t {
            auto *c = static_cast<tCatcher *>(self);
            std::lock_guard<std::mutex> lock(c->Lock);
            int32_t code = 0, got = 0;
            int64_t p1 = 0, p2 = 0;
            while (c->Player && (c->Player->Table->TakeEvent(c->Player, &code, &p1, &p2, &got), got)) {
                if (code == NYX_MOVIE_EVENT_FRAME) c->Frames++;
                if (code == NYX_MOVIE_EVENT_END) c->Ended = true;
            }
            c->Done.notify_all();
            return 1;
        };
    }
};

tNYXVideoModule &Module()
{
    static tNYXVideoModule *module = [] {
        NYXSetVideoModuleFolders({WYFR_MOVIE_MODULE_DIR});
        return &NYXGetVideoModule(false);
    }();
    return *module;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tNYXVideoModule &module = Module();
    std::vector<uint8_t> bytes(data, data + size);
    auto *stream = new tNYXIStreamAdapter(new tNYXMemoryStream(bytes.data(), bytes.size()));
    tCatcher catcher;
    iNYXMoviePlayer *player = nullptr;
    {
        std::lock_guard<std::mutex> lock(catcher.Lock);
        module.GetVideoLayerObject(&catcher, reinterpret_cast<iNYXMovieStream *>(static_cast<IStream *>(stream)),
                                   u"fuzz.mpg", u".mpg", size, &player);
        catcher.Player = player;
    }
    stream->Release();
    if (!player) return 0;
    int32_t w = 0, h = 0;
    player->Table->GetVideoSize(player, &w, &h);
    std::vector<uint8_t> b1(static_cast<size_t>(w) * h * 4), b2(b1.size());
    player->Table->SetVideoBuffer(player, b1.data(), b2.data(), static_cast<int64_t>(b1.size()));
    player->Table->SetPlayRate(player, 1e6);
    player->Table->Play(player);
    {
        std::unique_lock<std::mutex> lock(catcher.Lock);
        catcher.Done.wait_for(lock, std::chrono::seconds(5), [&] { return catcher.Ended || catcher.Frames >= 3; });
        catcher.Player = nullptr;
    }
    player->Table->Release(player);
    return 0;
}
