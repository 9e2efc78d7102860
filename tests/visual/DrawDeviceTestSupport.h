// Test doubles around draw devices: a layer manager whose primary layer is a fixed image (its composition
// hands the image to the device in pieces), a window that records what the device asks of it, and an SDL
// window with a software renderer as the surface.
#pragma once

#include "NYXLog.h"
#include "VEXCommandLineHost.h"
#include "wyfr/plugin.h"
#include "visual/NYXDrawDevice.h"
#include "visual/platform/NYXDIBStorage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace drawtest {

// Stands in for the layer manager, window and surface around a draw device, so that tests can
// drive a device and check what it asks for and draws. Each fake fills a static function table
// once and points its base class at it; the table entries cast the interface pointer back to the
// fake and append a line to its Calls or set a field. Pixels go from the manager's Image through
// Compose to the device, and tTestSurface reads back what was rendered. Nothing here owns the
// device, so a test must keep the objects it connects alive while they are used.
inline std::string U8(const ttstr &s)
{
    return VEXToUtf8(s);
}

// A layer manager over a w x h image (top-down ARGB words). CompositeUpdates hands the image to the
// device as horizontal bands of at most BandHeight rows, each from its own bottom-up bitmap.
struct tFakeManager : iNYXLayerManager
{
    // AddRef and Release only move this count and nothing deletes the manager at zero, so the test
    // keeps ownership and can check the balance.
    vex_int Refs = 1;
    vex_int Width = 0, Height = 0;
    bool HasPrimary = true;
    std::vector<vex_uint32> Image;
    // Has to stay above zero, since Compose advances by it and would otherwise never reach Height.
    vex_int BandHeight = 64;
    // Not owned. While it is null, Compose logs its call and hands over nothing.
    iNYXDrawDevice *Device = nullptr;
    std::vector<std::string> Calls;
    // The -1 values show that no InvalidateArea call has arrived yet.
    tNYXRect LastInvalid = {-1, -1, -1, -1};
    vex_int OutputType = -1;
    std::string Name = "m";

    // The image starts as opaque black. The width is widened to size_t before the multiplication,
    // so the product is not computed in vex_int.
    tFakeManager(vex_int w, vex_int h) : Width(w), Height(h), Image(static_cast<std::size_t>(w) * h, 0xFF000000u)
    {
        Table = &FakeTable();
    }

    // Valid only for pointers that really are a tFakeManager, because static_cast checks nothing
    // at run time.
    static tFakeManager *Of(iNYXLayerManager *m) { return static_cast<tFakeManager *>(m); }
    void Log(const std::string &s) { Calls.push_back(Name + "." + s); }
    void Fill(vex_uint32 (*f)(vex_int x, vex_int y))
    {
        for (vex_int y = 0; y < Height; y++)
            for (vex_int x = 0; x < Width; x++)
                Image[static_cast<std::size_t>(y) * Width + x] = f(x, y);
    }

    // Sends the image from top to bottom between a start and an end call. With Height 150 and
    // BandHeight 64 the bands start at rows 0, 64 and 128 and have 64, 64 and 22 rows.
    void Compose()
    {
        Log("compose");
        if (!Device)
            return;
        Device->Table->StartBitmapCompletion(Device, this);
        for (vex_int top = 0; top < Height; top += BandHeight) {
            vex_int rows = std::min(BandHeight, Height - top);
            // a bitmap one pixel wider than the band, the band taken from column 1 of it
            vex_int bw = Width + 1;
            // Column 0 keeps this filler value, so a device that ignores the left edge of the area
            // shows a wrong colour instead of passing unnoticed.
            std::vector<vex_uint32> bits(static_cast<std::size_t>(bw) * rows, 0xDEADBEEFu);
            // Flips the band: in a band of 64 rows, image row top + 0 goes to bitmap row 63 and
            // row top + 63 to bitmap row 0. The + 1 skips the filler column.
            for (vex_int r = 0; r < rows; r++)
                for (vex_int x = 0; x < Width; x++)
                    bits[static_cast<std::size_t>(rows - 1 - r) * bw + x + 1] =
                        Image[static_cast<std::size_t>(top + r) * Width + x];
            BITMAPINFO info{};
            info.bmiHeader.biSize = 40;
            info.bmiHeader.biWidth = bw;
            // A positive height marks a bottom-up bitmap, which matches the flipped rows above.
            info.bmiHeader.biHeight = rows;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            // The right and bottom edges are exclusive, so columns 1 to Width make up exactly
            // Width pixels.
            tNYXRect area = {1, 0, Width + 1, rows};
            // The bitmap and its header live only for this pass of the loop, so the device must be
            // done with both pointers when the call returns.
            Device->Table->DrawBitmapPiece(Device, this, 0, top, bits.data(), &info, &area, 1, 255);
        }
        Device->Table->EndBitmapCompletion(Device, this);
    }

    static const tNYXLayerManagerTable &FakeTable()
    {
        // Built once on first use and shared by all fake managers. The value initialisation leaves
        // any entry not assigned below null.
        static const tNYXLayerManagerTable t = [] {
            tNYXLayerManagerTable t{};
            t.SizeOfSelf = sizeof(t);
            t.Version = NYX_LAYER_MANAGER_VERSION;
            t.AddRef = [](iNYXLayerManager *m) { Of(m)->Refs++; };
            t.Release = [](iNYXLayerManager *m) { Of(m)->Refs--; };
            t.SetDeviceValue = [](iNYXLayerManager *, int32_t) {};
            t.GetDeviceValue = [](iNYXLayerManager *) { return int32_t(0); };
            // Without a primary layer it returns 0 and leaves both outputs untouched, so the
            // caller must look at the result before using the size.
            t.GetPrimarySize = [](iNYXLayerManager *m, int32_t *w, int32_t *h) {
                if (!Of(m)->HasPrimary)
                    return int32_t(0);
                *w = Of(m)->Width;
                *h = Of(m)->Height;
                return int32_t(1);
            };
            t.GetPrimaryLayer = [](iNYXLayerManager *m) {
                // The manager's own address serves as a non-null token for the layer. It may be
                // compared with null but never used as a real layer.
                return Of(m)->HasPrimary ? reinterpret_cast<tVEXNI_BaseLayer *>(m) : nullptr;
            };
            t.GetFocusedLayer = [](iNYXLayerManager *) { return static_cast<tVEXNI_BaseLayer *>(nullptr); };
            // The layer is not stored, so GetFocusedLayer goes on returning null after this call.
            t.SetFocusedLayer = [](iNYXLayerManager *m, tVEXNI_BaseLayer *) { Of(m)->Log("focus"); };
            t.DeliverClick = [](iNYXLayerManager *m, int32_t x, int32_t y) {
                Of(m)->Log("click " + std::to_string(x) + "," + std::to_string(y));
            };
            t.DeliverDoubleClick = [](iNYXLayerManager *m, int32_t x, int32_t y) {
                Of(m)->Log("dblclick " + std::to_string(x) + "," + std::to_string(y));
            };
            t.DeliverMouseDown = [](iNYXLayerManager *m, int32_t x, int32_t y, uint8_t mb, uint32_t f) {
                // std::to_string turns the uint8_t button into a number, not a character: button 1
                // at 10,20 with flags 0 gives "m.down 10,20 1 0".
                Of(m)->Log("down " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(mb) + " " +
                           std::to_string(f));
            };
            t.DeliverMouseUp = [](iNYXLayerManager *m, int32_t x, int32_t y, uint8_t mb, uint32_t f) {
                Of(m)->Log("up " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(mb) + " " +
                           std::to_string(f));
            };
            t.DeliverMouseMove = [](iNYXLayerManager *m, int32_t x, int32_t y, uint32_t f) {
                Of(m)->Log("move " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(f));
            };
            t.ReleaseCapture = [](iNYXLayerManager *m) { Of(m)->Log("release"); };
            t.DeliverMouseLeftWindow = [](iNYXLayerManager *m) { Of(m)->Log("left"); };
            t.DeliverKeyDown = [](iNYXLayerManager *m, int32_t k, uint32_t s) {
                Of(m)->Log("keydown " + std::to_string(k) + " " + std::to_string(s));
            };
            t.DeliverKeyUp = [](iNYXLayerManager *m, int32_t k, uint32_t s) {
                Of(m)->Log("keyup " + std::to_string(k) + " " + std::to_string(s));
            };
            t.DeliverKeyPress = [](iNYXLayerManager *m, uint16_t c) { Of(m)->Log("press " + std::to_string(c)); };
            t.DeliverWheel = [](iNYXLayerManager *m, uint32_t s, int32_t d, int32_t x, int32_t y) {
                Of(m)->Log("wheel " + std::to_string(s) + " " + std::to_string(d) + " " + std::to_string(x) + "," +
                           std::to_string(y));
            };
            t.RefreshMouseTarget = [](iNYXLayerManager *m) { Of(m)->Log("refresh"); };
            t.SetOutputLayerType = [](iNYXLayerManager *m, int32_t type) { Of(m)->OutputType = type; };
            // Copies the rectangle, so the record stays valid after the caller's own is gone; a
            // later call overwrites it.
            t.InvalidateArea = [](iNYXLayerManager *m, const tNYXRect *r) { Of(m)->LastInvalid = *r; };
            t.CompositeUpdates = [](iNYXLayerManager *m) { Of(m)->Compose(); };
            t.LogLayerTree = [](iNYXLayerManager *m) { Of(m)->Log("tree"); };
            return t;
        }();
        return t;
    }
};

// A window that records the device's requests.
struct tFakeWindow : iNYXWindow
{
    std::vector<std::string> Calls;
    // The position GetCursorPos reports. SetCursorPos only logs its request, so a test that wants
    // the cursor to move sets these itself.
    int32_t CursorX = 0, CursorY = 0;

    tFakeWindow() { Table = &FakeTable(); }
    static tFakeWindow *Of(iNYXWindow *w) { return static_cast<tFakeWindow *>(w); }

    static const tNYXWindowTable &FakeTable()
    {
        static const tNYXWindowTable t = [] {
            tNYXWindowTable t{};
            t.SizeOfSelf = sizeof(t);
            t.Version = NYX_WINDOW_VERSION;
            t.NotifyPictureResized = [](iNYXWindow *w) { Of(w)->Calls.push_back("resized"); };
            t.SetDefaultMouseCursor = [](iNYXWindow *w) { Of(w)->Calls.push_back("defaultcursor"); };
            t.SetMouseCursor = [](iNYXWindow *w, int32_t c) { Of(w)->Calls.push_back("cursor " + std::to_string(c)); };
            t.GetCursorPos = [](iNYXWindow *w, int32_t *x, int32_t *y) {
                *x = Of(w)->CursorX;
                *y = Of(w)->CursorY;
            };
            t.SetCursorPos = [](iNYXWindow *w, int32_t x, int32_t y) {
                Of(w)->Calls.push_back("setcursorpos " + std::to_string(x) + "," + std::to_string(y));
            };
            t.ReleaseWindowCapture = [](iNYXWindow *w) { Of(w)->Calls.push_back("releasecapture"); };
            t.SetHintText = [](iNYXWindow *w, const tVEXString *s) { Of(w)->Calls.push_back("hint " + U8(*s)); };
            t.SetAttentionPoint = [](iNYXWindow *w, tVEXNI_BaseLayer *, int32_t x, int32_t y) {
                Of(w)->Calls.push_back("attention " + std::to_string(x) + "," + std::to_string(y));
            };
            t.ClearAttentionPoint = [](iNYXWindow *w) { Of(w)->Calls.push_back("clearattention"); };
            t.SetImeMode = [](iNYXWindow *w, int32_t m) { Of(w)->Calls.push_back("ime " + std::to_string(m)); };
            t.ResetImeMode = [](iNYXWindow *w) { Of(w)->Calls.push_back("resetime"); };
            t.RequestUpdate = [](iNYXWindow *w) { Of(w)->Calls.push_back("update"); };
            t.GetOwnerObject = [](iNYXWindow *) { return static_cast<iVEXDispatch2 *>(nullptr); };
            return t;
        }();
        return t;
    }
};

// A 320 x 240 (or other size) SDL window with a software renderer, as a window surface that counts its
// presentations.
class tTestSurface
{
public:
    explicit tTestSurface(vex_int w = 320, vex_int h = 240)
    {
        // Both variables must be set before SDL starts its video part. The last argument 0 keeps a
        // video driver already chosen in the environment, while the 1 below forces the software
        // renderer.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. A failure is therefore recorded and construction goes on.
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Window = SDL_CreateWindow("draw device test", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        EXPECT_NE(Window, nullptr) << SDL_GetError();
        Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
        EXPECT_NE(Renderer, nullptr) << SDL_GetError();
        Surface.SizeOfSelf = sizeof(Surface);
        Surface.Version = NYX_WINDOW_SURFACE_VERSION;
        Surface.Window = Window;
        Surface.Renderer = Renderer;
        Surface.AreaWidth = w;
        Surface.AreaHeight = h;
        Surface.Owner = this;
        // A lambda without captures converts to the plain function pointer the table needs, so the
        // object is reached through Owner. It counts first and then does the real presentation.
        Surface.Present = [](tNYXWindowSurface *s, SDL_Texture *t, const SDL_Rect *src, const SDL_Rect *dst) {
            static_cast<tTestSurface *>(s->Owner)->Presents++;
            NYXPresentWindowSurface(s, t, src, dst);
        };
    }
    ~tTestSurface()
    {
        // The renderer goes before the window it draws to, and both go before the video subsystem
        // is shut down.
        if (Renderer)
            SDL_DestroyRenderer(Renderer);
        if (Window)
            SDL_DestroyWindow(Window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Not copyable, since Surface.Owner points at this object and a copy would destroy the same
    // window and renderer twice.
    tTestSurface(const tTestSurface &) = delete;
    tTestSurface &operator=(const tTestSurface &) = delete;

    tNYXWindowSurface *Get() { return &Surface; }
    // The pixels of a rectangle of the window as ARGB words, top-down.
    std::vector<vex_uint32> Read(vex_int x, vex_int y, vex_int w, vex_int h)
    {
        // ARGB8888 takes four bytes a pixel, so rows are packed at w * 4 bytes without padding.
        std::vector<vex_uint32> px(static_cast<std::size_t>(w) * h);
        SDL_Rect r = {x, y, w, h};
        EXPECT_EQ(SDL_RenderReadPixels(Renderer, &r, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4), 0) << SDL_GetError();
        return px;
    }

    SDL_Window *Window = nullptr;
    SDL_Renderer *Renderer = nullptr;
    tNYXWindowSurface Surface{};
    int Presents = 0;
};

// The important log lines added since construction, without their time stamps.
class tImportantLines
{
public:
    tImportantLines() : Before(U8(NYXGetImportantLogText())) {}
    std::vector<std::string> Get() const
    {
        std::string now = U8(NYXGetImportantLogText());
        // The log is expected to grow at its end. If it has become shorter than the snapshot, its
        // whole text counts as new.
        std::string added = now.size() >= Before.size() ? now.substr(Before.size()) : now;
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < added.size()) {
            std::size_t end = added.find("\r\n", pos);
            if (end == std::string::npos)
                end = added.size();
            std::string line = added.substr(pos, end - pos);
            // Cuts through the first mark, so "stamp ! Ready" becomes "Ready"; a line without the
            // mark is kept whole.
            std::size_t mark = line.find(" ! ");
            lines.push_back(mark == std::string::npos ? line : line.substr(mark + 3));
            // For a last line without a line break, end is the size of the text, so this moves
            // past it and ends the loop.
            pos = end + 2;
        }
        return lines;
    }

private:
    std::string Before;
};

} // namespace drawtest
