/*
 * Keeps a log text together with the table of display rows cut from it, and turns cursor points
 * into character positions, selections and scroll positions. New text, a new font or a new size
 * runs one chain: Rewrap rebuilds the rows, UpdateScrollBar derives the range from their count,
 * and the view returns to the end if it stood there before. Mouse calls go through CharIndexAt to
 * SetSelection, and the auto-scroll step repeats that after moving the view. Row starts are
 * indices into Text, so an edit of Text needs matching work on DisplayLines.
 */
#include "NYXLogView.h"

#include "NYXClipboardClass.h"

#include <algorithm>

namespace {

// Marks an empty slot of the width table. TextWidth clamps real widths to 0xFFFE, so a measured
// width cannot be taken for it.
constexpr vex_uint16 NotMeasured = 0xFFFF;
// Rows scrolled at most per auto-scroll step.
constexpr vex_int MaxAutoScrollRows = 10;

bool IsBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

void NYXCopyToClipboard(const ttstr &text)
{
    NYXClipboardSetText(text);
}

TLogViewer::TLogViewer() = default;

// The widget owning the auto-scroll timer goes first; nothing is called back from here.
TLogViewer::~TLogViewer() = default;

void TLogViewer::Changed()
{
    if (OnChange)
        OnChange();
}

// --- the surface ---

void TLogViewer::SetFont(tWidthFunction width, vex_int rowHeight)
{
    Width = std::move(width);
    FontRowHeight = rowHeight;
    // The cached widths belong to the old font; TextWidth builds a new table at its next call,
    // which the re-wrap in Resize makes if there is text.
    CharWidths.reset();
    Resize(ClientWidth, ClientHeight);
}

void TLogViewer::Resize(vex_int clientWidth, vex_int clientHeight)
{
    // Read before the metrics and rows change, since the answer depends on the old row count and
    // page.
    bool atBottom = IsScrolledToBottom();
    ClientWidth = std::max<vex_int>(0, clientWidth);
    ClientHeight = std::max<vex_int>(0, clientHeight);
    MeasureLineHeight();
    Rewrap(0);
    UpdateScrollBar();
    if (atBottom)
        ScrollToBottom();
    Changed();
}

void TLogViewer::MeasureLineHeight()
{
    LineHeight = FontRowHeight + 2;
    // Rounds up, so a partly visible row counts: a height of 100 with rows of 14 gives 113 / 14 =
    // 8.
    LinesPerPage = LineHeight > 0 ? (ClientHeight + LineHeight - 1) / LineHeight : 0;
}

// Sums widths from a table with one slot per UTF-16 unit, filled on first use. The two halves of a
// surrogate pair are measured separately.
vex_int TLogViewer::TextWidth(const vex_char *characters, vex_int count)
{
    if (!CharWidths)
    {
        CharWidths.reset(new vex_uint16[65536]);
        std::fill(CharWidths.get(), CharWidths.get() + 65536, NotMeasured);
        CharWidths[0] = 0;
    }
    vex_int sum = 0;
    for (vex_int i = 0; i < count; i++)
    {
        vex_uint16 c = characters[i];
        if (CharWidths[c] == NotMeasured)
        {
            vex_int w = Width ? Width(c == u'\t' ? u' ' : c) : 0;
            CharWidths[c] = static_cast<vex_uint16>(std::clamp<vex_int>(w, 0, NotMeasured - 1));
        }
        sum += CharWidths[c];
    }
    return sum;
}

// --- wrapping ---

void TLogViewer::Rewrap(vex_int position)
{
    // Starts at the row that holds the position, not at the position itself: text added at the end
    // may still fit into the last row, or complete a CR LF pair whose CR was already there.
    vex_int first = position == 0 ? 0 : LineIndexAt(position);
    vex_int p = first == 0 || DisplayLines.empty() ? 0 : DisplayLines[first].Start;
    DisplayLines.resize(first == 0 || DisplayLines.empty() ? 0 : first);
    const vex_int w = ClientWidth - 2 * Margin;
    const vex_int length = GetTextLength();
    const vex_char *text = Text.data();
    vex_int s = p;
    while (p < length)
    {
        vex_int sum = 0;
        bool closed = false;
        while (p < length)
        {
            vex_char c = text[p];
            if (IsBreak(c))
            {
                DisplayLines.push_back({s, p - s});
                // CR LF counts as one break: "a\r\nb" gives the rows {0, 1} and {3, 1}.
                p += (c == u'\r' && p + 1 < length && text[p + 1] == u'\n') ? 2 : 1;
                s = p;
                closed = true;
                break;
            }
            sum += TextWidth(&c, 1);
            if (sum >= w)
            {
                // The character that reaches the width opens the next row, unless the row is still
                // empty. Without this step a view narrower than one character would loop here
                // forever.
                if (p == s)
                    p++; // a row holds at least one character
                DisplayLines.push_back({s, p - s});
                s = p;
                closed = true;
                break;
            }
            p++;
        }
        if (!closed)
            break;
    }
    // The rest after the last break or wrap. A text that ends with a break has no rest, so it gets
    // no empty last row.
    if (s < length)
        DisplayLines.push_back({s, length - s});
}

// Finds the last row whose start is not beyond the position, which needs rows sorted by Start. A
// break belongs to the row before it: in "ab\ncd" position 2 gives row 0. An empty table also
// gives 0, so check for rows before using the result as an index.
vex_int TLogViewer::LineIndexAt(vex_int position) const
{
    if (DisplayLines.empty())
        return 0;
    if (position < 0)
        position = 0;
    if (position >= GetTextLength())
        return static_cast<vex_int>(DisplayLines.size()) - 1;
    auto it = std::upper_bound(DisplayLines.begin(), DisplayLines.end(), position,
                               [](vex_int pos, const TDisplayLineData &row) { return pos < row.Start; });
    if (it == DisplayLines.begin())
        return 0;
    return static_cast<vex_int>(it - DisplayLines.begin()) - 1;
}

vex_int TLogViewer::ClampPosition(vex_int position) const
{
    return std::clamp<vex_int>(position, 0, GetTextLength());
}

vex_int TLogViewer::CharIndexAt(vex_int x, vex_int y)
{
    vex_int row = (LineHeight > 0 ? y / LineHeight : 0) + TopLine;
    if (row < 0)
        return 0;
    if (row >= static_cast<vex_int>(DisplayLines.size()))
        return GetTextLength();
    const TDisplayLineData &line = DisplayLines[row];
    vex_int xx = x - Margin;
    vex_int d = 0;
    vex_int passed = 0;
    for (; passed < line.Length; passed++)
    {
        vex_int w = TextWidth(Text.data() + line.Start + passed, 1);
        if (xx < d + w)
        {
            // A point past the middle of a character counts as behind it: with a width of 10,
            // offset 5 stays before the character and offset 6 goes after it.
            if (xx - d > w / 2)
                passed++;
            break;
        }
        d += w;
    }
    return ClampPosition(line.Start + passed);
}

// Only LF ends a line here, while Rewrap also breaks rows at a lone CR. In "ab\ncd\n" position 4
// gives start 3 and length 3; a position on an LF belongs to the line that LF ends.
void TLogViewer::GetLogicalLine(vex_int position, vex_int &start, vex_int &length) const
{
    position = ClampPosition(position);
    size_t before = position > 0 ? Text.rfind(u'\n', position - 1) : std::u16string::npos;
    start = before == std::u16string::npos ? 0 : static_cast<vex_int>(before) + 1;
    size_t after = Text.find(u'\n', position);
    vex_int end = after == std::u16string::npos ? GetTextLength() : static_cast<vex_int>(after) + 1;
    length = end - start;
}

std::u16string TLogViewer::GetRowText(vex_int row) const
{
    if (row < 0 || row >= static_cast<vex_int>(DisplayLines.size()))
        return {};
    std::u16string out = Text.substr(DisplayLines[row].Start, DisplayLines[row].Length);
    std::replace(out.begin(), out.end(), u'\t', u' ');
    return out;
}

// --- the text ---

void TLogViewer::SetText(const ttstr &text)
{
    bool atBottom = IsScrolledToBottom();
    Text.assign(text.c_str(), text.GetLen());
    // a selection never reaches beyond the text
    SelStart = ClampPosition(SelStart);
    SelLength = std::min(SelLength, GetTextLength() - SelStart);
    Anchor = ClampPosition(Anchor);
    Rewrap(0);
    UpdateScrollBar();
    if (atBottom)
        ScrollToBottom();
    Changed();
}

void TLogViewer::AppendText(const ttstr &text, bool lineBreak)
{
    bool atBottom = IsScrolledToBottom();
    vex_int p = GetTextLength();
    Text.append(text.c_str(), text.GetLen());
    if (lineBreak)
        Text += u'\n';
    // The old length is passed, so rows before the last one are kept and a long log is not wrapped
    // again for each new line.
    Rewrap(p);
    UpdateScrollBar();
    if (atBottom)
        ScrollToBottom();
    InvalidateRange(p, GetTextLength() - p);
}

void TLogViewer::TrimText(vex_int limit, vex_int keep)
{
    vex_int length = GetTextLength();
    if (length < limit || length < keep)
        return;
    // The cut falls on a row start, so slightly more than `keep` may stay: with 1000 characters,
    // keep 400 and a row starting at 580 that holds character 600, 420 remain.
    vex_int first = LineIndexAt(length - keep);
    if (first == 0)
        return;
    vex_int k = DisplayLines[first].Start;
    DisplayLines.erase(DisplayLines.begin(), DisplayLines.begin() + first);
    // The remaining rows begin at the same characters as before, so shifting their starts replaces
    // a new wrap.
    for (TDisplayLineData &row : DisplayLines)
        row.Start -= k;
    Text.erase(0, k);
    // Moves a range with the text and drops the part that was cut: start 5, length 10 and k = 8
    // become start 0, length 7.
    auto shift = [k](vex_int &start, vex_int &len) {
        start -= k;
        if (start < 0)
        {
            len += start;
            start = 0;
            if (len < 0)
                len = 0;
        }
    };
    shift(SelStart, SelLength);
    shift(LineSelStart, LineSelLength);
    Anchor = std::max<vex_int>(0, Anchor - k);
    // Moves the view up by the removed rows, so the same text stays in sight. This comes before
    // the range shrinks in UpdateScrollBar.
    ScrollBy(-first);
    UpdateScrollBar();
    Changed();
}

// --- selection ---

void TLogViewer::InvalidateRange(vex_int start, vex_int length)
{
    // An empty range reports nothing, so setting the same selection again causes no redraw.
    if (length <= 0)
        return;
    vex_int a = std::clamp(LineIndexAt(start) - TopLine, 0, LinesPerPage);
    vex_int b = std::clamp(LineIndexAt(start + length) - TopLine, 0, LinesPerPage);
    if (a <= b)
        Changed();
}

void TLogViewer::SetSelection(vex_int start, vex_int length)
{
    start = ClampPosition(start);
    length = std::min(length, GetTextLength() - start);
    if (SelLength > 0)
    {
        if (length <= 0)
            InvalidateRange(SelStart, SelLength);
        else
        {
            // Only the stretches between the old and new starts and between the old and new ends
            // are reported: going from 10+5 to 10+8 reports just 15 to 18.
            InvalidateRange(std::min(SelStart, start), std::abs(SelStart - start));
            vex_int oldEnd = SelStart + SelLength, newEnd = start + length;
            InvalidateRange(std::min(oldEnd, newEnd), std::abs(oldEnd - newEnd));
        }
    }
    else if (length > 0)
        InvalidateRange(start, length);
    SelStart = start;
    SelLength = length;
}

void TLogViewer::SelectAll()
{
    SetSelection(0, GetTextLength());
}

ttstr TLogViewer::GetSelectedText() const
{
    if (SelLength <= 0)
        return ttstr();
    return ttstr(Text.data() + SelStart, SelLength);
}

void TLogViewer::CopySelection()
{
    NYXCopyToClipboard(GetSelectedText());
}

// --- mouse ---

void TLogViewer::UpdateSelectionFromCursor()
{
    vex_int x = 0, y = 0;
    if (Cursor)
        Cursor(x, y);
    vex_int p = CharIndexAt(x, y);
    if (LineSelecting)
    {
        vex_int s = 0, l = 0;
        GetLogicalLine(p, s, l);
        // The double-clicked line stays selected whichever way the drag goes. With that line at
        // 10+5, a cursor line at 20+4 selects 10+14, and one at 0+4 selects 0+15.
        if (s < LineSelStart)
            SetSelection(s, LineSelStart + LineSelLength - s);
        else
            SetSelection(LineSelStart, s + l - LineSelStart);
    }
    else
        SetSelection(std::min(Anchor, p), std::abs(Anchor - p));
}

void TLogViewer::StartAutoScrollTimer()
{
    AutoScrollTimer = true;
    if (OnAutoScrollTimer)
        OnAutoScrollTimer(true);
}

void TLogViewer::StopAutoScrollTimer()
{
    if (!AutoScrollTimer)
        return;
    AutoScrollTimer = false;
    if (OnAutoScrollTimer)
        OnAutoScrollTimer(false);
}

void TLogViewer::MouseDown(bool shift)
{
    // A shift press extends from the existing Anchor and starts no drag.
    if (shift)
    {
        UpdateSelectionFromCursor();
        return;
    }
    StartAutoScrollTimer();
    vex_int x = 0, y = 0;
    if (Cursor)
        Cursor(x, y);
    Anchor = CharIndexAt(x, y);
    Selecting = true;
}

void TLogViewer::MouseMove()
{
    if (!Selecting)
        return;
    UpdateSelectionFromCursor();
    AutoScrollTimerStep();
}

void TLogViewer::MouseUp()
{
    // A plain click ends with the cursor at Anchor, which gives length 0 and clears the selection.
    // After a double click this is skipped, so the whole line stays selected.
    if (Selecting && !LineSelecting)
        UpdateSelectionFromCursor();
    Selecting = false;
    LineSelecting = false;
    StopAutoScrollTimer();
}

void TLogViewer::DblClick()
{
    vex_int x = 0, y = 0;
    if (Cursor)
        Cursor(x, y);
    vex_int s = 0, l = 0;
    GetLogicalLine(CharIndexAt(x, y), s, l);
    SetSelection(s, l);
    LineSelStart = s;
    LineSelLength = l;
    LineSelecting = true;
}

void TLogViewer::AutoScrollTimerStep()
{
    vex_int x = 0, y = 0;
    if (Cursor)
        Cursor(x, y);
    vex_int rowHeight = std::max<vex_int>(1, LineHeight);
    // Speed grows with the distance outside the view: y = -30 with rows of 14 gives 30 / 14 + 1 =
    // 3 rows up.
    if (y < 0)
        ScrollBy(-std::min(MaxAutoScrollRows, -y / rowHeight + 1));
    else if (y >= ClientHeight)
        ScrollBy(std::min(MaxAutoScrollRows, (y - ClientHeight) / rowHeight + 1));
    else
        return;
    // After scrolling, the same cursor point lies over other text, so the selection is taken
    // again.
    UpdateSelectionFromCursor();
}

// --- scrolling ---

bool TLogViewer::GetScrollBarEnabled() const
{
    // Agrees with ScrollTo: with a page of 8, 6 rows give a maximum of 7 and no movement, while 7
    // rows give 8 and one step.
    return ScrollPage <= ScrollMax;
}

void TLogViewer::UpdateScrollBar()
{
    ScrollMax = static_cast<vex_int>(DisplayLines.size()) + 1;
    ScrollPage = LinesPerPage;
    // the bar keeps its position within the new range
    ScrollTo(TopLine);
}

void TLogViewer::ScrollTo(vex_int row)
{
    // the bar's range ends where its last page begins
    vex_int last = std::max<vex_int>(0, ScrollMax - std::max<vex_int>(0, ScrollPage - 1));
    // With 100 rows and a page of 8, ScrollMax is 101 and the last top row is 101 - 7 = 94.
    // Callers may pass any row, as ScrollToBottom does with 100.
    vex_int top = std::clamp<vex_int>(row, 0, last);
    if (top == TopLine)
        return;
    TopLine = top;
    Changed();
}

void TLogViewer::ScrollBy(vex_int n)
{
    ScrollTo(TopLine + n);
}

void TLogViewer::Scroll(tScrollCode code, vex_int trackPosition)
{
    vex_int pos = TopLine;
    switch (code)
    {
    case tScrollCode::LineUp: pos = std::max<vex_int>(0, pos - 1); break;
    case tScrollCode::LineDown: pos = pos + 1 >= ScrollMax ? ScrollMax - 1 : pos + 1; break;
    case tScrollCode::PageUp: pos = std::max<vex_int>(0, pos - ScrollPage); break;
    case tScrollCode::PageDown: pos = pos + ScrollPage >= ScrollMax ? ScrollMax - 1 : pos + ScrollPage; break;
    case tScrollCode::ThumbTrack: pos = trackPosition; break;
    case tScrollCode::Other: break;
    }
    ScrollTo(pos);
}

bool TLogViewer::IsScrolledToBottom() const
{
    if (static_cast<vex_int>(DisplayLines.size()) <= LinesPerPage)
        return true;
    // Leaves a little slack: in the same case 101 - 8 - 1 = 92, so tops 92 to 94 all count as the
    // bottom and keep following new text.
    return TopLine >= ScrollMax - ScrollPage - 1;
}

void TLogViewer::ScrollToBottom()
{
    ScrollTo(ScrollMax - 1);
}
