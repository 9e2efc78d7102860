// The console's frame: the log view over the client area, the bottom row (Exec button, expression combo
// box, status box) and the log view's context menu; and the log font dialog.
#include "NYXConsoleForm.h"

#include "NYXApplication.h"
#include "NYXMainForm.h"
#include "NYXPadFormShared.h"
#include "NYXLogViewWidget.h"
#include "VEXCharset.h"
#include "NYXFont.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h> // the active item

#include <algorithm>
#include <cstring>

namespace {

// Draws the console window each frame and turns mouse and key input into calls on the form, mostly
// through Command. OnDraw draws the log widget first, then the bottom row, then the context menu,
// which a flag set earlier in the frame opens. The expression edit works on the Edit buffer, but
// while it is active its text is replaced and its selection read through an ImGui callback. The
// font dialog at the end is a separate modal form that works on a copy of the caller's font.
constexpr float ExecButtonWidth = 36;
constexpr float StatusWidth = 19;

// The virtual key of each key the combo box looks at first.
struct tComboKey
{
    SDL_Scancode Code;
    vex_uint Vk;
};
// Only keys listed here are offered to ExprComboBoxKeyDown; others go straight to the edit.
constexpr tComboKey ComboKeys[] = {
    {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_C, 0x43},
    {SDL_SCANCODE_INSERT, 0x2D}, {SDL_SCANCODE_F4, 0x73},
};

std::string MenuCaption(const vex_char *caption)
{
    return NYXToSDLText(NYXStripAccelerator(ttstr(caption)));
}

} // namespace

void TNYXConsoleForm::SetUpClientWindow()
{
    // Wheel movement must not scroll the window itself, since OnDraw passes it to MouseWheel.
    ClientWindowFlags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
}

void TNYXConsoleForm::OnDraw()
{
    if (!Receiving)
        FormShow(); // the first frame of a show
    // the log view and the bottom row fill the client area exactly: no padding, nothing to scroll
    ImGui::GetStyle().WindowPadding = ImVec2(0, 0);
    ImGui::SetScrollY(0);
    TakeQueuedLines(); // lines of other threads come first
    ImGuiIO &io = ImGui::GetIO();
    const ImVec2 size = io.DisplaySize;
    const float rowH = ImGui::GetFrameHeight();
    // Clamped so that a window shorter than the bottom row gives the log no height instead of a
    // negative one.
    const float logH = std::max(0.0f, size.y - rowH);
    SDL_Renderer *renderer = SDL_GetRenderer(SDL_GetWindowFromID(GetWindowID()));

    ImGui::SetCursorPos(ImVec2(0, 0));
    Widget->Draw(renderer, size.x, logH);
    // Only noted here; DrawPopupMenu does the opening, so that OpenPopup and BeginPopup run at the
    // same ID level.
    if (Widget->IsHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
        OpenMenu = true;
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && io.MouseWheel != 0)
    {
        // Only the direction counts: a wheel value of 3 and one of 0.5 both give a single step.
        vex_int steps = io.MouseWheel > 0 ? 1 : -1;
        Command([this, steps] { MouseWheel(steps); });
    }
    DrawBottomRow(logH);
    DrawPopupMenu();
}

void TNYXConsoleForm::DrawBottomRow(float top)
{
    ImGuiIO &io = ImGui::GetIO();
    const float width = io.DisplaySize.x;
    ImGui::SetCursorPos(ImVec2(0, top));
    // With no spacing between items, the widths subtracted for the edit below add up exactly. The
    // matching PopStyleVar is at the end, so this method must not return early.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    if (ImGui::Button("実行", ImVec2(ExecButtonWidth, 0)))
        Command([this] { ExecButtonClick(); });
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("実行");
    ImGui::SameLine();

    // the combo box's own keys come before the edit sees them
    ImGuiID editId = ImGui::GetID("##expr");
    if (ImGui::GetActiveID() == editId)
    {
        for (const tComboKey &key : ComboKeys)
        {
            if (!ImGui::IsKeyPressed(key.Code))
                continue;
            // A fresh press is one with a duration of zero, so a nonzero duration hides it from
            // the InputText drawn later in this frame. The check therefore has to come before the
            // edit.
            if (ExprComboBoxKeyDown(key.Vk, io.KeyShift, io.KeyCtrl, io.KeyAlt))
                io.KeysDownDuration[key.Code] = 1.0f; // swallowed: the edit does not see it pressed
        }
    }
    const float arrowW = ImGui::GetFrameHeight();
    // What remains after the button, the history arrow and the space at the right: with a width of
    // 400 and an arrow of 20, 400 - 36 - 19 - 20 = 325.
    ImGui::SetNextItemWidth(std::max(10.0f, width - ExecButtonWidth - StatusWidth - arrowW));
    if (FocusEdit)
    {
        // Applies to the next item drawn, so nothing may come between this and the InputText.
        ImGui::SetKeyboardFocusHere();
        FocusEdit = false;
    }
    // Captures nothing, so that it converts to the plain function pointer ImGui wants; the form
    // arrives through UserData. An edit event returns at once, leaving a pending replacement and
    // the selection to a later call.
    auto callback = [](ImGuiInputTextCallbackData *data) -> int {
        auto *form = static_cast<TNYXConsoleForm *>(data->UserData);
        if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit)
        {
            form->History.Edited();
            return 0;
        }
        // An active edit works on ImGui's own copy of the text, so a change to Edit alone would
        // not show. The replacement is made through data instead, and the cursor goes to its end
        // with nothing selected.
        if (form->EditReplacePending)
        {
            data->DeleteChars(0, data->BufTextLen);
            data->InsertChars(0, form->EditReplacement.c_str());
            data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
            form->EditReplacePending = false;
        }
        // A selection made backwards has its start after its end: 7 and 3 become start 3 and
        // length 4. Offsets are in UTF-8 bytes.
        int a = std::min(data->SelectionStart, data->SelectionEnd);
        int b = std::max(data->SelectionStart, data->SelectionEnd);
        form->ExprSelStart = a;
        form->ExprSelLength = b - a;
        return 0;
    };
    // EnterReturnsTrue makes the result true on Enter, not on every change.
    if (ImGui::InputText("##expr", Edit.data(), Edit.size(),
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackAlways |
                             ImGuiInputTextFlags_CallbackEdit,
                         callback, this))
        Command([this] { ExecButtonClick(); });
    // Asks about the item just drawn, so it must stay directly after the InputText. The callback
    // does not run for an inactive edit, so the selection is cleared here.
    if (!ImGui::IsItemActive())
    {
        EditReplacePending = false; // the buffer holds it already
        ExprSelStart = ExprSelLength = 0;
    }
    ImGui::SameLine();
    if (ImGui::ArrowButton("##history", ImGuiDir_Down))
        ImGui::OpenPopup("##historylist");
    if (ImGui::BeginPopup("##historylist"))
    {
        const std::vector<ttstr> &items = History.GetItems();
        for (size_t i = 0; i < items.size(); i++)
        {
            ImGui::PushID(static_cast<int>(i));
            std::string text = NYXToSDLText(items[i]);
            // ImGui derives an item's ID from its label, so an empty entry gets a space.
            if (ImGui::Selectable(text.empty() ? " " : text.c_str(),
                                  static_cast<vex_int>(i) == History.GetItemIndex()))
            {
                vex_int last = static_cast<vex_int>(items.size()) - 1;
                // History moves by a relative step, counted from the last item when none is
                // current. With five items and no current one, picking index 1 gives 1 - 4 = -3.
                vex_int from = History.GetItemIndex() < 0 ? last : History.GetItemIndex();
                vex_int delta = static_cast<vex_int>(i) - from;
                Command([this, delta] {
                    ttstr chosen;
                    // If the move fails the edit keeps its text, but it still gets the focus back.
                    if (History.Move(delta, chosen))
                        ReplaceEdit(NYXToSDLText(chosen));
                    FocusEdit = true;
                });
            }
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
}

void TNYXConsoleForm::DrawPopupMenu()
{
    // Cleared at once, so one right click opens the menu once.
    if (OpenMenu)
    {
        ImGui::OpenPopup("##consolemenu");
        OpenMenu = false;
    }
    // EndPopup may be called only when BeginPopup returned true.
    if (!ImGui::BeginPopup("##consolemenu"))
        return;
    if (ImGui::MenuItem(MenuCaption(u"コピー(&C)").c_str(), nullptr, false, GetCopyMenuItemEnabled()))
        Command([this] { CopyMenuItemClick(); });
    if (ImGui::MenuItem(MenuCaption(u"すべて選択(&A)").c_str()))
        Command([this] { SelectAllMenuItemClick(); });
    ImGui::Separator();
    NYXDrawControllerMenuItems(*this, u"ShowConsoleMenuItem");
    ImGui::Separator();
    // The tick is passed by value, so a click changes nothing until the handler runs.
    if (ImGui::MenuItem(MenuCaption(u"常に手前に表示(&F)").c_str(), nullptr, GetStayOnTop()))
        Command([this] { ShowOnTopMenuItemClick(); });
    ImGui::Separator();
    if (ImGui::MenuItem(MenuCaption(u"フォント(&N) ...").c_str()))
        Command([this] { SelectFontMenuItemClick(); });
    if (ImGui::MenuItem(MenuCaption(u"エラー時に自動的に表示する(&V)").c_str(), nullptr, AutoShowOnErrorChecked))
        Command([this] { AutoShowOnErrorMenuItemClick(); });
    ImGui::EndPopup();
}

// --- the log font dialog ---

namespace {

// Lets the user pick a face and a pixel height. The constructor fills the list and finds the
// current face, OnDraw changes Chosen and Height, and Result builds the new font from them.
class TLogFontDialog : public TNYXForm
{
public:
    explicit TLogFontDialog(const LOGFONTA &font) : TNYXForm(u"フォント", 360, 320), Font(font)
    {
        NYXListFontFaces(Faces, NYX_FONTLIST_NO_VERTICAL | NYX_FONTLIST_SAME_CHARSET, font.lfCharSet);
        // One byte longer than the field and zeroed, so the name is terminated even if it fills
        // lfFaceName.
        char face[sizeof(font.lfFaceName) + 1] = {};
        std::memcpy(face, font.lfFaceName, sizeof(font.lfFaceName));
        ttstr wide(face);
        std::string utf8 = NYXToSDLText(wide);
        for (size_t i = 0; i < Faces.size(); i++)
            if (Faces[i] == utf8)
                Chosen = static_cast<int>(i);
        // The sign is dropped for display and Result always writes a negative height, which
        // LOGFONT reads as character height, not cell height. Both -12 and 12 show as 12 and come
        // back as -12.
        Height = std::abs(font.lfHeight);
    }
    void OnDraw() override
    {
        ImGui::TextUnformatted("フォント名");
        NYXBeginFramedChild("##faces", 0, 200);
        for (size_t i = 0; i < Faces.size(); i++)
            if (ImGui::Selectable(Faces[i].c_str(), Chosen == static_cast<int>(i)))
                Chosen = static_cast<int>(i);
        ImGui::EndChild();
        ImGui::TextUnformatted("高さ (ピクセル)");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(100);
        ImGui::InputInt("##height", &Height);
        // Runs every frame, so a typed 0 or 999 becomes 1 or 256 before Result can use it.
        Height = std::clamp(Height, 1, 256);
        if (ImGui::Button("OK", ImVec2(90, 0)) || ImGui::IsKeyPressed(SDL_SCANCODE_RETURN))
            SetModalResult(mrOk);
        ImGui::SameLine();
        if (ImGui::Button("キャンセル", ImVec2(90, 0)) || ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE))
            SetModalResult(mrCancel);
    }
    LOGFONTA Result() const
    {
        // Starting from the original font keeps every field the dialog does not offer, such as
        // weight and character set.
        LOGFONTA lf = Font;
        lf.lfHeight = -Height;
        if (Chosen >= 0)
        {
            std::string narrow;
            ttstr wide;
            if (NYXFromSDLText(Faces[Chosen].c_str(), wide))
                narrow = wide.AsAnsiString();
            // The field is cleared first and the copy stops one byte short, so the name always
            // ends in a zero.
            std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
            std::memcpy(lf.lfFaceName, narrow.data(), std::min(narrow.size(), sizeof(lf.lfFaceName) - 1));
        }
        return lf;
    }

private:
    LOGFONTA Font;
    std::vector<std::string> Faces;
    // Index into Faces. It stays -1 if the current face is not listed and none is picked, and
    // Result then keeps the original name.
    int Chosen = -1;
    int Height = 12;
};

} // namespace

// Returns true and overwrites font only on OK; otherwise font is left as it was.
bool NYXChooseLogFont(LOGFONTA &font)
{
    TLogFontDialog dialog(font);
    if (dialog.ShowModal() != mrOk)
        return false;
    font = dialog.Result();
    return true;
}
