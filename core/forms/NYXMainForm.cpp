#include "NYXMainForm.h"
#include "forms/NYXWindowForm.h"

#include "NYXApplication.h"
#include "NYXEmergencyExit.h"
#include "NYXEventHooks.h"
#include "NYXLog.h"
#include "NYXOptions.h"
#include "NYXRandom.h"
#include "NYXTickCount.h"
#include "VEXCommandLineHost.h"
#include "VEXCustomObject.h"
#include "VEXVariant.h"

#include <cstdio>

TNYXMainForm *NYXMainForm = nullptr;
bool NYXTerminationRequest = false;

namespace {

constexpr vex_uint KeptConsoleLines = 2000;

vex_uint32 Tick32()
{
    return static_cast<vex_uint32>(NYXGetTickCount());
}

// The console: every display line to standard error while it is visible.
void ConsoleLine(const ttstr &line)
{
    std::string text = VEXToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// An option read once: the answer is "value" (or, with negate, anything but "value").
bool ReadOptionOnce(const vex_char *name, const vex_char *value, bool negate)
{
    tVEXVariant v;
    if (!NYXGetCommandLine(name, &v))
        return negate;
    bool equal = ttstr(v) == ttstr(value);
    return negate ? !equal : equal;
}

} // namespace

bool NYXIsDebugWindowEnabled()
{
    static const bool enabled = ReadOptionOnce(u"-debugwin", u"no", true);
    return enabled;
}

bool NYXIsLowPriorityMode()
{
    static const bool low = ReadOptionOnce(u"-lowpri", u"yes", false);
    return low;
}

TNYXMainForm::TNYXMainForm()
{
    NYXMainForm = this;
    NYXControllerAlive.store(true, std::memory_order_relaxed);
    NYXSetApplicationIdleHandler([this] { return ApplicationIdle(); });
    NYXSetApplicationTickHandler([this] { SystemWatchTimerTimer(); });
}

TNYXMainForm::~TNYXMainForm()
{
    if (NYXMainForm == this)
    {
        NYXSetApplicationIdleHandler(nullptr);
        NYXSetApplicationTickHandler(nullptr);
        NYXMainForm = nullptr;
        NYXControllerAlive.store(false, std::memory_order_relaxed);
    }
    if (ConsoleVisible)
        NYXSetOnLogCallback(nullptr);
}

void TNYXMainForm::SetConsoleVisible(bool visible)
{
    if (visible && !ConsoleVisible)
    {
        // an opened console shows the lines kept so far
        std::string kept = VEXToUtf8(NYXGetLastLogLines(KeptConsoleLines));
        std::string text;
        for (char c : kept)
            if (c != '\r')
                text += c;
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    ConsoleVisible = visible;
    NYXSetOnLogCallback(visible ? ConsoleLine : nullptr);
}

void TNYXMainForm::ShowConsoleOnError()
{
    if (ConsoleAutoShow)
        SetConsoleVisible(true);
}

void TNYXMainForm::NotifyCloseRequested()
{
    CloseRequestStamp = Tick32();
    if (!CloseRequestStamp)
        CloseRequestStamp = 1;
}

bool TNYXMainForm::ApplicationIdle()
{
    InvokeIdleDelivery();
    bool done = !ContinuousMode;
    IdleTickSum += Tick32();
    return done;
}

void TNYXMainForm::SystemWatchTimerTimer()
{
    if (NYXTerminationRequest)
    {
        PostWakeUpMessage();
        NYXTerminateApplication();
        PostWakeUpMessage();
    }
    vex_uint32 t = Tick32();
    // no cursor position without windows: zeros stand for it
    vex_uint32 noise[6] = {t, CompactStamp, NoiseStamp, IdleTickSum, 0, 0};
    NYXPushEnvironNoise(noise, sizeof(noise));
    NYXLogCPUClockOnce();
    NYXTickAllWindowForms();
    InvokeIdleDelivery();
    if (!ContinuousMode && t - CompactStamp > 4000)
    {
        CompactStamp = t;
        NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_IDLE);
    }
    if (!ContinuousMode && RehashStamp + 1500 < t)
    {
        RehashStamp = t;
        VEXDoRehash();
    }
    if (NoiseStamp + 4100 < t)
        NoiseStamp = t;
}
