/*
 * Keeps at most one warning form alive through a global pointer that the constructor sets. The
 * check makes or shows the form, and both ways out, closing and removal, clear the pointer before
 * releasing it.
 */
#include "NYXHaltWarningForm.h"

#include "NYXApplication.h"
#include "NYXMainForm.h"

#include <unistd.h>

TNYXHaltWarnForm *NYXHaltWarnForm = nullptr;

namespace {
constexpr vex_int ClientWidth = 476, ClientHeight = 125;
// short-cut codes: Enter and Esc press Continue, Alt and the buttons' access keys press them
constexpr vex_uint16 ReturnKey = 0x0D, EscapeKey = 0x1B, AltC = 0x8000 | 'C', AltE = 0x8000 | 'E';
} // namespace

TNYXHaltWarnForm::TNYXHaltWarnForm() : TNYXForm(NYXGetApplicationTitle(), ClientWidth, ClientHeight)
{
    NYXHaltWarnForm = this;
    for (vex_uint16 code : {ReturnKey, EscapeKey, AltC})
        AddShortCut(code, [this] { ContinueButtonClick(); });
    AddShortCut(AltE, [this] { ExitButtonClick(); });
}

TNYXHaltWarnForm::~TNYXHaltWarnForm()
{
    // The comparison leaves the pointer alone when it already names a newer form.
    if (NYXHaltWarnForm == this)
        NYXHaltWarnForm = nullptr;
}

void TNYXHaltWarnForm::ContinueButtonClick()
{
    Close();
}

void TNYXHaltWarnForm::ExitButtonClick()
{
    // at once: nothing more of this process may run
    ::_exit(0);
}

void TNYXHaltWarnForm::OnClose()
{
    if (NYXHaltWarnForm == this)
        NYXHaltWarnForm = nullptr;
    if (NYXMainForm)
        NYXMainForm->ClearCloseRequest();
    Release();
}

void NYXCheckHaltWarning(vex_uint32 closeRequestStamp, vex_uint32 now)
{
    // Unsigned subtraction survives the counter's wrap: stamp 0xFFFFFF00 and now 0x00000D00 give
    // 0xE00, 3584 ms, which is over the delay.
    if (!closeRequestStamp || now - closeRequestStamp <= NYXHaltWarningDelay)
        return;
    if (!NYXHaltWarnForm)
        new TNYXHaltWarnForm();
    NYXHaltWarnForm->Show();
}

void NYXRemoveHaltWarning()
{
    if (!NYXHaltWarnForm)
        return;
    TNYXHaltWarnForm *form = NYXHaltWarnForm;
    // Cleared first, so nothing reached through the global finds a form being released.
    NYXHaltWarnForm = nullptr;
    form->Release();
}
