// The program's table of held keys is one for the process: a case that pressed a modifier key without
// letting it go would leave it held in the shift of the next cases' events. The form fixtures let go of
// every modifier as a case ends.
#pragma once

#include "base/platform/NYXSystemPlatform.h"

#include <SDL.h>

#include <utility>

inline void ReleaseModifierKeys()
{
    const std::pair<SDL_Scancode, SDL_Keycode> keys[] = {
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT}, {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT}, {SDL_SCANCODE_LCTRL, SDLK_LCTRL},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL},   {SDL_SCANCODE_LALT, SDLK_LALT},     {SDL_SCANCODE_RALT, SDLK_RALT}};
    for (const auto &[code, sym] : keys)
    {
        SDL_KeyboardEvent up{};
        up.type = SDL_KEYUP;
        up.state = SDL_RELEASED;
        up.keysym.scancode = code;
        up.keysym.sym = sym;
        NYXSetKeyStateFromEvent(&up);
    }
}
