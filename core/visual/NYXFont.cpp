// Face resolution, the default and selected logical fonts, character extents and font options.
#include "NYXFont.h"

#include "NYXGlyphCache.h"

#include "NYXOptions.h"
#include "VEXCommandLineHost.h"
#include "VEXVariant.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

// Used both as the fallback of NYXResolveFontFace and in the default logical font. It is copied
// with strcpy into the fixed lfFaceName array, so a replacement must fit there with its
// terminator.
const char NYXDefaultFontFace[] = "simhei";

namespace {

LOGFONTA MakeDefaultLogFont()
{
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfCharSet = 134;
    std::strcpy(lf.lfFaceName, NYXDefaultFontFace);
    return lf;
}

// What the font engine holds: the owner of the selected logical font and a copy of it (its weight
// decides the bold widening of extents).
const void *CurrentOwner = nullptr;
// Starting from the default font, weight 400, means extents asked for before any selection are not
// widened.
LOGFONTA LastSelected = MakeDefaultLogFont();
bool AnySelected = false;

vex_int FontGeneration = 0;

bool AAMethodRead = false;
tNYXAntialiasingMethod AAMethod = aamApi;

// Drops control characters as well as the space; wider blanks such as U+3000 are kept as part of a
// name.
bool IsTrimmed(vex_char c) { return c <= 0x20; }

tNYXFontRequest RequestOf(const LOGFONTA &lf)
{
    tNYXFontRequest r;
    // The length is bounded because a name may fill the array without a terminator.
    r.Face.assign(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof(lf.lfFaceName)));
    // Widened first because the lowest 32-bit value has no positive counterpart in 32 bits. The
    // sign is dropped, so -12 and 12 both ask for 12 pixels.
    vex_int64 height = std::llabs(static_cast<vex_int64>(lf.lfHeight));
    // Height 0 asks for the default size.
    r.PixelSize = height == 0 ? 12 : static_cast<vex_int>(std::min<vex_int64>(height, NYXMaxFontPixelSize));
    r.Bold = lf.lfWeight >= 700;
    r.Italic = lf.lfItalic != 0;
    r.CharSet = lf.lfCharSet;
    return r;
}

} // namespace

// Takes the first installed name of a comma-separated list; a leading '@' applies to whichever
// name wins. An empty entry makes the next name count without a check: in "@Foo,,Bar" with Foo not
// installed, Bar is taken unchecked and the result is "@Bar". If nothing is taken, the default
// face is used.
std::string NYXResolveFontFace(const ttstr &facelist)
{
    const vex_char *p = facelist.c_str();
    vex_int len = facelist.GetLen();
    vex_int pos = 0;
    bool vertical = len > 0 && p[0] == u'@';
    if (vertical) pos = 1;
    bool prevempty = false;
    std::u16string taken;
    bool found = false;
    while (pos < len) {
        vex_int comma = pos;
        while (comma < len && p[comma] != u',') comma++;
        vex_int s = pos, e = comma;
        while (s < e && IsTrimmed(p[s])) s++;
        while (e > s && IsTrimmed(p[e - 1])) e--;
        pos = comma < len ? comma + 1 : len;
        std::u16string candidate(p + s, p + e);
        if (candidate.empty()) {
            prevempty = true;
            continue;
        }
        if (prevempty || NYXFontFaceInstalled(VEXToUtf8(ttstr(candidate.c_str())))) {
            taken = candidate;
            found = true;
            break;
        }
        prevempty = false;
    }
    std::string face = found ? VEXToUtf8(ttstr(taken.c_str())) : std::string(NYXDefaultFontFace);
    // A name that already carries its own '@' does not get a second one.
    if (vertical && (face.empty() || face[0] != '@')) face.insert(0, 1, '@');
    return face;
}

bool NYXFontFaceInstalled(const std::string &face) { return NYXPlatformFontFaceInstalled(face); }

const LOGFONTA &NYXGetDefaultLogFont()
{
    static const LOGFONTA lf = MakeDefaultLogFont();
    return lf;
}

void NYXFontBitmapConstructed(LOGFONTA &logfont)
{
    logfont = NYXGetDefaultLogFont();
    tVEXVariant value;
    if (NYXGetCommandLine(u"-fontcharset", &value)) {
        try {
            // Only the low byte is kept, so 390 becomes 134.
            logfont.lfCharSet = static_cast<vex_uint8>(value.AsInteger() & 0xFF);
        } catch (...) {
            // a value that is no number keeps the template's character set
        }
    }
    NYXFontEngineAddRef();
}

void NYXFontBitmapDestroyed()
{
    // Forgetting the owner makes the next selection go through, even if a new bitmap has the same
    // address as the old one.
    CurrentOwner = nullptr;
    NYXFontEngineRelease();
}

void NYXSelectLogFont(const void *owner, const LOGFONTA &logfont, bool forced)
{
    // Compares owners, not fonts, so an owner whose font has changed must pass forced or the old
    // font stays selected.
    if (!forced && AnySelected && owner == CurrentOwner) return;
    NYXPlatformSelectFont(RequestOf(logfont));
    LastSelected = logfont;
    AnySelected = true;
    CurrentOwner = owner;
}

vex_int NYXGetSelectedFontAscent() { return NYXPlatformGetAscent(); }

void NYXGetCharacterExtent(vex_char ch, vex_int &width, vex_int &height)
{
    NYXPlatformGetCharExtent(ch, width, height);
    // Bold text gets extra width that grows with height: 1 at height 24, 3 at height 120. The
    // limit of 700 must match the one in RequestOf.
    if (LastSelected.lfWeight >= 700) width += height / 50 + 1;
}

vex_int NYXGetFontGeneration() { return FontGeneration; }
void NYXIncrementFontGeneration() { FontGeneration++; }

// The option is read once and remembered; an unknown value leaves aamApi.
// NYXForgetAntialiasingMethod makes the next call read it again.
tNYXAntialiasingMethod NYXGetAntialiasingMethod()
{
    if (!AAMethodRead) {
        AAMethodRead = true;
        AAMethod = aamApi; // every system here counts as the modern family
        tVEXVariant value;
        if (NYXGetCommandLine(u"-aamethod", &value)) {
            ttstr v(value);
            if (v == u"res8") AAMethod = aamRes8;
            else if (v == u"res4") AAMethod = aamRes4;
            else if (v == u"api") AAMethod = aamApi;
            else if (v == u"rgb") AAMethod = aamRGB;
            else if (v == u"bgr") AAMethod = aamBGR;
        }
    }
    return AAMethod;
}

void NYXForgetAntialiasingMethod() { AAMethodRead = false; }

// Does not itself return the engine references taken in NYXFontBitmapConstructed; each bitmap
// gives back its own.
void NYXUninitFonts()
{
    NYXClearFontCache();
    NYXPlatformClearInstalledFaces();
}
