// The controller form: the application's main form and the pump of the whole system. It stays hidden
// unless a developer opens it; its idle handler and its 50 ms housekeeping tick deliver queued events,
// honour a termination request, rehash the engine's tables and feed the entropy pool. Until the developer
// windows exist it is a form without a window that keeps the state the rest of the system reads.
#pragma once

#include "VEXTypes.h"

class TNYXMainForm
{
public:
    // Installs the idle and tick handlers on the application object and sets NYXMainForm.
    TNYXMainForm();
    ~TNYXMainForm();
    TNYXMainForm(const TNYXMainForm &) = delete;
    TNYXMainForm &operator=(const TNYXMainForm &) = delete;

    // --- the form's state ---
    bool GetVisible() const { return Visible; }
    void SetVisible(bool visible) { Visible = visible; }
    bool GetConsoleVisible() const { return ConsoleVisible; }
    // A visible console shows every log line (here: copied to standard error).
    void SetConsoleVisible(bool visible);
    void ShowConsoleOnError();
    bool GetAppActive() const { return AppActive; }
    // The application gained or lost the focus: recorded, and System.onActivate/onDeactivate queued.
    void ApplicationActivate();
    void ApplicationDeactivate();
    bool GetAppRestored() const { return AppRestored; }
    void SetApplicationStayOnTop(bool b) { AppStayOnTop = b; }
    bool GetApplicationStayOnTop() const { return AppStayOnTop; }
    void NotifyCloseRequested();
    void ClearCloseRequest() { CloseRequestStamp = 0; }

    // --- the application's handlers ---
    // The idle step: idle delivery; answers "done" (false while continuous handlers run).
    bool ApplicationIdle();
    // The 50 ms housekeeping tick.
    void SystemWatchTimerTimer();

    // --- event delivery (core/forms/NYXMainFormEvents.cpp) ---
    bool GetEventButtonDown() const { return EventButtonDown; }
    void SetEventButtonDown(bool down) { EventButtonDown = down; }
    bool GetContinuousMode() const { return ContinuousMode; }
    // Asks for event delivery: posts the wake-up message.
    void InvokeEvents();
    void PostWakeUpMessage();
    void BeginContinuousEvent();
    void EndContinuousEvent();
    // Runs one delivery pass when the Event button is down.
    void DeliverEventsIfEnabled();
    // Marks continuous handlers due (in continuous mode), then as DeliverEventsIfEnabled.
    void InvokeIdleDelivery();
    void NotifyEventDelivered();

private:
    bool Visible = false;
    bool ConsoleVisible = false;
    bool ConsoleAutoShow = true;
    bool EventButtonDown = true;
    bool ContinuousMode = false;
    bool AppStayOnTop = false;
    bool AppActive = true;
    bool AppRestored = true;
    vex_uint32 CompactStamp = 0;
    vex_uint32 CloseRequestStamp = 0;
    vex_uint32 NoiseStamp = 0;
    vex_uint32 RehashStamp = 0;
    vex_uint32 IdleTickSum = 0;
};

// The one controller form; null before start-up creates it and after shutdown.
extern TNYXMainForm *NYXMainForm;

// The process's termination request: set by NYXTerminateAsync; the housekeeping tick ends the loop while
// it stands.
extern bool NYXTerminationRequest;

// "-debugwin" is not "no" / "-lowpri" is "yes" (each read once).
bool NYXIsDebugWindowEnabled();
bool NYXIsLowPriorityMode();
