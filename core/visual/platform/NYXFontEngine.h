// The platform half of fonts: finding installed faces, matching a logical font to font files and
// rasterising characters, done by fontconfig and FreeType. The portable font code talks to the
// rasteriser only through these functions; main thread only.
//
// Face names are UTF-8 texts (fontconfig's charset). A face beginning with '@' is the vertical form of
// a family that covers an East Asian language: its wide and full-width characters are turned 90 degrees
// counter-clockwise, so that text written downwards (angle 2700) shows them upright.
#pragma once

#include "VEXTypes.h"

#include <string>
#include <vector>

// What matching reads of a logical font.
struct tNYXFontRequest {
    std::string Face;       // the resolved face, possibly with '@'
    vex_int PixelSize = 12; // the em in pixels, 1 or more
    bool Bold = false;
    bool Italic = false;
    vex_uint8 CharSet = 0;

    bool operator==(const tNYXFontRequest &r) const
    {
        return Face == r.Face && PixelSize == r.PixelSize && Bold == r.Bold && Italic == r.Italic &&
               CharSet == r.CharSet;
    }
};

// Largest em the rasteriser is asked for; larger heights are drawn at this size.
constexpr vex_int NYXMaxFontPixelSize = 2048;

// A rasterised character. Mono: rows of bits, most significant first; grey: bytes 0..255. Left and Top
// place the black box's top-left relative to the pen on the baseline (Top counts upwards).
enum tNYXRasterMode { rmMono, rmGrey };
struct tNYXRasterGlyph {
    vex_int Width = 0;
    vex_int Height = 0;
    vex_int Left = 0;
    vex_int Top = 0;
    vex_int Pitch = 0; // bytes per row
    std::vector<vex_uint8> Bits;
};

// The language fontconfig is asked for on behalf of a character set of the logical font, or null.
const char *NYXCharSetLanguage(vex_uint8 charset);

// Whether a face name is installed: any family name of an installed font (exact, case-sensitive), or
// '@' followed by a family that covers Japanese, Chinese or Korean. The table is read once.
bool NYXPlatformFontFaceInstalled(const std::string &face);
// Forgets the installed-face table (shutdown; the next question reads it again).
void NYXPlatformClearInstalledFaces();

// Flags of NYXListFontFaces.
enum : vex_uint32 {
    NYX_FONTLIST_FIXED_PITCH = 1,   // fixed-pitch faces only
    NYX_FONTLIST_SAME_CHARSET = 2,  // faces covering the language of the character set only
    NYX_FONTLIST_NO_VERTICAL = 4,   // no '@' names
    NYX_FONTLIST_TRUETYPE_ONLY = 8, // TrueType and OpenType (CFF) faces only
};
// Appends the first family name of every installed font (and its '@' form where there is one) that
// passes the flags, in fontconfig's order, leaving out names already in the list.
void NYXListFontFaces(std::vector<std::string> &list, vex_uint32 flags, vex_uint8 charset);

// The shared font engine lives while native bitmaps do: each bitmap takes one reference; when the
// last one goes the realised fonts are released.
void NYXFontEngineAddRef();
void NYXFontEngineRelease();

// Makes a logical font the current one: matched twice, as described and at normal weight (for
// measuring). Realised fonts are kept in a small cache, so switching back is cheap.
void NYXPlatformSelectFont(const tNYXFontRequest &request);
// The ascent of the current font in pixels (its size's ascender, rounded).
vex_int NYXPlatformGetAscent();
// The extent of a character in the normal-weight current font: its advance, and ascender - descender.
void NYXPlatformGetCharExtent(vex_char ch, vex_int &width, vex_int &height);
// Rasterises a character of the current font (as described: synthetic bold and slant as matched),
// scaled by 2^shift and turned counter-clockwise by angle (tenths of a degree). A character the matched
// face lacks comes from the first face of fontconfig's sorted list that has it. False when no face can
// be loaded (the glyph is then empty).
bool NYXPlatformRenderGlyph(vex_char ch, tNYXRasterMode mode, vex_int shift, vex_int angle, tNYXRasterGlyph &glyph);

// Whether a character is wide or full-width (turned in vertical faces).
bool NYXIsEastAsianWide(vex_char ch);
