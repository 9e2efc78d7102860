// Image format handlers: each decodes one file format from a stream and hands the result to the load
// pipeline through three callbacks (size once, then rows, and meta information), never touching the
// destination bitmap itself.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <cstddef>

class tVEXBinaryStream;

// What a load produces: 32-bit ARGB, the file's 8-bit palette indices (province images), or 8-bit grey
// (rule and mask images).
enum tNYXImageLoadMode { ilmColor = 0, ilmPalettized = 1, ilmGray = 2 };

// Called once, before any row, with the image size (both at least 1).
using tNYXImageSizeCallback = void (*)(void *callbackdata, vex_int width, vex_int height);
// y >= 0: the buffer for image row y (32-bit pixels in mode 0, one byte a pixel otherwise); null asks
// the handler to stop. y < 0: the row last handed out is complete; returns null.
using tNYXImageRowCallback = void *(*)(void *callbackdata, vex_int y);
// One (name, value) pair of meta information.
using tNYXImageMetaInfoCallback = void (*)(void *callbackdata, const ttstr &name, const ttstr &value);

// A format handler: decodes the stream (at the start of the file) into the callbacks. keyidx is a
// palette index to make transparent, or -1. Failures raise errors; the meta callback may be null.
using tNYXImageFormatHandler = void (*)(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                                        tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback,
                                        tVEXBinaryStream *src, vex_int keyidx, tNYXImageLoadMode mode);

void NYXLoadBMP(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                vex_int keyidx, tNYXImageLoadMode mode);
void NYXLoadPNG(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                vex_int keyidx, tNYXImageLoadMode mode);
void NYXLoadJPEG(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                 tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                 vex_int keyidx, tNYXImageLoadMode mode);
void NYXLoadERI(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                vex_int keyidx, tNYXImageLoadMode mode);
void NYXLoadYQM(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                vex_int keyidx, tNYXImageLoadMode mode);

// ---- BMP rows ----

// The 40-byte info header (a 12-byte core header is widened into it).
struct tNYXBMPInfoHeader {
    vex_uint32 Size = 40;
    vex_int32 Width = 0;
    vex_int32 Height = 0; // positive: rows bottom-up; negative: top-down
    vex_uint16 Planes = 1;
    vex_uint16 BitCount = 0;
    vex_uint32 Compression = 0;
    vex_uint32 SizeImage = 0;
    vex_int32 XPelsPerMeter = 0;
    vex_int32 YPelsPerMeter = 0;
    vex_uint32 ClrUsed = 0;
    vex_uint32 ClrImportant = 0;
};

// How the fourth byte of 32-bit rows is read: ignored (opaque), straight alpha, premultiplied alpha.
enum tNYXBMPAlphaType { batNone = 0, batAlpha = 1, batAddAlpha = 2 };

// Reads the uncompressed rows at the stream's position into the callbacks. palette holds the raw
// entries (3 bytes each for a 12-byte header, 4 otherwise), palettebytes of them.
void NYXReadBMPRows(void *callbackdata, tNYXImageSizeCallback sizecallback, tNYXImageRowCallback rowcallback,
                    tNYXImageLoadMode mode, tNYXBMPAlphaType alphatype, vex_int keyidx, tVEXBinaryStream *src,
                    const vex_uint8 *palette, size_t palettebytes, const tNYXBMPInfoHeader &header);

// The JPEG decoding precision is the start-up setting NYXJPEGLoadPrecision ("-jpegdec"): 0 fast integer
// transform without smoothing, 1 fast integer transform, 2 floating point.
