/*
 * Keeps handlers in a locked table keyed by number, so a queued message carries a number rather
 * than a pointer and may outlive its sink. Posting leaves the table alone; dispatch looks the
 * number up and drops an unknown one.
 */
#include "NYXMainThreadSink.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

std::mutex RegistryLock;
std::map<vex_uint32, tNYXMainThreadSink::tHandler> &Sinks()
{
    static auto *sinks = new std::map<vex_uint32, tNYXMainThreadSink::tHandler>(); // outlives static destruction
    return *sinks;
}
vex_uint32 LastId = 0;
std::atomic<tNYXMainThreadSinkPoster> Poster{nullptr};

} // namespace

tNYXMainThreadSink::tNYXMainThreadSink(tHandler handler)
{
    NYXInstallMainThreadSinkDispatch();
    std::lock_guard<std::mutex> lock(RegistryLock);
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped, as are numbers still in the
    // table.
    do
        Id = ++LastId;
    while (Id == 0 || Sinks().count(Id));
    Sinks()[Id] = std::move(handler);
}

tNYXMainThreadSink::~tNYXMainThreadSink()
{
    std::lock_guard<std::mutex> lock(RegistryLock);
    Sinks().erase(Id);
}

bool tNYXMainThreadSink::Post(vex_uint32 message) const
{
    tNYXMainThreadSinkPoster poster = Poster.load();
    return poster ? poster(Id, message) : NYXPushMainThreadSinkMessage(Id, message);
}

void NYXDispatchMainThreadSinkMessage(vex_uint32 sinkid, vex_uint32 message)
{
    tNYXMainThreadSink::tHandler handler;
    {
        std::lock_guard<std::mutex> lock(RegistryLock);
        auto it = Sinks().find(sinkid);
        if (it == Sinks().end())
            return;
        handler = it->second; // a copy: the handler may delete its own sink
    }
    // Called with the lock released, since a handler that makes or deletes a sink takes it again.
    handler(message);
}

void NYXSetMainThreadSinkPoster(tNYXMainThreadSinkPoster poster)
{
    Poster.store(poster);
}
