// The application's activation events: when it gains or loses the focus an input event is queued that,
// when delivered while the state still holds, calls System.onActivate or System.onDeactivate.
#pragma once

void NYXPostApplicationActivateEvent();
void NYXPostApplicationDeactivateEvent();
// The loop saw one of our windows gain (true) or lose the focus: the controller's steps run.
void NYXOnApplicationFocusChange(bool active);
