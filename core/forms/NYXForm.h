// The form base: every tool form and dialog of the system is a Dear ImGui window in an SDL window of its
// own, with its own renderer and ImGui context; all forms share one font atlas (Latin and Japanese).
//
// - The SDL window is made on first show. A form draws at once when shown, then only while visible, after
//   an event for it or a change of its state (Invalidate). Drawing is a step of the application loop after
//   each batch of events (breaths too).
// - Frames run no script code: what a click, menu item, key or short cut does is recorded with Command()
//   and runs after the frame. An exception escaping a command is logged and shown.
// - A modal form runs a nested loop (the same steps as the application loop); input for other windows is
//   dropped meanwhile. Headless (dummy or offscreen driver, or no video), a modal form draws once and
//   returns Cancel: nobody could answer.
// - Form timers fire on the main thread through the loop; an interval of 0 or less never fires.
// - Short cuts use the menu short-cut codes (virtual key + 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt): one
//   fires on a key-down in its form that gives that key through the one key table (by the active layout),
//   with the same Shift/Ctrl/Alt state.
// - One list of the application's forms (script window forms too, through tNYXFormListEntry) answers how
//   many are visible and carries the application's stay-on-top flag to every one.
#pragma once

#include "NYXFormList.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Modal results.
enum tNYXModalResult : vex_int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

// Called after each batch of events when every shown form became minimized (true) or one was restored
// (false): the controller's minimize and restore steps.
void NYXSetFormMinimizeHandler(std::function<void(bool minimized)> handler);
// Calls the handler when whether every shown form is minimised has changed since it was last called (the
// loop's drawing step, a window form's show, hide or minimise, the application's activation).
void NYXCheckFormsMinimized();

// A caption as forms show it: "&" marks an access key and is dropped, "&&" stands for "&".
ttstr NYXStripAccelerator(const ttstr &caption);

// Short cuts: the menu code (0 = none) of an SDL key-down: the virtual key of its scancode and the layout's
// key code for it (NYXKeyToVirtualKey), and its modifiers.
vex_uint16 NYXShortCutOfKey(int scancode, int keycode, vex_uint16 sdlmod);

// The font the forms draw with (fontconfig's "sans-serif:lang=ja"); empty when none is installed (ImGui's
// own font is used then).
struct tNYXDialogFont
{
    std::string File;
    int Index = 0;
};
const tNYXDialogFont &NYXGetDialogFont();
// Fills an ImGui font atlas with the forms' font of that pixel height for those glyph ranges (ImGui's, alive as long as the
// atlas) and builds it. A font that cannot be had (its file unreadable, or too little memory for it and
// its atlas) gives ImGui's own small font and a warning in the log.
struct ImFontAtlas;
void NYXBuildFormAtlas(ImFontAtlas &atlas, float size, const unsigned short *ranges);
// Pixel height of the forms' font.
float NYXGetFormFontSize();

// ImGui::BeginChild with a border (end it with ImGui::EndChild), the border drawn on the child's outermost
// whole pixels like the form's own frame.
bool NYXBeginFramedChild(const char *id, float width, float height, int flags = 0);

class TNYXForm : public tNYXFormListEntry
{
public:
    // Width and height are the client size; the position is centred until SetBounds sets one.
    TNYXForm(const ttstr &caption, vex_int width, vex_int height);
    ~TNYXForm() override;
    TNYXForm(const TNYXForm &) = delete;
    TNYXForm &operator=(const TNYXForm &) = delete;

    // --- window state ---
    bool GetVisible() const { return Visible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool GetFormVisible() const override { return Visible; }
    bool GetFormMinimized() const override;
    void ApplicationStayOnTopChanged(bool stayontop) override;
    const ttstr &GetCaption() const { return Caption; }
    // Stored as given; shown without "&".
    void SetCaption(const ttstr &caption);
    // Client rectangle in screen coordinates.
    void GetBounds(vex_int &left, vex_int &top, vex_int &width, vex_int &height) const;
    void SetBounds(vex_int left, vex_int top, vex_int width, vex_int height);
    void SetPosition(vex_int left, vex_int top);
    bool GetStayOnTop() const { return StayOnTop; }
    void SetStayOnTop(bool stayontop);
    // Tool window (no task-bar entry): before the first show.
    void SetToolWindow(bool b) { ToolWindow = b; }
    // Frame and sizing: any time.
    void SetResizable(bool b);
    bool GetResizable() const { return Resizable; }
    void SetBordered(bool b);
    bool GetBordered() const { return Bordered; }
    void SetMinimumSize(vex_int width, vex_int height);
    void BringToFront();
    bool GetActive() const;
    // The SDL window ID, 0 before the window exists.
    vex_uint32 GetWindowID() const;
    // Size of the screen the forms are on (the first display; 1024 x 768 without one).
    static void GetScreenSize(vex_int &width, vex_int &height);

    // --- drawing ---
    // Draws the form after the current batch of events.
    void Invalidate(int frames = 1);
    // Draws one frame at once (makes the window when needed); false when no window can be made.
    bool DrawNow();
    // Draws one frame and reads it back: ARGB8888 pixels, row after row. False without a window.
    bool CaptureFrame(std::vector<vex_uint32> &pixels, vex_int &width, vex_int &height);
    // The frame's contents (ImGui calls): the form's ImGui window covering the client area is begun and
    // ended around it. By default it runs the draw callback.
    virtual void OnDraw();
    void SetDrawCallback(std::function<void()> draw) { DrawCallback = std::move(draw); }
    // Tests: runs after every frame drawn, with the frame number counted from 0 at the first show.
    std::function<void(TNYXForm &form, int frame)> FrameDone;

    // --- commands ---
    // Records work to run after the frame (from a frame); runs it at once otherwise.
    void Command(std::function<void()> work);
    // Runs work, logging and showing what escapes (the form's caption in the box).
    static void RunCommand(const std::function<void()> &work);

    // --- closing and modal runs ---
    // Hides the form now and deletes it after the current frame step (safe from OnClose and commands).
    void Release();
    // The user or a command asks to close: CanClose() may refuse; then OnClose() (default: hide).
    void Close();
    virtual bool CanClose() { return true; }
    virtual void OnClose() { Hide(); }
    // Shows the form modally: headless it draws once and answers mrCancel; otherwise as RunModal.
    vex_int ShowModal();
    // The nested loop on whatever driver runs: until a modal result is set, the form is hidden or the
    // application terminates (mrCancel).
    vex_int RunModal();
    vex_int GetModalResult() const { return ModalResult; }
    // Ends a modal run with this result (mrNone keeps it running).
    void SetModalResult(vex_int result) { ModalResult = result; }
    bool GetModal() const { return InModal; }
    // The innermost modal form, null when none runs.
    static TNYXForm *GetModalForm();

    // --- timers (main thread) ---
    // Adds a timer; answers its index in this form.
    vex_int AddTimer(std::function<void()> handler, vex_int interval, bool enabled = true);
    void SetTimerInterval(vex_int timer, vex_int interval);
    vex_int GetTimerInterval(vex_int timer) const;
    void SetTimerEnabled(vex_int timer, bool enabled);
    bool GetTimerEnabled(vex_int timer) const;
    // Runs the timer's handler now, as its firing would (tests).
    void FireTimer(vex_int timer);

    // --- short cuts ---
    // Adds a short cut (code 0: none yet); answers its index. The action runs as a command.
    vex_int AddShortCut(vex_uint16 code, std::function<void()> action);
    void SetShortCut(vex_int index, vex_uint16 code);
    vex_uint16 GetShortCut(vex_int index) const;
    // The key-down of a short cut: runs the first matching action; true when one matched.
    bool HandleShortCut(vex_uint16 code);

    // --- events ---
    // An SDL event for this form's window (called by the form list's hook): ImGui input, short cuts,
    // closing, minimize. Answers true when used.
    virtual bool HandleEvent(const void *sdlEvent);

    struct tPlatform; // the SDL and ImGui half

protected:
    // ImGui window flags of the client-area window (no title bar, no move, no resize...) may be widened.
    int ClientWindowFlags;
    // Light or dark ImGui colours, background colour.
    vex_uint32 BackgroundColor = 0xF0F0F0;

private:
    ttstr Caption;
    bool Visible = false;
    bool StayOnTop = false;
    bool ToolWindow = false;
    bool Resizable = false;
    bool Bordered = true;
    bool Released = false;
    vex_int MinSizeW = 0, MinSizeH = 0;
    bool PositionSet = false;
    vex_int Left = 0, Top = 0, Width, Height;
    int PendingFrames = 0;
    int FrameCount = 0;
    bool InModal = false;
    vex_int ModalResult = mrNone;
    std::function<void()> DrawCallback;
    struct tTimer;
    std::vector<std::unique_ptr<tTimer>> Timers;
    struct tShortCut
    {
        vex_uint16 Code;
        std::function<void()> Action;
    };
    std::vector<tShortCut> ShortCuts;
    std::unique_ptr<tPlatform> Platform;

    bool EnsureWindow();
    void DrawFrame(bool capture, std::vector<vex_uint32> *pixels, vex_int *width, vex_int *height);
    friend void NYXDrawPendingForms();
};

// The loop's drawing step: draws every visible form that asked for a frame, then runs the recorded
// commands. Installed as the application's frame handler by the first form.
void NYXDrawPendingForms();
