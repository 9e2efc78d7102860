// Layer compositing on one thread: a 1920x1080 opaque primary layer with 16 alpha children of 960x540 at
// staggered positions, holding icon pictures with real alpha stretched to their size, composed by the
// layer manager into the headless device; the whole frame and a 480x270 update, in split modes 0 to 3,
// with the children's caches off and on. Beside it pixman composes the same layers (OVER of premultiplied
// copies onto the background) for the same rectangles. Rates are in frames per second ("fps").
#include "NYXPixelOps.h"
#include "NYXStartupSettings.h"
#include "NYXThread.h"
#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXLayerManager.h"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
// Child i sits at (i * 60, i * 33), so the last one, at (900, 495), ends at (1860, 1035) and all
// 16 stay inside the primary layer.
constexpr int Width = 1920, Height = 1080, ChildWidth = 960, ChildHeight = 540, ChildCount = 16;
// Right and bottom are exclusive: Part is 480x270 in the middle of the frame. All 16 children meet
// it, and children 5 to 12 cover it completely.
const tNYXRect Whole{0, 0, Width, Height}, Part{720, 405, 1200, 675};

// A PNG of the icon theme as straight 0xAARRGGBB pixels (a soft disc when the file cannot be read).
tNYXBaseBitmap LoadIcon(const char *path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path)) {
        // The bytes B, G, R, A read as 0xAARRGGBB on a little-endian machine. The format must be
        // chosen before PNG_IMAGE_SIZE, which depends on it.
        image.format = PNG_FORMAT_BGRA;
        tNYXBaseBitmap b(image.width, image.height, 32);
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows, which the copy below relies on. A failure
        // here falls through to the disc as well.
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            for (vex_uint y = 0; y < image.height; y++)
                std::memcpy(b.GetScanLineForWrite(vex_int(y)), &pixels[y * image.width * 4], image.width * 4);
            return b;
        }
    }
    tNYXBaseBitmap b(256, 256, 32);
    for (int y = 0; y < 256; y++) {
        auto *row = static_cast<vex_uint32 *>(b.GetScanLineForWrite(y));
        for (int x = 0; x < 256; x++) {
            const int d2 = (x - 128) * (x - 128) + (y - 128) * (y - 128);
            // Alpha is 255 inside radius 100 and 0 beyond radius 127, falling with the squared
            // distance between them: d2 = 12400 gives 255 - 100 = 155. At the outer limit 6129 /
            // 24 is 255, so the result does not go below zero.
            const vex_uint32 a = d2 < 100 * 100 ? 255 : d2 > 127 * 127 ? 0 : vex_uint32(255 - (d2 - 10000) / 24);
            row[x] = a << 24 | vex_uint32(x) << 16 | vex_uint32(y) << 8 | 0x40;
        }
    }
    return b;
}

// The layers and pixman's buffers hold the same picture, built once in the constructor.
// Children[i] and Premultiplied[i] belong together, and the position of both follows from i alone.
struct tScene {
    tVEXNI_HeadlessWindow *Window;
    tVEXNI_BaseLayer *Primary;
    std::vector<tVEXNI_BaseLayer *> Children;
    // pixman's copies: the background and each child premultiplied.
    std::vector<vex_uint32> Background, Dest;
    std::vector<std::vector<vex_uint32>> Premultiplied;

    tScene()
    {
        NYXInitPixelOps();
        NYXInitPixelOpsForCPU();
        // pixman is called from a single thread below, so one thread here keeps the two sides
        // comparable.
        ConfiguredThreadNum = 1;
        Window = new tVEXNI_HeadlessWindow();
        Window->Construct(0, nullptr, nullptr);
        Window->GetHeadlessDevice()->SetRecording(false); // the frames, not the notes of the calls
        Primary = new tVEXNI_BaseLayer();
        Primary->ConstructLayer(Window, nullptr, nullptr);
        Primary->SetSize(Width, Height);
        Primary->SetImageSize(Width, Height);
        tNYXBaseBitmap *bg = Primary->GetMainImage();
        Background.resize(std::size_t(Width) * Height);
        for (int y = 0; y < Height; y++) {
            auto *row = static_cast<vex_uint32 *>(bg->GetScanLineForWrite(y));
            // The multiplication binds first, then the shift, then the OR: the shift leaves 24
            // bits of colour and the OR makes the pixel opaque. At x = 1, y = 0 the product is
            // 0xDAA66D13 and the pixel 0xFFDAA66D. Layer and pixman copy get the same value.
            for (int x = 0; x < Width; x++) row[x] = Background[std::size_t(y) * Width + x] = 0xFF000000 | vex_uint32(x * 3 + y * 5) * 2654435761u >> 8;
        }
        const tNYXBaseBitmap icons[] = {LoadIcon("/usr/share/icons/Adwaita/256x256/places/user-trash.png"),
                                        LoadIcon("/usr/share/icons/Adwaita/256x256/mimetypes/x-package-repository.png")};
        for (int i = 0; i < ChildCount; i++) {
            auto *c = new tVEXNI_BaseLayer();
            c->ConstructLayer(Window, Primary, nullptr);
            c->SetType(ltAlpha);
            c->SetPosition(i * 60, i * 33);
            c->SetSize(ChildWidth, ChildHeight);
            c->SetImageSize(ChildWidth, ChildHeight);
            // Even children show the first icon, odd ones the second.
            const tNYXBaseBitmap &icon = icons[i % 2];
            c->GetMainImage()->Fill(tNYXRect{0, 0, ChildWidth, ChildHeight}, 0);
            c->GetMainImage()->StretchBlt(tNYXRect{0, 0, ChildWidth, ChildHeight}, tNYXRect{0, 0, ChildWidth, ChildHeight},
                                          &icon, tNYXRect{0, 0, vex_int(icon.GetWidth()), vex_int(icon.GetHeight())},
                                          bmCopy, 255, false, stLinear);
            c->SetVisible(true);
            Children.push_back(c);
            // Taken from the layer's own image after the stretch, so pixman starts from the same
            // scaled pixels and the scaling plays no part in the comparison.
            std::vector<vex_uint32> pre(std::size_t(ChildWidth) * ChildHeight);
            for (int y = 0; y < ChildHeight; y++) {
                const auto *row = static_cast<const vex_uint32 *>(c->GetMainImage()->GetScanLine(y));
                for (int x = 0; x < ChildWidth; x++) {
                    const vex_uint32 v = row[x], a = v >> 24;
                    // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives 25727
                    // / 255 = 100. The largest case, 255 at 255, still gives 255, so no channel
                    // spills into its neighbour.
                    pre[std::size_t(y) * ChildWidth + x] = a << 24 | ((v >> 16 & 255) * a + 127) / 255 << 16 |
                                                           ((v >> 8 & 255) * a + 127) / 255 << 8 | ((v & 255) * a + 127) / 255;
                }
            }
            Premultiplied.push_back(std::move(pre));
        }
        Dest = Background;
        // The first full composition happens here, outside the timing.
        Primary->Update();
        Primary->GetManager()->CompositeUpdates();
    }
};

// Built on the first call and then shared by all the benchmarks here, so a setting changed by one
// run is still there for the next.
tScene &Scene()
{
    static tScene scene;
    return scene;
}

void SetRate(benchmark::State &state)
{
    // kIsRate divides the count by the measured time: 40 iterations in 2 seconds show as 20 fps.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Layers(benchmark::State &state, const tNYXRect &area)
{
    tScene &s = Scene();
    // This is a global that stays set after the run, so each run must set it before its first
    // composition.
    NYXUpdateSplitMode = vex_int(state.range(0));
    const bool cached = state.range(1) != 0;
    for (tVEXNI_BaseLayer *c : s.Children) c->SetCached(cached);
    tNYXLayerManager *manager = s.Primary->GetManager();
    // New caches are wholly dirty: fill them before timing.
    manager->InvalidateArea(Whole);
    manager->CompositeUpdates();
    for (auto _ : state) {
        // The area is marked dirty anew in each pass, so the cost of invalidating it is part of
        // the measured frame.
        manager->InvalidateArea(area);
        manager->CompositeUpdates();
    }
    // The caches are switched off again because the scene is shared with the runs that follow.
    for (tVEXNI_BaseLayer *c : s.Children) c->SetCached(false);
    SetRate(state);
}

void Pixman(benchmark::State &state, const tNYXRect &area)
{
    tScene &s = Scene();
    // pixman works directly in the scene's vectors and does not copy them, so they must not be
    // resized while these images exist. The stride is in bytes.
    pixman_image_t *dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, s.Dest.data(), Width * 4);
    pixman_image_t *bg = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, s.Background.data(), Width * 4);
    std::vector<pixman_image_t *> children;
    for (auto &p : s.Premultiplied)
        children.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, ChildWidth, ChildHeight, p.data(), ChildWidth * 4));
    const int w = area.right - area.left, h = area.bottom - area.top;
    for (auto _ : state) {
        // SRC replaces the previous frame inside the area; without it each pass would blend the
        // children over the last result.
        pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, dest, area.left, area.top, 0, 0, area.left, area.top, w, h);
        for (int i = 0; i < ChildCount; i++) {
            // This must match the SetPosition call in tScene, or the two sides would compose
            // different pictures.
            const int cx = i * 60, cy = i * 33;
            // The child is clipped to the area in frame coordinates. For child 0 and Part this
            // gives 720..960 by 405..540, a 240x135 piece read from (720, 405) of the child.
            const int l = std::max(area.left, cx), t = std::max(area.top, cy);
            const int r = std::min(area.right, cx + ChildWidth), b = std::min(area.bottom, cy + ChildHeight);
            // An empty intersection would give a zero or negative size, so such a child is left
            // out.
            if (l >= r || t >= b) continue;
            pixman_image_composite32(PIXMAN_OP_OVER, children[std::size_t(i)], nullptr, dest, l - cx, t - cy, 0, 0, l, t,
                                     r - l, b - t);
        }
        benchmark::DoNotOptimize(s.Dest.data());
    }
    // This frees pixman's descriptions only; the pixels stay with the scene for the next run.
    for (pixman_image_t *c : children) pixman_image_unref(c);
    pixman_image_unref(bg);
    pixman_image_unref(dest);
    SetRate(state);
}

void LayersWhole(benchmark::State &state) { Layers(state, Whole); }
void LayersPart(benchmark::State &state) { Layers(state, Part); }
void PixmanWhole(benchmark::State &state) { Pixman(state, Whole); }
void PixmanPart(benchmark::State &state) { Pixman(state, Part); }
}  // namespace

// Arguments: split mode, caches.
BENCHMARK(LayersWhole)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
// Each product makes 8 runs, with the split mode in range(0) and the cache switch in range(1). The
// pixman runs take no arguments because they read no range.
BENCHMARK(LayersPart)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanPart)->Unit(benchmark::kMillisecond);
