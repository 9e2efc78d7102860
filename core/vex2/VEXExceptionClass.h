// The script class "Exception": the base of the error objects that scripts throw and catch.
//
// An Exception object is an ordinary script object (no native data) whose constructor sets the
// members "message" and "trace"; scripts read, change and add members freely. Classes derived from it
// call its constructor on their own instances. The engine makes the class object once and puts it
// into the global object under "Exception"; native errors reach catch blocks as instances of whatever
// class that name holds (VEXMakeExceptionObject).
#pragma once

#include "VEXNative.h"

class tVEXNC_Exception : public tVEXNativeClass
{
public:
    tVEXNC_Exception();
    ~tVEXNC_Exception() override;
};

// A new class object (one reference for the caller), to be stored in the global object as
// "Exception".
tVEXNC_Exception *VEXCreateExceptionClass();
