// The sound options as one table of option texts and the settings they give, and the level table with
// its conversions both ways.
#include "sound/NYXWaveSoundOptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

namespace {

using tOptions = std::map<std::u16string, std::u16string>;

// Runs the parser with a lookup backed by the map. A name that is not in the map answers false and
// leaves the value untouched, so the parser sees the option as not given and an empty map yields
// the defaults.
tNYXWaveSoundOptions Parse(const tOptions &given)
{
    return NYXParseWaveSoundOptions([&](const vex_char *name, tVEXVariant *value) {
        auto it = given.find(name);
        if (it == given.end())
            return false;
        *value = ttstr(it->second.c_str());
        return true;
    });
}

// One row of the table. The expectation starts as a default tNYXWaveSoundOptions and `change`
// edits only what the given texts should alter, so an empty `change` means that the parsed result
// must equal the defaults.
struct tOptionCase
{
    const char *what;
    tOptions given;
    std::function<void(tNYXWaveSoundOptions &)> change; // applied to the defaults gives the expectation
};

// Compares field by field, so that a failure names the setting that differs. A setting added to
// the options has to be added here too, or no row will notice a change in it.
void ExpectEqual(const tNYXWaveSoundOptions &a, const tNYXWaveSoundOptions &b)
{
    EXPECT_EQ(a.LowDecodePriority, b.LowDecodePriority);
    EXPECT_EQ(a.HighDecodePriority, b.HighDecodePriority);
    EXPECT_EQ(a.ControlPrimary, b.ControlPrimary);
    EXPECT_EQ(a.SoftwareBuffers, b.SoftwareBuffers);
    EXPECT_EQ(a.RecreateBuffers, b.RecreateBuffers);
    EXPECT_EQ(a.Frequency, b.Frequency);
    EXPECT_EQ(a.FloatSamples, b.FloatSamples);
    EXPECT_EQ(a.Bits, b.Bits);
    EXPECT_EQ(a.PrimaryTry, b.PrimaryTry);
    EXPECT_EQ(a.Use3D, b.Use3D);
    EXPECT_EQ(a.ForcedConversion, b.ForcedConversion);
    EXPECT_EQ(a.ExpandQuad, b.ExpandQuad);
    EXPECT_EQ(a.Mute, b.Mute);
    EXPECT_EQ(a.MuteVolume, b.MuteVolume);
    EXPECT_EQ(a.L1Length, b.L1Length);
    EXPECT_EQ(a.L2Length, b.L2Length);
    EXPECT_EQ(a.VolumeFactor, b.VolumeFactor);
}

TEST(WaveSoundOptions, OptionRows)
{
    using O = tNYXWaveSoundOptions;
    // Rows with an empty change cover texts that are refused and texts that ask for what already
    // holds. Limits are tried from both sides: for the lengths 1 and 599999 are taken, while 0 and
    // 600000 leave the default. A mute volume is given in percent and kept in thousandths of it,
    // so 50 becomes 50000, while 150 is dropped instead of being cut to 100. The decode priority
    // is cut to its range instead: 9 gives 5 and -2 gives 0.
    const tOptionCase cases[] = {
        {"defaults", {}, [](O &) {}},
        {"decode priority clamped", {{u"-wsdecpri", u"9"}}, [](O &o) { o.LowDecodePriority = o.HighDecodePriority = 5; }},
        {"decode priority below the high one", {{u"-wsdecpri", u"3"}}, [](O &o) { o.LowDecodePriority = 3; }},
        {"decode priority negative", {{u"-wsdecpri", u"-2"}}, [](O &o) { o.LowDecodePriority = 0; }},
        {"primary control off", {{u"-wscontrolpri", u"no"}}, [](O &o) { o.ControlPrimary = false; }},
        {"primary control, case matters", {{u"-wscontrolpri", u"YES"}}, [](O &o) { o.ControlPrimary = false; }},
        {"software buffers off", {{u"-wssoft", u"no"}}, [](O &o) { o.SoftwareBuffers = false; }},
        {"software buffers, other text", {{u"-wssoft", u"off"}}, [](O &) {}},
        {"recreate", {{u"-wsrecreate", u"yes"}}, [](O &o) { o.RecreateBuffers = true; }},
        {"frequency", {{u"-wsfreq", u"48000"}}, [](O &o) { o.Frequency = 48000; }},
        {"frequency not a number", {{u"-wsfreq", u"48k"}}, [](O &) {}},
        {"float samples", {{u"-wsbits", u"f32"}}, [](O &o) { o.FloatSamples = true; o.Bits = 32; }},
        {"24-bit integers", {{u"-wsbits", u"i24"}}, [](O &o) { o.Bits = 24; }},
        {"bits without the i", {{u"-wsbits", u"24"}}, [](O &) {}},
        {"bits, i without a number", {{u"-wsbits", u"ix"}}, [](O &) {}},
        {"primary tries", {{u"-wspritry", u"0"}}, [](O &o) { o.PrimaryTry = 0; }},
        {"primary tries, all", {{u"-wspritry", u"all"}}, [](O &) {}},
        {"3D", {{u"-wsuse3d", u"yes"}}, [](O &o) { o.Use3D = true; }},
        {"3D off", {{u"-wsuse3d", u"no"}}, [](O &) {}},
        {"forced 16-bit", {{u"-wsforcecnv", u"i16"}}, [](O &o) { o.ForcedConversion = tNYXForcedConversion::To16bit; }},
        {"forced 16-bit mono", {{u"-wsforcecnv", u"i16m"}},
         [](O &o) { o.ForcedConversion = tNYXForcedConversion::To16bitMono; }},
        {"forced conversion, other text", {{u"-wsforcecnv", u"f32"}}, [](O &) {}},
        {"quad", {{u"-wsexpandquad", u"yes"}}, [](O &o) { o.ExpandQuad = true; }},
        {"quad with 3D", {{u"-wsexpandquad", u"yes"}, {u"-wsuse3d", u"yes"}}, [](O &o) { o.Use3D = true; }},
        {"mute when minimized", {{u"-wsmute", u"minimize"}}, [](O &o) { o.Mute = 1; }},
        {"mute when not active", {{u"-wsmute", u"deactive"}}, [](O &o) { o.Mute = 2; }},
        {"mute yes", {{u"-wsmute", u"yes"}}, [](O &o) { o.Mute = 2; }},
        {"mute never", {{u"-wsmute", u"never"}}, [](O &) {}},
        {"mute volume", {{u"-wsmutevol", u"50"}}, [](O &o) { o.MuteVolume = 50000; }},
        {"mute volume out of range", {{u"-wsmutevol", u"150"}}, [](O &) {}},
        {"L1 length", {{u"-wsl1len", u"599999"}}, [](O &o) { o.L1Length = 599999; }},
        {"L1 length too short", {{u"-wsl1len", u"0"}}, [](O &) {}},
        {"L2 length too long", {{u"-wsl2len", u"600000"}}, [](O &) {}},
        {"L2 length", {{u"-wsl2len", u"1"}}, [](O &o) { o.L2Length = 1; }},
        {"volume factor", {{u"-wsvolfactor", u"5000"}}, [](O &o) { o.VolumeFactor = 5000; }},
        {"volume factor out of range", {{u"-wsvolfactor", u"200000"}}, [](O &) {}},
        {"older volume factor name", {{u"-dsvolfactor", u"2000"}}, [](O &o) { o.VolumeFactor = 2000; }},
        {"newer name wins", {{u"-dsvolfactor", u"2000"}, {u"-wsvolfactor", u"0"}}, [](O &) {}},
        {"huge number", {{u"-wsfreq", u"99999999999"}}, [](O &) {}},
    };
    for (const tOptionCase &c : cases)
    {
        // All rows fail at the same lines of ExpectEqual; the trace tells which row it was.
        SCOPED_TRACE(c.what);
        tNYXWaveSoundOptions expected;
        c.change(expected);
        ExpectEqual(Parse(c.given), expected);
    }
}

TEST(WaveSoundOptions, VolumesAndPansToLevels)
{
    // A factor of 3322 makes half the volume almost exactly 1000 level units: 3322 * log10(0.5) is
    // about -1000.02, so 50000 gives -1000 and 25000 gives -2000.
    const tNYXLevelTable table(3322);
    // The table works in whole thousands, so 999 counts as 0 and gets the lowest level. Values
    // outside 0 to 100000 are cut to the ends, up to the limits of the integer type.
    const std::pair<vex_int32, vex_int32> volumes[] = {{999, -10000}, {0, -10000}, {-5000, -10000}, {25000, -2000},
                                                       {50000, -1000}, {100000, 0}, {INT_MAX, 0}, {INT_MIN, -10000}};
    for (const auto &[volume, level] : volumes)
        EXPECT_EQ(table.VolumeToLevel(volume), level) << volume;
    // A pan uses the level of what is left on the weaker side: 50000 leaves 50000, whose level is
    // -1000, and the sign of the pan is put back. INT_MIN is a row because it has no positive
    // counterpart in 32 bits.
    const std::pair<vex_int32, vex_int32> pans[] = {{-100000, -10000}, {-50000, -1000}, {0, 0},
                                                    {100000, 10000},   {50000, 1000},    {INT_MIN, -10000}};
    for (const auto &[pan, devicepan] : pans)
        EXPECT_EQ(table.PanToDevicePan(pan), devicepan) << pan;
    // Entry takes the percent and VolumeToLevel the volume, so 50 and 50000 must meet in the same
    // entry: 5000 * log10(0.5) is about -1505.15, kept as -1505.
    EXPECT_EQ(tNYXLevelTable(5000).Entry(50), -1505);
    EXPECT_EQ(tNYXLevelTable(5000).VolumeToLevel(50000), -1505);
}

TEST(WaveSoundOptions, LevelsBackToVolumesAndPans)
{
    const tNYXLevelTable table(3322);
    // The way back gives whole thousands, so -9999 ends at 0. Levels above 0 are not cut to
    // 100000: INT_MAX gives 2147483000, the largest multiple of 1000 that a 32-bit integer holds.
    const std::pair<vex_int32, vex_int32> levels[] = {{-10000, 0}, {INT_MIN, 0}, {0, 100000}, {-1000, 50000},
                                                      {-2000, 25000}, {-9999, 0}, {INT_MAX, 2147483000}};
    for (const auto &[level, volume] : levels)
        EXPECT_EQ(table.LevelToVolume(level), volume) << level;
    // Unlike the volumes, pans are cut at the upper end on the way back too, so INT_MAX gives
    // 100000.
    const std::pair<vex_int32, vex_int32> pans[] = {{-10000, -100000}, {10000, 100000}, {0, 0},
                                                    {-1000, -50000},   {1000, 50000},   {INT_MAX, 100000}};
    for (const auto &[devicepan, pan] : pans)
        EXPECT_EQ(table.DevicePanToPan(devicepan), pan) << devicepan;
}

} // namespace

namespace {

TEST(WaveSoundOptions, FocusVolume)
{
    struct tCase
    {
        vex_int mute, mutevol, focusmode;
        bool active, restored;
        vex_int32 volume;
    };
    // The larger of the option and the global focus mode decides. A mute volume of 0 matters only
    // with the mode that won: from the option it leaves 100000, from the global setting it gives
    // 0.
    const tCase cases[] = {
        {0, 20000, 0, false, false, 100000}, // never muted
        {1, 20000, 0, false, true, 100000},  // minimize mode: not active but restored
        {1, 20000, 0, true, false, 20000},   // minimized
        {2, 20000, 0, false, true, 20000},   // deactive mode: not active
        {2, 20000, 0, true, true, 100000},
        {2, 0, 0, false, false, 100000},     // muting to silence is left to the device
        {0, 30000, 2, false, true, 30000},   // the global focus mode is larger
        {1, 30000, 2, false, true, 30000},
        {2, 30000, 1, false, true, 30000},   // the option is larger
        {0, 30000, 7, false, false, 100000}, // unknown modes do not mute
        {0, 0, 1, true, false, 0},           // the mode from the global setting mutes to 0
    };
    for (const tCase &c : cases)
    {
        tNYXWaveSoundOptions options;
        options.Mute = c.mute;
        options.MuteVolume = c.mutevol;
        EXPECT_EQ(NYXFocusVolume(options, c.focusmode, c.active, c.restored), c.volume)
            << c.mute << " " << c.mutevol << " " << c.focusmode << " " << c.active << c.restored;
    }
}

} // namespace
