// The pad's frame: tool bar, memo (a Dear ImGui multi-line editor over the form's UTF-8 buffer) and
// status bar, the context menu and the short cuts.
#include "NYXPadForm.h"

#include "NYXApplication.h"
#include "NYXMainForm.h"
#include "NYXPadFormShared.h"
#include "NYXSaveDialog.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The editor's key codes for the undo step (its own numbering, above every character).
constexpr int EditorKeyUndo = 0x20000A;

// Distance in pixels from the start of the caret text to the start of the status text, so the
// latter does not move as the caret numbers grow.
constexpr float StatusCaretWidth = 80;
constexpr float StatusHeightPad = 6;

// Takes 0xRRGGBB and makes it opaque: 0xFF8000 becomes red 255, green 128, blue 0, alpha 255.
ImU32 ToImColor(vex_uint32 rgb)
{
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

// The memo holds at most this many characters; typing and pasting stop there.
constexpr int MemoMaxLength = 10000000;

// The buffer grows as the editor asks; a character beyond the limit is refused.
int MemoCallback(ImGuiInputTextCallbackData *data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize)
    {
        // BufTextLen leaves out the terminating zero, as std::string's size does. Resizing can
        // move the storage, so the editor must be handed the new pointer or it would write to
        // freed memory.
        auto *text = static_cast<std::string *>(data->UserData);
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    else if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
    {
        // The limit is compared with the editor's count of wide characters, not with the UTF-8
        // bytes of the buffer. Returning 1 makes ImGui discard the character.
        ImGuiInputTextState *state = ImGui::GetInputTextState(ImGui::GetActiveID());
        if (state && state->CurLenW >= MemoMaxLength)
            return 1;
    }
    return 0;
}

} // namespace

// Requests left by other methods (replaced text, undo, selection, scrolling) are applied before
// the editor is submitted; its caret, selection and undo state are read back afterwards. The order
// matters, because an active editor works on its own copy of the text and not on Memo.
void TNYXPadForm::OnDraw()
{
    ImGuiStyle &style = ImGui::GetStyle();
    float lineHeight = ImGui::GetFrameHeight();
    // The tool bar and the status bar share one row, so the height is reserved once if either is
    // visible and not at all without them.
    float bottom = (StatusBarVisible || ToolBarVisible) ? lineHeight + StatusHeightPad : 0;
    ImVec2 avail = ImGui::GetContentRegionAvail();

    // --- memo ---
    ImGuiID memoId = ImGui::GetID("##memo");
    ImGuiInputTextState *state = ImGui::GetInputTextState(memoId);
    if (MemoReplaced)
    {
        // the editor holds its own copy while active: drop it (and its undo steps) so the new text shows
        if (state)
        {
            if (ImGui::GetActiveID() == memoId)
                ImGui::ClearActiveID();
            // With its ID zeroed the state no longer matches the memo, so the editor starts afresh
            // from Memo. The null pointer keeps the undo and selection steps below off the dropped
            // state.
            state->ID = 0;
            state = nullptr;
        }
        MemoReplaced = false;
        CanUndo = false;
    }
    if (state && UndoRequested)
    {
        state->OnKeyPressed(EditorKeyUndo);
        // A character takes at most four bytes in UTF-8, plus one for the terminator: 3 characters
        // reserve 13 bytes. The result goes back into Memo because the undo changed only the
        // editor's wide text.
        std::vector<char> utf8(static_cast<size_t>(state->CurLenW) * 4 + 1);
        ImTextStrToUtf8(utf8.data(), static_cast<int>(utf8.size()), state->TextW.Data, state->TextW.Data + state->CurLenW);
        Memo = utf8.data();
    }
    // Cleared even when there was no editor state, so an undo that could not run does not strike
    // later.
    UndoRequested = false;
    if (SelectionRequested && state)
    {
        // The requested range may reach past the text: an end of 50 in a text of 20 characters
        // becomes 20. CursorFollow then makes the editor scroll to the caret. Without a state the
        // request stays pending for a later frame.
        state->Stb.select_start = std::min(SelStart, state->CurLenW);
        state->Stb.select_end = std::min(SelEnd, state->CurLenW);
        state->Stb.cursor = state->Stb.select_end;
        state->CursorFollow = true;
        SelectionRequested = false;
    }
    else if (SelectionRequested && GetVisible())
        ImGui::SetKeyboardFocusHere(); // the selection applies once the editor is active

    ImFont *font = ImGui::GetFont();
    float oldScale = font->Scale;
    float pixels = static_cast<float>(std::max(GetFontHeight(), 1));
    // The height is brought to the form's font size: a height of 24 over a form size of 12 doubles
    // the scale. The lower bound of 1 keeps a zero or negative height from giving an unusable
    // scale. It must be set before PushFont, which works out the current size from it.
    font->Scale = oldScale * pixels / NYXGetFormFontSize();
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ToImColor(Color));
    ImGui::PushStyleColor(ImGuiCol_Text, ToImColor(FontColor));
    // Bit 2 of ScrollBars stands for the vertical bar; without it the bar gets no width. Bit 1,
    // tested further down, permits horizontal scrolling.
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, (ScrollBars & 2) ? style.ScrollbarSize : 0.0f);
    if (ScrollToLine >= 0)
    {
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, ScrollToLine * ImGui::GetFontSize()));
        ScrollToLine = -1;
    }
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackResize |
                                ImGuiInputTextFlags_CallbackCharFilter;
    if (ReadOnly)
        flags |= ImGuiInputTextFlags_ReadOnly;
    if (!(ScrollBars & 1))
        flags |= ImGuiInputTextFlags_NoHorizontalScroll;
    // The size passed counts the terminator, which capacity() does not. When the text outgrows it,
    // the callback resizes the string reached through the last argument.
    bool edited = ImGui::InputTextMultiline("##memo", Memo.data(), Memo.capacity() + 1,
                                            ImVec2(avail.x, std::max(avail.y - bottom, lineHeight)), flags,
                                            MemoCallback, &Memo);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
    font->Scale = oldScale;
    // Brings the string's length back in line with the zero-terminated text the editor wrote.
    if (edited)
        Memo.resize(std::strlen(Memo.c_str()));
    // Must be read here, while the memo is still the last item; the menu itself is opened after
    // the bars are drawn.
    bool rightClicked = ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right);

    // the caret and the selection as the editor has them now
    if ((state = ImGui::GetInputTextState(memoId)) && !SelectionRequested)
    {
        // Selecting backwards leaves the start behind the end: 9 and 4 are stored as 4 to 9. With
        // nothing selected the two ends say nothing about the caret, so the cursor is taken
        // instead.
        vex_int start = std::min(state->Stb.select_start, state->Stb.select_end);
        vex_int end = std::max(state->Stb.select_start, state->Stb.select_end);
        if (start == end)
            start = end = state->Stb.cursor;
        CanUndo = state->GetUndoAvailCount() > 0;
        if (start != SelStart || end != SelEnd || edited)
        {
            SelStart = start;
            SelEnd = end;
            UpdateCaretStatus();
        }
    }

    // --- tool bar and status bar ---
    if (ToolBarVisible)
    {
        ImGui::BeginDisabled(!ExecEnabled);
        if (ImGui::Button("Execute"))
            Command([this] { ExecuteButtonClick(); });
        // The hint also shows while the button is disabled, which ImGui's plain hover test would
        // prevent.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", "実行");
        ImGui::EndDisabled();
        ImGui::SameLine();
    }
    if (StatusBarVisible)
    {
        std::string caret = NYXToSDLText(CaretStatus);
        ImGui::AlignTextToFramePadding();
        // Taken after the optional button, so the offset follows it: a caret text starting at 100
        // puts the status text at 180.
        float x = ImGui::GetCursorPosX();
        ImGui::TextUnformatted(caret.c_str());
        ImGui::SameLine(x + StatusCaretWidth);
        ImGui::TextUnformatted(NYXToSDLText(NYXPadStatusLine(StatusText)).c_str());
    }

    // --- context menu ---
    if (rightClicked)
        ImGui::OpenPopup("##padmenu");
    if (ImGui::BeginPopup("##padmenu"))
    {
        tMenuState menu = GetMenuState();
        if (ImGui::MenuItem("切り取り(T)", "Ctrl+X", false, menu.Cut))
            Command([this] { CutMenuItemClick(); });
        if (ImGui::MenuItem("コピー(C)", "Ctrl+C", false, menu.Copy))
            Command([this] { CopyMenuItemClick(); });
        if (ImGui::MenuItem("貼り付け(P)", "Ctrl+V", false, menu.Paste))
            Command([this] { PasteMenuItemClick(); });
        if (ImGui::MenuItem("元に戻す(U)", "Ctrl+Z", false, menu.Undo))
            Command([this] { UndoMenuItemClick(); });
        ImGui::Separator();
        if (ImGui::MenuItem("実行(G)", "Ctrl+Enter", false, menu.Execute))
            Command([this] { ExecuteButtonClick(); });
        ImGui::Separator();
        if (ImGui::MenuItem("保存(S) ...", "Ctrl+S"))
            Command([this] { SaveMenuItemClick(); });
        ImGui::Separator();
        // The shared part reports whether it drew anything, so that two separators never meet.
        if (NYXDrawControllerMenuItems(*this, u"ShowScriptEditorMenuItem"))
            ImGui::Separator();
        if (ImGui::MenuItem("常に手前に表示(F)", nullptr, menu.StayOnTop))
            Command([this] { ShowOnTopMenuItemClick(); });
        ImGui::EndPopup();
    }
}

bool TNYXPadForm::VideoAlive()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// Asks for a file name in a modal dialog, starting from the current FileName. On cancel it returns
// false and leaves `chosen` untouched.
bool TNYXPadForm::ChooseSaveFile(ttstr &chosen)
{
    TNYXSaveDialog dialog;
    dialog.Title = ttstr(u"名前を付けて保存");
    dialog.Filter = ttstr(NYXPadSaveFilter);
    dialog.DefaultExt = ttstr(u"vex");
    dialog.FileName = FileName;
    if (!dialog.Execute())
        return false;
    chosen = dialog.FileName;
    return true;
}
