#include "platform/NYXDesktopX11.h"

#include "NYXLog.h"
#include "VEXCharset.h"

#include <SDL.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// How long the clipboard's owner may take to answer the request, and then to send each further part of
// a text it sends in parts.
constexpr Uint64 AnswerTime = 1000;
constexpr Uint64 PartTime = 3000;

// The clipboard's owner may be this process's own SDL connection: its requests are answered while SDL's
// events are pumped, so waiting pumps them (as SDL's own reading does).
bool WaitForEvent(Display *display, Window window, int type, XEvent &event, Uint64 patience)
{
    const Uint64 until = SDL_GetTicks64() + patience;
    for (;;)
    {
        if (XCheckTypedWindowEvent(display, window, type, &event))
            return true;
        const Uint64 now = SDL_GetTicks64();
        if (now >= until)
            return false;
        SDL_PumpEvents();
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<Uint64>(until - now, 10)));
    }
}

struct tProperty
{
    Atom Type = None;
    std::string Bytes;
};

// Reads the property and deletes it, which tells an owner sending in parts to send the next one.
bool TakeProperty(Display *display, Window window, Atom property, tProperty &out)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    out.Type = type;
    // Xlib hands 32-bit items over as longs
    const std::size_t item = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    out.Bytes.assign(reinterpret_cast<const char *>(data), data ? count * item : 0);
    if (data)
        XFree(data);
    return true;
}

// The names text goes by on the clipboard, the first preferred: UTF-8 by either of its names, then
// STRING (Latin-1), then TEXT (in the owner's choice of encoding, told by the answer's type).
constexpr const char *TextFormats[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"};

enum class tAnswer
{
    Given,   // the first part is in `got`
    Refused, // the owner does not have it in that format
    Missing, // no answer in time, or it could not be read
    NoOwner,
};

// The first of the text formats from number `first` on that the owner's list of formats (its answer to
// TARGETS) holds; None when it holds none of them.
Atom FirstTextFormatOffered(Display *display, const tProperty &targets, std::size_t first)
{
    const std::size_t count = targets.Type == XA_ATOM ? targets.Bytes.size() / sizeof(long) : 0;
    for (std::size_t f = first; f < std::size(TextFormats); f++)
    {
        const Atom format = XInternAtom(display, TextFormats[f], False);
        for (std::size_t i = 0; i < count; i++)
        {
            long atom = 0;
            std::memcpy(&atom, targets.Bytes.data() + i * sizeof(long), sizeof(long));
            if (static_cast<Atom>(atom) == format)
                return format;
        }
    }
    return None;
}

// A time of the server's for the request: the owner sends it back with its answer, so that an answer to
// a request given up before (late, reaching a window that has the old one's number again) is told apart.
Time ServerTime(Display *display, Window window)
{
    const Atom stamp = XInternAtom(display, "WYFR_CLIPBOARD_TIME", False);
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(display);
    XEvent event;
    while (WaitForEvent(display, window, PropertyNotify, event, AnswerTime))
        if (event.xproperty.atom == stamp)
            return event.xproperty.time;
    return CurrentTime;
}

// The clipboard's owner asked to convert it to the format, into the property.
tAnswer Convert(Display *display, Window window, Atom format, Atom property, tProperty &got)
{
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    if (XGetSelectionOwner(display, clipboard) == None)
        return tAnswer::NoOwner;
    const Time time = ServerTime(display, window);
    XConvertSelection(display, clipboard, format, property, window, time);
    XFlush(display);
    const Uint64 until = SDL_GetTicks64() + AnswerTime;
    XEvent event;
    for (;;)
    {
        const Uint64 now = SDL_GetTicks64();
        if (now >= until || !WaitForEvent(display, window, SelectionNotify, event, until - now))
            return tAnswer::Missing;
        const XSelectionEvent &answer = event.xselection;
        // an owner that does not send the time back is trusted by the rest
        if (answer.selection != clipboard || answer.target != format ||
            (answer.time != time && answer.time != CurrentTime) ||
            (answer.property != None && answer.property != property))
            continue; // an answer to another request: not this one's
        if (answer.property == None)
            return tAnswer::Refused;
        return TakeProperty(display, window, property, got) ? tAnswer::Given : tAnswer::Missing;
    }
}

// A text of its answer's type as UTF-8: STRING is Latin-1; TEXT in whatever the owner chose, UTF-8
// when its bytes are that, else taken as Latin-1; compound text without a switch of character sets
// is Latin-1, with one it is converted by Xlib. False for a type that is no text.
bool TextOfType(Display *display, const tProperty &got, std::string &utf8)
{
    auto latin1 = [&] {
        utf8.clear();
        for (unsigned char c : got.Bytes)
        {
            if (c < 0x80)
                utf8 += static_cast<char>(c);
            else
            {
                utf8 += static_cast<char>(0xc0 | c >> 6);
                utf8 += static_cast<char>(0x80 | (c & 0x3f));
            }
        }
        return true;
    };
    if (got.Type == XInternAtom(display, "UTF8_STRING", False) ||
        got.Type == XInternAtom(display, "text/plain;charset=utf-8", False))
    {
        utf8 = got.Bytes;
        return true;
    }
    if (got.Type == XA_STRING)
        return latin1();
    if (got.Type == XInternAtom(display, "TEXT", False))
    {
        if (NYXUtf8ToWideCharString(got.Bytes.c_str(), nullptr) < 0)
            return latin1(); // not UTF-8, as the conversion to text judges it
        utf8 = got.Bytes;
        return true;
    }
    if (got.Type == XInternAtom(display, "COMPOUND_TEXT", False))
    {
        if (got.Bytes.find('\x1b') == std::string::npos)
            return latin1();
        XTextProperty property;
        property.value = reinterpret_cast<unsigned char *>(const_cast<char *>(got.Bytes.data()));
        property.encoding = got.Type;
        property.format = 8;
        property.nitems = got.Bytes.size();
        char **list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display, &property, &list, &count) != Success || !list)
            return false;
        utf8.clear();
        for (int i = 0; i < count; i++)
            utf8 += list[i];
        XFreeStringList(list);
        return true;
    }
    return false;
}

tNYXX11ClipboardRead ReadSelection(Display *display, Window window, std::string &utf8)
{
    const Atom incremental = XInternAtom(display, "INCR", False);
    const Atom property = XInternAtom(display, "WYFR_CLIPBOARD", False);
    tProperty got;
    // UTF-8 first; an owner without it is asked which of the other names it has
    tAnswer answer = Convert(display, window, XInternAtom(display, TextFormats[0], False), property, got);
    if (answer == tAnswer::Refused)
    {
        tProperty targets;
        answer = Convert(display, window, XInternAtom(display, "TARGETS", False), property, targets);
        if (answer != tAnswer::Given)
            return answer == tAnswer::NoOwner ? tNYXX11ClipboardRead::NoOwner : tNYXX11ClipboardRead::NoText;
        const Atom offered = FirstTextFormatOffered(display, targets, 1);
        if (offered == None)
            return tNYXX11ClipboardRead::NoText;
        answer = Convert(display, window, offered, property, got);
    }
    if (answer == tAnswer::NoOwner)
        return tNYXX11ClipboardRead::NoOwner;
    if (answer != tAnswer::Given)
        return tNYXX11ClipboardRead::NoText;
    XEvent event;
    if (got.Type == incremental)
    {
        // the owner sends the text in parts, each once the one before is taken; an empty one ends it (the
        // notice of a part already taken, such as the announcement's own, finds no property)
        got.Bytes.clear();
        for (;;)
        {
            if (!WaitForEvent(display, window, PropertyNotify, event, PartTime))
            {
                NYXAddLog(ttstr(u"(info) The clipboard's owner stopped sending its text after ") +
                          ttstr(std::to_string(got.Bytes.size()).c_str()) + u" bytes; it is read as none.");
                return tNYXX11ClipboardRead::NoText;
            }
            if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
                continue;
            tProperty part;
            if (!TakeProperty(display, window, property, part))
                return tNYXX11ClipboardRead::NoText;
            if (part.Type == None)
                continue;
            got.Type = part.Type;
            if (part.Bytes.empty())
                break;
            got.Bytes += part.Bytes;
        }
    }
    if (!TextOfType(display, got, utf8))
        return tNYXX11ClipboardRead::NoText;
    return tNYXX11ClipboardRead::Text;
}

tNYXX11ClipboardRead AskForText(Display *display, Window window)
{
    tProperty got;
    const tAnswer answer = Convert(display, window, XInternAtom(display, "TARGETS", False),
                                   XInternAtom(display, "WYFR_CLIPBOARD", False), got);
    if (answer == tAnswer::NoOwner)
        return tNYXX11ClipboardRead::NoOwner;
    if (answer != tAnswer::Given || FirstTextFormatOffered(display, got, 0) == None)
        return tNYXX11ClipboardRead::NoText;
    return tNYXX11ClipboardRead::Text;
}

bool OnX11()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, "x11") == 0;
}

} // namespace

namespace {

// Asks over a connection of its own, with a window to receive the answer.
template <typename F>
tNYXX11ClipboardRead AskClipboard(F ask)
{
    if (!OnX11())
        return tNYXX11ClipboardRead::NotX11;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return tNYXX11ClipboardRead::NotX11;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                        InputOnly, CopyFromParent, 0, nullptr);
    XSelectInput(display, window, PropertyChangeMask);
    const tNYXX11ClipboardRead result = ask(display, window);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return result;
}

} // namespace

tNYXX11ClipboardRead NYXReadX11ClipboardText(std::string &utf8)
{
    return AskClipboard([&](Display *display, Window window) { return ReadSelection(display, window, utf8); });
}

tNYXX11ClipboardRead NYXAskX11ClipboardForText()
{
    return AskClipboard(AskForText);
}

namespace {

// The primary monitor's rectangle within the screen: the first monitor Xinerama lists (a server that
// arranges monitors with RandR lists the primary one first); the whole screen when there is no such list.
tNYXX11Rect PrimaryMonitor(Display *display, const tNYXX11Rect &screen)
{
    int event = 0, error = 0, count = 0;
    if (!XineramaQueryExtension(display, &event, &error) || !XineramaIsActive(display))
        return screen;
    XineramaScreenInfo *monitors = XineramaQueryScreens(display, &count);
    tNYXX11Rect rect = screen;
    if (monitors && count > 0)
    {
        const int left = std::max(0, static_cast<int>(monitors[0].x_org));
        const int top = std::max(0, static_cast<int>(monitors[0].y_org));
        const int right = std::min(screen.Width, monitors[0].x_org + monitors[0].width);
        const int bottom = std::min(screen.Height, monitors[0].y_org + monitors[0].height);
        if (right > left && bottom > top)
            rect = tNYXX11Rect{left, top, right - left, bottom - top};
    }
    if (monitors)
        XFree(monitors);
    return rect;
}

// The connection the screen's sizes are asked over (one for the process, opened on the first question:
// the sizes may be asked often) and the whole screen's rectangle as it is now; false when video does not
// run on an X server.
Display *MeasureScreen(tNYXX11Rect &screen)
{
    static Display *display = nullptr;
    if (!OnX11() || (!display && !(display = XOpenDisplay(nullptr))))
        return nullptr;
    Window root = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth))
        return nullptr;
    screen = tNYXX11Rect{0, 0, static_cast<int>(width), static_cast<int>(height)};
    return display;
}

} // namespace

bool NYXGetX11WholeScreenRect(tNYXX11Rect &rect)
{
    return MeasureScreen(rect) != nullptr;
}

bool NYXGetX11ScreenRect(bool workArea, tNYXX11Rect &rect)
{
    tNYXX11Rect screen;
    Display *display = MeasureScreen(screen);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    rect = PrimaryMonitor(display, screen);
    if (!workArea)
        return true;
    const Atom area = XInternAtom(display, "_NET_WORKAREA", True);
    std::vector<long> p;
    if (area != None && NYXReadX11Property32(display, root, area, XA_CARDINAL, 4, p) && p.size() == 4)
    {
        // the first desktop's, within the primary monitor
        const long left = std::max<long>(rect.Left, p[0]), top = std::max<long>(rect.Top, p[1]);
        const long right = std::min<long>(rect.Left + rect.Width, p[0] + p[2]);
        const long bottom = std::min<long>(rect.Top + rect.Height, p[1] + p[3]);
        if (right > left && bottom > top)
            rect = tNYXX11Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                               static_cast<int>(bottom - top)};
    }
    return true;
}

bool NYXReadX11Property32(Display *display, unsigned long window, unsigned long property, unsigned long type,
                          long limit, std::vector<long> &values)
{
    Atom got = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool ok = XGetWindowProperty(display, window, property, 0, limit, False, type, &got, &format, &count, &after,
                                       &data) == Success &&
                    got == type && format == 32;
    // Xlib hands 32-bit items over as longs
    if (ok)
        values.assign(reinterpret_cast<const long *>(data), reinterpret_cast<const long *>(data) + count);
    if (data)
        XFree(data);
    return ok;
}

bool NYXX11WindowManagerRuns(Display *display)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) &&
           (attributes.all_event_masks & SubstructureRedirectMask);
}
