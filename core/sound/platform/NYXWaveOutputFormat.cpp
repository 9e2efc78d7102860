// Output formats of wave buffers and the conversion of decoded samples into them.
#include "platform/NYXWaveOutputFormat.h"

#include "VEXError.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Builds the wave-format record given to the sound device and turns decoded samples into that
// layout. NYXBuildOutputFormat fills a record from the input format; the three other builders call
// it first and then narrow the result, so a caller can try them in turn when a device refuses one.
// NYXConvertToOutputFormat goes by the finished record to choose conversion, expansion or
// reordering, so the same record must serve the device and the data. The one piece of shared state
// is the four-channel switch, read while a record is built.
const NYXGUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const NYXGUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010,
                                                 {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

namespace {

std::atomic<bool> ExpandQuad{false};

// Channel masks the builders use.
constexpr std::uint32_t MaskFrontPair = 0x3;
constexpr std::uint32_t MaskFrontCentre = 0x4;
constexpr std::uint32_t MaskQuad = 0x33;
constexpr std::uint32_t MaskSurround51 = 0x3F;

// False for samples padded in a larger container: 24 bits in 4 bytes compares 24 with 32. A plain
// record has no field for the valid bits, so such input needs an extensible one.
bool HasWholeBits(const tNYXWaveFormat &input) { return input.BitsPerSample == input.BytesPerSample * 8; }

// SubFormat is left to the caller; NYXBuildOutputFormat sets it. The container size stays in
// wBitsPerSample, while the valid bits come from the input, such as 24 in a 32-bit container.
void MakeExtensible(WAVEFORMATEXTENSIBLE &output, std::uint32_t mask, const tNYXWaveFormat &input)
{
    output.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // The bytes that follow the plain record: 40 - 18 = 22.
    output.Format.cbSize = 22;
    output.dwChannelMask = mask;
    output.wValidBitsPerSample = static_cast<std::uint16_t>(input.BitsPerSample);
}

void MakePlain(WAVEFORMATEXTENSIBLE &output, const tNYXWaveFormat &input)
{
    output.Format.wFormatTag = input.IsFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    output.Format.cbSize = 0;
    output.dwChannelMask = 0;
    output.wValidBitsPerSample = output.Format.wBitsPerSample;
}

// Must run after the last change to the sample size or channel count, which is why each builder
// ends with it. 16-bit stereo at 44100 Hz gives 16 * 2 / 8 = 4 bytes a frame and 176400 bytes a
// second.
void ComputeRates(WAVEFORMATEXTENSIBLE &output)
{
    output.Format.nBlockAlign = static_cast<std::uint16_t>(output.Format.wBitsPerSample * output.Format.nChannels / 8);
    output.Format.nAvgBytesPerSec = output.Format.nBlockAlign * output.Format.nSamplesPerSec;
}

// Mono or stereo frames in place into four channels, from the last frame backwards so that no frame is
// overwritten before it is read.
void ExpandToQuad(std::uint8_t *data, vex_int32 frames, unsigned inchannels, unsigned samplebytes)
{
    const std::size_t inframe = inchannels * samplebytes;
    const std::size_t outframe = 4 * samplebytes;
    for (vex_int32 i = frames - 1; i >= 0; i--)
    {
        // Room for two channels of 4 bytes. The copy is needed where a frame's output overlaps its
        // own input: frame 0 is read from and written to offset 0.
        std::uint8_t frame[8];
        std::memcpy(frame, data + i * inframe, inframe);
        std::uint8_t *out = data + i * outframe;
        // Stereo becomes left, right, left, right, since c % 2 runs 0, 1, 0, 1; mono repeats its
        // one sample four times.
        for (unsigned c = 0; c < 4; c++)
            std::memcpy(out + c * samplebytes, frame + (c % inchannels) * samplebytes, samplebytes);
    }
}

// (c0, c1, c2, c3, c4, c5) -> (c0, c2, c1, c5, c3, c4): left, centre, right, rear left, rear right, LFE
// into the order of the 5.1 channel mask.
void ReorderSixChannels(std::uint8_t *data, vex_int32 frames, unsigned samplebytes)
{
    static constexpr unsigned Source[6] = {0, 2, 1, 5, 3, 4};
    const std::size_t framebytes = 6 * samplebytes;
    for (vex_int32 i = 0; i < frames; i++)
    {
        std::uint8_t *frame = data + i * framebytes;
        // Six channels of 4 bytes at most; the caller admits no larger sample. Without the copy,
        // channel 1 would be overwritten before it is moved to place 2.
        std::uint8_t copy[24];
        std::memcpy(copy, frame, framebytes);
        for (unsigned c = 0; c < 6; c++)
            std::memcpy(frame + c * samplebytes, copy + Source[c] * samplebytes, samplebytes);
    }
}

} // namespace

void NYXSetWaveExpandQuad(bool on) { ExpandQuad.store(on); }
bool NYXGetWaveExpandQuad() { return ExpandQuad.load(); }

void NYXBuildOutputFormat(const tNYXWaveFormat &input, WAVEFORMATEXTENSIBLE &output, bool for3d)
{
    std::memset(&output, 0, sizeof(output));
    output.Format.nChannels = static_cast<std::uint16_t>(input.Channels);
    output.Format.nSamplesPerSec = input.SamplesPerSec;
    output.Format.wBitsPerSample = static_cast<std::uint16_t>(input.BytesPerSample * 8);
    output.wValidBitsPerSample = output.Format.wBitsPerSample;

    const bool expandquad = NYXGetWaveExpandQuad();
    // An explicit speaker configuration becomes the mask as it stands, without a check of the
    // channel count and without four-channel expansion.
    if (input.SpeakerConfig != 0)
        MakeExtensible(output, input.SpeakerConfig, input);
    else
    {
        switch (input.Channels)
        {
        case 1:
        case 2:
            // Mono meant for 3D keeps its one channel even with expansion on. Without expansion,
            // 16-bit stereo gets a plain record, while 24 bits in 3 bytes or 20 bits in 4 get an
            // extensible one.
            if (expandquad && !(input.Channels == 1 && for3d))
            {
                MakeExtensible(output, MaskQuad, input);
                output.Format.nChannels = 4;
            }
            else if (input.BytesPerSample >= 3 || !HasWholeBits(input))
                MakeExtensible(output, input.Channels == 1 ? MaskFrontCentre : MaskFrontPair, input);
            else
                MakePlain(output, input);
            break;
        case 4:
            MakeExtensible(output, MaskQuad, input);
            break;
        case 6:
            MakeExtensible(output, MaskSurround51, input);
            break;
        default:
            throw eVEXError(ttstr(u"Unsupported channel count : ") + ttstr(static_cast<vex_int>(input.Channels)));
        }
    }
    // Set for plain records too, where the tag alone decides, because NYXBuildPlainOutputFormat
    // may make the record extensible afterwards without setting it.
    output.SubFormat = input.IsFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    ComputeRates(output);
}

void NYXBuildPlainOutputFormat(const tNYXWaveFormat &input, WAVEFORMATEXTENSIBLE &output, bool for3d)
{
    NYXBuildOutputFormat(input, output, for3d);
    if (input.SpeakerConfig == 0 && (input.Channels == 1 || input.Channels == 2))
    {
        // Undo the four-channel expansion entirely: a record of one or two channels carries the mask of
        // those channels, or no mask at all when whole samples let a plain record hold them.
        output.Format.nChannels = static_cast<std::uint16_t>(input.Channels);
        // Unlike in the first builder, 24 whole bits in 3 bytes go into a plain record here, so a
        // device that refused the extensible one is offered something different.
        if (HasWholeBits(input))
            MakePlain(output, input);
        else
            MakeExtensible(output, input.Channels == 1 ? MaskFrontCentre : MaskFrontPair, input);
    }
    ComputeRates(output);
}

void NYXBuild16bitOutputFormat(const tNYXWaveFormat &input, WAVEFORMATEXTENSIBLE &output, bool for3d)
{
    NYXBuildOutputFormat(input, output, for3d);
    output.Format.wBitsPerSample = 16;
    output.wValidBitsPerSample = 16;
    // Float is recorded in the sub-format of an extensible record and in the tag of a plain one,
    // so the matching field is changed to integer PCM. Channels and mask stay, and with them a
    // four-channel expansion.
    if (output.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        output.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    else
        output.Format.wFormatTag = WAVE_FORMAT_PCM;
    ComputeRates(output);
}

void NYXBuild16bitMonoOutputFormat(const tNYXWaveFormat &input, WAVEFORMATEXTENSIBLE &output, bool for3d)
{
    NYXBuildOutputFormat(input, output, for3d);
    output.Format.wBitsPerSample = 16;
    output.wValidBitsPerSample = 16;
    output.Format.nChannels = 1;
    output.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    output.Format.wFormatTag = WAVE_FORMAT_PCM;
    output.Format.cbSize = 0;
    ComputeRates(output);
}

bool NYXIsOutput16bitPCM(const WAVEFORMATEXTENSIBLE &output)
{
    if (output.Format.wBitsPerSample != 16)
        return false;
    return output.Format.wFormatTag == WAVE_FORMAT_PCM ||
           (output.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && output.SubFormat == KSDATAFORMAT_SUBTYPE_PCM);
}

void NYXConvertToOutputFormat(void *dest, const void *src, vex_int32 frames, const tNYXWaveFormat &input,
                              const WAVEFORMATEXTENSIBLE &output)
{
    if (frames <= 0)
        return;
    const unsigned outchannels = output.Format.nChannels;
    // Both branches write frames with the input's channel count, except for the mono mix, so the
    // steps below start from the input's channel layout at the output's sample size.
    if (NYXIsOutput16bitPCM(output))
        NYXConvertPCMTo16bits(static_cast<vex_int16 *>(dest), src, input, frames,
                              outchannels == 1 && input.Channels > 1);
    else
        std::memcpy(dest, src, static_cast<std::size_t>(frames) * input.BytesPerSample * input.Channels);

    const unsigned samplebytes = output.Format.wBitsPerSample / 8u;
    // The frame copies in ExpandToQuad and ReorderSixChannels hold samples of up to 4 bytes, so
    // other sizes must stop here.
    const bool knownsize = samplebytes >= 1 && samplebytes <= 4 && output.Format.wBitsPerSample % 8 == 0;
    if (!knownsize)
        return;
    auto *data = static_cast<std::uint8_t *>(dest);
    if (outchannels == 4 && (input.Channels == 1 || input.Channels == 2))
        ExpandToQuad(data, frames, input.Channels, samplebytes);
    if (input.SpeakerConfig == 0 && input.Channels == 6 && outchannels == 6)
        ReorderSixChannels(data, frames, samplebytes);
}

void NYXFillSilence(void *dest, vex_int32 bytes, const WAVEFORMATEXTENSIBLE &output)
{
    if (bytes <= 0)
        return;
    std::memset(dest, output.Format.wBitsPerSample == 8 ? 0x80 : 0, static_cast<std::size_t>(bytes));
}

void NYXFillSilenceFrames(void *dest, vex_int32 frames, const WAVEFORMATEXTENSIBLE &output)
{
    if (frames <= 0)
        return;
    const std::size_t bytes = static_cast<std::size_t>(frames) * output.Format.nBlockAlign;
    std::memset(dest, output.Format.wBitsPerSample == 8 ? 0x80 : 0, bytes);
}

ttstr NYXGUIDToString(const NYXGUID &guid)
{
    ttstr text = ttstr(u"{") + VEXInt32ToHex(guid.Data1, 8) + u"-" + VEXInt32ToHex(guid.Data2, 4) + u"-" +
                 VEXInt32ToHex(guid.Data3, 4) + u"-";
    for (int i = 0; i < 8; i++)
    {
        // Splits the eight bytes into two and six, which gives the last groups of 4 and 12 digits.
        if (i == 2)
            text += u"-";
        text += VEXInt32ToHex(guid.Data4[i], 2);
    }
    return text + u"}";
}

ttstr NYXDescribeWaveFormat(const WAVEFORMATEXTENSIBLE &format)
{
    const WAVEFORMATEX &f = format.Format;
    ttstr text = u"format container = ";
    switch (f.wFormatTag)
    {
    case WAVE_FORMAT_PCM:
        text += u"WAVE_FORMAT_PCM, ";
        break;
    case WAVE_FORMAT_IEEE_FLOAT:
        text += u"WAVE_FORMAT_IEEE_FLOAT, ";
        break;
    case WAVE_FORMAT_EXTENSIBLE:
        text += u"WAVE_FORMAT_EXTENSIBLE, ";
        break;
    default:
        text += ttstr(u"unknown format tag 0x") + VEXInt32ToHex(f.wFormatTag, 8) + u", ";
        break;
    }
    text += ttstr(u"frequency = ") + ttstr(static_cast<vex_int>(f.nSamplesPerSec)) + u"Hz, ";
    text += ttstr(u"bits = ") + ttstr(static_cast<vex_int>(f.wBitsPerSample)) + u"bits, ";
    text += ttstr(u"channels = ") + ttstr(static_cast<vex_int>(f.nChannels));
    // The fields below lie past the 18 bytes of a plain record, so they are read only when the tag
    // says they are there.
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
    {
        text += ttstr(u", valid bits = ") + ttstr(static_cast<vex_int>(format.wValidBitsPerSample)) + u"bits, ";
        text += ttstr(u"channel mask = 0x") + VEXInt32ToHex(format.dwChannelMask, 8) + u", ";
        if (format.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
            text += u"sub type = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT";
        else if (format.SubFormat == KSDATAFORMAT_SUBTYPE_PCM)
            text += u"sub type = KSDATAFORMAT_SUBTYPE_PCM";
        else
            text += ttstr(u"unknown sub type ") + NYXGUIDToString(format.SubFormat);
    }
    return text;
}
