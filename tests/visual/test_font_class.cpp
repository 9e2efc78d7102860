// The Font class: a layer's font description as scripts change it, text metrics, the face list, the
// selection that is always cancelled for now, pre-rendered fonts, and Font objects that outlive their
// layer.
#include "LayerClassScriptSupport.h"

#include "../support/PrerenderedFontWriter.h"

#include "NYXStorages.h"
#include "visual/NYXFontClass.h"
#include "visual/NYXPrerenderedFont.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

using layerscript::tScriptFixture;

class FontClass : public tScriptFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be ready before any script runs. The variables w, p, a and b
        // then stay defined for each later Run, Eval and LayerOf in a test. Only a is given a size
        // and a face; b keeps its defaults.
        tScriptFixture::SetUp();
        Run(u"var w = new Window(); var p = new Layer(w, null); var a = new Layer(w, p); var b = new Layer(w, p);"
            u"a.setSize(100, 40); a.font.face = 'DejaVu Sans';");
    }
};

TEST_F(FontClass, MembersInTheirOrder)
{
    // The names are compared as one space-joined string in sorted order, where the capital F of
    // Font comes before the lower-case names. A member added to or taken from the class needs the
    // same edit here.
    EXPECT_EQ(MemberNames(u"a.font"), "Font angle bold doUserSelect face finalize getEscHeightX getEscHeightY "
                                      "getEscWidthX getEscWidthY getList getTextHeight getTextWidth height italic "
                                      "mapPrerenderedFont strikeout underline unmapPrerenderedFont");
    EXPECT_EQ(Text(u"typeof global.Font"), "undefined"); // never published
    EXPECT_EQ(Text(u"a.font === a.font"), "1");
}

TEST_F(FontClass, HeightAndAngleAreNormalisedWithoutOverflow)
{
    // Heights lose their sign: -20 gives 20, and -2147483648, whose negation does not fit 32 bits,
    // gives 2147483647. 0x1FFFFFFF6 is cut to 0xFFFFFFF6, which is -10, and so gives 10. Angles
    // wrap into 0 to 3599: -2147483648 leaves a remainder of -848 on division by 3600, and adding
    // 3600 makes 2752.
    struct
    {
        const char16_t *Script;
        const char *Expected;
    } cases[] = {
        {u"a.font.height = -20;", "20"},
        {u"a.font.height = -2147483648;", "2147483647"},
        {u"a.font.height = 0x1FFFFFFF6;", "10"}, // truncated to 32 bits first
        {u"a.font.angle = 3700;", "100"},
        {u"a.font.angle = -10;", "3590"},
        {u"a.font.angle = -2147483648;", "2752"},
        {u"a.font.angle = 3600;", "0"},
    };
    for (const auto &c : cases) {
        Run(c.Script);
        const std::u16string script = c.Script;
        // The text before " =" is the property itself, so the first row reads back a.font.height
        // after its assignment.
        EXPECT_EQ(Text(script.substr(0, script.find(u" ="))), c.Expected) << layerscript::U8(ttstr(c.Script));
    }
}

TEST_F(FontClass, OnlyRealChangesMarkTheFontAndTheNextTextOperationAppliesThem)
{
    tVEXNI_BaseLayer *a = LayerOf(u"a");
    // Measuring a text applies the pending height to the main image's font and clears the changed
    // flag, which gives the next step a settled starting point.
    Run(u"a.font.height = 14; var r = a.font.getTextWidth('x');");
    EXPECT_FALSE(a->GetFontChanged());
    // Each assignment repeats the current value after normalisation; the height of -14, for
    // instance, becomes the 14 already set. None of them may raise the flag.
    Run(u"a.font.bold = false; a.font.italic = 0; a.font.face = 'DejaVu Sans'; a.font.height = -14;"
        u"a.font.angle = a.font.angle;");
    EXPECT_FALSE(a->GetFontChanged());
    const vex_int narrow = Eval(u"a.font.getTextWidth('WWWW')");
    Run(u"a.font.bold = true;");
    EXPECT_TRUE(a->GetFontChanged());
    // The image's font must be looked at before the next measurement, because that call is what
    // carries the new style over. Until then the script value and the image's font differ.
    EXPECT_EQ(a->GetMainImage()->GetFont().Flags & 2, 0u);
    EXPECT_GE(static_cast<vex_int>(Eval(u"a.font.getTextWidth('WWWW')")), narrow);
    EXPECT_FALSE(a->GetFontChanged());
    EXPECT_EQ(a->GetMainImage()->GetFont().Flags & 2, 2u);
    EXPECT_EQ(Text(u"a.font.bold"), "1");
    Run(u"a.font.face = 'DejaVu Serif';");
    EXPECT_EQ(layerscript::U8(a->GetMainImage()->GetFont().Face), "DejaVu Sans");
    Run(u"var r = a.font.getTextHeight('x');");
    EXPECT_EQ(layerscript::U8(a->GetMainImage()->GetFont().Face), "DejaVu Serif");
}

TEST_F(FontClass, MetricsNeedAMainImageAndAnArgument)
{
    EXPECT_GT(static_cast<vex_int>(Eval(u"a.font.getTextWidth('abc')")), 0);
    EXPECT_GT(static_cast<vex_int>(Eval(u"a.font.getTextHeight('abc')")), 0);
    Run(u"b.hasImage = false;");
    for (const char16_t *m : {u"getTextWidth", u"getTextHeight", u"getEscWidthX", u"getEscWidthY", u"getEscHeightX",
                              u"getEscHeightY"}) {
        const std::string name = layerscript::U8(ttstr(m));
        // refused whether or not the result is used
        for (const char16_t *use : {u"var r = ", u""})
            EXPECT_EQ(ErrorOf(use + std::u16string(u"b.font.") + m + u"('abc');"),
                      name + " はこの type のレイヤでは使用できません")
                << layerscript::U8(ttstr(use));
        // This call goes to a, which has an image, so the missing argument is the only possible
        // cause of the error.
        EXPECT_EQ(ErrorOf(u"var r = a.font." + std::u16string(m) + u"();"), "引数の数が不正です");
    }
    EXPECT_EQ(ErrorOf(u"a.font.getTextWidth('abc');"), ""); // result unused on a layer with an image
}

TEST_F(FontClass, SelectionIsCancelledAndTheFaceListIsAnArray)
{
    EXPECT_EQ(ErrorOf(u"a.font.doUserSelect(0, 'c', 'p');"), "引数の数が不正です");
    // With all four arguments the call reports a cancelled selection as 0, and the next line
    // checks that the face was left alone.
    EXPECT_EQ(Text(u"a.font.doUserSelect(0, 'c', 'p', 's')"), "0");
    EXPECT_EQ(Text(u"a.font.face"), "DejaVu Sans");
    EXPECT_EQ(ErrorOf(u"a.font.getList();"), "引数の数が不正です");
    EXPECT_EQ(Text(u"a.font.getList(0) instanceof 'Array'"), "1");
    // ok starts out false for an empty list, so the loop cannot pass just because there was
    // nothing to look at.
    Run(u"var l = a.font.getList(0); var ok = l.count > 0; for (var i = 0; i < l.count; i++) ok = ok && typeof "
        u"l[i] == 'String';");
    EXPECT_EQ(Text(u"ok"), "1");
    EXPECT_EQ(ErrorOf(u"a.font.getList(0);"), "");
}

TEST_F(FontClass, ConstructorNeedsALayer)
{
    // Calling Font on an existing object runs the constructor again as a rebind. Each refused
    // argument, null included, must leave the old binding in place, which the height assignment at
    // the end proves.
    EXPECT_EQ(ErrorOf(u"a.font.Font();"), "引数の数が不正です");
    EXPECT_EQ(ErrorOf(u"a.font.Font(w);"), "Layer クラスのオブジェクトを指定してください");
    EXPECT_EQ(ErrorOf(u"a.font.Font(null);"), "Layer クラスのオブジェクトを指定してください");
    EXPECT_NE(ErrorOf(u"a.font.Font(3);"), "");
    EXPECT_EQ(ErrorOf(u"a.font.height = 5;"), ""); // still bound to a after the failed rebinds
    EXPECT_EQ(Text(u"a.font.height"), "5");
}

// A Font object rebound to another layer goes with that layer when it is invalidated: an older binding
// left a pointer to the freed layer behind, and a later one an unbound object that answered with the
// wrong error.
TEST_F(FontClass, EveryFontOfAnInvalidatedLayerIsInvalidated)
{
    // f and g move from a and p to b, so b ends with three Font objects: these two and its own.
    // f.height then reads 30, the value set through b.font, because Font objects bound to the same
    // layer share its font description.
    Run(u"var f = a.font; var g = p.font; f.Font(b); g.Font(b); b.font.height = 30;");
    EXPECT_EQ(Text(u"f.height"), "30");
    EXPECT_EQ(NYXCountFontsOfLayer(LayerOf(u"b")), 3);
    EXPECT_EQ(NYXCountFontsOfLayer(LayerOf(u"a")), 0);
    // The native pointer is fetched while b is still valid, since the count after the invalidation
    // has to ask about the same layer.
    tVEXNI_BaseLayer *b = LayerOf(u"b");
    Run(u"invalidate b;");
    EXPECT_EQ(NYXCountFontsOfLayer(b), 0);
    // The last call tries to bind the dead f to a. It must fail like the others, and the count for
    // a stays 0.
    for (const char16_t *use : {u"var x = f.height;", u"f.height = 3;", u"g.getTextWidth('x');", u"f.Font(a);"})
        EXPECT_EQ(ErrorOf(use), "オブジェクトはすでに無効化されています") << layerscript::U8(ttstr(use));
    EXPECT_EQ(NYXCountFontsOfLayer(LayerOf(u"a")), 0);
    Run(u"invalidate a;"); // its own Font object was invalidated with b
}

TEST_F(FontClass, PrerenderedFontDrawsItsGlyphs)
{
    namespace fs = std::filesystem;
    NYXInitStorageSystem();
    // The process id in the directory name keeps test runs going on at the same time from sharing
    // or deleting each other's files.
    const fs::path dir = fs::temp_directory_path() / ("wyfr_fontclass_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<prerendered::tGlyphSpec> glyphs;
    prerendered::tGlyphSpec g;
    g.Code = u'A';
    g.Width = 4;
    g.Height = 4;
    g.IncX = 5;
    g.Advance = 5;
    g.Data = prerendered::EncodeRuns(std::vector<uint8_t>(16, 64), 0);
    glyphs.push_back(g);
    {
        // The inner scope closes the stream, so the whole font file is written out before the
        // script maps it.
        std::ofstream out(dir / "a.pf", std::ios::binary);
        out << prerendered::MakeFile(0, glyphs);
    }
    const std::u16string name = std::u16string(u"file://.") + ttstr((dir / "a.pf").string().c_str()).c_str();
    // The layer is filled with 0 first, so each pixel with a colour afterwards comes from the
    // text. The 4 x 4 glyph has 16 nonzero values and must light exactly 16 pixels.
    Run(u"a.font.height = 20; a.type = 1; a.fillRect(0, 0, 100, 40, 0); a.font.mapPrerenderedFont('" + name + u"');"
        u"a.drawText(10, 10, 'A', 0xFFFFFF);");
    tVEXNI_BaseLayer *a = LayerOf(u"a");
    vex_int lit = 0;
    for (vex_int y = 0; y < 40; y++)
        for (vex_int x = 0; x < 100; x++) lit += (a->GetMainPixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 16);
    Run(u"a.font.unmapPrerenderedFont();");
    NYXUnmapAllPrerenderedFonts();
    fs::remove_all(dir);
}

} // namespace
