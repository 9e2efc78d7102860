// The built-in transitions: "crossfade" mixes the two pictures, "universal" follows the grey levels of a
// rule picture, "scroll" slides the pictures across each other. All three exchange the layers at the end
// and need a source of the destination's size.
#include "NYXMessages.h"
#include "VEXInterface.h"
#include "NYXBitmapBands.h"
#include "NYXLayerTypeFacts.h"
#include "NYXTransHandler.h"
#include "NYXPixelOps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// ---- rows of a provider --------------------------------------------------------------------------

// Row `top` of a picture advanced by `left` pixels of bpp bits, and the row step; false unless the
// picture has that depth and holds the whole width x height area there.
template <typename Ptr>
bool AreaRows(iNYXScanLineProvider *p, vex_int left, vex_int top, vex_int width, vex_int height, vex_int bpp,
              Ptr &row, vex_int &pitch)
{
    // Empty areas are refused too, so callers that may have nothing to draw must test for that
    // first, as CopyPart does.
    if (!p || width <= 0 || height <= 0 || left < 0 || top < 0) return false;
    const tNYXScanLineProviderTable *t = p->Table;
    int32_t w = 0, h = 0, depth = 0;
    if (t->GetWidth(p, &w) < 0 || t->GetHeight(p, &h) < 0 || t->GetPixelFormat(p, &depth) < 0 ||
        t->GetPitchBytes(p, &pitch) < 0)
        return false;
    // The sums are made in 64 bits so that a large offset cannot wrap past the test. In a picture
    // 800 wide, left 700 with width 200 gives 900 and fails.
    if (depth != bpp || static_cast<vex_int64>(left) + width > w || static_cast<vex_int64>(top) + height > h)
        return false;
    vex_int32 status;
    // The pointer type picks the access: a writable row asks for GetScanLineForWrite, a const one
    // for GetScanLine. Declaring a source pointer without const would thus request write access to
    // the source.
    if constexpr (std::is_same_v<Ptr, vex_uint8 *>) {
        void *line = nullptr;
        status = t->GetScanLineForWrite(p, top, &line);
        row = static_cast<vex_uint8 *>(line);
    } else {
        const void *line = nullptr;
        status = t->GetScanLine(p, top, &line);
        row = static_cast<const vex_uint8 *>(line);
    }
    if (status < 0 || !row) return false;
    // From pixels to bytes: left 10 advances 40 bytes at 32 bits and 10 bytes at 8 bits.
    row += static_cast<ptrdiff_t>(left) * (bpp / 8);
    return true;
}

// Row y of an area whose first row is `first`, rows `pitch` bytes apart.
template <typename T, typename Byte> T *Row(Byte *first, vex_int pitch, vex_int y)
{
    // The offset is computed in ptrdiff_t and the pitch may be negative: with pitch -3200, row 2
    // lies 6400 bytes before the first.
    return reinterpret_cast<T *>(first + static_cast<ptrdiff_t>(pitch) * y);
}

// Calls row(y) for y in [0, height) in the order the rows of the first source (`pitch` apart) lie in
// memory, fetching the next row of each source (first row, pitch) while a row is worked on. The rows
// never depend on one another.
template <typename F, typename... Sources>
void ForEachSourceRow(vex_int height, vex_int width, vex_int pitch, F &&row, const Sources &...sources)
{
    // Four bytes per pixel, so the sources listed here must be 32-bit pictures; an 8-bit rule
    // picture does not belong among them.
    const size_t bytes = static_cast<size_t>(width) * 4;
    NYXForEachRowInMemoryOrder(0, height, pitch, [&](vex_int y) {
        // With a negative pitch the rows are visited from the last y down, so the next one is y -
        // 1. For height 3 the order is 2, 1, 0; at y 0 the next would be -1, and nothing is
        // fetched.
        const vex_int next = pitch < 0 ? y - 1 : y + 1;
        if (next >= 0 && next < height)
            (NYXPrefetchBytes(Row<const vex_uint8>(sources.first, sources.second, next), bytes), ...);
        row(y);
    });
}

// Which routine family a surface type takes: destination alpha kept, additive alpha, or plain.
enum tRoutineForm { rfPlain, rfKeepAlpha, rfAddAlpha };
// The choice of blend table and the choice of blend routine both go through here with the same
// LayerType, which keeps a table built by a _d or _a initialiser with the _d or _a blend that
// reads it.
tRoutineForm FormFor(vex_int layertype)
{
    switch (NYXGetLayerTypeFace(layertype)) {
    case dfAlpha: return rfKeepAlpha;
    case dfAddAlpha: return rfAddAlpha;
    default: return rfPlain;
    }
}

// ---- handlers ------------------------------------------------------------------------------------

class tCrossFadeHandler : public iNYXDivisibleTransHandler, public tNYXTransRefCounted<tCrossFadeHandler>
{
public:
    // time must not be zero, since BeginStep divides by it; the providers below pass at least 2.
    // maxphase sets how finely the run is divided: 255 for a crossfade, vague + 255 for a
    // universal transition, the picture's extent in pixels for a scroll.
    tCrossFadeHandler(iNYXSimpleOptionProvider *options, vex_int layertype, vex_int64 time, vex_int maxphase);
    // Virtual because the reference count deletes through tCrossFadeHandler, and tUniversalHandler
    // has a rule picture of its own to release.
    virtual ~tCrossFadeHandler() { NYXTrans::Release(Options); }

    void SetOption(iNYXSimpleOptionProvider *options)
    {
        // The new options are referenced before the old ones are released, so passing the object
        // already held cannot end it in between.
        if (options) NYXTrans::AddRef(options);
        NYXTrans::Release(Options);
        Options = options;
    }
    virtual void BeginStep(vex_uint64 tick);
    // Answers from the phase that the latest BeginStep set: VEX_STATUS_TRUE while the transition
    // is still running, VEX_STATUS_FALSE once MaxPhase is reached.
    vex_int32 EndStep() const { return Phase < MaxPhase ? VEX_STATUS_TRUE : VEX_STATUS_FALSE; }
    // At either end no pixel is copied: the order's destination is pointed at the source picture
    // and its offsets, so the caller must read Dest, DestLeft and DestTop back after the call.
    // Blend therefore sees only phases from 1 to MaxPhase - 1.
    vex_int32 ProcessArea(tNYXDivisibleData *data)
    {
        if (!data) return VEX_STATUS_FAIL;
        if (Phase <= 0) {
            data->Dest = data->Src1, data->DestLeft = data->Src1Left, data->DestTop = data->Src1Top;
            return VEX_STATUS_OK;
        }
        if (Phase >= MaxPhase) {
            data->Dest = data->Src2, data->DestLeft = data->Src2Left, data->DestTop = data->Src2Top;
            return VEX_STATUS_OK;
        }
        return Blend(data) ? VEX_STATUS_OK : VEX_STATUS_FAIL;
    }
    vex_int GetPhase() const { return Phase; }

protected:
    // Draws the order's area for the current phase; false when the pictures do not hold it.
    virtual bool Blend(tNYXDivisibleData *data);

    iNYXSimpleOptionProvider *Options; // referenced (may be null)
    vex_int LayerType;
    vex_uint64 StartTick = 0;
    // Length of the run, in the same unit as the ticks given to BeginStep.
    vex_int64 Time;
    // A flag of its own, because a first tick of 0 is a valid StartTick.
    bool First = true;
    vex_int MaxPhase;
    // Kept within 0 and MaxPhase by BeginStep.
    vex_int Phase = 0;
};

// The handler class has virtual functions and the interface struct has none, so the two addresses
// may differ. static_cast adjusts for this; a reinterpret_cast here would not.
tCrossFadeHandler *Handler(iNYXDivisibleTransHandler *p) { return static_cast<tCrossFadeHandler *>(p); }

// Shared by the three handler classes. The slots call tCrossFadeHandler, and the virtual BeginStep
// and Blend lead on to the derived class. Entries are matched to slots by position.
const tNYXDivisibleTransHandlerTable HandlerTable = {
    sizeof(tNYXDivisibleTransHandlerTable),
    NYX_TRANS_INTERFACE_VERSION,
    [](iNYXDivisibleTransHandler *self) -> int32_t { return Handler(self)->AddRef() > 0 ? 0 : -1; },
    [](iNYXDivisibleTransHandler *self) -> int32_t {
        Handler(self)->Release();
        return 0;
    },
    [](iNYXDivisibleTransHandler *self, iNYXSimpleOptionProvider *options) -> int32_t {
        Handler(self)->SetOption(options);
        return 0;
    },
    [](iNYXDivisibleTransHandler *self, uint64_t tick) -> int32_t {
        Handler(self)->BeginStep(tick);
        return VEX_STATUS_TRUE;
    },
    [](iNYXDivisibleTransHandler *self) -> int32_t { return Handler(self)->EndStep(); },
    [](iNYXDivisibleTransHandler *self, tNYXDivisibleData *data) -> int32_t {
        try {
            return Handler(self)->ProcessArea(data);
        } catch (...) {
            return VEX_STATUS_FAIL;
        }
    },
    [](iNYXDivisibleTransHandler *, iNYXScanLineProvider **dest, iNYXScanLineProvider *,
       iNYXScanLineProvider *src2) -> int32_t {
        // The final picture is the second source itself, handed over without a copy and without
        // adding a reference.
        if (dest) *dest = src2;
        return 0;
    },
};

tCrossFadeHandler::tCrossFadeHandler(iNYXSimpleOptionProvider *options, vex_int layertype, vex_int64 time,
                                     vex_int maxphase)
    : iNYXDivisibleTransHandler{&HandlerTable}, Options(options), LayerType(layertype), Time(time),
      MaxPhase(maxphase)
{
    if (Options) NYXTrans::AddRef(Options);
}

void tCrossFadeHandler::BeginStep(vex_uint64 tick)
{
    if (First) {
        StartTick = tick;
        First = false;
    }
    // A tick before the first one (a callback may answer so) is the start.
    const vex_int64 elapsed = static_cast<vex_int64>(tick - StartTick);
    // The unsigned difference wraps and turns negative as a signed number: a start of 100 and a
    // tick of 90 give -10, which ends here. A MaxPhase of 0, from a scroll over a picture of no
    // extent, stays at phase 0 as well.
    if (elapsed <= 0 || MaxPhase <= 0) {
        Phase = 0;
        return;
    }
    // The product is made in 128 bits because elapsed and MaxPhase (up to 2^30 + 255) could
    // overflow 64. With Time 1000 and MaxPhase 255, 500 elapsed ticks give 127500 / 1000 = 127,
    // rounded down.
    const __int128 phase = static_cast<__int128>(elapsed) * MaxPhase / Time;
    // A late tick is cut to exactly MaxPhase, and the cut comes before the narrowing to vex_int.
    Phase = phase >= MaxPhase ? MaxPhase : static_cast<vex_int>(phase);
}

// The three areas are checked before the first row is written, so a failing order leaves the
// destination's pixels as they were.
bool tCrossFadeHandler::Blend(tNYXDivisibleData *d)
{
    vex_uint8 *dest;
    const vex_uint8 *s1, *s2;
    vex_int dp, p1, p2;
    if (!AreaRows(d->Dest, d->DestLeft, d->DestTop, d->Width, d->Height, 32, dest, dp) ||
        !AreaRows(d->Src1, d->Src1Left, d->Src1Top, d->Width, d->Height, 32, s1, p1) ||
        !AreaRows(d->Src2, d->Src2Left, d->Src2Top, d->Width, d->Height, 32, s2, p2))
        return false;
    auto blend = NYXPixelOpTable.NYXConstAlphaBlend_SD;
    switch (FormFor(LayerType)) {
    case rfKeepAlpha: blend = NYXPixelOpTable.NYXConstAlphaBlend_SD_d; break;
    case rfAddAlpha: blend = NYXPixelOpTable.NYXConstAlphaBlend_SD_a; break;
    case rfPlain: break;
    }
    // The rows in the order the first source's lie in memory. Unlike the slower blends below, this
    // one reads no faster with the next rows fetched ahead (it measured slower).
    NYXForEachRowInMemoryOrder(0, d->Height, p1, [&](vex_int y) {
        // The phase goes in directly as the mixing weight, which is why the crossfade runs to 255;
        // here it lies between 1 and 254.
        blend(Row<vex_uint32>(dest, dp, y), Row<const vex_uint32>(s1, p1, y), Row<const vex_uint32>(s2, p2, y), d->Width,
              Phase);
    });
    return true;
}

class tUniversalHandler : public tCrossFadeHandler
{
public:
    // The run ends at vague + 255 so that the lower limit, phase - vague, travels from -vague up
    // to 255, across the whole range of an 8-bit rule. With vague 64 there are 319 phases. rule
    // must not be null; the handler takes a reference of its own.
    tUniversalHandler(iNYXSimpleOptionProvider *options, vex_int layertype, vex_int64 time, vex_int vague,
                      iNYXScanLineProvider *rule)
        : tCrossFadeHandler(options, layertype, time, vague + 255), Vague(vague), Rule(rule)
    {
        NYXTrans::AddRef(Rule);
    }
    ~tUniversalHandler() override { NYXTrans::Release(Rule); }

    void BeginStep(vex_uint64 tick) override
    {
        // The base class must run first: it sets the Phase that the table is built from.
        tCrossFadeHandler::BeginStep(tick);
        // The table depends on the phase alone (the vague and the routine family are fixed).
        if (Phase == TablePhase) return;
        // TablePhase starts at -1, which Phase does not take, so the first step builds the table.
        // Later steps that land on the same phase keep it.
        TablePhase = Phase;
        auto init = NYXPixelOpTable.NYXInitUnivTransBlendTable;
        switch (FormFor(LayerType)) {
        case rfKeepAlpha: init = NYXPixelOpTable.NYXInitUnivTransBlendTable_d; break;
        case rfAddAlpha: init = NYXPixelOpTable.NYXInitUnivTransBlendTable_a; break;
        case rfPlain: break;
        }
        init(BlendTable, Phase, Vague);
    }

protected:
    bool Blend(tNYXDivisibleData *d) override
    {
        vex_uint8 *dest;
        const vex_uint8 *s1, *s2, *rule;
        vex_int dp, p1, p2, rp;
        // The rule picture lies in the destination layer's coordinates.
        if (!AreaRows(d->Dest, d->DestLeft, d->DestTop, d->Width, d->Height, 32, dest, dp) ||
            !AreaRows(d->Src1, d->Src1Left, d->Src1Top, d->Width, d->Height, 32, s1, p1) ||
            !AreaRows(d->Src2, d->Src2Left, d->Src2Top, d->Width, d->Height, 32, s2, p2) ||
            !AreaRows(Rule, d->Left, d->Top, d->Width, d->Height, 8, rule, rp))
            return false;
        const tRoutineForm form = FormFor(LayerType);
        // The switch routines also take two limits on the grey scale, phase and phase - vague.
        // With vague 64 at phase 159 they are 159 and 95. For a wide vague both may lie outside 0
        // to 255 (vague 512 at phase 300 gives 300 and -212), and from 512 on the routines that
        // work from the table alone are used.
        if (Vague < 512) {
            auto blend = form == rfKeepAlpha  ? NYXPixelOpTable.NYXUnivTransBlend_switch_d
                         : form == rfAddAlpha ? NYXPixelOpTable.NYXUnivTransBlend_switch_a
                                              : NYXPixelOpTable.NYXUnivTransBlend_switch;
            // The two pictures are fetched ahead but the rule is left out, since its rows have one
            // byte per pixel and the fetch length counts four.
            ForEachSourceRow(
                d->Height, d->Width, p1,
                [&](vex_int y) {
                    blend(Row<vex_uint32>(dest, dp, y), Row<const vex_uint32>(s1, p1, y),
                          Row<const vex_uint32>(s2, p2, y), Row<const vex_uint8>(rule, rp, y), BlendTable, d->Width,
                          Phase, Phase - Vague);
                },
                std::pair(s1, p1), std::pair(s2, p2));
        } else {
            auto blend = form == rfKeepAlpha  ? NYXPixelOpTable.NYXUnivTransBlend_d
                         : form == rfAddAlpha ? NYXPixelOpTable.NYXUnivTransBlend_a
                                              : NYXPixelOpTable.NYXUnivTransBlend;
            ForEachSourceRow(
                d->Height, d->Width, p1,
                [&](vex_int y) {
                    blend(Row<vex_uint32>(dest, dp, y), Row<const vex_uint32>(s1, p1, y),
                          Row<const vex_uint32>(s2, p2, y), Row<const vex_uint8>(rule, rp, y), BlendTable, d->Width);
                },
                std::pair(s1, p1), std::pair(s2, p2));
        }
        return true;
    }

private:
    vex_int Vague;
    iNYXScanLineProvider *Rule; // referenced
    // One entry for each value an 8-bit rule pixel can take; rebuilt by BeginStep, read by Blend.
    vex_uint32 BlendTable[256] = {};
    vex_int TablePhase = -1; // the phase BlendTable was made for (none yet)
};

// Right and Bottom lie just outside the span, so its width is Right - Left.
struct tSpan {
    vex_int Left, Top, Right, Bottom;
    bool Empty() const { return Left >= Right || Top >= Bottom; }
};

// Spans that do not meet come out reversed: 0 to 100 and 150 to 200 give Left 150 and Right 100.
// Empty tests with >= so that this counts as empty.
tSpan Intersect(const tSpan &a, const tSpan &b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

// Cuts from r the part that `over` hides, along x or along y.
void CutHidden(tSpan &r, const tSpan &over, bool alongx)
{
    vex_int &lo = alongx ? r.Left : r.Top;
    vex_int &hi = alongx ? r.Right : r.Bottom;
    const vex_int olo = alongx ? over.Left : over.Top;
    const vex_int ohi = alongx ? over.Right : over.Bottom;
    // Whichever end of `over` falls inside r moves the matching end of r. With r from 0 to 800 and
    // `over` from -700 to 100, r becomes 100 to 800; with `over` from 700 to 1500, it becomes 0 to
    // 700. Equal spans leave r empty.
    if (ohi >= lo && ohi < hi) lo = ohi;
    if (olo >= lo && olo < hi) hi = olo;
}

class tScrollHandler : public tCrossFadeHandler
{
public:
    // One phase is one pixel of movement, because maxphase is the layer's extent along the scroll.
    tScrollHandler(iNYXSimpleOptionProvider *options, vex_int layertype, vex_int64 time, vex_int maxphase,
                   vex_int64 from, vex_int64 stay)
        : tCrossFadeHandler(options, layertype, time, maxphase), From(from), Stay(stay)
    {
    }

protected:
    bool Blend(tNYXDivisibleData *d) override;

private:
    // Option values as the script gave them; Blend checks their ranges before it moves anything.
    vex_int64 From, Stay;
};

// Copies the part `part` (destination-layer coordinates) of a picture placed at (ox, oy) into the order's
// destination.
bool CopyPart(tNYXDivisibleData *d, iNYXScanLineProvider *src, const tSpan &part, vex_int ox, vex_int oy)
{
    // Success, not failure: an order's area often lies wholly in one of the two pictures. It must
    // be tested before AreaRows, which refuses empty areas.
    if (part.Empty()) return true;
    const vex_int w = part.Right - part.Left, h = part.Bottom - part.Top;
    vex_uint8 *dest;
    const vex_uint8 *s;
    vex_int dp, sp;
    // The part is turned into both pictures' own coordinates. With an order at Left 100, DestLeft
    // 0, a part starting at 150 and a picture placed at ox 120, the destination column is 50 and
    // the source column 30.
    if (!AreaRows(d->Dest, d->DestLeft + (part.Left - d->Left), d->DestTop + (part.Top - d->Top), w, h, 32, dest,
                  dp) ||
        !AreaRows(src, part.Left - ox, part.Top - oy, w, h, 32, s, sp))
        return false;
    // An area larger than the caches (a whole picture) takes its rows without reading its lines in
    // first, when the source's rows lie apart from it.
    const size_t bytes = static_cast<size_t>(w) * 4;
    // Gives the lowest byte address and the one past the highest for the h rows. With a negative
    // pitch the last row lies lowest, so `last` is negative and extends the range downwards.
    auto span = [&](const vex_uint8 *first, vex_int pitch) {
        const ptrdiff_t last = static_cast<ptrdiff_t>(pitch) * (h - 1);
        const auto at = reinterpret_cast<std::uintptr_t>(first);
        return std::pair(at + std::min<ptrdiff_t>(0, last), at + std::max<ptrdiff_t>(0, last) + bytes);
    };
    const auto [dlo, dhi] = span(dest, dp);
    const auto [slo, shi] = span(s, sp);
    // Ranges that merely touch count as apart. Overlapping ones take the memmove path below,
    // whatever their size.
    if (bytes * static_cast<size_t>(h) >= NYXStreamedBytes && (dhi <= slo || shi <= dlo)) {
        NYXForEachRowInMemoryOrder(0, h, sp, [&](vex_int y) {
            NYXStreamRowBytes(Row<vex_uint8>(dest, dp, y), Row<const vex_uint8>(s, sp, y), bytes);
        });
        NYXEndStreamedRows();
        return true;
    }
    ForEachSourceRow(
        h, w, sp, [&](vex_int y) { std::memmove(Row<vex_uint8>(dest, dp, y), Row<const vex_uint8>(s, sp, y), bytes); },
        std::pair(s, sp));
    return true;
}

bool tScrollHandler::Blend(tNYXDivisibleData *d)
{
    // Tested here because the first source's table is called directly, before AreaRows could
    // refuse a null picture.
    if (!d->Src1 || !d->Src2) return false;
    int32_t w = 0, h = 0;
    if (d->Src1->Table->GetWidth(d->Src1, &w) < 0 || d->Src1->Table->GetHeight(d->Src1, &h) < 0) return false;
    const vex_int p = Phase;
    vex_int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // An even From moves along x, an odd one along y. Values out of range leave both offsets at 0.
    if (From >= 0 && From <= 3 && Stay >= 0 && Stay <= 2) {
        const bool alongx = From == 0 || From == 2;
        const vex_int size = alongx ? w : h;
        // The destination's picture moves by m1, the source's comes in from m2.
        const vex_int m1 = From < 2 ? p : -p;
        // The incoming picture starts one extent away and stays edge to edge with the outgoing
        // one. With width 800 and phase 100, From 0 puts the first picture at 100 and the second
        // at -700, meeting at x 100; From 2 puts them at -100 and 700.
        const vex_int m2 = From < 2 ? p - size : size - p;
        vex_int &o1 = alongx ? x1 : y1;
        vex_int &o2 = alongx ? x2 : y2;
        // Stay 1 leaves the first picture in place while the second slides over it; Stay 2 leaves
        // the second in place while the first slides off it; with 0 both move.
        if (Stay != 1) o1 = m1;
        if (Stay != 2) o2 = m2;
    }
    tSpan r1{x1, y1, x1 + w, y1 + h}, r2{x2, y2, x2 + w, y2 + h};
    const tSpan area{d->Left, d->Top, d->Left + d->Width, d->Top + d->Height};
    const bool alongx = From == 0 || From == 2;
    // The resting picture gives up what the moving one covers. For Stay 2 this is essential: the
    // second picture is copied last and would otherwise paint over the first. For Stay 1 it saves
    // writing the same pixels twice.
    if (Stay == 1) CutHidden(r1, r2, alongx);
    if (Stay == 2) CutHidden(r2, r1, alongx);
    return CopyPart(d, d->Src1, Intersect(area, r1), x1, y1) && CopyPart(d, d->Src2, Intersect(area, r2), x2, y2);
}

// ---- providers -----------------------------------------------------------------------------------

vex_int64 TimeOption(iNYXSimpleOptionProvider *options)
{
    // A time that is missing or not convertible raises. Anything below 2, negative values
    // included, becomes 2, so BeginStep has a positive divisor.
    vex_int64 time = 0;
    if (options->Table->GetInteger(options, u"time", &time) < 0) NYXThrowExceptionMessage(NYXSpecifyOption, u"time");
    return time < 2 ? 2 : time;
}

vex_int64 IntegerOption(iNYXSimpleOptionProvider *options, const char16_t *name, vex_int64 missing)
{
    // A value that cannot be converted falls back to the default just like a missing one, without
    // an error.
    vex_int64 value = 0;
    return options->Table->GetInteger(options, name, &value) < 0 ? missing : value;
}

class tBuiltInProvider : public iNYXTransHandlerProvider, public tNYXTransRefCounted<tBuiltInProvider>
{
public:
    // The name is kept as a pointer and not copied, so it must outlive the provider; the classes
    // below pass string literals.
    explicit tBuiltInProvider(const char16_t *name);
    // Virtual because the reference count deletes the derived providers through this class.
    virtual ~tBuiltInProvider() = default;
    const char16_t *GetName() const { return Name; }
    // A new handler (one reference); raises the option errors.
    virtual tCrossFadeHandler *MakeHandler(iNYXSimpleOptionProvider *options, iNYXSimpleImageProvider *images,
                                           vex_int layertype, vex_uint w1, vex_uint h1) = 0;
    // The update type its handlers need.
    virtual vex_int32 UpdateType() const { return NYX_TRANS_UPDATE_PER_AREA; }

private:
    const char16_t *Name;
};

tBuiltInProvider *Provider(iNYXTransHandlerProvider *p) { return static_cast<tBuiltInProvider *>(p); }

// "800x600".
ttstr SizeText(vex_uint w, vex_uint h)
{
    std::u16string text;
    // Digits and "x" are ASCII, so widening character by character gives valid UTF-16.
    for (char c : std::to_string(w) + "x" + std::to_string(h)) text += static_cast<char16_t>(c);
    return ttstr(text.c_str());
}

// Shared by the three providers; what differs between them comes from the virtual MakeHandler and
// UpdateType.
const tNYXTransHandlerProviderTable ProviderTable = {
    sizeof(tNYXTransHandlerProviderTable),
    NYX_TRANS_INTERFACE_VERSION,
    [](iNYXTransHandlerProvider *self) -> int32_t { return Provider(self)->AddRef() > 0 ? 0 : -1; },
    [](iNYXTransHandlerProvider *self) -> int32_t {
        Provider(self)->Release();
        return 0;
    },
    [](iNYXTransHandlerProvider *self, const char16_t **name) -> int32_t {
        if (!name) return VEX_STATUS_FAIL;
        *name = Provider(self)->GetName();
        return 0;
    },
    // Raises the option and size errors (the engine's own providers only).
    [](iNYXTransHandlerProvider *self, iNYXSimpleOptionProvider *options, iNYXSimpleImageProvider *images,
       int32_t layertype, uint32_t w1, uint32_t h1, uint32_t w2, uint32_t h2, int32_t *type, int32_t *updatetype,
       iNYXBaseTransHandler **handler) -> int32_t {
        // Both types are set before anything can fail, so they hold defined values even when no
        // handler is made. The update type is replaced once the handler exists.
        if (type) *type = NYX_TRANS_EXCHANGE;
        if (updatetype) *updatetype = NYX_TRANS_UPDATE_PER_AREA;
        if (!handler || !options) return VEX_STATUS_FAIL;
        // The sizes are compared before MakeHandler, so a mismatch raises before options are read
        // or a rule picture is loaded.
        if (w1 != w2 || h1 != h2)
            NYXThrowExceptionMessage(NYXTransitionLayerSizeMismatch, SizeText(w2, h2), SizeText(w1, h1));
        tCrossFadeHandler *h = Provider(self)->MakeHandler(options, images, layertype, w1, h1);
        // The step through iNYXDivisibleTransHandler matters: it yields the address of the
        // interface part, where the table pointer lies. Casting h straight to iNYXBaseTransHandler
        // would keep the address of the whole object, which may differ.
        iNYXDivisibleTransHandler *divisible = h;
        *handler = reinterpret_cast<iNYXBaseTransHandler *>(divisible);
        if (updatetype) *updatetype = Provider(self)->UpdateType();
        return 0;
    },
};

tBuiltInProvider::tBuiltInProvider(const char16_t *name) : iNYXTransHandlerProvider{&ProviderTable}, Name(name) {}

class tCrossFadeProvider : public tBuiltInProvider
{
public:
    tCrossFadeProvider() : tBuiltInProvider(u"crossfade") {}
    tCrossFadeHandler *MakeHandler(iNYXSimpleOptionProvider *options, iNYXSimpleImageProvider *, vex_int layertype,
                                   vex_uint, vex_uint) override
    {
        // The evaluation of TimeOption may raise, in which case no handler is left behind.
        return new tCrossFadeHandler(options, layertype, TimeOption(options), 255);
    }
};

class tUniversalProvider : public tBuiltInProvider
{
public:
    tUniversalProvider() : tBuiltInProvider(u"universal") {}
    tCrossFadeHandler *MakeHandler(iNYXSimpleOptionProvider *options, iNYXSimpleImageProvider *images,
                                   vex_int layertype, vex_uint w1, vex_uint h1) override
    {
        const vex_int64 time = TimeOption(options);
        // Kept within 0 .. 2^30 so that the phases stay in 32 bits.
        const vex_int vague = static_cast<vex_int>(std::clamp<vex_int64>(IntegerOption(options, u"vague", 64), 0, 1 << 30));
        const char16_t *rulename = nullptr;
        if (options->Table->GetString(options, u"rule", &rulename) < 0 || !rulename)
            NYXThrowExceptionMessage(NYXSpecifyOption, u"rule");
        // Copied because the text belongs to the option provider, whose next GetString may replace
        // it.
        const ttstr rule(rulename);
        iNYXScanLineProvider *picture = nullptr;
        // Every way of failing to get the picture, a missing image provider included, ends in the
        // same error with the rule's name.
        if (!images || images->Table->LoadImage(images, rule.c_str(), 8, 0x2ffffff, w1, h1, &picture) < 0 || !picture)
            NYXThrowExceptionMessage(NYXCannotLoadRuleGraphic, rule);
        // The handler reads the rule at every point of the destination.
        int32_t rw = 0, rh = 0, depth = 0;
        const tNYXScanLineProviderTable *t = picture->Table;
        // A rule larger than the layer is accepted, since the handler reads only the layer's area
        // of it; a smaller one would make AreaRows fail during the transition, so it is refused at
        // the start.
        if (t->GetWidth(picture, &rw) < 0 || t->GetHeight(picture, &rh) < 0 || t->GetPixelFormat(picture, &depth) < 0 ||
            depth != 8 || static_cast<vex_uint>(rw) < w1 || static_cast<vex_uint>(rh) < h1) {
            // Released before the throw, because this function holds the reference and nothing
            // after the throw would give it back.
            t->Release(picture);
            NYXThrowExceptionMessage(NYXCannotLoadRuleGraphic, rule);
        }
        auto *h = new tUniversalHandler(options, layertype, time, vague, picture);
        // The handler took its own reference in its constructor, so this one can go; the picture
        // now lives as long as the handler.
        t->Release(picture);
        return h;
    }
};

class tScrollProvider : public tBuiltInProvider
{
public:
    tScrollProvider() : tBuiltInProvider(u"scroll") {}
    tCrossFadeHandler *MakeHandler(iNYXSimpleOptionProvider *options, iNYXSimpleImageProvider *, vex_int layertype,
                                   vex_uint w1, vex_uint h1) override
    {
        const vex_int64 time = TimeOption(options);
        const vex_int64 from = IntegerOption(options, u"from", 0);
        const vex_int64 stay = IntegerOption(options, u"stay", 0);
        // The extent along the scroll becomes the number of phases: for an 800x600 layer, From 1
        // gives 600. It is limited to 2^30 below so that it fits a signed 32-bit phase.
        const vex_uint size = from == 0 || from == 2 ? w1 : h1;
        return new tScrollHandler(options, layertype, time, static_cast<vex_int>(std::min<vex_uint>(size, 1u << 30)),
                                  from, stay);
    }
    // The pictures are read at shifted places, so one area of the destination may need source
    // pixels from outside that area.
    vex_int32 UpdateType() const override { return NYX_TRANS_UPDATE_WHOLE; }
};

} // namespace

iNYXTransHandlerProvider *NYXCreateCrossFadeTransProvider() { return new tCrossFadeProvider; }
iNYXTransHandlerProvider *NYXCreateUniversalTransProvider() { return new tUniversalProvider; }
iNYXTransHandlerProvider *NYXCreateScrollTransProvider() { return new tScrollProvider; }
