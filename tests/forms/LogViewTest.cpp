// The log view's model over a font of 8 pixels per character (a blank 4, "W" 100) in a client 80 pixels
// wide: wrapping, hit tests, mouse selection, scrolling, following the end and trimming.
#include "NYXLogView.h"
#include "VEXCommandLineHost.h"
#include "VEXGccWarnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr vex_int ClientWidth = 80;
constexpr vex_int FontHeight = 10; // rows are 12 pixels high

vex_int TestWidth(vex_char c)
{
    if (c == u'W')
        return 100;
    if (c == u' ')
        return 4;
    return 8;
}

ttstr T(const char *ascii)
{
    return ttstr(ascii);
}

std::string Rows(const TLogViewer &view)
{
    std::string out;
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    for (const TLogViewer::TDisplayLineData &row : view.GetDisplayLines())
        out += (out.empty() ? "" : " ") + std::to_string(row.Start) + "+" + std::to_string(row.Length);
    VEX_GCC_IGNORE_END
    return out;
}

struct tView
{
    TLogViewer View;
    vex_int X = 0, Y = 0;
    std::vector<bool> TimerCalls;
    explicit tView(vex_int height = 36)
    {
        View.SetCursorFunction([this](vex_int &x, vex_int &y) { x = X; y = Y; });
        View.SetOnAutoScrollTimer([this](bool on) { TimerCalls.push_back(on); });
        View.Resize(ClientWidth, height);
        View.SetFont(TestWidth, FontHeight);
    }
    // The cursor over character `column` of row `row` (as shown), `offset` pixels into it.
    void At(vex_int row, vex_int column, vex_int offset = 1)
    {
        X = View.GetMargin() + column * 8 + offset;
        Y = (row - View.GetTopLine()) * View.GetLineHeight() + 1;
    }
};

TEST(LogViewTest, WrapsAtBreaksAndAtTheWidth)
{
    struct tCase
    {
        const char *Name;
        std::u16string Text;
        const char *Rows;
    } cases[] = {
        {"CR", u"abc\rdef", "0+3 4+3"},
        {"LF", u"abc\ndef", "0+3 4+3"},
        {"CR LF is one break", u"abc\r\ndef", "0+3 5+3"},
        {"LF CR gives an empty row", u"abc\n\rdef", "0+3 4+0 5+3"},
        {"two LFs", u"\n\n", "0+0 1+0"},
        {"a final break adds no row", u"abc\n", "0+3"},
        {"nothing", u"", ""},
        // 74 pixels for text: nine characters of 8 fit, the tenth reaches the width
        {"long line", u"abcdefghijklmnop", "0+9 9+7"},
        {"exactly nine", u"abcdefghi", "0+9"},
        {"wider than the view", u"abWcd", "0+2 2+1 3+2"},
        {"wide character first", u"Wab", "0+1 1+2"},
        // a TAB is measured as a blank: 18 of them are 72 pixels
        {"tabs", std::u16string(19, u'\t'), "0+18 18+1"},
    };
    for (const tCase &c : cases)
    {
        tView v;
        v.View.SetText(ttstr(c.Text.c_str(), static_cast<vex_int>(c.Text.size())));
        EXPECT_EQ(Rows(v.View), c.Rows) << c.Name;
    }
}

TEST(LogViewTest, AppendingWrapsLikeSettingTheWholeText)
{
    const char *pieces[] = {"abc", "defghijkl", "", "m\r", "\nno", "W", "pqrstuvwxyz"};
    tView appended;
    std::string all;
    for (const char *piece : pieces)
    {
        appended.View.AppendText(T(piece), true);
        all += std::string(piece) + "\n";
    }
    tView whole;
    whole.View.SetText(T(all.c_str()));
    EXPECT_EQ(Rows(appended.View), Rows(whole.View));
    // a character that fills a row alone leaves its line break an empty row
    EXPECT_EQ(Rows(whole.View), "0+3 4+9 14+0 15+1 18+0 19+2 22+1 23+0 24+9 33+2");
}

TEST(LogViewTest, WidthsAreMeasuredOncePerCharacterAndFont)
{
    tView v;
    int calls = 0;
    auto counting = [&calls](vex_char c) { calls++; return TestWidth(c); };
    v.View.SetFont(counting, FontHeight);
    v.View.SetText(T("aaaa\nbbbb\naaaa"));
    EXPECT_EQ(calls, 2);
    v.View.SetFont(counting, FontHeight);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(v.View.TextWidth(u"a\tb", 3), 20);
}

TEST(LogViewTest, HitTestsSplitEachCharacterInHalves)
{
    tView v(120);
    v.View.SetText(T("abc\nWx\nxyz"));
    ASSERT_EQ(Rows(v.View), "0+3 4+1 5+1 7+3");
    const vex_int m = v.View.GetMargin();
    struct tCase
    {
        vex_int X, Y, Index;
    } cases[] = {
        {m - 5, 1, 0},                  // left of the text
        {m + 0, 1, 0},  {m + 4, 1, 0},  // first half of "a"
        {m + 5, 1, 1},  {m + 7, 1, 1},  // second half
        {m + 8, 1, 1},  {m + 12, 1, 1}, {m + 13, 1, 2},
        {m + 40, 1, 3},                 // past the row: its end
        {m + 50, 13, 4}, {m + 51, 13, 5}, // "W" is 100 wide: its halves meet at 50
        {m + 500, 13, 5},
        {m + 12, 36, 8},                // fourth row
        {m + 12, 60, 10},               // below the rows: the end of the text
        {m + 12, -13, 0},               // above the first row
    };
    for (const tCase &c : cases)
        EXPECT_EQ(v.View.CharIndexAt(c.X, c.Y), c.Index) << c.X << "," << c.Y;
}

TEST(LogViewTest, LogicalLinesEndAtLFOnly)
{
    tView v;
    v.View.SetText(T("one\r\ntwo\rtwo\nlast"));
    struct tCase
    {
        vex_int Position, Start, Length;
    } cases[] = {{0, 0, 5}, {4, 0, 5}, {5, 5, 8}, {12, 5, 8}, {13, 13, 4}, {17, 13, 4}, {-3, 0, 5}, {99, 13, 4}};
    for (const tCase &c : cases)
    {
        vex_int s = -1, l = -1;
        v.View.GetLogicalLine(c.Position, s, l);
        EXPECT_EQ(s, c.Start) << c.Position;
        EXPECT_EQ(l, c.Length) << c.Position;
    }
}

TEST(LogViewTest, DragSelectsCharactersAndShiftExtends)
{
    tView v(120);
    v.View.SetText(T("abcdef\nghijkl\nmnopqr\n"));
    v.At(0, 1);
    v.View.MouseDown(false);
    EXPECT_TRUE(v.View.GetAutoScrollTimerRunning());
    v.At(2, 3);
    v.View.MouseMove();
    EXPECT_EQ(v.View.GetSelStart(), 1);
    EXPECT_EQ(v.View.GetSelLength(), 17 - 1);
    v.At(0, 0);
    v.View.MouseMove(); // back before the anchor
    EXPECT_EQ(v.View.GetSelStart(), 0);
    EXPECT_EQ(v.View.GetSelLength(), 1);
    v.At(1, 2);
    v.View.MouseUp();
    EXPECT_FALSE(v.View.GetAutoScrollTimerRunning());
    EXPECT_EQ((std::vector<bool>{true, false}), v.TimerCalls);
    EXPECT_EQ(v.View.GetSelStart(), 1);
    EXPECT_EQ(v.View.GetSelLength(), 9 - 1);
    EXPECT_EQ(VEXToUtf8(v.View.GetSelectedText()), "bcdef\ngh");

    v.At(2, 5);
    v.View.MouseDown(true); // Shift: from the anchor to the cursor
    EXPECT_EQ(v.View.GetSelStart(), 1);
    EXPECT_EQ(v.View.GetSelLength(), 19 - 1);
    EXPECT_FALSE(v.View.GetSelecting());

    v.At(1, 1);
    v.View.MouseDown(false); // a plain click clears it
    v.View.MouseUp();
    EXPECT_EQ(v.View.GetSelLength(), 0);
}

TEST(LogViewTest, DoubleClickSelectsTheLineAndDragsByLines)
{
    tView v(120);
    v.View.SetText(T("one\ntwo\nthree\nfour\n"));
    // the framework's order: press, release, double click, press, moves, release
    v.At(1, 1);
    v.View.MouseDown(false);
    v.View.MouseUp();
    v.View.DblClick();
    EXPECT_EQ(v.View.GetSelStart(), 4);
    EXPECT_EQ(v.View.GetSelLength(), 4);
    v.View.MouseDown(false);
    struct tStep
    {
        vex_int Row, Column, Start, Length;
    } steps[] = {
        {3, 2, 4, 15}, // down: up to the end of "four\n"
        {2, 0, 4, 10}, // back to "three\n"
        {0, 2, 0, 8},  // up: from "one" to the end of "two\n"
        {1, 3, 4, 4},  // back on the line itself
    };
    for (const tStep &s : steps)
    {
        v.At(s.Row, s.Column);
        v.View.MouseMove();
        EXPECT_EQ(v.View.GetSelStart(), s.Start) << s.Row;
        EXPECT_EQ(v.View.GetSelLength(), s.Length) << s.Row;
    }
    v.At(0, 0);
    v.View.MouseMove();
    v.View.MouseUp(); // the release does not fall back to characters
    EXPECT_EQ(v.View.GetSelStart(), 0);
    EXPECT_EQ(v.View.GetSelLength(), 8);
    EXPECT_EQ(v.View.GetLineSelStart(), 4);
    EXPECT_EQ(v.View.GetLineSelLength(), 4);
}

std::string Lines(int from, int count)
{
    std::string out;
    for (int i = from; i < from + count; i++)
    {
        std::string n = std::to_string(i % 10000);
        out += "line" + std::string(4 - n.size(), '0') + n + "\n";
    }
    return out;
}

TEST(LogViewTest, ScrollRangeAndCodes)
{
    tView v(36); // three rows a page
    EXPECT_EQ(v.View.GetLinesPerPage(), 3);
    v.View.SetText(T(Lines(0, 20).c_str()));
    EXPECT_EQ(v.View.GetScrollMax(), 21);
    EXPECT_EQ(v.View.GetScrollPage(), 3);
    EXPECT_TRUE(v.View.GetScrollBarEnabled());
    // the view was at the bottom: the bar's last position, maximum - page + 1
    EXPECT_EQ(v.View.GetTopLine(), 19);
    using C = TLogViewer::tScrollCode;
    struct tCase
    {
        vex_int From;
        C Code;
        vex_int Track, To;
    } cases[] = {
        {5, C::LineUp, 0, 4},      {0, C::LineUp, 0, 0},     {5, C::LineDown, 0, 6},  {19, C::LineDown, 0, 19},
        {5, C::PageUp, 0, 2},      {2, C::PageUp, 0, 0},     {5, C::PageDown, 0, 8},  {18, C::PageDown, 0, 19},
        {5, C::ThumbTrack, 12, 12}, {5, C::ThumbTrack, 40, 19}, {5, C::Other, 9, 5},
    };
    for (const tCase &c : cases)
    {
        v.View.ScrollTo(c.From);
        v.View.Scroll(c.Code, c.Track);
        EXPECT_EQ(v.View.GetTopLine(), c.To) << c.From << " " << static_cast<int>(c.Code);
    }

    tView few(36);
    few.View.SetText(T("a\n"));
    EXPECT_FALSE(few.View.GetScrollBarEnabled());
    few.View.ScrollTo(5);
    EXPECT_EQ(few.View.GetTopLine(), 0);
}

TEST(LogViewTest, AppendsFollowOnlyFromTheBottom)
{
    tView v(36);
    int changes = 0;
    v.View.SetOnChange([&changes] { changes++; });
    for (int i = 0; i < 10; i++)
        v.View.AppendText(T("line"), true);
    EXPECT_EQ(v.View.GetTopLine(), 9);
    EXPECT_TRUE(v.View.IsScrolledToBottom());
    EXPECT_GT(changes, 0);

    v.View.ScrollTo(7); // still within the last page
    v.View.AppendText(T("line"), true);
    EXPECT_EQ(v.View.GetTopLine(), 10);

    v.View.ScrollTo(2);
    EXPECT_FALSE(v.View.IsScrolledToBottom());
    v.View.AppendText(T("line"), true);
    v.View.AppendText(T("line"), true);
    EXPECT_EQ(v.View.GetTopLine(), 2);

    v.View.ScrollToBottom();
    v.View.AppendText(T("line"), true);
    EXPECT_EQ(v.View.GetTopLine(), 13);
}

TEST(LogViewTest, DraggingOutsideScrollsAtMostTenRows)
{
    tView v(36);
    v.View.SetText(T(Lines(0, 100).c_str()));
    v.View.ScrollTo(50);
    v.At(51, 2);
    v.View.MouseDown(false);
    struct tStep
    {
        vex_int Y, Top;
    } steps[] = {
        {-1, 49},   // one pixel above: one row
        {-13, 47},  // 13 / 12 + 1
        {-500, 37}, // never more than ten
        {10, 37},   // inside: nothing
        {36, 38},   // just below the client
        {36 + 25, 41},
    };
    for (const tStep &s : steps)
    {
        v.Y = s.Y;
        v.View.AutoScrollTimerStep();
        EXPECT_EQ(v.View.GetTopLine(), s.Top) << s.Y;
    }
    // every scroll updates the selection from the cursor: from row 46 to the anchor in row 51
    const auto &rows = v.View.GetDisplayLines();
    EXPECT_EQ(v.View.GetAnchor(), rows[51].Start + 2);
    EXPECT_EQ(v.View.GetSelStart(), rows[46].Start + 2);
    EXPECT_EQ(v.View.GetSelStart() + v.View.GetSelLength(), v.View.GetAnchor());
    v.Y = -1;
    v.View.MouseMove(); // a move while selecting scrolls too
    EXPECT_EQ(v.View.GetTopLine(), 40);
    EXPECT_EQ(v.View.GetSelStart(), rows[40].Start + 2);
}

TEST(LogViewTest, TrimKeepsFromTheRowOfTheLastCharactersAndShiftsTheSelection)
{
    // 10933 lines of eight characters and an LF: 98397 characters, one row per line
    std::string text = Lines(0, 10933);
    ASSERT_EQ(text.size(), 98397u);
    struct tCase
    {
        vex_int SelStart, SelLength;
        vex_int NewStart, NewLength;
    } cases[] = {
        {40000, 10, 40000 - 32859, 10}, // shifted
        {32850, 20, 0, 11},             // cut at its start
        {100, 50, 0, 0},                // gone
    };
    for (const tCase &c : cases)
    {
        tView v(36);
        v.View.SetText(T(text.c_str()));
        v.View.SetSelection(c.SelStart, c.SelLength);
        v.View.ScrollTo(5000);
        v.View.TrimText(98394, 65536);
        // 98397 - 65536 = 32861 lies in row 3651, which starts at 32859
        EXPECT_EQ(v.View.GetTextLength(), 98397 - 32859);
        EXPECT_EQ(v.View.GetDisplayLines().size(), 10933u - 3651u);
        EXPECT_EQ(v.View.GetDisplayLines()[0].Start, 0);
        EXPECT_EQ(v.View.GetDisplayLines()[1].Start, 9);
        EXPECT_EQ(v.View.GetText().substr(0, 9), u"line3651\n");
        EXPECT_EQ(v.View.GetTopLine(), 5000 - 3651);
        EXPECT_EQ(v.View.GetSelStart(), c.NewStart);
        EXPECT_EQ(v.View.GetSelLength(), c.NewLength);
    }

    tView below(36);
    std::string shorter = Lines(0, 10932); // 98388 characters: under the limit
    below.View.SetText(T(shorter.c_str()));
    below.View.TrimText(98394, 65536);
    EXPECT_EQ(below.View.GetTextLength(), 98388);
}

} // namespace
