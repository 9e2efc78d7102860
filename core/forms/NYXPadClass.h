// The script class Pad: a script's own text-editor window. Each object owns one pad form, made hidden
// with Execute disabled and freed when the object is invalidated; the members forward to the form.
#pragma once

#include "VEXNative.h"

class tVEXNC_Pad : public tVEXNativeClass
{
public:
    tVEXNC_Pad();
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new Pad class object (one reference for the caller).
tVEXNativeClass *NYXCreatePadClassObject();
