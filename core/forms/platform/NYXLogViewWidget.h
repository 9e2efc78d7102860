// The log view on screen: a TLogViewer painted with Dear ImGui's draw list inside a form, white text on
// black with the selection inverted, a vertical scroll bar at its right, the mouse selection fed from
// SDL's cursor. Its text is drawn with the log font (a logical font record, its face resolved as bitmap
// fonts resolve theirs): widths are the font's advances per UTF-16 unit, glyphs come from the shared
// font engine and are kept in a texture of the form's renderer. Main thread only.
#pragma once

#include "NYXLogView.h"
#include "NYXBaseBitmap.h" // LOGFONTA

#include <memory>

struct SDL_Renderer;

class tNYXLogViewWidget
{
public:
    static constexpr int ScrollBarWidth = 14;

    explicit tNYXLogViewWidget(TLogViewer &view);
    ~tNYXLogViewWidget();
    tNYXLogViewWidget(const tNYXLogViewWidget &) = delete;
    tNYXLogViewWidget &operator=(const tNYXLogViewWidget &) = delete;

    // The log font: measured again, the view re-wrapped.
    void SetFont(const LOGFONTA &font);
    const LOGFONTA &GetFont() const { return Font; }
    // The width of one character and the height of "|" in the current font (what the view is given).
    vex_int MeasureCharacter(vex_char c);
    vex_int MeasureRowHeight();

    // Lays the view out at ImGui's cursor over `width` x `height` pixels (scroll bar included), feeds it
    // the mouse and paints it; inside an ImGui frame of a window drawn by `renderer`.
    void Draw(SDL_Renderer *renderer, float width, float height);
    // The client area's top-left in the form's window (SDL's cursor is read against it).
    void GetClientOrigin(float &x, float &y) const
    {
        x = OriginX;
        y = OriginY;
    }
    bool IsHovered() const { return Hovered; }

private:
    struct tGlyphs;
    void SelectFont();
    TLogViewer &View;
    LOGFONTA Font{};
    LOGFONTA Selected{}; // the font handed to the engine: Font with its face resolved
    std::unique_ptr<tGlyphs> Glyphs;
    float OriginX = 0, OriginY = 0;
    bool Hovered = false;
    bool ThumbDragging = false;
    float ThumbGrabY = 0;
};
