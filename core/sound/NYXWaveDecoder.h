// Wave decoders: a decoder delivers the sample frames of one sound, a creator recognises the sounds of
// its kind, and the manager asks its creators, the newest first, for a decoder of a storage.
#pragma once

#include "NYXWaveFormat.h"
#include "VEXStreamHooks.h"
#include "VEXString.h"
#include "VEXTypes.h"

class tNYXWaveDecoder
{
public:
    virtual ~tNYXWaveDecoder() = default;
    // The format of the frames Render writes; it does not change.
    virtual void GetFormat(tNYXWaveFormat &format) = 0;
    // Up to bufsamplelen whole frames into buf; fewer mean the data has ended. True when buf was filled.
    virtual bool Render(void *buf, vex_uint bufsamplelen, vex_uint &rendered) = 0;
    // Moves the next frame to samplepos; false leaves the position as it was.
    virtual bool SetPosition(vex_uint64 samplepos) = 0;
};

class tNYXWaveDecoderCreator
{
public:
    // A new decoder owned by the caller, or null when the storage is not of this creator's kind.
    // extension: the storage's extension, dot included, lower-cased.
    virtual tNYXWaveDecoder *Create(const ttstr &storagename, const ttstr &extension) = 0;

protected:
    ~tNYXWaveDecoderCreator() = default;
};

// Adds a creator (a static object; the manager does not own it). Nothing once the manager is gone.
void NYXRegisterWaveDecoderCreator(tNYXWaveDecoderCreator *creator);
// A decoder for the storage from the newest creator that takes it; "NYXUnknownWaveFormat" when none does.
// Null once the manager is gone (at exit).
tNYXWaveDecoder *NYXCreateWaveDecoder(const ttstr &storagename);

// The RIFF/WAVE reader behind the built-in creator, over a stream it takes over when it accepts it
// (deleted otherwise). Null when the stream is no wave of a supported layout; a file that ends inside a
// header field raises "VEXReadError".
tNYXWaveDecoder *NYXCreateRIFFWaveDecoder(tVEXBinaryStream *stream);
