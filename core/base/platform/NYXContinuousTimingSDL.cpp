/*
 * Reads display 0's desktop refresh rate from SDL; 0 means unknown.
 */
#include "NYXContinuousTiming.h"

#include <SDL.h>

vex_int NYXGetDisplayRefreshRate()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}
