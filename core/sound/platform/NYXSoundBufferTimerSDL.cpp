// The sound buffers' 60 ms timer: an SDL timer callback wakes the main thread through a sink, whose
// handler runs the tick. At most one tick is on its way at a time, so a busy main thread does not pile
// them up.
#include "NYXMainThreadSink.h"
#include "NYXSoundBuffer.h"

#include <SDL.h>

#include <atomic>

namespace {

constexpr Uint32 TickInterval = 60;
constexpr vex_uint32 TickMessage = 1;

std::atomic<bool> TickOnItsWay{false};
SDL_TimerID Timer = 0;

// Made once and kept: the SDL callback may still be running while the timer is being removed.
tNYXMainThreadSink &Sink()
{
    static auto *sink = new tNYXMainThreadSink([](vex_uint32 message) {
        if (message != TickMessage)
            return;
        TickOnItsWay.store(false);
        if (NYXHasSoundBufferTimer())
            NYXSoundBufferTimerTick();
    });
    return *sink;
}

Uint32 TimerCallback(Uint32 interval, void *param)
{
    auto *sink = static_cast<tNYXMainThreadSink *>(param);
    if (!TickOnItsWay.exchange(true) && !sink->Post(TickMessage))
        TickOnItsWay.store(false);
    return interval;
}

} // namespace

void NYXStartSoundBufferTimer()
{
    if (Timer)
        return;
    TickOnItsWay.store(false);
    Timer = SDL_AddTimer(TickInterval, TimerCallback, &Sink());
}

void NYXStopSoundBufferTimer()
{
    if (Timer)
        SDL_RemoveTimer(Timer);
    Timer = 0;
}
