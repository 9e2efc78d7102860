// The halt warning: shown by the controller's timer when a request to close a script window has gone
// unanswered for more than 3100 ms (event delivery is switched off, or the program waits). It tells the
// user the program does not respond and offers to continue or to end the process at once; it goes by
// itself as soon as a delivery pass begins.
#pragma once

#include "NYXForm.h"

class TNYXHaltWarnForm : public TNYXForm
{
public:
    // Captioned with the application's title.
    TNYXHaltWarnForm();
    ~TNYXHaltWarnForm() override;

    // Closes the form (Enter and Esc press it too).
    void ContinueButtonClick();
    // Ends the process at once with exit code 0: no script, at-exit handler or profile write runs.
    [[noreturn]] void ExitButtonClick();

    void OnDraw() override;
    // Closing frees the form and clears the controller's close request.
    void OnClose() override;
};

// The warning while it exists.
extern TNYXHaltWarnForm *NYXHaltWarnForm;

// Milliseconds an unanswered close request waits before the warning shows.
constexpr vex_uint32 NYXHaltWarningDelay = 3100;

// The controller's timer step: with a close request stamped (not 0) more than 3100 ms before `now`, the
// warning is made and shown, or only shown again when it exists.
void NYXCheckHaltWarning(vex_uint32 closeRequestStamp, vex_uint32 now);
// A delivery pass begins: the warning goes (destroyed, NYXHaltWarnForm cleared).
void NYXRemoveHaltWarning();
