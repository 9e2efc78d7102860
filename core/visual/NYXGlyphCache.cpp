// Character data: rendering (pre-rendered or rasterised, in every antialiasing method), blur and cache.
#include "NYXGlyphCache.h"

#include "NYXEventHooks.h"
#include "NYXMessages.h"
#include "NYXStartupSettings.h"
#include "VEXHash.h"
#include "NYXFont.h"
#include "NYXPrerenderedFont.h"
#include "NYXPixelOps.h"
#include "platform/NYXFontEngine.h"

#include <cmath>
#include <new>
#include <cstring>

// FontHash is left out because it only speeds up the lookup; two keys whose hashes collide are
// still told apart by the fields here.
bool tNYXFontAndCharacterData::operator==(const tNYXFontAndCharacterData &r) const
{
    return Character == r.Character && Font.Height == r.Font.Height && Font.Flags == r.Font.Flags &&
           Font.Angle == r.Font.Angle && Font.Face == r.Font.Face && Antialiased == r.Antialiased &&
           BlurLevel == r.BlurLevel && BlurWidth == r.BlurWidth && Blurred == r.Blurred;
}

void tNYXCharacterData::Alloc(vex_int width, vex_int height)
{
    // Computed in 64 bits so that the limit test sees the true size. A width of 5 and a height of
    // 3 give a pitch of 8 and 24 bytes.
    const vex_int64 pitch = (static_cast<vex_int64>(width) + 3) & ~static_cast<vex_int64>(3);
    const vex_int64 bytes = pitch * height;
    if (width < 0 || height < 0 || pitch > 0x7FFFFFFF || bytes > 0x7FFFFFFF)
        NYXThrowExceptionMessage(NYXInsufficientMemory);
    std::unique_ptr<vex_uint8[]> data;
    try {
        if (bytes) data.reset(new vex_uint8[static_cast<size_t>(bytes)]());
    } catch (const std::bad_alloc &) {
        NYXThrowExceptionMessage(NYXInsufficientMemory);
    }
    // The members change only after the memory was had, so a failure leaves the previous image
    // intact. A zero width or height records the size but leaves Data null.
    BlackBoxX = width;
    BlackBoxY = height;
    Pitch = static_cast<vex_int>(pitch);
    Data = std::move(data);
}

void tNYXCharacterData::Blur(vex_int level, vex_int width)
{
    // Nothing to do without an image, and level 255 with width 0 counts as unchanged.
    if (!Data || (level == 255 && width == 0)) return;
    if (width == 0) {
        NYXPixelOpTable.NYXChBlurMulCopy65(Data.get(), Data.get(), Pitch * BlackBoxY, level << 10);
        return;
    }
    // The image grows by the spread on every side and moves by it, so that the blur stays centred.
    const vex_int64 m = std::abs(static_cast<vex_int64>(width));
    // A 10 x 12 image with width 3 or -3 becomes 16 x 18, and its origin moves by -3 both ways.
    // The sums are 64-bit so that the test below catches an overflow.
    const vex_int64 nw = BlackBoxX + 2 * m, nh = BlackBoxY + 2 * m;
    if (nw > 0x7FFFFFF0 || nh > 0x7FFFFFF0) NYXThrowExceptionMessage(NYXInsufficientMemory);
    // The old pixels and their sizes are put aside first, since Alloc replaces both and the blur
    // reads from one image while writing the other.
    std::unique_ptr<vex_uint8[]> old = std::move(Data);
    const vex_int oldpitch = Pitch, oldw = BlackBoxX, oldh = BlackBoxY;
    Alloc(static_cast<vex_int>(nw), static_cast<vex_int>(nh));
    NYXPixelOpTable.NYXChBlurCopy65(Data.get(), Pitch, BlackBoxX, BlackBoxY, old.get(), oldpitch, oldw, oldh,
                                    static_cast<vex_int>(m), level);
    OriginX -= static_cast<vex_int>(m);
    OriginY -= static_cast<vex_int>(m);
}

namespace {

using tGlyphCache = tVEXHashCache<tNYXFontAndCharacterData, tVEXRefHolder<tNYXCharacterData>,
                                  tNYXFontAndCharacterDataHashFunc, 512>;

tGlyphCache &Cache()
{
    // Made on first use, with the limit set at that moment; Insert picks up later changes of the
    // setting.
    static tGlyphCache cache(static_cast<vex_size>(NYXGlyphCacheLimit));
    return cache;
}

vex_uint64 RasterisedCount = 0;

// Does not spend the caller's reference: the callers return the same data afterwards. A negative
// limit in the settings is taken as 0.
void Insert(const tNYXFontAndCharacterData &key, tNYXCharacterData *data)
{
    tGlyphCache &cache = Cache();
    if (cache.GetMaxCount() != static_cast<vex_size>(NYXGlyphCacheLimit))
        cache.SetMaxCount(static_cast<vex_size>(std::max(0, NYXGlyphCacheLimit)));
    cache.Add(key, tVEXRefHolder<tNYXCharacterData>(data));
}

// Each block x block square of bits becomes the number of set bits scaled to 0..64.
void ReduceBits(tNYXCharacterData &data, const tNYXRasterGlyph &glyph, vex_int shift)
{
    const vex_int block = 1 << shift;
    // The share of one bit, so that a full block adds up to 64: shift 2 gives 16 bits of 4, shift
    // 3 gives 64 bits of 1.
    const vex_int unit = 64 >> (2 * shift);
    // Rounded up, so 9 bits at shift 2 give 3 cells, the last partly covered. The glyph must not
    // be empty, which Rasterise checks; the sums below rely on Alloc's zeroed memory.
    data.Alloc((glyph.Width - 1) / block + 1, (glyph.Height - 1) / block + 1);
    for (vex_int y = 0; y < glyph.Height; y++) {
        const vex_uint8 *src = glyph.Bits.data() + static_cast<size_t>(y) * glyph.Pitch;
        vex_uint8 *dst = data.GetData() + static_cast<size_t>(y >> shift) * data.Pitch;
        for (vex_int x = 0; x < glyph.Width; x++)
            if (src[x >> 3] & (0x80 >> (x & 7))) dst[x >> shift] += static_cast<vex_uint8>(unit);
    }
}

tNYXCharacterData *Rasterise(const tNYXFontAndCharacterData &key, vex_int ascentofsy, vex_int ascentofsx)
{
    RasterisedCount++;
    const tNYXAntialiasingMethod method = NYXGetAntialiasingMethod();
    tNYXRasterMode mode = rmMono;
    vex_int shift = 0;
    // Without antialiasing the glyph stays one bit per pixel at normal size. The oversampling
    // methods also use the one-bit mode, but enlarged: shift 2 for aamRes4, shift 3 for aamRes8,
    // aamRGB and aamBGR.
    if (key.Antialiased) {
        if (method == aamApi) mode = rmGrey;
        else shift = method == aamRes4 ? 2 : 3;
    }

    auto *data = new tNYXCharacterData;
    data->BlurLevel = key.BlurLevel;
    data->BlurWidth = key.BlurWidth;
    data->Antialiased = key.Antialiased;
    data->Blurred = key.Blurred;

    // The advance is the measured extent, so that measured and drawn text agree (bold included).
    vex_int width, height;
    NYXGetCharacterExtent(key.Character, width, height);
    const vex_int angle = key.Font.Angle;
    // Horizontal and vertical text take the width directly, free of rounding. Other angles are cut
    // to whole pixels: 900 with a width of 20 moves the pen by 0 and -20, which is upwards.
    if (angle == 0) {
        data->CellIncX = width;
    } else if (angle == 2700) {
        data->CellIncY = width;
    } else {
        const double r = angle * 0.0017453292519943296;
        data->CellIncX = static_cast<vex_int>(std::cos(r) * width);
        data->CellIncY = static_cast<vex_int>(-std::sin(r) * width);
    }

    tNYXRasterGlyph glyph;
    NYXPlatformRenderGlyph(key.Character, mode, shift, angle, glyph);
    const vex_int scale = 1 << shift;
    // The ascents are in final pixels but the glyph's offsets are in enlarged ones, so the ascents
    // are scaled up first. At scale 4, an ascent of 20 and a Top of 60 give 80 - 60 = 20, divided
    // later to 5.
    data->OriginX = ascentofsx * scale + glyph.Left;
    data->OriginY = ascentofsy * scale - glyph.Top;
    try {
        if (glyph.Width > 0 && glyph.Height > 0) {
            if (mode == rmGrey) {
                data->Alloc(glyph.Width, glyph.Height);
                for (vex_int y = 0; y < glyph.Height; y++) {
                    const vex_uint8 *src = glyph.Bits.data() + static_cast<size_t>(y) * glyph.Pitch;
                    vex_uint8 *dst = data->GetData() + static_cast<size_t>(y) * data->Pitch;
                    // Maps 0..255 to 0..64, rounded to the nearest level: 255 gives 64 and 128
                    // gives 32.
                    for (vex_int x = 0; x < glyph.Width; x++) dst[x] = static_cast<vex_uint8>((src[x] * 64 + 127) / 255);
                }
            } else if (shift == 0) {
                static const vex_uint32 levels[2] = {0, 64};
                data->Alloc(glyph.Width, glyph.Height);
                for (vex_int y = 0; y < glyph.Height; y++)
                    NYXPixelOpTable.NYXBLExpand1BitTo8BitPal(data->GetData() + static_cast<size_t>(y) * data->Pitch,
                                                             glyph.Bits.data() + static_cast<size_t>(y) * glyph.Pitch,
                                                             glyph.Width, levels);
            } else {
                ReduceBits(*data, glyph, shift);
                data->OriginX /= scale;
                data->OriginY /= scale;
            }
            // Comes after the origin is back in final pixels, because Blur moves it by whole final
            // pixels.
            if (key.Blurred) data->Blur(key.BlurLevel, key.BlurWidth);
        } else if (shift) {
            // An empty glyph, such as a blank, has no image but keeps its advance, and its origin
            // must be in final pixels too.
            data->OriginX /= scale;
            data->OriginY /= scale;
        }
    } catch (...) {
        // Drops the only reference, which deletes the half-made data before the exception goes on.
        data->Release();
        throw;
    }
    return data;
}

// Placement and advance come from the record, not from the measured extent that Rasterise uses.
// This function inserts its result itself, whereas for Rasterise the caller does it.
tNYXCharacterData *FromPrerendered(const tNYXFontAndCharacterData &key, const tNYXPrerenderedFont &font,
                                   const tNYXPrerenderedGlyph &record, vex_int ascentofsy, vex_int ascentofsx)
{
    auto *data = new tNYXCharacterData;
    data->BlurLevel = key.BlurLevel;
    data->BlurWidth = key.BlurWidth;
    data->Antialiased = key.Antialiased;
    data->Blurred = key.Blurred;
    data->OriginX = ascentofsx + record.OriginX;
    data->OriginY = ascentofsy - record.OriginY;
    data->CellIncX = record.IncX;
    data->CellIncY = record.IncY;
    if (record.Width == 0 || record.Height == 0) return data;
    try {
        data->Alloc(record.Width, record.Height);
        font.Retrieve(record, data->GetData(), data->Pitch);
        if (key.Blurred) data->Blur(key.BlurLevel, key.BlurWidth);
        Insert(key, data);
    } catch (...) {
        data->Release();
        throw;
    }
    return data;
}

} // namespace

tNYXCharacterData *NYXGetCharacterData(const tNYXFontAndCharacterData &key, tNYXPrerenderedFont *prerendered,
                                       vex_int ascentofsy, vex_int ascentofsx)
{
    // Called for its effect, not its value: the option is read by the first request even if the
    // lookup below succeeds.
    NYXGetAntialiasingMethod();
    const vex_uint32 hash = tNYXFontAndCharacterDataHashFunc::Hash(key);
    // The lookup comes first, so a cached entry is returned without asking the pre-rendered font.
    // The ascents are not part of the key; a hit keeps the origin worked out when the entry was
    // made.
    if (auto *e = Cache().FindAndTouchWithHash(key, hash)) {
        tNYXCharacterData *data = e->GetValue().GetObjectNoAddRef();
        // Taken for the caller, so the data outlives its entry if a later insertion pushes it out.
        data->AddRef();
        return data;
    }
    tNYXPrerenderedGlyph record;
    if (prerendered && prerendered->Find(key.Character, record))
        return FromPrerendered(key, *prerendered, record, ascentofsy, ascentofsx);
    tNYXCharacterData *data = Rasterise(key, ascentofsy, ascentofsx);
    Insert(key, data);
    return data;
}

void NYXClearFontCache() { Cache().Clear(); }

vex_int NYXGetFontCacheLimit() { return NYXGlyphCacheLimit; }
vex_int NYXGetFontCacheCount() { return static_cast<vex_int>(Cache().GetCount()); }
vex_uint64 NYXGetRasterisedCharacterCount() { return RasterisedCount; }

// Taken over from the start-up settings: a small machine keeps fewer characters.
void NYXSetFontCacheForLowMem()
{
    // The setting has to change along with the cache, or the next Insert would see a difference
    // and restore the old limit.
    NYXGlyphCacheLimit = 100;
    Cache().SetMaxCount(100);
}

void NYXFontCacheOnCompactEvent(vex_int level)
{
    if (level > 14) NYXClearFontCache();
}

namespace {
// Glyphs are cached by drawing threads too: the hook is added at program start.
const tNYXCompactEventFunctionHook FontCacheCompactHook(NYXFontCacheOnCompactEvent);
} // namespace
