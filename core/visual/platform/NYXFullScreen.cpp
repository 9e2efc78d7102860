#include "platform/NYXFullScreen.h"

#include "NYXContinuousTiming.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "VEXError.h"
#include "platform/NYXDesktopX11.h"
#include "platform/NYXDirectDrawStandIn.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

vex_int PreferredBpp = 0;
vex_int ResolutionMode = fsrAuto;
vex_int ZoomMode = fszInner;
bool UseChangeDisplaySettings = false;
bool InFullScreen = false;
tNYXScreenModeCandidate CurrentMode;
SDL_Window *FullScreenWindow = nullptr;
SDL_Window *SearchWindow = nullptr; // the window whose display is searched
tNYXScreenMode DesktopMode;
tNYXScreenMode DesktopScreen;     // the whole screen as the search measured it (all its monitors)
tNYXScreenMode EnteredFromScreen; // the whole screen when full screen was entered: restored on leaving
bool SearchTookWholeScreen = false; // the search covers all the monitors of a split screen
bool CoversSplitScreen = false;     // full screen covers all the monitors of a split screen
const tNYXDisplayModeSource *Source = nullptr;

constexpr const vex_char *ResolutionNames[] = {u"fsrAuto", u"fsrProportional", u"fsrNearest", u"fsrNoChange"};
constexpr const vex_char *ZoomNames[] = {u"none", u"inner", u"outer"};

ttstr Num(vex_int64 v)
{
    return ttstr(std::to_string(v).c_str());
}

int DisplayIndex()
{
    const int i = SearchWindow ? SDL_GetWindowDisplayIndex(SearchWindow) : 0;
    return i < 0 ? 0 : i;
}

vex_int32 BitsOf(Uint32 format)
{
    return SDL_BYTESPERPIXEL(format) == 4 ? 32 : static_cast<vex_int32>(SDL_BITSPERPIXEL(format));
}

bool GetDesktop(tNYXScreenMode &mode)
{
    if (Source && Source->GetDesktopMode)
        return Source->GetDesktopMode(mode);
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(DisplayIndex(), &m) != 0)
        return false;
    mode = tNYXScreenMode{m.w, m.h, BitsOf(m.format)};
    // SDL keeps the size its first display had when video started; an X server tells its primary
    // monitor's (SDL's first display) as it is now, also after a change from outside
    tNYXX11Rect now;
    if (DisplayIndex() == 0 && NYXGetX11ScreenRect(false, now)) {
        mode.Width = now.Width;
        mode.Height = now.Height;
    }
    return true;
}

// The whole screen's mode, when the desktop mode measures one monitor of a screen that holds several
// (the same size otherwise).
bool GetWholeScreen(tNYXScreenMode &mode)
{
    if (Source)
        return Source->GetScreenMode && Source->GetScreenMode(mode);
    tNYXX11Rect now;
    if (DisplayIndex() != 0 || !NYXGetX11WholeScreenRect(now))
        return false;
    mode = tNYXScreenMode{now.Width, now.Height, DesktopMode.BitsPerPixel};
    return true;
}

void GetModes(std::vector<tNYXScreenMode> &modes)
{
    if (Source && Source->GetModes) {
        Source->GetModes(modes);
        return;
    }
    const int display = DisplayIndex();
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; i++) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) == 0)
            modes.push_back(tNYXScreenMode{m.w, m.h, BitsOf(m.format)});
    }
}

// The SDL display mode of the display's list that matches (width, height, bits).
bool FindSDLMode(const tNYXScreenMode &wanted, SDL_DisplayMode &out)
{
    const int display = DisplayIndex();
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; i++) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) == 0 && m.w == wanted.Width && m.h == wanted.Height &&
            BitsOf(m.format) == wanted.BitsPerPixel) {
            out = m;
            return true;
        }
    }
    return false;
}

#if defined(SDL_VIDEO_DRIVER_X11)
bool ManagerBypassed = false; // the full-screen window was taken from a window manager (see CoverDisplayItself)

// Whether the running window manager puts full-screen windows over their screen itself (it says it
// supports the full-screen state).
bool WindowManagerFillsScreens(Display *display)
{
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    std::vector<long> atoms;
    const bool fills = supported != None && fullscreen != None &&
                       NYXReadX11Property32(display, DefaultRootWindow(display), supported, XA_ATOM, 4096, atoms) &&
                       std::find(atoms.begin(), atoms.end(), static_cast<long>(fullscreen)) != atoms.end();
    return fills;
}

// The child of the root window that holds the window (the window manager's frame, or the window).
Window TopLevelOf(Display *display, Window window)
{
    for (;;) {
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return window;
        window = parent;
    }
}

// Whether the window is a child of the root window.
bool IsTopLevel(Display *display, Window window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    const bool found = std::find(children, children + count, window) != children + count;
    if (children)
        XFree(children);
    return found;
}

// Unmaps the window and waits (up to 5 s) until the window manager has let it go: the window is a
// child of the root window again and the frame it had is gone (the window manager gives the focus
// elsewhere before it destroys the frame of a window that had it).
void Withdraw(Display *display, Window window)
{
    XSync(display, False);
    const Window frame = TopLevelOf(display, window);
    XUnmapWindow(display, window);
    for (int i = 0; i < 500; i++) {
        XSync(display, False);
        if (IsTopLevel(display, window) && (frame == window || !IsTopLevel(display, frame)))
            return;
        SDL_Delay(10);
    }
}

// Maps the window again, bypassing the window manager or not. The unmapping, mapping and reparenting
// this took are taken from the queue: SDL would see the window hidden and shown (or minimized) again.
void Remap(Display *display, Window window, bool bypass)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = bypass ? True : False;
    XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    XEvent event;
    for (const int type : {UnmapNotify, ReparentNotify, MapNotify})
        while (XCheckTypedWindowEvent(display, window, type, &event)) {
        }
}

bool X11WindowOf(SDL_Window *window, SDL_SysWMinfo &info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

// SDL leaving full screen sets the mode its display had when video started. When the desktop had
// another size as full screen was entered (changed since by another program), the screen gets that
// size back, from the sizes the server offers, as a program changing it from outside would.
void RestoreEnteredFromSize(SDL_Window *window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    tNYXX11Rect now;
    const tNYXScreenMode &entered = EnteredFromScreen;
    if (entered.Width <= 0 || entered.Height <= 0 || !X11WindowOf(window, info) || DisplayIndex() != 0)
        return;
    Display *display = info.info.x11.display;
    XSync(display, False); // SDL's change is seen by the connection that measures the screen
    if (!NYXGetX11WholeScreenRect(now) || (now.Width == entered.Width && now.Height == entered.Height))
        return;
    int event = 0, error = 0;
    if (!XRRQueryExtension(display, &event, &error))
        return;
    const Window root = DefaultRootWindow(display);
    XRRScreenConfiguration *config = XRRGetScreenInfo(display, root);
    if (!config)
        return;
    int count = 0;
    const XRRScreenSize *sizes = XRRConfigSizes(config, &count);
    Rotation rotation = 0;
    XRRConfigCurrentConfiguration(config, &rotation);
    for (int i = 0; i < count; i++)
        if (sizes[i].width == entered.Width && sizes[i].height == entered.Height) {
            if (XRRSetScreenConfig(display, config, root, i, rotation, CurrentTime) != Success)
                NYXAddLog(ttstr(u"(info) The screen mode could not be restored to ") + entered.Text());
            break;
        }
    XRRFreeScreenConfigInfo(config);
    XSync(display, False);
#else
    (void)window;
#endif
}

bool IsManagerBypassed()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    return ManagerBypassed;
#else
    return false;
#endif
}

// A full-screen window is put over its screen by a window manager that knows the full-screen state;
// without one, SDL leaves it where it was, maybe wholly outside a screen made smaller: there it is moved
// over the display. A window manager that frames it without knowing full screen would keep its title
// bar above it, and one that knows it puts it over one monitor of a split screen: the window bypasses
// such a one while it is full screen (and takes the keyboard focus, which no window manager gives it
// then).
void CoverDisplayItself(SDL_Window *window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_Rect bounds;
    if (!X11WindowOf(window, info) || SDL_GetDisplayBounds(DisplayIndex(), &bounds) != 0)
        return;
    Display *display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    const bool manager = NYXX11WindowManagerRuns(display);
    if (manager && WindowManagerFillsScreens(display) && !CoversSplitScreen)
        return;
    if (manager && !ManagerBypassed) {
        Withdraw(display, xwindow);
        Remap(display, xwindow, true);
        ManagerBypassed = true;
    }
    XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                      static_cast<unsigned>(bounds.h));
    if (ManagerBypassed) {
        XRaiseWindow(display, xwindow);
        XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
    }
    XFlush(display);
#else
    (void)window;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The state a window manager gives the window when it is mapped from the withdrawn state.
void SetInitialState(Display *display, Window window, int state)
{
    XWMHints *hints = XGetWMHints(display, window);
    XWMHints fresh{};
    XWMHints *h = hints ? hints : &fresh;
    h->flags |= StateHint;
    h->initial_state = state;
    XSetWMHints(display, window, h);
    if (hints)
        XFree(hints);
}
#endif

#if defined(SDL_VIDEO_DRIVER_X11)
// The full-screen state SDL gave the window stays in its property while no window manager looks after
// it (SDL's request to take it off goes to the manager): taken off the withdrawn window, so that a
// window manager that knows full screen does not make it full screen again as it maps it.
void DropFullScreenState(Display *display, Window window)
{
    const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    std::vector<long> atoms;
    if (state == None || fullscreen == None || !NYXReadX11Property32(display, window, state, XA_ATOM, 64, atoms))
        return;
    const auto end = std::remove(atoms.begin(), atoms.end(), static_cast<long>(fullscreen));
    if (end == atoms.end())
        return;
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(atoms.data()), static_cast<int>(end - atoms.begin()));
}
#endif

// A window that bypassed the window manager in full screen is given back to it; minimised, when asked:
// then it is mapped in the iconic state and never shows (shown under the pointer, a window manager
// whose focus follows the pointer would give it the focus again).
void ReturnToManager(SDL_Window *window, bool minimized = false)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!ManagerBypassed || !X11WindowOf(window, info))
        return;
    ManagerBypassed = false;
    Withdraw(info.info.x11.display, info.info.x11.window);
    DropFullScreenState(info.info.x11.display, info.info.x11.window);
    SetInitialState(info.info.x11.display, info.info.x11.window, minimized ? IconicState : NormalState);
    Remap(info.info.x11.display, info.info.x11.window, false);
#else
    (void)window;
    (void)minimized;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Where no window manager runs, the engine marks the window's state (WM_STATE) as one would.
void MarkState(Display *display, Window window, long value)
{
    const Atom state = XInternAtom(display, "WM_STATE", False);
    const long values[2] = {value, None};
    XChangeProperty(display, window, state, state, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(values),
                    2);
}
#endif

// Minimises the window: a window manager is asked to; without one the window is unmapped and marked
// iconic (WM_STATE) as a window manager would, so that the form knows it minimised.
void Minimize(SDL_Window *window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (X11WindowOf(window, info) && !NYXX11WindowManagerRuns(info.info.x11.display)) {
        Display *display = info.info.x11.display;
        MarkState(display, info.info.x11.window, IconicState);
        XUnmapWindow(display, info.info.x11.window);
        XFlush(display);
        return;
    }
#endif
    SDL_MinimizeWindow(window);
}

// A window minimised by being given back to its window manager is mapped in the usual state again.
void ClearIconicStart(SDL_Window *window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (X11WindowOf(window, info))
        SetInitialState(info.info.x11.display, info.info.x11.window, NormalState);
#else
    (void)window;
#endif
}

// Shows the minimised window again. SDL does not know a window it never saw unmapped (one given back to
// its window manager minimised): such a one is mapped here (a window manager then restores it), and
// waited for (up to 2 s) until the server shows it. Without a window manager, the engine marked it iconic:
// it is marked normal again.
void Unminimize(SDL_Window *window)
{
    ClearIconicStart(window);
    SDL_RestoreWindow(window);
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11WindowOf(window, info))
        return;
    Display *display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    const Atom state = XInternAtom(display, "WM_STATE", True);
    std::vector<long> marked;
    if (state != None && !NYXX11WindowManagerRuns(display) &&
        NYXReadX11Property32(display, xwindow, state, state, 2, marked) && !marked.empty() &&
        marked[0] == IconicState)
        MarkState(display, xwindow, NormalState);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state != IsUnmapped)
        return;
    XMapRaised(display, xwindow);
    for (int i = 0; i < 200; i++) {
        XSync(display, False);
        if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state == IsViewable)
            return;
        SDL_Delay(10);
    }
#endif
}

bool SwitchDisplay(SDL_Window *window, const tNYXScreenMode &mode)
{
    if (Source && Source->SwitchTo)
        return Source->SwitchTo(window, mode);
    if (!window)
        return false;
    SDL_DisplayMode m{};
    if (!FindSDLMode(mode, m))
        return false;
    if (SDL_SetWindowDisplayMode(window, &m) != 0 || SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
        return false;
    SDL_SetWindowPosition(window, 0, 0);
    SDL_ShowWindow(window);
    CoverDisplayItself(window);
    return true;
}

// Leaves the display mode; a window that bypassed its window manager is given back to it, minimised
// when asked.
void RevertDisplay(SDL_Window *window, bool minimized = false)
{
    if (Source && Source->Revert) {
        Source->Revert(window);
        return;
    }
    if (!window)
        return;
    SDL_SetWindowFullscreen(window, 0);
    RestoreEnteredFromSize(window);
    ReturnToManager(window, minimized);
}

vex_int32 Saturate(vex_int64 v)
{
    return static_cast<vex_int32>(std::min<vex_int64>(v, std::numeric_limits<vex_int32>::max()));
}

} // namespace

ttstr tNYXScreenMode::Text() const
{
    return ttstr(u"Width=") + Num(Width) + u", Height=" + Num(Height) + u", BitsPerPixel=" +
           (BitsPerPixel ? Num(BitsPerPixel) : ttstr(u"unspecified"));
}

ttstr tNYXScreenModeCandidate::Text() const
{
    return tNYXScreenMode::Text() + u", ZoomNumer=" + Num(ZoomNumer) + u", ZoomDenom=" + Num(ZoomDenom) +
           u", RankZoomIn=" + Num(RankZoomIn) + u", RankBPP=" + Num(RankBPP) + u", RankZoomBeauty=" +
           Num(RankZoomBeauty) + u", RankSize=" + Num(RankSize);
}

bool NYXScreenModeLess(const tNYXScreenMode &a, const tNYXScreenMode &b)
{
    const vex_int64 aa = static_cast<vex_int64>(a.Width) * a.Height, ba = static_cast<vex_int64>(b.Width) * b.Height;
    if (aa != ba)
        return aa < ba;
    return a.BitsPerPixel < b.BitsPerPixel;
}

bool NYXScreenModeCandidateLess(const tNYXScreenModeCandidate &a, const tNYXScreenModeCandidate &b)
{
    if (a.RankZoomIn != b.RankZoomIn) return a.RankZoomIn < b.RankZoomIn;
    if (a.RankBPP != b.RankBPP) return a.RankBPP < b.RankBPP;
    if (a.RankZoomBeauty != b.RankZoomBeauty) return a.RankZoomBeauty < b.RankZoomBeauty;
    return a.RankSize < b.RankSize;
}

void NYXSetDisplayModeSource(const tNYXDisplayModeSource *source)
{
    Source = source;
}

void NYXReduceRatio(vex_int &a, vex_int &b)
{
    vex_int x = std::abs(a), y = std::abs(b);
    while (y != 0) {
        const vex_int t = x % y;
        x = y;
        y = t;
    }
    if (x > 1) {
        a /= x;
        b /= x;
    }
}

void NYXReadFullScreenOptions()
{
    tVEXVariant v;
    if (NYXGetCommandLine(u"-fsbpp", &v)) {
        const ttstr s(v);
        PreferredBpp = s == u"16" ? 16 : s == u"24" ? 24 : s == u"32" ? 32 : 0;
    }
    if (NYXGetCommandLine(u"-fsres", &v)) {
        const ttstr s(v);
        if (s == u"auto") ResolutionMode = fsrAuto;
        else if (s == u"prop" || s == u"proportional") ResolutionMode = fsrProportional;
        else if (s == u"nearest") ResolutionMode = fsrNearest;
        else if (s == u"nochange") ResolutionMode = fsrNoChange;
    }
    if (NYXGetCommandLine(u"-fszoom", &v)) {
        const ttstr s(v);
        if (s == u"yes" || s == u"inner") ZoomMode = fszInner;
        else if (s == u"outer") ZoomMode = fszOuter;
        else if (s == u"no") ZoomMode = fszNone;
    }
    if (NYXGetCommandLine(u"-fsmethod", &v))
        UseChangeDisplaySettings = ttstr(v) == u"cds";
}

void NYXEnumerateDisplayModes(std::vector<tNYXScreenMode> &modes)
{
    modes.clear();
    // there is no DirectDraw here: its list stays empty and the display's own list is taken
    if (!UseChangeDisplaySettings)
        NYXEnsureDirectDrawObject();
    UseChangeDisplaySettings = true;
    GetModes(modes);
    NYXAddLog(ttstr(u"(info) environment: using ") +
              (UseChangeDisplaySettings ? u"ChangeDisplaySettings API" : u"DirectDraw"));
}

void NYXMakeFullScreenModeCandidates(const tNYXScreenMode &preferred, vex_int resmode, vex_int zoommode,
                                     std::vector<tNYXScreenModeCandidate> &out)
{
    if (resmode < fsrAuto || resmode > fsrNoChange)
        resmode = fsrAuto;
    if (zoommode < fszNone || zoommode > fszOuter)
        zoommode = fszInner;
    if (resmode == fsrAuto && zoommode == fszNone)
        zoommode = fszInner;
    NYXAddLog(u"(info) Searching best fullscreen resolution ...");
    NYXAddLog(ttstr(u"(info) condition: preferred screen mode: ") + preferred.Text());
    NYXAddLog(ttstr(u"(info) condition: mode: ") + ResolutionNames[resmode]);
    NYXAddLog(ttstr(u"(info) condition: zoom mode: ") + ZoomNames[zoommode]);

    DesktopMode = tNYXScreenMode{};
    GetDesktop(DesktopMode);
    const vex_int32 wantedbits = preferred.BitsPerPixel ? preferred.BitsPerPixel : DesktopMode.BitsPerPixel;
    vex_int dratiow = DesktopMode.Width, dratioh = DesktopMode.Height;
    NYXReduceRatio(dratiow, dratioh);
    NYXAddLog(ttstr(u"(info) environment: default screen mode: ") + DesktopMode.Text());
    NYXAddLog(ttstr(u"(info) environment: default screen aspect ratio: ") + Num(dratiow) + u":" + Num(dratioh));

    out.clear();
    std::vector<tNYXScreenMode> modes;
    NYXEnumerateDisplayModes(modes);
    std::stable_sort(modes.begin(), modes.end(), NYXScreenModeLess);

    NYXAddLog(u"(info) environment: available display modes:");
    for (std::size_t i = 0; i < modes.size();) {
        std::size_t j = i;
        vex_int rw = modes[i].Width, rh = modes[i].Height;
        NYXReduceRatio(rw, rh);
        ttstr line = ttstr(u"(info)  Width=") + Num(modes[i].Width) + u", Height=" + Num(modes[i].Height) +
                     u", AspectRatio=" + Num(rw) + u":" + Num(rh) + u", BitsPerPixel=" + Num(modes[i].BitsPerPixel);
        for (j = i + 1; j < modes.size() && modes[j].Width == modes[i].Width && modes[j].Height == modes[i].Height; j++)
            line += ttstr(u"/") + Num(modes[j].BitsPerPixel);
        NYXAddLog(line);
        i = j;
    }

    // the modes that suit a desktop of that size
    const std::vector<tNYXScreenMode> offered = modes;
    auto fitting = [&](const tNYXScreenMode &desktop) {
        std::vector<tNYXScreenMode> fit = offered;
        auto drop = [&](auto pred) { fit.erase(std::remove_if(fit.begin(), fit.end(), pred), fit.end()); };
        vex_int rw = desktop.Width, rh = desktop.Height;
        NYXReduceRatio(rw, rh);
        if (resmode == fsrNoChange) {
            drop([&](const tNYXScreenMode &m) { return m.Width != desktop.Width || m.Height != desktop.Height; });
        } else {
            if (resmode != fsrNearest)
                drop([&](const tNYXScreenMode &m) {
                    vex_int a = m.Width, b = m.Height;
                    NYXReduceRatio(a, b);
                    return a != rw || b != rh;
                });
            if (zoommode == fszNone)
                drop([&](const tNYXScreenMode &m) { return m.Width < preferred.Width || m.Height < preferred.Height; });
        }
        drop([&](const tNYXScreenMode &m) { return m.Width > desktop.Width || m.Height > desktop.Height; });
        drop([](const tNYXScreenMode &m) { return m.BitsPerPixel <= 15; });
        return fit;
    };
    modes = fitting(DesktopMode);
    // A screen split into monitors (one output shown as several) offers the modes of the whole screen:
    // when none of them suits the primary monitor, full screen covers the whole screen.
    DesktopScreen = DesktopMode;
    SearchTookWholeScreen = false;
    tNYXScreenMode screen;
    if (GetWholeScreen(screen) && screen.Width > 0 && screen.Height > 0)
        DesktopScreen = tNYXScreenMode{screen.Width, screen.Height, DesktopMode.BitsPerPixel};
    if (modes.empty() && (DesktopScreen.Width != DesktopMode.Width || DesktopScreen.Height != DesktopMode.Height)) {
        NYXAddLog(ttstr(u"(info) environment: no mode suits the primary monitor; the whole screen is taken: ") +
                  DesktopScreen.Text());
        DesktopMode = DesktopScreen;
        modes = fitting(DesktopMode);
        SearchTookWholeScreen = true;
    }

    if (modes.empty()) {
        NYXAddImportantLog(u"(info) Panic! There is no reasonable candidate screen mode provided from the driver ... "
                           u"trying to use the default screen size and color depth ...");
        modes.push_back(DesktopMode);
    }

    const vex_int64 prefarea = static_cast<vex_int64>(preferred.Width) * preferred.Height;
    for (const tNYXScreenMode &m : modes) {
        tNYXScreenModeCandidate c;
        static_cast<tNYXScreenMode &>(c) = m;
        vex_int n = 1, d = 1;
        // a picture without size cannot be zoomed: it is shown as it is
        if (zoommode != fszNone && preferred.Width > 0 && preferred.Height > 0) {
            const double rx = static_cast<double>(m.Width) / preferred.Width;
            const double ry = static_cast<double>(m.Height) / preferred.Height;
            const bool horizontal = zoommode == fszInner ? rx < ry : rx > ry;
            n = horizontal ? m.Width : m.Height;
            d = horizontal ? preferred.Width : preferred.Height;
            const double r = static_cast<double>(n) / d;
            if (r > 1.0 && r < 1.034)
                n = d = 1;
            if (n <= 0)
                n = d = 1;
        }
        NYXReduceRatio(n, d);
        c.ZoomNumer = static_cast<vex_int32>(n);
        c.ZoomDenom = static_cast<vex_int32>(d);
        const vex_int64 bppdiff = std::abs(static_cast<vex_int64>(wantedbits) - m.BitsPerPixel);
        c.RankBPP = Saturate(bppdiff + (m.BitsPerPixel < wantedbits ? 1000 : 0));
        c.RankZoomIn = c.ZoomNumer < c.ZoomDenom ? 1 : 0;
        c.RankZoomBeauty = 0;
        if (resmode == fsrAuto) {
            if (m.Width != DesktopMode.Width || m.Height != DesktopMode.Height)
                c.RankZoomBeauty += 1;
            if (c.ZoomNumer != 1 || c.ZoomDenom != 1)
                c.RankZoomBeauty += 2;
        }
        const vex_int64 area = static_cast<vex_int64>(m.Width) * m.Height;
        c.RankSize = Saturate(area > prefarea ? area - prefarea : prefarea - area);
        out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(), NYXScreenModeCandidateLess);
    NYXAddLog(u"(info) result: candidates:");
    for (const tNYXScreenModeCandidate &c : out)
        NYXAddLog(ttstr(u"(info)  ") + c.Text());
}

void NYXSwitchToFullScreen(SDL_Window *window, vex_int width, vex_int height)
{
    if (InFullScreen)
        return;
    NYXReadFullScreenOptions();
    NYXReleaseVSyncTimingThread();
    NYXReleaseDDPrimarySurface();
    if (!UseChangeDisplaySettings) {
        try {
            NYXLoadDirectDraw();
        } catch (const eVEX &e) {
            NYXAddLog(e.GetMessage());
        } catch (...) {
        }
        UseChangeDisplaySettings = true; // there is no DirectDraw to switch with
    }
    SearchWindow = window;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    std::vector<tNYXScreenModeCandidate> candidates;
    NYXMakeFullScreenModeCandidates(
        tNYXScreenMode{static_cast<vex_int32>(width), static_cast<vex_int32>(height), static_cast<vex_int32>(PreferredBpp)},
        ResolutionMode, ZoomMode, candidates);
    CoversSplitScreen = SearchTookWholeScreen;
    bool done = false;
    for (const tNYXScreenModeCandidate &c : candidates) {
        NYXAddLog(ttstr(u"(info) Trying screen mode: ") + c.Text());
        if (SwitchDisplay(window, c)) {
            CurrentMode = c;
            done = true;
            break;
        }
        NYXAddLog(u"ChangeDisplaySettings failed: DISP_CHANGE_FAILED");
    }
    if (!done) {
        NYXEnsureVSyncTimingThread();
        NYXThrowExceptionMessage(NYXCannotSwitchToFullScreen,
                                 ttstr(u"All screen mode has been tested, but no modes available at all."));
    }
    NYXAddLog(u"(info) Changing screen mode succeeded");
    EnteredFromScreen = DesktopScreen;
    InFullScreen = true;
    FullScreenWindow = window;
    NYXEnsureVSyncTimingThread();
}

void NYXRevertFromFullScreen(SDL_Window *window)
{
    if (!InFullScreen)
        return;
    NYXReleaseVSyncTimingThread();
    NYXReleaseDDPrimarySurface();
    ClearIconicStart(window ? window : FullScreenWindow);
    RevertDisplay(window ? window : FullScreenWindow);
    InFullScreen = false;
    FullScreenWindow = nullptr;
    NYXEnsureVSyncTimingThread();
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

struct tInside
{
    bool Viewable = false;
    Window Frame = None;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const tInside &) const = default;
};

tInside MeasureInside(Display *display, Window window)
{
    tInside inside;
    XWindowAttributes attributes{};
    Window child = None;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &inside.Left, &inside.Top, &child))
        return inside;
    inside.Viewable = attributes.map_state == IsViewable;
    inside.Frame = TopLevelOf(display, window);
    inside.Width = attributes.width;
    inside.Height = attributes.height;
    return inside;
}

// The window's inside once it has lain still and shown for 100 ms (up to 2 s; a window manager maps,
// frames and moves a window in its own time), and first changed from `before` (up to 1 s), when given.
tInside SettledInside(Display *display, Window window, const tInside *before)
{
    tInside now = MeasureInside(display, window), last = now;
    int still = 0;
    for (int i = 0; i < 200 && still < 10; i++) {
        SDL_Delay(10);
        XSync(display, False);
        now = MeasureInside(display, window);
        const bool waiting = before && now == *before && i < 100;
        still = now == last && now.Viewable && !waiting ? still + 1 : 0;
        last = now;
    }
    return now;
}

} // namespace
#endif

void NYXPlaceWindowInside(SDL_Window *window, int left, int top, int width, int height)
{
    if (!window)
        return;
    SDL_SetWindowSize(window, std::max(1, width), std::max(1, height));
    SDL_SetWindowPosition(window, left, top);
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (!(flags & SDL_WINDOW_SHOWN) || (flags & SDL_WINDOW_MINIMIZED) || !X11WindowOf(window, info) ||
        !NYXX11WindowManagerRuns(info.info.x11.display))
        return;
    // A window manager places a window's frame where the window asks to be, or the window itself there,
    // and may put a frame round it again only now: the inside is moved by what it lies off, a few times
    // at most, each time once the window manager has done with it.
    Display *display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    XSync(display, False);
    tInside inside = SettledInside(display, xwindow, nullptr);
    int askleft = left, asktop = top;
    for (int i = 0; i < 3 && inside.Viewable && (inside.Left != left || inside.Top != top); i++) {
        askleft += left - inside.Left;
        asktop += top - inside.Top;
        const tInside before = inside;
        XMoveWindow(display, xwindow, askleft, asktop);
        XSync(display, False);
        inside = SettledInside(display, xwindow, &before);
    }
#endif
}

bool NYXLeaveFullScreenAtAppDeactivate()
{
    if (!InFullScreen || !UseChangeDisplaySettings || !FullScreenWindow)
        return false;
    const bool bypassed = IsManagerBypassed();
    RevertDisplay(FullScreenWindow, true);
    if (!bypassed) // else given back to its window manager minimised
        Minimize(FullScreenWindow);
    return true;
}

void NYXReenterFullScreenAtAppActivate()
{
    if (!InFullScreen || !UseChangeDisplaySettings || !FullScreenWindow)
        return;
    Unminimize(FullScreenWindow);
    if (!SwitchDisplay(FullScreenWindow, CurrentMode))
        NYXAddLog(u"ChangeDisplaySettings failed: DISP_CHANGE_FAILED");
}

bool NYXIsInFullScreen()
{
    return InFullScreen;
}

const tNYXScreenModeCandidate &NYXGetCurrentFullScreenMode()
{
    return CurrentMode;
}

vex_int NYXGetFullScreenPreferredBpp()
{
    return PreferredBpp;
}

vex_int NYXGetFullScreenResolutionMode()
{
    return ResolutionMode;
}

vex_int NYXGetFullScreenZoomMode()
{
    return ZoomMode;
}

void NYXResetFullScreenSettings()
{
    PreferredBpp = 0;
    ResolutionMode = fsrAuto;
    ZoomMode = fszInner;
    UseChangeDisplaySettings = false;
}
