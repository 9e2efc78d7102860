// Layer transitions on one thread: crossfade, universal (vague 64) and scroll at 1920x1080 between two layers
// of a tree, each frame a full composition of the layer manager into the headless device; image
// transitions, and the crossfade with children too. Beside them pixman does each frame's image work on
// the same buffers: crossfade as SRC of the destination picture then OVER of the source through a solid
// mask of the phase; universal the same through an a8 mask built each frame from the rule picture and a
// 256-entry table; scroll as two SRC composites at the offsets. Rates are in frames per second ("fps").
#include "NYXPixelOps.h"
#include "NYXScriptManager.h"
#include "NYXStorages.h"
#include "NYXThread.h"
#include "VEXObject.h"
#include "visual/NYXGraphicsLoader.h"
#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXLayerManager.h"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
constexpr int Width = 1920, Height = 1080;
constexpr vex_int64 Time = 1000000, Tick = Time / 2; // every frame at half time
const tNYXRect Whole{0, 0, Width, Height};
const char *RulePath = "/tmp/wyfr-bench-transition-rule.png";

// The transition clock: the callback answers a fixed tick.
struct tClock : tVEXDispatch {
    vex_int32 CallMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *result, vex_int, tVEXVariant **,
                         iVEXDispatch2 *) override
    {
        if (result) *result = tVEXVariant(Tick);
        return VEX_STATUS_OK;
    }
};

vex_uint32 Noise(int x, int y, vex_uint32 seed) { return 0xFF000000 | (vex_uint32(x * 3 + y * 5) * 2654435761u ^ seed) >> 8; }

struct tScene {
    tVEXNI_HeadlessWindow *Window;
    tVEXNI_BaseLayer *Primary, *Dest, *Src, *Child;
    tClock *Clock;
    std::vector<vex_uint32> DestPixels, SrcPixels, Out;
    std::vector<vex_uint8> Rule, Mask;

    tScene()
    {
        NYXInitPixelOps();
        NYXInitPixelOpsForCPU();
        ConfiguredThreadNum = 1;
        NYXInitStorageSystem();
        NYXInitGraphicsLoader();
        NYXInitScriptEngine();
        // A rule picture: a diagonal ramp.
        Rule.resize(std::size_t(Width) * Height);
        std::vector<vex_uint8> rgba(Rule.size() * 4);
        for (int y = 0; y < Height; y++)
            for (int x = 0; x < Width; x++) {
                const vex_uint8 v = vex_uint8((x + y) * 255 / (Width + Height));
                Rule[std::size_t(y) * Width + x] = v;
                std::memset(&rgba[(std::size_t(y) * Width + x) * 4], v, 3);
                rgba[(std::size_t(y) * Width + x) * 4 + 3] = 255;
            }
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = Width;
        image.height = Height;
        image.format = PNG_FORMAT_RGBA;
        png_image_write_to_file(&image, RulePath, 0, rgba.data(), 0, nullptr);

        Window = new tVEXNI_HeadlessWindow();
        Window->Construct(0, nullptr, nullptr);
        Window->GetHeadlessDevice()->SetRecording(false); // the frames, not the notes of the calls
        Primary = NewLayer(nullptr, ltOpaque, 0);
        Dest = NewLayer(Primary, ltOpaque, 0x1234567);
        Src = NewLayer(Primary, ltOpaque, 0x7654321);
        Src->SetVisible(false);
        Child = NewLayer(Dest, ltAlpha, 0x55AA55A);
        Child->SetSize(Width / 2, Height / 2);
        Child->SetImageSize(Width / 2, Height / 2);
        Child->SetVisible(false);
        Clock = new tClock();
        for (vex_int y = 0; y < Height; y++) {
            const auto *d = static_cast<const vex_uint32 *>(Dest->GetMainImage()->GetScanLine(y));
            const auto *s = static_cast<const vex_uint32 *>(Src->GetMainImage()->GetScanLine(y));
            DestPixels.insert(DestPixels.end(), d, d + Width);
            SrcPixels.insert(SrcPixels.end(), s, s + Width);
        }
        Out.resize(DestPixels.size());
        Mask.resize(Rule.size());
        Primary->GetManager()->CompositeUpdates();
    }
    tVEXNI_BaseLayer *NewLayer(tVEXNI_BaseLayer *parent, tNYXLayerType type, vex_uint32 seed)
    {
        auto *l = new tVEXNI_BaseLayer();
        l->ConstructLayer(Window, parent, nullptr);
        l->SetType(type);
        l->SetSize(Width, Height);
        l->SetImageSize(Width, Height);
        for (int y = 0; y < Height; y++) {
            auto *row = static_cast<vex_uint32 *>(l->GetMainImage()->GetScanLineForWrite(y));
            for (int x = 0; x < Width; x++) row[x] = Noise(x, y, seed);
        }
        if (parent) l->SetVisible(true);
        return l;
    }
};

tScene &Scene()
{
    static tScene scene;
    return scene;
}

void SetRate(benchmark::State &state)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Frames of a transition of the destination layer, each a full composition.
void Layers(benchmark::State &state, const char16_t *name, const std::u16string &options, bool children)
{
    tScene &s = Scene();
    if (!s.Dest->GetVisible() || s.Src->GetVisible()) {
        state.SkipWithError("the destination must be the visible layer");
        return;
    }
    s.Child->SetVisible(children);
    tVEXVariant o;
    NYXExecuteExpression(ttstr((u"%[time: " + std::u16string(u"1000000") + u", selfupdate: 1" + options + u"]").c_str()), &o);
    tVEXVariant clock(static_cast<iVEXDispatch2 *>(s.Clock), static_cast<iVEXDispatch2 *>(s.Clock));
    o.AsObjectNoAddRef()->SetMember(VEX_FLAG_CREATE_MEMBER, u"callback", nullptr, &clock, o.AsObjectNoAddRef());
    s.Dest->StartTransition(name, children, o.AsObjectClosureNoAddRef(), s.Src);
    tNYXLayerManager *manager = s.Primary->GetManager();
    for (auto _ : state) {
        manager->InvalidateArea(Whole);
        manager->CompositeUpdates();
    }
    // Stopping exchanges the two layers as a finished transition does; they trade back, so that every
    // run (the library runs the function several times) starts from the same tree.
    s.Dest->InvalidateTransitions();
    s.Dest->Exchange(s.Src, !children);
    s.Dest->SetVisible(true);
    s.Src->SetVisible(false);
    s.Child->SetVisible(false);
    manager->CompositeUpdates();
    SetRate(state);
}

void Crossfade(benchmark::State &state) { Layers(state, u"crossfade", u"", false); }
void CrossfadeWithChildren(benchmark::State &state) { Layers(state, u"crossfade", u"", true); }
void Universal(benchmark::State &state)
{
    Layers(state, u"universal", u", vague: 64, rule: 'file://." + std::u16string(RulePath, RulePath + std::strlen(RulePath)) + u"'", false);
}
void Scroll(benchmark::State &state) { Layers(state, u"scroll", u", from: 0, stay: 0", false); }

struct tPixmanImages {
    pixman_image_t *Out, *Dest, *Src;
    explicit tPixmanImages(tScene &s)
    {
        Out = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, s.Out.data(), Width * 4);
        Dest = pixman_image_create_bits(PIXMAN_x8r8g8b8, Width, Height, s.DestPixels.data(), Width * 4);
        Src = pixman_image_create_bits(PIXMAN_x8r8g8b8, Width, Height, s.SrcPixels.data(), Width * 4);
    }
    ~tPixmanImages()
    {
        pixman_image_unref(Src);
        pixman_image_unref(Dest);
        pixman_image_unref(Out);
    }
};

// SRC of the destination picture, then OVER of the source through mask; prepare runs first in each frame.
void PixmanBlend(benchmark::State &state, pixman_image_t *mask, const std::function<void()> &prepare)
{
    tScene &s = Scene();
    tPixmanImages images(s);
    for (auto _ : state) {
        prepare();
        pixman_image_composite32(PIXMAN_OP_SRC, images.Dest, nullptr, images.Out, 0, 0, 0, 0, 0, 0, Width, Height);
        pixman_image_composite32(PIXMAN_OP_OVER, images.Src, mask, images.Out, 0, 0, 0, 0, 0, 0, Width, Height);
        benchmark::DoNotOptimize(s.Out.data());
    }
    pixman_image_unref(mask);
    SetRate(state);
}

void PixmanCrossfade(benchmark::State &state)
{
    const pixman_color_t half{0, 0, 0, 127 * 257};
    PixmanBlend(state, pixman_image_create_solid_fill(&half), [] {});
}

void PixmanUniversal(benchmark::State &state)
{
    tScene &s = Scene();
    vex_uint8 table[256];
    const int phase = (64 + 255) / 2, vague = 64;
    for (int r = 0; r < 256; r++) table[r] = vex_uint8(r < phase - vague ? 255 : r >= phase ? 0 : 255 - (r - phase + vague) * 255 / vague);
    PixmanBlend(state, pixman_image_create_bits(PIXMAN_a8, Width, Height, reinterpret_cast<uint32_t *>(s.Mask.data()), Width),
                [&] {
                    for (std::size_t i = 0; i < s.Rule.size(); i++) s.Mask[i] = table[s.Rule[i]];
                });
}

void PixmanScroll(benchmark::State &state)
{
    tScene &s = Scene();
    tPixmanImages images(s);
    const int p = Width / 2;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, images.Dest, nullptr, images.Out, 0, 0, 0, 0, p, 0, Width - p, Height);
        pixman_image_composite32(PIXMAN_OP_SRC, images.Src, nullptr, images.Out, Width - p, 0, 0, 0, 0, 0, p, Height);
        benchmark::DoNotOptimize(s.Out.data());
    }
    SetRate(state);
}
} // namespace

BENCHMARK(Crossfade)->Unit(benchmark::kMillisecond);
BENCHMARK(CrossfadeWithChildren)->Unit(benchmark::kMillisecond);
BENCHMARK(Universal)->Unit(benchmark::kMillisecond);
BENCHMARK(Scroll)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanCrossfade)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanUniversal)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanScroll)->Unit(benchmark::kMillisecond);
