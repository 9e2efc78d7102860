// The configuration dialog's face: the options group (tree, value controls, description) over OK and
// Cancel, laid out as the settings form lays out its frame.
#include "NYXConfigDialog.h"

#include "NYXApplication.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Draws the dialog anew each frame from the state held in Frame. OnDraw lays out the framed group
// and calls DrawTree and DrawValueControls inside it, then places the buttons beneath. Nothing
// here writes to Frame itself: a click or an edit is wrapped in a lambda and given to Command,
// which leads to Frame's own handlers. Cancel is the exception and calls its handler directly.
constexpr float Margin = 6;
constexpr float ButtonWidth = 75, ButtonHeight = 25;
constexpr float RightColumn = 260;

// UTF-16 units of UTF-8 text.
int Utf16Units(const char *utf8)
{
    // Continuation bytes are skipped, so each character counts once, at its lead byte. A lead byte
    // of 0xF0 or more starts a four-byte sequence, which takes a surrogate pair: "aé😀" gives 1 + 1
    // + 2 = 4.
    int units = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8); *p; p++)
    {
        if ((*p & 0xC0) == 0x80)
            continue;
        units += *p >= 0xF0 ? 2 : 1;
    }
    return units;
}

struct tEditLimit
{
    int Units;
    // Zero or less means no limit.
    int Max;
};

// Typing stops at the limit; a longer stored value is still shown whole.
int LimitTyping(ImGuiInputTextCallbackData *data)
{
    auto *limit = static_cast<tEditLimit *>(data->UserData);
    // Units grows with each accepted character, so several typed in one frame are counted
    // together. With Max 3 and "ab" shown, the first new character passes (2 + 1 = 3) and the
    // second is refused (3 + 1 > 3).
    if (limit->Max > 0 && limit->Units + 1 > limit->Max)
        return 1; // ImGui's characters are single UTF-16 units here
    limit->Units++;
    return 0;
}

std::string ShownCaption(const std::string &caption)
{
    ttstr text;
    NYXFromSDLText(caption.c_str(), text);
    return NYXToSDLText(NYXStripAccelerator(text));
}

} // namespace

// Recurses one level per generation of children. The node's address serves as the ImGui ID, so
// nodes with the same text stay distinct.
void TConfSettingsForm::DrawTree(const std::vector<std::unique_ptr<tConfNode>> &nodes)
{
    for (const auto &node : nodes)
    {
        ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_SpanFullWidth | ImGuiTreeNodeFlags_OpenOnArrow;
        if (node.get() == Frame.GetSelected())
            flags |= ImGuiTreeNodeFlags_Selected;
        // NoTreePushOnOpen means a leaf pushes nothing, which is why TreePop below runs only for
        // open nodes with children. The two conditions must stay matched.
        if (node->Children.empty())
            flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
        ImGui::SetNextItemOpen(true, ImGuiCond_Once); // the whole tree expanded
        bool open = ImGui::TreeNodeEx(node.get(), flags, "%s", node->Text.c_str());
        // A click that folds or unfolds a node does not select it.
        if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen())
        {
            tConfNode *target = node.get();
            Command([this, target] { Frame.OptionsTreeViewChange(target); });
        }
        if (open && !node->Children.empty())
        {
            DrawTree(node->Children);
            ImGui::TreePop();
        }
    }
}

void TConfSettingsForm::DrawValueControls()
{
    ImGui::TextUnformatted("オプションの値(V) :");
    ImGui::SetNextItemWidth(-1);
    if (Frame.EditVisible)
    {
        char buf[4096];
        std::strncpy(buf, Frame.EditText.c_str(), sizeof(buf) - 1);
        // strncpy writes no terminator when the text fills the space it is given.
        buf[sizeof(buf) - 1] = 0;
        tEditLimit limit{Utf16Units(buf), Frame.EditMaxLength};
        if (ImGui::InputText("##value", buf, sizeof(buf), ImGuiInputTextFlags_CallbackCharFilter, LimitTyping, &limit))
        {
            // The lambda takes its own copy of the text, as buf ends with this block.
            std::string text = buf;
            Command([this, text] { Frame.OptionValueEditChange(text); });
        }
    }
    else
    {
        ImGui::BeginDisabled(!Frame.ComboEnabled);
        // A negative index means no choice and shows a blank box; any other must lie within
        // ComboItems.
        const char *current = Frame.ComboIndex >= 0 ? Frame.ComboItems[static_cast<size_t>(Frame.ComboIndex)].c_str() : "";
        if (ImGui::BeginCombo("##choice", current))
        {
            for (size_t i = 0; i < Frame.ComboItems.size(); i++)
            {
                // The index as ID keeps items with equal text apart.
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(Frame.ComboItems[i].c_str(), static_cast<int>(i) == Frame.ComboIndex))
                    Command([this, i] { Frame.OptionValueComboBoxChange(static_cast<int>(i)); });
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::EndDisabled();
    }
    ImGui::BeginDisabled(!Frame.RestoreEnabled);
    if (ImGui::Button("デフォルトに戻す(D)", ImVec2(-1, ButtonHeight)))
        Command([this] { Frame.RestoreDefaultButtonClick(); });
    ImGui::EndDisabled();
    ImGui::TextUnformatted("オプションの説明 :");
    // Carriage returns are dropped and line feeds kept, so "a\r\nb" is drawn as two plain lines.
    std::string memo;
    for (char c : Frame.MemoText)
        if (c != '\r')
            memo += c;
    ImGui::BeginChild("##memo", ImVec2(-1, -1), false);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(memo.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
}

void TConfSettingsForm::OnDraw()
{
    ImVec2 client = ImGui::GetIO().DisplaySize;
    ImGui::SetCursorPos(ImVec2(Margin, Margin));
    // The 18 is three margins: above the frame, between frame and buttons, and below the buttons.
    // A client height of 480 gives 437, so the frame ends at 443 and the buttons start at 449.
    float frameHeight = std::max(client.y - ButtonHeight - 18, 40.0f);
    NYXBeginFramedChild("##options", client.x - 2 * Margin, frameHeight);
    ImGui::TextUnformatted(ShownCaption(Frame.OptionsGroupCaption).c_str());
    ImGui::BeginDisabled(!Frame.OptionsGroupEnabled);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("オプションの名前(N) :");
    // The right column keeps its fixed width and the tree takes the rest, but at least 80: 600
    // available gives 600 - 260 - 6 = 334.
    float treeWidth = std::max(ImGui::GetContentRegionAvail().x - RightColumn - Margin, 80.0f);
    NYXBeginFramedChild("##tree", treeWidth, -1);
    DrawTree(Frame.GetRoots());
    ImGui::EndChild();
    ImGui::EndGroup();
    ImGui::SameLine(0, Margin);
    ImGui::BeginGroup();
    ImGui::BeginChild("##right", ImVec2(RightColumn, -1), false);
    DrawValueControls();
    ImGui::EndChild();
    ImGui::EndGroup();
    ImGui::EndDisabled();
    ImGui::EndChild();

    ImGui::SetCursorPos(ImVec2(client.x - 2 * ButtonWidth - 2 * Margin, client.y - ButtonHeight - Margin));
    ImGui::BeginDisabled(!OKEnabled);
    // BeginDisabled stops the button but not a key query, so OKEnabled is tested again for Enter.
    bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
    if (ImGui::Button("OK", ImVec2(ButtonWidth, ButtonHeight)) || (enter && OKEnabled))
        Command([this] { OKButtonClick(); });
    ImGui::EndDisabled();
    ImGui::SameLine(0, Margin);
    // Drawn after EndDisabled, so it works even when OK is greyed.
    if (ImGui::Button("キャンセル", ImVec2(ButtonWidth, ButtonHeight)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        CancelButtonClick();
}
