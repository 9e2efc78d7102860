// "wymovie.so": the movie module, built on FFmpeg's libraries. It reads the movie through the engine's
// stream, decodes on a thread of its own, converts frames to ARGB with libswscale and times them by
// presentation time against the movie clock: what the SDL audio device has played while the movie has
// audio to play, the wall clock scaled by the play rate otherwise. Audio goes through an SDL audio
// stream (resampled by the play rate) to an SDL audio device. Of several audio or video streams one of
// each kind is decoded; choosing another restarts both decoders at the current position.
// Layer mode fills the engine's two frame buffers in turn, overlay mode hands frames to the window
// surface's video entry, mixer mode mixes them over the mixing bitmap and hands the result over when
// the engine presents it.
#include "wyfr/plugin.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct tRect
{
    int32_t left, top, right, bottom;
};

// Device bytes queued for the audio device, with the movie time they start at.
struct tAudioChunk
{
    int64_t Bytes;
    double StartMs, MsPerByte;
};

struct tEvent
{
    int32_t Code;
    int64_t P1, P2;
};

enum tMode { mOverlay, mLayer, mMixer };
enum tState { sStop, sPlay, sPause };

using tClock = std::chrono::steady_clock;

struct tPlayer : iNYXMoviePlayer
{
    tMode Mode = mOverlay;
    tNYXMovieCallbackWindow *Callback = nullptr;
    iNYXMovieStream *Stream = nullptr;
    uint64_t StreamSize = 0;

    // decoding (decoder thread only, after open)
    AVIOContext *IO = nullptr;
    AVFormatContext *Format = nullptr;
    AVCodecContext *Video = nullptr, *Audio = nullptr;
    int VideoIndex = -1, AudioIndex = -1;
    SwsContext *Scaler = nullptr;
    AVFrame *Scaled = nullptr; // what the scaler writes: BGRA of the movie's size, rows padded
    AVPacket *Packet = nullptr;
    AVFrame *Frame = nullptr;
    int32_t Width = 0, Height = 0;
    double FPS = 0;
    int64_t DurationMs = 0;
    int32_t FrameCount = 0;
    std::vector<int> AudioStreams, VideoStreams; // stream indexes of each kind, in file order
    int AudioOpen = -1, VideoOpen = 0;           // the choices the decoders were made for

    // shared with the main thread
    std::mutex Lock;
    std::condition_variable Wake;
    std::thread Thread;
    bool Quit = false;
    tState State = sStop;
    bool AtEnd = false;
    int64_t SeekTo = -1;         // milliseconds; -1 none
    int64_t PositionMs = 0;      // presentation time of the last shown frame
    int32_t CurrentFrame = 0;
    double Rate = 1;
    tClock::time_point ClockBase; // wall time at which ClockBaseMs was current
    int64_t ClockBaseMs = 0;
    std::deque<tEvent> Events;
    bool FramePending = false; // a frame event not yet freed by the engine
    uint8_t *Buffers[2] = {nullptr, nullptr};
    int64_t BufferSize = 0;
    int Front = 0;
    tNYXWindowSurface *Owner = nullptr;
    tRect Rect{0, 0, 0, 0};
    std::vector<uint8_t> Picture; // the last frame, top-down ARGB (overlay and mixer modes)
    std::vector<uint8_t> Mixed;
    std::vector<uint32_t> MixingBitmap; // top-down ARGB copy of the mixing bitmap
    int32_t MixW = 0, MixH = 0;
    tRect MixRect{0, 0, 0, 0};
    float MixAlpha = 1, MovieAlpha = 1;
    uint32_t BGColor = 0;
    int32_t Volume = 0, Pan = 0;
    float Contrast = 1, Brightness = 0, Saturation = 1;
    bool PictureChanged = false;
    int AudioChoice = -1, VideoChoice = 0; // positions in AudioStreams / VideoStreams (-1: no audio)

    // the audio device, opened once for the movie; the decoder thread feeds it
    SDL_AudioDeviceID AudioDevice = 0;
    int DeviceRate = 0, DeviceBytesPerSec = 0; // stereo float, converted by SDL where the device differs
    double DeviceLatencyMs = 0;      // the device's own buffer, beyond what is queued
    std::deque<tAudioChunk> Played;  // under Lock: what was queued, oldest first
    int64_t PlayedBytes = 0;         // under Lock: the bytes in Played
    // decoder thread only
    SDL_AudioStream *AudioStream = nullptr;
    int StreamSourceRate = 0;        // source rate of AudioStream: the movie's rate scaled by the play rate
    double StreamRate = 1;           // the play rate AudioStream was made for
    double NextAudioMs = -1;         // movie time of the next device byte to queue; -1 after a seek
};

tPlayer *P(iNYXMoviePlayer *p)
{
    return static_cast<tPlayer *>(p);
}

// --- reading through the engine's stream
int ReadPacket(void *opaque, uint8_t *buf, int size)
{
    auto *p = static_cast<tPlayer *>(opaque);
    uint32_t done = 0;
    if (p->Stream->Table->Read(p->Stream, buf, static_cast<uint32_t>(size), &done) < 0 || done == 0) return AVERROR_EOF;
    return static_cast<int>(done);
}

int64_t SeekStream(void *opaque, int64_t offset, int whence)
{
    auto *p = static_cast<tPlayer *>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(p->StreamSize);
    whence &= ~AVSEEK_FORCE;
    uint64_t pos = 0;
    if (p->Stream->Table->Seek(p->Stream, offset, static_cast<uint32_t>(whence), &pos) < 0) return -1;
    return static_cast<int64_t>(pos);
}

void PostEvent(tPlayer *p, int32_t code, int64_t p1)
{
    {
        std::lock_guard<std::mutex> lock(p->Lock);
        p->Events.push_back({code, p1, 0});
        if (code == NYX_MOVIE_EVENT_FRAME) p->FramePending = true;
    }
    p->Callback->Post(p->Callback, NYX_MOVIE_MSG_EVENTS, 0, 0);
}

void RebaseClock(tPlayer *p, int64_t ms) // under the lock
{
    p->ClockBaseMs = ms;
    p->ClockBase = tClock::now();
}

int32_t FrameAt(const tPlayer *p, int64_t ms)
{
    return static_cast<int32_t>(std::llround(static_cast<double>(ms) * p->FPS / 1000.0));
}

// Asks the decoder thread to move to ms (under the lock). Position and frame read the target at once,
// as the frame shown last would until the thread gets there; a movie that had ended is no longer at
// its end.
void SeekLocked(tPlayer *p, int64_t ms)
{
    p->SeekTo = ms;
    p->AtEnd = false;
    p->PositionMs = ms;
    p->CurrentFrame = FrameAt(p, ms);
}

// The movie time the audio device has reached; false when it has nothing left to play (under the lock).
bool AudioClockMs(tPlayer *p, double &ms)
{
    if (!p->AudioDevice || p->Played.empty()) return false;
    const int64_t queued = SDL_GetQueuedAudioSize(p->AudioDevice);
    int64_t played = p->PlayedBytes - std::min<int64_t>(queued, p->PlayedBytes);
    while (!p->Played.empty() && played >= p->Played.front().Bytes) {
        played -= p->Played.front().Bytes;
        p->PlayedBytes -= p->Played.front().Bytes;
        p->Played.pop_front();
    }
    if (p->Played.empty()) return false;
    const tAudioChunk &c = p->Played.front();
    ms = c.StartMs + static_cast<double>(played) * c.MsPerByte - p->DeviceLatencyMs * p->Rate;
    return true;
}

// The movie clock (under the lock): the audio device's position while it has audio to play, the wall
// clock scaled by the play rate from the last position otherwise.
int64_t ClockMs(tPlayer *p)
{
    if (p->State != sPlay) return p->ClockBaseMs;
    double audio = 0;
    if (AudioClockMs(p, audio)) {
        RebaseClock(p, static_cast<int64_t>(std::floor(audio)));
        return p->ClockBaseMs;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(tClock::now() - p->ClockBase).count();
    return p->ClockBaseMs + static_cast<int64_t>(elapsed * p->Rate);
}

void ForgetQueuedAudio(tPlayer *p) // under the lock
{
    if (p->AudioDevice) SDL_ClearQueuedAudio(p->AudioDevice);
    p->Played.clear();
    p->PlayedBytes = 0;
}

int PlaceOf(const std::vector<int> &streams, int index)
{
    return static_cast<int>(std::find(streams.begin(), streams.end(), index) - streams.begin());
}

bool OpenCodec(AVFormatContext *fmt, int index, AVCodecContext **ctx)
{
    const AVCodec *codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
    if (!codec) return false;
    *ctx = avcodec_alloc_context3(codec);
    if (!*ctx || avcodec_parameters_to_context(*ctx, fmt->streams[index]->codecpar) < 0) return false;
    (*ctx)->thread_count = 0;
    return avcodec_open2(*ctx, codec, nullptr) >= 0;
}

void CloseMovie(tPlayer *p)
{
    if (p->AudioDevice) SDL_CloseAudioDevice(p->AudioDevice);
    if (p->AudioStream) SDL_FreeAudioStream(p->AudioStream);
    sws_freeContext(p->Scaler);
    av_frame_free(&p->Scaled);
    av_frame_free(&p->Frame);
    av_packet_free(&p->Packet);
    avcodec_free_context(&p->Video);
    avcodec_free_context(&p->Audio);
    avformat_close_input(&p->Format);
    if (p->IO) {
        av_freep(&p->IO->buffer);
        avio_context_free(&p->IO);
    }
}

bool OpenMovie(tPlayer *p)
{
    constexpr int bufsize = 64 * 1024;
    auto *buffer = static_cast<uint8_t *>(av_malloc(bufsize));
    if (!buffer) return false;
    p->IO = avio_alloc_context(buffer, bufsize, 0, p, ReadPacket, nullptr, SeekStream);
    if (!p->IO) {
        av_free(buffer);
        return false;
    }
    p->Format = avformat_alloc_context();
    if (!p->Format) return false;
    p->Format->pb = p->IO;
    p->Format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&p->Format, nullptr, nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(p->Format, nullptr) < 0) return false;
    for (unsigned i = 0; i < p->Format->nb_streams; i++) {
        const AVMediaType t = p->Format->streams[i]->codecpar->codec_type;
        if (t == AVMEDIA_TYPE_VIDEO) p->VideoStreams.push_back(static_cast<int>(i));
        if (t == AVMEDIA_TYPE_AUDIO) p->AudioStreams.push_back(static_cast<int>(i));
    }
    p->VideoIndex = av_find_best_stream(p->Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (p->VideoIndex < 0 || !OpenCodec(p->Format, p->VideoIndex, &p->Video)) return false;
    p->VideoChoice = p->VideoOpen = PlaceOf(p->VideoStreams, p->VideoIndex);
    p->Width = p->Video->width;
    p->Height = p->Video->height;
    if (p->Width <= 0 || p->Height <= 0 || p->Width > 16384 || p->Height > 16384) return false;
    AVStream *vs = p->Format->streams[p->VideoIndex];
    AVRational fr = vs->avg_frame_rate.num ? vs->avg_frame_rate : vs->r_frame_rate;
    p->FPS = fr.num && fr.den ? av_q2d(fr) : 30.0;
    if (!(p->FPS > 0 && p->FPS < 1000)) p->FPS = 30;
    int64_t duration = p->Format->duration != AV_NOPTS_VALUE ? p->Format->duration / 1000 : 0;
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
        duration = av_rescale_q(vs->duration, vs->time_base, AVRational{1, 1000});
    p->DurationMs = std::max<int64_t>(0, duration);
    p->FrameCount = vs->nb_frames > 0 ? static_cast<int32_t>(std::min<int64_t>(vs->nb_frames, INT32_MAX))
                                      : static_cast<int32_t>(std::llround(p->DurationMs * p->FPS / 1000.0));
    p->AudioIndex = av_find_best_stream(p->Format, AVMEDIA_TYPE_AUDIO, -1, p->VideoIndex, nullptr, 0);
    if (p->AudioIndex >= 0 && !OpenCodec(p->Format, p->AudioIndex, &p->Audio)) {
        avcodec_free_context(&p->Audio);
        p->AudioIndex = -1;
    }
    p->AudioChoice = p->AudioOpen = p->AudioIndex >= 0 ? PlaceOf(p->AudioStreams, p->AudioIndex) : -1;
    p->Packet = av_packet_alloc();
    p->Frame = av_frame_alloc();
    return p->Packet && p->Frame;
}

// --- audio: interleaved float through an SDL audio stream to an SDL device
void StartAudio(tPlayer *p)
{
    if (p->AudioStreams.empty()) return;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    const int first = p->AudioIndex >= 0 ? p->AudioIndex : p->AudioStreams[0];
    const int rate = p->Format->streams[first]->codecpar->sample_rate;
    SDL_AudioSpec want{}, have{};
    want.freq = rate > 0 && rate <= 384000 ? rate : 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    p->AudioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!p->AudioDevice) return;
    p->DeviceRate = have.freq;
    p->DeviceBytesPerSec = have.freq * 2 * static_cast<int>(sizeof(float));
    p->DeviceLatencyMs = 1000.0 * have.samples / have.freq;
}

// Hands what the audio stream has converted to the device, noting the movie time it starts at.
void QueueConverted(tPlayer *p)
{
    const int available = SDL_AudioStreamAvailable(p->AudioStream);
    if (available <= 0) return;
    std::vector<uint8_t> buf(static_cast<size_t>(available));
    const int got = SDL_AudioStreamGet(p->AudioStream, buf.data(), available);
    if (got <= 0) return;
    const double msperbyte = 1000.0 * p->StreamRate / p->DeviceBytesPerSec;
    std::lock_guard<std::mutex> lock(p->Lock);
    if (SDL_QueueAudio(p->AudioDevice, buf.data(), static_cast<Uint32>(got)) != 0) return;
    p->Played.push_back({got, p->NextAudioMs, msperbyte});
    p->PlayedBytes += got;
    p->NextAudioMs += got * msperbyte;
}

// Play rates outside this range leave the audio out (the frames then follow the wall clock).
constexpr double MinAudibleRate = 0.125, MaxAudibleRate = 8;

void FeedAudio(tPlayer *p, const AVFrame *f)
{
    if (!p->AudioDevice || p->DeviceBytesPerSec <= 0 || f->nb_samples <= 0 || f->sample_rate <= 0 ||
        f->sample_rate > 384000)
        return;
    const int ch = std::min(f->ch_layout.nb_channels, 8);
    if (ch <= 0) return;
    float gain, left, right;
    double rate;
    {
        std::lock_guard<std::mutex> lock(p->Lock);
        gain = std::pow(10.0f, static_cast<float>(p->Volume) / 2000.0f);
        left = p->Pan > 0 ? std::pow(10.0f, -static_cast<float>(p->Pan) / 2000.0f) : 1.0f;
        right = p->Pan < 0 ? std::pow(10.0f, static_cast<float>(p->Pan) / 2000.0f) : 1.0f;
        rate = p->Rate;
    }
    // the play rate resamples: the device plays rate seconds of movie in each second
    const int source = rate >= MinAudibleRate && rate <= MaxAudibleRate
                           ? static_cast<int>(std::llround(f->sample_rate * rate)) : 0;
    if (!p->AudioStream || source != p->StreamSourceRate) {
        if (p->AudioStream) {
            SDL_AudioStreamFlush(p->AudioStream);
            QueueConverted(p);
            SDL_FreeAudioStream(p->AudioStream);
            p->AudioStream = nullptr;
        }
        if (source > 0) p->AudioStream = SDL_NewAudioStream(AUDIO_F32SYS, 2, source, AUDIO_F32SYS, 2, p->DeviceRate);
        p->StreamSourceRate = source;
        p->StreamRate = rate;
    }
    if (!p->AudioStream) return;
    // the movie time of this frame anchors the device bytes after a seek, or when the sound jumped
    AVStream *as = p->Format->streams[p->AudioIndex];
    const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ts != AV_NOPTS_VALUE) {
        const double ms = static_cast<double>(ts - (as->start_time != AV_NOPTS_VALUE ? as->start_time : 0)) *
                          av_q2d(as->time_base) * 1000.0;
        if (p->NextAudioMs < 0 || std::abs(ms - p->NextAudioMs) > 100) p->NextAudioMs = std::max(0.0, ms);
    } else if (p->NextAudioMs < 0)
        p->NextAudioMs = 0;
    std::vector<float> out(static_cast<size_t>(f->nb_samples) * 2);
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    auto sample = [&](int c, int i) -> float {
        const int idx = planar ? i : i * f->ch_layout.nb_channels + c;
        const uint8_t *base = planar ? f->extended_data[c] : f->extended_data[0];
        switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float *>(base)[idx];
        case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double *>(base)[idx]);
        case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t *>(base)[idx] / 32768.0f;
        case AV_SAMPLE_FMT_S32: return static_cast<float>(reinterpret_cast<const int32_t *>(base)[idx] / 2147483648.0);
        case AV_SAMPLE_FMT_U8: return (base[idx] - 128) / 128.0f;
        default: return 0;
        }
    };
    for (int i = 0; i < f->nb_samples; i++) {
        const float l = sample(0, i), r = ch > 1 ? sample(1, i) : l;
        out[2 * i] = l * gain * left;
        out[2 * i + 1] = r * gain * right;
    }
    SDL_AudioStreamPut(p->AudioStream, out.data(), static_cast<int>(out.size() * sizeof(float)));
    QueueConverted(p);
}

// --- video
// Converts the decoded frame into dst (rows pitch bytes apart; negative pitch: bottom-up). The scaler's
// vector code writes rows in whole blocks of pixels: tens of bytes past the end of a row whose width is
// not a multiple of the block, or short of its last pixels where the pitch leaves no room. So it writes
// into a frame of our own, whose rows are padded as the library's own frames are, and only the picture
// is copied out.
void Convert(tPlayer *p, const AVFrame *f, uint8_t *dst, int64_t pitch)
{
    if (!p->Scaled) {
        AVFrame *scaled = av_frame_alloc();
        if (!scaled) return;
        scaled->format = AV_PIX_FMT_BGRA;
        scaled->width = p->Width;
        scaled->height = p->Height;
        if (av_frame_get_buffer(scaled, 0) < 0) {
            av_frame_free(&scaled);
            return;
        }
        p->Scaled = scaled;
    }
    float contrast, brightness, saturation;
    {
        std::lock_guard<std::mutex> lock(p->Lock);
        contrast = p->Contrast;
        brightness = p->Brightness;
        saturation = p->Saturation;
    }
    p->Scaler = sws_getCachedContext(p->Scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), p->Width,
                                     p->Height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!p->Scaler) return;
    int *inv = nullptr, *table = nullptr, srcrange = 0, dstrange = 0, b = 0, c = 0, s = 0;
    if (sws_getColorspaceDetails(p->Scaler, &inv, &srcrange, &table, &dstrange, &b, &c, &s) >= 0)
        sws_setColorspaceDetails(p->Scaler, inv, srcrange, table, dstrange, static_cast<int>(brightness * 65536 / 100),
                                 static_cast<int>(contrast * 65536), static_cast<int>(saturation * 65536));
    if (sws_scale(p->Scaler, f->data, f->linesize, 0, f->height, p->Scaled->data, p->Scaled->linesize) <= 0) return;
    const size_t row = static_cast<size_t>(p->Width) * 4;
    for (int32_t y = 0; y < p->Height; y++)
        std::memcpy(dst + pitch * y, p->Scaled->data[0] + static_cast<int64_t>(p->Scaled->linesize[0]) * y, row);
}

// Mixer mode: the movie over the mixing bitmap (drawn on the background colour) at the movie alpha.
void Mix(tPlayer *p)
{
    const size_t n = static_cast<size_t>(p->Width) * p->Height;
    p->Mixed.resize(n * 4);
    auto *out = reinterpret_cast<uint32_t *>(p->Mixed.data());
    const auto *movie = reinterpret_cast<const uint32_t *>(p->Picture.data());
    const uint32_t a = static_cast<uint32_t>(std::clamp(p->MovieAlpha, 0.0f, 1.0f) * 255 + 0.5f);
    const uint32_t la = static_cast<uint32_t>(std::clamp(p->MixAlpha, 0.0f, 1.0f) * 255 + 0.5f);
    for (int32_t y = 0; y < p->Height; y++)
        for (int32_t x = 0; x < p->Width; x++) {
            uint32_t under = p->BGColor | 0xFF000000u;
            const int32_t bx = x + p->Rect.left - p->MixRect.left, by = y + p->Rect.top - p->MixRect.top;
            if (bx >= 0 && by >= 0 && bx < p->MixW && by < p->MixH) {
                const uint32_t b = p->MixingBitmap[static_cast<size_t>(by) * p->MixW + bx];
                uint32_t r = 0;
                for (int sh = 0; sh < 24; sh += 8)
                    r |= ((((b >> sh) & 0xFF) * la + ((under >> sh) & 0xFF) * (255 - la)) / 255) << sh;
                under = r | 0xFF000000u;
            }
            const uint32_t m = movie[static_cast<size_t>(y) * p->Width + x];
            uint32_t r = 0;
            for (int sh = 0; sh < 24; sh += 8)
                r |= ((((m >> sh) & 0xFF) * a + ((under >> sh) & 0xFF) * (255 - a)) / 255) << sh;
            out[static_cast<size_t>(y) * p->Width + x] = r | 0xFF000000u;
        }
}

// Shows one decoded frame at its time; false when the thread must stop.
bool ShowFrame(tPlayer *p, const AVFrame *f)
{
    AVStream *vs = p->Format->streams[p->VideoIndex];
    const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    int64_t ms = ts != AV_NOPTS_VALUE ? av_rescale_q(ts - (vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0),
                                                     vs->time_base, AVRational{1, 1000})
                                      : p->PositionMs;
    ms = std::max<int64_t>(0, ms);
    std::unique_lock<std::mutex> lock(p->Lock);
    if (p->SeekTo >= 0) return true; // dropped: a seek waits
    // wait for the frame's time and, in layer mode, for the engine to have taken the last frame
    for (;;) {
        if (p->Quit) return false;
        if (p->SeekTo >= 0) return true;
        if (p->State == sPlay && !(p->Mode == mLayer && p->FramePending)) {
            const int64_t now = ClockMs(p);
            if (now >= ms) break;
            const double wait = static_cast<double>(ms - now) / std::max(p->Rate, 1e-3);
            p->Wake.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(std::min(wait, 100.0) * 1000)));
        } else
            p->Wake.wait(lock);
    }
    const int32_t frame = FrameAt(p, ms);
    p->PositionMs = ms;
    p->CurrentFrame = frame;
    if (p->Mode == mLayer) {
        if (!p->Buffers[0] || !p->Buffers[1] || p->BufferSize <= 0) return true;
        const int back = 1 - p->Front;
        uint8_t *buffer = p->Buffers[back];
        const int64_t pitch = p->BufferSize / p->Height;
        lock.unlock();
        // bottom-up rows: the top row is the last one in memory
        Convert(p, f, buffer + pitch * (p->Height - 1), -pitch);
        lock.lock();
        p->Front = back;
        lock.unlock();
        PostEvent(p, NYX_MOVIE_EVENT_FRAME, frame);
        return true;
    }
    lock.unlock();
    std::vector<uint8_t> picture(static_cast<size_t>(p->Width) * p->Height * 4);
    Convert(p, f, picture.data(), static_cast<int64_t>(p->Width) * 4);
    lock.lock();
    p->Picture.swap(picture);
    p->PictureChanged = true;
    if (p->Mode == mOverlay) {
        if (p->Owner && p->Owner->Video)
            p->Owner->Video->SetFrame(p->Owner->Video, p->Picture.data(), p->Width * 4, p->Width, p->Height);
        return true;
    }
    lock.unlock();
    PostEvent(p, NYX_MOVIE_EVENT_FRAME, frame);
    return true;
}

void DoSeek(tPlayer *p, int64_t ms)
{
    AVStream *vs = p->Format->streams[p->VideoIndex];
    int64_t ts = av_rescale_q(ms, AVRational{1, 1000}, vs->time_base);
    if (vs->start_time != AV_NOPTS_VALUE) ts += vs->start_time;
    // back to the start of a stream format with discontinuous timestamps: from the first byte (a
    // timestamp search may land after the first picture); containers with an index (whose first bytes
    // are headers, not packets) seek by time
    const int flags = p->Format->iformat->flags;
    const bool bytes = ms == 0 && (flags & AVFMT_TS_DISCONT) && !(flags & AVFMT_NO_BYTE_SEEK) &&
                       av_seek_frame(p->Format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    if (!bytes && av_seek_frame(p->Format, p->VideoIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(p->Format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(p->Video);
    if (p->Audio) avcodec_flush_buffers(p->Audio);
    if (p->AudioStream) SDL_AudioStreamClear(p->AudioStream);
    p->NextAudioMs = -1;
    std::lock_guard<std::mutex> lock(p->Lock);
    ForgetQueuedAudio(p);
}

// Makes the decoder of the chosen stream of one kind; a stream that cannot be decoded keeps the old one.
void SwitchDecoder(tPlayer *p, const std::vector<int> &streams, int choice, int &open, int &index,
                   AVCodecContext *&ctx, int &shown)
{
    if (choice == open || choice < 0 || choice >= static_cast<int>(streams.size())) return;
    AVCodecContext *made = nullptr;
    if (OpenCodec(p->Format, streams[choice], &made)) {
        avcodec_free_context(&ctx);
        ctx = made;
        index = streams[choice];
        open = choice;
    } else
        avcodec_free_context(&made);
    std::lock_guard<std::mutex> lock(p->Lock);
    if (shown == choice) shown = open; // unless chosen again meanwhile
}

void Run(tPlayer *p)
{
    int64_t skipuntil = -1; // after a seek: frames before this time are decoded, not shown
    bool draining = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(p->Lock);
            p->Wake.wait(lock, [&] { return p->Quit || p->SeekTo >= 0 || (p->State == sPlay && !p->AtEnd); });
            if (p->Quit) return;
            if (p->SeekTo >= 0) {
                const int64_t to = p->SeekTo;
                const int audio = p->AudioChoice, video = p->VideoChoice;
                p->SeekTo = -1;
                p->AtEnd = false;
                p->PositionMs = to;
                p->CurrentFrame = FrameAt(p, to);
                RebaseClock(p, to);
                lock.unlock();
                SwitchDecoder(p, p->VideoStreams, video, p->VideoOpen, p->VideoIndex, p->Video, p->VideoChoice);
                SwitchDecoder(p, p->AudioStreams, audio, p->AudioOpen, p->AudioIndex, p->Audio, p->AudioChoice);
                DoSeek(p, to);
                skipuntil = to;
                draining = false;
                continue;
            }
        }
        int r = draining ? AVERROR_EOF : av_read_frame(p->Format, p->Packet);
        if (r < 0) {
            if (!draining) {
                avcodec_send_packet(p->Video, nullptr);
                draining = true;
            }
        } else if (p->Packet->stream_index == p->AudioIndex && p->Audio) {
            if (avcodec_send_packet(p->Audio, p->Packet) >= 0)
                while (avcodec_receive_frame(p->Audio, p->Frame) >= 0) FeedAudio(p, p->Frame);
            av_packet_unref(p->Packet);
            continue;
        } else if (p->Packet->stream_index == p->VideoIndex) {
            avcodec_send_packet(p->Video, p->Packet);
            av_packet_unref(p->Packet);
        } else {
            av_packet_unref(p->Packet);
            continue;
        }
        for (;;) {
            r = avcodec_receive_frame(p->Video, p->Frame);
            if (r == AVERROR_EOF) {
                std::unique_lock<std::mutex> lock(p->Lock);
                if (p->SeekTo < 0) {
                    p->AtEnd = true;
                    lock.unlock();
                    PostEvent(p, NYX_MOVIE_EVENT_END, 0);
                }
                break;
            }
            if (r < 0) break;
            AVStream *vs = p->Format->streams[p->VideoIndex];
            const int64_t ts = p->Frame->best_effort_timestamp;
            const int64_t ms = ts == AV_NOPTS_VALUE ? skipuntil
                                                    : av_rescale_q(ts - (vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0),
                                                                   vs->time_base, AVRational{1, 1000});
            // a frame shorter than half a frame before the target still counts as the target
            if (skipuntil >= 0 && ms + 500.0 / p->FPS < skipuntil) {
                av_frame_unref(p->Frame);
                continue;
            }
            skipuntil = -1;
            const bool go = ShowFrame(p, p->Frame);
            av_frame_unref(p->Frame);
            if (!go) return;
        }
    }
}

// --- the slots
int32_t Release(iNYXMoviePlayer *self)
{
    tPlayer *p = P(self);
    {
        std::lock_guard<std::mutex> lock(p->Lock);
        p->Quit = true;
    }
    p->Wake.notify_all();
    if (p->Thread.joinable()) p->Thread.join();
    if (p->Owner && p->Owner->Video) p->Owner->Video->Clear(p->Owner->Video);
    CloseMovie(p);
    if (p->Stream) p->Stream->Table->Release(p->Stream);
    delete p;
    return 0;
}

template <typename F>
int32_t Locked(iNYXMoviePlayer *self, F f)
{
    tPlayer *p = P(self);
    {
        std::lock_guard<std::mutex> lock(p->Lock);
        f(p);
    }
    p->Wake.notify_all();
    return 0;
}

int32_t SetOwnerWindow(iNYXMoviePlayer *self, tNYXWindowSurface *s)
{
    tPlayer *p = P(self);
    if (p->Owner && p->Owner != s && p->Owner->Video) p->Owner->Video->Clear(p->Owner->Video);
    return Locked(self, [&](tPlayer *q) { q->Owner = s && s->SizeOfSelf >= sizeof(tNYXWindowSurface) ? s : nullptr; });
}
int32_t SetMessageDrainWindow(iNYXMoviePlayer *, void *)
{
    return 0;
}
int32_t SetRect(iNYXMoviePlayer *self, const tNYXRect *rect)
{
    tPlayer *p = P(self);
    const tRect r = *reinterpret_cast<const tRect *>(rect);
    Locked(self, [&](tPlayer *q) { q->Rect = r; });
    if (p->Owner && p->Owner->Video) p->Owner->Video->SetRect(p->Owner->Video, rect);
    return 0;
}
int32_t SetVisible(iNYXMoviePlayer *self, int32_t v)
{
    tPlayer *p = P(self);
    if (p->Owner && p->Owner->Video) p->Owner->Video->SetVisible(p->Owner->Video, v);
    return 0;
}
int32_t Play(iNYXMoviePlayer *self)
{
    return Locked(self, [](tPlayer *p) {
        if (p->State == sPlay) return;
        if (p->AtEnd) SeekLocked(p, 0);
        RebaseClock(p, p->PositionMs);
        p->State = sPlay;
        // under the lock, as the stop that pauses it: a frame waiting for the audio clock sees it run
        if (p->AudioDevice) SDL_PauseAudioDevice(p->AudioDevice, 0);
    });
}
int32_t Stop(iNYXMoviePlayer *self)
{
    return Locked(self, [](tPlayer *p) {
        p->ClockBaseMs = ClockMs(p);
        p->State = sStop;
        if (p->AudioDevice) SDL_PauseAudioDevice(p->AudioDevice, 1);
    });
}
int32_t Pause(iNYXMoviePlayer *self)
{
    return Stop(self) == 0 ? Locked(self, [](tPlayer *p) { p->State = sPause; }) : 0;
}
int32_t SetPosition(iNYXMoviePlayer *self, uint64_t ms)
{
    return Locked(self, [&](tPlayer *p) { SeekLocked(p, static_cast<int64_t>(std::min<uint64_t>(ms, INT64_MAX / 2))); });
}
int32_t GetPosition(iNYXMoviePlayer *self, uint64_t *ms)
{
    return Locked(self, [&](tPlayer *p) { *ms = static_cast<uint64_t>(p->PositionMs); });
}
int32_t TakeEvent(iNYXMoviePlayer *self, int32_t *code, int64_t *p1, int64_t *p2, int32_t *got)
{
    return Locked(self, [&](tPlayer *p) {
        *got = 0;
        if (p->Events.empty()) return;
        *code = p->Events.front().Code;
        *p1 = p->Events.front().P1;
        *p2 = p->Events.front().P2;
        p->Events.pop_front();
        *got = 1;
    });
}
// A frame stays pending until the engine frees its event: until then it may still read the front buffer.
int32_t FreeEvent(iNYXMoviePlayer *self, int32_t code, int64_t, int64_t)
{
    if (code != NYX_MOVIE_EVENT_FRAME) return 0;
    return Locked(self, [](tPlayer *p) { p->FramePending = false; });
}
int32_t Rewind(iNYXMoviePlayer *self)
{
    return SetPosition(self, 0);
}
int32_t SetFrame(iNYXMoviePlayer *self, int32_t frame)
{
    tPlayer *p = P(self);
    return SetPosition(self, static_cast<uint64_t>(std::llround(std::max(0, frame) * 1000.0 / p->FPS)));
}
int32_t GetFrame(iNYXMoviePlayer *self, int32_t *f)
{
    return Locked(self, [&](tPlayer *p) { *f = p->CurrentFrame; });
}
int32_t GetFPS(iNYXMoviePlayer *self, double *fps)
{
    *fps = P(self)->FPS;
    return 0;
}
int32_t GetNumberOfFrame(iNYXMoviePlayer *self, int32_t *n)
{
    *n = P(self)->FrameCount;
    return 0;
}
int32_t GetTotalTime(iNYXMoviePlayer *self, int64_t *t)
{
    *t = P(self)->DurationMs;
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
    return Locked(self, [&](tPlayer *p) { *b = p->Buffers[p->Front]; });
}
int32_t SetVideoBuffer(iNYXMoviePlayer *self, uint8_t *b1, uint8_t *b2, int64_t size)
{
    return Locked(self, [&](tPlayer *p) {
        // the buffers must hold the rows they claim
        const bool ok = b1 && b2 && p->Height > 0 && size / p->Height >= static_cast<int64_t>(p->Width) * 4;
        p->Buffers[0] = ok ? b1 : nullptr;
        p->Buffers[1] = ok ? b2 : nullptr;
        p->BufferSize = ok ? size : 0;
        p->Front = 0;
    });
}
int32_t SetPlayRate(iNYXMoviePlayer *self, double rate)
{
    return Locked(self, [&](tPlayer *p) {
        if (!(rate > 0) || !std::isfinite(rate)) return;
        RebaseClock(p, ClockMs(p));
        p->Rate = rate;
    });
}
int32_t GetPlayRate(iNYXMoviePlayer *self, double *rate)
{
    return Locked(self, [&](tPlayer *p) { *rate = p->Rate; });
}
int32_t SetAudioBalance(iNYXMoviePlayer *self, int32_t pan)
{
    return Locked(self, [&](tPlayer *p) { p->Pan = std::clamp(pan, -10000, 10000); });
}
int32_t GetAudioBalance(iNYXMoviePlayer *self, int32_t *pan)
{
    return Locked(self, [&](tPlayer *p) { *pan = p->Pan; });
}
int32_t SetAudioVolume(iNYXMoviePlayer *self, int32_t level)
{
    return Locked(self, [&](tPlayer *p) { p->Volume = std::clamp(level, -10000, 0); });
}
int32_t GetAudioVolume(iNYXMoviePlayer *self, int32_t *level)
{
    return Locked(self, [&](tPlayer *p) { *level = p->Volume; });
}
// Choosing a stream restarts the decoders at the current position (on the decoder thread); numbers
// outside the streams of that kind change nothing.
int32_t SelectStream(iNYXMoviePlayer *self, int32_t n, const std::vector<int> tPlayer::*streams, int tPlayer::*choice)
{
    return Locked(self, [&](tPlayer *p) {
        if (n < 0 || n >= static_cast<int32_t>((p->*streams).size()) || n == p->*choice) return;
        p->*choice = n;
        if (p->SeekTo < 0) p->SeekTo = p->PositionMs;
    });
}
int32_t GetNumberOfAudioStream(iNYXMoviePlayer *self, int32_t *n)
{
    *n = static_cast<int32_t>(P(self)->AudioStreams.size());
    return 0;
}
int32_t SelectAudioStream(iNYXMoviePlayer *self, int32_t n)
{
    return SelectStream(self, n, &tPlayer::AudioStreams, &tPlayer::AudioChoice);
}
int32_t GetEnabledAudioStream(iNYXMoviePlayer *self, int32_t *n)
{
    return Locked(self, [&](tPlayer *p) { *n = p->AudioChoice; });
}
int32_t GetNumberOfVideoStream(iNYXMoviePlayer *self, int32_t *n)
{
    *n = static_cast<int32_t>(P(self)->VideoStreams.size());
    return 0;
}
int32_t SelectVideoStream(iNYXMoviePlayer *self, int32_t n)
{
    return SelectStream(self, n, &tPlayer::VideoStreams, &tPlayer::VideoChoice);
}
int32_t GetEnabledVideoStream(iNYXMoviePlayer *self, int32_t *n)
{
    return Locked(self, [&](tPlayer *p) { *n = p->VideoChoice; });
}
int32_t SetMixingBitmap(iNYXMoviePlayer *self, const tNYXMovieBitmap *bmp, const tNYXRect *rect, float alpha)
{
    if (!bmp || !rect || !bmp->TopRow || bmp->Width <= 0 || bmp->Height <= 0 || bmp->Width > 16384 ||
        bmp->Height > 16384 || (bmp->BitsPerPixel != 8 && bmp->BitsPerPixel != 32))
        return -1;
    std::vector<uint32_t> copy(static_cast<size_t>(bmp->Width) * bmp->Height);
    for (int32_t y = 0; y < bmp->Height; y++) {
        const auto *row = static_cast<const uint8_t *>(bmp->TopRow) + bmp->Pitch * y;
        for (int32_t x = 0; x < bmp->Width; x++) {
            uint32_t v;
            if (bmp->BitsPerPixel == 32)
                std::memcpy(&v, row + 4 * x, 4);
            else
                v = row[x] * 0x010101u;
            copy[static_cast<size_t>(y) * bmp->Width + x] = v;
        }
    }
    const tRect r = *reinterpret_cast<const tRect *>(rect);
    return Locked(self, [&](tPlayer *p) {
        p->MixingBitmap.swap(copy);
        p->MixW = bmp->Width;
        p->MixH = bmp->Height;
        p->MixRect = r;
        p->MixAlpha = alpha;
    });
}
int32_t ResetMixingBitmap(iNYXMoviePlayer *self)
{
    return Locked(self, [](tPlayer *p) {
        p->MixingBitmap.clear();
        p->MixW = p->MixH = 0;
    });
}
int32_t SetMixingMovieAlpha(iNYXMoviePlayer *self, float a)
{
    return Locked(self, [&](tPlayer *p) { p->MovieAlpha = std::clamp(a, 0.0f, 1.0f); });
}
int32_t GetMixingMovieAlpha(iNYXMoviePlayer *self, float *a)
{
    return Locked(self, [&](tPlayer *p) { *a = p->MovieAlpha; });
}
int32_t SetMixingMovieBGColor(iNYXMoviePlayer *self, uint32_t c)
{
    return Locked(self, [&](tPlayer *p) { p->BGColor = c & 0xFFFFFF; });
}
int32_t GetMixingMovieBGColor(iNYXMoviePlayer *self, uint32_t *c)
{
    return Locked(self, [&](tPlayer *p) { *c = p->BGColor; });
}
int32_t PresentVideoImage(iNYXMoviePlayer *self)
{
    tPlayer *p = P(self);
    std::lock_guard<std::mutex> lock(p->Lock);
    if (p->Picture.empty()) return 0;
    Mix(p);
    if (p->Owner && p->Owner->Video)
        p->Owner->Video->SetFrame(p->Owner->Video, p->Mixed.data(), p->Width * 4, p->Width, p->Height);
    return 0;
}

// Picture controls: (min, max, default, step) per control; hue is not adjustable.
struct tControl
{
    float Min, Max, Default, Step;
    float tPlayer::*Value;
};
constexpr tControl ContrastControl{0, 10, 1, 0.01f, &tPlayer::Contrast};
constexpr tControl BrightnessControl{-100, 100, 0, 1, &tPlayer::Brightness};
constexpr tControl SaturationControl{0, 10, 1, 0.01f, &tPlayer::Saturation};

template <const tControl &C, int What>
int32_t ControlGet(iNYXMoviePlayer *self, float *v)
{
    switch (What) {
    case 0: *v = C.Min; break;
    case 1: *v = C.Max; break;
    case 2: *v = C.Default; break;
    case 3: *v = C.Step; break;
    default: return Locked(self, [&](tPlayer *p) { *v = p->*C.Value; });
    }
    return 0;
}
template <const tControl &C>
int32_t ControlSet(iNYXMoviePlayer *self, float v)
{
    return Locked(self, [&](tPlayer *p) { p->*C.Value = std::clamp(v, C.Min, C.Max); });
}
using tControlGet = int32_t (*)(iNYXMoviePlayer *, float *);
using tControlSet = int32_t (*)(iNYXMoviePlayer *, float);
template <const tControl &C>
void ControlSlots(tControlGet &min, tControlGet &max, tControlGet &def, tControlGet &step, tControlGet &current,
                  tControlSet &set)
{
    min = ControlGet<C, 0>;
    max = ControlGet<C, 1>;
    def = ControlGet<C, 2>;
    step = ControlGet<C, 3>;
    current = ControlGet<C, 4>;
    set = ControlSet<C>;
}
int32_t HueGet(iNYXMoviePlayer *, float *v)
{
    *v = -1;
    return 0;
}
int32_t HueSet(iNYXMoviePlayer *, float)
{
    return -1;
}

const tNYXMoviePlayerTable Table = [] {
    tNYXMoviePlayerTable t{};
    t.SizeOfSelf = sizeof t;
    t.Version = NYX_MOVIE_PLAYER_VERSION;
    t.Release = Release;
    t.SetOwnerWindow = SetOwnerWindow;
    t.SetMessageDrainWindow = SetMessageDrainWindow;
    t.SetRect = SetRect;
    t.SetVisible = SetVisible;
    t.Play = Play;
    t.Stop = Stop;
    t.Pause = Pause;
    t.SetPosition = SetPosition;
    t.GetPosition = GetPosition;
    t.TakeEvent = TakeEvent;
    t.FreeEvent = FreeEvent;
    t.Rewind = Rewind;
    t.SetFrame = SetFrame;
    t.GetFrame = GetFrame;
    t.GetFPS = GetFPS;
    t.GetNumberOfFrame = GetNumberOfFrame;
    t.GetTotalTime = GetTotalTime;
    t.GetVideoSize = GetVideoSize;
    t.GetFrontBuffer = GetFrontBuffer;
    t.SetVideoBuffer = SetVideoBuffer;
    t.SetPlayRate = SetPlayRate;
    t.GetPlayRate = GetPlayRate;
    t.SetAudioBalance = SetAudioBalance;
    t.GetAudioBalance = GetAudioBalance;
    t.SetAudioVolume = SetAudioVolume;
    t.GetAudioVolume = GetAudioVolume;
    t.GetNumberOfAudioStream = GetNumberOfAudioStream;
    t.SelectAudioStream = SelectAudioStream;
    t.GetEnabledAudioStream = GetEnabledAudioStream;
    t.GetNumberOfVideoStream = GetNumberOfVideoStream;
    t.SelectVideoStream = SelectVideoStream;
    t.GetEnabledVideoStream = GetEnabledVideoStream;
    t.SetMixingBitmap = SetMixingBitmap;
    t.ResetMixingBitmap = ResetMixingBitmap;
    t.SetMixingMovieAlpha = SetMixingMovieAlpha;
    t.GetMixingMovieAlpha = GetMixingMovieAlpha;
    t.SetMixingMovieBGColor = SetMixingMovieBGColor;
    t.GetMixingMovieBGColor = GetMixingMovieBGColor;
    t.PresentVideoImage = PresentVideoImage;
    ControlSlots<ContrastControl>(t.GetContrastRangeMin, t.GetContrastRangeMax, t.GetContrastDefaultValue,
                                  t.GetContrastStepSize, t.GetContrast, t.SetContrast);
    ControlSlots<BrightnessControl>(t.GetBrightnessRangeMin, t.GetBrightnessRangeMax, t.GetBrightnessDefaultValue,
                                    t.GetBrightnessStepSize, t.GetBrightness, t.SetBrightness);
    ControlSlots<SaturationControl>(t.GetSaturationRangeMin, t.GetSaturationRangeMax, t.GetSaturationDefaultValue,
                                    t.GetSaturationStepSize, t.GetSaturation, t.SetSaturation);
    t.GetHueRangeMin = t.GetHueRangeMax = t.GetHueDefaultValue = t.GetHueStepSize = t.GetHue = HueGet;
    t.SetHue = HueSet;
    return t;
}();

void Create(tMode mode, tNYXMovieCallbackWindow *cb, iNYXMovieStream *stream, uint64_t size, iNYXMoviePlayer **out)
{
    if (!out) return;
    *out = nullptr;
    if (!cb || !stream || cb->SizeOfSelf < sizeof(tNYXMovieCallbackWindow) || cb->Version != NYX_MOVIE_CALLBACK_VERSION)
        return;
    auto *p = new tPlayer;
    p->Table = &Table;
    p->Mode = mode;
    p->Callback = cb;
    p->Stream = stream;
    p->StreamSize = size;
    stream->Table->AddRef(stream);
    if (!OpenMovie(p)) {
        CloseMovie(p);
        stream->Table->Release(stream);
        delete p;
        return;
    }
    StartAudio(p);
    try {
        p->Thread = std::thread(Run, p);
    } catch (const std::system_error &) {
        // no thread to decode on (memory or threads run short): no player, as for a movie that cannot be read
        CloseMovie(p);
        stream->Table->Release(stream);
        delete p;
        return;
    }
    *out = p;
}

} // namespace

extern "C" {

NYX_PLUGIN_EXPORT void GetAPIVersion(uint32_t *version)
{
    if (version) *version = NYX_MOVIE_API_VERSION;
}
NYX_PLUGIN_EXPORT int32_t V2Link(iNYXFunctionExporter *)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}
NYX_PLUGIN_EXPORT int32_t V2Unlink(void)
{
    return 0;
}
NYX_PLUGIN_EXPORT void GetVideoOverlayObject(tNYXMovieCallbackWindow *cb, iNYXMovieStream *s, const tNYXMovieChar *,
                                             const tNYXMovieChar *, uint64_t size, iNYXMoviePlayer **out)
{
    Create(mOverlay, cb, s, size, out);
}
NYX_PLUGIN_EXPORT void GetVideoLayerObject(tNYXMovieCallbackWindow *cb, iNYXMovieStream *s, const tNYXMovieChar *,
                                           const tNYXMovieChar *, uint64_t size, iNYXMoviePlayer **out)
{
    Create(mLayer, cb, s, size, out);
}
NYX_PLUGIN_EXPORT void GetMixingVideoOverlayObject(tNYXMovieCallbackWindow *cb, iNYXMovieStream *s,
                                                   const tNYXMovieChar *, const tNYXMovieChar *, uint64_t size,
                                                   iNYXMoviePlayer **out)
{
    Create(mMixer, cb, s, size, out);
}

} // extern "C"
