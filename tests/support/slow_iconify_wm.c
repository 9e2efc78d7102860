/* slow_iconify_wm READY DELAY_MS: the least window manager for a test of minimising. It maps what asks to be
 * mapped (marking it normal, WM_STATE), configures what asks to be configured, and minimises a window that
 * asks to be (WM_CHANGE_STATE, as `xdotool windowminimize` sends) by unmapping it and marking it iconic only
 * DELAY_MS later, as a busy window manager may. It writes READY once it manages the screen of $DISPLAY and
 * runs until killed; it ends with status 1 when another window manager runs. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int Redirected = 1;

static int OnError(Display *display, XErrorEvent *error)
{
    (void)display;
    if (error->request_code == 2 /* X_ChangeWindowAttributes */ && error->error_code == BadAccess)
        Redirected = 0;
    return 0; /* a window gone in the meantime */
}

static void Mark(Display *display, Window window, long state)
{
    const Atom wmstate = XInternAtom(display, "WM_STATE", False);
    const long values[2] = {state, None};
    XChangeProperty(display, window, wmstate, wmstate, 32, PropModeReplace, (const unsigned char *)values, 2);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: slow_iconify_wm READY DELAY_MS\n");
        return 2;
    }
    const long delay = atol(argv[2]);
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "slow_iconify_wm: no X server\n");
        return 2;
    }
    XSetErrorHandler(OnError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (!Redirected) {
        fprintf(stderr, "slow_iconify_wm: another window manager runs\n");
        return 1;
    }
    FILE *ready = fopen(argv[1], "w");
    if (ready)
        fclose(ready);
    const Atom changestate = XInternAtom(display, "WM_CHANGE_STATE", False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapRequest) {
            Mark(display, event.xmaprequest.window, NormalState);
            XMapWindow(display, event.xmaprequest.window);
        } else if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent *request = &event.xconfigurerequest;
            XWindowChanges changes = {request->x, request->y, request->width, request->height,
                                      request->border_width, request->above, request->detail};
            XConfigureWindow(display, request->window, (unsigned int)request->value_mask, &changes);
        } else if (event.type == ClientMessage && event.xclient.message_type == changestate &&
                   event.xclient.data.l[0] == IconicState) {
            XUnmapWindow(display, event.xclient.window);
            XSync(display, False);
            const struct timespec pause = {delay / 1000, (delay % 1000) * 1000000L};
            nanosleep(&pause, NULL);
            Mark(display, event.xclient.window, IconicState);
        }
        XFlush(display);
    }
}
