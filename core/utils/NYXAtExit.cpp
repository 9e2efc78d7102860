#include "NYXAtExit.h"

#include <algorithm>
#include <vector>

namespace {

struct tNYXAtExitInfo
{
    vex_int Priority;
    tNYXAtExitHandler Handler;
};

// Made on demand: registrations start during static initialisation.
std::vector<tNYXAtExitInfo> *&AtExitList()
{
    static std::vector<tNYXAtExitInfo> *list = nullptr;
    return list;
}

bool ShutdownStarted = false;

} // namespace

void NYXAddAtExitHandler(vex_int priority, tNYXAtExitHandler handler)
{
    if (ShutdownStarted || !handler)
        return;
    auto *&list = AtExitList();
    if (!list)
        list = new std::vector<tNYXAtExitInfo>;
    list->push_back({priority, handler});
}

void NYXCallAtExitHandlers()
{
    if (ShutdownStarted)
        return;
    ShutdownStarted = true;
    auto *&list = AtExitList();
    if (!list)
        return;
    std::stable_sort(list->begin(), list->end(),
                     [](const tNYXAtExitInfo &a, const tNYXAtExitInfo &b) { return a.Priority < b.Priority; });
    for (size_t i = 0; i < list->size(); i++)
        (*list)[i].Handler();
    delete list;
    list = nullptr;
}
