// The folders up to sound in a program of their own, without visual, forms and the composition: no
// hook is installed and no controller form exists. Every call the lower folders make upwards goes to the
// neutral controller and the neutral hooks, and a run goes on as it did when there was no controller.
#include "NYXApplicationActivation.h"
#include "NYXBaseFormHooks.h"
#include "NYXBaseVisualHooks.h"
#include "NYXContinuousTiming.h"
#include "NYXController.h"
#include "NYXEventIntf.h"
#include "NYXSystemClass.h"
#include "NYXSystemControl.h"
#include "NYXWaveSoundOptions.h"
#include "platform/NYXDirectSoundDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A controller that notes every request and answers from its fields.
class tNotingController final : public iNYXController
{
public:
    bool Active = true;
    bool ButtonDown = true;
    std::vector<std::string> Calls;

    bool GetVisible() const override { return false; }
    void SetVisible(bool) override { Calls.push_back("SetVisible"); }
    bool GetConsoleVisible() const override { return false; }
    void SetConsoleVisible(bool) override { Calls.push_back("SetConsoleVisible"); }
    bool GetAppActive() const override { return Active; }
    bool GetAppRestored() const override { return true; }
    void ApplicationActivate() override { Calls.push_back("ApplicationActivate"); }
    void ApplicationDeactivate() override { Calls.push_back("ApplicationDeactivate"); }
    bool GetApplicationStayOnTop() const override { return false; }
    void SetApplicationStayOnTop(bool) override { Calls.push_back("SetApplicationStayOnTop"); }
    bool GetEventButtonDown() const override { return ButtonDown; }
    void SetEventButtonDown(bool down) override { ButtonDown = down; }
    void InvokeEvents() override { Calls.push_back("InvokeEvents"); }
    void NotifyEventDelivered() override { Calls.push_back("NotifyEventDelivered"); }
    void PostWakeUpMessage() override { Calls.push_back("PostWakeUpMessage"); }
    void BeginContinuousEvent() override { Calls.push_back("BeginContinuousEvent"); }
    void EndContinuousEvent() override { Calls.push_back("EndContinuousEvent"); }
};

// Installs the controller while it lives; the neutral one comes back after.
struct tInstalledController
{
    explicit tInstalledController(iNYXController &controller) { NYXSetController(&controller); }
    ~tInstalledController() { NYXSetController(nullptr); }
};

} // namespace

TEST(NeutralController, StandsInBeforeAndAfterTheFormsController)
{
    iNYXController &neutral = NYXGetController();
    EXPECT_FALSE(NYXControllerExists());
    {
        tNotingController controller;
        tInstalledController installed(controller);
        EXPECT_TRUE(NYXControllerExists());
        EXPECT_EQ(&NYXGetController(), &controller);
    }
    EXPECT_FALSE(NYXControllerExists());
    EXPECT_EQ(&NYXGetController(), &neutral);
}

TEST(NeutralController, ShowsNothingAndCountsTheApplicationActive)
{
    iNYXController &neutral = NYXGetController();
    neutral.SetVisible(true);
    neutral.SetConsoleVisible(true);
    neutral.SetApplicationStayOnTop(true);
    neutral.ApplicationDeactivate();
    EXPECT_FALSE(neutral.GetVisible());
    EXPECT_FALSE(neutral.GetConsoleVisible());
    EXPECT_FALSE(neutral.GetApplicationStayOnTop());
    EXPECT_TRUE(neutral.GetAppActive());
    EXPECT_TRUE(neutral.GetAppRestored());
}

// Each request a lower folder makes of the controller: done by the forms' controller, dropped safely by
// the neutral one.
TEST(NeutralController, RequestsReachOnlyARealController)
{
    struct tCase
    {
        const char *Call;
        void (*Run)();
    } cases[] = {
        {"EndContinuousEvent", NYXStopContinuousCallLimit},
        {"SetVisible", NYXShowControllerOnError},
        {"ApplicationDeactivate", [] { NYXOnApplicationFocusChange(false); }},
        {"InvokeEvents", [] {
             NYXResetEventRequest();
             NYXRequestEventDelivery();
         }},
        {"NotifyEventDelivered", NYXResetEventRequest},
    };
    for (const tCase &c : cases)
    {
        SCOPED_TRACE(c.Call);
        c.Run();
        EXPECT_FALSE(NYXControllerExists());
        tNotingController controller;
        tInstalledController installed(controller);
        c.Run();
        ASSERT_FALSE(controller.Calls.empty());
        EXPECT_EQ(controller.Calls.back(), c.Call);
    }
    NYXResetEventRequest();
}

TEST(NeutralController, FocusChangeToTheStateAtHandCallsNothing)
{
    tNotingController controller;
    tInstalledController installed(controller);
    NYXOnApplicationFocusChange(true);
    controller.Active = false;
    NYXOnApplicationFocusChange(false);
    EXPECT_TRUE(controller.Calls.empty());
    NYXOnApplicationFocusChange(true);
    EXPECT_EQ(controller.Calls, std::vector<std::string>{"ApplicationActivate"});
}

// Without the form the neutral controller's event button holds the disabled state, and keeps it while a
// form's controller has its own.
TEST(NeutralController, EventButtonKeepsTheStateOfARunWithoutTheForm)
{
    EXPECT_FALSE(NYXGetSystemEventDisabledState());
    NYXSetSystemEventDisabledState(true);
    EXPECT_TRUE(NYXGetSystemEventDisabledState());
    EXPECT_TRUE(NYXGetEventsSuppressed());
    {
        tNotingController controller;
        tInstalledController installed(controller);
        EXPECT_FALSE(NYXGetSystemEventDisabledState());
        NYXSetSystemEventDisabledState(true);
        EXPECT_FALSE(controller.ButtonDown);
        NYXSetSystemEventDisabledState(false);
        EXPECT_TRUE(controller.ButtonDown);
    }
    EXPECT_TRUE(NYXGetSystemEventDisabledState());
    NYXSetSystemEventDisabledState(false);
    EXPECT_FALSE(NYXGetSystemEventDisabledState());
    EXPECT_FALSE(NYXGetEventsSuppressed());
}

// A closed main window and an error report end a run only when there is a controller: without one (and
// without a display to show one) the run goes on.
TEST(NeutralController, ReportAndWindowCloseLeaveARunWithoutTheControllerGoing)
{
    const bool exitOnClose = NYXExitOnWindowClose;
    NYXExitOnWindowClose = true;
    NYXShowControllerOnError();
    NYXAfterScriptErrorReport();
    NYXTerminateOnMainWindowClose();
    NYXExitOnWindowClose = exitOnClose;
    EXPECT_FALSE(NYXTerminationRequest);
    EXPECT_EQ(NYXGetTerminationCode(), 0);
}

// The sound's focus rule counts a program without the controller active and restored.
TEST(NeutralController, SoundPlaysAtFullVolumeWithoutTheController)
{
    const vex_int mode = NYXGetGlobalFocusMode();
    NYXSetGlobalFocusMode(2); // muted while not active
    const vex_int32 without = NYXGetFocusVolume();
    vex_int32 inactive;
    {
        tNotingController controller;
        controller.Active = false;
        tInstalledController installed(controller);
        inactive = NYXGetFocusVolume();
    }
    NYXSetGlobalFocusMode(mode);
    EXPECT_EQ(without, 100000);
    EXPECT_EQ(inactive, NYXGetDirectSoundOptions().MuteVolume);
}

TEST(NeutralHooks, UpperFoldersAnswerNothing)
{
    const tNYXBaseVisualHooks &visual = NYXBaseVisualHooks;
    EXPECT_EQ(visual.GetWindowCount(), 0);
    EXPECT_EQ(visual.ToActualColor(0x123456u), 0x123456u);
    EXPECT_EQ(visual.GetDirectDrawObjectNoAddRef(), nullptr);
    EXPECT_EQ(visual.GetGraphicCacheLimit(), 0u);
    EXPECT_FALSE(visual.GetPadAsyncKeyState(0, true));
    std::u16string rows = u"kept";
    visual.AppendLayerEnumerations(rows);
    EXPECT_EQ(rows, u"kept");
    visual.InitPixelOps();
    visual.FillPixelOpsForCPU(0);
    visual.InitGraphics(ttstr(u"unlimited"));
    visual.EnsureDirectDrawObject();
    visual.SetFontCacheForLowMem();
    visual.ClearGraphicCache();
    visual.TouchImages({}, 0, 0);
    visual.SetGraphicCacheLimit(1);
    visual.DeliverUpdate(nullptr);
    visual.ShowAllWindowDrawDevices();
    visual.LoadPictureSPI(nullptr, false);
    visual.UnloadPictureSPI(nullptr);
    visual.UninitGraphics();

    const tNYXBaseFormHooks &forms = NYXBaseFormHooks;
    forms.CreateController();
    EXPECT_FALSE(NYXControllerExists());
    forms.DestroyController();
    EXPECT_TRUE(forms.GetOptionsDescription().IsEmpty());
    ttstr text(u"typed");
    EXPECT_FALSE(forms.InputString(ttstr(u"caption"), ttstr(u"prompt"), ttstr(u"initial"), text));
    EXPECT_EQ(text, ttstr(u"typed"));
    forms.ShowUserConfigDialog("");
    forms.ShowVersionForm();
    forms.OpenScriptErrorPad(ttstr(u"text"), 1, ttstr());
    forms.RaiseReportForms();
    forms.FreeScriptErrorPads();

    const tNYXApplicationHooks &application = NYXGetApplicationHooks();
    application.PostWakeUp();
    application.AddEventHook(nullptr);
    application.RemoveEventHook(nullptr);
    EXPECT_EQ(NYXReadTimeStampCounterHook(), 0u);
}
