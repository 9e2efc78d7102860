// The desktop services the System and Clipboard classes stand on: the one-line input box, key states,
// the primary screen's size and work area, and the clipboard's text.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

// Asks the user for one line of text; true with the text when confirmed, false when cancelled or when
// no dialog can be shown (headless runs).
bool NYXInputString(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text);

// A key's state by virtual key code: down now (current) or pressed since the last such query. Pad keys
// (432 to 479) are the game pads'.
bool NYXGetAsyncKeyState(vex_uint key, bool current);
// Records an SDL key event (an SDL_KeyboardEvent) in the key states. The loop's events feed them (below);
// a window that takes its key events for itself hands them here as well.
void NYXSetKeyStateFromEvent(const void *sdlKeyEvent);

// The primary screen's rectangle, or its work area (the screen without the desktop's panels).
struct tNYXScreenRect
{
    vex_int Left = 0, Top = 0, Width = 0, Height = 0;
};
tNYXScreenRect NYXGetScreenRect(bool workArea);
// Where a window of that size lies centred on the primary screen (of a screen split into monitors, the
// primary monitor); false when the screen's size is not known.
bool NYXCentreOnScreen(int width, int height, int &left, int &top);

// The clipboard's text: one text serves every text format. Reading gives false when the clipboard
// holds none (an empty text cannot be told from none); writing raises "copying to clipboard failed."
// when the text cannot be put there.
bool NYXClipboardHasText();
bool NYXClipboardReadText(ttstr &text);
void NYXClipboardWriteText(const ttstr &text);

// Lets the application loop's key and mouse-button events feed the key states, and its focus changes
// the application's activation (again after a restart of the application object).
void NYXInstallSystemEventHook();
