// The hint: its size and place from the measured text, the composed picture over a flat background
// (panel at alpha 192, opaque border, glyphs in the info text colour, halo), the real text engine's
// glyphs, and its timing on an injected clock.
#include "forms/NYXHintWindow.h"
#include "../visual/FontTestSupport.h"
#include "visual/NYXActualColor.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr vex_uint32 Flat = 0xFF336699;
const vex_uint32 InfoBk = NYXToActualColor(0x80000018), InfoText = NYXToActualColor(0x80000017);

// Text measuring 100 x 14 whose one "glyph" is the pixel one right and one down of the text's corner.
struct tFakeText : tNYXHintText
{
    std::vector<std::pair<tNYXRect, vex_uint32>> Draws;
    void Measure(const ttstr &, vex_int, vex_int &w, vex_int &h) override
    {
        w = 100;
        h = 14;
    }
    void Draw(tNYXBaseBitmap &bmp, const tNYXRect &rect, const ttstr &, vex_uint32 color) override
    {
        Draws.push_back({rect, color});
        bmp.SetPoint(rect.left + 1, rect.top + 1, 0xFF000000 | color);
    }
};

vex_uint32 Blended(vex_uint32 dest, vex_uint32 src)
{
    NYXPixelOpTable.NYXAlphaBlend(&dest, &src, 1);
    return dest;
}

void FillBackground(TNYXHintWindow &hint, vex_uint32 color)
{
    tNYXBaseBitmap &bg = hint.GetBackground();
    bg.Fill({0, 0, static_cast<vex_int>(bg.GetWidth()), static_cast<vex_int>(bg.GetHeight())}, color);
    hint.BackgroundTaken();
}

class HintWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { NYXInitPixelOps(); }
};

} // namespace

TEST_F(HintWindowTest, SizeAndPlaceComeFromTheMeasuredText)
{
    tFakeText text;
    TNYXHintWindow hint(text);
    const tNYXRect r = hint.CalcHintRect(640, u"tip");
    EXPECT_EQ(r.right - r.left, 106);
    EXPECT_EQ(r.bottom - r.top, 16);
    struct tCase
    {
        vex_int Left, Top, WantLeft, WantTop;
    };
    const tCase cases[] = {
        {10, 10, 10, 10},    // inside
        {600, 470, 534, 460}, // near the bottom-right: moved inside
        {-5, -9, 0, 0},      // above and left
    };
    for (const tCase &c : cases) {
        hint.ActivateHint({c.Left, c.Top, c.Left + 106, c.Top + 16}, u"tip", 640, 480);
        EXPECT_EQ(hint.GetRect().left, c.WantLeft) << c.Left;
        EXPECT_EQ(hint.GetRect().top, c.WantTop) << c.Top;
        EXPECT_EQ(hint.GetWidth(), 106);
        EXPECT_EQ(hint.GetHeight(), 20);
        EXPECT_TRUE(hint.NeedsBackground());
        EXPECT_EQ(hint.GetBackground().GetWidth(), 106u);
        EXPECT_EQ(hint.GetBackground().GetHeight(), 20u);
    }
}

TEST_F(HintWindowTest, PanelOverAFlatBackground)
{
    tFakeText text;
    TNYXHintWindow hint(text);
    hint.ActivateHint({0, 0, 106, 16}, u"tip", 640, 480);
    FillBackground(hint, Flat);
    tNYXBaseBitmap picture(1, 1, 32);
    hint.Paint(picture);
    ASSERT_EQ(picture.GetWidth(), 106u);
    ASSERT_EQ(picture.GetHeight(), 20u);
    // the text goes in at (3, 3): four halo passes, the panel's text, the mask's text
    ASSERT_EQ(text.Draws.size(), 6u);
    EXPECT_EQ(text.Draws[4].first.left, 3);
    EXPECT_EQ(text.Draws[4].first.top, 3);
    EXPECT_EQ(text.Draws[4].second, InfoText);
    EXPECT_EQ(text.Draws[0].first.left, 2);
    EXPECT_EQ(text.Draws[0].second, 0xE0E0E0u);
    // the border is the info colour through the blend at full alpha (within its rounding)
    const vex_uint32 border = Blended(Flat, 0xFF000000 | InfoBk);
    for (int shift : {0, 8, 16})
        EXPECT_LE(((InfoBk >> shift) & 0xFF) - ((border >> shift) & 0xFF), 1u);
    const vex_uint32 panel = Blended(Flat, (192u << 24) | InfoBk);
    const vex_uint32 halo = Blended(Flat, (224u << 24) | InfoBk);
    struct tPixel
    {
        vex_int X, Y;
        vex_uint32 Want;
        const char *What;
    };
    const tPixel pixels[] = {
        {50, 10, panel, "panel"},        {0, 0, border, "border corner"}, {105, 10, border, "right border"},
        {40, 19, border, "bottom border"}, {4, 4, InfoText, "glyph"},      {3, 3, halo, "halo"},
    };
    for (const tPixel &p : pixels)
        EXPECT_EQ(picture.GetPoint(p.X, p.Y) & 0xFFFFFF, p.Want & 0xFFFFFF) << p.What;
}

TEST_F(HintWindowTest, GlyphsOfTheTextEngineShowInTheInfoTextColour)
{
    fonttest::UseTestFonts();
    std::unique_ptr<tNYXHintText> text = NYXCreateHintText();
    TNYXHintWindow hint(*text);
    const tNYXRect r = hint.CalcHintRect(640, u"MMMM WWWW");
    EXPECT_GT(r.right, 20);
    EXPECT_EQ(r.bottom, 12 + 2);
    // a narrow window wraps it at the blank: two lines
    EXPECT_EQ(hint.CalcHintRect(r.right - 10, u"MMMM WWWW").bottom, 24 + 2);
    hint.ActivateHint(r, u"MMMM WWWW", 640, 480);
    FillBackground(hint, 0xFFFFFFFF);
    tNYXBaseBitmap picture(1, 1, 32);
    hint.Paint(picture);
    // the stems of the glyphs are the info text colour; around them the panel shows
    vex_uint32 darkest = 0xFF;
    for (vex_int y = 3; y < 15; y++)
        for (vex_int x = 3; x < hint.GetWidth() - 1; x++)
            darkest = std::min(darkest, picture.GetPoint(x, y) & 0xFF);
    EXPECT_LE(darkest, (InfoText & 0xFF) + 8);
    EXPECT_EQ(picture.GetPoint(1, 1) & 0xFFFFFF, Blended(0xFFFFFFFF, (192u << 24) | InfoBk) & 0xFFFFFF);

}

TEST_F(HintWindowTest, ShowsAfterTheMouseRestsAndGoesAfterTwoAndAHalfSeconds)
{
    tFakeText text;
    TNYXHintWindow hint(text);
    hint.SetHintText(u"tip", 1000, 10, 10);
    EXPECT_FALSE(hint.Tick(1300, 640, 480));
    hint.MouseMoved(12, 10, 1300); // moving starts the wait again
    EXPECT_FALSE(hint.Tick(1799, 640, 480));
    EXPECT_TRUE(hint.Tick(1800, 640, 480));
    EXPECT_TRUE(hint.GetVisible());
    EXPECT_EQ(hint.GetRect().left, 12);
    EXPECT_EQ(hint.GetRect().top, 30);
    EXPECT_FALSE(hint.Tick(4299, 640, 480));
    EXPECT_TRUE(hint.Tick(4300, 640, 480));
    EXPECT_FALSE(hint.GetVisible());

    // a new text while one shows takes its place at once; a button or an empty text ends it
    hint.SetHintText(u"a", 5000, 600, 470);
    EXPECT_TRUE(hint.Tick(5500, 640, 480));
    hint.SetHintText(u"b", 5600, 600, 470);
    EXPECT_TRUE(hint.Tick(5600, 640, 480));
    EXPECT_TRUE(hint.GetVisible());
    EXPECT_EQ(hint.GetRect().left, 640 - 106);
    EXPECT_EQ(hint.GetRect().top, 480 - 20);
    hint.MouseButton();
    EXPECT_FALSE(hint.GetVisible());
    EXPECT_TRUE(hint.Tick(5700, 640, 480));
    EXPECT_FALSE(hint.Tick(9000, 640, 480));
    hint.SetHintText(u"c", 10000, 5, 5);
    EXPECT_TRUE(hint.Tick(10500, 640, 480));
    hint.SetHintText(u"", 10600, 5, 5);
    EXPECT_FALSE(hint.GetVisible());
}
