// The controller form's part in event delivery: the Event button (down: delivery enabled), continuous
// mode and the wake-up of the main loop.
#include "NYXMainForm.h"

#include "NYXApplication.h"
#include "NYXEventIntf.h"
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
        NYXSetCallingThreadPriority(NormalPriority);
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
}
