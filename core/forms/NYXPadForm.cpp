/*
 * Implements a text editor window that serves as the main script editor, as a script's own pad and
 * as a read-only viewer for script errors. The text is kept as UTF-8 while the selection counts
 * UTF-16 units, so edits convert the text, splice it and convert it back. Changes made by code
 * store their state, raise request flags where needed and invalidate the window. Only the main
 * editor restores its placement and text from the profile, and it saves them on execute, close and
 * destruction. Open error viewers are tracked in one list, which the destructor keeps up to date.
 */
#include "NYXPadForm.h"

#include "NYXActualColor.h"
#include "NYXApplication.h"
#include "NYXAtExit.h"
#include "NYXClipboardClass.h"
#include "NYXMainForm.h"
#include "NYXMessages.h"
#include "NYXPadFormShared.h"
#include "NYXProfile.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Placement and content are both loaded from and saved to this section.
constexpr const char *ProfileSection = "script editor";
constexpr int DesignWidth = 538, DesignHeight = 352;
constexpr int PadMinWidth = 70, PadMinHeight = 100;
// Ctrl+Enter and Ctrl+S (virtual key + 0x4000 for Ctrl).
constexpr vex_uint16 NYX_PAD_SHORTCUT_EXECUTE = 0x4000 | 0x0D;
constexpr vex_uint16 NYX_PAD_SHORTCUT_SAVE = 0x4000 | 'S';
// The face the memo starts with (passed through the code page like any face set later).
constexpr const char16_t *DesignFace = u"ＭＳ 明朝";

// Non-owning pointers to the open error viewers. NYXOpenScriptErrorPad adds a pad and the
// destructor removes it, so no entry outlives its form.
std::vector<TNYXPadForm *> ErrorPads;

// Text that can't be converted counts as empty; the reset discards anything a failed conversion
// may have left behind.
ttstr FromUtf8(const std::string &utf8)
{
    ttstr text;
    if (!utf8.empty() && !NYXFromSDLText(utf8.c_str(), text))
        text = ttstr();
    return text;
}

// SelStart and SelEnd are offsets into this form of the text, not into the UTF-8 bytes: "é" is one
// unit here but two bytes in Memo.
std::u16string Units(const std::string &utf8)
{
    ttstr text = FromUtf8(utf8);
    return text.IsEmpty() ? std::u16string() : std::u16string(text.c_str(), static_cast<size_t>(text.GetLen()));
}

std::string Utf8(const std::u16string &units)
{
    return NYXToSDLText(ttstr(units.c_str()));
}

// Dropping the top byte after the conversion means stored colours are plain 24-bit values.
vex_uint32 PlainColor(vex_uint32 color)
{
    return NYXToActualColor(color) & 0xFFFFFF;
}

} // namespace

TNYXPadForm::TNYXPadForm(bool mainEditor)
    : TNYXForm(ttstr(u"Pad"), DesignWidth, DesignHeight), MainEditorMode(mainEditor)
{
    SetBorderStyle(2);
    SetMinimumSize(PadMinWidth, PadMinHeight);
    AddShortCut(NYX_PAD_SHORTCUT_EXECUTE, [this] { ExecuteButtonClick(); });
    AddShortCut(NYX_PAD_SHORTCUT_SAVE, [this] { SaveMenuItemClick(); });
    NYXAddControllerShortCuts(*this);
    FontFace = NYXPadThroughCodePage(ttstr(DesignFace));
    // The default action of Execute is to run the text as a script; it goes through a replaceable
    // handler.
    ExecuteHandler = RunScript;
    UpdateCaretStatus();
    if (MainEditorMode)
        LoadPlacement();
}

TNYXPadForm::~TNYXPadForm()
{
    // Set only by LoadPlacement, so pads outside main editor mode skip this. The save is passed as
    // a callback because it still needs the profile that is then released.
    if (ProfileHeld)
        NYXReleaseProfileAfter([this] { SavePlacement(); });
    // Removing a pad that was never listed does nothing, so this runs for every form.
    // NYXFreeScriptErrorPads relies on it to make its loop end.
    ErrorPads.erase(std::remove(ErrorPads.begin(), ErrorPads.end(), this), ErrorPads.end());
}

void TNYXPadForm::LoadPlacement()
{
    NYXLoadFormPlacement(*this, ProfileSection);
    ProfileHeld = true;
    tNYXProfileHolder *profile = NYXGetProfileHolder();
    std::vector<std::string> lines;
    profile->ReadStrings(ProfileSection, "content", lines);
    // With no stored content the memo stays as it was. Otherwise the lines are joined with CR LF
    // between them and none after the last: "a" and "b" give "a\r\nb".
    if (!lines.empty())
    {
        std::string text;
        for (size_t i = 0; i < lines.size(); i++)
            text += (i ? "\r\n" : "") + lines[i];
        SetText(ttstr(text.c_str()));
    }
}

void TNYXPadForm::SavePlacement()
{
    if (!MainEditorMode)
        return;
    NYXSaveFormPlacement(*this, ProfileSection);
    // The counterpart of LoadPlacement: the text is narrowed and split into lines here, joined and
    // widened there. A change to one side must be matched in the other.
    NYXGetProfileHolder()->WriteStrings(ProfileSection, "content", NYXSplitStringListText(GetText().AsAnsiString()));
}

void TNYXPadForm::RunScript(TNYXPadForm *, const ttstr &text)
{
    NYXCatchAndShowScriptException(u"Script Editor", [&] { NYXExecuteScript(text, nullptr); });
}

// --- text and selection ---

void TNYXPadForm::ReplaceMemo(std::string utf8)
{
    // Leaves SelStart and SelEnd alone, although they may now lie beyond the new text; callers
    // follow up with SetSelection.
    Memo = std::move(utf8);
    MemoReplaced = true;
    Invalidate();
}

void TNYXPadForm::SetText(const ttstr &text)
{
    // The code page conversion comes first, then the line ends, then UTF-8. Moving the caret to
    // the start discards offsets that belonged to the old text.
    ReplaceMemo(NYXToSDLText(NYXPadNormalizeLineEnds(NYXPadThroughCodePage(text))));
    SetSelection(0, 0);
}

ttstr TNYXPadForm::GetText() const
{
    // Converts again on the way out because Memo isn't always normalized: PasteMenuItemClick
    // inserts text without touching its line ends.
    return NYXPadNormalizeLineEnds(NYXPadThroughCodePage(FromUtf8(Memo)));
}

// Start and end are clamped to the text and a negative length counts as 0. In a text of 10 units,
// start 8 with length 5 selects 8 to 10.
void TNYXPadForm::SetSelection(vex_int start, vex_int length)
{
    vex_int total = static_cast<vex_int>(Units(Memo).size());
    SelStart = std::clamp(start, 0, total);
    SelEnd = std::clamp(SelStart + std::max(length, 0), SelStart, total);
    SelectionRequested = true;
    UpdateCaretStatus();
    Invalidate();
}

ttstr TNYXPadForm::GetSelText() const
{
    std::u16string units = Units(Memo);
    // The stored offsets are clamped again against the current text, and an end before the start
    // yields an empty selection, so substr can't go out of range.
    size_t start = std::min<size_t>(SelStart, units.size());
    size_t end = std::clamp<size_t>(SelEnd, start, units.size());
    return ttstr(units.substr(start, end - start).c_str());
}

// Works in UTF-16 units so the offsets fit, and leaves the caret behind the inserted text. In
// "abcdef" with 2 to 4 selected, inserting "XYZ" gives "abXYZef" and caret 5. An empty argument
// deletes the selection.
void TNYXPadForm::ReplaceSelection(const std::string &utf8)
{
    std::u16string units = Units(Memo);
    size_t start = std::min<size_t>(SelStart, units.size());
    size_t end = std::clamp<size_t>(SelEnd, start, units.size());
    std::u16string insert = Units(utf8);
    units.replace(start, end - start, insert);
    ReplaceMemo(Utf8(units));
    SetSelection(static_cast<vex_int>(start + insert.size()), 0);
}

void TNYXPadForm::UpdateCaretStatus()
{
    CaretStatus = NYXPadCaretStatus(Memo, SelStart, SelEnd);
}

void TNYXPadForm::GoToLine(vex_int line)
{
    // Lines are counted from 1 by the caller but from 0 by NYXPadLineStart. SetText resets the
    // selection, so the text must be in place before this call.
    vex_int start = NYXPadLineStart(Memo, line - 1);
    SetSelection(start, 0);
    // the editor breaks lines at LF only: the line to bring to the top counts those
    std::u16string units = Units(Memo);
    ScrollToLine = static_cast<vex_int>(std::count(units.begin(), units.begin() + std::min<size_t>(start, units.size()), u'\n'));
}

// --- colours, font, status ---

void TNYXPadForm::SetColor(vex_uint32 color)
{
    Color = PlainColor(color);
    Invalidate();
}

vex_uint32 TNYXPadForm::GetColor() const
{
    return Color;
}

void TNYXPadForm::SetFontColor(vex_uint32 color)
{
    FontColor = PlainColor(color);
    Invalidate();
}

vex_uint32 TNYXPadForm::GetFontColor() const
{
    return FontColor;
}

void TNYXPadForm::SetFileName(const ttstr &name)
{
    FileName = NYXPadThroughCodePage(name);
}

ttstr TNYXPadForm::GetFileName() const
{
    return FileName;
}

vex_int TNYXPadForm::GetFontHeight() const
{
    // The field holds a negative pixel height, but callers see it as positive. INT32_MIN has no
    // positive counterpart, so std::abs must not receive it.
    return FontHeight == INT32_MIN ? INT32_MAX : std::abs(FontHeight);
}

void TNYXPadForm::SetFontHeight(vex_int value)
{
    // The sign of the argument doesn't matter: 16 and -16 are both stored as -16. INT32_MIN is
    // mapped to the nearest value that can be negated.
    FontHeight = value == INT32_MIN ? -INT32_MAX : -std::abs(value);
    Invalidate();
}

vex_int TNYXPadForm::GetFontSize() const
{
    return NYXPadPointsFromPixels(FontHeight);
}

void TNYXPadForm::SetFontSize(vex_int value)
{
    // Overwrites the same field as SetFontHeight; the point size itself isn't kept, and
    // GetFontSize works it out from the pixels.
    FontHeight = NYXPadPixelsFromPoints(value);
    Invalidate();
}

bool TNYXPadForm::GetFontStyle(vex_int flag) const
{
    return (FontStyle & NYXPadFontStyleFlag(flag)) != 0;
}

void TNYXPadForm::AddFontStyle(vex_int flag)
{
    FontStyle |= NYXPadFontStyleFlag(flag);
    Invalidate();
}

void TNYXPadForm::RemoveFontStyle(vex_int flag)
{
    FontStyle &= ~NYXPadFontStyleFlag(flag);
    Invalidate();
}

ttstr TNYXPadForm::GetFontFace() const
{
    return FontFace;
}

void TNYXPadForm::SetFontFace(const ttstr &face)
{
    FontFace = NYXPadThroughCodePage(face);
    Invalidate();
}

void TNYXPadForm::SetStatusText(const ttstr &text)
{
    StatusText = NYXPadThroughCodePage(text);
    Invalidate();
}

ttstr TNYXPadForm::GetStatusText() const
{
    return StatusText;
}

// --- commands ---

void TNYXPadForm::ExecuteButtonClick()
{
    // The Ctrl+Enter shortcut calls this method directly, so the disabled state has to be tested
    // here too.
    if (!ExecEnabled)
        return;
    if (MainEditorMode)
    {
        // Saved before the handler runs, so the text is already in the profile if the script ends
        // the program.
        SavePlacement();
        NYXSaveProfile();
    }
    ttstr text = GetText();
    if (ExecuteHandler)
        ExecuteHandler(this, text);
}

void TNYXPadForm::CopyMenuItemClick()
{
    // An empty selection leaves the clipboard's present content alone.
    if (SelEnd > SelStart)
        NYXClipboardSetText(GetSelText());
}

void TNYXPadForm::CutMenuItemClick()
{
    if (SelEnd <= SelStart || ReadOnly)
        return;
    // The copy must come first, since ReplaceSelection collapses the selection.
    NYXClipboardSetText(GetSelText());
    ReplaceSelection(std::string());
}

void TNYXPadForm::PasteMenuItemClick()
{
    ttstr text;
    // ReadOnly is tested first, so a read-only pad doesn't even query the clipboard.
    if (ReadOnly || !NYXClipboardGetText(text))
        return;
    ReplaceSelection(NYXToSDLText(NYXPadThroughCodePage(text)));
}

void TNYXPadForm::UndoMenuItemClick()
{
    if (!ReadOnly && CanUndo)
    {
        // Only records the request and asks for a redraw; Memo is not changed here.
        UndoRequested = true;
        Invalidate();
    }
}

// The result tells whether a file was chosen, not how the writing went. A cancelled dialog changes
// nothing, FileName included.
bool TNYXPadForm::SaveMenuItemClick()
{
    ttstr chosen;
    if (!ChooseSaveFile(chosen))
        return false;
    SaveTo(chosen);
    return true;
}

void TNYXPadForm::SaveTo(const ttstr &fileName)
{
    // The pad takes on the new name before writing, and the converted name is also the one written
    // to.
    FileName = NYXPadThroughCodePage(fileName);
    NYXPadWriteTextFile(FileName, GetText());
}

void TNYXPadForm::ShowOnTopMenuItemClick()
{
    SetStayOnTop(!GetStayOnTop());
}

TNYXPadForm::tMenuState TNYXPadForm::GetMenuState() const
{
    tMenuState state;
    state.Cut = state.Copy = SelEnd > SelStart;
    state.Paste = !ReadOnly && NYXClipboardHasFormat(tNYXClipboardFormat::Text);
    state.Undo = !ReadOnly && CanUndo;
    state.Execute = ExecEnabled;
    state.StayOnTop = GetStayOnTop();
    // Without a main form the controller, watch and console entries read false; the pointer test
    // comes first to keep null from being followed.
    state.Controller = NYXMainForm && NYXMainForm->GetVisible();
    state.Watch = NYXMainForm && NYXMainForm->GetWatchVisible();
    state.Console = NYXMainForm && NYXMainForm->GetConsoleVisible();
    return state;
}

void TNYXPadForm::OnClose()
{
    if (MainEditorMode)
    {
        SavePlacement();
        NYXSaveProfile();
    }
    // Worked out before Release, which may destroy this form; after that no member may be read.
    // The main form is told last, once the editor is gone or hidden.
    bool notify = MainEditorMode && NYXMainForm;
    if (FreeOnClose)
        Release();
    else
        Hide();
    if (notify)
        NYXMainForm->NotifyScriptEditorClosed();
}

// --- window ---

void TNYXPadForm::SetBorderStyle(vex_int style)
{
    // Style 0 has no border, styles 2 and 5 can be resized, and any other style gets a fixed
    // border.
    BorderStyle = style;
    SetBordered(style != 0);
    SetResizable(style == 2 || style == 5);
}

// The index follows the order of GetBounds: 0 left, 1 top, 2 width, 3 height. Reading all four
// first keeps the other three as they are.
void TNYXPadForm::SetGeometry(int which, vex_int value)
{
    vex_int bounds[4];
    GetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    bounds[which] = value;
    SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
}

vex_int TNYXPadForm::GetBound(int which) const
{
    vex_int bounds[4];
    GetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    return bounds[which];
}

void TNYXPadForm::SetLeft(vex_int left)
{
    SetGeometry(0, left);
}

void TNYXPadForm::SetTop(vex_int top)
{
    SetGeometry(1, top);
}

void TNYXPadForm::SetWidth(vex_int width)
{
    SetGeometry(2, width);
}

void TNYXPadForm::SetHeight(vex_int height)
{
    SetGeometry(3, height);
}

// --- error viewers ---

TNYXPadForm *NYXOpenScriptErrorPad(const ttstr &text, vex_int line, const ttstr &status)
{
    // No caller has to delete the pad: with FreeOnClose it is released when the user closes it,
    // and otherwise through the ErrorPads list.
    auto *pad = new TNYXPadForm(false);
    pad->FreeOnClose = true;
    pad->SetExecButtonEnabled(false);
    pad->SetText(text);
    pad->GoToLine(line);
    pad->SetReadOnly(true);
    pad->SetStatusText(status);
    pad->SetCaption(ttstr(NYXExceptionCDPName));
    ErrorPads.push_back(pad);
    pad->SetVisible(true);
    // The viewers the user has not closed go at shutdown, before the application's windows; a host
    // without that shutdown (the command-line runner) frees them when the process ends, while the
    // application still runs (registered now: after everything a form needs has come to life).
    static const bool freedAtExit = (NYXAddAtExitHandler(10, NYXFreeScriptErrorPads), std::atexit([] {
                                         // Forms may be deleted only while video is still up. If
                                         // the earlier handler has already emptied the list, the
                                         // second call finds nothing to do.
                                         if (TNYXPadForm::VideoAlive())
                                             NYXFreeScriptErrorPads();
                                     }),
                                     true);
    (void)freedAtExit;
    return pad;
}

// This is the live list, not a copy: opening or closing a viewer changes it and can invalidate
// iterators into it.
const std::vector<TNYXPadForm *> &NYXGetScriptErrorPads()
{
    return ErrorPads;
}

void NYXRaiseScriptErrorPads()
{
    // Goes in order of opening, so the newest viewer is raised last.
    for (TNYXPadForm *pad : ErrorPads)
        pad->BringToFront();
}

void NYXFreeScriptErrorPads()
{
    // Each delete shrinks the list through the destructor, so the loop takes the last entry afresh
    // each time instead of iterating.
    while (!ErrorPads.empty())
        delete ErrorPads.back(); // the destructor takes it off the list
}
