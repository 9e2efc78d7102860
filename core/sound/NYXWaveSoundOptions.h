// The "-ws" sound options, read once, and the table that turns linear volumes (0..100000) and pans
// (-100000..100000) into device levels in 1/100 dB (-10000 silent) and back.
#pragma once

#include "VEXString.h"
#include "VEXVariant.h"

#include <array>
#include <functional>

enum class tNYXForcedConversion
{
    None,
    To16bit,     // "i16"
    To16bitMono, // "i16m"
};

struct tNYXWaveSoundOptions
{
    vex_int LowDecodePriority = 1;  // 0..5
    vex_int HighDecodePriority = 4; // raised to the low one when that is higher
    bool ControlPrimary = true;     // keep the primary buffer playing while buffers play
    bool SoftwareBuffers = true;
    bool RecreateBuffers = false;
    vex_int Frequency = 44100;
    bool FloatSamples = false; // "f32"
    vex_int Bits = 16;
    vex_int PrimaryTry = -1; // -1: every step ("all")
    bool Use3D = false;
    tNYXForcedConversion ForcedConversion = tNYXForcedConversion::None;
    bool ExpandQuad = false; // never together with 3D
    vex_int Mute = 0;        // 0 never, 1 when minimized, 2 when not active
    vex_int MuteVolume = 0;  // 0..100000
    vex_int L1Length = 1000; // ms
    vex_int L2Length = 1000; // ms
    vex_int VolumeFactor = 3322;
};

// The options as `lookup` (name -> value, false when not given) answers them.
using tNYXOptionLookup = std::function<bool(const vex_char *name, tVEXVariant *value)>;
tNYXWaveSoundOptions NYXParseWaveSoundOptions(const tNYXOptionLookup &lookup);

// Reads the process's options the first time (later calls keep the first reading) and sets the
// four-channel expansion of the output formats from them.
void NYXReadWaveSoundOptions();
const tNYXWaveSoundOptions &NYXGetWaveSoundOptions(); // reads them first when needed

// The 101 levels of volumes 0, 1000, ..., 100000: entry 0 is -10000, entry i is log10(i / 100) x factor
// truncated toward zero.
class tNYXLevelTable
{
public:
    explicit tNYXLevelTable(vex_int factor);
    vex_int32 VolumeToLevel(vex_int32 volume) const;
    vex_int32 LevelToVolume(vex_int32 level) const;
    // A negative pan attenuates the right side (negative device pan), a positive one the left.
    vex_int32 PanToDevicePan(vex_int32 pan) const;
    vex_int32 DevicePanToPan(vex_int32 devicepan) const;
    vex_int32 Entry(vex_int i) const { return Entries[i]; }

private:
    vex_int Factor;
    std::array<vex_int32, 101> Entries;
};

// The process's table, built at first use with the factor of the options.
const tNYXLevelTable &NYXGetLevelTable();
vex_int32 NYXVolumeToDirectSoundLevel(vex_int32 volume);
vex_int32 NYXDirectSoundLevelToVolume(vex_int32 level);
vex_int32 NYXPanToDirectSoundPan(vex_int32 pan);
vex_int32 NYXDirectSoundPanToPan(vex_int32 devicepan);

// The volume the application's focus allows (0..100000): with m the larger of the mute option and the
// global focus mode, m 1 mutes to the mute volume while minimized, m 2 also while not active. Muting to 0
// when not active is left to the device's own focus rule (full volume here).
vex_int32 NYXFocusVolume(const tNYXWaveSoundOptions &options, vex_int globalfocusmode, bool active, bool restored);
