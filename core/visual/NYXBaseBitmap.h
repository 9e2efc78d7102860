// Bitmaps: the holder that shares a pixel storage among bitmaps and copies it on the first write
// (tNYXNativeBaseBitmap), and the image type with every bulk pixel operation (tNYXBaseBitmap).
//
// Rectangles clip silently; an operation with nothing left to do returns false. Operations that need
// 32 bits per pixel raise NYXInvalidOperationFor8BPP. Large rectangles are split into bands of rows
// that run on the thread-task pool; operations are called from the main thread only.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "Resampler.h"
#include "platform/NYXDIBStorage.h"

#include <vector>

struct tNYXGLGammaAdjustData;
class tNYXPrerenderedFont;

// The logical font record handed to the font engine: 60 bytes.
struct LOGFONTA {
    vex_int32 lfHeight;
    vex_int32 lfWidth;
    vex_int32 lfEscapement;
    vex_int32 lfOrientation;
    vex_int32 lfWeight;
    vex_uint8 lfItalic;
    vex_uint8 lfUnderline;
    vex_uint8 lfStrikeOut;
    vex_uint8 lfCharSet;
    vex_uint8 lfOutPrecision;
    vex_uint8 lfClipPrecision;
    vex_uint8 lfQuality;
    vex_uint8 lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(LOGFONTA) == 60);

// A font description: height in pixels (sign ignored), flags (1 italic, 2 bold, 4 underline,
// 8 strike-out), escapement angle in tenths of a degree, one face or a comma-separated list.
struct tNYXFont {
    vex_int Height = -12;
    vex_uint32 Flags = 0;
    vex_int Angle = 0;
    ttstr Face = ttstr(u"simhei");
};

// Blend methods of Blt, StretchBlt and the affine transfers: 8-bit values counted up from 0, one row each in
// the order of the values. The tables of their routines have a row for every one, checked at compile time.
#define NYX_BLT_METHOD_ROWS(X) \
    X(bmCopy, 0) \
    X(bmCopyOnAlpha, 1) \
    X(bmAlpha, 2) \
    X(bmAlphaOnAlpha, 3) \
    X(bmAdd, 4) \
    X(bmSub, 5) \
    X(bmMul, 6) \
    X(bmDodge, 7) \
    X(bmDarken, 8) \
    X(bmLighten, 9) \
    X(bmScreen, 10) \
    X(bmAddAlpha, 11) \
    X(bmAddAlphaOnAddAlpha, 12) \
    X(bmAddAlphaOnAlpha, 13) \
    X(bmAlphaOnAddAlpha, 14) \
    X(bmCopyOnAddAlpha, 15) \
    X(bmPsNormal, 16) \
    X(bmPsAdditive, 17) \
    X(bmPsSubtractive, 18) \
    X(bmPsMultiplicative, 19) \
    X(bmPsScreen, 20) \
    X(bmPsOverlay, 21) \
    X(bmPsHardLight, 22) \
    X(bmPsSoftLight, 23) \
    X(bmPsColorDodge, 24) \
    X(bmPsColorDodge5, 25) \
    X(bmPsColorBurn, 26) \
    X(bmPsLighten, 27) \
    X(bmPsDarken, 28) \
    X(bmPsDifference, 29) \
    X(bmPsDifference5, 30) \
    X(bmPsExclusion, 31)

#define NYX_BLT_METHOD_ENUM_ROW(name, value) name = value,
enum tNYXBBBltMethod : vex_uint8 { NYX_BLT_METHOD_ROWS(NYX_BLT_METHOD_ENUM_ROW) };
#undef NYX_BLT_METHOD_ENUM_ROW

#define NYX_BLT_METHOD_COUNT_ROW(name, value) +1
constexpr std::size_t NYXBltMethodCount = 0 NYX_BLT_METHOD_ROWS(NYX_BLT_METHOD_COUNT_ROW);
#undef NYX_BLT_METHOD_COUNT_ROW
#define NYX_BLT_METHOD_VALUE_CHECK(name, value) \
    static_assert(value < NYXBltMethodCount, #name ": the blend methods' values count up from 0");
NYX_BLT_METHOD_ROWS(NYX_BLT_METHOD_VALUE_CHECK)
#undef NYX_BLT_METHOD_VALUE_CHECK

// Sampling of the stretch and affine transfers: the type in the low four bits, plus the flag that lets
// bilinear edge pixels read outside the source rectangle (inside the bitmap).
enum tNYXBBStretchType : vex_int {
    stNearest = 0,
    stFastLinear = 1,
    stLinear = 2,
    stCubic = 3,
    stTypeMask = 0x0F,
    stRefNoClip = 0x10,
};

struct tNYXPointD {
    double x, y;
};

// Maps a source point (x, y), relative to the source rectangle's top-left, to (a*x + c*y + tx, b*x + d*y + ty).
struct tNYXAffineMatrix {
    double a, b, c, d, tx, ty;
};

// The holder of a storage and of the font state of its bitmap.
class tNYXNativeBaseBitmap : public iNYXScanLineAccess {
public:
    tNYXNativeBaseBitmap(vex_uint width, vex_uint height, vex_uint bpp);
    // Shares the other's storage; takes its font description only.
    tNYXNativeBaseBitmap(const tNYXNativeBaseBitmap &r);
    tNYXNativeBaseBitmap &operator=(const tNYXNativeBaseBitmap &) = delete;
    virtual ~tNYXNativeBaseBitmap();

    vex_uint GetWidth() const { return Bitmap->GetWidth(); }
    vex_uint GetHeight() const { return Bitmap->GetHeight(); }
    vex_uint GetBPP() const { return Bitmap->GetBPP(); }
    bool Is32BPP() const { return Bitmap->Is32BPP(); }

    // Nothing when the size is unchanged; else a new storage of the same depth, keeping the top-left
    // part of the image when asked (the rest is undefined).
    void SetSize(vex_uint width, vex_uint height, bool keepimage = true);
    // Shares the other's storage (and takes its font description); false when already shared.
    bool Assign(const tNYXNativeBaseBitmap &r);
    // The same without the font.
    bool AssignBitmap(const tNYXNativeBaseBitmap &r);

    // Row y (0 = top): read-only, or made private first. Raise NYXScanLineRangeOver outside the image.
    const void *GetScanLine(vex_int y) const override;
    void *GetScanLineForWrite(vex_int y) override;
    // The signed distance from row y to row y + 1 (negative: rows are stored bottom-up).
    vex_int GetPitchBytes() const override { return Bitmap->GetPitchBytes(); }

    // Makes the storage private by copying it when shared.
    void Independ();
    // Makes the storage private without copying (for writers that overwrite every pixel).
    void IndependNoCopy();
    // Storage of that size and depth with undefined contents: a private storage of that very shape is
    // kept, any other is replaced by a fresh one (when that cannot be allocated the current one stays
    // and the error is raised). Storage shared with other bitmaps is never written through.
    void Recreate(vex_uint width, vex_uint height, vex_uint bpp);

    // The storage itself (for drawers and tests).
    const tNYXBitmap *GetBitmap() const { return Bitmap; }
    bool IsIndependent() const { return Bitmap->GetRefCount() == 1; }

    // Font description; a change sets the font-changed flag.
    const tNYXFont &GetFont() const { return Font; }
    void SetFont(const tNYXFont &font) {
        Font = font;
        FontChanged = true;
    }
    bool GetFontChanged() const { return FontChanged; }

    // Fonts (core/visual/NYXBitmapFont.cpp): the description is applied (resolved, selected into the
    // shared font engine) before text is measured or drawn; every operation below applies it first.
    void ApplyFont();
    vex_int GetTextWidth(const ttstr &text);
    vex_int GetTextHeight(const ttstr &text);
    double GetEscWidthX(const ttstr &text);
    double GetEscWidthY(const ttstr &text);
    double GetEscHeightX(const ttstr &text);
    double GetEscHeightY(const ttstr &text);
    // Appends the installed faces that pass the flags (Font.getList).
    void GetFontList(vex_uint32 flags, std::vector<ttstr> &list);
    // Ties this bitmap's description to a pre-rendered font file, or unties it.
    void MapPrerenderedFont(const ttstr &storage);
    void UnmapPrerenderedFont();
    // What text drawing reads after ApplyFont.
    const LOGFONTA &GetLogFont() const { return LogFont; }
    tNYXPrerenderedFont *GetPrerenderedFont() const { return PrerenderedFont; }
    vex_int GetAscentOfsX() const { return AscentOfsX; }
    vex_int GetAscentOfsY() const { return AscentOfsY; }
    double GetRadianAngle() const { return RadianAngle; }
    vex_uint32 GetFontHash() const { return FontHash; }

protected:
    // Font state, used by the font engine.
    tNYXFont Font;
    bool FontChanged = true;
    vex_int GlobalFontGeneration = -1;
    tNYXPrerenderedFont *PrerenderedFont = nullptr;
    LOGFONTA LogFont{};
    vex_int AscentOfsX = 0;
    vex_int AscentOfsY = 0;
    double RadianAngle = 0;
    vex_uint32 FontHash = 0;
    vex_int TextWidth = 0;
    vex_int TextHeight = 0;
    ttstr CachedText;

private:
    tNYXBitmap *Bitmap;
};

class tNYXBaseBitmap : public tNYXNativeBaseBitmap {
public:
    tNYXBaseBitmap(vex_uint width, vex_uint height, vex_uint bpp = 32);
    tNYXBaseBitmap(const tNYXBaseBitmap &r) : tNYXNativeBaseBitmap(r) {}
    ~tNYXBaseBitmap() override;

    // The whole pixel word (32 bpp) or byte (8 bpp); NYXOutOfRectangle outside the image.
    vex_uint32 GetPoint(vex_int x, vex_int y) const;
    bool SetPoint(vex_int x, vex_int y, vex_uint32 value);
    // 32 bpp only: replace the colour (low 24 bits) or the alpha byte, keeping the other part.
    bool SetPointMain(vex_int x, vex_int y, vex_uint32 color);
    bool SetPointMask(vex_int x, vex_int y, vex_int mask);

    // SetSize keeping the image, then the new right and bottom strips filled with value.
    void SetSizeWithFill(vex_uint width, vex_uint height, vex_uint32 value);

    // Fills: the whole pixel (8 or 32 bpp; 8 bpp takes the low byte); the colour keeping alpha (blended
    // below opacity 255); the colour made opaque or blended onto an alpha (additive: premultiplied)
    // image; alpha lowered by a level; the alpha byte set.
    bool Fill(tNYXRect rect, vex_uint32 value);
    bool FillColor(tNYXRect rect, vex_uint32 color, vex_int opa);
    bool FillColorOnAlpha(tNYXRect rect, vex_uint32 color, vex_int opa, bool additive = false);
    bool RemoveConstOpacity(tNYXRect rect, vex_int level);
    bool FillMask(tNYXRect rect, vex_int value);

    // Copies refrect of ref to (x, y); plane mask 1 colour only, 2 alpha only, 3 both (8 bpp: both).
    bool CopyRect(vex_int x, vex_int y, const tNYXBaseBitmap *ref, tNYXRect refrect, vex_int plane = 3);
    // Draws refrect of ref at (x, y) with a blend method at an opacity; hda keeps this image's alpha.
    bool Blt(vex_int x, vex_int y, const tNYXBaseBitmap *ref, tNYXRect refrect, tNYXBBBltMethod method,
             vex_int opa = 255, bool hda = true);
    // Blt of `count` rectangles of ref, each to its own place moved by (dx, dy), their rows walked once
    // in memory order with each row's pieces blended as Blt would blend them one rectangle at a time.
    // The rectangles are clipped and reordered in place.
    bool BltParts(vex_int dx, vex_int dy, const tNYXBaseBitmap *ref, tNYXRect *refrects, std::size_t count,
                  tNYXBBBltMethod method, vex_int opa = 255, bool hda = true);

    // Scales refrect of ref into destrect, drawing only inside cliprect.
    bool StretchBlt(tNYXRect cliprect, tNYXRect destrect, const tNYXBaseBitmap *ref, tNYXRect refrect,
                    tNYXBBBltMethod method, vex_int opa = 255, bool hda = true,
                    tNYXBBStretchType mode = stNearest);
    // Draws refrect of ref so that its top-left, top-right and bottom-left corners land on points[0..2]
    // (pixel centres are offset by -0.5), inside cliprect. updaterect (may be null) receives the area
    // touched. With clear, the rest of cliprect is filled with clearcolor.
    bool AffineBltByPoints(tNYXRect cliprect, const tNYXBaseBitmap *ref, tNYXRect refrect,
                           const tNYXPointD *points, tNYXBBBltMethod method, vex_int opa = 255,
                           tNYXRect *updaterect = nullptr, bool hda = true, tNYXBBStretchType mode = stNearest,
                           bool clear = false, vex_uint32 clearcolor = 0);
    bool AffineBltByMatrix(tNYXRect cliprect, const tNYXBaseBitmap *ref, tNYXRect refrect,
                           const tNYXAffineMatrix &matrix, tNYXBBBltMethod method, vex_int opa = 255,
                           tNYXRect *updaterect = nullptr, bool hda = true, tNYXBBStretchType mode = stNearest,
                           bool clear = false, vex_uint32 clearcolor = 0);

    // Box blur of rect; area holds the offsets (inclusive) averaged around each pixel and must contain
    // (0, 0). The alpha form weights the colour by alpha.
    bool DoBoxBlur(tNYXRect rect, tNYXRect area);
    bool DoBoxBlurForAlpha(tNYXRect rect, tNYXRect area);

    // 32 bpp only; rect clipped. The identity record changes nothing.
    void AdjustGamma(const tNYXGLGammaAdjustData &data, tNYXRect rect);
    void AdjustGammaForAdditiveAlpha(const tNYXGLGammaAdjustData &data, tNYXRect rect);
    // Nothing for 8 bpp.
    void DoGrayScale(tNYXRect rect);
    // rect must lie inside the image (NYXSrcRectOutOfBitmap).
    void FlipUD(tNYXRect rect);
    void FlipLR(tNYXRect rect);
    // 32 bpp only; the whole image.
    void ConvertAddAlphaToAlpha();
    void ConvertAlphaToAddAlpha();

    // Text in the bitmap's font (defined in core/visual/NYXTextDraw.h; include it to call them): the first
    // character, or the whole text, with its cell's top-left at (x, y), clipped, with an optional shadow;
    // every touched rectangle goes to the update region's Or (null: none).
    template <typename RegionT>
    void DrawCharacter(tNYXRect cliprect, vex_int x, vex_int y, const ttstr &text, vex_uint32 color,
                       tNYXBBBltMethod method, vex_int opa, bool hda, bool aa, vex_int shlevel, vex_uint32 shadowcolor,
                       vex_int shwidth, vex_int shofsx, vex_int shofsy, RegionT *updaterects);
    template <typename RegionT>
    void DrawString(tNYXRect cliprect, vex_int x, vex_int y, const ttstr &text, vex_uint32 color,
                    tNYXBBBltMethod method, vex_int opa, bool hda, bool aa, vex_int shlevel, vex_uint32 shadowcolor,
                    vex_int shwidth, vex_int shofsx, vex_int shofsy, RegionT *updaterects);
};

// Bands a rectangle operation of this weight (its relative speed per pixel) over this many pixels is
// split into, with `threads` available: 1 when weight * 500 exceeds the pixel count.
vex_int NYXGetBitmapBandCount(vex_int weight, vex_int64 pixels, vex_int threads);
