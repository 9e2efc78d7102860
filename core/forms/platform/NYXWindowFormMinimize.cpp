// A window form minimised: on X a window manager minimises a window by unmapping it, which SDL reports
// as hidden; the form tells it from a window hidden by the engine by the state the window manager
// gives it (WM_STATE). A form stays visible while minimised. A window manager may mark the window iconic
// only after unmapping it (a busy one, a moment later): a window unmapped by someone else is looked at
// again on the application's tick until the mark comes, for a while.
#include "NYXWindowForm.h"

#include "NYXForm.h"
#include "NYXTickCount.h"

#include "platform/NYXDesktopX11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

namespace {

// How long a window unmapped by someone else waits for its window manager's iconic mark.
constexpr vex_uint64 IconicMarkPatience = 2000;

// Whether the window is minimised now: on X, its WM_STATE says iconic (set by the window manager, or
// by the engine where none runs); elsewhere SDL's own flag.
bool IsIconified(SDL_Window *window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        Display *display = info.info.x11.display;
        const Atom state = XInternAtom(display, "WM_STATE", True);
        std::vector<long> values;
        const bool iconic = state != None &&
                            NYXReadX11Property32(display, info.info.x11.window, state, state, 2, values) &&
                            !values.empty() && values[0] == IconicState;
        return iconic;
    }
#endif
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

// Whether a window manager may still mark the unmapped window iconic: on X, while one runs.
bool MayBeMarkedLater(SDL_Window *window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
           NYXX11WindowManagerRuns(info.info.x11.display);
#else
    (void)window;
    return false;
#endif
}

} // namespace

void TNYXWindowForm::NoteShownState(vex_uint8 windowevent)
{
    switch (windowevent) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        // a window the engine minimised stays so, whether or not its window manager has said it yet
        Iconified = Iconified || (Handle && IsIconified(Handle));
        if (Iconified)
            IconicMarkDue = 0;
        else if (Handle && !(SDL_GetWindowFlags(Handle) & SDL_WINDOW_SHOWN) && !HiddenHere && !IconicMarkDue &&
                 MayBeMarkedLater(Handle))
            IconicMarkDue = NYXGetTickCount() + IconicMarkPatience;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        Iconified = false;
        IconicMarkDue = 0;
        HiddenHere = false;
        break;
    default:
        break;
    }
}

void TNYXWindowForm::LookForIconicMark()
{
    if (!IconicMarkDue)
        return;
    if (Handle && IsIconified(Handle))
        Iconified = true;
    else if (Handle && NYXGetTickCount() < IconicMarkDue)
        return;
    // minimised after all, or hidden by someone else: the application's state follows
    IconicMarkDue = 0;
    NYXCheckFormsMinimized();
}

bool TNYXWindowForm::GetVisible() const
{
    return Handle && ((SDL_GetWindowFlags(Handle) & SDL_WINDOW_SHOWN) || Iconified || IconicMarkDue);
}

bool TNYXWindowForm::GetFormMinimized() const
{
    return Handle && (Iconified || (!IconicMarkDue && (SDL_GetWindowFlags(Handle) & SDL_WINDOW_MINIMIZED)));
}

void TNYXWindowForm::WithdrawIconified()
{
    if (!(Iconified || IconicMarkDue) || !Handle)
        return;
    Iconified = false;
    IconicMarkDue = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(Handle, &info) && info.subsystem == SDL_SYSWM_X11) {
        Display *display = info.info.x11.display;
        XWithdrawWindow(display, info.info.x11.window, DefaultScreen(display));
        XFlush(display);
    }
#endif
}
