// The script class Scripts: static methods through which a game runs, evaluates and compiles script
// storages and text, and reaches the engine's dump and stack trace. It has no instances.
#pragma once

#include "VEXNative.h"

class tVEXNC_Scripts : public tVEXNativeClass
{
public:
    tVEXNC_Scripts();
    ~tVEXNC_Scripts() override;
    // new Scripts() fails with NYXCannotCreateInstance.
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new Scripts class object (one reference for the caller).
tVEXNativeClass *NYXCreateScriptsClassObject();

class tVEXCommandLineHost;
// For vexrun: the Scripts class on the host's global object, running on the host's engine, which it
// lends to the script manager (NYXLendScriptEngine; the caller lets go of it before the host ends).
void NYXAddScriptsToCommandLineHost(tVEXCommandLineHost &host);
