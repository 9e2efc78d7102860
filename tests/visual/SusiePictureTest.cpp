// Susie picture modules (the C doubles in tests/plugins/susie_picture.c) through the image loader:
// extensions, decoding compared with the built-in BMP reader, errors, taking over and giving back an
// extension; and the readers of the blocks modules hand back.
#include "../base/StorageTestSupport.h"
#include "../plugins/SusieDoubles.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "VEXCommandLineHost.h"
#include "visual/NYXBaseBitmap.h"
#include "visual/NYXGraphicsLoader.h"
#include "visual/NYXSusiePicture.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <cstring>

using namespace storagetest;

namespace {
std::string U8(const ttstr &s) { return VEXToUtf8(s); }

// Appends v low byte first, the byte order BMP fields use: 40 becomes 28 00 00 00 in hex. The cast
// keeps just the low 8 bits of each shifted value.
void Put32(std::string &out, vex_uint32 v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
// Bits above the low 16 are dropped, so callers must pass values that fit a 16-bit field.
void Put16(std::string &out, vex_uint32 v)
{
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}

// A 40-byte header of a w x h image.
std::string InfoHeader(vex_int32 w, vex_int32 h, int bits, vex_uint32 clrused = 0)
{
    std::string out;
    Put32(out, 40);
    Put32(out, (vex_uint32)w);
    // A positive height means the rows are stored bottom-up, so the first row of the bits is the
    // bottom of the image.
    Put32(out, (vex_uint32)h);
    Put16(out, 1);
    Put16(out, (vex_uint32)bits);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // Zero stands for the full palette of the bit depth, 256 entries at 8 bits; another value
    // gives the number of entries that follow the header.
    Put32(out, clrused);
    Put32(out, 0);
    return out;
}

// What the double's "RAW!" form hands back as they stand.
std::string Raw(const std::string &info, const std::string &bits)
{
    std::string out = "RAW!";
    // The length marks where the info block ends and the bits begin, so a test can pass a header
    // that is cut short or lies about its own size.
    Put32(out, (vex_uint32)info.size());
    return out + info + bits;
}

// A BMP file with an OS/2 core header: 3 x 2, 1 bit, palette blue and red, bottom-up rows.
std::string CoreHeaderBMP()
{
    std::string out = "BM";
    Put32(out, 14 + 12 + 6 + 8);
    Put32(out, 0);
    // Offset of the pixel rows: 14 bytes of file header, 12 of core header and 6 of palette make
    // 32. With two rows of 4 bytes the whole file is 40 bytes.
    Put32(out, 14 + 12 + 6);
    Put32(out, 12);
    Put16(out, 3);
    Put16(out, 2);
    Put16(out, 1);
    Put16(out, 1);
    // Core header palettes have three-byte entries in blue, green, red order. The explicit length
    // is needed because the literal holds zero bytes, which would otherwise end the string early.
    out += std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    // Each 3-pixel row takes one byte padded to four. 0xA0 is 1010 0000, so the bottom row has
    // indices 1 0 1; 0x40 is 0100 0000, so the top row has 0 1 0.
    out += std::string("\xA0\0\0\0\x40\0\0\0", 8);
    return out;
}

// Drives the picture loader with test modules. Modules registered through Load are remembered in
// Loaded, so that whatever a test leaves registered is unloaded before the loader itself is shut
// down.
class SusiePictureTest : public StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        NYXInitPixelOps();
        NYXInitGraphicsLoader();
        NYXSetGraphicCacheDefaultLimit(40u << 20);
        NYXSetGraphicCacheLimit(0);
    }
    void TearDown() override
    {
        for (void *module : Loaded)
            NYXUnloadPictureSPI(module);
        NYXUninitGraphicsLoader();
        StorageFixture::TearDown();
    }
    void *Open(const char *double_name) { return Doubles.Open(double_name); }
    void *Load(const char *double_name)
    {
        void *module = Open(double_name);
        NYXLoadPictureSPI(module, true);
        // Recorded after the load has succeeded: if it raises, TearDown does not try to unload a
        // module that was never registered, which would itself be an error.
        Loaded.push_back(module);
        return module;
    }
    void Unload(void *module)
    {
        NYXUnloadPictureSPI(module);
        // Forgets the module so that TearDown does not unload it a second time. The module must
        // have come from Load, as erasing the end iterator is undefined.
        Loaded.erase(std::find(Loaded.begin(), Loaded.end(), module));
    }
    // The image as 32-bit words, row by row (an error raised is answered as its text in Error).
    std::vector<vex_uint32> Pixels(const std::string &name, vex_uint &w, vex_uint &h)
    {
        tNYXBaseBitmap b(1, 1);
        // Cleared on each call, so an empty Error afterwards means that this load succeeded. On
        // failure the result is empty and w and h keep their previous values.
        Error.clear();
        try
        {
            NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(W(name)), NYXNoColorKey, 0, 0, ilmColor, nullptr,
                                   nullptr);
        }
        catch (const eVEXError &e)
        {
            Error = U8(e.GetMessage());
            return {};
        }
        w = b.GetWidth();
        h = b.GetHeight();
        std::vector<vex_uint32> out;
        for (vex_uint y = 0; y < h; y++)
        {
            // Rows are fetched one at a time, so nothing here depends on the pitch or on the
            // storage order of the bitmap.
            const vex_uint32 *row = static_cast<const vex_uint32 *>(b.GetScanLine((vex_int)y));
            out.insert(out.end(), row, row + w);
        }
        return out;
    }
    std::vector<vex_uint32> Pixels(const std::string &name)
    {
        vex_uint w, h;
        return Pixels(name, w, h);
    }
    tSusieDoubles Doubles;
    std::vector<void *> Loaded;
    std::string Error;
};

TEST_F(SusiePictureTest, DeclaredPatternsBecomeLowerCaseExtensionsInOrderAndTheDescriptionIsLogged)
{
    void *module = Load("susie_picture");
    EXPECT_NE(U8(NYXGetLastLogLines(1)).find("(info) Susie plugin info : Test picture double 1.0"), std::string::npos);
    std::vector<std::string> exts;
    for (const ttstr &ext : NYXFindPictureSPI(module)->GetExtensions())
        exts.push_back(U8(ext));
    EXPECT_EQ(exts, (std::vector<std::string>{".mag", ".mki", ".max"}));
}

TEST_F(SusiePictureTest, DecodesAsTheBuiltInReaderDoes)
{
    Load("susie_picture");
    tNYXBaseBitmap source(5, 3, 32);
    // Alpha and blue vary with x and red with y, so swapped channels or flipped rows show up.
    // Pixel (1, 0) is 0x40002228. At x = 4 the alpha product is 0x100, which the shift pushes out
    // of the word, leaving alpha 0.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            static_cast<vex_uint32 *>(source.GetScanLineForWrite(y))[x] =
                (vex_uint32)(0x40 * x) << 24 | (vex_uint32)(0x30 * y) << 16 | 0x2200 | (vex_uint32)(40 * x);
    struct {
        const char *name;
        const char16_t *mode; // written by the BMP writer, or null for the OS/2 file
    } rows[] = {{"32-bit with alpha", u"bmp32"}, {"24-bit", u"bmp24"}, {"8-bit", u"bmp8"}, {"OS/2 header", nullptr}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        if (row.mode)
            NYXSaveAsBMP(W("x.bmp"), row.mode, &source);
        else
            Make("x.bmp", CoreHeaderBMP());
        // The same bytes under an extension the module declares: x.bmp goes to the built-in reader
        // and x.max to the module.
        Make("x.max", ReadStorage(W("x.bmp")));
        vex_uint w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        const std::vector<vex_uint32> builtin = Pixels("x.bmp", w1, h1);
        ASSERT_EQ(Error, "");
        const std::vector<vex_uint32> plugin = Pixels("x.max", w2, h2);
        ASSERT_EQ(Error, "");
        EXPECT_EQ(w2, w1);
        EXPECT_EQ(h2, h1);
        EXPECT_EQ(plugin, builtin);
        if (!row.mode)
        {
            // Fixed values as well, since two readers that agree could still both be wrong.
            EXPECT_EQ(w2, 3u);
            EXPECT_EQ(h2, 2u);
            EXPECT_EQ(plugin[0], 0xFF0000FFu); // the top row is the file's last: indices 0 1 0
            EXPECT_EQ(plugin[1], 0xFFFF0000u);
        }
        // Comparing with a u16string compares the text, not the pointers. The null check has to
        // come first, because a null pointer cannot be compared that way.
        if (row.mode && row.mode == std::u16string(u"bmp32"))
        {
            EXPECT_EQ(plugin[1] >> 24, 0x40u);
        }
    }
}

TEST_F(SusiePictureTest, ModuleFailuresAndUnusableBlocksAreErrors)
{
    Load("susie_picture");
    const std::string badHeader = U8(NYXFormatMessage(NYXImageLoadError, u"Non-supported bitmap header was given from susie plug-in."));
    // A 24-bit row of 2 pixels is 6 bytes padded to 8, and there are two rows.
    const std::string pixels24(8 * 2, '\x7F');
    // Each file breaks one thing. The cut header still claims 40 bytes but has 30; the palette
    // without room has 255 of 256 entries, while a declared count of 2 makes 8 bytes enough.
    // Twelve bytes of bits hold one and a half rows. An empty error expects success.
    struct {
        const char *name;
        std::string file;
        std::string error;
    } rows[] = {
        {"code 2", "ERR2", U8(NYXFormatMessage(NYXSusiePluginError, u"2"))},
        {"header of 20 bytes", Raw(std::string("\x14\0\0\0", 4) + std::string(16, '\0'), pixels24), badHeader},
        {"header cut short", Raw(InfoHeader(2, 2, 24).substr(0, 30), pixels24), badHeader},
        {"no room for the palette", Raw(InfoHeader(2, 2, 8) + std::string(4 * 255, '\0'), std::string(8, '\0')),
         badHeader},
        {"palette of its own size", Raw(InfoHeader(2, 2, 8, 2) + std::string(8, '\0'), std::string(8, '\0')), ""},
        {"rows cut short", Raw(InfoHeader(2, 2, 24), pixels24.substr(0, 12)),
         U8(ttstr(VEXReadError.GetMessage()))},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        Make("e.mag", row.file);
        Pixels("e.mag");
        EXPECT_EQ(Error, row.error);
    }
}

TEST_F(SusiePictureTest, AModuleTakesOverAnExtensionAndGivesItBack)
{
    // a file only the module reads: after unloading, the built-in reader refuses it again
    Make("x.bmp", Raw(InfoHeader(1, 1, 24), std::string("\x01\x02\x03\0", 4)));
    void *module = Load("susie_picture_bmp");
    // The bits are in blue, green, red order, so 01 02 03 reads as 0xFF030201, opaque, with the
    // fourth byte as row padding.
    EXPECT_EQ(Pixels("x.bmp"), std::vector<vex_uint32>{0xFF030201u});
    Unload(module);
    Pixels("x.bmp");
    EXPECT_NE(Error.find("This is not a Windows BMP file or an OS/2 BMP file."), std::string::npos) << Error;
}

TEST_F(SusiePictureTest, WrongModulesAndSecondLoadsAreRefusedLeavingNothingRegistered)
{
    const std::string notSusie = U8(ttstr(streamtest::Text(NYXNotSusiePlugin).c_str()));
    for (const char *wrong : {"susie_picture_am", "susie_archive"})
    {
        SCOPED_TRACE(wrong);
        void *module = Open(wrong);
        EXPECT_EQ(U8(ErrorOf([&] { NYXLoadPictureSPI(module, true); }).c_str()), notSusie);
        EXPECT_EQ(NYXFindPictureSPI(module), nullptr);
        EXPECT_EQ(U8(ErrorOf([&] { NYXUnloadPictureSPI(module); }).c_str()),
                  U8(NYXFormatMessage(NYXNotLoadedPlugin, NYXSusieModuleName(module))));
    }
    // The .mag extension belongs to the picture double, so an unknown format error shows that the
    // refused modules left no handler behind.
    Make("x.mag", "ERR2");
    Pixels("x.mag");
    EXPECT_NE(Error.find("未知の画像形式"), std::string::npos) << Error;

    void *module = Load("susie_picture");
    // Called directly rather than through Load, so the module stays in Loaded once. Searching
    // backwards from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(U8(ErrorOf([&] { NYXLoadPictureSPI(module, true); }).c_str()).rfind("内部エラーが発生しました", 0), 0u);
    // One unload must be enough: had the refused second load registered anything, .mag would still
    // be recognised below.
    Unload(module);
    Pixels("x.mag");
    EXPECT_NE(Error.find("未知の画像形式"), std::string::npos) << Error;
}

TEST(SusieBlocks, PatternsGiveLowerCaseExtensions)
{
    // Both semicolons and spaces separate patterns, everything after the star is kept (.tar.gz),
    // text without a star gives nothing, and a trailing semicolon adds no empty entry.
    struct {
        const char16_t *patterns;
        std::vector<std::string> exts;
    } rows[] = {
        {u"*.PIC;*.PI2", {".pic", ".pi2"}},
        {u"*.a *.Tar.GZ", {".a", ".tar.gz"}},
        {u"picture files", {}},
        {u"*.x;", {".x"}},
    };
    for (const auto &row : rows)
    {
        std::vector<ttstr> exts;
        NYXSusieParseExtensions(row.patterns, exts);
        std::vector<std::string> got;
        for (const ttstr &e : exts)
            got.push_back(U8(e));
        EXPECT_EQ(got, row.exts) << U8(row.patterns);
    }
}

TEST(SusieBlocks, ListingsAreReadOnlyInsideTheBlock)
{
    // two records, the second with a path and a name filling all 200 bytes, then 100 stray bytes
    std::vector<vex_uint8> block(2 * NYXSusieFileInfoSize + 100, 0);
    vex_uint8 *first = block.data(), *second = first + NYXSusieFileInfoSize;
    std::memcpy(first, "M", 1);
    first[NYXSusieFileInfoPosition] = 7;
    // The second byte of a little-endian size, so the value read is 1 * 256 = 256.
    first[NYXSusieFileInfoFileSize + 1] = 1;
    std::memcpy(first + NYXSusieFileInfoFileName, "a.txt", 5);
    std::memcpy(second, "M", 1);
    // Path and name fill their fields with no terminating zero, so the reader has to stop at the
    // end of each field.
    std::memset(second + NYXSusieFileInfoPath, 'p', 200);
    std::memset(second + NYXSusieFileInfoFileName, 'n', 200);
    // The stray tail begins like another record but is shorter than one, so the walk must end by
    // the block's size and not by the marker alone.
    std::memset(second + NYXSusieFileInfoSize, 'M', 100);
    const auto records = NYXSusieReadListing(block.data(), block.size());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Position, 7u);
    EXPECT_EQ(records[0].Size, 256u);
    EXPECT_EQ(records[0].Name, "a.txt");
    EXPECT_EQ(records[1].Path, std::string(200, 'p'));
    EXPECT_EQ(records[1].Name, std::string(200, 'n'));
    // an end record stops the walk
    second[0] = 0;
    EXPECT_EQ(NYXSusieReadListing(block.data(), block.size()).size(), 1u);
    EXPECT_TRUE(NYXSusieReadListing(nullptr, 0).empty());
}
} // namespace
