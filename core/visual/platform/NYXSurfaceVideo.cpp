/*
 * Keeps the last movie frame a player handed over and draws it on top of a window surface. The
 * entry functions change the stored state under one lock, then ask the main thread for a repaint
 * through a sink, where changes that come close together share one request. When the surface
 * presents, NYXDrawSurfaceVideo writes changed pixels to a texture and copies it to the screen.
 * The texture is tied to one renderer and has to be released before that renderer goes.
 */
#include "platform/NYXSurfaceVideo.h"

#include "NYXMainThreadSink.h"
#include "Resampler.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct tSurfaceVideo : tNYXSurfaceVideo
{
    // Guards the pixels, size, rectangle and both plain flags, which player threads write while
    // the main thread draws from them.
    std::mutex Lock;
    std::vector<uint8_t> Pixels; // top-down rows of Width * 4 bytes
    int32_t Width = 0, Height = 0;
    tNYXRect Rect{0, 0, 0, 0};
    bool Visible = false;
    bool Changed = false; // the texture must be written again
    std::atomic<bool> RepaintWaiting{false};
    std::function<void()> Repaint;
    std::unique_ptr<tNYXMainThreadSink> Sink;
    // main thread only
    SDL_Texture *Texture = nullptr;
    SDL_Renderer *TextureRenderer = nullptr;
    int TextureWidth = 0, TextureHeight = 0;

    void AskRepaint()
    {
        // exchange returns the earlier value, so only the first change since the last repaint
        // posts. If the post is refused the flag goes back to false, or no later change could ask
        // again.
        if (!RepaintWaiting.exchange(true) && !Sink->Post(0)) RepaintWaiting = false;
    }
};

tSurfaceVideo *Of(tNYXSurfaceVideo *v)
{
    return static_cast<tSurfaceVideo *>(v);
}

void SetFrame(tNYXSurfaceVideo *self, const void *pixels, int32_t pitch, int32_t width, int32_t height)
{
    tSurfaceVideo *v = Of(self);
    // The pitch may be negative, so its size is compared: at width 640 a row needs 2560 bytes, and
    // both 2560 and -2560 pass. A frame that fails a test is ignored and the last one stays.
    if (!pixels || width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        (pitch >= 0 ? pitch : -pitch) < width * 4)
        return;
    {
        std::lock_guard<std::mutex> lock(v->Lock);
        const size_t row = static_cast<size_t>(width) * 4;
        v->Pixels.resize(row * static_cast<size_t>(height));
        const auto *src = static_cast<const uint8_t *>(pixels);
        // With a pitch of -2560, row 2 is read 5120 bytes before pixels. The copy has no gaps
        // between rows, whatever the pitch was.
        for (int32_t y = 0; y < height; y++)
            std::memcpy(v->Pixels.data() + row * y, src + static_cast<ptrdiff_t>(pitch) * y, row);
        v->Width = width;
        v->Height = height;
        v->Changed = true;
    }
    v->AskRepaint();
}

void SetRect(tNYXSurfaceVideo *self, const tNYXRect *rect)
{
    tSurfaceVideo *v = Of(self);
    if (!rect) return;
    {
        std::lock_guard<std::mutex> lock(v->Lock);
        const tNYXRect &r = v->Rect;
        if (r.left == rect->left && r.top == rect->top && r.right == rect->right && r.bottom == rect->bottom) return;
        v->Rect = *rect;
    }
    // only a change repaints: a repaint lays the window out, which places the video again
    v->AskRepaint();
}

void SetVisible(tNYXSurfaceVideo *self, int32_t visible)
{
    tSurfaceVideo *v = Of(self);
    {
        std::lock_guard<std::mutex> lock(v->Lock);
        if (v->Visible == (visible != 0)) return;
        v->Visible = visible != 0;
    }
    v->AskRepaint();
}

void Clear(tNYXSurfaceVideo *self)
{
    tSurfaceVideo *v = Of(self);
    {
        std::lock_guard<std::mutex> lock(v->Lock);
        v->Pixels.clear();
        v->Width = v->Height = 0;
        v->Changed = true;
    }
    v->AskRepaint();
}

} // namespace

tNYXSurfaceVideo *NYXCreateSurfaceVideo(std::function<void()> repaint)
{
    auto *v = new tSurfaceVideo;
    v->SizeOfSelf = sizeof(tNYXSurfaceVideo);
    v->Version = NYX_SURFACE_VIDEO_VERSION;
    v->SetFrame = SetFrame;
    v->SetRect = SetRect;
    v->SetVisible = SetVisible;
    v->Clear = Clear;
    v->Repaint = std::move(repaint);
    v->Sink = std::make_unique<tNYXMainThreadSink>([v](vex_uint32) {
        // Reset before the repaint runs, so that a change arriving during it posts again instead
        // of being lost.
        v->RepaintWaiting = false;
        if (v->Repaint) v->Repaint();
    });
    return v;
}

void NYXDestroySurfaceVideo(tNYXSurfaceVideo *video)
{
    if (!video) return;
    tSurfaceVideo *v = Of(video);
    if (v->Texture) SDL_DestroyTexture(v->Texture);
    delete v;
}

void NYXReleaseSurfaceVideoTexture(tNYXSurfaceVideo *video)
{
    if (!video) return;
    tSurfaceVideo *v = Of(video);
    if (v->Texture) SDL_DestroyTexture(v->Texture);
    v->Texture = nullptr;
    v->TextureRenderer = nullptr;
}

void NYXDrawSurfaceVideo(tNYXWindowSurface *surface)
{
    if (!surface || surface->SizeOfSelf < sizeof(tNYXWindowSurface) || !surface->Video || !surface->Renderer)
        return;
    tSurfaceVideo *v = Of(surface->Video);
    SDL_Renderer *renderer = surface->Renderer;
    SDL_Rect dest;
    {
        std::lock_guard<std::mutex> lock(v->Lock);
        if (!v->Visible || v->Width <= 0 || v->Height <= 0) return;
        if (v->Texture && (v->TextureRenderer != renderer || v->TextureWidth != v->Width ||
                           v->TextureHeight != v->Height)) {
            SDL_DestroyTexture(v->Texture);
            v->Texture = nullptr;
        }
        if (!v->Texture) {
            v->Texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, v->Width,
                                           v->Height);
            if (!v->Texture) return;
            SDL_SetTextureBlendMode(v->Texture, SDL_BLENDMODE_NONE);
            v->TextureRenderer = renderer;
            v->TextureWidth = v->Width;
            v->TextureHeight = v->Height;
            // A new texture holds nothing yet, so the frame is written even if the old texture
            // already had it.
            v->Changed = true;
        }
        if (v->Changed) {
            SDL_UpdateTexture(v->Texture, nullptr, v->Pixels.data(), v->Width * 4);
            v->Changed = false;
        }
        // Rect counts from the drawing area: with AreaLeft 100 and a Rect from 20 to 340, the
        // video starts at 120 and is stretched to a width of 320.
        dest = SDL_Rect{surface->AreaLeft + v->Rect.left, surface->AreaTop + v->Rect.top,
                        v->Rect.right - v->Rect.left, v->Rect.bottom - v->Rect.top};
    }
    if (dest.w <= 0 || dest.h <= 0) return;
    SDL_Rect area = {surface->AreaLeft, surface->AreaTop, surface->AreaWidth, surface->AreaHeight};
    SDL_Rect old;
    SDL_RenderGetClipRect(renderer, &old);
    const bool clipped = SDL_RenderIsClipEnabled(renderer);
    SDL_RenderSetClipRect(renderer, &area);
    SDL_RenderCopy(renderer, v->Texture, nullptr, &dest);
    // The renderer's clip state is put back as it was found; a null rectangle switches clipping
    // off.
    SDL_RenderSetClipRect(renderer, clipped ? &old : nullptr);
}
