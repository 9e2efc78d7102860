#include "NYXController.h"

#include <atomic>

namespace {

// The controller of a program without forms, or before they make theirs: what the folders below did
// when no controller existed.
class tNYXNeutralController final : public iNYXController
{
public:
    bool GetVisible() const override { return false; }
    void SetVisible(bool) override {}
    bool GetConsoleVisible() const override { return false; }
    void SetConsoleVisible(bool) override {}
    bool GetAppActive() const override { return true; }
    bool GetAppRestored() const override { return true; }
    void ApplicationActivate() override {}
    void ApplicationDeactivate() override {}
    bool GetApplicationStayOnTop() const override { return false; }
    void SetApplicationStayOnTop(bool) override {}
    bool GetEventButtonDown() const override { return EventButtonDown; }
    void SetEventButtonDown(bool down) override { EventButtonDown = down; }
    void InvokeEvents() override {}
    void NotifyEventDelivered() override {}
    void PostWakeUpMessage() override {}
    void BeginContinuousEvent() override {}
    void EndContinuousEvent() override {}

private:
    // the disabled state of a run without the controller form (before start-up made it, or in tools and
    // tests), kept while the form's controller has its own
    bool EventButtonDown = true;
};

constinit tNYXNeutralController NeutralController;
constinit iNYXController *Controller = &NeutralController;

void Nothing() {}
void NoHook(tNYXApplicationEventHook) {}
vex_uint64 NoCounter() { return 0; }

constinit tNYXApplicationHooks Hooks{.PostWakeUp = Nothing, .AddEventHook = NoHook, .RemoveEventHook = NoHook};
constinit std::atomic<vex_uint64 (*)()> CounterReader{NoCounter};

} // namespace

iNYXController &NYXGetController()
{
    return *Controller;
}

void NYXSetController(iNYXController *controller)
{
    Controller = controller ? controller : &NeutralController;
}

bool NYXControllerExists()
{
    return Controller != &NeutralController;
}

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
