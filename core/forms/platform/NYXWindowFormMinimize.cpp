// A window form minimised: on X a window manager minimises a window by unmapping it, which SDL reports
// as hidden; the form tells it from a window hidden by the engine by the state the window manager
// gives it (WM_STATE). A form stays visible while minimised.
#include "NYXWindowForm.h"

#include "platform/NYXDesktopX11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

namespace {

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

} // namespace

void TNYXWindowForm::NoteShownState(vex_uint8 windowevent)
{
    switch (windowevent) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        // a window the engine minimised stays so, whether or not its window manager has said it yet
        Iconified = Iconified || (Handle && IsIconified(Handle));
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        Iconified = false;
        break;
    default:
        break;
    }
}

bool TNYXWindowForm::GetVisible() const
{
    return Handle && ((SDL_GetWindowFlags(Handle) & SDL_WINDOW_SHOWN) || Iconified);
}

bool TNYXWindowForm::GetFormMinimized() const
{
    return Handle && (Iconified || (SDL_GetWindowFlags(Handle) & SDL_WINDOW_MINIMIZED));
}

void TNYXWindowForm::WithdrawIconified()
{
    if (!Iconified || !Handle)
        return;
    Iconified = false;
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
