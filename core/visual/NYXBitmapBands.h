// The split of a bitmap operation's rows into bands run on the thread-task pool, and the clipping
// shared by the copying operations.
#pragma once

#include "VEXTypes.h"
#include "Resampler.h"

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

// The band body: band number `band` covering rows [top, bottom) of the operation's area. It must not
// throw.
using tNYXBandBody = std::function<void(vex_int band, vex_int top, vex_int bottom)>;

// Splits rows [top, top + height) into `count` bands (band i: top + i*height/count ..) and runs them on
// the pool, the last on the calling thread; returns when all have ended.
void NYXRunBitmapBands(vex_int count, vex_int top, vex_int height, const tNYXBandBody &body);
// The same for any callable: one band runs it in place, without wrapping it.
template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, tNYXBandBody>)
inline void NYXRunBitmapBands(vex_int count, vex_int top, vex_int height, F &&body)
{
    if (count > 1) {
        NYXRunBitmapBands(count, top, height, tNYXBandBody(std::forward<F>(body)));
    } else if (height > 0) {
        body(0, top, top + height);
    }
}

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

// Calls row(i) for every i in [top, bottom) in the order the rows lie in memory, `pitch` being the byte
// step from row i to row i + 1: a bottom-up bitmap is walked from its last row, so that reads stream
// forward as the processor's prefetch expects. Only for rows that do not depend on one another.
template <class F>
inline void NYXForEachRowInMemoryOrder(vex_int top, vex_int bottom, vex_int64 pitch, F &&row)
{
    if (pitch < 0) {
        for (vex_int i = bottom; i-- > top;) row(i);
    } else {
        for (vex_int i = top; i < bottom; i++) row(i);
    }
}

// The size of an area from which it is taken to be larger than the processor's caches.
constexpr std::size_t NYXStreamedBytes = 4 << 20;

// Copies a row into such an area with stores that bypass the caches, so that its lines are not first
// read in; a run of rows ends with NYXEndStreamedRows.
void NYXStreamRowBytes(void *dest, const void *src, std::size_t bytes);
// Orders the streamed stores before whatever follows.
void NYXEndStreamedRows();

// Asks the processor to bring `bytes` from p into its caches ahead of use (a row the next step reads
// where the hardware prefetch would start cold).
inline void NYXPrefetchBytes(const void *p, std::size_t bytes)
{
    for (std::size_t o = 0; o < bytes; o += 64) __builtin_prefetch(static_cast<const char *>(p) + o, 0, 3);
}
