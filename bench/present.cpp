// Presenting composed frames on an SDL window (offscreen video driver, software renderer): a full
// 1920x1080 piece drawn and shown at 1:1 through the double-buffering drawer, and a 1280x720 image
// zoomed to 1920x1080 with nearest and linear scaling; each beside the bare SDL loop of the same size
// (SDL_UpdateTexture, SDL_RenderCopy, SDL_RenderPresent). Goals: 1:1 under 4.2 ms of one core per frame;
// every case within 1.2 times its bare loop.
#include "NYXOptions.h"
#include "visual/NYXDrawDevice.h"
#include "visual/platform/NYXDIBStorage.h"
#include "visual/platform/NYXDrawers.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int WindowWidth = 1920, WindowHeight = 1080;

// The window and renderer every case draws on, made once.
struct tScreen
{
    SDL_Window *Window = nullptr;
    SDL_Renderer *Renderer = nullptr;
    tNYXWindowSurface Surface{};

    tScreen()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            std::abort();
        Window = SDL_CreateWindow("present", 0, 0, WindowWidth, WindowHeight, SDL_WINDOW_HIDDEN);
        Renderer = Window ? SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        if (!Renderer)
            std::abort();
        Surface.SizeOfSelf = sizeof(Surface);
        Surface.Version = NYX_WINDOW_SURFACE_VERSION;
        Surface.Window = Window;
        Surface.Renderer = Renderer;
        Surface.AreaWidth = WindowWidth;
        Surface.AreaHeight = WindowHeight;
    }
};

tScreen &Screen()
{
    static tScreen screen;
    return screen;
}

// A bottom-up 32-bit image of w x h with some content.
struct tImage
{
    BITMAPINFO Info{};
    std::vector<vex_uint32> Bits;
    tImage(int w, int h) : Bits(static_cast<std::size_t>(w) * h)
    {
        Info.bmiHeader.biSize = 40;
        Info.bmiHeader.biWidth = w;
        Info.bmiHeader.biHeight = h;
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = 32;
        for (std::size_t i = 0; i < Bits.size(); i++)
            Bits[i] = 0xFF000000u | static_cast<vex_uint32>(i * 2654435761u >> 8);
    }
};

void Drawer(benchmark::State &state, int sw, int sh, bool smooth)
{
    tScreen &screen = Screen();
    NYXSetCommandLine(u"-smoothzoom", smooth ? u"yes" : u"no");
    tNYXDrawDevice *device = new tNYXDrawDevice();
    std::unique_ptr<tNYXDrawer> drawer(NYXCreateDrawer(dtDBGDI, device));
    drawer->SetOutputWindow(&screen.Surface);
    drawer->SetDestinationPosition(0, 0);
    drawer->SetDestinationAndSourceSize(WindowWidth, WindowHeight, sw, sh);
    tImage image(sw, sh);
    const tNYXRect area = {0, 0, sw, sh};
    for (auto _ : state) {
        drawer->StartBitmapCompletion();
        drawer->DrawBitmapPiece(0, 0, image.Bits.data(), &image.Info, area);
        drawer->EndBitmapCompletion();
        drawer->Show();
    }
    drawer.reset();
    device->Destroy();
}

void Bare(benchmark::State &state, int sw, int sh, SDL_ScaleMode mode)
{
    tScreen &screen = Screen();
    SDL_Texture *texture =
        SDL_CreateTexture(screen.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, sw, sh);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, mode);
    tImage image(sw, sh);
    const SDL_Rect dest = {0, 0, WindowWidth, WindowHeight};
    for (auto _ : state) {
        SDL_UpdateTexture(texture, nullptr, image.Bits.data(), sw * 4);
        SDL_RenderCopy(screen.Renderer, texture, nullptr, &dest);
        SDL_RenderPresent(screen.Renderer);
    }
    SDL_DestroyTexture(texture);
}

void BM_OneToOne_Drawer(benchmark::State &state)
{
    Drawer(state, 1920, 1080, true);
}
void BM_OneToOne_Bare(benchmark::State &state)
{
    Bare(state, 1920, 1080, SDL_ScaleModeLinear);
}
void BM_ZoomNearest_Drawer(benchmark::State &state)
{
    Drawer(state, 1280, 720, false);
}
void BM_ZoomNearest_Bare(benchmark::State &state)
{
    Bare(state, 1280, 720, SDL_ScaleModeNearest);
}
void BM_ZoomLinear_Drawer(benchmark::State &state)
{
    Drawer(state, 1280, 720, true);
}
void BM_ZoomLinear_Bare(benchmark::State &state)
{
    Bare(state, 1280, 720, SDL_ScaleModeLinear);
}

BENCHMARK(BM_OneToOne_Drawer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneToOne_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomNearest_Drawer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomNearest_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomLinear_Drawer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomLinear_Bare)->Unit(benchmark::kMillisecond);

} // namespace
