// YQM files from the test-only writer: raw and contained images decode to their pixels, tags arrive
// only when meta information is wanted, and every malformed field ends in the format's error.
#include "../support/YQMTestEncoder.h"
#include "ImageFormatTestSupport.h"

#include <random>

using namespace imagetest;
using namespace nYQMTest;

namespace {
// Each error text expected below is appended to this. Case texts are std::string, so the + joins
// strings instead of adding pointers.
const char *const Prefix = "YQM 読み込み中にエラーが発生しました/";

// A fixed seed gives the same picture on each run, since the output sequence of std::mt19937 is
// set by the standard and is used here without a distribution.
tImage TestImage(int w, int h, bool opaque, unsigned seed = 1) {
    std::mt19937 rng(seed);
    tImage img{w, h, {}};
    // smooth areas with noise, so that both codings find runs and matches
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Before noise, pixel (10, 2) with opaque false is 0x6E240E32: 10 * 5 = 0x32 lowest, 2
            // * 7 = 0x0E, 12 * 3 = 0x24, and alpha 10 * 11 = 0x6E.
            std::uint32_t p = (std::uint32_t)((x * 5) & 255) | (std::uint32_t)((y * 7) & 255) << 8 |
                              (std::uint32_t)(((x + y) * 3) & 255) << 16 | (opaque ? 0xFF000000u : (std::uint32_t)(x * 11 & 255) << 24);
            // About one pixel in five is disturbed. The mask spares the alpha byte of an opaque
            // picture, which must stay 0xFF because a three-colour file has no place to carry it.
            if (rng() % 5 == 0) p ^= rng() & (opaque ? 0x00FFFFFFu : 0xFFFFFFFFu);
            img.Data.push_back(p);
        }
    return img;
}
Bytes Codes(const tImage &img) {
    // Codes stay within 0 to 31 and differ between neighbouring blocks; (3, 2) gives 15 + 6 = 21.
    return FilterCodes(img, [](int bx, int by) { return (bx * 5 + by * 3) % 32; });
}
} // namespace

TEST(YQMImage, RawAndContainedImagesDecode) {
    NYXInitPixelOps();
    struct tCase {
        const char *What;
        tImage Image;
        Bytes File;
    };
    // The sizes leave remainders: 21 rows in blocks of 6 end in a block of 3, and 17 rows in
    // blocks of 4 end in a single row. Only rgb is opaque, as it goes into three-colour files and
    // must come back with alpha 0xFF.
    tImage rgba = TestImage(37, 21, false), rgb = TestImage(13, 17, true, 2), wide = TestImage(8, 9, false, 3);
    std::vector<tCase> cases = {
        {"YQM5, four colours, blocks of 6 rows", rgba, Yqm5File(rgba, 4, 6)},
        {"YQM5, three colours, a stored channel", rgb, Yqm5File(rgb, 3, 4, {false, false, true})},
        {"YQM5, one block", wide, Yqm5File(wide, 4, 100)},
        {"YQM6, four colours", rgba, Yqm6File(rgba, 4, Codes(rgba))},
        {"YQM6, three colours, 13 wide", rgb, Yqm6File(rgb, 3, Codes(rgb))},
        {"YQM6, 8 wide", wide, Yqm6File(wide, 4, Codes(wide))},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.What);
        // Each file is decoded bare and again inside a container without tags; the result must be
        // the same.
        for (bool contained : {false, true}) {
            Bytes file = contained ? ContainerFile(c.File, nullptr) : c.File;
            tDecoded d = Decode(NYXLoadYQM, file, ilmColor);
            // A failed assertion here leaves the whole test, so later cases do not run; the trace
            // above names the case.
            ASSERT_EQ(d.Error, "");
            EXPECT_EQ(d.SizeCalls, 1);
            EXPECT_EQ(d.Width, c.Image.Width);
            EXPECT_EQ(d.Height, c.Image.Height);
            // The count of finished lines must reach the image height, so a decoder that stops
            // early fails here even without an error.
            EXPECT_EQ(d.Completed, c.Image.Height);
            EXPECT_EQ(Words(d), c.Image.Data);
        }
    }
}

TEST(YQMImage, OneColourImagesUseTheSingleChannelPath) {
    tImage img = TestImage(19, 10, false, 4);
    // Only the low byte survives, so 0x6E240E32 becomes 0x00000032. The comparison below therefore
    // also requires the decoder to leave the three upper bytes zero.
    for (auto &p : img.Data) p &= 0xFF;
    // one channel: only filters without a colour transform (either predictor)
    Bytes codes = FilterCodes(img, [](int bx, int by) { return (bx + by) % 2; });
    tDecoded d = Decode(NYXLoadYQM, Yqm6File(img, 1, codes), ilmColor);
    ASSERT_EQ(d.Error, "");
    EXPECT_EQ(Words(d), img.Data);
}

TEST(YQMImage, TagsArriveOnlyWhenMetaIsWanted) {
    tImage img = TestImage(5, 3, true);
    // The second value holds every separator of the tag syntax, so it survives only if values are
    // taken by their stated length and not by searching. The third checks that a value of length 0
    // still arrives as a pair.
    std::vector<std::pair<std::string, std::string>> tags = {{"mode", "3"}, {"note", "a,b=c:d"}, {"empty", ""}};
    // Chunks with other names must be passed over without disturbing the tags or the pixels.
    Bytes file = ContainerFile(Yqm5File(img, 3, 8), &tags, {{"xxxx", Bytes{1, 2, 3}}}, {{"tail", Bytes(7, 9)}});
    tDecoded with = Decode(NYXLoadYQM, file, ilmColor, -1, true);
    ASSERT_EQ(with.Error, "");
    // Comparing the vectors checks the order of the tags as well as their content.
    EXPECT_EQ(with.Meta, tags);
    EXPECT_EQ(Words(with), img.Data);
    tDecoded without = Decode(NYXLoadYQM, file, ilmColor, -1, false);
    ASSERT_EQ(without.Error, "");
    EXPECT_TRUE(without.Meta.empty());
    // an empty tags chunk delivers nothing
    std::vector<std::pair<std::string, std::string>> none;
    // A pointer to an empty list is not the same as nullptr, which the other tests pass for a
    // container without tags.
    EXPECT_TRUE(Decode(NYXLoadYQM, ContainerFile(Yqm5File(img, 3, 8), &none), ilmColor, -1, true).Meta.empty());
}

TEST(YQMImage, EveryFaultHasItsMessage) {
    tImage img = TestImage(9, 5, false);
    const Bytes yqm5 = Yqm5File(img, 4, 2), yqm6 = Yqm6File(img, 4, Codes(img));
    // Works on its own copy and keeps the file's length, so the bytes written must fit between the
    // offset and the end.
    auto patched = [](Bytes b, size_t at, std::vector<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    // Lowest byte first, as the patched fields are stored: 0x00FFFFFF becomes FF FF FF 00.
    auto le = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{(std::uint8_t)v, (std::uint8_t)(v >> 8), (std::uint8_t)(v >> 16), (std::uint8_t)(v >> 24)};
    };
    // Removes n bytes from the end; n must not exceed the size, or the unsigned subtraction wraps.
    auto cut = [](Bytes b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // Builds the chunk by hand, as name, length and text, so that the text can break the tag
    // syntax while the stated length stays right.
    auto tagged = [&](const std::string &block) {
        Bytes out = ContainerFile(yqm5, nullptr);
        PutText(out, "tags");
        Put32(out, (std::uint32_t)block.size());
        PutText(out, block);
        return out;
    };
    const std::string malformed = "Malformed YQM data.";
    struct tCase {
        const char *What;
        Bytes File;
        tNYXImageLoadMode Mode;
        std::string Text;
    };
    // Offsets follow the file layouts. The 9 x 5 picture in blocks of 2 rows has three YQM5
    // blocks, so its table takes 4 * 3 bytes from offset 24; one byte later comes the first
    // channel's size. In YQM6 the table size is at 27 and the bit pool's word follows the table at
    // 31 + size. Reading such a size from one byte works only while it is below 256. In the pool's
    // word the top two bits choose the method: 0x40000000 sets one of them, while 0x3FFFFFFF
    // leaves both clear and is purely a length.
    const std::vector<tCase> cases = {
        {"YQM5 as a province image", yqm5, ilmPalettized, "YQM cannot be used as universal transition rule, province(_p) or mask(_m) images."},
        {"YQM6 as a rule image", yqm6, ilmGray, "YQM cannot be used as universal transition rule, province(_p) or mask(_m) images."},
        {"unknown signature", patched(yqm5, 3, {'7'}), ilmColor, "Invalid YQM header or unsupported YQM version."},
        {"YQM5 with 2 colours", patched(yqm5, 11, {2}), ilmColor, "Unsupported color type."},
        {"YQM6 with 2 colours", patched(yqm6, 11, {2}), ilmColor, "Unsupported color count : 2"},
        {"YQM6 data flag", patched(yqm6, 12, {1}), ilmColor, "Data flag must be 0 (any flags are not yet supported)"},
        {"YQM6 colour type", patched(yqm6, 13, {7}), ilmColor, "Unsupported color type : 7"},
        {"YQM6 external table", patched(yqm6, 14, {1}), ilmColor, "External golomb bit length table is not yet supported."},
        {"YQM6 entropy method", patched(yqm6, 31 + yqm6[27], {0, 0, 0, 0x40}), ilmColor, "Unsupported entropy coding method"},
        {"tag without colon", tagged("4mode=1:3,"), ilmColor, "Malformed YQM SDS tag structure, missing colon after name length"},
        {"tag without equals", tagged("4:mode1:3,"), ilmColor, "Malformed YQM SDS tag structure, missing equals after name"},
        {"value without colon", tagged("4:mode=13,"), ilmColor, "Malformed YQM SDS tag structure, missing colon after value length"},
        {"tag without comma", tagged("4:mode=1:3"), ilmColor, "Malformed YQM SDS tag structure, missing comma after a tag"},
        {"a tag longer than its block", tagged("99999999999999999999:mode=1:3,"), ilmColor, malformed},
        {"YQM5 width 0", patched(yqm5, 12, le(0)), ilmColor, malformed},
        {"YQM5 height 0", patched(yqm5, 16, le(0)), ilmColor, malformed},
        {"YQM5 block height 0", patched(yqm5, 20, le(0)), ilmColor, malformed},
        {"YQM5 block table past the end", patched(yqm5, 20, le(1)), ilmColor, malformed},
        {"YQM5 wider than the data can hold", patched(yqm5, 12, le(0x7FFFFFFF)), ilmColor, malformed},
        {"YQM5 channel size past the end", patched(yqm5, 24 + 4 * 3 + 1, le(0x00FFFFFF)), ilmColor, malformed},
        {"YQM5 channel cut short", patched(yqm5, 24 + 4 * 3 + 1, le(yqm5[24 + 12 + 1] - 1)), ilmColor, malformed},
        {"YQM6 width 0", patched(yqm6, 15, le(0)), ilmColor, malformed},
        {"YQM6 table size past the end", patched(yqm6, 27, le(0x00FFFFFF)), ilmColor, malformed},
        {"YQM6 bit pool above the maximum", patched(yqm6, 31 + yqm6[27], le(0x3FFFFFFF)), ilmColor, malformed},
        {"YQM6 maximum bit length past the data", patched(yqm6, 23, le(0xFFFFFFF0)), ilmColor, malformed},
        {"container length past the end", patched(ContainerFile(yqm5, nullptr), 11, le(0x00FFFFFF)), ilmColor, malformed},
    };
    for (const tCase &c : cases) {
        // Meta information is requested in each case, because the tag faults show up only when
        // tags are read.
        tDecoded d = Decode(NYXLoadYQM, c.File, c.Mode, -1, true);
        EXPECT_EQ(d.Error, Prefix + c.Text) << c.What;
    }
    // a file cut anywhere is an error of the format or of the stream, never a crash
    for (size_t n = 1; n < yqm6.size(); n += 7) {
        // The cut starts at one byte, since an uncut file decodes without error. Which message
        // appears depends on where the data ends, so only its presence is checked.
        EXPECT_NE(Decode(NYXLoadYQM, cut(yqm6, n), ilmColor).Error, "") << n;
        EXPECT_NE(Decode(NYXLoadYQM, cut(yqm5, n), ilmColor).Error, "") << n;
    }
}

TEST(YQMImage, MalformedTagsKeepWhatWasDelivered) {
    tImage img = TestImage(3, 2, true);
    Bytes out = ContainerFile(Yqm5File(img, 3, 8), nullptr);
    PutText(out, "tags");
    // The first tag is complete; the second stops after its name, where an equals sign is due. The
    // stated length of 11 bytes is correct, so the fault lies in the tag text and not in the
    // chunk.
    std::string block = "1:a=1:b,1:c";
    Put32(out, (std::uint32_t)block.size());
    PutText(out, block);
    tDecoded d = Decode(NYXLoadYQM, out, ilmColor, -1, true);
    EXPECT_NE(d.Error, "");
    // The pair read before the fault stays delivered although the load as a whole fails.
    EXPECT_EQ(d.Meta, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
}
