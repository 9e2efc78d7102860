/*
 * Passes the application's focus and minimize changes on to the engine. Each handler sets its flag
 * first, so the code it calls already reads the new state through GetAppActive or GetAppRestored.
 * The two focus handlers also post their event last, after windows and sound volumes are updated.
 */
#include "NYXMainForm.h"

#include "NYXApplicationActivation.h"
#include "NYXEventHooks.h"
#include "NYXFontDialog.h"
#include "NYXWindowForm.h"
#include "platform/NYXDirectSoundDevice.h"
#include "platform/NYXFullScreen.h"

void TNYXMainForm::ApplicationActivate()
{
    AppActive = true;
    NYXReenterFullScreenAtAppActivate();
    if (TNYXWindowForm *f = NYXGetFullScreenForm())
        f->SetMinimizedByEngine(false);
    NYXCheckFormsMinimized();
    NYXRestoreModalWindowsAtAppActivate();
    NYXRestoreFontSelectFormAtAppActivate();
    NYXRefreshAllWaveBufferVolumes(); // the focus volume follows the focus
    NYXPostApplicationActivateEvent();
}

void TNYXMainForm::ApplicationDeactivate()
{
    AppActive = false;
    NYXHideModalWindowsAtAppDeactivate();
    NYXHideFontSelectFormAtAppDeactivate();
    // The form is marked minimized only if this call answers true; ApplicationActivate clears the
    // mark without such a test.
    if (NYXLeaveFullScreenAtAppDeactivate())
        if (TNYXWindowForm *f = NYXGetFullScreenForm())
            f->SetMinimizedByEngine(true);
    NYXCheckFormsMinimized();
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_DEACTIVATE);
    NYXSetApplicationStayOnTop(AppStayOnTop);
    NYXRefreshAllWaveBufferVolumes();
    NYXPostApplicationDeactivateEvent();
}

void TNYXMainForm::ApplicationMinimize()
{
    AppRestored = false;
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_MINIMIZE);
    NYXRefreshAllWaveBufferVolumes();
}

void TNYXMainForm::ApplicationRestore()
{
    AppRestored = true;
    NYXRefreshAllWaveBufferVolumes();
}
