// JPEG images through libjpeg. Its error exit jumps back to the decoder (no C++ exception crosses a
// libjpeg frame); the decoder destroys the decompressor and then raises.
#include "NYXImageFormats.h"
#include "NYXMessages.h"
#include "NYXStartupSettings.h"
#include "VEXStreamHooks.h"
#include "NYXPixelOps.h"

#include <csetjmp>
#include <cstdio>
#include <exception>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

namespace {
// Decodes a JPEG from a stream and hands the rows to the caller's callbacks. NYXLoadJPEG prepares
// the error manager and runs Decode, which pulls bytes through FillInputBuffer and reports the
// size once before it asks for the first row. Each row is requested by its number, filled, then
// released by a call with -1, and a null row ends the decode without an error. All the hooks share
// one tJPEGContext, found through client_data, and a false result from Decode means that it holds
// the cause.
constexpr size_t InputBufferSize = 8192;
constexpr int ErrorInputEmpty = 42;  // the library's "empty input file"
constexpr int WarningJpegEof = 120;  // the library's "premature end of data"

struct tJPEGContext {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Error{};
    jpeg_source_mgr Source{};
    std::jmp_buf Jump;
    tVEXBinaryStream *Src;
    // Comes from libjpeg's permanent pool, so it is released with the decompressor and not freed
    // separately.
    JOCTET *Buffer = nullptr;
    bool StartOfFile = true;
    // Set only once the decompressor exists, so that the destructor never destroys a structure
    // that was not set up.
    bool Created = false;
    int Code = 0;               // the library's message code at the error exit
    std::exception_ptr Pending; // a stream error met while refilling
    ~tJPEGContext() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};
tJPEGContext *Context(j_common_ptr cinfo) { return reinterpret_cast<tJPEGContext *>(cinfo->client_data); }

void ErrorExit(j_common_ptr cinfo) {
    tJPEGContext *ctx = Context(cinfo);
    // The code is saved before the jump because it is the only detail the final message carries.
    // The jump lands at the setjmp in Decode, so that frame must still be active.
    ctx->Code = cinfo->err->msg_code;
    std::longjmp(ctx->Jump, 1);
}
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char *buffer) { buffer[0] = 0; }
void ResetErrorMgr(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

void InitSource(j_decompress_ptr cinfo) { Context((j_common_ptr)cinfo)->StartOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    tJPEGContext *ctx = Context((j_common_ptr)cinfo);
    vex_uint n = 0;
    bool failed = false;
    try {
        n = ctx->Src->Read(ctx->Buffer, InputBufferSize);
    } catch (...) {
        // Holds the exception beyond the handler, so NYXLoadJPEG can raise the original stream
        // error instead of a bare libjpeg code.
        ctx->Pending = std::current_exception();
        failed = true;
    }
    if (failed) ERREXIT(cinfo, JERR_FILE_READ); // outside the handler: the jump leaves no catch open
    if (n == 0) {
        if (ctx->StartOfFile) ERREXIT(cinfo, ErrorInputEmpty);
        // Data that stops midway is no error: a made-up end-of-image marker (FF D9) is supplied,
        // and libjpeg finishes with what it has decoded so far. Only a stream that is empty from
        // the start fails.
        WARNMS(cinfo, WarningJpegEof);
        ctx->Buffer[0] = 0xFF;
        ctx->Buffer[1] = JPEG_EOI;
        n = 2;
    }
    ctx->Source.next_input_byte = ctx->Buffer;
    ctx->Source.bytes_in_buffer = n;
    ctx->StartOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr *src = cinfo->src;
    if (count <= 0) return;
    // A skip may span several buffers. With 3000 bytes buffered, a skip of 10000 uses those up,
    // refills, and drops 7000 of the next 8192, leaving 1192. Past the end each refill supplies
    // the two marker bytes, so the loop still ends.
    while (count > (long)src->bytes_in_buffer) {
        count -= (long)src->bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= count;
}
void TermSource(j_decompress_ptr) {}

// Everything that may jump lives here.
bool Decode(tJPEGContext &ctx, void *callbackdata, tNYXImageSizeCallback sizecallback,
            tNYXImageRowCallback rowcallback, tNYXImageLoadMode mode) {
    jpeg_decompress_struct &info = ctx.Info;
    // The return point must be set before the first libjpeg call, since even creating the
    // decompressor can fail. After a jump only the context is consulted, not the locals set since.
    if (setjmp(ctx.Jump)) return false;
    jpeg_create_decompress(&info);
    ctx.Created = true;
    info.client_data = &ctx;
    ctx.Buffer = static_cast<JOCTET *>((*info.mem->alloc_small)((j_common_ptr)&info, JPOOL_PERMANENT, InputBufferSize));
    ctx.Source.init_source = InitSource;
    ctx.Source.fill_input_buffer = FillInputBuffer;
    ctx.Source.skip_input_data = SkipInputData;
    ctx.Source.resync_to_restart = jpeg_resync_to_restart;
    ctx.Source.term_source = TermSource;
    info.src = &ctx.Source;
    // a header may claim sizes whose whole-image buffers (progressive files) no memory holds
    info.mem->max_memory_to_use = 1L << 30;
    jpeg_read_header(&info, TRUE);
    // Precision 0 takes the fast integer transform with plain upsampling, 1 adds smooth
    // upsampling, and 2 also switches to the floating-point transform.
    info.dct_method = NYXJPEGLoadPrecision == 2 ? JDCT_FLOAT : JDCT_IFAST;
    info.do_fancy_upsampling = NYXJPEGLoadPrecision == 0 ? FALSE : TRUE;
    // Both four-channel kinds are requested as CMYK, since the loop below turns that into colour
    // words itself.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (mode == ilmGray) info.out_color_space = JCS_GRAYSCALE;
    else if (cmyk) info.out_color_space = JCS_CMYK;
    else if (info.jpeg_color_space == JCS_GRAYSCALE) info.out_color_space = JCS_GRAYSCALE;
    else info.out_color_space = JCS_EXT_BGRX; // the library fills X with 0xFF: our opaque ARGB words
    jpeg_start_decompress(&info);
    const JDIMENSION width = info.output_width;
    const int comps = info.output_components;
    sizecallback(callbackdata, (vex_int)width, (vex_int)info.output_height);
    if (info.out_color_space == JCS_EXT_BGRX) {
        // colour rows are decoded straight into the rows handed out, one at a time
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = static_cast<JSAMPROW>(rowcallback(callbackdata, (vex_int)info.output_scanline));
            if (!row) {
                // The caller wants no more rows. Aborting frees the image's working memory, and
                // true is returned because stopping early is not a failure.
                jpeg_abort_decompress(&info);
                return true;
            }
            jpeg_read_scanlines(&info, &row, 1);
            rowcallback(callbackdata, -1);
        }
        jpeg_finish_decompress(&info);
        return true;
    }
    // Grey and CMYK rows need converting or copying, so they go through a buffer in the image
    // pool, which finishing or aborting releases.
    JSAMPARRAY buffer = (*info.mem->alloc_sarray)((j_common_ptr)&info, JPOOL_IMAGE, width * comps + 3,
                                                  info.rec_outbuf_height);
    const tNYXPixelOpTable &ops = NYXPixelOpTable;
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline and may
        // return several rows at once.
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION n = jpeg_read_scanlines(&info, buffer, info.rec_outbuf_height);
        for (JDIMENSION i = 0; i < n; i++) {
            void *row = rowcallback(callbackdata, (vex_int)(first + i));
            if (!row) {
                jpeg_abort_decompress(&info);
                return true;
            }
            const JSAMPLE *line = buffer[i];
            if (mode == ilmGray) {
                std::memcpy(row, line, width);
            } else if (comps == 1) {
                ops.NYXExpand8BitTo32BitGray(static_cast<vex_uint32 *>(row), line, (vex_int)width);
            } else {
                // stored inverted (as Adobe writes it): each colour is its sample times K
                vex_uint32 *out = static_cast<vex_uint32 *>(row);
                for (JDIMENSION x = 0; x < width; x++) {
                    const JSAMPLE *p = line + 4 * x;
                    const vex_uint32 k = p[3];
                    // Adding 127 rounds the division to nearest: a sample of 200 with K 128 gives
                    // 25727 / 255 = 100. K 255 leaves the sample as it is and K 0 gives black.
                    out[x] = 0xFF000000u | ((p[0] * k + 127) / 255) << 16 | ((p[1] * k + 127) / 255) << 8 | ((p[2] * k + 127) / 255);
                }
            }
            rowcallback(callbackdata, -1);
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}
} // namespace

void NYXLoadJPEG(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                 tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                 vex_int keyidx, tNYXImageLoadMode mode) {
    if (mode == ilmPalettized) NYXThrowExceptionMessage(NYXJPEGLoadError, u"JPEG does not support palettized image");
    tJPEGContext ctx;
    ctx.Src = src;
    // Fills in the whole error manager, so the replacements below must come after it.
    ctx.Info.err = jpeg_std_error(&ctx.Error);
    ctx.Error.error_exit = ErrorExit;
    ctx.Error.emit_message = EmitMessage;
    ctx.Error.output_message = OutputMessage;
    ctx.Error.format_message = FormatMessage;
    ctx.Error.reset_error_mgr = ResetErrorMgr;
    ctx.Info.client_data = &ctx;
    if (Decode(ctx, callbackdata, sizecallback, rowcallback, mode)) return;
    // A stream error goes first, since libjpeg's code would only say that reading failed. The
    // context's destructor runs as either exception leaves.
    if (ctx.Pending) std::rethrow_exception(ctx.Pending);
    NYXThrowExceptionMessage(NYXJPEGLoadError, ttstr(u"error code : ") + ttstr((vex_int)ctx.Code));
}
