// The screen form of a script window: one SDL window (made hidden), its renderer and the surface record
// its draw device presents on. The drawing area is laid out inside the client area: a 2-pixel sunken
// border when asked, then the layers' picture at the layer position, both scaled by the zoom.
#pragma once

#include "NYXFormList.h"
#include "VEXString.h"
#include "NYXVisualFormHooks.h"
#include "Resampler.h"
#include "wyfr/plugin.h"

#include <functional>
#include <set>
#include <vector>

class tVEXNI_BaseWindow;
class TNYXWindowForm;
union SDL_Event;
struct SDL_Renderer;

// What the menu code lays over a window form (menu bar, popup menus, hint). It draws with the form's
// renderer over each frame just before the frame is presented, sees each SDL event of the form after the
// message receivers and before the form's own handling, and each key down before the key's own path.
// Every member has a neutral default; the form owns the overlay and deletes it before its renderer.
class iNYXWindowFormOverlay
{
public:
    virtual ~iNYXWindowFormOverlay() = default;
    // True when the overlay used the event up (a click on the menu bar, keys while a menu is open).
    virtual bool HandleEvent(const SDL_Event &event)
    {
        (void)event;
        return false;
    }
    // Draws over the finished frame on the form's renderer (nothing is presented here).
    virtual void Draw() {}
    // A key down (virtual key code, script shift bits) before the form's short cuts and the key's own
    // path: true when a short cut used it up.
    virtual bool HandleShortCut(vex_int key, vex_uint32 shift)
    {
        (void)key;
        (void)shift;
        return false;
    }
    // Window pixels the overlay keeps at the top of the client area (the menu bar); the drawing area
    // starts below them. Call TNYXWindowForm::OverlayChanged when it changes.
    virtual vex_int GetBarHeight() { return 0; }
    // A menu is open: the form forces the default cursor and pauses its key-to-mouse and pad work.
    virtual bool GetInMenu() { return false; }
    // The form's 50 ms tick (now: the millisecond tick count).
    virtual void Tick(vex_uint64 now) { (void)now; }
    // The hint text of the drawing area changed (empty: no hint).
    virtual void SetHintText(const ttstr &text) { (void)text; }
    // The form's renderer is about to go (its window is made anew): whatever was made with it is dropped
    // and made again with the new renderer on the next use.
    virtual void ReleaseRenderer() {}
};
// Makes the overlay of a new form (null: none); set by the menu code once.
using tNYXWindowFormOverlayFactory = iNYXWindowFormOverlay *(*)(TNYXWindowForm *form);
void NYXSetWindowFormOverlayFactory(tNYXWindowFormOverlayFactory factory);

// The window input options, read once per process: "-wheel" ("dinput" 1, "message" 2, else 0; absent 1),
// "-joypad" ("dinput" 1, else 0; absent 1), "-controlime" ("no" turns it off).
struct tNYXWindowInputOptions
{
    vex_int WheelMode = 1;
    vex_int JoyPadMode = 1;
    bool ControlIme = true;
};
const tNYXWindowInputOptions &NYXReadWindowInputOptions();
// Forgets the options read (tests: the next form reads them again).
void NYXResetWindowInputOptions();
// The keys and buttons down now as script shift bits (Shift 1, Alt 2, Ctrl 4, left 8, right 16, middle 32).
vex_uint32 NYXGetCurrentShiftKeyState();


class tNYXPadDevice;

// The thickness of a window form's scroll bars, in window pixels.
constexpr vex_int NYXScrollBarSize = 16;

// A window form is one of the application's forms: it counts among the visible ones, its minimizing
// takes part in the application's, and the application's stay-on-top flag covers it.
class TNYXWindowForm : public tNYXFormListEntry, public iNYXWindowForm
{
public:
    explicit TNYXWindowForm(tVEXNI_BaseWindow *window);
    ~TNYXWindowForm() override;
    TNYXWindowForm(const TNYXWindowForm &) = delete;
    TNYXWindowForm &operator=(const TNYXWindowForm &) = delete;

    // The window forgets the form; the form hides itself (the caller deletes it).
    void Detach();
    // The native window goes away: the form forgets it, hides and is deleted (once it left the script
    // code it runs, when it runs any).
    static void DetachAndFree(TNYXWindowForm *form);

    tNYXWindowSurface *GetSurface() override { return &Surface; }
    bool GetVisible() const override;
    // Focusable forms show and take the focus; others show without activation and are never raised.
    void SetVisible(bool visible) override;
    ttstr GetCaption() const override;
    void SetCaption(const ttstr &caption) override;
    // Outer frame: client size plus the window borders.
    void GetBounds(vex_int &l, vex_int &t, vex_int &w, vex_int &h) const override;
    void SetBounds(vex_int l, vex_int t, vex_int w, vex_int h) override;
    void ApplyConstraints() override;
    vex_int GetInnerWidth() const override;
    vex_int GetInnerHeight() const override;
    void SetInnerSize(vex_int w, vex_int h) override;
    bool GetInnerSunken() const override { return InnerSunken; }
    void SetInnerSunken(bool b) override;
    vex_int GetLayerLeft() const override { return LayerLeft; }
    vex_int GetLayerTop() const override { return LayerTop; }
    void SetLayerPosition(vex_int l, vex_int t) override;
    // The zoom in lowest terms; both parts above 0 (checked by the caller).
    void SetZoom(vex_int numer, vex_int denom) override;
    vex_int GetZoomNumer() const override { return ZoomNumer; }
    vex_int GetZoomDenom() const override { return ZoomDenom; }
    vex_int GetBorderStyle() const override { return BorderStyle; }
    void SetBorderStyle(vex_int style) override;
    bool GetStayOnTop() const override { return StayOnTop; }
    void SetStayOnTop(bool b) override;
    // The form list's view of the form.
    bool GetFormVisible() const override { return GetVisible(); }
    bool GetFormMinimized() const override;
    // The engine minimised the window (or restored it) in a way SDL may not see.
    void SetMinimizedByEngine(bool minimized) { Iconified = minimized; }
    // Unmapped by someone else, the window manager's iconic mark not seen yet (see IconicMarkDue).
    bool GetAwaitingIconicMark() const { return IconicMarkDue != 0; }
    // On the application's tick: the awaited mark seen, or given up.
    void LookForIconicMark();
    // Hides the window as the engine's own doing, without passing the keyboard on.
    void HideHere();
    void ApplicationStayOnTopChanged(bool stayontop) override;
    void SetKeptAboveFullScreen(bool keep) override;
    // The form is in the top-most band now (its own flag, the application's or the full-screen re-stacking).
    bool GetInTopMostBand() const { return InTopMostBand; }
    bool GetFocusable() const override { return Focusable; }
    void SetFocusable(bool b) override { Focusable = b; }
    // Scroll bars show (when allowed) while the zoomed picture is larger than the drawing area.
    bool GetShowScrollBars() const override { return ShowScrollBars; }
    void SetShowScrollBars(bool b) override;
    // The picture's scroll position (zoomed pixels) and the bars shown now.
    void GetScrollPos(vex_int &x, vex_int &y) const { x = ScrollX, y = ScrollY; }
    void SetScrollPos(vex_int x, vex_int y);
    bool GetHorzScrollBar() const { return HorzBar; }
    bool GetVertScrollBar() const { return VertBar; }
    // Draws the sunken border and the scroll bars over the frame (the surface's present step).
    void DrawFrame();
    bool GetWindowActive() const override;
    void BringToFront() override;
    // The user drags the window by the mouse until the button is released: the window manager's move
    // when it offers one (x11 _NET_WM_MOVERESIZE), else the form follows the mouse itself.
    void BeginMove() override;
    bool GetMoving() const { return Moving; }
    // The window's shape (client pixels); the whole window again after RemoveMaskRegion. Applied through
    // the X SHAPE extension on x11 (also to a window made anew), kept as state on other drivers.
    void SetMaskRegion(const std::vector<tNYXRect> &rects) override;
    void RemoveMaskRegion() override;
    bool GetMasked() const { return Masked; }
    const std::vector<tNYXRect> &GetMaskRectangles() const { return MaskRects; }
    // Visible, not focusable and staying on top: a popup, told to hide by NYXPostPopupHideEvents.
    bool IsPopup() const;

    // The draw device is attached again and the drawing area laid out and repainted.
    void InvalidateDrawing() override;
    // The picture's size changed.
    void SetPaintBoxSize(vex_int w, vex_int h) override;
    // Composes the whole drawing area again and runs the queued window updates at once.
    void RepaintNow() override;

    // An SDL event from the application loop: true when it was this window's and was used up.
    bool HandleSDLEvent(uint32_t windowid, const union SDL_Event *event);

    // Message receivers: mode 0 adds (once per receiver), 1 removes.
    void RegisterMessageReceiver(vex_int mode, void *receiver, void *userdata) override;
    // Calls every receiver; answers whether one consumed the message.
    bool DeliverMessage(uint32_t message, uint64_t wparam, int64_t lparam);

    // --- input (keys, mouse, key-to-mouse) ---
    // The key-down and key-up paths of typed keys, pad keys and script-posted key events.
    void InternalKeyDown(vex_int key, vex_uint32 shift) override;
    void InternalKeyUp(vex_int key, vex_uint32 shift) override;
    // One character typed (character 0 and, with key-to-mouse, 13, 27 and 32 give nothing).
    void PostKeyPress(char16_t c) override;
    bool GetUseMouseKey() const override { return UseMouseKey; }
    void SetUseMouseKey(bool b) override;
    // One key-to-mouse step; with no direction given at most one step per 45 ms.
    void StepMouseKey(bool left, bool right, bool down, bool up);
    // The 50 ms periodic work: cursor forcing, key-to-mouse, wheel sum, pad keys, input recheck.
    void TickBeat() override;
    // A joystick came or went: the pad device is made again 4 s later.
    void PadDevicesChanged();
    void FreePadDevice();
    // Where the drawing area's picture starts, in window client pixels.
    void GetPaintBoxOrigin(vex_int &x, vex_int &y) const;

    // --- close, modal showing ---
    // A close asked for by the script: the script is asked synchronously; ignored while a user close waits.
    void CloseByRequest() override;
    // A close asked for by the user (close box, Alt+F4): the question is queued; answered by OnCloseQueryCalled.
    void CloseByUser();
    bool GetFullScreenMode() const override;
    // Full screen: the display is switched for the inner size last set, the picture zoomed and centred;
    // a failed switch is logged and leaves the form as it was.
    void SetFullScreenMode(bool b) override;
    // The script's answer to the close question.
    void OnCloseQueryCalled(bool answer) override;
    bool GetClosePending() const { return ClosePending; }
    // Shows the form and runs the application loop until the close question is answered yes (or the
    // window goes); every other form is disabled meanwhile.
    void ShowWindowAsModal() override;
    bool GetInModal() const { return InModal; }
    // Enabled: not disabled by another form's modal showing.
    bool GetFormEnabled() const override { return Enabled; }
    void SetFormEnabled(bool enabled);

    // --- cursor, hint, IME ---
    void SetDefaultMouseCursor() override;
    void SetMouseCursor(vex_int cursor) override;
    vex_int GetMouseCursorState() const override { return MouseCursorState; }
    void SetMouseCursorState(vex_int state) override;
    void HideMouseCursor() override { SetMouseCursorState(1); }
    // The mouse relative to the picture's origin; 0, 0 without a picture.
    void GetCursorPos(vex_int &x, vex_int &y) const override;
    void SetCursorPos(vex_int x, vex_int y) override;
    // Runs on every mouse move: a temporarily hidden cursor shows again once the mouse left its place.
    void RestoreMouseCursor();
    void SetForceMouseCursorVisible(bool force);
    void SetHintText(const ttstr &text) override;
    // x, y relative to the picture; facename/height of the attention font (empty: the default font).
    void SetAttentionPoint(vex_int x, vex_int y, const ttstr &facename = ttstr(), vex_int height = 0) override;
    void ClearAttentionPoint() override { AttentionPointEnabled = false; }
    void SetImeMode(vex_int mode) override;
    void ResetImeMode() override { SetImeMode(DefaultImeMode); }
    vex_int GetImeMode() const { return ImeMode; }
    vex_int GetDefaultImeMode() const override { return DefaultImeMode; }
    // Text input and its rectangle, for the form that traps the keys or this one (focused forms only).
    void AcquireImeControl();
    // Focus lost: text input stops, the composition is dropped.
    void ReleaseImeControl();
    // The composition text being edited (SDL_TEXTEDITING, SDL_TEXTEDITING_EXT), drawn at the attention point.
    const ttstr &GetCompositionText() const { return CompositionText; }
    // The composition's caret, in UTF-16 units from its start.
    vex_int GetCompositionCursor() const { return CompositionCursor; }
    // Where the composition is drawn now, in client pixels: at the attention point in the attention font,
    // else at the drawing area's bottom left in the default font; empty without composition.
    tNYXRect GetCompositionRect();
    // Draws the composition over the frame on the form's renderer (the surface's present step).
    void DrawComposition();
    // The text-input rectangle last given to SDL (client pixels; empty: none).
    const tNYXRect &GetTextInputRect() const { return TextInputRect; }
    bool GetAttentionPointEnabled() const { return AttentionPointEnabled; }
    vex_int GetCurrentCursor() const { return CurrentCursor; }
    // The cursor the drawing area shows now (crNone -1 while hidden).
    vex_int GetAppliedCursor() const { return PaintBoxCursor; }
    const ttstr &GetHintText() const { return HintText; }

    // --- key trap ---
    bool GetTrapKey() const override { return TrapKey; }
    void SetTrapKey(bool b) override;

    // --- overlay hooks ---
    iNYXWindowFormOverlay *GetOverlay() const { return Overlay; }
    // Takes ownership; the old overlay is deleted.
    void SetOverlay(iNYXWindowFormOverlay *overlay);
    // The overlay's bar height or look changed: lays out again and repaints.
    void OverlayChanged();
    // The overlay's bar height (0 without overlay): the window is that much taller than its client area.
    vex_int GetBarHeight() const;
    SDL_Window *GetHandle() const { return Handle; }
    SDL_Renderer *GetRenderer() const { return Surface.Renderer; }
    tVEXNI_BaseWindow *GetWindow() const { return Window; }

    // Every form, in creation order.
    static const std::vector<TNYXWindowForm *> &GetForms();

private:
    tVEXNI_BaseWindow *Window;
    iNYXWindowFormOverlay *Overlay = nullptr;
    SDL_Window *Handle = nullptr;
    tNYXWindowSurface Surface{};
    bool InnerSunken = true;
    bool StayOnTop = false;
    bool KeptAboveFullScreen = false;
    bool InTopMostBand = false;
    bool Focusable = true;
    bool Enabled = true;
    bool FocusSeen = false; // the last focus event of the window was a gain
    vex_int BorderStyle = 2;
    vex_int LayerLeft = 0, LayerTop = 0;
    vex_int ZoomNumer = 1, ZoomDenom = 1;
    vex_int PaintWidth = 0, PaintHeight = 0;
    struct tReceiver
    {
        void *Receiver;
        void *UserData;
    };
    std::vector<tReceiver> Receivers;
    iNYXDrawDevice *AttachedDevice = nullptr;
    tNYXRect LastDest{};
    bool HasDest = false;

    // scroll bars
    bool ShowScrollBars = true;
    bool HorzBar = false, VertBar = false;
    vex_int ScrollX = 0, ScrollY = 0;
    vex_int ScrolledWidth = 0, ScrolledHeight = 0; // the picture size the scroll position is for
    vex_int ZoomedWidth = 0, ZoomedHeight = 0; // the picture with its layer position, zoomed
    int DragBar = 0; // a press on the bars held: 1 horizontal thumb, 2 vertical thumb, 3 elsewhere
    int DragButton = 0;
    vex_int DragMouse = 0, DragScroll = 0;
    bool ScrollBarEvent(const union SDL_Event &e);
    void ScrollTo(vex_int x, vex_int y);

    // moving by the mouse, shape
    bool Moving = false;
    vex_int MoveMouseX = 0, MoveMouseY = 0, MoveWindowX = 0, MoveWindowY = 0; // at the start, screen pixels
    vex_int ClientMouseX = 0, ClientMouseY = 0; // the last mouse position an event gave
    bool FollowMove(const union SDL_Event &e);
    bool StartWindowManagerMove();
    bool Masked = false;
    std::vector<tNYXRect> MaskRects;
    void ApplyMaskRegion();

    // input
    vex_int LastMouseDownX = 0, LastMouseDownY = 0, LastMouseMoveX = 0, LastMouseMoveY = 0;
    vex_uint8 PressedButtons = 0;   // SDL button mask of presses this form saw
    bool ClickPending = false;       // a left press inside the picture waits for its release
    bool UseMouseKey = false;
    vex_int MouseKeyVX = 0, MouseKeyVY = 0;
    vex_uint64 MouseKeyTime = 0;
    bool MouseKeyMoved = false, MouseKeyLeftDown = false, MouseKeyRightDown = false;
    std::vector<ttstr> DroppedFiles;
    bool InDrop = false;
    vex_int WheelSum = 0;
    tNYXPadDevice *PadDevice = nullptr;
    bool PadRecreatePending = false;
    vex_uint64 PadRecreateTime = 0;
    vex_uint64 LastRecheckTick = 0;

    // close, modal
    bool ClosePending = false, InScriptClose = false, CloseAnswer = false, InModal = false, ModalDone = false;

    // cursor, IME, trap
    vex_int MouseCursorState = 0;
    bool ForceMouseCursorVisible = false;
    vex_int CurrentCursor = 0;
    vex_int TempHideX = -1, TempHideY = -1;
    vex_int ImeMode = 1, DefaultImeMode = 1;
    bool AttentionPointEnabled = false;
    vex_int AttentionX = 0, AttentionY = 0;
    ttstr AttentionFace;
    vex_int AttentionHeight = 0;
    ttstr CompositionText;
    vex_int CompositionCursor = 0; // caret, in UTF-16 units from the start
    struct tComposition;
    tComposition *Composition = nullptr; // the drawn composition (core/forms/platform/NYXWindowFormComposition.cpp)
    void SetComposition(const ttstr &text, vex_int cursor);
    void FreeComposition();
    bool TrapKey = false, TrapStarted = false, TrapForwarding = false;
    bool UpdateRectOutline = false; // the update-rectangle short cut's check mark

    vex_int RequestedInnerWidth = 0, RequestedInnerHeight = 0;
    vex_int RequestedZoomNumer = 1, RequestedZoomDenom = 1;
    tNYXRect FullScreenArea{};
    struct tSavedFrame
    {
        int Left = 0, Top = 0, Width = 0, Height = 0; // the inside, as SDL measures it
        bool InnerSunken = true, Bordered = true, Resizable = true;
    } Saved;
    void RestoreSavedFrame();
    void CleanupFullScreen();
    // Minimised by a window manager (on X the window is unmapped then, and SDL takes it for hidden) or
    // by the engine: the form stays visible while it is.
    bool Iconified = false;
    // A window manager may unmap a window it minimises before it marks it iconic: until then (at most
    // IconicMarkPatience) the form stays as it was, visible and not minimised, and the application's tick
    // looks for the mark. Not for a window the engine hid itself (HiddenHere).
    vex_uint64 IconicMarkDue = 0;
    bool HiddenHere = false;
    void NoteShownState(vex_uint8 windowevent);
    // A minimised form hidden: the window manager forgets the window.
    void WithdrawIconified();
    // The top-most band when the form's flag, the application's or the full-screen re-stacking asks it.
    void ApplyTopMostBand();

    // Hides the window; when it had the keyboard focus, the program's next window takes it (no window
    // manager hands it on).
    void HideHandle();
    // The keyboard focus to the program's next window (this one had it and went).
    void PassFocusOn();
    // A press on the window: it takes the keyboard, or the form shown modally does while this one is disabled.
    void TakeFocusOnPress();

    void Layout();
    void HandleChange(bool before);
    // Makes the SDL window and its renderer anew with flags (what SDL sets only at creation), keeping
    // place, size, caption, visibility, stacking and shape.
    void RecreateHandle(uint32_t flags);
    void MakeHandle(int x, int y, int w, int h, uint32_t flags);
    void ApplyCursor(vex_int cursor);
    // input translation (core/forms/platform/NYXWindowFormInput.cpp)
    bool HandleInputEvent(const union SDL_Event &e);
    void MouseDown(vex_int x, vex_int y, int button, vex_uint32 shift, bool dbl);
    void MouseUp(vex_int x, vex_int y, int button, vex_uint32 shift);
    void MouseMove(vex_int x, vex_int y, vex_uint32 shift);
    void KeyDownFromSDL(const union SDL_Event &e);
    void KeyUpFromSDL(const union SDL_Event &e);
    bool FormShortCut(vex_int key, vex_uint32 shift);
    void FinishDrop();
    void MouseEntered(bool entered);
    bool GetClientCursor(vex_int &x, vex_int &y) const;
    bool CursorInClientArea(vex_int &x, vex_int &y) const;
    bool InPaintBox(vex_int x, vex_int y) const;
    bool KeyHeld(vex_int key) const;
    // key and text events go to a trapping form instead (true: consumed)
    bool RouteKeyToTrapper(const union SDL_Event &e);
    bool RouteTextToTrapper(const union SDL_Event &e);
    void PerformTrapped(const union SDL_Event &e);
    std::set<vex_int> HeldKeys;
    // the last key event came with the system-key modifier state: the text SDL sends for it is dropped
    bool SystemKeyHeld = false;
    vex_int PaintBoxCursor = 0;
    ttstr HintText;
    tNYXRect TextInputRect{};
    vex_int Busy = 0;
    bool FreePending = false;
    struct tBusy
    {
        explicit tBusy(TNYXWindowForm *form);
        ~tBusy();
        TNYXWindowForm *Form;
    };
};

// Runs the application loop while cont() answers true (the modal showing's loop); replaceable for tests.
using tNYXModalLoop = void (*)(const std::function<bool()> &cont);
void NYXRunModalLoop(const std::function<bool()> &cont);
void NYXSetModalLoop(tNYXModalLoop loop);

// The form in full screen, or null.
TNYXWindowForm *NYXGetFullScreenForm();
// The application's activation in full screen: the full-screen form restored, modal forms shown on top;
// its deactivation hides them and tells popups to hide (the display mode is the full-screen code's).
void NYXRestoreModalWindowsAtAppActivate();
void NYXHideModalWindowsAtAppDeactivate();
// In full screen: the visible modal forms join the batch (kept above the full-screen form).
tNYXWindowPositionBatch *NYXKeepModalWindowsTopMost(tNYXWindowPositionBatch *batch);
// Raises a window to the top of its band without giving it the focus (SDL's own raise activates it).
void NYXRaiseWindowWithoutActivation(SDL_Window *window);
// Gives a shown window the keyboard focus (x11: the focus reverts to the root window, where keys go to the
// window under the pointer, should the window go; SDL's own focus then goes to no window at all).
void NYXGiveWindowInputFocus(SDL_Window *window);
// The form that takes the keyboard focus when a focused window of the program goes: the form of the latest
// modal showing, else the latest listed form that is shown, focusable, enabled and not minimized; null
// when none is.
TNYXWindowForm *NYXFindNextFocusForm(const TNYXWindowForm *going);
// A focused window of the program went (a tool form's, or `going`'s): the next form takes the keyboard.
void NYXFocusNextWindowForm(const TNYXWindowForm *going = nullptr);
// The owner for system dialogs: the full-screen form's surface, or null.
tNYXWindowSurface *NYXGetDialogOwnerWindow();
// Hands an SDL event to the form of its window (what the application loop does); true when used up.
bool NYXDispatchWindowFormEvent(const union SDL_Event *event);
// The controller's 50 ms step: TickBeat of every form.
void NYXTickAllWindowForms();
// Forms of the modal showings running now, in order of entry.
const std::vector<TNYXWindowForm *> &NYXGetModalWindowForms();
void NYXRemoveModalWindowForm(TNYXWindowForm *form);
// Every popup form (visible, not focusable, on top) queues its popup-hide event.
void NYXPostPopupHideEvents();
// The visible form with the key trap set that is latest in the window list, or null.
TNYXWindowForm *NYXFindKeyTrapper(TNYXWindowForm *except = nullptr);

// A loaded plug-in announces a function it may register as a window message receiver.
extern "C" NYX_PLUGIN_EXPORT void NYXAllowMessageReceiver(void *receiver);
bool NYXIsMessageReceiverAllowed(void *receiver);
