// Shutdown handlers: subsystems holding process-wide resources register a function with a priority;
// the shutdown runs them once, lowest priority first (equal priorities in registration order).
#pragma once

#include "VEXTypes.h"

typedef void (*tNYXAtExitHandler)();

// Ignored once the run has begun.
void NYXAddAtExitHandler(vex_int priority, tNYXAtExitHandler handler);
// Runs every handler; a second call does nothing.
void NYXCallAtExitHandlers();
