// Text drawing: glyph placement along the escapement, shadows under all the text, row blending.
#include "NYXTextDraw.h"

#include "NYXMessages.h"
#include "NYXFont.h"
#include "NYXPixelOps.h"

#include <algorithm>
#include <vector>

namespace {

// Holds one reference on character data.
class tDataRef
{
public:
    tDataRef() = default;
    // Takes over a reference the caller already owns, so there is no AddRef here; only copies add
    // one.
    explicit tDataRef(tNYXCharacterData *d) : D(d) {}
    tDataRef(const tDataRef &r) : D(r.D)
    {
        if (D) D->AddRef();
    }
    tDataRef &operator=(const tDataRef &r)
    {
        // The copy takes its reference before the old one is released, which happens when copy
        // goes out of scope. Assigning an object to itself therefore cannot free the data.
        tDataRef copy(r);
        std::swap(D, copy.D);
        return *this;
    }
    ~tDataRef()
    {
        if (D) D->Release();
    }
    tNYXCharacterData *Get() const { return D; }
    tNYXCharacterData *operator->() const { return D; }
    explicit operator bool() const { return D != nullptr; }

private:
    tNYXCharacterData *D = nullptr;
};

tNYXRect Union(const tNYXRect &a, const tNYXRect &b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The common start of both calls: false when nothing is to be drawn.
bool Prepare(tNYXBaseBitmap &bmp, const tNYXTextDrawArgs &args, tNYXDrawTextParams &params,
             tNYXFontAndCharacterData &key)
{
    // Checked before opacity and clipping, so an 8-bit bitmap raises even if nothing would be
    // drawn. Empty text does not get this far.
    if (!bmp.Is32BPP()) NYXThrowExceptionMessage(NYXInvalidOperationFor8BPP);
    vex_int opa = args.Opacity;
    // Negative opacity survives only for bmAlphaOnAlpha: -300 becomes -255 there, while for other
    // methods it becomes 0 and the call ends.
    opa = args.BltMode == bmAlphaOnAlpha ? std::clamp(opa, -255, 255) : std::clamp(opa, 0, 255);
    if (opa == 0) return false;
    // The clip rectangle never reaches outside the bitmap.
    tNYXRect clip = args.ClipRect;
    clip.left = std::max(clip.left, 0);
    clip.top = std::max(clip.top, 0);
    // Comparing in 64 bits keeps a negative clip edge negative, whatever the signedness of the
    // bitmap's size.
    clip.right = std::min<vex_int64>(clip.right, bmp.GetWidth());
    clip.bottom = std::min<vex_int64>(clip.bottom, bmp.GetHeight());
    if (clip.left >= clip.right || clip.top >= clip.bottom) return false;
    params.ClipRect = clip;
    params.Opacity = opa;
    params.HDA = args.HDA;
    params.BltMode = args.BltMode;
    // Comes after the early returns, so a call that draws nothing does not separate a bitmap from
    // storage it shares.
    bmp.Independ();
    bmp.ApplyFont();
    // The font is read after ApplyFont, so the key describes the font in effect for this call. The
    // key then serves the whole text; GetGlyphs changes only Character and Blurred.
    key.Font = bmp.GetFont();
    key.FontHash = bmp.GetFontHash();
    key.Antialiased = args.Antialiased;
    key.BlurLevel = args.ShadowLevel;
    key.BlurWidth = args.ShadowWidth;
    key.Blurred = false;
    return true;
}

// The glyph of a character and its shadow form (the glyph itself for an unblurred full shadow).
void GetGlyphs(tNYXBaseBitmap &bmp, const tNYXTextDrawArgs &args, tNYXFontAndCharacterData &key, vex_char ch,
               tDataRef &main, tDataRef &shadow)
{
    key.Character = ch;
    key.Blurred = false;
    main = tDataRef(NYXGetCharacterData(key, bmp.GetPrerenderedFont(), bmp.GetAscentOfsY(), bmp.GetAscentOfsX()));
    shadow = tDataRef();
    // Without a shadow level or a main glyph, shadow stays empty and callers skip it.
    if (args.ShadowLevel == 0 || !main) return;
    if (args.ShadowLevel == 255 && args.ShadowWidth == 0) {
        // Both handles then share the same glyph data, each with its own reference.
        shadow = main;
    } else {
        key.Blurred = true;
        shadow = tDataRef(NYXGetCharacterData(key, bmp.GetPrerenderedFont(), bmp.GetAscentOfsY(), bmp.GetAscentOfsX()));
        key.Blurred = false;
    }
}

// Makes at most one call for each character. When both parts were drawn, the rectangle reported is
// their bounding box, which may also cover untouched pixels between them.
void Report(tNYXRectReceiver receiver, void *region, bool maindrawn, const tNYXRect &mainrect, bool shadowdrawn,
            const tNYXRect &shadowrect)
{
    if (!receiver || !region) return;
    if (maindrawn && shadowdrawn) receiver(region, Union(mainrect, shadowrect));
    else if (maindrawn) receiver(region, mainrect);
    else if (shadowdrawn) receiver(region, shadowrect);
}

} // namespace

// Cuts the glyph's black box to the clip rectangle and blends the rest row by row. The clip
// rectangle must already lie within the bitmap, since rows and columns are not checked again. out
// is written only when the result is true.
bool NYXBlendGlyph(tNYXBaseBitmap &bmp, const tNYXCharacterData &data, vex_int64 x, vex_int64 y,
                   const tNYXDrawTextParams &params, vex_uint32 color, tNYXRect &out)
{
    if (data.BlackBoxX <= 0 || data.BlackBoxY <= 0 || !data.GetData()) return false;
    // The sums are made in 64 bits, so a pen position far outside the picture cannot wrap back
    // into it.
    const vex_int64 left = x + data.OriginX, top = y + data.OriginY;
    const vex_int64 right = left + data.BlackBoxX, bottom = top + data.BlackBoxY;
    const tNYXRect &clip = params.ClipRect;
    const vex_int64 l = std::max<vex_int64>(left, clip.left), t = std::max<vex_int64>(top, clip.top);
    const vex_int64 r = std::min<vex_int64>(right, clip.right), b = std::min<vex_int64>(bottom, clip.bottom);
    if (l >= r || t >= b) return false;
    // Columns and rows of the glyph to skip. With left at -3, a 10 pixel wide box and a clip
    // starting at 0, cutx is 3 and width is 7. The casts lose nothing because l, t, r and b now
    // lie inside both rectangles.
    const vex_int cutx = static_cast<vex_int>(l - left), cuty = static_cast<vex_int>(t - top);
    const vex_int width = static_cast<vex_int>(r - l);
    const tNYXPixelOpTable &ops = NYXPixelOpTable;
    const vex_int opa = params.Opacity;
    for (vex_int row = 0; row < b - t; row++) {
        auto *dest = static_cast<vex_uint32 *>(bmp.GetScanLineForWrite(static_cast<vex_int>(t) + row)) + l;
        // Pitch is the distance between coverage rows, which may differ from the width of the box.
        const vex_uint8 *src = data.GetData() + static_cast<ptrdiff_t>(cuty + row) * data.Pitch + cutx;
        switch (params.BltMode) {
        case bmAlphaOnAlpha:
            // The sign picks the operation: positive opacity paints the colour, negative removes
            // opacity and ignores the colour. The removal operation gets the amount as a positive
            // number, so -100 is passed as 100. Zero was already turned away in Prepare.
            if (opa == 255) ops.NYXApplyColorMap65_d(dest, src, width, color);
            else if (opa > 0) ops.NYXApplyColorMap65_do(dest, src, width, color, opa);
            else if (opa == -255) ops.NYXRemoveOpacity65(dest, src, width);
            else ops.NYXRemoveOpacity65_o(dest, src, width, -opa);
            break;
        case bmAlphaOnAddAlpha:
            if (opa == 255) ops.NYXApplyColorMap65_a(dest, src, width, color);
            else ops.NYXApplyColorMap65_ao(dest, src, width, color, opa);
            break;
        default:
            // Every remaining method treats the destination as opaque; HDA selects the variants
            // that leave its alpha bytes alone.
            if (params.HDA) {
                if (opa == 255) ops.NYXApplyColorMap65_HDA(dest, src, width, color);
                else ops.NYXApplyColorMap65_HDA_o(dest, src, width, color, opa);
            } else {
                if (opa == 255) ops.NYXApplyColorMap65(dest, src, width, color);
                else ops.NYXApplyColorMap65_o(dest, src, width, color, opa);
            }
            break;
        }
    }
    out = {static_cast<vex_int>(l), static_cast<vex_int>(t), static_cast<vex_int>(r), static_cast<vex_int>(b)};
    return true;
}

void NYXDrawCharacter(tNYXBaseBitmap &bmp, const tNYXTextDrawArgs &args, tNYXRectReceiver receiver, void *region)
{
    tNYXDrawTextParams params;
    tNYXFontAndCharacterData key;
    if (args.Text.GetLen() == 0 || !Prepare(bmp, args, params, key)) return;
    tDataRef main, shadow;
    GetGlyphs(bmp, args, key, args.Text[0], main, shadow);
    // A glyph with an empty box ends the call, so its shadow is not drawn either.
    if (!main || main->BlackBoxX == 0 || main->BlackBoxY == 0) return;
    tNYXRect mainrect{}, shadowrect{};
    bool shadowdrawn = false;
    // The shadow goes first so that the character covers it where they overlap. It uses the same
    // clip rectangle and opacity as the character and differs only in glyph form, colour and
    // offset.
    if (shadow)
        shadowdrawn = NYXBlendGlyph(bmp, *shadow.Get(), vex_int64(args.X) + args.ShadowOfsX,
                                    vex_int64(args.Y) + args.ShadowOfsY, params,
                                    args.ShadowColor, shadowrect);
    bool maindrawn = NYXBlendGlyph(bmp, *main.Get(), args.X, args.Y, params, args.Color, mainrect);
    Report(receiver, region, maindrawn, mainrect, shadowdrawn, shadowrect);
}

// Works in passes: the first collects glyphs and pen positions, the second draws all shadows, the
// third draws the characters and reports the rectangles. One pass would let the shadow of a later
// character fall on an earlier one.
void NYXDrawString(tNYXBaseBitmap &bmp, const tNYXTextDrawArgs &args, tNYXRectReceiver receiver, void *region)
{
    tNYXDrawTextParams params;
    tNYXFontAndCharacterData key;
    if (args.Text.GetLen() == 0 || !Prepare(bmp, args, params, key)) return;

    // Holding references keeps the glyph data alive until the last pass is done. ShadowRect has
    // meaning only when ShadowDrawn is true.
    struct tPlacement {
        tDataRef Main, Shadow;
        vex_int64 X, Y;
        tNYXRect ShadowRect{};
        bool ShadowDrawn = false;
    };
    std::vector<tPlacement> placements;
    placements.reserve(static_cast<size_t>(args.Text.GetLen()));
    // The pen runs in 64 bits: text drawn from near the end of the coordinate range walks past it, off
    // every picture, without wrapping round onto it.
    vex_int64 x = args.X, y = args.Y;
    const vex_int angle = bmp.GetFont().Angle;
    for (vex_int i = 0; i < args.Text.GetLen(); i++) {
        tDataRef main, shadow;
        GetGlyphs(bmp, args, key, args.Text[i], main, shadow);
        // A character without glyph data is skipped and does not move the pen.
        if (!main) continue;
        // A glyph with an empty box gets no placement, but the pen still advances by its cell
        // below.
        if (main->BlackBoxX != 0 && main->BlackBoxY != 0) placements.push_back({main, shadow, x, y});
        x += main->CellIncX;
        if (main->CellIncY != 0) {
            // Upwards for angles up to 179.9 degrees, downwards beyond.
            const vex_int step = std::abs(main->CellIncY);
            // The signed step is stored back into the shared glyph data. Since it is derived from
            // the absolute value, a repeat gives the same result: 5 at angle 900 becomes -5, and
            // -5 becomes -5 again.
            main->CellIncY = angle < 1800 ? -step : step;
            y += main->CellIncY;
        }
    }
    if (args.ShadowLevel != 0) {
        // The clipped rectangles are kept, because reporting waits until the character itself is
        // drawn.
        for (tPlacement &p : placements)
            if (p.Shadow)
                p.ShadowDrawn = NYXBlendGlyph(bmp, *p.Shadow.Get(), p.X + args.ShadowOfsX, p.Y + args.ShadowOfsY, params,
                                              args.ShadowColor, p.ShadowRect);
    }
    for (tPlacement &p : placements) {
        tNYXRect mainrect{};
        bool maindrawn = NYXBlendGlyph(bmp, *p.Main.Get(), p.X, p.Y, params, args.Color, mainrect);
        // Reports each character separately, joined with its own shadow; a shadow is reported even
        // if its character was clipped away.
        Report(receiver, region, maindrawn, mainrect, p.ShadowDrawn, p.ShadowRect);
    }
}
