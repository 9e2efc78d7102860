// Windows and OS/2 BMP files: the row reader (shared with picture plug-ins), the file handler and the
// writer of 32-, 24- and 8-bit files.
#include "NYXImageFormats.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "VEXError.h"
#include "VEXStreamHooks.h"
#include "NYXBaseBitmap.h"
#include "NYXGraphicsLoader.h"
#include "NYXPixelOps.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {
[[noreturn]] void Fail(const ttstr &text) { NYXThrowExceptionMessage(NYXImageLoadError, text); }

bool SupportedBitCount(vex_uint16 bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}
} // namespace

// Expects src to stand at the first byte of pixel data. The size callback is called once, after
// the checks have passed; then each row is asked for by its number, filled, and closed by a row
// callback with -1. The palette is read only for 8 bits and less, so it may be empty for deeper
// images.
void NYXReadBMPRows(void *callbackdata, tNYXImageSizeCallback sizecallback, tNYXImageRowCallback rowcallback,
                    tNYXImageLoadMode mode, tNYXBMPAlphaType alphatype, vex_int keyidx, tVEXBinaryStream *src,
                    const vex_uint8 *palette, size_t palettebytes, const tNYXBMPInfoHeader &given) {
    tNYXBMPInfoHeader header = given;
    const bool core = header.Size == 12;
    // The 12-byte header has no fields for compression or colours used, so they are set here:
    // never compressed, and a full palette, such as 16 colours for 4 bits.
    if (core) {
        header.Compression = 0;
        header.ClrUsed = header.BitCount <= 8 ? 1u << header.BitCount : 0;
    }
    if (header.Compression == 3) Fail(u"BITFIELDS not supported.");
    if (header.Compression != 0) Fail(u"Compressed BMP not supported.");
    const vex_uint16 bits = header.BitCount;
    if (!SupportedBitCount(bits)) Fail(u"Unsupported bit count.");
    // A negative height marks an image stored from the top down. INT32_MIN is refused because it
    // cannot be negated below.
    if (header.Width <= 0 || header.Height == 0 || header.Height == INT32_MIN) Fail(u"Invalid image size.");

    const tNYXPixelOpTable &ops = NYXPixelOpTable;
    // indices past the file's entries read opaque black
    vex_uint32 pal[256];
    std::fill(pal, pal + 256, 0xFF000000u);
    if (bits <= 8) {
        const size_t entry = core ? 3 : 4;
        size_t count = header.ClrUsed ? header.ClrUsed : (size_t)1 << bits;
        // The smallest limit wins, so neither pal nor the given palette is overrun. An 8-bit image
        // claiming 300 colours stops at 256; a 4-bit one with 32 bytes of four-byte entries gets 8
        // of its 16.
        count = std::min({count, (size_t)256, palettebytes / entry});
        for (size_t i = 0; i < count; i++) {
            // Entries are stored blue, green, red; the fourth byte, where there is one, is ignored
            // and the alpha set to opaque.
            const vex_uint8 *p = palette + i * entry;
            pal[i] = 0xFF000000u | (vex_uint32)p[2] << 16 | (vex_uint32)p[1] << 8 | p[0];
        }
        if (mode == ilmGray) ops.NYXDoGrayScale(pal, 256);
        // The key index makes its entry transparent by clearing only the alpha; -1 means that
        // there is no key. Deeper images have no palette, so the index has no effect on them.
        if (keyidx != -1) pal[keyidx & 0xFF] &= 0x00FFFFFF;
    }
    // This mode hands out palette indices, which pixels of more than 8 bits do not have. It is
    // refused before the size callback, so the receiver has not started anything yet.
    if (bits > 8 && mode == ilmPalettized) Fail(u"Unsupported color mode for palettized image.");

    const vex_int width = header.Width;
    const vex_int height = header.Height < 0 ? -header.Height : header.Height;
    // 15-bit pixels take two bytes each, as 16-bit ones do
    const vex_uint64 rowbits = bits == 15 ? 16 : bits;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, rounded up to
    // 128, so 16 bytes. The 64-bit arithmetic keeps a large width from overflowing.
    const vex_uint64 rowsize = (((vex_uint64)width * rowbits + 31) & ~(vex_uint64)31) / 8;
    // the pixel data must all be there: a shorter file is a read error before anything is sized
    const vex_uint64 pos = src->Tell(), size = src->GetSize();
    // The comparison of size and pos keeps the unsigned subtraction from wrapping when the
    // position is already past the end.
    if (rowsize * (vex_uint64)height > (size > pos ? size - pos : 0)) VEXThrowError(VEXReadError.GetMessage());
    sizecallback(callbackdata, width, height);

    // Rows are read in groups of up to eight to save calls to the stream; 20 rows come as 8, 8 and
    // 4.
    const vex_int batch = std::min(height, 8);
    std::vector<vex_uint8> buffer(rowsize * batch);
    const bool bottomup = header.Height > 0;
    // With a positive height the first row in the file is the lowest of the image, so y counts
    // down from height - 1; otherwise it counts up from 0.
    vex_int y = bottomup ? height - 1 : 0;
    for (vex_int done = 0; done < height;) {
        const vex_int n = std::min(batch, height - done);
        src->ReadExact(buffer.data(), (vex_uint)(rowsize * n));
        for (vex_int i = 0; i < n; i++, done++, y += bottomup ? -1 : 1) {
            void *row = rowcallback(callbackdata, y);
            // A null row is the receiver's way to stop: reading ends without an error and without
            // the closing -1.
            if (!row) return;
            const vex_uint8 *line = buffer.data() + rowsize * i;
            // The same row seen in two ways: ilmColor writes four bytes per pixel, the other modes
            // one. The receiver must size its rows to match.
            vex_uint32 *d32 = static_cast<vex_uint32 *>(row);
            vex_uint8 *d8 = static_cast<vex_uint8 *>(row);
            const vex_uint16 *l16 = reinterpret_cast<const vex_uint16 *>(line);
            const vex_uint32 *l32 = reinterpret_cast<const vex_uint32 *>(line);
            switch (bits) {
            case 1:
                // The depths up to 8 bits share this pattern: colour goes through the palette to
                // 32 bits, palettized keeps the raw indices, and gray goes through the palette
                // that was turned gray above.
                if (mode == ilmColor) ops.NYXBLExpand1BitTo32BitPal(d32, line, width, pal);
                else if (mode == ilmPalettized) ops.NYXBLExpand1BitTo8Bit(d8, line, width);
                else ops.NYXBLExpand1BitTo8BitPal(d8, line, width, pal);
                break;
            case 4:
                if (mode == ilmColor) ops.NYXBLExpand4BitTo32BitPal(d32, line, width, pal);
                else if (mode == ilmPalettized) ops.NYXBLExpand4BitTo8Bit(d8, line, width);
                else ops.NYXBLExpand4BitTo8BitPal(d8, line, width, pal);
                break;
            case 8:
                if (mode == ilmColor) ops.NYXBLExpand8BitTo32BitPal(d32, line, width, pal);
                else if (mode == ilmPalettized) std::memcpy(d8, line, (size_t)width);
                else ops.NYXBLExpand8BitTo8BitPal(d8, line, width, pal);
                break;
            case 15:
            // Without bit fields a 16-bit BMP pixel holds five bits per colour, so both depths use
            // the same converters.
            case 16:
                if (mode == ilmColor) ops.NYXBLConvert15BitTo32Bit(d32, l16, width);
                else ops.NYXBLConvert15BitTo8Bit(d8, l16, width);
                break;
            case 24:
                if (mode == ilmColor) ops.NYXBLConvert24BitTo32Bit(d32, line, width);
                else ops.NYXBLConvert24BitTo8Bit(d8, line, width);
                break;
            default: // 32
                // alphatype matters only here, for 32-bit pixels loaded in colour; the gray
                // conversion takes no account of it.
                if (mode != ilmColor) ops.NYXBLConvert32BitTo8Bit(d8, l32, width);
                else if (alphatype == batNone) ops.NYXBLConvert32BitTo32Bit_NoneAlpha(d32, l32, width);
                else if (alphatype == batAlpha) ops.NYXBLConvert32BitTo32Bit_MulAddAlpha(d32, l32, width);
                else ops.NYXBLConvert32BitTo32Bit_AddAlpha(d32, l32, width);
                break;
            }
            rowcallback(callbackdata, -1);
        }
    }
}

void NYXLoadBMP(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                vex_int keyidx, tNYXImageLoadMode mode) {
    // The pixel offset in the file header counts from the start of the BMP, which need not be the
    // start of the stream.
    const vex_uint64 origin = src->Tell();
    vex_uint8 magic[2];
    src->ReadExact(magic, 2);
    if (magic[0] != 'B' || magic[1] != 'M') Fail(u"This is not a Windows BMP file or an OS/2 BMP file.");
    src->ReadInt32LE(); // file size, not checked
    src->ReadInt16LE();
    src->ReadInt16LE();
    const vex_uint32 offset = src->ReadInt32LE();
    tNYXBMPInfoHeader header;
    header.Size = src->ReadInt32LE();
    // The header size tells the two layouts apart: 12 bytes with 16-bit sizes, or 40 bytes with
    // 32-bit sizes, where the casts keep a negative height negative. Longer headers are refused.
    if (header.Size == 12) {
        header.Width = src->ReadInt16LE();
        header.Height = src->ReadInt16LE();
        header.Planes = src->ReadInt16LE();
        header.BitCount = src->ReadInt16LE();
    } else if (header.Size == 40) {
        header.Width = (vex_int32)src->ReadInt32LE();
        header.Height = (vex_int32)src->ReadInt32LE();
        header.Planes = src->ReadInt16LE();
        header.BitCount = src->ReadInt16LE();
        header.Compression = src->ReadInt32LE();
        header.SizeImage = src->ReadInt32LE();
        header.XPelsPerMeter = (vex_int32)src->ReadInt32LE();
        header.YPelsPerMeter = (vex_int32)src->ReadInt32LE();
        header.ClrUsed = src->ReadInt32LE();
        header.ClrImportant = src->ReadInt32LE();
    } else {
        Fail(u"Non-supported header version.");
    }
    std::vector<vex_uint8> palette;
    if (header.BitCount <= 8) {
        const size_t entry = header.Size == 12 ? 3 : 4;
        // A count of 0 in the 40-byte header stands for the full palette of the depth, such as 16
        // entries for 4 bits. At most 256 entries are read.
        size_t count = header.Size == 12 || header.ClrUsed == 0 ? (size_t)1 << header.BitCount : header.ClrUsed;
        palette.resize(std::min(count, (size_t)256) * entry);
        src->ReadExact(palette.data(), (vex_uint)palette.size());
    }
    // Going to the stated offset also skips palette entries beyond the 256 read and any gap before
    // the pixels.
    src->SeekTo((vex_int64)(origin + offset));
    NYXReadBMPRows(callbackdata, sizecallback, rowcallback, mode, batAlpha, keyidx, src, palette.data(), palette.size(),
                   header);
}

namespace {
// Writes the low byte first whatever the byte order of the machine, as BMP fields require; Put32
// builds on it, low half first.
void Put16(std::vector<vex_uint8> &out, vex_uint32 v) {
    out.push_back((vex_uint8)v);
    out.push_back((vex_uint8)(v >> 8));
}
void Put32(std::vector<vex_uint8> &out, vex_uint32 v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
} // namespace

// Takes only 32-bit bitmaps. The mode and the size are checked before the stream is opened, so a
// refused call does not touch the storage.
void NYXSaveAsBMP(const ttstr &name, const ttstr &mode, const tNYXBaseBitmap *bmp) {
    if (!bmp->Is32BPP())
        NYXThrowExceptionMessage(NYXInternalError, u"core/visual/GraphicsLoaderIntf", (vex_int)__LINE__);
    vex_uint pixelsize;
    if (mode == u"bmp32" || mode == u"bmp") pixelsize = 4;
    else if (mode == u"bmp24") pixelsize = 3;
    else if (mode == u"bmp8") pixelsize = 1;
    else NYXThrowExceptionMessage(NYXInvalidImageSaveType, mode);

    const vex_uint width = bmp->GetWidth(), height = bmp->GetHeight();
    // Rounded up to a multiple of four as in the reader: 5 pixels of three bytes are 15, stored as
    // 16.
    const vex_uint64 rowsize = (((vex_uint64)width * pixelsize + 3) / 4) * 4;
    const bool palettized = pixelsize == 1;
    // 54 is the 14-byte file header plus the 40-byte info header, and 1024 the 256 palette entries
    // of four bytes. The total has to fit the 32-bit size field.
    if (rowsize * height + 54 + (palettized ? 1024 : 0) > 0xFFFFFFFFull) Fail(u"Invalid image size.");

    std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(NYXNormalizeStorageName(name), 1));
    NYXClearGraphicCache();
    std::vector<vex_uint8> head;
    // Low byte first, this gives the letters B and M that NYXLoadBMP checks for.
    Put16(head, 0x4D42);
    Put32(head, (vex_uint32)(height * rowsize + 54 + (palettized ? 1024 : 0)));
    Put16(head, 0);
    Put16(head, 0);
    // The pixels start right after the headers, or after the palette as well: 54 + 1024 = 1078.
    Put32(head, palettized ? 1078 : 54);
    Put32(head, 40);
    Put32(head, width);
    // A positive height declares rows stored from the bottom up, which the loop at the end must
    // follow.
    Put32(head, height);
    Put16(head, 1);
    Put16(head, 8 * pixelsize);
    // Compression, image size, both resolutions and both colour counts. Zero means uncompressed
    // and, for 8 bits, a full palette, so all 256 entries must be written.
    for (int i = 0; i < 6; i++) Put32(head, 0);
    if (palettized) {
        // the colour cube of the 8-bit dither: blue j, green k, red l
        for (int j = 0; j < 6; j++)
            for (int k = 0; k < 7; k++)
                for (int l = 0; l < 6; l++) {
                    // The nesting of the loops fixes each colour's index as j * 42 + k * 6 + l.
                    // With j = 1, k = 2, l = 3 that is entry 57: blue 51, green 85, red 153.
                    head.push_back((vex_uint8)(j * 255 / 5));
                    head.push_back((vex_uint8)(k * 255 / 6));
                    head.push_back((vex_uint8)(l * 255 / 5));
                    head.push_back(0);
                }
        // The cube has 6 * 7 * 6 = 252 colours; four black entries fill the palette up to 256.
        head.resize(head.size() + 4 * 4, 0);
    }
    stream->WriteExact(head.data(), (vex_uint)head.size());

    // Zeroed once and reused: the 24-bit copy writes only the pixel bytes, so its padding stays
    // zero in every row.
    std::vector<vex_uint8> row(rowsize, 0);
    // y is signed so that the loop can end at -1 after writing row 0.
    for (vex_int y = (vex_int)height - 1; y >= 0; y--) {
        const vex_uint32 *src = static_cast<const vex_uint32 *>(bmp->GetScanLine(y));
        if (pixelsize == 4) {
            std::memcpy(row.data(), src, (size_t)width * 4);
        } else if (pixelsize == 3) {
            for (vex_uint x = 0; x < width; x++) {
                // Stores blue, green and red from the low bytes of the pixel; the alpha in the top
                // byte is dropped.
                row[3 * x] = (vex_uint8)src[x];
                row[3 * x + 1] = (vex_uint8)(src[x] >> 8);
                row[3 * x + 2] = (vex_uint8)(src[x] >> 16);
            }
        } else {
            NYXPixelOpTable.NYXDither32BitTo8Bit(row.data(), src, (vex_int)width, 0, y);
        }
        stream->WriteExact(row.data(), (vex_uint)rowsize);
    }
    NYXFinishStorageStream(stream.get());
}
