// Which window an SDL event belongs to: the one answer the forms, the window forms and the menu loop
// route by.
#pragma once

#include <SDL.h>

// The id of the window the event was sent to: the window of a key, text, mouse or window event, and
// the window a drop (its begin, each file or text, its end) was made on. 0 for events of no window
// (pads, quit ...) and for those SDL could not tie to one.
Uint32 NYXEventWindowID(const SDL_Event &event);
