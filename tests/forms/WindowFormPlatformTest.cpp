// The window form's dealings with the platform window: message receivers of a C plug-in, a tool window
// made anew by a border-style change, moving by the mouse (beginMove) and the mask region kept as state
// (the X shape itself is checked under Xvfb).
#include "VEXGccWarnings.h"
#include "WindowFormTestSupport.h"
#include "forms/NYXMainForm.h"
#include "forms/NYXProfile.h"

#include "wyfr/plugin.h"

#include <dlfcn.h>
#include <filesystem>

using namespace windowform;

namespace {

std::u16string Num(long long n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

class WindowFormPlatform : public tFormFixture
{
protected:
    template <typename F> static F *Sym(const char *name)
    {
        static void *module = dlopen(WYFR_RECEIVER_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(module, nullptr) << dlerror();
        return module ? reinterpret_cast<F *>(dlsym(module, name)) : nullptr;
    }
    static std::string TakeLog() { return Sym<const char *()>("recv_take_log")(); }
    static std::u16string Address(int which)
    {
        return Num(Sym<int64_t(int)>("recv_address")(which));
    }
    void Paint(TNYXWindowForm *f, vex_uint32 colour, Uint32 &pixel)
    {
        Run(u"a_p.fillRect(0, 0, 200, 150, " + Num(colour) +
            u"); a.update();");
        vex_int ox, oy;
        f->GetPaintBoxOrigin(ox, oy);
        const SDL_Rect at{static_cast<int>(ox) + 5, static_cast<int>(oy) + 5, 1, 1};
        pixel = 0;
        EXPECT_EQ(SDL_RenderReadPixels(f->GetRenderer(), &at, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0) << SDL_GetError();
        pixel &= 0xFFFFFF;
    }
    static SDL_Event Motion(TNYXWindowForm *f, int x, int y, Uint32 state)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = IdOf(f);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
        return e;
    }
};

} // namespace

TEST_F(WindowFormPlatform, ReceiversOfACPlugInSeeHandleChangesAndEvents)
{
    ASSERT_EQ(Sym<int(iNYXFunctionExporter *)>("recv_announce")(NYXGetFunctionExporter()), 0);
    TNYXWindowForm *f = MakeWindow(u"a");
    const std::string hwnd = Text(u"a.HWND");
    TakeLog();
    EXPECT_EQ(Text(u"a.registerMessageReceiver(0, " + Address(2) + u", 1)"), "error: 不正なパラメータです");
    Run(u"a.registerMessageReceiver(0, " + Address(0) + u", 7);"
        u"a.registerMessageReceiver(0, " + Address(0) + u", 8);" // kept once, with the first user data
        u"a.registerMessageReceiver(0, " + Address(1) + u", 9);"
        u"a.borderStyle = 1;");
    EXPECT_EQ(TakeLog(), "rec 7 0x46a w=0 l=0 | rec 7 0x46b w=0 l=" + hwnd);

    // a key down used up by the eater still reaches the recorder, and not the script
    Push(Key(f, true, SDL_SCANCODE_A));
    EXPECT_EQ(TakeLog(), "rec 7 0x300 | eat 9 0x300");
    EXPECT_EQ(Delivered(), "");
    Push(Key(f, false, SDL_SCANCODE_A));
    EXPECT_EQ(TakeLog(), "rec 7 0x301");
    EXPECT_EQ(Delivered(), "a:onKeyUp key=65 shift=0");

    // unregistered: nothing more for the eater; the window going away tells the recorder
    Run(u"a.registerMessageReceiver(1, " + Address(1) + u", 0); invalidate a;");
    EXPECT_EQ(TakeLog(), "rec 7 0x46a w=1 l=0");
}

TEST_F(WindowFormPlatform, ToolWindowsAreMadeAnewAndKeepWhatTheWindowShows)
{
    ASSERT_EQ(Sym<int(iNYXFunctionExporter *)>("recv_announce")(NYXGetFunctionExporter()), 0);
    TNYXWindowForm *f = MakeWindow(u"a");
    Run(u"a.caption = 'tool'; a.setPos(30, 40); a.registerMessageReceiver(0, " + Address(0) + u", 1);");
    const std::string hwnd = Text(u"a.HWND");
    TakeLog();
    struct tCase
    {
        int Style;
        bool Utility, NewWindow;
    };
    const tCase cases[] = {{4, true, true}, {5, true, false}, {2, false, true}, {3, false, false}};
    vex_uint32 colour = 0x102030;
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Style);
        const Uint32 id = IdOf(f);
        Run(u"a.borderStyle = " + Num(c.Style) + u";");
        EXPECT_EQ((SDL_GetWindowFlags(f->GetHandle()) & SDL_WINDOW_UTILITY) != 0, c.Utility);
        EXPECT_EQ(IdOf(f) != id, c.NewWindow);
        EXPECT_EQ(Text(u"a.borderStyle"), std::to_string(c.Style));
        // the notices around it, with the same handle; place, size, caption and visibility kept
        EXPECT_EQ(TakeLog(), "rec 1 0x46a w=0 l=0 | rec 1 0x46b w=0 l=" + hwnd);
        EXPECT_EQ(Text(u"a.HWND"), hwnd);
        EXPECT_EQ(Text(u"a.caption + ' ' + a.innerWidth + 'x' + a.innerHeight + ' ' + a.visible"), "tool 200x150 1");
        int x = 0, y = 0;
        SDL_GetWindowPosition(f->GetHandle(), &x, &y);
        vex_int l, t, w, h;
        f->GetBounds(l, t, w, h);
        EXPECT_EQ(Text(u"a.left + ',' + a.top"), std::to_string(l) + "," + std::to_string(t));
        EXPECT_EQ(l, 30);
        // the draw device draws on the new renderer
        Uint32 pixel = 0;
        colour += 0x010101;
        Paint(f, 0xFF000000 | colour, pixel);
        EXPECT_EQ(pixel, colour);
        // events of the new window are the form's
        Push(Key(f, true, SDL_SCANCODE_B));
        Push(Key(f, false, SDL_SCANCODE_B));
        TakeLog();
        EXPECT_EQ(Delivered(), "a:onKeyDown key=66 shift=0 | a:onKeyUp key=66 shift=0");
    }
}

TEST_F(WindowFormPlatform, BeginMoveFollowsTheMouseUntilTheButtonIsReleased)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    SDL_SetWindowPosition(f->GetHandle(), 100, 100);
    Run(u"a.action = function(ev) { if (ev.type == 'onMouseDown') this.beginMove(); "
        u"global.recordEvent('a', ev, this); } incontextof a;");
    Push(Button(f, true, SDL_BUTTON_LEFT, 10, 10));
    EXPECT_EQ(Delivered(), "a:onMouseDown x=8 y=8 button=0 shift=8");
    EXPECT_TRUE(f->GetMoving());
    // client positions of the moves; the window keeps the grabbed point under the mouse
    struct tStep
    {
        int X, Y, WindowX, WindowY;
    };
    const tStep steps[] = {{30, 15, 120, 105}, {20, 10, 130, 105}, {0, 0, 120, 95}, {-20, 40, 90, 125}};
    for (const tStep &s : steps) {
        Push(Motion(f, s.X, s.Y, SDL_BUTTON_LMASK));
        int x = 0, y = 0;
        SDL_GetWindowPosition(f->GetHandle(), &x, &y);
        EXPECT_EQ(x, s.WindowX) << s.X << "," << s.Y;
        EXPECT_EQ(y, s.WindowY) << s.X << "," << s.Y;
    }
    // the release ends it: no click, no button-up, no moves for the script
    Push(Button(f, false, SDL_BUTTON_LEFT, 10, 10));
    EXPECT_FALSE(f->GetMoving());
    EXPECT_EQ(Delivered(), "");
    Push(Motion(f, 50, 50, 0));
    int x = 0, y = 0;
    SDL_GetWindowPosition(f->GetHandle(), &x, &y);
    EXPECT_EQ(x, 90);
    EXPECT_EQ(Delivered(true), "a:onMouseMove x=48 y=48 shift=0");

    // a move begun without the button held ends at the first move
    Run(u"a.beginMove();");
    EXPECT_TRUE(f->GetMoving());
    Push(Motion(f, 60, 60, 0));
    EXPECT_FALSE(f->GetMoving());
    SDL_GetWindowPosition(f->GetHandle(), &x, &y);
    EXPECT_EQ(x, 90);
}

TEST_F(WindowFormPlatform, MaskRegionIsTheLayersOpaquePixels)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    // two opaque blocks; alpha 0x80 counts only up to threshold 128
    Run(u"a_p.fillRect(0, 0, 200, 150, 0);"
        u"a_p.fillRect(10, 20, 30, 2, 0xff000000);"
        u"a_p.fillRect(50, 60, 4, 3, 0x80000000);");
    struct tCase
    {
        const char16_t *Call;
        std::string Pixels; // the covered pixels: rows of "y:x0-x1"
    };
    const tCase cases[] = {
        {u"a.setMaskRegion();", "20:10-40 21:10-40 60:50-54 61:50-54 62:50-54"},
        {u"a.setMaskRegion(void);", "20:10-40 21:10-40 60:50-54 61:50-54 62:50-54"},
        {u"a.setMaskRegion(128);", "20:10-40 21:10-40 60:50-54 61:50-54 62:50-54"},
        {u"a.setMaskRegion(129);", "20:10-40 21:10-40"},
        {u"a.setMaskRegion(256);", ""},
    };
    for (const tCase &c : cases) {
        Run(c.Call);
        EXPECT_TRUE(f->GetMasked());
        std::string rows;
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        for (const tNYXRect &r : f->GetMaskRectangles())
            for (vex_int y = r.top; y < r.bottom; y++)
                rows += (rows.empty() ? "" : " ") + std::to_string(y) + ":" + std::to_string(r.left) + "-" +
                        std::to_string(r.right);
        VEX_GCC_IGNORE_END
        EXPECT_EQ(rows, c.Pixels) << U8(c.Call);
    }
    Run(u"a.removeMaskRegion();");
    EXPECT_FALSE(f->GetMasked());
    EXPECT_TRUE(f->GetMaskRectangles().empty());
    // no primary layer: refused
    Run(u"var b = new Window();");
    EXPECT_EQ(Text(u"b.setMaskRegion()"), "error: ウィンドウにレイヤがありません");
    Run(u"invalidate b;");
}

TEST_F(WindowFormPlatform, DebugShortCutsAreUsedUpAndTheDumpIsLogged)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    Run(u"a_p.name = 'dumped primary';");
    struct tCase
    {
        SDL_Scancode Key;
        Uint16 Mod;
        bool Dump;
        std::string Delivered;
    };
    const tCase cases[] = {
        {SDL_SCANCODE_F12, KMOD_LSHIFT, true, ""},
        {SDL_SCANCODE_F11, KMOD_RSHIFT, false, ""},
        {SDL_SCANCODE_F11, KMOD_RSHIFT, false, ""}, // the outline off again
        {SDL_SCANCODE_F12, KMOD_NONE, false, "a:onKeyDown key=123 shift=0"},
        {SDL_SCANCODE_F12, KMOD_LCTRL | KMOD_LSHIFT, false, "a:onKeyDown key=123 shift=5"},
    };
    for (const tCase &c : cases) {
        LogLines.clear();
        Push(Key(f, true, c.Key, static_cast<Uint16>(c.Mod)));
        bool dumped = false;
        for (const std::string &line : LogLines)
            dumped = dumped || line.find("dumped primary") != std::string::npos;
        EXPECT_EQ(dumped, c.Dump) << c.Key << " " << c.Mod;
        EXPECT_EQ(Delivered(), c.Delivered) << c.Key << " " << c.Mod;
    }
}

// The controller's hot keys work in every window: the key is used up there and never reaches the script.
TEST_F(WindowFormPlatform, ControllerHotKeysWorkInEveryWindow)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    // the controller keeps its placement in the profile: one of our own
    std::string folder = (std::filesystem::temp_directory_path() / "wyfr-hotkey-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(folder.data()));
    NYXCloseProfile();
    NYXOpenProfileAt(folder + "/");
    auto controller = std::make_unique<TNYXMainForm>();
    controller->Show(); // the console may hide again only while another form stays
    ASSERT_FALSE(controller->GetConsoleVisible());
    Push(Key(f, true, SDL_SCANCODE_F4, KMOD_LSHIFT));
    EXPECT_TRUE(controller->GetConsoleVisible());
    EXPECT_EQ(Delivered(), "");
    Push(Key(f, true, SDL_SCANCODE_F4, KMOD_LSHIFT));
    EXPECT_FALSE(controller->GetConsoleVisible());
    Push(Key(f, true, SDL_SCANCODE_F4, KMOD_NONE));
    EXPECT_FALSE(controller->GetConsoleVisible());
    EXPECT_EQ(Delivered(), "a:onKeyDown key=115 shift=0");
    controller.reset();
    NYXCloseProfile();
    std::filesystem::remove_all(folder);
}

TEST_F(WindowFormPlatform, ScrollBarsShowWhileThePictureIsLargerAndScrollIt)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    // a 400 x 300 picture whose pixel (x, y) is coloured x + 256 * y (columns of 1, rows of 1)
    Run(u"a_p.setImageSize(400, 300); a_p.setSize(400, 300);"
        u"for (var y = 0; y < 300; y++) for (var x = 0; x < 400; x += 50) a_p.fillRect(x, y, 50, 1, 0xff000000 | (y << 8) | x);");
    const tNYXWindowSurface &s = *f->GetSurface();
    auto pixel = [&](int x, int y) {
        Run(u"a.update();");
        Uint32 p = 0;
        const SDL_Rect at{x, y, 1, 1};
        SDL_RenderReadPixels(f->GetRenderer(), &at, SDL_PIXELFORMAT_ARGB8888, &p, 4);
        return p & 0xFFFFFF;
    };
    struct tCase
    {
        const char16_t *Script;
        bool Horz, Vert;
        vex_int AreaW, AreaH;
    };
    const tCase cases[] = {
        {u"a.setInnerSize(200, 150);", true, true, 200 - 16, 150 - 16},
        {u"a.setInnerSize(416, 200);", false, true, 400, 200},
        {u"a.setInnerSize(400, 200);", true, true, 400 - 16, 200 - 16}, // the vertical bar makes the other
        {u"a.setInnerSize(500, 300);", false, false, 500, 300},
        {u"a.setInnerSize(200, 150); a.showScrollBars = false;", false, false, 200, 150},
    };
    for (const tCase &c : cases) {
        Run(c.Script);
        EXPECT_EQ(f->GetHorzScrollBar(), c.Horz) << U8(c.Script);
        EXPECT_EQ(f->GetVertScrollBar(), c.Vert) << U8(c.Script);
        EXPECT_EQ(s.AreaWidth, c.AreaW) << U8(c.Script);
        EXPECT_EQ(s.AreaHeight, c.AreaH) << U8(c.Script);
    }
    Run(u"a.showScrollBars = true; a.setInnerSize(200, 150);");
    // the sunken border's shadow and light, the picture's corner, a bar's track
    EXPECT_EQ(pixel(0, 0), 0x808080u);
    EXPECT_EQ(pixel(203, 153), 0xFFFFFFu);
    EXPECT_EQ(pixel(2, 2), 0x000000u);
    EXPECT_EQ(pixel(2 + 184 + 8, 2 + 10), 0xA8A8A8u) << "the vertical bar's thumb";
    EXPECT_EQ(pixel(2 + 184 + 8, 2 + 100), 0xE8E8E8u) << "the vertical bar's track";
    // scrolled: the area shows the picture from there; clamped at the end; mouse positions follow
    f->SetScrollPos(30, 40);
    EXPECT_EQ(pixel(2, 2), (40u << 8) | 0u) << "column 30 is in the block from 0";
    EXPECT_EQ(pixel(2 + 20, 2), (40u << 8) | 50u);
    f->SetScrollPos(1000, 1000);
    vex_int sx, sy;
    f->GetScrollPos(sx, sy);
    EXPECT_EQ(sx, 400 - 184);
    EXPECT_EQ(sy, 300 - 134);
    f->SetScrollPos(30, 40);
    Push(Button(f, true, SDL_BUTTON_LEFT, 12, 12));
    Push(Button(f, false, SDL_BUTTON_LEFT, 12, 12));
    EXPECT_EQ(Delivered(), "a:onMouseDown x=40 y=50 button=0 shift=8 | a:onClick x=40 y=50 | a:onMouseUp x=40 y=50 button=0 shift=0");

    // presses on the bars scroll and never reach the script: a page right, then the thumb dragged back
    Push(Button(f, true, SDL_BUTTON_LEFT, 2 + 180, 2 + 134 + 8));
    Push(Button(f, false, SDL_BUTTON_LEFT, 2 + 180, 2 + 134 + 8));
    f->GetScrollPos(sx, sy);
    EXPECT_EQ(sx, 30 + 184);
    // the thumb is 184 * 184 / 400 = 84 wide and at the end of its room: drag it back to the start
    Push(Button(f, true, SDL_BUTTON_LEFT, 2 + 184 - 10, 2 + 134 + 8));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = IdOf(f);
    move.motion.x = 2 + 184 - 10 - 200;
    move.motion.y = 2 + 134 + 8;
    move.motion.state = SDL_BUTTON_LMASK;
    Push(move);
    Push(Button(f, false, SDL_BUTTON_LEFT, 2, 2 + 134 + 8));
    f->GetScrollPos(sx, sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 40);
    EXPECT_EQ(Delivered(), "");
}
