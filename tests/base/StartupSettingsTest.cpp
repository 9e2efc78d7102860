// Start-up settings: the memory rules over given memory sizes, the option settings, the engine switches
// and the start-up noise.
#include "NYXRandom.h"
#include "NYXStartupSettings.h"
#include "NYXThread.h"
#include "StartupTestSupport.h"
#include "VEXEngineSwitches.h"

#include <cstring>

namespace {

// Checks how a measured memory size and a list of options become global settings. The memory rules
// come first and record a memory figure, from which the option settings then work out the
// automatic graphic cache size. Because the results are globals, the fixture restores the defaults
// around each test, and the table tests do so again before each row. The remaining tests cover the
// timer period, the engine switches, the real memory size and the entropy pool.
class StartupSettings : public ::testing::Test
{
protected:
    void SetUp() override { NYXRestoreStartupDefaults(); }
    void TearDown() override
    {
        NYXRestoreStartupDefaults();
        VEXApplyEngineOptions(nullptr, nullptr, nullptr);
    }
    // Lines pile up over a whole test, so a test that compares them for each case has to clear
    // them first.
    tStartupLogCapture Log;

    // Each entry needs a value here; an option given without one goes in through
    // tNYXOptionSources, as in BareHoldAlphaMeansYes.
    static tNYXOptionList Options(std::vector<std::pair<const char16_t *, const char16_t *>> entries)
    {
        tNYXOptionList list;
        for (auto &[name, value] : entries)
            list.Set(name, ttstr(value));
        return list;
    }
};

// The 64-bit type matters: 24 * 1024 * MiB is 25769803776, which does not fit in 32 bits.
constexpr vex_uint64 MiB = 1024 * 1024;

TEST_F(StartupSettings, MemoryRules)
{
    struct Case
    {
        const char *what;
        vex_uint64 measured;
        bool low;
        const char *logged;
        // The figure has 32 bits, so 24 GiB is held at 0xFFFFFFFF. It is 0 up to and including 36
        // MiB, and also with low memory usage, although the log still shows the measured size.
        vex_uint32 figure;
        vex_int hashBits;
        vex_uint64 segmentCache;
        bool releaseAtOnce;
        // Follows from the figure, as no row sets -gclim: 1 GiB gives a tenth, 102.4, cut to 102,
        // while 100 MiB falls in the step that gives 8.
        vex_int64 graphicCacheMiB;
        vex_int glyphs;
    } cases[] = {
        {"32 MiB", 32 * MiB, false, "33554432", 0, 0, 0, true, 0, 100},
        {"36 MiB, the bound", 0x2400000, false, "37748736", 0, 0, 0, true, 0, 100},
        {"40 MiB", 40 * MiB, false, "41943040", 40 * MiB, 0, 0, true, 0, 100},
        {"50 MiB", 50 * MiB, false, "52428800", 50 * MiB, 4, 0x100000, false, 0, 100},
        {"100 MiB", 100 * MiB, false, "104857600", 100 * MiB, 32, 0x100000, false, 8, 1300},
        {"1 GiB", 1024 * MiB, false, "1073741824", 1024 * MiB, 32, 0x100000, false, 102, 1300},
        {"1 GiB, low usage", 1024 * MiB, true, "1073741824", 0, 0, 0, true, 0, 100},
        {"24 GiB", 24 * 1024 * MiB, false, "4294967295", 0xFFFFFFFF, 32, 0x100000, false, 409, 1300},
    };
    for (const Case &c : cases)
    {
        // The hash limit is only ever lowered, so without this the 0 of the first row would remain
        // and the later 4 and 32 would fail.
        NYXRestoreStartupDefaults();
        Log.Lines.clear();
        tNYXOptionList options = c.low ? Options({{u"-memusage", u"low"}}) : Options({});
        // Must run before the option settings, which read the figure set here. Exactly one log
        // line is expected from both calls together.
        NYXApplyPhysicalMemoryRules(c.measured, options);
        NYXApplyOptionSettings(options);
        EXPECT_EQ(Log.Lines, std::vector<std::string>{std::string("(info) Total physical memory : ") + c.logged})
            << c.what;
        EXPECT_EQ(NYXPhysicalMemoryFigure, c.figure) << c.what;
        EXPECT_EQ(VEXObjectHashBitsLimit, c.hashBits) << c.what;
        EXPECT_EQ(NYXSegmentCacheLimit, c.segmentCache) << c.what;
        EXPECT_EQ(NYXLayerCacheReleaseAtOnce, c.releaseAtOnce) << c.what;
        EXPECT_EQ(NYXGraphicCacheLimit, c.graphicCacheMiB * static_cast<vex_int64>(MiB)) << c.what;
        EXPECT_EQ(NYXGlyphCacheLimit, c.glyphs) << c.what;
    }
}

TEST_F(StartupSettings, HashBitsAreNeverRaised)
{
    VEXObjectHashBitsLimit = 2;
    tNYXOptionList options = Options({});
    // For 50 MiB the rule's limit is 4, as in the table above, but the smaller 2 already set has
    // to stay.
    NYXApplyPhysicalMemoryRules(50 * MiB, options);
    EXPECT_EQ(VEXObjectHashBitsLimit, 2);
}

TEST_F(StartupSettings, AutomaticGraphicCacheSteps)
{
    struct Case
    {
        vex_uint32 figure;
        vex_int megabytes;
    } cases[] = {
        {0, 0},           {0x4000000, 0},   {0x4000001, 4},  {0x6000000, 4},   {0x8000000, 8},   {0xC000000, 12},
        {0x10000000, 20}, {0x20000000, 40}, {0x20000001, 51}, {0xFFFFFFFF, 409},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NYXAutomaticGraphicCacheMegabytes(c.figure), c.megabytes) << std::hex << c.figure;
}

TEST_F(StartupSettings, OptionSettings)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<const char16_t *, const char16_t *>> options;
        vex_int64 graphicCacheMiB;
        vex_int split;
        bool holdAlpha;
        vex_int jpeg;
        vex_int period;
        vex_int threads;
    } cases[] = {
        {"defaults at 1 GiB", {}, 102, 1, false, 1, 1, 1},
        {"gclim 16", {{u"-gclim", u"16"}}, 16, 1, false, 1, 1, 1},
        {"gclim auto", {{u"-gclim", u"auto"}}, 102, 1, false, 1, 1, 1},
        {"gclim no number", {{u"-gclim", u"big"}}, 0, 1, false, 1, 1, 1},
        {"gsplit no", {{u"-gsplit", u"no"}}, 102, 0, false, 1, 1, 1},
        {"gsplit int", {{u"-gsplit", u"int"}}, 102, 2, false, 1, 1, 1},
        {"gsplit simple", {{u"-gsplit", u"simple"}}, 102, 1, false, 1, 1, 1},
        {"gsplit bidi", {{u"-gsplit", u"bidi"}}, 102, 3, false, 1, 1, 1},
        {"gsplit unknown", {{u"-gsplit", u"Bidi"}}, 102, 1, false, 1, 1, 1},
        {"holdalpha yes", {{u"-holdalpha", u"yes"}}, 102, 1, true, 1, 1, 1},
        {"holdalpha true", {{u"-holdalpha", u"true"}}, 102, 1, true, 1, 1, 1},
        {"holdalpha other", {{u"-holdalpha", u"Yes"}}, 102, 1, false, 1, 1, 1},
        {"jpegdec low", {{u"-jpegdec", u"low"}}, 102, 1, false, 0, 1, 1},
        {"jpegdec high", {{u"-jpegdec", u"high"}}, 102, 1, false, 2, 1, 1},
        {"jpegdec unknown", {{u"-jpegdec", u"best"}}, 102, 1, false, 1, 1, 1},
        {"timerprec higher", {{u"-timerprec", u"higher"}}, 102, 1, false, 1, 5, 1},
        {"timerprec normal", {{u"-timerprec", u"normal"}}, 102, 1, false, 1, 10, 1},
        {"timerprec unknown", {{u"-timerprec", u"low"}}, 102, 1, false, 1, 1, 1},
        {"drawthread auto", {{u"-drawthread", u"auto"}}, 102, 1, false, 1, 1, 0},
        {"drawthread 4", {{u"-drawthread", u"4"}}, 102, 1, false, 1, 1, 4},
    };
    for (const Case &c : cases)
    {
        NYXRestoreStartupDefaults();
        // The memory rules are not run here, so the figure is set by hand; 1 GiB makes the
        // automatic cache 102 MiB.
        NYXPhysicalMemoryFigure = 1024 * MiB;
        // Set to true beforehand so that the check below proves the option settings turn it off.
        NYXGraphicCacheRawMode = true;
        tNYXOptionList options = Options(c.options);
        NYXApplyOptionSettings(options);
        EXPECT_FALSE(NYXGraphicCacheRawMode) << c.what;
        EXPECT_EQ(NYXGraphicCacheLimit, c.graphicCacheMiB * static_cast<vex_int64>(MiB)) << c.what;
        EXPECT_EQ(NYXUpdateSplitMode, c.split) << c.what;
        EXPECT_EQ(NYXDefaultHoldAlpha, c.holdAlpha) << c.what;
        EXPECT_EQ(NYXJPEGLoadPrecision, c.jpeg) << c.what;
        // The period is marked as set even in rows without -timerprec, where it is 1.
        EXPECT_TRUE(NYXTimerPeriodSet) << c.what;
        EXPECT_EQ(NYXTimerPeriod, c.period) << c.what;
        EXPECT_EQ(ConfiguredThreadNum, c.threads) << c.what;
    }
}

TEST_F(StartupSettings, BareHoldAlphaMeansYes)
{
    tNYXOptionSources s;
    // The option comes as a program argument with no "=value" part, which the name and value pairs
    // of Options cannot express.
    s.Arguments = {"-holdalpha"};
    tNYXOptionList options(std::move(s));
    NYXApplyOptionSettings(options);
    EXPECT_TRUE(NYXDefaultHoldAlpha);
}

TEST_F(StartupSettings, TimerPeriodFitsTheDevice)
{
    // The wanted period comes first, then the device's smallest and largest: 5 is raised to 10
    // when the range starts there, and cut to 3 when it ends there.
    EXPECT_EQ(NYXFitTimerPeriod(5, 10, 1000), 10);
    EXPECT_EQ(NYXFitTimerPeriod(5, 1, 3), 3);
    EXPECT_EQ(NYXFitTimerPeriod(5, 1, 1000), 5);
    NYXApplyOptionSettings(*std::make_unique<tNYXOptionList>());
    EXPECT_TRUE(NYXTimerPeriodSet);
    NYXEndTimerPeriod();
    EXPECT_FALSE(NYXTimerPeriodSet);
}

TEST_F(StartupSettings, EngineSwitches)
{
    tNYXOptionList options = Options({{u"-debug", u"yes"}, {u"-evalcontext", u"global"}, {u"-unaryaster", u"compat"}});
    NYXApplyEngineSwitchOptions(options);
    EXPECT_TRUE(NYXEngineDebugMode);
    EXPECT_TRUE(NYXEngineEvalOnGlobal);
    EXPECT_TRUE(NYXEngineUnaryAsteriskCompat);
    // This list has no -evalcontext, yet the global switch must go back to false: settings from an
    // earlier list do not carry over.
    tNYXOptionList other = Options({{u"-debug", u"no"}});
    NYXApplyEngineSwitchOptions(other);
    EXPECT_FALSE(NYXEngineDebugMode);
    EXPECT_FALSE(NYXEngineEvalOnGlobal);
}

TEST_F(StartupSettings, RealMemoryAndNoise)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    vex_uint64 kb = 0;
    // The first line of /proc/meminfo is the label "MemTotal:" and a count of units of 1024 bytes,
    // hence the factor below.
    meminfo >> key >> kb;
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(NYXGetTotalPhysicalMemory(), kb * 1024);

    tNYXEntropyPoolState before, after;
    NYXReadEntropyPool(before);
    NYXPushStartupNoise();
    NYXReadEntropyPool(after);
    // The noise cannot be predicted, so the test asks only that the pool differs somewhere after
    // the push.
    EXPECT_NE(std::memcmp(before.Pool, after.Pool, sizeof before.Pool), 0);
}

} // namespace
