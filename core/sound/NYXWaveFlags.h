// The WaveFlags script class: the 16 loop flags of a wave buffer's open file, read and written through
// the object that the buffer's `flags` property hands out. The class is not placed in the global object;
// its class object is made on first use and only the buffers create instances.
#pragma once

#include "VEXInterface.h"
#include "VEXNative.h"

class tVEXNI_BaseWaveSoundBuffer;

class tVEXNI_WaveFlags : public tVEXNativeInstance
{
public:
    // (buffer object): -1004 without it; a value that is not an object raises the conversion error; an
    // object without a wave buffer instance raises the internal error.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;

    // Null once the buffer let go of it: every flag then reads 0 and writes are ignored.
    tVEXNI_BaseWaveSoundBuffer *GetBuffer() const { return Buffer; }
    void Detach() { Buffer = nullptr; }

private:
    tVEXNI_BaseWaveSoundBuffer *Buffer = nullptr; // no reference held
};

// A new flags object for the buffer object `owner` (one reference for the caller).
iVEXDispatch2 *NYXCreateWaveFlagsObject(iVEXDispatch2 *owner);
// The class object (no reference for the caller): for the script reference, which lists its members.
tVEXNativeClass *NYXGetWaveFlagsClassObject();
// The flags instance behind a flags object, or null.
tVEXNI_WaveFlags *NYXGetWaveFlagsInstance(iVEXDispatch2 *obj);
