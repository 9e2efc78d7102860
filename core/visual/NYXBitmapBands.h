// The split of a bitmap operation's rows into bands run on the thread-task pool, and the clipping
// shared by the copying operations.
#pragma once

#include "VEXTypes.h"
#include "visual/Resampler.h"

#include <functional>

// The band body: band number `band` covering rows [top, bottom) of the operation's area. It must not
// throw.
using tNYXBandBody = std::function<void(vex_int band, vex_int top, vex_int bottom)>;

// Splits rows [top, top + height) into `count` bands (band i: top + i*height/count ..) and runs them on
// the pool, the last on the calling thread; returns when all have ended.
void NYXRunBitmapBands(vex_int count, vex_int top, vex_int height, const tNYXBandBody &body);

// The band count of an operation of this weight over this area with the configured thread count.
vex_int NYXBitmapBandsFor(vex_int weight, const tNYXRect &area);

// Clips a transfer of refrect (of a source srcw x srch) to (x, y) of a destination dstw x dsth: source
// parts outside the source move the destination position along, destination parts outside are cut.
// False when nothing is left.
bool NYXClipBitmapTransfer(vex_int &x, vex_int &y, tNYXRect &refrect, vex_int srcw, vex_int srch, vex_int dstw,
                           vex_int dsth);

// Intersects rect with (0, 0, w, h); false when empty.
bool NYXClipRectToImage(tNYXRect &rect, vex_int w, vex_int h);

// The band weight of a Blt blend method (52 for values without a routine).
vex_int NYXGetBltMethodWeight(vex_int method);
