// The controller (the application's main form) and the application object's loop as the folders below
// them see them. The forms implement the controller and install it while it exists; the application
// object installs its hooks when its code is part of the program, and the CPU detection its counter
// reader. Until then, and in programs without them: the neutral controller, hooks that do nothing, and
// a counter that reads 0.
#pragma once

#include "VEXTypes.h"

class iNYXController
{
public:
    virtual bool GetVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool GetConsoleVisible() const = 0;
    virtual void SetConsoleVisible(bool visible) = 0;
    // The application is the active one / not minimised.
    virtual bool GetAppActive() const = 0;
    virtual bool GetAppRestored() const = 0;
    virtual void ApplicationActivate() = 0;
    virtual void ApplicationDeactivate() = 0;
    virtual bool GetApplicationStayOnTop() const = 0;
    virtual void SetApplicationStayOnTop(bool b) = 0;
    // The event button: down while event delivery is enabled.
    virtual bool GetEventButtonDown() const = 0;
    virtual void SetEventButtonDown(bool down) = 0;
    virtual void InvokeEvents() = 0;
    virtual void NotifyEventDelivered() = 0;
    virtual void PostWakeUpMessage() = 0;
    virtual void BeginContinuousEvent() = 0;
    virtual void EndContinuousEvent() = 0;

protected:
    ~iNYXController() = default;
};

// The controller (main thread). Until the forms install theirs, and again after it goes, it is the
// neutral controller: nothing is visible, the application counts as active and restored, every request
// does nothing, and the event button keeps its own state (down at first: events are delivered).
iNYXController &NYXGetController();
// Installs the forms' controller; null puts the neutral controller back (main thread).
void NYXSetController(iNYXController *controller);
// Whether the forms' controller exists, rather than the neutral one (main thread).
bool NYXControllerExists();

// An event hook of the application loop: the argument is the SDL_Event; true when the hook handled it.
using tNYXApplicationEventHook = bool (*)(const void *sdlEvent);

// The application object's loop: its wake-up (safe from any thread) and its event hooks.
struct tNYXApplicationHooks
{
    void (*PostWakeUp)() = nullptr;
    void (*AddEventHook)(tNYXApplicationEventHook hook) = nullptr;
    void (*RemoveEventHook)(tNYXApplicationEventHook hook) = nullptr;
};
// Installed before main runs (static initialisation), read from any thread after.
void NYXSetApplicationHooks(const tNYXApplicationHooks &hooks);
const tNYXApplicationHooks &NYXGetApplicationHooks();

// Reads the processor's time-stamp counter, 0 where it has none or before the CPU detection ran.
void NYXSetTimeStampCounterReader(vex_uint64 (*reader)());
vex_uint64 NYXReadTimeStampCounterHook();
