// The console: the developer's window onto the log and a one-line expression evaluator. The log view
// shows, once shown, the last 1024 log lines and then every new line (lines of other threads travel
// through a queue to the main thread); below it a combo box takes an expression, evaluates it in the
// global context and logs expression and result; its list is the expression history. Placement, stay on
// top, the log font and the history live in the profile's section "console". Closing only hides it.
// Headless, a visible console also copies every display line to standard error.
#pragma once

#include "NYXConsoleFormModel.h"
#include "NYXForm.h"
#include "NYXLogView.h"

#include <memory>
#include <string>
#include <vector>

class tNYXLogViewWidget;
class tNYXMainThreadSink;

class TNYXConsoleForm : public TNYXForm
{
public:
    // Sets NYXConsoleForm, reads the profile (placement, stay on top, font, history).
    TNYXConsoleForm();
    ~TNYXConsoleForm() override;

    TLogViewer &GetLogView() { return LogView; }
    const tNYXConsoleHistory &GetHistory() const { return History; }

    // --- the combo box ---
    ttstr GetExpressionText() const;
    void SetExpressionText(const ttstr &text);
    // The edit's selection in characters (length 0: none).
    void SetExpressionSelection(vex_int start, vex_int length);
    vex_int GetExpressionSelLength() const { return ExprSelLength; }
    // Runs the expression in the edit (Enter does too).
    void ExecButtonClick();
    // A key in the combo box (virtual key and modifiers): history, log scrolling, copy, Shift+F4. True
    // when the key was swallowed.
    bool ExprComboBoxKeyDown(vex_uint vk, bool shift, bool ctrl, bool alt);
    // The wheel over the console: steps > 0 up.
    void MouseWheel(vex_int steps);

    // --- the context menu ---
    bool GetCopyMenuItemEnabled() const { return LogView.GetSelLength() > 0; }
    bool GetAutoShowOnErrorChecked() const { return AutoShowOnErrorChecked; }
    void CopyMenuItemClick();
    void SelectAllMenuItemClick();
    void ShowOnTopMenuItemClick();
    void SelectFontMenuItemClick();
    void AutoShowOnErrorMenuItemClick();

    // --- the log font ---
    const LOGFONTA &GetLogFont() const { return LogFont; }
    void SetLogFont(const LOGFONTA &font);

    // --- showing, hiding, closing ---
    // The view gets the last 1024 log lines and the log callback is installed (Show calls it).
    void FormShow();
    // The callback goes: a hidden console receives no lines (Hide calls it).
    void FormHide();
    void OnClose() override;
    void SaveSettings();
    // Hands every line queued by other threads to the view (main thread; the frame does it first).
    void TakeQueuedLines();

    void OnDraw() override;

private:
    void SetUpClientWindow();
    void ReceiveLine(const ttstr &line);
    void ReplaceEdit(const std::string &utf8);
    void DrawPopupMenu();
    void DrawBottomRow(float top);

    TLogViewer LogView;
    std::unique_ptr<tNYXLogViewWidget> Widget;
    tNYXConsoleHistory History;
    LOGFONTA LogFont{};
    bool AutoShowOnErrorChecked = false;
    bool ProfileHeld = false;
    bool Receiving = false;
    std::unique_ptr<tNYXConsoleLineQueue> Queue;
    std::unique_ptr<tNYXMainThreadSink> Sink;
    vex_int AutoScrollTimer = -1;
    // the combo box's edit: UTF-8 for ImGui; a replacement waits for the edit's next callback
    std::vector<char> Edit;
    bool EditReplacePending = false;
    std::string EditReplacement;
    vex_int ExprSelStart = 0, ExprSelLength = 0;
    bool FocusEdit = true;
    bool OpenMenu = false;
    bool OpenHistory = false;
};

// The console while it exists.
extern TNYXConsoleForm *NYXConsoleForm;

// Lines kept by a console on showing, and its trimming.
constexpr vex_uint NYXConsoleShownLines = 1024;
constexpr vex_int NYXConsoleTrimLimit = 98394;
constexpr vex_int NYXConsoleTrimKeep = 65536;

// The font dialog of the log font: the installed faces (of the font's character set) and a height. True
// with the chosen font when confirmed; headless it answers false.
bool NYXChooseLogFont(LOGFONTA &font);
