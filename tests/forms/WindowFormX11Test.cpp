// Window forms on a real X server (run by window_x11.sh under Xvfb 1024x768x24; skipped elsewhere): the
// renderer a display without direct rendering gets, client sizes, the window's shape, the layer-dump short cut and Alt with a letter typed by xdotool, key-to-mouse
// moving the real pointer and an animated cursor as the server shows it.
#include "WindowFormTestSupport.h"
#include "../visual/CursorFileSupport.h"

#include "NYXLocalFileStream.h"
#include "forms/NYXForm.h"
#include "NYXStorages.h"
#include "visual/platform/NYXCursorFiles.h"
#include "visual/platform/NYXFullScreen.h"

#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>

using namespace windowform;

namespace {

class WindowFormX11 : public tFormFixture
{
protected:
    void SetUp() override
    {
        if (!std::getenv("WYFR_WINDOW_X11"))
            GTEST_SKIP() << "runs under Xvfb (window_x11.sh)";
        tFormFixture::SetUp();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    }
    void TearDown() override
    {
        if (std::getenv("WYFR_WINDOW_X11"))
            tFormFixture::TearDown();
    }
    static ::Window XWindowOf(TNYXWindowForm *f, Display **display = nullptr)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(f->GetHandle(), &info)) << SDL_GetError();
        if (display)
            *display = info.info.x11.display;
        return info.info.x11.window;
    }
    // What a command prints.
    static std::string Output(const std::string &command)
    {
        std::string out;
        if (FILE *p = popen(command.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    }
    // Pumps the SDL events to the forms until done() answers true; false after 20 s.
    bool PumpUntil(const std::function<bool()> &done)
    {
        for (int i = 0; i < 400; i++) {
            Pump();
            NYXDeliverAllEvents();
            if (done())
                return true;
            SDL_Delay(50);
        }
        return false;
    }
    // The client size the X server has for the window: "WxH".
    static std::string ServerSize(TNYXWindowForm *f)
    {
        const std::string info = Output("xwininfo -id " + std::to_string(XWindowOf(f)));
        auto field = [&](const char *name) {
            const std::size_t at = info.find(name);
            return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(info.c_str() + at + std::strlen(name)));
        };
        return field("Width: ") + "x" + field("Height: ");
    }
    static void GlobalMouse(int &x, int &y) { SDL_GetGlobalMouseState(&x, &y); }
};

} // namespace

// Xvfb offers no direct rendering, so OpenGL would be drawn by the processor there: the window gets SDL's
// software renderer, no OpenGL library is loaded, and the server shows the picture all the same.
TEST_F(WindowFormX11, ADisplayWithoutDirectRenderingDrawsWithoutOpenGL)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(f->GetSurface()->Renderer, &info), 0) << SDL_GetError();
    EXPECT_STREQ(info.name, "software");
    EXPECT_EQ(dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr) << "OpenGL was loaded";
    Run(u"a.borderStyle = 0; a.innerSunken = false; a_p.fillRect(0, 0, 200, 150, 0xff3366cc);");
    Display *display = nullptr;
    const ::Window xwindow = XWindowOf(f, &display);
    auto shown = [&] {
        unsigned long pixel = 0;
        if (XImage *image = XGetImage(display, xwindow, 100, 75, 1, 1, AllPlanes, ZPixmap)) {
            pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
            XDestroyImage(image);
        }
        return pixel;
    };
    EXPECT_TRUE(PumpUntil([&] { return shown() == 0x3366CC; })) << std::hex << shown();
}

TEST_F(WindowFormX11, InnerSizeIsTheClientSizeWithTheSunkenBorder)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    const std::pair<const char16_t *, std::string> cases[] = {
        {u"a.innerSunken = true; a.setInnerSize(640, 480);", "644x484"},
        {u"a.innerSunken = false; a.setInnerSize(640, 480);", "640x480"},
        {u"a.innerSunken = true; a.setInnerSize(320, 200);", "324x204"},
    };
    for (const auto &[script, size] : cases) {
        Run(script);
        EXPECT_TRUE(PumpUntil([&, size = size] { return ServerSize(f) == size; })) << U8(script) << ": " << ServerSize(f);
        EXPECT_EQ(Text(u"a.innerWidth + 'x' + a.innerHeight"), size == "320x200" || size == "324x204" ? "320x200" : "640x480");
    }
}

TEST_F(WindowFormX11, ShapeRectanglesAreTheMaskRegion)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    Run(u"a.borderStyle = 0; a.innerSunken = false;"
        u"a_p.fillRect(0, 0, 200, 150, 0);"
        u"a_p.fillRect(10, 20, 30, 2, 0xff000000);"
        u"a_p.fillRect(50, 60, 4, 3, 0x80000000);");
    Display *display = nullptr;
    const ::Window xwindow = XWindowOf(f, &display);
    // the covered pixels the server has
    auto shaped = [&] {
        std::set<std::pair<int, int>> pixels;
        int count = 0, ordering = 0;
        XSync(display, False);
        if (XRectangle *r = XShapeGetRectangles(display, xwindow, ShapeBounding, &count, &ordering)) {
            for (int i = 0; i < count; i++)
                for (int y = r[i].y; y < r[i].y + r[i].height; y++)
                    for (int x = r[i].x; x < r[i].x + r[i].width; x++)
                        pixels.insert({x, y});
            XFree(r);
        }
        return pixels;
    };
    auto expected = [](std::initializer_list<std::array<int, 4>> rects) {
        std::set<std::pair<int, int>> pixels;
        for (const auto &r : rects)
            for (int y = r[1]; y < r[3]; y++)
                for (int x = r[0]; x < r[2]; x++)
                    pixels.insert({x, y});
        return pixels;
    };
    const std::string id = std::to_string(xwindow);
    Run(u"a.setMaskRegion();");
    EXPECT_EQ(shaped(), expected({{10, 20, 40, 22}, {50, 60, 54, 63}}));
    EXPECT_NE(Output("xwininfo -shape -id " + id).find("44x43+10+20"), std::string::npos)
        << Output("xwininfo -shape -id " + id);
    Run(u"a.setMaskRegion(200);");
    EXPECT_EQ(shaped(), expected({{10, 20, 40, 22}}));
    EXPECT_NE(Output("xwininfo -shape -id " + id).find("30x2+10+20"), std::string::npos);
    // a window made anew (tool window) takes the shape along
    Run(u"a.borderStyle = 4;");
    EXPECT_NE(XWindowOf(f), xwindow);
    EXPECT_NE(Output("xwininfo -shape -id " + std::to_string(XWindowOf(f))).find("30x2+10+20"), std::string::npos);
    Run(u"a.removeMaskRegion();");
    EXPECT_NE(Output("xwininfo -shape -id " + std::to_string(XWindowOf(f))).find("No window shape defined"),
              std::string::npos);
}

TEST_F(WindowFormX11, ShiftF12TypedWritesTheLayerDump)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    Run(u"a_p.name = 'dumped primary';");
    const std::string id = std::to_string(XWindowOf(f));
    auto dumped = [] {
        for (const std::string &line : LogLines)
            if (line.find("dumped primary") != std::string::npos)
                return true;
        return false;
    };
    // the first keys may come before the window has the focus: typed again until the dump shows
    bool seen = false;
    for (int attempt = 0; attempt < 10 && !seen; attempt++) {
        std::system(("xdotool windowfocus --sync " + id + " 2> /dev/null; xdotool key shift+F12").c_str());
        seen = PumpUntil([&] { return dumped(); });
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(Delivered().find("onKeyDown key=123"), std::string::npos) << "the short cut is used up";
}

TEST_F(WindowFormX11, AltWithALetterTypedGivesItsKeysButNoCharacter)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    const std::string id = std::to_string(XWindowOf(f));
    // typed again until the window had the focus for all of it
    std::string seen;
    for (int attempt = 0; attempt < 10 && seen.find("onKeyUp key=18") == std::string::npos; attempt++) {
        seen.clear();
        Delivered();
        std::system(("xdotool windowfocus --sync " + id + " 2> /dev/null; xdotool keydown 64 key b keyup 64").c_str());
        PumpUntil([&] {
            seen += Delivered();
            return seen.find("onKeyUp key=18") != std::string::npos;
        });
    }
    EXPECT_NE(seen.find("a:onKeyDown key=18 shift=2 | a:onKeyDown key=66 shift=2"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("onKeyPress"), std::string::npos) << seen;
}

TEST_F(WindowFormX11, KeyToMouseMovesTheRealPointer)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    Run(u"a.useMouseKey = true;");
    Focus(f); // key-to-mouse works only in the focused window
    vex_int ox, oy;
    f->GetPaintBoxOrigin(ox, oy);
    SDL_WarpMouseInWindow(f->GetHandle(), static_cast<int>(ox + 20), static_cast<int>(oy + 30));
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(f->GetHandle(), &wx, &wy);
    ASSERT_TRUE(PumpUntil([&] {
        int x, y;
        GlobalMouse(x, y);
        return x == wx + ox + 20 && y == wy + oy + 30 && SDL_GetMouseFocus() == f->GetHandle();
    }));
    // Return and Escape are the buttons, not keys
    Delivered();
    Push(Key(f, true, SDL_SCANCODE_RETURN));
    Push(Key(f, false, SDL_SCANCODE_RETURN));
    EXPECT_EQ(Delivered(), "a:onMouseDown x=20 y=30 button=0 shift=0 | a:onClick x=20 y=30 | a:onMouseUp x=20 y=30 button=0 shift=0");
    Push(Key(f, true, SDL_SCANCODE_ESCAPE));
    Push(Key(f, false, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(Delivered(), "a:onMouseDown x=20 y=30 button=1 shift=0 | a:onMouseUp x=20 y=30 button=1 shift=0");

    // how far the real pointer moves by a key or a tick
    auto moved = [&](const std::function<void()> &act) {
        int x0, y0, x1, y1;
        GlobalMouse(x0, y0);
        act();
        PumpUntil([] { return true; });
        GlobalMouse(x1, y1);
        return std::to_string(x1 - x0);
    };
    auto key = [&](SDL_Scancode sc, bool down) { return [this, f, sc, down] { Push(Key(f, down, sc)); }; };
    auto tick = [&] {
        FakeTick += 50;
        f->TickBeat();
    };
    auto ticks = [&](int n) {
        std::string out;
        for (int i = 0; i < n; i++)
            out += (out.empty() ? "" : ",") + moved(tick);
        return out;
    };
    // a held right arrow: a step at once, a pause of 100 ms, then one per tick, faster by a pixel each
    // time up to 15
    EXPECT_EQ(moved(key(SDL_SCANCODE_RIGHT, true)), "1");
    EXPECT_EQ(ticks(17), "0,0,2,3,4,5,6,7,8,9,10,11,12,13,14,15,15");
    // with Shift 20 at once
    moved(key(SDL_SCANCODE_LSHIFT, true));
    EXPECT_EQ(ticks(2), "20,20");
    moved(key(SDL_SCANCODE_LSHIFT, false));
    // left stops the rightward move at the next tick and starts from the slowest step
    moved(key(SDL_SCANCODE_RIGHT, false));
    EXPECT_EQ(moved(key(SDL_SCANCODE_LEFT, true)), "0");
    EXPECT_EQ(ticks(3), "-1,-2,-3");
    moved(key(SDL_SCANCODE_LEFT, false));
    EXPECT_EQ(Delivered().find("onKeyDown key=3"), std::string::npos) << "arrow key downs are steps only";
}

// The cursor the server shows over the window (XFixes) while the window's ticks run: an animated cursor
// of two frames at 100 ms each changes every second tick of 50 ms.
TEST_F(WindowFormX11, AnAnimatedCursorStepsOnTheWindowTick)
{
    using namespace cursorfile;
    // 32 x 32, 32 bits with alpha: only the left or the right half is drawn
    auto half = [](bool left) {
        tBytes dib;
        Put32(dib, 40);
        Put32(dib, 32);
        Put32(dib, 64); // colour and mask rows; the mask is left out
        Put16(dib, 1);
        Put16(dib, 32);
        for (int i = 0; i < 6; i++)
            Put32(dib, 0);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                Put32(dib, (x < 16) == left ? 0xFF000000u : 0u);
        return MakeDirectory(dib, 2, 0, 0, 32);
    };
    const tBytes ani = AssembleAnimated(AnimatedHeader(2, 2, 6, 1), {}, {}, {half(true), half(false)});
    const std::string folder = NYXGetTemporaryFolder() + "wyfr-anicursor-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/turn.ani", std::ios::binary)
        .write(reinterpret_cast<const char *>(ani.data()), static_cast<std::streamsize>(ani.size()));
    NYXInitStorageSystem();
    const ttstr name = NYXLocalPathToStorageName(ttstr((folder + "/turn.ani").c_str()));
    const vex_int number = NYXLoadCursorFromStorage(name);

    TNYXWindowForm *f = MakeWindow(u"a");
    Run(u"a_p.cursor = '" + std::u16string(name.c_str()) + u"';");
    Display *display = nullptr;
    XWindowOf(f, &display);
    int event = 0, error = 0;
    ASSERT_TRUE(XFixesQueryExtension(display, &event, &error));
    vex_int ox, oy;
    f->GetPaintBoxOrigin(ox, oy);
    SDL_WarpMouseInWindow(f->GetHandle(), static_cast<int>(ox + 50), static_cast<int>(oy + 50));
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetMouseFocus() == f->GetHandle() && f->GetAppliedCursor() == number; }));
    // which half the server's cursor shows
    auto shown = [&] {
        XSync(display, False);
        XFixesCursorImage *image = XFixesGetCursorImage(display);
        if (!image)
            return std::string("none");
        std::string side = "?";
        if (image->width == 32 && image->height == 32) {
            const bool left = (image->pixels[16 * 32 + 4] >> 24) != 0, right = (image->pixels[16 * 32 + 28] >> 24) != 0;
            side = left && !right ? "L" : right && !left ? "R" : "?";
        }
        XFree(image);
        return side;
    };
    std::string seen = shown();
    for (int i = 0; i < 8; i++) {
        FakeTick += 50;
        f->TickBeat();
        seen += shown();
    }
    EXPECT_EQ(seen, "LLLRRLLRR");
    NYXClearCursorTable();
    std::filesystem::remove_all(folder);
}

// The real display: Xvfb has one mode, 1024 x 768, so the picture is zoomed into it and centred; leaving
// full screen gives the window its place back. (Without a window manager the server keeps the window's
// size: what shows is the form's own layout.)
TEST_F(WindowFormX11, FullScreenOnTheRealDisplayAndBack)
{
    NYXResetFullScreenSettings();
    NYXSetCommandLine(u"-dbstyle", ttstr(u"gdi")); // no drawer contest: it takes a second of its own
    TNYXWindowForm *f = MakeWindow(u"w");
    Run(u"w.setInnerSize(640, 480); w_p.setImageSize(640, 480); w_p.setSize(640, 480); w.setPos(30, 40);");
    ASSERT_TRUE(PumpUntil([&] { return ServerSize(f) == "644x484"; }));
    vex_int l0, t0, w0, h0;
    f->GetBounds(l0, t0, w0, h0);
    LogLines.clear();
    Run(u"w.fullScreen = true;");
    ASSERT_EQ(Text(u"w.fullScreen"), "1") << ::testing::PrintToString(LogLines);
    auto logged = [](const char *line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); };
    EXPECT_TRUE(logged("(info) environment: using ChangeDisplaySettings API")) << ::testing::PrintToString(LogLines);
    EXPECT_TRUE(logged("(info) Changing screen mode succeeded"));
    const tNYXWindowSurface *s = f->GetSurface();
    EXPECT_EQ(2 * s->AreaLeft + s->AreaWidth, 1024);
    EXPECT_EQ(2 * s->AreaTop + s->AreaHeight, 768);
    EXPECT_EQ(s->AreaWidth * 480, s->AreaHeight * 640) << "the picture keeps its shape";
    Run(u"w.fullScreen = false;");
    EXPECT_EQ(Text(u"w.fullScreen"), "0");
    EXPECT_TRUE(PumpUntil([&] { return ServerSize(f) == "644x484"; })) << ServerSize(f);
    vex_int l1, t1, w1, h1;
    f->GetBounds(l1, t1, w1, h1);
    EXPECT_EQ(std::vector<vex_int>({l1, t1, w1, h1}), std::vector<vex_int>({l0, t0, w0, h0}));
    NYXSetCommandLine(u"-dbstyle", ttstr(u""));
    NYXResetFullScreenSettings();
}

// A window manager minimises a window by marking it iconic (WM_STATE) and unmapping it, which SDL reports
// as hidden: the form stays visible and counts as minimised, so that the application's minimise steps
// run; mapped again, they are undone. A window the script hides is neither. (The window manager's part
// is played here by a connection of the test's own.)
TEST_F(WindowFormX11, AWindowMinimisedByItsWindowManagerStaysVisibleAndMinimisesTheApplication)
{
    TNYXWindowForm *f = MakeWindow(u"w");
    std::vector<bool> minimized;
    NYXSetFormMinimizeHandler([&](bool all) { minimized.push_back(all); });
    Display *manager = XOpenDisplay(nullptr);
    ASSERT_TRUE(manager);
    const ::Window window = XWindowOf(f);
    auto set = [&](long state, bool mapped) {
        const Atom property = XInternAtom(manager, "WM_STATE", False);
        const long value[2] = {state, None};
        XChangeProperty(manager, window, property, property, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(value), 2);
        if (mapped)
            XMapWindow(manager, window);
        else
            XUnmapWindow(manager, window);
        XSync(manager, False);
    };
    auto settled = [&](std::size_t changes) {
        return PumpUntil([&] {
            NYXDrawPendingForms();
            return minimized.size() >= changes;
        });
    };
    set(IconicState, false);
    EXPECT_TRUE(settled(1));
    EXPECT_EQ(minimized, std::vector<bool>{true});
    EXPECT_EQ(Text(u"w.visible"), "1");
    EXPECT_TRUE(f->GetFormMinimized());
    set(NormalState, true);
    EXPECT_TRUE(settled(2));
    EXPECT_EQ(minimized, (std::vector<bool>{true, false}));
    EXPECT_EQ(Text(u"w.visible"), "1");
    Run(u"w.visible = false;");
    for (int i = 0; i < 10; i++) { // the unmapping seen
        Pump();
        NYXDrawPendingForms();
        SDL_Delay(50);
    }
    EXPECT_EQ(Text(u"w.visible"), "0");
    EXPECT_EQ(minimized.size(), 2u) << "a hidden window is not minimised";
    NYXSetFormMinimizeHandler(nullptr);
    XCloseDisplay(manager);
}
