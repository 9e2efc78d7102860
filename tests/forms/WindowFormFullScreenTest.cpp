// Full screen on an injected display (desktop 1024 x 768 x 32): the ranked search with its log, the
// options steering it, the switch through the window form and the way back.
#include "WindowFormTestSupport.h"

#include "visual/platform/NYXFullScreen.h"

#include <set>

using namespace windowform;

namespace {

// Replaces the machine's display with lists held in memory, so that the full-screen search and the
// switch give the same result everywhere. The fixture installs the fake as the display source; the
// tests then run the search directly or through a window's fullScreen property, and compare the
// candidates, the sizes tried and the captured log lines. Options and the source are set through
// free functions and outlast a single window, so the fixture puts them back after each test.
struct tFakeDisplay
{
    tNYXScreenMode Desktop{1024, 768, 32};
    // Under the 1024 x 768 desktop the two 1280 modes and the 8-bit one are there to be turned
    // down: they show up in the log of available modes but not among the expected candidates.
    std::vector<tNYXScreenMode> Modes{{640, 480, 16},  {640, 480, 32},   {800, 600, 16},  {800, 600, 32},
                                      {1024, 768, 16}, {1024, 768, 32},  {1280, 1024, 32}, {1280, 720, 32},
                                      {320, 240, 8}};
    std::set<std::pair<int, int>> Refused; // sizes whose switch fails
    // One text per switch in the order asked, such as 640x480x32, refused ones included.
    std::vector<std::string> Tried;
    int Reverts = 0;
    // The callbacks hold this object's address, so a copy of the display would still read and
    // write the original.
    tNYXDisplayModeSource Source;
    tFakeDisplay()
    {
        // Desktop and Modes are read at each call, so a test can change them after the source is
        // installed.
        Source.GetDesktopMode = [this](tNYXScreenMode &m) {
            m = Desktop;
            return true;
        };
        Source.GetModes = [this](std::vector<tNYXScreenMode> &m) { m = Modes; };
        Source.SwitchTo = [this](SDL_Window *, const tNYXScreenMode &m) {
            // Recorded before the answer, so that failed attempts are seen too. The refusal looks
            // at width and height only and therefore holds for every colour depth.
            Tried.push_back(std::to_string(m.Width) + "x" + std::to_string(m.Height) + "x" +
                            std::to_string(m.BitsPerPixel));
            return !Refused.count({m.Width, m.Height});
        };
        Source.Revert = [this](SDL_Window *) { Reverts++; };
    }
};

// Left, top, width and height in one vector, so that two states can be compared in one check.
std::vector<vex_int> Bounds(TNYXWindowForm *f)
{
    vex_int l, t, w, h;
    f->GetBounds(l, t, w, h);
    return {l, t, w, h};
}

class WindowFormFullScreen : public tFormFixture
{
protected:
    void SetUp() override
    {
        tFormFixture::SetUp();
        NYXSetTickCounter(nullptr); // the draw device times its drawers on the real clock
        // Clears settings left from before, so that each test starts its search afresh.
        NYXResetFullScreenSettings();
        NYXSetDisplayModeSource(&Display.Source);
    }
    // The base fixture is taken down while the fake is still the source, so whatever it does to a
    // window in full screen cannot reach the real display. The source is removed afterwards,
    // because Display dies with the fixture.
    void TearDown() override
    {
        // options back to their defaults ("absent" cannot be restored)
        NYXSetCommandLine(u"-fsres", ttstr(u"auto"));
        NYXSetCommandLine(u"-fszoom", ttstr(u"inner"));
        NYXSetCommandLine(u"-fsbpp", ttstr(u"0"));
        NYXSetCommandLine(u"-fsmethod", ttstr(u"none"));
        tFormFixture::TearDown();
        NYXSetDisplayModeSource(nullptr);
        NYXResetFullScreenSettings();
    }
    // Runs the search alone, without a window or a switch, and returns its candidates as text,
    // best first. A bpp of 0 means unspecified. The search also writes to the log, which some
    // tests read afterwards.
    std::vector<std::string> Candidates(vex_int w, vex_int h, vex_int bpp, vex_int res, vex_int zoom)
    {
        std::vector<tNYXScreenModeCandidate> out;
        // Braces do not allow a narrowing conversion, so the sizes are cast explicitly.
        NYXMakeFullScreenModeCandidates(tNYXScreenMode{static_cast<vex_int32>(w), static_cast<vex_int32>(h),
                                                       static_cast<vex_int32>(bpp)},
                                        res, zoom, out);
        std::vector<std::string> texts;
        for (const auto &c : out)
            texts.push_back(U8(c.Text()));
        return texts;
    }
    tFakeDisplay Display;
};

TEST_F(WindowFormFullScreen, SearchRanksTheModesAndLogsEveryStep)
{
    // Lower ranks win and are compared from left to right. For 1024 x 768 the size rank is 786432
    // - 307200 = 479232, for 800 x 600 it is 172800; the larger mode still comes first, as its
    // RankZoomBeauty of 2 beats 3. Depth counts before both, so the 16-bit modes follow all the
    // 32-bit ones.
    EXPECT_EQ(Candidates(640, 480, 0, fsrAuto, fszInner),
              (std::vector<std::string>{
                  "Width=640, Height=480, BitsPerPixel=32, ZoomNumer=1, ZoomDenom=1, RankZoomIn=0, RankBPP=0, RankZoomBeauty=1, RankSize=0",
                  "Width=1024, Height=768, BitsPerPixel=32, ZoomNumer=8, ZoomDenom=5, RankZoomIn=0, RankBPP=0, RankZoomBeauty=2, RankSize=479232",
                  "Width=800, Height=600, BitsPerPixel=32, ZoomNumer=5, ZoomDenom=4, RankZoomIn=0, RankBPP=0, RankZoomBeauty=3, RankSize=172800",
                  "Width=640, Height=480, BitsPerPixel=16, ZoomNumer=1, ZoomDenom=1, RankZoomIn=0, RankBPP=1016, RankZoomBeauty=1, RankSize=0",
                  "Width=1024, Height=768, BitsPerPixel=16, ZoomNumer=8, ZoomDenom=5, RankZoomIn=0, RankBPP=1016, RankZoomBeauty=2, RankSize=479232",
                  "Width=800, Height=600, BitsPerPixel=16, ZoomNumer=5, ZoomDenom=4, RankZoomIn=0, RankBPP=1016, RankZoomBeauty=3, RankSize=172800",
              }));
    std::vector<std::string> head = LogLines;
    // the DirectDraw attempt of the first enumeration may add its own lines: they are not part of this list
    head.erase(std::remove_if(head.begin(), head.end(),
                              [](const std::string &l) { return l.find("DirectDraw ...") != std::string::npos ||
                                                                l.find("ddraw") != std::string::npos; }),
               head.end());
    // Keeps the fixed part, up to the line that announces the candidates. The minimum stops resize
    // from padding a shorter log with empty lines.
    head.resize(std::min<std::size_t>(head.size(), 15));
    // The log sorts the modes by size and joins the depths of one size, as in 16/32; the fake
    // lists 1280 x 1024 before 1280 x 720, the log the other way round.
    EXPECT_EQ(head, (std::vector<std::string>{
                        "(info) Searching best fullscreen resolution ...",
                        "(info) condition: preferred screen mode: Width=640, Height=480, BitsPerPixel=unspecified",
                        "(info) condition: mode: fsrAuto",
                        "(info) condition: zoom mode: inner",
                        "(info) environment: default screen mode: Width=1024, Height=768, BitsPerPixel=32",
                        "(info) environment: default screen aspect ratio: 4:3",
                        "(info) environment: using ChangeDisplaySettings API",
                        "(info) environment: available display modes:",
                        "(info)  Width=320, Height=240, AspectRatio=4:3, BitsPerPixel=8",
                        "(info)  Width=640, Height=480, AspectRatio=4:3, BitsPerPixel=16/32",
                        "(info)  Width=800, Height=600, AspectRatio=4:3, BitsPerPixel=16/32",
                        "(info)  Width=1024, Height=768, AspectRatio=4:3, BitsPerPixel=16/32",
                        "(info)  Width=1280, Height=720, AspectRatio=16:9, BitsPerPixel=32",
                        "(info)  Width=1280, Height=1024, AspectRatio=5:4, BitsPerPixel=32",
                        "(info) result: candidates:",
                    }));
}

TEST_F(WindowFormFullScreen, OptionsAndOddSizesSteerTheSearch)
{
    // Joins the first n candidates without their ranks and adds the total in brackets, so that one
    // string checks both the order and the count.
    auto firsts = [](const std::vector<std::string> &c, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < std::min(n, c.size()); i++) {
            const std::string &s = c[i];
            out += (out.empty() ? "" : " / ") + s.substr(0, s.find(", RankZoomIn"));
        }
        return out + " (" + std::to_string(c.size()) + ")";
    };
    // a mode a little larger than the picture shows it unzoomed
    Display.Modes.push_back({820, 615, 32});
    // Seven remain of the ten modes: the two 1280 ones exceed the desktop and the 320 x 240 one
    // has only 8 bits.
    EXPECT_EQ(firsts(Candidates(800, 600, 32, fsrNearest, fszInner), 1),
              "Width=800, Height=600, BitsPerPixel=32, ZoomNumer=1, ZoomDenom=1 (7)");
    // Returns just the zoom of the 32-bit candidate of this size, or "none", which makes a missing
    // mode readable in the failure. The comparison with 0 ties the match to the start of the text.
    auto with = [&](vex_int w, vex_int h) {
        for (const std::string &c : Candidates(800, 600, 32, fsrNearest, fszInner))
            if (c.find("Width=" + std::to_string(w) + ", Height=" + std::to_string(h) + ", BitsPerPixel=32") == 0)
                return c.substr(c.find("ZoomNumer"), c.find(", RankZoomIn") - c.find("ZoomNumer"));
        return std::string("none");
    };
    // An exact fit would be 820 / 800 = 41/40; so slight a zoom is not applied.
    EXPECT_EQ(with(820, 615), "ZoomNumer=1, ZoomDenom=1");
    // The searches below expect the original list.
    Display.Modes.pop_back();
    // the desktop's size only, the picture zoomed to fit
    EXPECT_EQ(firsts(Candidates(640, 480, 0, fsrNoChange, fszInner), 3),
              "Width=1024, Height=768, BitsPerPixel=32, ZoomNumer=8, ZoomDenom=5 / "
              "Width=1024, Height=768, BitsPerPixel=16, ZoomNumer=8, ZoomDenom=5 (2)");
    // no zoom, any ratio: the modes at least as large as the picture, unzoomed
    EXPECT_EQ(firsts(Candidates(700, 500, 0, fsrNearest, fszNone), 4),
              "Width=800, Height=600, BitsPerPixel=32, ZoomNumer=1, ZoomDenom=1 / "
              "Width=1024, Height=768, BitsPerPixel=32, ZoomNumer=1, ZoomDenom=1 / "
              "Width=800, Height=600, BitsPerPixel=16, ZoomNumer=1, ZoomDenom=1 / "
              "Width=1024, Height=768, BitsPerPixel=16, ZoomNumer=1, ZoomDenom=1 (4)");
    // a picture without size is shown unzoomed; huge pictures saturate the size rank
    for (const std::string &c : Candidates(0, 480, 0, fsrAuto, fszInner))
        EXPECT_NE(c.find("ZoomNumer=1, ZoomDenom=1"), std::string::npos) << c;
    // The picture has 10,000,000,000 pixels, more than a signed 32-bit number holds, so the rank
    // stops at 2147483647.
    for (const std::string &c : Candidates(100000, 100000, 0, fsrAuto, fszOuter))
        EXPECT_NE(c.find("RankSize=2147483647"), std::string::npos) << c;
    // nothing usable: the desktop mode, with the important line
    Display.Modes = {{320, 240, 8}};
    // The fallback is still zoomed to fit: 1024 / 640 = 768 / 480 = 8/5.
    EXPECT_EQ(firsts(Candidates(640, 480, 0, fsrAuto, fszInner), 1),
              "Width=1024, Height=768, BitsPerPixel=32, ZoomNumer=8, ZoomDenom=5 (1)");
    EXPECT_NE(U8(NYXGetImportantLogText()).find("Panic! There is no reasonable candidate screen mode"), std::string::npos);
    // the script method runs the search for its log only
    LogLines.clear();
    // The resolution argument 3 is fsrNoChange, as the next check shows. The log was cleared first
    // because an earlier search in this test wrote the same line.
    Run(u"Window.findFullScreenCandidates(640, 480, 32, 3, 0);");
    EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "(info) condition: mode: fsrNoChange"), LogLines.end());
}

TEST_F(WindowFormFullScreen, AScreenSplitIntoMonitorsIsCoveredWholeWhereNoModeSuitsThePrimaryOne)
{
    // the primary monitor (800 x 900) of a screen of 1600 x 900 whose one output offers the modes
    Display.Desktop = {800, 900, 32};
    // The constructor leaves this callback unset; only this test gives the screen a size different
    // from the monitor's.
    Display.Source.GetScreenMode = [](tNYXScreenMode &m) {
        m = {1600, 900, 32};
        return true;
    };
    const struct
    {
        // The zoom is the smaller of the two ratios for the 320 x 240 picture: on 1600 x 900 they
        // are 5 and 15/4, giving 15/4; on 800 x 900 they are 5/2 and 15/4, giving 5/2.
        std::vector<tNYXScreenMode> Modes;
        vex_int Resolution;
        std::string First; // the first candidate, without its ranks
        bool Whole;        // the whole screen was taken
    } cases[] = {
        {{{1600, 900, 32}}, fsrNoChange, "Width=1600, Height=900, BitsPerPixel=32, ZoomNumer=15, ZoomDenom=4", true},
        {{{1600, 900, 32}, {1280, 720, 32}}, fsrAuto, "Width=1600, Height=900, BitsPerPixel=32, ZoomNumer=15, ZoomDenom=4",
         true},
        // the output offers the monitor's size, or smaller ones: the primary monitor is kept
        {{{1600, 900, 32}, {800, 900, 32}}, fsrNoChange, "Width=800, Height=900, BitsPerPixel=32, ZoomNumer=5, ZoomDenom=2",
         false},
        {{{1600, 900, 32}, {640, 480, 32}}, fsrNearest, "Width=640, Height=480, BitsPerPixel=32, ZoomNumer=2, ZoomDenom=1",
         false},
    };
    for (const auto &c : cases) {
        Display.Modes = c.Modes;
        LogLines.clear();
        const std::vector<std::string> got = Candidates(320, 240, 0, c.Resolution, fszInner);
        // Stops here on an empty list, since the next line reads its first element.
        ASSERT_FALSE(got.empty()) << c.First;
        EXPECT_EQ(got[0].substr(0, got[0].find(", RankZoomIn")), c.First);
        // Checks both directions: the line must be there when the whole screen is taken and absent
        // when the monitor is kept.
        EXPECT_EQ(std::find(LogLines.begin(), LogLines.end(),
                            "(info) environment: no mode suits the primary monitor; the whole screen is taken: "
                            "Width=1600, Height=900, BitsPerPixel=32") != LogLines.end(),
                  c.Whole)
            << c.First;
        // Taking the whole screen is a regular result and must not be reported as the last resort.
        EXPECT_EQ(std::count_if(LogLines.begin(), LogLines.end(),
                                [](const std::string &l) { return l.find("Panic!") != std::string::npos; }),
                  0)
            << c.First;
    }
}

TEST_F(WindowFormFullScreen, TheFormCentresThePictureOnTheModeAndComesBack)
{
    // Without zoom the picture keeps its 640 x 480 pixels, so a larger mode leaves a margin that
    // can be measured.
    NYXSetCommandLine(u"-fsres", ttstr(u"nearest"));
    NYXSetCommandLine(u"-fszoom", ttstr(u"no"));
    // The best match is refused, which forces the form on to its next candidate, 800 x 600.
    Display.Refused = {{640, 480}};
    TNYXWindowForm *f = MakeWindow(u"w");
    Run(u"w.setInnerSize(640, 480); w.setPos(30, 40);");
    // Taken after the size and position are set, as this is the state that leaving full screen
    // must bring back.
    const std::vector<vex_int> before = Bounds(f);
    LogLines.clear();
    Run(u"w.fullScreen = true;");
    ASSERT_EQ(Text(u"w.fullScreen"), "1") << ::testing::PrintToString(LogLines);
    EXPECT_EQ(Display.Tried, (std::vector<std::string>{"640x480x32", "800x600x32"}));
    const tNYXWindowSurface *s = f->GetSurface();
    // The margins are halved: (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60.
    EXPECT_EQ(s->AreaLeft, 80);
    EXPECT_EQ(s->AreaTop, 60);
    EXPECT_EQ(s->AreaWidth, 640);
    EXPECT_EQ(s->AreaHeight, 480);
    EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "(info) Changing screen mode succeeded"), LogLines.end());
    EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "ChangeDisplaySettings failed: DISP_CHANGE_FAILED"),
              LogLines.end());
    EXPECT_EQ(std::count_if(LogLines.begin(), LogLines.end(),
                            [](const std::string &l) { return l.find("Cannot load ddraw.dll") != std::string::npos; }),
              1);
    // frame changes are refused; a zoom waits until full screen ends
    EXPECT_EQ(Text(u"(function() { try { w.width = 10; } catch (e) { return e.message; } })()"),
              "フルスクリーン中では操作できないプロパティを設定しようとしました");
    EXPECT_EQ(Text(u"(function() { try { w.showModal(); } catch (e) { return e.message; } })()"),
              "フルスクリーン中では操作できないメソッドを呼び出そうとしました");
    // The zoom still reads 1/1 during full screen; afterwards it appears reduced, 2/4 as 1/2.
    Run(u"w.setZoom(2, 4);");
    EXPECT_EQ(Text(u"w.zoomNumer + '/' + w.zoomDenom"), "1/1");
    Run(u"w.fullScreen = false;");
    EXPECT_EQ(Display.Reverts, 1);
    EXPECT_EQ(Text(u"w.fullScreen + ' ' + w.zoomNumer + '/' + w.zoomDenom + ' ' + w.innerSunken"), "0 1/2 1");
    EXPECT_EQ(Bounds(f), before);
}

TEST_F(WindowFormFullScreen, ASwitchThatFailsEverywhereLeavesTheFormAsItWas)
{
    // The 1280 modes are not refused here, yet the switch fails everywhere, because they are not
    // candidates on this desktop.
    Display.Refused = {{640, 480}, {800, 600}, {1024, 768}};
    TNYXWindowForm *f = MakeWindow(u"w");
    Run(u"w.setInnerSize(640, 480);");
    const std::vector<vex_int> before = Bounds(f);
    LogLines.clear();
    Run(u"w.fullScreen = true;");
    EXPECT_EQ(Text(u"w.fullScreen + ' ' + w.innerSunken + ' ' + w.innerWidth + 'x' + w.innerHeight"), "0 1 640x480");
    EXPECT_NE(std::find(LogLines.begin(), LogLines.end(),
                        "フルスクリーンに切り替えられません : All screen mode has been tested, but no modes available at all."),
              LogLines.end());
    EXPECT_EQ(Bounds(f), before);
    // The drawing area is back inside the sunken edge, 2 pixels from the left, with no centring
    // margin left over.
    EXPECT_EQ(f->GetSurface()->AreaLeft, 2);
    EXPECT_FALSE(NYXIsInFullScreen());
}

} // namespace
