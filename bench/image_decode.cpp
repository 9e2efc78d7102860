// Loading 1920x1080 images through NYXLoadGraphicUncached (PNG with alpha, PNG without, 4:2:0 JPEG at
// decoding precisions 0, 1 and 2) beside the libraries alone decoding the same bytes from memory into a
// 32-bit buffer: libpng row by row with the transforms the loader asks for (BGR order, 0xFF filler for
// RGB), libjpeg scanlines with the same DCT method and upsampling, written straight as BGRX.
// Goal: each load at most 1.1x the time of its library counterpart. Rates in megapixels per second.
// The "_new" rows load into a bitmap without an image (the engine) or a newly allocated buffer (the
// libraries); the others load over the previous image (the engine) or reuse one buffer (the libraries).
// The images are made once per run with ImageMagick's convert (a built-in picture scaled up, with a
// little noise so the codecs meet photo-like detail) in a temporary folder that is also the storage
// unit's current folder; the engine reads them from there (the page cache).
#include "NYXPixelOps.h"
#include "NYXStartupSettings.h"
#include "NYXStorages.h"
#include "visual/NYXBaseBitmap.h"
#include "visual/NYXGraphicsLoader.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {
constexpr int Width = 1920, Height = 1080;

std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ---- The libraries alone, from memory ----

struct tMemoryReader {
    const png_byte *At;
    size_t Left;
};
void PNGReadMemory(png_structp png, png_bytep data, png_size_t length) {
    auto *r = static_cast<tMemoryReader *>(png_get_io_ptr(png));
    if (length > r->Left) png_error(png, "read past the end");
    std::memcpy(data, r->At, length);
    r->At += length;
    r->Left -= length;
}

// Decodes into out (room for Width x Height 32-bit pixels, top row first); false on any failure.
bool LibPNGDecode(const std::string &file, vex_uint32 *out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    tMemoryReader reader{reinterpret_cast<const png_byte *>(file.data()), file.size()};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, PNGReadMemory);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, type;
    png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
    if (depth == 16) png_set_strip_16(png);
    png_set_bgr(png);
    if (!(type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)width * 4 || width != Width || height != Height)
        png_error(png, "unexpected image size");
    for (png_uint_32 y = 0; y < height; y++) png_read_row(png, reinterpret_cast<png_bytep>(&out[(size_t)y * width]), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct tJPEGError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};
void JPEGErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<tJPEGError *>(cinfo->err)->Jump, 1); }

// The loader's choices for a precision: 0 fast integer transform without smoothing, 1 fast integer
// transform, 2 floating point.
void JPEGPrecision(jpeg_decompress_struct &info, int precision) {
    info.dct_method = precision == 2 ? JDCT_FLOAT : JDCT_IFAST;
    info.do_fancy_upsampling = precision == 0 ? FALSE : TRUE;
}

bool LibJPEGDecode(const std::string &file, int precision, vex_uint32 *out) {
    jpeg_decompress_struct info{};
    tJPEGError error;
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JPEGErrorExit;
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(file.data()), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    JPEGPrecision(info, precision);
    info.out_color_space = JCS_EXT_BGRX; // libjpeg fills the fourth byte with 0xFF
    jpeg_start_decompress(&info);
    const JDIMENSION width = info.output_width;
    if (width != Width || info.output_height != Height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    JSAMPROW rows[16];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const int n = std::min<int>(info.rec_outbuf_height, 16);
        for (int i = 0; i < n; i++)
            rows[i] = reinterpret_cast<JSAMPROW>(&out[(size_t)std::min(first + i, info.output_height - 1) * width]);
        jpeg_read_scanlines(&info, rows, n);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The chroma sampling of a JPEG's first component (2, 2 for 4:2:0).
bool JPEGIs420(const std::string &file) {
    jpeg_decompress_struct info{};
    tJPEGError error;
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JPEGErrorExit;
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(file.data()), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    const bool is420 = info.num_components == 3 && info.comp_info[0].h_samp_factor == 2 &&
                       info.comp_info[0].v_samp_factor == 2 && info.comp_info[1].h_samp_factor == 1 &&
                       info.comp_info[1].v_samp_factor == 1 && !info.progressive_mode;
    jpeg_destroy_decompress(&info);
    return is420;
}

// ---- The images ----

enum tKind { kRGBA = 0, kRGB = 1, kJPEG = 2 };
const char *const FileNames[] = {"rgba.png", "rgb.png", "yuv420.jpg"};

struct tImages {
    std::string Dir, Error;
    std::string Bytes[3];
    tImages() {
        char dir[] = "/tmp/wyfr-bench-image-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        Dir = dir;
        // a 70x46 picture scaled up is unnaturally smooth: a little noise gives the codecs detail
        const std::string base = "rose: -resize 1920x1080! -seed 7 -attenuate 0.4 +noise Gaussian";
        const std::string commands[] = {
            // alpha: opaque in the middle, fading out to the corners
            base + " \\( -size 1920x1080 radial-gradient:white-black \\) -alpha off -compose CopyOpacity -composite"
                   " -depth 8 PNG32:rgba.png",
            base + " -depth 8 PNG24:rgb.png",
            base + " -sampling-factor 2x2,1x1,1x1 -quality 90 -interlace none yuv420.jpg",
        };
        for (const std::string &c : commands)
            if (std::system(("cd '" + Dir + "' && convert " + c + " 2>/dev/null").c_str()) != 0) {
                Error = "convert failed (imagemagick missing?)";
                return;
            }
        for (int k = 0; k < 3; k++) Bytes[k] = ReadAll(Dir + "/" + FileNames[k]);
        if (!JPEGIs420(Bytes[kJPEG])) Error = "the JPEG is not baseline 4:2:0";
        NYXInitPixelOps();
        NYXInitPixelOpsForCPU();
        NYXStartStoragesInFolder(ttstr(Dir.c_str()));
        NYXInitGraphicsLoader();
        NYXSetGraphicCacheLimit(0);
    }
    ~tImages() { std::filesystem::remove_all(Dir); }
};
tImages &Images() {
    static tImages images;
    return images;
}

void SetRate(benchmark::State &state) {
    state.counters["MPix/s"] = benchmark::Counter(double(state.iterations()) * Width * Height / 1e6, benchmark::Counter::kIsRate);
}

// Whether the loader's bitmap holds exactly the reference pixels.
bool SameAs(const tNYXBaseBitmap &b, const std::vector<vex_uint32> &ref) {
    if (b.GetWidth() != (vex_uint)Width || b.GetHeight() != (vex_uint)Height) return false;
    for (int y = 0; y < Height; y++)
        if (std::memcmp(b.GetScanLine(y), &ref[size_t(y) * Width], size_t(Width) * 4) != 0) return false;
    return true;
}

bool Reference(tKind kind, int precision, vex_uint32 *out) {
    const std::string &file = Images().Bytes[kind];
    return kind == kJPEG ? LibJPEGDecode(file, precision, out) : LibPNGDecode(file, out);
}

// fresh: into a bitmap without an image, as a new one is; otherwise into the same bitmap holding the
// previous load's image, as a layer loading over its picture.
void Engine(benchmark::State &state, tKind kind, bool fresh) {
    tImages &im = Images();
    if (!im.Error.empty()) return state.SkipWithError(im.Error.c_str());
    const int precision = kind == kJPEG ? (int)state.range(0) : 1;
    const vex_int saved = NYXJPEGLoadPrecision;
    NYXJPEGLoadPrecision = precision;
    const ttstr name = NYXNormalizeStorageName(ttstr(FileNames[kind]));
    tNYXBaseBitmap target(1, 1);
    // the same pixels as the libraries give, or the comparison means nothing
    std::vector<vex_uint32> ref(size_t(Width) * Height);
    NYXLoadGraphicUncached(&target, name, NYXNoColorKey, 0, 0, ilmColor, nullptr, nullptr);
    if (!Reference(kind, precision, ref.data()) || !SameAs(target, ref)) {
        NYXJPEGLoadPrecision = saved;
        return state.SkipWithError("the loader's pixels differ from the library's");
    }
    for (auto _ : state) {
        if (fresh) target.Recreate(1, 1, 32);
        NYXLoadGraphicUncached(&target, name, NYXNoColorKey, 0, 0, ilmColor, nullptr, nullptr);
        benchmark::DoNotOptimize(target.GetScanLine(0));
    }
    NYXJPEGLoadPrecision = saved;
    SetRate(state);
}

// fresh: a new, uninitialised output buffer for every decode, as a load that returns a new image
// needs (its pages come from the system again); otherwise one buffer reused, the bare decoding.
void Library(benchmark::State &state, tKind kind, bool fresh) {
    tImages &im = Images();
    if (!im.Error.empty()) return state.SkipWithError(im.Error.c_str());
    const int precision = kind == kJPEG ? (int)state.range(0) : 1;
    std::unique_ptr<vex_uint32[]> out(new vex_uint32[size_t(Width) * Height]);
    for (auto _ : state) {
        if (fresh) {
            out.reset();
            out.reset(new vex_uint32[size_t(Width) * Height]);
        }
        if (!Reference(kind, precision, out.get())) return state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.get());
    }
    SetRate(state);
}
} // namespace

BENCHMARK_CAPTURE(Engine, png_rgba, kRGBA, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, png_rgba_new, kRGBA, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Library, png_rgba, kRGBA, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Library, png_rgba_new, kRGBA, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, png_rgb, kRGB, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, png_rgb_new, kRGB, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Library, png_rgb, kRGB, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Library, png_rgb_new, kRGB, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, jpeg420, kJPEG, false)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, jpeg420_new, kJPEG, true)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Library, jpeg420, kJPEG, false)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Library, jpeg420_new, kJPEG, true)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
