// The sound options and the level table.
#include "NYXWaveSoundOptions.h"

#include "NYXOptions.h"
#include "VEXError.h"
#include "platform/NYXWaveOutputFormat.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

// The value of an option as a text, when given.
std::optional<ttstr> Text(const tNYXOptionLookup &lookup, const vex_char *name)
{
    // Options are compared and parsed as text, so a value given as a number and one given as a
    // string are handled alike.
    tVEXVariant value;
    if (!lookup(name, &value))
        return std::nullopt;
    return ttstr(value);
}

// An integer text: optional sign and decimal digits, nothing else; out of the 32-bit range counts as
// not a number.
std::optional<vex_int> ParseInteger(const ttstr &text)
{
    const vex_char *p = text.c_str();
    bool negative = false;
    if (*p == u'-' || *p == u'+')
        negative = *p++ == u'-';
    // Rejects an empty text and a lone sign.
    if (!*p)
        return std::nullopt;
    vex_int64 n = 0;
    for (; *p; p++)
    {
        if (*p < u'0' || *p > u'9')
            return std::nullopt;
        n = n * 10 + (*p - u'0');
        // The bound is one above INT32_MAX so that the digits of -2147483648 get through. Testing
        // after each digit also keeps n small enough that the next multiplication cannot overflow
        // 64 bits.
        if (n > vex_int64(INT32_MAX) + 1)
            return std::nullopt;
    }
    n = negative ? -n : n;
    // Here a positive 2147483648, let through by the loop for the negative case, is refused.
    if (n > INT32_MAX)
        return std::nullopt;
    return static_cast<vex_int>(n);
}

std::optional<vex_int> Integer(const tNYXOptionLookup &lookup, const vex_char *name)
{
    std::optional<ttstr> text = Text(lookup, name);
    // A missing option and a malformed one give the same empty result, so in both cases the caller
    // keeps its default.
    return text ? ParseInteger(*text) : std::nullopt;
}

// Sets target from an integer option whose value lies in min..max; other values are ignored.
void IntegerInRange(const tNYXOptionLookup &lookup, const vex_char *name, vex_int min, vex_int max, vex_int &target)
{
    std::optional<vex_int> v = Integer(lookup, name);
    if (v && *v >= min && *v <= max)
        target = *v;
}

bool Is(const std::optional<ttstr> &text, const vex_char *value) { return text && *text == value; }

// ProcessOptions is written once, under this flag; readers go through NYXReadWaveSoundOptions
// first and then need no lock.
std::once_flag OptionsRead;
tNYXWaveSoundOptions ProcessOptions;

} // namespace

tNYXWaveSoundOptions NYXParseWaveSoundOptions(const tNYXOptionLookup &lookup)
{
    // Starts from the defaults of the struct; the options below override single fields.
    tNYXWaveSoundOptions o;
    if (std::optional<vex_int> v = Integer(lookup, u"-wsdecpri"))
        o.LowDecodePriority = std::clamp(*v, 0, 5);
    // Keeps the high priority at or above the low one: -wsdecpri=5 sets low to 5 and lifts high
    // from 4 to 5.
    o.HighDecodePriority = std::max(o.HighDecodePriority, o.LowDecodePriority);
    // On when the option is absent or "yes"; another value turns it off. The next option differs:
    // there just "no" turns it off.
    o.ControlPrimary = Is(Text(lookup, u"-wscontrolpri"), u"yes") || !Text(lookup, u"-wscontrolpri");
    o.SoftwareBuffers = !Is(Text(lookup, u"-wssoft"), u"no");
    o.RecreateBuffers = Is(Text(lookup, u"-wsrecreate"), u"yes");
    if (std::optional<vex_int> v = Integer(lookup, u"-wsfreq"))
        o.Frequency = *v;
    if (std::optional<ttstr> bits = Text(lookup, u"-wsbits"))
    {
        if (*bits == u"f32")
        {
            o.FloatSamples = true;
            o.Bits = 32;
        }
        else if ((*bits)[0] == u'i')
        {
            // "i24" parses "24" and gives 24-bit integer samples. If the rest is no number, both
            // the sample type and the bit count keep their defaults.
            if (std::optional<vex_int> n = ParseInteger(ttstr(bits->c_str() + 1)))
            {
                o.FloatSamples = false;
                o.Bits = *n;
            }
        }
    }
    if (std::optional<ttstr> tries = Text(lookup, u"-wspritry"); tries && *tries != u"all")
        if (std::optional<vex_int> n = ParseInteger(*tries))
            o.PrimaryTry = *n;
    // Giving the option with a value other than "no" turns 3D on; leaving it out keeps it off.
    o.Use3D = Text(lookup, u"-wsuse3d") && !Is(Text(lookup, u"-wsuse3d"), u"no");
    if (std::optional<ttstr> cnv = Text(lookup, u"-wsforcecnv"))
        o.ForcedConversion = *cnv == u"i16"    ? tNYXForcedConversion::To16bit
                             : *cnv == u"i16m" ? tNYXForcedConversion::To16bitMono
                                               : tNYXForcedConversion::None;
    // Reads Use3D, so it has to come after the line that sets it; 3D wins when both are asked for.
    o.ExpandQuad = Is(Text(lookup, u"-wsexpandquad"), u"yes") && !o.Use3D;
    if (std::optional<ttstr> mute = Text(lookup, u"-wsmute"))
    {
        if (*mute == u"no" || *mute == u"never")
            o.Mute = 0;
        else if (*mute == u"minimize")
            o.Mute = 1;
        else if (*mute == u"yes" || *mute == u"deactive")
            o.Mute = 2;
    }
    // -1 lies outside the accepted 0..100 and so marks "not given or not valid". A given 50
    // becomes 50000 on the volume scale.
    vex_int mutevol = -1;
    IntegerInRange(lookup, u"-wsmutevol", 0, 100, mutevol);
    if (mutevol >= 0)
        o.MuteVolume = mutevol * 1000;
    IntegerInRange(lookup, u"-wsl1len", 1, 599999, o.L1Length);
    IntegerInRange(lookup, u"-wsl2len", 1, 599999, o.L2Length);
    // the older name holds only when the newer one is not given
    IntegerInRange(lookup, Text(lookup, u"-wsvolfactor") ? u"-wsvolfactor" : u"-dsvolfactor", 1, 199999,
                   o.VolumeFactor);
    return o;
}

void NYXReadWaveSoundOptions()
{
    // Concurrent first callers wait here until the reading is done. If it throws, the flag stays
    // unset and the next call tries again.
    std::call_once(OptionsRead, [] {
        ProcessOptions = NYXParseWaveSoundOptions(NYXGetCommandLine);
        NYXSetWaveExpandQuad(ProcessOptions.ExpandQuad);
    });
}

const tNYXWaveSoundOptions &NYXGetWaveSoundOptions()
{
    NYXReadWaveSoundOptions();
    return ProcessOptions;
}

// --- Levels ------------------------------------------------------------------------------------------

tNYXLevelTable::tNYXLevelTable(vex_int factor) : Factor(factor)
{
    // The logarithm of 0 is minus infinity, so silence gets a fixed entry. With factor 3322, entry
    // 50 is log10(0.5) x 3322 = -1000.02, truncated to -1000, and entry 100 is 0.
    Entries[0] = -10000;
    for (int i = 1; i <= 100; i++)
        Entries[i] = static_cast<vex_int32>(std::trunc(std::log10(i / 100.0) * factor));
}

vex_int32 tNYXLevelTable::VolumeToLevel(vex_int32 volume) const
{
    // Whole thousands select the entry, so 50000 and 50999 both give entry 50; volumes outside the
    // range use the nearest end.
    return Entries[std::clamp(volume / 1000, 0, 100)];
}

vex_int32 tNYXLevelTable::LevelToVolume(vex_int32 level) const
{
    if (level <= -10000)
        return 0;
    // levels above 0 are louder than full volume; saturate instead of leaving the 32-bit range
    const double percent = std::min(std::trunc(std::pow(10.0, double(level) / Factor) * 100), double(INT32_MAX / 1000));
    return static_cast<vex_int32>(percent) * 1000;
}

vex_int32 tNYXLevelTable::PanToDevicePan(vex_int32 pan) const
{
    const vex_int i = std::clamp(pan / 1000, -100, 100);
    // Both sides use the same attenuation curve, with the sign telling the side. With factor 3322,
    // pan -50000 reads entry 50 and gives -1000, pan 50000 gives 1000, and the centre gives 0 from
    // entry 100.
    return i < 0 ? Entries[100 + i] : -Entries[100 - i];
}

vex_int32 tNYXLevelTable::DevicePanToPan(vex_int32 devicepan) const
{
    if (devicepan <= -10000)
        return -100000;
    if (devicepan >= 10000)
        return 100000;
    // The attenuated side's remaining percentage is turned back into a distance from the centre:
    // -1000 with factor 3322 leaves 50 percent, so 50 - 100 gives pan -50000.
    if (devicepan < 0)
        return (static_cast<vex_int32>(std::trunc(std::pow(10.0, double(devicepan) / Factor) * 100)) - 100) * 1000;
    return (100 - static_cast<vex_int32>(std::trunc(std::pow(10.0, double(-devicepan) / Factor) * 100))) * 1000;
}

const tNYXLevelTable &NYXGetLevelTable()
{
    // The factor is taken at the first call, and the table stays the same for the rest of the
    // process.
    static const tNYXLevelTable table(NYXGetWaveSoundOptions().VolumeFactor);
    return table;
}

vex_int32 NYXVolumeToDirectSoundLevel(vex_int32 volume) { return NYXGetLevelTable().VolumeToLevel(volume); }
vex_int32 NYXDirectSoundLevelToVolume(vex_int32 level) { return NYXGetLevelTable().LevelToVolume(level); }
vex_int32 NYXPanToDirectSoundPan(vex_int32 pan) { return NYXGetLevelTable().PanToDevicePan(pan); }
vex_int32 NYXDirectSoundPanToPan(vex_int32 devicepan) { return NYXGetLevelTable().DevicePanToPan(devicepan); }

vex_int32 NYXFocusVolume(const tNYXWaveSoundOptions &options, vex_int globalfocusmode, bool active, bool restored)
{
    constexpr vex_int32 Full = 100000;
    // Tested before the global mode is considered, so this combination gives full volume even
    // while minimized.
    if (options.Mute == 2 && options.MuteVolume == 0)
        return Full;
    // The stricter setting wins: a mute option of 0 with a global mode of 2 still mutes an
    // inactive application.
    switch (std::max(options.Mute, globalfocusmode))
    {
    case 1:
        return restored ? Full : options.MuteVolume;
    case 2:
        return active && restored ? Full : options.MuteVolume;
    default:
        return Full;
    }
}
