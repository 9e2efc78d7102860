/*
 * Bounds the time the program can be held by a sound server that does not answer. Before audio
 * starts, NYXSoundServerAnswers tries a connection of its own through the PulseAudio client
 * library and reports only silence as a failure. Calls that may block later go through
 * NYXCallAudioWithinLimit, which runs them on a detached thread and stops waiting at the limit.
 * Once that happens a process-wide flag stays set, and further calls given to it are refused
 * without being run.
 */
#include "platform/NYXSoundServer.h"

#include "NYXApplication.h"
#include "NYXLog.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <strings.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

namespace {

// One limit serves both the connection attempt and the audio calls.
constexpr auto Limit = std::chrono::milliseconds(NYXSoundServerLimitMs);

// Set when a call overruns the limit and not cleared again, even if that call ends later.
std::atomic<bool> Left{false};

// --- the PulseAudio client library, loaded as SDL loads it ----------------------------------------------

// The values of the client library's enumerations used here.
constexpr int ContextNoAutospawn = 1;
// Any other state counts as still connecting.
constexpr int ContextReady = 4, ContextFailed = 5, ContextTerminated = 6;

// Handles are plain void pointers, so the client library's headers are not needed to build this.
struct tPulseClient
{
    void *(*MainloopNew)() = nullptr;
    void *(*MainloopGetApi)(void *) = nullptr;
    int (*MainloopPrepare)(void *, int) = nullptr; // timeout in microseconds
    int (*MainloopPoll)(void *) = nullptr;
    int (*MainloopDispatch)(void *) = nullptr;
    void (*MainloopFree)(void *) = nullptr;
    void *(*ContextNew)(void *, const char *) = nullptr;
    int (*ContextConnect)(void *, const char *, int, const void *) = nullptr;
    int (*ContextGetState)(void *) = nullptr;
    void (*ContextDisconnect)(void *) = nullptr;
    void (*ContextUnref)(void *) = nullptr;
};

// Null when the library or one of its functions is missing; loaded once and kept.
const tPulseClient *PulseClient()
{
    // The result is kept, null included: a library missing at the first call is not looked for
    // again.
    static const tPulseClient *client = []() -> const tPulseClient * {
        void *library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        // Static, because its address is returned and used after the lambda has ended.
        static tPulseClient c;
        bool complete = true;
        auto take = [&](auto &function, const char *name) {
            // decltype gives a reference here, and the cast needs the bare pointer type beneath
            // it.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            complete = complete && function;
        };
        take(c.MainloopNew, "pa_mainloop_new");
        take(c.MainloopGetApi, "pa_mainloop_get_api");
        take(c.MainloopPrepare, "pa_mainloop_prepare");
        take(c.MainloopPoll, "pa_mainloop_poll");
        take(c.MainloopDispatch, "pa_mainloop_dispatch");
        take(c.MainloopFree, "pa_mainloop_free");
        take(c.ContextNew, "pa_context_new");
        take(c.ContextConnect, "pa_context_connect");
        take(c.ContextGetState, "pa_context_get_state");
        take(c.ContextDisconnect, "pa_context_disconnect");
        take(c.ContextUnref, "pa_context_unref");
        return complete ? &c : nullptr;
    }();
    return client;
}

// Whether a name in SDL's driver list takes PulseAudio: SDL takes the first driver whose name starts
// with it, ignoring case; an empty list is SDL's own order, which has it.
bool MayTakePulseAudio(const char *drivers)
{
    if (!drivers || !*drivers)
        return true;
    constexpr std::string_view pulse = "pulseaudio";
    std::string_view rest(drivers);
    for (;;)
    {
        // Without a comma, substr takes all that is left, so the last name is tested too.
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        // The name must be a beginning of "pulseaudio": "pulse" matches, "pulseaudio2" is too
        // long. For "alsa,pulse" the first name fails and the second matches. Empty names, as in
        // "alsa,", are skipped, since comparing zero characters would match.
        if (!name.empty() && name.size() <= pulse.size() && strncasecmp(name.data(), pulse.data(), name.size()) == 0)
            return true;
        if (comma == std::string_view::npos)
            return false;
        rest.remove_prefix(comma + 1);
    }
}

// The state a new connection to the server reaches within the limit: ready, failed, or still on its way
// (the server is there and does not answer).
enum class tAnswer
{
    Ready,
    Failed,
    None
};

// Drives the client's main loop by hand on the calling thread until the state settles or the time
// is up. The loop and context are released on every path, the context before the loop it runs on.
tAnswer ConnectWithinLimit(const tPulseClient &pa)
{
    void *loop = pa.MainloopNew();
    if (!loop)
        return tAnswer::Failed;
    void *context = pa.ContextNew(pa.MainloopGetApi(loop), "wyfr");
    tAnswer answer = tAnswer::Failed;
    // With no autospawn, a missing server is reported as a failure and not started by the attempt.
    if (context && pa.ContextConnect(context, nullptr, ContextNoAutospawn, nullptr) >= 0)
    {
        const auto end = std::chrono::steady_clock::now() + Limit;
        answer = tAnswer::None;
        for (;;)
        {
            const int state = pa.ContextGetState(context);
            if (state == ContextReady)
                answer = tAnswer::Ready;
            else if (state == ContextFailed || state == ContextTerminated)
                answer = tAnswer::Failed;
            using std::chrono::microseconds;
            // The remaining time is worked out anew each round, so many small events cannot
            // stretch the total. It is at most 2000000 microseconds, which fits the int that
            // prepare takes.
            const auto left = std::chrono::duration_cast<microseconds>(end - std::chrono::steady_clock::now());
            if (answer != tAnswer::None || left.count() <= 0)
                break;
            if (pa.MainloopPrepare(loop, static_cast<int>(left.count())) < 0 || pa.MainloopPoll(loop) < 0 ||
                pa.MainloopDispatch(loop) < 0)
            {
                answer = tAnswer::Failed;
                break;
            }
        }
        pa.ContextDisconnect(context);
    }
    if (context)
        pa.ContextUnref(context);
    pa.MainloopFree(loop);
    return answer;
}

} // namespace

// The call may still be running after this returns false, so whatever it refers to must outlive
// the caller: capture by value. False also comes back, without running the call, once audio has
// been left.
bool NYXCallAudioWithinLimit(const std::function<void()> &call)
{
    if (Left.load())
        return false;
    struct tCall
    {
        std::function<void()> Call;
        std::mutex Lock;
        std::condition_variable Done;
        bool Ended = false;
    };
    // Shared by both threads: if the caller gives up first, the detached thread still has a valid
    // call, lock and flag to finish with.
    auto shared = std::make_shared<tCall>();
    shared->Call = call;
    try
    {
        std::thread([shared] {
            shared->Call();
            {
                std::lock_guard lock(shared->Lock);
                shared->Ended = true;
            }
            shared->Done.notify_all();
        }).detach();
    }
    catch (const std::system_error &)
    {
        call(); // no thread to spare: the call waits as long as it waits
        return true;
    }
    std::unique_lock lock(shared->Lock);
    // The predicate covers a call that ended before the wait began, as well as spurious wake-ups.
    if (shared->Done.wait_for(lock, Limit, [&] { return shared->Ended; }))
        return true;
    Left = true;
    NYXLeaveAudioToItsThread();
    NYXAddImportantLog(u"Warning: the sound device did not close within 2 seconds (the sound server does not "
                       u"answer); the run goes on without sound and ends without waiting for it.");
    return false;
}

bool NYXAudioLeft()
{
    return Left.load();
}

void NYXQuitSDLAudioWithinLimit()
{
    NYXCallAudioWithinLimit([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
}

bool NYXSoundServerAnswers(const char *drivers)
{
    if (!MayTakePulseAudio(drivers))
        return true;
    const tPulseClient *pa = PulseClient();
    // Only None means trouble. A refused connection is an answer too, and a missing client library
    // leaves nothing to test with.
    if (!pa || ConnectWithinLimit(*pa) != tAnswer::None)
        return true;
    NYXAddLog(u"The sound server did not answer within 2 seconds.");
    return false;
}
