// The process-wide DirectDraw services. This platform has no DirectDraw: the object getters answer null,
// the other services do nothing, and loading always fails with NYXCannotInitDirectDraw. Callers test the
// objects for null, as they would on a system where DirectDraw cannot be had.
#pragma once

#include "NYXContinuousTiming.h"
#include "VEXTypes.h"

// Loads DirectDraw; every call logs "(info) Loading DirectDraw ..." and raises NYXCannotInitDirectDraw
// ("Cannot load ddraw.dll").
void NYXLoadDirectDraw();
// Makes the main object once, on first need (NYXLoadDirectDraw with every error dropped), and the main
// object itself, the vertical blank source of the timing (null while no display back end has one).
void NYXEnsureDirectDrawObject();
tNYXVerticalBlankSource *NYXGetDirectDrawObjectNoAddRef();
// The shared objects are always null here.
void *NYXGetDirectDraw7ObjectNoAddRef();
void *NYXGetDDPrimarySurfaceNoAddRef();
void NYXSetDDPrimaryClipper(void *clipper);
void NYXReleaseDDPrimarySurface();
// Releases whatever shared objects exist (nothing here); a shutdown handler at 1000 and at 10000.
void NYXReleaseDirectDrawObjects();
// The driver-information dump: needs the newer object, so it writes nothing here.
void NYXDumpDirectDrawDriverInformation();
