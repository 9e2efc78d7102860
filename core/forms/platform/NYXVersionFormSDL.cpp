// The about box's frame: the read-only text area with its context menu, the copy and close buttons.
#include "NYXVersionForm.h"

#include "NYXApplication.h"

#include <imgui.h>
#include <imgui_internal.h> // the text area's selection

#include <algorithm>

void TNYXVersionForm::OnDraw()
{
    ImGui::SetCursorPos(ImVec2(9, 8));
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // A display of 400 by 300 gives 383 by 249; the floor of 40 keeps the size positive in a tiny
    // window.
    const ImVec2 memoSize(std::max(40.0f, display.x - 17), std::max(40.0f, display.y - 51));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.94f, 0.94f, 0.94f, 1.0f));
    ImGui::InputTextMultiline("##memo", MemoUtf8.data(), MemoUtf8.size() + 1, memoSize,
                              ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor();
    const ImGuiID memoId = ImGui::GetItemID();
    // There is a state only once the text area has been activated; until then the stored selection
    // is left as it was.
    if (ImGuiInputTextState *state = ImGui::GetInputTextState(memoId))
    {
        // the edit counts UTF-16 units, as the text does
        int a = std::min(state->Stb.select_start, state->Stb.select_end);
        // A selection dragged backwards has its start after its end: from 7 to 3 gives start 3 and
        // length 4.
        int b = std::max(state->Stb.select_start, state->Stb.select_end);
        SetMemoSelection(a, b - a);
    }
    if (ImGui::BeginPopupContextItem("##memomenu"))
    {
        if (ImGui::MenuItem("コピー", nullptr, false, GetCopyMenuItemEnabled()))
            Command([this] { CopyMenuItemClick(); });
        ImGui::EndPopup();
    }
    const float buttonsTop = display.y - 29;
    ImGui::SetCursorPos(ImVec2(21, buttonsTop));
    if (ImGui::Button("環境情報をクリップボードにコピー", ImVec2(253, 25)))
        Command([this] { CopyEnvInfoButtonClick(); });
    ImGui::SetCursorPos(ImVec2(display.x - 102, buttonsTop));
    // Escape closes at any time, but Enter only while no item is active, so pressing it inside the
    // text area does not close the form.
    if (ImGui::Button("閉じる", ImVec2(75, 25)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
        (!ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))))
        SetModalResult(mrOk);
}
