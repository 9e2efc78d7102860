/*
 * Collects function pointers with priorities and runs them in a single pass, turning whatever a
 * handler throws into a report line. Registrations gather in the list until the run begins; from
 * then on the started flag makes further registrations and further runs do nothing. The free
 * functions at the end forward to one list shared by the process.
 */
#include "NYXAtExit.h"

#include "NYXLog.h"
#include "VEXError.h"

#include <algorithm>
#include <exception>

tNYXAtExitList::tNYXAtExitList(tReport report) : Report(std::move(report)) {}

void tNYXAtExitList::Add(vex_int priority, tNYXAtExitHandler handler)
{
    if (Started || !handler)
        return;
    Handlers.push_back({priority, handler});
}

void tNYXAtExitList::Call()
{
    if (Started)
        return;
    // Set before the loop, so a handler that registers another or starts the run again cannot
    // change the vector being iterated.
    Started = true;
    // The stable sort keeps registration order among equals: A at 10, B at 5 and C at 10 run as B,
    // A, C.
    std::stable_sort(Handlers.begin(), Handlers.end(),
                     [](const tNYXAtExitInfo &a, const tNYXAtExitInfo &b) { return a.Priority < b.Priority; });
    for (const tNYXAtExitInfo &info : Handlers)
    {
        ttstr reason;
        try
        {
            info.Handler();
            continue;
        }
        catch (const eVEX &e)
        {
            reason = e.GetMessage();
        }
        catch (const std::exception &e)
        {
            reason = ttstr(e.what());
        }
        catch (...)
        {
            reason = u"unknown exception";
        }
        // One handler's failure must not keep the later ones from releasing their resources.
        ttstr line;
        line.Format(u"(error) at-exit handler of priority %d failed (continuing) : ", static_cast<int>(info.Priority));
        line += reason;
        if (Report)
            Report(line);
        else
            NYXAddImportantLog(line);
    }
    Handlers.clear();
    Handlers.shrink_to_fit();
}

namespace {

// Made on first use: registrations start during static initialisation; never destroyed, so that it
// outlives every static destructor.
tNYXAtExitList &ProcessList()
{
    static tNYXAtExitList *list = new tNYXAtExitList();
    return *list;
}

} // namespace

void NYXAddAtExitHandler(vex_int priority, tNYXAtExitHandler handler) { ProcessList().Add(priority, handler); }

void NYXCallAtExitHandlers() { ProcessList().Call(); }
