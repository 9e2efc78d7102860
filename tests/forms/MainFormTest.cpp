// The controller form: its housekeeping steps on an injected tick counter, the Event button, its sink
// messages, the hot-key options, the placement kept in the environment profile and the tool-window
// toggles, on SDL's dummy driver.
#include "../base/EventTestSupport.h"
#include "NYXEventHooks.h"
#include "NYXForm.h"
#include "NYXOptions.h"
#include "NYXProfile.h"
#include "NYXShortCut.h"
#include "NYXThread.h"
#include "NYXTickCount.h"
#include "ToolsTestSupport.h"

#include <SDL.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace eventtest;

namespace {

vex_uint32 FakeTick = 0;
vex_uint32 ReadFakeTick()
{
    return FakeTick;
}

struct tContinuous : tNYXContinuousEventCallbackIntf
{
    void OnContinuousCallback(vex_uint64) override {}
};

struct tLevels : tNYXCompactEventCallbackIntf
{
    std::vector<vex_int> Seen;
    void OnCompact(vex_int level) override { Seen.push_back(level); }
};

class MainFormTest : public EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        // a form of our own, made after the application object so that its sink reaches the loop
        Form.reset();
        NYXInitApplication();
        NYXOpenProfileAt(Profile / "");
        Form = std::make_unique<TNYXMainForm>();
    }
    void TearDown() override
    {
        NYXSetTickCounter(nullptr);
        EventFixture::TearDown();
    }
    // Makes the form again under the given hot-key option value.
    void Remake()
    {
        Form.reset();
        NYXOpenProfileAt(Profile / "");
        Form = std::make_unique<TNYXMainForm>();
    }
    tStartupTempFolder Profile;
};

} // namespace

TEST_F(MainFormTest, HousekeepingCompactsOnItsScheduleAndNeverInContinuousMode)
{
    tLevels levels;
    NYXAddCompactEventHook(&levels);
    NYXSetTickCounter(ReadFakeTick);
    struct tStep
    {
        vex_uint32 Tick;
        bool Continuous;
        std::vector<vex_int> Expected; // levels seen by this tick
    };
    const tStep steps[] = {
        {100000, false, {NYX_COMPACT_LEVEL_IDLE}}, // the first tick after start
        {104000, false, {}},                       // 4000 ms later: not yet
        {104001, false, {NYX_COMPACT_LEVEL_IDLE}},
        {120000, true, {}},                        // continuous handlers run: none
        {130000, false, {NYX_COMPACT_LEVEL_IDLE}},
    };
    tContinuous continuous;
    for (const tStep &s : steps)
    {
        FakeTick = s.Tick;
        if (s.Continuous)
            NYXAddContinuousEventHook(&continuous); // continuous mode while a handler is there
        levels.Seen.clear();
        Form->SystemWatchTimerTimer();
        EXPECT_EQ(Form->GetContinuousMode(), s.Continuous) << s.Tick;
        NYXRemoveContinuousEventHook(&continuous);
        Form->EndContinuousEvent();
        EXPECT_EQ(levels.Seen, s.Expected) << s.Tick;
    }
    levels.Seen.clear();
    Form->ApplicationDeactivate();
    Form->ApplicationMinimize();
    EXPECT_EQ(levels.Seen, (std::vector<vex_int>{NYX_COMPACT_LEVEL_DEACTIVATE, NYX_COMPACT_LEVEL_MINIMIZE}));
    EXPECT_FALSE(Form->GetAppActive());
    EXPECT_FALSE(Form->GetAppRestored());
    Form->ApplicationRestore();
    EXPECT_TRUE(Form->GetAppRestored());
    NYXRemoveCompactEventHook(&levels);
}

TEST_F(MainFormTest, EventButtonHoldsEventsAndTheDeliverMessageDelivers)
{
    Form->EventButtonClick(false);
    Post(u"t, t, 'on', 0, 0, 'held'");
    Form->ApplicationIdle();
    Form->SystemWatchTimerTimer();
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(NYXGetSystemEventDisabledState());
    Form->EventButtonClick(true); // pressing it again delivers at once
    EXPECT_EQ(Log(), "held");
    Form->EnableEventMenuItemClick(); // the menu item toggles
    EXPECT_FALSE(Form->GetEventButtonDown());
    Form->EnableEventMenuItemClick();
    EXPECT_TRUE(Form->GetEventButtonDown());

    // a wake-up only wakes; the deliver message runs a pass (the 50 ms housekeeping tick, which delivers
    // too, is kept out: on a loaded machine it comes between any two steps)
    NYXSetApplicationTickHandler(nullptr);
    ClearLog();
    Post(u"t, t, 'on', 0, 0, 'posted'");
    Form->PostControllerMessage(NYX_WM_WAKE_UP);
    NYXProcessMessages();
    NYXProcessMessages();
    EXPECT_EQ(Log(), "");
    ASSERT_TRUE(Form->PostControllerMessage(NYX_WM_DELIVER_EVENTS));
    NYXProcessMessages();
    NYXProcessMessages();
    EXPECT_EQ(Log(), "posted");
}

TEST_F(MainFormTest, HotKeyOptionsSetRemoveOrRejectTheShortCut)
{
    EXPECT_EQ(Form->GetMenuShortCut(u"ShowConsoleMenuItem"), NYXTextToShortCut(u"Shift+F4"));
    EXPECT_EQ(Form->GetMenuShortCut(u"ShowAboutMenuItem"), NYXTextToShortCut(u"Ctrl+F12"));
    struct tCase
    {
        const char16_t *Value;
        vex_uint16 Code;
        const char *Error;
    };
    const tCase cases[] = {
        {u"", 0, "(no error)"},
        {u"Alt+Shift+k", 0xA04B, "(no error)"},
        {u"foo", 0, "コマンドラインパラメータ -hkconsole に指定された値 foo は無効です"},
    };
    for (const tCase &c : cases)
    {
        NYXSetCommandLine(u"-hkconsole", ttstr(c.Value));
        EXPECT_EQ(ErrorOf([&] { Remake(); }), c.Error) << eventtest::U8(ttstr(c.Value));
        if (Form)
        {
            EXPECT_EQ(Form->GetMenuShortCut(u"ShowConsoleMenuItem"), c.Code) << eventtest::U8(ttstr(c.Value));
        }
    }
    NYXSetCommandLine(u"-hkconsole", u"Alt+Shift+k");
    Remake();
    vex_int item = -1;
    for (vex_int i = 0; i < Form->GetMenuItemCount(); i++)
        if (Form->GetMenuItem(i).Name && ttstr(Form->GetMenuItem(i).Name) == ttstr(u"ShowConsoleMenuItem"))
            item = i;
    ASSERT_GE(item, 0);
    Form->Show(); // the console may only hide while another form stays
    EXPECT_FALSE(Form->HandleShortCut(NYXShortCutOfKey(SDL_SCANCODE_K, SDLK_k, KMOD_LALT | KMOD_LSHIFT | KMOD_LCTRL)));
    EXPECT_FALSE(Form->GetConsoleVisible());
    EXPECT_TRUE(Form->HandleShortCut(NYXShortCutOfKey(SDL_SCANCODE_K, SDLK_k, KMOD_LALT | KMOD_LSHIFT)));
    EXPECT_TRUE(Form->GetConsoleVisible());
    EXPECT_TRUE(Form->GetConsoleButtonDown());
    // window forms hand keys to the controller: only the hot keys in force run
    const vex_uint16 key = NYXShortCutOfKey(SDL_SCANCODE_K, SDLK_k, KMOD_LALT | KMOD_LSHIFT);
    const std::pair<vex_uint16, bool> keys[] = {
        {0, false}, {NYXTextToShortCut(u"Shift+F4"), false}, {static_cast<vex_uint16>(key | 0x4000), false}, {key, true}};
    for (const auto &[code, runs] : keys)
        EXPECT_EQ(NYXRunControllerHotKey(code), runs) << code;
    EXPECT_FALSE(Form->GetConsoleVisible()) << "the console's hot key hid it again";
    NYXSetCommandLine(u"-hkconsole", u"Shift+F4");
}

TEST_F(MainFormTest, ToolWindowsToggleButNeverHideTheLastVisibleForm)
{
    ASSERT_TRUE(NYXIsDebugWindowEnabled());
    Form->ShowConsoleButtonClick();
    EXPECT_TRUE(Form->GetConsoleVisible());
    // the console is the only visible form: its toggle leaves it shown, its button down
    Form->ShowConsoleButtonClick();
    EXPECT_TRUE(Form->GetConsoleVisible());
    EXPECT_TRUE(Form->GetConsoleButtonDown());
    Form->ToggleControllerVisible();
    EXPECT_TRUE(Form->GetVisible());
    EXPECT_TRUE(TNYXMainForm::AnotherFormVisible());
    Form->ShowConsoleButtonClick();
    EXPECT_FALSE(Form->GetConsoleVisible());
    EXPECT_FALSE(Form->GetConsoleButtonDown());
    Form->ToggleControllerVisible(); // the last visible form stays
    EXPECT_TRUE(Form->GetVisible());
    EXPECT_TRUE(Form->GetMenuItemChecked(u"EnableEventMenuItem"));
    EXPECT_FALSE(Form->GetMenuItemChecked(u"ShowConsoleMenuItem"));
}

TEST_F(MainFormTest, PlacementComesFromTheProfileAndIsPulledOntoTheScreen)
{
    Form.reset();
    {
        std::ofstream out(Profile / "wyenvprf.wep", std::ios::binary);
        out << "[other]\r\nkeep=1\r\n[controller]\r\nleft=5000\r\ntop=7\r\nstayontop=1\r\n";
    }
    NYXCloseProfile();
    NYXOpenProfileAt(Profile / "");
    Form = std::make_unique<TNYXMainForm>();
    vex_int l, t, w, h, sw, sh;
    Form->GetBounds(l, t, w, h);
    TNYXForm::GetScreenSize(sw, sh);
    EXPECT_EQ(l, sw - w);
    EXPECT_EQ(t, 7);
    EXPECT_TRUE(Form->GetStayOnTop());
    Form->SetPosition(20, 30);
    Form.reset(); // the last release writes the file
    std::string saved = ReadAll(Profile / "wyenvprf.wep");
    EXPECT_NE(saved.find("left=20"), std::string::npos) << saved;
    EXPECT_NE(saved.find("top=30"), std::string::npos) << saved;
    EXPECT_NE(saved.find("keep=1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("autoshowonerror=0"), std::string::npos) << saved;
}

TEST(MainFormStartup, AnUnreadableHotKeyEndsTheStartUp)
{
    tStartupTempFolder folder;
    std::filesystem::create_directories(folder / "game");
    std::ofstream(folder / "game/startup.vex") << "";
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + std::string(WYFR_EXECUTABLE) +
                          "' -datapath='" + (folder / "data") + "' -hkconsole=foo '" + (folder / "game") +
                          "' > /dev/null 2> '" + (folder / "err") + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadAll(folder / "err").find("コマンドラインパラメータ -hkconsole に指定された値 foo は無効です"),
              std::string::npos)
        << ReadAll(folder / "err");
}

// The two options are read once per process: each case runs in a process of its own.
TEST_F(MainFormTest, DebugWindowsOffLeavesTheTogglesInert)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            NYXSetCommandLine(u"-debugwin", u"no");
            bool ok = !NYXIsDebugWindowEnabled();
            Form->ToggleControllerVisible();
            Form->ShowConsoleButtonClick();
            Form->ShowWatchButtonClick();
            ok = ok && !Form->GetVisible() && !Form->GetConsoleVisible() && !Form->GetWatchVisible();
            Form->SetConsoleVisible(true); // the Debug class and error reports still show it
            ok = ok && Form->GetConsoleVisible();
            std::_Exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MainFormTest, LowPriorityModeLowersTheMainThreadWhileContinuous)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            NYXSetCommandLine(u"-lowpri", u"yes");
            bool ok = NYXIsLowPriorityMode();
            Form->BeginContinuousEvent();
            ok = ok && NYXGetCallingThreadPriority() == 1;
            Form->EndContinuousEvent(); // back to normal where the system allows it
            std::_Exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
