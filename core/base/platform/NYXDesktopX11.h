// What SDL does not tell of an X server, asked over connections of their own.
#pragma once

#include <string>
#include <vector>

// The clipboard's text: whole, also when its owner sends it in parts (as owners do with texts larger
// than one request carries), in whichever of the text formats the owner offers. An answer that comes
// after its request was given up is never taken for a later request's.
enum class tNYXX11ClipboardRead
{
    Text,    // the owner's text, in UTF-8
    NoText,  // the owner has no text, did not answer in time, or stopped sending it (said in the log)
    NoOwner, // nobody owns the clipboard
    NotX11,  // video does not run on an X server
};

tNYXX11ClipboardRead NYXReadX11ClipboardText(std::string &utf8);
// Whether the clipboard's owner offers text (UTF-8, Latin-1 or TEXT), asked by its list of formats alone
// (TARGETS), so that the text itself is not sent: Text when it offers it, NoText when it does not or did
// not answer in time.
tNYXX11ClipboardRead NYXAskX11ClipboardForText();

// The primary monitor's rectangle as it is now (on the screen DISPLAY names; a change of its size from
// outside is seen at once; the whole screen when it has no list of monitors), or its work area (the part the window manager leaves free, when it tells one); false
// when video does not run on an X server.
struct tNYXX11Rect
{
    int Left = 0, Top = 0, Width = 0, Height = 0;
};
bool NYXGetX11ScreenRect(bool workArea, tNYXX11Rect &rect);
// The whole screen's rectangle as it is now, all its monitors together; false when video does not run on
// an X server.
bool NYXGetX11WholeScreenRect(tNYXX11Rect &rect);

// The values of a window's property of 32-bit items of that type (at most `limit`); false when it has
// none of that type. For X code above that has a display and window of its own.
typedef struct _XDisplay Display;
bool NYXReadX11Property32(Display *display, unsigned long window, unsigned long property, unsigned long type,
                          long limit, std::vector<long> &values);
// Whether a window manager runs on the display: it is the client that redirects the root window's
// configure requests.
bool NYXX11WindowManagerRuns(Display *display);
