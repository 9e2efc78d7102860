/*
 * Works out process-wide settings from the measured memory and the option list and leaves them in
 * globals. Start-up has two stages: NYXBeforeSystemInit builds the option list, applies the memory
 * rules and chooses the project directory, and NYXAfterSystemInit applies the remaining settings.
 * The order matters, because the memory figure stored by the first stage decides the automatic
 * graphic cache size and the low-memory font cache in the second. Both stages also feed system
 * facts into the environment noise.
 */
#include "NYXStartupSettings.h"

#include "NYXProjectChoice.h"

#include "NYXBaseVisualHooks.h"
#include "NYXCPU.h"
#include "NYXHardwareException.h"
#include "NYXOptions.h"
#include "NYXRandom.h"
#include "NYXThread.h"
#include "VEXEngineSwitches.h"

#include <cstring>
#include <ctime>
#include <sys/random.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

// Apart from NYXRunningOnNT, the initial values here are repeated in NYXRestoreStartupDefaults;
// change both together.
vex_uint64 NYXSegmentCacheLimit = 0x100000;
bool NYXLayerCacheReleaseAtOnce = false;
vex_int NYXUpdateSplitMode = 1;
bool NYXDefaultHoldAlpha = false;
vex_int64 NYXGraphicCacheLimit = 0;
bool NYXGraphicCacheRawMode = false;
vex_int NYXGlyphCacheLimit = 1300;
vex_int NYXJPEGLoadPrecision = 1;

vex_uint32 NYXPhysicalMemoryFigure = 0;
bool NYXRunningOnNT = true;
vex_int NYXTimerPeriod = 0;
bool NYXTimerPeriodSet = false;

// NYXSetFontCacheForLowMem belongs to the glyph cache (core/visual/NYXGlyphCache.cpp).

void NYXRestoreStartupDefaults()
{
    NYXSegmentCacheLimit = 0x100000;
    NYXLayerCacheReleaseAtOnce = false;
    NYXUpdateSplitMode = 1;
    NYXDefaultHoldAlpha = false;
    NYXGraphicCacheLimit = 0;
    NYXGraphicCacheRawMode = false;
    NYXGlyphCacheLimit = 1300;
    NYXJPEGLoadPrecision = 1;
    NYXPhysicalMemoryFigure = 0;
    NYXTimerPeriod = 0;
    NYXTimerPeriodSet = false;
    VEXObjectHashBitsLimit = 32;
    ConfiguredThreadNum = 1;
}

namespace {

// Taking the value by reference keeps an array an array, so the 16 random bytes are pushed whole
// and not as a pointer.
template <class T> void PushNoise(const T &value) { NYXPushEnvironNoise(&value, static_cast<vex_int>(sizeof value)); }

// An option's value compared with the texts of a table; false when absent or none matches.
struct tChoice
{
    const char16_t *Text;
    vex_int Value;
};
// Without a match out stays untouched, so the caller's default stands.
template <size_t N> bool Choose(tNYXOptionList &options, const vex_char *name, const tChoice (&choices)[N], vex_int &out)
{
    ttstr value;
    if (!options.GetText(name, value))
        return false;
    for (const tChoice &c : choices)
        if (value == c.Text)
        {
            out = c.Value;
            return true;
        }
    return false;
}

// An option's value read as a script number would be.
vex_int64 OptionInteger(const ttstr &value) { return tVEXVariant(value).AsInteger(); }

} // namespace

vex_uint64 NYXGetTotalPhysicalMemory()
{
    struct sysinfo info;
    std::memset(&info, 0, sizeof info);
    // A failure returns 0, which NYXApplyPhysicalMemoryRules then treats as a low-memory machine.
    if (sysinfo(&info) != 0)
        return 0;
    PushNoise(info);
    // totalram counts units of mem_unit bytes: 2097152 units of 4096 make 8589934592 bytes.
    // Widening before the multiplication keeps such a product from overflowing where long has 32
    // bits.
    return static_cast<vex_uint64>(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
}

void NYXPushStartupNoise()
{
    timespec monotonic{}, realtime{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    PushNoise(monotonic);
    unsigned char random[16] = {};
    // GRND_NONBLOCK makes the call fail at once when the random pool is not ready, so start-up
    // goes on without these bytes instead of waiting.
    if (getrandom(random, sizeof random, GRND_NONBLOCK) > 0)
        PushNoise(random);
    PushNoise(getpid());
    PushNoise(gettid());
    clock_gettime(CLOCK_REALTIME, &realtime);
    PushNoise(realtime);
}

void NYXApplyPhysicalMemoryRules(vex_uint64 measuredBytes, tNYXOptionList &options)
{
    // Clamped, not cut: 8 GB cast straight to 32 bits would become 0 and pass for a low-memory
    // machine.
    vex_uint32 figure = measuredBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<vex_uint32>(measuredBytes);
    ttstr line;
    line.Format(u"(info) Total physical memory : %u", static_cast<unsigned>(figure));
    NYXStartupLog(line);
    ttstr usage;
    // Tested after the log line, so the log shows the measured figure even with -memusage=low.
    if (options.GetText(u"-memusage", usage) && usage == u"low")
        figure = 0;
    // Up to 36 MB counts as 0. Between that and 48 MB the figure is kept but the caches below are
    // still cut: 40 MB stays 40 MB with a segment cache of 0.
    if (figure <= 0x2400000)
        figure = 0;
    if (figure < 0x3000000)
    {
        NYXSegmentCacheLimit = 0;
        NYXLayerCacheReleaseAtOnce = true;
    }
    VEXLimitObjectHashBits(figure, false);
    NYXPhysicalMemoryFigure = figure;
}

vex_int NYXAutomaticGraphicCacheMegabytes(vex_uint32 figure)
{
    struct Step
    {
        vex_uint32 UpTo;
        vex_int Megabytes;
    };
    static constexpr Step steps[] = {
        {0x4000000, 0}, {0x6000000, 4}, {0x8000000, 8}, {0xC000000, 12}, {0x10000000, 20}, {0x20000000, 40},
    };
    // The first bound not below the figure wins: 80 MB is over 64 MB but within 96 MB, so it gets
    // 4.
    for (const Step &s : steps)
        if (figure <= s.UpTo)
            return s.Megabytes;
    // Above 512 MB it is one megabyte for every 10 MB: 1 GB gives 102, and the clamped maximum
    // figure gives 409.
    return static_cast<vex_int>(figure / 0xA00000);
}

vex_int NYXFitTimerPeriod(vex_int period, vex_int minimum, vex_int maximum)
{
    if (period < minimum)
        period = minimum;
    if (period > maximum)
        period = maximum;
    return period;
}

namespace {

// What the timer device offers, in milliseconds.
constexpr vex_int TimerMinimumPeriod = 1;
constexpr vex_int TimerMaximumPeriod = 1000000;

} // namespace

void NYXApplyOptionSettings(tNYXOptionList &options)
{
    NYXGraphicCacheRawMode = false;

    ttstr gclim;
    vex_int64 megabytes = options.GetText(u"-gclim", gclim) && gclim != u"auto"
                              ? OptionInteger(gclim)
                              : NYXAutomaticGraphicCacheMegabytes(NYXPhysicalMemoryFigure);
    // The product is 64-bit, so -gclim=4096 gives 4294967296 bytes without overflow.
    NYXGraphicCacheLimit = megabytes * 1048576;
    // Also true for the figure 0 that -memusage=low leaves behind.
    if (NYXPhysicalMemoryFigure <= 0x4000000)
        NYXBaseVisualHooks.SetFontCacheForLowMem();

    static constexpr tChoice splits[] = {{u"no", 0}, {u"int", 2}, {u"yes", 1}, {u"simple", 1}, {u"bidi", 3}};
    Choose(options, u"-gsplit", splits, NYXUpdateSplitMode);

    ttstr holdalpha;
    // Unlike the options read through Choose, an unknown word here sets false instead of keeping
    // the previous value.
    if (options.GetText(u"-holdalpha", holdalpha))
        NYXDefaultHoldAlpha = holdalpha == u"yes" || holdalpha == u"true";

    static constexpr tChoice precisions[] = {{u"normal", 1}, {u"low", 0}, {u"high", 2}};
    Choose(options, u"-jpegdec", precisions, NYXJPEGLoadPrecision);

    // An absent or unknown -timerprec keeps 1, the same as "high".
    vex_int period = 1;
    static constexpr tChoice periods[] = {{u"high", 1}, {u"higher", 5}, {u"normal", 10}};
    Choose(options, u"-timerprec", periods, period);

    ttstr drawthread;
    if (options.GetText(u"-drawthread", drawthread))
        ConfiguredThreadNum = drawthread == u"auto" ? 0 : static_cast<vex_int>(OptionInteger(drawthread));

    // The system's timers need no period set; the chosen one is only recorded.
    if (period != 0)
    {
        NYXTimerPeriod = NYXFitTimerPeriod(period, TimerMinimumPeriod, TimerMaximumPeriod);
        NYXTimerPeriodSet = true;
    }
}

void NYXApplyEngineSwitchOptions(tNYXOptionList &options)
{
    ttstr debug, evalcontext, unaryaster;
    options.GetText(u"-debug", debug);
    options.GetText(u"-evalcontext", evalcontext);
    options.GetText(u"-unaryaster", unaryaster);
    VEXApplyEngineOptions(debug.c_str(), evalcontext.c_str(), unaryaster.c_str());
}

void NYXBeforeSystemInit()
{
    NYXInstallInmmHook();
    // The list has to exist before the memory rules, which read -memusage from it.
    NYXBuildOptionList(false);
    NYXInstallHardwareExceptionHandlers();
    NYXPushStartupNoise();
    NYXApplyPhysicalMemoryRules(NYXGetTotalPhysicalMemory(), NYXGetOptionList());
    NYXChooseProjectDirectory();
}

void NYXAfterSystemInit()
{
    NYXEnsureUsableDataFolder();
    NYXDetectProcessorFeatures();
    utsname system;
    std::memset(&system, 0, sizeof system);
    if (uname(&system) == 0)
        PushNoise(system);
    NYXRunningOnNT = true;
    // Needs the figure stored by NYXBeforeSystemInit; with the initial 0, the automatic graphic
    // cache would be 0 and the low-memory font cache chosen.
    NYXApplyOptionSettings(NYXGetOptionList());
    NYXLogSpecifiedOptions();
    PushNoise(NYXGetCPUType());
}

// Clears the record only, as no period was set on the system; a second call changes nothing.
void NYXEndTimerPeriod()
{
    NYXTimerPeriodSet = false;
    NYXTimerPeriod = 0;
}
