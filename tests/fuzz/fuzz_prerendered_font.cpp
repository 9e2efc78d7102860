// Any bytes as a pre-rendered font file: opening either refuses them with the mapping message or gives
// a glyph table whose every glyph decodes whole (and blurs, and draws clipped into a bitmap) without
// reading or writing outside a buffer; what a glyph may take is bounded by the reader's own checks.
#include "VEXError.h"
#include "visual/NYXBaseBitmap.h"
#include "visual/NYXGlyphCache.h"
#include "visual/NYXPrerenderedFont.h"
#include "visual/NYXTextDraw.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void DrawEveryGlyph(const tNYXPrerenderedFontImage &image)
{
    tNYXBaseBitmap bmp(48, 40);
    tNYXDrawTextParams params{{0, 0, 48, 40}, 255, false, bmAlpha};
    const vex_uint32 count = std::min<vex_uint32>(image.GetCount(), 64);
    for (vex_uint32 i = 0; i < count; i++) {
        const tNYXPrerenderedGlyph g = image.GetGlyph(i);
        auto *data = new tNYXCharacterData;
        data->OriginX = g.OriginX;
        data->OriginY = 20 - g.OriginY;
        try {
            data->Alloc(g.Width, g.Height);
            if (g.Width && g.Height) image.Retrieve(g, data->GetData(), data->Pitch);
            tNYXRect out;
            NYXBlendGlyph(bmp, *data, g.IncX, g.IncY, params, 0xFFFFFF, out);
            if (static_cast<vex_int64>(g.Width) * g.Height <= 4096) {
                data->Blur(200, 2);
                NYXBlendGlyph(bmp, *data, 10, 10, params, 0x000000, out);
            }
        } catch (const eVEX &) {
        }
        data->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static bool started = (NYXInitPixelOps(), true);
    (void)started;
    try {
        tNYXPrerenderedFontImage image(data, size);
        DrawEveryGlyph(image);
        for (vex_uint32 i = 0; i < std::min<vex_uint32>(image.GetCount(), 64); i++)
            if (image.Find(image.GetCode(i)) < 0) __builtin_trap(); // every code is found
    } catch (const eVEX &) {
    }
    return 0;
}
