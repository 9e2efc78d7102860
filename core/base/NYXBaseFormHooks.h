// What core/base needs of core/forms, which stands above it, as a table of calls: the controller, the
// start-up switches' forms, the script error pads and the input box. The composition fills it from the forms
// when the program starts (NYXInstallFormHooks, app/NYXFormHooks.h). Until then, and in programs without
// them, every call does nothing and answers "nothing": no form, no text, a cancelled input.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <string>

struct tNYXBaseFormHooks
{
    // The controller's life: made after the system's initialisation, gone at the end of the run.
    void (*CreateController)();
    void (*DestroyController)();
    // The start-up switches' forms: the option descriptions, the user configuration, the about box.
    ttstr (*GetOptionsDescription)();
    // false when it reported a failure to learn the executable's options
    bool (*ShowUserConfigDialog)(const std::string &exePath);
    void (*ShowVersionForm)();
    // The pads that show a script error's source; the forms a report shows (the controller when it is
    // visible, and the pads over it) brought in front of the other windows again (the message box raises
    // the window that had the focus when it closes); all the pads go.
    void (*OpenScriptErrorPad)(const ttstr &text, vex_int line, const ttstr &status);
    void (*RaiseReportForms)();
    void (*FreeScriptErrorPads)();
    // The one-line input box: false when cancelled.
    bool (*InputString)(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text);
};
extern tNYXBaseFormHooks NYXBaseFormHooks;
