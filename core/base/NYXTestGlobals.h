// With "-testglobals=yes", scripts of the test suites find the global class WyfrTest: terminate(code)
// ends the run through the message loop with that exit code, keepRunning() lets the loop go on after
// the startup script although no window is open, addContinuousHandler(f) and removeContinuousHandler(f)
// register and remove a continuous handler. Without the option nothing is registered.
#pragma once

#include "VEXInterface.h"

void NYXRegisterTestGlobals(iVEXDispatch2 *global);
