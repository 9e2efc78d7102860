// The hint (tool tip) of a window: the hint text on a translucent panel over a copy of the frame behind
// it, with a halo around the glyphs. It shows 500 ms after the mouse rests on a drawing area that has a
// hint text (at once when the text changes while one shows), at the cursor + (0, 20), wrapped at the
// window's width and kept inside it; it goes after 2500 ms, on a mouse button, when the mouse leaves or
// the text becomes empty. Keys leave it. The owner draws it over the frame; times come from the owner.
#pragma once

#include "VEXString.h"
#include "NYXBaseBitmap.h"

#include <memory>

class tNYXWindowPositionBatch;

// How hint text is measured and drawn (word-wrapped inside a width).
class tNYXHintText
{
public:
    virtual ~tNYXHintText() = default;
    // The size of the wrapped text within maxwidth.
    virtual void Measure(const ttstr &text, vex_int maxwidth, vex_int &width, vex_int &height) = 0;
    // Draws the wrapped text into rect of a 32-bit bitmap in colour 0xRRGGBB (opaque pixels).
    virtual void Draw(tNYXBaseBitmap &bmp, const tNYXRect &rect, const ttstr &text, vex_uint32 color) = 0;
};
// The text engine's 12-pixel sans-serif face.
std::unique_ptr<tNYXHintText> NYXCreateHintText();

class TNYXHintWindow
{
public:
    explicit TNYXHintWindow(tNYXHintText &text);

    // The measured text rectangle at (0, 0), 6 wider and 2 taller.
    tNYXRect CalcHintRect(vex_int maxwidth, const ttstr &text);
    // Places the hint at rect (4 taller) kept inside the desktop (0, 0, width, height); the background
    // must then be captured (NeedsBackground) before it is painted.
    void ActivateHint(tNYXRect rect, const ttstr &text, vex_int desktopwidth, vex_int desktopheight);
    const tNYXRect &GetRect() const { return Rect; }
    vex_int GetWidth() const { return Rect.right - Rect.left; }
    vex_int GetHeight() const { return Rect.bottom - Rect.top; }
    bool GetVisible() const { return Visible; }
    void Hide();

    // The frame under the rectangle, 32-bit, of the hint's size; filled by the owner.
    bool NeedsBackground() const { return BackgroundPending; }
    tNYXBaseBitmap &GetBackground() { return Background; }
    void BackgroundTaken() { BackgroundPending = false; }
    // The composed picture (the background's size): panel in the info colour at alpha 192 over the
    // background, halo at 224, glyphs and border opaque.
    void Paint(tNYXBaseBitmap &result);

    // --- timing (now in ms; coordinates in window pixels) ---
    // The drawing area's hint text changed.
    void SetHintText(const ttstr &text, vex_uint64 now, vex_int cursorx, vex_int cursory);
    void MouseMoved(vex_int x, vex_int y, vex_uint64 now);
    void MouseButton();
    void MouseLeft();
    // Shows or hides what is due; answers whether the picture changed. width/height: the drawing area.
    bool Tick(vex_uint64 now, vex_int width, vex_int height);

private:
    tNYXHintText &Text;
    ttstr Caption;
    tNYXRect Rect{};
    bool Visible = false;
    tNYXBaseBitmap Background;
    bool BackgroundPending = false;
    ttstr HintText;
    bool Pending = false;
    bool Changed = false;
    vex_uint64 RestSince = 0;
    vex_uint64 ShownAt = 0;
    vex_int CursorX = 0, CursorY = 0;
    void ShowNow(vex_uint64 now, vex_int width, vex_int height);
};

// The hint is drawn inside its window, over the frame: re-stacking the windows has nothing to add for it
// and hands the position batch back unchanged.
tNYXWindowPositionBatch *NYXKeepHintWindowTopMost(tNYXWindowPositionBatch *batch);
