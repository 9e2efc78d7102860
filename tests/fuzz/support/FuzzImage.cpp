// Runs a format handler over fuzz input: each load ends in an image or in an error of the engine.
#include "FuzzImage.h"

#include "NYXMemoryStream.h"
#include "VEXError.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <algorithm>
#include <vector>

namespace {
struct tSink {
    size_t PixelBytes = 4;
    vex_int Width = 0, Height = 0;
    std::vector<std::vector<std::uint8_t>> Rows;
};
void Size(void *d, vex_int w, vex_int h) {
    tSink &s = *static_cast<tSink *>(d);
    if (w <= 0 || h <= 0 || (std::uint64_t)w * (std::uint64_t)h > (16u << 20)) VEXThrowError(u"image too large for the harness");
    s.Width = w;
    s.Height = h;
    s.Rows.assign((size_t)h, std::vector<std::uint8_t>((size_t)w * s.PixelBytes));
}
void *Row(void *d, vex_int y) {
    tSink &s = *static_cast<tSink *>(d);
    if (y < 0) return nullptr;
    return y < s.Height ? s.Rows[(size_t)y].data() : nullptr;
}
void Meta(void *, const ttstr &, const ttstr &) {}
} // namespace

void FuzzImageHandler(tNYXImageFormatHandler handler, const std::uint8_t *data, std::size_t size) {
    static bool ready = (NYXInitPixelOps(), true);
    (void)ready;
    const struct {
        tNYXImageLoadMode Mode;
        vex_int Key;
    } runs[] = {{ilmColor, -1}, {ilmColor, 1}, {ilmPalettized, -1}, {ilmGray, -1}};
    vex_int64 pixels = 0;
    for (const auto &run : runs) {
        // large images are decoded once: four passes of many megapixels under the checkers take too long
        if (pixels > (2 << 20)) break;
        tSink sink;
        sink.PixelBytes = run.Mode == ilmColor ? 4 : 1;
        tNYXMemoryStream stream(const_cast<std::uint8_t *>(size ? data : nullptr), size);
        try {
            handler(nullptr, &sink, Size, Row, Meta, &stream, run.Key, run.Mode);
        } catch (const eVEXError &) {
        }
        pixels = std::max<vex_int64>(pixels, (vex_int64)sink.Width * sink.Height);
    }
}
