// The sound device over SDL's disk driver: what the log says about the device and its primary format,
// what reaches the output file when secondary buffers play (gains, pans, rates, 3D), the fall-backs, the
// injected failures, and the device's lifetime. Reference data: alsa-utils' Front_Center.wav turned into
// raw samples by sox.
#include "../base/EventTestSupport.h"
#include "SoundTestSupport.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXMainThreadSink.h"
#include "VEXError.h"
#include "sound/NYXWaveSoundOptions.h"
#include "sound/platform/NYXDirectSoundDevice.h"
#include "sound/platform/NYXDirectSoundSDL.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tOptionTexts = std::map<std::u16string, std::u16string>;
constexpr const char *FrontCenter = "/usr/share/sounds/alsa/Front_Center.wav";

using soundtest::ErrorOf;
using soundtest::N;

// Guards LogLines, which the log callback appends to while the tests search it or empty it.
std::mutex LogLock;
std::vector<std::string> LogLines;
void CollectLog(const ttstr &line)
{
    std::lock_guard lock(LogLock);
    LogLines.push_back(N(line));
}

// Polls the condition every 2 ms and answers whether it came to hold in time. The condition is
// tested before the clock, so it runs at least once, and one that turns true during the last sleep
// still counts. The steady clock keeps a change of the system time from shortening or stretching
// the wait.
bool WaitFor(const std::function<bool()> &condition, int seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The cast makes the result code print as eight hex digits, such as 0x80004005; with the prefix
// and the terminator that is 11 characters of the 16.
std::string Code(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// A file that cannot be opened reads as empty, so callers see a missing output as one without
// samples.
std::vector<char> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Bytes at the end that do not fill a whole sample are dropped: 7 bytes read as 16-bit values give
// 3 samples. The copy goes through memcpy because the byte buffer is not a T array.
template <class T> std::vector<T> ReadSamples(const std::string &path)
{
    const std::vector<char> bytes = ReadFile(path);
    std::vector<T> v(bytes.size() / sizeof(T));
    if (!v.empty())
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

// Gives each test a directory of its own, SDL's disk driver writing to a file in it, an empty log
// and the default sound options. Tests that need other options call UseOptions before they open
// the device, since the primary format is settled while opening.
class DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep test programs that run side by side from writing
        // to the same output file.
        Dir = fs::temp_directory_path() / ("wyfr-device-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
        Output = (Dir / "out.raw").string();
        // no device is open and SDL's audio is down, whatever a test before left (a movie module that
        // played sound leaves SDL's audio started on the driver of its time): the device starts it on
        // the driver set below
        NYXCloseDirectSound();
        // SDL counts the starts of a subsystem, so one quit may not be enough; the loop goes on
        // until the audio is really down. Otherwise the next start would keep the old driver and
        // ignore the variables set below.
        while (SDL_WasInit(SDL_INIT_AUDIO))
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        Environment.Set("SDL_AUDIODRIVER", "disk");
        Environment.Set("SDL_DISKAUDIOFILE", Output);
        Environment.Set("SDL_DISKAUDIODELAY", "1"); // ten times real time: the tests wait on what is written
        {
            std::lock_guard lock(LogLock);
            LogLines.clear();
        }
        NYXSetOnLogCallback(CollectLog);
        UseOptions({});
        NYXSetSDLDirectSoundFocus(true); // whatever a form test before left
    }
    // The device is closed first, while the log callback, the options and the output directory it
    // works with still exist; only then is each of them taken away.
    void TearDown() override
    {
        NYXCloseDirectSound();
        NYXSetOnLogCallback(nullptr);
        // An injected result that the test did not use up would otherwise fail a call in the next
        // test.
        NYXClearDirectSoundInjections();
        // The device's options point at a member of this fixture, which is about to be destroyed.
        NYXSetDirectSoundTestOptions(nullptr);
        Environment.Restore();
        std::error_code ec;
        // The error code overload keeps a directory that cannot be removed from throwing out of
        // the tear-down.
        fs::remove_all(Dir, ec);
    }

    // Parses the texts as the program would and installs the result by address, so Options has to
    // stay alive until TearDown takes the pointer back. A second call replaces all settings;
    // nothing given before is kept.
    void UseOptions(const tOptionTexts &given)
    {
        Options = NYXParseWaveSoundOptions([&](const vex_char *name, tVEXVariant *value) {
            auto it = given.find(name);
            if (it == given.end())
                return false;
            *value = tVEXVariant(ttstr(it->second.c_str()));
            return true;
        });
        NYXSetDirectSoundTestOptions(&Options);
    }

    // Looks for the text anywhere within a single logged line; text spread over two lines is not
    // found.
    bool Logged(const std::string &text)
    {
        std::lock_guard lock(LogLock);
        for (const std::string &line : LogLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    int LoggedCount(const std::string &text)
    {
        std::lock_guard lock(LogLock);
        int n = 0;
        for (const std::string &line : LogLines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    // Answers 0 while the file does not exist yet. On an error file_size gives the largest value
    // of its type, which would pass every check for growth.
    std::uintmax_t OutputSize()
    {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(Output, ec);
        return ec ? 0 : size;
    }

    // A secondary buffer holding `samples` (16-bit, interleaved) at `rate`.
    IDirectSoundBuffer *MakeBuffer(const std::vector<vex_int16> &samples, vex_uint32 rate, vex_uint16 channels,
                                   std::uint32_t flags)
    {
        // Only the plain part of the record is filled in, which is all that a WAVE_FORMAT_PCM
        // buffer needs.
        WAVEFORMATEXTENSIBLE f{};
        f.Format.wFormatTag = WAVE_FORMAT_PCM;
        f.Format.nChannels = channels;
        f.Format.nSamplesPerSec = rate;
        f.Format.wBitsPerSample = 16;
        // Two bytes a sample: stereo makes a frame of 4 bytes, and at 44100 Hz the next line gives
        // 176400 bytes a second.
        f.Format.nBlockAlign = static_cast<vex_uint16>(2 * channels);
        f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = flags | DSBCAPS_GETCURRENTPOSITION2;
        // The buffer is exactly as long as the sound, so a buffer played without looping ends with
        // the last given sample.
        desc.dwBufferBytes = static_cast<std::uint32_t>(samples.size() * 2);
        desc.lpwfxFormat = &f.Format;
        IDirectSound *ds = NYXGetDirectSoundNoAddRef();
        // a refusal ends the case with what was refused (a C++ exception the test runner reports), not
        // with a call through a null buffer
        if (!ds)
            throw std::runtime_error("no sound device to make a buffer on");
        IDirectSoundBuffer *b = nullptr;
        if (const HRESULT hr = ds->CreateSoundBuffer(&desc, &b, nullptr); hr != DS_OK || !b)
            throw std::runtime_error("CreateSoundBuffer refused a buffer of " + std::to_string(rate) + " Hz, " +
                                     std::to_string(channels) + " channels: " + Code(hr));
        void *p1, *p2;
        std::uint32_t n1, n2;
        // The lock starts at 0 and covers the whole buffer, so it cannot wrap; everything lies in
        // the first part and only that is copied.
        if (const HRESULT hr = b->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0); hr != DS_OK)
        {
            // The exception would otherwise leave the buffer without an owner.
            b->Release();
            throw std::runtime_error("a new buffer refused its lock: " + Code(hr));
        }
        std::memcpy(p1, samples.data(), n1);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
        // The caller owns the one reference. Hand it to PlayTogether, which releases it, or
        // release it in the test.
        return b;
    }

    // Plays the buffers together (once) and answers the output written until all of them have ended,
    // as 16-bit samples.
    std::vector<vex_int16> PlayTogether(const std::vector<IDirectSoundBuffer *> &buffers)
    {
        // The mixer stands still until every buffer has been started, so all of them begin in the
        // same output frame. Without the hold one could start a block earlier than the next, and
        // their samples would not add up one to one.
        NYXHoldDirectSoundMixer(true);
        for (IDirectSoundBuffer *b : buffers)
            EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
        NYXHoldDirectSoundMixer(false);
        // The buffers were started without looping, so each stops by itself at its end. The
        // statuses are asked anew in every round, and one buffer that still plays is enough to go
        // on waiting.
        EXPECT_TRUE(WaitFor([&] {
            for (IDirectSoundBuffer *b : buffers)
            {
                std::uint32_t status = 0;
                b->GetStatus(&status);
                if (status & DSBSTATUS_PLAYING)
                    return false;
            }
            return true;
        }));
        // This uses up the callers' references, and the device is closed right after. The pointers
        // must not be used once this method has returned, and a test that plays again has to open
        // the device again.
        for (IDirectSoundBuffer *b : buffers)
            b->Release();
        NYXCloseDirectSound(); // flushes and closes the output file
        return ReadSamples<vex_int16>(Output);
    }

    // Raw 16-bit mono samples of the reference sound, at its own rate or converted by sox.
    std::vector<vex_int16> Reference(const std::string &soxargs)
    {
        const std::string raw = (Dir / "ref.raw").string();
        // The extra arguments stand between the output format and the output name, so "-r 44100"
        // sets the rate sox converts to, and empty arguments keep the rate of the source.
        const std::string cmd = std::string("sox '") + FrontCenter + "' -t raw -e signed -b 16 " + soxargs + " '" + raw +
                                "' 2>/dev/null";
        // Fails the test when sox or the source file is missing; the samples then come back empty
        // or incomplete.
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return ReadSamples<vex_int16>(raw);
    }

    tScopedEnvironment Environment;
    fs::path Dir;
    std::string Output;
    // The device reads these through the pointer that UseOptions installs.
    tNYXWaveSoundOptions Options;
};

// The first frame of `out` (frames of `channels`) that is not silent.
std::size_t FirstSound(const std::vector<vex_int16> &out, int channels)
{
    // The division turns a sample index into a frame index: in stereo, sample 7 belongs to frame
    // 3. Output that is silent throughout answers its frame count.
    for (std::size_t i = 0; i < out.size(); i++)
        if (out[i])
            return i / channels;
    return out.size() / channels;
}

// Taken from FirstSound of the output, this index gives the frame where the buffer started. If the
// reference is silent for 3 samples and the output's first sound is in frame 444, the buffer began
// at frame 441.
std::size_t FirstNonZero(const std::vector<vex_int16> &v)
{
    for (std::size_t i = 0; i < v.size(); i++)
        if (v[i])
            return i;
    return v.size();
}

// --- the device and its primary format ------------------------------------------------------------------

TEST_F(DeviceTest, DefaultsLogTheDeviceAndTheAcceptedFormatAndWriteCDRateStereo)
{
    Environment.Set("SDL_DISKAUDIODELAY", nullptr); // real time
    NYXOpenDirectSound();
    EXPECT_TRUE(Logged("(info) DirectSound Driver/Device found : "));
    EXPECT_TRUE(Logged(" [disk]"));
    EXPECT_TRUE(Logged("(info) Accepted DirectSound primary buffer format : format container = "
                       "WAVE_FORMAT_EXTENSIBLE, frequency = 44100Hz, bits = 16bits, channels = 2, valid bits = 16bits, "
                       "channel mask = 0x00000003, sub type = KSDATAFORMAT_SUBTYPE_PCM"));
    EXPECT_FALSE(Logged("Warning"));
    vex_int rate = 0, channels = 0;
    vex_uint16 format = 0;
    ASSERT_TRUE(NYXGetDirectSoundDeviceSpec(&rate, &channels, &format));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(format, AUDIO_S16SYS);

    // the file grows by whole frames, and no faster than 176400 bytes a second
    const auto start = std::chrono::steady_clock::now();
    // Waits for 44100 more bytes, a quarter of a second at 44100 frames of 4 bytes. The 0.05
    // seconds and the factor of 1.5 leave room for blocks that are written in one go.
    const std::uintmax_t first = OutputSize();
    ASSERT_TRUE(WaitFor([&] { return OutputSize() >= first + 44100; }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uintmax_t grown = OutputSize() - first;
    EXPECT_LE(grown / (seconds + 0.05), 176400 * 1.5);
    NYXCloseDirectSound();
    // Two channels of 16 bits make 4 bytes, so a remainder would mean that closing cut a frame in
    // two.
    EXPECT_EQ(OutputSize() % 4, 0u);
}

// What the primary buffer accepts for the sound options: the format logged, what SDL opened, and whether the
// fall-back warning was logged.
TEST_F(DeviceTest, PrimaryFormatByOptions)
{
    // Accepted is the log text that follows the fixed beginning of the line, while Rate and
    // SDLFormat are what SDL itself reports. A row therefore fails if the log and the opened
    // device disagree.
    struct tRow
    {
        tOptionTexts Options;
        const char *Accepted;
        vex_int Rate;
        vex_uint16 SDLFormat;
        const char *Warning; // null: none
    };
    // Without -wspritry the extensible description is the one accepted wherever the sample size is
    // taken. The value 0 leads to plain PCM, and 2 with float samples to the plain float format.
    // The rows with 8 and 32 bits show that both sizes reach SDL as they are.
    const tRow rows[] = {
        {{{u"-wsbits", u"f32"}, {u"-wsfreq", u"48000"}},
         "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 48000Hz, bits = 32bits, channels = 2, valid bits = "
         "32bits, channel mask = 0x00000003, sub type = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT",
         48000, AUDIO_F32SYS, nullptr},
        {{{u"-wspritry", u"0"}},
         "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 16bits, channels = 2", 44100, AUDIO_S16SYS,
         nullptr},
        {{{u"-wspritry", u"2"}, {u"-wsbits", u"f32"}},
         "format container = WAVE_FORMAT_IEEE_FLOAT, frequency = 44100Hz, bits = 32bits, channels = 2", 44100,
         AUDIO_F32SYS, nullptr},
        // 24-bit samples are refused as A and B; C (16 bits) holds
        {{{u"-wsbits", u"i24"}},
         "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 16bits, channels = 2", 44100, AUDIO_S16SYS,
         nullptr},
        {{{u"-wsbits", u"i8"}, {u"-wsfreq", u"22050"}},
         "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 22050Hz, bits = 8bits, channels = 2, valid bits = "
         "8bits, channel mask = 0x00000003, sub type = KSDATAFORMAT_SUBTYPE_PCM",
         22050, AUDIO_U8, nullptr},
        {{{u"-wsbits", u"i32"}},
         "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 44100Hz, bits = 32bits, channels = 2, valid bits = "
         "32bits, channel mask = 0x00000003, sub type = KSDATAFORMAT_SUBTYPE_PCM",
         44100, AUDIO_S32SYS, nullptr},
        // no attempt holds: the warning with the last refusal, then 44100 Hz, 16 bits, stereo
        {{{u"-wsfreq", u"50"}},
         "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 16bits, channels = 2", 44100, AUDIO_S16SYS,
         "Warning: IDirectSoundBuffer::SetFormat failed. (50Hz, 16bits, 2channels)/HR=88780064"},
    };
    for (const tRow &row : rows)
    {
        SCOPED_TRACE(row.Accepted);
        {
            // The log has to be emptied between rows: a line left by an earlier row could satisfy
            // this one, and its warning would break a row that expects none.
            std::lock_guard lock(LogLock);
            LogLines.clear();
        }
        UseOptions(row.Options);
        NYXOpenDirectSound();
        EXPECT_TRUE(Logged(std::string("(info) Accepted DirectSound primary buffer format : ") + row.Accepted));
        vex_int rate = 0, channels = 0;
        vex_uint16 format = 0;
        ASSERT_TRUE(NYXGetDirectSoundDeviceSpec(&rate, &channels, &format));
        EXPECT_EQ(rate, row.Rate);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(format, row.SDLFormat);
        if (row.Warning)
        {
            EXPECT_TRUE(Logged(row.Warning));
            EXPECT_TRUE(Logged("Retrying with 44100Hz, 16bits, 2channels"));
        }
        else
            EXPECT_FALSE(Logged("Warning"));
        // The next row's options take effect only on a device that is opened anew.
        NYXCloseDirectSound();
    }
}

TEST_F(DeviceTest, FloatOutputHoldsTheMixAsFloats)
{
    // The device runs at the 48000 Hz of the reference sound, so nothing is resampled and the
    // samples can be compared exactly.
    UseOptions({{u"-wsbits", u"f32"}, {u"-wsfreq", u"48000"}});
    NYXOpenDirectSound();
    const std::vector<vex_int16> ref = Reference("");
    IDirectSoundBuffer *b = MakeBuffer(ref, 48000, 1, DSBCAPS_CTRLVOLUME);
    NYXHoldDirectSoundMixer(true);
    b->Play(0, 0, 0);
    NYXHoldDirectSoundMixer(false);
    ASSERT_TRUE(WaitFor([&] {
        std::uint32_t status;
        b->GetStatus(&status);
        return !(status & DSBSTATUS_PLAYING);
    }));
    b->Release();
    NYXCloseDirectSound();
    const std::vector<float> out = ReadSamples<float>(Output);
    std::size_t start = 0;
    // Skips the silence written before the buffer was started; start counts samples, two to a
    // frame.
    while (start < out.size() && out[start] == 0.0f)
        start++;
    const std::size_t k = FirstNonZero(ref);
    // The subtraction below is unsigned and would wrap if the first sound came earlier than the
    // reference allows.
    ASSERT_GE(start / 2, k);
    const std::size_t origin = start / 2 - k; // frames
    ASSERT_GE(out.size() / 2, origin + ref.size());
    for (std::size_t i = 0; i < ref.size(); i++)
    {
        // Dividing a 16-bit value by 32768 is exact in a float, so equality is asked and no
        // tolerance. A mono buffer goes to both channels at its full level.
        ASSERT_EQ(out[(origin + i) * 2], ref[i] / 32768.0f) << i;
        ASSERT_EQ(out[(origin + i) * 2 + 1], ref[i] / 32768.0f) << i;
    }
}

TEST_F(DeviceTest, WithoutAnOutputTheDummyDriverTakesTheSound)
{
    // The directory "missing" is never created, so the path cannot be opened for writing.
    const std::string nowhere = (Dir / "missing" / "out.raw").string(); // the disk driver cannot open it
    Environment.Set("SDL_DISKAUDIOFILE", nowhere);
    NYXOpenDirectSound();
    EXPECT_TRUE(Logged("Warning: no audio device could be opened; sound output is discarded."));
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    vex_int rate = 0, channels = 0;
    vex_uint16 format = 0;
    ASSERT_TRUE(NYXGetDirectSoundDeviceSpec(&rate, &channels, &format));
    EXPECT_EQ(rate, 44100);
    // buffers play (and end) all the same
    IDirectSoundBuffer *b = MakeBuffer(std::vector<vex_int16>(882, 100), 44100, 2, DSBCAPS_CTRLVOLUME);
    // The 882 samples are 441 stereo frames, 10 ms of sound. If the dummy driver did not draw
    // samples from the mixer, the buffer would never end and the wait below would run out.
    b->Play(0, 0, 0);
    EXPECT_TRUE(WaitFor([&] {
        std::uint32_t status = 0;
        b->GetStatus(&status);
        return !(status & DSBSTATUS_PLAYING);
    }));
    b->Release();
}

TEST_F(DeviceTest, InjectedRefusalsOfEveryAttemptFallBackWithTheWarning)
{
    // Three refusals use up the attempts made with the options' format; the fourth call, the retry
    // with the fixed format, goes through.
    NYXInjectDirectSoundResult(tNYXDirectSoundInjection::SetFormat, DSERR_GENERIC, 3);
    NYXOpenDirectSound();
    EXPECT_TRUE(Logged("Warning: IDirectSoundBuffer::SetFormat failed. (44100Hz, 16bits, 2channels)/HR=80004005"));
    EXPECT_TRUE(Logged("Retrying with 44100Hz, 16bits, 2channels"));
    EXPECT_TRUE(Logged("(info) Accepted DirectSound primary buffer format : format container = WAVE_FORMAT_PCM, "
                       "frequency = 44100Hz, bits = 16bits, channels = 2"));
}

TEST_F(DeviceTest, InjectedOpenFailureRaisesAndTheNextCallStartsAgain)
{
    NYXInjectDirectSoundResult(tNYXDirectSoundInjection::Open, DSERR_NODRIVER);
    const std::string error = ErrorOf([] { NYXOpenDirectSound(); });
    // rfind with position 0 finds the text only at the very beginning, so this tests the start of
    // the message.
    EXPECT_EQ(error.rfind("DirectSound を初期化できません : ", 0), 0u) << error;
    EXPECT_NE(error.find(" : SDL_InitSubSystem failed./"), std::string::npos) << error;
    // A failed start must leave no half-open device behind, or the second call would take it for a
    // running one.
    EXPECT_EQ(NYXGetDirectSoundNoAddRef(), nullptr);
    EXPECT_EQ(ErrorOf([] { NYXOpenDirectSound(); }), "(nothing raised)");
    EXPECT_NE(NYXGetDirectSoundNoAddRef(), nullptr);
}

TEST_F(DeviceTest, FailuresAfterTheStartReleaseEverything)
{
    // the primary buffer cannot be made with 3D, nor without: no primary, so no 3D
    UseOptions({{u"-wsuse3d", u"yes"}});
    // Two refusals, one for the attempt with 3D and one for the attempt without it.
    NYXInjectDirectSoundResult(tNYXDirectSoundInjection::CreateSoundBuffer, DSERR_GENERIC, 2);
    const std::string error = ErrorOf([] { NYXOpenDirectSound(); });
    EXPECT_NE(error.find(" : Cannot use 3D sounds because the primary buffer is not available."), std::string::npos)
        << error;
    EXPECT_TRUE(Logged("Warning: Cannot create DirectSound primary buffer with 3D sound mode. Force not to use it."));
    EXPECT_TRUE(Logged("Warning: Cannot create DirectSound primary buffer. Force not to use it."));
    EXPECT_EQ(NYXGetDirectSoundNoAddRef(), nullptr);

    // made without 3D on the second try: 3D is off for good
    NYXInjectDirectSoundResult(tNYXDirectSoundInjection::CreateSoundBuffer, DSERR_GENERIC, 1);
    NYXOpenDirectSound();
    EXPECT_FALSE(NYXGetDirectSound3DEnabled());
    EXPECT_NE(NYXGetDirectSoundNoAddRef(), nullptr);
}

TEST_F(DeviceTest, GetDirectSoundAddsAReferenceAndAnswersNullAfterTheShutDown)
{
    // Nothing has opened the device at this point, so the call itself has to start it.
    IDirectSound *ds = NYXGetDirectSound();
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds, NYXGetDirectSoundNoAddRef());
    // Release answers the count that remains: the reference added by the getter is gone and the
    // device's own is still there.
    EXPECT_EQ(ds->Release(), 1u);
    // After the shut-down the same getter must answer null instead of starting the device as it
    // did above.
    NYXShutDownDirectSound();
    EXPECT_EQ(NYXGetDirectSound(), nullptr);
    EXPECT_EQ(NYXGetDirectSoundNoAddRef(), nullptr);
}

TEST_F(DeviceTest, GlobalVolumeAndFocusModeRefreshTheWaveBuffersOnChange)
{
    // Static, because the refresher is a lambda without captures. It is set to 0 by hand since its
    // value would outlast a repeated run of the test.
    static int refreshes;
    refreshes = 0;
    NYXSetWaveBufferVolumeRefresher([] { refreshes++; });
    // The volume is shared by the whole program and may already be at its maximum. Setting 250000
    // is cut to 100000 and refreshes only if that differs from the value before.
    const vex_int32 volume = NYXGetGlobalVolume();
    NYXSetGlobalVolume(250000);
    EXPECT_EQ(NYXGetGlobalVolume(), 100000);
    EXPECT_EQ(refreshes, volume == 100000 ? 0 : 1);
    NYXSetGlobalVolume(-5);
    EXPECT_EQ(NYXGetGlobalVolume(), 0);
    NYXSetGlobalVolume(0);
    // Counts from here, so that the two calls below must add exactly one refresh: the second sets
    // the mode that already holds.
    const int afterVolume = refreshes;
    NYXSetGlobalFocusMode(2);
    NYXSetGlobalFocusMode(2);
    EXPECT_EQ(refreshes, afterVolume + 1);
    EXPECT_EQ(NYXGetGlobalFocusMode(), 2);
    EXPECT_EQ(NYXGetFocusVolume(), 100000); // active and restored
    // The mode and the volume outlive the test, so they are put back before the refresher is
    // removed.
    NYXSetGlobalFocusMode(0);
    NYXSetGlobalVolume(100000);
    NYXSetWaveBufferVolumeRefresher(nullptr);
}

// --- secondary buffers ----------------------------------------------------------------------------------

TEST_F(DeviceTest, SecondaryBufferControlsAndTheirLimits)
{
    NYXOpenDirectSound();
    const std::vector<vex_int16> data(4410 * 2, 0);
    IDirectSoundBuffer *b = MakeBuffer(data, 22050, 2, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY);
    // Reads is the rate the buffer reports after the call, whether the call was accepted or not.
    struct tRow
    {
        std::uint32_t Frequency;
        HRESULT Result;
        std::uint32_t Reads;
    };
    // A frequency of 0 means the buffer's own rate, otherwise 100 to 200000 are taken, both ends
    // included. A refused value changes nothing: after 200001 the buffer still reports 200000.
    const tRow rows[] = {{0, DS_OK, 22050},       {99, DSERR_INVALIDPARAM, 22050}, {100, DS_OK, 100},
                         {200000, DS_OK, 200000}, {200001, DSERR_INVALIDPARAM, 200000}, {0, DS_OK, 22050}};
    for (const tRow &row : rows)
    {
        EXPECT_EQ(b->SetFrequency(row.Frequency), row.Result) << row.Frequency;
        std::uint32_t f = 0;
        b->GetFrequency(&f);
        EXPECT_EQ(f, row.Reads) << row.Frequency;
    }
    // The buffer was made without DSBCAPS_CTRLPAN, so even a pan within the range is refused.
    EXPECT_EQ(b->SetPan(-10000), DSERR_CONTROLUNAVAIL);
    // A volume only lowers the sound, from 0 down to -10000; one step outside either end is
    // refused.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10000), DS_OK);
    void *q = nullptr;
    // The 3D interface exists only on buffers made with DSBCAPS_CTRL3D.
    EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &q), E_NOINTERFACE);

    // the cursors of a stopped buffer meet; a lock past the end wraps
    EXPECT_EQ(b->SetCurrentPosition(400), DS_OK);
    std::uint32_t play = 1, write = 2;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 400u);
    EXPECT_EQ(write, 400u);
    void *p1, *p2;
    std::uint32_t n1, n2;
    const std::uint32_t size = static_cast<std::uint32_t>(data.size() * 2);
    // The buffer has 17640 bytes. A lock of 300 bytes from 17540 gets the last 100 as its first
    // part and 200 from the beginning as its second.
    ASSERT_EQ(b->Lock(size - 100, 300, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 200u);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // An offset equal to the size is already outside; only the length may run past the end.
    EXPECT_EQ(b->Lock(size, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // The injected loss applies to one lock. That call hands out no memory, so there is nothing to
    // unlock before the next lock succeeds.
    NYXInjectDirectSoundResult(tNYXDirectSoundInjection::Lock, DSERR_BUFFERLOST);
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);

    // playing, the write cursor is one device period (at the buffer's rate) ahead
    b->SetFrequency(0);
    // With the mixer held the play cursor stays at 0 between Play and the query, which makes the
    // distance to the write cursor exact.
    NYXHoldDirectSoundMixer(true);
    b->SetCurrentPosition(0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    NYXHoldDirectSoundMixer(false);
    EXPECT_EQ(play, 0u);
    // 441 frames at 44100 Hz last as long as 220.5 frames at 22050 Hz; this is rounded up to 221,
    // and 4 bytes each make 884.
    EXPECT_EQ(write, 221u * 4); // a period of the disk driver (10 ms, 441 frames at 44100 Hz) at 22050 Hz
    b->Release();
}

TEST_F(DeviceTest, BadBufferDescriptionsAndFormatsAreRefused)
{
    NYXOpenDirectSound();
    IDirectSound *ds = NYXGetDirectSoundNoAddRef();
    WAVEFORMATEXTENSIBLE f{};
    f.Format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 4096, 0, &f.Format};
    IDirectSoundBuffer *b = nullptr;
    // Change spoils a copy of a description that is accepted as it stands, so each refusal comes
    // from the one thing the row alters.
    struct tRow
    {
        std::function<void(DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &)> Change;
        HRESULT Result;
    };
    // A size of 20 is accepted beside the full structure, but 36 is not. With 12 bits and a block
    // of 3 bytes the record agrees with itself and is refused all the same, so the sample size is
    // judged on its own. A rate of 99 lies one below the lowest that is allowed.
    const tRow rows[] = {
        {[](DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &) {}, DS_OK},
        {[](DSBUFFERDESC &d, WAVEFORMATEXTENSIBLE &) { d.dwSize = 20; }, DS_OK},
        {[](DSBUFFERDESC &d, WAVEFORMATEXTENSIBLE &) { d.dwSize = 36; }, DSERR_INVALIDPARAM},
        {[](DSBUFFERDESC &d, WAVEFORMATEXTENSIBLE &) { d.dwBufferBytes = 2; }, DSERR_INVALIDPARAM},
        {[](DSBUFFERDESC &d, WAVEFORMATEXTENSIBLE &) { d.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN; }, DSERR_INVALIDPARAM},
        {[](DSBUFFERDESC &d, WAVEFORMATEXTENSIBLE &) { d.lpwfxFormat = nullptr; }, DSERR_BADFORMAT},
        {[](DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &w) { w.Format.nBlockAlign = 3; }, DSERR_BADFORMAT},
        {[](DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &w) { w.Format.wBitsPerSample = 12; w.Format.nBlockAlign = 3; }, DSERR_BADFORMAT},
        {[](DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &w) { w.Format.wFormatTag = 2; }, DSERR_BADFORMAT},
        {[](DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &w) { w.Format.nSamplesPerSec = 99; }, DSERR_BADFORMAT},
        // an extensible record needs its 22 extra bytes and a known sub type
        {[](DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &w) { w.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE; }, DSERR_BADFORMAT},
        {[](DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &w) {
             w.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
             w.Format.cbSize = 22;
             w.wValidBitsPerSample = 16;
             w.dwChannelMask = 3;
             w.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
         },
         DS_OK},
        {[](DSBUFFERDESC &, WAVEFORMATEXTENSIBLE &w) {
             w.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
             w.Format.cbSize = 22;
             w.wValidBitsPerSample = 16;
             w.SubFormat = IID_IDirectSound;
         },
         DSERR_BADFORMAT},
    };
    int i = 0;
    for (const tRow &row : rows)
    {
        DSBUFFERDESC d = desc;
        WAVEFORMATEXTENSIBLE w = f;
        // The copied description still points at the shared format, so it is turned to this row's
        // copy. This comes before Change, because one row sets the pointer to null.
        d.lpwfxFormat = &w.Format;
        row.Change(d, w);
        // Cleared so that the check for null below does not see the buffer released in the row
        // before.
        b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), row.Result) << "row " << i;
        EXPECT_EQ(b != nullptr, row.Result == DS_OK) << "row " << i;
        if (b)
        {
            // the format reads back as given, 18 bytes for a plain one and 40 for an extensible one
            WAVEFORMATEXTENSIBLE got{};
            std::uint32_t written = 0;
            const bool extensible = w.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
            // 18 bytes hold a plain record but not an extensible one, which is refused instead of
            // being cut short.
            EXPECT_EQ(b->GetFormat(&got.Format, 18, &written), extensible ? DSERR_INVALIDPARAM : DS_OK);
            EXPECT_EQ(b->GetFormat(&got.Format, 40, &written), DS_OK);
            EXPECT_EQ(written, extensible ? 40u : 18u);
            // Only the bytes reported as written are compared, so a plain format does not depend
            // on the extensible fields behind it.
            EXPECT_EQ(std::memcmp(&got, &w, written), 0);
            b->Release();
        }
        i++;
    }
    NYXInjectDirectSoundResult(tNYXDirectSoundInjection::CreateSoundBuffer, DSERR_OUTOFMEMORY);
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_OUTOFMEMORY);
}

// --- the mix, in the output file ----------------------------------------------------------------------

TEST_F(DeviceTest, LevelsSumWithTheirGains)
{
    NYXOpenDirectSound();
    const std::vector<vex_int16> ref = Reference("-r 44100");
    IDirectSoundBuffer *a = MakeBuffer(ref, 44100, 1, DSBCAPS_CTRLVOLUME);
    IDirectSoundBuffer *b = MakeBuffer(ref, 44100, 1, DSBCAPS_CTRLVOLUME);
    // The level is in hundredths of a decibel: -1000 is -10 dB, a factor of about 0.316.
    ASSERT_EQ(b->SetVolume(-1000), DS_OK);
    const std::vector<vex_int16> out = PlayTogether({a, b});
    const std::size_t k = FirstNonZero(ref), start = FirstSound(out, 2);
    ASSERT_GE(start, k);
    const std::size_t origin = start - k;
    ASSERT_GE(out.size() / 2, origin + ref.size());
    // One copy at full level plus one at 0.316 of it makes 1.316 times the reference.
    const double gain = 1 + std::pow(10.0, -1000 / 2000.0);
    for (std::size_t i = 0; i < ref.size(); i++)
    {
        // The sum is limited to the 16-bit range and must not wrap: a sample of 30000 would come
        // to about 39487 and is expected as 32767. The tolerance of 1 below allows for rounding.
        const double expected = std::clamp(std::round(ref[i] * gain), -32768.0, 32767.0);
        ASSERT_NEAR(out[(origin + i) * 2], expected, 1) << i;
        ASSERT_NEAR(out[(origin + i) * 2 + 1], expected, 1) << i;
    }
    for (std::size_t i = (origin + ref.size()) * 2; i < out.size(); i++)
        ASSERT_EQ(out[i], 0) << "silence after the end";
}

// A buffer made without global focus goes on playing, silent, while the application has not the focus
// (another program has it, or the application is minimised); one made with it is heard throughout.
TEST_F(DeviceTest, BuffersWithoutGlobalFocusAreSilentWhileTheApplicationHasNotTheFocus)
{
    // Both turns open the device themselves, since PlayTogether closes it at the end.
    for (const bool focused : {true, false})
    {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        NYXSetSDLDirectSoundFocus(focused);
        NYXOpenDirectSound();
        const std::vector<vex_int16> ref = Reference("-r 44100");
        IDirectSoundBuffer *global = MakeBuffer(ref, 44100, 1, DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS);
        IDirectSoundBuffer *own = MakeBuffer(ref, 44100, 1, DSBCAPS_CTRLVOLUME);
        const std::vector<vex_int16> out = PlayTogether({global, own});
        const std::size_t k = FirstNonZero(ref), start = FirstSound(out, 2);
        ASSERT_GE(start, k);
        const std::size_t origin = start - k;
        ASSERT_GE(out.size() / 2, origin + ref.size());
        // With the focus both copies are heard and double the samples; without it only the global
        // one is left. PlayTogether waits for both in either case, so the silent buffer still has
        // to run to its end.
        const double gain = focused ? 2 : 1;
        for (std::size_t i = 0; i < ref.size(); i++)
            ASSERT_NEAR(out[(origin + i) * 2], std::clamp(std::round(ref[i] * gain), -32768.0, 32767.0), 1) << i;
    }
    // The focus is a setting of the whole program and would otherwise silence buffers in later
    // tests.
    NYXSetSDLDirectSoundFocus(true);
}

TEST_F(DeviceTest, FullLeftPanSilencesTheRightChannel)
{
    NYXOpenDirectSound();
    const std::vector<vex_int16> ref = Reference("-r 44100");
    IDirectSoundBuffer *a = MakeBuffer(ref, 44100, 1, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
    ASSERT_EQ(a->SetPan(DSBPAN_LEFT), DS_OK);
    const std::vector<vex_int16> out = PlayTogether({a});
    const std::size_t origin = FirstSound(out, 2) - FirstNonZero(ref);
    for (std::size_t i = 0; i < ref.size(); i++)
    {
        // The pan takes nothing from the side it points to, so the left channel must equal the
        // reference exactly while the right one is zero throughout.
        ASSERT_EQ(out[(origin + i) * 2], ref[i]) << i;
        ASSERT_EQ(out[(origin + i) * 2 + 1], 0) << i;
    }
}

// The correlation of b with a at its best lag within +-range.
double BestCorrelation(const std::vector<double> &a, const std::vector<double> &b, int range)
{
    // -1 is the lowest value a correlation can have; it is also the answer when no lag has sound
    // on both sides.
    double best = -1;
    for (int lag = -range; lag <= range; lag++)
    {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < a.size(); i++)
        {
            // Signed, because a negative lag leads to places before the start of b. Places outside
            // b are skipped, so the sums cover only the part where both overlap.
            const long j = static_cast<long>(i) + lag;
            if (j < 0 || j >= static_cast<long>(b.size()))
                continue;
            ab += a[i] * b[j];
            aa += a[i] * a[i];
            bb += b[j] * b[j];
        }
        // The guard avoids a division by zero on silence. Dividing by both energies takes the
        // loudness out: the same shape at half the level still gives 1.
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

TEST_F(DeviceTest, ABufferAt48kHzFollowsTheReferenceResampling)
{
    NYXOpenDirectSound();
    const std::vector<vex_int16> ref48 = Reference("");
    // The conversion made by sox is the yardstick for the mixer's own resampling from 48000 to
    // 44100 Hz.
    const std::vector<vex_int16> ref44 = Reference("-r 44100");
    IDirectSoundBuffer *a = MakeBuffer(ref48, 48000, 1, DSBCAPS_CTRLVOLUME);
    const std::vector<vex_int16> out = PlayTogether({a});
    // aligned at the loudest sample (the reference's filter rings before the start)
    std::vector<double> mine, theirs(ref44.begin(), ref44.end());
    // Takes the left channel only; a mono buffer puts the same sound on both.
    for (std::size_t i = 0; i < out.size(); i += 2)
        mine.push_back(out[i]);
    auto loudest = [](const std::vector<double> &v) {
        return std::max_element(v.begin(), v.end(), [](double x, double y) { return std::abs(x) < std::abs(y); }) -
               v.begin();
    };
    // If the loudest sample is at 20000 in the output and at 19500 in the reference, the first 500
    // output samples are dropped. A negative shift would move the erase range before the
    // beginning, hence the check.
    const long shift = loudest(mine) - loudest(theirs);
    ASSERT_GE(shift, 0);
    mine.erase(mine.begin(), mine.begin() + shift);
    // The two filters may place the peak a few samples apart, so 8 samples of lag either way are
    // tried. Likeness is asked instead of equal samples because two resampling filters do not give
    // the same values.
    EXPECT_GE(BestCorrelation(theirs, mine, 8), 0.99);
}

TEST_F(DeviceTest, DoublingTheFrequencyHalvesTheSound)
{
    NYXOpenDirectSound();
    const std::vector<vex_int16> ref48 = Reference("");
    // Answers how many frames lie between the first and the last sound, so the silence around the
    // buffer does not count.
    auto span = [&](std::uint32_t frequency) {
        // PlayTogether closed the device at the end of the first call, so the second has to open
        // it again.
        if (!NYXGetDirectSoundNoAddRef())
            NYXOpenDirectSound();
        IDirectSoundBuffer *a = MakeBuffer(ref48, 48000, 1, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY);
        EXPECT_EQ(a->SetFrequency(frequency), DS_OK);
        const std::vector<vex_int16> out = PlayTogether({a});
        std::size_t last = out.size();
        while (last > 0 && out[last - 1] == 0)
            last--;
        return static_cast<double>(last / 2 - FirstSound(out, 2));
    };
    // 0 plays at the buffer's own 48000 Hz, 96000 at twice that. The ratio may be off by one
    // hundredth, as resampling does not end on exactly the same frame.
    const double normal = span(0), doubled = span(96000);
    EXPECT_NEAR(doubled / normal, 0.5, 0.01) << normal << " " << doubled;
}

TEST_F(DeviceTest, ThreeDPositionsApplyWhenCommitted)
{
    UseOptions({{u"-wsuse3d", u"yes"}});
    NYXOpenDirectSound();
    ASSERT_TRUE(NYXGetDirectSound3DEnabled());
    const std::vector<vex_int16> ref = Reference("-r 44100");
    IDirectSoundBuffer *a = MakeBuffer(ref, 44100, 1, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D);
    void *p = nullptr;
    // The 3D interface carries a reference of its own, released below before PlayTogether releases
    // the buffer itself.
    ASSERT_EQ(a->QueryInterface(IID_IDirectSound3DBuffer, &p), S_OK);
    auto *a3d = static_cast<IDirectSound3DBuffer *>(p);
    // A buffer with 3D control has no pan, since its position decides how the channels share the
    // sound.
    EXPECT_EQ(a->SetPan(0), DSERR_CONTROLUNAVAIL);
    // deferred, then committed by the timer-tick hook: ten units to the right is a tenth, all on the right
    a3d->SetPosition(10, 0, 0, DS3D_DEFERRED);
    D3DVECTOR v{};
    // A deferred position does not show in the getter until it is committed, so x still reads 0
    // here and 10 after the commit.
    a3d->GetPosition(&v);
    EXPECT_EQ(v.x, 0.0f);
    NYXSetDeferred3DPending();
    NYXCommitDeferred3DListenerSettings();
    a3d->GetPosition(&v);
    EXPECT_EQ(v.x, 10.0f);
    a3d->Release();
    const std::vector<vex_int16> out = PlayTogether({a});
    std::size_t k = 0; // the first sample that is not silent at a tenth
    // At a tenth a sample of 5 is only 0.5 and may round to silence, while 6 becomes 0.6 and is
    // heard. Aligning on the first sample above 5 therefore matches the first sound in the output.
    while (k < ref.size() && std::abs(ref[k]) <= 5)
        k++;
    const std::size_t origin = FirstSound(out, 2) - k;
    std::size_t checked = 0;
    // The comparison stops where the output ends; the count makes sure below that more than half
    // of the reference was really compared.
    for (std::size_t i = 0; i < ref.size() && (origin + i) * 2 + 1 < out.size(); i++, checked++)
    {
        ASSERT_EQ(out[(origin + i) * 2], 0) << i;
        ASSERT_NEAR(out[(origin + i) * 2 + 1], ref[i] / 10.0, 1.0) << i;
    }
    EXPECT_GT(checked, ref.size() / 2);
}

// Buffers made, played and released while the device plays (on the main thread, and by a second thread
// that locks and writes them as the fill thread does), until the device has written 8192 more bytes:
// however long that takes on a busy machine, the rates stay within what a buffer may have.
TEST_F(DeviceTest, BuffersComeAndGoWhileTheDevicePlays)
{
    NYXOpenDirectSound();
    const std::vector<vex_int16> data(2048 * 2, 1000);
    IDirectSoundBuffer *keep = MakeBuffer(data, 44100, 2, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY);
    keep->Play(0, 0, DSBPLAY_LOOPING);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done)
        {
            std::uint32_t play, write;
            keep->GetCurrentPosition(&play, &write);
            void *p1, *p2;
            std::uint32_t n1, n2;
            // The buffer has 8192 bytes, so a lock of 1024 from the write cursor can wrap: from
            // 7680 it gives 512 bytes at the end and 512 at the start. Without a wrap there is no
            // second part, which is why p2 is tested.
            if (keep->Lock(write, 1024, &p1, &n1, &p2, &n2, 0) == DS_OK)
            {
                std::memset(p1, 0, n1);
                if (p2)
                    std::memset(p2, 0, n2);
                keep->Unlock(p1, n1, p2, n2);
            }
            // Keeps the volume between -1999 and 0, within what SetVolume accepts, while it
            // changes with the play cursor.
            keep->SetVolume(-(static_cast<std::int32_t>(play) % 2000));
        }
    });
    // the writer ends with the case, whichever way the case ends
    struct tJoin
    {
        std::atomic<bool> &Done;
        std::thread &Thread;
        IDirectSoundBuffer *Kept;
        // The order matters: the flag lets the loop end, the join waits for it, and only then is
        // the buffer released, because the thread uses it until its last round. A failed ASSERT
        // returns from the test, and a std::thread destroyed without a join would end the program.
        ~tJoin()
        {
            Done = true;
            Thread.join();
            Kept->Release();
        }
    } join{done, writer, keep};
    const std::uintmax_t start = OutputSize();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int made = 0;
    // Both conditions must be met: at least 200 buffers, and 8192 bytes of output, which are 2048
    // stereo frames or about 46 ms of sound.
    while (made < 200 || OutputSize() < start + 8192)
    {
        ASSERT_TRUE(std::chrono::steady_clock::now() < deadline)
            << "the device wrote " << OutputSize() - start << " bytes in a minute while " << made << " buffers came and went";
        // 22050 Hz up to 121950 Hz in steps of 100, then again
        IDirectSoundBuffer *b = MakeBuffer(data, 22050 + made % 1000 * 100, 2, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY);
        b->Play(0, 0, made % 2 ? DSBPLAY_LOOPING : 0);
        EXPECT_EQ(b->SetFrequency(30000), DS_OK);
        // Every third buffer is stopped before its release. The others may be released while they
        // still play, so the mixer has to let go of a buffer in the middle of its sound.
        if (made % 3 == 0)
            b->Stop();
        b->Release();
        made++;
    }
}

std::vector<std::pair<vex_uint32, vex_uint32>> SinkPosts;
std::mutex SinkPostsLock;
// Takes the place of the main thread's message queue: a post is only recorded, and the test
// decides when to dispatch it. The lock is needed because the posts may come from a thread other
// than the test's.
bool KeepPost(vex_uint32 sinkid, vex_uint32 message)
{
    std::lock_guard lock(SinkPostsLock);
    SinkPosts.emplace_back(sinkid, message);
    return true;
}

TEST_F(DeviceTest, ThePrimaryBufferStopsFourSecondsAfterTheLastFill)
{
    NYXSetMainThreadSinkPoster(KeepPost);
    NYXOpenDirectSound();
    IDirectSoundBuffer *primary = nullptr;
    // A primary buffer is asked for without a size and without a format. Its status follows what
    // the device does with its own primary buffer.
    DSBUFFERDESC desc{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    ASSERT_EQ(NYXGetDirectSoundNoAddRef()->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    auto playing = [&] {
        std::uint32_t status = 0;
        primary->GetStatus(&status);
        return (status & DSBSTATUS_PLAYING) != 0;
    };
    EXPECT_FALSE(playing());
    NYXKeepPrimaryBufferPlaying();
    EXPECT_TRUE(playing());

    // a restarted timer makes only the last one count
    NYXRestartPrimaryStopTimer();
    NYXRestartPrimaryStopTimer();
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard lock(SinkPostsLock);
        return !SinkPosts.empty();
    }));
    std::vector<std::pair<vex_uint32, vex_uint32>> posts;
    {
        std::lock_guard lock(SinkPostsLock);
        // Takes the posts out of the shared list, so that they can be dispatched without holding
        // the lock and again later as messages that have become stale.
        posts.swap(SinkPosts);
    }
    // The timer itself stops nothing. The buffer plays on until the message is dispatched, which
    // keeps the stop on the thread that dispatches.
    EXPECT_TRUE(playing());
    for (auto [sink, message] : posts)
        NYXDispatchMainThreadSinkMessage(sink, message);
    EXPECT_FALSE(playing());

    // a message of a timer that was stopped or restarted since is ignored
    NYXKeepPrimaryBufferPlaying();
    NYXRestartPrimaryStopTimer();
    NYXKeepPrimaryBufferPlaying();
    // These are the same messages that stopped the buffer above; this time the timer they belong
    // to is no longer the current one.
    for (auto [sink, message] : posts)
        NYXDispatchMainThreadSinkMessage(sink, message);
    EXPECT_TRUE(playing());
    primary->Release();
    NYXSetMainThreadSinkPoster(nullptr);
}

// The controller form's focus changes refresh every wave buffer's volume, which reads the focus volume.
class FocusTest : public eventtest::EventFixture
{
};

// Outside the test because the refresher is a lambda without captures.
std::vector<vex_int32> FocusVolumesSeen;

TEST_F(FocusTest, FocusChangesRefreshTheWaveBuffersWithTheFocusVolume)
{
    FocusVolumesSeen.clear();
    // A local object installed by address below, so the pointer has to be taken back before the
    // test returns.
    tNYXWaveSoundOptions options;
    options.Mute = 2; // "deactive"
    options.MuteVolume = 50000;
    NYXSetDirectSoundTestOptions(&options);
    NYXSetWaveBufferVolumeRefresher([] { FocusVolumesSeen.push_back(NYXGetFocusVolume()); });
    Form->ApplicationDeactivate();
    Form->ApplicationActivate();
    // Each focus change must refresh exactly once, and only after the form has its new state: a
    // refresh made too early would record the volume of the old state.
    EXPECT_EQ(FocusVolumesSeen, (std::vector<vex_int32>{50000, 100000}));
    NYXSetWaveBufferVolumeRefresher(nullptr);
    NYXSetDirectSoundTestOptions(nullptr);
    NYXDeliverAllEvents();
}

// The device's channel count becomes a speaker configuration, and a configuration the layout the primary
// format is asked with; direct out and unknown values are stereo.
TEST(DeviceSpeakers, ConfigurationsAndLayouts)
{
    struct tRow
    {
        vex_int Channels;
        std::uint32_t Config;
    };
    // Counts without a layout of their own, such as 0 and 3, become stereo.
    for (tRow row : {tRow{1, DSSPEAKER_MONO}, {2, DSSPEAKER_STEREO}, {3, DSSPEAKER_STEREO}, {4, DSSPEAKER_QUAD},
                     {6, DSSPEAKER_5POINT1}, {8, DSSPEAKER_7POINT1}, {0, DSSPEAKER_STEREO}})
        EXPECT_EQ(NYXSpeakerConfigOfChannels(row.Channels), row.Config) << row.Channels;
    struct tLayoutRow
    {
        std::uint32_t Config;
        vex_uint32 Channels, Mask;
    };
    // The mask has one bit for each channel: 0x33 has four bits for quad, and 0x107 also has four
    // for surround, which places its rear channel differently. The last row, 9, falls back to
    // stereo.
    for (tLayoutRow row : {tLayoutRow{DSSPEAKER_DIRECTOUT, 2, 0x3}, {DSSPEAKER_HEADPHONE, 2, 0x3}, {DSSPEAKER_MONO, 1, 0x4},
                           {DSSPEAKER_QUAD, 4, 0x33}, {DSSPEAKER_STEREO, 2, 0x3}, {DSSPEAKER_SURROUND, 4, 0x107},
                           {DSSPEAKER_5POINT1, 6, 0x3F}, {DSSPEAKER_7POINT1, 8, 0xFF}, {9, 2, 0x3}})
    {
        const tNYXSpeakerLayout layout = NYXSpeakerLayoutOfConfig(row.Config);
        EXPECT_EQ(layout.Channels, row.Channels) << row.Config;
        EXPECT_EQ(layout.Mask, row.Mask) << row.Config;
    }
}

} // namespace
