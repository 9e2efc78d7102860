// The RIFF/WAVE decoder and the converters against sox as the reference reader, on an alsa-utils sound
// and copies sox makes of it in other layouts.
#include "SoundTestSupport.h"
#include "VEXGccWarnings.h"
#include "sound/NYXWaveFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace soundtest;

// The tests below rely on this sound being mono, 16-bit, 48000 Hz and 68545 frames long.
const std::string Sound = "/usr/share/sounds/alsa/Front_Center.wav";

// A file that cannot be opened gives an empty vector and no error, so the callers' comparisons
// have to catch it.
std::vector<vex_uint8> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<vex_uint8>(std::istreambuf_iterator<char>(in), {});
}

class SoxReferenceTest : public WaveFilesFixture
{
protected:
    // sox's raw output for `args` (input file first) as bytes.
    static std::vector<vex_uint8> SoxRaw(const std::string &args)
    {
        // Every call writes the same file; the bytes are in memory before the next call replaces
        // them.
        const std::string out = Path("sox.raw");
        EXPECT_TRUE(RunCommand("sox " + args + " '" + out + "'")) << args;
        return ReadBytes(out);
    }

    // Every frame of a copy in the sound folder, rendered in pieces of 1000 frames.
    static std::vector<vex_uint8> Decode(const std::string &name, tNYXWaveFormat &format)
    {
        std::unique_ptr<tNYXWaveDecoder> d = Open(name);
        EXPECT_TRUE(d) << name;
        // ASSERT_TRUE works only in functions returning void, so the check above does not stop and
        // this return keeps a null decoder from being used.
        if (!d)
            return {};
        d->GetFormat(format);
        const vex_size frame = format.BytesPerSample * format.Channels;
        std::vector<vex_uint8> all, piece(frame * 1000);
        // Starts at 1 only to enter the loop; a call that renders nothing ends it. 68545 frames
        // take 68 full pieces, one of 545 and a last empty call.
        for (vex_uint rendered = 1; rendered;)
        {
            d->Render(piece.data(), 1000, rendered);
            // Only the rendered part is taken, since the rest of the piece still holds older
            // frames after a short call.
            all.insert(all.end(), piece.begin(), piece.begin() + vex_int64(rendered * frame));
        }
        return all;
    }

    // The base class comes first because it starts the storage unit and sets the current directory
    // that Open resolves names in. The folder lasts for the whole suite, so the sound is copied
    // again for each test.
    void SetUp() override
    {
        WaveFilesFixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(Sound)) << "alsa-utils' sounds are needed (scripts/deps.sh)";
        std::filesystem::copy_file(Sound, Path("center.wav"), std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(SoxReferenceTest, CopiesRenderTheBytesSoxReads)
{
    // A null SoxArgs marks the sound itself, which needs no conversion; the last three fields are
    // what the decoder must report.
    const struct
    {
        const char *Name, *SoxArgs;
        vex_uint32 Channels, Bytes;
        bool IsFloat;
    } copies[] = {
        {"center.wav", nullptr, 1, 2, false},
        {"c8.wav", "-b 8 -e unsigned-integer", 1, 1, false},
        {"c24.wav", "-b 24", 1, 3, false},
        {"c32.wav", "-b 32 -e signed-integer", 1, 4, false},
        {"cfloat.wav", "-b 32 -e floating-point", 1, 4, true},
        {"c6.wav", "-c 6", 6, 2, false},
    };
    for (const auto &c : copies)
    {
        SCOPED_TRACE(c.Name);
        if (c.SoxArgs)
        {
            // With -D sox adds no dither, so a copy with fewer bits comes out the same on every
            // run.
            ASSERT_TRUE(RunCommand("sox -D '" + Path("center.wav") + "' " + c.SoxArgs + " '" + Path(c.Name) + "'"));
        }
        tNYXWaveFormat format;
        std::vector<vex_uint8> ours = Decode(c.Name, format);
        EXPECT_EQ(format.Channels, c.Channels);
        EXPECT_EQ(format.BytesPerSample, c.Bytes);
        EXPECT_EQ(format.IsFloat, c.IsFloat);
        EXPECT_EQ(format.SamplesPerSec, 48000u);
        // The total counts frames, not single samples, so the six-channel copy has the same number
        // as the mono ones.
        EXPECT_EQ(format.TotalSamples, 68545u);
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        EXPECT_TRUE(ours == SoxRaw("'" + Path(c.Name) + "' -t raw")) << "the frames differ from sox's";
        VEX_GCC_IGNORE_END
    }
}

TEST_F(SoxReferenceTest, PaddedOddChunkBeforeTheDataChangesNothing)
{
    // The script puts an odd-sized chunk and its padding byte ahead of the data; a reader that
    // lost count of the padding would miss the data chunk or start it one byte off.
    ASSERT_TRUE(RunCommand("python3 '" WYFR_TEST_DATA "/../sound/wave_fixtures.py' --odd-chunk '" + Path("center.wav") +
                           "' '" + Path("center_odd.wav") + "'"));
    tNYXWaveFormat a, b;
    std::vector<vex_uint8> original = Decode("center.wav", a);
    std::vector<vex_uint8> odd = Decode("center_odd.wav", b);
    EXPECT_EQ(b.TotalSamples, a.TotalSamples);
    EXPECT_TRUE(odd == original);
}

TEST_F(SoxReferenceTest, SixteenBitToFloatOnThePlainPath)
{
    tNYXWaveFormat format;
    std::vector<vex_uint8> pcm = Decode("center.wav", format);
    const vex_int n = vex_int(format.TotalSamples);
    std::vector<float> ours(vex_size(n) * format.Channels);
    // The sample size is given as fixed numbers, which holds because the copied sound is 16-bit.
    NYXConvertPCMToFloatOn(tNYXPCMPath::Plain, ours.data(), pcm.data(), vex_int(format.Channels), 2, 16, false, n);
    std::vector<vex_uint8> ref = SoxRaw("-D '" + Path("center.wav") + "' -e floating-point -b 32 -t raw");
    // Must stop the test on a mismatch, since the comparison below reads this many bytes from both
    // buffers.
    ASSERT_EQ(ref.size(), ours.size() * 4);
    // Every 16-bit value fits a float exactly, so the results can be compared bit for bit, with no
    // tolerance.
    EXPECT_EQ(std::memcmp(ref.data(), ours.data(), ref.size()), 0);
}

TEST_F(SoxReferenceTest, TwentyFourTo16BitsWithinOneOfSox)
{
    // The volume change fills the lowest byte of the 24-bit samples. Without it that byte would be
    // zero throughout and the way back to 16 bits would lose nothing, leaving the rounding
    // untested.
    ASSERT_TRUE(RunCommand("sox -D '" + Path("center.wav") + "' -b 24 '" + Path("c24.wav") + "' vol 0.937"));
    tNYXWaveFormat format;
    std::vector<vex_uint8> pcm = Decode("c24.wav", format);
    const vex_int n = vex_int(format.TotalSamples);
    // One value for each frame is enough only because the sound is mono.
    std::vector<vex_int16> ours(static_cast<vex_size>(n));
    NYXConvertPCMTo16bits(ours.data(), pcm.data(), format, n, false);
    std::vector<vex_uint8> ref = SoxRaw("-D '" + Path("c24.wav") + "' -b 16 -t raw");
    ASSERT_EQ(ref.size(), ours.size() * 2);
    int worst = 0;
    for (vex_size i = 0; i < ours.size(); i++)
    {
        vex_int16 r;
        std::memcpy(&r, &ref[i * 2], 2);
        worst = std::max(worst, std::abs(int(r) - int(ours[i])));
    }
    // The two may round the dropped byte differently, which moves a sample by one step at most.
    EXPECT_LE(worst, 1);
}

} // namespace
