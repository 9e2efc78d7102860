// The script class ROQParser: reads scenario files tag by tag for scripts; every member forwards to
// the object's parser state (NYXROQParser.h).
#pragma once

#include "VEXNative.h"

class tVEXNC_ROQParser : public tVEXNativeClass
{
public:
    tVEXNC_ROQParser();
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new ROQParser class object (one reference for the caller).
tVEXNativeClass *NYXCreateROQParserClassObject();

class tVEXCommandLineHost;
// For programs that run scripts through the command-line host (vexrun): ROQParser on the host's
// global object, with scenario expressions run on the host's engine.
void NYXAddROQParserToCommandLineHost(tVEXCommandLineHost &host);
