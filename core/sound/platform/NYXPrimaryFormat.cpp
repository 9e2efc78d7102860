// Primary buffer formats.
#include "platform/NYXPrimaryFormat.h"

#include <cstring>

namespace {

// Call it after the bits, channels and rate are set, as both sizes derive from them. 16 bits and 2
// channels give 4 bytes a frame, and at 44100 Hz 176400 bytes a second.
void SetSizes(WAVEFORMATEXTENSIBLE &f)
{
    f.Format.nBlockAlign = static_cast<std::uint16_t>(f.Format.wBitsPerSample / 8 * f.Format.nChannels);
    f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * f.Format.nSamplesPerSec;
}

WAVEFORMATEXTENSIBLE Plain(std::uint16_t tag, vex_uint32 rate, std::uint16_t bits, std::uint16_t channels)
{
    WAVEFORMATEXTENSIBLE f;
    // Clears the fields a plain record leaves unset: cbSize, the channel mask and the subformat
    // stay zero.
    std::memset(&f, 0, sizeof(f));
    f.Format.wFormatTag = tag;
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = bits;
    f.wValidBitsPerSample = bits;
    f.Format.nChannels = channels;
    SetSizes(f);
    return f;
}

} // namespace

tNYXSpeakerLayout NYXSpeakerLayoutOfChannels(vex_int channels)
{
    // Each mask has as many bits set as the layout has channels: 0x33 has four, 0x3F six.
    switch (channels)
    {
    case 1:
        return {1, 0x4};
    case 4:
        return {4, 0x33};
    case 6:
        return {6, 0x3F};
    case 8:
        return {8, 0xFF};
    default:
        return {2, 0x3};
    }
}

std::vector<WAVEFORMATEXTENSIBLE> NYXPrimaryFormatAttempts(const tNYXWaveSoundOptions &options,
                                                          const tNYXSpeakerLayout &layout)
{
    const auto bits = static_cast<std::uint16_t>(options.Bits);
    const auto channels = static_cast<std::uint16_t>(layout.Channels);
    const auto rate = static_cast<vex_uint32>(options.Frequency);

    WAVEFORMATEXTENSIBLE a = Plain(WAVE_FORMAT_EXTENSIBLE, rate, bits, channels);
    // The number of bytes an extensible record carries beyond the basic WAVEFORMATEX.
    a.Format.cbSize = 22;
    a.dwChannelMask = layout.Mask;
    a.SubFormat = options.FloatSamples ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    const WAVEFORMATEXTENSIBLE b =
        Plain(options.FloatSamples ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM, rate, bits, channels);
    // The last resort keeps the asked rate and channels but gives up the asked sample type and
    // depth.
    const WAVEFORMATEXTENSIBLE c = Plain(WAVE_FORMAT_PCM, rate, 16, channels);

    // Any value other than 0, 1 or 2 tries all three. With 0 the list is empty, so no attempt is
    // made from it.
    switch (options.PrimaryTry)
    {
    case 0:
        return {};
    case 1:
        return {c};
    case 2:
        return {b, c};
    default:
        return {a, b, c};
    }
}

WAVEFORMATEXTENSIBLE NYXPrimaryFallbackFormat()
{
    return Plain(WAVE_FORMAT_PCM, 44100, 16, 2);
}

ttstr NYXPrimaryFormatWarning(const tNYXWaveSoundOptions &options, const tNYXSpeakerLayout &layout, vex_int32 hr)
{
    // The cast keeps the bit pattern of a negative result, so -1 is converted as 0xFFFFFFFF.
    return ttstr(u"Warning: IDirectSoundBuffer::SetFormat failed. (") + ttstr(options.Frequency) + u"Hz, " +
           ttstr(options.Bits) + u"bits, " + ttstr(static_cast<vex_int>(layout.Channels)) + u"channels)/HR=" +
           VEXInt32ToHex(static_cast<vex_uint32>(hr), 8);
}

ttstr NYXPrimaryFormatRetryText()
{
    return ttstr(u"Retrying with 44100Hz, 16bits, 2channels");
}
