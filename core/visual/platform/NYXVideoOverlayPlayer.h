// The player half of a VideoOverlay: the movie modules (shared objects with the C entry points of
// wyfr/plugin.h's movie section), the player object a module hands out, the callback window through
// which the player reports (its posts reach the main thread through a main-thread sink), frames shown in
// layers (layer mode) and the video area following its window (overlay and mixer modes).
#pragma once

#include "NYXBaseBitmap.h"
#include "NYXVideoOverlay.h"
#include "wyfr/plugin.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class tVEXNI_BaseLayer;
class tNYXMainThreadSink;
class tNYXLocalTempStorageHolder;

// --- movie modules ----------------------------------------------------------------------------------------
// One loaded module file, kept until the shutdown handler (priority 10) unloads every module.
class tNYXVideoModule
{
public:
    // Finds and loads the file, checks its version and links it: NYXCannotLoadWyMovieDLL when it is
    // missing or cannot be loaded, NYXInvalidWyMovieDLL without GetAPIVersion or with another version
    // (the library is unloaded again).
    explicit tNYXVideoModule(const std::string &filename);
    // V2Unlink, then the library is unloaded.
    ~tNYXVideoModule();
    tNYXVideoModule(const tNYXVideoModule &) = delete;
    tNYXVideoModule &operator=(const tNYXVideoModule &) = delete;

    tNYXMovieGetObject GetVideoOverlayObject = nullptr;
    tNYXMovieGetObject GetVideoLayerObject = nullptr;
    tNYXMovieGetObject GetMixingVideoOverlayObject = nullptr;
    const std::string &GetPath() const { return Path; }

private:
    void *Handle = nullptr;
    std::string Path;
    tNYXMovieV2Unlink V2Unlink = nullptr;
};

// The module of a movie type: "wyflash.so" for ".swf", "wymovie.so" for any other (loaded on first need).
tNYXVideoModule &NYXGetVideoModule(bool flash);
// A module file is found where every plug-in is (tNYXPluginHolder: the storage system, then the
// executable's folder, its "system/" and "plugin/" folders). Tests may name their own folders instead
// (empty: the usual places again); the getter answers them, or the folders beside the executable.
void NYXSetVideoModuleFolders(const std::vector<std::string> &folders);
std::vector<std::string> NYXGetVideoModuleFolders();
// The shutdown step: every overlay with an open player is shut down, then both modules are unloaded.
void NYXUnloadVideoModules();
// The function exporter linked modules get (until the plug-in exporter exists: one that finds nothing).
iNYXFunctionExporter *NYXGetVideoModuleExporter();

// --- the callback window -------------------------------------------------------------------------------------
// Posts are kept with their parameters and a sink message wakes the main thread, which takes them in
// order; draining drops the waiting ones of the module's messages.
class tNYXMovieCallbackWindowImpl : public tNYXMovieCallbackWindow
{
public:
    struct tMessage
    {
        uint32_t Message;
        uint64_t WParam;
        int64_t LParam;
    };
    using tHandler = std::function<void(const tMessage &)>;
    explicit tNYXMovieCallbackWindowImpl(tHandler handler); // main thread
    ~tNYXMovieCallbackWindowImpl();
    // Removes the waiting messages first..last and returns them in order.
    std::vector<tMessage> Drain(uint32_t first, uint32_t last);
    size_t GetWaitingCount();

private:
    std::mutex Lock;
    std::deque<tMessage> Waiting;
    tHandler Handler;
    std::unique_ptr<tNYXMainThreadSink> Sink;
    static int32_t PostMessage(tNYXMovieCallbackWindow *self, uint32_t message, uint64_t wparam, int64_t lparam);
    void OnSinkMessage();
};

// --- the overlay ---------------------------------------------------------------------------------------------
class tVEXNI_VideoOverlay : public tVEXNI_BaseVideoOverlay
{
public:
    tVEXNI_VideoOverlay();
    ~tVEXNI_VideoOverlay() override;
    void Invalidate() override;
    void WindowReleased() override;

    void Open(const ttstr &name);
    void Close();
    void Play();
    void Stop();
    void Pause();
    void Rewind();
    void Prepare();
    void SetFrame(vex_int frame);
    void SetPeriodEvent(vex_int frame);
    void SetSegmentLoop(vex_int start, vex_int end);
    void SetPosition(vex_int left, vex_int top);
    void SetLeft(vex_int left);
    void SetTop(vex_int top);
    void SetSize(vex_int width, vex_int height);
    void SetWidth(vex_int width);
    void SetHeight(vex_int height);
    void SetBounds(const tNYXRect &rect);
    void SetVisible(bool visible);
    void SetMode(vex_uint8 mode);
    void SetMixingLayer(tVEXNI_BaseLayer *layer);
    void ResetMixingLayer();
    // Layer mode targets (null: none). The overlay holds a reference on the layer's script object; a
    // layer invalidated meanwhile is forgotten at its next use.
    void SetLayer(int index, tVEXNI_BaseLayer *layer);
    tVEXNI_BaseLayer *GetLayer(int index);

    void SetWindowHandle();
    void ClearWindowHandle();
    void SetRectangleToVideoOverlay();
    void Shutdown();

    vex_int GetLeft() const { return Rect.left; }
    vex_int GetTop() const { return Rect.top; }
    vex_int GetWidth() const { return Rect.right - Rect.left; }
    vex_int GetHeight() const { return Rect.bottom - Rect.top; }
    bool GetVisible() const { return Visible; }
    bool GetLoop() const { return Loop; }
    void SetLoop(bool b) { Loop = b; }
    vex_uint8 GetMode() const { return Mode; }
    vex_int GetSegLoopStartFrame() const { return SegLoopStartFrame; }
    vex_int GetSegLoopEndFrame() const { return SegLoopEndFrame; }
    vex_int GetPeriodEventFrame() const { return PeriodEventFrame; }
    iNYXMoviePlayer *GetPlayer() const { return Player; }
    tNYXMovieCallbackWindow *GetCallbackWindow() { return CallbackWindow.get(); }
    const tNYXBaseBitmap *GetFrameBitmap(int index) const { return index == 0 ? FrameBitmap1.get() : FrameBitmap2.get(); }

private:
    iNYXMoviePlayer *Player = nullptr;
    tNYXRect Rect{0, 0, 320, 240};
    bool Visible = false;
    tNYXWindowSurface *OwnerWindowHandle = nullptr;
    std::unique_ptr<tNYXMovieCallbackWindowImpl> CallbackWindow;
    std::unique_ptr<tNYXLocalTempStorageHolder> LocalFileHolder;
    tVEXVariantClosure LayerObjects[2]{tVEXVariantClosure(nullptr, nullptr), tVEXVariantClosure(nullptr, nullptr)};
    tVEXNI_BaseLayer *Layers[2]{nullptr, nullptr};
    vex_uint8 Mode = vomOverlay;
    bool Loop = false;
    std::unique_ptr<tNYXBaseBitmap> FrameBitmap1, FrameBitmap2;
    uint8_t *FrameBuffer1 = nullptr, *FrameBuffer2 = nullptr;
    bool Preparing = false;
    vex_int SegLoopStartFrame = -1, SegLoopEndFrame = -1;
    bool PeriodEventPassed = false;
    vex_int PeriodEventFrame = -1;

    void ClearWndProcMessages();
    void OnMessage(const tNYXMovieCallbackWindowImpl::tMessage &message);
    void ProcessEvents();
    // false: stop processing here (the event is freed all the same)
    bool ProcessFrameEvent(vex_int frame);
    bool ProcessMixerFrameEvent();
    bool SegmentLoopJump(vex_int current);
    void ReleasePlayer();
    void ApplyRect();
};

// Player calls as the overlay makes them (nothing without a player; getters give the closed values).
#define NYX_MOVIE_CALL(player, slot, ...) ((player) && (player)->Table->slot ? (player)->Table->slot((player), ##__VA_ARGS__) : 0)
