// The controller form: the application's main form and the pump of the whole system. It stays hidden
// unless a developer opens it; its idle handler and its 50 ms housekeeping tick deliver queued events,
// honour a termination request, rehash the engine's tables and feed the entropy pool. It is also the hub
// of the developer windows: it makes, shows and hides the script editor, the watch window and the
// console, and its menu carries the hot keys the other developer windows copy.
#pragma once

#include "NYXController.h"
#include "NYXForm.h"
#include "NYXSystemControl.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <memory>

class tNYXMainThreadSink;

// Messages of the controller's sink (any thread may post them).
constexpr vex_uint32 NYX_WM_DELIVER_EVENTS = 0x430;  // runs DeliverEventsIfEnabled
constexpr vex_uint32 NYX_WM_WAKE_UP = 0x431;         // only wakes the loop
constexpr vex_uint32 NYX_WM_RESTACK_WINDOWS = 0x432; // runs RestackWindowForms

class TNYXMainForm : public TNYXForm, public iNYXController
{
public:
    // Installs the application's handlers, applies the hot-key options (raising for an unreadable one) and
    // restores the placement and console settings from the environment profile. Sets NYXMainForm.
    TNYXMainForm();
    // Writes the placement and console settings back and releases the profile.
    ~TNYXMainForm() override;

    // --- the form's state ---
    bool GetVisible() const override { return TNYXForm::GetVisible(); }
    void SetVisible(bool visible) override { TNYXForm::SetVisible(visible); }
    bool GetAppActive() const override { return AppActive; }
    bool GetAppRestored() const override { return AppRestored; }
    // The application's top-most band (all our windows).
    void SetApplicationStayOnTop(bool b) override;
    bool GetApplicationStayOnTop() const override { return AppStayOnTop; }
    void NotifyCloseRequested();
    void ClearCloseRequest() { CloseRequestStamp = 0; }
    vex_uint32 GetCloseRequestStamp() const { return CloseRequestStamp; }

    // --- the application's handlers ---
    // The idle step: idle delivery; answers "done" (false while continuous handlers run).
    bool ApplicationIdle();
    // The application gained or lost the focus; every shown window got minimized, or one came back.
    void ApplicationActivate() override;
    void ApplicationDeactivate() override;
    void ApplicationMinimize();
    void ApplicationRestore();
    // The 50 ms housekeeping tick.
    void SystemWatchTimerTimer();

    // --- event delivery (core/forms/NYXMainFormEvents.cpp) ---
    bool GetEventButtonDown() const override { return EventButtonDown; }
    void SetEventButtonDown(bool down) override { EventButtonDown = down, Invalidate(); }
    bool GetContinuousMode() const { return ContinuousMode; }
    // Asks for event delivery: posts the wake-up message.
    void InvokeEvents() override;
    void PostWakeUpMessage() override;
    // Posts a message of the controller's sink (any thread); false when the loop refuses it.
    bool PostControllerMessage(vex_uint32 message);
    void BeginContinuousEvent() override;
    void EndContinuousEvent() override;
    // Runs one delivery pass when the Event button is down.
    void DeliverEventsIfEnabled();
    // Marks continuous handlers due (in continuous mode), then as DeliverEventsIfEnabled.
    void InvokeIdleDelivery();
    // A delivery pass starts: the close request is answered (the halt warning goes).
    void NotifyEventDelivered() override;
    // While a window is in full screen: the visible modal window forms, the font selection form and the
    // hint go above it again (one position batch; none is moved, sized or activated).
    void RestackWindowForms();

    // --- developer windows ---
    // Creates the console on first use and shows it (true) or hides it; ignores "-debugwin".
    void SetConsoleVisible(bool visible) override;
    bool GetConsoleVisible() const override;
    bool GetScriptEditorVisible() const;
    bool GetWatchVisible() const;
    void ShowConsoleOnError();
    bool GetConsoleAutoShow() const { return ConsoleAutoShow; }
    void SetConsoleAutoShow(bool b) { ConsoleAutoShow = b; }
    void NotifyConsoleClosed() { ConsoleButtonDown = false, Invalidate(); }
    void NotifyScriptEditorClosed() { ScriptEditorButtonDown = false, Invalidate(); }
    void NotifyWatchClosed() { WatchButtonDown = false, Invalidate(); }
    bool GetConsoleButtonDown() const { return ConsoleButtonDown; }
    bool GetScriptEditorButtonDown() const { return ScriptEditorButtonDown; }
    bool GetWatchButtonDown() const { return WatchButtonDown; }
    // The developer windows themselves (null until first shown).
    TNYXForm *GetConsoleForm() const { return Console; }
    TNYXForm *GetScriptEditorForm() const { return ScriptEditor; }
    TNYXForm *GetWatchForm() const { return Watch; }
    // At least two of the application's forms are visible.
    static bool AnotherFormVisible();
    void ToggleControllerVisible();

    // --- buttons and menu items (the frame records them; tests call them directly) ---
    void ShowScriptEditorButtonClick();
    void ShowWatchButtonClick();
    void ShowConsoleButtonClick();
    // The button has already changed to `down`.
    void EventButtonClick(bool down);
    void EnableEventMenuItemClick();
    void ExitButtonClick();
    void ShowOnTopMenuItemClick();
    void DumpMenuItemClick();
    void CreateMessageMapFileMenuItemClick();
    void RestartScriptEngineMenuItemClick();
    void ShowControllerMenuItemClick();
    void ShowAboutMenuItemClick();
    void CopyImportantLogMenuItemClick();

    // The menu items, in menu order; their short cuts after the hot-key options.
    struct tMenuItem
    {
        const vex_char *Name;    // "ShowConsoleMenuItem" ...; null for a separator
        const vex_char *Caption; // with "&"
        bool Visible;
        void (TNYXMainForm::*Click)();
        vex_int ShortCut; // index among the form's short cuts, -1 without one
    };
    vex_int GetMenuItemCount() const;
    const tMenuItem &GetMenuItem(vex_int index) const;
    // The short cut of a menu item by name (0: none or no such item).
    vex_uint16 GetMenuShortCut(const ttstr &name) const;
    // A key's short-cut code (menu code) that one of the six hot-key items has (controller, script editor,
    // watch, console, about, copy important log): runs the item's action and answers true. Window forms
    // give these keys the same meaning.
    bool RunHotKey(vex_uint16 code);
    // The check mark of an item as the menu shows it on opening.
    bool GetMenuItemChecked(const ttstr &name) const;

    // --- the form ---
    void OnDraw() override;
    // Closing: hidden while script windows exist (the main one is asked to close), else the loop ends.
    void OnClose() override;

private:
    bool ContinuousMode = false;
    bool ConsoleAutoShow = false;
    bool AppStayOnTop = false;
    bool AppActive = true;
    bool AppRestored = true;
    vex_uint32 CompactStamp = 0;
    vex_uint32 CloseRequestStamp = 0;
    vex_uint32 NoiseStamp = 0;
    vex_uint32 RehashStamp = 0;
    vex_uint32 IdleTickSum = 0;
    bool EventButtonDown = true;
    bool ConsoleButtonDown = false;
    bool ScriptEditorButtonDown = false;
    bool WatchButtonDown = false;
    bool MenuWanted = false;
    TNYXForm *Console = nullptr;
    TNYXForm *ScriptEditor = nullptr;
    TNYXForm *Watch = nullptr;
    std::unique_ptr<tNYXMainThreadSink> Sink;

    void ApplyHotKeys();
    void LoadProfile();
    void SaveProfile();
    void OnSinkMessage(vex_uint32 message);
    // Shows a hidden or missing tool window, or hides a shown one when another form stays visible.
    void ToggleToolWindow(TNYXForm *&form, bool &button, TNYXForm *(*make)());
    void DrawToolBar();
    void DrawPopupMenu();
};

// The one controller form; null before start-up creates it and after shutdown.
extern TNYXMainForm *NYXMainForm;

// TNYXMainForm::RunHotKey of the controller; false without one.
bool NYXRunControllerHotKey(vex_uint16 code);

// Asks the controller to re-stack the windows that stay above a full-screen window (its 0x432 message);
// nothing without a controller.
void NYXPostRestackWindowForms();

// "-debugwin" is not "no" / "-lowpri" is "yes" (each read once).
bool NYXIsDebugWindowEnabled();
bool NYXIsLowPriorityMode();
