// The font state of a bitmap: applying its description, measuring text, listing faces and tying the
// description to a pre-rendered font.
#include "NYXBaseBitmap.h"

#include "VEXCharset.h"
#include "VEXHash.h"
#include "NYXFont.h"
#include "NYXPrerenderedFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Copies a UTF-8 face into the record's 32 bytes: at most 31, cut at a character boundary.
void SetFaceName(LOGFONTA &lf, const std::string &face)
{
    // One byte is kept for the terminator. A cut inside a character moves back to its start:
    // eleven 3-byte characters make 33 bytes, byte 31 is a continuation byte, so 30 bytes are
    // copied.
    size_t n = std::min<size_t>(face.size(), sizeof(lf.lfFaceName) - 1);
    while (n > 0 && n < face.size() && (static_cast<unsigned char>(face[n]) & 0xC0) == 0x80) n--;
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    std::memcpy(lf.lfFaceName, face.data(), n);
}

ttstr FromUtf8(const std::string &text)
{
    // The first call only measures and the second fills the buffer. A length of zero or below
    // gives an empty string.
    vex_int n = NYXUtf8ToWideCharString(text.c_str(), nullptr);
    if (n <= 0) return ttstr();
    std::u16string buf(static_cast<size_t>(n), u'\0');
    NYXUtf8ToWideCharString(text.c_str(), buf.data());
    return ttstr(buf.c_str());
}

} // namespace

void tNYXNativeBaseBitmap::ApplyFont()
{
    // Nothing has changed for this bitmap, so the record is only selected again. The ascent and
    // extent calls name no bitmap and work on whatever font is selected, which is why this cannot
    // be skipped.
    if (!FontChanged && GlobalFontGeneration == NYXGetFontGeneration()) {
        NYXSelectLogFont(this, LogFont, false);
        return;
    }
    FontChanged = false;
    GlobalFontGeneration = NYXGetFontGeneration();
    // Drops the measured text, so the next GetTextWidth measures with the new font.
    CachedText.Clear();
    TextWidth = TextHeight = 0;
    NYXReleasePrerenderedFont(PrerenderedFont);
    // Cleared before the lookup, so that no released pointer stays behind if the lookup throws.
    PrerenderedFont = nullptr;
    PrerenderedFont = NYXGetMappedPrerenderedFont(Font);

    // Taken in 64 bits because the smallest 32-bit height has no positive 32-bit counterpart; the
    // cap then lets the negated value fit. A negative lfHeight asks for character height rather
    // than cell height.
    const vex_int64 height = std::llabs(static_cast<vex_int64>(Font.Height));
    LogFont.lfHeight = -static_cast<vex_int32>(std::min<vex_int64>(height, std::numeric_limits<vex_int32>::max()));
    // Flag bits from the lowest are italic, bold, underline and strikeout: 5 means italic and
    // underlined.
    LogFont.lfItalic = Font.Flags & 1;
    LogFont.lfWeight = (Font.Flags & 2) ? 700 : 400;
    LogFont.lfUnderline = (Font.Flags >> 2) & 1;
    LogFont.lfStrikeOut = (Font.Flags >> 3) & 1;
    LogFont.lfEscapement = LogFont.lfOrientation = Font.Angle;
    SetFaceName(LogFont, NYXResolveFontFace(Font.Face));
    NYXSelectLogFont(this, LogFont, true);

    // Reads the font selected just above, so it has to follow that call.
    const double ascent = NYXGetSelectedFontAscent();
    // The angle is in tenths of a degree and the factor is pi / 1800: 900 gives pi / 2.
    RadianAngle = Font.Angle * 0.0017453292519943296;
    // The offset from the top of the text to its baseline, turned with the text. For an ascent of
    // 20, angle 0 gives (0, 20) and angle 900 gives (20, 0).
    AscentOfsX = static_cast<vex_int>(-std::cos(RadianAngle + M_PI / 2) * ascent);
    AscentOfsY = static_cast<vex_int>(std::sin(RadianAngle + M_PI / 2) * ascent);
    FontHash = static_cast<vex_uint32>(Font.Height) ^ Font.Flags ^ static_cast<vex_uint32>(Font.Angle) ^
               tVEXHashFunc<tVEXString>::Hash(Font.Face);
}

vex_int tNYXNativeBaseBitmap::GetTextWidth(const ttstr &text)
{
    ApplyFont();
    // An empty CachedText means that nothing is cached, so empty text is measured each time, at no
    // cost.
    if (!CachedText.IsEmpty() && text == CachedText) return TextWidth;
    vex_int64 width = 0;
    const vex_char *p = text.c_str();
    for (vex_int i = 0; i < text.GetLen(); i++) {
        tNYXPrerenderedGlyph glyph;
        // The choice is made per character: one that the pre-rendered font lacks is measured with
        // the selected font.
        if (PrerenderedFont && PrerenderedFont->Find(p[i], glyph)) {
            width += glyph.Advance;
        } else {
            vex_int w, h;
            NYXGetCharacterExtent(p[i], w, h);
            width += w;
        }
    }
    CachedText = text;
    TextWidth = static_cast<vex_int>(
        std::clamp<vex_int64>(width, std::numeric_limits<vex_int32>::min(), std::numeric_limits<vex_int32>::max()));
    // The height comes from the font description alone and does not depend on the text.
    TextHeight = static_cast<vex_int>(std::min<vex_int64>(std::llabs(static_cast<vex_int64>(Font.Height)),
                                                         std::numeric_limits<vex_int32>::max()));
    return TextWidth;
}

vex_int tNYXNativeBaseBitmap::GetTextHeight(const ttstr &text)
{
    // Called for its side effect of bringing TextHeight up to date.
    GetTextWidth(text);
    return TextHeight;
}

// The text's extents along and across the escapement (the width first: it applies the font).
double tNYXNativeBaseBitmap::GetEscWidthX(const ttstr &text)
{
    const double width = GetTextWidth(text);
    return std::cos(RadianAngle) * width;
}

double tNYXNativeBaseBitmap::GetEscWidthY(const ttstr &text)
{
    const double width = GetTextWidth(text);
    // Negative because y grows downwards: text 100 wide at angle 900 runs upwards and gives -100.
    return std::sin(RadianAngle) * -width;
}

double tNYXNativeBaseBitmap::GetEscHeightX(const ttstr &text)
{
    const double height = GetTextHeight(text);
    return std::sin(RadianAngle) * height;
}

double tNYXNativeBaseBitmap::GetEscHeightY(const ttstr &text)
{
    const double height = GetTextHeight(text);
    return std::cos(RadianAngle) * height;
}

void tNYXNativeBaseBitmap::GetFontList(vex_uint32 flags, std::vector<ttstr> &list)
{
    ApplyFont();
    std::vector<std::string> names;
    NYXListFontFaces(names, flags, LogFont.lfCharSet);
    for (const std::string &name : names) {
        ttstr face = FromUtf8(name);
        // Appends to what the caller passed in, keeping its order and skipping faces already
        // there.
        if (std::find(list.begin(), list.end(), face) == list.end()) list.push_back(face);
    }
}

void tNYXNativeBaseBitmap::MapPrerenderedFont(const ttstr &storage)
{
    ApplyFont();
    NYXMapPrerenderedFont(Font, storage);
    // Makes the next ApplyFont take the full path, which looks the mapping up again and drops the
    // cached width.
    FontChanged = true;
}

void tNYXNativeBaseBitmap::UnmapPrerenderedFont()
{
    ApplyFont();
    NYXUnmapPrerenderedFont(Font);
    FontChanged = true;
}
