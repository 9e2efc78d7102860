// Wave decoders over what decoder plug-ins hand out: HSS decoders, wave unpackers and KMP modules.
#pragma once

#include "NYXWaveDecoder.h"
#include "wyfr/plugin.h"

class IStream;

// Registers the three plug-in creators with the decoder manager, once: HSS, wave unpacker, KMP (so
// asked in the opposite order, all before the built-in RIFF/WAVE reader).
void NYXRegisterPluginWaveDecoderCreators();

// The wrappers alone (each takes over what it is given: one reference, or the open handle).
tNYXWaveDecoder *NYXCreateHSSWaveDecoder(iNYXHSSWaveDecoder *decoder);
tNYXWaveDecoder *NYXCreateWaveUnpackerDecoder(iNYXWaveUnpacker *unpacker, IStream *stream);
tNYXWaveDecoder *NYXCreateKMPWaveDecoder(void *handle, const tNYXKMPModule *module, const tNYXKMPSoundInfo &info);
