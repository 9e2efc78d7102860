// The mixer.
#include "NYXSoundMixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr vex_uint32 LeftPositions = 0x1 | 0x10 | 0x40 | 0x200;   // front, back, front of centre, side
constexpr vex_uint32 RightPositions = 0x2 | 0x20 | 0x80 | 0x400;

// The level is in hundredths of a decibel: 0 gives 1, -2000 gives 0.1, and -10000 or less gives
// exact silence.
float Gain(vex_int32 level)
{
    return level <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, level / 2000.0));
}

float ReadSample(const vex_uint8 *p, vex_uint32 bits, bool isfloat)
{
    switch (bits)
    {
    case 8:
        return (p[0] - 128) / 128.0f;
    case 16: {
        vex_int16 v;
        std::memcpy(&v, p, 2);
        return v / 32768.0f;
    }
    case 24: {
        // The three bytes go into the top of the word so that the sign lands in bit 31, and the
        // arithmetic shift below extends it: FF FF FF becomes -1.
        vex_int32 v = static_cast<vex_int32>(vex_uint32(p[0]) << 8 | vex_uint32(p[1]) << 16 | vex_uint32(p[2]) << 24);
        return static_cast<float>((v >> 8) / 8388608.0);
    }
    default: {
        if (isfloat)
        {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        vex_int32 v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(v / 2147483648.0);
    }
    }
}

// Where one source channel goes: up to two device channels with their weights.
struct tRoute
{
    // Out[0] is always a device channel; -1 in Out[1] means that the second way is unused.
    int Out[2];
    float Weight[2];
};

tRoute RouteOf(vex_uint32 speaker, bool monosource, const tNYXSpeakerLayout &layout, float left, float right)
{
    const vex_uint32 frontpair = 0x3;
    // A speaker's channel number is the count of mask bits below its own: with mask 0x33, bit 0x10
    // is channel 2.
    auto index = [&](vex_uint32 bit) { return std::popcount(layout.Mask & (bit - 1)); };
    if (layout.Channels == 1 || (layout.Mask & frontpair) != frontpair)
        return {{0, -1}, {(left + right) / 2, 0}}; // one speaker takes everything
    if (monosource)
        return {{index(0x1), index(0x2)}, {left, right}};
    const bool isleft = speaker & LeftPositions, isright = speaker & RightPositions;
    const float gain = isleft ? left : isright ? right : (left + right) / 2;
    if (layout.Mask & speaker)
        return {{index(speaker), -1}, {gain, 0}};
    // The device lacks this position, so a left one falls back to front left: 0x10 on a 0x3 device
    // goes to channel 0.
    if (isleft)
        return {{index(0x1), -1}, {gain, 0}};
    if (isright)
        return {{index(0x2), -1}, {gain, 0}};
    constexpr float Half = 0.70710678f; // a centre position folded into both sides
    return {{index(0x1), index(0x2)}, {left * Half, right * Half}};
}

} // namespace

vex_uint32 NYXUsualChannelMask(vex_uint32 channels)
{
    switch (channels)
    {
    case 1:
        return 0x4;
    case 2:
        return 0x3;
    case 4:
        return 0x33;
    case 6:
        return 0x3F;
    case 8:
        return 0xFF;
    default:
        // The lowest bits, one per channel: 3 channels give 0x7. A shift by 32 would be undefined,
        // hence the separate case.
        return (channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1);
    }
}

vex_uint64 NYXMixStep(vex_uint32 rate, vex_uint32 devicerate)
{
    if (devicerate == 0)
        return 0;
    // Source frames per device frame with 32 fraction bits: 22050 on a 44100 device gives
    // 0x80000000, half a frame.
    return (static_cast<vex_uint64>(rate) << 32) / devicerate;
}

namespace {

// The common case: 16-bit mono or stereo at the device's rate onto the front pair alone. The same sums as
// the general path, in runs the compiler can vectorize.
bool MixFrontPair16(float *sum, vex_uint32 frames, tNYXMixSource &source, float left, float right)
{
    const auto *data = static_cast<const vex_int16 *>(source.Data);
    const float gl = left / 32768.0f, gr = right / 32768.0f;
    vex_uint32 i = static_cast<vex_uint32>(source.Position >> 32);
    for (vex_uint32 f = 0; f < frames;)
    {
        if (i >= source.Frames)
        {
            if (!source.Looping)
            {
                source.Position = static_cast<vex_uint64>(i) << 32;
                return false;
            }
            i %= source.Frames;
        }
        // A run ends at the end of the output or of the source, so the inner loops need no bounds
        // test. For 1000 frames of a looping 600-frame source starting at 0, the runs are 600 and
        // 400, and Position ends at frame 400.
        const vex_uint32 run = std::min(frames - f, source.Frames - i);
        float *out = sum + static_cast<std::size_t>(f) * 2;
        if (source.Channels == 2)
        {
            const vex_int16 *p = data + static_cast<std::size_t>(i) * 2;
            for (vex_uint32 k = 0; k < run; k++)
            {
                out[2 * k] += p[2 * k] * gl;
                out[2 * k + 1] += p[2 * k + 1] * gr;
            }
        }
        else
        {
            const vex_int16 *p = data + i;
            for (vex_uint32 k = 0; k < run; k++)
            {
                const float v = p[k];
                out[2 * k] += v * gl;
                out[2 * k + 1] += v * gr;
            }
        }
        f += run;
        i += run;
    }
    // A looping source may stop with i equal to Frames; the next call wraps it.
    source.Position = static_cast<vex_uint64>(i) << 32;
    return source.Looping || i < source.Frames;
}

} // namespace

// Adds to sum and does not clear it, so sources can be mixed one after another into the same
// buffer of frames x layout.Channels floats. The result is false when the source is unusable or
// has ended.
bool NYXMixSource(float *sum, vex_uint32 frames, const tNYXSpeakerLayout &layout, tNYXMixSource &source)
{
    if (!source.Data || source.Frames == 0 || source.Channels == 0 || source.Channels > 32)
        return false;
    const vex_uint32 bytes = source.BitsPerSample / 8;
    if (bytes < 1 || bytes > 4)
        return false;
    const float volume = Gain(source.Level);
    // Pan only attenuates the opposite side: 2000 leaves 0.1 of the volume on the left and all of
    // it on the right.
    const float left = volume * Gain(std::min(-source.Pan, 0));
    const float right = volume * Gain(std::min(source.Pan, 0));

    const bool usualmask = !source.ChannelMask || source.ChannelMask == NYXUsualChannelMask(source.Channels);
    // One source frame per device frame and no fraction mean that no interpolation is needed,
    // which MixFrontPair16 relies on.
    if (source.BitsPerSample == 16 && !source.IsFloat && source.Channels <= 2 && usualmask &&
        source.Step == vex_uint64(1) << 32 && static_cast<vex_uint32>(source.Position) == 0 && layout.Channels == 2 &&
        layout.Mask == 0x3)
        return MixFrontPair16(sum, frames, source, left, right);

    tRoute routes[32];
    const vex_uint32 mask = source.ChannelMask ? source.ChannelMask : NYXUsualChannelMask(source.Channels);
    vex_uint32 remaining = mask;
    for (vex_uint32 c = 0; c < source.Channels; c++)
    {
        // Channels lie in the data in ascending order of mask bits: mask 0x33 yields 0x1, 0x2,
        // 0x10, 0x20.
        const vex_uint32 speaker = remaining ? (remaining & (~remaining + 1)) : 0; // lowest bit left
        remaining &= ~speaker;
        routes[c] = RouteOf(speaker, source.Channels == 1, layout, left, right);
    }

    const auto *data = static_cast<const vex_uint8 *>(source.Data);
    const vex_uint32 framebytes = bytes * source.Channels;
    const vex_uint64 end = static_cast<vex_uint64>(source.Frames) << 32;
    for (vex_uint32 f = 0; f < frames; f++)
    {
        if (source.Position >= end)
        {
            if (!source.Looping)
                return false;
            // The modulo keeps the fraction, so the loop point causes no jump in timing.
            source.Position %= end;
        }
        const vex_uint32 i = static_cast<vex_uint32>(source.Position >> 32);
        const float frac = static_cast<float>(static_cast<vex_uint32>(source.Position) / 4294967296.0);
        // The neighbour for interpolation: past the last frame a loop takes frame 0, while a
        // source that does not loop holds its last sample.
        const vex_uint32 next = i + 1 < source.Frames ? i + 1 : (source.Looping ? 0 : i);
        float *out = sum + static_cast<std::size_t>(f) * layout.Channels;
        for (vex_uint32 c = 0; c < source.Channels; c++)
        {
            const float a = ReadSample(data + std::size_t(i) * framebytes + c * bytes, source.BitsPerSample, source.IsFloat);
            float v = a;
            if (frac != 0.0f)
                v += (ReadSample(data + std::size_t(next) * framebytes + c * bytes, source.BitsPerSample, source.IsFloat) - a) * frac;
            const tRoute &r = routes[c];
            // On a one-channel device the source channels all add into one output, so they are
            // averaged to keep full scale at 1.
            const float scale = source.Channels > 1 && layout.Channels == 1 ? 1.0f / source.Channels : 1.0f;
            out[r.Out[0]] += v * r.Weight[0] * scale;
            if (r.Out[1] >= 0)
                out[r.Out[1]] += v * r.Weight[1] * scale;
        }
        source.Position += source.Step;
    }
    return source.Looping || source.Position < end;
}

void NYXMixToInt16(vex_int16 *out, const float *sum, vex_uint32 samples)
{
    for (vex_uint32 i = 0; i < samples; i++)
    {
        float v = sum[i] * 32768.0f;
        v = v == v ? std::min(std::max(v, -32768.0f), 32767.0f) : 0.0f; // NaN is silence
        // rounds to the nearest integer, halves to even: 1.5 x 2^23 leaves no fraction bits
        const float shifted = v + 12582912.0f;
        vex_int32 bits;
        std::memcpy(&bits, &shifted, 4);
        // 0x4B400000 is the bit pattern of 12582912.0f, and floats in this range are 1 apart, so
        // the difference is the integer itself: -3 gives 0x4B3FFFFD, and subtracting gives -3
        // again.
        out[i] = static_cast<vex_int16>(bits - 0x4B400000);
    }
}

void NYXMixToInt32(vex_int32 *out, const float *sum, vex_uint32 samples)
{
    for (vex_uint32 i = 0; i < samples; i++)
    {
        // Worked in double because a float cannot hold 2147483647, the value to which a sum of 1.0
        // is clamped.
        const double v = std::nearbyint(double(sum[i]) * 2147483648.0);
        out[i] = std::isnan(v) ? 0 : static_cast<vex_int32>(std::clamp(v, -2147483648.0, 2147483647.0));
    }
}

void NYXMixToFloat(float *out, const float *sum, vex_uint32 samples)
{
    for (vex_uint32 i = 0; i < samples; i++)
        out[i] = std::isnan(sum[i]) ? 0.0f : std::clamp(sum[i], -1.0f, 1.0f);
}

void NYXMixToUInt8(vex_uint8 *out, const float *sum, vex_uint32 samples)
{
    for (vex_uint32 i = 0; i < samples; i++)
    {
        const float v = std::nearbyint(sum[i] * 128.0f);
        // Unsigned samples have silence at 128: 0.5 gives 192, 1.0 is clamped to 255, and -1.0
        // gives 0.
        out[i] = static_cast<vex_uint8>(128 + (std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -128.0f, 127.0f))));
    }
}
