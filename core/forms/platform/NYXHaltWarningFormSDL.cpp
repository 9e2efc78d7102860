// The halt warning's frame: the message in four lines beside the icon, the force-quit and continue buttons.
#include "NYXHaltWarningForm.h"

#include "NYXApplication.h"

#include <imgui.h>

namespace {

const char *const MessageLines[] = {
    "このプログラムは、現在イベント配信が停止しているか、待機状態にあるため",
    "応答しません。",
    "プログラムを終了するには [強制終了] ボタンを、続行するには [続行] ボタン",
    "を選択してください。",
};

void DrawIcon(ImDrawList *dl, ImVec2 box)
{
    // the icon's 32 x 32 cell centred in the 49 x 49 box
    ImVec2 p(box.x + 49 / 2 - 16, box.y + 49 / 2 - 16);
    dl->AddTriangleFilled(ImVec2(p.x + 16, p.y + 2), ImVec2(p.x + 31, p.y + 29), ImVec2(p.x + 1, p.y + 29),
                          IM_COL32(250, 200, 30, 255));
    dl->AddRectFilled(ImVec2(p.x + 15, p.y + 10), ImVec2(p.x + 17, p.y + 21), IM_COL32(0, 0, 0, 255));
    dl->AddRectFilled(ImVec2(p.x + 15, p.y + 23), ImVec2(p.x + 17, p.y + 26), IM_COL32(0, 0, 0, 255));
}

} // namespace

void TNYXHaltWarnForm::OnDraw()
{
    const ImVec2 origin = ImGui::GetWindowPos();
    DrawIcon(ImGui::GetWindowDrawList(), ImVec2(origin.x + 16, origin.y + 16));
    for (int i = 0; i < 4; i++)
    {
        ImGui::SetCursorPos(ImVec2(72, 16 + 16.0f * i));
        ImGui::TextUnformatted(MessageLines[i]);
    }
    ImGui::SetCursorPos(ImVec2(141, 88));
    if (ImGui::Button("強制終了", ImVec2(91, 25)))
        Command([this] { ExitButtonClick(); });
    ImGui::SetCursorPos(ImVec2(245, 88));
    if (ImGui::Button("続行", ImVec2(89, 25)))
        Command([this] { ContinueButtonClick(); });
}
