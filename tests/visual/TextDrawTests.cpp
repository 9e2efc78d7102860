// Text measuring and drawing on bitmaps with the real DejaVu and WenQuanYi fonts: placement, shadows,
// opacities, update rectangles, and pre-rendered fonts mixed with rasterised characters.
#include "../base/StorageTestSupport.h"
#include "../support/PrerenderedFontWriter.h"
#include "FontTestSupport.h"
#include "GoldenPNG.h"
#include "VEXGccWarnings.h"

#include "NYXOptions.h"
#include "visual/NYXFont.h"
#include "visual/NYXGlyphCache.h"
#include "visual/NYXPrerenderedFont.h"
#include "visual/NYXTextDraw.h"

#include <cstdlib>
#include <vector>

namespace {

// An update region that records what is added to it.
struct tRecorder {
    std::vector<tNYXRect> Rects;
    void Or(const tNYXRect &r) { Rects.push_back(r); }
};

bool operator==(const tNYXRect &a, const tNYXRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::vector<vex_uint32> Pixels(const tNYXBaseBitmap &b)
{
    std::vector<vex_uint32> p;
    for (vex_int y = 0; y < static_cast<vex_int>(b.GetHeight()); y++)
        for (vex_int x = 0; x < static_cast<vex_int>(b.GetWidth()); x++) p.push_back(b.GetPoint(x, y));
    return p;
}

tNYXFont Font(vex_int height, const char16_t *face = u"DejaVu Sans", vex_uint32 flags = 0, vex_int angle = 0)
{
    tNYXFont f;
    f.Height = height;
    f.Face = face;
    f.Flags = flags;
    f.Angle = angle;
    return f;
}

class TextDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fonttest::UseTestFonts();
        NYXClearFontCache();
    }
    void TearDown() override { NYXClearFontCache(); }

    // A 32-bit bitmap filled with a value, its font set.
    static tNYXBaseBitmap Canvas(vex_int w, vex_int h, vex_uint32 fill, const tNYXFont &font)
    {
        tNYXBaseBitmap b(w, h);
        b.Fill({0, 0, w, h}, fill);
        b.SetFont(font);
        return b;
    }
    static tNYXTextDrawArgs Args(const tNYXBaseBitmap &b, vex_int x, vex_int y, const char16_t *text, vex_uint32 color)
    {
        tNYXTextDrawArgs a;
        a.ClipRect = {0, 0, static_cast<vex_int>(b.GetWidth()), static_cast<vex_int>(b.GetHeight())};
        a.X = x;
        a.Y = y;
        a.Text = text;
        a.Color = color;
        a.BltMode = bmAlpha;
        return a;
    }
    // The glyph data of a character in a bitmap's applied font.
    static tNYXCharacterData *Glyph(tNYXBaseBitmap &b, vex_char ch)
    {
        b.ApplyFont();
        tNYXFontAndCharacterData key;
        key.Font = b.GetFont();
        key.FontHash = b.GetFontHash();
        key.Character = ch;
        key.Antialiased = true;
        return NYXGetCharacterData(key, b.GetPrerenderedFont(), b.GetAscentOfsY(), b.GetAscentOfsX());
    }
};

} // namespace

TEST_F(TextDrawTest, HeightsAndWidthsMeasureWhatIsDrawn)
{
    for (vex_int height : {20, -20}) {
        tNYXBaseBitmap b = Canvas(8, 8, 0, Font(height));
        b.ApplyFont();
        EXPECT_EQ(b.GetLogFont().lfHeight, -20);
        EXPECT_EQ(b.GetLogFont().lfCharSet, 134); // the template's character set
        EXPECT_STREQ(b.GetLogFont().lfFaceName, "DejaVu Sans");
        EXPECT_EQ(b.GetTextHeight(u"x"), 20);
    }
    for (vex_uint32 flags : {0u, 2u}) {
        tNYXBaseBitmap b = Canvas(8, 8, 0, Font(24, u"DejaVu Sans", flags));
        const char16_t *text = u"Hello, 世界 Ag";
        vex_int sum = 0;
        for (const char16_t *p = text; *p; p++) {
            tNYXCharacterData *d = Glyph(b, *p);
            sum += d->CellIncX;
            d->Release();
        }
        EXPECT_EQ(b.GetTextWidth(text), sum) << "flags " << flags;
        EXPECT_DOUBLE_EQ(b.GetEscWidthX(text), sum);
        EXPECT_EQ(b.GetLogFont().lfWeight, flags ? 700 : 400);
    }
    // Bold text is wider by one pixel a character at this size.
    tNYXBaseBitmap normal = Canvas(8, 8, 0, Font(24)), bold = Canvas(8, 8, 0, Font(24, u"DejaVu Sans", 2));
    EXPECT_EQ(bold.GetTextWidth(u"abc"), normal.GetTextWidth(u"abc") + 3);
    // The ascent offset turns with the escapement: the baseline's start from the cell's top-left.
    struct {
        vex_int angle, x, y;
    } turns[] = {{0, 0, 1}, {900, 1, 0}, {1800, 0, -1}, {2700, -1, 0}};
    for (const auto &t : turns) {
        tNYXBaseBitmap b = Canvas(8, 8, 0, Font(20, u"DejaVu Sans", 0, t.angle));
        b.ApplyFont();
        const vex_int ascent = NYXGetSelectedFontAscent();
        EXPECT_GT(ascent, 15);
        EXPECT_EQ(b.GetAscentOfsX(), t.x * ascent) << t.angle;
        EXPECT_EQ(b.GetAscentOfsY(), t.y * ascent) << t.angle;
    }
    // "-fontcharset" replaces the template's character set with its low byte, read at construction.
    NYXSetCommandLine(u"-fontcharset", u"384");
    tNYXBaseBitmap japanese(8, 8);
    NYXSetCommandLine(u"-fontcharset", u"134");
    japanese.ApplyFont();
    EXPECT_EQ(japanese.GetLogFont().lfCharSet, 128);
    // A long face is cut at a character boundary within 31 bytes.
    tNYXBaseBitmap longface = Canvas(8, 8, 0, Font(12, u",ああああああああああああ"));
    longface.ApplyFont();
    EXPECT_STREQ(longface.GetLogFont().lfFaceName, "ああああああああああ"); // 30 bytes
}

TEST_F(TextDrawTest, EightBitBitmapsRaise)
{
    tNYXBaseBitmap b(16, 16, 8);
    b.SetFont(Font(12));
    tNYXTextDrawArgs a = Args(b, 0, 0, u"A", 0xFFFFFF);
    EXPECT_EQ(fonttest::ErrorOf([&] { NYXDrawString(b, a, static_cast<tRecorder *>(nullptr)); }),
              u"8bpp 画像に対しては行えない操作を行おうとしました");
    EXPECT_EQ(fonttest::ErrorOf([&] { NYXDrawCharacter(b, a, static_cast<tRecorder *>(nullptr)); }),
              u"8bpp 画像に対しては行えない操作を行おうとしました");
}

TEST_F(TextDrawTest, NothingIsDrawnAtZeroOrNegativeOpacityOutsideAlphaOnAlpha)
{
    struct {
        vex_uint8 method;
        vex_int opacity;
    } cases[] = {{bmAlpha, 0}, {bmAlpha, -64}, {bmAlphaOnAddAlpha, -255}, {bmAlphaOnAlpha, 0}};
    for (const auto &c : cases) {
        tNYXBaseBitmap b = Canvas(60, 30, 0xFF000000, Font(20));
        const std::vector<vex_uint32> before = Pixels(b);
        tNYXTextDrawArgs a = Args(b, 2, 2, u"Ag", 0xFFFFFF);
        a.BltMode = c.method;
        a.Opacity = c.opacity;
        a.ShadowLevel = 255;
        tRecorder rec;
        NYXDrawString(b, a, &rec);
        NYXDrawCharacter(b, a, &rec);
        EXPECT_EQ(Pixels(b), before);
        EXPECT_TRUE(rec.Rects.empty());
    }
    // Outside the clip rectangle: nothing drawn, nothing reported.
    tNYXBaseBitmap b = Canvas(60, 30, 0xFF000000, Font(20));
    tNYXTextDrawArgs a = Args(b, 2, 2, u"Ag", 0xFFFFFF);
    a.ClipRect = {40, 0, 60, 30};
    tRecorder rec;
    NYXDrawString(b, a, &rec);
    EXPECT_TRUE(rec.Rects.empty());
    EXPECT_EQ(Pixels(b), std::vector<vex_uint32>(60 * 30, 0xFF000000));
}

TEST_F(TextDrawTest, NegativeOpacityOnAlphaLowersAlphaAlongTheCoverage)
{
    tNYXBaseBitmap b = Canvas(40, 30, 0xFF336699, Font(20));
    tNYXTextDrawArgs a = Args(b, 4, 2, u"H", 0xFFFFFF);
    a.BltMode = bmAlphaOnAlpha;
    a.Opacity = -64;
    tRecorder rec;
    NYXDrawString(b, a, &rec);
    ASSERT_EQ(rec.Rects.size(), 1u);
    tNYXCharacterData *g = Glyph(b, u'H');
    vex_int lowered = 0;
    for (vex_int y = 0; y < 30; y++)
        for (vex_int x = 0; x < 40; x++) {
            const vex_uint32 p = b.GetPoint(x, y);
            EXPECT_EQ(p & 0xFFFFFF, 0x336699u); // the colour stays
            const vex_int gx = x - 4 - g->OriginX, gy = y - 2 - g->OriginY;
            const bool inside = gx >= 0 && gy >= 0 && gx < g->BlackBoxX && gy < g->BlackBoxY;
            const vex_uint8 cover = inside ? g->GetData()[gy * g->Pitch + gx] : 0;
            if (cover == 0) {
                EXPECT_EQ(p >> 24, 255u);
            }
            if (cover == 64) {
                EXPECT_LT(p >> 24, 255u);
            }
            if ((p >> 24) < 255) lowered++;
        }
    EXPECT_GT(lowered, 20);
    g->Release();
}

TEST_F(TextDrawTest, AnUnblurredShadowIsTheTextMoved)
{
    // Drawing with a 255/0 shadow at (2, 2) equals drawing the text in the shadow colour at (x + 2, y + 2)
    // and then the text itself.
    tNYXBaseBitmap shadowed = Canvas(80, 40, 0xFF000000, Font(20));
    tNYXTextDrawArgs a = Args(shadowed, 3, 4, u"Hg", 0x00FF00);
    a.ShadowLevel = 255;
    a.ShadowColor = 0xFF0000;
    a.ShadowOfsX = a.ShadowOfsY = 2;
    tRecorder rec;
    NYXDrawString(shadowed, a, &rec);

    tNYXBaseBitmap twice = Canvas(80, 40, 0xFF000000, Font(20));
    tNYXTextDrawArgs red = Args(twice, 5, 6, u"Hg", 0xFF0000), green = Args(twice, 3, 4, u"Hg", 0x00FF00);
    tRecorder recred, recgreen;
    NYXDrawString(twice, red, &recred);
    NYXDrawString(twice, green, &recgreen);
    EXPECT_EQ(Pixels(shadowed), Pixels(twice));

    // Each placement reports the box of its glyph and its shadow.
    ASSERT_EQ(rec.Rects.size(), 2u);
    ASSERT_EQ(recred.Rects.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const tNYXRect &s = recred.Rects[i], &m = recgreen.Rects[i];
        EXPECT_TRUE(rec.Rects[i] == (tNYXRect{std::min(s.left, m.left), std::min(s.top, m.top),
                                              std::max(s.right, m.right), std::max(s.bottom, m.bottom)}));
    }

    // One character (through the bitmap's own member): the same.
    tNYXBaseBitmap one = Canvas(80, 40, 0xFF000000, Font(20));
    tRecorder recone;
    one.DrawCharacter(a.ClipRect, 3, 4, u"Hg", 0x00FF00, bmAlpha, 255, false, true, 255, 0xFF0000, 0, 2, 2, &recone);
    ASSERT_EQ(recone.Rects.size(), 1u);
    EXPECT_TRUE(recone.Rects[0] == rec.Rects[0]);
}

TEST_F(TextDrawTest, ShadowsLieUnderAllTheText)
{
    // The second H's shadow is moved exactly over the first H: the first H still shows in full.
    tNYXBaseBitmap b = Canvas(80, 40, 0xFF000000, Font(24));
    const vex_int advance = b.GetTextWidth(u"H");
    tNYXTextDrawArgs a = Args(b, 4, 4, u"HH", 0x00FF00);
    a.ShadowLevel = 255;
    a.ShadowColor = 0xFF0000;
    a.ShadowOfsX = -advance;
    NYXDrawString(b, a, static_cast<tRecorder *>(nullptr));
    tNYXCharacterData *g = Glyph(b, u'H');
    vex_int full = 0;
    for (vex_int gy = 0; gy < g->BlackBoxY; gy++)
        for (vex_int gx = 0; gx < g->BlackBoxX; gx++)
            if (g->GetData()[gy * g->Pitch + gx] == 64) {
                EXPECT_EQ(b.GetPoint(4 + g->OriginX + gx, 4 + g->OriginY + gy) & 0xFFFFFF, 0x00FF00u);
                full++;
            }
    EXPECT_GT(full, 30);
    g->Release();
}

TEST_F(TextDrawTest, BlanksAdvanceAndAngle2700WritesDownwards)
{
    tNYXBaseBitmap b = Canvas(120, 120, 0xFF000000, Font(20));
    tRecorder joined, spaced;
    NYXDrawString(b, Args(b, 0, 0, u"AB", 0xFFFFFF), &joined);
    NYXDrawString(b, Args(b, 0, 40, u"A B", 0xFFFFFF), &spaced);
    ASSERT_EQ(joined.Rects.size(), 2u);
    ASSERT_EQ(spaced.Rects.size(), 2u); // the blank adds nothing
    EXPECT_EQ(spaced.Rects[1].left - joined.Rects[1].left, b.GetTextWidth(u" "));

    tNYXBaseBitmap down = Canvas(120, 120, 0xFF000000, Font(20, u"DejaVu Sans", 0, 2700));
    tRecorder rec;
    NYXDrawString(down, Args(down, 60, 10, u"II", 0xFFFFFF), &rec);
    ASSERT_EQ(rec.Rects.size(), 2u);
    EXPECT_EQ(rec.Rects[1].left, rec.Rects[0].left);
    EXPECT_EQ(rec.Rects[1].top - rec.Rects[0].top, down.GetTextWidth(u"I"));
    // The text cell lies left of x, as the escapement turns it.
    EXPECT_LE(rec.Rects[0].right, 60);
}

TEST_F(TextDrawTest, DefaultFaceAndKanjiDraw)
{
    tNYXBaseBitmap b = Canvas(120, 40, 0xFF000000, Font(20, u"Missing"));
    tRecorder rec;
    NYXDrawString(b, Args(b, 2, 2, u"漢字", 0xFFFFFF), &rec);
    ASSERT_EQ(rec.Rects.size(), 2u);
    EXPECT_GT(rec.Rects[0].right - rec.Rects[0].left, 12);
    EXPECT_STREQ(b.GetLogFont().lfFaceName, "simhei");
}

TEST_F(TextDrawTest, LatinAndKanjiWithAShadowMatchTheGolden)
{
    // Debian 12's FreeType with DejaVu Sans and WenQuanYi Zen Hei; WYFR_UPDATE_GOLDEN=1 writes it anew.
    // gcc 12 takes the string library's move of a short string for a read past it; there is none
    VEX_GCC_IGNORE_BOUNDS
    const std::string path = std::string(WYFR_TEST_DATA) + "/visual/text_ag_kanji.png";
    VEX_GCC_IGNORE_END
    tNYXBaseBitmap b = Canvas(100, 36, 0xFFF0F0E0, Font(20));
    tNYXTextDrawArgs a = Args(b, 4, 4, u"Ag漢字", 0x202080);
    a.HDA = true; // an opaque image stays opaque
    a.ShadowLevel = 200;
    a.ShadowWidth = 2;
    a.ShadowColor = 0x808080;
    a.ShadowOfsX = a.ShadowOfsY = 2;
    NYXDrawString(b, a, static_cast<tRecorder *>(nullptr));
    const std::vector<vex_uint32> pixels = Pixels(b);
    if (std::getenv("WYFR_UPDATE_GOLDEN")) {
        ASSERT_TRUE(golden::WritePNG(path, 100, 36, pixels));
    }
    int w, h;
    std::vector<uint32_t> expect;
    ASSERT_TRUE(golden::ReadPNG(path, w, h, expect)) << path;
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 36);
    EXPECT_TRUE(expect == std::vector<uint32_t>(pixels.begin(), pixels.end()));
}

namespace {

class PrerenderedTextTest : public storagetest::StorageFixture
{
protected:
    void SetUp() override
    {
        fonttest::UseTestFonts();
        StorageFixture::SetUp();
        NYXClearFontCache();
    }
    void TearDown() override
    {
        NYXUnmapAllPrerenderedFonts();
        NYXClearFontCache();
        StorageFixture::TearDown();
    }
    ttstr Write(const std::string &rel, uint8_t fill, int16_t advance)
    {
        using namespace prerendered;
        Make(rel, MakeFile(1, {MakeGlyph(u'A', 4, 3, std::vector<uint8_t>(12, fill), 1, 0, 12, advance)}));
        return storagetest::W("file://." + Path(rel));
    }
};

} // namespace

TEST_F(PrerenderedTextTest, FileAndRasteriserGlyphsMixInOneText)
{
    tNYXBaseBitmap b(60, 30);
    b.Fill({0, 0, 60, 30}, 0xFF000000);
    b.SetFont(Font(20));
    const vex_int rasterised = b.GetTextWidth(u"A");
    b.MapPrerenderedFont(Write("a.pf", 64, 7));
    EXPECT_EQ(b.GetTextWidth(u"A?"), 7 + b.GetTextWidth(u"?"));
    EXPECT_NE(rasterised, 7);

    tNYXTextDrawArgs a;
    a.ClipRect = {0, 0, 60, 30};
    a.X = 1;
    a.Y = 0;
    a.Text = u"A?";
    a.Color = 0xFFFFFF;
    tRecorder rec;
    NYXDrawString(b, a, &rec);
    ASSERT_EQ(rec.Rects.size(), 2u);
    // 'A' is the file's 4 x 3 block, its top 12 pixels above the baseline.
    const vex_int top = b.GetAscentOfsY() - 12;
    EXPECT_TRUE(rec.Rects[0] == (tNYXRect{1, top, 5, top + 3}));
    for (vex_int y = top; y < top + 3; y++)
        for (vex_int x = 1; x < 5; x++) EXPECT_EQ(b.GetPoint(x, y) & 0xFFFFFF, 0xFFFFFFu);
    // '?' comes from the rasteriser, after the file's advance.
    EXPECT_GE(rec.Rects[1].left, 8);
    EXPECT_GT(rec.Rects[1].bottom - rec.Rects[1].top, 8);
}

TEST_F(PrerenderedTextTest, MappingMakesEveryBitmapApplyAgain)
{
    tNYXBaseBitmap user(8, 8), other(8, 8);
    user.SetFont(Font(20));
    other.SetFont(Font(20));
    const vex_int before = other.GetTextWidth(u"A");
    user.GetTextWidth(u"A");
    ttstr first = Write("first.pf", 10, 7), second = Write("second.pf", 20, 9);
    user.MapPrerenderedFont(first);
    // other was not touched, yet measures with the file now.
    EXPECT_FALSE(other.GetFontChanged());
    EXPECT_EQ(other.GetTextWidth(u"A"), 7);
    EXPECT_NE(before, 7);
    ASSERT_NE(other.GetPrerenderedFont(), nullptr);

    // A second file replaces the first; the first closes once no bitmap uses it.
    user.MapPrerenderedFont(second);
    EXPECT_TRUE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(first))); // both bitmaps still hold it
    EXPECT_EQ(other.GetTextWidth(u"A"), 9);
    EXPECT_TRUE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(first)));
    EXPECT_EQ(user.GetTextWidth(u"A"), 9);
    EXPECT_FALSE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(first)));

    user.UnmapPrerenderedFont();
    EXPECT_EQ(other.GetTextWidth(u"A"), before);
    EXPECT_EQ(other.GetPrerenderedFont(), nullptr);
    EXPECT_EQ(user.GetTextWidth(u"A"), before);
    EXPECT_FALSE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(second)));
}
