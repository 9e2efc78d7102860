// Wave sound buffers over the real device (SDL's dummy audio driver) and a real engine: the device-buffer
// fall-backs with injected failures, a failed re-creation during a seek, the visualization copy, status
// handlers that play, make or free buffers while buffers stop, and the fill and decode threads handing
// blocks and positions over while one of them is held up. The main loop does not run: the
// tests tick the sound timer, deliver events and hand the fill thread's messages over themselves.
#include "../base/EventTestSupport.h"
#include "../base/StorageTestSupport.h"
#include "SoundTestSupport.h"
#include "../support/PeakMemory.h"
#include "NYXLog.h"
#include "NYXMainThreadSink.h"
#include "NYXStorages.h"
#include "NYXLocalFileStream.h"
#include "sound/NYXSoundBuffer.h"
#include "sound/NYXWaveSoundOptions.h"
#include "sound/platform/NYXDirectSoundDevice.h"
#include "sound/platform/NYXWaveSoundBuffer.h"
#include "VEXGccWarnings.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace eventtest;

namespace {

std::mutex MessagesLock;
std::vector<std::pair<vex_uint32, vex_uint32>> Messages;

bool QueuePost(vex_uint32 sinkid, vex_uint32 message)
{
    std::lock_guard lock(MessagesLock);
    Messages.emplace_back(sinkid, message);
    return true;
}

// The sound "tone.gated" of the thread tests: ten seconds of 16-bit stereo silence at 44100 Hz, whose
// decoder counts its renders and, when asked, holds the next render at a gate or pauses the next move
// made from the main thread. Its creator answers for the extension ".gated" only.
class tThreadProbe
{
public:
    void Reset()
    {
        std::lock_guard lock(Lock);
        Renders = 0;
        Armed = Held = false;
        SlowRenders = SeekPause = std::chrono::milliseconds(0);
        Main = std::this_thread::get_id();
    }
    // The next render waits until Release.
    void ArmGate()
    {
        std::lock_guard lock(Lock);
        Armed = true;
    }
    void Release()
    {
        std::lock_guard lock(Lock);
        Armed = false;
        Changed.notify_all();
    }
    // Renders on other threads than the main one last this long; the next move made on the main
    // thread pauses this long once it is done.
    void SlowDown(std::chrono::milliseconds renders, std::chrono::milliseconds seek)
    {
        std::lock_guard lock(Lock);
        SlowRenders = renders;
        SeekPause = seek;
    }
    bool WaitFor(const std::function<bool(const tThreadProbe &)> &done)
    {
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(*this); });
    }
    // While a render waits at the gate: false once the time has passed (the gate is then opened).
    bool WaitReleased(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(Lock);
        const bool released = Changed.wait_for(lock, limit, [&] { return !Armed; });
        Armed = false;
        Changed.notify_all();
        return released;
    }

    void Rendered()
    {
        std::unique_lock lock(Lock);
        Renders++;
        if (Armed)
        {
            Held = true;
            Changed.notify_all();
            Changed.wait(lock, [&] { return !Armed; });
        }
        else
        {
            Changed.notify_all();
        }
        const std::chrono::milliseconds slow = std::this_thread::get_id() == Main ? std::chrono::milliseconds(0) : SlowRenders;
        lock.unlock();
        std::this_thread::sleep_for(slow);
    }
    void Moved()
    {
        std::chrono::milliseconds pause(0);
        {
            std::lock_guard lock(Lock);
            if (std::this_thread::get_id() == Main)
                std::swap(pause, SeekPause);
        }
        std::this_thread::sleep_for(pause);
    }

    int Renders = 0;
    bool Held = false; // a render has waited at the gate

private:
    std::mutex Lock;
    std::condition_variable Changed;
    bool Armed = false;
    std::chrono::milliseconds SlowRenders{0}, SeekPause{0};
    std::thread::id Main;
};

tThreadProbe Probe;

class tGatedDecoder : public tNYXWaveDecoder
{
public:
    void GetFormat(tNYXWaveFormat &format) override
    {
        format = tNYXWaveFormat{};
        format.SamplesPerSec = 44100;
        format.Channels = 2;
        format.BitsPerSample = 16;
        format.BytesPerSample = 2;
        format.TotalSamples = Total;
        format.TotalTime = Total * 1000 / 44100;
        format.Seekable = true;
    }
    bool Render(void *buf, vex_uint n, vex_uint &rendered) override
    {
        Probe.Rendered();
        rendered = vex_uint(std::min<vex_uint64>(n, Total - Position));
        std::memset(buf, 0, size_t(rendered) * 4);
        Position += rendered;
        return rendered == n;
    }
    bool SetPosition(vex_uint64 position) override
    {
        if (position >= Total)
            return false;
        Position = position;
        Probe.Moved();
        return true;
    }

private:
    static constexpr vex_uint64 Total = 441000;
    vex_uint64 Position = 0;
};

class tGatedCreator : public tNYXWaveDecoderCreator
{
public:
    tNYXWaveDecoder *Create(const ttstr &, const ttstr &extension) override
    {
        return extension == ttstr(u".gated") ? new tGatedDecoder : nullptr;
    }
};

constexpr vex_int64 BlockFrames = 44100 / 8;

constexpr const char16_t *PlayerScript = uR"(
class Player {
    var buf, tag;
    function Player(t) { tag = t; buf = new WaveSoundBuffer(this); }
    function action(ev) {
        if (ev.type == "onStatusChanged") global.note(tag + ":" + ev.status);
        else if (ev.type == "onLabel") global.note(tag + ":label:" + ev.name);
    }
}
function tryRun(f) { try { f(); return ""; } catch (e) { return e.message; } }
)";

class WaveBufferTest : public EventFixture
{
public:
    static void SetUpTestSuite()
    {
        Root() = soundtest::MakeTemporaryFolder("wyfr-wave-");
        const std::string fc = Root() + "/fc.wav";
        ASSERT_EQ(std::system(("sox /usr/share/sounds/alsa/Front_Center.wav -r 44100 -c 2 -b 16 '" + fc + "'").c_str()), 0);
        ASSERT_EQ(std::system(("cp /usr/share/sounds/sound-icons/percussion-10.wav '" + Root() + "/perc.wav'").c_str()), 0);
    }
    static void TearDownTestSuite() { soundtest::RemoveFolder(Root()); }
    static std::string &Root()
    {
        static std::string root;
        return root;
    }

protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        NYXSetMainThreadSinkPoster(QueuePost);
        // the buffers open a device of their own, whatever a case before left open
        NYXCloseDirectSound();
        NYXInitStorageSystem();
        NYXSetCurrentDirectory(storagetest::W("file://." + Root() + "/"));
        NYXClearDirectSoundInjections();
        static tGatedCreator gated;
        static const bool registered = (NYXRegisterWaveDecoderCreator(&gated), true);
        (void)registered;
        Probe.Reset();
        Run(PlayerScript);
        Run(u"global.players = [];");
    }
    void TearDown() override
    {
        Probe.Release(); // a test that failed early leaves no render waiting
        Run(u"WaveSoundBuffer.freeDirectSound();");
        NYXClearDirectSoundInjections();
        NYXSetDirectSoundTestOptions(nullptr);
        Run(u"for (var i = 0; i < global.players.count; i++) invalidate global.players[i].buf;"
            u"global.players.clear();");
        Pump();
        NYXSetMainThreadSinkPoster(nullptr);
        {
            std::lock_guard lock(MessagesLock);
            Messages.clear();
        }
        EventFixture::TearDown();
    }

    // Makes players p0 .. p(n-1) in global.players and as globals of those names, each with "file" open.
    void MakePlayers(int n, const char16_t *file)
    {
        Run(u"global.players = [];");
        for (int i = 0; i < n; i++)
        {
            // gcc 12 takes the string library's insertion at the front for an overflow; there is none
            VEX_GCC_IGNORE_BOUNDS
            const std::u16string name = u"p" + std::u16string(1, char16_t(u'0' + i));
            VEX_GCC_IGNORE_END
            Run(u"global." + name + u" = new Player(\"" + name + u"\"); global.players.add(" + name + u");" + name +
                u".buf.open(\"" + std::u16string(file) + u"\");");
        }
        ClearLog();
    }

    // One main-loop pass: the fill thread's messages, the sound timer, the queued events.
    void Pump()
    {
        std::vector<std::pair<vex_uint32, vex_uint32>> messages;
        {
            std::lock_guard lock(MessagesLock);
            messages.swap(Messages);
        }
        for (const auto &[sink, message] : messages)
            NYXDispatchMainThreadSinkMessage(sink, message);
        NYXSoundBufferTimerTick();
        NYXDeliverAllEvents();
    }

    // Pumps until the condition holds (10 ms apart, 20 s at most).
    bool PumpUntil(const std::function<bool()> &done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string Text(const std::u16string &expr) { return U8(ttstr(Eval(expr))); }
    std::string LastLog() { return U8(NYXGetLastLogLines(5)); }
};

// The attempts: as the input is, plain, 16-bit, 16-bit mono. Each attempt asks the device three times
// (with pan control, without it, without frequency control).
TEST_F(WaveBufferTest, DeviceBufferFallBacks)
{
    struct tCase
    {
        int failures;
        const char *logged; // in the log after play, or the error play raises
        bool fails;
    } cases[] = {
        {6,
         "(info) Accepted DirectSound secondary buffer format : format container = WAVE_FORMAT_PCM, frequency = "
         "44100Hz, bits = 16bits, channels = 2 (format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = "
         "16bits, channels = 2 was requested but denied. Continuing operation with 16bit mode.)",
         false},
        {9,
         "(info) Accepted DirectSound secondary buffer format : format container = WAVE_FORMAT_PCM, frequency = "
         "44100Hz, bits = 16bits, channels = 1 (format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = "
         "16bits, channels = 2 was requested but denied. Continuing operation with 16bit mono mode.)",
         false},
        {12,
         "DirectSound セカンダリバッファを作成できません : IDirectSound::CreateSoundBuffer (on to create a secondary "
         "buffer) failed./HR=88780064/frequency=44100/channels=2/bits=16",
         true},
    };
    for (const tCase &c : cases)
    {
        SCOPED_TRACE(c.failures);
        MakePlayers(1, u"fc.wav");
        Run(u"WaveSoundBuffer.freeDirectSound();");
        Run(u"p0.buf.open(\"fc.wav\");"); // freeing the device stopped it
        ClearLog();
        // the device is made first, then the secondary buffer: inject after opening the device
        NYXOpenDirectSound();
        NYXInjectDirectSoundResult(tNYXDirectSoundInjection::CreateSoundBuffer, DSERR_BADFORMAT, c.failures);
        const std::string error = Text(u"tryRun(function() { p0.buf.play(); })");
        if (c.fails)
        {
            EXPECT_EQ(error, c.logged);
            EXPECT_EQ(Text(u"p0.buf.status"), "stop");
            EXPECT_EQ(Log(), "");
            // a later play makes the buffer
            EXPECT_EQ(Text(u"tryRun(function() { p0.buf.play(); })"), "");
            EXPECT_EQ(Log(), "p0:play");
        }
        else
        {
            EXPECT_EQ(error, "");
            EXPECT_NE(LastLog().find(c.logged), std::string::npos) << LastLog();
            EXPECT_EQ(Log(), "p0:play");
        }
        NYXClearDirectSoundInjections();
        Run(u"p0.buf.stop(); invalidate p0.buf; global.players.clear();");
    }
}

// A file's rate above what any device buffer takes is refused as an invalid format by every attempt,
// before the rings are sized from it; the highest rate the device takes plays.
TEST_F(WaveBufferTest, RatesNoDeviceBufferTakes)
{
    struct tCase
    {
        vex_uint32 rate;
        const char *error;
    } cases[] = {
        {1000000000,
         "DirectSound セカンダリバッファを作成できません : Invalid format./frequency=1000000000/channels=1/bits=16"},
        {200001, "DirectSound セカンダリバッファを作成できません : Invalid format./frequency=200001/channels=1/bits=16"},
        {200000, ""},
    };
    for (const tCase &c : cases)
    {
        SCOPED_TRACE(c.rate);
        // 16-bit mono PCM, 32 samples of silence
        std::string wav(44, '\0');
        wav.replace(0, 4, "RIFF");
        wav.replace(8, 8, "WAVEfmt ");
        wav.replace(36, 4, "data");
        auto put = [&](size_t at, vex_uint32 v, int bytes) {
            for (int k = 0; k < bytes; k++)
                wav[at + k] = static_cast<char>(v >> (8 * k));
        };
        put(4, 36 + 64, 4);
        put(16, 16, 4);
        put(20, 1, 2);
        put(22, 1, 2);
        put(24, c.rate, 4);
        put(28, c.rate * 2, 4);
        put(32, 2, 2);
        put(34, 16, 2);
        put(40, 64, 4);
        wav += std::string(64, '\0');
        std::ofstream(Root() + "/rate.wav", std::ios::binary) << wav;
        MakePlayers(1, u"rate.wav");
        std::string error;
        EXPECT_LT(peakmemory::GrowthMB([&] { error = Text(u"tryRun(function() { p0.buf.play(); })"); }), 64);
        EXPECT_EQ(error, c.error);
        Run(u"p0.buf.stop(); invalidate p0.buf; global.players.clear();");
    }
}

// With "-wsrecreate" a seek while playing makes a new device buffer; when that fails the seek raises and
// nothing is left that the threads could still use.
TEST_F(WaveBufferTest, FailedRecreationDuringSeek)
{
    static tNYXWaveSoundOptions options; // the device keeps the pointer until the tear-down
    options.RecreateBuffers = true;
    Run(u"WaveSoundBuffer.freeDirectSound();");
    NYXSetDirectSoundTestOptions(&options);
    MakePlayers(2, u"fc.wav");
    Run(u"p0.buf.play(); p1.buf.play();");
    ASSERT_TRUE(PumpUntil([&] { return Eval(u"p0.buf.samplePosition").AsInteger() > 2000; }));
    NYXInjectDirectSoundResult(tNYXDirectSoundInjection::CreateSoundBuffer, DSERR_OUTOFMEMORY, 12);
    const std::string error = Text(u"tryRun(function() { p0.buf.samplePosition = 30000; })");
    EXPECT_NE(error.find("DirectSound セカンダリバッファを作成できません : IDirectSound::CreateSoundBuffer"),
              std::string::npos)
        << error;
    EXPECT_EQ(Eval(u"p0.buf.samplePosition").AsInteger(), 0);
    // the other buffer plays on while the failed one reaches "stop" at the next tick
    ASSERT_TRUE(PumpUntil([&] { return Log().find("p0:stop") != std::string::npos; }));
    EXPECT_EQ(Text(u"p1.buf.status"), "play");
    // a later play works again
    Run(u"p0.buf.play();");
    EXPECT_EQ(Text(u"p0.buf.status"), "play");
    ASSERT_TRUE(PumpUntil([&] { return Log().find("p1:stop") != std::string::npos; }));
}

// getVisBuffer answers the samples under the play cursor, in the output format.
TEST_F(WaveBufferTest, VisualizationFollowsThePlayCursor)
{
    MakePlayers(1, u"fc.wav");
    // The mixer is held from the look that finds the cursor well inside the sound, so the cursor stays
    // there however slow this thread is; the sound loops, so it still plays whenever that look comes.
    Run(u"p0.buf.useVisBuffer = true; p0.buf.looping = true; p0.buf.play();");
    vex_int64 pos = 0;
    ASSERT_TRUE(PumpUntil([&] {
        NYXHoldDirectSoundMixer(true);
        pos = Eval(u"p0.buf.samplePosition").AsInteger();
        if (pos > 20000 && pos + 256 < 62976)
            return true;
        NYXHoldDirectSoundMixer(false);
        return false;
    }));
    std::ifstream file(Root() + "/fc.wav", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string text(bytes.begin(), bytes.end());
    const size_t chunk = text.find("data");
    ASSERT_NE(chunk, std::string::npos);
    const vex_int16 *data = reinterpret_cast<const vex_int16 *>(bytes.data() + chunk + 8);

    std::vector<vex_int16> stereo(2 * 256), mono(256);
    auto vis = [&](void *dest, const char *rest) {
        const std::string expr = "p0.buf.getVisBuffer(" + std::to_string(reinterpret_cast<uintptr_t>(dest)) + rest;
        return Eval(storagetest::W(expr).c_str()).AsInteger();
    };
    const vex_int64 got = vis(stereo.data(), ", 256, 2)");
    const vex_int64 gotmono = vis(mono.data(), ", 256, 1)");
    const vex_int64 wrongchannels = vis(stereo.data(), ", 256, 6)");
    NYXHoldDirectSoundMixer(false);
    ASSERT_EQ(got, 256);
    EXPECT_EQ(gotmono, 256);
    EXPECT_EQ(wrongchannels, 0);
    ASSERT_LT(pos + 256, 62976);
    for (int i = 0; i < 512; i++)
        ASSERT_EQ(stereo[i], data[pos * 2 + i]) << "sample " << i << " at frame " << pos;
    Run(u"WaveSoundBuffer.freeDirectSound();");
    EXPECT_EQ(Eval(u"p0.buf.useVisBuffer").AsInteger(), 0);
}

// Status handlers that play another buffer, play again right after the end, or make and free buffers
// while every buffer is being stopped: nothing hangs and every buffer ends stopped.
TEST_F(WaveBufferTest, HandlersWorkOnBuffersWhileTheyStop)
{
    MakePlayers(3, u"perc.wav");
    // p0's end plays p1 at once; p1's end plays p1 again once
    Run(u"global.reactions['p0:stop'] = function() { p1.buf.play(); };"
        u"global.again = 0;"
        u"global.reactions['p1:stop'] = function() { if (global.again++ == 0) p1.buf.play(); };");
    Run(u"p0.buf.play();");
    ASSERT_TRUE(PumpUntil([&] { return Log() == "p0:play,p0:stop,p1:play,p1:stop,p1:play,p1:stop"; })) << Log();

    // freeing the device stops every buffer; a handler makes a new one and frees another meanwhile
    ClearLog();
    Run(u"global.reactions['p0:stop'] = function() { global.extra = new Player('x'); extra.buf.open('perc.wav');"
        u"  invalidate p2.buf; };"
        u"global.reactions['p1:stop'] = void;"
        u"p0.buf.looping = true; p1.buf.looping = true; p2.buf.looping = true;"
        u"p0.buf.play(); p1.buf.play(); p2.buf.play();");
    ASSERT_TRUE(PumpUntil([&] { return Eval(u"p2.buf.samplePosition").AsInteger() > 0; }));
    Run(u"WaveSoundBuffer.freeDirectSound();");
    EXPECT_EQ(Log(), "p0:play,p1:play,p2:play,p0:stop,x:stop,p1:stop");
    EXPECT_EQ(Text(u"p1.buf.status"), "stop");
    Run(u"invalidate extra.buf;");
}

// A "stop" handler that plays the buffer again while the buffer is being opened anew: the open still
// ends with the new sound loaded and stopped, and it plays to its end.
TEST_F(WaveBufferTest, OpenWhileAStopHandlerPlaysAgain)
{
    MakePlayers(1, u"fc.wav");
    Run(u"p0.buf.play();");
    ASSERT_TRUE(PumpUntil([&] { return Eval(u"p0.buf.samplePosition").AsInteger() > 0; }));
    Run(u"global.reactions['p0:stop'] = function() { global.reactions['p0:stop'] = void; p0.buf.play(); };"
        u"p0.buf.open('perc.wav');");
    EXPECT_EQ(Log(), "p0:play,p0:stop,p0:play,p0:unload,p0:stop");
    EXPECT_EQ(Eval(u"p0.buf.totalTime").AsInteger(), 34);
    ClearLog();
    Run(u"p0.buf.play();");
    ASSERT_TRUE(PumpUntil([&] { return Log() == "p0:play,p0:stop"; })) << Log();
}

// A buffer plays a short sound after another one has stopped at its end, with labels from its
// loop-information file arriving before its "stop".
TEST_F(WaveBufferTest, LabelsPendingAtTheEndComeBeforeStop)
{
    {
        std::ofstream sli(Root() + "/perc.wav.sli");
        sli << "#2.00\nLabel { Position=100; Name='early'; }\nLabel { Position=556; Name='last'; }\n";
    }
    MakePlayers(1, u"perc.wav");
    std::filesystem::remove(Root() + "/perc.wav.sli");
    Run(u"p0.buf.play();");
    ASSERT_TRUE(PumpUntil([&] { return Log().find("p0:stop") != std::string::npos; })) << Log();
    EXPECT_EQ(Log(), "p0:play,p0:label:early,p0:label:last,p0:stop");
}

// While the decode thread decodes a block (holding the L2 ring), the fill thread goes on taking the
// blocks decoded before: the device never waits for a block in progress while others are ready. The
// held mixer keeps the cursor still until the L2 ring is full; then a render waits at the gate.
TEST_F(WaveBufferTest, FillGoesOnWhileABlockIsDecoded)
{
    static tNYXWaveSoundOptions options; // the device keeps the pointer until the tear-down
    options.L1Length = 500;  // 4 blocks: play fills them all
    options.L2Length = 4000; // 32 blocks: the fill takes them for four seconds without decoding itself
    Run(u"WaveSoundBuffer.freeDirectSound();");
    NYXSetDirectSoundTestOptions(&options);
    NYXOpenDirectSound();
    NYXHoldDirectSoundMixer(true);
    MakePlayers(1, u"tone.gated");
    Run(u"p0.buf.play();");
    ASSERT_TRUE(Probe.WaitFor([](const tThreadProbe &p) { return p.Renders >= 4 + 32; })) << Probe.Renders;
    Probe.ArmGate();
    NYXHoldDirectSoundMixer(false);
    ASSERT_TRUE(Probe.WaitFor([](const tThreadProbe &p) { return p.Held; }));
    // the gate opens after three seconds at most; a fill thread that waits for the held render keeps the
    // position's lock until then
    bool waited = false;
    std::thread watchdog([&] { waited = !Probe.WaitReleased(std::chrono::milliseconds(3000)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const vex_int64 position = Eval(u"p0.buf.samplePosition").AsInteger();
    Probe.Release();
    watchdog.join();
    EXPECT_FALSE(waited) << "the fill thread waited for the block being decoded";
    EXPECT_GE(position, 4 * BlockFrames) << "the ring's first lap plays again";
    Run(u"p0.buf.stop();");
}

// A seek while playing goes to the position asked for, even when the decode thread was about to decode
// the next block: it rests before the position moves. The move pauses on the main thread while the
// decode thread, slowed down, is still filling the L2 ring.
TEST_F(WaveBufferTest, SeekWhilePlayingStartsWhereAsked)
{
    MakePlayers(1, u"tone.gated");
    Probe.SlowDown(std::chrono::milliseconds(20), std::chrono::milliseconds(0));
    Run(u"p0.buf.play();");
    ASSERT_TRUE(Probe.WaitFor([](const tThreadProbe &p) { return p.Renders >= 4 + 2; }));
    Probe.SlowDown(std::chrono::milliseconds(20), std::chrono::milliseconds(100));
    NYXOpenDirectSound();
    NYXHoldDirectSoundMixer(true);
    Run(u"p0.buf.samplePosition = 100000;");
    const vex_int64 position = Eval(u"p0.buf.samplePosition").AsInteger();
    NYXHoldDirectSoundMixer(false);
    EXPECT_GE(position, 100000);
    EXPECT_LT(position, 100000 + BlockFrames);
    Run(u"p0.buf.stop();");
}

} // namespace
