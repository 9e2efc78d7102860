// Stretch and affine transfers. Equal-sized stretches are Blt; filtered plain copies go to the
// resampler; everything else walks destination rows in 16.16 fixed point (one band of rows per
// task) and hands each row's run to a Stretch (one source row) or LinTrans (a line through the
// source) routine.
#include "NYXBaseBitmap.h"

#include "NYXMessages.h"
#include "NYXPixelOps.h"
#include "NYXBitmapBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {
using u32 = vex_uint32;
using tLT = void (*)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int, vex_int, vex_int);
using tLTo = void (*)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int, vex_int, vex_int, vex_int);
using tST = void (*)(u32 *, vex_int, const u32 *, vex_int, vex_int);
using tSTo = void (*)(u32 *, vex_int, const u32 *, vex_int, vex_int, vex_int);
using tIST = void (*)(u32 *, vex_int, const u32 *, const u32 *, vex_int, vex_int, vex_int);
using tISTo = void (*)(u32 *, vex_int, const u32 *, const u32 *, vex_int, vex_int, vex_int, vex_int);
using T = tNYXPixelOpTable;

// Routines of one blend method: nearest (full opacity, partial opacity; without and with HDA) along a
// line and along a row, and bilinear (without HDA) where they exist.
struct tAffineMethod {
    // Key that ResolveRoutines compares. The entries below are pointers to members of
    // tNYXPixelOpTable, so the routine itself is read from that table at each transfer, not fixed
    // here.
    tNYXBBBltMethod Method;
    tLT T::*LT, T::*LTHDA;
    tLTo T::*LTo, T::*LToHDA;
    tST T::*ST, T::*STHDA;
    tSTo T::*STo, T::*SToHDA;
    tLT T::*ILT;
    tLTo T::*ILTo;
    tIST T::*IST;
    tISTo T::*ISTo;
};

// Puts one routine in both the plain and the HDA slot, for methods where the hda flag does not
// change which row routine runs.
#define NYX_SAME(lt, lto, st, sto) &T::lt, &T::lt, &T::lto, &T::lto, &T::st, &T::st, &T::sto, &T::sto
// Initialisers are positional: each row follows the field order of tAffineMethod, nearest entries
// first and the four bilinear ones last.
const tAffineMethod AffineMethods[] = {
    {bmCopy, &T::NYXLinTransCopy, &T::NYXLinTransColorCopy, &T::NYXLinTransConstAlphaBlend,
     &T::NYXLinTransConstAlphaBlend_HDA, &T::NYXStretchCopy, &T::NYXStretchColorCopy, &T::NYXStretchConstAlphaBlend,
     &T::NYXStretchConstAlphaBlend_HDA, &T::NYXInterpLinTransCopy, &T::NYXInterpLinTransConstAlphaBlend,
     &T::NYXInterpStretchCopy, &T::NYXInterpStretchConstAlphaBlend},
    {bmCopyOnAlpha,
     NYX_SAME(NYXLinTransCopyOpaqueImage, NYXLinTransConstAlphaBlend_d, NYXStretchCopyOpaqueImage,
              NYXStretchConstAlphaBlend_d),
     nullptr, nullptr, nullptr, nullptr},
    {bmAlpha, &T::NYXLinTransAlphaBlend, &T::NYXLinTransAlphaBlend_HDA, &T::NYXLinTransAlphaBlend_o,
     &T::NYXLinTransAlphaBlend_HDA_o, &T::NYXStretchAlphaBlend, &T::NYXStretchAlphaBlend_HDA,
     &T::NYXStretchAlphaBlend_o, &T::NYXStretchAlphaBlend_HDA_o, nullptr, nullptr, nullptr, nullptr},
    {bmAlphaOnAlpha,
     NYX_SAME(NYXLinTransAlphaBlend_d, NYXLinTransAlphaBlend_do, NYXStretchAlphaBlend_d, NYXStretchAlphaBlend_do),
     nullptr, nullptr, nullptr, nullptr},
    {bmAddAlpha, &T::NYXLinTransAdditiveAlphaBlend, &T::NYXLinTransAdditiveAlphaBlend_HDA,
     &T::NYXLinTransAdditiveAlphaBlend_o, &T::NYXLinTransAdditiveAlphaBlend_HDA_o, &T::NYXStretchAdditiveAlphaBlend,
     &T::NYXStretchAdditiveAlphaBlend_HDA, &T::NYXStretchAdditiveAlphaBlend_o,
     &T::NYXStretchAdditiveAlphaBlend_HDA_o, &T::NYXInterpLinTransAdditiveAlphaBlend,
     &T::NYXInterpLinTransAdditiveAlphaBlend_o, &T::NYXInterpStretchAdditiveAlphaBlend,
     &T::NYXInterpStretchAdditiveAlphaBlend_o},
    {bmAddAlphaOnAddAlpha,
     NYX_SAME(NYXLinTransAdditiveAlphaBlend_a, NYXLinTransAdditiveAlphaBlend_ao, NYXStretchAdditiveAlphaBlend_a,
              NYXStretchAdditiveAlphaBlend_ao),
     nullptr, nullptr, nullptr, nullptr},
    {bmAlphaOnAddAlpha,
     NYX_SAME(NYXLinTransAlphaBlend_a, NYXLinTransAlphaBlend_ao, NYXStretchAlphaBlend_a, NYXStretchAlphaBlend_ao),
     nullptr, nullptr, nullptr, nullptr},
    {bmCopyOnAddAlpha,
     NYX_SAME(NYXLinTransCopyOpaqueImage, NYXLinTransConstAlphaBlend_a, NYXStretchCopyOpaqueImage,
              NYXStretchConstAlphaBlend_a),
     nullptr, nullptr, nullptr, nullptr},
};
#undef NYX_SAME

// The routines one transfer uses (all null: nothing is drawn, the spans are still accounted).
struct tRowRoutines {
    // Either the full-opacity pointers or the ones ending in o get set, not both. RowRun and
    // EdgePixel therefore test a pointer for null to learn whether the opacity argument has to be
    // passed.
    tLT LT = nullptr;
    tLTo LTo = nullptr;
    tST ST = nullptr;
    tSTo STo = nullptr;
    tLT ILT = nullptr;
    tLTo ILTo = nullptr;
    tIST IST = nullptr;
    tISTo ISTo = nullptr;
    bool Bilinear = false;
};

// Finds the method's row in AffineMethods and reads the matching table entries. A method that has
// no row leaves every pointer null and Bilinear false.
tRowRoutines ResolveRoutines(tNYXBBBltMethod method, bool full, bool hda, bool bilinear) {
    tRowRoutines r;
    for (const tAffineMethod &m : AffineMethods) {
        if (m.Method != method) continue;
        const tNYXPixelOpTable &t = NYXPixelOpTable;
        if (full) {
            r.LT = t.*(hda ? m.LTHDA : m.LT);
            r.ST = t.*(hda ? m.STHDA : m.ST);
        } else {
            r.LTo = t.*(hda ? m.LToHDA : m.LTo);
            r.STo = t.*(hda ? m.SToHDA : m.STo);
        }
        // With hda, or for a method without bilinear routines, the request falls back to the
        // nearest routines chosen above.
        if (bilinear && !hda && m.ILT) {
            r.Bilinear = true;
            if (full) {
                r.ILT = t.*m.ILT;
                r.IST = t.*m.IST;
            } else {
                r.ILTo = t.*m.ILTo;
                r.ISTo = t.*m.ISTo;
            }
        }
    }
    return r;
}

constexpr vex_int64 One = 65536, Half = 0x8000;

bool Fits32(vex_int64 v) { return v >= INT32_MIN && v <= INT32_MAX; }
// A double to 16.16 (truncated); false when not finite or outside 32 bits.
bool ToFixed(double v, vex_int64 &out) {
    // The range test comes before the conversion because casting an out-of-range double to an
    // integer is undefined. The cast drops the fraction towards zero: 2.5 gives 163840.
    double f = v * 65536.0;
    if (!std::isfinite(f) || f < (double)INT32_MIN || f > (double)INT32_MAX) return false;
    out = (vex_int64)f;
    return true;
}
// The arithmetic shift rounds down for negative values too: -32768 (-0.5) gives -1, where a
// division would give 0.
vex_int64 FloorShift(vex_int64 v) { return v >> 16; }          // floor(v / 65536)
// Negating, flooring and negating again rounds up: 98304 (1.5) becomes -98304, shifts to -2 and
// returns 2.
vex_int64 CeilShift(vex_int64 v) { return -((-v) >> 16); }     // ceil(v / 65536)

// A destination point tied to the source point that lands on it. Cross interpolates both halves
// together, so an edge crossing carries its source position with it.
struct tCorner {
    vex_int64 X, Y;   // destination, 16.16
    vex_int64 SX, SY; // source, 16.16
};

// What a band needs and what it reports.
struct tAffineJob {
    vex_uint8 *Dest;
    vex_int DestPitch;
    const vex_uint8 *Src;
    vex_int SrcPitch;
    tCorner C[4];       // cyclic order: top-left, top-right, bottom-right, bottom-left of the source
    // Vertical extent of the parallelogram in 16.16. AffineRow treats it as half-open, so a row
    // exactly on MaxY has no span.
    vex_int64 MinY, MaxY;
    // Source movement in 16.16 for one destination pixel to the right. It is the same for every
    // row because the mapping is affine.
    vex_int64 StepX, StepY;
    // Ref decides which pixels are drawn, Clamp limits which neighbours bilinear may read, and
    // Clip bounds the destination pixels written.
    tNYXRect Ref, Clamp, Clip;
    tRowRoutines Ops;
    vex_int Opa;
    bool HDA, Clear;
    u32 ClearColor;
};
// Inclusive bounds of the spans, meaningful only when Drawn is set. Each band writes its own
// instance, so the bands need no locking between them.
struct tAffineResult {
    bool Drawn = false;
    vex_int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

const u32 *SrcRow(const tAffineJob &j, vex_int64 y) {
    // y is 64-bit, so the product with the pitch is formed in 64 bits, and a negative pitch works
    // as well.
    return reinterpret_cast<const u32 *>(j.Src + y * j.SrcPitch);
}
u32 SrcPixel(const tAffineJob &j, vex_int64 x, vex_int64 y) { return SrcRow(j, y)[x]; }

bool NearestInside(const tAffineJob &j, vex_int64 sx, vex_int64 sy) {
    // Adding Half before flooring picks the nearest pixel: 2.75 becomes 3.25 and gives 3. RowRun
    // adds the same Half when it calls the nearest routines, so this test and those start
    // positions agree.
    vex_int64 u = FloorShift(sx + Half), v = FloorShift(sy + Half);
    return u >= j.Ref.left && u < j.Ref.right && v >= j.Ref.top && v < j.Ref.bottom;
}
bool NeighboursInside(const tAffineJob &j, vex_int64 sx, vex_int64 sy) {
    // Bilinear reads the pixel at the floor and the next one in both directions, so both must lie
    // in Clamp. With a Clamp one pixel wide or high this is never true, and the whole run goes
    // through EdgePixel.
    vex_int64 u = FloorShift(sx), v = FloorShift(sy);
    return u >= j.Clamp.left && u + 1 < j.Clamp.right && v >= j.Clamp.top && v + 1 < j.Clamp.bottom;
}

void FillClear(const tAffineJob &j, u32 *row, vex_int from, vex_int to) {
    // An empty range is normal here: AffineRow passes one when the span touches a clip edge.
    if (from >= to) return;
    if (j.HDA)
        NYXPixelOpTable.NYXFillColor(row + from, to - from, j.ClearColor);
    else
        NYXPixelOpTable.NYXFillARGB(row + from, to - from, j.ClearColor);
}

// One bilinear pixel whose neighbours are clamped into the clamp rect, through the run's own routine.
void EdgePixel(const tAffineJob &j, u32 *dest, vex_int64 sx, vex_int64 sy, bool alongrow) {
    auto cx = [&](vex_int64 x) { return std::clamp<vex_int64>(x, j.Clamp.left, j.Clamp.right - 1); };
    auto cy = [&](vex_int64 y) { return std::clamp<vex_int64>(y, j.Clamp.top, j.Clamp.bottom - 1); };
    vex_int64 x0 = FloorShift(sx), y0 = FloorShift(sy);
    // The four neighbours are laid out as a tiny 2x2 image, upper row first, so the ordinary
    // routines can read them without touching pixels outside Clamp.
    u32 quad[4] = {SrcPixel(j, cx(x0), cy(y0)), SrcPixel(j, cx(x0 + 1), cy(y0)), SrcPixel(j, cx(x0), cy(y0 + 1)),
                   SrcPixel(j, cx(x0 + 1), cy(y0 + 1))};
    // Only the fraction is kept because positions are now relative to quad. For sx = -0.25 the
    // floor is -1 and the fraction 0.75; with Clamp.left at 0 both columns clamp to 0, so the
    // weight has no effect.
    vex_int fx = (vex_int)(sx & 0xFFFF), fy = (vex_int)(sy & 0xFFFF);
    const tRowRoutines &o = j.Ops;
    if (alongrow) {
        // The row routines take the vertical weight as 8 bits, the top half of the fraction:
        // 0x8000 gives 128.
        vex_int wy = (fy >> 8) & 0xFF;
        if (o.IST)
            o.IST(dest, 1, quad, quad + 2, wy, fx, 0);
        else
            o.ISTo(dest, 1, quad, quad + 2, wy, fx, 0, j.Opa);
    } else {
        // The line routine gets quad as its source, with a pitch of 8 bytes, which is two 32-bit
        // pixels. The steps are 0 because a single pixel is drawn.
        if (o.ILT)
            o.ILT(dest, 1, quad, fx, fy, 0, 0, 8);
        else
            o.ILTo(dest, 1, quad, fx, fy, 0, 0, 8, j.Opa);
    }
}

// The row work of n destination pixels from dest, source position (sx, sy) for the first.
void RowRun(const tAffineJob &j, u32 *dest, vex_int n, vex_int64 sx, vex_int64 sy) {
    const tRowRoutines &o = j.Ops;
    vex_int64 dx = j.StepX, dy = j.StepY;
    // Positions are multiplied out from the run's start in 64 bits, not accumulated, so either end
    // can be probed directly.
    auto at = [&](vex_int i, vex_int64 &x, vex_int64 &y) {
        x = sx + i * dx;
        y = sy + i * dy;
    };
    // The pixels still to be drawn are [a, b); the loops below shrink it from both ends.
    vex_int a = 0, b = n;
    vex_int64 x, y;
    // Drops pixels whose nearest source pixel falls outside Ref. The source position moves in a
    // straight line and Ref is a rectangle, so the pixels inside form one unbroken run and
    // trimming the ends is enough. If none is inside, b reaches a and nothing is drawn.
    while (b > a) {
        at(b - 1, x, y);
        if (NearestInside(j, x, y)) break;
        b--;
    }
    while (a < b) {
        at(a, x, y);
        if (NearestInside(j, x, y)) break;
        a++;
    }
    if (a >= b) return;
    // With no vertical step the whole run reads one source row, or two for bilinear, so the
    // simpler row routines apply.
    bool alongrow = dy == 0;
    if (o.Bilinear) {
        // Pixels at either end whose neighbours leave Clamp are drawn one at a time by EdgePixel.
        // What remains can be read directly and goes to the routine in a single call.
        while (a < b) {
            at(a, x, y);
            if (NeighboursInside(j, x, y)) break;
            EdgePixel(j, dest + a, x, y, alongrow);
            a++;
        }
        while (b > a) {
            at(b - 1, x, y);
            if (NeighboursInside(j, x, y)) break;
            EdgePixel(j, dest + b - 1, x, y, alongrow);
            b--;
        }
        if (a >= b) return;
        at(a, x, y);
        if (alongrow) {
            // The row below exists because NeighboursInside held at both ends of the remaining
            // run.
            const u32 *upper = SrcRow(j, FloorShift(y)), *lower = SrcRow(j, FloorShift(y) + 1);
            vex_int wy = (vex_int)((y >> 8) & 0xFF);
            if (o.IST)
                o.IST(dest + a, b - a, upper, lower, wy, (vex_int)x, (vex_int)dx);
            else
                o.ISTo(dest + a, b - a, upper, lower, wy, (vex_int)x, (vex_int)dx, j.Opa);
        } else {
            // The line routines receive the source's row 0 with absolute coordinates and the
            // pitch, since each pixel may come from a different row. The narrowing casts hold
            // because accepted positions lie in Ref, whose edges AffineEngine checked with Fits32.
            if (o.ILT)
                o.ILT(dest + a, b - a, SrcRow(j, 0), (vex_int)x, (vex_int)y, (vex_int)dx, (vex_int)dy, j.SrcPitch);
            else
                o.ILTo(dest + a, b - a, SrcRow(j, 0), (vex_int)x, (vex_int)y, (vex_int)dx, (vex_int)dy, j.SrcPitch,
                       j.Opa);
        }
        return;
    }
    at(a, x, y);
    if (alongrow) {
        // Half is added here, so the routine can take the nearest pixel by dropping the fraction.
        const u32 *row = SrcRow(j, FloorShift(y + Half));
        // Both pointers are null for a method missing from AffineMethods, hence the second test;
        // the bilinear branch needs none because Bilinear is set only together with its routines.
        if (o.ST)
            o.ST(dest + a, b - a, row, (vex_int)(x + Half), (vex_int)dx);
        else if (o.STo)
            o.STo(dest + a, b - a, row, (vex_int)(x + Half), (vex_int)dx, j.Opa);
    } else {
        if (o.LT)
            o.LT(dest + a, b - a, SrcRow(j, 0), (vex_int)(x + Half), (vex_int)(y + Half), (vex_int)dx, (vex_int)dy,
                 j.SrcPitch);
        else if (o.LTo)
            o.LTo(dest + a, b - a, SrcRow(j, 0), (vex_int)(x + Half), (vex_int)(y + Half), (vex_int)dx, (vex_int)dy,
                  j.SrcPitch, j.Opa);
    }
}

// The crossing of row line Y with the edge a -> b (which contains Y).
tCorner Cross(const tCorner &a, const tCorner &b, vex_int64 Y) {
    // Must not be zero; AffineRow handles horizontal edges itself and does not call this for them.
    vex_int64 dy = b.Y - a.Y;
    // How far Y lies along the edge, from 0 to One, with signs arranged so both operands are
    // non-negative. For an edge from row 0 to row 4 and Y at row 1, t is 65536 * 65536 / 262144 =
    // 16384, a quarter of the way.
    vex_int64 t = (dy < 0 ? a.Y - Y : Y - a.Y) * One / (dy < 0 ? -dy : dy);
    return tCorner{a.X + (b.X - a.X) * t / One, Y, a.SX + (b.SX - a.SX) * t / One, a.SY + (b.SY - a.SY) * t / One};
}

// Draws one destination row: intersects it with the parallelogram's edges, turns the outermost
// crossings into a pixel span with its source start, lets RowRun draw it, then clears the rest and
// records the bounds.
void AffineRow(const tAffineJob &j, vex_int y, tAffineResult &res) {
    u32 *row = reinterpret_cast<u32 *>(j.Dest + (vex_int64)y * j.DestPitch);
    vex_int64 Y = (vex_int64)y * One;
    bool have = false;
    tCorner left{}, right{};
    if (Y >= j.MinY && Y < j.MaxY) {
        // Keeps just the leftmost and rightmost crossings. The shape is convex, so everything
        // between them is inside.
        auto take = [&](const tCorner &c) {
            if (!have) {
                left = right = c;
                have = true;
            } else if (c.X < left.X) {
                left = c;
            } else if (c.X > right.X) {
                right = c;
            }
        };
        for (int k = 0; k < 4; k++) {
            const tCorner &a = j.C[k], &b = j.C[(k + 1) & 3];
            // An edge lying on the row has no single crossing, so both of its ends are offered.
            if (a.Y == b.Y) {
                if (a.Y == Y) {
                    take(a);
                    take(b);
                }
            } else if (a.Y < b.Y ? (a.Y <= Y && Y < b.Y) : (b.Y < Y && Y <= a.Y)) {
                // The test above includes an edge's start a and excludes its end b, whichever way
                // it runs. A corner is thus taken by the edge that begins there, without a gap or
                // a double.
                take(Cross(a, b, Y));
            }
        }
    }
    vex_int px0 = 0, px1 = 0;
    bool span = false;
    if (have) {
        // Pixels sit at whole coordinates, and the span is half-open: with left at 1.5 and right
        // at 4.0, first is 2 and end is 4, so pixels 2 and 3 are drawn. Shapes sharing an edge do
        // not both draw a pixel on it.
        vex_int64 first = CeilShift(left.X), end = CeilShift(right.X);
        // Moves the source position from the exact crossing to the first whole pixel. In that
        // example the distance is 32768, so a StepX of 65536 adds 32768, half a source pixel.
        vex_int64 sx = left.SX + (first * One - left.X) * j.StepX / One;
        vex_int64 sy = left.SY + (first * One - left.X) * j.StepY / One;
        // Pixels cut off at the left must still advance the source, or the picture would slide
        // with the clip edge.
        if (first < j.Clip.left) {
            sx += (j.Clip.left - first) * j.StepX;
            sy += (j.Clip.left - first) * j.StepY;
            first = j.Clip.left;
        }
        if (end > j.Clip.right) end = j.Clip.right;
        if (first < end) {
            span = true;
            px0 = (vex_int)first;
            px1 = (vex_int)end;
            RowRun(j, row + px0, px1 - px0, sx, sy);
        }
    }
    // Fills only the parts of the row beside the span. Rows that no band visits are filled
    // afterwards by AffineEngine.
    if (j.Clear) {
        if (span) {
            FillClear(j, row, j.Clip.left, px0);
            FillClear(j, row, px1, j.Clip.right);
        } else {
            FillClear(j, row, j.Clip.left, j.Clip.right);
        }
    }
    if (span) {
        if (!res.Drawn) {
            res.Drawn = true;
            res.MinX = px0;
            // Stored inclusive; AffineEngine adds 1 again when it builds the update rectangle.
            res.MaxX = px1 - 1;
            res.MinY = res.MaxY = y;
        } else {
            res.MinX = std::min(res.MinX, px0);
            res.MaxX = std::max(res.MaxX, px1 - 1);
            res.MinY = std::min(res.MinY, y);
            res.MaxY = std::max(res.MaxY, y);
        }
    }
}

enum tEngineResult { erOutside = 0, erNothing = 1, erDrawn = 2 };
} // namespace

namespace {
// The affine engine. Returns erOutside when the image misses the clip (or the mapping cannot be
// computed), erNothing when there is nothing to do, erDrawn otherwise.
tEngineResult AffineEngine(tNYXBaseBitmap *dest, tNYXRect clip, const tNYXBaseBitmap *ref, tNYXRect refrect,
                           const tNYXPointD *points, tNYXBBBltMethod method, vex_int opa, tNYXRect *updaterect,
                           bool hda, vex_int mode, bool clear, u32 clearcolor) {
    vex_int type = mode & stTypeMask;
    if (refrect.left >= refrect.right || refrect.top >= refrect.bottom) return erNothing;
    // Ref has to lie within the source image, because RowRun relies on it alone to keep nearest
    // reads inside the bitmap.
    if (refrect.left < 0 || refrect.top < 0 || (vex_int64)refrect.right > ref->GetWidth() ||
        (vex_int64)refrect.bottom > ref->GetHeight())
        NYXThrowExceptionMessage(NYXOutOfRectangle);

    // Source edges lie half a pixel outside the pixel centres: for columns 0 to 4, sl is -0.5 and
    // sr is 3.5.
    vex_int64 sl = refrect.left * One - Half, st = refrect.top * One - Half;
    vex_int64 sr = refrect.right * One - Half, sb = refrect.bottom * One - Half;
    vex_int64 px[3], py[3];
    for (int i = 0; i < 3; i++)
        if (!ToFixed(points[i].x, px[i]) || !ToFixed(points[i].y, py[i])) return erOutside;
    // The fourth corner completes the parallelogram: (0,0), (10,0) and (0,5) give (10,5).
    vex_int64 p3x = px[1] + px[2] - px[0], p3y = py[1] + py[2] - py[0];
    if (!Fits32(sl) || !Fits32(st) || !Fits32(sr) || !Fits32(sb) || !Fits32(p3x) || !Fits32(p3y)) return erOutside;

    // The mapping must have an inverse.
    double dx1 = (double)(px[1] - px[0]) / 65536.0, dy1 = (double)(py[1] - py[0]) / 65536.0;
    double dx2 = (double)(px[2] - px[0]) / 65536.0, dy2 = (double)(py[2] - py[0]) / 65536.0;
    // The determinant is the parallelogram's area in pixels. When it is near zero, the step
    // divisions below would divide by zero or blow up.
    if (std::fabs(dx1 * dy2 - dy1 * dx2) < 1.0 / 65536.0) return erOutside;

    if (!NYXClipRectToImage(clip, dest->GetWidth(), dest->GetHeight())) return erNothing;

    vex_int64 minx = std::min({px[0], px[1], px[2], p3x}), maxx = std::max({px[0], px[1], px[2], p3x});
    vex_int64 miny = std::min({py[0], py[1], py[2], p3y}), maxy = std::max({py[0], py[1], py[2], p3y});
    auto q = [](vex_int64 v) { return v < 0 ? (v >> 16) - 1 : v >> 16; };
    if (q(minx) >= clip.right || q(maxx) < clip.left || q(miny) >= clip.bottom || q(maxy) < clip.top)
        return erOutside;

    double W = (double)(sr - sl), H = (double)(sb - st), stepx, stepy;
    // The source's top edge is level, so moving right follows a source row. Four source pixels
    // over eight destination pixels give 262144 / 8 = 32768, half a pixel per step. The exact 0 in
    // stepy is what selects the row routines in RowRun.
    if (py[0] == py[1]) {
        stepx = std::trunc(W / dx1);
        stepy = 0;
    } else if (py[0] == py[2]) {
        stepx = 0;
        stepy = std::trunc(H / dx2);
    } else {
        // Solves for the mix of both edge vectors that moves one pixel right and none down. Both
        // dy values are non-zero here, and k is the determinant divided by their product, so it is
        // not zero either. With edges (1,1) and (-1,1), k is 2 and the steps are W/2 and -H/2.
        double k = dx1 / dy1 - dx2 / dy2;
        stepx = std::trunc((W / dy1) / k);
        stepy = std::trunc((-H / dy2) / k);
    }
    if (!std::isfinite(stepx) || !std::isfinite(stepy) || std::fabs(stepx) > INT32_MAX || std::fabs(stepy) > INT32_MAX)
        return erOutside;

    // A rounded range that may include a row without a span; AffineRow finds no crossing there.
    // Clamping to the clip keeps every visited row inside the destination.
    vex_int64 first = (miny + Half) / One, last = (maxy + Half) / One;
    first = std::max<vex_int64>(first, clip.top);
    last = std::min<vex_int64>(last, clip.bottom - 1);
    if (first > last) return erOutside;

    std::optional<tNYXBaseBitmap> snapshot;
    // The optional keeps the copy alive until the function returns, and ref is redirected before
    // Src and SrcPitch are read from it.
    if (ref == dest) ref = &snapshot.emplace(*dest); // read the source as it was

    tAffineJob j;
    j.Dest = static_cast<vex_uint8 *>(dest->GetScanLineForWrite(0));
    j.DestPitch = dest->GetPitchBytes();
    j.Src = static_cast<const vex_uint8 *>(ref->GetScanLine(0));
    j.SrcPitch = ref->GetPitchBytes();
    // The order around the outline matters: AffineRow joins each corner to the next one and the
    // last to the first.
    j.C[0] = tCorner{px[0], py[0], sl, st};
    j.C[1] = tCorner{px[1], py[1], sr, st};
    j.C[2] = tCorner{p3x, p3y, sr, sb};
    j.C[3] = tCorner{px[2], py[2], sl, sb};
    j.MinY = miny;
    j.MaxY = maxy;
    j.StepX = (vex_int64)stepx;
    j.StepY = (vex_int64)stepy;
    j.Ref = refrect;
    // Normally bilinear stays within refrect, so pixels next to it in the same bitmap do not bleed
    // into the edge. With stRefNoClip the neighbours may come from anywhere in the source, while
    // Ref still limits which pixels are drawn.
    j.Clamp = (mode & stRefNoClip) ? tNYXRect{0, 0, (vex_int)ref->GetWidth(), (vex_int)ref->GetHeight()} : refrect;
    j.Clip = clip;
    // Any type other than stNearest asks for bilinear here, cubic included.
    j.Ops = ResolveRoutines(method, opa == 255, hda, type != stNearest);
    j.Opa = opa;
    j.HDA = hda;
    j.Clear = clear;
    j.ClearColor = clearcolor;

    vex_int n = (vex_int)(last - first + 1);
    // Scales the Blt weight in integer arithmetic: 52 becomes 676 / 59 = 11.
    vex_int count = snapshot ? 1 : NYXBitmapBandsFor(NYXGetBltMethodWeight(method) * 13 / 59, clip);
    // The upper limit must match the size of results, which is indexed by band number.
    count = std::clamp<vex_int>(count, 1, 8);
    tAffineResult results[8];
    vex_int bandtop = (vex_int)first;
    // Capturing locals by reference works because NYXRunBitmapBands returns only after all bands
    // have ended.
    tNYXBandBody body = [&j, &results](vex_int band, vex_int top, vex_int bottom) {
        for (vex_int y = top; y < bottom; y++) AffineRow(j, y, results[band]);
    };
    NYXRunBitmapBands(count, bandtop, n, body);

    tAffineResult all;
    for (vex_int i = 0; i < count; i++) {
        const tAffineResult &r = results[i];
        if (!r.Drawn) continue;
        if (!all.Drawn) {
            all = r;
        } else {
            all.MinX = std::min(all.MinX, r.MinX);
            all.MaxX = std::max(all.MaxX, r.MaxX);
            all.MinY = std::min(all.MinY, r.MinY);
            all.MaxY = std::max(all.MaxY, r.MaxY);
        }
    }
    if (clear) {
        // With nothing drawn, both limits equal clip.bottom, so the loop skips no row. Otherwise
        // rows from MinY to MaxY are skipped, as AffineRow already cleared around their spans.
        vex_int above = all.Drawn ? all.MinY : clip.bottom, below = all.Drawn ? all.MaxY + 1 : clip.bottom;
        for (vex_int y = clip.top; y < clip.bottom; y++) {
            if (y >= above && y < below) continue;
            FillClear(j, reinterpret_cast<u32 *>(j.Dest + (vex_int64)y * j.DestPitch), clip.left, clip.right);
        }
        if (updaterect) *updaterect = clip;
        return erDrawn;
    }
    if (!all.Drawn) return erOutside;
    if (updaterect) *updaterect = tNYXRect{all.MinX, all.MinY, all.MaxX + 1, all.MaxY + 1};
    return erDrawn;
}

void Check32(const tNYXBaseBitmap *bmp) {
    if (!bmp->Is32BPP()) NYXThrowExceptionMessage(NYXInvalidOperationFor8BPP);
}
bool Inside(const tNYXRect &r, const tNYXRect &clip) {
    return r.left >= clip.left && r.top >= clip.top && r.right <= clip.right && r.bottom <= clip.bottom;
}
} // namespace

// The points are where the source rectangle's top-left, top-right and bottom-left corners land,
// with pixel centres at whole coordinates. Opacity 0 returns false before the engine runs, so
// clear has no effect then.
bool tNYXBaseBitmap::AffineBltByPoints(tNYXRect cliprect, const tNYXBaseBitmap *ref, tNYXRect refrect,
                                       const tNYXPointD *points, tNYXBBBltMethod method, vex_int opa,
                                       tNYXRect *updaterect, bool hda, tNYXBBStretchType mode, bool clear,
                                       vex_uint32 clearcolor) {
    Check32(this);
    Check32(ref);
    if (opa == 0) return false;
    // The opacity routines index 256-entry tables with it.
    opa = std::clamp<vex_int>(opa, 0, 255);
    tEngineResult r =
        AffineEngine(this, cliprect, ref, refrect, points, method, opa, updaterect, hda, mode, clear, clearcolor);
    // The engine leaves the destination untouched in this case, so a requested clear has to cover
    // the whole clip rectangle here.
    if (r == erOutside) {
        if (!clear) return false;
        if (hda)
            FillColor(cliprect, clearcolor, 255);
        else
            Fill(cliprect, clearcolor);
        if (updaterect) {
            tNYXRect c = cliprect;
            if (!NYXClipRectToImage(c, GetWidth(), GetHeight())) c = tNYXRect{0, 0, 0, 0};
            *updaterect = c;
        }
        return true;
    }
    return true;
}

bool tNYXBaseBitmap::AffineBltByMatrix(tNYXRect cliprect, const tNYXBaseBitmap *ref, tNYXRect refrect,
                                       const tNYXAffineMatrix &m, tNYXBBBltMethod method, vex_int opa,
                                       tNYXRect *updaterect, bool hda, tNYXBBStretchType mode, bool clear,
                                       vex_uint32 clearcolor) {
    double w = (double)refrect.right - refrect.left, h = (double)refrect.bottom - refrect.top;
    // Maps the outer pixel corners (-0.5, -0.5), (w - 0.5, -0.5) and (-0.5, h - 0.5) through the
    // matrix. Its origin is the centre of refrect's top-left pixel, not that of the bitmap; the
    // identity returns these three points unchanged.
    tNYXPointD points[3] = {
        {-0.5 * m.a - 0.5 * m.c + m.tx, -0.5 * m.b - 0.5 * m.d + m.ty},
        {(w - 0.5) * m.a - 0.5 * m.c + m.tx, (w - 0.5) * m.b - 0.5 * m.d + m.ty},
        {-0.5 * m.a + (h - 0.5) * m.c + m.tx, -0.5 * m.b + (h - 0.5) * m.d + m.ty},
    };
    return AffineBltByPoints(cliprect, ref, refrect, points, method, opa, updaterect, hda, mode, clear, clearcolor);
}

bool tNYXBaseBitmap::StretchBlt(tNYXRect cliprect, tNYXRect destrect, const tNYXBaseBitmap *ref, tNYXRect refrect,
                                tNYXBBBltMethod method, vex_int opa, bool hda, tNYXBBStretchType mode) {
    if (destrect.left >= destrect.right || destrect.top >= destrect.bottom) return false;
    if (refrect.left >= refrect.right || refrect.top >= refrect.bottom) return false;
    vex_int64 dw = (vex_int64)destrect.right - destrect.left, dh = (vex_int64)destrect.bottom - destrect.top;
    // Blt is given no clip rectangle, so the shortcut needs destrect to lie wholly inside
    // cliprect.
    if (dw == (vex_int64)refrect.right - refrect.left && dh == (vex_int64)refrect.bottom - refrect.top &&
        cliprect.left < cliprect.right && cliprect.top < cliprect.bottom && Inside(destrect, cliprect))
        return Blt(destrect.left, destrect.top, ref, refrect, method, opa, hda);
    Check32(this);
    if (opa == 0) return false;
    opa = std::clamp<vex_int>(opa, 0, 255);
    cliprect.left = std::max(cliprect.left, 0);
    cliprect.top = std::max(cliprect.top, 0);
    cliprect.right = std::min<vex_int64>(cliprect.right, GetWidth());
    cliprect.bottom = std::min<vex_int64>(cliprect.bottom, GetHeight());
    vex_int type = mode & stTypeMask;
    // NYXResampleRect receives neither a clip, a blend method nor an opacity, so just an unclipped
    // opaque copy may go there. The clip was already cut to the bitmap, so Inside also proves that
    // destrect lies within it.
    if ((type == stLinear || type == stCubic) && method == bmCopy && opa == 255 && !hda &&
        Inside(destrect, cliprect)) {
        Check32(ref);
        if (refrect.left < 0 || refrect.top < 0 || (vex_int64)refrect.right > ref->GetWidth() ||
            (vex_int64)refrect.bottom > ref->GetHeight())
            NYXThrowExceptionMessage(NYXOutOfRectangle);
        std::optional<tNYXBaseBitmap> snapshot;
        if (ref == this) ref = &snapshot.emplace(*this);
        NYXResampleRect(this, destrect, ref, type == stLinear ? NYXResampleTent : NYXResampleQuadratic, refrect);
        return true;
    }
    // Shifting by half a pixel places the corners on the outer pixel edges: 0 to 8 becomes -0.5 to
    // 7.5, which AffineRow rounds up to pixels 0 through 7. From four source pixels, the first
    // samples -0.5 + 0.25 = -0.25, nearest column 0.
    tNYXPointD points[3] = {{destrect.left - 0.5, destrect.top - 0.5},
                            {destrect.right - 0.5, destrect.top - 0.5},
                            {destrect.left - 0.5, destrect.bottom - 0.5}};
    return AffineBltByPoints(cliprect, ref, refrect, points, method, opa, nullptr, hda, mode, false, 0);
}
