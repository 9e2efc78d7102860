// The process's sound device: the audio subsystem stands for the sound library being loaded, our device
// object for the one it makes.
#include "platform/NYXDirectSoundDevice.h"

#include "NYXController.h"
#include "NYXLog.h"
#include "NYXMainThreadSink.h"
#include "NYXMessages.h"
#include "NYXSoundBuffer.h"
#include "NYXWaveSoundOptions.h"
#include "platform/NYXDirectSoundSDL.h"
#include "platform/NYXPrimaryFormat.h"
#include "platform/NYXSoundServer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr Uint32 PrimaryStopDelay = 4000;

bool Loaded = false; // the audio subsystem is held
IDirectSound *Device = nullptr;
IDirectSoundBuffer *Primary = nullptr;
IDirectSound3DListener *Listener = nullptr;
// Mirrors what was last asked of Primary, so that Play goes out once per stretch of streaming and
// Stop goes out when there is something to stop.
bool PrimaryPlaying = false;
bool Deferred3DPending = false;
bool ShutDown = false;
bool Use3D = false;
// Use3D is fixed at the first opening and outlives a close: if the primary buffer was refused 3D
// once, later openings do not ask again. NYXSetDirectSoundTestOptions clears this so that the
// options are read afresh.
bool Use3DDecided = false;

SDL_TimerID StopTimer = 0;
// Atomic because the SDL timer thread reads it in StopTimerCallback while the main thread raises
// it in DisableStopTimer.
std::atomic<vex_uint32> StopTimerGeneration{0};

vex_int32 GlobalVolume = 100000;
vex_int GlobalFocusMode = 0;

void (*VolumeRefresher)() = nullptr;
void (*WaveBufferStopper)() = nullptr;

const tNYXWaveSoundOptions *TestOptions = nullptr;

const tNYXWaveSoundOptions &Options() { return NYXGetDirectSoundOptions(); }

[[noreturn]] void Fail(const ttstr &text) { NYXThrowExceptionMessage(NYXCannotInitDirectSound, text); }

void StopPrimary()
{
    if (PrimaryPlaying && Primary)
        Primary->Stop();
    PrimaryPlaying = false;
}

// The stop timer: a one-shot SDL timer whose callback wakes the main thread; a message of an earlier
// timer (removed or restarted since) is ignored.
tNYXMainThreadSink &StopSink()
{
    // Allocated once and not freed, so the pointer given to SDL_AddTimer stays valid however late
    // the callback runs.
    static auto *sink = new tNYXMainThreadSink([](vex_uint32 message) {
        // If a timer posted 5 and DisableStopTimer has since raised the generation to 6, the
        // message no longer matches and the primary buffer goes on playing.
        if (message != StopTimerGeneration.load() || !StopTimer)
            return;
        StopTimer = 0;
        StopPrimary();
    });
    return *sink;
}

// Runs on SDL's timer thread, so it touches neither Primary nor PrimaryPlaying and just posts.
// Returning 0 tells SDL not to repeat the timer.
Uint32 StopTimerCallback(Uint32, void *param)
{
    static_cast<tNYXMainThreadSink *>(param)->Post(StopTimerGeneration.load());
    return 0;
}

// Removing the timer is not enough, because its message may already be queued for the main thread;
// raising the generation makes that message stale.
void DisableStopTimer()
{
    if (StopTimer)
        SDL_RemoveTimer(StopTimer);
    StopTimer = 0;
    StopTimerGeneration++;
}

// The old timer goes first, so at most one is pending and the delay counts from the latest call.
// If SDL_AddTimer fails it returns 0, which reads as no timer, and the primary buffer simply keeps
// playing.
void EnableStopTimer()
{
    DisableStopTimer();
    StopTimer = SDL_AddTimer(PrimaryStopDelay, StopTimerCallback, &StopSink());
}

void LogDevices()
{
    const char *driver = SDL_GetCurrentAudioDriver();
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; i++)
        if (const char *name = SDL_GetAudioDeviceName(i, 0))
            NYXAddImportantLog(ttstr(u"(info) DirectSound Driver/Device found : ") + ttstr(name) + u" [" +
                               ttstr(driver ? driver : "") + u"]");
}

void NegotiatePrimaryFormat(const tNYXWaveSoundOptions &options)
{
    std::uint32_t config = 0;
    // The speaker arrangement is in the low byte of the configuration; the higher bits are masked
    // off before the lookup.
    const tNYXSpeakerLayout layout = NYXFailed(Device->GetSpeakerConfig(&config))
                                         ? NYXSpeakerLayoutOfConfig(DSSPEAKER_STEREO)
                                         : NYXSpeakerLayoutOfConfig(config & 0xFF);
    HRESULT hr = DS_OK;
    bool accepted = false;
    // The attempts are taken in order and the first accepted format wins. hr keeps the last
    // refusal for the warning below.
    for (const WAVEFORMATEXTENSIBLE &format : NYXPrimaryFormatAttempts(options, layout))
        if (!NYXFailed(hr = Primary->SetFormat(&format.Format)))
        {
            accepted = true;
            break;
        }
    if (!accepted)
    {
        if (options.PrimaryTry != 0)
        {
            NYXAddImportantLog(NYXPrimaryFormatWarning(options, layout, hr));
            NYXAddImportantLog(NYXPrimaryFormatRetryText());
        }
        const WAVEFORMATEXTENSIBLE fallback = NYXPrimaryFallbackFormat();
        Primary->SetFormat(&fallback.Format);
    }
    WAVEFORMATEXTENSIBLE got{};
    // A plain format fits in 18 bytes. For an extensible one the first call is refused as too
    // small, and the second offers the whole record.
    if (!NYXFailed(Primary->GetFormat(&got.Format, 18, nullptr)) ||
        !NYXFailed(Primary->GetFormat(&got.Format, sizeof(got), nullptr)))
        NYXAddImportantLog(ttstr(u"(info) Accepted DirectSound primary buffer format : ") + NYXDescribeWaveFormat(got));
}

// Fail throws from the middle of this function and leaves what was made so far in the globals;
// NYXOpenDirectSound catches that and releases it.
void CreateDevice(const tNYXWaveSoundOptions &options)
{
    if (options.ControlPrimary)
        StopSink();
    HRESULT hr = NYXCreateSDLDirectSound(&Device);
    if (NYXFailed(hr))
    {
        Device = nullptr;
        Fail(NYXDirectSoundFailureText(u"DirectSoundCreate", hr));
    }
    if (NYXFailed(hr = Device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY)))
        Fail(NYXDirectSoundFailureText(u"IDirectSound::SetCooperativeLevel", hr));

    PrimaryPlaying = false;
    DSBUFFERDESC desc{};
    // 20 is the size of the shorter description record; CreateSoundBuffer accepts it as well as
    // the full one.
    desc.dwSize = 20;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (options.SoftwareBuffers ? DSBCAPS_LOCSOFTWARE : 0) |
                   (Use3D ? DSBCAPS_CTRL3D : 0);
    if (NYXFailed(Device->CreateSoundBuffer(&desc, &Primary, nullptr)))
        Primary = nullptr;
    // A primary buffer without 3D is preferred to none. Use3D is switched off only when the second
    // attempt succeeds; otherwise it stays on and leads to the failure below.
    if (!Primary && Use3D)
    {
        NYXAddLog(u"Warning: Cannot create DirectSound primary buffer with 3D sound mode. Force not to use it.");
        desc.dwFlags &= ~DSBCAPS_CTRL3D;
        if (!NYXFailed(Device->CreateSoundBuffer(&desc, &Primary, nullptr)) && Primary)
            Use3D = false;
        else
            Primary = nullptr;
    }
    if (!Primary)
    {
        if (NYXFailed(hr = Device->SetCooperativeLevel(nullptr, DSSCL_NORMAL)))
            Fail(ttstr(u"IDirectSound::SetCooperativeLevel failed. (after creation of primary buffer failed)/HR=") +
                 VEXInt32ToHex(static_cast<vex_uint32>(hr), 8));
        NYXAddLog(u"Warning: Cannot create DirectSound primary buffer. Force not to use it.");
    }
    if (Use3D)
    {
        if (!Primary)
            Fail(u"Cannot use 3D sounds because the primary buffer is not available.");
        // QueryInterface adds a reference, so Listener and Primary each need their own Release
        // although one object is behind both.
        void *listener = nullptr;
        if (NYXFailed(hr = Primary->QueryInterface(IID_IDirectSound3DListener, &listener)))
            Fail(NYXDirectSoundFailureText(u"Querying interface IDirectSound3DListener", hr));
        Listener = static_cast<IDirectSound3DListener *>(listener);
    }
    if (Primary)
        NegotiatePrimaryFormat(options);
}

} // namespace

const tNYXWaveSoundOptions &NYXGetDirectSoundOptions()
{
    return TestOptions ? *TestOptions : NYXGetWaveSoundOptions();
}

ttstr NYXDirectSoundFailureText(const ttstr &what, HRESULT hr)
{
    return what + u" failed./HR=" + VEXInt32ToHex(static_cast<vex_uint32>(hr), 8);
}

void NYXOpenDirectSound()
{
    const tNYXWaveSoundOptions &options = Options();
    if (Device || ShutDown)
        return;
    if (!Use3DDecided)
    {
        Use3D = options.Use3D;
        Use3DDecided = true;
    }
    if (!Loaded)
    {
        HRESULT unused;
        if (NYXTakeDirectSoundInjection(tNYXDirectSoundInjection::Open, &unused))
            Fail(u"SDL_InitSubSystem failed./injected failure");
        if (!NYXStartSDLAudio())
            Fail(ttstr(u"SDL_InitSubSystem failed./") + ttstr(SDL_GetError()));
        Loaded = true;
        LogDevices();
    }
    NYXSetSoundBufferTimerAfterStep(NYXCommitDeferred3DListenerSettings);
    // CreateDevice may stop with only some of Device, Primary and Listener set.
    // NYXCloseDirectSound tests each pointer, so it can undo any such state before the exception
    // goes on.
    try
    {
        CreateDevice(options);
    }
    catch (...)
    {
        NYXCloseDirectSound();
        throw;
    }
}

IDirectSound *NYXGetDirectSound()
{
    if (ShutDown)
        return nullptr;
    NYXOpenDirectSound();
    if (!Device)
        return nullptr;
    Device->AddRef();
    return Device;
}

void NYXReleaseDirectSound()
{
    // The wave buffers must let go of their device buffers before the device they came from is
    // closed.
    if (WaveBufferStopper)
        WaveBufferStopper();
    NYXCloseDirectSound();
}

void NYXCloseDirectSound()
{
    // The timer goes first so that no queued stop message acts on a released buffer, and the audio
    // subsystem goes last because the objects above still use it. Every step tests or resets its
    // own state, so closing twice does no harm.
    DisableStopTimer();
    PrimaryPlaying = false;
    Deferred3DPending = false;
    if (Listener)
        Listener->Release();
    Listener = nullptr;
    if (Primary)
    {
        Primary->Stop();
        Primary->Release();
    }
    Primary = nullptr;
    if (Device)
        Device->Release();
    Device = nullptr;
    if (Loaded)
        NYXQuitSDLAudioWithinLimit();
    Loaded = false;
}

void NYXShutDownDirectSound()
{
    NYXCloseDirectSound();
    ShutDown = true;
}

IDirectSound *NYXGetDirectSoundNoAddRef() { return Device; }

bool NYXGetDirectSound3DEnabled()
{
    // Before the first opening the answer comes from the options and does not fix Use3D.
    if (!Use3DDecided)
        return Options().Use3D;
    return Use3D;
}

void NYXKeepPrimaryBufferPlaying()
{
    if (!Options().ControlPrimary || !Primary)
        return;
    // Done even when the buffer already plays: a stop timer left from an earlier pause would
    // otherwise silence it in mid-stream.
    DisableStopTimer();
    if (!PrimaryPlaying)
    {
        Primary->Play(0, 0, DSBPLAY_LOOPING);
        PrimaryPlaying = true;
    }
}

void NYXRestartPrimaryStopTimer()
{
    if (!Options().ControlPrimary || !Primary)
        return;
    EnableStopTimer();
}

void NYXSetDeferred3DPending() { Deferred3DPending = true; }

void NYXCommitDeferred3DListenerSettings()
{
    // The flag spares a commit on ticks without a deferred change. The listener's commit also
    // applies the deferred positions of the secondary buffers.
    if (!Deferred3DPending)
        return;
    if (Listener)
        Listener->CommitDeferredSettings();
    Deferred3DPending = false;
}

void NYXSetGlobalVolume(vex_int32 volume)
{
    // Clamping comes before the comparison: 150000 becomes 100000, and if that is already the
    // volume nothing is refreshed.
    volume = std::clamp(volume, 0, 100000);
    if (volume == GlobalVolume)
        return;
    GlobalVolume = volume;
    NYXRefreshAllWaveBufferVolumes();
}

vex_int32 NYXGetGlobalVolume() { return GlobalVolume; }

void NYXSetGlobalFocusMode(vex_int mode)
{
    if (mode == GlobalFocusMode)
        return;
    GlobalFocusMode = mode;
    NYXRefreshAllWaveBufferVolumes();
}

vex_int NYXGetGlobalFocusMode() { return GlobalFocusMode; }

vex_int32 NYXGetFocusVolume()
{
    const iNYXController &controller = NYXGetController();
    const bool active = controller.GetAppActive();
    const bool restored = controller.GetAppRestored();
    return NYXFocusVolume(Options(), GlobalFocusMode, active, restored);
}

void NYXSetWaveBufferVolumeRefresher(void (*refresh)()) { VolumeRefresher = refresh; }
void NYXSetWaveBufferStopper(void (*stopall)()) { WaveBufferStopper = stopall; }

void NYXRefreshAllWaveBufferVolumes()
{
    const iNYXController &controller = NYXGetController();
    // The mixer learns the focus before the wave buffers recompute their volumes. A window that is
    // active but minimised counts as unfocused.
    NYXSetSDLDirectSoundFocus(controller.GetAppActive() && controller.GetAppRestored());
    if (VolumeRefresher)
        VolumeRefresher();
}

void NYXSetDirectSoundTestOptions(const tNYXWaveSoundOptions *options)
{
    // The pointer is kept, not a copy, so the options must live until they are replaced or reset
    // with null.
    TestOptions = options;
    Use3DDecided = false;
    ShutDown = false;
}

void NYXHoldDirectSoundMixer(bool hold) { NYXHoldSDLDirectSoundMixer(Device, hold); }

bool NYXGetDirectSoundDeviceSpec(vex_int *rate, vex_int *channels, vex_uint16 *sdlformat)
{
    return NYXGetSDLDirectSoundSpec(Device, rate, channels, sdlformat);
}
