// The pad form on SDL's dummy driver: its operations, commands, the main editor's profile, Execute's
// report, and the memo drawn in its colours.
#include "NYXPadForm.h"

#include "ApplicationTestSupport.h"
#include "NYXClipboardClass.h"
#include "NYXLog.h"
#include "NYXProfile.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "ToolsTestSupport.h"
#include "VEXCommandLineHost.h"
#include "visual/NYXActualColor.h"
#include "../visual/FontTestSupport.h"
#include "../visual/GoldenPNG.h"

#include <SDL.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Drives TNYXPadForm objects through their public calls and through pushed SDL events, then checks
// the state they report, the pixels they draw and the files they write. The fixture starts the
// application and the script engine around each test and collects log lines in LogLines, guarded
// by LogMutex. A pad made with true is the main editor and works through the profile, which has to
// be open before the pad is made; one made with false leaves the profile alone. Where input or
// undo is tested, a frame has to be drawn before the result is read.
std::mutex LogMutex;
// Outlives the single test, so SetUp empties it; otherwise a line from an earlier test could
// satisfy LoggedEnding.
std::vector<std::string> LogLines;

// The callback carries no context argument, which is why the list sits at file level. Lines are
// kept as UTF-8 so that they compare with narrow literals.
void CatchLog(const ttstr &line)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    LogLines.push_back(VEXToUtf8(line));
}

// Compares only the tail, whatever a line begins with. The length test must come first: for a
// shorter line the unsigned subtraction would wrap and compare() would throw. With the 18
// characters of " <-- Script Editor", a line of 20 is compared from offset 2.
bool LoggedEnding(const std::string &end)
{
    std::lock_guard<std::mutex> lock(LogMutex);
    for (const std::string &line : LogLines)
        if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
            return true;
    return false;
}

std::string Text(const ttstr &s)
{
    return VEXToUtf8(s);
}

// The pads are locals of the test bodies, so they are gone before TearDown stops the engine, while
// Dir as a member lives until after TearDown.
class PadFormTest : public ApplicationTest
{
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        // The error flag is global; cleared here, a true value later in a test can only come from
        // that test.
        NYXResetScriptErrorState();
        NYXRestartScriptEngine();
        LogLines.clear();
        NYXSetOnLogCallback(CatchLog);
    }
    void TearDown() override
    {
        // Unhooked before the engine stops, so lines logged during the shutdown are not collected.
        NYXSetOnLogCallback(nullptr);
        NYXResetScriptErrorState();
        NYXUninitScriptEngine();
        // A profile is global too, and one left open by a failed test would carry over into the
        // next.
        if (NYXIsProfileOpen())
            NYXCloseProfile();
        ApplicationTest::TearDown();
    }
    bool ProfileWritten() const { return std::filesystem::exists(Dir / NYXProfileFileName); }
    void OpenProfile() { NYXOpenProfileAt(Dir.Path + "/"); }
    tStartupTempFolder Dir;
};

} // namespace

TEST_F(PadFormTest, PropertiesReadBackAsTheScriptClassShowsThem)
{
    TNYXPadForm pad(false);
    EXPECT_FALSE(pad.GetVisible());
    EXPECT_EQ(pad.GetColor(), 0x000080u);
    EXPECT_EQ(pad.GetFontColor(), 0xFFFFFFu);
    EXPECT_EQ(pad.GetFontHeight(), 12);
    // Size and height are one setting in two units: 12 pixels at 96 per inch are 12 * 72 / 96 = 9
    // points.
    EXPECT_EQ(pad.GetFontSize(), 9);

    for (vex_int height : {12, -12})
    {
        // The sign is dropped on reading, so both 12 and -12 give 12.
        pad.SetFontHeight(height);
        EXPECT_EQ(pad.GetFontHeight(), 12) << height;
    }
    pad.SetFontHeight(0);
    EXPECT_EQ(pad.GetFontHeight(), 0);
    // The sign is dropped here as well: 10 points are 10 * 96 / 72 = 13.3 pixels, read back as 13.
    pad.SetFontSize(-10);
    EXPECT_EQ(pad.GetFontSize(), 10);
    EXPECT_EQ(pad.GetFontHeight(), 13);

    // Opacity is accepted but has no effect; it reads 255 whatever was set.
    pad.SetOpacity(12);
    EXPECT_EQ(pad.GetOpacity(), 255);

    pad.AddFontStyle(NYX_PAD_FONT_BOLD);
    pad.AddFontStyle(NYX_PAD_FONT_ITALIC);
    EXPECT_TRUE(pad.GetFontStyle(NYX_PAD_FONT_BOLD));
    EXPECT_TRUE(pad.GetFontStyle(NYX_PAD_FONT_ITALIC));
    pad.RemoveFontStyle(NYX_PAD_FONT_BOLD);
    EXPECT_FALSE(pad.GetFontStyle(NYX_PAD_FONT_BOLD));
    EXPECT_TRUE(pad.GetFontStyle(NYX_PAD_FONT_ITALIC));
    // Bold was removed just above, so it can only be back because of this call.
    pad.AddFontStyle(16); // another value acts as bold
    EXPECT_TRUE(pad.GetFontStyle(NYX_PAD_FONT_BOLD));
    EXPECT_FALSE(pad.GetFontStyle(NYX_PAD_FONT_UNDERLINE));

    // a system colour is resolved; the font colour is independent
    const vex_uint32 windowText = 0x80000008;
    pad.SetColor(windowText);
    EXPECT_EQ(pad.GetColor(), NYXToActualColor(windowText));
    pad.SetFontColor(0x123456);
    EXPECT_EQ(pad.GetFontColor(), 0x123456u);
    // Checked again after SetFontColor, which must not disturb the background colour.
    EXPECT_EQ(pad.GetColor(), NYXToActualColor(windowText));

    pad.SetStatusText(ttstr(u"日本語"));
    EXPECT_EQ(Text(pad.GetStatusText()), "日本語");
    pad.SetFontFace(ttstr(u"IPAGothic"));
    EXPECT_EQ(Text(pad.GetFontFace()), "IPAGothic");

    pad.SetWordWrap(true);
    EXPECT_TRUE(pad.GetWordWrap());
    for (vex_int bars : {0, 1, 2, 3})
    {
        pad.SetScrollBars(bars);
        EXPECT_EQ(pad.GetScrollBars(), bars);
    }
    for (vex_int style : {0, 1, 2, 3, 4, 5})
    {
        pad.SetBorderStyle(style);
        EXPECT_EQ(pad.GetBorderStyle(), style);
    }
}

TEST_F(PadFormTest, TextLineEndsAndCaretStatus)
{
    TNYXPadForm pad(false);
    struct
    {
        const char16_t *In, *Out;
    } rows[] = {{u"a\nb", u"a\r\nb"}, {u"\nx", u"\r\nx"}, {u"a\rb", u"a\rb"}};
    // A bare LF gains a CR, while a lone CR stays as it is.
    for (const auto &row : rows)
    {
        pad.SetText(ttstr(row.In));
        EXPECT_EQ(std::u16string(pad.GetText().c_str()), row.Out);
    }

    std::u16string text;
    for (int i = 0; i < 11; i++)
        text += u"line\n";
    pad.SetText(ttstr((text + u"abcdefg").c_str()));
    pad.GoToLine(12);
    EXPECT_EQ(Text(pad.GetCaretStatus()), "12 : 1");
    // GoToLine leaves the selection at the start of the line. Four units further is column 5,
    // since columns count from 1.
    pad.SetSelection(pad.GetSelStart() + 4, 0);
    EXPECT_EQ(Text(pad.GetCaretStatus()), "12 : 5");

    pad.SetText(ttstr(u"x\ny\nabc\nabcdefgh"));
    pad.GoToLine(3);
    pad.SetSelection(pad.GetSelStart(), 11); // "abc" CR LF "abcdef"
    EXPECT_EQ(Text(pad.GetCaretStatus()), "3:1-4:7");
    EXPECT_EQ(Text(pad.GetSelText()), "abc\r\nabcdef");
}

TEST_F(PadFormTest, ClipboardCommandsAndTheMenuState)
{
    TNYXPadForm pad(false);
    pad.SetText(ttstr(u"one two"));
    // Copy depends on a selection, and there is none yet.
    EXPECT_FALSE(pad.GetMenuState().Copy);
    pad.SetSelection(0, 4);
    pad.CutMenuItemClick();
    EXPECT_EQ(Text(pad.GetText()), "two");
    ttstr clip;
    ASSERT_TRUE(NYXClipboardGetText(clip));
    EXPECT_EQ(Text(clip), "one ");
    // The caret goes to the end of "two", so pasting "one " gives "twoone ".
    pad.SetSelection(3, 0);
    pad.PasteMenuItemClick();
    EXPECT_EQ(Text(pad.GetText()), "twoone ");
    EXPECT_TRUE(pad.GetMenuState().Paste);

    // a read-only memo keeps Paste disabled and changes nothing, copying still works
    pad.SetReadOnly(true);
    EXPECT_FALSE(pad.GetMenuState().Paste);
    // Called directly, past the greyed menu item: the command itself has to respect read-only, and
    // so does Cut below.
    pad.PasteMenuItemClick();
    pad.SetSelection(0, 3);
    pad.CutMenuItemClick();
    EXPECT_EQ(Text(pad.GetText()), "twoone ");
    pad.CopyMenuItemClick();
    ASSERT_TRUE(NYXClipboardGetText(clip));
    EXPECT_EQ(Text(clip), "two");
}

TEST_F(PadFormTest, DisabledExecuteDoesNothingFromTheButtonOrTheShortCut)
{
    TNYXPadForm pad(false);
    int calls = 0;
    // With a handler set, Execute hands it the pad and the whole text. The handler counts its
    // calls, so the test can tell a run from a refused one.
    pad.ExecuteHandler = [&](TNYXPadForm *sender, const ttstr &text) {
        EXPECT_EQ(sender, &pad);
        EXPECT_EQ(Text(text), "x = 1");
        calls++;
    };
    pad.SetText(ttstr(u"x = 1"));
    const vex_uint16 ctrlEnter = 0x4000 | 0x0D;
    pad.ExecuteButtonClick();
    // True means the pad took the key.
    EXPECT_TRUE(pad.HandleShortCut(ctrlEnter));
    EXPECT_EQ(calls, 2);
    pad.SetExecButtonEnabled(false);
    pad.ExecuteButtonClick();
    // The return value is left open here; what counts is that calls stays at 2.
    pad.HandleShortCut(ctrlEnter);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(pad.GetMenuState().Execute);
}

TEST_F(PadFormTest, ExecuteReportsAtTheEditorAndKeepsTheText)
{
    TNYXPadForm pad(false);
    pad.SetText(ttstr(u"throw 1;"));
    // The error report also goes to stderr. It is captured and dropped to keep the test output
    // readable.
    testing::internal::CaptureStderr();
    // No ExecuteHandler is set, so the pad runs the script itself.
    pad.ExecuteButtonClick();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(NYXGetScriptErrorReported());
    EXPECT_TRUE(LoggedEnding(" <-- Script Editor")) << "no trace line ending at the editor";
    EXPECT_EQ(Text(pad.GetText()), "throw 1;");
    // the error opened its read-only viewer at line 1
    ASSERT_EQ(NYXGetScriptErrorPads().size(), 1u);
    EXPECT_EQ(Text(NYXGetScriptErrorPads()[0]->GetCaretStatus()), "1 : 1");
}

TEST_F(PadFormTest, NormalModeWritesNoProfile)
{
    {
        TNYXPadForm pad(false);
        pad.SetText(ttstr(u"1;"));
        pad.Show();
        pad.ExecuteButtonClick();
        pad.Close();
        EXPECT_FALSE(pad.GetVisible());
    }
    // Checked after the scope has ended, so the pad's destructor is covered along with Show,
    // Execute and Close.
    EXPECT_FALSE(NYXIsProfileOpen()) << "a normal pad never touches the profile";
}

TEST_F(PadFormTest, MainEditorTextAndPlacementSurviveARestart)
{
    OpenProfile();
    {
        TNYXPadForm editor(true);
        editor.SetText(ttstr(u"var a = 1;\nvar b = \"日本\";"));
        editor.SetBounds(30, 40, 300, 200);
        editor.SetStayOnTop(true);
        editor.Show();
        editor.Close(); // saves and writes the profile, only hides
        // The editor still exists at this point, so the file comes from Close and not from the
        // destructor.
        EXPECT_TRUE(ProfileWritten());
    }
    // Destroying the editor released the last hold, and that closes the profile.
    EXPECT_FALSE(NYXIsProfileOpen()) << "the editor held the profile last";
    std::string saved = ReadAll(Dir / NYXProfileFileName);
    EXPECT_NE(saved.find("[script editor]"), std::string::npos) << saved;

    // The profile was closed, so everything the second editor shows has been read back from the
    // file.
    OpenProfile();
    TNYXPadForm editor(true);
    EXPECT_EQ(Text(editor.GetText()), "var a = 1;\r\nvar b = \"日本\";");
    vex_int left, top, width, height;
    editor.GetBounds(left, top, width, height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    EXPECT_TRUE(editor.GetStayOnTop());
}

TEST_F(PadFormTest, SaveWritesTheNarrowTextAndKeepsTheName)
{
    TNYXPadForm pad(false);
    pad.SetText(ttstr(u"a\nb 日本"));
    std::string path = Dir / "out.vex";
    pad.SaveTo(ttstr(path.c_str()));
    // ReadAll opens the file in binary mode, so the CR that SetText added is visible here.
    EXPECT_EQ(ReadAll(path), "a\r\nb 日本");
    EXPECT_EQ(Text(pad.GetFileName()), path);
}

TEST_F(PadFormTest, ErrorViewerIsFreedWhenClosed)
{
    // The list of error pads owns this form; the test only borrows the pointer.
    TNYXPadForm *pad = NYXOpenScriptErrorPad(ttstr(u"a\nb\nc"), 2, ttstr(u"bad"));
    ASSERT_EQ(NYXGetScriptErrorPads().size(), 1u);
    EXPECT_TRUE(pad->GetVisible());
    EXPECT_EQ(Text(pad->GetCaretStatus()), "2 : 1");
    // Close only records the freeing. The pointer stays valid until the pending commands run in
    // the next call and must not be used after that.
    pad->Close();
    NYXDrawPendingForms(); // runs the recorded commands
    EXPECT_TRUE(NYXGetScriptErrorPads().empty());
}

TEST_F(PadFormTest, MemoIsDrawnInItsColours)
{
    TNYXPadForm pad(false);
    pad.SetText(ttstr(u"x"));
    pad.SetColor(0x204060);
    pad.Show();
    std::vector<vex_uint32> pixels;
    vex_int width = 0, height = 0;
    ASSERT_TRUE(pad.CaptureFrame(pixels, width, height));
    // Keeps the point sampled below well inside the frame and clear of the "x" in the top left
    // corner.
    ASSERT_GT(width, 40);
    ASSERT_GT(height, 60);
    // the middle of the memo shows the background colour
    vex_uint32 middle = pixels[static_cast<size_t>(height / 3) * width + width / 2] & 0xFFFFFF;
    EXPECT_EQ(middle, 0x204060u);
}

TEST_F(PadFormTest, TypingReachesTheTextAndTheMenuUndoesIt)
{
    TNYXPadForm pad(false);
    pad.SetText(ttstr(u"abc"));
    pad.SetSelection(3, 0);
    pad.Show();
    pad.DrawNow(); // the editor takes the caret where the selection is
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.windowID = pad.GetWindowID();
    // The LF and the three UTF-8 bytes of the character, with the terminator, fit SDL's fixed text
    // buffer of 32 bytes.
    std::strcpy(typed.text.text, "\n日");
    SDL_PushEvent(&typed);
    // The event only becomes text in two steps: this call passes it to the window, and the next
    // frame lets the editor take it in.
    NYXProcessMessages();
    pad.DrawNow();
    EXPECT_EQ(Text(pad.GetText()), "abc\r\n日") << "a typed line end reads as CR LF";
    EXPECT_EQ(Text(pad.GetCaretStatus()), "2 : 2");
    EXPECT_TRUE(pad.GetMenuState().Undo);
    // One undo step takes back the last character only, so the line end typed with it stays. The
    // change shows after the next frame.
    pad.UndoMenuItemClick();
    pad.DrawNow();
    EXPECT_EQ(Text(pad.GetText()), "abc\r\n");
    // a text set from outside starts the editor afresh: nothing to undo
    pad.SetText(ttstr(u"new"));
    pad.DrawNow();
    EXPECT_FALSE(pad.GetMenuState().Undo);
    EXPECT_EQ(Text(pad.GetText()), "new");
}

TEST_F(PadFormTest, StatusBarShowsOneLine)
{
    // Below the line of a one-line status text the pad looks as without one (its bottom border), whatever
    // line ends the text holds.
    fonttest::UseTestFonts();
    vex_int width = 0, height = 0;
    // Makes a new pad for each status text, so two frames differ by that text alone. It also sets
    // the outer width and height, which the checks below rely on.
    auto frame = [&](const char16_t *status) {
        TNYXPadForm pad(false);
        pad.SetText(ttstr(u"x"));
        pad.SetStatusText(ttstr(status));
        pad.Show();
        pad.DrawNow();
        std::vector<vex_uint32> pixels;
        EXPECT_TRUE(pad.CaptureFrame(pixels, width, height));
        return pixels;
    };
    std::vector<vex_uint32> none = frame(u""), one = frame(u"first line");
    ASSERT_EQ(none.size(), static_cast<size_t>(width) * height);
    ASSERT_EQ(one.size(), none.size());
    vex_int lineEnd = -1; // the last row of the one line
    // Pixels are stored row by row, so the last differing index lies in the lowest row touched:
    // with a width of 100, index 1234 is in row 12.
    for (size_t i = 0; i < none.size(); i++)
        if (none[i] != one[i])
            lineEnd = static_cast<vex_int>(i) / width;
    ASSERT_GE(lineEnd, 0) << "the status text is drawn";
    for (const char16_t *status : {u"first line\nsecond line", u"first line\r\nsecond\rthird line"})
    {
        std::vector<vex_uint32> several = frame(status);
        ASSERT_EQ(several.size(), none.size());
        // The first pixel of the row after lineEnd. From there on the frame must equal the one
        // without a status text, so a second line drawn over the border would be counted.
        size_t below = static_cast<size_t>(lineEnd + 1) * width, differing = 0;
        for (size_t i = below; i < none.size(); i++)
            differing += several[i] != none[i];
        EXPECT_EQ(differing, 0u) << VEXToUtf8(ttstr(status)) << ": pixels below the status bar's line";
    }
}

TEST_F(PadFormTest, ErrorViewerLooksLikeTheGolden)
{
    // The test fonts (WenQuanYi Zen Hei for the forms); WYFR_UPDATE_GOLDEN=1 writes the image anew. The
    // comparison is loose: the caret blinks and glyph edges may differ by a shade.
    fonttest::UseTestFonts();
    const std::string path = std::string(WYFR_TEST_DATA) + "/forms/pad.png";
    TNYXPadForm *pad = NYXOpenScriptErrorPad(ttstr(u"var a = 1;\n// 日本語のコメント\nthrow new Exception(\"x\");\n"), 3,
                                             ttstr(u"スクリプトで例外が発生しました"));
    std::vector<vex_uint32> pixels;
    vex_int width = 0, height = 0;
    for (int frame = 0; frame < 2; frame++)
        pad->DrawNow(); // the editor takes the caret on the second frame
    ASSERT_TRUE(pad->CaptureFrame(pixels, width, height));
    // Sets the top byte alike in every pixel before the image is written; the comparison reads the
    // lower three bytes only.
    for (vex_uint32 &p : pixels)
        p |= 0xFF000000;
    // The comparison below still runs after an update, then against the file just written.
    if (std::getenv("WYFR_UPDATE_GOLDEN"))
    {
        ASSERT_TRUE(golden::WritePNG(path, width, height, std::vector<uint32_t>(pixels.begin(), pixels.end())));
    }
    int w = 0, h = 0;
    std::vector<uint32_t> expect;
    ASSERT_TRUE(golden::ReadPNG(path, w, h, expect)) << path;
    // Equal sizes are needed before both buffers are walked with one index.
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    size_t differing = 0;
    for (size_t i = 0; i < expect.size(); i++)
        for (int shift : {0, 8, 16})
        {
            int a = (expect[i] >> shift) & 0xFF, b = (pixels[i] >> shift) & 0xFF;
            // A channel may be off by up to 64: 0x80 against 0xC0 passes, against 0xC1 it does
            // not. The break counts a pixel once, however many channels differ.
            if (std::abs(a - b) > 64)
            {
                differing++;
                break;
            }
        }
    // Allows just under 2 percent: of 120000 pixels, fewer than 2400 may differ.
    EXPECT_LT(differing, expect.size() / 50) << "pixels that differ clearly";
}
