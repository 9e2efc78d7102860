// Stretched, rotated and filtered drawing and glyph colour maps, default (x86-64) and portable forms,
// beside pixman on the same buffers: nearest and bilinear stretches at x1.5 and x0.5 of a 1920x1080
// image, a 30-degree rotation of it, DejaVu Sans glyph rows of 24-48 px, and the resampler from
// 1920x1080 to 1280x720 and from 640x360 to 1920x1080. Rates are destination megapixels per second.
#include "NYXPixelOps.h"
#include "visual/Resampler.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pixman.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
using u32 = vex_uint32;
// Times table routines for stretching, rotating and glyph colouring, and the resampler, with
// pixman counterparts on equivalent buffers. Register names the cases and binds each to a function
// with its parameters; that function prepares buffers outside the timed loop and reports
// destination pixels. Source, RotatedRuns and Glyphs build their data once and share it between
// benchmarks, so it must stay unmodified. Positions are 16.16 fixed point: the high part picks a
// source pixel and the low part is the fraction between neighbours.
constexpr int Width = 1920, Height = 1080;

// Tiles the image with 64-pixel cells, each holding a disc with a soft rim, so that opaque, partly
// transparent and empty pixels all occur in runs. The result is ARGB with colour already
// multiplied by alpha.
std::vector<u32> Picture(int w, int h) {
    std::vector<u32> p(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int dx = x % 64 - 32, dy = y % 64 - 32, r2 = dx * dx + dy * dy;
            // Works on squared distance: opaque inside radius 24, empty beyond 30, and a linear
            // fall between 576 and 900, whose difference is 324. At r2 = 738 the alpha is 255 -
            // 162 * 255 / 324 = 128.
            u32 a = r2 < 24 * 24 ? 255 : r2 > 30 * 30 ? 0 : 255 - (r2 - 576) * 255 / 324;
            u32 r = (x * 7 + y) & 255, g = (x + y * 3) & 255, b = (x ^ y) & 255;
            // Multiplying the colour by alpha keeps every channel at or below alpha, the form that
            // pixman's OVER expects.
            p[size_t(y) * w + x] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | b * a / 255;
        }
    return p;
}
const std::vector<u32> &Source() {
    static const std::vector<u32> source = Picture(Width, Height);
    return source;
}
const tNYXPixelOpTable &Forms(bool portable) {
    // Elements of a braced list are evaluated in order, and the comma puts NYXInitPixelOps ahead
    // of the first table. The static makes this happen once per process.
    static tNYXPixelOpTable tables[2] = {(NYXInitPixelOps(), NYXMakePixelOpTable(NYXCPUWordX86_64)),
                                         NYXMakePixelOpTable(0, true)};
    return tables[portable];
}
void SetRate(benchmark::State &state, double pixels) {
    state.counters["MPix/s"] = benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}
// The image refers to the caller's pixels and does not own them, so the buffer must outlive it.
// The caller also has to unref the image.
pixman_image_t *Image(pixman_format_code_t format, int w, int h, u32 *bits) {
    return pixman_image_create_bits(format, w, h, bits, w * 4);
}
// Takes the two rows of an affine map from destination to source, as pixman wants it. The third
// row stays that of the identity, so there is no perspective.
void SetTransform(pixman_image_t *image, pixman_fixed_t a, pixman_fixed_t b, pixman_fixed_t c, pixman_fixed_t d,
                  pixman_fixed_t e, pixman_fixed_t f, pixman_filter_t filter) {
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = a, t.matrix[0][1] = b, t.matrix[0][2] = c;
    t.matrix[1][0] = d, t.matrix[1][1] = e, t.matrix[1][2] = f;
    pixman_image_set_transform(image, &t);
    // Nearest and bilinear take no parameters, hence the null pointer and zero count.
    pixman_image_set_filter(image, filter, nullptr, 0);
}

// Stretches: the destination is the source scaled by `scale` on both axes; rows of the destination walk
// one source row (nearest) or two (bilinear).
enum tStretch { stCopy, stAlpha, stInterp };
void Stretch(benchmark::State &state, tStretch kind, double scale, bool portable) {
    const std::vector<u32> &src = Source();
    // One row and column fewer than the full size keep the lower and right neighbours inside the
    // source. At x1.5 the last row is 1618: 1618 * 43690 >> 16 = 1078, and its lower neighbour is
    // row 1079, the last one. Row 1619 would start at 1079 and need row 1080.
    const int dw = int(Width * scale) - 1, dh = int(Height * scale) - 1;
    // Not refilled between iterations, so alpha blending goes on over its own earlier output.
    std::vector<u32> dest(size_t(dw) * dh, 0xFF203040);
    // Source distance per destination pixel, cut to an integer: 43690 for x1.5 and 131072 for
    // x0.5. Cutting downwards keeps positions from running past the exact ones.
    const vex_int step = vex_int(65536 / scale);
    const tNYXPixelOpTable &t = Forms(portable);
    for (auto _ : state) {
        for (int y = 0; y < dh; y++) {
            const vex_int py = y * step;
            const u32 *upper = src.data() + size_t(py >> 16) * Width;
            u32 *d = dest.data() + size_t(y) * dw;
            switch (kind) {
            case stCopy: t.NYXStretchCopy(d, dw, upper, 0, step); break;
            case stAlpha: t.NYXStretchAlphaBlend(d, dw, upper, 0, step); break;
            // Passes the top 8 bits of the vertical fraction. At x1.5, row 1 has py = 43690, so
            // the upper row is 0 and the fraction is 43690 >> 8 = 170.
            case stInterp: t.NYXInterpStretchCopy(d, dw, upper, upper + Width, (py >> 8) & 255, 0, step); break;
            }
        }
        // Makes the compiler treat the written pixels as observed, so the work cannot be dropped.
        benchmark::ClobberMemory();
    }
    SetRate(state, double(dw) * dh);
}
void StretchPixman(benchmark::State &state, tStretch kind, double scale) {
    std::vector<u32> src = Source();
    const int dw = int(Width * scale) - 1, dh = int(Height * scale) - 1;
    std::vector<u32> dest(size_t(dw) * dh, 0xFF203040);
    pixman_image_t *si = Image(PIXMAN_a8r8g8b8, Width, Height, src.data()), *di = Image(PIXMAN_a8r8g8b8, dw, dh, dest.data());
    // The same truncated step as in Stretch, so both walk the source at an equal pace.
    const pixman_fixed_t step = pixman_fixed_t(65536 / scale);
    SetTransform(si, step, 0, 0, 0, step, 0, kind == stInterp ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST);
    for (auto _ : state) {
        pixman_image_composite32(kind == stAlpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(si);
    pixman_image_unref(di);
    SetRate(state, double(dw) * dh);
}

// A 30-degree rotation about the image centre into a destination of the same size; each destination
// row is clipped to the run whose positions (and bilinear neighbours) lie inside the source.
struct tRotation {
    // Source x is A * i + B * j + C and source y is D * i + E * j + F, all in 16.16, for
    // destination column i and row j.
    vex_int A, B, C, D, E, F;
    tRotation() {
        const double r = 30 * M_PI / 180;
        // The order matters: D and E are copied from B and A, which must be set first. A comes out
        // as 56755.
        A = vex_int(std::cos(r) * 65536), B = vex_int(-std::sin(r) * 65536), D = -B, E = A;
        // C and F are solved so that the centre maps onto itself: putting i = 960 and j = 540 into
        // X gives 960 * 65536.
        C = (Width / 2) * 65536 - (Width / 2) * A - (Height / 2) * B;
        F = (Height / 2) * 65536 - (Width / 2) * D - (Height / 2) * E;
    }
    vex_int X(int i, int j) const { return A * i + B * j + C; }
    vex_int Y(int i, int j) const { return D * i + E * j + F; }
    bool Inside(int i, int j) const {
        // The shift rounds down, so a position of -0.5 becomes -1 and is rejected instead of
        // counting as pixel 0.
        vex_int x = X(i, j) >> 16, y = Y(i, j) >> 16;
        // The bounds stop one short of the last column and row because bilinear sampling also
        // reads the pixel to the right and the one below.
        return x >= 0 && x < Width - 1 && y >= 0 && y < Height - 1;
    }
};
struct tRun {
    int Row, First, Count;
};
// Computes the runs on the first call only. total is declared ahead of runs because the lambda
// adds to it while runs is being initialised; later calls just hand out both stored results.
const std::vector<tRun> &RotatedRuns(long long *pixels) {
    static long long total = 0;
    static const std::vector<tRun> runs = [] {
        tRotation r;
        std::vector<tRun> out;
        for (int j = 0; j < Height; j++) {
            int first = 0;
            while (first < Width && !r.Inside(first, j)) first++;
            // Along a row the position moves linearly through a rectangle, so the inside columns
            // are contiguous and one run per row is enough.
            int last = first;
            while (last < Width && r.Inside(last, j)) last++;
            // Rows that miss the source get no entry, so Row has to be read from the run and not
            // taken from its index.
            if (last > first) out.push_back({j, first, last - first}), total += last - first;
        }
        return out;
    }();
    *pixels = total;
    return runs;
}
void Rotate(benchmark::State &state, bool interp, bool portable) {
    const std::vector<u32> &src = Source();
    std::vector<u32> dest(size_t(Width) * Height, 0);
    const tNYXPixelOpTable &t = Forms(portable);
    long long pixels;
    const std::vector<tRun> &runs = RotatedRuns(&pixels);
    tRotation r;
    for (auto _ : state) {
        for (const tRun &run : runs) {
            u32 *d = dest.data() + size_t(run.Row) * Width + run.First;
            // Only the start of the run needs the full formula. From there each pixel to the right
            // adds A to x and D to y.
            vex_int x = r.X(run.First, run.Row), y = r.Y(run.First, run.Row);
            if (interp) t.NYXInterpLinTransCopy(d, run.Count, src.data(), x, y, r.A, r.D, Width * 4);
            else t.NYXLinTransCopy(d, run.Count, src.data(), x, y, r.A, r.D, Width * 4);
        }
        benchmark::ClobberMemory();
    }
    // Counts just the pixels inside the runs, not the whole destination, and RotatePixman does the
    // same.
    SetRate(state, double(pixels));
}
void RotatePixman(benchmark::State &state, bool interp) {
    std::vector<u32> src = Source(), dest(size_t(Width) * Height, 0);
    long long pixels;
    const std::vector<tRun> &runs = RotatedRuns(&pixels);
    tRotation r;
    pixman_image_t *si = Image(PIXMAN_a8r8g8b8, Width, Height, src.data()), *di = Image(PIXMAN_a8r8g8b8, Width, Height, dest.data());
    // Hands pixman the very coefficients the table routines use. The composites below pass the
    // run's position as both source and destination origin, since the transform is applied to
    // destination coordinates.
    SetTransform(si, r.A, r.B, r.C, r.D, r.E, r.F, interp ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST);
    for (auto _ : state) {
        // The same runs, one composite per row.
        for (const tRun &run : runs)
            pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, run.First, run.Row, 0, 0, run.First, run.Row, run.Count, 1);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(si);
    pixman_image_unref(di);
    SetRate(state, double(pixels));
}

// Glyphs of DejaVu Sans at 24 to 48 px: 65-level maps for our routines, 8-bit masks for pixman.
struct tGlyph {
    int W, H;
    // Levels has W bytes per row without padding, Mask has Stride bytes per row; the two must not
    // be indexed alike.
    std::vector<vex_uint8> Levels, Mask; // Mask rows padded to 4 bytes
    int Stride;
};
const std::vector<tGlyph> &Glyphs(long long *pixels) {
    static long long total = 0;
    static const std::vector<tGlyph> glyphs = [] {
        std::vector<tGlyph> out;
        FT_Library library;
        FT_Face face;
        // If FreeType or the font cannot be opened the list stays empty and total stays 0, so the
        // glyph benchmarks loop over nothing.
        if (FT_Init_FreeType(&library) || FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face))
            return out;
        const char *text = "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS.";
        for (int size = 24; size <= 48; size += 4) {
            FT_Set_Pixel_Sizes(face, 0, size);
            for (const char *c = text; *c; c++) {
                if (FT_Load_Char(face, (FT_ULong)*c, FT_LOAD_RENDER)) continue;
                // Refers to the face's glyph slot, which the next FT_Load_Char overwrites, so the
                // pixels are copied out within this pass.
                const FT_Bitmap &b = face->glyph->bitmap;
                // A space renders to an empty bitmap and is left out.
                if (!b.width || !b.rows) continue;
                // Rounds the width up to a multiple of 4 for pixman's stride: 13 becomes 16.
                tGlyph g{(int)b.width, (int)b.rows, {}, {}, ((int)b.width + 3) & ~3};
                g.Mask.assign(size_t(g.Stride) * g.H, 0);
                for (int y = 0; y < g.H; y++)
                    for (int x = 0; x < g.W; x++) {
                        vex_uint8 v = b.buffer[y * b.pitch + x];
                        // Scales coverage from 0..255 to 0..64 with rounding: 0 gives 0, 128 gives
                        // 8319 / 255 = 32 and 255 gives 16447 / 255 = 64.
                        g.Levels.push_back((vex_uint8)((v * 64 + 127) / 255));
                        g.Mask[size_t(y) * g.Stride + x] = v;
                    }
                total += g.W * g.H;
                out.push_back(std::move(g));
            }
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return out;
    }();
    *pixels = total;
    return glyphs;
}
// Side of the square canvas. Glyphs are drawn from its top left corner, so none may be higher than
// 64 rows or wider than 64 pixels.
constexpr int Canvas = 64;
void ColourMap(benchmark::State &state, bool straight, bool portable) {
    long long pixels;
    const std::vector<tGlyph> &glyphs = Glyphs(&pixels);
    // The straight case starts from a half-transparent canvas, the other from opaque white. Glyphs
    // pile up on it across iterations without clearing.
    std::vector<u32> canvas(Canvas * Canvas, straight ? 0x80FFFFFF : 0xFFFFFFFF);
    const tNYXPixelOpTable &t = Forms(portable);
    for (auto _ : state) {
        for (const tGlyph &g : glyphs)
            for (int y = 0; y < g.H; y++) {
                u32 *d = canvas.data() + y * Canvas;
                if (straight) t.NYXApplyColorMap65_d(d, g.Levels.data() + y * g.W, g.W, 0x00C02010);
                else t.NYXApplyColorMap65(d, g.Levels.data() + y * g.W, g.W, 0x00C02010);
            }
        benchmark::ClobberMemory();
    }
    SetRate(state, double(pixels));
}
void ColourMapPixman(benchmark::State &state) {
    long long pixels;
    const std::vector<tGlyph> &glyphs = Glyphs(&pixels);
    std::vector<u32> canvas(Canvas * Canvas, 0xFFFFFFFF);
    std::vector<pixman_image_t *> masks;
    // The masks point straight into the shared glyph data, which lives until exit. The const_cast
    // is there because pixman's signature takes a writable pointer; the images serve only as masks
    // here.
    for (const tGlyph &g : glyphs)
        masks.push_back(pixman_image_create_bits(PIXMAN_a8, g.W, g.H, (uint32_t *)const_cast<vex_uint8 *>(g.Mask.data()), g.Stride));
    // The colour 0xC02010 of ColourMap widened to 16 bits per channel by repeating each byte, with
    // full alpha.
    pixman_color_t colour = {0xC0C0, 0x2020, 0x1010, 0xFFFF};
    pixman_image_t *solid = pixman_image_create_solid_fill(&colour), *di = Image(PIXMAN_a8r8g8b8, Canvas, Canvas, canvas.data());
    for (auto _ : state) {
        for (size_t i = 0; i < glyphs.size(); i++)
            pixman_image_composite32(PIXMAN_OP_OVER, solid, masks[i], di, 0, 0, 0, 0, 0, 0, glyphs[i].W, glyphs[i].H);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t *m : masks) pixman_image_unref(m);
    pixman_image_unref(solid);
    pixman_image_unref(di);
    SetRate(state, double(pixels));
}

// The resampler on in-memory bitmaps.
class tBitmap : public iNYXScanLineAccess {
public:
    tBitmap(int w, int h) : W(w), Pixels(Picture(w, h)) {}
    // Rows are stored top down and tightly packed, which is what the positive pitch of W * 4
    // describes.
    const void *GetScanLine(vex_int y) const override { return Pixels.data() + size_t(y) * W; }
    void *GetScanLineForWrite(vex_int y) override { return Pixels.data() + size_t(y) * W; }
    vex_int GetPitchBytes() const override { return W * 4; }
    int W;
    std::vector<u32> Pixels;
};
void Resample(benchmark::State &state, int sw, int sh, int dw, int dh, vex_int type) {
    tBitmap src(sw, sh), dest(dw, dh);
    for (auto _ : state) {
        NYXResampleRect(&dest, {0, 0, dw, dh}, &src, type, {0, 0, sw, sh});
        benchmark::ClobberMemory();
    }
    SetRate(state, double(dw) * dh);
}
void ResamplePixman(benchmark::State &state, int sw, int sh, int dw, int dh, vex_int type) {
    tBitmap src(sw, sh), dest(dw, dh);
    pixman_image_t *si = Image(PIXMAN_a8r8g8b8, sw, sh, src.Pixels.data()), *di = Image(PIXMAN_a8r8g8b8, dw, dh, dest.Pixels.data());
    // Source pixels per destination pixel: 1.5 from 1920 to 1280, one third from 640 to 1920. The
    // nearest filter set with the transform is replaced further down.
    const double sx = double(sw) / dw, sy = double(sh) / dh;
    SetTransform(si, pixman_double_to_fixed(sx), 0, 0, 0, pixman_double_to_fixed(sy), 0, PIXMAN_FILTER_NEAREST);
    // pixman has no quadratic kernel, so cubic takes its place. The quadratic pair therefore
    // compares speed between different kernels.
    const pixman_kernel_t kernel = type == NYXResampleTent ? PIXMAN_KERNEL_LINEAR : PIXMAN_KERNEL_CUBIC;
    int n = 0;
    // When shrinking, the kernel widens with the ratio; when enlarging, the scale is held at 1 so
    // that it keeps its full width. The 4 subsample bits give 16 phases per axis.
    pixman_fixed_t *params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(sx < 1 ? 1 : sx), pixman_double_to_fixed(sy < 1 ? 1 : sy), PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_IMPULSE, kernel, kernel, 4, 4);
    // pixman takes its own copy of the parameters, so the array can be freed right after.
    pixman_image_set_filter(si, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
    // Samples beyond the border repeat the edge pixel; without it transparent black would bleed
    // into the edges.
    pixman_image_set_repeat(si, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(si);
    pixman_image_unref(di);
    SetRate(state, double(dw) * dh);
}

void Register() {
    auto reg = [](const std::string &name, auto fn) { benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond); };
    const struct {
        const char *Name;
        tStretch Kind;
    } stretches[] = {{"NYXStretchCopy", stCopy}, {"NYXStretchAlphaBlend", stAlpha}, {"NYXInterpStretchCopy", stInterp}};
    for (const auto &s : stretches)
        for (double scale : {1.5, 0.5}) {
            std::string suffix = scale > 1 ? "/x1.5" : "/x0.5";
            // The lambdas run after Register has returned, so they capture plain values by copy
            // and not references to the loop's data.
            tStretch k = s.Kind;
            reg(s.Name + std::string("/default") + suffix, [=](benchmark::State &st) { Stretch(st, k, scale, false); });
            reg(s.Name + std::string("/portable") + suffix, [=](benchmark::State &st) { Stretch(st, k, scale, true); });
            reg(s.Name + std::string("/pixman") + suffix, [=](benchmark::State &st) { StretchPixman(st, k, scale); });
        }
    for (bool interp : {false, true}) {
        std::string name = interp ? "NYXInterpLinTransCopy" : "NYXLinTransCopy";
        reg(name + "/default/rotate30", [=](benchmark::State &st) { Rotate(st, interp, false); });
        reg(name + "/portable/rotate30", [=](benchmark::State &st) { Rotate(st, interp, true); });
        reg(name + "/pixman/rotate30", [=](benchmark::State &st) { RotatePixman(st, interp); });
    }
    for (bool straight : {false, true}) {
        std::string name = straight ? "NYXApplyColorMap65_d" : "NYXApplyColorMap65";
        reg(name + "/default/glyphs", [=](benchmark::State &st) { ColourMap(st, straight, false); });
        reg(name + "/portable/glyphs", [=](benchmark::State &st) { ColourMap(st, straight, true); });
    }
    // Only the opaque canvas has a pixman partner: 0x80FFFFFF has colour above its alpha, which is
    // not a premultiplied value as OVER needs.
    reg("NYXApplyColorMap65/pixman/glyphs", ColourMapPixman);
    const struct {
        const char *Name;
        int SW, SH, DW, DH;
    } sizes[] = {{"/1920x1080-1280x720", 1920, 1080, 1280, 720}, {"/640x360-1920x1080", 640, 360, 1920, 1080}};
    for (const auto &s : sizes)
        for (vex_int type : {NYXResampleTent, NYXResampleQuadratic}) {
            std::string name = std::string("NYXResampleRect/") + (type == NYXResampleTent ? "tent" : "quadratic");
            int sw = s.SW, sh = s.SH, dw = s.DW, dh = s.DH;
            reg(name + "/default" + s.Name, [=](benchmark::State &st) { Resample(st, sw, sh, dw, dh, type); });
            reg(name + "/pixman" + s.Name, [=](benchmark::State &st) { ResamplePixman(st, sw, sh, dw, dh, type); });
        }
}
// The initialiser runs Register during static initialisation, so the benchmarks are known before
// main starts them. The comma supplies the value 0.
const int Registered = (Register(), 0);
} // namespace
