// The formats the device's primary buffer is asked for, in the order they are tried, from the sound
// options and the speaker layout; and the texts logged on the way.
#pragma once

#include "NYXWaveSoundOptions.h"
#include "platform/NYXWaveOutputFormat.h"

#include <vector>

struct tNYXSpeakerLayout
{
    vex_uint32 Channels;
    vex_uint32 Mask;
};

// The layout of an output device with that many channels: 1 mono, 2 stereo, 4 quad, 6 5.1, 8 7.1;
// stereo for any other count.
tNYXSpeakerLayout NYXSpeakerLayoutOfChannels(vex_int channels);

// The formats tried in turn, stopping at the first accepted: the asked format as an extensible record
// (A), as a plain record (B), and as 16-bit integers (C). "-wspritry" 2 skips A, 1 tries only C, 0 none.
std::vector<WAVEFORMATEXTENSIBLE> NYXPrimaryFormatAttempts(const tNYXWaveSoundOptions &options,
                                                          const tNYXSpeakerLayout &layout);
// What is set when none was accepted: 44100 Hz, 16 bits, stereo.
WAVEFORMATEXTENSIBLE NYXPrimaryFallbackFormat();
// The warning logged before the fall-back (hr: the last refusal), and the line after it.
ttstr NYXPrimaryFormatWarning(const tNYXWaveSoundOptions &options, const tNYXSpeakerLayout &layout, vex_int32 hr);
ttstr NYXPrimaryFormatRetryText();
