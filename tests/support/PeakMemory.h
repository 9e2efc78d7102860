// How far a call raises the process's peak of resident memory, in megabytes. A reader that sizes and
// clears a buffer from a length a file declares shows here even when it fails at the short read after.
// The peak never falls: measure before anything in the same process has taken more than the reader would.
#pragma once

#include <sys/resource.h>

#include <functional>

namespace peakmemory {

inline long GrowthMB(const std::function<void()> &action)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    action();
    getrusage(RUSAGE_SELF, &after);
    return (after.ru_maxrss - before.ru_maxrss) / 1024;
}

} // namespace peakmemory
