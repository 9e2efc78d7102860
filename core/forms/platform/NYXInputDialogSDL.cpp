/*
 * Shows a modal box that asks for one line of text and hands back what was typed. Both entry
 * functions build the same dialog from caption, prompt and starting text, run it, and read the
 * answer only when the modal result is mrOk. Any other result returns false and leaves the
 * caller's text as it was. The text lives as UTF-8 in a fixed buffer that ImGui edits in place,
 * and is converted on the way in and out.
 */
#include "NYXInputDialog.h"

#include "NYXApplication.h"
#include "NYXForm.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int DialogWidth = 420;
constexpr int DialogHeight = 150;
constexpr size_t EditCapacity = 4096; // bytes of UTF-8 the edit holds

class tInputDialog : public TNYXForm
{
public:
    tInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial)
        : TNYXForm(caption, DialogWidth, DialogHeight), Prompt(NYXToSDLText(prompt)), Edit(EditCapacity, '\0')
    {
        std::string start = NYXToSDLText(initial);
        // At most 4095 bytes are copied into the zero-filled buffer, so a terminating zero always
        // remains; a 5000-byte start text loses its last 905 bytes.
        start.resize(std::min(start.size(), EditCapacity - 1));
        std::copy(start.begin(), start.end(), Edit.begin());
    }

    void OnDraw() override
    {
        ImGui::TextWrapped("%s", Prompt.c_str());
        // Focus is requested on the first draw only; asking each frame would pull it back from the
        // buttons.
        if (!Focused)
        {
            ImGui::SetKeyboardFocusHere();
            Focused = true;
        }
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputText("##text", Edit.data(), Edit.size(), ImGuiInputTextFlags_EnterReturnsTrue))
            SetModalResult(mrOk);
        if (ImGui::Button("OK", ImVec2(90, 0)))
            SetModalResult(mrOk);
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(90, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
            SetModalResult(mrCancel);
    }

    bool Answer(ttstr &text) const
    {
        // Text that cannot be converted is answered as an empty string, and the dialog still
        // counts as accepted.
        if (!NYXFromSDLText(Edit.data(), text))
            text = ttstr();
        return true;
    }

private:
    std::string Prompt;
    std::vector<char> Edit;
    bool Focused = false;
};

} // namespace

bool NYXShowInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text)
{
    if (!NYXApplicationInitialized())
        return false;
    tInputDialog dialog(caption, prompt, initial);
    if (dialog.ShowModal() != mrOk)
        return false;
    return dialog.Answer(text);
}

bool NYXRunInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text,
                       const std::function<void(vex_uint32, int)> &frameDone)
{
    tInputDialog dialog(caption, prompt, initial);
    // Capturing by reference works because the dialog is destroyed before this function returns,
    // while frameDone is still alive.
    if (frameDone)
        dialog.FrameDone = [&frameDone](TNYXForm &form, int frame) { frameDone(form.GetWindowID(), frame); };
    if (dialog.RunModal() != mrOk)
        return false;
    return dialog.Answer(text);
}
