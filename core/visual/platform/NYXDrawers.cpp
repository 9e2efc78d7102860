/*
 * Gets composed 32-bit images onto a window surface through SDL. A new source size or window leads
 * to Rebuild, which drops the old texture and makes one of source size. WritePiece then copies
 * pieces into that texture through NYXCopyDIBPiece, and PresentTexture puts it on the surface when
 * a frame ends or on Show. Pieces have no effect until both a window and a non-empty source size
 * are set. The two DirectDraw drawers keep only the sizes and the window, and their Rebuild ends
 * in an error as soon as there is something to build.
 */
#include "platform/NYXDrawers.h"

#include "NYXLog.h"
#include "NYXMessages.h"
#include "VEXError.h"
#include "NYXBitmapBands.h"
#include "NYXDrawDevice.h"
#include "platform/NYXDIBStorage.h"
#include "platform/NYXDirectDrawStandIn.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

// --- the drawer base ----------------------------------------------------------------------------------------

bool tNYXDrawer::SetDestinationPosition(vex_int x, vex_int y)
{
    DestLeft = x;
    DestTop = y;
    return true;
}

bool tNYXDrawer::SetDestinationSize(vex_int w, vex_int h)
{
    // The base only records the size and accepts any value. Overrides give the result its meaning:
    // false is a refused size or a failed rebuild.
    DestWidth = w;
    DestHeight = h;
    return true;
}

bool tNYXDrawer::SetSourceSize(vex_int w, vex_int h)
{
    SourceWidth = w;
    SourceHeight = h;
    return true;
}

bool tNYXDrawer::SetDestinationAndSourceSize(vex_int dw, vex_int dh, vex_int sw, vex_int sh)
{
    // When the destination is refused, the source size keeps its old value. When the source step
    // fails, the new destination size is already stored, so false does not mean that nothing
    // changed.
    if (!SetDestinationSize(dw, dh))
        return false;
    return SetSourceSize(sw, sh);
}

vex_int NYXGetLargestTextureSide(const tNYXWindowSurface *surface)
{
    SDL_RendererInfo info{};
    // The test order matters: the surface and its renderer must be known to exist before SDL is
    // asked.
    if (!surface || !surface->Renderer || SDL_GetRendererInfo(surface->Renderer, &info) != 0)
        return NYXUnstatedTextureSideLimit;
    // SDL reports 0 for a side without a stated limit. With 16384 by 0 the sides become 16384 and
    // 8192, and the smaller one, 8192, is returned, so one number bounds both width and height.
    auto side = [](int stated) { return stated > 0 ? vex_int(stated) : NYXUnstatedTextureSideLimit; };
    return std::min(side(info.max_texture_width), side(info.max_texture_height));
}

// --- piece copying ------------------------------------------------------------------------------------------

void NYXCopyDIBPiece(void *dest, vex_int destpitch, vex_int width, vex_int height, vex_int x, vex_int y,
                     const void *bits, const BITMAPINFO *info, const tNYXRect &rect, tNYXRect &written)
{
    // Cleared before the first early return, so a caller can test written after any outcome.
    written = {0, 0, 0, 0};
    if (!dest || !bits || !info)
        return;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    if (h.biBitCount != 32 || h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != 0)
        return;
    const vex_int64 bw = h.biWidth;
    // Widened before the negation: the smallest 32-bit height has no positive 32-bit counterpart.
    // The clipping below stays in 64 bits for the same reason, as x plus a rectangle edge may
    // exceed 32 bits.
    const vex_int64 bh = h.biHeight < 0 ? -static_cast<vex_int64>(h.biHeight) : h.biHeight;
    // The source part, clipped to the bitmap.
    vex_int64 sl = std::max<vex_int64>(rect.left, 0), st = std::max<vex_int64>(rect.top, 0);
    vex_int64 sr = std::min<vex_int64>(rect.right, bw), sb = std::min<vex_int64>(rect.bottom, bh);
    // Where that part lands, clipped to the destination.
    vex_int64 dl = static_cast<vex_int64>(x) + (sl - rect.left), dt = static_cast<vex_int64>(y) + (st - rect.top);
    // Whatever was cut off the source on the left has already moved dl to the right: rect.left -2
    // with x 5 gives sl 0 and dl 7. A dl still negative is cut off the source instead: x -3 with
    // rect.left 0 gives sl 3 and dl 0.
    if (dl < 0) {
        sl -= dl;
        dl = 0;
    }
    if (dt < 0) {
        st -= dt;
        dt = 0;
    }
    // width - dl is the room left in the destination. It turns negative when the piece starts
    // beyond the right edge, which puts sr below sl and ends in the empty return.
    sr = std::min<vex_int64>(sr, sl + (width - dl));
    sb = std::min<vex_int64>(sb, st + (height - dt));
    if (sr <= sl || sb <= st)
        return;
    const std::size_t rowbytes = static_cast<std::size_t>(sr - sl) * 4;
    const vex_int64 stride = bw * 4;
    // st and sb lie within the bitmap's 32-bit height.
    NYXForEachRowInMemoryOrder(static_cast<vex_int>(st), static_cast<vex_int>(sb), h.biHeight > 0 ? -1 : 1, [&](vex_int r) {
        // The rows of a bottom-up bitmap are stored last row first: with height 10, image row 0 is
        // stored row 9. The direction passed above is -1 in that case because a rising r then
        // walks down through the source memory.
        vex_int64 row = h.biHeight > 0 ? bh - 1 - r : r;
        const auto *src = static_cast<const vex_uint8 *>(bits) + row * stride + sl * 4;
        // The destination is top-down, so r - st counts rows from dt whichever way the source is
        // stored.
        auto *dst = static_cast<vex_uint8 *>(dest) + (dt + r - st) * destpitch + dl * 4;
        std::memcpy(dst, src, rowbytes);
    });
    written = {static_cast<vex_int>(dl), static_cast<vex_int>(dt), static_cast<vex_int>(dl + (sr - sl)),
               static_cast<vex_int>(dt + (sb - st))};
}

namespace {

// --- the two texture drawers --------------------------------------------------------------------------------

// The common half of types 1 and 2: the surface and a streaming texture of source size on its renderer.
class tNYXDrawer_Texture : public tNYXDrawer
{
public:
    using tNYXDrawer::tNYXDrawer;
    // SDL frees a renderer's textures together with the renderer, so the drawer must be destroyed,
    // or given another window, while the old renderer still exists.
    ~tNYXDrawer_Texture() override { ReleaseTexture(); }

    bool SetSourceSize(vex_int w, vex_int h) override
    {
        // The size is stored first because Rebuild reads it from the fields. A failure leaves here
        // as an exception, not as false.
        tNYXDrawer::SetSourceSize(w, h);
        Rebuild();
        return true;
    }

    void SetOutputWindow(tNYXWindowSurface *surface) override
    {
        tNYXDrawer::SetOutputWindow(surface);
        Rebuild();
    }

protected:
    SDL_Texture *Texture = nullptr;

    void ReleaseTexture()
    {
        if (Texture)
            SDL_DestroyTexture(Texture);
        Texture = nullptr;
    }

    // The texture of source size: none without a surface or with an empty source.
    void Rebuild()
    {
        // Released before any check can return or throw, so after a failed rebuild Texture is null
        // and WritePiece refuses pieces instead of writing to a texture of the old size.
        ReleaseTexture();
        if (!TargetWindow || SourceWidth <= 0 || SourceHeight <= 0)
            return;
        if (!TargetWindow->Renderer)
            NYXThrowExceptionMessage(u"Failed to create screen DC");
        // Both sides are checked against the same limit before SDL allocates: with a limit of
        // 8192, a 9000x100 source raises the error although its height would fit.
        const vex_int largest = NYXGetLargestTextureSide(TargetWindow);
        if (SourceWidth > largest || SourceHeight > largest)
            NYXThrowExceptionMessage(u"Could not allocate texture size of %1x%2", ttstr(SourceWidth),
                                     ttstr(SourceHeight));
        Texture = SDL_CreateTexture(TargetWindow->Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    SourceWidth, SourceHeight);
        if (!Texture)
            NYXThrowExceptionMessage(u"Failed to create offscreen bitmap");
        // Composed images are opaque: the alpha bytes must not blend.
        SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_NONE);
    }

    // Writes the piece into the texture; false when nothing was written. outline: also draw the update
    // outline over the written area.
    bool WritePiece(vex_int x, vex_int y, const void *bits, const BITMAPINFO *info, const tNYXRect &rect,
                    bool outline)
    {
        if (!Texture)
            return false;
        // Lock only the part the piece can reach.
        SDL_Rect lock;
        {
            // Example: a 100 wide piece at x -3 on a 50 wide source gives l 0 and r 50. The sums
            // are made in 64 bits so that extreme coordinates cannot wrap.
            vex_int64 l = std::max<vex_int64>(x, 0), t = std::max<vex_int64>(y, 0);
            vex_int64 r = std::min<vex_int64>(static_cast<vex_int64>(x) + (static_cast<vex_int64>(rect.right) - rect.left),
                                              SourceWidth);
            vex_int64 b = std::min<vex_int64>(static_cast<vex_int64>(y) + (static_cast<vex_int64>(rect.bottom) - rect.top),
                                              SourceHeight);
            if (r <= l || b <= t)
                return false;
            lock = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
        }
        void *pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(Texture, &lock, &pixels, &pitch) != 0)
            return false;
        tNYXRect written;
        // The locked pointer addresses the corner of the lock, not of the texture, so the position
        // is made relative to it: x 5 with lock.x 5 becomes 0, and x -3 with lock.x 0 stays -3,
        // which the copy clips.
        NYXCopyDIBPiece(pixels, pitch, lock.w, lock.h, x - lock.x, y - lock.y, bits, info, rect, written);
        // The outline reads the pixels it changes, so it has to come after the copy, stay inside
        // the written area and finish before the texture is unlocked.
        if (outline && written.right > written.left)
            DrawOutline(pixels, pitch, written);
        SDL_UnlockTexture(Texture);
        return written.right > written.left;
    }

    void PresentTexture()
    {
        SDL_Rect src = {0, 0, SourceWidth, SourceHeight};
        SDL_Rect dst = {DestLeft, DestTop, DestWidth, DestHeight};
        NYXPresentSurface(TargetWindow, Texture, &src, &dst);
    }

private:
    // A one-pixel frame inside the area: first the top, right and bottom edges with not(pixel and blue),
    // then all four edges or-ed with yellow. Each edge runs from its corner up to (not including) the next.
    static void DrawOutline(void *pixels, int pitch, const tNYXRect &a)
    {
        auto at = [&](vex_int px, vex_int py) -> vex_uint32 & {
            return *reinterpret_cast<vex_uint32 *>(static_cast<vex_uint8 *>(pixels) + py * pitch + px * 4);
        };
        // The right and bottom edges of the area are exclusive, so the last pixel is one less. For
        // an area of a single pixel all corners coincide and nothing is drawn.
        const vex_int x0 = a.left, y0 = a.top, x1 = a.right - 1, y1 = a.bottom - 1;
        struct tPt
        {
            vex_int x, y;
        };
        const tPt pts[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        auto segment = [&](tPt p, tPt q, auto op) {
            // Each step is -1, 0 or 1. The loop ends only because neighbouring corners share a row
            // or a column; a slanted segment could step past q.
            vex_int dx = (q.x > p.x) - (q.x < p.x), dy = (q.y > p.y) - (q.y < p.y);
            for (tPt c = p; c.x != q.x || c.y != q.y; c.x += dx, c.y += dy)
                op(at(c.x, c.y));
        };
        // Only the blue byte of the old pixel matters: blue 0xFF gives colour 0xFFFF00 and blue 0
        // gives 0xFFFFFF, with alpha kept. The left edge skips this step and gets yellow or-ed
        // onto its own colour.
        auto notmask = [](vex_uint32 &px) { px = (px & 0xFF000000u) | (~(px & 0x000000FFu) & 0x00FFFFFFu); };
        auto merge = [](vex_uint32 &px) { px |= 0x00FFFF00u; };
        for (int i = 0; i < 3; i++)
            segment(pts[i], pts[i + 1], notmask);
        for (int i = 0; i < 4; i++)
            segment(pts[i], pts[i + 1], merge);
    }
};

// Type 1: no zoom; every frame is presented as soon as it is composed.
class tNYXDrawer_DrawDibNoBuffering : public tNYXDrawer_Texture
{
public:
    using tNYXDrawer_Texture::tNYXDrawer_Texture;

    ttstr GetName() override { return u"DrawDIB (no buffering)"; }

    bool SetDestinationSize(vex_int w, vex_int h) override
    {
        vex_int sw = 0, sh = 0;
        Device->GetSourceSize(sw, sh);
        // Compared with the device's source size, not with SourceWidth, which the combined setter
        // updates only after this call. A refusal leaves the stored destination as it was.
        if (w != sw || h != sh)
            return false;
        return tNYXDrawer::SetDestinationSize(w, h);
    }

    void StartBitmapCompletion() override { Drawn = false; }

    void DrawBitmapPiece(vex_int x, vex_int y, const void *bits, const BITMAPINFO *info, const tNYXRect &rect) override
    {
        // Drawn is set only by a piece that wrote pixels, so a frame whose pieces were all clipped
        // away is not presented.
        if (TargetWindow && WritePiece(x, y, bits, info, rect, ShowUpdateRect))
            Drawn = true;
    }

    void EndBitmapCompletion() override
    {
        if (TargetWindow && Texture && Drawn)
            PresentTexture();
        Drawn = false;
    }

    vex_int GetZoomCapabilities() override { return 1; }

private:
    bool Drawn = false;
};

// Type 2: the image waits in the texture until Show, which scales it to the destination.
class tNYXDrawer_GDIDoubleBuffering : public tNYXDrawer_Texture
{
public:
    using tNYXDrawer_Texture::tNYXDrawer_Texture;

    ttstr GetName() override { return u"GDI double buffering"; }

    void DrawBitmapPiece(vex_int x, vex_int y, const void *bits, const BITMAPINFO *info, const tNYXRect &rect) override
    {
        if (TargetWindow && WritePiece(x, y, bits, info, rect, false))
            DrawnSinceShow = true;
    }

    void Show() override
    {
        // Show without a new piece since the last one does nothing, so a changed destination alone
        // does not redraw the image.
        if (!TargetWindow || !Texture || !DrawnSinceShow)
            return;
        // Set on each Show, so a changed smooth-zoom option takes effect without rebuilding the
        // texture.
        SDL_SetTextureScaleMode(Texture, NYXGetSmoothZoomOption() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        PresentTexture();
        if (BenchmarkMode && TargetWindow->Renderer) {
            // Wait for the frame to be really drawn: read one pixel of it back.
            SDL_Rect one = {TargetWindow->AreaLeft + DestLeft + DestWidth / 2,
                            TargetWindow->AreaTop + DestTop + DestHeight / 2, 1, 1};
            vex_uint32 pixel = 0;
            // SDL may queue drawing commands, and reading back forces them to be carried out. The
            // value read is not used.
            SDL_RenderReadPixels(TargetWindow->Renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        }
        DrawnSinceShow = false;
    }

    vex_int GetZoomCapabilities() override { return 3; }
    void BeginBenchmark() override { BenchmarkMode = true; }
    void EndBenchmark() override { BenchmarkMode = false; }

private:
    bool DrawnSinceShow = false;
    bool BenchmarkMode = false;
};

// --- the two DirectDraw drawers -----------------------------------------------------------------------------

// Runs a rebuild; an error becomes an important log line (prefix + message) and false.
template <typename F>
bool Guarded(const vex_char *prefix, F rebuild)
{
    try {
        rebuild();
        return true;
    } catch (const eVEX &e) {
        // Turning the exception into false lets a sizing call report failure to the device.
        // SetOutputWindow in the drawers below calls Rebuild unguarded, so there the same error
        // reaches the caller as an exception.
        NYXAddImportantLog(ttstr(prefix) + e.GetMessage());
    } catch (...) {
        NYXAddImportantLog(ttstr(prefix) + u"unknown reason");
    }
    return false;
}

// Type 3: an off-screen DirectDraw surface of source size.
class tNYXDrawer_DDDoubleBuffering : public tNYXDrawer
{
public:
    explicit tNYXDrawer_DDDoubleBuffering(tNYXDrawDevice *device) : tNYXDrawer(device) { NYXEnsureDirectDrawObject(); }

    ttstr GetName() override { return u"DirectDraw double buffering"; }

    bool SetSourceSize(vex_int w, vex_int h) override
    {
        tNYXDrawer::SetSourceSize(w, h);
        return Guarded(u"Passthrough: Failed to create DirectDraw off-screen buffer: ", [this] { Rebuild(); });
    }

    void SetOutputWindow(tNYXWindowSurface *surface) override
    {
        tNYXDrawer::SetOutputWindow(surface);
        Rebuild();
    }

    // The stretch test needs DirectDraw: without it the drawer can zoom neither way.
    vex_int GetZoomCapabilities() override { return NYXGetDirectDrawObjectNoAddRef() ? 3 : 0; }

private:
    void Rebuild()
    {
        NYXReleaseDDPrimarySurface();
        // Without a window or a source size there is nothing to build, and this counts as success.
        // The failure therefore appears only once both are known, whichever is set last.
        if (!TargetWindow || SourceWidth <= 0 || SourceHeight <= 0)
            return;
        if (!NYXGetDirectDrawObjectNoAddRef())
            NYXThrowExceptionMessage(u"DirectDraw not available");
        NYXThrowExceptionMessage(u"Cannot allocate the surface on the local video memory");
    }
};

// Type 4: a Direct3D render target of destination size and a texture of source size.
class tNYXDrawer_D3DDoubleBuffering : public tNYXDrawer
{
public:
    explicit tNYXDrawer_D3DDoubleBuffering(tNYXDrawDevice *device) : tNYXDrawer(device)
    {
        NYXEnsureDirectDrawObject();
    }

    ttstr GetName() override { return u"Direct3D double buffering"; }

    bool SetDestinationSize(vex_int w, vex_int h) override
    {
        tNYXDrawer::SetDestinationSize(w, h);
        return GuardedRebuild();
    }

    bool SetSourceSize(vex_int w, vex_int h) override
    {
        tNYXDrawer::SetSourceSize(w, h);
        return GuardedRebuild();
    }

    bool SetDestinationAndSourceSize(vex_int dw, vex_int dh, vex_int sw, vex_int sh) override
    {
        // Calls the base setters directly so that both sizes are in place before a single rebuild.
        // The inherited version would go through the two overrides and rebuild with the new
        // destination and the old source in between.
        tNYXDrawer::SetDestinationSize(dw, dh);
        tNYXDrawer::SetSourceSize(sw, sh);
        return GuardedRebuild();
    }

    void SetOutputWindow(tNYXWindowSurface *surface) override
    {
        tNYXDrawer::SetOutputWindow(surface);
        Rebuild();
    }

    vex_int GetZoomCapabilities() override
    {
        TakeDirect3D();
        return 3;
    }

private:
    bool GuardedRebuild()
    {
        return Guarded(u"Passthrough: Failed to create Direct3D devices: ", [this] { Rebuild(); });
    }

    static void TakeDirect3D()
    {
        // Both paths throw, so control never comes back to the caller. The test only chooses which
        // missing part the message names.
        if (!NYXGetDirectDraw7ObjectNoAddRef())
            NYXThrowExceptionMessage(u"DirectDraw7 not available");
        NYXThrowExceptionMessage(u"Direct3D7 not available");
    }

    void Rebuild()
    {
        NYXReleaseDDPrimarySurface();
        if (!TargetWindow || SourceWidth <= 0 || SourceHeight <= 0)
            return;
        TakeDirect3D();
    }
};

} // namespace

tNYXDrawer *NYXCreateDrawer(vex_int type, tNYXDrawDevice *device)
{
    // The caller owns the new drawer. Making one builds no texture or surface yet, since a drawer
    // starts without a window and with empty sizes.
    switch (type) {
    case dtDrawDib:
        return new tNYXDrawer_DrawDibNoBuffering(device);
    case dtDBGDI:
        return new tNYXDrawer_GDIDoubleBuffering(device);
    case dtDBDD:
        return new tNYXDrawer_DDDoubleBuffering(device);
    case dtDBD3D:
        return new tNYXDrawer_D3DDoubleBuffering(device);
    default:
        return nullptr;
    }
}
