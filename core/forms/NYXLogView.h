// The console's log display: one long UTF-16 text that only grows at the end and is cut at the front,
// wrapped into display rows at the view's width, with a selection made by the mouse (by characters, or
// by whole lines after a double click), a vertical scroll position that follows the end of the text
// while the view is at the bottom, and a copy of the selection to the clipboard.
//
// This is the view's model, free of any window system: the widget (platform/NYXLogViewWidget.h) hands it
// a width function for the characters of its font, the client size and the row height, the cursor
// position, and paints what it says. Main thread only.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Puts a text on the clipboard in every text form; raises "copying to clipboard failed." when it cannot.
void NYXCopyToClipboard(const ttstr &text);

class TLogViewer
{
public:
    // One display row: the index of its first character in the text and its length. Line breaks belong
    // to no row.
    struct TDisplayLineData
    {
        vex_int Start = 0;
        vex_int Length = 0;
    };
    // The pixel width of one UTF-16 unit in the view's font (a TAB is measured as a blank by the view).
    using tWidthFunction = std::function<vex_int(vex_char)>;
    // The cursor in client coordinates.
    using tCursorFunction = std::function<void(vex_int &x, vex_int &y)>;

    // The codes of the scroll bar.
    enum class tScrollCode
    {
        LineUp,
        LineDown,
        PageUp,
        PageDown,
        ThumbTrack,
        Other
    };

    TLogViewer();
    ~TLogViewer();
    TLogViewer(const TLogViewer &) = delete;
    TLogViewer &operator=(const TLogViewer &) = delete;

    // --- the surface ---
    // The font changed: every width is measured again through the new function; then as Resize.
    // rowHeight is the font's height of "|" (the row is 2 pixels taller).
    void SetFont(tWidthFunction width, vex_int rowHeight);
    // The client area's size changed (also after SetFont): row metrics, re-wrap, scroll bar.
    void Resize(vex_int clientWidth, vex_int clientHeight);
    void SetCursorFunction(tCursorFunction cursor) { Cursor = std::move(cursor); }
    // Called when something on the screen changed (the widget redraws then).
    void SetOnChange(std::function<void()> onChange) { OnChange = std::move(onChange); }
    // Called with true when the auto-scroll timer must run (every 100 ms), false when it stops.
    void SetOnAutoScrollTimer(std::function<void(bool)> onTimer) { OnAutoScrollTimer = std::move(onTimer); }

    // --- the text ---
    void SetText(const ttstr &text);
    void AppendText(const ttstr &text, bool lineBreak);
    // Once the text holds `limit` characters or more, keeps only the rows from the one that holds the
    // character `keep` places before the end.
    void TrimText(vex_int limit, vex_int keep);
    const std::u16string &GetText() const { return Text; }
    vex_int GetTextLength() const { return static_cast<vex_int>(Text.size()); }

    // --- selection ---
    void SetSelection(vex_int start, vex_int length);
    void SelectAll();
    vex_int GetSelStart() const { return SelStart; }
    vex_int GetSelLength() const { return SelLength; }
    ttstr GetSelectedText() const;
    void CopySelection();

    // --- mouse (the cursor is always read through the cursor function) ---
    void MouseDown(bool shift);
    void MouseMove();
    void MouseUp();
    void DblClick();
    // One step of the auto-scroll timer.
    void AutoScrollTimerStep();
    bool GetAutoScrollTimerRunning() const { return AutoScrollTimer; }
    bool GetSelecting() const { return Selecting; }

    // --- scrolling ---
    void ScrollTo(vex_int row);
    void ScrollBy(vex_int n);
    void Scroll(tScrollCode code, vex_int trackPosition = 0);
    bool IsScrolledToBottom() const;
    void ScrollToBottom();
    // The scroll bar: range 0 to GetScrollMax(), page GetScrollPage(), disabled when nothing scrolls.
    vex_int GetScrollMax() const { return ScrollMax; }
    vex_int GetScrollPage() const { return ScrollPage; }
    bool GetScrollBarEnabled() const;

    // --- what the widget paints and the tests read ---
    vex_int GetMargin() const { return Margin; }
    vex_int GetLineHeight() const { return LineHeight; }
    vex_int GetLinesPerPage() const { return LinesPerPage; }
    vex_int GetTopLine() const { return TopLine; }
    vex_int GetClientWidth() const { return ClientWidth; }
    vex_int GetClientHeight() const { return ClientHeight; }
    const std::vector<TDisplayLineData> &GetDisplayLines() const { return DisplayLines; }
    vex_int GetAnchor() const { return Anchor; }
    vex_int GetLineSelStart() const { return LineSelStart; }
    vex_int GetLineSelLength() const { return LineSelLength; }
    // The width of characters in pixels, measured once per character and font.
    vex_int TextWidth(const vex_char *characters, vex_int count);
    // The row holding a character index.
    vex_int LineIndexAt(vex_int position) const;
    // The character index at a client point.
    vex_int CharIndexAt(vex_int x, vex_int y);
    // The LF-delimited line holding a position, its LF included.
    void GetLogicalLine(vex_int position, vex_int &start, vex_int &length) const;
    // The row's characters as painted (TABs as blanks).
    std::u16string GetRowText(vex_int row) const;

private:
    void Rewrap(vex_int position);
    void MeasureLineHeight();
    void UpdateScrollBar();
    void UpdateSelectionFromCursor();
    void InvalidateRange(vex_int start, vex_int length);
    void Changed();
    void StartAutoScrollTimer();
    void StopAutoScrollTimer();
    vex_int ClampPosition(vex_int position) const;

    vex_int Margin = 3;
    vex_int LineHeight = 0;
    vex_int LinesPerPage = 0;
    vex_int TopLine = 0;
    vex_int SelStart = 0;
    vex_int SelLength = 0;
    vex_int Anchor = 0;
    vex_int LineSelStart = 0;
    vex_int LineSelLength = 0;
    bool Selecting = false;
    bool LineSelecting = false;
    std::u16string Text;
    std::vector<TDisplayLineData> DisplayLines;
    bool AutoScrollTimer = false;
    std::unique_ptr<vex_uint16[]> CharWidths;

    vex_int ClientWidth = 0;
    vex_int ClientHeight = 0;
    vex_int FontRowHeight = 0;
    vex_int ScrollMax = 0;
    vex_int ScrollPage = 0;
    tWidthFunction Width;
    tCursorFunction Cursor;
    std::function<void()> OnChange;
    std::function<void(bool)> OnAutoScrollTimer;
};
