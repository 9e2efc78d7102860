// The application's activation events: when it gains or loses the focus an input event is queued that,
// when delivered while the state still holds, calls System.onActivate or System.onDeactivate.
#pragma once

void NYXPostApplicationActivateEvent();
void NYXPostApplicationDeactivateEvent();
// The loop saw the focus change: whether one of our windows has it now; the controller's steps run
// when that changes the application's state.
void NYXOnApplicationFocusChange(bool active);
