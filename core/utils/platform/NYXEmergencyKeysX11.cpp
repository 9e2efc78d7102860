// The emergency keys' state from the X server, over a connection of the watchdog's own: the main
// thread's input state is not safe to read from another thread, and it would not change while the
// main thread hangs anyway.
#include "NYXEmergencyExit.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

struct tKeyProbe
{
    Display *Connection = nullptr;
    KeyCode Ctrl[2]{}, Alt[2]{}, F12 = 0;

    tKeyProbe()
    {
        Connection = XOpenDisplay(nullptr);
        if (!Connection)
            return;
        Ctrl[0] = XKeysymToKeycode(Connection, XK_Control_L);
        Ctrl[1] = XKeysymToKeycode(Connection, XK_Control_R);
        Alt[0] = XKeysymToKeycode(Connection, XK_Alt_L);
        Alt[1] = XKeysymToKeycode(Connection, XK_Alt_R);
        F12 = XKeysymToKeycode(Connection, XK_F12);
    }
};

bool Down(const char keys[32], KeyCode code) { return code && (keys[code / 8] >> (code % 8) & 1); }

} // namespace

bool NYXEmergencyKeysHeld()
{
    // opened once, by the first caller (the watchdog), and kept for the process's life
    static tKeyProbe probe;
    if (!probe.Connection)
        return false;
    char keys[32];
    XQueryKeymap(probe.Connection, keys);
    // in this order, stopping at the first key that is up
    return (Down(keys, probe.Ctrl[0]) || Down(keys, probe.Ctrl[1])) &&
           (Down(keys, probe.Alt[0]) || Down(keys, probe.Alt[1])) && Down(keys, probe.F12);
}
