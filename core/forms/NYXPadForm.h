// The pad: the developer tools' plain-text editor window. The same form serves the main script editor
// (its placement and text kept in the environment profile, Execute runs the text as a script), the window
// of each script Pad object, and the read-only viewer a script error opens at the failing line.
//
// The memo's text is edited by a Dear ImGui multi-line editor over UTF-8. Every text that crosses the
// form's interface (memo text, file name, font face, status text) passes the system code page both ways,
// so characters the code page lacks are lost as they would be in a narrow control. Positions (caret,
// selection) count UTF-16 units; lines end at CR LF, CR or LF.
#pragma once

#include "NYXForm.h"
#include "NYXPadFormText.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <string>
#include <vector>

// --- The form -----------------------------------------------------------------------------------------

class TNYXPadForm : public TNYXForm
{
public:
    // The owner is always the application. mainEditor: the controller's main script editor (placement and
    // text from the profile, Execute saves them first, the controller told when it closes).
    explicit TNYXPadForm(bool mainEditor);
    ~TNYXPadForm() override;

    // Called by Execute with the form and the memo text; null: Execute does nothing more. The constructor
    // sets it to RunScript.
    std::function<void(TNYXPadForm *sender, const ttstr &text)> ExecuteHandler;
    // Closing the window frees the form when set, hides it otherwise.
    bool FreeOnClose = false;
    bool GetMainEditorMode() const { return MainEditorMode; }

    // The default Execute handler: runs the text in the global context inside the catch-and-report
    // procedure with the origin "Script Editor".
    static void RunScript(TNYXPadForm *sender, const ttstr &text);

    void GoToLine(vex_int line);
    void SetText(const ttstr &text);
    ttstr GetText() const;
    void SetColor(vex_uint32 color);
    vex_uint32 GetColor() const;
    void SetFontColor(vex_uint32 color);
    vex_uint32 GetFontColor() const;
    void SetFileName(const ttstr &name);
    ttstr GetFileName() const;
    vex_int GetFontHeight() const;
    // Stores −|value| (0 stays 0).
    void SetFontHeight(vex_int value);
    vex_int GetFontSize() const;
    void SetFontSize(vex_int value);
    bool GetFontStyle(vex_int flag) const;
    void AddFontStyle(vex_int flag);
    void RemoveFontStyle(vex_int flag);
    ttstr GetFontFace() const;
    void SetFontFace(const ttstr &face);
    bool GetWordWrap() const { return WordWrap; }
    void SetWordWrap(bool wrap)
    {
        WordWrap = wrap;
        Invalidate();
    }
    vex_int GetOpacity() const { return 255; }
    void SetOpacity(vex_int) {}
    bool GetStatusBarVisible() const { return StatusBarVisible; }
    void SetStatusBarVisible(bool visible)
    {
        StatusBarVisible = visible;
        Invalidate();
    }
    // 0 none, 1 horizontal, 2 vertical, 3 both (other values keep their low two bits).
    vex_int GetScrollBars() const { return ScrollBars; }
    void SetScrollBars(vex_int bars)
    {
        ScrollBars = bars & 3;
        Invalidate();
    }
    void SetStatusText(const ttstr &text);
    ttstr GetStatusText() const;
    void SetExecButtonEnabled(bool enabled)
    {
        ExecEnabled = enabled;
        Invalidate();
    }
    bool GetExecButtonEnabled() const { return ExecEnabled; }
    void SetReadOnly(bool readOnly)
    {
        ReadOnly = readOnly;
        Invalidate();
    }
    bool GetReadOnly() const { return ReadOnly; }
    // The tool bar (the Pad class's forms keep it, Execute disabled).
    void SetToolBarVisible(bool visible)
    {
        ToolBarVisible = visible;
        Invalidate();
    }
    bool GetToolBarVisible() const { return ToolBarVisible; }

    // The window: border style 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window, 5 sizeable tool
    // window (0 borderless, 2 and 5 resizable, the others fixed; read back as set). Geometry in pixels.
    vex_int GetBorderStyle() const { return BorderStyle; }
    void SetBorderStyle(vex_int style);
    vex_int GetLeft() const { return GetBound(0); }
    vex_int GetTop() const { return GetBound(1); }
    vex_int GetWidth() const { return GetBound(2); }
    vex_int GetHeight() const { return GetBound(3); }
    void SetLeft(vex_int left);
    void SetTop(vex_int top);
    void SetWidth(vex_int width);
    void SetHeight(vex_int height);

    // Selection in UTF-16 units of the memo text, as the caret panel counts it.
    void SetSelection(vex_int start, vex_int length);
    vex_int GetSelStart() const { return SelStart; }
    vex_int GetSelLength() const { return SelEnd - SelStart; }
    ttstr GetSelText() const;
    // Panel 0 (the caret) and the whole memo as its UTF-8 buffer.
    const ttstr &GetCaretStatus() const { return CaretStatus; }
    const std::string &GetMemoBuffer() const { return Memo; }

    // --- commands (the tool bar, the context menu and its short cuts run them after the frame) ---
    void ExecuteButtonClick();
    void CutMenuItemClick();
    void CopyMenuItemClick();
    void PasteMenuItemClick();
    void UndoMenuItemClick();
    // Opens the save dialog; a confirmed name gets the memo. False when cancelled.
    bool SaveMenuItemClick();
    // Writes the memo to the file (which becomes the file name); a failure raises and keeps the old file.
    void SaveTo(const ttstr &fileName);
    void ShowOnTopMenuItemClick();
    // What the context menu enables, as it is about to open.
    struct tMenuState
    {
        bool Cut = false, Copy = false, Paste = false, Undo = false, Execute = false;
        bool StayOnTop = false, Controller = false, Watch = false, Console = false;
    };
    tMenuState GetMenuState() const;

    // The main editor's placement and text into the profile.
    void SavePlacement();
    // Whether the video system the forms' windows live in still runs (forms can be freed).
    static bool VideoAlive();

    void OnDraw() override;
    // Main editor: placement and text saved first. Then freed (FreeOnClose) or hidden.
    void OnClose() override;

private:
    void ReplaceMemo(std::string utf8);
    void ReplaceSelection(const std::string &utf8);
    void UpdateCaretStatus();
    void LoadPlacement();
    void SetGeometry(int which, vex_int value);
    vex_int GetBound(int which) const;
    // The save dialog (proposing FileName); false when cancelled.
    bool ChooseSaveFile(ttstr &chosen);

    bool MainEditorMode;
    bool ProfileHeld = false;
    std::string Memo; // UTF-8, the editor's buffer
    vex_int SelStart = 0, SelEnd = 0;
    ttstr CaretStatus;
    ttstr StatusText;
    ttstr FileName;
    ttstr FontFace;
    vex_int FontHeight = -12;
    vex_uint32 FontStyle = 0;
    vex_uint32 Color = 0x000080;     // 0xRRGGBB
    vex_uint32 FontColor = 0xFFFFFF; // 0xRRGGBB
    vex_int ScrollBars = 3;
    bool WordWrap = false;
    bool ReadOnly = false;
    bool StatusBarVisible = true;
    bool ToolBarVisible = true;
    bool ExecEnabled = true;
    vex_int BorderStyle = 2;
    // Frame-side requests: the editor's own state is rebuilt from Memo, the selection applied, a line
    // brought to the top.
    bool MemoReplaced = false;
    bool SelectionRequested = false;
    vex_int ScrollToLine = -1;
    bool UndoRequested = false;
    bool CanUndo = false;
};

// A script error's source viewer: a read-only pad, freed when closed, Execute disabled, captioned
// NYXExceptionCDPName, with the script text, the caret at the start of `line` (1-based) and the message as
// its status; shown at once.
TNYXPadForm *NYXOpenScriptErrorPad(const ttstr &text, vex_int line, const ttstr &status);
// The error viewers still open, the newest last.
const std::vector<TNYXPadForm *> &NYXGetScriptErrorPads();
// Brings them in front of the other windows, the newest on top.
void NYXRaiseScriptErrorPads();
// Frees them all (tests, shutdown).
void NYXFreeScriptErrorPads();
