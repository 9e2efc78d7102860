// Where the platform runs script code on its own initiative, one procedure catches what escapes and
// reports it: the game's System.exceptionHandler may take it first; otherwise the log, a message box
// and, for an error with a script position, a read-only pad showing the failing line.
#pragma once

#include "NYXEventIntf.h" // a report disables event delivery (NYXSetSystemEventDisabledState)
#include "VEXError.h"
#include "VEXString.h"

#include <functional>

class tVEXVariantClosure;

// Runs work; whatever escapes is turned into an engine error and handled or reported (origin names
// the place in the trace and in the handler choice). eVEXSilent and other foreign unwinds pass on.
void NYXCatchAndShowScriptException(const vex_char *origin, const std::function<void()> &work);
// The inner half alone: runs work and raises whatever escapes as an eVEX-derived error.
void NYXConvertToScriptException(const std::function<void()> &work);

// The game's handler: true when System.exceptionHandler is an object closure (handed out with
// references held).
bool NYXGetSystemExceptionHandler(tVEXVariantClosure &handler);
// True when the handler took the exception.
bool NYXCallSystemExceptionHandler(eVEXScriptException &e);
bool NYXCallSystemExceptionHandler(eVEXScriptError &e);
bool NYXCallSystemExceptionHandler(eVEX &e);

// The report of an error with a script position names the storage and the line after the message
// ("... at startup.vex line 3"), in the log and in the message box alike.
void NYXReportScriptError(const eVEXScriptError &e);
void NYXReportScriptException(const eVEX &e);
// A processor fault ends the process with its report written (NYXHardwareException.h): none is ever
// pending here, so there is nothing to log.
void NYXReportHardwareException();

// A message box (on standard error when no display is available, confirmed at once there).
void NYXShowMessageBox(const ttstr &text, const ttstr &caption);

// Set once system uninitialisation has begun: reports then only disable events and call NYXOnError.
void NYXSetSystemUninitBegun(bool begun);
// True once a report was made: a run ending after one exits with status 1.
bool NYXGetScriptErrorReported();
// Forgets the reports made so far and frees the error pads still open (NYXGetScriptErrorPads of
// NYXPadForm.h); enables event delivery again.
void NYXResetScriptErrorState();
