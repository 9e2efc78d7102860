// The controller form's part in event delivery: the Event button, continuous mode and the wake-up.
#include "NYXMainForm.h"

#include "NYXApplication.h"
#include "NYXThread.h"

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
}

void TNYXMainForm::EndContinuousEvent()
{
    ContinuousMode = false;
}

void TNYXMainForm::DeliverEventsIfEnabled()
{
    // the delivery pass comes with the event queue
}

void TNYXMainForm::InvokeIdleDelivery()
{
    DeliverEventsIfEnabled();
}

void TNYXMainForm::NotifyEventDelivered()
{
    CloseRequestStamp = 0;
}
