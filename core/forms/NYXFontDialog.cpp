/*
 * Keeps the state of the font choice apart from its drawing: a click selects a face and enables
 * OK, and OK or Cancel sets the modal result.
 */
#include "NYXFontDialog.h"

namespace {

TNYXFontSelectForm *LiveDialog = nullptr;

} // namespace

TNYXFontSelectForm::TNYXFontSelectForm(vex_uint32 flags, const ttstr &caption, const ttstr &prompt,
                                       const ttstr &sample, const ttstr &currentface, vex_int height,
                                       std::vector<ttstr> faces)
    : Flags(flags), Caption(caption), Prompt(prompt), Sample(sample), Height(height < 0 ? -height : height),
      Faces(std::move(faces))
{
    vex_int current = -1;
    // Takes the first match; an unknown face leaves -1, so the dialog opens with OK disabled.
    for (size_t i = 0; i < Faces.size() && current < 0; i++)
        if (Faces[i] == currentface)
            current = static_cast<vex_int>(i);
    ListBoxClick(current);
    LiveDialog = this;
}

TNYXFontSelectForm::~TNYXFontSelectForm()
{
    if (LiveDialog == this)
        LiveDialog = nullptr;
}

TNYXFontSelectForm *TNYXFontSelectForm::GetLive()
{
    return LiveDialog;
}

void TNYXFontSelectForm::ListBoxClick(vex_int index)
{
    if (index < 0 || index >= static_cast<vex_int>(Faces.size())) {
        // ChosenFace keeps its former value here, so Selected tells whether a choice stands.
        Selected = -1;
        OKEnabled = false;
        return;
    }
    Selected = index;
    OKEnabled = true;
    ChosenFace = Faces[static_cast<size_t>(index)];
}

void TNYXFontSelectForm::ListBoxDblClick(vex_int index)
{
    // An index out of range disables OK, and the click that follows then does nothing.
    ListBoxClick(index);
    OKButtonClick();
}

void TNYXFontSelectForm::OKButtonClick()
{
    if (OKEnabled)
        ModalResult = 1;
}

void TNYXFontSelectForm::Cancel()
{
    ModalResult = 2;
}
