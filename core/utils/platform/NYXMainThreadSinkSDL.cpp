// Sink messages are SDL user events of a type of their own: code = the message, data1 = the sink's id.
#include "NYXController.h"
#include "NYXMainThreadSink.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<Uint32> SinkEventType{0};

bool DispatchSinkEvent(const void *sdlEvent)
{
    const auto *event = static_cast<const SDL_Event *>(sdlEvent);
    Uint32 type = SinkEventType.load();
    if (type == 0 || event->type != type)
        return false;
    NYXDispatchMainThreadSinkMessage(static_cast<vex_uint32>(reinterpret_cast<std::uintptr_t>(event->user.data1)),
                                     static_cast<vex_uint32>(event->user.code));
    return true;
}

} // namespace

void NYXInstallMainThreadSinkDispatch()
{
    if (SinkEventType.load() == 0)
    {
        Uint32 type = SDL_RegisterEvents(1);
        if (type == static_cast<Uint32>(-1))
            return;
        SinkEventType.store(type);
    }
    // the application object drops its hooks when it stops: add ours again (once)
    NYXGetApplicationHooks().RemoveEventHook(DispatchSinkEvent);
    NYXGetApplicationHooks().AddEventHook(DispatchSinkEvent);
}

bool NYXPushMainThreadSinkMessage(vex_uint32 sinkid, vex_uint32 message)
{
    Uint32 type = SinkEventType.load();
    if (type == 0)
        return false; // SDL itself refuses while its event queue is not running
    SDL_Event event{};
    event.type = type;
    event.user.code = static_cast<Sint32>(message);
    event.user.data1 = reinterpret_cast<void *>(static_cast<std::uintptr_t>(sinkid));
    return SDL_PushEvent(&event) == 1;
}
