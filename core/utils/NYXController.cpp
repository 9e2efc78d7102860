#include "NYXController.h"

#include <atomic>

iNYXController *NYXController = nullptr;

namespace {

void Nothing() {}
void NoHook(tNYXApplicationEventHook) {}
vex_uint64 NoCounter() { return 0; }

constinit tNYXApplicationHooks Hooks{Nothing, NoHook, NoHook};
constinit std::atomic<vex_uint64 (*)()> CounterReader{NoCounter};

} // namespace

void NYXSetApplicationHooks(const tNYXApplicationHooks &hooks)
{
    Hooks.PostWakeUp = hooks.PostWakeUp ? hooks.PostWakeUp : Nothing;
    Hooks.AddEventHook = hooks.AddEventHook ? hooks.AddEventHook : NoHook;
    Hooks.RemoveEventHook = hooks.RemoveEventHook ? hooks.RemoveEventHook : NoHook;
}

const tNYXApplicationHooks &NYXGetApplicationHooks()
{
    return Hooks;
}

void NYXSetTimeStampCounterReader(vex_uint64 (*reader)())
{
    CounterReader.store(reader ? reader : NoCounter, std::memory_order_relaxed);
}

vex_uint64 NYXReadTimeStampCounterHook()
{
    return CounterReader.load(std::memory_order_relaxed)();
}
