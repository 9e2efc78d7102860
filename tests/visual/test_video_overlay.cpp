// VideoOverlay against recording stub movie modules (test shared objects): loading and version checks,
// what an open hands the module, the class's members and events, frames shown in layers, the end of the
// movie, draining and the events a player hands out.
#include "VideoOverlayTestSupport.h"

#include "NYXMainThreadSink.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "VEXMessage.h"
#include "visual/NYXLayerIntf.h"
#include "visual/platform/NYXVideoOverlayPlayer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

namespace {

using namespace videotest;

std::string Plugins(const std::string &variant)
{
    return std::string(WYFR_TEST_PLUGINS) + "/movie_" + variant + "/";
}

// The stub's own exports, reached through the copy the engine loaded.
struct tStub
{
    const char *(*Log)() = nullptr;
    void (*ClearLog)() = nullptr;
    int (*LinkCount)() = nullptr;
    int (*Outstanding)() = nullptr;
    void (*SetFrame)(int32_t) = nullptr;
    void (*EmitFrame)(int32_t, uint32_t) = nullptr;
    void (*EmitFrameOnPlay)(int32_t, uint32_t) = nullptr;
    void (*EmitEnd)() = nullptr;
    uint64_t (*StreamEnd)() = nullptr;

    explicit tStub(const std::string &path)
    {
        void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return;
        auto get = [&](auto &fn, const char *name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name)); };
        get(Log, "StubLog");
        get(ClearLog, "StubClearLog");
        get(LinkCount, "StubLinkCount");
        get(Outstanding, "StubOutstanding");
        get(SetFrame, "StubSetFrame");
        get(EmitFrame, "StubEmitFrame");
        get(EmitFrameOnPlay, "StubEmitFrameOnPlay");
        get(EmitEnd, "StubEmitEnd");
        get(StreamEnd, "StubStreamEnd");
        dlclose(h); // the engine keeps its own reference
    }
    explicit operator bool() const { return Log != nullptr; }
};

class VideoOverlayTest : public tVideoFixture
{
protected:
    void SetUp() override
    {
        SetUpVideo({Plugins("movie"), Plugins("flash")});
        Dir = std::filesystem::temp_directory_path() / ("wyfr-video-" + std::to_string(getpid()));
        std::filesystem::create_directories(Dir);
        std::ofstream(Dir / "clip.mpg") << "not really a movie";
        std::ofstream(Dir / "a.swf") << "flash";
        Run(u"var win = new Window(); var v = new VideoOverlay(win); var log = [];"
            u"var l1 = new Layer(win, null); var l2 = new Layer(win, l1);");
    }
    void TearDown() override
    {
        tVideoFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    std::u16string Storage(const std::string &file) { return StorageOf(Dir / file); }
    std::string Status()
    {
        tVEXNI_VideoOverlay *ov = Overlay();
        return ov ? U8(tVEXNI_BaseVideoOverlay::GetStatusString(ov->GetStatus())) : "none";
    }
    tStub Stub() { return tStub(Plugins("movie") + "wymovie.so"); }
    std::string StubLog()
    {
        tStub s = Stub();
        return s ? s.Log() : "";
    }
    std::filesystem::path Dir;
};

TEST_F(VideoOverlayTest, ModulesAreCheckedAndLinkedOnce)
{
    struct tCase
    {
        std::vector<std::string> Folders;
        std::string Error;
    };
    const tCase cases[] = {
        {{Plugins("old")}, U8(ttstr(NYXInvalidWyMovieDLL.GetMessage()))},
        {{"/nonexistent/"}, U8(ttstr(NYXCannotLoadWyMovieDLL.GetMessage()))},
    };
    for (const tCase &c : cases) {
        NYXUnloadVideoModules();
        NYXSetVideoModuleFolders(c.Folders);
        EXPECT_EQ(ErrorOf(u"v.open(\"" + Storage("clip.mpg") + u"\");"), c.Error);
        EXPECT_EQ(Status(), "unload");
    }
    EXPECT_EQ(U8(ttstr(NYXInvalidWyMovieDLL.GetMessage())), "wymovie.dll/wyflash.dll が異常か 対応できないバージョンです");
    NYXUnloadVideoModules();
    NYXSetVideoModuleFolders({Plugins("movie")});
    // A module the process could not unload (a library with unique symbols stays) keeps its count and
    // log from the cases before: the two opens below link it once more.
    int linked = 0;
    if (tStub before = Stub()) {
        linked = before.LinkCount();
        before.ClearLog();
    }
    Run(u"v.open(\"" + Storage("clip.mpg") + u"\"); v.open(\"" + Storage("clip.mpg") + u"\");");
    tStub stub = Stub();
    ASSERT_TRUE(stub);
    EXPECT_EQ(stub.LinkCount(), linked + 1);
    EXPECT_NE(std::string(stub.Log()).find("V2Link exporter"), std::string::npos);
    // no flash module exists in that folder
    EXPECT_EQ(ErrorOf(u"v.open(\"" + Storage("a.swf") + u"\");"), U8(ttstr(NYXCannotLoadWyMovieDLL.GetMessage())));
}

TEST_F(VideoOverlayTest, OpenHandsTheModuleNameTypeAndFullSize)
{
    // a sparse file of 3 GiB: its size must reach the module unchanged
    {
        int fd = open((Dir / "movie.mpg").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 3221225472LL), 0);
        close(fd);
    }
    const std::u16string movie = Storage("movie.mpg");
    Run(u"v.open(\"" + movie + u"?x=1\");");
    EXPECT_NE(StubLog().find("overlay name=" + U8(ttstr(movie.c_str())) + " type=.mpg size=3221225472 stream=yes"),
              std::string::npos)
        << StubLog();
    EXPECT_EQ(Stub().StreamEnd(), 3221225472u);
    EXPECT_EQ(Status(), "stop");
}

TEST_F(VideoOverlayTest, FlashGetsTheLocalPathAndQuery)
{
    Run(u"v.mode = 1; v.open(\"" + Storage("a.swf") + u"?x=1\");");
    tStub flash(Plugins("flash") + "wyflash.so");
    ASSERT_TRUE(flash);
    EXPECT_NE(std::string(flash.Log()).find("overlay name=" + (Dir / "a.swf").string() + "?x=1 type=.swf size=0 stream=no"),
              std::string::npos)
        << flash.Log();
    EXPECT_EQ(Status(), "stop");
}

TEST_F(VideoOverlayTest, FailedOpensLeaveTheOverlayUnloaded)
{
    std::ofstream(Dir / "fail.mpg") << "x";
    std::ofstream(Dir / "empty.mpg") << "x";
    struct tCase
    {
        std::u16string Script;
        std::string Error;
    };
    const tCase cases[] = {
        {u"v.open(\"" + Storage("fail.mpg") + u"\");", "Cannot open the movie"},
        {u"v.close(); v.mode = 1; v.open(\"" + Storage("empty.mpg") + u"\");", "Invalid video size"},
        {u"v.open(\"" + Storage("missing.mpg") + u"\");", "missing.mpg"},
    };
    for (const tCase &c : cases) {
        Run(u"v.mode = 0; v.open(\"" + Storage("clip.mpg") + u"\");");
        EXPECT_EQ(Status(), "stop");
        EXPECT_NE(ErrorOf(c.Script).find(c.Error), std::string::npos) << U8(ttstr(c.Script.c_str()));
        EXPECT_EQ(Status(), "unload");
        EXPECT_EQ(Overlay()->GetPlayer(), nullptr);
    }
    // without its window
    Run(u"invalidate win;");
    EXPECT_EQ(ErrorOf(u"v.open(\"" + Storage("clip.mpg") + u"\");"), "ウィンドウはすでに存在していません");
}

TEST_F(VideoOverlayTest, ClassMembers)
{
    EXPECT_EQ(ErrorOf(u"new VideoOverlay();"), U8(ttstr(VEXBadParamCount.GetMessage())));
    EXPECT_EQ(ErrorOf(u"new VideoOverlay(l1);"), "Window クラスのオブジェクトを指定してください");
    for (const char16_t *prop : {u"originalWidth", u"contrastRangeMin", u"hueStepSize", u"saturationDefaultValue",
                                 u"brightnessRangeMax", u"segmentLoopStartFrame"})
        EXPECT_EQ(ErrorOf(u"v." + std::u16string(prop) + u" = 1;"), U8(ttstr(VEXAccessDenyed.GetMessage())))
            << U8(ttstr(prop));
    EXPECT_EQ(ErrorOf(u"v.layer1 = win;"), "Layer クラスのオブジェクトを指定してください");
    // closed values
    EXPECT_EQ(Text(u"[v.originalWidth, v.originalHeight, v.enabledAudioStream, v.contrast, v.fps == 0, v.left, "
                   u"v.width, v.height, v.visible, v.mode].join(',')"),
              "0,0,-1,-1,1,0,320,240,0,0");
    // setPeriodEvent: none switches it off, one sets it, two change nothing
    Run(u"v.setPeriodEvent(100);");
    EXPECT_EQ(Text(u"v.periodEventFrame"), "100");
    Run(u"v.setPeriodEvent(50, 1);");
    EXPECT_EQ(Text(u"v.periodEventFrame"), "100");
    Run(u"v.setPeriodEvent();");
    EXPECT_EQ(Text(u"v.periodEventFrame"), "-1");
    // mode only while closed
    Run(u"v.open(\"" + Storage("clip.mpg") + u"\"); v.mode = 1;");
    EXPECT_EQ(Text(u"v.mode"), "0");
    Run(u"v.close(); v.mode = 1;");
    EXPECT_EQ(Text(u"v.mode"), "1");
    Run(u"v.open(\"" + Storage("clip.mpg") + u"\");");
    EXPECT_NE(StubLog().find("layer name="), std::string::npos);
    // volume and balance through the DirectSound conversions; contrast range from the player
    Run(u"v.audioVolume = 100000;");
    EXPECT_NE(StubLog().find("SetAudioVolume 0"), std::string::npos);
    EXPECT_EQ(Text(u"v.audioVolume"), "0");
    EXPECT_EQ(Text(u"v.contrastRangeMax"), "2");
    // in layer mode the size stays
    Run(u"v.setSize(10, 10); v.setBounds(1, 2, 3, 4);");
    EXPECT_EQ(Text(u"[v.width, v.height].join(',')"), "320,240");
}

TEST_F(VideoOverlayTest, DefaultHandlersCallTheWindowsAction)
{
    Run(u"win.action = function(ev) { log.add(ev.type + ':' + ev.status); };"
        u"v.open(\"" + Storage("clip.mpg") + u"\"); log.clear(); v.play();");
    EXPECT_EQ(Text(u"log.join(' ')"), "onStatusChanged:play");
}

TEST_F(VideoOverlayTest, StatusChangesCancelQueuedEvents)
{
    Run(u"v.onStatusChanged = function(s) { log.add(s); };"
        u"v.open(\"" + Storage("clip.mpg") + u"\"); v.play(); log.clear();");
    Stub().EmitEnd();
    Pump(); // the end queues "stop"
    EXPECT_EQ(Text(u"log.join(' ')"), "");
    Run(u"v.pause();"); // fired at once, removing the queued stop
    NYXDeliverAllEvents();
    EXPECT_EQ(Text(u"log.join(' ')"), "pause");
    EXPECT_EQ(Status(), "pause");
}

TEST_F(VideoOverlayTest, MixerModePresentsEachFrame)
{
    Run(u"v.mode = 2; v.onFrameUpdate = function(f) { log.add('frame ' + f); };"
        u"v.open(\"" + Storage("clip.mpg") + u"\"); v.play();"
        u"l2.setSize(30, 20); l2.setImageSize(30, 20); l2.fillRect(0, 0, 30, 20, 0xFF010203); l2.opacity = 51;"
        u"l2.setPos(5, 6); v.setMixingLayer(l2); v.setMixingLayer(null);");
    const std::string log = StubLog();
    EXPECT_NE(log.find("mixer name="), std::string::npos) << log;
    // the bitmap as it lies in memory: top row first, the real (negative) pitch
    const std::string pitch = std::to_string(LayerOf(u"l2")->GetMainImage()->GetPitchBytes());
    EXPECT_NE(log.find("SetMixingBitmap 30x20x32 pitch=" + pitch + " top=4278256131 rect=5,6,35,26 alpha=20\n"
                       "ResetMixingBitmap"),
              std::string::npos)
        << log;
    Stub().ClearLog();
    Stub().EmitFrame(4, 0);
    Pump();
    EXPECT_EQ(Text(u"log.join(',')"), "frame 4");
    EXPECT_EQ(StubLog(), "PresentVideoImage\nFreeEvent 32769 4\n");
}

// Layer mode with both layers set: the stub writes frames into the overlay's buffers.
class VideoLayerTest : public VideoOverlayTest
{
protected:
    void SetUp() override
    {
        VideoOverlayTest::SetUp();
        Run(u"v.mode = 1; v.layer1 = l1; v.layer2 = l2;"
            u"v.onFrameUpdate = function(f) { log.add('frame ' + f); };"
            u"v.onPeriod = function(r) { log.add('period ' + r); };"
            u"v.onStatusChanged = function(s) { log.add(s); };"
            u"v.open(\"" + Storage("clip.mpg") + u"\");");
        Run(u"log.clear();");
    }
    std::string TakeLog()
    {
        std::string s = Text(u"log.join(';')");
        Run(u"log.clear();");
        return s;
    }
    void Frame(int32_t n, uint32_t argb = 0xFF102030)
    {
        Stub().EmitFrame(n, argb);
        Pump();
    }
    // A frame that is taken and freed without being shown.
    void ExpectDropped(int32_t n)
    {
        Frame(n);
        EXPECT_EQ(TakeLog(), "");
        EXPECT_EQ(Stub().Outstanding(), 0);
    }
};

TEST_F(VideoLayerTest, FramesAreSharedWithBothLayers)
{
    Run(u"v.play();");
    EXPECT_EQ(TakeLog(), "play");
    Frame(1, 0xFF336699);
    EXPECT_EQ(TakeLog(), "frame 1");
    tVEXNI_BaseLayer *a = LayerOf(u"l1"), *b = LayerOf(u"l2");
    ASSERT_TRUE(a && b && a->GetMainImage() && b->GetMainImage());
    EXPECT_EQ(a->GetWidth(), 64);
    EXPECT_EQ(a->GetImageHeight(), 48);
    EXPECT_EQ(a->GetMainImage()->GetBitmap(), b->GetMainImage()->GetBitmap());
    const tNYXBaseBitmap *front = Overlay()->GetFrameBitmap(1);
    EXPECT_EQ(a->GetMainImage()->GetBitmap(), front->GetBitmap());
    EXPECT_EQ(*static_cast<const uint32_t *>(a->GetMainImage()->GetScanLine(47)), 0xFF336699u);
    Frame(2, 0xFF000000);
    EXPECT_EQ(b->GetMainImage()->GetBitmap(), Overlay()->GetFrameBitmap(0)->GetBitmap());
    // a frame number far from the player's frame is replaced by it
    Stub().SetFrame(9);
    Stub().EmitFrame(3, 0); // the emit makes 3 current again
    Stub().SetFrame(9);
    Pump();
    EXPECT_EQ(TakeLog(), "frame 2;frame 9");
    EXPECT_EQ(Stub().Outstanding(), 0);
    // frames while not playing are taken and freed but not shown
    Run(u"v.pause(); log.clear();");
    ExpectDropped(10);
}

TEST_F(VideoLayerTest, PeriodEventFiresOnceUntilRewound)
{
    Run(u"v.periodEventFrame = 100; v.play(); log.clear();");
    Frame(99);
    Frame(100);
    Frame(101);
    EXPECT_EQ(TakeLog(), "frame 99;frame 100;period 1;frame 101");
    Run(u"v.rewind();");
    Frame(100);
    EXPECT_EQ(TakeLog(), "frame 100;period 1");
    Run(u"v.frame = 100;");
    Frame(100);
    EXPECT_EQ(TakeLog(), "frame 100;period 1");
}

TEST_F(VideoLayerTest, SegmentLoopJumpsBack)
{
    struct tCase
    {
        int Start;
        std::string Jump;
    };
    for (const tCase &c : {tCase{10, "SetFrame 10"}, tCase{0, "SetFrame 0"}}) {
        Run(u"v.setSegmentLoop(" + std::u16string(W(std::to_string(c.Start))) +
            u", 50); v.play(); log.clear();");
        Stub().ClearLog();
        Frame(49);
        Frame(50);
        EXPECT_EQ(TakeLog(), "frame 49;period 3");
        EXPECT_NE(StubLog().find(c.Jump), std::string::npos) << StubLog();
        // the event of the jump was freed as well
        EXPECT_EQ(Stub().Outstanding(), 0);
        Run(u"v.stop();");
    }
}

TEST_F(VideoLayerTest, PrepareShowsTheFirstFrameAndPauses)
{
    Run(u"v.prepare();");
    EXPECT_EQ(TakeLog(), "pause;play");
    Frame(0);
    EXPECT_EQ(TakeLog(), "frame 0;period 2;pause");
    EXPECT_EQ(Status(), "pause");
    EXPECT_NE(StubLog().find("Rewind"), std::string::npos);
    // the next frame is a normal one
    Run(u"v.play();");
    Frame(1);
    EXPECT_EQ(TakeLog(), "play;frame 1");
}

// A player whose decoding thread reports the first frame before its play call has returned: the frame
// the prepare waits for is shown all the same.
TEST_F(VideoLayerTest, PrepareShowsAFirstFrameReportedDuringThePlayCall)
{
    ASSERT_TRUE(Stub().EmitFrameOnPlay);
    Stub().EmitFrameOnPlay(0, 0xFF336699);
    Run(u"v.prepare();");
    Pump();
    EXPECT_EQ(TakeLog(), "pause;play;frame 0;period 2;pause");
    EXPECT_EQ(Status(), "pause");
    EXPECT_EQ(Stub().Outstanding(), 0);
    EXPECT_EQ(*static_cast<const uint32_t *>(LayerOf(u"l1")->GetMainImage()->GetScanLine(0)), 0xFF336699u);
}

TEST_F(VideoLayerTest, TheEndStopsOrLoops)
{
    Run(u"v.play(); log.clear();");
    Stub().EmitEnd();
    Pump();
    EXPECT_EQ(Status(), "stop");
    EXPECT_EQ(TakeLog(), ""); // queued
    NYXDeliverAllEvents();
    EXPECT_EQ(TakeLog(), "stop");
    Run(u"v.loop = true; v.play(); log.clear();");
    Stub().ClearLog();
    Stub().EmitEnd();
    Pump();
    EXPECT_EQ(TakeLog(), "period 0");
    EXPECT_EQ(Status(), "play");
    EXPECT_NE(StubLog().find("Rewind"), std::string::npos);
}

TEST_F(VideoLayerTest, DrainingFreesWaitingEvents)
{
    Run(u"v.play();");
    Stub().EmitFrame(1, 0);
    Stub().EmitFrame(2, 0);
    Run(u"v.stop();"); // drops both notifications, takes and frees their events
    EXPECT_EQ(Stub().Outstanding(), 0);
    const std::string log = StubLog();
    EXPECT_NE(log.find("FreeEvent 32769 1\nFreeEvent 32769 2"), std::string::npos) << log;
    Run(u"log.clear();");
    Pump();
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(VideoLayerTest, InvalidatedLayersAreForgotten)
{
    Run(u"v.play(); invalidate l2; log.clear();");
    Frame(1);
    EXPECT_EQ(TakeLog(), "frame 1");
    EXPECT_EQ(Text(u"v.layer2 === null ? 'none' : 'set'"), "none");
    // with no layer left, processing stops before the frame; the event is still freed
    Run(u"invalidate l1;");
    ExpectDropped(2);
}

TEST_F(VideoLayerTest, InvalidatingTheWindowShutsTheMovieDown)
{
    Run(u"v.play(); invalidate win;");
    EXPECT_EQ(Overlay()->GetPlayer(), nullptr);
    EXPECT_NE(StubLog().find("Release"), std::string::npos);
    EXPECT_EQ(ErrorOf(u"v.open(\"" + Storage("clip.mpg") + u"\");"), "ウィンドウはすでに存在していません");
}

TEST_F(VideoLayerTest, UnloadingShutsOpenPlayersDownFirst)
{
    Run(u"v.play();");
    Stub().EmitFrame(1, 0);
    NYXUnloadVideoModules(); // the stub is gone afterwards: the release reached it before
    EXPECT_EQ(Overlay()->GetPlayer(), nullptr);
    EXPECT_EQ(Status(), "unload");
    Pump();
}

} // namespace
