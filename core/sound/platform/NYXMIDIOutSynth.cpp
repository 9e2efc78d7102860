// The MIDI output: a software synthesizer with the General MIDI SoundFont, mixed into the sound device
// as a voice of its own at the device's rate. The synthesizer is made on the first open and kept until
// exit; closing takes its voice out of the device and silences it. The synthesizer library is loaded
// on that first open: linked, it and the thirty libraries it needs would load at every start.
#include "NYXMIDIOut.h"

#include "NYXAtExit.h"
#include "NYXLog.h"
#include "platform/NYXDirectSoundDevice.h"

#include <fluidsynth.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// A fixed path: when no SoundFont loads from here, MakeSynth fails and the output stays closed.
const char *const SoundFontPath = "/usr/share/sounds/sf2/default-GM.sf2";

// The functions taken from the synthesizer library, one entry each.
#define NYX_SYNTH_FUNCTIONS(X)                                                                                     \
    X(fluid_set_log_function)                                                                                      \
    X(new_fluid_settings)                                                                                          \
    X(delete_fluid_settings)                                                                                       \
    X(fluid_settings_setnum)                                                                                       \
    X(fluid_settings_setint)                                                                                       \
    X(new_fluid_synth)                                                                                             \
    X(delete_fluid_synth)                                                                                          \
    X(fluid_synth_sfload)                                                                                          \
    X(fluid_synth_write_float)                                                                                     \
    X(fluid_synth_system_reset)                                                                                    \
    X(fluid_synth_noteoff)                                                                                         \
    X(fluid_synth_noteon)                                                                                          \
    X(fluid_synth_key_pressure)                                                                                    \
    X(fluid_synth_cc)                                                                                              \
    X(fluid_synth_program_change)                                                                                  \
    X(fluid_synth_channel_pressure)                                                                                \
    X(fluid_synth_pitch_bend)                                                                                      \
    X(fluid_synth_sysex)

// One pointer for each name in NYX_SYNTH_FUNCTIONS, so a function added to that list gets both its
// member here and its lookup in Synthesizer().
struct tSynthLibrary
{
// decltype takes the type from the header without referring to the function itself, so nothing
// here makes the linker ask for the library.
#define NYX_SYNTH_POINTER(name) decltype(&::name) name = nullptr;
    NYX_SYNTH_FUNCTIONS(NYX_SYNTH_POINTER)
#undef NYX_SYNTH_POINTER
};

// The library with every function found, or null (logged once) when it cannot be loaded. Kept loaded
// until exit.
const tSynthLibrary *Synthesizer()
{
    // The static runs the loading once, and a failure is remembered as null: later calls neither
    // try again nor log again.
    static const tSynthLibrary *const library = [] () -> const tSynthLibrary * {
        void *module = dlopen(NYX_SYNTH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        auto *found = new tSynthLibrary;
        bool whole = module != nullptr;
// After the first missing function the remaining lookups are skipped, and with no module dlsym is
// not called. A table with gaps is therefore not handed out.
#define NYX_SYNTH_LOOKUP(name)                                                                                     \
    if (whole)                                                                                                     \
        whole = (found->name = reinterpret_cast<decltype(found->name)>(dlsym(module, #name))) != nullptr;
        NYX_SYNTH_FUNCTIONS(NYX_SYNTH_LOOKUP)
#undef NYX_SYNTH_LOOKUP
        if (whole)
            return found;
        delete found;
        NYXAddLog(ttstr(u"(info) MIDI output: cannot load the synthesizer library ") + ttstr(NYX_SYNTH_LIBRARY));
        return nullptr;
    }();
    return library;
}

// The synthesizer as the mixer sees it. The fields other than the scratch buffers are filled in by
// MakeSynth and cleared by DeleteSynth, both under OutLock; MixLock only keeps two renderings from
// sharing the scratch buffers.
class tSynthVoice final : public tNYXMixerVoice
{
public:
    // Adds to what sum already holds instead of overwriting it, as other voices share the buffer.
    // The rate argument is ignored, because the synthesizer was made for the device's rate.
    void MixVoice(float *sum, vex_uint32 frames, vex_uint32 channels, vex_uint32) override
    {
        std::lock_guard lock(MixLock);
        // The buffers only grow, so once the largest pass has been seen no more memory is
        // allocated while mixing.
        if (Left.size() < frames)
        {
            Left.resize(frames);
            Right.resize(frames);
        }
        // Offset 0 and step 1 on two separate arrays: the left and right samples come out unmixed,
        // one array each.
        Synthesizer()->fluid_synth_write_float(Synth, int(frames), Left.data(), 0, 1, Right.data(), 0, 1);
        // sum moves on by one whole frame each time. With more than two channels only the first
        // two get sound; with one, the halves are averaged, so 0.4 and 0.2 add 0.3.
        for (vex_uint32 f = 0; f < frames; f++, sum += channels)
            if (channels >= 2)
            {
                sum[0] += Left[f];
                sum[1] += Right[f];
            }
            else
                sum[0] += (Left[f] + Right[f]) * 0.5f;
    }

    std::mutex MixLock; // the device's pass and a test's rendering

    fluid_settings_t *Settings = nullptr;
    fluid_synth_t *Synth = nullptr;
    vex_int Rate = 0;

private:
    std::vector<float> Left, Right;
};

std::mutex OutLock; // opening and closing
tSynthVoice &Voice = *new tSynthVoice(); // never freed: the audio thread may mix it while the process ends
// Atomic because the send functions read it without taking OutLock; it is changed only under that
// lock.
std::atomic<bool> Open{false};

std::mutex TapLock;
tNYXMIDITap Tap;

// Call it with OutLock held and the voice out of the device. The synthesizer goes before the
// settings it was made from, and the null pointers make a second call do nothing.
void DeleteSynth()
{
    if (Voice.Synth)
        Synthesizer()->delete_fluid_synth(Voice.Synth);
    if (Voice.Settings)
        Synthesizer()->delete_fluid_settings(Voice.Settings);
    Voice.Synth = nullptr;
    Voice.Settings = nullptr;
}

// Makes the synthesizer for that rate, with OutLock held by the caller. One already made for the
// same rate is reused with its loaded SoundFont; another rate means starting again, since the rate
// is fixed when the synthesizer is created.
bool MakeSynth(vex_int rate)
{
    if (Voice.Synth && Voice.Rate == rate)
        return true;
    DeleteSynth();
    if (!Synthesizer())
        return false;
    // A null function makes the library drop the messages of that level instead of printing them.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        Synthesizer()->fluid_set_log_function(level, nullptr, nullptr);
    Voice.Settings = Synthesizer()->new_fluid_settings();
    if (!Voice.Settings)
        return false;
    // Both settings must be in place before new_fluid_synth, which reads them as it builds the
    // synthesizer.
    Synthesizer()->fluid_settings_setnum(Voice.Settings, "synth.sample-rate", double(rate));
    // Samples are loaded as programs are selected, not the whole SoundFont at once.
    Synthesizer()->fluid_settings_setint(Voice.Settings, "synth.dynamic-sample-loading", 1);
    Voice.Synth = Synthesizer()->new_fluid_synth(Voice.Settings);
    // The last argument, 1, makes the channels take their presets from the newly loaded SoundFont.
    // On failure everything is deleted, so the next open starts from nothing.
    if (!Voice.Synth || Synthesizer()->fluid_synth_sfload(Voice.Synth, SoundFontPath, 1) == FLUID_FAILED)
    {
        NYXAddLog(ttstr(u"(info) MIDI output: cannot load the SoundFont ") + ttstr(SoundFontPath));
        DeleteSynth();
        return false;
    }
    Voice.Rate = rate;
    return true;
}

// Hands a copy of the bytes to the tap, with the current tick. The tap runs while TapLock is held,
// so it must not send MIDI or set a tap itself: the mutex cannot be taken twice by one thread.
void Tell(const vex_uint8 *data, size_t length)
{
    std::lock_guard lock(TapLock);
    if (Tap)
        Tap(NYXGetMIDITick(), std::vector<vex_uint8>(data, data + length));
}

// Data bytes of a short message by its status.
int DataBytes(vex_uint8 status)
{
    // The order of the tests matters: 0xC0 to 0xDF fall through to the second one. So 0x93 gives
    // 2, 0xC5 gives 1, and 0xF8 gives 0.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2)
        return 2;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3)
        return 1;
    return 0;
}

struct tSynthSetUp
{
    tSynthSetUp()
    {
        // NYXCloseMIDIOut takes OutLock itself, so the handler locks only after it has returned;
        // the voice is then out of the device before its synthesizer is deleted.
        NYXAddAtExitHandler(1000, [] {
            NYXCloseMIDIOut();
            std::lock_guard lock(OutLock);
            DeleteSynth();
        });
    }
} SynthSetUp;

} // namespace

// Opening twice does nothing. When the device or the synthesizer cannot be had, it returns quietly
// with Open still false, and messages sent afterwards are dropped.
void NYXOpenMIDIOut()
{
    std::lock_guard lock(OutLock);
    if (Open)
        return;
    vex_int rate = 0, channels = 0;
    vex_uint16 format = 0;
    try
    {
        NYXOpenDirectSound();
    }
    catch (...)
    {
        return;
    }
    NYXAddMixerVoice(&Voice); // opens the device's output, so its rate is known
    // With no usable rate from the device, 44100 is assumed.
    if (!NYXGetDirectSoundDeviceSpec(&rate, &channels, &format) || rate <= 0)
        rate = 44100;
    // The voice is taken out again before MakeSynth, which may delete the synthesizer that
    // MixVoice renders from.
    NYXRemoveMixerVoice(&Voice);
    if (!MakeSynth(rate))
        return;
    NYXAddMixerVoice(&Voice);
    // Set last, so a sender that sees Open true also finds Voice.Synth made.
    Open = true;
}

void NYXCloseMIDIOut()
{
    std::lock_guard lock(OutLock);
    if (!Open)
        return;
    NYXRemoveMixerVoice(&Voice);
    // The synthesizer outlives the closing, so without the reset its sounding notes and controller
    // values would carry over into the next open.
    Synthesizer()->fluid_synth_system_reset(Voice.Synth);
    Open = false;
}

bool NYXIsMIDIOutOpen() { return Open; }

// Renders the voice on demand, adding into sum, and returns the rate of the samples, or 0 with sum
// untouched when closed. Whatever it renders is gone from the device's own passes, as both advance
// the same synthesizer.
vex_int NYXRenderMIDIOut(float *sum, vex_uint32 frames, vex_uint32 channels)
{
    std::lock_guard lock(OutLock);
    if (!Open)
        return 0;
    Voice.MixVoice(sum, frames, channels, vex_uint32(Voice.Rate));
    return Voice.Rate;
}

void NYXSetMIDITap(tNYXMIDITap tap)
{
    std::lock_guard lock(TapLock);
    Tap = std::move(tap);
}

void NYXSendMIDIShort(vex_uint32 msg)
{
    if (!Open)
        return;
    // The delay comes before Tell, so the tick the tap receives is taken after the wait.
    NYXWaitMIDIDelay();
    // The status is the lowest byte. For 0x00643C90 the bytes are 0x90, 0x3C and 0x64: note on,
    // channel 0, key 60, velocity 100.
    const vex_uint8 bytes[3] = {vex_uint8(msg), vex_uint8(msg >> 8), vex_uint8(msg >> 16)};
    const vex_uint8 status = bytes[0];
    Tell(bytes, size_t(1 + DataBytes(status)));
    fluid_synth_t *synth = Voice.Synth;
    // Masking with 0x7F keeps the data in the range 0 to 127, whatever the top bits hold; the tap
    // has been given the bytes unmasked.
    const int channel = status & 0x0F, d1 = bytes[1] & 0x7F, d2 = bytes[2] & 0x7F;
    switch (status & 0xF0)
    {
    case 0x80:
        Synthesizer()->fluid_synth_noteoff(synth, channel, d1);
        break;
    case 0x90:
        Synthesizer()->fluid_synth_noteon(synth, channel, d1, d2);
        break;
    case 0xA0:
        Synthesizer()->fluid_synth_key_pressure(synth, channel, d1, d2);
        break;
    case 0xB0:
        Synthesizer()->fluid_synth_cc(synth, channel, d1, d2);
        break;
    case 0xC0:
        Synthesizer()->fluid_synth_program_change(synth, channel, d1);
        break;
    case 0xD0:
        Synthesizer()->fluid_synth_channel_pressure(synth, channel, d1);
        break;
    case 0xE0:
        // The first data byte is the low 7 bits: 0x00 and 0x40 give 64 << 7 = 8192, the centre of
        // the 14-bit range.
        Synthesizer()->fluid_synth_pitch_bend(synth, channel, d1 | d2 << 7);
        break;
    default:
        // Of the 0xF0 to 0xFF messages only the reset acts on the synthesizer; the others reach
        // just the tap.
        if (status == 0xFF)
            Synthesizer()->fluid_synth_system_reset(synth);
        break;
    }
}

void NYXSendMIDILong(const vex_uint8 *data, vex_int length)
{
    if (!Open || length <= 0)
        return;
    NYXWaitMIDIDelay();
    Tell(data, size_t(length));
    // The library wants the message without its framing bytes: of the six bytes F0 7E 7F 09 01 F7
    // it gets the four from 7E to 01. Data not framed this way goes to the tap only.
    if (length >= 2 && data[0] == 0xF0 && data[length - 1] == 0xF7)
        Synthesizer()->fluid_synth_sysex(Voice.Synth, reinterpret_cast<const char *>(data + 1), length - 2, nullptr, nullptr,
                          nullptr, 0);
}
