/*
 * Wraps, measures and draws hint text, and runs the timed show and hide of one hint panel. The
 * mouse and text calls only record state or hide the hint; Tick compares the owner's clock with
 * the recorded times and shows the hint through ShowNow, CalcHintRect and ActivateHint.
 * ActivateHint leaves a background request, which the owner has to fill before Paint composes the
 * panel over it. Changes collect in one flag that Tick reports and resets.
 */
#include "NYXHintWindow.h"

#include "NYXActualColor.h"
#include "NYXTextDraw.h"
#include "NYXPixelOps.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr vex_uint64 ShowDelay = 500;
constexpr vex_uint64 HideDelay = 2500;
constexpr vex_int CursorDrop = 20; // the hint shows this far below the cursor
constexpr vex_uint32 clInfoText = 0x80000017, clInfoBk = 0x80000018;
// Both the font's height and the step from line to line, so Measure and Draw agree on the text's
// height.
constexpr vex_int HintFontHeight = 12;

// Text of the font engine: lines broken at blanks where they can be, else between characters.
class tFontHintText : public tNYXHintText
{
public:
    // The 1 by 1 bitmap is not drawn on; it carries the font that widths are measured with.
    tFontHintText() : Measurer(1, 1, 32)
    {
        tNYXFont font;
        font.Height = HintFontHeight;
        font.Face = u"sans-serif";
        Measurer.SetFont(font);
    }

    void Measure(const ttstr &text, vex_int maxwidth, vex_int &width, vex_int &height) override
    {
        const std::vector<ttstr> lines = Wrap(text, maxwidth);
        width = 0;
        for (const ttstr &line : lines)
            width = std::max(width, Measurer.GetTextWidth(line));
        height = static_cast<vex_int>(lines.size()) * HintFontHeight;
    }

    void Draw(tNYXBaseBitmap &bmp, const tNYXRect &rect, const ttstr &text, vex_uint32 color) override
    {
        // The target takes the measuring font, otherwise the glyphs would not fit the lines that
        // Wrap broke.
        bmp.SetFont(Measurer.GetFont());
        const std::vector<ttstr> lines = Wrap(text, rect.right - rect.left);
        tNYXRect clip{std::max(0, rect.left), std::max(0, rect.top),
                      std::min<vex_int>(static_cast<vex_int>(bmp.GetWidth()), rect.right),
                      std::min<vex_int>(static_cast<vex_int>(bmp.GetHeight()), rect.bottom)};
        if (clip.left >= clip.right || clip.top >= clip.bottom)
            return;
        for (size_t i = 0; i < lines.size(); i++) {
            tNYXTextDrawArgs args;
            args.ClipRect = clip;
            args.X = rect.left;
            args.Y = rect.top + static_cast<vex_int>(i) * HintFontHeight;
            args.Text = lines[i];
            args.Color = color;
            args.BltMode = bmAlpha;
            args.HDA = true;
            NYXDrawString(bmp, args, nullptr, nullptr);
        }
    }

private:
    tNYXBaseBitmap Measurer;

    vex_int Width(const std::u16string &s) { return Measurer.GetTextWidth(ttstr(s.c_str())); }

    // Greedy wrapping: characters gather in cur with their summed widths, and lastblank is the
    // index in cur of the latest blank a line may break at.
    std::vector<ttstr> Wrap(const ttstr &text, vex_int maxwidth)
    {
        std::vector<ttstr> lines;
        std::u16string cur;
        vex_int curw = 0;
        size_t lastblank = std::u16string::npos;
        const vex_char *p = text.c_str();
        for (vex_int i = 0; i < text.GetLen(); i++) {
            const char16_t ch = p[i];
            if (ch == u'\n') {
                lines.emplace_back(cur.c_str());
                cur.clear();
                curw = 0;
                lastblank = std::u16string::npos;
                continue;
            }
            if (ch == u'\r')
                continue;
            const vex_int cw = Width(std::u16string(1, ch));
            // A blank does not start a new line itself, so it may hang past the width. The test
            // for an empty cur lets a character wider than maxwidth still take a line, rather than
            // giving an empty one.
            if (curw + cw > maxwidth && !cur.empty() && ch != u' ') {
                // With cur "ab cd" and lastblank 2, the line "ab" goes out and "cd" starts the
                // next one; the blank is dropped.
                if (lastblank != std::u16string::npos) {
                    lines.emplace_back(cur.substr(0, lastblank).c_str());
                    cur = cur.substr(lastblank + 1);
                } else {
                    lines.emplace_back(cur.c_str());
                    cur.clear();
                }
                // The carried-over rest is measured again, since curw still holds the width of the
                // whole old line.
                curw = Width(cur);
                lastblank = std::u16string::npos;
            }
            if (ch == u' ')
                lastblank = cur.size();
            cur += ch;
            curw += cw;
        }
        // Empty text still gives one empty line, so its height is one line; a trailing line feed
        // adds none.
        if (!cur.empty() || lines.empty())
            lines.emplace_back(cur.c_str());
        return lines;
    }
};

tNYXRect Moved(const tNYXRect &r, vex_int dx, vex_int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace

std::unique_ptr<tNYXHintText> NYXCreateHintText()
{
    return std::make_unique<tFontHintText>();
}

TNYXHintWindow::TNYXHintWindow(tNYXHintText &text) : Text(text), Background(1, 1, 32)
{
}

tNYXRect TNYXHintWindow::CalcHintRect(vex_int maxwidth, const ttstr &text)
{
    vex_int w = 0, h = 0;
    Text.Measure(text, maxwidth, w, h);
    return {0, 0, w + 6, h + 2};
}

void TNYXHintWindow::ActivateHint(tNYXRect rect, const ttstr &text, vex_int desktopwidth, vex_int desktopheight)
{
    Caption = text;
    // Together with the 2 from CalcHintRect, one line of 12 pixels gives a hint 18 high.
    rect.bottom += 4;
    const vex_int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The far edges are corrected first and the near ones last, so a hint larger than the desktop
    // keeps its top left corner in view. A hint 18 high at top 470 in a height of 480 moves to
    // 462.
    if (rect.top + height > desktopheight)
        rect.top = desktopheight - height;
    if (rect.left + width > desktopwidth)
        rect.left = desktopwidth - width;
    if (rect.left < 0)
        rect.left = 0;
    if (rect.top < 0)
        rect.top = 0;
    Rect = {rect.left, rect.top, rect.left + width, rect.top + height};
    Background.SetSize(static_cast<vex_uint>(std::max(1, width)), static_cast<vex_uint>(std::max(1, height)), false);
    BackgroundPending = true;
    Visible = true;
    Changed = true;
}

void TNYXHintWindow::Hide()
{
    // Hiding a hint that is not shown reports no change, so repeated calls cause no redraw.
    if (Visible)
        Changed = true;
    Visible = false;
    BackgroundPending = false;
}

void TNYXHintWindow::Paint(tNYXBaseBitmap &result)
{
    const vex_int w = static_cast<vex_int>(Background.GetWidth()), h = static_cast<vex_int>(Background.GetHeight());
    const tNYXRect all{0, 0, w, h};
    // the mask is kept in a 32-bit picture of greys (any channel is the mask value)
    tNYXBaseBitmap mask(static_cast<vex_uint>(w), static_cast<vex_uint>(h), 32);
    // Grey 0xC0 is the panel's alpha of 192. The later drawing overwrites it, so the order has to
    // be panel, halo, glyphs, border.
    mask.Fill(all, 0xFFC0C0C0);
    tNYXBaseBitmap panel(static_cast<vex_uint>(w), static_cast<vex_uint>(h), 32);
    panel.Fill(all, 0xFF000000 | NYXToActualColor(clInfoBk));
    const tNYXRect text = Moved(all, 3, 3);
    // The four diagonal copies go into the mask only: the halo is the panel's own colour made less
    // translucent, not a colour of its own.
    for (const auto &[dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
        Text.Draw(mask, Moved(text, dx, dy), Caption, 0xE0E0E0);
    Text.Draw(panel, text, Caption, NYXToActualColor(clInfoText));
    Text.Draw(mask, text, Caption, 0xFFFFFF);
    mask.Fill({0, 0, w, 1}, 0xFFFFFFFF);
    mask.Fill({0, h - 1, w, h}, 0xFFFFFFFF);
    mask.Fill({0, 0, 1, h}, 0xFFFFFFFF);
    mask.Fill({w - 1, 0, w, h}, 0xFFFFFFFF);
    result.SetSize(static_cast<vex_uint>(w), static_cast<vex_uint>(h), false);
    std::vector<vex_uint8> maskrow(static_cast<size_t>(w));
    for (vex_int y = 0; y < h; y++) {
        auto *p = static_cast<vex_uint32 *>(panel.GetScanLineForWrite(y));
        const auto *m = static_cast<const vex_uint32 *>(mask.GetScanLine(y));
        for (vex_int x = 0; x < w; x++)
            maskrow[static_cast<size_t>(x)] = static_cast<vex_uint8>(m[x] & 0xFF);
        NYXPixelOpTable.NYXBindMaskToMain(p, maskrow.data(), w);
        auto *r = static_cast<vex_uint32 *>(result.GetScanLineForWrite(y));
        // The background is copied before blending and stays untouched, so the same hint can be
        // painted again.
        std::copy_n(static_cast<const vex_uint32 *>(Background.GetScanLine(y)), w, r);
        NYXPixelOpTable.NYXAlphaBlend(r, p, w);
    }
}

void TNYXHintWindow::SetHintText(const ttstr &text, vex_uint64 now, vex_int cursorx, vex_int cursory)
{
    HintText = text;
    CursorX = cursorx;
    CursorY = cursory;
    if (text.GetLen() == 0) {
        Pending = false;
        Hide();
        return;
    }
    // Setting the rest time back by the full delay makes the next Tick show the text: at 2000 it
    // becomes 1500, and the difference is 500. A clock below 500 wraps, but the unsigned
    // difference in Tick is still right.
    Pending = true;
    // a hint on screen takes the new text at once
    RestSince = Visible ? now - ShowDelay : now;
}

void TNYXHintWindow::MouseMoved(vex_int x, vex_int y, vex_uint64 now)
{
    // A repeated report of the same position does not count as movement and must not restart the
    // rest time.
    if (x == CursorX && y == CursorY)
        return;
    CursorX = x;
    CursorY = y;
    // Once the hint is shown nothing is pending, so movement neither hides nor moves it; the
    // stored position serves the next showing.
    if (Pending)
        RestSince = now;
}

void TNYXHintWindow::MouseButton()
{
    Pending = false;
    Hide();
}

void TNYXHintWindow::MouseLeft()
{
    Pending = false;
    Hide();
}

bool TNYXHintWindow::Tick(vex_uint64 now, vex_int width, vex_int height)
{
    // Showing goes before hiding: when a new text is due just as the old hint expires, the hint is
    // replaced without vanishing in between.
    if (Pending && now - RestSince >= ShowDelay)
        ShowNow(now, width, height);
    else if (Visible && now - ShownAt >= HideDelay)
        Hide();
    // Also delivers changes made between ticks, such as a hide from a mouse button, exactly once.
    const bool changed = Changed;
    Changed = false;
    return changed;
}

void TNYXHintWindow::ShowNow(vex_uint64 now, vex_int width, vex_int height)
{
    // One showing for each text set: after the hint times out, only another SetHintText makes it
    // due again.
    Pending = false;
    tNYXRect r = CalcHintRect(width, HintText);
    r = Moved(r, CursorX, CursorY + CursorDrop);
    ActivateHint(r, HintText, width, height);
    ShownAt = now;
}

tNYXWindowPositionBatch *NYXKeepHintWindowTopMost(tNYXWindowPositionBatch *batch)
{
    return batch;
}
