// Cursor files: a cursor made by icotool from an icon theme's PNG, hand-made cursors of every colour
// depth and animated cursors, damaged files of each kind, and the cursor numbers storage names get.
#include "NYXLocalFileStream.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "visual/platform/NYXCursorFiles.h"

#include "CursorFileSupport.h"
#include "../support/PeakMemory.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace cursorfile;

// A 2 x 2 DIB image of bpp bits (palette of black, white, red, green where there is one): top row
// colours 1 0, bottom row 2 3 (indices, or for 24/32 bits the palette colours); the AND mask makes the
// top left pixel transparent.
tBytes MakeDIB(int bpp, bool withmask = true)
{
    // Entries are 0x00RRGGBB, and the tests compare against them with an alpha byte on top: red
    // 0xFF0000 comes back as 0xFFFF0000 when opaque.
    const vex_uint32 palette[4] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
    tBytes b;
    Put32(b, 40);
    Put32(b, 2);
    Put32(b, 4); // height of colour and mask
    Put16(b, 1);
    Put16(b, bpp);
    // Six zero fields fill the header up to its 40 bytes. Among them are the compression at offset
    // 16 (0, uncompressed) and the number of colours used at offset 32, where 0 means the full
    // palette of the depth; the damaged cases below spoil both.
    for (int i = 0; i < 6; i++)
        Put32(b, 0);
    // The palette has to be full length because the header leaves the colour count at 0: 2 entries
    // at 1 bit, 16 at 4, 256 at 8. Entries from the fifth on are black and no pixel uses them.
    if (bpp <= 8)
        for (int i = 0; i < (1 << bpp); i++)
            Put32(b, i < 4 ? palette[i] : 0);
    const int rows[2][2] = {{2, 3}, {1, 0}}; // bottom-up
    for (const auto &row : rows) {
        tBytes r;
        // The leftmost pixel sits in the highest bit, and only the low bit of the index survives:
        // the bottom row 2 3 becomes 0 1, byte 0x40, so black and white stand where the other
        // depths have red and green.
        if (bpp == 1)
            r.push_back(static_cast<vex_uint8>((row[0] & 1) << 7 | (row[1] & 1) << 6)); // 1 bit: only 0/1
        else if (bpp == 4)
            r.push_back(static_cast<vex_uint8>(row[0] << 4 | row[1]));
        else if (bpp == 8)
            r = {static_cast<vex_uint8>(row[0]), static_cast<vex_uint8>(row[1])};
        else
            for (int x = 0; x < 2; x++) {
                // Colour bytes go blue, green, red, lowest first. At 32 bits the fourth byte stays
                // 0 for the whole image, and the depth test expects the mask to decide the
                // transparency then.
                vex_uint32 c = palette[row[x]];
                r.push_back(c & 0xFF);
                r.push_back((c >> 8) & 0xFF);
                r.push_back((c >> 16) & 0xFF);
                if (bpp == 32)
                    r.push_back(0);
            }
        // DIB rows are padded to a multiple of 4 bytes: at 24 bits the 6 bytes of two pixels
        // become (6 + 3) / 4 * 4 = 8. Without this the second row and the mask would be read from
        // the wrong place.
        r.resize((r.size() + 3) / 4 * 4, 0);
        b.insert(b.end(), r.begin(), r.end());
    }
    if (withmask) {
        // bottom row opaque, top row: left transparent
        Put32(b, 0x00000000);
        // A mask row is one bit per pixel padded to 4 bytes. Put32 writes the low byte first, so
        // 0x80 is the first byte in the file and its top bit is the leftmost pixel.
        Put32(b, 0x00000080);
    }
    return b;
}

// An animated cursor of two frames, three steps (sequence 1 0 1) at 6, 12 and 3 jiffies.
tBytes MakeAnimated(std::function<void(tBytes &anih, tBytes &seq, tBytes &rate, std::vector<tBytes> &frames)> spoil =
                        nullptr)
{
    // The arguments are 2 frames, 3 steps, a default rate of 10 jiffies and flags 3, which is 1
    // (frames are icon files) plus 2 (a sequence is present).
    tBytes anih = AnimatedHeader(2, 3, 10, 3), seq, rate; // icon frames, sequence
    for (vex_uint32 s : {1u, 0u, 1u})
        Put32(seq, s);
    for (vex_uint32 r : {6u, 12u, 3u})
        Put32(rate, r);
    // Both frames are complete cursor files of different depths, with hot spots (0, 1) and (1, 1),
    // so a test can tell which frame it got and that the frame's own hot spot was kept.
    std::vector<tBytes> frames = {MakeDirectory(MakeDIB(24), 2, 0, 1), MakeDirectory(MakeDIB(8), 2, 1, 1)};
    // The hook changes the separate parts before they are assembled, so a caller can shorten or
    // empty one chunk without working out its place in the finished file.
    if (spoil)
        spoil(anih, seq, rate, frames);
    return AssembleAnimated(anih, seq, rate, frames);
}

// Runs the same picture through the five depths and expects the same four pixels, top row first,
// although the DIB stores the bottom row first. MakeDirectory's default hot spot is (1, 0). At 1
// bit the bottom row differs, since MakeDIB can only store black and white there.
TEST(CursorFileReading, EveryColourDepthWithItsMask)
{
    for (int bpp : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bpp);
        tBytes file = MakeDirectory(MakeDIB(bpp));
        tNYXCursorData d;
        ASSERT_TRUE(NYXParseCursorFile(file.data(), file.size(), d));
        ASSERT_EQ(d.Frames.size(), 1u);
        const tNYXCursorImage &img = d.Frames[0];
        EXPECT_EQ(img.Width, 2);
        EXPECT_EQ(img.Height, 2);
        EXPECT_EQ(img.HotX, 1);
        EXPECT_EQ(img.HotY, 0);
        // The stored colour here is white, yet a masked pixel has to come out as 0 in all four
        // bytes, not as white with alpha 0.
        EXPECT_EQ(img.Pixels[0], 0u); // masked
        EXPECT_EQ(img.Pixels[1], 0xFF000000u);
        EXPECT_EQ(img.Pixels[2], bpp == 1 ? 0xFF000000u : 0xFFFF0000u);
        EXPECT_EQ(img.Pixels[3], bpp == 1 ? 0xFFFFFFFFu : 0xFF00FF00u);
    }
    // a 32-bit image with alpha uses it, and may leave the mask out; icons have their hot spot at 0, 0
    tBytes dib = MakeDIB(32, false);
    // Pixel data follows the 40-byte header directly, as 32-bit images have no palette here, and
    // starts with the bottom row. Byte 3 of that first pixel is its alpha, and one value other
    // than 0 is enough for the image's alpha to be used.
    dib[40 + 3] = 0x80; // bottom left pixel's alpha
    tBytes file = MakeDirectory(dib, 1);
    tNYXCursorData d;
    ASSERT_TRUE(NYXParseCursorFile(file.data(), file.size(), d));
    // Red with alpha 0x80 stays 0xFF in its channel, so the colours are straight and not
    // multiplied by alpha. The next check shows the same for white at alpha 0, which keeps its
    // colour.
    EXPECT_EQ(d.Frames[0].Pixels[2], 0x80FF0000u);
    EXPECT_EQ(d.Frames[0].Pixels[0], 0x00FFFFFFu);
    EXPECT_EQ(d.Frames[0].HotX, 0);
}

TEST(CursorFileReading, AnimatedCursorsKeepTheirSequenceAndRates)
{
    tBytes file = MakeAnimated();
    tNYXCursorData d;
    ASSERT_TRUE(NYXParseCursorFile(file.data(), file.size(), d));
    ASSERT_EQ(d.Frames.size(), 2u);
    EXPECT_EQ(d.Frames[0].HotY, 1);
    EXPECT_EQ(d.Sequence, (std::vector<vex_uint32>{1, 0, 1}));
    // A jiffy is 1/60 second and the durations are in milliseconds: 6 * 1000 / 60 = 100, 12 gives
    // 200 and 3 gives 50. They belong to the steps, not to the frames, so there are three for two
    // frames.
    EXPECT_EQ(d.StepDurations, (std::vector<vex_uint32>{100, 200, 50}));
    // without the sequence flag the steps are the frames in order, at the header's rate without "rate"
    tBytes plain = MakeAnimated([](tBytes &anih, tBytes &seq, tBytes &rate, std::vector<tBytes> &) {
        // The header's fields are 4 bytes, lowest byte first, so changing one byte sets a small
        // value: offset 4 holds the frames, 8 the steps and 32 the flags.
        anih[8] = 2;  // steps
        anih[32] = 1; // icon frames only
        seq.clear();
        rate.clear();
    });
    // The record from the first parse is used again on purpose: the parser must replace the
    // earlier sequence and durations, or the three old steps would still be there.
    ASSERT_TRUE(NYXParseCursorFile(plain.data(), plain.size(), d));
    EXPECT_EQ(d.Sequence, (std::vector<vex_uint32>{0, 1}));
    // 10 jiffies are 10 * 1000 / 60 = 166.67 milliseconds, cut down to 166.
    EXPECT_EQ(d.StepDurations, (std::vector<vex_uint32>{166, 166}));
}

TEST(CursorFileReading, DamagedFilesAreRefused)
{
    struct tCase
    {
        const char *Name;
        std::function<tBytes()> Make;
    };
    // Wraps a change to a valid 8-bit cursor of 1102 bytes: 22 of directory, then 40 of header,
    // 1024 of palette, 8 of pixels and 8 of mask. The function f is captured by copy because the
    // returned maker runs after this call has ended.
    auto cur = [](std::function<void(tBytes &)> f) {
        return [f] {
            tBytes b = MakeDirectory(MakeDIB(8));
            f(b);
            return b;
        };
    };
    auto ani = [](std::function<void(tBytes &, tBytes &, tBytes &, std::vector<tBytes> &)> f) {
        return [f] { return MakeAnimated(f); };
    };
    // In a cursor case byte 4 is the entry count, 14 to 17 the image size, 18 to 21 its offset,
    // and 22 + n is byte n of the DIB header. Setting byte 15 to 0x10 turns the size 1080 (0x0438)
    // into 0x1038 = 4152, far past the end. Colours used set to 2 leaves the pixel indices 2 and 3
    // without an entry; 0x200 = 512 is more than 8 bits can address.
    const tCase cases[] = {
        {"empty", [] { return tBytes(); }},
        {"truncated directory", cur([](tBytes &b) { b.resize(10); })},
        {"more entries than the file holds", cur([](tBytes &b) { b[4] = 200; })},
        {"image past the end", cur([](tBytes &b) { b[18] = 0xF0; })},
        {"image size past the end", cur([](tBytes &b) { b[15] = 0x10; })},
        {"truncated image", cur([](tBytes &b) { b.resize(b.size() - 9); })},
        {"bad depth", cur([](tBytes &b) { b[22 + 14] = 16; })},
        {"compressed", cur([](tBytes &b) { b[22 + 16] = 1; })},
        {"palette index beyond the colours", cur([](tBytes &b) { b[22 + 32] = 2; })},
        {"more colours than the depth has", cur([](tBytes &b) { b[22 + 33] = 2; })},
        {"zero width", cur([](tBytes &b) { b[22 + 4] = 0; })},
        {"huge width", cur([](tBytes &b) { b[22 + 7] = 0x7F; })},
        {"negative height", cur([](tBytes &b) { b[22 + 11] = 0xFF; })},
        {"header size past the image", cur([](tBytes &b) { b[22 + 1] = 0x10; })},
        {"damaged PNG", [] {
             // A correct PNG signature and the start of a header chunk that promises 13 bytes but
             // has none, so the image is recognised as PNG and must then fail in decoding.
             tBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
             return MakeDirectory(png);
         }},
        {"not a cursor", [] { return tBytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}; }},
        {"sequence index beyond the frames", ani([](tBytes &, tBytes &seq, tBytes &, std::vector<tBytes> &) { seq[0] = 2; })},
        {"fewer frames than the header says", ani([](tBytes &anih, tBytes &, tBytes &, std::vector<tBytes> &) { anih[4] = 3; })},
        {"short sequence", ani([](tBytes &, tBytes &seq, tBytes &, std::vector<tBytes> &) { seq.resize(8); })},
        {"short rates", ani([](tBytes &, tBytes &, tBytes &rate, std::vector<tBytes> &) { rate.resize(4); })},
        {"raw bitmap frames", ani([](tBytes &anih, tBytes &, tBytes &, std::vector<tBytes> &) { anih[32] = 2; })},
        {"damaged frame", ani([](tBytes &, tBytes &, tBytes &, std::vector<tBytes> &f) { f[1].resize(30); })},
        {"short header", ani([](tBytes &anih, tBytes &, tBytes &, std::vector<tBytes> &) { anih.resize(20); })},
        {"chunk past the end", [] {
             tBytes b = MakeAnimated();
             // "RIFF", the file size and "ACON" take 12 bytes and the chunk's name 4 more, so
             // bytes 16 to 19 hold its size. Byte 19 is the highest, which makes the size nearly 2
             // GB.
             b[19] = 0x7F; // the size of "anih"
             return b;
         }},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Name);
        tBytes b = c.Make();
        tNYXCursorData d;
        EXPECT_FALSE(NYXParseCursorFile(b.data(), b.size(), d));
    }
}

// A cursor of a 2 x 2 PNG image with a chunk put in after the PNG's header: length, type and data as
// given, the checksum over type and data after them (the file may end first).
tBytes PNGCursorWithChunk(vex_uint32 length, const char *type, const tBytes &data, bool withcrc)
{
    const vex_uint32 pixels[4] = {0xFF0000FFu, 0x80FFFFFFu, 0xFF00FF00u, 0x00000000u};
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 2;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer libpng only reports how many bytes the image needs; the second call writes
    // it. The stride of 8 is two pixels of four components.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 8, nullptr);
    tBytes png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 8, nullptr));
    png.resize(size);
    // PNG numbers are stored highest byte first. The length is written as the caller gave it and
    // need not match the data, which is how a chunk that claims too much is made.
    tBytes chunk{static_cast<vex_uint8>(length >> 24), static_cast<vex_uint8>(length >> 16),
                 static_cast<vex_uint8>(length >> 8), static_cast<vex_uint8>(length)};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    if (withcrc) {
        // The checksum covers the type and the data but not the length, hence the 4 bytes skipped.
        // It must be right for the whole chunk to be accepted as undamaged.
        const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
        for (int k = 3; k >= 0; k--)
            chunk.push_back(static_cast<vex_uint8>(crc >> (8 * k)));
    }
    // The signature is 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25, so offset 33 is the first
    // place where another chunk may stand.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end()); // after the signature and header
    return MakeDirectory(png);
}

// A chunk before the image data that declares more bytes than the cursor holds is refused before libpng
// sizes anything from it; whole, the same chunks are passed over.
TEST(CursorFileReading, PNGChunksPastTheEnd)
{
    const tBytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    for (const char *type : {"zTXt", "tEXt", "iTXt", "sPLT"}) {
        SCOPED_TRACE(type);
        tBytes whole = PNGCursorWithChunk(static_cast<vex_uint32>(text.size()), type, text, true);
        // Keeps 22 bytes of directory, 33 of PNG start, the chunk's length and type, and 4 of its
        // 10 data bytes. The directory entry still states the full image size.
        tBytes cut(whole.begin(), whole.begin() + 22 + 33 + 8 + 4); // ends inside the chunk
        tNYXCursorData d;
        // 0x7FFFFFFF is the largest length a PNG chunk may state; the other types claim about 381
        // MB, well above the memory bound checked below.
        const vex_uint32 length = std::string(type) == "zTXt" ? 0x7FFFFFFFu : 400000000u;
        tBytes huge = PNGCursorWithChunk(length, type, text, false);
        // Refusal alone would not prove enough, since a reader that first allocated the claimed
        // length and then failed would also return false. The peak memory shows that no such
        // buffer was made.
        EXPECT_LT(peakmemory::GrowthMB([&] { EXPECT_FALSE(NYXParseCursorFile(huge.data(), huge.size(), d)); }), 64);
        EXPECT_FALSE(NYXParseCursorFile(cut.data(), cut.size(), d));
        if (std::string(type) != "sPLT") {
            ASSERT_TRUE(NYXParseCursorFile(whole.data(), whole.size(), d));
            ASSERT_EQ(d.Frames.size(), 1u);
            EXPECT_EQ(d.Frames[0].Pixels[0], 0xFF0000FFu);
            EXPECT_EQ(d.Frames[0].Pixels[2], 0xFF00FF00u);
        }
    }
}

// --- cursor numbers from storage ------------------------------------------------------------------------

class CursorStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The storage system must be up before names are converted or cursors loaded. The table is
        // cleared last so that the first file in a test gets number 2, whatever earlier tests
        // loaded.
        NYXInitStorageSystem();
        std::string tmpl = NYXGetTemporaryFolder() + "wyfr-cursor-XXXXXX";
        // mkdtemp replaces the X characters in place, so tmpl holds the real folder name only
        // after this call. That is why Root is set from it afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Root = tmpl;
        NYXClearCursorTable();
    }
    void TearDown() override
    {
        NYXClearCursorTable();
        std::error_code ec;
        // The overload with an error code does not throw for a folder that cannot be removed, so
        // the storage system is still shut down.
        std::filesystem::remove_all(Root, ec);
        NYXUninitStorageSystem();
    }
    ttstr Name(const std::string &file) { return NYXLocalPathToStorageName(ttstr((Root + "/" + file).c_str())); }
    void Write(const std::string &file, const std::string &bytes)
    {
        // Opening for output empties an existing file, which the load-once test relies on to
        // replace a cursor. The temporary stream closes at the end of the statement, so the bytes
        // are on disk before the next load.
        std::ofstream(Root + "/" + file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Gives the message as UTF-8 so it can be compared as a plain string. Only eVEX is caught;
    // another exception goes on to the test framework and fails the test.
    static std::string ErrorOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const eVEX &e) {
            return VEXToUtf8(e.GetMessage());
        }
        return "(no error)";
    }
    std::string Root;
};

const char *const ThemePNG = "/usr/share/icons/Adwaita/32x32/devices/computer.png";

// The straight-alpha pixels of a PNG file.
std::vector<vex_uint32> ReadPNG(const char *path, int &w, int &h)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path));
    // BGRA in memory is 0xAARRGGBB as a little-endian integer, the same layout as the cursor's
    // pixels, so the two can be compared directly.
    image.format = PNG_FORMAT_BGRA;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    std::vector<vex_uint32> px(static_cast<std::size_t>(w) * h);
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, px.data(), w * 4, nullptr));
    return px;
}

TEST_F(CursorStorageTest, IcotoolCursorLoadsOnceWithItsHotSpot)
{
    ASSERT_TRUE(std::filesystem::exists(ThemePNG)) << "adwaita-icon-theme is needed";
    std::string cur = Root + "/pointer.cur";
    std::string cmd = std::string("icotool -c --cursor --hotspot-x=3 --hotspot-y=4 -o '") + cur + "' '" + ThemePNG + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "icoutils (icotool) is needed";

    // Numbers for files start at 2 in a cleared table.
    EXPECT_EQ(NYXLoadCursorFromStorage(Name("pointer.cur")), 2);
    const tNYXCursorData *d = NYXGetCursorData(2);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Frames.size(), 1u);
    const tNYXCursorImage &img = d->Frames[0];
    EXPECT_EQ(img.HotX, 3);
    EXPECT_EQ(img.HotY, 4);
    int w = 0, h = 0;
    std::vector<vex_uint32> png = ReadPNG(ThemePNG, w, h);
    ASSERT_EQ(img.Width, w);
    ASSERT_EQ(img.Height, h);
    for (std::size_t i = 0; i < png.size(); i++) {
        vex_uint32 a = png[i] >> 24;
        ASSERT_EQ(img.Pixels[i] >> 24, a) << i;
        // The colour under a fully transparent pixel cannot be seen, so only its alpha is
        // compared; elsewhere colour and alpha must match exactly.
        if (a)
        {
            ASSERT_EQ(img.Pixels[i], png[i]) << i;
        }
    }

    // the same name again: the number it had, the file not read again
    Write("pointer.cur", "not a cursor any more");
    // The file now holds plain text, so reading it again would raise an error. Getting 2 proves
    // the answer came from the table.
    EXPECT_EQ(NYXLoadCursorFromStorage(Name("pointer.cur")), 2);
    // the next file gets the next number
    tBytes ani = MakeAnimated();
    Write("busy.ani", std::string(ani.begin(), ani.end()));
    EXPECT_EQ(NYXLoadCursorFromStorage(Name("busy.ani")), 3);
}

TEST_F(CursorStorageTest, BadAndMissingFilesRaise)
{
    std::filesystem::copy_file(ThemePNG, Root + "/renamed.cur");
    // The error message names the path found by the storage search, so the expected text is built
    // with the same lookup and not from the name passed in.
    ttstr placed = NYXGetPlacedPathOrThrow(Name("renamed.cur"));
    EXPECT_EQ(ErrorOf([&] { NYXLoadCursorFromStorage(Name("renamed.cur")); }),
              "マウスカーソル " + VEXToUtf8(placed) + " の読み込みに失敗しました");
    std::string notfound = ErrorOf([&] { NYXGetPlacedPathOrThrow(Name("missing.cur")); });
    EXPECT_NE(notfound, "(no error)");
    // The loader must let the search's own error through unchanged instead of replacing it with
    // its "could not load" message.
    EXPECT_EQ(ErrorOf([&] { NYXLoadCursorFromStorage(Name("missing.cur")); }), notfound);
    // no number was used up
    tBytes ok = MakeDirectory(MakeDIB(4));
    Write("ok.cur", std::string(ok.begin(), ok.end()));
    EXPECT_EQ(NYXLoadCursorFromStorage(Name("ok.cur")), 2);
}

TEST_F(CursorStorageTest, ScreenCursorsShowFilesConstantsAndNone)
{
    // The last argument 0 keeps a video driver already chosen in the environment; the dummy one is
    // used only where none is set, so the test runs without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    tBytes ani = MakeAnimated();
    Write("busy.ani", std::string(ani.begin(), ani.end()));
    vex_int n = NYXLoadCursorFromStorage(Name("busy.ani"));
    NYXSetScreenCursor(n);
    EXPECT_EQ(NYXGetScreenCursor(), n);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // The sequence is 1 0 1, so the frame shown before the clock has moved is 1, not 0.
    EXPECT_EQ(NYXGetScreenCursorFrame(), 1);
    // The first call fixes the start of the animation at 1000. From there the steps last 100, 200
    // and 50: frame 1 until 1100, frame 0 until 1300, frame 1 until 1350, then the round of 350
    // starts again.
    NYXStepScreenCursor(1000);
    EXPECT_EQ(NYXGetScreenCursorFrame(), 1);
    NYXStepScreenCursor(1000 + 120); // the second step: frame 0
    EXPECT_EQ(NYXGetScreenCursorFrame(), 0);
    NYXStepScreenCursor(1000 + 320); // the third step shows frame 1 again
    EXPECT_EQ(NYXGetScreenCursorFrame(), 1);
    NYXStepScreenCursor(1000 + 350 + 10); // round again: the first step
    EXPECT_EQ(NYXGetScreenCursorFrame(), 1);
    // 460 after the start is 110 into the second round, past the first step's 100, so frame 0 is
    // due again.
    NYXStepScreenCursor(1000 + 350 + 110);
    EXPECT_EQ(NYXGetScreenCursorFrame(), 0);
    NYXSetScreenCursor(-1); // crNone
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    NYXSetScreenCursor(-21); // crHandPoint
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    NYXSetScreenCursor(12345); // unknown: the arrow
    // The table is emptied while the video subsystem is still up. TearDown clears it too, but only
    // after SDL's video has been shut down.
    NYXClearCursorTable();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
