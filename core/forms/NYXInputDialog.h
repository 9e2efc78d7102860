// The modal one-line input box: caption, prompt, an edit with the initial text, OK and Cancel, on the
// form base. While it is shown, the other windows take no input.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>

// Shows the box and waits for the user. True with the edited text when confirmed (OK or Enter); false when
// cancelled (Cancel, Esc, closing the window), when no window can be made, and when the application runs
// headless (nobody could answer).
bool NYXShowInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text);
// The box itself, on whatever video driver runs (the dummy one too). `frameDone`, when given, runs after
// every frame drawn with the SDL window ID and the frame's number from 0 (tests feed their events there).
bool NYXRunInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text,
                       const std::function<void(vex_uint32 windowId, int frame)> &frameDone = {});
