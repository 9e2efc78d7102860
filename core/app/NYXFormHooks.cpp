// The calls the folders below core/forms make into it (base/NYXBaseFormHooks.h and
// visual/NYXVisualFormHooks.h).
#include "NYXFormHooks.h"

#include "NYXBaseFormHooks.h"
#include "NYXConfigDialog.h"
#include "NYXFontDialog.h"
#include "NYXInputDialog.h"
#include "NYXMainForm.h"
#include "NYXMenuOverlay.h"
#include "NYXOptionsDescription.h"
#include "NYXPadForm.h"
#include "NYXVersionForm.h"
#include "NYXWindowForm.h"
#include "NYXMenuItem.h"
#include "NYXWindow.h"

namespace {

void CreateController()
{
    // The pointer is not kept here; DestroyController later reaches the form through the global
    // NYXMainForm.
    new TNYXMainForm();
}

void DestroyController()
{
    // Deleting a null pointer does nothing, so a call with no main form made is harmless.
    delete NYXMainForm;
}

iNYXWindowForm *MakeWindowForm(tVEXNI_BaseWindow *window)
{
    return new TNYXWindowForm(window);
}

void DetachAndFreeWindowForm(iNYXWindowForm *form)
{
    // The cast down is not checked at run time: form must be a TNYXWindowForm, as MakeWindowForm
    // returns.
    TNYXWindowForm::DetachAndFree(static_cast<TNYXWindowForm *>(form));
}

void OpenScriptErrorPad(const ttstr &text, vex_int line, const ttstr &status)
{
    NYXOpenScriptErrorPad(text, line, status);
}

void RaiseReportForms()
{
    // The error pads are raised even when there is no main form, and after it when there is one.
    if (NYXMainForm)
        NYXMainForm->BringToFront(); // only when it is visible
    NYXRaiseScriptErrorPads();
}

} // namespace

void NYXInstallFormHooks()
{
    // A reference, so the assignments fill the global table itself. The composition calls this
    // while static objects are still being initialized, before main, so it only stores addresses
    // and makes no form.
    tNYXBaseFormHooks &h = NYXBaseFormHooks;
    h.CreateController = CreateController;
    h.DestroyController = DestroyController;
    h.GetOptionsDescription = NYXGetOptionsDescription;
    h.ShowUserConfigDialog = NYXShowUserConfigDialog;
    h.ShowVersionForm = NYXShowVersionForm;
    h.OpenScriptErrorPad = OpenScriptErrorPad;
    h.RaiseReportForms = RaiseReportForms;
    h.FreeScriptErrorPads = NYXFreeScriptErrorPads;
    h.InputString = NYXShowInputDialog;

    // The second table serves visual. MakeWindowForm and DetachAndFreeWindowForm go in as a pair,
    // because the second relies on the concrete type the first creates.
    tNYXVisualFormHooks &v = NYXVisualFormHooks;
    v.MakeWindowForm = MakeWindowForm;
    v.DetachAndFreeWindowForm = DetachAndFreeWindowForm;
    v.SelectFontByDialog = NYXSelectFontByDialog;
    v.InstallMenuOverlay = NYXInstallMenuOverlay;
    v.GetWindowMenuRootItem = NYXGetWindowMenuRootItem;
    v.GetWindowMenuBarVisible = NYXGetWindowMenuBarVisible;
    v.SetWindowMenuBarVisible = NYXSetWindowMenuBarVisible;
    v.TrackPopupMenu = NYXTrackPopupMenu;
}
