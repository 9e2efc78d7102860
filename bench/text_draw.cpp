// Text drawing with a warm glyph cache: DrawString of a 40-character Latin and kanji line at height
// 24, antialiased, plain and with a shadow (level 255, width 2), into an 800 x 600 bitmap; beside it
// pixman compositing the same coverage masks (as a8 glyphs of its glyph cache) at the same places.
// Items are glyphs.
#include "visual/NYXBaseBitmap.h"
#include "visual/NYXGlyphCache.h"
#include "visual/NYXTextDraw.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <vector>

namespace {

// Each character here fits one UTF-16 unit, the kanji included, so units and glyphs count alike:
// 41 units with the ending null, less 1, give the 40 asserted below.
const char16_t Text[] = u"Wayfarer 旅人 draws text: 漢字かな交じり文 Ag 0123";
constexpr vex_int TextLength = sizeof(Text) / sizeof(Text[0]) - 1;
static_assert(TextLength == 40);

// Shared by both benchmarks, so the pixman side takes its font, start position and shadow values
// from the same place as DrawString.
struct tSetup {
    std::unique_ptr<tNYXBaseBitmap> Bitmap;
    tNYXTextDrawArgs Args;
    tSetup(bool shadow)
    {
        // The static's initialiser runs the pixel operation set-up once per process, before the
        // first Fill, however many setups are built.
        static bool ops = (NYXInitPixelOps(), NYXInitPixelOpsForCPU(), true);
        (void)ops;
        Bitmap = std::make_unique<tNYXBaseBitmap>(800, 600);
        Bitmap->Fill({0, 0, 800, 600}, 0xFF203040);
        tNYXFont font;
        font.Height = 24;
        font.Face = u"DejaVu Sans";
        Bitmap->SetFont(font);
        Args.ClipRect = {0, 0, 800, 600};
        Args.X = 10;
        Args.Y = 100;
        Args.Text = Text;
        Args.Color = 0xFFFFFF;
        Args.BltMode = bmAlpha;
        if (shadow) {
            Args.ShadowLevel = 255;
            Args.ShadowWidth = 2;
            Args.ShadowColor = 0x000000;
            Args.ShadowOfsX = Args.ShadowOfsY = 2;
        }
        NYXDrawString(*Bitmap, Args, nullptr, nullptr); // warms the cache
    }
};

void BM_DrawString(benchmark::State &state)
{
    tSetup setup(state.range(0) != 0);
    // The bitmap is not cleared between draws; each one blends over the last.
    for (auto _ : state) NYXDrawString(*setup.Bitmap, setup.Args, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * TextLength);
}
BENCHMARK(BM_DrawString)->Arg(0)->Arg(1)->ArgName("shadow");

// The same coverage as pixman a8 glyphs, placed as DrawString places them.
struct tPixmanText {
    pixman_glyph_cache_t *Cache = pixman_glyph_cache_create();
    std::vector<pixman_glyph_t> Glyphs;
    std::vector<pixman_image_t *> Images;

    ~tPixmanText()
    {
        pixman_glyph_cache_destroy(Cache);
        for (pixman_image_t *i : Images) pixman_image_unref(i);
    }
    // Copies one coverage mask into an a8 image and queues it at pen position x, y. An empty box
    // must be kept out by the caller.
    void Add(const tNYXCharacterData &d, const void *key, vex_int x, vex_int y)
    {
        pixman_image_t *img = pixman_image_create_bits(PIXMAN_a8, d.BlackBoxX, d.BlackBoxY, nullptr, 0);
        auto *bits = reinterpret_cast<uint8_t *>(pixman_image_get_data(img));
        // Pixman pads rows to four bytes, so a 13 pixel wide mask has a stride of 16; the source
        // steps by its own Pitch.
        const int stride = pixman_image_get_stride(img);
        for (vex_int row = 0; row < d.BlackBoxY; row++)
            for (vex_int col = 0; col < d.BlackBoxX; col++)
                bits[row * stride + col] = static_cast<uint8_t>(d.GetData()[row * d.Pitch + col] * 255 / 64);
        Images.push_back(img);
        // Pixman accepts an insert only while the cache is frozen. Thawing can evict glyphs from
        // an overfull cache, but 40 at most stay far below that, so the pointers kept in Glyphs
        // remain valid.
        pixman_glyph_cache_freeze(Cache);
        const void *glyph = pixman_glyph_cache_lookup(Cache, this, const_cast<void *>(key));
        // Pixman subtracts a glyph's origin from its position, hence the negation: x 10 with
        // OriginX 2 puts the left edge at 12.
        if (!glyph) glyph = pixman_glyph_cache_insert(Cache, this, const_cast<void *>(key), -d.OriginX, -d.OriginY, img);
        pixman_glyph_cache_thaw(Cache);
        Glyphs.push_back({x, y, glyph});
    }
};

void BM_PixmanGlyphs(benchmark::State &state)
{
    const bool shadow = state.range(0) != 0;
    tSetup setup(shadow);
    tNYXBaseBitmap &bmp = *setup.Bitmap;
    bmp.ApplyFont();
    tPixmanText main, shade;
    vex_int x = setup.Args.X;
    // Keeps the character data referenced to the end: their addresses are the glyph keys, and a
    // reused address would find another character's mask.
    std::vector<tNYXCharacterData *> held;
    for (vex_int i = 0; i < TextLength; i++) {
        tNYXFontAndCharacterData key;
        key.Font = bmp.GetFont();
        key.FontHash = bmp.GetFontHash();
        key.Character = Text[i];
        key.Antialiased = true;
        key.BlurLevel = setup.Args.ShadowLevel;
        key.BlurWidth = setup.Args.ShadowWidth;
        tNYXCharacterData *d = NYXGetCharacterData(key, nullptr, bmp.GetAscentOfsY(), bmp.GetAscentOfsX());
        held.push_back(d);
        // Characters without pixels, such as spaces, add no glyph but still advance the pen below.
        if (d->BlackBoxX && d->BlackBoxY) {
            main.Add(*d, d, x, setup.Args.Y);
            if (shadow) {
                key.Blurred = true;
                tNYXCharacterData *s = NYXGetCharacterData(key, nullptr, bmp.GetAscentOfsY(), bmp.GetAscentOfsX());
                held.push_back(s);
                // The 2s repeat the shadow offsets set in tSetup; change them together.
                shade.Add(*s, s, x + 2, setup.Args.Y + 2);
            }
        }
        x += d->CellIncX;
    }
    pixman_image_t *dest = pixman_image_create_bits(PIXMAN_x8r8g8b8, 800, 600, nullptr, 0);
    pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, black = {0, 0, 0, 0xFFFF};
    pixman_image_t *fg = pixman_image_create_solid_fill(&white), *bg = pixman_image_create_solid_fill(&black);
    // Each pass covers the glyphs' extent only.
    auto composite = [&](pixman_image_t *src, tPixmanText &t) {
        pixman_box32_t box;
        pixman_glyph_get_extents(t.Cache, static_cast<int>(t.Glyphs.size()), t.Glyphs.data(), &box);
        pixman_composite_glyphs(PIXMAN_OP_OVER, src, dest, PIXMAN_a8, 0, 0, box.x1, box.y1, box.x1, box.y1,
                                box.x2 - box.x1, box.y2 - box.y1, t.Cache, static_cast<int>(t.Glyphs.size()),
                                t.Glyphs.data());
    };
    for (auto _ : state) {
        // The shadow goes first so that the text lies over it.
        if (shadow) composite(bg, shade);
        composite(fg, main);
    }
    // Spaces count and shadows do not, as in BM_DrawString, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * TextLength);
    pixman_image_unref(fg);
    pixman_image_unref(bg);
    pixman_image_unref(dest);
    for (tNYXCharacterData *d : held) d->Release();
}
BENCHMARK(BM_PixmanGlyphs)->Arg(0)->Arg(1)->ArgName("shadow");

} // namespace
