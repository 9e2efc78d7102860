// The console, halt warning and about box as forms on SDL's dummy driver with the test fonts: the log
// shown and followed (lines of other threads included), expressions from the edit, history keys, copy,
// the profile, the halt warning's timing and keys, the about text and its copies.
#include "../visual/FontTestSupport.h"
#include "ApplicationTestSupport.h"
#include "FormGoldenSupport.h"
#include "NYXApplication.h"
#include "NYXClipboardClass.h"
#include "NYXConsoleForm.h"
#include "NYXHaltWarningForm.h"
#include "NYXEventIntf.h"
#include "NYXLog.h"
#include "NYXMainForm.h"
#include "NYXTickCount.h"
#include "NYXMessages.h"
#include "NYXProfile.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "NYXVersionForm.h"
#include "VEXCommandLineHost.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace {

std::string U8(const ttstr &s)
{
    return VEXToUtf8(s);
}

std::string U8(const std::u16string &s)
{
    // The length is passed explicitly, so the conversion does not depend on finding a terminator.
    return VEXToUtf8(ttstr(s.c_str(), static_cast<vex_int>(s.size())));
}

// The log view's lines without their time stamps.
std::vector<std::string> ViewLines(TNYXConsoleForm &console)
{
    std::vector<std::string> lines;
    std::string text = U8(console.GetLogView().GetText());
    size_t start = 0;
    // The loop stops once start reaches the size, so a final newline adds no empty entry: "a\nb\n"
    // gives two lines, not three. An empty line in the middle is still kept as an empty string.
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // The view may end its lines with CR LF; dropping the CR lets the tests compare plain
        // text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A stamp such as "12:00:01 " takes nine characters, eight for the time and one for the
        // space. A line of nine characters or fewer is returned whole.
        lines.push_back(line.size() > 9 ? line.substr(9) : line);
        start = end + 1;
    }
    return lines;
}

// Pumps the application's messages until done() holds, for at most 4000 passes, and returns its
// final answer. The wait is bounded by passes and not by time. done() is asked before each pass
// and once more at the end, so it must be free of side effects.
template <typename F> bool RunUntil(F done)
{
    for (int i = 0; i < 4000 && !done(); i++)
    {
        // Posted before each pass so that there is a message to handle even when the queue is
        // otherwise empty.
        NYXPostWakeUpMessage();
        NYXHandleApplicationMessages();
    }
    return done();
}

// Returns the clipboard as UTF-8, or "(none)" when no text could be fetched, which keeps that case
// apart from an empty text.
std::string Clipboard()
{
    ttstr text;
    return NYXClipboardGetText(text) ? U8(text) : std::string("(none)");
}

// Gives each test the test fonts, SDL video, a profile in a folder of its own and a restarted
// script engine. Forms created in a test therefore read and write their settings in that folder,
// and a test can play a restart by closing the profile and opening it there again.
class ConsoleFormTest : public ApplicationTest
{
protected:
    void SetUp() override
    {
        fonttest::UseTestFonts();
        ApplicationTest::SetUp();
        ASSERT_TRUE(NYXEnsureVideo());
        // Round is shared by the whole process and grows with each SetUp, so two tests of one run
        // do not meet each other's settings.
        Folder = fonttest::TestFontFolder() + "/profile-" + std::to_string(++Round) + "/";
        std::filesystem::create_directories(Folder);
        // Whatever profile was open is closed first; from here on the settings go to this test's
        // folder.
        NYXCloseProfile();
        NYXOpenProfileAt(Folder);
        NYXResetScriptErrorState();
        NYXRestartScriptEngine();
    }
    void TearDown() override
    {
        // The removal only releases the form, so it has to come before the message pass below, and
        // both come before the engine and the profile are taken down.
        NYXRemoveHaltWarning();
        NYXPostWakeUpMessage();
        NYXHandleApplicationMessages(); // released forms go after a frame step
        NYXUninitScriptEngine();
        NYXResetScriptErrorState();
        NYXCloseProfile();
        ApplicationTest::TearDown();
    }
    // Ends with a slash, so a file name can be appended directly.
    std::string Folder;
    static inline int Round = 0;
};

TEST_F(ConsoleFormTest, ShowsTheLastLinesAndFollowsTheLogOnlyWhileShown)
{
    // More lines than the view keeps, so the first show has to drop the oldest and still end with
    // number 1099.
    for (int i = 0; i < 1100; i++)
        NYXAddLog(ttstr(("before " + std::to_string(i)).c_str()));
    {
        TNYXConsoleForm console;
        console.Show(); // its first frame takes the lines
        std::vector<std::string> lines = ViewLines(console);
        ASSERT_EQ(lines.size(), NYXConsoleShownLines);
        EXPECT_EQ(lines.back(), "before 1099");
        EXPECT_TRUE(console.GetLogView().IsScrolledToBottom());

        NYXAddLog(ttstr(u"shown 日本語"));
        EXPECT_EQ(ViewLines(console).back(), "shown 日本語");

        // Hidden, the view stays as it was: the two lines logged next are missing from it until
        // Show takes them over.
        console.Hide();
        NYXAddLog(ttstr(u"while hidden"));
        NYXAddLog(ttstr(u"while hidden 2"));
        EXPECT_EQ(ViewLines(console).back(), "shown 日本語");

        console.Show();
        lines = ViewLines(console);
        // The lines caught up on push out older ones, so the total stays at the limit. The last
        // line from before hiding is now third from the end, with the two hidden lines after it in
        // order.
        EXPECT_EQ(lines.size(), NYXConsoleShownLines);
        EXPECT_EQ(lines[lines.size() - 3], "shown 日本語");
        EXPECT_EQ(lines.back(), "while hidden 2");
    }
    // The console was destroyed at the end of the block. Logging once more below would reach the
    // dead form if its log callback were still registered.
    EXPECT_EQ(NYXConsoleForm, nullptr);
    NYXAddLog(ttstr(u"no console")); // the callback went with it
}

TEST_F(ConsoleFormTest, LinesOfFourThreadsArriveWholeAndInOrder)
{
    TNYXConsoleForm console;
    console.Show();
    console.FormShow();
    // The 4 * 250 = 1000 lines must all fit in the view at once, because the test waits until it
    // counts them there. Raising either number beyond what the view keeps would make that count
    // unreachable.
    constexpr int Threads = 4, PerThread = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; t++)
        threads.emplace_back([t] {
            // The non-ASCII character at the end marks a whole line: a line cut short or mixed
            // with another would lose it or carry something else there.
            for (int i = 0; i < PerThread; i++)
                NYXAddLog(ttstr(("thread " + std::to_string(t) + " line " + std::to_string(i) + " 終").c_str()));
        });
    for (std::thread &t : threads)
        t.join();
    auto count = [&console] {
        int n = 0;
        // rfind with position 0 tests for the prefix only, and its bool result adds 0 or 1. Other
        // log lines are left out of the count.
        for (const std::string &line : ViewLines(console))
            n += line.rfind("thread ", 0) == 0;
        return n;
    };
    // the loop takes the queued lines (the wake-up reaches it through the console's sink)
    ASSERT_TRUE(RunUntil([&] { return count() == Threads * PerThread; })) << count();
    // The next line number expected from each thread, starting at 0. Only the order within a
    // thread is checked; the threads may interleave in any way.
    std::map<int, int> next;
    for (const std::string &line : ViewLines(console))
    {
        int t = -1, n = -1;
        char tail[16] = {};
        // The width 15 leaves room for the terminator in tail[16]; the expected character takes
        // three bytes in UTF-8. Lines that do not yield all three fields are passed over.
        if (std::sscanf(line.c_str(), "thread %d line %d %15s", &t, &n, tail) != 3)
            continue;
        EXPECT_EQ(n, next[t]++) << line;
        EXPECT_STREQ(tail, "終");
    }
    // One entry per thread, so none of the four is missing from the view.
    EXPECT_EQ(next.size(), static_cast<size_t>(Threads));
}

TEST_F(ConsoleFormTest, ExecutesTheEditAndWalksTheHistory)
{
    TNYXConsoleForm console;
    console.Show();
    console.FormShow();
    struct tCase
    {
        const char16_t *Expression;
        std::string Line;
    } cases[] = {
        {u"1+2", "コンソール : 1+2 = (int)3"},
        {u"'a'+'b'", "コンソール : 'a'+'b' = (string)\"ab\""},
    };
    for (const tCase &c : cases)
    {
        console.SetExpressionText(ttstr(c.Expression));
        console.ExecButtonClick();
        EXPECT_EQ(ViewLines(console).back(), c.Line);
        // Executing an expression also empties the edit, which the next ExecButtonClick without a
        // new text relies on.
        EXPECT_TRUE(console.GetExpressionText().IsEmpty());
    }
    console.ExecButtonClick(); // an empty edit does nothing
    EXPECT_EQ(ViewLines(console).back(), cases[1].Line);
    // Two executed expressions make three items, and the empty execution added none. The same
    // extra item shows in SettingsSurviveARestart, where one expression gives two.
    EXPECT_EQ(console.GetHistory().GetItems().size(), 3u);

    // Windows virtual-key codes, which the key handler takes on this platform too.
    constexpr vex_uint Up = 0x26, Down = 0x28;
    // The walk starts from the empty edit. Up gives the newest expression, then the older one, and
    // a third Up stays on the oldest. Down returns to the newest, and one more Down leaves the
    // edit empty.
    struct tKey
    {
        vex_uint Vk;
        bool Shift;
        const char *Text;
    } keys[] = {
        {Up, false, "'a'+'b'"}, {Up, false, "1+2"}, {Up, false, "1+2"}, {Down, false, "'a'+'b'"}, {Down, false, ""},
    };
    for (const tKey &k : keys)
    {
        EXPECT_TRUE(console.ExprComboBoxKeyDown(k.Vk, k.Shift, false, false));
        EXPECT_EQ(U8(console.GetExpressionText()), k.Text);
    }
    // Shift scrolls the log by a row instead
    TLogViewer &view = console.GetLogView();
    // Enough rows that the view can scroll both ways from row 5; otherwise the scroll position
    // would be clamped and the steps below could not be told apart.
    std::string many;
    for (int i = 0; i < 100; i++)
        many += "line\n";
    view.SetText(ttstr(many.c_str()));
    view.ScrollTo(5);
    EXPECT_TRUE(console.ExprComboBoxKeyDown(Up, true, false, false));
    // One row up from 5. The edit checked next is still empty, so the Shift key kept the history
    // from moving.
    EXPECT_EQ(view.GetTopLine(), 4);
    EXPECT_EQ(U8(console.GetExpressionText()), "");
    // A wheel step moves three rows and a negative one goes down: 4 becomes 7, and the positive
    // step below brings it back to 4.
    console.MouseWheel(-1);
    EXPECT_EQ(view.GetTopLine(), 7);
    console.MouseWheel(+1);
    EXPECT_EQ(view.GetTopLine(), 4);
}

TEST_F(ConsoleFormTest, CtrlCCopiesTheComboSelectionFirst)
{
    TNYXConsoleForm console;
    console.Show();
    console.FormShow();
    NYXAddLog(ttstr(u"copied line"));
    TLogViewer &view = console.GetLogView();
    // Taken right after logging, so the text ends with "copied line" and its line break.
    const vex_int end = view.GetTextLength();
    constexpr vex_uint C = 0x43, Insert = 0x2D;
    struct tCase
    {
        vex_uint Vk;
        vex_int ComboSel, LogSel;
        bool Swallowed;
    } cases[] = {
        {C, 0, 11, true},      // the log's selection
        {Insert, 0, 11, true}, // Ctrl+Insert alike
        {C, 3, 11, false},     // the combo box copies its own
        {C, 0, 0, false},      // nothing selected in the log
    };
    for (const tCase &c : cases)
    {
        // A known text is put there before each case, so a key that copied nothing is seen by
        // "before" still being there.
        SDL_SetClipboardText("before");
        console.SetExpressionSelection(0, c.ComboSel);
        // "copied line" has 11 characters and the line break one more, so its first character lies
        // 12 before the end. A length of 0 leaves the log without a selection.
        view.SetSelection(end - 12, c.LogSel);
        // The return value tells whether the form used the key up. Where it is false, the handler
        // itself must leave the clipboard alone.
        EXPECT_EQ(console.ExprComboBoxKeyDown(c.Vk, false, true, false), c.Swallowed);
        EXPECT_EQ(Clipboard(), c.Swallowed ? "copied line" : "before");
    }
    EXPECT_FALSE(console.ExprComboBoxKeyDown(C, false, false, false)); // without Ctrl
}

TEST_F(ConsoleFormTest, SettingsSurviveARestart)
{
    LOGFONTA font = NYXGetDefaultConsoleLogFont();
    // A negative height in a LOGFONT gives the character height instead of the cell height; the
    // sign has to survive the profile as well.
    font.lfHeight = -16;
    {
        TNYXConsoleForm console;
        console.SetExpressionText(ttstr(u"System.title"));
        console.ExecButtonClick();
        console.SetLogFont(font);
        console.ShowOnTopMenuItemClick();
        console.SetBounds(100, 120, 400, 300);
        console.Show();
        console.OnClose(); // closing writes the profile and only hides
        EXPECT_FALSE(console.GetVisible());
        EXPECT_EQ(NYXConsoleForm, &console);
    }
    // Closed before the file is read, so the check sees what reached the disk. Opening the same
    // folder again below then stands for the restart, and the second console can have its settings
    // only from there.
    NYXCloseProfile();
    std::ifstream in(Folder + NYXProfileFileName, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[console]"), std::string::npos);
    NYXOpenProfileAt(Folder);
    TNYXConsoleForm again;
    EXPECT_EQ(again.GetLogFont().lfHeight, -16);
    EXPECT_TRUE(again.GetStayOnTop());
    ASSERT_EQ(again.GetHistory().GetItems().size(), 2u);
    EXPECT_EQ(U8(again.GetHistory().GetItems()[0]), "System.title");
    vex_int l, t, w, h;
    again.GetBounds(l, t, w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
}

TEST_F(ConsoleFormTest, PaintsWhiteTextOnBlackWithTheSelectionInverted)
{
    TNYXConsoleForm console;
    console.Show();
    console.FormShow();
    console.GetLogView().SetText(ttstr(u"MMMMMMMM\n"));
    std::vector<vex_uint32> pixels;
    vex_int w = 0, h = 0;
    ASSERT_TRUE(console.CaptureFrame(pixels, w, h));
    // light pixels (glyphs on black, or the inverted selection) against dark ones in the first row
    auto light = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
            {
                // The pixels lie row by row, w to a row, so (x, y) is at y * w + x.
                vex_uint32 p = pixels[static_cast<size_t>(y) * w + x];
                // A pixel is light when the mean of its three colour bytes is at least 0x80; the
                // top byte is ignored. 0xFFFFFF has a mean of 255 and counts, 0x7F7F7F has 127 and
                // does not.
                n += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3 >= 0x80;
            }
        return n;
    };
    const TLogViewer &view = console.GetLogView();
    const int rowEnd = view.GetLineHeight();
    // The sampled area covers the margin and an eighth of the view's width, which the row of wide
    // letters is meant to reach into. The frame's top left corner is taken as the view's.
    const int textEnd = view.GetMargin() + static_cast<int>(view.GetClientWidth() / 8);
    const int area = rowEnd * textEnd;
    const int shown = light(0, textEnd, 0, rowEnd);
    EXPECT_GT(shown, 8);        // glyphs
    EXPECT_LT(shown, area / 2); // on black
    console.GetLogView().SelectAll();
    ASSERT_TRUE(console.CaptureFrame(pixels, w, h));
    // A strip eight pixels wide just after the margin, without the row's first and last pixel
    // line. With a row height of 16 it holds 8 * 14 = 112 pixels, of which more than 56 must be
    // light, since the selection turns the background white.
    const int selected = light(view.GetMargin(), view.GetMargin() + 8, 1, rowEnd - 1);
    EXPECT_GT(selected, 8 * (rowEnd - 2) / 2); // black on white
}

// Queues a left button event for the given window, with coordinates relative to it. SDL_PushEvent
// copies the event, so the local one may go out of scope.
void PushButton(Uint32 window, bool down, int x, int y)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

TEST_F(ConsoleFormTest, DraggingOverTheViewSelectsFromTheSystemCursor)
{
    TNYXConsoleForm console;
    console.Show();
    TLogViewer &view = console.GetLogView();
    view.SetText(ttstr(u"abcdefgh\nijklmnop\n"));
    const int m = view.GetMargin(), rowHeight = view.GetLineHeight();
    // The press lands one pixel inside the first character of the first row, the release just past
    // "ijk" in the second, so the drag crosses a line break.
    const int x0 = m + 1, y0 = 2, x1 = m + static_cast<int>(view.TextWidth(u"ijk", 3)) + 1, y1 = rowHeight + 2;
    // The expected ends come from the view's own hit test, so the test does not depend on the
    // font's widths.
    const vex_int from = view.CharIndexAt(x0, y0), to = view.CharIndexAt(x1, y1);
    ASSERT_LT(from, to);
    SDL_Window *window = SDL_GetWindowFromID(console.GetWindowID());
    ASSERT_NE(window, nullptr);
    // Counts finished frames. The press, the move and the release are two frames apart, which
    // leaves the view a frame in between to notice each of them.
    int step = 0;
    console.FrameDone = [&](TNYXForm &, int) {
        switch (step++)
        {
        case 0: // the cursor comes from SDL's own state: warped there, then pressed
            SDL_WarpMouseInWindow(window, x0, y0);
            PushButton(console.GetWindowID(), true, x0, y0);
            break;
        case 2:
            SDL_WarpMouseInWindow(window, x1, y1);
            break;
        case 4:
            PushButton(console.GetWindowID(), false, x1, y1);
            break;
        default:
            break;
        }
        // Asks for another frame; without it no further frame might come and the steps would stop.
        console.Invalidate();
    };
    // Goes on past step 4, so the release has been handled before the selection is checked.
    ASSERT_TRUE(RunUntil([&] { return step > 7; }));
    // The callback refers to local variables that are destroyed before the console, so it must be
    // gone by then.
    console.FrameDone = nullptr;
    EXPECT_FALSE(view.GetSelecting());
    EXPECT_EQ(view.GetSelStart(), from);
    EXPECT_EQ(view.GetSelLength(), to - from);
}

TEST_F(ConsoleFormTest, LooksLikeTheGolden)
{
    // The test fonts.
    TNYXConsoleForm console;
    console.Show();
    // The text is set directly instead of logged, so the time stamps are the same in each run and
    // the picture can be compared. The third line is long enough to wrap.
    console.GetLogView().SetText(ttstr(u"12:00:00 (info) コンソールの表示\n12:00:01 コンソール : 1+2 = (int)3\n"
                                       u"12:00:02 日本語の行と Latin text が混ざった長い行は表示の幅で折り返されます。"
                                       u"The end of a long line wraps at the view's width.\n"));
    // Nine characters for the stamp "12:00:00 ", then the six of "(info)".
    console.GetLogView().SetSelection(9, 6);
    console.SetExpressionText(ttstr(u"System.title"));
    ExpectFormLooksLikeTheGolden(console, "console.png", 2);
}

// --- halt warning ---

TEST_F(ConsoleFormTest, HaltWarningAfterMoreThan3100Milliseconds)
{
    // A stamp of 0 stands for no request, however late it is. Otherwise the unsigned difference
    // Now - Stamp decides, which stays right when the counter wraps: from 0xFFFFFF00 it is 256 to
    // the wrap and 3000 after it, 3256 in all.
    struct tCase
    {
        vex_uint32 Stamp, Now;
        bool Shown;
    } cases[] = {
        {0, 100000, false},     // no close request
        {1000, 4100, false},    // 3100 ms: not yet
        {1000, 4101, true},     // 3101 ms
        {0xFFFFFF00u, 3000, true}, // across the counter's wrap: 3256 ms
    };
    for (const tCase &c : cases)
    {
        NYXCheckHaltWarning(c.Stamp, c.Now);
        EXPECT_EQ(NYXHaltWarnForm != nullptr, c.Shown) << c.Stamp << " " << c.Now;
        if (NYXHaltWarnForm)
        {
            EXPECT_TRUE(NYXHaltWarnForm->GetVisible());
            EXPECT_EQ(U8(NYXHaltWarnForm->GetCaption()), U8(NYXGetApplicationTitle()));
        }
        NYXRemoveHaltWarning(); // a delivery pass
        EXPECT_EQ(NYXHaltWarnForm, nullptr);
    }
    NYXCheckHaltWarning(1000, 5000);
    TNYXHaltWarnForm *first = NYXHaltWarnForm;
    // Hidden by hand, so that the second check has something to bring back. The same pointer
    // afterwards shows that no second form was made.
    first->Hide();
    NYXCheckHaltWarning(1000, 5050); // exists: shown again only
    EXPECT_EQ(NYXHaltWarnForm, first);
    EXPECT_TRUE(first->GetVisible());
}

TEST_F(ConsoleFormTest, HaltWarningEnterAndEscContinue)
{
    for (vex_uint16 key : {vex_uint16(0x0D), vex_uint16(0x1B), vex_uint16(0x8000 | 'C')})
    {
        NYXCheckHaltWarning(1000, 5000);
        ASSERT_NE(NYXHaltWarnForm, nullptr);
        EXPECT_TRUE(NYXHaltWarnForm->HandleShortCut(key));
        // The global pointer is cleared at once, while the form itself lives until messages are
        // handled, since the key may arrive from inside its own handler.
        EXPECT_EQ(NYXHaltWarnForm, nullptr) << key;
        NYXHandleApplicationMessages(); // the released form goes
    }
}

std::atomic<vex_uint32> FakeTicks{0};
// A plain function over a global value, so that NYXSetTickCounter can take it and the test can
// move time without waiting.
vex_uint32 FakeCounter()
{
    return FakeTicks.load();
}

TEST_F(ConsoleFormTest, HaltWarningThroughTheControllersTimer)
{
    // Starts away from 0, because a stamp of 0 would read as no close request.
    FakeTicks = 10000;
    NYXSetTickCounter(FakeCounter);
    {
        TNYXMainForm controller;
        NYXSetSystemEventDisabledState(true); // nothing answers the close request
        controller.NotifyCloseRequested();
        // The times are set relative to the recorded stamp, so the two timer calls hit both sides
        // of the limit: 3100 ms shows nothing, 3101 ms shows the warning.
        const vex_uint32 stamp = controller.GetCloseRequestStamp();
        FakeTicks = stamp + 3100;
        controller.SystemWatchTimerTimer();
        EXPECT_EQ(NYXHaltWarnForm, nullptr);
        FakeTicks = stamp + 3101;
        controller.SystemWatchTimerTimer();
        ASSERT_NE(NYXHaltWarnForm, nullptr);
        EXPECT_TRUE(NYXHaltWarnForm->GetVisible());

        // the next delivery pass removes it
        NYXSetSystemEventDisabledState(false);
        // With events enabled again the delivery also clears the stamp, so a later timer call does
        // not raise the warning anew.
        NYXDeliverAllEvents();
        EXPECT_EQ(NYXHaltWarnForm, nullptr);
        EXPECT_EQ(controller.GetCloseRequestStamp(), 0u);

        // Enter and Esc continue and clear the stamp
        for (vex_uint16 key : {vex_uint16(0x0D), vex_uint16(0x1B)})
        {
            NYXSetSystemEventDisabledState(true);
            controller.NotifyCloseRequested();
            // Counted from the current fake time, at which NotifyCloseRequested has just set the
            // stamp.
            FakeTicks = FakeTicks + 3101;
            controller.SystemWatchTimerTimer();
            ASSERT_NE(NYXHaltWarnForm, nullptr);
            EXPECT_TRUE(NYXHaltWarnForm->HandleShortCut(key));
            EXPECT_EQ(NYXHaltWarnForm, nullptr);
            EXPECT_EQ(controller.GetCloseRequestStamp(), 0u);
            FakeTicks = FakeTicks + 5000;
            controller.SystemWatchTimerTimer(); // no request: no warning
            EXPECT_EQ(NYXHaltWarnForm, nullptr);
        }
        NYXSetSystemEventDisabledState(false);
        NYXHandleApplicationMessages();
    }
    // Takes the fake counter out again, after the controller that used it is gone; later tests
    // would otherwise run on a clock that stands still.
    NYXSetTickCounter(nullptr);
}

TEST_F(ConsoleFormTest, UncheckedAutoShowSurvivesARestart)
{
    // Closes the profile and opens it from the same folder. The controller and console are
    // destroyed before each call, so the next ones start from what was stored.
    auto restart = [this] {
        NYXCloseProfile();
        NYXOpenProfileAt(Folder);
    };
    {
        TNYXMainForm controller;
        controller.SetConsoleAutoShow(true);
    }
    restart();
    {
        TNYXMainForm controller;
        ASSERT_TRUE(controller.GetConsoleAutoShow());
        TNYXConsoleForm console;
        EXPECT_TRUE(console.GetAutoShowOnErrorChecked());
        // One click changes both the menu item's check and the controller's setting, and the
        // setting is what the next restart has to find.
        console.AutoShowOnErrorMenuItemClick();
        EXPECT_FALSE(console.GetAutoShowOnErrorChecked());
        EXPECT_FALSE(controller.GetConsoleAutoShow());
    }
    restart();
    TNYXMainForm controller;
    EXPECT_FALSE(controller.GetConsoleAutoShow());
    TNYXConsoleForm console;
    EXPECT_FALSE(console.GetAutoShowOnErrorChecked());
    // Clicked once more after loading the unchecked state, to show that the item still switches
    // the controller from there.
    console.AutoShowOnErrorMenuItemClick();
    EXPECT_TRUE(controller.GetConsoleAutoShow());
}

// --- about box ---

TEST_F(ConsoleFormTest, AboutHoldsTheAboutTextAndCopies)
{
    // Logged before the about text is fetched, because that text takes in the important log.
    NYXAddImportantLog(ttstr(u"(info) about test line"));
    TNYXVersionForm form;
    ttstr about = NYXGetAboutString();
    form.SetMemoText(about);
    std::string memo = U8(form.GetMemoText());
    // The memo holds its text without CR, so the CRs are dropped from the about text before
    // comparing.
    std::string expected;
    for (char c : U8(about))
        if (c != '\r')
            expected += c;
    EXPECT_EQ(memo, expected);
    EXPECT_NE(memo.find("(info) about test line"), std::string::npos);
    EXPECT_EQ(form.GetMemoSelStart(), 0);
    EXPECT_FALSE(form.GetCopyMenuItemEnabled());
    SDL_SetClipboardText("before");
    // With nothing selected the command leaves the clipboard as it was, even when it is called in
    // spite of the disabled menu item.
    form.CopyMenuItemClick();
    EXPECT_EQ(Clipboard(), "before");
    form.SetMemoSelection(0, 3);
    EXPECT_TRUE(form.GetCopyMenuItemEnabled());
    form.CopyMenuItemClick();
    // The selection counts UTF-16 units and substr counts bytes, so the first three units are
    // converted to get the length: three for ASCII, nine for three kana.
    EXPECT_EQ(Clipboard(), memo.substr(0, U8(ttstr(form.GetMemoText().c_str(), 3)).size()));
    form.CopyEnvInfoButtonClick();
    // This button copies the important log and not the memo, whatever is selected there.
    EXPECT_EQ(Clipboard(), U8(NYXGetImportantLogText()));
    EXPECT_NE(Clipboard().find("(info) about test line"), std::string::npos);
}

TEST_F(ConsoleFormTest, ShowVersionFormHeadlessPrintsTheText)
{
    NYXAddImportantLog(ttstr(u"(info) printed about"));
    // The capture has to begin before the form is shown, since the text is printed during that
    // call.
    testing::internal::CaptureStdout();
    NYXShowVersionForm(); // headless: drawn once, answers at once
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("(info) printed about"), std::string::npos);
}

} // namespace
