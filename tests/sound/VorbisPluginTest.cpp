// The Ogg Vorbis module through the decoder manager: every frame as the reference decoder writes it,
// from a folder and from an archive, exact positions, and files it does not take.
#include "NYXPlugins.h"
#include "SoundTestSupport.h"
#include "sound/NYXPluginWaveDecoders.h"

#include <fstream>
#include <iterator>
#include <sstream>

using soundtest::ErrorOf;
using storagetest::W;

namespace {

// Base names; the suite's set-up makes an .ogg copy, an .oga copy, an archive member and a raw
// reference of each.
const char *const Sounds[] = {"dialog-information", "bell", "audio-channel-front-left"};
const std::string SoundFolder = "/usr/share/sounds/freedesktop/stereo/";

// Gives an empty string for a file that cannot be read; the frame test checks for that before it
// compares.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two lower-case digits for each byte, the high half first: 0x4f becomes "4f". The loop variable
// is unsigned because a negative char would index outside the digits.
std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

} // namespace

class VorbisPluginTest : public soundtest::FolderFixture
{
protected:
    // Runs once for the suite: it copies the sounds, lets oggdec write the references, and
    // describes the archive in a JSON file that the Python writer turns into arc.qb8.
    static void SetUpTestSuite()
    {
        MakeRoot("wyfr-vorbis-");
        std::string members;
        for (const char *sound : Sounds)
        {
            const std::string source = SoundFolder + sound + ".oga", copy = Root() + "/" + sound + ".ogg";
            ASSERT_TRUE(soundtest::RunCommand("cp '" + source + "' '" + copy + "' && cp '" + source + "' '" + Root() +
                                              "/'"));
            // With -R the output has no header, so frame n starts at byte n * framebytes of the
            // reference.
            ASSERT_TRUE(soundtest::RunCommand("oggdec -Q -R -o '" + Root() + "/" + sound + ".raw' '" + source + "'"));
            // The separator goes in front of every member but the first, since JSON allows no
            // trailing comma.
            members += std::string(members.empty() ? "" : ", ") + "{\"name\": \"" + sound + ".ogg\", \"hex\": \"" +
                       Hex(ReadFile(source)) + "\"}";
        }
        // The temporary stream closes at the end of the statement, so the whole description is on
        // disk before the script below reads it.
        std::ofstream(Root() + "/arc.json") << "{\"out\": \"" << Root() << "/arc.qb8\", \"members\": [" << members << "]}";
        ASSERT_TRUE(soundtest::RunCommand("python3 '" WYFR_TEST_DATA "/qb8/qb8_writer.py' '" + Root() +
                                          "/arc.json' >/dev/null"));
        // The extension fits but the contents do not, so the refusal has to come from reading the
        // file.
        std::ofstream(Root() + "/x.ogg") << "not a sound\n";
    }
    // The storage unit has to run before a module can be loaded by name, so the base class goes
    // first.
    void SetUp() override
    {
        FolderFixture::SetUp();
        NYXRegisterPluginWaveDecoderCreators();
        NYXLoadPlugin(W(WYFR_PLUGIN_DIR "/vorbis.qpm"));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the modules go while the storage unit is still running.
        NYXUnloadAllPlugins();
        FolderFixture::TearDown();
    }
};

TEST_F(VorbisPluginTest, FramesMatchTheReferenceDecoder)
{
    for (const char *sound : Sounds)
    {
        const std::string ref = ReadFile(Root() + "/" + sound + ".raw");
        // An empty reference would equal a decoder that renders nothing, so it must not get that
        // far.
        ASSERT_FALSE(ref.empty());
        // The same sound under both extensions and as an archive member, where '>' separates the
        // archive from the name inside it.
        for (const std::string &name : {std::string(sound) + ".ogg", std::string(sound) + ".oga",
                                        std::string("arc.qb8>") + sound + ".ogg"})
        {
            SCOPED_TRACE(name);
            std::unique_ptr<tNYXWaveDecoder> d(NYXCreateWaveDecoder(W(name)));
            tNYXWaveFormat f;
            d->GetFormat(f);
            const vex_uint framebytes = f.Channels * 2;
            EXPECT_EQ(f.BitsPerSample, 16u);
            EXPECT_FALSE(f.IsFloat);
            EXPECT_TRUE(f.Seekable);
            EXPECT_EQ(f.TotalSamples * framebytes, ref.size());
            // Milliseconds, with the fraction cut off by the integer division.
            EXPECT_EQ(f.TotalTime, f.TotalSamples * 1000 / f.SamplesPerSec);

            std::string all;
            std::vector<char> buf(framebytes * 1000);
            // Starts at 1 only to enter the loop, which ends when a call renders no frames.
            for (vex_uint got = 1; got;)
            {
                d->Render(buf.data(), 1000, got);
                all.append(buf.data(), got * framebytes);
            }
            EXPECT_TRUE(all == ref) << "decoded " << all.size() << " bytes of " << ref.size();

            // exact positions: the frames from there are the reference's
            for (vex_uint64 pos : {f.TotalSamples / 3, vex_uint64(1), f.TotalSamples - 10, vex_uint64(0)})
            {
                // The first move comes after the stream has reached its end, and the later ones go
                // back, forward and back again. Ten frames before the end is the last place where
                // the read below can be full.
                ASSERT_TRUE(d->SetPosition(pos));
                vex_uint got = 0;
                d->Render(buf.data(), 10, got);
                ASSERT_EQ(got, 10u);
                EXPECT_TRUE(std::string(buf.data(), 10 * framebytes) == ref.substr(pos * framebytes, 10 * framebytes))
                    << "at " << pos;
            }
        }
    }
}

TEST_F(VorbisPluginTest, FilesItRefusesAreNotItsKind)
{
    // A file with wrong contents and one that does not exist raise the same message. The delete
    // only matters if a decoder comes back after all.
    EXPECT_EQ(ErrorOf([] { delete NYXCreateWaveDecoder(W("x.ogg")); }), "x.ogg は対応できない Wave 形式です");
    EXPECT_EQ(ErrorOf([] { delete NYXCreateWaveDecoder(W("missing.ogg")); }),
              "missing.ogg は対応できない Wave 形式です");
}

// A damaged setup header whose codebooks the library cannot build: it fails to make the stream ready and
// keeps the half-built books, so a second read or seek would decode with them (a division by zero).
// The stream gives no frames and refuses positions, however often it is asked.
TEST_F(VorbisPluginTest, AStreamTheLibraryCannotMakeReadyStaysSilent)
{
    ASSERT_TRUE(soundtest::RunCommand("cp '" WYFR_TEST_DATA "/../fuzz/corpus/vorbis/155d5c7e2cbfcc40139a1cc50b7bbcc0471cc312' '" + Root() +
                                      "/bad-codebook.ogg'"));
    std::unique_ptr<tNYXWaveDecoder> d(NYXCreateWaveDecoder(W("bad-codebook.ogg")));
    tNYXWaveFormat f;
    d->GetFormat(f);
    std::vector<char> buf(f.Channels * 2 * 64);
    for (int round = 0; round < 3; round++)
    {
        // Starts at 1 so that the zero expected below must have been written by Render.
        vex_uint got = 1;
        d->Render(buf.data(), 64, got);
        EXPECT_EQ(got, 0u);
        // Reads and moves alternate over the rounds, so each is also tried after the other has
        // failed.
        EXPECT_FALSE(d->SetPosition(0));
    }
}
