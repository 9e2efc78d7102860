// A sink lets another thread wake the main thread with a message number: the message travels through
// the main loop's queue and the sink's handler runs on the main thread when the loop dispatches it. The
// timer and timing threads use one each. A message whose sink is gone by then is dropped.
#pragma once

#include "VEXTypes.h"

#include <functional>

class tNYXMainThreadSink
{
public:
    using tHandler = std::function<void(vex_uint32 message)>;
    // Made on the main thread.
    explicit tNYXMainThreadSink(tHandler handler);
    // On the main thread; messages still on their way are dropped.
    ~tNYXMainThreadSink();
    tNYXMainThreadSink(const tNYXMainThreadSink &) = delete;
    tNYXMainThreadSink &operator=(const tNYXMainThreadSink &) = delete;

    // From any thread; false when the main loop's queue refuses the message (or the loop is not up).
    bool Post(vex_uint32 message) const;
    vex_uint32 GetId() const { return Id; }

private:
    vex_uint32 Id;
};

// Runs the handler of sink `sinkid` with the message, when the sink still exists (main thread).
void NYXDispatchMainThreadSinkMessage(vex_uint32 sinkid, vex_uint32 message);

// How posts travel: by default one user event per message through the main loop. Tests may install a
// poster of their own (null restores the default) and dispatch the messages themselves.
using tNYXMainThreadSinkPoster = bool (*)(vex_uint32 sinkid, vex_uint32 message);
void NYXSetMainThreadSinkPoster(tNYXMainThreadSinkPoster poster);

// The platform half: pushes the message into the main loop's queue (any thread).
bool NYXPushMainThreadSinkMessage(vex_uint32 sinkid, vex_uint32 message);
// The platform half: makes sure the loop hands sink messages to NYXDispatchMainThreadSinkMessage (main
// thread; again after the application object was restarted).
void NYXInstallMainThreadSinkDispatch();
