#include "NYXMainForm.h"

#include "NYXApplicationActivation.h"
#include "NYXEventHooks.h"

void TNYXMainForm::ApplicationActivate()
{
    AppActive = true;
    NYXPostApplicationActivateEvent();
}

void TNYXMainForm::ApplicationDeactivate()
{
    AppActive = false;
    NYXPostApplicationDeactivateEvent();
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_DEACTIVATE);
}
