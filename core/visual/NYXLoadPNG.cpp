// PNG images through libpng. libpng reports errors by a long jump: no C++ exception ever crosses one of
// its frames. Its error and read callbacks keep what went wrong and jump back to the decoder, which
// frees libpng's state and then raises.
#include "NYXImageFormats.h"
#include "NYXMessages.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXStreamHooks.h"
#include "NYXPixelOps.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {
// What libpng may allocate for one chunk (and what it may inflate one to), further held to the bytes the
// stream has left: no chunk can declare more than the file holds. At most this many ancillary chunks
// are kept.
constexpr vex_uint64 MaxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 MaxKeptChunks = 1000;
// Chunks whose contents nothing here reads and whose own handlers in libpng size (and clear) a buffer of
// the declared length before they read it: they pass as unknown chunks, which are held to the limit.
constexpr png_byte PassedChunks[] = "iTXt\0pCAL\0sCAL\0sPLT\0tEXt\0zTXt";
constexpr int PassedChunkCount = sizeof(PassedChunks) / 5;

struct tPNGContext {
    tVEXBinaryStream *Src;
    void *CallbackData;
    tNYXImageSizeCallback SizeCallback;
    tNYXImageRowCallback RowCallback;
    tNYXImageMetaInfoCallback MetaCallback;
    vex_int KeyIndex;
    tNYXImageLoadMode Mode;
    vex_uint64 Start = 0;         // where the file begins in the stream
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    png_structp Checker = nullptr; // the second reader of an interlaced file (see ImageDataComplete)
    png_infop CheckerInfo = nullptr;
    std::string Message{};        // libpng's error text, or one of ours
    std::exception_ptr Pending{}; // an exception a callback caught (a stream or callback error)
    std::vector<png_byte> Temp{}, Image{};
    std::vector<png_bytep> Rows{};
    vex_uint32 Palette[256]{};
    ~tPNGContext() {
        DestroyChecker();
        if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
    }
    void DestroyChecker() {
        if (Checker) png_destroy_read_struct(&Checker, CheckerInfo ? &CheckerInfo : nullptr, nullptr);
        Checker = nullptr;
        CheckerInfo = nullptr;
    }
};

void ErrorFn(png_structp png, png_const_charp message) {
    tPNGContext *ctx = static_cast<tPNGContext *>(png_get_error_ptr(png));
    if (ctx->Message.empty()) ctx->Message = message ? message : "";
    png_longjmp(png, 1);
}
void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep data, png_size_t length) {
    tPNGContext *ctx = static_cast<tPNGContext *>(png_get_io_ptr(png));
    bool failed = false;
    try {
        if (length > 0xFFFFFFFFu) VEXThrowError(VEXReadError.GetMessage());
        ctx->Src->ReadExact(data, (vex_uint)length);
    } catch (...) {
        ctx->Pending = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "read error"); // outside the handler: the jump leaves no catch open
}

void Meta(tPNGContext *ctx, const char16_t *name, const ttstr &value) { ctx->MetaCallback(ctx->CallbackData, name, value); }

const char16_t *UnitName(int unit, bool resolution) {
    if (resolution) return unit == 1 ? u"meter" : u"unknown";
    return unit == 0 ? u"pixel" : unit == 1 ? u"micrometer" : u"unknown";
}

vex_uint32 BigEndian32(const png_byte *p) { return (vex_uint32)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The context is null for the second reader, which delivers nothing.
int UserChunkFn(png_structp png, png_unknown_chunkp chunk) {
    tPNGContext *ctx = static_cast<tPNGContext *>(png_get_user_chunk_ptr(png));
    const char *want = "vpag";
    for (int i = 0; i < 4; i++)
        if ((chunk->name[i] | 0x20) != want[i]) return 0;
    if (!ctx || !ctx->MetaCallback || chunk->size <= 8) return 1;
    try {
        Meta(ctx, u"vpag_w", ttstr((vex_int)BigEndian32(chunk->data)));
        Meta(ctx, u"vpag_h", ttstr((vex_int)BigEndian32(chunk->data + 4)));
        Meta(ctx, u"vpag_unit", UnitName(chunk->data[8], false));
    } catch (...) {
        ctx->Pending = std::current_exception();
        return -1; // libpng raises its error, which jumps back
    }
    return 1;
}

// A reader of the file from its start; the user-chunk context is null for the second reader.
void SetUpReader(tPNGContext &ctx, png_structp png, tPNGContext *chunkctx) {
    png_set_read_fn(png, &ctx, ReadFn);
    png_set_read_user_chunk_fn(png, chunkctx, UserChunkFn);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, PassedChunks, PassedChunkCount);
    const vex_uint64 size = ctx.Src->GetSize();
    const vex_uint64 left = size > ctx.Start ? size - ctx.Start : 0;
    png_set_chunk_malloc_max(png, (png_alloc_size_t)std::clamp<vex_uint64>(left, 1, MaxChunkBytes)); // 0: no limit
    png_set_chunk_cache_max(png, MaxKeptChunks);
}

// Reads every row of every pass of an interlaced file with a second reader, keeping none: no
// transformation, no whole-image buffer, so the work is what the image data the file holds costs.
// Data that ends before the image fails here exactly as it would in the whole-image read (with
// libpng's message or the stream's error, kept in the context). The caller puts the stream back.
bool ImageDataComplete(tPNGContext &ctx) {
    png_structp png = ctx.Checker;
    png_infop info = ctx.CheckerInfo;
    if (setjmp(png_jmpbuf(png))) return false;
    SetUpReader(ctx, png, nullptr);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_read_update_info(png, info);
    for (int pass = 0; pass < 7; pass++) {
        if (PNG_PASS_COLS(width, pass) == 0) continue; // a pass without columns has no rows in the data
        for (png_uint_32 y = PNG_PASS_ROWS(height, pass); y > 0; y--) png_read_row(png, nullptr, nullptr);
    }
    return true;
}

// Everything that may jump lives here; the objects with destructors belong to the context.
bool Decode(tPNGContext &ctx) {
    png_structp png = ctx.Png;
    png_infop info = ctx.Info;
    if (setjmp(png_jmpbuf(png))) return false;
    SetUpReader(ctx, png, &ctx);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, type, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (depth == 16) png_set_strip_16(png);

    if (ctx.MetaCallback) {
        png_int_32 ox, oy;
        int unit;
        if (png_get_oFFs(png, info, &ox, &oy, &unit)) {
            Meta(&ctx, u"offs_x", ttstr((vex_int)ox));
            Meta(&ctx, u"offs_y", ttstr((vex_int)oy));
            Meta(&ctx, u"offs_unit", UnitName(unit, false));
        }
        png_uint_32 rx, ry;
        if (png_get_pHYs(png, info, &rx, &ry, &unit)) {
            Meta(&ctx, u"reso_x", ttstr((vex_int)rx));
            Meta(&ctx, u"reso_y", ttstr((vex_int)ry));
            Meta(&ctx, u"reso_unit", UnitName(unit, true));
        }
    }

    size_t rowbytes;         // what a transformed row must be
    bool viaTemp = false;    // grey from a palette: BGR rows converted to grey
    int tempbytes = 3;
    bool viaIndices = false; // a keyed palette: indices mapped through the context's palette
    if (ctx.Mode == ilmPalettized) {
        if (depth > 8 || (type != PNG_COLOR_TYPE_PALETTE && type != PNG_COLOR_TYPE_GRAY)) {
            ctx.Message = "Unsupported color type for palattized image";
            return false;
        }
        if (type == PNG_COLOR_TYPE_PALETTE) png_set_packing(png);
        else if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        rowbytes = width;
    } else if (ctx.Mode == ilmGray) {
        if (type == PNG_COLOR_TYPE_PALETTE) {
            png_set_palette_to_rgb(png);
            png_set_bgr(png);
            viaTemp = true;
        } else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        } else if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA) {
            png_set_rgb_to_gray_fixed(png, 1, 0, 0); // red and green weigh nothing: the blue sample
        } else {
            ctx.Message = "Unsupported color type";
            return false;
        }
        if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
        // a palette's transparency becomes a fourth byte, dropped before the grey conversion
        if (viaTemp) tempbytes = png_get_valid(png, info, PNG_INFO_tRNS) ? 4 : 3;
        rowbytes = viaTemp ? (size_t)width * tempbytes : width;
    } else {
        bool alpha = false;
        if (type == PNG_COLOR_TYPE_PALETTE) {
            if (ctx.KeyIndex != -1) {
                // the key replaces the file's transparency: indices mapped through an opaque palette
                // whose key entry is transparent
                png_colorp palette = nullptr;
                int count = 0;
                png_get_PLTE(png, info, &palette, &count);
                for (int i = 0; i < 256; i++) ctx.Palette[i] = 0xFF000000u;
                for (int i = 0; i < count && i < 256; i++)
                    ctx.Palette[i] = 0xFF000000u | (vex_uint32)palette[i].red << 16 | (vex_uint32)palette[i].green << 8 |
                                     palette[i].blue;
                ctx.Palette[ctx.KeyIndex & 0xFF] &= 0x00FFFFFF;
                png_set_packing(png);
                viaIndices = true;
            } else {
                png_set_palette_to_rgb(png);
                alpha = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
            }
        } else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
            alpha = type == PNG_COLOR_TYPE_GRAY_ALPHA;
        } else if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA) {
            alpha = type == PNG_COLOR_TYPE_RGB_ALPHA;
        } else {
            ctx.Message = "Unsupported color type";
            return false;
        }
        if (!viaIndices) {
            png_set_bgr(png);
            if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
        rowbytes = viaIndices ? width : (size_t)width * 4;
    }
    if (width >= 65536 || height >= 65536) {
        ctx.Message = "Too large image";
        return false;
    }
    const int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != rowbytes) {
        ctx.Message = "Unsupported color type";
        return false;
    }
    if (passes != 1) {
        // the whole-image buffer is sized by the header alone: the data must fill it first
        const vex_uint64 resume = ctx.Src->Tell();
        ctx.Src->SeekTo((vex_int64)ctx.Start);
        ctx.Checker = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, ErrorFn, WarningFn);
        if (ctx.Checker) ctx.CheckerInfo = png_create_info_struct(ctx.Checker);
        if (!ctx.CheckerInfo) {
            ctx.Message = "out of memory";
            return false;
        }
        if (!ImageDataComplete(ctx)) return false;
        ctx.DestroyChecker();
        ctx.Src->SeekTo((vex_int64)resume);
    }
    ctx.SizeCallback(ctx.CallbackData, (vex_int)width, (vex_int)height);
    if (viaTemp || viaIndices) ctx.Temp.resize(rowbytes);
    auto toGrey = [&](void *row, png_byte *bgr) {
        if (tempbytes == 4)
            for (png_uint_32 x = 0; x < width; x++) std::memmove(bgr + 3 * x, bgr + 4 * x, 3);
        NYXPixelOpTable.NYXBLConvert24BitTo8Bit(static_cast<vex_uint8 *>(row), bgr, (vex_int)width);
    };
    auto deliver = [&](vex_int y, png_byte *rowdata) -> bool {
        void *row = ctx.RowCallback(ctx.CallbackData, y);
        if (!row) return false;
        if (viaTemp) toGrey(row, rowdata);
        else if (viaIndices) NYXPixelOpTable.NYXBLExpand8BitTo32BitPal(static_cast<vex_uint32 *>(row), rowdata, (vex_int)width, ctx.Palette);
        else std::memcpy(row, rowdata, rowbytes);
        ctx.RowCallback(ctx.CallbackData, -1);
        return true;
    };
    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; y++) {
            void *row = ctx.RowCallback(ctx.CallbackData, (vex_int)y);
            if (!row) return true;
            png_read_row(png, viaTemp || viaIndices ? ctx.Temp.data() : static_cast<png_bytep>(row), nullptr);
            if (viaTemp) toGrey(row, ctx.Temp.data());
            else if (viaIndices)
                NYXPixelOpTable.NYXBLExpand8BitTo32BitPal(static_cast<vex_uint32 *>(row), ctx.Temp.data(), (vex_int)width,
                                                          ctx.Palette);
            ctx.RowCallback(ctx.CallbackData, -1);
        }
    } else {
        ctx.Image.resize(rowbytes * height);
        ctx.Rows.resize(height);
        for (png_uint_32 y = 0; y < height; y++) ctx.Rows[y] = ctx.Image.data() + rowbytes * y;
        png_read_image(png, ctx.Rows.data());
        for (png_uint_32 y = 0; y < height; y++)
            if (!deliver((vex_int)y, ctx.Rows[y])) return true;
    }
    png_read_end(png, nullptr);
    return true;
}
} // namespace

void NYXLoadPNG(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                vex_int keyidx, tNYXImageLoadMode mode) {
    tPNGContext ctx{.Src = src, .CallbackData = callbackdata, .SizeCallback = sizecallback, .RowCallback = rowcallback,
                    .MetaCallback = metainfocallback, .KeyIndex = keyidx, .Mode = mode, .Start = src->Tell()};
    ctx.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, ErrorFn, WarningFn);
    if (!ctx.Png) NYXThrowExceptionMessage(NYXPNGLoadError, u"out of memory");
    ctx.Info = png_create_info_struct(ctx.Png);
    if (!ctx.Info) NYXThrowExceptionMessage(NYXPNGLoadError, u"out of memory");
    if (Decode(ctx)) return;
    if (ctx.Pending) std::rethrow_exception(ctx.Pending);
    NYXThrowExceptionMessage(NYXPNGLoadError, ttstr(ctx.Message.c_str()));
}
