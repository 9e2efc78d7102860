// The frame a window form draws around its picture: the 2-pixel sunken border and the scroll bars, which
// show while the zoomed picture is larger than the drawing area. A press on a thumb drags it; a press
// beside it scrolls by one page. Presses on the bars never reach the script.
#include "NYXWindowForm.h"

#include <SDL.h>

#include <algorithm>

namespace {

// Track is the whole strip and Thumb the part that slides along it. DrawFrame and ScrollBarEvent
// both take them from BarOf with matching arguments, so a press is tested against the same
// rectangles that get painted.
struct tBarGeometry
{
    SDL_Rect Track{};
    SDL_Rect Thumb{};
};

// A bar along `length` pixels of a `total`-pixel picture scrolled by `pos`.
tBarGeometry BarOf(bool horizontal, int x, int y, vex_int length, vex_int total, vex_int pos)
{
    tBarGeometry g;
    const int thick = static_cast<int>(NYXScrollBarSize);
    // A length of at least 1 keeps the division below off zero, and a total of at least that
    // length keeps the range from going negative.
    const vex_int len = std::max<vex_int>(1, length);
    const vex_int all = std::max<vex_int>(len, total);
    // The thumb is to the track as the visible part is to the picture, but at least 8 pixels, and
    // the outer min keeps it inside a track shorter than that. With length 400, total 1600 and pos
    // 600, the thumb is 100, room 300, range 1200, and the thumb starts at 150.
    const vex_int thumb = std::min<vex_int>(len, std::max<vex_int>(8, len * len / all));
    const vex_int room = len - thumb, range = all - len;
    const vex_int at = range > 0 ? pos * room / range : 0;
    if (horizontal) {
        g.Track = SDL_Rect{x, y, static_cast<int>(len), thick};
        g.Thumb = SDL_Rect{x + static_cast<int>(at), y, static_cast<int>(thumb), thick};
    } else {
        g.Track = SDL_Rect{x, y, thick, static_cast<int>(len)};
        g.Thumb = SDL_Rect{x, y + static_cast<int>(at), thick, static_cast<int>(thumb)};
    }
    return g;
}

bool Inside(const SDL_Rect &r, int x, int y)
{
    // Right and bottom edges are excluded, so tracks and corner, which touch, never claim the same
    // pixel.
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

void Fill(SDL_Renderer *r, const SDL_Rect &rect, Uint32 rgb)
{
    SDL_SetRenderDrawColor(r, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb), 255);
    SDL_RenderFillRect(r, &rect);
}

} // namespace

void TNYXWindowForm::SetShowScrollBars(bool b)
{
    if (b == ShowScrollBars)
        return;
    ShowScrollBars = b;
    Layout();
    RepaintNow();
}

void TNYXWindowForm::ScrollTo(vex_int x, vex_int y)
{
    // Callers may ask for a position outside the picture, since paging and dragging do not check
    // the ends; the stored values are provisional until Layout has run.
    if (x == ScrollX && y == ScrollY)
        return;
    ScrollX = x;
    ScrollY = y;
    Layout(); // clamps
    RepaintNow();
}

void TNYXWindowForm::SetScrollPos(vex_int x, vex_int y)
{
    ScrollTo(x, y);
}

bool TNYXWindowForm::ScrollBarEvent(const SDL_Event &e)
{
    // Returning true means the bars consumed the event. DragBar is 0 for no press, 1 for the
    // horizontal thumb, 2 for the vertical one, 3 for a press that only holds the button. It is
    // tested here too, so that a press is still followed to its release if the bars vanish
    // meanwhile.
    if (!HorzBar && !VertBar && !DragBar)
        return false;
    const int right = static_cast<int>(Surface.AreaLeft + Surface.AreaWidth);
    const int bottom = static_cast<int>(Surface.AreaTop + Surface.AreaHeight);
    const tBarGeometry h = BarOf(true, static_cast<int>(Surface.AreaLeft), bottom, Surface.AreaWidth, ZoomedWidth, ScrollX);
    const tBarGeometry v = BarOf(false, right, static_cast<int>(Surface.AreaTop), Surface.AreaHeight, ZoomedHeight, ScrollY);
    const SDL_Rect corner{right, bottom, static_cast<int>(NYXScrollBarSize), static_cast<int>(NYXScrollBarSize)};
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN: {
        const int x = e.button.x, y = e.button.y;
        const bool onh = HorzBar && Inside(h.Track, x, y), onv = VertBar && Inside(v.Track, x, y);
        // The corner square counts as bar only while both bars show. Another button pressed during
        // a hold is swallowed and changes nothing.
        if (DragBar || (!onh && !onv && !(HorzBar && VertBar && Inside(corner, x, y))))
            return DragBar != 0;
        // the bars keep the button until it is released
        DragBar = 3;
        DragButton = e.button.button;
        if (e.button.button != SDL_BUTTON_LEFT || (!onh && !onv))
            return true;
        if (onh && Inside(h.Thumb, x, y)) {
            // Mouse and scroll position are kept as they were at the press; each motion is
            // measured from them, so rounding does not add up over a drag.
            DragBar = 1;
            DragMouse = x;
            DragScroll = ScrollX;
        } else if (onv && Inside(v.Thumb, x, y)) {
            DragBar = 2;
            DragMouse = y;
            DragScroll = ScrollY;
        } else if (onh) {
            // A press beside the thumb moves one drawing area towards the pointer, and DragBar
            // stays 3, so moving the mouse afterwards does not drag.
            ScrollTo(ScrollX + (x < h.Thumb.x ? -Surface.AreaWidth : Surface.AreaWidth), ScrollY);
        } else {
            ScrollTo(ScrollX, ScrollY + (y < v.Thumb.y ? -Surface.AreaHeight : Surface.AreaHeight));
        }
        return true;
    }
    case SDL_MOUSEMOTION: {
        if (!DragBar)
            return false;
        if (DragBar == 3)
            return true;
        // the thumb follows the mouse: its room on the track stands for the picture's hidden part
        const tBarGeometry &g = DragBar == 1 ? h : v;
        const vex_int room = DragBar == 1 ? g.Track.w - g.Thumb.w : g.Track.h - g.Thumb.h;
        const vex_int range = DragBar == 1 ? ZoomedWidth - Surface.AreaWidth : ZoomedHeight - Surface.AreaHeight;
        const vex_int moved = (DragBar == 1 ? e.motion.x : e.motion.y) - DragMouse;
        // With room 300 and range 1200, moving 30 pixels scrolls by 120. The product is formed in
        // vex_int64 before dividing, and a thumb that fills its track gives position 0.
        const vex_int pos = room > 0 ? DragScroll + static_cast<vex_int>(static_cast<vex_int64>(moved) * range / room) : 0;
        if (DragBar == 1)
            ScrollTo(pos, ScrollY);
        else
            ScrollTo(ScrollX, pos);
        return true;
    }
    case SDL_MOUSEBUTTONUP:
        if (!DragBar || e.button.button != DragButton)
            return false;
        DragBar = 0;
        return true;
    default:
        return false;
    }
}

void TNYXWindowForm::DrawFrame()
{
    SDL_Renderer *r = Surface.Renderer;
    if (!r || GetFullScreenMode())
        return;
    const int l = static_cast<int>(Surface.AreaLeft), t = static_cast<int>(Surface.AreaTop);
    const int right = static_cast<int>(Surface.AreaLeft + Surface.AreaWidth);
    const int bottom = static_cast<int>(Surface.AreaTop + Surface.AreaHeight);
    const int thick = static_cast<int>(NYXScrollBarSize);
    // The border encloses the bars as well as the picture, so its right and bottom edges move out
    // by a bar's thickness where one shows.
    const int boxr = right + (VertBar ? thick : 0), boxb = bottom + (HorzBar ? thick : 0);
    if (HorzBar) {
        const tBarGeometry h = BarOf(true, l, bottom, Surface.AreaWidth, ZoomedWidth, ScrollX);
        Fill(r, h.Track, 0xE8E8E8);
        Fill(r, h.Thumb, 0xA8A8A8);
    }
    if (VertBar) {
        const tBarGeometry v = BarOf(false, right, t, Surface.AreaHeight, ZoomedHeight, ScrollY);
        Fill(r, v.Track, 0xE8E8E8);
        Fill(r, v.Thumb, 0xA8A8A8);
    }
    if (HorzBar && VertBar)
        Fill(r, SDL_Rect{right, bottom, thick, thick}, 0xD4D0C8);
    if (!InnerSunken)
        return;
    // sunken: shadow above and left, light below and right, two pixels each
    Fill(r, SDL_Rect{l - 2, t - 2, boxr - l + 4, 1}, 0x808080);
    // Lengths include both corners: with l = 2 and boxr = 402 the outer horizontal lines cover 0
    // to 403. The light lines come last and so take the top right and bottom left corner pixels.
    Fill(r, SDL_Rect{l - 2, t - 2, 1, boxb - t + 4}, 0x808080);
    Fill(r, SDL_Rect{l - 1, t - 1, boxr - l + 2, 1}, 0x404040);
    Fill(r, SDL_Rect{l - 1, t - 1, 1, boxb - t + 2}, 0x404040);
    Fill(r, SDL_Rect{l - 2, boxb + 1, boxr - l + 4, 1}, 0xFFFFFF);
    Fill(r, SDL_Rect{boxr + 1, t - 2, 1, boxb - t + 4}, 0xFFFFFF);
    Fill(r, SDL_Rect{l - 1, boxb, boxr - l + 2, 1}, 0xD4D0C8);
    Fill(r, SDL_Rect{boxr, t - 1, 1, boxb - t + 2}, 0xD4D0C8);
}
