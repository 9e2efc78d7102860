// Our FFmpeg movie module through VideoOverlay: clips made by the ffmpeg command (the tests skip without
// it), frames in layers compared with what ffmpeg itself decodes, video shown over a real window (dummy
// video driver, software renderer, read back), a movie inside an archive, the end of a movie, the
// choice among several streams and frames timed by the audio device (SDL's disk driver).
#include "VideoOverlayTestSupport.h"

#include "NYXMainThreadSink.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "forms/NYXWindowForm.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXWindow.h"
#include "visual/platform/NYXDIBStorage.h"
#include "visual/platform/NYXVideoOverlayPlayer.h"
#include "sound/platform/NYXDirectSoundDevice.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using namespace videotest;

std::filesystem::path ClipDir;
bool ClipsMade = false;

bool Shell(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ReadFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VideoModuleTest : public tVideoFixture
{
protected:
    static bool RunAll(const std::vector<std::string> &commands)
    {
        for (const std::string &command : commands)
            if (!Shell(command)) return false;
        return true;
    }
    static void SetUpTestSuite()
    {
        if (!Shell("command -v ffmpeg")) return;
        ClipDir = std::filesystem::temp_directory_path() / ("wyfr-movies-" + std::to_string(getpid()));
        std::filesystem::create_directories(ClipDir);
        // The encoders' thread count is fixed: it changes what they write (the MPEG-1 stream's time
        // stamps, and so its duration), and would otherwise follow the processors the test may use.
        const std::string threads = " -threads 4 ";
        // @ stands for the folder the clips are made in.
        const std::vector<std::string> commands = {
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440 -t 2 "
            "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest" + threads + "@clip.mp4",
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=318x240:rate=30 -t 2 -c:v mpeg1video" + threads + "@clip.mpg",
            // two pictures (test pattern, plain red) and two sounds (a tone, silence)
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=30 -f lavfi -i color=c=red:size=160x120:rate=30 "
            "-f lavfi -i sine=frequency=440 -f lavfi -i anullsrc=r=44100:cl=mono -t 2 -map 0 -map 1 -map 2 -map 3 "
            "-c:v libx264 -pix_fmt yuv420p -c:a aac" + threads + "@streams.mkv",
            // narrow pictures whose rows are not whole blocks of the scaler's vector code
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=40x24:rate=30 -t 1 -c:v mpeg1video" + threads + "@w40.mpg",
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=36x24:rate=30 -t 1 -c:v mpeg1video" + threads + "@w36.mpg",
            "ffmpeg -v error -y -i @clip.mp4 -frames:v 1 -pix_fmt bgra -f rawvideo @clip.mp4.raw",
            "ffmpeg -v error -y -i @clip.mpg -frames:v 1 -pix_fmt bgra -f rawvideo @clip.mpg.raw",
            "ffmpeg -v error -y -i @w40.mpg -frames:v 1 -pix_fmt bgra -f rawvideo @w40.mpg.raw",
            "ffmpeg -v error -y -i @w36.mpg -frames:v 1 -pix_fmt bgra -f rawvideo @w36.mpg.raw",
        };
        // Every test process of the build tree shares one making of the clips (a folder named after the
        // commands, put in place whole), and works on copies of its own.
        std::string all;
        for (const std::string &command : commands) all += command + "\n";
        const std::filesystem::path cache =
            std::filesystem::path(WYFR_TEST_CACHE) / ("movie-clips-" + std::to_string(std::hash<std::string>()(all)));
        std::error_code ec;
        if (!std::filesystem::exists(cache)) {
            const std::filesystem::path made = cache.string() + ".new-" + std::to_string(getpid());
            std::filesystem::create_directories(made);
            std::vector<std::string> resolved;
            for (std::string command : commands) {
                for (std::size_t at; (at = command.find('@')) != std::string::npos;)
                    command.replace(at, 1, made.string() + "/");
                resolved.push_back(command);
            }
            const bool ok = RunAll(resolved);
            if (ok) std::filesystem::rename(made, cache, ec);
            if (!ok || ec) std::filesystem::remove_all(made, ec);
            if (!ok) return;
        }
        std::filesystem::copy(cache, ClipDir,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
        ClipsMade = !ec;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!ClipDir.empty()) std::filesystem::remove_all(ClipDir, ec);
    }
    void SetUp() override
    {
        if (!ClipsMade) GTEST_SKIP() << "no ffmpeg to make the clips with";
        Environment.Set("SDL_AUDIODRIVER", "dummy");
        SetUpVideo({WYFR_MOVIE_MODULE_DIR});
        Run(u"var win = new Window(); var v = new VideoOverlay(win); var log = [];"
            u"var l1 = new Layer(win, null);"
            u"v.onFrameUpdate = function(f) { if (log.count < 1000) log.add('frame'); };"
            u"v.onPeriod = function(r) { log.add('period ' + r); };"
            u"v.onStatusChanged = function(s) { log.add(s); };");
    }
    void TearDown() override
    {
        if (ClipsMade) tVideoFixture::TearDown();
    }
    void PumpAll()
    {
        Pump();
        NYXDeliverAllEvents();
    }
    // Runs the main thread's part until the condition holds (generous limit for loaded machines).
    bool WaitFor(const std::function<bool()> &cond)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            PumpAll();
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return cond();
    }
    bool LogHas(const std::string &entry)
    {
        return ("," + Text(u"log.join(',')") + ",").find("," + entry + ",") != std::string::npos;
    }
    std::u16string Clip(const std::string &name)
    {
        return StorageOf(ClipDir / name);
    }
    // SDL's disk driver writes what the movie's audio device plays into file, waiting delay ms per
    // buffer (empty: as long as the buffer lasts). False when the audio had been started before.
    // The driver reads both at each device opening.
    bool UseDiskAudio(const std::string &file, const char *delay)
    {
        NYXCloseDirectSound(); // the sound device another case left open holds the audio on its driver
        Environment.Set("SDL_AUDIODRIVER", "disk");
        Environment.Set("SDL_DISKAUDIOFILE", (ClipDir / file).string());
        Environment.Set("SDL_DISKAUDIODELAY", *delay ? delay : nullptr);
        return !SDL_WasInit(SDL_INIT_AUDIO) || std::string(SDL_GetCurrentAudioDriver()) == "disk";
    }
    // Fraction of the layer's pixels that are plain red.
    double RedShare()
    {
        const tNYXBaseBitmap *image = LayerOf(u"l1")->GetMainImage();
        int red = 0;
        for (vex_uint y = 0; y < image->GetHeight(); y++) {
            const auto *row = static_cast<const uint8_t *>(image->GetScanLine(y));
            for (vex_uint x = 0; x < image->GetWidth(); x++)
                red += row[4 * x + 2] > 230 && row[4 * x + 1] < 25 && row[4 * x] < 25;
        }
        return static_cast<double>(red) / (image->GetWidth() * image->GetHeight());
    }
};

TEST_F(VideoModuleTest, ReportsTheMoviesProperties)
{
    struct tCase
    {
        const char *File;
        const char *Expected;
    };
    for (const tCase &c : {tCase{"clip.mp4", "320,240,30,60,1,1"}, tCase{"clip.mpg", "318,240,30,60,0,1"}}) {
        Run(u"v.open(\"" + Clip(c.File) + u"\");");
        EXPECT_EQ(Text(u"[v.originalWidth, v.originalHeight, v.fps, v.numberOfFrame, v.numberOfAudioStream, "
                       u"v.numberOfVideoStream].join(',')"),
                  c.Expected)
            << c.File;
        EXPECT_NEAR(static_cast<double>(Eval(u"v.totalTime").AsInteger()), 2000, 100) << c.File;
        EXPECT_EQ(Text(u"v.hue"), "-1");
    }
}

// The first frame is ffmpeg's own to the last column, and the module writes nothing past the frame
// buffers (whose rows are exactly as wide as the picture): also for narrow pictures, whose rows the
// scaler would write in whole blocks.
TEST_F(VideoModuleTest, LayerModeFirstFrameMatchesFfmpeg)
{
    for (const char *file : {"clip.mp4", "clip.mpg", "w40.mpg", "w36.mpg"}) {
        const std::string name = file;
        Run(u"v.close(); v.mode = 1; v.layer1 = l1; v.open(\"" + Clip(name) + u"\"); log.clear(); v.prepare();");
        ASSERT_TRUE(WaitFor([&] { return LogHas("period 2"); })) << Text(u"log.join(',')");
        EXPECT_EQ(Text(u"log.join(',')"), "pause,play,frame,period 2,pause") << name;
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(NYXCheckBitmapBits(Overlay()->GetFrameBitmap(i)->GetBitmap()->GetBits()), nullptr) << name;
        tVEXNI_BaseLayer *layer = LayerOf(u"l1");
        const tNYXBaseBitmap *image = layer->GetMainImage();
        const std::string ref = ReadFile(ClipDir / (name + ".raw"));
        const int w = image->GetWidth(), h = image->GetHeight();
        ASSERT_EQ(ref.size(), static_cast<size_t>(w) * h * 4) << name;
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < h; y++) {
            const auto *row = static_cast<const uint8_t *>(image->GetScanLine(y));
            for (int i = 0; i < w * 4; i++) {
                const int d = std::abs(row[i] - static_cast<uint8_t>(ref[static_cast<size_t>(y) * w * 4 + i]));
                if (i % 4 != 3 && d > worst) {
                    worst = d;
                    wx = i / 4;
                    wy = y;
                }
            }
        }
        EXPECT_LE(worst, 2) << name << " at " << wx << "," << wy;
    }
}

TEST_F(VideoModuleTest, MovieInAnArchivePlaysToTheEnd)
{
    // the archive made by the test-only writer, the clip as its one member
    const std::string hexfile = (ClipDir / "members.json").string();
    {
        const std::string bytes = ReadFile(ClipDir / "clip.mp4");
        std::ofstream out(hexfile);
        out << "{\"out\": \"" << (ClipDir / "movies.qb8").string() << "\", \"members\": [{\"name\": \"clip.mp4\", \"hex\": \"";
        static const char digits[] = "0123456789abcdef";
        for (unsigned char ch : bytes) out << digits[ch >> 4] << digits[ch & 15];
        out << "\"}]}";
    }
    ASSERT_TRUE(Shell("python3 " WYFR_TEST_DATA "/qb8/qb8_writer.py " + hexfile));
    Run(u"v.mode = 1; v.layer1 = l1; v.open(\"" + Clip("movies.qb8") + u">clip.mp4\"); v.playRate = 20; log.clear();"
        u"v.play();");
    ASSERT_TRUE(WaitFor([&] { return LogHas("stop"); })) << Text(u"log.join(',')");
    const std::string log = Text(u"log.join(',')");
    EXPECT_EQ(log.substr(0, 11), "play,frame,") << log;
    EXPECT_EQ(log.substr(log.size() - 5), ",stop") << log;
}

// A jump shows in frame and position as soon as the call returns, before the decoder thread has got
// there: from the end of a movie, and from where the previous jump went.
TEST_F(VideoModuleTest, JumpsReadAtOnce)
{
    struct tCase
    {
        const char16_t *Jump;
        const char *Expected;
    };
    for (const char *file : {"clip.mp4", "clip.mpg", "streams.mkv"}) {
        Run(u"v.close(); v.open(\"" + Clip(file) + u"\"); v.playRate = 20; log.clear(); v.play();");
        ASSERT_TRUE(WaitFor([&] { return LogHas("stop"); })) << file << " " << Text(u"log.join(',')");
        for (const tCase &c : {tCase{u"v.rewind();", "0 0"}, tCase{u"v.frame = 15;", "15 500"}}) {
            Run(std::u16string(c.Jump) + u" global.read = v.frame + ' ' + v.position;");
            EXPECT_EQ(Text(u"global.read"), c.Expected) << file << " " << U8(c.Jump);
        }
    }
}

// A bound layer invalidated while frames arrive, then the modules unloaded under a playing movie (the
// shutdown step): the player is shut down first and nothing touches the layer again.
TEST_F(VideoModuleTest, LayerGoneMidPlayThenUnloadWhilePlaying)
{
    Run(u"v.mode = 1; v.layer1 = l1; v.open(\"" + Clip("clip.mp4") + u"\"); v.loop = true; v.playRate = 4; v.play();");
    ASSERT_TRUE(WaitFor([&] { return Eval(u"log.count").AsInteger() >= 5; }));
    Run(u"invalidate l1; log.clear();");
    const int64_t frame = Eval(u"v.frame").AsInteger();
    ASSERT_TRUE(WaitFor([&] { return Eval(u"v.frame").AsInteger() != frame; }));
    EXPECT_EQ(Text(u"log.join(',')"), ""); // no layer left: no frame events
    NYXUnloadVideoModules();
    EXPECT_EQ(Overlay()->GetPlayer(), nullptr);
    EXPECT_TRUE(LogHas("unload"));
    Pump();
}

TEST_F(VideoModuleTest, OverlayModeShowsZoomedOverTheWindow)
{
    // the real window class, with a form on the dummy video driver and a software renderer
    setenv("SDL_RENDER_DRIVER", "software", 1);
    Run(u"invalidate v; invalidate win;");
    {
        iVEXDispatch2 *global = NYXGetScriptDispatch();
        tVEXNativeClass *cls = NYXCreateWindowClassObject();
        tVEXVariant value(cls, nullptr);
        cls->Release();
        global->SetMember(VEX_FLAG_CREATE_MEMBER, u"Window", nullptr, &value, global);
        global->Release();
    }
    Run(u"win = new Window(); win.setInnerSize(100, 80); var base = new Layer(win, null);"
        u"base.setSize(50, 40); base.setImageSize(50, 40); base.fillRect(0, 0, 50, 40, 0xFF123456);"
        u"win.setZoom(2, 1); win.visible = true;"
        u"v = new VideoOverlay(win); v.setBounds(4, 2, 20, 15); v.visible = true;"
        u"v.open(\"" + Clip("clip.mp4") + u"\"); v.play();");
    auto *window = VEXGetNativeInstanceOf<tVEXNI_Window>(
        VEXClosureTarget(Eval(u"win").AsObjectClosureNoAddRef()), NYXGetWindowClassID());
    ASSERT_NE(window, nullptr);
    SDL_Renderer *r = window->GetForm()->GetSurface()->Renderer;
    auto pixel = [&](int x, int y) {
        Uint32 px = 0;
        SDL_Rect rect{x, y, 1, 1};
        SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ARGB8888, &px, 4);
        return px & 0xFFFFFF;
    };
    // drawing area at (2, 2) inside the sunken border; the rectangle zoomed twice: (8, 4)-(48, 34)
    const int l = 2 + 8, t = 2 + 4, rr = 2 + 48, b = 2 + 34;
    ASSERT_TRUE(WaitFor([&] { return pixel(l, t) != 0x123456u && pixel(rr - 1, b - 1) != 0x123456u; }))
        << std::hex << pixel(l, t);
    EXPECT_EQ(pixel(l - 1, t), 0x123456u);
    EXPECT_EQ(pixel(l, t - 1), 0x123456u);
    EXPECT_EQ(pixel(rr, b - 1), 0x123456u);
    EXPECT_EQ(pixel(rr - 1, b), 0x123456u);
    // the zoom changed while playing: the video follows, (4, 2)-(24, 17)
    Run(u"win.setZoom(1, 1);");
    ASSERT_TRUE(WaitFor([&] { return pixel(2 + 24, 2 + 16) == 0x123456u && pixel(2 + 23, 2 + 16) != 0x123456u; }));
    EXPECT_EQ(pixel(2 + 3, 2 + 2), 0x123456u);
    EXPECT_NE(pixel(2 + 4, 2 + 2), 0x123456u);
}

// The chosen video stream is the one shown, from the start; numbers that name no stream change nothing.
TEST_F(VideoModuleTest, ChosenVideoStreamIsShown)
{
    Run(u"v.mode = 1; v.layer1 = l1; v.open(\"" + Clip("streams.mkv") + u"\");");
    EXPECT_EQ(Text(u"[v.numberOfVideoStream, v.numberOfAudioStream].join(',')"), "2,2");
    struct tCase
    {
        const char16_t *Choose;
        int Enabled;
        bool Red;
    };
    for (const tCase &c : {tCase{u"1", 1, true}, tCase{u"5", 1, true}, tCase{u"-1", 1, true}, tCase{u"0", 0, false}}) {
        Run(u"v.enabledVideoStream = " + std::u16string(c.Choose) + u"; log.clear(); v.prepare();");
        EXPECT_EQ(Eval(u"v.enabledVideoStream").AsInteger(), c.Enabled) << U8(c.Choose);
        ASSERT_TRUE(WaitFor([&] { return LogHas("period 2"); })) << Text(u"log.join(',')");
        if (c.Red)
            EXPECT_GT(RedShare(), 0.99) << U8(c.Choose);
        else
            EXPECT_LT(RedShare(), 0.5) << U8(c.Choose);
    }
}

// The chosen audio stream is the one the device plays: the tone is heard, the silent one is not.
TEST_F(VideoModuleTest, ChosenAudioStreamIsHeard)
{
    struct tCase
    {
        int Stream;
        bool Tone;
    };
    for (const tCase &c : {tCase{0, true}, tCase{1, false}}) {
        const std::string file = "heard" + std::to_string(c.Stream) + ".raw";
        if (!UseDiskAudio(file, "")) GTEST_SKIP() << "the audio was started with another driver";
        Run(u"v.close(); v.open(\"" + Clip("streams.mkv") + u"\"); v.enabledAudioStream = " +
            W(std::to_string(c.Stream)) + u"; v.play();");
        EXPECT_EQ(Eval(u"v.enabledAudioStream").AsInteger(), c.Stream);
        ASSERT_TRUE(WaitFor([&] { return Eval(u"v.position").AsInteger() >= 1000; }));
        Run(u"v.close();"); // closes the device: the file is complete
        const std::string bytes = ReadFile(ClipDir / file);
        ASSERT_GE(bytes.size(), 44100u * 8) << "a second of stereo float at least";
        float peak = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float v;
            std::memcpy(&v, bytes.data() + i, 4);
            peak = std::max(peak, std::abs(v));
        }
        if (c.Tone)
            EXPECT_GT(peak, 0.05f) << bytes.size() << " bytes";
        else
            EXPECT_LT(peak, 0.001f) << bytes.size() << " bytes";
    }
}

// A movie with sound is timed by what its audio device has played: a device far slower than real
// time (a second per buffer of some twenty milliseconds) holds the pictures back, where the wall clock
// would have reached frame 45. (Movies without sound run on the wall clock: the other tests reach the end.)
TEST_F(VideoModuleTest, FramesFollowTheAudioDevice)
{
    if (!UseDiskAudio("slow.raw", "1000")) GTEST_SKIP() << "the audio was started with another driver";
    Run(u"v.open(\"" + Clip("clip.mp4") + u"\"); v.play();");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    PumpAll();
    EXPECT_LE(Eval(u"v.frame").AsInteger(), 6);
}

} // namespace
