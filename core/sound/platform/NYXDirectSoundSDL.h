// Inside the sound device: making the device object over SDL2 and the hooks its objects share with the
// process-wide state.
#pragma once

#include "platform/NYXDirectSound.h"
#include "platform/NYXDirectSoundDevice.h"
#include "platform/NYXPrimaryFormat.h"

// Starts the audio subsystem with the driver the environment names (else SDL's choice); when it cannot
// start, with the dummy driver, logging that sound output is discarded. False, with the first attempt's
// error as SDL's error, when even the dummy driver does not start.
bool NYXStartSDLAudio();
// The device object over the audio subsystem (which the caller has started); one reference for the caller.
HRESULT NYXCreateSDLDirectSound(IDirectSound **out);

// Takes one pending injected result of the operation: true (and hr) when there was one.
bool NYXTakeDirectSoundInjection(tNYXDirectSoundInjection operation, HRESULT *hr);

// The speaker configuration of an output with that many channels.
std::uint32_t NYXSpeakerConfigOfChannels(vex_int channels);
// The layout the primary format is asked with for a speaker configuration: 1 and 4 stereo, 2 mono, 3 quad,
// 5 surround (4 channels, 0x107), 6 5.1, 7 7.1; stereo for any other value.
tNYXSpeakerLayout NYXSpeakerLayoutOfConfig(std::uint32_t config);

// Whether the application has the focus and is not minimised (main thread; it has at first): buffers
// made without DSBCAPS_GLOBALFOCUS are mixed silent while it has not.
void NYXSetSDLDirectSoundFocus(bool focused);
// Holds or lets go the mixer of a device made here (the SDL audio device lock).
void NYXHoldSDLDirectSoundMixer(IDirectSound *device, bool hold);
bool NYXGetSDLDirectSoundSpec(IDirectSound *device, vex_int *rate, vex_int *channels, vex_uint16 *sdlformat);
