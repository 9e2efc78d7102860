/*
 * Plays movies through modules loaded at run time and ties them to a window or to layers. Open
 * picks a module and one of its player functions by file type and mode, then binds the player to
 * the window surface or gives it two frame bitmaps. The player posts messages to the callback
 * window, which queues them under a lock and hands them to OnMessage on the main thread; there the
 * player's events become frame updates, loops, status changes and script events. Players run
 * module code, so each open overlay is listed and shut down before the modules are unloaded.
 */
#include "platform/NYXVideoOverlayPlayer.h"

#include "NYXAtExit.h"
#include "NYXIStream.h"
#include "NYXLog.h"
#include "NYXMainThreadSink.h"
#include "NYXMessages.h"
#include "NYXLocalFileStream.h"
#include "NYXPluginHolder.h"
#include "NYXPlugins.h"
#include "NYXScriptErrors.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "NYXLayerIntf.h"
#include "NYXLayerClass.h"
#include "NYXVisualFormHooks.h"
#include "NYXWindow.h"
#include "NYXWindowIntf.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

// --- movie modules ----------------------------------------------------------------------------------------

namespace {

std::vector<std::string> ModuleFolders;
// The key is the flash flag: true holds the module for .swf files, false the one for other movies.
std::map<bool, std::unique_ptr<tNYXVideoModule>> Modules;
// Plain pointers, not owned. Open() adds an overlay once it has a player, and ReleasePlayer()
// takes it out again.
std::vector<tVEXNI_VideoOverlay *> OpenOverlays; // overlays with an open player
bool AtExitRegistered = false;

ttstr FromUtf8(const std::string &text)
{
    // UTF-16 never needs more units than UTF-8 has bytes (a three-byte character becomes one unit,
    // a four-byte one two), so this size plus the terminator is enough.
    std::u16string buf(text.size() + 1, u'\0');
    NYXUtf8ToWideCharString(text.c_str(), buf.data());
    return ttstr(buf.c_str());
}

void UnloadAtExit()
{
    NYXUnloadVideoModules();
}

} // namespace

void NYXSetVideoModuleFolders(const std::vector<std::string> &folders)
{
    ModuleFolders = folders;
}

std::vector<std::string> NYXGetVideoModuleFolders()
{
    return ModuleFolders.empty() ? NYXGetPluginFolders() : ModuleFolders;
}

iNYXFunctionExporter *NYXGetVideoModuleExporter()
{
    return NYXGetEngineFunctionExporter();
}

tNYXVideoModule::tNYXVideoModule(const std::string &filename)
{
    if (ModuleFolders.empty()) {
        // the places of every plug-in: the storage system, then beside the executable; a copy taken
        // out of an archive goes once the module is mapped
        tNYXPluginHolder holder(FromUtf8(filename));
        if (!holder.GetLocalName().IsEmpty() && NYXToNarrowPath(holder.GetLocalName(), Path))
            Handle = holder.Open(RTLD_NOW | RTLD_LOCAL);
        if (!Handle && !holder.GetLoadError().IsEmpty())
            NYXAddLog(ttstr(u"Movie module ") + FromUtf8(Path) + u" could not be loaded: " + holder.GetLoadError());
    } else {
        for (const std::string &folder : ModuleFolders) {
            // The name is appended directly, so a folder has to end with its slash.
            std::string path = folder + filename;
            if (access(path.c_str(), F_OK) != 0) continue;
            Path = path;
            Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
            // The first folder that has the file decides: if loading it fails, the later folders
            // are not tried.
            break;
        }
    }
    if (!Handle) {
        const char *why = dlerror();
        if (!Path.empty() && why) NYXAddLog(ttstr(u"Movie module ") + FromUtf8(Path) + u" could not be loaded: " + FromUtf8(why));
        NYXThrowExceptionMessage(NYXCannotLoadWyMovieDLL);
    }
    auto sym = [&](const char *name) { return dlsym(Handle, name); };
    auto getversion = reinterpret_cast<tNYXMovieGetAPIVersion>(sym("GetAPIVersion"));
    // A symbol the module lacks gives null here. Open() tests the pointer before it calls, and
    // then reports that the movie cannot be opened.
    GetVideoOverlayObject = reinterpret_cast<tNYXMovieGetObject>(sym("GetVideoOverlayObject"));
    GetVideoLayerObject = reinterpret_cast<tNYXMovieGetObject>(sym("GetVideoLayerObject"));
    GetMixingVideoOverlayObject = reinterpret_cast<tNYXMovieGetObject>(sym("GetMixingVideoOverlayObject"));
    auto link = reinterpret_cast<tNYXMovieV2Link>(sym("V2Link"));
    V2Unlink = reinterpret_cast<tNYXMovieV2Unlink>(sym("V2Unlink"));
    uint32_t version = 0;
    if (getversion) getversion(&version);
    if (!getversion || version != NYX_MOVIE_API_VERSION) {
        // The destructor does not run for an object whose constructor throws, so the library has
        // to be closed here.
        dlclose(Handle);
        Handle = nullptr;
        NYXThrowExceptionMessage(NYXInvalidWyMovieDLL);
    }
    // Linked only after the version matched, so a module with another interface never receives the
    // exporter.
    if (link) link(NYXGetVideoModuleExporter());
}

tNYXVideoModule::~tNYXVideoModule()
{
    if (!Handle) return;
    // Unlinking runs code inside the module, so it has to come before dlclose.
    if (V2Unlink) V2Unlink();
    dlclose(Handle);
}

tNYXVideoModule &NYXGetVideoModule(bool flash)
{
    std::unique_ptr<tNYXVideoModule> &slot = Modules[flash];
    if (!slot) {
        // If the constructor throws, the slot stays empty and the next call tries to load the
        // module again.
        slot = std::make_unique<tNYXVideoModule>(flash ? "wyflash.so" : "wymovie.so");
        if (!AtExitRegistered) {
            // Set once and never reset, so a module loaded again after an unload does not add a
            // second handler.
            AtExitRegistered = true;
            NYXAddAtExitHandler(10, UnloadAtExit);
        }
    }
    return *slot;
}

void NYXUnloadVideoModules()
{
    // no release may reach unloaded code: every open player is shut down first
    while (!OpenOverlays.empty())
        OpenOverlays.front()->Shutdown();
    Modules.clear();
}

// --- the callback window -------------------------------------------------------------------------------------

tNYXMovieCallbackWindowImpl::tNYXMovieCallbackWindowImpl(tHandler handler) : Handler(std::move(handler))
{
    SizeOfSelf = sizeof(tNYXMovieCallbackWindow);
    Version = NYX_MOVIE_CALLBACK_VERSION;
    Post = PostMessage;
    // The number posted is ignored: a sink call only says that something waits, and the content
    // comes from the queue.
    Sink = std::make_unique<tNYXMainThreadSink>([this](vex_uint32) { OnSinkMessage(); });
    SinkId = Sink->GetId();
}

tNYXMovieCallbackWindowImpl::~tNYXMovieCallbackWindowImpl() = default;

int32_t tNYXMovieCallbackWindowImpl::PostMessage(tNYXMovieCallbackWindow *self, uint32_t message, uint64_t wparam,
                                                 int64_t lparam)
{
    auto *w = static_cast<tNYXMovieCallbackWindowImpl *>(self);
    {
        // Queued before the post, because the main thread may run the sink at once. It would find
        // an empty queue, and the message would then wait with no call left to deliver it.
        std::lock_guard<std::mutex> lock(w->Lock);
        w->Waiting.push_back({message, wparam, lparam});
    }
    if (w->Sink->Post(message)) return 1;
    // the main loop refused it: the message is not kept either
    std::lock_guard<std::mutex> lock(w->Lock);
    if (!w->Waiting.empty()) w->Waiting.pop_back();
    return 0;
}

void tNYXMovieCallbackWindowImpl::OnSinkMessage()
{
    tMessage m;
    {
        std::lock_guard<std::mutex> lock(Lock);
        // Drain() takes messages out but not their sink calls, so a call may find nothing left.
        if (Waiting.empty()) return; // drained meanwhile
        m = Waiting.front();
        Waiting.pop_front();
    }
    // Called after the lock is released: the handler may stop or rewind the player, which calls
    // Drain(), and that takes the same non-recursive mutex.
    Handler(m);
}

// Removes the waiting messages numbered first to last, both included, and returns them in the
// order they came. Others keep their place.
std::vector<tNYXMovieCallbackWindowImpl::tMessage> tNYXMovieCallbackWindowImpl::Drain(uint32_t first, uint32_t last)
{
    std::vector<tMessage> out;
    std::lock_guard<std::mutex> lock(Lock);
    for (auto it = Waiting.begin(); it != Waiting.end();) {
        if (it->Message >= first && it->Message <= last) {
            out.push_back(*it);
            it = Waiting.erase(it);
        } else
            ++it;
    }
    return out;
}

size_t tNYXMovieCallbackWindowImpl::GetWaitingCount()
{
    std::lock_guard<std::mutex> lock(Lock);
    return Waiting.size();
}

// --- the overlay ---------------------------------------------------------------------------------------------

namespace {

iNYXWindowForm *FormOf(tVEXNI_BaseWindow *window)
{
    // Gives null for a null window as well as for one of another class, so callers have a single
    // case to test.
    auto *w = dynamic_cast<tVEXNI_Window *>(window);
    return w ? w->GetFormIntf() : nullptr;
}

vex_int Zoom(vex_int v, vex_int numer, vex_int denom)
{
    // Multiplied in 64 bits so that large coordinates do not overflow before the division. The
    // result is cut toward zero: 101 at 3/2 gives 151, and -5 at 1/2 gives -2.
    return static_cast<vex_int>(static_cast<vex_int64>(v) * numer / denom);
}

ttstr RectText(const tNYXRect &r)
{
    return ttstr(u"(") + ttstr(static_cast<vex_int>(r.left)) + u"," + ttstr(static_cast<vex_int>(r.top)) + u")-(" +
           ttstr(static_cast<vex_int>(r.right)) + u"," + ttstr(static_cast<vex_int>(r.bottom)) + u")";
}

} // namespace

tVEXNI_VideoOverlay::tVEXNI_VideoOverlay()
{
    CallbackWindow = std::make_unique<tNYXMovieCallbackWindowImpl>(
        [this](const tNYXMovieCallbackWindowImpl::tMessage &m) { OnMessage(m); });
}

tVEXNI_VideoOverlay::~tVEXNI_VideoOverlay()
{
    // Close() is not used here, so no status change is made while the object is being destroyed.
    // The frame bitmaps are members and still exist when the player goes.
    if (Player) ReleasePlayer();
    for (int i = 0; i < 2; i++) SetLayer(i, nullptr);
}

void tVEXNI_VideoOverlay::Invalidate()
{
    tVEXNI_BaseVideoOverlay::Invalidate();
    Close();
    for (int i = 0; i < 2; i++) SetLayer(i, nullptr);
    // Goes last, since Close() still drains it. ClearWndProcMessages() accepts that it is gone
    // afterwards.
    CallbackWindow.reset();
}

void tVEXNI_VideoOverlay::WindowReleased()
{
    // The surface kept in OwnerWindowHandle must still exist at this point, because releasing the
    // player clears the video entry on it.
    Shutdown();
    ForgetWindow();
}

void tVEXNI_VideoOverlay::ReleasePlayer()
{
    iNYXMoviePlayer *p = Player;
    // Cleared before Release is called, so that anything reached during the release sees no player
    // and cannot release it twice.
    Player = nullptr;
    OpenOverlays.erase(std::remove(OpenOverlays.begin(), OpenOverlays.end(), this), OpenOverlays.end());
    if (p && p->Table->Release) p->Table->Release(p);
    // Done after the release: a frame handed over by a player still running would otherwise bring
    // the picture back.
    if (OwnerWindowHandle && OwnerWindowHandle->Video) OwnerWindowHandle->Video->Clear(OwnerWindowHandle->Video);
    OwnerWindowHandle = nullptr;
}

void tVEXNI_VideoOverlay::Shutdown()
{
    // Drained while the player still exists, so that its waiting events can be taken and freed.
    // Unlike Close(), this keeps the frame bitmaps and the local file.
    ClearWndProcMessages();
    SetStatus(vosUnload);
    ReleasePlayer();
}

void tVEXNI_VideoOverlay::Open(const ttstr &storagename)
{
    Close();
    if (!Window) NYXThrowExceptionMessage(NYXWindowAlreadyMissing);
    std::u16string name = storagename.c_str(), query;
    if (size_t q = name.find(u'?'); q != std::u16string::npos) {
        // "a.swf?x=1" is split into "a.swf" and "?x=1". The query is put back only behind the
        // local name of a .swf file; for other movies it is dropped.
        query = name.substr(q);
        name.resize(q);
    }
    std::u16string type = NYXExtractStorageExt(ttstr(name.c_str())).c_str();
    // Only ASCII letters are lowered, so ".SWF" is matched like ".swf".
    for (char16_t &c : type)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    iNYXMoviePlayer *player = nullptr;
    if (type == u".swf") {
        tNYXVideoModule &module = NYXGetVideoModule(true);
        LocalFileHolder.reset();
        // The player gets a file name, not a stream, so the holder is kept as a member until
        // Close(), which lets go of the player first.
        LocalFileHolder = std::make_unique<tNYXLocalTempStorageHolder>(ttstr(name.c_str()));
        std::u16string local = std::u16string(LocalFileHolder->GetLocalName().c_str()) + query;
        try {
            if (module.GetVideoOverlayObject)
                module.GetVideoOverlayObject(CallbackWindow.get(), nullptr, local.c_str(), type.c_str(), 0, &player);
        } catch (...) {
            Close();
            throw;
        }
    } else {
        tNYXVideoModule &module = NYXGetVideoModule(false);
        tVEXBinaryStream *stream = NYXOpenStorageStream(ttstr(name.c_str()), NYX_BS_READ);
        const uint64_t size = stream->GetSize();
        auto *adapter = new tNYXIStreamAdapter(stream);
        tNYXMovieGetObject get = Mode == vomLayer   ? module.GetVideoLayerObject
                                 : Mode == vomMixer ? module.GetMixingVideoOverlayObject
                                                    : module.GetVideoOverlayObject;
        try {
            if (get)
                get(CallbackWindow.get(), reinterpret_cast<iNYXMovieStream *>(static_cast<IStream *>(adapter)),
                    name.c_str(), type.c_str(), size, &player);
        } catch (...) {
            // Drops this function's own reference on each way out. A player that goes on reading
            // must have taken its own during the call.
            adapter->Release();
            Close();
            throw;
        }
        adapter->Release();
    }
    // Reached both when the module lacks the function for this mode and when the function returned
    // no player.
    if (!player) {
        Close();
        NYXThrowExceptionMessage(NYXErrorInWyMovieDLL, ttstr(u"Cannot open the movie"));
    }
    Player = player;
    // Listed before the setup that follows. If that throws, Close() releases the player and takes
    // the overlay out again.
    OpenOverlays.push_back(this);
    try {
        if (type == u".swf" || Mode != vomLayer) {
            SetWindowHandle();
        } else {
            int32_t w = 0, h = 0;
            NYX_MOVIE_CALL(Player, GetVideoSize, &w, &h);
            if (w < 1 || h < 1) NYXThrowExceptionMessage(NYXErrorInWyMovieDLL, ttstr(u"Invalid video size"));
            FrameBitmap1 = std::make_unique<tNYXBaseBitmap>(w, h, 32);
            FrameBitmap2 = std::make_unique<tNYXBaseBitmap>(w, h, 32);
            // rows are stored bottom-up: the last scan line starts the pixel memory
            FrameBuffer1 = static_cast<uint8_t *>(FrameBitmap1->GetScanLineForWrite(h - 1));
            FrameBuffer2 = static_cast<uint8_t *>(FrameBitmap2->GetScanLineForWrite(h - 1));
            // The pitch can be negative for bottom-up rows, but the player needs a size: -2560 and
            // 480 rows give 1228800 bytes for each buffer. Both bitmaps are made alike, so one
            // pitch serves for both.
            const int64_t pitch = std::abs(static_cast<int64_t>(FrameBitmap1->GetPitchBytes()));
            NYX_MOVIE_CALL(Player, SetVideoBuffer, FrameBuffer1, FrameBuffer2, pitch * h);
        }
        ClearWndProcMessages();
        SetStatus(vosStop);
    } catch (...) {
        Close();
        throw;
    }
}

void tVEXNI_VideoOverlay::Close()
{
    // The player goes first, because it may still be using the local file and the frame buffers
    // let go below. With no player left, the drained messages are simply dropped.
    if (Player) ReleasePlayer();
    LocalFileHolder.reset();
    ClearWndProcMessages();
    SetStatus(vosUnload);
    FrameBitmap1.reset();
    FrameBitmap2.reset();
    FrameBuffer1 = FrameBuffer2 = nullptr;
}

void tVEXNI_VideoOverlay::ClearWndProcMessages()
{
    if (!CallbackWindow) return;
    for (const auto &m : CallbackWindow->Drain(NYX_MOVIE_MSG_EVENTS, NYX_MOVIE_MSG_OTHER)) {
        (void)m;
        if (!Player || !Player->Table->TakeEvent) continue;
        int32_t code = 0, got = 0;
        int64_t p1 = 0, p2 = 0;
        Player->Table->TakeEvent(Player, &code, &p1, &p2, &got);
        // A taken event goes back with the same code and parameters, so that the player can free
        // what belongs to it.
        if (got) NYX_MOVIE_CALL(Player, FreeEvent, code, p1, p2);
    }
}

void tVEXNI_VideoOverlay::Play()
{
    // What waits from before is let go first: once the player runs, its decoding thread may report the
    // first frame before the call has returned, and a prepare would lose the frame it is waiting for.
    ClearWndProcMessages();
    NYX_MOVIE_CALL(Player, Play);
    SetStatus(vosPlay);
}

void tVEXNI_VideoOverlay::Stop()
{
    NYX_MOVIE_CALL(Player, Stop);
    // Drained after the player has stopped, so that frames it reported up to then are not
    // delivered later.
    ClearWndProcMessages();
    SetStatus(vosStop);
}

void tVEXNI_VideoOverlay::Pause()
{
    NYX_MOVIE_CALL(Player, Pause);
    // Nothing is drained here. Frame events still waiting are taken and freed by ProcessEvents(),
    // but not shown, as the status is no longer vosPlay.
    SetStatus(vosPause);
}

void tVEXNI_VideoOverlay::Rewind()
{
    NYX_MOVIE_CALL(Player, Rewind);
    ClearWndProcMessages();
    if (PeriodEventFrame >= 0) PeriodEventPassed = false;
}

void tVEXNI_VideoOverlay::Prepare()
{
    if (Mode != vomLayer || !Player) return;
    Pause();
    Rewind();
    // Set after the rewind has cleared older frames and before playing starts. The next frame
    // handled by ProcessFrameEvent() then fires perPrepare, pauses and rewinds.
    Preparing = true;
    Play();
}

void tVEXNI_VideoOverlay::SetFrame(vex_int frame)
{
    NYX_MOVIE_CALL(Player, SetFrame, frame);
    // With the event at frame 100, a jump to 100 or 40 arms it again, while a jump to 150 leaves
    // it as it was.
    if (PeriodEventFrame >= frame) PeriodEventPassed = false;
}

void tVEXNI_VideoOverlay::SetPeriodEvent(vex_int frame)
{
    PeriodEventFrame = frame;
    int32_t current = 0;
    NYX_MOVIE_CALL(Player, GetFrame, &current);
    // A frame already reached counts as passed, so the event waits for a rewind or a jump back. A
    // negative frame turns it off in the frame handlers.
    PeriodEventPassed = current >= frame;
}

void tVEXNI_VideoOverlay::SetSegmentLoop(vex_int start, vex_int end)
{
    SegLoopStartFrame = start;
    SegLoopEndFrame = end;
}

void tVEXNI_VideoOverlay::SetPosition(vex_int left, vex_int top)
{
    if (Mode == vomLayer) {
        for (int i = 0; i < 2; i++)
            if (tVEXNI_BaseLayer *l = GetLayer(i)) l->SetPosition(left, top);
        return;
    }
    // Moves without resizing: (10,20)-(110,70) set to 30,40 becomes (30,40)-(130,90). In layer
    // mode the bound layers move instead and Rect is left alone.
    Rect = {left, top, left + (Rect.right - Rect.left), top + (Rect.bottom - Rect.top)};
    ApplyRect();
}

void tVEXNI_VideoOverlay::SetLeft(vex_int left)
{
    if (Mode == vomLayer) {
        for (int i = 0; i < 2; i++)
            if (tVEXNI_BaseLayer *l = GetLayer(i)) l->SetLeft(left);
        return;
    }
    SetPosition(left, Rect.top);
}

void tVEXNI_VideoOverlay::SetTop(vex_int top)
{
    if (Mode == vomLayer) {
        for (int i = 0; i < 2; i++)
            if (tVEXNI_BaseLayer *l = GetLayer(i)) l->SetTop(top);
        return;
    }
    SetPosition(Rect.left, top);
}

void tVEXNI_VideoOverlay::SetSize(vex_int width, vex_int height)
{
    // In layer mode ProcessFrameEvent() gives the layers the size of the video, so a size set here
    // has no use.
    if (Mode == vomLayer) return;
    Rect.right = Rect.left + width;
    Rect.bottom = Rect.top + height;
    ApplyRect();
}

void tVEXNI_VideoOverlay::SetWidth(vex_int width)
{
    SetSize(width, Rect.bottom - Rect.top);
}

void tVEXNI_VideoOverlay::SetHeight(vex_int height)
{
    SetSize(Rect.right - Rect.left, height);
}

void tVEXNI_VideoOverlay::SetBounds(const tNYXRect &rect)
{
    if (Mode == vomLayer) return;
    Rect = rect;
    ApplyRect();
}

void tVEXNI_VideoOverlay::ApplyRect()
{
    SetRectangleToVideoOverlay();
}

void tVEXNI_VideoOverlay::SetVisible(bool visible)
{
    // Remembered even without a player; SetWindowHandle() passes it on when one is bound to a
    // window.
    Visible = visible;
    if (!Player) return;
    if (Mode == vomLayer) {
        for (int i = 0; i < 2; i++)
            if (tVEXNI_BaseLayer *l = GetLayer(i)) l->SetVisible(visible);
    } else
        NYX_MOVIE_CALL(Player, SetVisible, visible ? 1 : 0);
}

void tVEXNI_VideoOverlay::SetMode(vex_uint8 mode)
{
    // Fixed while a player is open, since Open() chose the player function and the frame buffers
    // by this mode.
    if (!Player) Mode = mode;
}

void tVEXNI_VideoOverlay::SetMixingLayer(tVEXNI_BaseLayer *layer)
{
    if (!Player) return;
    const tNYXBaseBitmap *image = layer ? layer->GetMainImage() : nullptr;
    if (!image) {
        NYX_MOVIE_CALL(Player, ResetMixingBitmap);
        return;
    }
    // Opacity 0 to 255 becomes 0.0 to 1.0, so 51 gives 0.2.
    const float alpha = static_cast<float>(layer->GetOpacity()) / 255.0f;
    const vex_int w = static_cast<vex_int>(image->GetWidth()), h = static_cast<vex_int>(image->GetHeight());
    // The image may be offset inside its layer: a layer at 100 with an image offset of -10 and a
    // width of 50 covers 90 to 140.
    const tNYXRect rect{layer->GetImageLeft() + layer->GetLeft(), layer->GetImageTop() + layer->GetTop(),
                        layer->GetImageLeft() + layer->GetLeft() + w, layer->GetImageTop() + layer->GetTop() + h};
    tNYXMovieBitmap bitmap{const_cast<void *>(image->GetScanLine(0)), image->GetPitchBytes(), w, h,
                           static_cast<int32_t>(image->GetBPP())};
    NYX_MOVIE_CALL(Player, SetMixingBitmap, &bitmap, &rect, alpha);
}

void tVEXNI_VideoOverlay::ResetMixingLayer()
{
    NYX_MOVIE_CALL(Player, ResetMixingBitmap);
}

void tVEXNI_VideoOverlay::SetLayer(int index, tVEXNI_BaseLayer *layer)
{
    tVEXVariantClosure old = LayerObjects[index];
    LayerObjects[index] = tVEXVariantClosure(nullptr, nullptr);
    Layers[index] = nullptr;
    if (layer) {
        // the layer's object stays alive while it is bound, so a layer invalidated meanwhile can be told
        iVEXDispatch2 *obj = NYXGetObjectFrom_NI_BaseLayer(layer);
        LayerObjects[index] = tVEXVariantClosure(obj, nullptr);
        Layers[index] = layer;
    }
    // Released last, when the new binding is complete, so that whatever the release sets off finds
    // consistent members.
    old.Release();
}

tVEXNI_BaseLayer *tVEXNI_VideoOverlay::GetLayer(int index)
{
    // A layer that was shut down is unbound at the next look, so callers go through this method
    // instead of reading Layers directly.
    if (Layers[index] && Layers[index]->IsShutdown()) SetLayer(index, nullptr);
    return Layers[index];
}

// --- the window binding

void tVEXNI_VideoOverlay::SetWindowHandle()
{
    if (!Player || !Window || (Mode != vomOverlay && Mode != vomMixer)) return;
    iNYXWindowForm *form = FormOf(Window);
    OwnerWindowHandle = form ? form->GetSurface() : nullptr;
    NYX_MOVIE_CALL(Player, SetOwnerWindow, OwnerWindowHandle);
    NYX_MOVIE_CALL(Player, SetMessageDrainWindow, static_cast<void *>(OwnerWindowHandle));
    // Needs OwnerWindowHandle, which is set above; without a surface it returns and sends no
    // rectangle.
    SetRectangleToVideoOverlay();
    NYX_MOVIE_CALL(Player, SetVisible, Visible ? 1 : 0);
}

void tVEXNI_VideoOverlay::ClearWindowHandle()
{
    if (!Player || !Window || (Mode != vomOverlay && Mode != vomMixer)) return;
    NYX_MOVIE_CALL(Player, SetOwnerWindow, nullptr);
    NYX_MOVIE_CALL(Player, SetMessageDrainWindow, static_cast<void *>(CallbackWindow.get()));
    OwnerWindowHandle = nullptr;
}

void tVEXNI_VideoOverlay::SetRectangleToVideoOverlay()
{
    if (!Player || !OwnerWindowHandle) return;
    iNYXWindowForm *form = FormOf(Window);
    if (!form) return;
    const vex_int zn = form->GetZoomNumer(), zd = form->GetZoomDenom();
    NYXAddLog(ttstr(u"Video zoom: ") + RectText(Rect) + u" ->");
    // The corners are zoomed first and then shifted by the zoomed layer position. At 3/2 with a
    // layer left of 8, a Rect from 10 to 330 becomes 15 to 495 and ends up at 27 to 507.
    tNYXRect r{Zoom(Rect.left, zn, zd), Zoom(Rect.top, zn, zd), Zoom(Rect.right, zn, zd), Zoom(Rect.bottom, zn, zd)};
    NYXAddLog(RectText(r));
    // the picture starts at the zoomed layer position inside the drawing area
    const vex_int x = Zoom(form->GetLayerLeft(), zn, zd), y = Zoom(form->GetLayerTop(), zn, zd);
    r.left += x;
    r.right += x;
    r.top += y;
    r.bottom += y;
    NYX_MOVIE_CALL(Player, SetRect, &r);
}

// --- what the module reports

void tVEXNI_VideoOverlay::OnMessage(const tNYXMovieCallbackWindowImpl::tMessage &message)
{
    // A message can still arrive after the player was closed; it is dropped.
    if (!Player) return;
    // the owner stays alive while its events run, whatever they do to the overlay
    iVEXDispatch2 *owner = Owner;
    if (owner) owner->AddRef();
    NYXCatchAndShowScriptException(u"video overlay", [&] {
        if (message.Message == NYX_MOVIE_MSG_EVENTS)
            ProcessEvents();
        else if (message.Message == NYX_MOVIE_MSG_COMMAND) {
            // The parameters carry pointers to text, and a null one becomes an empty string.
            auto text = [](uint64_t p) { return p ? ttstr(reinterpret_cast<const vex_char *>(p)) : ttstr(); };
            FireCallbackCommandEvent(text(message.WParam), text(static_cast<uint64_t>(message.LParam)));
        }
    });
    if (owner) owner->Release();
}

void tVEXNI_VideoOverlay::ProcessEvents()
{
    // One message may handle several events. Later messages then find nothing to take and end at
    // once. Player is tested each time because a script event may close it.
    while (Player && Player->Table->TakeEvent) {
        int32_t code = 0, got = 0;
        int64_t p1 = 0, p2 = 0;
        Player->Table->TakeEvent(Player, &code, &p1, &p2, &got);
        if (!got) break;
        // Script run below can close the movie or open another. The copy shows whether the event's
        // own player is still there to free it.
        iNYXMoviePlayer *taken = Player;
        bool goon = true;
        try {
            if (code == NYX_MOVIE_EVENT_END) {
                if (Status == vosPlay) {
                    if (Loop) {
                        Rewind();
                        FirePeriodEvent(perLoop);
                    } else {
                        // The player is stopped directly, not through Stop(), which would also
                        // drain the waiting messages and set the status at once.
                        NYX_MOVIE_CALL(Player, Stop);
                        SetStatusAsync(vosStop);
                    }
                }
            } else if (code == NYX_MOVIE_EVENT_FRAME && Status == vosPlay) {
                if (Mode == vomLayer)
                    goon = ProcessFrameEvent(static_cast<vex_int>(p1));
                else if (Mode == vomMixer)
                    goon = ProcessMixerFrameEvent();
            }
        } catch (...) {
            if (Player == taken) NYX_MOVIE_CALL(Player, FreeEvent, code, p1, p2);
            throw;
        }
        // every event taken is freed, also when processing stops early (the player closed meanwhile freed
        // its own)
        if (Player == taken) NYX_MOVIE_CALL(Player, FreeEvent, code, p1, p2);
        if (!goon) break;
    }
}

bool tVEXNI_VideoOverlay::SegmentLoopJump(vex_int current)
{
    // An end of 0 or less turns the segment loop off, and a prepare ignores it. With start 10 and
    // end 100, reaching frame 100 jumps to 10; a negative start jumps to 0.
    if (Preparing || SegLoopEndFrame <= 0 || current < SegLoopEndFrame) return false;
    SetFrame(SegLoopStartFrame < 1 ? 0 : SegLoopStartFrame);
    FirePeriodEvent(perSegLoop);
    return true;
}

bool tVEXNI_VideoOverlay::ProcessFrameEvent(vex_int frame)
{
    tVEXNI_BaseLayer *layers[2] = {GetLayer(0), GetLayer(1)};
    if (!layers[0] && !layers[1]) return false;
    int32_t current = 0;
    NYX_MOVIE_CALL(Player, GetFrame, &current);
    // The reported number is kept if it is within one frame of the player's position: at 50, a
    // report of 49 to 51 stays, while 47 becomes 50.
    if (frame > current + 1 || frame < current - 1) frame = current;
    if (SegmentLoopJump(current)) return false;
    int32_t w = 0, h = 0;
    NYX_MOVIE_CALL(Player, GetVideoSize, &w, &h);
    uint8_t *front = nullptr;
    NYX_MOVIE_CALL(Player, GetFrontBuffer, &front);
    // The player names its finished buffer by address, which tells which of the two bitmaps holds
    // the picture.
    const tNYXBaseBitmap *bitmap = front == FrameBuffer1 ? FrameBitmap1.get() : FrameBitmap2.get();
    for (tVEXNI_BaseLayer *l : layers) {
        if (!l || !bitmap) continue;
        if (l->GetImageWidth() != w || l->GetImageHeight() != h) l->SetImageSize(w, h);
        if (l->GetWidth() != w || l->GetHeight() != h) l->SetSize(w, h);
    }
    for (tVEXNI_BaseLayer *l : layers) {
        if (!l || !bitmap) continue;
        l->AssignMainImage(bitmap);
        l->Update();
    }
    FireFrameUpdateEvent(frame);
    // The frame event runs script that may have closed the movie, so the rest must not touch the
    // player.
    if (!Player) return false;
    if (Preparing) {
        FirePeriodEvent(perPrepare);
        // Preparing stays set until the movie is paused and rewound, so it ends waiting at its
        // start with the first picture already in the layers.
        Pause();
        Rewind();
        Preparing = false;
    } else if (PeriodEventFrame >= 0 && !PeriodEventPassed && frame >= PeriodEventFrame) {
        // fires once until a rewind or a jump back re-arms it
        PeriodEventPassed = true;
        FirePeriodEvent(perPeriod);
    }
    return true;
}

bool tVEXNI_VideoOverlay::ProcessMixerFrameEvent()
{
    int32_t current = 0;
    NYX_MOVIE_CALL(Player, GetFrame, &current);
    if (SegmentLoopJump(current)) return false;
    // In this mode no picture passes through the overlay: the player is told to show the frame
    // itself. Preparing is not looked at, as Prepare() works only in layer mode.
    NYX_MOVIE_CALL(Player, PresentVideoImage);
    FireFrameUpdateEvent(current);
    if (!Player) return false;
    if (PeriodEventFrame >= 0 && !PeriodEventPassed && current >= PeriodEventFrame) {
        PeriodEventPassed = true;
        FirePeriodEvent(perPeriod);
    }
    return true;
}
