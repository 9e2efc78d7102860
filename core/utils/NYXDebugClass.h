// The script class Debug: the log for scripts (message, notice, the log file and its folder, the
// on-error behaviour) and the two small classes Controller and Console, whose "visible" shows or
// hides the developer tools' windows. Also the engine's two console sinks: one into the log, one into
// the dump file.
#pragma once

#include "VEX.h"
#include "VEXNative.h"

class tVEXNC_Debug : public tVEXNativeClass
{
public:
    tVEXNC_Debug();
    static vex_int32 ClassID;
};

class tVEXNC_Controller : public tVEXNativeClass
{
public:
    tVEXNC_Controller();
};

class tVEXNC_Console : public tVEXNativeClass
{
public:
    tVEXNC_Console();
};

// A new Debug class object (one reference for the caller). Logs the version lines as important.
tVEXNativeClass *NYXCreateDebugClassObject();

// The console sink that sends every engine line to the log, and the one that writes into the dump
// file while it is open.
iVEXConsoleOutput *NYXGetConsoleOutputGateway();
iVEXConsoleOutput *NYXGetDumpOutputGateway();

class tVEXCommandLineHost;
// For the command-line programs (vexrun, wyfr): Debug on the host's global object, and every log line
// echoed to standard error.
void NYXAddDebugToCommandLineHost(tVEXCommandLineHost &host);
