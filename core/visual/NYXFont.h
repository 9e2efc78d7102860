// Fonts of bitmaps: the face list of a font description resolved to an installed face, the logical
// font (LOGFONTA) made of it and selected into the shared font engine, character extents, the font
// generation and the antialiasing option. The per-bitmap part (ApplyFont, text width...) is in
// NYXBitmapFont.cpp as members of tNYXNativeBaseBitmap. Main thread only.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "NYXBaseBitmap.h"
#include "platform/NYXFontEngine.h" // NYXListFontFaces and its flags

#include <string>
#include <vector>

// --- Face resolution --------------------------------------------------------------------------------------

// The face drawn for a face list: the first item (trimmed of blanks and control characters) that is
// installed, or the item after an empty one without the test; "simhei" when none is taken. A leading
// '@' (vertical writing) is kept in front of the result. UTF-8.
std::string NYXResolveFontFace(const ttstr &facelist);
// Whether a face name (UTF-8) is installed (NYXListFontFaces names and their family aliases).
bool NYXFontFaceInstalled(const std::string &face);

// The default face when nothing else is found, and the default logical font every bitmap starts from.
extern const char NYXDefaultFontFace[]; // "simhei"
const LOGFONTA &NYXGetDefaultLogFont();

// --- Bitmap hooks -----------------------------------------------------------------------------------------

// A native bitmap was made: its LOGFONT becomes the default template with "-fontcharset" applied, and it
// holds one reference on the shared font engine.
void NYXFontBitmapConstructed(LOGFONTA &logfont);
// A native bitmap goes: the engine reference is dropped and the current-owner mark cleared.
void NYXFontBitmapDestroyed();

// Makes a logical font the one text is measured and drawn with. Nothing when owner already has it
// selected and not forced; the owner is only compared, never read.
void NYXSelectLogFont(const void *owner, const LOGFONTA &logfont, bool forced);
// The ascent (pixels) of the selected font.
vex_int NYXGetSelectedFontAscent();

// The extent of one character in the selected font at normal weight; a bold font (weight 700 or more)
// widens it by height / 50 + 1.
void NYXGetCharacterExtent(vex_char ch, vex_int &width, vex_int &height);

// --- Font generation --------------------------------------------------------------------------------------

// Counts changes that make every bitmap apply its font again (pre-rendered fonts mapped or unmapped).
vex_int NYXGetFontGeneration();
void NYXIncrementFontGeneration();

// --- Antialiasing -----------------------------------------------------------------------------------------

enum tNYXAntialiasingMethod : vex_uint8 {
    aamApi = 0,  // the rasteriser's own grey levels
    aamRes4 = 1, // 4 x 4 oversampled
    aamRes8 = 2, // 8 x 8 oversampled
    aamRGB = 3,  // as res8
    aamBGR = 4,  // as res8
};
// The method: read from "-aamethod" at the first call ("auto", "api", "res4", "res8", "rgb", "bgr";
// anything else keeps the default "api").
tNYXAntialiasingMethod NYXGetAntialiasingMethod();
// Makes the next call read the option again (the glyph cache must be cleared as well).
void NYXForgetAntialiasingMethod();

// Shutdown: the glyph cache and the installed-face table are emptied.
void NYXUninitFonts();
