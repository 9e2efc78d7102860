// The modal one-line input box: caption, prompt, an edit with the initial text, OK and Cancel, in a window
// of its own drawn with Dear ImGui. While it is shown, the other windows take no input; the events that
// are not input wait for the application loop.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <string>

// Shows the box and waits for the user. True with the edited text when confirmed (OK or Enter); false when
// cancelled (Cancel, Esc, closing the window), when no window can be made, and when the application runs
// headless (nobody could answer).
bool NYXShowInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text);
// The box itself, on whatever video driver runs (the dummy one too). `frameDone`, when given, runs after
// every frame drawn with the SDL window ID and the frame's number from 0 (tests feed their events there).
bool NYXRunInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text,
                       const std::function<void(vex_uint32 windowId, int frame)> &frameDone = {});

// The font file and face index the dialogs draw their text with (Latin and Japanese), found through
// fontconfig; empty when none is installed (ImGui's own font is used then).
struct tNYXDialogFont
{
    std::string File;
    int Index = 0;
};
const tNYXDialogFont &NYXGetDialogFont();
