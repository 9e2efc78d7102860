// A movie module for the tests, built from the plug-in header alone: it records how it is called and lets
// the test play the movie's part (frames into the frame buffers, the end of the movie, frames handed to
// a window surface) through a few extra exports. Built as "wymovie.so" and "wyflash.so" in folders of
// their own; WYFR_STUB_VERSION is the version it gives.
#include "wyfr/plugin.h"

#include <cstring>
#include <deque>
#include <string>

#ifndef WYFR_STUB_VERSION
// A build that defines the macro itself gets that number from GetAPIVersion; the header's version
// is only the fallback.
#define WYFR_STUB_VERSION NYX_MOVIE_API_VERSION
#endif

namespace {

// One log for the whole module, not for each player: lines from several players mix in call order
// and outlive them until StubClearLog.
std::string Log;
// Counts V2Link calls only: V2Unlink does not lower it and StubClearLog does not reset it.
int LinkCount = 0;

void Note(const std::string &line)
{
    Log += line + "\n";
}

// Keeps the log plain ASCII: a unit of 0x80 or above becomes '?', and a null pointer gives an
// empty string.
std::string Narrow(const tNYXMovieChar *s)
{
    std::string out;
    for (; s && *s; s++) out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

// The header leaves the rectangle to the engine's C++ type: a C++ module reads it as four 32-bit words.
struct tRect
{
    int32_t left, top, right, bottom;
};

// An event waits in the player's queue from Post until TakeEvent copies it out; Post leaves P2 at
// 0.
struct tEvent
{
    int32_t Code;
    int64_t P1, P2;
};

// Derives from the interface struct so that Open can hand it out as a plain iNYXMoviePlayer and P
// can cast it back.
struct tStubPlayer : iNYXMoviePlayer
{
    tNYXMovieCallbackWindow *Callback = nullptr;
    // Holds a reference of its own when not null: Open takes it, Release gives it back.
    iNYXMovieStream *Stream = nullptr;
    int32_t Width = 64, Height = 48;
    int32_t Frame = 0;
    // Memory of the caller, which must outlive its use here; Release does not free it. Both stay
    // null until SetVideoBuffer.
    uint8_t *Buffers[2] = {nullptr, nullptr};
    // Bytes in each buffer, not in both together: Emit may fill either one up to this size.
    int64_t BufferSize = 0;
    // Index of the buffer GetFrontBuffer returns, 0 or 1; Emit paints the other and then switches.
    int Front = 0;
    std::deque<tEvent> Events;
    int Outstanding = 0; // taken and not freed
    tNYXWindowSurface *Owner = nullptr;
    tRect Rect{0, 0, 0, 0};
    int32_t Visible = 0;
};

// The player opened last, on which the Stub exports act. Opening a second one puts the first out
// of their reach, though its own table still works.
tStubPlayer *Current = nullptr;

// Valid only for players that Open made, since the cast is unchecked.
tStubPlayer *P(iNYXMoviePlayer *p)
{
    return static_cast<tStubPlayer *>(p);
}

std::string Num(int64_t v)
{
    return std::to_string(v);
}

int32_t Release(iNYXMoviePlayer *self)
{
    // Logged before the delete, while the count can still be read. Events still queued are not in
    // it, only those taken and not freed.
    Note("Release outstanding=" + Num(P(self)->Outstanding));
    if (P(self)->Stream) P(self)->Stream->Table->Release(P(self)->Stream);
    // Releasing an older player must leave a newer current one in place.
    if (Current == self) Current = nullptr;
    delete P(self);
    return 0;
}
int32_t SetOwnerWindow(iNYXMoviePlayer *self, tNYXWindowSurface *s)
{
    P(self)->Owner = s;
    Note(std::string("SetOwnerWindow ") + (s ? "surface" : "null"));
    return 0;
}
int32_t SetMessageDrainWindow(iNYXMoviePlayer *, void *)
{
    return 0;
}
int32_t SetRect(iNYXMoviePlayer *self, const tNYXRect *rect)
{
    const auto *r = reinterpret_cast<const tRect *>(rect);
    P(self)->Rect = *r;
    Note("SetRect " + Num(r->left) + "," + Num(r->top) + "," + Num(r->right) + "," + Num(r->bottom));
    // The rectangle goes on to the surface only if SetOwnerWindow came first and the surface has a
    // Video part; otherwise it is just stored and logged.
    if (P(self)->Owner && P(self)->Owner->Video) P(self)->Owner->Video->SetRect(P(self)->Owner->Video, rect);
    return 0;
}
int32_t SetVisible(iNYXMoviePlayer *self, int32_t v)
{
    P(self)->Visible = v;
    Note("SetVisible " + Num(v));
    if (P(self)->Owner && P(self)->Owner->Video) P(self)->Owner->Video->SetVisible(P(self)->Owner->Video, v);
    return 0;
}
// Declared ahead because Play needs it before its definition below.
void Emit(tStubPlayer *p, int32_t frame, uint32_t argb);
// A frame the next play reports before it returns (as a decoding thread quicker than its caller), or -1.
int32_t FrameOnPlay = -1;
uint32_t ColourOnPlay = 0;
int32_t Play(iNYXMoviePlayer *self)
{
    Note("Play");
    // The callback runs inside this call, so the caller hears of the frame before Play has
    // returned.
    if (FrameOnPlay >= 0) Emit(P(self), FrameOnPlay, ColourOnPlay);
    // Good for one play: a later one reports nothing unless StubEmitFrameOnPlay is called again.
    FrameOnPlay = -1;
    return 0;
}
int32_t Stop(iNYXMoviePlayer *)
{
    Note("Stop");
    return 0;
}
int32_t Pause(iNYXMoviePlayer *)
{
    Note("Pause");
    return 0;
}
int32_t TakeEvent(iNYXMoviePlayer *self, int32_t *code, int64_t *p1, int64_t *p2, int32_t *got)
{
    tStubPlayer *p = P(self);
    *got = 0;
    // An empty queue also returns 0, so callers must look at got; code, p1 and p2 are then left
    // unwritten.
    if (p->Events.empty()) return 0;
    *code = p->Events.front().Code;
    *p1 = p->Events.front().P1;
    *p2 = p->Events.front().P2;
    p->Events.pop_front();
    // Stays counted until FreeEvent, which lets a test find events that were taken but never given
    // back.
    p->Outstanding++;
    *got = 1;
    return 0;
}
int32_t FreeEvent(iNYXMoviePlayer *self, int32_t code, int64_t p1, int64_t)
{
    // Nothing is really freed, as events hold plain numbers; only the balance with TakeEvent
    // matters.
    P(self)->Outstanding--;
    Note("FreeEvent " + Num(code) + " " + Num(p1));
    return 0;
}
int32_t Rewind(iNYXMoviePlayer *self)
{
    P(self)->Frame = 0;
    Note("Rewind");
    return 0;
}
int32_t SetFrame(iNYXMoviePlayer *self, int32_t f)
{
    P(self)->Frame = f;
    Note("SetFrame " + Num(f));
    return 0;
}
int32_t GetFrame(iNYXMoviePlayer *self, int32_t *f)
{
    *f = P(self)->Frame;
    return 0;
}
int32_t GetFPS(iNYXMoviePlayer *, double *fps)
{
    *fps = 30;
    return 0;
}
int32_t GetNumberOfFrame(iNYXMoviePlayer *, int32_t *n)
{
    *n = 300;
    return 0;
}
int32_t GetVideoSize(iNYXMoviePlayer *self, int32_t *w, int32_t *h)
{
    *w = P(self)->Width;
    *h = P(self)->Height;
    return 0;
}
int32_t GetFrontBuffer(iNYXMoviePlayer *self, uint8_t **b)
{
    *b = P(self)->Buffers[P(self)->Front];
    return 0;
}
int32_t SetVideoBuffer(iNYXMoviePlayer *self, uint8_t *b1, uint8_t *b2, int64_t size)
{
    P(self)->Buffers[0] = b1;
    P(self)->Buffers[1] = b2;
    P(self)->BufferSize = size;
    Note("SetVideoBuffer " + Num(size));
    return 0;
}
// A fixed answer, which SetAudioVolume does not change.
int32_t GetAudioVolume(iNYXMoviePlayer *, int32_t *level)
{
    *level = -10000;
    return 0;
}
int32_t SetAudioVolume(iNYXMoviePlayer *, int32_t level)
{
    Note("SetAudioVolume " + Num(level));
    return 0;
}
int32_t GetContrastRangeMax(iNYXMoviePlayer *, float *v)
{
    *v = 2;
    return 0;
}
int32_t SetMixingBitmap(iNYXMoviePlayer *, const tNYXMovieBitmap *b, const tNYXRect *rect, float alpha)
{
    const auto *r = reinterpret_cast<const tRect *>(rect);
    uint32_t top = 0;
    // Reads the first four bytes of the top row as one number, so the row must hold at least that
    // many. memcpy makes no demand on their alignment.
    std::memcpy(&top, b->TopRow, 4);
    // Alpha is logged in rounded hundredths: 0.756 gives 75.6 + 0.5, cut to 76.
    Note("SetMixingBitmap " + Num(b->Width) + "x" + Num(b->Height) + "x" + Num(b->BitsPerPixel) + " pitch=" +
         Num(b->Pitch) + " top=" + Num(top) + " rect=" + Num(r->left) + "," + Num(r->top) + "," + Num(r->right) + "," +
         Num(r->bottom) + " alpha=" + Num(static_cast<int64_t>(alpha * 100 + 0.5f)));
    return 0;
}
int32_t ResetMixingBitmap(iNYXMoviePlayer *)
{
    Note("ResetMixingBitmap");
    return 0;
}
int32_t PresentVideoImage(iNYXMoviePlayer *)
{
    Note("PresentVideoImage");
    return 0;
}

// The slots not named stay null: gcc asks for every field, even of an initialiser that names each it gives.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr tNYXMoviePlayerTable Table{.SizeOfSelf = sizeof(tNYXMoviePlayerTable), .Version = NYX_MOVIE_PLAYER_VERSION,
                                     .Release = Release, .SetOwnerWindow = SetOwnerWindow,
                                     .SetMessageDrainWindow = SetMessageDrainWindow, .SetRect = SetRect,
                                     .SetVisible = SetVisible, .Play = Play, .Stop = Stop, .Pause = Pause,
                                     .TakeEvent = TakeEvent, .FreeEvent = FreeEvent, .Rewind = Rewind,
                                     .SetFrame = SetFrame, .GetFrame = GetFrame, .GetFPS = GetFPS,
                                     .GetNumberOfFrame = GetNumberOfFrame, .GetVideoSize = GetVideoSize,
                                     .GetFrontBuffer = GetFrontBuffer, .SetVideoBuffer = SetVideoBuffer,
                                     .SetAudioVolume = SetAudioVolume, .GetAudioVolume = GetAudioVolume,
                                     .SetMixingBitmap = SetMixingBitmap, .ResetMixingBitmap = ResetMixingBitmap,
                                     .PresentVideoImage = PresentVideoImage,
                                     .GetContrastRangeMax = GetContrastRangeMax};
#pragma GCC diagnostic pop

// Shared by the three object exports, which differ only in the kind they log. The movie's name
// steers the result, so a test picks the case by naming its file.
void Open(const char *kind, tNYXMovieCallbackWindow *cb, iNYXMovieStream *stream, const tNYXMovieChar *name,
          const tNYXMovieChar *type, uint64_t size, iNYXMoviePlayer **out)
{
    const std::string n = Narrow(name);
    Note(std::string(kind) + " name=" + n + " type=" + Narrow(type) + " size=" + std::to_string(size) +
         " stream=" + (stream ? "yes" : "no"));
    *out = nullptr;
    // A name with "fail" anywhere in it leaves out null. The call is already logged, and no stream
    // reference has been taken.
    if (n.find("fail") != std::string::npos) return;
    auto *p = new tStubPlayer;
    p->Table = &Table;
    p->Callback = cb;
    p->Stream = stream;
    if (stream) stream->Table->AddRef(stream);
    // Gives a movie without a picture: GetVideoSize then answers 0 x 0.
    if (n.find("empty") != std::string::npos) p->Width = p->Height = 0;
    Current = p;
    *out = p;
}

void Post(tStubPlayer *p, int32_t code, int64_t p1)
{
    // Queued before the callback is told, because the message carries no event data and the
    // receiver may call TakeEvent at once.
    p->Events.push_back({code, p1, 0});
    p->Callback->Post(p->Callback, NYX_MOVIE_MSG_EVENTS, 0, 0);
}

// Fills the back buffer with one colour, makes it the front one and reports the frame.
void Emit(tStubPlayer *p, int32_t frame, uint32_t argb)
{
    const int back = 1 - p->Front;
    // Without a buffer nothing is painted, yet the frame is still reported. Only whole pixels are
    // written: a size of 10 fills 8 bytes.
    if (uint8_t *b = p->Buffers[back])
        for (int64_t i = 0; i + 4 <= p->BufferSize; i += 4) std::memcpy(b + i, &argb, 4);
    // Front and Frame change before Post, so a callback that asks for the front buffer or frame
    // number gets the new ones.
    p->Front = back;
    p->Frame = frame;
    Post(p, NYX_MOVIE_EVENT_FRAME, frame);
}

} // namespace

extern "C" {

NYX_PLUGIN_EXPORT void GetAPIVersion(uint32_t *version)
{
    *version = WYFR_STUB_VERSION;
}
NYX_PLUGIN_EXPORT int32_t V2Link(iNYXFunctionExporter *exporter)
{
    LinkCount++;
    Note(std::string("V2Link ") + (exporter ? "exporter" : "null"));
    return 0;
}
NYX_PLUGIN_EXPORT int32_t V2Unlink(void)
{
    return 0;
}
NYX_PLUGIN_EXPORT void GetVideoOverlayObject(tNYXMovieCallbackWindow *cb, iNYXMovieStream *s, const tNYXMovieChar *n,
                                             const tNYXMovieChar *t, uint64_t size, iNYXMoviePlayer **out)
{
    Open("overlay", cb, s, n, t, size, out);
}
NYX_PLUGIN_EXPORT void GetVideoLayerObject(tNYXMovieCallbackWindow *cb, iNYXMovieStream *s, const tNYXMovieChar *n,
                                           const tNYXMovieChar *t, uint64_t size, iNYXMoviePlayer **out)
{
    Open("layer", cb, s, n, t, size, out);
}
NYX_PLUGIN_EXPORT void GetMixingVideoOverlayObject(tNYXMovieCallbackWindow *cb, iNYXMovieStream *s,
                                                   const tNYXMovieChar *n, const tNYXMovieChar *t, uint64_t size,
                                                   iNYXMoviePlayer **out)
{
    Open("mixer", cb, s, n, t, size, out);
}

// --- the test's side
NYX_PLUGIN_EXPORT const char *StubLog(void)
{
    // The pointer holds only until the log next grows or is cleared; copy the text to keep it.
    return Log.c_str();
}
NYX_PLUGIN_EXPORT void StubClearLog(void)
{
    Log.clear();
}
NYX_PLUGIN_EXPORT int StubLinkCount(void)
{
    return LinkCount;
}
NYX_PLUGIN_EXPORT int StubOutstanding(void)
{
    // -1 means no player is open, as distinct from 0, where the taken events were all given back.
    return Current ? Current->Outstanding : -1;
}
NYX_PLUGIN_EXPORT void StubSetFrame(int32_t frame)
{
    // Moves the frame number silently: no event is posted and no buffer painted.
    if (Current) Current->Frame = frame;
}
NYX_PLUGIN_EXPORT void StubEmitFrame(int32_t frame, uint32_t argb)
{
    if (Current) Emit(Current, frame, argb);
}
NYX_PLUGIN_EXPORT void StubEmitFrameOnPlay(int32_t frame, uint32_t argb)
{
    // Kept for the module, not a player, so it may be set before the movie is opened. A negative
    // frame calls it off.
    FrameOnPlay = frame;
    ColourOnPlay = argb;
}
NYX_PLUGIN_EXPORT void StubEmitEnd(void)
{
    if (Current) Post(Current, NYX_MOVIE_EVENT_END, 0);
}
// A frame of one colour handed to the owner surface.
NYX_PLUGIN_EXPORT void StubShowFrame(uint32_t argb, int32_t w, int32_t h)
{
    tStubPlayer *p = Current;
    if (!p || !p->Owner || !p->Owner->Video) return;
    // Rows are packed without padding: 64 x 48 takes 12288 bytes, with a pitch of 256.
    std::string px(static_cast<size_t>(w) * h * 4, '\0');
    for (size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], &argb, 4);
    // The pixels die when this function returns, so the surface must be done with them, or have
    // copied them, within the call.
    p->Owner->Video->SetFrame(p->Owner->Video, px.data(), w * 4, w, h);
}
// Reads some bytes through the stream: the size the stream itself reports after seeking to the end.
NYX_PLUGIN_EXPORT uint64_t StubStreamEnd(void)
{
    if (!Current || !Current->Stream) return 0;
    uint64_t pos = 0;
    // The stream is left at its end, so a later read has to seek back first.
    Current->Stream->Table->Seek(Current->Stream, 0, 2, &pos);
    return pos;
}

} // extern "C"
