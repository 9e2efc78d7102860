// The video entry of a window surface (wyfr/plugin.h, tNYXSurfaceVideo): movie players hand it finished
// frames from their own threads; the surface draws the last one over its drawing area when it presents.
#pragma once

#include "wyfr/plugin.h"

#include <functional>

// A new entry (main thread). repaint runs on the main thread after the entry changed (a new frame, its
// rectangle or visibility), at most once per waiting change.
tNYXSurfaceVideo *NYXCreateSurfaceVideo(std::function<void()> repaint);
// Main thread; players must have let go of it.
void NYXDestroySurfaceVideo(tNYXSurfaceVideo *video);
// The surface's renderer is about to go: the entry's texture goes with it (made again at the next draw).
void NYXReleaseSurfaceVideoTexture(tNYXSurfaceVideo *video);
// Draws the entry's frame at its rectangle (clipped to the drawing area) on the surface's renderer;
// nothing while it is hidden or has no frame. Called between the copy of the picture and the present.
void NYXDrawSurfaceVideo(tNYXWindowSurface *surface);
