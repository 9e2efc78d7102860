// The watch window on SDL's dummy driver: evaluation, editing and the delayed removal of emptied items,
// the update timer, and its settings in the profile.
#include "NYXWatchForm.h"

#include "ApplicationTestSupport.h"
#include "NYXProfile.h"
#include "NYXScriptManager.h"
#include "ToolsTestSupport.h"
#include "VEXCommandLineHost.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Drives TNYXWatchForm by calling its handlers, firing its timers by hand and pushing SDL input,
// then reads its items back. NewExprButtonClick appends an item and starts editing its caption,
// ListViewEdited accepts the text and evaluates it unless it is empty, and UpdateAll or the update
// timer evaluates again. The profile has to be open before a form is made, because the form takes
// its settings from it, and the last form to go closes it. The second fixture needs a real X
// server, where a mouse button can be held down.
std::string Text(const ttstr &s)
{
    return VEXToUtf8(s);
}

class WatchFormTest : public ApplicationTest
{
protected:
    // The engine and the profile are both ready before a test body makes its form. TearDown closes
    // the profile only if it is still open, as the last form normally does that.
    void SetUp() override
    {
        ApplicationTest::SetUp();
        NYXRestartScriptEngine();
        NYXOpenProfileAt(Dir.Path + "/");
    }
    void TearDown() override
    {
        if (NYXIsProfileOpen())
            NYXCloseProfile();
        NYXUninitScriptEngine();
        ApplicationTest::TearDown();
    }
    // Keeps the order of the list, so tests can check position as well as content.
    std::vector<std::string> Expressions(const TNYXWatchForm &form) const
    {
        std::vector<std::string> list;
        for (const auto &item : form.GetItems())
            list.push_back(Text(item.Expression));
        return list;
    }
    tStartupTempFolder Dir;
};

} // namespace

TEST_F(WatchFormTest, ValuesAndErrorsAsTheResultColumnShowsThem)
{
    EXPECT_EQ(Text(TNYXWatchForm::EvaluateExpression(ttstr(u"1+2"))), "(int)3");
    std::string message;
    // Runs the failing expression directly to learn the engine's own message, so the check below
    // does not depend on its wording.
    try
    {
        tVEXVariant v;
        NYXExecuteExpression(ttstr(u"nosuch"), &v);
    }
    catch (const eVEX &e)
    {
        message = Text(e.GetMessage());
    }
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(Text(TNYXWatchForm::EvaluateExpression(ttstr(u"nosuch"))), "(error) " + message);

    // every item is evaluated, the failing one too
    TNYXWatchForm form;
    // The failing expression comes first, so the second result shows that an error does not stop
    // the ones after it.
    for (const char16_t *expression : {u"nosuch", u"\"a\" + 1"})
    {
        form.NewExprButtonClick();
        form.ListViewEdited(form.GetItems().size() - 1, ttstr(expression));
    }
    // Defines the missing name, so the first item can only change from an error to 7 if UpdateAll
    // evaluates it again.
    NYXExecuteScript(ttstr(u"global.nosuch = 7;"), nullptr);
    form.UpdateAll();
    ASSERT_EQ(form.GetItems().size(), 2u);
    EXPECT_EQ(Text(form.GetItems()[0].Result), "(int)7");
    EXPECT_EQ(Text(form.GetItems()[1].Result), "(string)\"a1\"");
}

TEST_F(WatchFormTest, AnEmptiedItemGoesWhenTheEliminationTimerFires)
{
    TNYXWatchForm form;
    form.NewExprButtonClick();
    ASSERT_EQ(form.GetItems().size(), 1u);
    // A new item starts out as "void", already under edit.
    EXPECT_EQ(Text(form.GetItems()[0].Expression), "void");
    EXPECT_EQ(form.GetEditingItem(), 0);

    // "void" accepted: evaluated at once
    form.ListViewEdited(0, ttstr(u"void"));
    EXPECT_EQ(Text(form.GetItems()[0].Result), "(void)");

    form.NewExprButtonClick();
    // Accepting an empty text only marks the item for removal and starts the timer; the list keeps
    // its length until that fires.
    form.ListViewEdited(1, ttstr());
    ASSERT_EQ(form.GetItems().size(), 2u) << "the emptied item stays until the timer";
    EXPECT_FALSE(form.GetItems()[1].Evaluated) << "an emptied item is not evaluated";
    EXPECT_TRUE(form.GetTimerEnabled(form.GetEliminateTimer()));
    EXPECT_EQ(form.GetTimerInterval(form.GetEliminateTimer()), 100);
    // Fired by hand, so the test does not wait the 100 ms.
    form.FireTimer(form.GetEliminateTimer());
    EXPECT_EQ(Expressions(form), std::vector<std::string>{"void"});
    // The timer switches itself off after one round; the next emptied item has to start it again.
    EXPECT_FALSE(form.GetTimerEnabled(form.GetEliminateTimer()));
}

TEST_F(WatchFormTest, EditingCommandsAndDeletion)
{
    TNYXWatchForm form;
    form.EditExpressionMenuItemClick(); // no items: a new expression
    ASSERT_EQ(form.GetItems().size(), 1u);
    form.EditExpressionMenuItemClick(); // a caption is being edited: nothing
    EXPECT_EQ(form.GetItems().size(), 1u);
    form.ListViewEdited(0, ttstr(u"1"));
    form.ListViewDblClick(-1); // nothing under the mouse: a new expression
    form.ListViewEdited(1, ttstr(u"2"));
    // On an existing item a double click edits its caption instead of adding an item.
    form.ListViewDblClick(0);
    EXPECT_EQ(form.GetEditingItem(), 0);
    form.ListViewEdited(0, ttstr(u"3"));
    form.SelectItem(0, true);
    form.DeleteButtonClick();
    // Item 0 had become "3" and was the selected one, so only "2" remains.
    EXPECT_EQ(Expressions(form), std::vector<std::string>{"2"});
}

TEST_F(WatchFormTest, ACaptionEditedInTheListIsEvaluated)
{
    TNYXWatchForm form;
    form.Show();
    // Because the whole caption is selected, the typed text replaces "void" rather than being
    // added to it.
    form.NewExprButtonClick(); // "void", its caption being edited and selected whole
    form.DrawNow();
    form.DrawNow();
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // SDL input carries the number of its window; the form's own is needed for the event to reach
    // it.
    event.text.windowID = form.GetWindowID();
    std::strcpy(event.text.text, "6*7");
    SDL_PushEvent(&event);
    NYXProcessMessages();
    form.DrawNow();
    // Press and release are handled in separate frames, so the list sees the key go down before it
    // comes up again.
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP})
    {
        SDL_Event key{};
        key.type = type;
        key.key.windowID = form.GetWindowID();
        key.key.keysym.scancode = SDL_SCANCODE_RETURN;
        key.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&key);
        NYXProcessMessages();
        form.DrawNow();
    }
    NYXDrawPendingForms(); // the recorded acceptance runs after the frame
    ASSERT_EQ(form.GetItems().size(), 1u);
    EXPECT_EQ(Text(form.GetItems()[0].Expression), "6*7");
    EXPECT_EQ(Text(form.GetItems()[0].Result), "(int)42");
    EXPECT_EQ(form.GetEditingItem(), -1);

    // with no caption edited, Del in the list deletes the selected item and Enter on an empty list adds one
    form.SelectItem(0, true);
    // The order matters: Delete empties the list first, and only on an empty list does Enter add
    // an item. The pending commands run after each event, so the deletion is done before Enter
    // arrives.
    for (SDL_Scancode code : {SDL_SCANCODE_DELETE, SDL_SCANCODE_RETURN})
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP})
        {
            SDL_Event key{};
            key.type = type;
            key.key.windowID = form.GetWindowID();
            key.key.keysym.scancode = code;
            key.key.keysym.sym = SDL_GetKeyFromScancode(code);
            SDL_PushEvent(&key);
            NYXProcessMessages();
            form.DrawNow();
            NYXDrawPendingForms();
        }
    // One item again, but a new one: "6*7" is gone and "void" stands in its place, under edit.
    ASSERT_EQ(form.GetItems().size(), 1u);
    EXPECT_EQ(Text(form.GetItems()[0].Expression), "void");
    EXPECT_EQ(form.GetEditingItem(), 0);
}

TEST_F(WatchFormTest, AutomaticUpdatesRunOnTheTimer)
{
    TNYXWatchForm form;
    form.NewExprButtonClick();
    NYXExecuteScript(ttstr(u"global.counter = 0;"), nullptr);
    // The expression changes its own counter, so the result tells how often it was evaluated.
    // Accepting it is the first time and gives 1.
    form.ListViewEdited(0, ttstr(u"++global.counter"));
    EXPECT_FALSE(form.GetAutoUpdate());
    EXPECT_FALSE(form.GetTimerEnabled(form.GetUpdateTimer()));
    form.AutoUpdateMenuItemClick();
    EXPECT_TRUE(form.GetTimerEnabled(form.GetUpdateTimer()));
    EXPECT_EQ(form.GetTimerInterval(form.GetUpdateTimer()), 1000);
    // The second evaluation, hence 2 below.
    form.FireTimer(form.GetUpdateTimer()); // no mouse button is held over the list
    EXPECT_EQ(Text(form.GetItems()[0].Result), "(int)2");
    form.SetUpdateInterval(500);
    EXPECT_EQ(form.GetTimerInterval(form.GetUpdateTimer()), 500);
    // The menu's check mark follows an interval set from code.
    EXPECT_EQ(std::u16string(form.GetCheckedIntervalCaption()), u"0.5秒(&B)");
    form.AutoUpdateMenuItemClick();
    EXPECT_FALSE(form.GetTimerEnabled(form.GetUpdateTimer()));
}

TEST_F(WatchFormTest, SettingsComeFromTheProfileAndGoBack)
{
    // 1234 matches no entry of the menu: the entry for one second is checked, yet the interval
    // itself stays 1234.
    struct
    {
        vex_int Interval;
        const char16_t *Checked;
    } rows[] = {{200, u"0.2秒(&A)"}, {1234, u"1秒(&1)"}};
    for (const auto &row : rows)
    {
        NYXOpenProfileAt(Dir.Path + "/"); // the last form let go of it
        tNYXProfileHolder *profile = NYXGetProfileHolder();
        // Written to the open profile before the form is made, since the constructor reads these
        // values.
        profile->WriteInteger("watch", "interval", row.Interval);
        profile->WriteStrings("watch", "exprlist", {"1+2", "System.versionString"});
        profile->WriteInteger("watch", "width", 350);
        TNYXWatchForm form;
        EXPECT_EQ(std::u16string(form.GetCheckedIntervalCaption()), row.Checked);
        EXPECT_EQ(form.GetUpdateInterval(), row.Interval);
        EXPECT_EQ(form.GetTimerInterval(form.GetUpdateTimer()), row.Interval);
        EXPECT_FALSE(form.GetAutoUpdate()) << "automatic update starts off";
        EXPECT_EQ(Expressions(form), (std::vector<std::string>{"1+2", "System.versionString"}));
        // Loading fills in the expressions only; evaluating them waits for an update.
        EXPECT_FALSE(form.GetItems()[0].Evaluated) << "no result before the first evaluation";
        vex_int left, top, width, height;
        form.GetBounds(left, top, width, height);
        EXPECT_EQ(width, 350);
    }

    NYXOpenProfileAt(Dir.Path + "/");
    {
        TNYXWatchForm form;
        form.NewExprButtonClick();
        // Index 2, because the two expressions stored by the loop above were loaded again.
        form.ListViewEdited(2, ttstr(u"日本"));
        form.SetUpdateInterval(3000);
        form.Show();
        form.Close(); // saves and writes the profile, hides
        EXPECT_FALSE(form.GetVisible());
    }
    // Close wrote the file, and the end of the scope dropped the last hold on the profile.
    EXPECT_FALSE(NYXIsProfileOpen());
    std::string saved = ReadAll(Dir / NYXProfileFileName);
    EXPECT_NE(saved.find("interval=3000"), std::string::npos) << saved;
    EXPECT_NE(saved.find("col0width=140"), std::string::npos) << "the drawn list keeps the column widths";
    EXPECT_NE(saved.find("col1width=400"), std::string::npos) << saved;
    // Opened afresh, so the list is read from the file and not from memory.
    NYXOpenProfileAt(Dir.Path + "/");
    std::vector<std::string> list;
    NYXGetProfileHolder()->ReadStrings("watch", "exprlist", list);
    EXPECT_EQ(list, (std::vector<std::string>{"1+2", "System.versionString", "日本"}));
}

namespace {

// The application on the X server of tests/forms/watch_x11.sh (skipped elsewhere).
class WatchFormX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("WYFR_WATCH_X11"))
            GTEST_SKIP() << "runs under Xvfb through tests/forms/watch_x11.sh";
        // SDL picks its video driver when it starts, so this has to come before
        // NYXInitApplication.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        NYXInitApplication();
        NYXRestartScriptEngine();
        NYXOpenProfileAt(Dir.Path + "/");
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp has skipped the test, and then there is
        // nothing to shut down.
        if (!std::getenv("WYFR_WATCH_X11"))
            return;
        if (NYXIsProfileOpen())
            NYXCloseProfile();
        NYXUninitScriptEngine();
        NYXUninitApplication();
    }
    // Pumps the loop until the condition holds (generous: a loaded machine).
    static bool WaitFor(const std::function<bool()> &condition)
    {
        // Up to 500 rounds with pauses of 20 ms make at least 10 seconds before it gives up.
        // Messages are pumped before each check, as the condition depends on them.
        for (int i = 0; i < 500; i++)
        {
            NYXProcessMessages();
            if (condition())
                return true;
            SDL_Delay(20);
        }
        return false;
    }
    tStartupTempFolder Dir;
};

} // namespace

TEST_F(WatchFormX11Test, AButtonHeldOverTheListPausesUpdates)
{
    TNYXWatchForm form;
    form.Show();
    form.DrawNow();
    int left = 0, top = 0, width = 0, height = 0;
    // Screen coordinates, because the pointer is moved from outside the program. They are taken
    // after a frame, when the list has been laid out.
    form.GetListScreenRect(left, top, width, height);
    ASSERT_GT(width, 0);
    NYXExecuteScript(ttstr(u"global.ticks = 0;"), nullptr);
    form.NewExprButtonClick();
    form.ListViewEdited(0, ttstr(u"++global.ticks"));
    ASSERT_EQ(Text(form.GetItems()[0].Result), "(int)1");

    // Aims at the middle of the list: left 100 and width 540 give x = 370. With --sync the move is
    // finished before the button goes down.
    std::string press = "xdotool mousemove --sync " + std::to_string(left + width / 2) + " " +
                        std::to_string(top + height / 2) + " mousedown 1";
    ASSERT_EQ(std::system(press.c_str()), 0);
    // The press arrives through the X server some time after the command returns, so the timer may
    // only be fired once the form has seen it.
    ASSERT_TRUE(WaitFor([&] { return form.IsMouseHeldOverList(); }));
    form.FireTimer(form.GetUpdateTimer());
    EXPECT_EQ(Text(form.GetItems()[0].Result), "(int)1") << "no update while the button is held";

    ASSERT_EQ(std::system("xdotool mouseup 1"), 0);
    ASSERT_TRUE(WaitFor([&] { return !form.IsMouseHeldOverList(); }));
    form.FireTimer(form.GetUpdateTimer());
    // It is 2 and not 3: the tick during the hold was dropped, not made up for after the release.
    EXPECT_EQ(Text(form.GetItems()[0].Result), "(int)2");
}
