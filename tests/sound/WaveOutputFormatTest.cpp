// Output formats of wave buffers: one table of builder cases with their log texts, the refused channel
// counts, and the conversion into the output (16-bit, four-channel expansion, six-channel order, silence)
// at every sample size.
#include "sound/platform/NYXWaveOutputFormat.h"

#include "vex2/VEXError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the library's string into a std::string, so it compares directly with the expected texts.
std::string N(const ttstr &s) { return s.AsAnsiString(); }

// Fills the structure by position, so the arguments must follow the order of its fields. The
// length fields stay zero, since these tests are only concerned with the sample layout.
tNYXWaveFormat Input(vex_uint32 rate, vex_uint32 channels, vex_uint32 bits, vex_uint32 bytes, vex_uint32 speakers = 0,
                     bool isfloat = false)
{
    return tNYXWaveFormat{rate, channels, bits, bytes, 0, 0, speakers, isfloat, false, {}};
}

using tBuilder = void (*)(const tNYXWaveFormat &, WAVEFORMATEXTENSIBLE &, bool);

// Four-channel expansion is a process-wide setting; every test leaves it off.
class OutputFormat : public ::testing::Test
{
protected:
    // Runs even when an ASSERT has ended the test early, so a setting left on cannot reach the
    // next test.
    void TearDown() override { NYXSetWaveExpandQuad(false); }
};

// One call of a builder: the input, the two switches and then the expected fields of the result.
struct tBuildCase
{
    const char *what;
    tBuilder builder;
    tNYXWaveFormat input;
    // These reach the builder in different ways: expandquad through the process-wide setting,
    // for3d as an argument.
    bool expandquad, for3d;
    // Here bits is the size of the container and valid the part of it in use, so 20-bit samples in
    // 3 bytes have 24 and 20. The block align is channels * bits / 8, and extra is 22 for an
    // extensible format and 0 for a plain one.
    std::uint16_t tag, channels, bits, valid, blockalign, extra;
    std::uint32_t mask;
    // Null where the log text is not compared.
    const char *description;
};

TEST_F(OutputFormat, BuildersAndDescriptions)
{
    // Without speakers in the input, the mask follows the channel count: 0x4 for one, 0x3 for two,
    // 0x33 for four and 0x3F for six. Given speakers are used as they are; they permit three
    // channels and keep stereo from being expanded. The plain builder does not expand either, but
    // stays extensible when the valid bits do not fill the container. The 16-bit mono builder has
    // a plain tag and one channel, yet its mask is still that of the format before mixing down.
    const tBuildCase cases[] = {
        {"16-bit stereo", NYXBuildOutputFormat, Input(44100, 2, 16, 2), false, false, 1, 2, 16, 16, 4, 0, 0,
         "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 16bits, channels = 2"},
        {"8-bit mono", NYXBuildOutputFormat, Input(22050, 1, 8, 1), false, false, 1, 1, 8, 8, 1, 0, 0,
         "format container = WAVE_FORMAT_PCM, frequency = 22050Hz, bits = 8bits, channels = 1"},
        {"24-bit stereo", NYXBuildOutputFormat, Input(48000, 2, 24, 3), false, false, 0xFFFE, 2, 24, 24, 6, 22, 0x3,
         "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 48000Hz, bits = 24bits, channels = 2, valid bits = "
         "24bits, channel mask = 0x00000003, sub type = KSDATAFORMAT_SUBTYPE_PCM"},
        {"24-bit stereo plain", NYXBuildPlainOutputFormat, Input(48000, 2, 24, 3), false, false, 1, 2, 24, 24, 6, 0,
         0, "format container = WAVE_FORMAT_PCM, frequency = 48000Hz, bits = 24bits, channels = 2"},
        {"float mono", NYXBuildOutputFormat, Input(44100, 1, 32, 4, 0, true), false, false, 0xFFFE, 1, 32, 32, 4, 22,
         0x4,
         "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 44100Hz, bits = 32bits, channels = 1, valid bits = "
         "32bits, channel mask = 0x00000004, sub type = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT"},
        {"float mono forced 16-bit", NYXBuild16bitOutputFormat, Input(44100, 1, 32, 4, 0, true), false, false,
         0xFFFE, 1, 16, 16, 2, 22, 0x4,
         "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 44100Hz, bits = 16bits, channels = 1, valid bits = "
         "16bits, channel mask = 0x00000004, sub type = KSDATAFORMAT_SUBTYPE_PCM"},
        {"float stereo plain", NYXBuildPlainOutputFormat, Input(96000, 2, 32, 4, 0, true), false, false, 3, 2, 32, 32,
         8, 0, 0, "format container = WAVE_FORMAT_IEEE_FLOAT, frequency = 96000Hz, bits = 32bits, channels = 2"},
        {"20 bits in 3 bytes", NYXBuildOutputFormat, Input(44100, 2, 20, 3), false, false, 0xFFFE, 2, 24, 20, 6, 22,
         0x3,
         "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 44100Hz, bits = 24bits, channels = 2, valid bits = "
         "20bits, channel mask = 0x00000003, sub type = KSDATAFORMAT_SUBTYPE_PCM"},
        {"12 bits in 2 bytes plain stays extensible", NYXBuildPlainOutputFormat, Input(44100, 1, 12, 2), false, false,
         0xFFFE, 1, 16, 12, 2, 22, 0x4, nullptr},
        {"four channels", NYXBuildOutputFormat, Input(44100, 4, 16, 2), false, false, 0xFFFE, 4, 16, 16, 8, 22, 0x33,
         nullptr},
        {"six channels", NYXBuildOutputFormat, Input(48000, 6, 16, 2), false, false, 0xFFFE, 6, 16, 16, 12, 22, 0x3F,
         "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 48000Hz, bits = 16bits, channels = 6, valid bits = "
         "16bits, channel mask = 0x0000003F, sub type = KSDATAFORMAT_SUBTYPE_PCM"},
        {"six channels with speakers", NYXBuildOutputFormat, Input(48000, 6, 16, 2, 0x60F), false, false, 0xFFFE, 6,
         16, 16, 12, 22, 0x60F, nullptr},
        {"speakers on stereo", NYXBuildOutputFormat, Input(44100, 2, 16, 2, 0x3), true, false, 0xFFFE, 2, 16, 16, 4,
         22, 0x3, nullptr},
        {"three channels with speakers", NYXBuildOutputFormat, Input(44100, 3, 16, 2, 0x7), false, false, 0xFFFE, 3,
         16, 16, 6, 22, 0x7, nullptr},
        {"stereo expanded", NYXBuildOutputFormat, Input(44100, 2, 16, 2), true, false, 0xFFFE, 4, 16, 16, 8, 22, 0x33,
         nullptr},
        {"mono expanded", NYXBuildOutputFormat, Input(44100, 1, 8, 1), true, false, 0xFFFE, 4, 8, 8, 4, 22, 0x33,
         nullptr},
        {"mono for 3D not expanded", NYXBuildOutputFormat, Input(44100, 1, 16, 2), true, true, 1, 1, 16, 16, 2, 0, 0,
         nullptr},
        {"stereo expanded, plain", NYXBuildPlainOutputFormat, Input(44100, 2, 16, 2), true, false, 1, 2, 16, 16, 4, 0,
         0, nullptr},
        {"20-bit mono expanded, plain", NYXBuildPlainOutputFormat, Input(44100, 1, 20, 3), true, false, 0xFFFE, 1, 24,
         20, 3, 22, 0x4, nullptr},
        {"24-bit stereo expanded, forced 16-bit", NYXBuild16bitOutputFormat, Input(44100, 2, 24, 3), true, false,
         0xFFFE, 4, 16, 16, 8, 22, 0x33, nullptr},
        {"8-bit stereo forced 16-bit", NYXBuild16bitOutputFormat, Input(11025, 2, 8, 1), false, false, 1, 2, 16, 16,
         4, 0, 0, nullptr},
        {"six channels forced 16-bit mono", NYXBuild16bitMonoOutputFormat, Input(48000, 6, 24, 3), false, false, 1, 1,
         16, 16, 2, 0, 0x3F, "format container = WAVE_FORMAT_PCM, frequency = 48000Hz, bits = 16bits, channels = 1"},
        {"float stereo expanded, forced 16-bit mono", NYXBuild16bitMonoOutputFormat, Input(44100, 2, 32, 4, 0, true),
         true, false, 1, 1, 16, 16, 2, 0, 0x33, nullptr},
    };
    for (const tBuildCase &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Has to come before the builder, which reads the setting while it works.
        NYXSetWaveExpandQuad(c.expandquad);
        WAVEFORMATEXTENSIBLE out;
        // A field the builder leaves out keeps 0xCC bytes and fails its check. This matters most
        // for the mask, which is expected to be set in plain formats as well.
        std::memset(&out, 0xCC, sizeof(out));
        c.builder(c.input, out, c.for3d);
        EXPECT_EQ(out.Format.wFormatTag, c.tag);
        EXPECT_EQ(out.Format.nChannels, c.channels);
        EXPECT_EQ(out.Format.nSamplesPerSec, c.input.SamplesPerSec);
        EXPECT_EQ(out.Format.wBitsPerSample, c.bits);
        EXPECT_EQ(out.Format.nBlockAlign, c.blockalign);
        // For 16-bit stereo at 44100 Hz that is 4 * 44100 = 176400 bytes each second.
        EXPECT_EQ(out.Format.nAvgBytesPerSec, c.blockalign * c.input.SamplesPerSec);
        EXPECT_EQ(out.Format.cbSize, c.extra);
        EXPECT_EQ(out.dwChannelMask, c.mask);
        // A plain format ends before these fields, so they are compared only for the extensible
        // tag.
        if (c.tag == 0xFFFE)
        {
            EXPECT_EQ(out.wValidBitsPerSample, c.valid);
            // Float input stays float only in a 32-bit output; when forced to 16 bits it must be
            // marked as PCM.
            const bool floatout = c.input.IsFloat && c.bits == 32;
            EXPECT_TRUE(out.SubFormat == (floatout ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM));
        }
        if (c.description)
        {
            EXPECT_EQ(N(NYXDescribeWaveFormat(out)), c.description);
        }
    }
}

TEST_F(OutputFormat, ChannelCountsWithoutSpeakersAreRefused)
{
    // The mono builder belongs here too: its output has one channel, but it still refuses an input
    // whose layout is unknown.
    const tBuilder builders[] = {NYXBuildOutputFormat, NYXBuildPlainOutputFormat, NYXBuild16bitOutputFormat,
                                 NYXBuild16bitMonoOutputFormat};
    // 65536 does not fit the 16-bit channel field and would be cut to 0 there, so the message must
    // show the count as it was in the input.
    for (vex_uint32 channels : {0u, 3u, 5u, 7u, 8u, 65536u})
        for (tBuilder builder : builders)
        {
            SCOPED_TRACE(channels);
            WAVEFORMATEXTENSIBLE out;
            // Stays empty when nothing is raised, so a builder that accepts the count fails the
            // comparison below.
            std::string message;
            try
            {
                builder(Input(44100, channels, 16, 2), out, false);
            }
            catch (const eVEX &e)
            {
                message = N(e.GetMessage());
            }
            EXPECT_EQ(message, "Unsupported channel count : " + std::to_string(channels));
        }
}

TEST_F(OutputFormat, DescriptionsOfUnknownTagsAndSubTypes)
{
    WAVEFORMATEXTENSIBLE f{};
    // The fields are tag, channels, rate, bytes each second, block align, bits and extra size; the
    // numbers agree with each other, as 8000 * 4 = 32000.
    f.Format = {0x1234, 2, 8000, 32000, 4, 16, 0};
    EXPECT_EQ(N(NYXDescribeWaveFormat(f)),
              "format container = unknown format tag 0x00001234, frequency = 8000Hz, bits = 16bits, channels = 2");
    f.Format.wFormatTag = 0xFFFE;
    f.wValidBitsPerSample = 12;
    // The highest bit is set to show that the mask is printed as an unsigned number with all eight
    // digits.
    f.dwChannelMask = 0x80000003;
    // The text joins the first two of the eight single bytes into the fourth group and the other
    // six into the last, and each group keeps its leading zeros, as in 0007.
    f.SubFormat = {0x0A1B2C3D, 0x4E5F, 0x0007, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x7F}};
    EXPECT_EQ(N(NYXDescribeWaveFormat(f)),
              "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 8000Hz, bits = 16bits, channels = 2, valid bits "
              "= 12bits, channel mask = 0x80000003, unknown sub type {0A1B2C3D-4E5F-0007-8000-00AA00389B7F}");
}

// Frames of distinct bytes: byte k of sample s of frame i is (i * 16 + s * 4 + k + 1).
std::vector<std::uint8_t> Pattern(int frames, int channels, int samplebytes)
{
    // With the sizes used below, 5 frames, 6 channels and 4 bytes, the largest value is 64 + 20 +
    // 3 + 1 = 88. No byte is therefore 0 or equal to the 0xEE that marks untouched memory.
    std::vector<std::uint8_t> v;
    for (int i = 0; i < frames; i++)
        for (int s = 0; s < channels; s++)
            for (int k = 0; k < samplebytes; k++)
                v.push_back(std::uint8_t(i * 16 + s * 4 + k + 1));
    return v;
}

// Output frames whose channel c is input channel order[c] of the same frame.
std::vector<std::uint8_t> Picked(const std::vector<std::uint8_t> &in, int frames, int inchannels, int samplebytes,
                                 const std::vector<int> &order)
{
    // Works out the expected bytes by plain indexing, apart from the converter. For frame 1 of six
    // 3-byte channels, input channel 2 starts at byte (1 * 6 + 2) * 3 = 24.
    std::vector<std::uint8_t> v;
    for (int i = 0; i < frames; i++)
        for (int src : order)
            for (int k = 0; k < samplebytes; k++)
                v.push_back(in[(i * inchannels + src) * samplebytes + k]);
    return v;
}

TEST_F(OutputFormat, ExpansionAndReorderAtEverySampleSize)
{
    struct tCase
    {
        vex_uint32 channels, speakers;
        bool expandquad;
        // For each output channel the input channel it comes from, so the length is also the
        // expected channel count.
        std::vector<int> order;
    };
    // Mono goes to all four speakers, and stereo is repeated for the rear pair. Six channels
    // without speakers are reordered: output channel 1 comes from input 2, output 2 from input 1
    // and output 3 from input 5. With the mask 0x3F given, the input counts as already ordered and
    // is copied, and four channels are left alone even with the expansion on.
    const tCase cases[] = {
        {1, 0, true, {0, 0, 0, 0}},
        {2, 0, true, {0, 1, 0, 1}},
        {6, 0, false, {0, 2, 1, 5, 3, 4}},
        {6, 0x3F, false, {0, 1, 2, 3, 4, 5}},
        {2, 0, false, {0, 1}},
        {4, 0, true, {0, 1, 2, 3}},
    };
    const int frames = 5;
    for (const tCase &c : cases)
        for (int bytes = 1; bytes <= 4; bytes++)
        {
            SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(bytes) + " bytes");
            // The builder below reads this setting, and the converter then works from the format
            // the builder made.
            NYXSetWaveExpandQuad(c.expandquad);
            const tNYXWaveFormat input = Input(44100, c.channels, bytes * 8, bytes, c.speakers);
            WAVEFORMATEXTENSIBLE out;
            NYXBuildOutputFormat(input, out, false);
            // Stops here if the channel count is wrong, because the expected bytes would then
            // describe another layout.
            ASSERT_EQ(out.Format.nChannels, c.order.size());
            const std::vector<std::uint8_t> in = Pattern(frames, int(c.channels), bytes);
            // Eight bytes more than the frames need, to show a write past the end.
            std::vector<std::uint8_t> dest(frames * out.Format.nBlockAlign + 8, 0xEE);
            NYXConvertToOutputFormat(dest.data(), in.data(), frames, input, out);
            std::vector<std::uint8_t> expected = Picked(in, frames, int(c.channels), bytes, c.order);
            // The same filler follows the expected frames, so one comparison covers both the
            // contents and the untouched tail.
            expected.resize(dest.size(), 0xEE);
            EXPECT_EQ(dest, expected);
        }
}

TEST_F(OutputFormat, SixteenBitConversions)
{
    struct tCase
    {
        const char *what;
        tBuilder builder;
        tNYXWaveFormat input;
        bool expandquad;
        std::vector<std::uint8_t> in;
        std::vector<vex_int16> out;
    };
    // 24-bit samples lose their lowest byte without rounding: 0x123456 gives 0x1234, and 0x7FFFFF
    // gives 32767, where rounding up would leave the range. Eight-bit samples are unsigned, so 0
    // becomes the lowest value, -32768. Mixing down takes the mean: 1000 and 3000 give 2000.
    const tCase cases[] = {
        {"24-bit stereo to 16-bit", NYXBuild16bitOutputFormat, Input(44100, 2, 24, 3), false,
         {0x56, 0x34, 0x12, 0x00, 0x00, 0x80}, {0x1234, -32768}},
        {"24-bit stereo to 16-bit quad", NYXBuild16bitOutputFormat, Input(44100, 2, 24, 3), true,
         {0xFF, 0xFF, 0x7F, 0x00, 0x01, 0xFF}, {32767, -255, 32767, -255}},
        {"8-bit mono to 16-bit quad", NYXBuild16bitOutputFormat, Input(44100, 1, 8, 1), true, {0x00}, {-32768, -32768,
                                                                                                       -32768, -32768}},
        {"16-bit stereo mixed down", NYXBuild16bitMonoOutputFormat, Input(44100, 2, 16, 2), false,
         {0xE8, 0x03, 0xB8, 0x0B}, {2000}},
        {"16-bit mono stays mono", NYXBuild16bitMonoOutputFormat, Input(44100, 1, 16, 2), false,
         {0x01, 0x80}, {-32767}},
    };
    for (const tCase &c : cases)
    {
        SCOPED_TRACE(c.what);
        NYXSetWaveExpandQuad(c.expandquad);
        WAVEFORMATEXTENSIBLE out;
        c.builder(c.input, out, false);
        // The destination holds 16-bit values, so any other output format has to stop the test
        // before the conversion.
        ASSERT_TRUE(NYXIsOutput16bitPCM(out));
        // Two values beyond the single converted frame, to show a write past its end.
        std::vector<vex_int16> dest(c.out.size() + 2, 0x5555);
        NYXConvertToOutputFormat(dest.data(), c.in.data(), 1, c.input, out);
        std::vector<vex_int16> expected = c.out;
        expected.resize(dest.size(), 0x5555);
        EXPECT_EQ(dest, expected);
    }
}

TEST_F(OutputFormat, FloatOutputIsCopied)
{
    const tNYXWaveFormat input = Input(44100, 2, 32, 4, 0, true);
    WAVEFORMATEXTENSIBLE out;
    NYXBuildOutputFormat(input, out, false);
    // The format has to be told apart from 16-bit PCM, or the floats would be converted instead of
    // copied.
    EXPECT_FALSE(NYXIsOutput16bitPCM(out));
    // Two of the values lie beyond full scale, so clipping on the way would change them.
    const float in[4] = {1.5f, -2.0f, 0.25f, 1e-3f};
    float dest[4] = {};
    NYXConvertToOutputFormat(dest, in, 2, input, out);
    EXPECT_EQ(std::memcmp(dest, in, sizeof(in)), 0);
}

TEST_F(OutputFormat, NothingHappensForEmptyCounts)
{
    const tNYXWaveFormat input = Input(44100, 2, 16, 2);
    WAVEFORMATEXTENSIBLE out;
    NYXBuildOutputFormat(input, out, false);
    std::uint8_t dest[8];
    std::memset(dest, 0xEE, sizeof(dest));
    const std::uint8_t src[8] = {};
    // The last count is the lowest 32-bit integer, written as a subtraction because 2147483648
    // does not fit an int. Multiplied by the block align it would overflow, and -1 turned into an
    // unsigned size would be huge, so the count has to be checked before it is used.
    for (vex_int32 n : {0, -1, -2147483647 - 1})
    {
        NYXConvertToOutputFormat(dest, src, n, input, out);
        // This one counts bytes and the next one frames; neither may write anything for these
        // counts.
        NYXFillSilence(dest, n, out);
        NYXFillSilenceFrames(dest, n, out);
    }
    for (std::uint8_t b : dest)
        EXPECT_EQ(b, 0xEE);
}

TEST_F(OutputFormat, Silence)
{
    struct tCase
    {
        tNYXWaveFormat input;
        bool expandquad;
        // Unsigned 8-bit samples rest at 0x80, while signed and float samples rest at zero.
        std::uint8_t value;
        // Taken from the output, after any expansion: 8-bit stereo becomes four channels and 4
        // bytes, and six 24-bit channels take 18.
        int blockalign;
    };
    const tCase cases[] = {
        {Input(44100, 1, 8, 1), false, 0x80, 1},  {Input(44100, 2, 8, 1), true, 0x80, 4},
        {Input(44100, 2, 16, 2), false, 0x00, 4}, {Input(44100, 6, 24, 3), false, 0x00, 18},
        {Input(44100, 1, 32, 4, 0, true), false, 0x00, 4},
    };
    for (const tCase &c : cases)
    {
        NYXSetWaveExpandQuad(c.expandquad);
        WAVEFORMATEXTENSIBLE out;
        NYXBuildOutputFormat(c.input, out, false);
        // The buffer sizes below are worked out from the expected value, so a different one must
        // stop the test.
        ASSERT_EQ(out.Format.nBlockAlign, c.blockalign);
        // Three frames and six bytes more, which must keep their 0x11.
        std::vector<std::uint8_t> dest(3 * c.blockalign + 6, 0x11);
        NYXFillSilenceFrames(dest.data(), 3, out);
        std::vector<std::uint8_t> expected(3 * c.blockalign, c.value);
        expected.resize(dest.size(), 0x11);
        EXPECT_EQ(dest, expected);
        // Wipes the first result, so that the next check sees only what the byte-counting call
        // writes.
        std::fill(dest.begin(), dest.end(), 0x11);
        // Five bytes is no whole number of frames for most of these layouts, so the fill must stop
        // in the middle of one. It fits even the smallest buffer, which has 3 * 1 + 6 = 9 bytes.
        NYXFillSilence(dest.data(), 5, out);
        for (int i = 0; i < int(dest.size()); i++)
            EXPECT_EQ(dest[i], i < 5 ? c.value : 0x11) << i;
    }
}

} // namespace
