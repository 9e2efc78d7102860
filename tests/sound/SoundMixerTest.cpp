// The mixer on small blocks: exact pass-through, gains, pans, channel placement, rates and ends.
#include "sound/NYXSoundMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Two channels with the front left and front right bits set; most tests here mix to this layout.
const tNYXSpeakerLayout Stereo{2, 0x3};

// Builds interleaved samples from a fixed formula, so each run gets the same data. The step of
// 7919 wraps at 65536 and the subtraction moves the result into the signed 16-bit range: -32768,
// -24849, -16930 and so on.
std::vector<vex_int16> Ramp(int frames, int channels)
{
    std::vector<vex_int16> v;
    for (int i = 0; i < frames * channels; i++)
        v.push_back(static_cast<vex_int16>((i * 7919) % 65536 - 32768));
    return v;
}

// The source only borrows the vector's memory, so the vector must outlive it. The fields not set
// here keep their defaults, and the tests change them afterwards.
tNYXMixSource Source(const std::vector<vex_int16> &data, vex_uint32 channels)
{
    tNYXMixSource s;
    s.Data = data.data();
    s.Channels = channels;
    s.Frames = static_cast<vex_uint32>(data.size() / channels);
    return s;
}

// Adds every source into one float buffer that starts at zero and converts to 16 bits once at the
// end, so only the total can clip. The sources come in by value: mixing moves their positions, and
// the caller's copies stay where they were.
std::vector<vex_int16> Mix(std::vector<tNYXMixSource> sources, vex_uint32 frames, const tNYXSpeakerLayout &layout)
{
    std::vector<float> sum(frames * layout.Channels, 0.0f);
    for (tNYXMixSource &s : sources)
        NYXMixSource(sum.data(), frames, layout, s);
    std::vector<vex_int16> out(sum.size());
    NYXMixToInt16(out.data(), sum.data(), static_cast<vex_uint32>(sum.size()));
    return out;
}

TEST(SoundMixer, SixteenBitPassesUnchangedAtFullGain)
{
    const std::vector<vex_int16> data = Ramp(64, 2);
    EXPECT_EQ(Mix({Source(data, 2)}, 64, Stereo), data);
}

TEST(SoundMixer, LevelsSumWithTheirGains)
{
    std::vector<vex_int16> a = Ramp(64, 2);
    for (vex_int16 &x : a) // keep the sum inside the 16-bit range
        x /= 4;
    // Reversed, so that each sum pairs two different samples.
    const std::vector<vex_int16> b(a.rbegin(), a.rend());
    tNYXMixSource sa = Source(a, 2), sb = Source(b, 2);
    sa.Level = 0;
    sb.Level = -1000;
    const std::vector<vex_int16> out = Mix({sa, sb}, 64, Stereo);
    // Levels are hundredths of a decibel: -1000 is -10 dB, a factor of about 0.316.
    const double g = std::pow(10.0, -1000 / 2000.0);
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_NEAR(out[i], a[i] + b[i] * g, 1.0) << i;
}

TEST(SoundMixer, PansAndSilence)
{
    // The same value on both channels, so each output sample shows the gain of its side directly.
    const std::vector<vex_int16> data(32 * 2, 16000);
    struct tCase
    {
        vex_int32 level, pan;
        double left, right; // expected gains
    };
    // A negative pan lowers the right side and a positive one the left, on the scale of the level,
    // and the two gains multiply: level -2000 with pan -2000 gives 0.1 on the left and 0.1 * 0.1 =
    // 0.01 on the right.
    const tCase cases[] = {
        {0, -10000, 1, 0},         {0, 10000, 0, 1},      {0, -2000, 1, 0.1},  {0, 2000, 0.1, 1},
        {-10000, 0, 0, 0},         {-20000, 0, 0, 0},     {-2000, -2000, 0.1, 0.01},
    };
    for (const tCase &c : cases)
    {
        tNYXMixSource s = Source(data, 2);
        s.Level = c.level;
        s.Pan = c.pan;
        const std::vector<vex_int16> out = Mix({s}, 32, Stereo);
        for (size_t f = 0; f < 32; f++)
        {
            EXPECT_NEAR(out[f * 2], 16000 * c.left, 1.0) << c.level << " " << c.pan;
            EXPECT_NEAR(out[f * 2 + 1], 16000 * c.right, 1.0) << c.level << " " << c.pan;
        }
    }
}

TEST(SoundMixer, ChannelsGoBySpeakerPositions)
{
    // mono to both front speakers; 5.1 folded onto stereo; stereo onto a 5.1 device stays in front
    const std::vector<vex_int16> mono = {1000, 2000};
    EXPECT_EQ(Mix({Source(mono, 1)}, 2, Stereo), (std::vector<vex_int16>{1000, 1000, 2000, 2000}));
    const std::vector<vex_int16> six = {1000, 2000, 3000, 400, 5000, 6000}; // FL FR FC LFE BL BR
    // Centre and LFE go to both sides at 0.7071: 3400 becomes 2404, so the left side is 1000 +
    // 5000 + 2404 = 8404.
    const vex_int16 centre = static_cast<vex_int16>(std::lround((3000 + 400) * 0.70710678));
    EXPECT_EQ(Mix({Source(six, 6)}, 1, Stereo),
              (std::vector<vex_int16>{vex_int16(1000 + 5000 + centre), vex_int16(2000 + 6000 + centre)}));
    const std::vector<vex_int16> stereo = {1000, 2000};
    EXPECT_EQ(Mix({Source(stereo, 2)}, 1, tNYXSpeakerLayout{6, 0x3F}),
              (std::vector<vex_int16>{1000, 2000, 0, 0, 0, 0}));
    // A device with only a centre speaker gets the mean of the two channels.
    EXPECT_EQ(Mix({Source(stereo, 2)}, 1, tNYXSpeakerLayout{1, 0x4}), (std::vector<vex_int16>{1500}));
}

TEST(SoundMixer, RatesAndEnds)
{
    const std::vector<vex_int16> data = Ramp(100, 1);
    // twice the device's rate: the block lasts half as many device frames
    tNYXMixSource fast = Source(data, 1);
    fast.Step = NYXMixStep(96000, 48000);
    std::vector<float> sum(200 * 2, 0.0f);
    // Two source frames go into each device frame, so 49 device frames use 98 of the 100 and the
    // source is still running.
    EXPECT_TRUE(NYXMixSource(sum.data(), 49, Stereo, fast));
    // Only one more device frame fits. The call reports the end, and the position, whose upper 32
    // bits are the frame number, stops at 100.
    EXPECT_FALSE(NYXMixSource(sum.data(), 10, Stereo, fast));
    EXPECT_EQ(fast.Position >> 32, 100u);
    // a looping source wraps around
    tNYXMixSource loop = Source(data, 1);
    loop.Looping = true;
    std::vector<float> sum2(250 * 2, 0.0f);
    EXPECT_TRUE(NYXMixSource(sum2.data(), 250, Stereo, loop));
    // 250 frames over a loop of 100 end at frame 50 of the third pass.
    EXPECT_EQ(loop.Position >> 32, 50u);
    EXPECT_FLOAT_EQ(sum2[2 * 130], data[30] / 32768.0f);
    // half the rate interpolates between neighbours
    const std::vector<vex_int16> two = {0, 1000};
    tNYXMixSource slow = Source(two, 1);
    slow.Step = NYXMixStep(22050, 44100);
    // The step is half a frame, so the positions are 0, 0.5 and 1, and the middle one gives 500.
    EXPECT_EQ(Mix({slow}, 3, Stereo), (std::vector<vex_int16>{0, 0, 500, 500, 1000, 1000}));
}

TEST(SoundMixer, ClippingAndOtherSampleSizes)
{
    std::vector<float> sum = {2.0f, -2.0f, 0.5f, NAN};
    std::vector<vex_int16> out(4);
    NYXMixToInt16(out.data(), sum.data(), 4);
    // Values beyond full scale stop at the range's ends, 0.5 becomes 0.5 * 32768 = 16384, and NaN
    // becomes silence.
    EXPECT_EQ(out, (std::vector<vex_int16>{32767, -32768, 16384, 0}));
    const vex_uint8 eight[2] = {0x80, 0xC0};
    const vex_uint8 twentyfour[6] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0};
    const float floats[2] = {0.25f, -1.0f};
    struct tCase
    {
        const void *data;
        vex_uint32 bits;
        bool isfloat;
        // Two mono frames on a stereo device, so each value appears twice.
        std::vector<vex_int16> expected;
    };
    const tCase cases[] = {
        {eight, 8, false, {0, 0, 16384, 16384}},
        {twentyfour, 24, false, {16384, 16384, -16384, -16384}},
        {floats, 32, true, {8192, 8192, -32768, -32768}},
    };
    for (const tCase &c : cases)
    {
        tNYXMixSource s;
        s.Data = c.data;
        s.Channels = 1;
        s.Frames = 2;
        s.BitsPerSample = c.bits;
        s.IsFloat = c.isfloat;
        EXPECT_EQ(Mix({s}, 2, Stereo), c.expected) << c.bits;
    }
}

} // namespace
