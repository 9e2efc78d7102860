// The process's life: the entry's start-up order, the system's initialisation and shutdown, and the
// two ways a run ends (through the message loop with a termination code, or at once).
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

// The process entry: brings every subsystem up in order, runs the message loop and ends the process
// with the termination code. Returns 0 only when a switch ended start-up early (the caller returns it
// from main). An error that escapes start-up is shown and ends the run with status 1.
int NYXRunProcess(int argc, char **argv);

// The system's initialisation (before-init, the engine, after-init) and its shutdown; the second
// shutdown call does nothing.
void NYXSystemInit();
void NYXSystemUninit();
bool NYXGetSystemUninitDone();

// The process's termination request: set by NYXTerminateAsync; the controller's housekeeping tick ends
// the loop while it stands.
extern bool NYXTerminationRequest;
// Asks for an orderly end with this exit code: the message loop ends, then shutdown runs.
void NYXTerminateAsync(vex_int code);
// Ends the process at once: shutdown, then exit with the code.
[[noreturn]] void NYXTerminateSync(vex_int code);
// The main script window went away: ends the run when the controller is hidden and the game asked so.
void NYXTerminateOnMainWindowClose();
vex_int NYXGetTerminationCode();

// A report begins: the controller is made visible to the developer, before the report's pad and box.
void NYXShowControllerOnError();
// A report was shown: where the controller cannot be shown the run ends with status 1, since nobody
// could answer it.
void NYXAfterScriptErrorReport();
