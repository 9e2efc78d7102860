// The format a wave buffer's output buffer is made with, and the conversion of decoded samples into it.
//
// The output format is the Windows wave-format record (40 bytes extensible; the plain record is its first
// 18 bytes with extra size 0). Four builders make it from a pipeline's input format: as the input is, plain
// (no extensible record where a plain one holds the data), forced 16-bit, and forced 16-bit mono. The
// conversion turns one block of input frames into output frames in place: 16-bit conversion or a copy,
// then the four-channel expansion and the six-channel reordering.
#pragma once

#include "NYXIStream.h"
#include "NYXWaveFormat.h"
#include "VEXString.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

extern const NYXGUID KSDATAFORMAT_SUBTYPE_PCM;        // {00000001-0000-0010-8000-00AA00389B71}
extern const NYXGUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT; // {00000003-0000-0010-8000-00AA00389B71}

#pragma pack(push, 1)
struct WAVEFORMATEX
{
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
struct WAVEFORMATEXTENSIBLE
{
    WAVEFORMATEX Format;
    std::uint16_t wValidBitsPerSample;
    std::uint32_t dwChannelMask;
    NYXGUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, wValidBitsPerSample) == 18);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) == 20);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, SubFormat) == 24);

// Whether mono and stereo sound is played on four channels (front and back). The device sets it from its
// option; it is off whenever 3D sound is on. Off at start.
void NYXSetWaveExpandQuad(bool on);
bool NYXGetWaveExpandQuad();

// Builders (input, output, for 3D). A channel count other than 1, 2, 4 or 6 without a speaker
// configuration raises "Unsupported channel count : " with the count.
void NYXBuildOutputFormat(const tNYXWaveFormat &input, WAVEFORMATEXTENSIBLE &output, bool for3d);
void NYXBuildPlainOutputFormat(const tNYXWaveFormat &input, WAVEFORMATEXTENSIBLE &output, bool for3d);
void NYXBuild16bitOutputFormat(const tNYXWaveFormat &input, WAVEFORMATEXTENSIBLE &output, bool for3d);
void NYXBuild16bitMonoOutputFormat(const tNYXWaveFormat &input, WAVEFORMATEXTENSIBLE &output, bool for3d);

// Whether the output holds 16-bit integer samples (a plain PCM record or an extensible one of sub-format PCM).
bool NYXIsOutput16bitPCM(const WAVEFORMATEXTENSIBLE &output);

// Turns `frames` input frames at src into output frames at dest. dest holds frames x the output's block
// align bytes; src and dest do not overlap. Nothing happens for a count below 1.
void NYXConvertToOutputFormat(void *dest, const void *src, vex_int32 frames, const tNYXWaveFormat &input,
                              const WAVEFORMATEXTENSIBLE &output);

// Silence of the output format: bytes of 0x80 for 8-bit samples, else of 0.
void NYXFillSilence(void *dest, vex_int32 bytes, const WAVEFORMATEXTENSIBLE &output);
void NYXFillSilenceFrames(void *dest, vex_int32 frames, const WAVEFORMATEXTENSIBLE &output);

// The registry text form of a GUID: braces around 8-4-4-4-12 upper-case hexadecimal digits.
ttstr NYXGUIDToString(const NYXGUID &guid);

// The log text of a format: "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 16bits,
// channels = 2", an extensible one followed by its valid bits, channel mask and sub type.
ttstr NYXDescribeWaveFormat(const WAVEFORMATEXTENSIBLE &format);
