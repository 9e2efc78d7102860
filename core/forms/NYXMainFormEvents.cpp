// The controller form's part in event delivery: the Event button (down: delivery enabled), continuous
// mode and the wake-up of the main loop.
#include "NYXMainForm.h"

#include "NYXApplication.h"
#include "NYXEventIntf.h"
#include "NYXHaltWarningForm.h"
#include "NYXLog.h"
#include "NYXThread.h"

namespace {
// thread priorities of the 0..6 scale
constexpr vex_int LowestPriority = 1;
constexpr vex_int NormalPriority = 3;
} // namespace

void TNYXMainForm::InvokeEvents()
{
    PostWakeUpMessage();
}

void TNYXMainForm::PostWakeUpMessage()
{
    NYXPostWakeUpMessage();
}

void TNYXMainForm::BeginContinuousEvent()
{
    if (ContinuousMode)
        return;
    ContinuousMode = true;
    InvokeEvents();
    if (NYXIsLowPriorityMode())
        NYXSetCallingThreadPriority(LowestPriority);
}

void TNYXMainForm::EndContinuousEvent()
{
    if (!ContinuousMode)
        return;
    ContinuousMode = false;
    if (NYXIsLowPriorityMode())
    {
        // raising a priority again needs a privilege the process may lack
        NYXSetCallingThreadPriority(NormalPriority);
        static bool told = false;
        if (!told && NYXGetCallingThreadPriority() != NormalPriority)
        {
            told = true;
            NYXAddLog(ttstr(u"(info) The system refused to restore the main thread's normal priority."));
        }
    }
}

void TNYXMainForm::DeliverEventsIfEnabled()
{
    if (EventButtonDown)
        NYXDeliverAllEvents();
}

void TNYXMainForm::InvokeIdleDelivery()
{
    if (ContinuousMode)
        NYXContinuousEventDue = true;
    DeliverEventsIfEnabled();
}

void TNYXMainForm::NotifyEventDelivered()
{
    CloseRequestStamp = 0;
    NYXRemoveHaltWarning();
}
