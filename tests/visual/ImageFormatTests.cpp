// BMP, PNG and JPEG handlers on files written by ImageMagick (and small ones made here), compared with
// ImageMagick's own decode; their refusals and the format errors.
#include "ImageFormatTestSupport.h"
#include "NYXStartupSettings.h"
#include "VEXMessage.h"
#include "../support/PeakMemory.h"
#include "VEXGccWarnings.h"

#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

using namespace imagetest;

namespace {
// Error prefixes the handlers put before their own text. Tests that know the whole message compare
// prefix plus text. Where the rest comes from elsewhere, only the start is compared.
const std::string ImageError = "画像読み込み中にエラーが発生しました/";
const std::string PNGError = "PNG 読み込み中にエラーが発生しました/";
const std::string JPEGError = "JPEG 読み込み中にエラーが発生しました/";

// Little-endian, as BMP fields are stored; the PNG helpers below write big-endian. Bits above the
// low 16 are dropped, and Put32 relies on that order: 0x12345678 becomes 78 56 34 12.
void Put16(Bytes &b, std::uint32_t v) {
    b.push_back((std::uint8_t)v);
    b.push_back((std::uint8_t)(v >> 8));
}
void Put32(Bytes &b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// A BMP with a 40-byte header: the palette entries (4 bytes each) and the pixel bytes as given.
Bytes MakeBMP(std::int32_t w, std::int32_t h, int bits, std::uint32_t compression, const Bytes &palette,
              const Bytes &pixels, std::uint32_t headersize = 40) {
    Bytes b{'B', 'M'};
    // The file size at byte 2 and the reserved field at byte 6 stay zero, so the tests that expect
    // such a file to load need a loader that accepts a zero file size.
    Put32(b, 0);
    Put32(b, 0);
    // Offset of the pixel bytes from the start of the file: with a 40-byte header and two palette
    // entries it is 14 + 40 + 8 = 62.
    Put32(b, (std::uint32_t)(14 + headersize + palette.size()));
    Put32(b, headersize);
    Put32(b, (std::uint32_t)w);
    Put32(b, (std::uint32_t)h);
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    // The last five header fields stay zero. The fourth of them, at byte 46, is the number of
    // colours used; a test that needs a short palette patches it afterwards.
    for (int i = 0; i < 5; i++) Put32(b, 0);
    // For a 40-byte header the vector already holds 54 bytes and nothing changes. A 108-byte
    // header is padded with zeros to 122 bytes, so the pixel offset written above still points at
    // the pixels.
    b.resize(14 + headersize, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}
const Bytes PNGSignature{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
void PutBE32(Bytes &b, std::uint32_t v) {
    for (int k = 3; k >= 0; k--) b.push_back((std::uint8_t)(v >> (8 * k)));
}
// A PNG chunk: length, type, data and checksum.
void PutChunk(Bytes &out, const std::string &type, const Bytes &data) {
    // The length counts the data only, while the checksum covers type and data. That is why the
    // two are joined in one buffer first.
    PutBE32(out, (std::uint32_t)data.size());
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, (std::uint32_t)crc32(0, body.data(), (uInt)body.size()));
}
Bytes Deflate(const Bytes &raw) {
    // compress2 takes the buffer's capacity in size and leaves the packed length there, so the
    // buffer starts at the worst case and is trimmed afterwards.
    uLongf size = compressBound((uLong)raw.size());
    Bytes packed(size);
    compress2(packed.data(), &size, raw.data(), (uLong)raw.size(), 9);
    packed.resize(size);
    return packed;
}
// A PNG of w x h RGB pixels (all the given colour) with extra chunks before the image data.
Bytes MakePNG(std::uint32_t w, std::uint32_t h, std::uint32_t rgb, const std::vector<std::pair<std::string, Bytes>> &extra) {
    Bytes out = PNGSignature;
    Bytes ihdr;
    PutBE32(ihdr, w);
    PutBE32(ihdr, h);
    // Depth 8, colour type 2 (RGB), compression 0, filter 0, no interlacing. These make the header
    // data 13 bytes, so signature and IHDR chunk together take 8 + 25 = 33 bytes, and the
    // interlace flag lies at byte 28 of the file.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    // The extra chunks keep the order given, which matters to the test that checks the order in
    // which meta pairs arrive.
    for (const auto &[type, data] : extra) PutChunk(out, type, data);
    Bytes raw;
    for (std::uint32_t y = 0; y < h; y++) {
        // Each row starts with its filter type, 0 for unfiltered, so a row takes 1 + 3 * w bytes.
        raw.push_back(0);
        // gcc 12 takes the vector's growth for a write past its end; there is none
        VEX_GCC_IGNORE_BOUNDS
        for (std::uint32_t x = 0; x < w; x++) raw.insert(raw.end(), {(std::uint8_t)(rgb >> 16), (std::uint8_t)(rgb >> 8), (std::uint8_t)rgb});
        VEX_GCC_IGNORE_END
    }
    PutChunk(out, "IDAT", Deflate(raw));
    PutChunk(out, "IEND", {});
    return out;
}
// Reads the big-endian length field of the chunk at o. Bytes o to o + 3 must exist; the loops
// below check that o + 8 lies within the file before they call it.
size_t ChunkLength(const Bytes &png, size_t o) {
    return (size_t)png[o] << 24 | (size_t)png[o + 1] << 16 | (size_t)png[o + 2] << 8 | png[o + 3];
}
// Where the chunks before the image data end in a PNG, and its image data joined.
size_t ImageDataStart(const Bytes &png) {
    // Chunks start after the 8-byte signature. Each step is the data length plus 12, for the
    // length, type and checksum fields. In a well-formed file without IDAT the walk ends just past
    // the last chunk.
    size_t o = 8;
    while (o + 8 <= png.size() && std::memcmp(png.data() + o + 4, "IDAT", 4) != 0) o += 12 + ChunkLength(png, o);
    return o;
}
Bytes ImageDataOf(const Bytes &png) {
    Bytes data;
    // The walk goes on past the first IDAT because a writer may split one zlib stream over several
    // chunks at arbitrary points; only the joined bytes can be inflated.
    for (size_t o = ImageDataStart(png); o + 8 <= png.size(); o += 12 + ChunkLength(png, o))
        if (std::memcmp(png.data() + o + 4, "IDAT", 4) == 0)
            data.insert(data.end(), png.begin() + (long)o + 8, png.begin() + (long)(o + 8 + ChunkLength(png, o)));
    return data;
}
// The PNG with its image data replaced by one chunk of the given bytes, then the end.
Bytes WithImageData(const Bytes &png, const Bytes &data) {
    // Everything before the first IDAT is kept, so the header still declares the original size and
    // interlacing while the data below no longer has to match it. Chunks after the image data are
    // dropped.
    Bytes out(png.begin(), png.begin() + (long)ImageDataStart(png));
    PutChunk(out, "IDAT", data);
    PutChunk(out, "IEND", {});
    return out;
}
// Builds chunk data made of big-endian 32-bit values followed by single bytes, such as two
// coordinates and a unit. A negative value is passed as its unsigned form: -5 is stored as FF FF
// FF FB.
Bytes BE32s(std::initializer_list<std::uint32_t> values, std::initializer_list<std::uint8_t> tail) {
    Bytes b;
    for (std::uint32_t v : values)
        for (int k = 3; k >= 0; k--) b.push_back((std::uint8_t)(v >> (8 * k)));
    b.insert(b.end(), tail);
    return b;
}
} // namespace

TEST(BMPImage, ImageMagickFilesEqualItsDecode) {
    tMagickFolder dir;
    struct tCase {
        const char *Name, *Args;
    } const cases[] = {
        {"p1.bmp", "rose: -resize 37x13! -monochrome -compress none BMP3:%/p1.bmp"},
        {"p4.bmp", "rose: -resize 39x11! -colors 16 -type Palette -compress none BMP3:%/p4.bmp"},
        {"p8.bmp", "rose: -type Palette -compress none BMP3:%/p8.bmp"},
        {"t24.bmp", "rose: -resize 33x7! -type TrueColor BMP3:%/t24.bmp"},
        {"t32.bmp", "rose: -resize 21x9! -alpha set -channel A -fx 'i/w' -type TrueColorAlpha BMP3:%/t32.bmp"},
        {"os2.bmp", "rose: -resize 17x5! -type Palette BMP2:%/os2.bmp"},
    };
    // The widths make row padding matter: 37 pixels at 1 bit fill 5 bytes but the row takes 8, and
    // 33 pixels at 24 bits fill 99 bytes but the row takes 100.
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(dir.Convert(c.Args));
        tDecoded d = Decode(NYXLoadBMP, ReadBytes(dir.Path(c.Name)), ilmColor);
        ASSERT_EQ(d.Error, "");
        EXPECT_EQ(Words(d), dir.Reference(c.Name));
    }
    // the same rows stored top-down: a negative height
    Bytes file = ReadBytes(dir.Path("t24.bmp"));
    Bytes flipped = file;
    const std::int32_t h = 7;
    // Rows are padded to four bytes: (792 + 31) / 32 = 25 words, or 100 bytes. Only the low two
    // bytes of the pixel offset are read, which is enough while the pixels start below 65536.
    const size_t rowsize = ((33 * 24 + 31) / 32) * 4, off = file[10] | file[11] << 8;
    // Row y is copied to row 6 - y. Reading from the untouched file and writing to a copy keeps a
    // row from being overwritten before it is used.
    for (int y = 0; y < h; y++)
        std::copy(file.begin() + off + rowsize * y, file.begin() + off + rowsize * (y + 1),
                  flipped.begin() + off + rowsize * (h - 1 - y));
    // The height is at byte 22, in two's complement: -7 is 0xFFFFFFF9, stored as F9 FF FF FF. With
    // rows and sign both reversed, the picture must equal the reference of the original file.
    const std::uint32_t neg = (std::uint32_t)-h;
    for (int k = 0; k < 4; k++) flipped[22 + k] = (std::uint8_t)(neg >> (8 * k));
    tDecoded top = Decode(NYXLoadBMP, flipped, ilmColor);
    EXPECT_EQ(Words(top), dir.Reference("t24.bmp"));
    EXPECT_EQ(top.Order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(BMPImage, PaletteModesAndKeyIndex) {
    // 8-bit, 3 x 1: indices 0, 1, 5; palette of 2 entries (index 5 lies beyond it)
    Bytes palette{0x10, 0x20, 0x30, 0, 0xFF, 0xFF, 0xFF, 0};
    // Three index bytes and one padding byte make the four-byte row.
    Bytes file = MakeBMP(3, 1, 8, 0, palette, {0, 1, 5, 0});
    // Zero in this field stands for the full 256 entries in an 8-bit file, but this palette holds
    // two, so the count has to be given.
    file[46] = 2; // colours used
    tDecoded colour = Decode(NYXLoadBMP, file, ilmColor, 1);
    ASSERT_EQ(colour.Error, "");
    // Palette entries are stored blue first, so 10 20 30 becomes 0xFF302010. Key index 1 clears
    // the alpha of the white entry but keeps its colour, and index 5, beyond the palette, comes
    // out as opaque black.
    EXPECT_EQ(Words(colour), (std::vector<std::uint32_t>{0xFF302010, 0x00FFFFFF, 0xFF000000}));
    tDecoded indices = Decode(NYXLoadBMP, file, ilmPalettized);
    // Palettized mode hands the index bytes on unchanged, even the 5 that has no palette entry.
    EXPECT_EQ(indices.Rows[0], (Bytes{0, 1, 5}));
    tDecoded grey = Decode(NYXLoadBMP, file, ilmGray);
    ASSERT_EQ(grey.Error, "");
    EXPECT_EQ(grey.Rows[0][1], 255);
    EXPECT_EQ(grey.Rows[0][2], 0);
    // 15-bit rows take two bytes a pixel: 33 pixels are 68 bytes a row
    Bytes row15;
    // Only the last pixel is blue, which shows whether the row size is right. Computed from 15
    // bits a pixel, a row would be (495 + 31) / 32 = 16 words, or 64 bytes, and pixel 32 at bytes
    // 64 and 65 would fall outside it.
    for (int x = 0; x < 33; x++) row15.insert(row15.end(), {(std::uint8_t)(x == 32 ? 0x1F : 0), 0});
    row15.resize(68, 0);
    tDecoded b15 = Decode(NYXLoadBMP, MakeBMP(33, 1, 15, 0, {}, row15), ilmColor);
    ASSERT_EQ(b15.Error, "");
    EXPECT_EQ(b15.Pixel(32, 0), 0xFF0000FFu);
    // a 32-bit file keeps its fourth byte as alpha
    tDecoded alpha = Decode(NYXLoadBMP, MakeBMP(1, 1, 32, 0, {}, {1, 2, 3, 0x40}), ilmColor);
    EXPECT_EQ(Words(alpha), (std::vector<std::uint32_t>{0x40030201}));
}

TEST(BMPImage, RefusedFiles) {
    // 64 bytes are more than the 2 x 2 cases need (two 8-byte rows at 24 bits), so those refusals
    // come from the header and not from missing pixels.
    Bytes pixels(64, 0);
    struct tCase {
        const char *What;
        Bytes File;
        tNYXImageLoadMode Mode;
        std::string Text;
    } const cases[] = {
        {"not BM", Bytes{'P', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ilmColor, "This is not a Windows BMP file or an OS/2 BMP file."},
        {"a later header", MakeBMP(2, 2, 24, 0, {}, pixels, 108), ilmColor, "Non-supported header version."},
        {"bit fields", MakeBMP(2, 2, 16, 3, {}, pixels), ilmColor, "BITFIELDS not supported."},
        {"run lengths", MakeBMP(2, 2, 8, 1, Bytes(1024, 0), pixels), ilmColor, "Compressed BMP not supported."},
        {"24 bits as indices", MakeBMP(2, 2, 24, 0, {}, pixels), ilmPalettized, "Unsupported color mode for palettized image."},
        {"width 0", MakeBMP(0, 2, 24, 0, {}, pixels), ilmColor, "Invalid image size."},
        {"negative width", MakeBMP(-3, 2, 24, 0, {}, pixels), ilmColor, "Invalid image size."},
        {"height 0", MakeBMP(2, 0, 24, 0, {}, pixels), ilmColor, "Invalid image size."},
        {"the lowest height", MakeBMP(2, INT32_MIN, 24, 0, {}, pixels), ilmColor, "Invalid image size."},
        {"12 bits", MakeBMP(2, 2, 12, 0, {}, pixels), ilmColor, "Unsupported bit count."},
        {"0 bits", MakeBMP(2, 2, 0, 0, Bytes(4, 0), pixels), ilmColor, "Unsupported bit count."},
    };
    // Every refusal must come before the size callback, so the caller's image is left alone. The
    // lowest height is a case of its own because its negation does not fit in 32 bits.
    for (const tCase &c : cases) {
        tDecoded d = Decode(NYXLoadBMP, c.File, c.Mode);
        EXPECT_EQ(d.Error, ImageError + c.Text) << c.What;
        EXPECT_EQ(d.SizeCalls, 0) << c.What;
    }
    // rows missing at the end: the stream's read error, nothing sized
    tDecoded cut = Decode(NYXLoadBMP, MakeBMP(4, 100, 24, 0, {}, pixels), ilmColor);
    // 100 rows of 12 bytes need 1200 bytes and the file has 64. Only the presence of an error is
    // checked, not its text.
    EXPECT_NE(cut.Error, "");
    EXPECT_EQ(cut.SizeCalls, 0);
}

TEST(PNGImage, ImageMagickFilesEqualItsDecode) {
    tMagickFolder dir;
    struct tCase {
        const char *Name, *Args;
    } const cases[] = {
        {"rgba.png", "rose: -alpha set -channel A -fx 'j/h' PNG32:%/rgba.png"},
        {"rgb.png", "rose: PNG24:%/rgb.png"},
        {"pal.png", "rose: -resize 20x10! -colors 7 PNG8:%/pal.png"},
        {"paltrns.png", "-size 5x2 xc:red -fill blue -draw 'point 1,0' -fill lime -draw 'point 2,1' -transparent red PNG8:%/paltrns.png"},
        {"grey1.png", "rose: -resize 19x7! -monochrome -define png:bit-depth=1 -define png:color-type=0 %/grey1.png"},
        {"grey2.png", "rose: -resize 19x7! -colorspace Gray -depth 2 -define png:bit-depth=2 -define png:color-type=0 %/grey2.png"},
        {"grey4.png", "rose: -resize 19x7! -colorspace Gray -depth 4 -define png:bit-depth=4 -define png:color-type=0 %/grey4.png"},
        {"greya.png", "rose: -colorspace Gray -alpha set -channel A -fx 'i/w' -define png:color-type=4 %/greya.png"},
        {"adam7.png", "rose: -interlace PNG %/adam7.png"},
        {"deep.png", "rose: -alpha set -channel A -fx 'i/w' -depth 16 PNG64:%/deep.png"},
    };
    // The grey files are 19 pixels wide so that the last byte of a row is only partly used at each
    // depth: 19, 38 and 76 bits take 3, 5 and 10 bytes.
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(dir.Convert(c.Args));
        tDecoded d = Decode(NYXLoadPNG, ReadBytes(dir.Path(c.Name)), ilmColor);
        ASSERT_EQ(d.Error, "");
        // 16-bit samples: the high byte
        EXPECT_EQ(Words(d), dir.Reference(c.Name, std::string(c.Name) == "deep.png"));
    }
}

TEST(PNGImage, ModesKeysAndMeta) {
    tMagickFolder dir;
    WriteBytes(dir.Path("offs.png"), MakePNG(4, 1, 0x102030, {{"oFFs", BE32s({10, (std::uint32_t)-5}, {0})},
                                                             {"pHYs", BE32s({2835, 2835}, {1})},
                                                             {"vpAg", BE32s({640, 480}, {0})}}));
    tDecoded meta = Decode(NYXLoadPNG, ReadBytes(dir.Path("offs.png")), ilmColor, -1, true);
    ASSERT_EQ(meta.Error, "");
    ASSERT_GE(meta.Meta.size(), 3u);
    using tPairs = std::vector<std::pair<std::string, std::string>>;
    const tPairs offs{{"offs_x", "10"}, {"offs_y", "-5"}, {"offs_unit", "pixel"}};
    // the private chunk as it is met, then offset and resolution
    EXPECT_EQ(meta.Meta, (tPairs{{"vpag_w", "640"}, {"vpag_h", "480"}, {"vpag_unit", "pixel"}, offs[0], offs[1], offs[2],
                                 {"reso_x", "2835"}, {"reso_y", "2835"}, {"reso_unit", "meter"}}));
    // Every pair must have arrived before the first row is delivered.
    EXPECT_EQ(meta.MetaBeforeRows, (int)meta.Meta.size());
    // The same file decoded without asking for meta information gives no pairs.
    EXPECT_TRUE(Decode(NYXLoadPNG, ReadBytes(dir.Path("offs.png")), ilmColor).Meta.empty());
    // an RGB file in grey mode gives its blue samples
    tDecoded blue = Decode(NYXLoadPNG, ReadBytes(dir.Path("offs.png")), ilmGray);
    ASSERT_EQ(blue.Error, "");
    EXPECT_EQ(blue.Rows[0], (Bytes{0x30, 0x30, 0x30, 0x30}));
    // a palette file: key index 3 makes only entry 3 transparent; indices as they are in mode 1
    ASSERT_TRUE(dir.Convert("-size 6x1 xc:black -fill '#ff0000' -draw 'point 1,0' -fill '#00ff00' -draw 'point 2,0' "
                            "-fill '#0000ff' -draw 'point 3,0' -fill white -draw 'point 4,0' PNG8:%/pal.png"));
    Bytes pal = ReadBytes(dir.Path("pal.png"));
    tDecoded idx = Decode(NYXLoadPNG, pal, ilmPalettized);
    ASSERT_EQ(idx.Error, "");
    tDecoded keyed = Decode(NYXLoadPNG, pal, ilmColor, 3);
    ASSERT_EQ(keyed.Error, "");
    // The indices from the palettized decode tell which pixels use entry 3, so the check does not
    // depend on the order in which ImageMagick wrote the palette.
    for (int x = 0; x < 6; x++) EXPECT_EQ(keyed.Pixel(x, 0) >> 24, idx.Rows[0][x] == 3 ? 0u : 255u) << x;
    // a palette with transparency in grey mode: the colour rows, transparency dropped
    ASSERT_TRUE(dir.Convert("-size 3x1 xc:white -fill '#ff0000' -draw 'point 0,0' -transparent white PNG8:%/paltr.png"));
    tDecoded greypal = Decode(NYXLoadPNG, ReadBytes(dir.Path("paltr.png")), ilmGray);
    ASSERT_EQ(greypal.Error, "");
    EXPECT_EQ(greypal.Width, 3);
    // RGB as indices is refused
    EXPECT_EQ(Decode(NYXLoadPNG, ReadBytes(dir.Path("offs.png")), ilmPalettized).Error,
              PNGError + "Unsupported color type for palattized image");
}

TEST(PNGImage, BrokenAndOversizedFiles) {
    tMagickFolder dir;
    // The row data is complete, 1 + 3 * 70000 bytes, so the refusal is due to the declared width
    // alone.
    tDecoded wide = Decode(NYXLoadPNG, MakePNG(70000, 1, 0xFF0000, {}), ilmColor);
    EXPECT_EQ(wide.Error, PNGError + "Too large image");
    EXPECT_EQ(wide.SizeCalls, 0);
    ASSERT_TRUE(dir.Convert("rose: PNG24:%/rose.png"));
    Bytes rose = ReadBytes(dir.Path("rose.png"));
    Bytes cut(rose.begin(), rose.begin() + rose.size() / 2);
    EXPECT_NE(Decode(NYXLoadPNG, cut, ilmColor).Error, "");
    Bytes badcrc = rose;
    // The checksum follows 8 bytes of signature, 8 of length and type, and 13 of header data, so
    // it starts at byte 29.
    badcrc[29] ^= 0xFF; // the header's checksum
    // rfind with position 0 can match only at the start, so this tests for the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(Decode(NYXLoadPNG, badcrc, ilmColor).Error.rfind(PNGError, 0), 0u);
    EXPECT_EQ(Decode(NYXLoadPNG, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, ilmColor).Error.rfind(PNGError, 0), 0u);
}

// A chunk declaring far more bytes than the file holds fails at the short read, having sized nothing from
// the length; the same chunks whole are passed over and the image loads.
TEST(PNGImage, DeclaredChunkLengthsPastTheEnd) {
    const Bytes image = MakePNG(2, 1, 0x405060, {});
    const Bytes head(image.begin(), image.begin() + 33); // signature and header
    struct tCase {
        const char *Type;
        std::uint32_t Length;
    } const cases[] = {
        {"zTXt", 0x7FFFFFFF}, {"tEXt", 400000000}, {"iTXt", 400000000}, {"sPLT", 400000000},
        {"pCAL", 400000000},  {"sCAL", 400000000}, {"prVt", 0x7FFFFFFF},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Type);
        // The file is the 33-byte head, a false length, the chunk type and eight bytes of data, 49
        // bytes in all. Neither a checksum nor image data follows.
        Bytes file = head;
        const Bytes length = BE32s({c.Length}, {});
        file.insert(file.end(), length.begin(), length.end());
        file.insert(file.end(), c.Type, c.Type + 4);
        file.insert(file.end(), {'k', 0, 0, 0, 'a', 'b', 'c', 'd'});
        tDecoded d;
        // The limit lies far below the declared lengths: 400000000 bytes are about 381 MB and
        // 0x7FFFFFFF, the largest length PNG allows, about 2 GB. A buffer allocated and filled
        // from the length would go over it.
        EXPECT_LT(peakmemory::GrowthMB([&] { d = Decode(NYXLoadPNG, file, ilmColor); }), 64);
        EXPECT_NE(d.Error, "");
        EXPECT_EQ(d.SizeCalls, 0);
    }
    const std::string text(3000, 'x');
    Bytes packed(compressBound((uLong)text.size()));
    uLongf size = (uLongf)packed.size();
    compress2(packed.data(), &size, (const Bytef *)text.data(), (uLong)text.size(), 9);
    packed.resize(size);
    // The keyword and its terminating zero, then compression method 0; the zlib stream is appended
    // next.
    Bytes ztxt{'T', 'i', 't', 'l', 'e', 0, 0};
    ztxt.insert(ztxt.end(), packed.begin(), packed.end());
    const Bytes tagged = MakePNG(2, 1, 0x405060, {{"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'}},
                                                  {"zTXt", ztxt},
                                                  {"iTXt", {'T', 'i', 't', 'l', 'e', 0, 0, 0, 0, 0, 'h', 'i'}},
                                                  {"sCAL", {1, '1', 0, '1'}}});
    tDecoded d = Decode(NYXLoadPNG, tagged, ilmColor);
    ASSERT_EQ(d.Error, "");
    EXPECT_EQ(d.Pixel(1, 0), 0xFF405060u);
}

// Interlaced files are read into one buffer of the whole image. Their data must fill the image before
// anything is sized: a file declaring a large image over a few bytes is refused at the cost of those
// bytes, and one cut short anywhere is refused with the message the whole read gives, nothing sized.
TEST(PNGImage, InterlacedDataShortOfTheImage) {
    Bytes tiny = PNGSignature;
    // Depth 8, RGB, with interlace flag 1. The declared image needs over 48 million bytes, so the
    // 16 MB limit below fails if a buffer for it is filled before the data is checked.
    PutChunk(tiny, "IHDR", BE32s({4000, 4000}, {8, 2, 0, 0, 1}));
    PutChunk(tiny, "IDAT", Deflate(Bytes(40, 0)));
    PutChunk(tiny, "IEND", {});
    tDecoded d;
    EXPECT_LT(peakmemory::GrowthMB([&] { d = Decode(NYXLoadPNG, tiny, ilmColor); }), 16);
    EXPECT_EQ(d.Error, PNGError + "Not enough image data");
    EXPECT_EQ(d.SizeCalls, 0);

    tMagickFolder dir;
    ASSERT_TRUE(dir.Convert("rose: -interlace PNG PNG24:%/adam7.png"));
    const Bytes whole = ReadBytes(dir.Path("adam7.png"));
    ASSERT_EQ(whole.at(28), 1); // interlaced
    const Bytes packed = ImageDataOf(whole);
    // One MiB is ample for the small rose image. If it were too small, uncompress would not return
    // Z_OK and the test would stop here.
    Bytes raw(1 << 20);
    uLongf rawsize = (uLongf)raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawsize, packed.data(), (uLong)packed.size()), Z_OK);
    raw.resize(rawsize);
    // A file that ends early reports the stream's own message without the PNG prefix, unlike data
    // that ends properly but is too short.
    const std::string readerror = U8(ttstr(VEXReadError.GetMessage()));
    for (double part : {0.0, 0.01, 0.1, 0.3, 0.5, 0.8}) {
        SCOPED_TRACE(part);
        // Three ways to fall short: a complete zlib stream of too few raw bytes, a zlib stream
        // broken off but followed by a proper end chunk, and a file that simply stops. At part 0
        // the last one ends right after the length and type of the first IDAT.
        const Bytes rawcut(raw.begin(), raw.begin() + (long)(raw.size() * part));
        const Bytes packedcut(packed.begin(), packed.begin() + (long)(packed.size() * part));
        Bytes filecut(whole.begin(), whole.begin() + (long)(ImageDataStart(whole) + 8 + packed.size() * part));
        const struct {
            const char *What;
            Bytes File;
            std::string Error;
        } cases[] = {
            {"whole data of fewer rows", WithImageData(whole, Deflate(rawcut)), PNGError + "Not enough image data"},
            {"data cut, then the end", WithImageData(whole, packedcut), PNGError + "Not enough image data"},
            {"file cut in the data", filecut, readerror},
        };
        for (const auto &c : cases)
            for (tNYXImageLoadMode mode : {ilmColor, ilmGray}) {
                SCOPED_TRACE(c.What);
                tDecoded cut = Decode(NYXLoadPNG, c.File, mode);
                EXPECT_EQ(cut.Error, c.Error);
                EXPECT_EQ(cut.SizeCalls, 0);
            }
    }
}

// Interlaced files of every kind, down to sizes that leave passes empty, give in every mode the rows
// the same picture gives without interlacing.
TEST(PNGImage, InterlacedEqualsSequential) {
    tMagickFolder dir;
    const struct {
        std::string Options, Format;
    } kinds[] = {{"", "PNG24:"},
                 {"-alpha set -channel A -fx 'j/h' +channel ", "PNG32:"},
                 {"", "PNG8:"},
                 {"-monochrome -define png:bit-depth=1 -define png:color-type=0 ", ""},
                 {"-alpha set -channel A -fx 'i/w' +channel -depth 16 ", "PNG64:"}};
    // In a 1x1 image only the first of the seven Adam7 passes has a pixel. At 3x2 the second pass,
    // which starts at column 4, and the third, which starts at row 4, are empty.
    const char *const sizes[] = {"1x1", "3x2", "2x7", "37x23"};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.Options + kind.Format);
        std::string args = "rose: " + kind.Options;
        // For each size one resized clone is written twice, first interlaced (i...) and then not
        // (s...), so both files hold the same pixels. The clone is then deleted, leaving the
        // original image for the next size.
        for (const char *size : sizes)
            args += std::string("\\( +clone -resize ") + size + "! -interlace PNG -write " + kind.Format + "%/i" + size +
                    ".png -interlace none -write " + kind.Format + "%/s" + size + ".png +delete \\) ";
        ASSERT_TRUE(dir.Convert(args + "null:"));
        for (const char *size : sizes) {
            SCOPED_TRACE(size);
            const Bytes interlaced = ReadBytes(dir.Path(std::string("i") + size + ".png")),
                        sequential = ReadBytes(dir.Path(std::string("s") + size + ".png"));
            // Confirms that ImageMagick honoured both interlace settings; otherwise two files of
            // the same kind would be compared and prove nothing.
            ASSERT_EQ(interlaced.at(28), 1);
            ASSERT_EQ(sequential.at(28), 0);
            const struct {
                tNYXImageLoadMode Mode;
                int Key;
            } runs[] = {{ilmColor, -1}, {ilmColor, 1}, {ilmPalettized, -1}, {ilmGray, -1}};
            for (const auto &run : runs) {
                tDecoded a = Decode(NYXLoadPNG, interlaced, run.Mode, run.Key), b = Decode(NYXLoadPNG, sequential, run.Mode, run.Key);
                // Colour mode must succeed for every kind. The other modes may refuse a file, such
                // as RGB as indices, and then both files must give the same message.
                if (run.Mode == ilmColor) EXPECT_EQ(a.Error, "");
                EXPECT_EQ(a.Error, b.Error) << run.Mode;
                EXPECT_EQ(a.Rows, b.Rows) << run.Mode;
                // Interlaced rows must also be delivered in the same order as sequential ones,
                // although the file stores them in passes.
                EXPECT_EQ(a.Order, b.Order) << run.Mode;
            }
        }
    }
}

TEST(JPEGImage, DecodesAndRefuses) {
    tMagickFolder dir;
    ASSERT_TRUE(dir.Convert("-size 16x8 xc:'#3060a0' -quality 95 %/flat.jpg"));
    Bytes flat = ReadBytes(dir.Path("flat.jpg"));
    // The precision is a global setting that the loader reads, so it is set before each decode and
    // put back to 1 after the loop. A flat colour should survive compression within 3 steps a
    // channel at any precision.
    for (vex_int precision : {0, 1, 2}) {
        NYXJPEGLoadPrecision = precision;
        tDecoded d = Decode(NYXLoadJPEG, flat, ilmColor);
        ASSERT_EQ(d.Error, "");
        ASSERT_EQ(d.Width, 16);
        for (std::uint32_t w : Words(d)) {
            EXPECT_EQ(w >> 24, 0xFFu);
            EXPECT_NEAR((int)(w >> 16 & 255), 0x30, 3);
            EXPECT_NEAR((int)(w >> 8 & 255), 0x60, 3);
            EXPECT_NEAR((int)(w & 255), 0xa0, 3);
        }
    }
    NYXJPEGLoadPrecision = 1;
    // the same file against ImageMagick's decode
    ASSERT_TRUE(dir.Convert("rose: -quality 90 %/rose.jpg"));
    tDecoded rose = Decode(NYXLoadJPEG, ReadBytes(dir.Path("rose.jpg")), ilmColor);
    std::vector<std::uint32_t> ref = dir.Reference("rose.jpg"), got = Words(rose);
    ASSERT_EQ(got.size(), ref.size());
    // Compares blue, green and red at shifts 0, 8 and 16 and ignores alpha. The tolerance of 8
    // allows for differences between decodes of a lossy format.
    for (size_t i = 0; i < got.size(); i++)
        for (int k = 0; k < 24; k += 8) ASSERT_NEAR((int)(got[i] >> k & 255), (int)(ref[i] >> k & 255), 8) << i;
    // grey output: one byte a pixel; a grey file opaque grey in colour mode
    tDecoded grey = Decode(NYXLoadJPEG, flat, ilmGray);
    ASSERT_EQ(grey.Error, "");
    EXPECT_EQ(grey.Rows[0].size(), 16u);
    ASSERT_TRUE(dir.Convert("rose: -colorspace Gray %/grey.jpg"));
    tDecoded greyfile = Decode(NYXLoadJPEG, ReadBytes(dir.Path("grey.jpg")), ilmColor);
    for (std::uint32_t w : Words(greyfile)) {
        EXPECT_EQ(w >> 24, 0xFFu);
        EXPECT_EQ(w >> 16 & 255, w & 255);
    }
    // CMYK within a small distance of ImageMagick
    ASSERT_TRUE(dir.Convert("rose: -colorspace CMYK %/cmyk.jpg"));
    // Precision 2 corresponds to the floating-point DCT in LibraryJPEG below; this comparison
    // allows a difference of only 2 a channel.
    NYXJPEGLoadPrecision = 2;
    tDecoded cmyk = Decode(NYXLoadJPEG, ReadBytes(dir.Path("cmyk.jpg")), ilmColor);
    NYXJPEGLoadPrecision = 1;
    ASSERT_EQ(cmyk.Error, "");
    std::vector<std::uint32_t> cref = dir.Reference("cmyk.jpg"), cgot = Words(cmyk);
    ASSERT_EQ(cgot.size(), cref.size());
    for (size_t i = 0; i < cgot.size(); i++)
        for (int k = 0; k < 24; k += 8) ASSERT_NEAR((int)(cgot[i] >> k & 255), (int)(cref[i] >> k & 255), 2) << i;
    // errors
    EXPECT_EQ(Decode(NYXLoadJPEG, {}, ilmColor).Error, JPEGError + "error code : 42");
    EXPECT_EQ(Decode(NYXLoadJPEG, flat, ilmPalettized).Error, JPEGError + "JPEG does not support palettized image");
    // After the start marker FF D8 comes 00 where a new marker should begin. Only the prefix is
    // compared, so the number of the error code stays open.
    EXPECT_EQ(Decode(NYXLoadJPEG, Bytes{0xFF, 0xD8, 0x00, 0x01}, ilmColor).Error.rfind(JPEGError + "error code : ", 0), 0u);
    // a file cut short decodes to its full size
    Bytes rosefile = ReadBytes(dir.Path("rose.jpg"));
    tDecoded cut = Decode(NYXLoadJPEG, Bytes(rosefile.begin(), rosefile.begin() + rosefile.size() / 2), ilmColor);
    EXPECT_EQ(cut.Error, "");
    // 46 is the height of the rose image: all rows are completed although half of the file is
    // gone. Unlike the PNG loader, this one does not treat a short file as an error.
    EXPECT_EQ(cut.Completed, 46);
}

// The library's own RGB decode of a file, with the loader's settings for a precision.
static std::vector<std::uint32_t> LibraryJPEG(const Bytes &file, int precision) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The error handler must be in place before the decompressor is created, since creation can
    // already report errors. The standard handler ends the process on a fatal error, so this
    // helper suits only files known to decode.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    // The library reads straight from the caller's bytes, so file must stay alive and unchanged
    // until decoding is done.
    jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    // Reading the header sets the defaults, so these settings must come after it, and before
    // jpeg_start_decompress, which fixes them for the decode.
    info.dct_method = precision == 2 ? JDCT_FLOAT : JDCT_IFAST;
    info.do_fancy_upsampling = precision == 0 ? FALSE : TRUE;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<std::uint32_t> out;
    Bytes line((size_t)info.output_width * 3);
    // jpeg_read_scanlines advances output_scanline itself, which is what ends the loop.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&info, &row, 1);
        // Packs each pixel as opaque 0xFFRRGGBB, the layout Words gives for a decoded image, so
        // the two vectors can be compared directly.
        for (size_t x = 0; x < info.output_width; x++)
            out.push_back(0xFF000000u | (std::uint32_t)line[3 * x] << 16 | (std::uint32_t)line[3 * x + 1] << 8 |
                          line[3 * x + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

TEST(JPEGImage, ColourMatchesTheLibraryExactly) {
    tMagickFolder dir;
    // odd sizes and both chroma layouts, so row ends and the upsampler's row pairs show
    ASSERT_TRUE(dir.Convert("rose: -quality 90 -sampling-factor 2x2 %/h2v2.jpg"));
    ASSERT_TRUE(dir.Convert("rose: -resize 37x23! -quality 80 -sampling-factor 1x1 %/h1v1.jpg"));
    ASSERT_TRUE(dir.Convert("rose: -resize 33x17! -quality 85 -interlace JPEG %/progressive.jpg"));
    for (const char *name : {"h2v2.jpg", "h1v1.jpg", "progressive.jpg"}) {
        Bytes file = ReadBytes(dir.Path(name));
        for (int precision : {0, 1, 2}) {
            NYXJPEGLoadPrecision = precision;
            tDecoded d = Decode(NYXLoadJPEG, file, ilmColor);
            ASSERT_EQ(d.Error, "") << name;
            // Exact equality, with no tolerance, is possible because the expected pixels come from
            // the same library with matching DCT and upsampling settings.
            EXPECT_EQ(Words(d), LibraryJPEG(file, precision)) << name << " precision " << precision;
        }
    }
    // Puts back the value the other JPEG test also restores, so the last precision of the loop
    // does not carry over into later decodes.
    NYXJPEGLoadPrecision = 1;
}

TEST(ERIImage, RefusedWithTheKitMissing) {
    // Both calls get the same 16 zero bytes, yet palettized mode has its own message, so the
    // loader refuses that mode before it reports the missing kit.
    EXPECT_EQ(Decode(NYXLoadERI, Bytes(16, 0), ilmColor).Error, "ERI 読み込み中にエラーが発生しました/ERI image kit is not available.");
    EXPECT_EQ(Decode(NYXLoadERI, Bytes(16, 0), ilmPalettized).Error,
              "ERI 読み込み中にエラーが発生しました/currently Wayfarer does not support loading palettized ERI image.");
}
