// Text drawing into 32-bit bitmaps: each character's coverage painted in a colour at an opacity onto
// an opaque, simple-alpha or additive-alpha image, clipped, with an optional shadow (blurred or plain,
// in another colour, at an offset) under all the text, and every touched rectangle reported to an
// update region. x and y are the top-left of the text cell; colours are 0xRRGGBB.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "NYXBaseBitmap.h"
#include "NYXGlyphCache.h"

// One drawing call's settings.
struct tNYXDrawTextParams {
    tNYXRect ClipRect;  // within the bitmap
    vex_int Opacity;    // clamped; negative (method bmAlphaOnAlpha only) removes opacity
    bool HDA;           // keep the destination alpha (opaque destinations)
    vex_uint8 BltMode;  // bmAlphaOnAlpha, bmAlphaOnAddAlpha, or anything else for an opaque destination
};

// Blends one glyph with its cell at (x, y); out is the clipped rectangle drawn. False when nothing of
// it lies in the clip rectangle.
bool NYXBlendGlyph(tNYXBaseBitmap &bmp, const tNYXCharacterData &data, vex_int64 x, vex_int64 y,
                   const tNYXDrawTextParams &params, vex_uint32 color, tNYXRect &out);

// The arguments of a text drawing call.
struct tNYXTextDrawArgs {
    tNYXRect ClipRect;
    vex_int X = 0, Y = 0;
    ttstr Text;
    vex_uint32 Color = 0;
    vex_uint8 BltMode = 2; // bmAlpha
    vex_int Opacity = 255;
    bool HDA = false;
    bool Antialiased = true;
    vex_int ShadowLevel = 0; // 0: no shadow
    vex_uint32 ShadowColor = 0;
    vex_int ShadowWidth = 0;
    vex_int ShadowOfsX = 0, ShadowOfsY = 0;
};

// Where touched rectangles go: the update region's Or.
using tNYXRectReceiver = void (*)(void *region, const tNYXRect &rect);

// The first character only (DrawCharacter), or the whole text (DrawString). Raise
// NYXInvalidOperationFor8BPP on an 8-bit bitmap.
void NYXDrawCharacter(tNYXBaseBitmap &bmp, const tNYXTextDrawArgs &args, tNYXRectReceiver receiver, void *region);
void NYXDrawString(tNYXBaseBitmap &bmp, const tNYXTextDrawArgs &args, tNYXRectReceiver receiver, void *region);

// The same for any update region with an Or(const tNYXRect &) (null: nothing is reported).
template <typename RegionT>
void NYXDrawCharacter(tNYXBaseBitmap &bmp, const tNYXTextDrawArgs &args, RegionT *region)
{
    NYXDrawCharacter(bmp, args, [](void *r, const tNYXRect &rect) { static_cast<RegionT *>(r)->Or(rect); }, region);
}
template <typename RegionT>
void NYXDrawString(tNYXBaseBitmap &bmp, const tNYXTextDrawArgs &args, RegionT *region)
{
    NYXDrawString(bmp, args, [](void *r, const tNYXRect &rect) { static_cast<RegionT *>(r)->Or(rect); }, region);
}

// The arguments of the bitmap's DrawCharacter and DrawString as one record.
inline tNYXTextDrawArgs NYXMakeTextDrawArgs(tNYXRect cliprect, vex_int x, vex_int y, const ttstr &text,
                                            vex_uint32 color, tNYXBBBltMethod method, vex_int opa, bool hda, bool aa,
                                            vex_int shlevel, vex_uint32 shadowcolor, vex_int shwidth, vex_int shofsx,
                                            vex_int shofsy)
{
    tNYXTextDrawArgs a;
    a.ClipRect = cliprect;
    a.X = x;
    a.Y = y;
    a.Text = text;
    a.Color = color;
    a.BltMode = method;
    a.Opacity = opa;
    a.HDA = hda;
    a.Antialiased = aa;
    a.ShadowLevel = shlevel;
    a.ShadowColor = shadowcolor;
    a.ShadowWidth = shwidth;
    a.ShadowOfsX = shofsx;
    a.ShadowOfsY = shofsy;
    return a;
}

template <typename RegionT>
void tNYXBaseBitmap::DrawCharacter(tNYXRect cliprect, vex_int x, vex_int y, const ttstr &text, vex_uint32 color,
                                   tNYXBBBltMethod method, vex_int opa, bool hda, bool aa, vex_int shlevel,
                                   vex_uint32 shadowcolor, vex_int shwidth, vex_int shofsx, vex_int shofsy,
                                   RegionT *updaterects)
{
    NYXDrawCharacter(*this, NYXMakeTextDrawArgs(cliprect, x, y, text, color, method, opa, hda, aa, shlevel,
                                                     shadowcolor, shwidth, shofsx, shofsy),
                     updaterects);
}

template <typename RegionT>
void tNYXBaseBitmap::DrawString(tNYXRect cliprect, vex_int x, vex_int y, const ttstr &text, vex_uint32 color,
                                tNYXBBBltMethod method, vex_int opa, bool hda, bool aa, vex_int shlevel,
                                vex_uint32 shadowcolor, vex_int shwidth, vex_int shofsx, vex_int shofsy,
                                RegionT *updaterects)
{
    NYXDrawString(*this, NYXMakeTextDrawArgs(cliprect, x, y, text, color, method, opa, hda, aa, shlevel, shadowcolor,
                                                  shwidth, shofsx, shofsy),
                  updaterects);
}
