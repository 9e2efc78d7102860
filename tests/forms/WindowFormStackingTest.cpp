// Script windows among the application's forms, and the windows kept above a full-screen window: the
// controller's re-stacking puts the visible modal window forms in the top-most band while a window is in
// full screen, leaving full screen gives them their own band back, and the application's activation and
// deactivation hide, restore and re-stack them around the display mode (injected display, dummy driver).
#include "WindowFormTestSupport.h"

#include "NYXForm.h"
#include "NYXMainForm.h"
#include "NYXMainThreadSink.h"
#include "NYXProfile.h"
#include "ToolsTestSupport.h"
#include "visual/platform/NYXFullScreen.h"

#include <functional>
#include <memory>
#include <utility>

using namespace windowform;

namespace {

bool OnTop(TNYXWindowForm *f)
{
    return f->GetInTopMostBand();
}

// The controller's sink messages, held until the test hands them on.
std::vector<std::pair<vex_uint32, vex_uint32>> Posted;
bool HoldPost(vex_uint32 sink, vex_uint32 message)
{
    Posted.emplace_back(sink, message);
    return true;
}

// What runs inside a modal showing instead of the application loop.
std::function<void()> InModal;
void ModalRound(const std::function<bool()> &)
{
    if (InModal)
        InModal();
}

class WindowFormStacking : public tFormFixture
{
protected:
    void SetUp() override
    {
        tFormFixture::SetUp();
        NYXSetTickCounter(nullptr);
        NYXResetFullScreenSettings();
        Display.GetDesktopMode = [](tNYXScreenMode &m) {
            m = {1024, 768, 32};
            return true;
        };
        Display.GetModes = [](std::vector<tNYXScreenMode> &m) { m = {{640, 480, 32}, {1024, 768, 32}}; };
        Display.SwitchTo = [this](SDL_Window *, const tNYXScreenMode &) { return ++Switches, true; };
        Display.Revert = [this](SDL_Window *) { Reverts++; };
        NYXSetDisplayModeSource(&Display);
        Posted.clear();
        NYXSetMainThreadSinkPoster(HoldPost);
        NYXSetModalLoop(ModalRound);
        NYXOpenProfileAt(Profile / "");
        Controller = std::make_unique<TNYXMainForm>();
    }
    void TearDown() override
    {
        InModal = nullptr;
        NYXSetApplicationStayOnTop(false);
        Controller.reset();
        tFormFixture::TearDown();
        NYXSetModalLoop(nullptr);
        NYXSetMainThreadSinkPoster(nullptr);
        NYXSetDisplayModeSource(nullptr);
        NYXResetFullScreenSettings();
    }
    // Hands the held sink messages to their sinks, as the loop would; answers the messages handed on.
    std::vector<vex_uint32> RunPosted()
    {
        std::vector<vex_uint32> messages;
        auto posted = std::move(Posted);
        Posted.clear();
        for (auto [sink, message] : posted)
        {
            messages.push_back(message);
            NYXDispatchMainThreadSinkMessage(sink, message);
        }
        return messages;
    }
    tNYXDisplayModeSource Display;
    int Switches = 0, Reverts = 0;
    tStartupTempFolder Profile;
    std::unique_ptr<TNYXMainForm> Controller;
};

} // namespace

TEST_F(WindowFormStacking, ScriptWindowsCountAmongTheVisibleForms)
{
    const vex_int before = NYXCountVisibleForms();
    MakeWindow(u"a");
    EXPECT_EQ(NYXCountVisibleForms(), before + 1);
    Run(u"a.visible = false;");
    EXPECT_EQ(NYXCountVisibleForms(), before);
    Run(u"a.visible = true;");
    // the controller shown next to a window: either may be hidden without leaving the screen empty
    Controller->Show();
    EXPECT_TRUE(TNYXMainForm::AnotherFormVisible());
    Run(u"invalidate a;");
    EXPECT_EQ(NYXCountVisibleForms(), before + 1); // the window's form left the list with it
    EXPECT_FALSE(TNYXMainForm::AnotherFormVisible());
    Controller->Hide();
}

TEST_F(WindowFormStacking, TopMostBandFollowsTheWindowTheApplicationAndTheFullScreen)
{
    TNYXWindowForm *a = MakeWindow(u"a");
    struct tCase
    {
        bool Own, App, Kept, Expected;
    };
    const tCase cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {false, false, true, true},   {true, true, true, true},   {false, false, false, false},
    };
    for (const tCase &c : cases)
    {
        Run(c.Own ? u"a.stayOnTop = true;" : u"a.stayOnTop = false;");
        NYXSetApplicationStayOnTop(c.App);
        a->SetKeptAboveFullScreen(c.Kept);
        EXPECT_EQ(OnTop(a), c.Expected) << c.Own << c.App << c.Kept;
    }
    // a window made while the application's flag is set joins the band at once
    NYXSetApplicationStayOnTop(true);
    EXPECT_TRUE(OnTop(MakeWindow(u"b")));
}

TEST_F(WindowFormStacking, ModalFormsStayAboveTheFullScreenUntilItEnds)
{
    TNYXWindowForm *w = MakeWindow(u"w");
    TNYXWindowForm *m = MakeWindow(u"m");
    TNYXWindowForm *other = MakeWindow(u"other");
    struct tSeen
    {
        bool Modal = false, Other = false, Full = false;
    } seen;
    InModal = [&] {
        RunPosted();
        Controller->RestackWindowForms();
        seen = {OnTop(m), OnTop(other), OnTop(w)};
    };

    // not in full screen: nothing to keep above
    Run(u"m.showModal();");
    EXPECT_FALSE(seen.Modal);

    Run(u"w.fullScreen = true;");
    ASSERT_EQ(Text(u"w.fullScreen"), "1");
    // entering asks the controller to re-stack (by its message)
    EXPECT_EQ(RunPosted(), std::vector<vex_uint32>{NYX_WM_RESTACK_WINDOWS});
    Run(u"m.showModal();");
    EXPECT_TRUE(seen.Modal);
    EXPECT_FALSE(seen.Other); // shown, but not modally
    EXPECT_FALSE(seen.Full);

    Run(u"w.fullScreen = false;");
    EXPECT_FALSE(OnTop(m)) << "back in its own band";
    Run(u"m.stayOnTop = true; w.fullScreen = true; m.showModal(); w.fullScreen = false;");
    EXPECT_TRUE(seen.Modal);
    EXPECT_TRUE(OnTop(m)) << "its own flag holds after the full screen";
}

TEST_F(WindowFormStacking, DeactivationHidesModalFormsAndLeavesTheModeActivationBringsBoth)
{
    MakeWindow(u"w");
    TNYXWindowForm *m = MakeWindow(u"m");
    Run(u"w.fullScreen = true;");
    ASSERT_EQ(Text(u"w.fullScreen"), "1");
    RunPosted();
    struct tSeen
    {
        bool HiddenAfterDeactivate = false, ShownAfterActivate = false, OnTopAfterActivate = false;
        int Switches = 0, Reverts = 0;
    } seen;
    InModal = [&] {
        const int switches = Switches, reverts = Reverts;
        Controller->ApplicationDeactivate();
        seen.HiddenAfterDeactivate = !m->GetVisible();
        seen.Reverts = Reverts - reverts;
        Controller->ApplicationActivate();
        seen.ShownAfterActivate = m->GetVisible();
        seen.OnTopAfterActivate = OnTop(m);
        seen.Switches = Switches - switches;
    };
    Run(u"m.showModal();");
    EXPECT_TRUE(seen.HiddenAfterDeactivate);
    EXPECT_EQ(seen.Reverts, 1) << "the desktop's mode while inactive";
    EXPECT_TRUE(seen.ShownAfterActivate);
    EXPECT_TRUE(seen.OnTopAfterActivate);
    EXPECT_EQ(seen.Switches, 1) << "the full-screen mode again";

    // the full-screen window taking the focus brings a hidden modal form back over it
    bool shownOnFocus = false;
    InModal = [&] {
        SDL_HideWindow(m->GetHandle());
        Focus(FormOf(u"w"));
        shownOnFocus = m->GetVisible() && OnTop(m);
        RunPosted();
    };
    Run(u"m.showModal();");
    EXPECT_TRUE(shownOnFocus);
    Run(u"w.fullScreen = false;");
}

TEST(WindowPositionBatch, OnlyEntriesStillListedAreKeptAndReleased)
{
    struct tEntry : tNYXFormListEntry
    {
        std::vector<bool> Calls;
        bool GetFormVisible() const override { return false; }
        void SetKeptAboveFullScreen(bool keep) override { Calls.push_back(keep); }
    };
    tEntry stays, leavesBefore, leavesAfter, unlisted;
    for (tEntry *e : {&stays, &leavesBefore, &leavesAfter})
        NYXAddFormListEntry(e);
    {
        tNYXWindowPositionBatch batch(1);
        for (tEntry *e : {&stays, &leavesBefore, &leavesAfter, &unlisted})
            batch.AddTopMost(e);
        NYXRemoveFormListEntry(&leavesBefore);
    } // the batch ends with its scope
    NYXRemoveFormListEntry(&leavesAfter);
    NYXAddFormListEntry(&leavesBefore); // listed again, but never kept
    NYXReleaseKeptAboveFullScreen();
    NYXReleaseKeptAboveFullScreen(); // a second release has nothing left
    for (tEntry *e : {&stays, &leavesBefore})
        NYXRemoveFormListEntry(e);
    EXPECT_EQ(stays.Calls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(leavesBefore.Calls.empty());
    EXPECT_EQ(leavesAfter.Calls, std::vector<bool>{true});
    EXPECT_TRUE(unlisted.Calls.empty());
}
