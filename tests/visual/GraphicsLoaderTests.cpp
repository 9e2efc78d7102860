// The load pipeline and the graphic cache over files in a temporary folder: extension guessing, colour
// keys, tiling, masks, province names, meta information, handler registration, BMP saving, the cache's
// keys and limits, the preloader's log line and the compact event.
#include "../base/StorageTestSupport.h"
#include "../support/YQMTestEncoder.h"
#include "NYXLog.h"
#include "VEXCommandLineHost.h"
#include "VEXInterface.h"
#include "VEXVariant.h"
#include "visual/NYXBaseBitmap.h"
#include "visual/NYXGraphicsLoader.h"
#include "NYXEventHooks.h"

using namespace storagetest;

namespace {
std::string U8(const ttstr &s) { return VEXToUtf8(s); }

// Gives each case an initialised loader and the base fixture's storage, with helpers that make
// images there and read pixels back.
class GraphicsLoaderTest : public StorageFixture {
protected:
    // The default limit of 40 MiB is what a case gets when it asks for 0xFFFFFFFF. The limit in
    // force starts at 0, so the cases that examine the cache raise it themselves.
    void SetUp() override {
        StorageFixture::SetUp();
        NYXInitPixelOps();
        NYXInitGraphicsLoader();
        NYXSetGraphicCacheDefaultLimit(40u << 20);
        NYXSetGraphicCacheLimit(0);
    }
    // The loader is shut down before the base fixture, the reverse of SetUp.
    void TearDown() override {
        NYXUninitGraphicsLoader();
        StorageFixture::TearDown();
    }
    // A w x h 32-bit bitmap filled by f(x, y), saved as a BMP (32-bit keeps alpha).
    template <typename F> void SaveBMP(const std::string &name, int w, int h, F f, const char16_t *mode = u"bmp32") {
        tNYXBaseBitmap bmp(w, h, 32);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) static_cast<vex_uint32 *>(bmp.GetScanLineForWrite(y))[x] = f(x, y);
        // The bitmap is 32-bit in every case; mode alone decides the format of the file, so the
        // same helper also makes the 24-bit and 8-bit files.
        NYXSaveAsBMP(W(name), mode, &bmp);
    }
    void Solid(const std::string &name, int w, int h, vex_uint32 colour) {
        SaveBMP(name, w, h, [&](int, int) { return colour; });
    }
    // Runs ImageMagick inside Root, so the arguments can use bare file names. Its error output is
    // dropped; a failure shows only as false.
    bool Convert(const std::string &args) {
        return std::system(("cd '" + Root + "' && convert " + args + " 2>/dev/null").c_str()) == 0;
    }
    // Only for 32-bit bitmaps; the 8-bit ones are read through vex_uint8 in the cases themselves.
    static vex_uint32 At(const tNYXBaseBitmap &b, int x, int y) {
        return static_cast<const vex_uint32 *>(b.GetScanLine(y))[x];
    }
    // Returns "" when nothing was raised, so comparing with an expected message also fails if the
    // error never came. Exceptions of other types pass through.
    std::string Error(const std::function<void()> &f) {
        try {
            f();
        } catch (const eVEXError &e) {
            return U8(e.GetMessage());
        }
        return "";
    }
};

// A handler that counts its calls and gives a 2 x 1 image of one colour.
int CountedCalls = 0;
// The stream is never read, so the content of the file does not matter. The size is reported
// before a row is asked for, and the call with -1 ends the image. CountedCalls shows whether a
// load really reached this handler.
void CountingHandler(void *, void *cb, tNYXImageSizeCallback size, tNYXImageRowCallback row,
                     tNYXImageMetaInfoCallback, tVEXBinaryStream *, vex_int, tNYXImageLoadMode) {
    CountedCalls++;
    size(cb, 2, 1);
    vex_uint32 *r = static_cast<vex_uint32 *>(row(cb, 0));
    r[0] = r[1] = 0xFF123456;
    row(cb, -1);
}
} // namespace

TEST_F(GraphicsLoaderTest, ExtensionsAreGuessedNewestRegistrationFirst) {
    // The two files differ in colour, blue for the BMP and green for the PNG, so the pixel tells
    // which one the bare name found.
    Solid("bg.bmp", 2, 2, 0xFF0000FF);
    ASSERT_TRUE(Convert("-size 2x2 xc:'#00ff00' PNG24:bg.png"));
    tNYXBaseBitmap b(1, 1);
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"bg"), NYXNoColorKey, 0, 0, ilmColor, nullptr, nullptr);
    EXPECT_EQ(At(b, 0, 0), 0xFF00FF00u); // bg.png: ".png" was registered after ".bmp"
    // The name is passed without normalising it. The file exists, but its upper-case extension
    // matches no handler, which gives a different message from the missing file below.
    Make("a.PNG", "x");
    EXPECT_EQ(Error([&] { NYXLoadGraphicUncached(&b, u"a.PNG", 0, 0, 0, ilmColor, nullptr, nullptr); }),
              "a.PNG は未知の画像形式です");
    EXPECT_EQ(Error([&] { NYXLoadGraphicUncached(&b, u"none", 0, 0, 0, ilmColor, nullptr, nullptr); }),
              "none について適切な拡張子を持ったファイルを見つけられませんでした");
    // a handler of our own for ".bmp" takes over; removing it gives ".bmp" back
    NYXAddGraphicHandler(u".bmp", CountingHandler, nullptr);
    // The counter is shared by all cases in the process, so each user resets it.
    CountedCalls = 0;
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"bg.bmp"), NYXNoColorKey, 0, 0, ilmColor, nullptr, nullptr);
    EXPECT_EQ(CountedCalls, 1);
    NYXRemoveGraphicHandler(u".bmp", CountingHandler, nullptr);
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"bg.bmp"), NYXNoColorKey, 0, 0, ilmColor, nullptr, nullptr);
    // A count still at 1 shows that CountingHandler was not asked again; the blue pixel shows that
    // the file itself was decoded.
    EXPECT_EQ(CountedCalls, 1);
    EXPECT_EQ(At(b, 0, 0), 0xFF0000FFu);
}

TEST_F(GraphicsLoaderTest, SmallImagesAreTiledToTheWantedSize) {
    // Green holds x and blue holds y, so a tile that starts at the wrong place shows up at once.
    SaveBMP("t.bmp", 10, 10, [](int x, int y) { return 0xFF000000u | x << 8 | y; });
    tNYXBaseBitmap b(1, 1);
    // 25 x 15 takes two and a half tiles across and one and a half down: pixel (23, 12) must
    // repeat (3, 2), which is 0xFF000302.
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"t.bmp"), NYXNoColorKey, 25, 15, ilmColor, nullptr, nullptr);
    ASSERT_EQ(b.GetWidth(), 25u);
    ASSERT_EQ(b.GetHeight(), 15u);
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 25; x++) ASSERT_EQ(At(b, x, y), 0xFF000000u | (x % 10) << 8 | (y % 10)) << x << "," << y;
    // A wanted size below the image's own does not crop: the 10 pixels of width stay.
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"t.bmp"), NYXNoColorKey, 4, 4, ilmColor, nullptr, nullptr);
    EXPECT_EQ(b.GetWidth(), 10u);
    // bytes as well: the province path
    tNYXBaseBitmap p(1, 1, 8);
    NYXLoadGraphicUncached(&p, NYXNormalizeStorageName(u"t.bmp"), 0, 12, 11, ilmGray, nullptr, nullptr);
    EXPECT_EQ(p.GetWidth(), 12u);
    // Column 11 wraps to 1 and row 10 to 0, so these two bytes must be equal.
    EXPECT_EQ(static_cast<const vex_uint8 *>(p.GetScanLine(10))[11], static_cast<const vex_uint8 *>(p.GetScanLine(0))[1]);
}

TEST_F(GraphicsLoaderTest, ColourKeys) {
    // Magenta appears with alpha 0x80, 0xFF and 0x10, and one other colour has alpha 0, to show
    // how a key treats the alpha already in the file.
    SaveBMP("k.bmp", 4, 2, [](int x, int y) {
        const vex_uint32 row0[] = {0x80FF00FF, 0xFF102030, 0x00405060, 0xFFFF00FF};
        return y == 0 ? row0[x] : 0x10FF00FFu;
    });
    tNYXBaseBitmap b(1, 1);
    auto load = [&](vex_uint32 key) {
        NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"k.bmp"), key, 0, 0, ilmColor, nullptr, nullptr);
    };
    // A plain colour key compares red, green and blue only. Matching pixels get alpha 0 whatever
    // they had, and the rest become opaque: 0x00405060 turns into 0xFF405060.
    load(0x00FF00FF);
    EXPECT_EQ(At(b, 0, 0), 0x00FF00FFu);
    EXPECT_EQ(At(b, 1, 0), 0xFF102030u);
    EXPECT_EQ(At(b, 2, 0), 0xFF405060u);
    EXPECT_EQ(At(b, 0, 1), 0x00FF00FFu);
    load(NYXAutoColorKey); // magenta twice in the top row
    EXPECT_EQ(At(b, 3, 0) >> 24, 0u);
    EXPECT_EQ(At(b, 1, 0) >> 24, 255u);
    SaveBMP("d.bmp", 3, 1, [](int x, int) { return 0xFF000000u | (x + 1); });
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"d.bmp"), NYXAutoColorKey, 0, 0, ilmColor, nullptr, nullptr);
    EXPECT_EQ(At(b, 0, 0), 0xFF000001u); // all distinct: black is the key, nothing matches
    // load reads k.bmp again, not d.bmp. With this key the low 24 bits are the colour that pixels
    // are blended onto, so the opaque pixel keeps its value.
    load(0x04FFFFFF);
    EXPECT_EQ(At(b, 2, 0), 0xFFFFFFFFu); // alpha 0 matted onto white
    EXPECT_EQ(At(b, 1, 0), 0xFF102030u);
    // a palette index key
    ASSERT_TRUE(Convert("-size 4x1 xc:black -fill red -draw 'point 1,0' -fill lime -draw 'point 2,0' -type Palette "
                        "-compress none BMP3:p.bmp"));
    tNYXBaseBitmap idx(1, 1, 8);
    // ImageMagick chooses the order of the palette, so the index of red is read from the file
    // first instead of being assumed.
    NYXLoadGraphicUncached(&idx, NYXNormalizeStorageName(u"p.bmp"), 0, 0, 0, ilmPalettized, nullptr, nullptr);
    const vex_uint8 red = static_cast<const vex_uint8 *>(idx.GetScanLine(0))[1];
    // Here the low part of the key is a palette index, not a colour: the red pixel turns
    // transparent and the black one stays opaque.
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"p.bmp"), 0x03000000u | red, 0, 0, ilmColor, nullptr, nullptr);
    EXPECT_EQ(At(b, 1, 0) >> 24, 0u);
    EXPECT_EQ(At(b, 0, 0) >> 24, 255u);
}

TEST_F(GraphicsLoaderTest, MasksAndProvinceNames) {
    Solid("x.bmp", 3, 2, 0xFF112233);
    // The grey level of the mask becomes the alpha of the main image: 0x80 over 0xFF112233 gives
    // 0x80112233.
    ASSERT_TRUE(Convert("-size 3x2 xc:'#808080' -compress none BMP3:x_m.bmp"));
    tNYXBaseBitmap b(1, 1);
    // The starting text tells two results apart: a name that was looked for and not found is
    // emptied, while a load that does not look leaves it as it was.
    ttstr prov = u"unset";
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"x.bmp"), NYXNoColorKey, 0, 0, ilmColor, &prov, nullptr);
    EXPECT_EQ(At(b, 2, 1), 0x80112233u);
    EXPECT_TRUE(prov.IsEmpty());
    // x_m.png beside x_m.bmp: the mask with the main image's extension is tried first, then by registration
    ASSERT_TRUE(Convert("-size 3x2 xc:'#404040' PNG24:x_m.png"));
    // The masks have different greys, so 0x80 proves that x_m.bmp was taken although x_m.png
    // exists. y has only the PNG mask and gets 0x40.
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"x.bmp"), NYXNoColorKey, 0, 0, ilmColor, nullptr, nullptr);
    EXPECT_EQ(At(b, 0, 0) >> 24, 0x80u);
    Solid("y.bmp", 3, 2, 0xFF112233);
    ASSERT_TRUE(Convert("-size 3x2 xc:'#404040' PNG24:y_m.png"));
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"y.bmp"), NYXNoColorKey, 0, 0, ilmColor, nullptr, nullptr);
    EXPECT_EQ(At(b, 0, 0) >> 24, 0x40u);
    // a mask of another size
    Solid("z.bmp", 3, 2, 0xFF112233);
    // A 2 x 2 mask on a 3 x 2 image raises an error; it is neither tiled nor stretched.
    ASSERT_TRUE(Convert("-size 2x2 xc:white PNG24:z_m.png"));
    EXPECT_EQ(Error([&] {
                  NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"z.bmp"), NYXNoColorKey, 0, 0, ilmColor, nullptr,
                                         nullptr);
              }),
              "マスク画像のサイズがメイン画像のサイズと違います");
    // the province image by registration order; modes 1 and 2 look for neither
    Solid("x_p.bmp", 3, 2, 0xFF000001);
    // The name handed back is the normalised storage name, not the short one.
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"x.bmp"), NYXNoColorKey, 0, 0, ilmColor, &prov, nullptr);
    EXPECT_EQ(U8(prov), U8(NYXNormalizeStorageName(u"x_p.bmp")));
    tNYXBaseBitmap g(1, 1, 8);
    prov = u"unset";
    NYXLoadGraphicUncached(&g, NYXNormalizeStorageName(u"x.bmp"), 0, 0, 0, ilmGray, &prov, nullptr);
    EXPECT_EQ(U8(prov), "unset");
}

TEST_F(GraphicsLoaderTest, MetaInformationBecomesADictionary) {
    using namespace nYQMTest;
    tImage img{2, 1, {0xFF000000, 0xFFFFFFFF}};
    // The name "mode" is given twice on purpose, to settle which value the dictionary keeps.
    std::vector<std::pair<std::string, std::string>> tags = {{"mode", "3"}, {"mode", "4"}, {"kind", "test"}};
    Bytes file = ContainerFile(Yqm5File(img, 3, 8), &tags);
    WriteStorage(u"m.yqm", std::string(file.begin(), file.end()));
    tNYXBaseBitmap b(1, 1);
    iVEXDispatch2 *dict = nullptr;
    NYXLoadGraphic(&b, u"m.yqm", NYXNoColorKey, 0, 0, ilmColor, nullptr, &dict);
    ASSERT_NE(dict, nullptr);
    tVEXVariant v;
    ASSERT_EQ(dict->GetMember(0, u"mode", nullptr, &v, dict), 0);
    EXPECT_EQ(U8(ttstr(v)), "4"); // a later pair wins
    // The loader hands over a reference, which the caller has to release.
    dict->Release();
    Solid("plain.bmp", 1, 1, 0);
    // A pointer that is not null and must never be used: it shows that the loader itself writes
    // null when the image has no meta information.
    dict = reinterpret_cast<iVEXDispatch2 *>(1);
    NYXLoadGraphic(&b, u"plain.bmp", NYXNoColorKey, 0, 0, ilmColor, nullptr, &dict);
    EXPECT_EQ(dict, nullptr);
}

TEST_F(GraphicsLoaderTest, SavedBMPs) {
    // Alpha differs from pixel to pixel too, so the round trip proves that it is saved: (2, 1)
    // holds 0x2436587A.
    SaveBMP("s32.bmp", 3, 2, [](int x, int y) { return 0x12345678u + x * 0x01010101u + y * 0x10000000u; });
    tNYXBaseBitmap b(1, 1);
    NYXLoadGraphicUncached(&b, NYXNormalizeStorageName(u"s32.bmp"), NYXNoColorKey, 0, 0, ilmColor, nullptr, nullptr);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(At(b, x, y), 0x12345678u + x * 0x01010101u + y * 0x10000000u);
    SaveBMP("s24.bmp", 3, 5, [](int, int) { return 0xFFFFFFFFu; }, u"bmp24");
    // Three pixels take 9 bytes, padded to 12 because BMP rows are multiples of four. With 54
    // bytes of headers the file has 114.
    EXPECT_EQ(ReadFile(Path("s24.bmp")).size(), 54u + 12 * 5);
    SaveBMP("s8.bmp", 3, 5, [](int, int) { return 0xFFFFFFFFu; }, u"bmp8");
    // 1078 is the 54 bytes of headers plus 256 palette entries of 4 bytes; each row of 3 bytes is
    // padded to 4.
    EXPECT_EQ(ReadFile(Path("s8.bmp")).size(), 1078u + 4 * 5);
    EXPECT_EQ(Error([&] { SaveBMP("s.png", 1, 1, [](int, int) { return 0u; }, u"png"); }), "無効な保存画像形式です(png)");
    // saving empties the cache
    NYXSetGraphicCacheLimit(0xFFFFFFFFu);
    NYXLoadGraphic(&b, u"s32.bmp", NYXNoColorKey, 0, 0, ilmColor);
    EXPECT_EQ(NYXGetGraphicCacheCount(), 1u);
    // The saved file has nothing to do with the cached one; the whole cache is emptied, not just
    // an entry of the same name.
    SaveBMP("other.bmp", 1, 1, [](int, int) { return 0u; });
    EXPECT_EQ(NYXGetGraphicCacheCount(), 0u);
}

TEST_F(GraphicsLoaderTest, CacheKeysAndLimits) {
    NYXAddGraphicHandler(u".cnt", CountingHandler, nullptr);
    Make("c.cnt");
    Make("d.cnt");
    NYXSetGraphicCacheLimit(0xFFFFFFFFu);
    // 0xFFFFFFFF is not kept as a number: it selects the default, here 40 MiB.
    EXPECT_EQ(NYXGetGraphicCacheLimit(), 40u << 20);
    CountedCalls = 0;
    tNYXBaseBitmap a(1, 1), b(1, 1);
    NYXLoadGraphic(&a, u"c.cnt", 0, 0, 0, ilmColor);
    // Same name and same arguments as the load before, so the picture comes from the cache and the
    // handler is not run again.
    NYXLoadGraphic(&b, u"c.cnt", 0, 0, 0, ilmColor);
    EXPECT_EQ(CountedCalls, 1);
    EXPECT_EQ(At(b, 1, 0), 0xFF123456u & 0xFFFFFFFF);
    NYXLoadGraphic(&b, u"c.cnt", 1, 0, 0, ilmColor); // another key: another entry
    NYXLoadGraphic(&b, u"c", 0, 0, 0, ilmColor);     // the name as given: another entry
    // One run for the first two loads and one for each of the next two. The same file now fills
    // three entries.
    EXPECT_EQ(CountedCalls, 3);
    EXPECT_EQ(NYXGetGraphicCacheCount(), 3u);
    // limit 1000000000 with a default of 40 MiB
    NYXSetGraphicCacheLimit(1000000000);
    // A limit above the default is brought down to it.
    EXPECT_EQ(NYXGetGraphicCacheLimit(), 40u << 20);
    // -1 with a default of 0: only the newest stays after each load
    NYXSetGraphicCacheDefaultLimit(0);
    NYXSetGraphicCacheLimit(0xFFFFFFFFu);
    // Lowering the limit drops the entries at once, without waiting for another load.
    EXPECT_EQ(NYXGetGraphicCacheCount(), 0u);
    NYXLoadGraphic(&a, u"c.cnt", 0, 0, 0, ilmColor);
    NYXLoadGraphic(&a, u"d.cnt", 0, 0, 0, ilmColor);
    EXPECT_EQ(NYXGetGraphicCacheCount(), 1u);
    // compact events through the hook list: 14 keeps, 15 empties
    NYXDeliverCompactEvent(14);
    EXPECT_EQ(NYXGetGraphicCacheCount(), 1u);
    NYXDeliverCompactEvent(15);
    EXPECT_EQ(NYXGetGraphicCacheCount(), 0u);
    // default limits by memory and option
    constexpr vex_uint64 MiB = 1u << 20;
    // Large memory gives a tenth in whole MiB: 2048 gives 204 and 4096 gives 409, while 300 gives
    // 40 and 64 gives nothing. A number in the option wins over the memory, so 100 holds even with
    // 64 MiB, but it is capped at 4095, the last whole MiB below 4 GiB.
    EXPECT_EQ(NYXComputeGraphicCacheDefaultLimit(u"", 64 * MiB), 0u);
    EXPECT_EQ(NYXComputeGraphicCacheDefaultLimit(u"auto", 300 * MiB), 40 * MiB);
    EXPECT_EQ(NYXComputeGraphicCacheDefaultLimit(u"-1", 2048 * MiB), 204 * MiB);
    EXPECT_EQ(NYXComputeGraphicCacheDefaultLimit(u"100", 64 * MiB), 100 * MiB);
    EXPECT_EQ(NYXComputeGraphicCacheDefaultLimit(u"999999", 64 * MiB), 4095 * MiB);
    EXPECT_EQ(NYXComputeGraphicCacheDefaultLimit(u"", 4096 * MiB), 409 * MiB);
}

namespace {
// Kept outside the fixture because the log callback is a plain function with no context argument;
// a case clears it before use.
std::vector<std::string> LoggedLines;
void KeepLine(const ttstr &line) { LoggedLines.push_back(U8(line)); }
} // namespace

TEST_F(GraphicsLoaderTest, TouchImagesLogsOneLine) {
    // b.bmp is left out on purpose, so that the list has a failure between two images that load.
    Solid("a.bmp", 4, 4, 0xFF000000);
    Solid("c.bmp", 4, 4, 0xFF000000);
    NYXSetGraphicCacheLimit(0xFFFFFFFFu);
    LoggedLines.clear();
    NYXSetOnLogCallback(KeepLine);
    NYXTouchImages({u"a.bmp", u"b.bmp", u"c.bmp"}, 0, 0);
    // Taken off right after the call, so that later log output does not reach LoggedLines.
    NYXSetOnLogCallback(nullptr);
    ASSERT_FALSE(LoggedLines.empty());
    // Only the last line is examined, as others may have been logged before it.
    const std::string &line = LoggedLines.back();
    std::string error;
    try {
        // Opens the missing file directly to obtain the message the log should quote, so the test
        // does not depend on its wording.
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(NYXNormalizeStorageName(u"b.bmp"), 0));
    } catch (const eVEXError &e) {
        error = U8(e.GetMessage());
    }
    const std::string head = "(info) Touching a.bmp, b.bmp(error!:" + error + "), c.bmp (elapsed ";
    EXPECT_EQ(line.find(head), 9u) << line; // after the log's "hh:mm:ss " stamp
    EXPECT_EQ(line.substr(line.size() - 3), "ms)");
    // a.bmp and c.bmp are both cached: the failure in the middle did not stop the rest.
    EXPECT_EQ(NYXGetGraphicCacheCount(), 2u);
    // a negative budget: the limit less that much; nothing when it takes the whole limit
    NYXClearGraphicCache();
    // 64 bytes is exactly one of these images, 4 x 4 pixels of 4 bytes.
    NYXSetGraphicCacheDefaultLimit(64);
    NYXSetGraphicCacheLimit(0xFFFFFFFFu);
    // 64 less 64 leaves a budget of 0, so not even the first image is loaded.
    NYXTouchImages({u"a.bmp", u"c.bmp"}, -64, 0);
    EXPECT_EQ(NYXGetGraphicCacheCount(), 0u);
    NYXTouchImages({u"a.bmp", u"c.bmp"}, -63, 0);
    EXPECT_EQ(NYXGetGraphicCacheCount(), 1u); // a.bmp's 64 bytes reach the budget of 1
}
