// The process's sound device: starting it (the device list in the log, the primary buffer with its
// format negotiation, the 3D listener), keeping the primary buffer playing while wave buffers stream,
// the global volume and focus, and closing it on request and at exit. All of it runs on the main thread.
#pragma once

#include "platform/NYXDirectSound.h"

// Makes sure the device exists; raises "DirectSound を初期化できません : ..." on failure (everything made
// so far is released; the next call starts again). Nothing once the device was shut down at exit.
void NYXOpenDirectSound();
// The device with one reference for the caller (for plug-ins); null after the shut-down at exit.
IDirectSound *NYXGetDirectSound();
// Stops every wave buffer (which loses its device buffer), then closes the device; it is made again on
// the next need.
void NYXReleaseDirectSound();
// Releases the primary buffer, the listener and the device, and leaves the audio subsystem.
void NYXCloseDirectSound();
// The at-exit run: closes the device for good.
void NYXShutDownDirectSound();

// The device while it exists (no reference added), else null.
IDirectSound *NYXGetDirectSoundNoAddRef();
// Whether secondary buffers are made for 3D (the "-wsuse3d" option, switched off when the primary buffer
// cannot do 3D).
bool NYXGetDirectSound3DEnabled();

// Called when a buffer opens, plays or restarts streaming: stops the primary stop timer and starts the
// primary buffer when it is not playing ("-wscontrolpri" on, a primary buffer present).
void NYXKeepPrimaryBufferPlaying();
// Called when the fill thread parks: the primary buffer stops 4000 ms later unless kept playing again.
void NYXRestartPrimaryStopTimer();
// A 3D position was set with DS3D_DEFERRED; the next sound-buffer timer tick commits it.
void NYXSetDeferred3DPending();
void NYXCommitDeferred3DListenerSettings();

// The global volume (0..100000, clamped) and focus mode; a change refreshes every wave buffer's volume.
void NYXSetGlobalVolume(vex_int32 volume);
vex_int32 NYXGetGlobalVolume();
void NYXSetGlobalFocusMode(vex_int mode);
vex_int NYXGetGlobalFocusMode();
// The volume the application's focus allows now (0..100000), from the options, the global focus mode and
// the controller form's active and restored flags.
vex_int32 NYXGetFocusVolume();

// What the wave layer provides: refreshing the volume of every wave buffer, and stopping every wave buffer
// (with status events) so that it loses its device buffer. Until set, both do nothing.
void NYXSetWaveBufferVolumeRefresher(void (*refresh)());
void NYXSetWaveBufferStopper(void (*stopall)());
// Runs the refresher (the controller form calls it when the application's focus or window state changes).
void NYXRefreshAllWaveBufferVolumes();

// The sound options in force: the tests' while set (NYXSetDirectSoundTestOptions), else the process's.
struct tNYXWaveSoundOptions;
const tNYXWaveSoundOptions &NYXGetDirectSoundOptions();

// The failure text of a call: "<what> failed./HR=" and the status in 8 upper-case hexadecimal digits.
ttstr NYXDirectSoundFailureText(const ttstr &what, HRESULT hr);

// A voice of its own added to the device's output after the buffers (MIDI synthesis, CD audio): each
// period it adds `frames` interleaved frames of `channels` channels at the device's rate into sum, at
// the gain it chooses (the wave volumes do not apply). While any voice is added the device runs. Voices
// are called on the audio thread.
class tNYXMixerVoice
{
public:
    virtual void MixVoice(float *sum, vex_uint32 frames, vex_uint32 channels, vex_uint32 rate) = 0;

protected:
    ~tNYXMixerVoice() = default;
};
// Adding opens the device's output when it is closed (the device itself must exist); removing waits
// for a period that is mixing the voice to end. Any thread.
void NYXAddMixerVoice(tNYXMixerVoice *voice);
void NYXRemoveMixerVoice(tNYXMixerVoice *voice);

// --- for tests ---------------------------------------------------------------------------------------------
// The next call of the operation answers hr instead of doing its work (counted: `times` calls in a row).
// Open makes the audio subsystem fail to start (hr unused).
enum class tNYXDirectSoundInjection
{
    CreateSoundBuffer,
    Lock,
    SetFormat,
    Open,
};
void NYXInjectDirectSoundResult(tNYXDirectSoundInjection operation, HRESULT hr, vex_int times = 1);
void NYXClearDirectSoundInjections();
// Options the device uses instead of the process's while set (null: the process's again); set them while
// the device is closed. Also lets the device be made again after the shut-down.
void NYXSetDirectSoundTestOptions(const tNYXWaveSoundOptions *options);
// Holds the mixer between two periods (it writes silence and moves no buffer on until let go), so that
// several buffers start together. Holds nest.
void NYXHoldDirectSoundMixer(bool hold);
// The SDL audio device's obtained format while open: rate, channels, SDL sample format; false when closed.
bool NYXGetDirectSoundDeviceSpec(vex_int *rate, vex_int *channels, vex_uint16 *sdlformat);
