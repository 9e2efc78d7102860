// The decoder manager and the RIFF/WAVE reader over Python-made files with exact headers.
#include "NYXMessages.h"
#include "SoundTestSupport.h"
#include "VEXMessage.h"

#include <cstring>
#include <vector>

namespace {

using namespace soundtest;

// Adds nothing; it gives these tests a suite name of their own, and with it their own folder of
// wave files.
class WaveDecoderTest : public WaveFilesFixture
{
};

// What opening a file by name can lead to: a decoder, the manager's message about an unknown
// format, or the storage unit's read error when the file ends inside its header.
enum tOutcome
{
    Accepted,
    Refused,
    ReadError,
};

// Everything after the outcome has a default, so the rows for files that do not open give only the
// first two fields.
struct tHeaderCase
{
    const char *File;
    tOutcome Outcome;
    // the format an accepted file reads as
    vex_uint32 Rate = 0, Channels = 0, Bits = 0, Bytes = 0;
    // Counted in frames: a mono and a stereo file of 100 frames both have 100 here.
    vex_uint64 Total = 0;
    bool IsFloat = false;
    // Zero unless the header is an extensible one that names its speakers.
    vex_uint32 Speakers = 0;
};

// Bits are the valid ones and Bytes the size of the container, which differ for ext24in32.wav: 24
// bits in 4 bytes. The name counts too: .WAV is taken like .wav, while .wave and a name without
// extension are refused.
const tHeaderCase HeaderCases[] = {
    {"pcm8_mono.wav", Accepted, 8000, 1, 8, 1, 100, false, 0},
    {"pcm16_stereo_other_chunk.wav", Accepted, 44100, 2, 16, 2, 100, false, 0},
    {"pcm24.wav", Accepted, 48000, 2, 24, 3, 10, false, 0},
    {"pcm32.wav", Accepted, 22050, 1, 32, 4, 10, false, 0},
    {"float32.wav", Accepted, 44100, 2, 32, 4, 10, true, 0},
    {"ext24in32.wav", Accepted, 44100, 2, 24, 4, 10, false, 3},
    {"extfloat.wav", Accepted, 44100, 1, 32, 4, 10, true, 4},
    {"data_shorter.wav", Accepted, 44100, 2, 16, 2, 10, false, 0},
    {"odd_chunk_padded.wav", Accepted, 44100, 2, 16, 2, 100, false, 0},
    {"odd_chunk_unpadded.wav", Accepted, 44100, 2, 16, 2, 100, false, 0},
    {"odd_fmt_padded.wav", Accepted, 44100, 2, 16, 2, 100, false, 0},
    {"UPPER.WAV", Accepted, 44100, 2, 16, 2, 100, false, 0},
    {.File = "float64.wav", .Outcome = Refused},
    {.File = "pcm12.wav", .Outcome = Refused},
    {.File = "pcm4.wav", .Outcome = Refused},
    {.File = "pcm40.wav", .Outcome = Refused},
    {.File = "bad_align.wav", .Outcome = Refused},
    {.File = "ext_size0.wav", .Outcome = Refused},
    {.File = "ext_unknown.wav", .Outcome = Refused},
    {.File = "tag2.wav", .Outcome = Refused},
    {.File = "zero_channels.wav", .Outcome = Refused},
    {.File = "zero_rate.wav", .Outcome = Refused},
    {.File = "data_too_long.wav", .Outcome = Refused},
    {.File = "no_data.wav", .Outcome = Refused},
    {.File = "not_riff.wav", .Outcome = Refused},
    {.File = "not_wave.wav", .Outcome = Refused},
    {.File = "lower.wave", .Outcome = Refused},
    {.File = "noextension", .Outcome = Refused},
    {.File = "cut_in_tag.wav", .Outcome = ReadError},
    {.File = "cut_in_rate.wav", .Outcome = ReadError},
};

TEST_F(WaveDecoderTest, HeaderTable)
{
    for (const tHeaderCase &c : HeaderCases)
    {
        SCOPED_TRACE(c.File);
        std::unique_ptr<tNYXWaveDecoder> decoder;
        // ErrorOf gives "(nothing raised)" when the action succeeds, and the lambda leaves the
        // decoder in the variable above.
        std::string error = ErrorOf([&] { decoder = Open(c.File); });
        switch (c.Outcome)
        {
        case Accepted: {
            ASSERT_EQ(error, "(nothing raised)");
            ASSERT_TRUE(decoder);
            tNYXWaveFormat f;
            // Filled with a pattern so that a field GetFormat forgets to set fails its comparison
            // instead of happening to be zero.
            std::memset(&f, 0xcc, sizeof f);
            decoder->GetFormat(f);
            EXPECT_EQ(f.SamplesPerSec, c.Rate);
            EXPECT_EQ(f.Channels, c.Channels);
            EXPECT_EQ(f.BitsPerSample, c.Bits);
            EXPECT_EQ(f.BytesPerSample, c.Bytes);
            EXPECT_EQ(f.TotalSamples, c.Total);
            // Whole milliseconds, rounded down: 100 frames at 44100 Hz are 100000 / 44100 = 2, and
            // 10 frames are 0.
            EXPECT_EQ(f.TotalTime, c.Total * 1000 / c.Rate);
            EXPECT_EQ(f.SpeakerConfig, c.Speakers);
            EXPECT_EQ(f.IsFloat, c.IsFloat);
            EXPECT_TRUE(f.Seekable);
            break;
        }
        case Refused:
            EXPECT_EQ(error, N(NYXFormatMessage(NYXUnknownWaveFormat, W(c.File))));
            // The comparison above takes its text from the message table and would follow any
            // change there; this one holds the wording itself.
            EXPECT_NE(error.find("は対応できない Wave 形式です"), std::string::npos);
            break;
        case ReadError:
            EXPECT_EQ(error, N(VEXReadError.GetMessage()));
            break;
        }
    }
}

// The creator answers null (not an error) for the files it refuses, so later creators may take them.
TEST_F(WaveDecoderTest, RefusedStreamsGiveNull)
{
    for (const char *name : {"pcm12.wav", "data_too_long.wav", "not_riff.wav"})
    {
        tVEXBinaryStream *s = NYXOpenStorageStream(W(name), NYX_BS_READ);
        // Calls the creator directly, past the manager, which would turn the null into an error.
        EXPECT_EQ(NYXCreateRIFFWaveDecoder(s), nullptr) << name;
    }
}

// Renders once into a buffer filled with 0x5a5a, so the caller can see which values were written.
// There is room for n stereo frames and four values more; full receives Render's own answer.
std::vector<vex_int16> RenderAll(tNYXWaveDecoder &d, vex_uint n, vex_uint &rendered, bool &full)
{
    std::vector<vex_int16> out(n * 2 + 4, 0x5a5a);
    full = d.Render(out.data(), n, rendered);
    return out;
}

TEST_F(WaveDecoderTest, RenderAndSetPosition)
{
    // A mono file of 1300 frames in which each sample equals its frame number, so a value read
    // back shows its position.
    std::unique_ptr<tNYXWaveDecoder> d = Open("ramp1300.wav");
    ASSERT_TRUE(d);
    vex_uint rendered = 0;
    bool full = false;
    std::vector<vex_int16> out = RenderAll(*d, 1000, rendered, full);
    // True means that all the requested frames came. The next calls give the remaining 300 and
    // then none, both with false.
    EXPECT_TRUE(full);
    EXPECT_EQ(rendered, 1000u);
    EXPECT_EQ(out[999], 999);
    out = RenderAll(*d, 1000, rendered, full);
    EXPECT_FALSE(full);
    EXPECT_EQ(rendered, 300u);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[299], 1299);
    // A short render leaves the rest of the buffer alone and does not fill it with silence.
    EXPECT_EQ(out[300], 0x5a5a);
    out = RenderAll(*d, 1000, rendered, full);
    EXPECT_FALSE(full);
    EXPECT_EQ(rendered, 0u);

    EXPECT_TRUE(d->SetPosition(1299));
    // The length itself is not a valid position; the last frame, 1299, is the highest one.
    EXPECT_FALSE(d->SetPosition(1300));
    out = RenderAll(*d, 2, rendered, full); // the failed move kept the position
    EXPECT_EQ(rendered, 1u);
    EXPECT_EQ(out[0], 1299);
    EXPECT_TRUE(d->SetPosition(7));
    out = RenderAll(*d, 3, rendered, full);
    EXPECT_TRUE(full);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
}

// A data chunk shorter than the rest of the file plays only what it claims.
TEST_F(WaveDecoderTest, ShortDataChunkEndsWhereItClaims)
{
    std::unique_ptr<tNYXWaveDecoder> d = Open("data_shorter.wav");
    ASSERT_TRUE(d);
    std::vector<vex_int16> out(400, 0x5a5a);
    vex_uint rendered = 0;
    EXPECT_FALSE(d->Render(out.data(), 100, rendered));
    EXPECT_EQ(rendered, 10u);
    // Ten stereo frames are 20 values, so 18 and 19 are the last frame and 20 must be untouched.
    EXPECT_EQ(out[18], 9);
    EXPECT_EQ(out[19], 9);
    EXPECT_EQ(out[20], 0x5a5a);
}

// Padded and unpadded files with an odd chunk before the data read the same frames.
TEST_F(WaveDecoderTest, OddChunksBeforeTheDataReadTheSameFrames)
{
    std::vector<std::vector<vex_int16>> all;
    for (const char *name : {"pcm16_stereo_other_chunk.wav", "odd_chunk_padded.wav", "odd_chunk_unpadded.wav",
                             "odd_fmt_padded.wav"})
    {
        std::unique_ptr<tNYXWaveDecoder> d = Open(name);
        ASSERT_TRUE(d) << name;
        std::vector<vex_int16> out(200);
        vex_uint rendered = 0;
        // True here shows that all 100 frames are present, although each file has something
        // different in front of its data.
        EXPECT_TRUE(d->Render(out.data(), 100, rendered)) << name;
        all.push_back(out);
    }
    for (const auto &out : all)
        EXPECT_EQ(out, all[0]);
    // Equal results could still all be wrong in the same way, so the last sample is also checked
    // against its known value.
    EXPECT_EQ(all[0][199], 99);
}

} // namespace
