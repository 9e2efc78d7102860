/*
 * Runs the controller window, which owns the console, script editor and watch windows, the popup
 * menu with its short cuts, and the periodic work of the application. The constructor registers
 * the form in global pointers and installs the idle, tick, minimize and error handlers; the
 * destructor takes them out again. From then on idle calls and ticks drive event delivery, while
 * messages posted through Sink arrive in OnSinkMessage. Buttons, menu items and hot keys end in
 * the same click methods, which the MenuRows table ties to names and options. The developer
 * windows are created on first use and afterwards only hidden or shown until the form is
 * destroyed.
 */
#include "NYXMainForm.h"
#include "NYXWindowForm.h"

#include "NYXApplication.h"
#include "NYXConsoleForm.h"
#include "NYXEmergencyExit.h"
#include "NYXEventIntf.h"
#include "NYXEventHooks.h"
#include "NYXFontDialog.h"
#include "NYXHaltWarningForm.h"
#include "NYXHintWindow.h"
#include "NYXLog.h"
#include "NYXMainThreadSink.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXPadForm.h"
#include "NYXProfile.h"
#include "NYXRandom.h"
#include "NYXScriptManager.h"
#include "NYXShortCut.h"
#include "NYXStorages.h"
#include "NYXSaveDialog.h"
#include "NYXSystemControl.h"
#include "NYXTickCount.h"
#include "NYXVersionForm.h"
#include "NYXWatchForm.h"
#include "VEXCustomObject.h"
#include "VEXError.h"
#include "VEXVariant.h"
#include "NYXWindow.h"
#include "NYXWindowForm.h"

#include <SDL.h>

TNYXMainForm *NYXMainForm = nullptr;

namespace {

constexpr vex_int FormWidth = 186;
constexpr vex_int FormHeight = 34;
constexpr vex_int DesignLeft = 599;
constexpr vex_int DesignTop = 10;

vex_uint32 Tick32()
{
    return static_cast<vex_uint32>(NYXGetTickCount());
}

// An option read once: the answer is "value" (or, with negate, anything but "value").
bool ReadOptionOnce(const vex_char *name, const vex_char *value, bool negate)
{
    tVEXVariant v;
    // A missing option counts as different from the value, so without options the debug windows
    // are enabled and low priority is off.
    if (!NYXGetCommandLine(name, &v))
        return negate;
    bool equal = ttstr(v) == ttstr(value);
    return negate ? !equal : equal;
}

// The popup menu: items in menu order with their design-time short cuts and the hot-key options that
// may replace them.
struct tMenuRow
{
    const vex_char *Name;
    const vex_char *Caption;
    const vex_char *ShortCut;
    bool Visible;
    const vex_char *Option;
    void (TNYXMainForm::*Click)();
};

// Rows without a name are separators. A row that is not visible still gets its short cut in
// ApplyHotKeys, so it stays reachable by key. The names are also looked up by FindMenuRow and
// GetMenuItemChecked, so a renamed row must be changed there and at callers too.
const tMenuRow MenuRows[] = {
    {u"ShowControllerMenuItem", u"コントローラ(&Z)", u"Shift+F1", false, u"-hkcontroller",
     &TNYXMainForm::ShowControllerMenuItemClick},
    {u"ShowScriptEditorMenuItem", u"スクリプトエディタ(&E)", u"Shift+F2", true, u"-hkeditor",
     &TNYXMainForm::ShowScriptEditorButtonClick},
    {u"ShowWatchMenuItem", u"監視式(&W)", u"Shift+F3", true, u"-hkwatch", &TNYXMainForm::ShowWatchButtonClick},
    {u"ShowConsoleMenuItem", u"コンソール(&D)", u"Shift+F4", true, u"-hkconsole", &TNYXMainForm::ShowConsoleButtonClick},
    {nullptr, u"-", nullptr, true, nullptr, nullptr},
    {u"ShowOnTopMenuItem", u"常に手前に表示(&F)", nullptr, true, nullptr, &TNYXMainForm::ShowOnTopMenuItemClick},
    {nullptr, u"-", nullptr, true, nullptr, nullptr},
    {u"EnableEventMenuItem", u"イベントの発生(&I)", nullptr, true, nullptr, &TNYXMainForm::EnableEventMenuItemClick},
    {nullptr, u"-", nullptr, true, nullptr, nullptr},
    {u"DumpMenuItem", u"VEX ダンプ(&L)", nullptr, true, nullptr, &TNYXMainForm::DumpMenuItemClick},
    {u"CreateMessageMapFileMenuItem", u"メッセージマップファイルの作成(&M)", nullptr, true, nullptr,
     &TNYXMainForm::CreateMessageMapFileMenuItemClick},
    {u"RestartScriptEngineMenuItem", u"スクリプトエンジンの再起動(&R)", nullptr, true, nullptr,
     &TNYXMainForm::RestartScriptEngineMenuItemClick},
    {nullptr, u"-", nullptr, true, nullptr, nullptr},
    {u"ExitMenuItem", u"終了(&X)", nullptr, true, nullptr, &TNYXMainForm::ExitButtonClick},
    {u"ShowAboutMenuItem", u"about ...", u"Ctrl+F12", false, u"-hkabout", &TNYXMainForm::ShowAboutMenuItemClick},
    {u"CopyImportantLogMenuItem", u"copy important log", u"Ctrl+F11", false, u"-hkclipenvinfo",
     &TNYXMainForm::CopyImportantLogMenuItemClick},
};
constexpr vex_int MenuRowCount = static_cast<vex_int>(sizeof(MenuRows) / sizeof(MenuRows[0]));

// The items as the form uses them (short-cut indices filled by the constructor).
TNYXMainForm::tMenuItem MenuItems[MenuRowCount];

// Separators have a null Name and are passed over, so the result is a row with a click method, or
// -1.
vex_int FindMenuRow(const ttstr &name)
{
    for (vex_int i = 0; i < MenuRowCount; i++)
        if (MenuRows[i].Name && name == ttstr(MenuRows[i].Name))
            return i;
    return -1;
}

// This and the next two are plain functions so that ToggleToolWindow can take them as a pointer
// and call them only when the window does not exist yet.
TNYXForm *MakeConsole()
{
    return new TNYXConsoleForm();
}

TNYXForm *MakeScriptEditor()
{
    auto *editor = new TNYXPadForm(true);
    editor->SetCaption(ttstr(static_cast<const vex_char *>(NYXMainCDPName)));
    return editor;
}

TNYXForm *MakeWatch()
{
    return new TNYXWatchForm();
}

} // namespace

bool NYXIsDebugWindowEnabled()
{
    // The static keeps the first answer for the whole run; an option changed later has no effect
    // here.
    static const bool enabled = ReadOptionOnce(u"-debugwin", u"no", true);
    return enabled;
}

bool NYXIsLowPriorityMode()
{
    static const bool low = ReadOptionOnce(u"-lowpri", u"yes", false);
    return low;
}

TNYXMainForm::TNYXMainForm() : TNYXForm(u"Wayfarer Control", FormWidth, FormHeight)
{
    SetToolWindow(true);
    SetPosition(DesignLeft, DesignTop);
    // Set before the handlers are installed, since code outside reaches the form through these
    // globals.
    NYXMainForm = this;
    NYXSetController(this);
    Sink = std::make_unique<tNYXMainThreadSink>([this](vex_uint32 message) { OnSinkMessage(message); });
    NYXSetApplicationIdleHandler([this] { return ApplicationIdle(); });
    NYXSetApplicationTickHandler([this] { SystemWatchTimerTimer(); });
    NYXSetFormMinimizeHandler([this](bool minimized) {
        if (minimized)
            ApplicationMinimize();
        else
            ApplicationRestore();
    });
    // When a constructor throws, the destructor does not run. The catch block therefore takes back
    // the handlers and pointers itself; otherwise they would keep calling a form that no longer
    // exists.
    try
    {
        ApplyHotKeys();
    }
    catch (...)
    {
        NYXSetApplicationIdleHandler(nullptr);
        NYXSetApplicationTickHandler(nullptr);
        NYXSetFormMinimizeHandler(nullptr);
        NYXMainForm = nullptr;
        NYXSetController(nullptr);
        throw;
    }
    LoadProfile();
    // Captures nothing and looks the form up at each call, so an error after the pointer was
    // cleared does nothing.
    NYXSetErrorHandler([] {
        if (NYXMainForm)
            NYXMainForm->ShowConsoleOnError();
    });
    NYXControllerAlive.store(true, std::memory_order_relaxed);
}

TNYXMainForm::~TNYXMainForm()
{
    NYXControllerAlive.store(false, std::memory_order_relaxed);
    // Saved first, while the bounds and flags of the form are still there. An exception must not
    // leave a destructor, as that would end the program.
    try
    {
        SaveProfile();
    }
    catch (...)
    {
        // a profile that cannot be written keeps the old file
    }
    NYXRemoveHaltWarning();
    delete Console;
    delete ScriptEditor;
    delete Watch;
    Console = ScriptEditor = Watch = nullptr;
    // The globals are cleared only if they still belong to this form, so a form that has taken
    // over keeps its handlers.
    if (NYXMainForm == this)
    {
        NYXSetErrorHandler(nullptr);
        NYXSetApplicationIdleHandler(nullptr);
        NYXSetApplicationTickHandler(nullptr);
        NYXSetFormMinimizeHandler(nullptr);
        NYXMainForm = nullptr;
        NYXSetController(nullptr);
    }
}

void TNYXMainForm::ApplyHotKeys()
{
    for (vex_int i = 0; i < MenuRowCount; i++)
    {
        const tMenuRow &row = MenuRows[i];
        // Every entry starts with short-cut index -1, which separators keep and RunHotKey skips.
        MenuItems[i] = {row.Name, row.Caption, row.Visible, row.Click, -1};
        if (!row.Name || !row.Click)
            continue;
        // The design-time key is only the starting value; the option call gets `code` by reference
        // and may replace it. Rows with neither key nor option are registered with code 0.
        vex_uint16 code = row.ShortCut ? NYXTextToShortCut(ttstr(row.ShortCut)) : 0;
        if (row.Option)
            NYXShortCutFromOption(ttstr(row.Option), code);
        void (TNYXMainForm::*click)() = row.Click;
        MenuItems[i].ShortCut = AddShortCut(code, [this, click] { (this->*click)(); });
    }
}

void TNYXMainForm::LoadProfile()
{
    tNYXProfileHolder *profile = NYXGetProfileHolder();
    // Pairs with NYXReleaseProfile at the end of SaveProfile, so the profile is held for as long
    // as the form lives.
    NYXHoldProfile();
    vex_int left = profile->ReadInteger("controller", "left", -1);
    vex_int top = profile->ReadInteger("controller", "top", -1);
    vex_int l, t, w, h;
    GetBounds(l, t, w, h);
    // -1 stands for "not stored" and leaves the design position in place, separately for each
    // coordinate.
    if (left != -1)
        l = left;
    if (top != -1)
        t = top;
    vex_int sw, sh;
    GetScreenSize(sw, sh);
    SetPosition(NYXFitStoredPosition(l, w, sw), NYXFitStoredPosition(t, h, sh));
    SetStayOnTop(profile->ReadInteger("controller", "stayontop", 0) != 0);
    ConsoleAutoShow = profile->ReadInteger("console", "autoshowonerror", 0) != 0;
}

void TNYXMainForm::SaveProfile()
{
    tNYXProfileHolder *profile = NYXGetProfileHolder();
    vex_int l, t, w, h;
    GetBounds(l, t, w, h);
    profile->WriteInteger("controller", "left", l);
    profile->WriteInteger("controller", "top", t);
    profile->WriteInteger("controller", "stayontop", GetStayOnTop() ? 1 : 0);
    profile->WriteInteger("console", "autoshowonerror", ConsoleAutoShow ? 1 : 0);
    NYXReleaseProfile();
}

void TNYXMainForm::SetApplicationStayOnTop(bool b)
{
    AppStayOnTop = b;
    NYXSetApplicationStayOnTop(b);
}

void TNYXMainForm::NotifyCloseRequested()
{
    // Only notes the time; the tick handler passes the stamp to NYXCheckHaltWarning together with
    // the current time.
    CloseRequestStamp = Tick32();
}

bool TNYXMainForm::ApplicationIdle()
{
    InvokeIdleDelivery();
    bool done = !ContinuousMode;
    // The sum is allowed to wrap; it only feeds the noise that the tick handler pushes.
    IdleTickSum += Tick32();
    return done;
}

void TNYXMainForm::SystemWatchTimerTimer()
{
    // 1. a termination request ends the loop (again on every tick while it stands)
    if (NYXTerminationRequest)
    {
        PostWakeUpMessage();
        NYXTerminateApplication();
        PostWakeUpMessage();
    }
    // 2.-3. the entropy of the moment
    vex_uint32 t = Tick32();
    // Without the SDL video subsystem there is no mouse to ask, and both coordinates stay 0.
    int x = 0, y = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_GetGlobalMouseState(&x, &y);
    vex_uint32 noise[6] = {t, CompactStamp, NoiseStamp, IdleTickSum, static_cast<vex_uint32>(x), static_cast<vex_uint32>(y)};
    NYXPushEnvironNoise(noise, sizeof(noise));
    // 4. the CPU clock the watchdog measured
    NYXLogCPUClockOnce();
    // 5. delivery
    InvokeIdleDelivery();
    // 6. every window's tick
    NYXTickAllWindowForms();
    // 7. periodic compact
    if (!ContinuousMode && t - CompactStamp > 4000)
    {
        // The test before this subtracts unsigned values, so it also holds when the tick count
        // wraps: stamp 4294967000 and t = 3800 differ by 4096, which is more than 4000. The stamp
        // is set before the delivery, so it stands even if a handler raises.
        CompactStamp = t;
        NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_IDLE);
    }
    // 8. periodic rehash
    if (!ContinuousMode && RehashStamp + 1500 < t)
    {
        RehashStamp = t;
        VEXDoRehash();
    }
    // 9. a close request nobody answered
    NYXCheckHaltWarning(CloseRequestStamp, t);
    // 10.
    if (NoiseStamp + 4100 < t)
        NoiseStamp = t;
}

void TNYXMainForm::OnSinkMessage(vex_uint32 message)
{
    switch (message)
    {
    case NYX_WM_DELIVER_EVENTS: DeliverEventsIfEnabled(); break;
    case NYX_WM_RESTACK_WINDOWS: RestackWindowForms(); break;
    default: break; // the message only woke the loop
    }
}

bool TNYXMainForm::PostControllerMessage(vex_uint32 message)
{
    // False when there is no sink; the message is then dropped.
    return Sink && Sink->Post(message);
}

void TNYXMainForm::RestackWindowForms()
{
    // Without a full-screen form there is nothing to restack.
    if (!NYXGetFullScreenForm())
        return;
    tNYXWindowPositionBatch batch(1);
    NYXKeepModalWindowsTopMost(&batch);
    NYXKeepFontSelectFormTopMost(&batch);
    NYXKeepHintWindowTopMost(&batch);
    batch.End();
}

void NYXPostRestackWindowForms()
{
    if (NYXMainForm)
        NYXMainForm->PostControllerMessage(NYX_WM_RESTACK_WINDOWS);
}

// ---- developer windows ----

void TNYXMainForm::SetConsoleVisible(bool visible)
{
    // Unlike ToggleToolWindow, this checks neither the debug-window option nor whether another
    // form stays visible, so an error can bring up the console even with "-debugwin=no".
    if (visible)
    {
        if (!Console)
            Console = MakeConsole();
        Console->Show();
    }
    else if (Console)
        Console->Hide();
    ConsoleButtonDown = visible;
    Invalidate();
}

bool TNYXMainForm::GetConsoleVisible() const
{
    return Console && Console->GetVisible();
}

bool TNYXMainForm::GetScriptEditorVisible() const
{
    return ScriptEditor && ScriptEditor->GetVisible();
}

bool TNYXMainForm::GetWatchVisible() const
{
    return Watch && Watch->GetVisible();
}

void TNYXMainForm::ShowConsoleOnError()
{
    // Reached through the error handler set in the constructor; the profile value
    // "autoshowonerror" decides whether anything happens.
    if (ConsoleAutoShow)
        SetConsoleVisible(true);
}

bool TNYXMainForm::AnotherFormVisible()
{
    // The form about to be hidden is still visible and counted itself, so 2 means one other form
    // remains. This keeps the user from hiding the last window and losing all access.
    return NYXCountVisibleForms() >= 2;
}

void TNYXMainForm::ToggleControllerVisible()
{
    if (!NYXIsDebugWindowEnabled())
        return;
    if (!GetVisible())
    {
        Show();
        BringToFront();
    }
    else if (AnotherFormVisible())
        Hide();
}

// Takes the member pointer and the button flag by reference, so a window made here is stored in
// the form and reused at the next click.
void TNYXMainForm::ToggleToolWindow(TNYXForm *&form, bool &button, TNYXForm *(*make)())
{
    if (!NYXIsDebugWindowEnabled())
        return;
    // Goes by real visibility, not by the button flag, so a window that was hidden some other way
    // comes back with one click.
    if (!form || !form->GetVisible())
    {
        if (!form)
            form = make();
        form->Show();
        button = true;
        form->BringToFront();
    }
    else if (AnotherFormVisible())
    {
        form->Hide();
        button = false;
    }
    Invalidate();
}

void TNYXMainForm::ShowScriptEditorButtonClick()
{
    ToggleToolWindow(ScriptEditor, ScriptEditorButtonDown, MakeScriptEditor);
}

void TNYXMainForm::ShowWatchButtonClick()
{
    ToggleToolWindow(Watch, WatchButtonDown, MakeWatch);
}

void TNYXMainForm::ShowConsoleButtonClick()
{
    ToggleToolWindow(Console, ConsoleButtonDown, MakeConsole);
}

// ---- buttons and menu items ----

void TNYXMainForm::EventButtonClick(bool down)
{
    // Down means events are delivered, while the called function takes a disabled state, hence the
    // negation.
    EventButtonDown = down;
    NYXSetSystemEventDisabledState(!down);
}

void TNYXMainForm::EnableEventMenuItemClick()
{
    // Passing the button state as the disabled state asks for the opposite of the present one: if
    // events are on, they are turned off.
    NYXSetSystemEventDisabledState(EventButtonDown);
}

void TNYXMainForm::ExitButtonClick()
{
    NYXTerminateApplication();
}

void TNYXMainForm::ShowOnTopMenuItemClick()
{
    SetStayOnTop(!GetStayOnTop());
    Invalidate();
}

void TNYXMainForm::DumpMenuItemClick()
{
    NYXDumpScriptEngine();
}

void TNYXMainForm::CreateMessageMapFileMenuItemClick()
{
    ttstr name = NYXGetAppPath() + ttstr(u"msgmap.vex");
    try
    {
        // Turns the name into a local path in place and raises when it has none, for example
        // inside an archive; the dialog then starts with the bare file name.
        NYXGetLocalName(name);
    }
    catch (const eVEX &)
    {
        name = ttstr(u"msgmap.vex");
    }
    TNYXSaveDialog dialog;
    dialog.Title = ttstr(u"メッセージマップファイルの作成");
    dialog.Filter = ttstr(u"vexスクリプト(*.vex)|*.vex|すべてのファイル(*.*)|*.*");
    dialog.DefaultExt = ttstr(u"vex");
    dialog.FileName = name;
    // Nothing is written when the dialog is cancelled.
    if (dialog.Execute())
        NYXCreateMessageMapFile(dialog.FileName);
}

void TNYXMainForm::RestartScriptEngineMenuItemClick()
{
    NYXRestartScriptEngine();
}

void TNYXMainForm::ShowControllerMenuItemClick()
{
    ToggleControllerVisible();
}

void TNYXMainForm::ShowAboutMenuItemClick()
{
    NYXShowVersionForm();
}

void TNYXMainForm::CopyImportantLogMenuItemClick()
{
    NYXCopyImportantLogToClipboard();
}

vex_int TNYXMainForm::GetMenuItemCount() const
{
    return MenuRowCount;
}

const TNYXMainForm::tMenuItem &TNYXMainForm::GetMenuItem(vex_int index) const
{
    // The index is not checked: it must lie from 0 to GetMenuItemCount() - 1.
    return MenuItems[index];
}

vex_uint16 TNYXMainForm::GetMenuShortCut(const ttstr &name) const
{
    vex_int row = FindMenuRow(name);
    // An unknown name gives 0, the same as an item without a key.
    return row < 0 ? 0 : GetShortCut(MenuItems[row].ShortCut);
}

bool TNYXMainForm::RunHotKey(vex_uint16 code)
{
    // Code 0 means "no key". Without this test it would match the first item whose option had
    // removed its short cut.
    if (code == 0)
        return false;
    // Only rows with a hot-key option take part. If two items share a key, the one higher in the
    // table wins, and the true result tells the caller that the key was used.
    for (vex_int i = 0; i < MenuRowCount; i++)
        if (MenuRows[i].Option && MenuItems[i].ShortCut >= 0 && GetShortCut(MenuItems[i].ShortCut) == code)
        {
            void (TNYXMainForm::*click)() = MenuRows[i].Click;
            RunCommand([this, click] { (this->*click)(); });
            return true;
        }
    return false;
}

bool NYXRunControllerHotKey(vex_uint16 code)
{
    // Safe to call with no controller: the answer is then false and the key counts as unused.
    return NYXMainForm && NYXMainForm->RunHotKey(code);
}

bool TNYXMainForm::GetMenuItemChecked(const ttstr &name) const
{
    if (name == ttstr(u"ShowOnTopMenuItem"))
        return GetStayOnTop();
    // The window items ask for actual visibility, so their check marks stay right even if a button
    // flag lags behind.
    if (name == ttstr(u"ShowScriptEditorMenuItem"))
        return GetScriptEditorVisible();
    if (name == ttstr(u"ShowWatchMenuItem"))
        return GetWatchVisible();
    if (name == ttstr(u"ShowConsoleMenuItem"))
        return GetConsoleVisible();
    if (name == ttstr(u"EnableEventMenuItem"))
        return EventButtonDown;
    return false;
}

void TNYXMainForm::OnClose()
{
    // While script windows exist, closing the controller only hides it and passes a close request
    // to the main window, which can then decide. The loop is not ended from this branch.
    if (NYXGetWindowCount() > 0)
    {
        Hide();
        if (auto *main = dynamic_cast<tVEXNI_Window *>(NYXGetMainWindow()); main && main->GetForm())
            main->GetForm()->CloseByRequest();
        return;
    }
    // the main form closing ends the loop
    Hide();
    // With no window left there is nobody to ask, so the application ends directly.
    NYXTerminateApplication();
}
