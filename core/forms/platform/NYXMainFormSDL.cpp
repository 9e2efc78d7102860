// The controller's face: a tool bar of toggle buttons and the context menu, drawn with Dear ImGui.
#include "NYXMainForm.h"

#include "NYXApplication.h"
#include "NYXShortCut.h"

#include <imgui.h>

#include <string>

namespace {

// One tool-bar button: a down button is drawn pressed.
bool ToolButton(const char *label, const char *hint, bool down)
{
    // The push and the pop test the same unchanged parameter, so ImGui's style stack stays
    // balanced for either state.
    if (down)
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    bool clicked = ImGui::Button(label, ImVec2(26, 22));
    if (down)
        ImGui::PopStyleColor();
    // The hover test refers to the last submitted item, so it has to stay directly behind the
    // button.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", hint);
    return clicked;
}

// Keeps the next button on the same row, 8 pixels away instead of the tool bar's usual 2.
void Separator()
{
    ImGui::SameLine(0, 8);
}

} // namespace

void TNYXMainForm::DrawToolBar()
{
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    if (ToolButton("E", "スクリプトエディタ を表示", ScriptEditorButtonDown))
        Command([this] { ShowScriptEditorButtonClick(); });
    ImGui::SameLine();
    if (ToolButton("W", "監視式を表示", WatchButtonDown))
        Command([this] { ShowWatchButtonClick(); });
    ImGui::SameLine();
    if (ToolButton("C", "コンソールを表示", ConsoleButtonDown))
        Command([this] { ShowConsoleButtonClick(); });
    Separator();
    if (ToolButton("Ev", "イベント発生", EventButtonDown))
    {
        // The new state is captured by value, so the handler is given the state of this click
        // whatever the field holds by then.
        bool down = !EventButtonDown; // a check button changes before its handler runs
        EventButtonDown = down;
        Command([this, down] { EventButtonClick(down); });
    }
    Separator();
    if (ToolButton("X", "終了", false))
        Command([this] { ExitButtonClick(); });
    ImGui::PopStyleVar();
}

void TNYXMainForm::DrawPopupMenu()
{
    // Button 1 is the right one. The flag lets the menu open even while another item of the window
    // is held active.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && ImGui::IsMouseReleased(1))
        ImGui::OpenPopup("##menu");
    // EndPopup may be called only when BeginPopup returned true, hence the early return.
    if (!ImGui::BeginPopup("##menu"))
        return;
    for (vex_int i = 0; i < GetMenuItemCount(); i++)
    {
        const tMenuItem &item = GetMenuItem(i);
        if (!item.Visible)
            continue;
        // An item without a name stands for a separator line; it must be caught before Name is
        // turned into a string below.
        if (!item.Name)
        {
            ImGui::Separator();
            continue;
        }
        std::string caption = NYXToSDLText(NYXStripAccelerator(ttstr(item.Caption)));
        // An item without a short cut gives an empty text, passed on as null so that no short cut
        // is drawn.
        std::string shortcut = NYXToSDLText(NYXShortCutToText(GetShortCut(item.ShortCut)));
        bool checked = GetMenuItemChecked(ttstr(item.Name));
        if (ImGui::MenuItem(caption.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), checked))
        {
            // The member pointer is copied out, so the command depends on `this` alone and not on
            // the reference to the item.
            void (TNYXMainForm::*click)() = item.Click;
            Command([this, click] { (this->*click)(); });
        }
    }
    ImGui::EndPopup();
}

void TNYXMainForm::OnDraw()
{
    DrawToolBar();
    DrawPopupMenu();
}
