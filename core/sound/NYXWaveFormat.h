// The description of sample data that decoders, the loop manager, filters, the wave buffer and plug-ins
// exchange, and the converters from any supported sample layout to 16-bit integers or 32-bit floats.
#pragma once

#include "VEXTypes.h"

#include <cstddef>

// 40 bytes, little-endian, shared with plug-ins: the layout is fixed.
struct tNYXWaveFormat
{
    vex_uint32 SamplesPerSec;  // sampling rate in Hz
    vex_uint32 Channels;       // channels per frame
    vex_uint32 BitsPerSample;  // valid bits of one sample (8..32)
    vex_uint32 BytesPerSample; // bytes one sample of one channel occupies (1..4)
    vex_uint64 TotalSamples;   // frames in the whole stream; 0 when unknown
    vex_uint64 TotalTime;      // length in ms; 0 when unknown
    vex_uint32 SpeakerConfig;  // channel mask of an extensible wave format; 0 when none
    bool IsFloat;              // samples are 32-bit IEEE floats
    bool Seekable;             // the source can set a position
    vex_uint8 Reserved[2];
};
static_assert(sizeof(tNYXWaveFormat) == 40);
static_assert(offsetof(tNYXWaveFormat, SamplesPerSec) == 0);
static_assert(offsetof(tNYXWaveFormat, Channels) == 4);
static_assert(offsetof(tNYXWaveFormat, BitsPerSample) == 8);
static_assert(offsetof(tNYXWaveFormat, BytesPerSample) == 12);
static_assert(offsetof(tNYXWaveFormat, TotalSamples) == 16);
static_assert(offsetof(tNYXWaveFormat, TotalTime) == 24);
static_assert(offsetof(tNYXWaveFormat, SpeakerConfig) == 32);
static_assert(offsetof(tNYXWaveFormat, IsFloat) == 36);
static_assert(offsetof(tNYXWaveFormat, Seekable) == 37);

// Which inner loops a conversion runs: the CPU flag word decides (MMX, SSE and CMOV all present), or
// the caller forces one (tests, benchmarks).
enum class tNYXPCMPath
{
    Auto,
    Plain,
    SIMD,
};

// Whether the CPU flag word lets the sound code's vector loops run (MMX, SSE and CMOV all present).
bool NYXSoundVectorPathAvailable();

// (output, input, channels, bytes per sample, bits per sample, is float, frame count, down-mix).
// Writes count x channels values, or count values when mixing down. Integer input mixes down only with
// more than one channel; float input whenever asked. Integer input of other than 1..4 bytes per sample
// writes nothing. These four keep the signatures plug-ins call them by.
void NYXConvertPCMTo16bits(vex_int16 *output, const void *input, vex_int channels, vex_int bytespersample,
                           vex_int bitspersample, bool isfloat, vex_int count, bool downmix);
void NYXConvertPCMTo16bits(vex_int16 *output, const void *input, const tNYXWaveFormat &format, vex_int count,
                           bool downmix);
// (output, input, channels, bytes per sample, bits per sample, is float, frame count): count x channels
// floats; float input is copied unchanged.
void NYXConvertPCMToFloat(float *output, const void *input, vex_int channels, vex_int bytespersample,
                          vex_int bitspersample, bool isfloat, vex_int count);
void NYXConvertPCMToFloat(float *output, const void *input, const tNYXWaveFormat &format, vex_int count);

// The same on a chosen path.
void NYXConvertPCMTo16bitsOn(tNYXPCMPath path, vex_int16 *output, const void *input, vex_int channels,
                             vex_int bytespersample, vex_int bitspersample, bool isfloat, vex_int count,
                             bool downmix);
void NYXConvertPCMToFloatOn(tNYXPCMPath path, float *output, const void *input, vex_int channels,
                            vex_int bytespersample, vex_int bitspersample, bool isfloat, vex_int count);

// The two hot loops over n single values. The plain forms scale 16-bit by 1/32768 and round halves
// away from zero; the vector forms scale by 1/32767 and round whole groups of 8 to nearest-even (values
// before the input reaches a 16-byte boundary and after the last group take the plain rule). The
// pointers need no alignment.
void NYXConvertInt16ToFloat(float *output, const vex_int16 *input, vex_int n, tNYXPCMPath path = tNYXPCMPath::Auto);
void NYXConvertFloatToInt16(vex_int16 *output, const float *input, vex_int n, tNYXPCMPath path = tNYXPCMPath::Auto);
