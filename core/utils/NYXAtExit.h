// Shutdown handlers: subsystems holding process-wide resources register a function with a priority;
// the shutdown runs them once, lowest priority first (equal priorities in registration order), instead
// of relying on the order of static destructors.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <vector>

typedef void (*tNYXAtExitHandler)();

// One list of handlers and its single run.
class tNYXAtExitList
{
public:
    // Where a handler's failure is reported (an important log line by default).
    using tReport = std::function<void(const ttstr &line)>;
    explicit tNYXAtExitList(tReport report = {});

    // Appends a registration; ignored once the run has begun (and for a null handler).
    void Add(vex_int priority, tNYXAtExitHandler handler);
    // Runs every handler once, by ascending priority. A handler that throws is reported and the run
    // goes on with the next one. A second call does nothing.
    void Call();
    bool HasStarted() const { return Started; }

private:
    struct tNYXAtExitInfo
    {
        vex_int Priority;
        tNYXAtExitHandler Handler;
    };
    std::vector<tNYXAtExitInfo> Handlers;
    bool Started = false;
    tReport Report;
};

// The process's list; usable from static initialisation onwards.
void NYXAddAtExitHandler(vex_int priority, tNYXAtExitHandler handler);
// Runs the process's handlers (the shutdown's last step); a second call does nothing.
void NYXCallAtExitHandlers();
