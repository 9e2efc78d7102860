// Moving a window form by the mouse (the script's beginMove) and its shape (the mask region). On x11 the
// window manager moves the window when it offers that; otherwise, and on every other driver, the form
// follows the mouse itself until the button is released. The shape goes to the X server through the
// SHAPE extension and is kept, so that a window made anew gets it again. Also the keyboard focus given to
// a window (x11: with the focus reverting to the root window).
#include "NYXWindowForm.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace {

// The X connection and window of an SDL window on x11 (false elsewhere).
bool X11Of(SDL_Window *window, Display *&display, ::Window &xwindow)
{
    if (!window)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display && xwindow;
}

// Whether the running window manager announces an atom in the root window's _NET_SUPPORTED list.
bool WindowManagerSupports(Display *display, const char *name)
{
    const Atom wanted = XInternAtom(display, name, True);
    if (wanted == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), 0,
                           65536, False, XA_ATOM, &type, &format, &count, &after, &data) != Success)
        return false;
    bool found = false;
    if (data && type == XA_ATOM && format == 32) {
        const auto *atoms = reinterpret_cast<const long *>(data);
        for (unsigned long i = 0; i < count && !found; i++)
            found = static_cast<Atom>(atoms[i]) == wanted;
    }
    if (data)
        XFree(data);
    return found;
}

} // namespace

void NYXGiveWindowInputFocus(SDL_Window *window)
{
    Display *display = nullptr;
    ::Window xwindow = 0;
    if (!X11Of(window, display, xwindow)) {
        SDL_SetWindowInputFocus(window);
        return;
    }
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
        return;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state != IsViewable)
        return;
    // SDL's own focus reverts to None: a window that then goes leaves no window of any program the keys
    XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
    XFlush(display);
}

bool TNYXWindowForm::StartWindowManagerMove()
{
    Display *display = nullptr;
    ::Window xwindow = 0;
    if (!X11Of(Handle, display, xwindow) || !WindowManagerSupports(display, "_NET_WM_MOVERESIZE"))
        return false;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    XUngrabPointer(display, CurrentTime); // the window manager grabs the pointer itself
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xwindow;
    ev.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = x;
    ev.xclient.data.l[1] = y;
    ev.xclient.data.l[2] = 8; // move
    ev.xclient.data.l[3] = Button1;
    ev.xclient.data.l[4] = 1; // asked for by an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(display);
    return true;
}

void TNYXWindowForm::BeginMove()
{
    if (!Handle || GetFullScreenMode())
        return;
    // the press that started the move ends with the move: no click, no button-up for the script
    ClickPending = false;
    PressedButtons = 0;
    SDL_CaptureMouse(SDL_FALSE);
    if (StartWindowManagerMove())
        return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(Handle, &wx, &wy);
    MoveWindowX = wx;
    MoveWindowY = wy;
    MoveMouseX = wx + ClientMouseX;
    MoveMouseY = wy + ClientMouseY;
    Moving = true;
    SDL_CaptureMouse(SDL_TRUE); // the mouse may leave the window while it is dragged
}

bool TNYXWindowForm::FollowMove(const SDL_Event &e)
{
    auto stop = [this] {
        Moving = false;
        SDL_CaptureMouse(SDL_FALSE);
    };
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        if (!(e.motion.state & SDL_BUTTON_LMASK)) { // released outside our sight
            stop();
            return true;
        }
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(Handle, &wx, &wy);
        const vex_int sx = wx + e.motion.x, sy = wy + e.motion.y;
        SDL_SetWindowPosition(Handle, static_cast<int>(MoveWindowX + sx - MoveMouseX),
                              static_cast<int>(MoveWindowY + sy - MoveMouseY));
        return true;
    }
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEBUTTONDOWN:
        stop();
        return true;
    default:
        return false;
    }
}

void TNYXWindowForm::SetMaskRegion(const std::vector<tNYXRect> &rects)
{
    MaskRects = rects;
    Masked = true;
    ApplyMaskRegion();
}

void TNYXWindowForm::RemoveMaskRegion()
{
    MaskRects.clear();
    Masked = false;
    ApplyMaskRegion();
}

void TNYXWindowForm::ApplyMaskRegion()
{
    Display *display = nullptr;
    ::Window xwindow = 0;
    if (!X11Of(Handle, display, xwindow))
        return;
    int event = 0, error = 0;
    if (!XShapeQueryExtension(display, &event, &error))
        return;
    if (!Masked) {
        XShapeCombineMask(display, xwindow, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> xrects;
        xrects.reserve(MaskRects.size());
        for (const tNYXRect &r : MaskRects) {
            // X rectangles are 16-bit; a window is never that large
            if (r.right <= r.left || r.bottom <= r.top || r.left < -32768 || r.top < -32768 || r.right > 32767 ||
                r.bottom > 32767)
                continue;
            xrects.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                        static_cast<unsigned short>(r.right - r.left),
                                        static_cast<unsigned short>(r.bottom - r.top)});
        }
        // an empty region hides the whole window, as an empty list of rectangles does
        XShapeCombineRectangles(display, xwindow, ShapeBounding, 0, 0, xrects.data(), static_cast<int>(xrects.size()),
                                ShapeSet, Unsorted);
    }
    XFlush(display);
}
