// Pre-rendered font files: run-length decoding, every refusal of a damaged file, the round trip of
// the test writer's files through storages, the registry of open files and the description map.
#include "../base/StorageTestSupport.h"
#include "../support/PrerenderedFontWriter.h"
#include "FontTestSupport.h"

#include "visual/NYXFont.h"
#include "visual/NYXGlyphCache.h"
#include "visual/NYXPrerenderedFont.h"

#include <random>

using namespace prerendered;

namespace {

// The words before the reason in the mapping errors compared below; the tests append the reason
// itself.
const std::u16string MappingFailed = u"レンダリング済みフォントのマッピングに失敗しました : ";

// The glyph's rows are filled with 0xEE beforehand, so a byte that Retrieve leaves alone can be
// told from one decoded as 0. The pitch is the distance between rows in bytes and must not be less
// than the glyph's width.
std::vector<uint8_t> Decode(const std::string &file, vex_uint32 index, vex_int pitch)
{
    tNYXPrerenderedFontImage image(reinterpret_cast<const vex_uint8 *>(file.data()), file.size());
    tNYXPrerenderedGlyph g = image.GetGlyph(index);
    std::vector<uint8_t> rows(static_cast<size_t>(pitch) * g.Height, 0xEE);
    image.Retrieve(g, rows.data(), pitch);
    return rows;
}

// A glyph whose data goes into the file as given, already encoded, so a case can hold cut-off or
// overlong runs. MakeGlyph, by contrast, starts from coverage values.
tGlyphSpec Raw(char16_t code, uint16_t w, uint16_t h, std::string data)
{
    tGlyphSpec g;
    g.Code = code;
    g.Width = w;
    g.Height = h;
    g.Data = std::move(data);
    return g;
}

std::vector<uint8_t> RandomCoverage(size_t n, unsigned seed)
{
    // About one byte in three is a fresh value from 0 to 64 and the others repeat the one before,
    // which gives both runs and single values to encode. The seed is fixed, so a failure comes
    // back on the next run.
    std::mt19937 rng(seed);
    std::vector<uint8_t> c(n);
    for (size_t i = 0; i < n; i++) c[i] = rng() % 3 == 0 ? static_cast<uint8_t>(rng() % 65) : (i ? c[i - 1] : 0);
    return c;
}

} // namespace

TEST(PrerenderedFontImage, RunsRepeatThePreviousByte)
{
    // In version 0 the byte 0x41 announces a run and the next byte is its count: 05 41 03 is one 5
    // and three repeats. In version 1 a byte above 0x40 is itself the run, its count being the
    // byte less 0x40: 05 42 is one 5 and two repeats.
    struct {
        int version;
        std::string data;
        uint16_t w, h;
        std::vector<uint8_t> out;
    } cases[] = {
        {0, std::string("\x05\x41\x03", 3), 4, 1, {5, 5, 5, 5}},
        {1, std::string("\x05\x42", 2), 3, 1, {5, 5, 5}},
        {0, std::string("\x41\x02\x07", 3), 3, 1, {0, 0, 7}},       // a leading run repeats 0
        {1, std::string("\x43\x09", 2), 3, 1, {0, 0, 0}},           // three 0s fill the glyph
        {0, std::string("\x01\x41\xFF", 3), 2, 2, {1, 1, 1, 1}},    // stops at width x height
        {1, std::string("\x02\x03", 2), 2, 2, {2, 3, 0, 0}},        // the file ends: the rest is 0
        {0, std::string("\x09\x41", 2), 2, 1, {9, 0}},              // a run without its count
    };
    for (const auto &c : cases) {
        std::string file = MakeFile(c.version, {Raw(u'x', c.w, c.h, c.data)});
        std::vector<uint8_t> rows = Decode(file, 0, c.w);
        EXPECT_EQ(rows, c.out) << "version " << c.version << " data " << c.data.size();
    }
    // Rows are laid out at the pitch; the padding is not written.
    std::string file = MakeFile(1, {Raw(u'x', 2, 2, std::string("\x01\x02\x03\x04", 4))});
    EXPECT_EQ(Decode(file, 0, 4), (std::vector<uint8_t>{1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE}));
}

TEST(PrerenderedFontImage, CodedGlyphsComeBackInBothVersions)
{
    for (int version : {0, 1}) {
        std::vector<tGlyphSpec> glyphs;
        std::vector<std::vector<uint8_t>> coverage;
        const char16_t codes[] = {u'A', u'B', u'漢'};
        for (int i = 0; i < 3; i++) {
            // The sizes are 7x9, 8x10 and 9x11, so width and height differ in each glyph and
            // swapping them would show.
            coverage.push_back(RandomCoverage(static_cast<size_t>(7 + i) * (9 + i), 17 + i + version));
            // The horizontal origin runs through -1, 0 and 1, so a reader that dropped the sign
            // would fail on the first glyph.
            glyphs.push_back(MakeGlyph(codes[i], static_cast<uint16_t>(7 + i), static_cast<uint16_t>(9 + i),
                                       coverage.back(), version, static_cast<int16_t>(i - 1), 15));
        }
        std::string file = MakeFile(version, glyphs);
        tNYXPrerenderedFontImage image(reinterpret_cast<const vex_uint8 *>(file.data()), file.size());
        EXPECT_EQ(image.GetVersion(), version);
        EXPECT_EQ(image.GetCount(), 3u);
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(image.Find(codes[i]), i);
            EXPECT_EQ(Decode(file, static_cast<vex_uint32>(i), 7 + i), coverage[i]) << version << " " << i;
            tNYXPrerenderedGlyph g = image.GetGlyph(static_cast<vex_uint32>(i));
            EXPECT_EQ(g.OriginX, i - 1);
            EXPECT_EQ(g.OriginY, 15);
        }
        // The codes in the file ascend, and the three misses fall between two of them, before the
        // first and after the last.
        EXPECT_EQ(image.Find(u'C'), -1);
        EXPECT_EQ(image.Find(u'0'), -1);
        EXPECT_EQ(image.Find(0xFFFF), -1);
    }
    // A file without glyphs is valid: it opens, and every search in it has to come back
    // empty-handed rather than read a table entry.
    std::string empty = MakeFile(0, {});
    EXPECT_EQ(tNYXPrerenderedFontImage(reinterpret_cast<const vex_uint8 *>(empty.data()), empty.size()).Find(u'A'), -1);
}

TEST(PrerenderedFontImage, DamagedFilesAreRefused)
{
    // The layout behind the offsets below: a header of 36 bytes, two codes of two bytes at 36,
    // then records of 20 bytes at 40 and 60, each beginning with its data offset. The glyph count
    // stands at 24. A change in the writer's layout moves all of these.
    const std::string good = MakeFile(1, {MakeGlyph(u'A', 2, 2, {1, 2, 3, 4}, 1), MakeGlyph(u'B', 1, 1, {5}, 1)});
    // Overwrites bytes in place, so the file keeps its size and differs from the good one only
    // there.
    auto with = [&](size_t at, std::string bytes) {
        std::string f = good;
        f.replace(at, bytes.size(), bytes);
        return f;
    };
    // Built at full length, because with goes by the string's size and a literal would end at its
    // first zero byte.
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        Put32(s, 0, v);
        return s;
    };
    const std::u16string signature = u"Signature not found or invalid pre-rendered font file.";
    const std::u16string table = u"Invalid glyph table.";
    // Each case damages one thing, so the reason shows which check refused it. The offset at 32,
    // for example, is set to 30 bytes before the end, too few for two records of 20 bytes.
    struct {
        std::string file;
        std::u16string reason;
    } cases[] = {
        {good.substr(0, 35), signature},
        {"", signature},
        {with(0, "nyx"), signature},
        {with(21, "\x1b"), signature},
        {with(23, "\x01"), u"Not a 16-bit UNICODE font file."},
        {with(22, "\x02"), u"Invalid header version."},
        {with(24, le32(3)), table},            // one code and record too many
        {with(24, le32(0xFFFFFFFF)), table},   // sizes that would wrap in 32 bits
        {with(24, le32(0x80000000)), table},
        {with(28, le32(static_cast<uint32_t>(good.size() - 1))), table},
        {with(28, le32(0xFFFFFFFF)), table},
        {with(32, le32(static_cast<uint32_t>(good.size() - 30))), table},
        {with(36, "B"), table},                                  // codes do not ascend
        {with(40, le32(static_cast<uint32_t>(good.size()))), table}, // data offset past the end
        {with(60, le32(0xFFFFFFF0)), table},
        // more pixels than the data to the file's end can give, at most 255 for two bytes in version 0
        // and 191 for one in version 1
        {MakeFile(1, {Raw(u'A', 46000, 46000, std::string("\xFF", 1))}), table},
        {MakeFile(1, {Raw(u'A', 2, 96, std::string("\xFF", 1))}), table},
        {MakeFile(0, {Raw(u'A', 16, 16, std::string("\x41\xFF", 2))}), table},
        {MakeFile(0, {Raw(u'A', 2, 1, std::string("\x41", 1))}), table},
        {MakeFile(1, {Raw(u'A', 24000, 24000, std::string(40, '\xFF')), Raw(u'B', 1, 1, "x")}), table},
    };
    for (const auto &c : cases) {
        // The constructor alone must refuse the file; no glyph is looked up or decoded here.
        EXPECT_EQ(fonttest::ErrorOf([&] {
                      tNYXPrerenderedFontImage(reinterpret_cast<const vex_uint8 *>(c.file.data()), c.file.size());
                  }),
                  MappingFailed + c.reason)
            << "size " << c.file.size();
    }
    // Glyphs their data can just give are kept.
    for (const std::string &f : {MakeFile(1, {Raw(u'A', 191, 1, std::string("\xFF", 1))}),
                                 MakeFile(0, {Raw(u'A', 15, 17, std::string("\x41\xFF", 2))}),
                                 MakeFile(0, {Raw(u'A', 256, 1, std::string("\x41\xFF\x07", 3))})}) {
        // These sit right at the limits refused above: 191x1 is 191 pixels from one byte where
        // 2x96 asks for 192, and 15x17 is 255 from two bytes where 16x16 asks for 256. In the
        // last, 255 repeats and one plain byte make 256.
        EXPECT_EQ(fonttest::ErrorOf([&] {
                      tNYXPrerenderedFontImage(reinterpret_cast<const vex_uint8 *>(f.data()), f.size());
                  }),
                  u"(nothing raised)");
    }
    // An empty glyph's offset is never read.
    std::string f = MakeFile(1, {MakeGlyph(u'A', 2, 2, {1, 2, 3, 4}, 1), Raw(u'B', 0, 3, "")});
    // Header 36, codes 4 and the first record 20 lead to 60, the data offset of the second glyph.
    // The same field with a bad offset was refused above, where that glyph had a pixel.
    Put32(f, 36 + 4 + 20, 0xFFFFFFFF);
    EXPECT_EQ(fonttest::ErrorOf([&] {
                  tNYXPrerenderedFontImage(reinterpret_cast<const vex_uint8 *>(f.data()), f.size());
              }),
              u"(nothing raised)");
}

namespace {

// Writes font files into the test's storage and ties them to font descriptions. Those ties are
// reached through free functions and not held by the fixture, so they are undone after each test,
// before the storage fixture is taken down.
class PrerenderedFontFiles : public storagetest::StorageFixture
{
protected:
    void SetUp() override
    {
        fonttest::UseTestFonts();
        StorageFixture::SetUp();
    }
    void TearDown() override
    {
        NYXUnmapAllPrerenderedFonts();
        StorageFixture::TearDown();
    }
    // A three-glyph file ('A', 'B', '漢') of a version at rel; its storage name.
    ttstr Write(const std::string &rel, int version, uint8_t fill = 32)
    {
        std::vector<tGlyphSpec> glyphs;
        // The tests read this glyph back: 3x2 pixels all of value fill, origin (1, 10) and advance
        // 9.
        glyphs.push_back(MakeGlyph(u'A', 3, 2, std::vector<uint8_t>(6, fill), version, 1, 10, 9));
        glyphs.push_back(MakeGlyph(u'B', 2, 2, {1, 2, 3, 4}, version));
        glyphs.push_back(MakeGlyph(u'漢', 4, 4, std::vector<uint8_t>(16, 64), version));
        Make(rel, MakeFile(version, glyphs));
        return storagetest::W("file://." + Path(rel));
    }
    // Descriptions made here differ in height alone, which is enough to make them separate keys of
    // the map.
    tNYXFont Font(vex_int height) const
    {
        tNYXFont f;
        f.Height = height;
        f.Face = u"DejaVu Sans";
        return f;
    }
};

} // namespace

TEST_F(PrerenderedFontFiles, OneFileServesManyDescriptions)
{
    ttstr name = Write("a.pf", 0);
    // The count is compared with its value at the start, since other tests may have raised it
    // already.
    const vex_int generation = NYXGetFontGeneration();
    NYXMapPrerenderedFont(Font(20), name);
    EXPECT_EQ(NYXGetFontGeneration(), generation + 1);
    NYXMapPrerenderedFont(Font(30), name);
    // Each successful get hands out a reference that the caller releases. Both pointers are the
    // same object here, yet it takes two releases.
    tNYXPrerenderedFont *a = NYXGetMappedPrerenderedFont(Font(20));
    tNYXPrerenderedFont *b = NYXGetMappedPrerenderedFont(Font(30));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(NYXGetMappedPrerenderedFont(Font(25)), nullptr);
    tNYXPrerenderedGlyph g;
    ASSERT_TRUE(a->Find(u'A', g));
    EXPECT_EQ(g.Width, 3);
    EXPECT_EQ(g.Advance, 9);
    EXPECT_FALSE(a->Find(u'?', g));
    a->Release();
    b->Release();

    // Untying both descriptions closes the file.
    NYXUnmapPrerenderedFont(Font(20));
    EXPECT_TRUE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(name)));
    NYXUnmapPrerenderedFont(Font(30));
    EXPECT_FALSE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(name)));
    // Two ties and two unties each raised the generation by one.
    EXPECT_EQ(NYXGetFontGeneration(), generation + 4);
    NYXUnmapPrerenderedFont(Font(30)); // nothing tied: nothing happens
    EXPECT_EQ(NYXGetFontGeneration(), generation + 4);
}

TEST_F(PrerenderedFontFiles, ASecondFileReplacesTheFirstWhichClosesWhenUnused)
{
    ttstr first = Write("first.pf", 0), second = Write("second.pf", 1, 48);
    NYXMapPrerenderedFont(Font(20), first);
    // This reference keeps the first file open after its description has gone to the second; the
    // release below is the last one and closes it.
    tNYXPrerenderedFont *user = NYXGetMappedPrerenderedFont(Font(20)); // a bitmap drawing with it
    NYXMapPrerenderedFont(Font(20), second);
    EXPECT_TRUE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(first)));
    user->Release();
    EXPECT_FALSE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(first)));
    tNYXPrerenderedFont *now = NYXGetMappedPrerenderedFont(Font(20));
    ASSERT_NE(now, nullptr);
    // The first file was written as version 0 and the second as version 1, so the version tells
    // which one is tied.
    EXPECT_EQ(now->GetImage().GetVersion(), 1);
    now->Release();
}

TEST_F(PrerenderedFontFiles, CharactersOfTheFileComeFromIt)
{
    ttstr name = Write("a.pf", 1, 40);
    NYXMapPrerenderedFont(Font(20), name);
    tNYXPrerenderedFont *pf = NYXGetMappedPrerenderedFont(Font(20));
    tNYXFontAndCharacterData key;
    key.Font = Font(20);
    key.Antialiased = true;
    key.Character = u'A';
    tNYXCharacterData *a = NYXGetCharacterData(key, pf, 16, 0);
    EXPECT_EQ(a->BlackBoxX, 3);
    EXPECT_EQ(a->BlackBoxY, 2);
    EXPECT_EQ(a->OriginX, 1);
    // The origin is measured from the 16 passed in: 16 less the file's 10 gives 6.
    EXPECT_EQ(a->OriginY, 16 - 10);
    EXPECT_EQ(a->CellIncX, 9);
    // Rows three bytes wide are stored four bytes apart, so the pixels below are reached through
    // the pitch and not the width.
    EXPECT_EQ(a->Pitch, 4);
    for (vex_int y = 0; y < 2; y++)
        for (vex_int x = 0; x < 3; x++) EXPECT_EQ(a->GetData()[y * a->Pitch + x], 40);
    // The same key gives the same object with a further reference, hence the two releases.
    tNYXCharacterData *again = NYXGetCharacterData(key, pf, 16, 0);
    EXPECT_EQ(again, a);
    again->Release();
    a->Release();
    pf->Release();
}

TEST_F(PrerenderedFontFiles, FilesThatCannotBeMappedAreReported)
{
    Make("empty.pf", "");
    EXPECT_EQ(fonttest::ErrorOf([&] { NYXMapPrerenderedFont(Font(20), storagetest::W("file://." + Path("empty.pf"))); }),
              MappingFailed + u"CreateFileMapping failed.");
    // An empty file is valid in itself, so the changed byte 23 is the sole cause of the refusal.
    std::string bad = MakeFile(0, {});
    bad[23] = 1;
    Make("bad.pf", bad);
    ttstr badname = storagetest::W("file://." + Path("bad.pf"));
    EXPECT_EQ(fonttest::ErrorOf([&] { NYXMapPrerenderedFont(Font(20), badname); }),
              MappingFailed + u"Not a 16-bit UNICODE font file.");
    // A failed mapping must leave nothing behind, neither an open file nor a tie to the
    // description.
    EXPECT_FALSE(NYXIsPrerenderedFontOpen(NYXGetPlacedPath(badname)));
    EXPECT_EQ(NYXGetMappedPrerenderedFont(Font(20)), nullptr);
    // For a missing file the test asks only that some error is raised and leaves its text open.
    EXPECT_NE(fonttest::ErrorOf([&] { NYXMapPrerenderedFont(Font(20), storagetest::W("file://." + Path("none.pf"))); }),
              u"(nothing raised)");
}
