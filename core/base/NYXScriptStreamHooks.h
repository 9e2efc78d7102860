// The engine's stream creators: scripts read and write storages (Array.save/load, saveStruct, byte
// code, binary data) by storage name through these.
#pragma once

#include "VEXPlatformHooks.h"
#include "VEXStreamHooks.h"
#include "VEXString.h"

// Open storage `name` as a byte stream; an "o" followed by digits in `mode` positions it at that byte
// offset. Reading opens the storage for read; writing creates or empties it, or, with an offset, updates
// the existing storage from there (NYXCannotOpenStorage when it does not exist). An offset the stream
// cannot reach raises VEXSeekError. Never null: failures raise. A write stream raises VEXWriteError
// for a write it cannot complete (the engine's binary writers do not check the counts).
tVEXBinaryStream *NYXOpenScriptReadStream(const ttstr &name, const ttstr &mode);
tVEXBinaryStream *NYXOpenScriptWriteStream(const ttstr &name, const ttstr &mode);

// Completes a write stream from above (or any storage stream) when its last byte is written and no error
// is on its way: a saved local file replaces the old one here, and a failure to do so raises
// NYXWriteError instead of being only logged when the stream is deleted.
void NYXFinishScriptWriteStream(tVEXBinaryStream *stream);

// The stream members of the engine's platform table: the text streams' creators and the three functions
// above; the seed source is left out (null) for the composition to fill.
tVEXPlatformHooks NYXGetScriptStreamHooks();
