// What the script engine needs of the platform that runs it, as one table of calls: the streams through
// which it reads and writes storages, and the source of its seed bits. The engine never opens a file or
// gathers entropy itself: the composition installs the platform's calls when the program starts. Until
// then, and in programs without it (tools, tests), every creator answers null (the stream holders then
// raise), finishing a stream does nothing, and there is no seed source (generators are seeded from the
// clock).
#pragma once

#include "VEXString.h"

class tVEXBinaryStream;
class iVEXTextReadStream;
class iVEXTextWriteStream;

struct tVEXPlatformHooks
{
    // The stream creators (VEXStreamHooks.h): (storage name, mode string) -> a new stream owned by the
    // caller. A creator that cannot open the storage raises the platform's error. The neutral ones answer
    // null.
    iVEXTextReadStream *(*CreateTextReadStream)(const ttstr &name, const ttstr &mode) = nullptr;
    iVEXTextWriteStream *(*CreateTextWriteStream)(const ttstr &name, const ttstr &mode) = nullptr;
    tVEXBinaryStream *(*CreateBinaryReadStream)(const ttstr &name, const ttstr &mode) = nullptr;
    tVEXBinaryStream *(*CreateBinaryWriteStream)(const ttstr &name, const ttstr &mode) = nullptr;
    // Completes a stream of CreateBinaryWriteStream once its last byte is written: a platform that keeps
    // a save apart until then puts it in place here, and raises when it cannot. The neutral one does
    // nothing.
    void (*FinishBinaryWriteStream)(tVEXBinaryStream *stream) = nullptr;
    // The seed source: fills 16 bytes, which callers initialise first (the source stirs them in before
    // it writes), and answers true; where there is none it answers false and leaves them alone. The
    // neutral one is none.
    bool (*GetRandomBits128)(void *dest) = nullptr;
};

// Installs the platform's calls; a null member puts the neutral one back (main thread).
void VEXSetPlatformHooks(const tVEXPlatformHooks &hooks);
// The installed calls, never null.
const tVEXPlatformHooks &VEXGetPlatformHooks();
