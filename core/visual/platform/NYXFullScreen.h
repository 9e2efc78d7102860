// Full screen: the display mode that suits a window's picture is chosen by a ranked search over the
// modes the display offers (steered by "-fsbpp", "-fsres", "-fszoom", "-fsmethod"), switched to and
// back. Every step of the search goes to the log, so that a user's log shows why a mode was taken.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <vector>

struct SDL_Window;

struct tNYXScreenMode
{
    vex_int32 Width = 0, Height = 0, BitsPerPixel = 0;
    // "Width=640, Height=480, BitsPerPixel=32" (or "unspecified" for 0 bits)
    ttstr Text() const;
};
// By pixel count, then by depth.
bool NYXScreenModeLess(const tNYXScreenMode &a, const tNYXScreenMode &b);

struct tNYXScreenModeCandidate : tNYXScreenMode
{
    vex_int32 ZoomNumer = 1, ZoomDenom = 1;
    vex_int32 RankZoomIn = 0, RankBPP = 0, RankZoomBeauty = 0, RankSize = 0;
    ttstr Text() const;
};
bool NYXScreenModeCandidateLess(const tNYXScreenModeCandidate &a, const tNYXScreenModeCandidate &b);

enum tNYXFullScreenResolutionMode
{
    fsrAuto = 0,
    fsrProportional = 1,
    fsrNearest = 2,
    fsrNoChange = 3,
};
enum tNYXFullScreenZoomMode
{
    fszNone = 0,
    fszInner = 1,
    fszOuter = 2,
};

// The display as the search sees it: desktop mode, offered modes, switching. Null members take SDL's
// (the display of the window, or the first one).
struct tNYXDisplayModeSource
{
    std::function<bool(tNYXScreenMode &)> GetDesktopMode;
    // the whole screen's mode, when the desktop mode is one monitor's of several (null: the same)
    std::function<bool(tNYXScreenMode &)> GetScreenMode;
    std::function<void(std::vector<tNYXScreenMode> &)> GetModes;
    // true when the display now shows the mode with the window covering it
    std::function<bool(SDL_Window *, const tNYXScreenMode &)> SwitchTo;
    std::function<void(SDL_Window *)> Revert;
};
// Replaces the display (tests); null restores SDL's.
void NYXSetDisplayModeSource(const tNYXDisplayModeSource *source);

void NYXReadFullScreenOptions();
void NYXEnumerateDisplayModes(std::vector<tNYXScreenMode> &modes);
void NYXMakeFullScreenModeCandidates(const tNYXScreenMode &preferred, vex_int resolutionmode, vex_int zoommode,
                                     std::vector<tNYXScreenModeCandidate> &out);
// Switches the display for a picture of width x height shown by the window; raises
// NYXCannotSwitchToFullScreen when no mode can be set. Nothing while in full screen.
void NYXSwitchToFullScreen(SDL_Window *window, vex_int width, vex_int height);
void NYXRevertFromFullScreen(SDL_Window *window);
// Gives the window's inside (what SDL draws on, without the window manager's frame) that place on the
// screen and that size, whatever frame a window manager puts round it again.
void NYXPlaceWindowInside(SDL_Window *window, int left, int top, int width, int height);
// Leaves the display mode and minimises the full-screen window while the application is inactive; true
// when it did.
bool NYXLeaveFullScreenAtAppDeactivate();
void NYXReenterFullScreenAtAppActivate();
bool NYXIsInFullScreen();
const tNYXScreenModeCandidate &NYXGetCurrentFullScreenMode();
// The settings the options made (tests, Window.findFullScreenCandidates).
vex_int NYXGetFullScreenPreferredBpp();
vex_int NYXGetFullScreenResolutionMode();
vex_int NYXGetFullScreenZoomMode();
// Restores the defaults of every setting (tests).
void NYXResetFullScreenSettings();
void NYXReduceRatio(vex_int &a, vex_int &b);
