// The watch window's frame: the expression list with its in-place editor, the tool bar and the context
// menu; and the mouse test that pauses automatic updates.
#include "NYXWatchForm.h"

#include "NYXApplication.h"
#include "NYXPadFormShared.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace {

// The list's screen rectangle is kept from the frame that drew it.
bool Inside(int x, int y, int left, int top, int width, int height)
{
    // The right and bottom edges are outside: with left 10 and width 5, x may be 10 to 14.
    return x >= left && y >= top && x < left + width && y < top + height;
}

} // namespace

// Works from the rectangle that OnDraw stored last, so it can be asked between frames; a window
// moved since then is noticed only after the next drawing.
bool TNYXWatchForm::IsMouseHeldOverList() const
{
    if (ListWidth <= 0 || ListHeight <= 0)
        return false;
    int x = 0, y = 0;
    // The global state is in desktop coordinates and does not depend on which window has the
    // mouse, which is why OnDraw stores the list's position in desktop coordinates too.
    Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
    Uint32 held = SDL_BUTTON(SDL_BUTTON_LEFT) | SDL_BUTTON(SDL_BUTTON_MIDDLE) | SDL_BUTTON(SDL_BUTTON_RIGHT);
    return (buttons & held) != 0 && Inside(x, y, ListLeft, ListTop, ListWidth, ListHeight);
}

void TNYXWatchForm::OnDraw()
{
    float toolHeight = ImGui::GetFrameHeightWithSpacing();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    // Leaves one row for the tool bar below the list, but never less than 20 for the list: with
    // 300 available and a row of 23 the list gets 277.
    ImVec2 listSize(avail.x, avail.y - toolHeight > 20 ? avail.y - toolHeight : 20);

    // the list's rectangle on the screen, for the mouse test of the update timer
    ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui's positions are relative to the window, so the window's own position is added: a
    // window at (100, 50) with the cursor at (8, 8) puts the list at (108, 58).
    int windowX = 0, windowY = 0;
    if (SDL_Window *window = SDL_GetWindowFromID(GetWindowID()))
        SDL_GetWindowPosition(window, &windowX, &windowY);
    ListLeft = windowX + static_cast<int>(at.x);
    ListTop = windowY + static_cast<int>(at.y);
    ListWidth = static_cast<int>(listSize.x);
    ListHeight = static_cast<int>(listSize.y);

    bool listDoubleClicked = false;
    // Stays -1 unless the mouse is over a row that is not being edited.
    vex_int hovered = -1;
    ImGuiTableFlags tableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg |
                                 ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollX;
    if (ImGui::BeginTable("##watch", 2, tableFlags, listSize))
    {
        ImGui::TableSetupScrollFreeze(0, 1);
        // The starting widths come from ColumnWidths, which the loop after the rows refreshes from
        // the live table.
        ImGui::TableSetupColumn("式", ImGuiTableColumnFlags_WidthFixed, ColumnWidths[0]);
        ImGui::TableSetupColumn("結果", ImGuiTableColumnFlags_WidthFixed, ColumnWidths[1]);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < Items.size(); i++)
        {
            tItem &item = Items[i];
            // The index serves as the ID, so two rows with the same expression do not clash.
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // EditingItem holds the index of the row being edited, -1 for none, or -2 for the rest
            // of the frame in which an edit was accepted.
            if (EditingItem == static_cast<vex_int>(i))
            {
                ImGui::SetNextItemWidth(-1);
                // Focus is requested only while nothing is active; asking again in each frame
                // would disturb the typing once the field has the keyboard.
                if (ImGui::IsWindowAppearing() || !ImGui::IsAnyItemActive())
                    ImGui::SetKeyboardFocusHere();
                bool accepted = ImGui::InputText("##edit", EditBuffer.data(), EditBuffer.size(),
                                                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
                // Enter accepts the text, and so does leaving the field after a change, for
                // instance by clicking elsewhere.
                if (accepted || ImGui::IsItemDeactivatedAfterEdit())
                {
                    ttstr text;
                    // Text that cannot be converted is handed on as an empty expression.
                    if (!NYXFromSDLText(EditBuffer.data(), text))
                        text = ttstr();
                    // The index and text are captured by value because the command can run after
                    // this iteration, when both locals are gone.
                    Command([this, i, text] { ListViewEdited(i, text); });
                    EditingItem = -2; // accepted: no second acceptance before the command runs
                }
                else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
                    EditingItem = -1;
            }
            else
            {
                std::string caption = NYXToSDLText(item.Expression);
                // An empty label would share its ID with the enclosing scope, so a blank stands in
                // for it.
                if (ImGui::Selectable(caption.empty() ? " " : caption.c_str(), item.Selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick))
                {
                    bool keep = ImGui::GetIO().KeyCtrl;
                    if (!keep)
                        for (tItem &other : Items)
                            other.Selected = false;
                    // A plain click has just cleared every row and selects this one; with Ctrl
                    // held only this row changes, from selected to unselected or back.
                    item.Selected = !keep || !item.Selected;
                    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                        listDoubleClicked = true;
                }
                if (ImGui::IsItemHovered())
                    hovered = static_cast<vex_int>(i);
            }
            ImGui::TableSetColumnIndex(1);
            if (item.Evaluated)
                ImGui::TextUnformatted(NYXToSDLText(item.Result).c_str());
            ImGui::PopID();
        }
        // the widths the user dragged the columns to, kept in the profile
        if (ImGuiTable *table = ImGui::GetCurrentTable())
            for (int column = 0; column < 2 && column < table->ColumnsCount; column++)
                ColumnWidths[column] = table->Columns[column].WidthRequest;
        // A double click on the free area below the rows counts too and reaches ListViewDblClick
        // with -1.
        if (ImGui::IsWindowHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && hovered < 0)
            listDoubleClicked = true;
        ImGui::EndTable();
    }
    MouseItem = hovered;
    // the list's keys while no caption is edited: Ins adds, Del deletes, Enter edits
    if (EditingItem == -1 && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive())
    {
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Insert)))
            Command([this] { NewExprButtonClick(); });
        else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete)))
            Command([this] { DeleteButtonClick(); });
        else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))
            Command([this] { EditExpressionMenuItemClick(); });
    }
    if (EditingItem == -2)
        EditingItem = -1;
    if (listDoubleClicked)
        Command([this, hovered] { ListViewDblClick(hovered); });
    // Opened out here, after the table and its row IDs have been closed, because ImGui finds a
    // popup only at the ID level it was opened at, and BeginPopup below runs at this one.
    if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
        ImGui::OpenPopup("##watchmenu");

    // --- tool bar ---
    if (ImGui::Button("更新"))
        Command([this] { UpdateAll(); });
    ImGui::SameLine();
    // One copy decides both the push and the pop, so the style stack stays balanced even if
    // AutoUpdate changes in between.
    bool down = AutoUpdate;
    if (down)
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    if (ImGui::Button("自動更新"))
        Command([this] { SetAutoUpdate(!AutoUpdate); });
    if (down)
        ImGui::PopStyleColor();
    ImGui::SameLine(0, 16);
    if (ImGui::Button("新規の式"))
        Command([this] { NewExprButtonClick(); });
    ImGui::SameLine();
    if (ImGui::Button("削除"))
        Command([this] { DeleteButtonClick(); });

    // --- context menu ---
    if (ImGui::BeginPopup("##watchmenu"))
    {
        if (ImGui::MenuItem("新規の式(N) ...", "Ins"))
            Command([this] { NewExprButtonClick(); });
        if (ImGui::MenuItem("削除(X)", "Del"))
            Command([this] { DeleteButtonClick(); });
        if (ImGui::MenuItem("式の編集(E)"))
            Command([this] { EditExpressionMenuItemClick(); });
        ImGui::Separator();
        if (ImGui::MenuItem("更新(U)", "F5"))
            Command([this] { UpdateAll(); });
        if (ImGui::MenuItem("自動更新(A)", "Ctrl+F5", AutoUpdate))
            Command([this] { AutoUpdateMenuItemClick(); });
        if (ImGui::BeginMenu("自動更新の間隔(I)"))
        {
            for (const tIntervalItem &interval : IntervalItems())
            {
                if (!interval.Visible)
                    continue;
                std::string caption = NYXToSDLText(NYXStripAccelerator(ttstr(interval.Caption)));
                // Copied out of the loop variable so that the command keeps its own value.
                vex_int ms = interval.Milliseconds;
                if (ImGui::MenuItem(caption.c_str(), nullptr, CheckedInterval == ms))
                    Command([this, ms] { SetUpdateInterval(ms); });
            }
            ImGui::EndMenu();
        }
        ImGui::Separator();
        // The separator is drawn only when the call reports that it added items, which avoids two
        // in a row.
        if (NYXDrawControllerMenuItems(*this, u"ShowWatchMenuItem"))
            ImGui::Separator();
        if (ImGui::MenuItem("常に手前に表示(F)", nullptr, GetStayOnTop()))
            Command([this] { SetStayOnTop(!GetStayOnTop()); });
        ImGui::EndPopup();
    }
}
