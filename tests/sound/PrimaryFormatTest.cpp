// The formats asked of the device's primary buffer, in order, for the option rows that change them; the
// speaker layouts; the warning texts.
#include "sound/platform/NYXPrimaryFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Brings an engine string into a std::string, so that gtest compares and prints it as plain narrow
// text.
std::string N(const ttstr &s) { return s.AsAnsiString(); }

// The first attempt under default options. The mask 0x00000003 has two bits set, one for each of
// the 2 channels.
const char *const DefaultA = "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 44100Hz, bits = 16bits, channels = "
                             "2, valid bits = 16bits, channel mask = 0x00000003, sub type = KSDATAFORMAT_SUBTYPE_PCM";
// The plain PCM form of the same format. With default options it stands for both the second and
// the third attempt, because 16-bit PCM is already what the last attempt comes down to.
const char *const DefaultB = "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 16bits, channels = 2";

TEST(PrimaryFormat, AttemptsInOrder)
{
    struct tCase
    {
        const char *what;
        void (*change)(tNYXWaveSoundOptions &);
        vex_int channels;
        std::vector<std::string> formats;
        // Bytes per frame, that is channels * bits / 8: 2 * 32 / 8 = 8 for the float row and 6 *
        // 24 / 8 = 18 for the 24-bit row. It is 0 where no attempt is expected, and then it isn't
        // compared.
        int blockalign; // of the first attempt
    };
    // The last attempt drops to 16-bit PCM but keeps the frequency and the channel count.
    // PrimaryTry counts attempts from the end of the list: 2 leaves the second and third, 1 only
    // the third, 0 none, while 7 behaves like the full list.
    const tCase cases[] = {
        {"defaults", [](tNYXWaveSoundOptions &) {}, 2, {DefaultA, DefaultB, DefaultB}, 4},
        {"float at 48 kHz",
         [](tNYXWaveSoundOptions &o) {
             o.FloatSamples = true;
             o.Bits = 32;
             o.Frequency = 48000;
         },
         2,
         {"format container = WAVE_FORMAT_EXTENSIBLE, frequency = 48000Hz, bits = 32bits, channels = 2, valid bits = "
          "32bits, channel mask = 0x00000003, sub type = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT",
          "format container = WAVE_FORMAT_IEEE_FLOAT, frequency = 48000Hz, bits = 32bits, channels = 2",
          "format container = WAVE_FORMAT_PCM, frequency = 48000Hz, bits = 16bits, channels = 2"},
         8},
        {"24 bits on 5.1", [](tNYXWaveSoundOptions &o) { o.Bits = 24; }, 6,
         {"format container = WAVE_FORMAT_EXTENSIBLE, frequency = 44100Hz, bits = 24bits, channels = 6, valid bits = "
          "24bits, channel mask = 0x0000003F, sub type = KSDATAFORMAT_SUBTYPE_PCM",
          "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 24bits, channels = 6",
          "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 16bits, channels = 6"},
         18},
        {"tries from B", [](tNYXWaveSoundOptions &o) { o.PrimaryTry = 2; }, 2, {DefaultB, DefaultB}, 4},
        {"tries only C", [](tNYXWaveSoundOptions &o) { o.PrimaryTry = 1; }, 2, {DefaultB}, 4},
        {"tries none", [](tNYXWaveSoundOptions &o) { o.PrimaryTry = 0; }, 2, {}, 0},
        {"other selector tries all", [](tNYXWaveSoundOptions &o) { o.PrimaryTry = 7; }, 2,
         {DefaultA, DefaultB, DefaultB}, 4},
    };
    for (const tCase &c : cases)
    {
        SCOPED_TRACE(c.what);
        tNYXWaveSoundOptions options;
        c.change(options);
        std::vector<std::string> texts;
        const auto formats = NYXPrimaryFormatAttempts(options, NYXSpeakerLayoutOfChannels(c.channels));
        for (const WAVEFORMATEXTENSIBLE &f : formats)
        {
            texts.push_back(N(NYXDescribeWaveFormat(f)));
            EXPECT_EQ(f.Format.nAvgBytesPerSec, f.Format.nBlockAlign * f.Format.nSamplesPerSec);
            // An extensible format carries 22 bytes beyond the basic WAVEFORMATEX header; the
            // plain tags carry none.
            EXPECT_EQ(f.Format.cbSize, f.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? 22 : 0);
        }
        EXPECT_EQ(texts, c.formats);
        // The row that tries nothing yields an empty list, where formats[0] would be out of
        // bounds.
        if (!formats.empty())
        {
            EXPECT_EQ(formats[0].Format.nBlockAlign, c.blockalign);
        }
    }
}

TEST(PrimaryFormat, FallbackAndTexts)
{
    const WAVEFORMATEXTENSIBLE d = NYXPrimaryFallbackFormat();
    EXPECT_EQ(N(NYXDescribeWaveFormat(d)), DefaultB);
    EXPECT_EQ(d.Format.nBlockAlign, 4);
    // 44100 frames of 4 bytes each give 176400 bytes per second.
    EXPECT_EQ(d.Format.nAvgBytesPerSec, 176400u);
    tNYXWaveSoundOptions options;
    options.Bits = 24;
    options.Frequency = 96000;
    // The result code has its top bit set, so it is negative as a vex_int32; the text must still
    // show it as eight hex digits without a sign.
    EXPECT_EQ(N(NYXPrimaryFormatWarning(options, NYXSpeakerLayoutOfChannels(6), static_cast<vex_int32>(0x88780064))),
              "Warning: IDirectSoundBuffer::SetFormat failed. (96000Hz, 24bits, 6channels)/HR=88780064");
    EXPECT_EQ(N(NYXPrimaryFormatRetryText()), "Retrying with 44100Hz, 16bits, 2channels");
}

TEST(PrimaryFormat, SpeakerLayouts)
{
    // Each mask has as many bits set as the layout has channels, for example 0x33 for 4. The
    // counts 0, 3 and -1 have no layout here and give stereo.
    const std::pair<vex_int, tNYXSpeakerLayout> cases[] = {
        {1, {1, 0x4}},  {2, {2, 0x3}}, {4, {4, 0x33}}, {6, {6, 0x3F}},
        {8, {8, 0xFF}}, {0, {2, 0x3}}, {3, {2, 0x3}},  {-1, {2, 0x3}},
    };
    for (const auto &[channels, layout] : cases)
    {
        const tNYXSpeakerLayout got = NYXSpeakerLayoutOfChannels(channels);
        EXPECT_EQ(got.Channels, layout.Channels) << channels;
        EXPECT_EQ(got.Mask, layout.Mask) << channels;
    }
}

} // namespace
