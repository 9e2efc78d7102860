// A callback window for driving a movie module without a main loop (benchmarks, fuzz targets): every
// event is taken as soon as it is posted, on the posting thread, so the module may write its next frame
// at once; frames are counted and the end noted.
#pragma once

#include "wyfr/plugin.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

struct tMovieEventCatcher : tNYXMovieCallbackWindow
{
    std::mutex Lock;
    std::condition_variable Changed;
    iNYXMoviePlayer *Player = nullptr; // set under Lock
    int Frames = 0;
    bool Ended = false;

    tMovieEventCatcher()
    {
        SizeOfSelf = sizeof(tNYXMovieCallbackWindow);
        Version = NYX_MOVIE_CALLBACK_VERSION;
        SinkId = 0;
        Post = [](tNYXMovieCallbackWindow *self, uint32_t, uint64_t, int64_t) -> int32_t {
            auto *c = static_cast<tMovieEventCatcher *>(self);
            std::lock_guard<std::mutex> lock(c->Lock);
            int32_t code = 0, got = 0;
            int64_t p1 = 0, p2 = 0;
            while (c->Player && (c->Player->Table->TakeEvent(c->Player, &code, &p1, &p2, &got), got)) {
                if (code == NYX_MOVIE_EVENT_FRAME) c->Frames++;
                if (code == NYX_MOVIE_EVENT_END) c->Ended = true;
                // every event taken is freed: a layer-mode frame stays pending until then
                c->Player->Table->FreeEvent(c->Player, code, p1, p2);
            }
            c->Changed.notify_all();
            return 1;
        };
    }
    void SetPlayer(iNYXMoviePlayer *player)
    {
        std::lock_guard<std::mutex> lock(Lock);
        Player = player;
    }
    // Until the end or `frames` frames (0: the end only), at most `limit`; answers the frames seen.
    int Wait(int frames, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(Lock);
        Changed.wait_for(lock, limit, [&] { return Ended || (frames > 0 && Frames >= frames); });
        return Frames;
    }
};
