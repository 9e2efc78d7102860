// Face resolution, installed-face listing, metrics and glyph rendering against the real DejaVu and
// WenQuanYi fonts, and the glyph cache.
#include "FontTestSupport.h"

#include "NYXOptions.h"
#include "NYXStartupSettings.h"
#include "VEXCommandLineHost.h"
#include "visual/NYXFont.h"
#include "visual/NYXGlyphCache.h"
#include "NYXEventHooks.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

using namespace fonttest;

namespace {

// Checks the font engine's choice of faces, extents, glyph bitmaps and glyph cache against
// installed fonts and against FreeType called directly. A test builds a LOGFONT, selects it to get
// the ascent, and then fetches a glyph with a key describing the same font. The selected font, the
// antialiasing method and the cache are shared by the whole process, so the fixture resets the
// cache and the method around each test. Expected pixels are recomputed here from FreeType's own
// bitmaps, in the engine's scale of 0 to 64.
const char *const DejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The height is stored negative, which in a LOGFONT asks for a character height instead of a cell
// height. Angles are in tenths of a degree, so 2700 means 270 degrees.
LOGFONTA MakeLogFont(const char *face, vex_int height, bool bold = false, vex_uint8 charset = 0, vex_int angle = 0)
{
    LOGFONTA lf = NYXGetDefaultLogFont();
    lf.lfHeight = -height;
    lf.lfWeight = bold ? 700 : 400;
    lf.lfCharSet = charset;
    lf.lfEscapement = lf.lfOrientation = angle;
    // Clearing the whole name first removes the default face and leaves a terminating zero behind,
    // as strncpy copies at most one byte less than the array holds.
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    std::strncpy(lf.lfFaceName, face, sizeof(lf.lfFaceName) - 1);
    return lf;
}

// A key of the selected font: the same description always gives the same key.
tNYXFontAndCharacterData Key(vex_char ch, const char *face, vex_int height, bool antialiased = true,
                             vex_int angle = 0)
{
    // Bold and character set are not part of this description, and the blur fields keep their
    // defaults. The caller must have selected a font that matches.
    tNYXFontAndCharacterData key;
    key.Font.Height = height;
    key.Font.Angle = angle;
    key.Font.Face = ttstr(face);
    key.Character = ch;
    key.Antialiased = antialiased;
    return key;
}

// DejaVu Sans opened with FreeType itself, at a pixel size: what the engine's output is compared with.
struct tFreeTypeFace {
    FT_Library Lib = nullptr;
    FT_Face Face = nullptr;
    explicit tFreeTypeFace(vex_int pixelsize)
    {
        EXPECT_EQ(FT_Init_FreeType(&Lib), 0);
        EXPECT_EQ(FT_New_Face(Lib, DejaVuSansFile, 0, &Face), 0);
        // A width of 0 tells FreeType to use the same size as the height.
        FT_Set_Pixel_Sizes(Face, 0, pixelsize);
    }
    ~tFreeTypeFace()
    {
        FT_Done_Face(Face);
        FT_Done_FreeType(Lib);
    }
    // FreeType metrics are in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel.
    // A value of 1188 (18.56 pixels) gives 1220 >> 6 = 19.
    vex_int Ascender() const { return static_cast<vex_int>((Face->size->metrics.ascender + 32) >> 6); }
    // FreeType's descender is negative below the baseline, so it is negated to give a positive
    // depth.
    vex_int Descender() const { return static_cast<vex_int>((-Face->size->metrics.descender + 32) >> 6); }
    // The slot belongs to the face and the next Load overwrites it, so take what is needed before
    // loading again. Embedded bitmaps are skipped so that the outline is used.
    FT_GlyphSlot Load(char ch, FT_Int32 flags)
    {
        FT_Load_Glyph(Face, FT_Get_Char_Index(Face, ch), FT_LOAD_NO_BITMAP | flags);
        return Face->glyph;
    }
};

// Owns the reference NYXGetCharacterData hands out.
struct tData {
    tNYXCharacterData *P;
    // Takes over the reference without adding one, and the destructor drops exactly one. Each
    // reference therefore belongs to one tData; to hand it on, swap P instead of copying the
    // object.
    explicit tData(tNYXCharacterData *p) : P(p) {}
    ~tData()
    {
        if (P) P->Release();
    }
    tNYXCharacterData *operator->() const { return P; }
    // Packs the rows without their padding, so that bitmaps with different pitches can be
    // compared. An empty black box gives an empty vector.
    std::vector<vex_uint8> Rows() const
    {
        std::vector<vex_uint8> rows;
        for (vex_int y = 0; y < P->BlackBoxY; y++)
            rows.insert(rows.end(), P->GetData() + y * P->Pitch, P->GetData() + y * P->Pitch + P->BlackBoxX);
        return rows;
    }
};

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test fonts are set up before the engine is started, and the cache is emptied so that
        // counts and limits start from a known state.
        UseTestFonts();
        NYXFontEngineAddRef();
        NYXClearFontCache();
    }
    void TearDown() override
    {
        NYXClearFontCache();
        NYXForgetAntialiasingMethod();
        // Puts the option back to auto, so that a method chosen by one test does not carry over
        // into the next.
        NYXSetCommandLine(u"-aamethod", u"auto");
        NYXRestoreStartupDefaults();
        NYXFontEngineRelease();
    }
    // Selects a font for this test as a bitmap would (forced), and gives its ascent offset y.
    vex_int Select(const LOGFONTA &lf)
    {
        // The selection is what the extent and ascent queries answer for, so every change of face,
        // size, weight or angle has to come through here before they are called.
        NYXSelectLogFont(this, lf, true);
        return NYXGetSelectedFontAscent();
    }
    tData Get(const tNYXFontAndCharacterData &key, vex_int ascent)
    {
        // The ascent must come from the same selection as the key, because the glyph's OriginY is
        // counted from it. Tests that compare only shapes pass 0.
        return tData(NYXGetCharacterData(key, nullptr, ascent, 0));
    }
};

} // namespace

TEST_F(FontTest, FaceListsResolveToTheFirstInstalledItem)
{
    // Items are split at commas and trimmed. An '@' on the first item carries over to whichever
    // face is found, even to the fallback simhei. A missing name alone gives the fallback, but a
    // name after an empty item comes back as it stands, as ",Missing" and "Missing,,Other" show.
    struct {
        const char16_t *list;
        const char *face;
    } cases[] = {
        {u"@Missing, WenQuanYi Zen Hei", "@WenQuanYi Zen Hei"},
        {u",Missing", "Missing"},
        {u"Missing,,Other", "Other"},
        {u" DejaVu Sans , x", "DejaVu Sans"},
        {u"\tDejaVu Serif\n", "DejaVu Serif"},
        {u"Missing", "simhei"},
        {u"@Missing, Other", "@simhei"},
        {u"dejavu sans", "simhei"}, // names are compared exactly
        {u"文泉驿正黑", "文泉驿正黑"},   // any family name of a font counts
        {u"@@WenQuanYi Zen Hei", "@WenQuanYi Zen Hei"}, // the vertical form is installed as such
        {u"", "simhei"},
    };
    for (const auto &c : cases) EXPECT_EQ(NYXResolveFontFace(ttstr(c.list)), c.face) << VEXToUtf8(ttstr(c.list));
}

TEST_F(FontTest, InstalledFacesAreListedByFlags)
{
    auto list = [](vex_uint32 flags, vex_uint8 charset = 0) {
        std::vector<std::string> names;
        NYXListFontFaces(names, flags, charset);
        return names;
    };
    std::vector<std::string> all = list(0);
    std::set<std::string> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), all.size()) << "listed twice";
    // An exact comparison, so the test fonts must provide these families and no others. The size
    // check above is needed because a set would hide duplicates.
    EXPECT_EQ(unique, (std::set<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "WenQuanYi Zen Hei",
                                             "WenQuanYi Zen Hei Mono", "WenQuanYi Zen Hei Sharp", "@WenQuanYi Zen Hei",
                                             "@WenQuanYi Zen Hei Mono", "@WenQuanYi Zen Hei Sharp"}));
    // The vertical form follows its family.
    auto at = std::find(all.begin(), all.end(), "@WenQuanYi Zen Hei");
    // Stops the test before the next line would step back from the first element.
    ASSERT_NE(at, all.begin());
    EXPECT_EQ(*(at - 1), "WenQuanYi Zen Hei");

    std::vector<std::string> fixed = list(NYX_FONTLIST_FIXED_PITCH);
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), "DejaVu Sans Mono"), fixed.end());
    EXPECT_EQ(std::find(fixed.begin(), fixed.end(), "DejaVu Sans"), fixed.end());

    for (const std::string &name : list(NYX_FONTLIST_NO_VERTICAL)) EXPECT_NE(name[0], '@') << name;

    // Character set 134 is the Chinese one, so the DejaVu faces must be filtered out. The check
    // for a non-empty list keeps the loop below from passing without testing a name.
    std::vector<std::string> chinese = list(NYX_FONTLIST_SAME_CHARSET, 134);
    EXPECT_FALSE(chinese.empty());
    for (const std::string &name : chinese) EXPECT_NE(name.find("WenQuanYi"), std::string::npos) << name;

    EXPECT_EQ(list(NYX_FONTLIST_TRUETYPE_ONLY).size(), all.size());

    // Names already in the list are not added again.
    std::vector<std::string> names{"DejaVu Sans"};
    NYXListFontFaces(names, 0, 0);
    // One name was there beforehand, so listing it again would make the size one larger than the
    // full list.
    EXPECT_EQ(names.size(), all.size());
}

TEST_F(FontTest, ExtentsAreNormalWeightAdvancesWidenedForBold)
{
    // The DejaVu Sans advance of 'W' at 20 pixels, as FreeType gives it.
    tFreeTypeFace ft(20);
    // Advances are in 1/64 pixel as well and are rounded in the same way as the ascender.
    const vex_int advance = static_cast<vex_int>((ft.Load('W', 0)->advance.x + 32) >> 6);
    const vex_int lineheight = ft.Ascender() + ft.Descender();

    Select(MakeLogFont("DejaVu Sans", 20));
    vex_int w, h;
    NYXGetCharacterExtent(u'W', w, h);
    EXPECT_EQ(w, advance);
    EXPECT_EQ(h, lineheight);

    // Bold: the normal-weight extent widened by height / 50 + 1, found at extent heights 24 and 100.
    std::set<vex_int> heights;
    // Sweeps the sizes because the widening changes in steps of the line height, not of the pixel
    // size asked for.
    for (vex_int px = 10; px <= 120; px++) {
        Select(MakeLogFont("DejaVu Sans", px));
        vex_int nw, nh, bw, bh;
        NYXGetCharacterExtent(u'W', nw, nh);
        Select(MakeLogFont("DejaVu Sans", px, true));
        NYXGetCharacterExtent(u'W', bw, bh);
        ASSERT_EQ(bh, nh);
        // Integer division makes the steps: line heights up to 49 add 1, 50 to 99 add 2, and 100
        // adds 3.
        ASSERT_EQ(bw, nw + nh / 50 + 1) << "pixel size " << px;
        heights.insert(nh);
    }
    // Makes sure the sweep really met line heights in the first and the third step of the
    // widening.
    EXPECT_TRUE(heights.count(24));
    EXPECT_TRUE(heights.count(100));
}

TEST_F(FontTest, UninstalledFacesDrawFromTheFixedPattern)
{
    // "simhei" is not installed: with the Chinese character set the fixed pattern finds WenQuanYi.
    vex_int ascent = Select(MakeLogFont("simhei", 20, false, 134));
    tData viaDefault = Get(Key(u'A', "simhei", 20), ascent);
    vex_int ascent2 = Select(MakeLogFont("WenQuanYi Zen Hei", 20, false, 134));
    tData direct = Get(Key(u'A', "WenQuanYi Zen Hei", 20), ascent2);
    EXPECT_EQ(ascent, ascent2);
    // Equal pixels show that both names end at the same font. The comparison with DejaVu below
    // rules out that every name simply draws alike.
    EXPECT_EQ(viaDefault.Rows(), direct.Rows());
    vex_int ascent3 = Select(MakeLogFont("DejaVu Sans", 20));
    tData dejavu = Get(Key(u'A', "DejaVu Sans", 20), ascent3);
    EXPECT_NE(viaDefault.Rows(), dejavu.Rows());

    // A character DejaVu lacks comes from a face that has it.
    tData kanji = Get(Key(u'漢', "DejaVu Sans", 20), ascent3);
    // The size limits tell a real ideograph at 20 pixels from an empty box or a tiny mark.
    EXPECT_GT(kanji->BlackBoxX, 8);
    EXPECT_GT(kanji->BlackBoxY, 8);
}

TEST_F(FontTest, GreyCoverageIsFreeTypeGreyIn65Levels)
{
    const vex_int ascent = Select(MakeLogFont("DejaVu Sans", 20));
    tData data = Get(Key(u'g', "DejaVu Sans", 20), ascent);

    tFreeTypeFace ft(20);
    EXPECT_EQ(ascent, ft.Ascender());
    FT_GlyphSlot slot = ft.Load('g', 0);
    FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap &bm = slot->bitmap;
    std::vector<vex_uint8> expect;
    // Scales 0..255 to 0..64 with rounding: 0 stays 0, 128 gives 8319 / 255 = 32 and 255 gives
    // 16447 / 255 = 64. The rows are read by FreeType's pitch, which may be wider than the bitmap.
    for (unsigned y = 0; y < bm.rows; y++)
        for (unsigned x = 0; x < bm.width; x++) expect.push_back((bm.buffer[y * bm.pitch + x] * 64 + 127) / 255);
    EXPECT_EQ(data->BlackBoxX, static_cast<vex_int>(bm.width));
    EXPECT_EQ(data->BlackBoxY, static_cast<vex_int>(bm.rows));
    EXPECT_EQ(data->OriginX, slot->bitmap_left);
    // bitmap_top counts upwards from the baseline, while OriginY counts downwards from the top of
    // the cell. With an ascent of 19 and a top of 11 the glyph starts at row 8.
    EXPECT_EQ(data->OriginY, ascent - slot->bitmap_top);
    EXPECT_EQ(data->Pitch % 4, 0);
    EXPECT_EQ(data.Rows(), expect);
}

TEST_F(FontTest, Res8CoverageCountsBitsOfEightTimesMonoRendering)
{
    // The engine remembers its method, so the new option takes effect only after the remembered
    // one is forgotten. The assertion below confirms that the switch worked before any pixels are
    // compared.
    NYXSetCommandLine(u"-aamethod", u"res8");
    NYXForgetAntialiasingMethod();
    ASSERT_EQ(NYXGetAntialiasingMethod(), aamRes8);
    const vex_int ascent = Select(MakeLogFont("DejaVu Sans", 20));
    tData data = Get(Key(u'g', "DejaVu Sans", 20), ascent);

    tFreeTypeFace ft(20);
    // The matrix is in 16.16 fixed point, so 8 << 16 scales by exactly eight in both directions.
    FT_Matrix eight = {8 << 16, 0, 0, 8 << 16};
    FT_Set_Transform(ft.Face, &eight, nullptr);
    FT_GlyphSlot slot = ft.Load('g', FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO);
    FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    const FT_Bitmap &bm = slot->bitmap;
    // Rounds up to whole cells of 8 x 8 dots: a width of 83 gives 82 / 8 + 1 = 11, so a partly
    // filled last cell is kept.
    const vex_int w = (bm.width - 1) / 8 + 1, h = (bm.rows - 1) / 8 + 1;
    std::vector<vex_uint8> expect(static_cast<size_t>(w) * h);
    // Each set dot adds one to the cell it falls in, which makes 64 the most a cell can hold. Mono
    // bitmaps store the leftmost pixel in the highest bit: dot x = 10, y = 9 is bit 0x20 of byte 1
    // and counts for cell 1,1.
    for (unsigned y = 0; y < bm.rows; y++)
        for (unsigned x = 0; x < bm.width; x++)
            if (bm.buffer[y * bm.pitch + x / 8] & (0x80 >> (x % 8))) expect[(y / 8) * w + x / 8]++;
    EXPECT_EQ(data->BlackBoxX, w);
    EXPECT_EQ(data->BlackBoxY, h);
    EXPECT_EQ(data->OriginX, slot->bitmap_left / 8);
    // The subtraction is done at eight times the size and divided last, so that the fraction of a
    // pixel is dropped only once: ascent 19 and top 90 give (152 - 90) / 8 = 7.
    EXPECT_EQ(data->OriginY, (ascent * 8 - slot->bitmap_top) / 8);
    EXPECT_EQ(data.Rows(), expect);
    EXPECT_LE(*std::max_element(expect.begin(), expect.end()), 64);
}

TEST_F(FontTest, EveryMethodGivesCoverageIn65Levels)
{
    // The first case turns antialiasing off in the key, so only empty and full coverage may
    // appear. An empty set means that the range check alone applies.
    struct {
        const char16_t *option;
        bool antialiased;
        std::set<vex_uint8> only; // the levels allowed, when limited
    } cases[] = {
        {u"api", false, {0, 64}}, {u"api", true, {}}, {u"res4", true, {}},
        {u"res8", true, {}},      {u"rgb", true, {}}, {u"bgr", true, {}},
    };
    for (const auto &c : cases) {
        // The antialiased cases all use the same key, so without this the cache could return the
        // glyph made by the previous method.
        NYXClearFontCache();
        NYXSetCommandLine(u"-aamethod", ttstr(c.option));
        NYXForgetAntialiasingMethod();
        const vex_int ascent = Select(MakeLogFont("DejaVu Sans", 24));
        tData data = Get(Key(u'@', "DejaVu Sans", 24, c.antialiased), ascent);
        EXPECT_GT(data->BlackBoxX, 10);
        EXPECT_GT(data->BlackBoxY, 10);
        // The black box starts inside the cell, left of centre and below the top.
        EXPECT_GE(data->OriginX, -1);
        EXPECT_LE(data->OriginX, 4);
        EXPECT_GE(data->OriginY, 0);
        EXPECT_LE(data->OriginY + data->BlackBoxY, 30);
        vex_int inked = 0;
        for (vex_uint8 v : data.Rows()) {
            ASSERT_LE(v, 64);
            if (!c.only.empty()) {
                ASSERT_TRUE(c.only.count(v)) << int(v);
            }
            // Adds one for each pixel with any coverage; the limit after the loop rejects a glyph
            // that is blank or nearly so.
            inked += v != 0;
        }
        EXPECT_GT(inked, 30);
    }
    // res4 levels are multiples of 4.
    NYXClearFontCache();
    NYXSetCommandLine(u"-aamethod", u"res4");
    NYXForgetAntialiasingMethod();
    // Select stands in the argument list, so it has already run when Get fetches the glyph.
    tData data = Get(Key(u'@', "DejaVu Sans", 24), Select(MakeLogFont("DejaVu Sans", 24)));
    for (vex_uint8 v : data.Rows()) ASSERT_EQ(v % 4, 0);
}

TEST_F(FontTest, IncrementsFollowTheEscapement)
{
    vex_int w, h;
    Select(MakeLogFont("DejaVu Sans", 20));
    NYXGetCharacterExtent(u'M', w, h);
    struct {
        // Angles turn counterclockwise while y grows downwards: at 900 the text runs up and the y
        // step is -w, at 2700 it runs down and the step is w. The width w is measured upright,
        // before any rotation.
        vex_int angle, x, y;
    } cases[] = {{0, w, 0}, {2700, 0, w}, {900, 0, -w}, {1800, -w, 0}};
    for (const auto &c : cases) {
        const vex_int ascent = Select(MakeLogFont("DejaVu Sans", 20, false, 0, c.angle));
        tData data = Get(Key(u'M', "DejaVu Sans", 20, true, c.angle), ascent);
        EXPECT_EQ(data->CellIncX, c.x) << c.angle;
        EXPECT_EQ(data->CellIncY, c.y) << c.angle;
    }
    // At 2700 the glyph is turned: taller than wide ('M' is wider than tall upright).
    Select(MakeLogFont("DejaVu Sans", 40));
    tData upright = Get(Key(u'M', "DejaVu Sans", 40, true, 0), NYXGetSelectedFontAscent());
    Select(MakeLogFont("DejaVu Sans", 40, false, 0, 2700));
    // An ascent of 0 is enough here, as only the size of the black box is compared and not its
    // origin.
    tData turned = Get(Key(u'M', "DejaVu Sans", 40, true, 2700), 0);
    // Width and height swap places under a quarter turn. Two pixels of tolerance are left because
    // the turned outline need not cover the same pixel grid.
    EXPECT_NEAR(turned->BlackBoxX, upright->BlackBoxY, 2);
    EXPECT_NEAR(turned->BlackBoxY, upright->BlackBoxX, 2);
}

TEST_F(FontTest, VerticalFacesTurnWideCharactersOnly)
{
    // In the '@' face a wide character lies turned at angle 0 and stands upright at 2700.
    auto box = [&](const char *face, vex_char ch, vex_int angle) {
        // The Chinese character set is selected for both the '@' face and the plain one, so that
        // the two differ only in the vertical form.
        Select(MakeLogFont(face, 40, false, 134, angle));
        tData d = Get(Key(ch, face, 40, true, angle), 0);
        return d.Rows();
    };
    auto sizes = [&](const char *face, vex_char ch, vex_int angle) {
        Select(MakeLogFont(face, 40, false, 134, angle));
        tData d = Get(Key(ch, face, 40, true, angle), 0);
        return std::make_pair(d->BlackBoxX, d->BlackBoxY);
    };
    // 'ー' (long vowel mark) is wide: flat in horizontal writing, tall in the vertical face.
    auto flat = sizes("WenQuanYi Zen Hei", u'ー', 0);
    auto turned = sizes("@WenQuanYi Zen Hei", u'ー', 0);
    EXPECT_GT(flat.first, flat.second);
    EXPECT_LT(turned.first, turned.second);
    // Written downwards in the vertical face it is as in horizontal writing.
    EXPECT_EQ(sizes("@WenQuanYi Zen Hei", u'ー', 2700), flat);
    // Equal sizes could still hide a glyph that is mirrored or upside down, so the pixels are
    // compared too.
    EXPECT_EQ(box("@WenQuanYi Zen Hei", u'ー', 2700), box("WenQuanYi Zen Hei", u'ー', 0));
    // A narrow character is not turned by the vertical face.
    EXPECT_EQ(sizes("@WenQuanYi Zen Hei", u'-', 0), sizes("WenQuanYi Zen Hei", u'-', 0));
}

TEST_F(FontTest, CacheKeepsOneObjectPerKeyAndSpacesAdvance)
{
    const vex_int ascent = Select(MakeLogFont("DejaVu Sans", 20));
    // The counter is read as a difference, since it counts glyphs drawn and may already be above
    // zero from earlier work.
    const vex_uint64 before = NYXGetRasterisedCharacterCount();
    tData a = Get(Key(u'Q', "DejaVu Sans", 20), ascent);
    tData b = Get(Key(u'Q', "DejaVu Sans", 20), ascent);
    // a still holds its reference while b is fetched, so equal pointers mean the same object and
    // not an address used again.
    EXPECT_EQ(a.P, b.P);
    EXPECT_EQ(NYXGetRasterisedCharacterCount(), before + 1);
    // Another form of the same character is another entry.
    tData c = Get(Key(u'Q', "DejaVu Sans", 20, false), ascent);
    EXPECT_NE(a.P, c.P);

    // A space has no pixels and no buffer, yet it must still carry its advance and be cached, or
    // each space would be rasterised again.
    tData space = Get(Key(u' ', "DejaVu Sans", 20), ascent);
    EXPECT_EQ(space->BlackBoxX, 0);
    EXPECT_EQ(space->BlackBoxY, 0);
    EXPECT_EQ(space->GetData(), nullptr);
    EXPECT_GT(space->CellIncX, 0);
    const vex_uint64 count = NYXGetRasterisedCharacterCount();
    tData space2 = Get(Key(u' ', "DejaVu Sans", 20), ascent);
    EXPECT_EQ(space.P, space2.P);
    EXPECT_EQ(NYXGetRasterisedCharacterCount(), count);
}

TEST_F(FontTest, CacheEvictsTheLeastRecentlyUsedAndFollowsItsLimit)
{
    const vex_int ascent = Select(MakeLogFont("DejaVu Sans", 8));
    // Consecutive characters from 0x4E00 give as many distinct keys as needed; a small size
    // without antialiasing keeps the many glyphs small.
    auto key = [](vex_int i) { return Key(static_cast<vex_char>(0x4E00 + i), "DejaVu Sans", 8, false); };
    // Detects a hit by the rasterised count standing still. Asking is itself a fetch: a hit makes
    // the key recent, and a miss inserts it and pushes out another, so the order of the calls
    // below matters.
    auto cached = [&](vex_int i) {
        const vex_uint64 before = NYXGetRasterisedCharacterCount();
        tData d = Get(key(i), ascent);
        return NYXGetRasterisedCharacterCount() == before;
    };
    ASSERT_EQ(NYXGetFontCacheLimit(), 1300);
    tData held(nullptr); // a drawer's reference to key 3
    for (vex_int i = 0; i < 1300; i++) {
        tData d = Get(key(i), ascent);
        // Swapping hands the reference to held and leaves d with null, so the glyph of key 3 is
        // not released at the end of this pass.
        if (i == 3) std::swap(held.P, d.P);
    }
    EXPECT_EQ(NYXGetFontCacheCount(), 1300);
    // The cache is full with key 0 the oldest. Fetching it again moves it to the front, so adding
    // key 1300 removes key 1 instead.
    tData touch = Get(key(0), ascent); // key 1 is now the least recently used
    tData d1300 = Get(key(1300), ascent);
    EXPECT_EQ(NYXGetFontCacheCount(), 1300);
    EXPECT_TRUE(cached(0));
    EXPECT_FALSE(cached(1)); // evicted (and cached again, evicting key 2)
    // Key 2 was pushed out by the probe of key 1, and this probe in turn pushes out key 3, the one
    // held above.
    EXPECT_FALSE(cached(2));

    NYXSetFontCacheForLowMem();
    EXPECT_EQ(NYXGetFontCacheLimit(), 100);
    // Lowering the limit trims the cache at once, without waiting for the next insertion.
    EXPECT_EQ(NYXGetFontCacheCount(), 100);
    // A reference held by a drawer outlives the entry.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_GT(held->BlackBoxX, 0);

    // Level 14 leaves the cache as it is and level 15 empties it, which pins down the threshold
    // from both sides.
    NYXDeliverCompactEvent(14);
    EXPECT_EQ(NYXGetFontCacheCount(), 100);
    NYXDeliverCompactEvent(15);
    EXPECT_EQ(NYXGetFontCacheCount(), 0);
}

TEST_F(FontTest, BlurredKeysMakeShadowForms)
{
    const vex_int ascent = Select(MakeLogFont("DejaVu Sans", 20));
    tData plain = Get(Key(u'A', "DejaVu Sans", 20), ascent);
    auto blurred = [&](vex_int level, vex_int width) {
        tNYXFontAndCharacterData key = Key(u'A', "DejaVu Sans", 20);
        key.Blurred = true;
        key.BlurLevel = level;
        key.BlurWidth = width;
        return tData(NYXGetCharacterData(key, nullptr, ascent, 0));
    };
    // Full level and no spread change no pixel, but the blurred key is still a cache entry of its
    // own.
    tData same = blurred(255, 0);
    EXPECT_NE(same.P, plain.P);
    EXPECT_EQ(same.Rows(), plain.Rows());
    EXPECT_EQ(same->OriginX, plain->OriginX);
    EXPECT_EQ(same->OriginY, plain->OriginY);

    tData half = blurred(128, 0);
    std::vector<vex_uint8> p = plain.Rows(), h = half.Rows();
    ASSERT_EQ(p.size(), h.size());
    // The level works as a factor of level / 256 in fixed point, rounded down: at 128 a coverage
    // of 64 becomes 32 and 33 becomes 16.
    for (size_t i = 0; i < p.size(); i++) ASSERT_EQ(h[i], (p[i] * (128 << 10)) >> 18);

    // Spread by 2: two pixels more on every side, centred on the glyph.
    for (vex_int width : {2, -2}) {
        tData wide = blurred(255, width);
        EXPECT_EQ(wide->BlackBoxX, plain->BlackBoxX + 4);
        EXPECT_EQ(wide->BlackBoxY, plain->BlackBoxY + 4);
        EXPECT_EQ(wide->OriginX, plain->OriginX - 2);
        EXPECT_EQ(wide->OriginY, plain->OriginY - 2);
    }
}
