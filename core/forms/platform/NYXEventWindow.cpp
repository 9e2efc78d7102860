/*
 * Maps an SDL event to the id of its window by reading the union member that its type makes valid;
 * a type not listed, such as SDL_QUIT or a finger event, gives 0.
 */
#include "platform/NYXEventWindow.h"

Uint32 NYXEventWindowID(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN: case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTEDITING: return event.edit.windowID;
    case SDL_TEXTEDITING_EXT: return event.editExt.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_DROPBEGIN: case SDL_DROPFILE: case SDL_DROPTEXT: case SDL_DROPCOMPLETE: return event.drop.windowID;
    default: return 0;
    }
}
