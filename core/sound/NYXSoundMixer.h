// Our own mixer: sources (a block of PCM frames, a 32.32 play position and step) are read with linear
// interpolation, scaled by their level and pan gains, placed on the device's speakers by channel mask and
// summed in float; the sum is clipped into the device's 16-bit samples.
#pragma once

#include "platform/NYXPrimaryFormat.h"

struct tNYXMixSource
{
    const void *Data = nullptr;
    vex_uint32 Frames = 0;      // frames in Data
    vex_uint32 Channels = 2;
    vex_uint32 BitsPerSample = 16; // 8 (unsigned), 16, 24, 32 (integer or float)
    bool IsFloat = false;
    vex_uint32 ChannelMask = 0; // 0: the usual layout of the channel count
    vex_uint64 Position = 0;    // frame index in the high 32 bits, fraction in the low
    vex_uint64 Step = vex_uint64(1) << 32; // source frames per device frame, 32.32
    bool Looping = false;
    vex_int32 Level = 0; // 1/100 dB, -10000 and below silent
    vex_int32 Pan = 0;   // 1/100 dB; negative lowers the right side, positive the left
};

// The channel mask of the usual layout of a channel count: 1 front centre, 2 front pair, 4 quad, 6 5.1,
// 8 7.1, else the lowest positions in order.
vex_uint32 NYXUsualChannelMask(vex_uint32 channels);

// The 32.32 step of a source at `rate` played on a device at `devicerate`.
vex_uint64 NYXMixStep(vex_uint32 rate, vex_uint32 devicerate);

// Adds `frames` device frames of the source into `sum` (frames x layout channels floats) and advances its
// position. Answers false when a source that does not loop has reached its end (the rest is left alone).
bool NYXMixSource(float *sum, vex_uint32 frames, const tNYXSpeakerLayout &layout, tNYXMixSource &source);

// The sum as device samples, clipped to full scale: 16-bit and 32-bit integers (rounded), floats, and
// unsigned 8-bit.
void NYXMixToInt16(vex_int16 *out, const float *sum, vex_uint32 samples);
void NYXMixToInt32(vex_int32 *out, const float *sum, vex_uint32 samples);
void NYXMixToFloat(float *out, const float *sum, vex_uint32 samples);
void NYXMixToUInt8(vex_uint8 *out, const float *sum, vex_uint32 samples);
