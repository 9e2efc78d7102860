/*
 * Draws a log view with ImGui and passes mouse input to it. The view keeps the lines, selection
 * and scroll position; the widget supplies character widths, row height and the mouse position
 * through callbacks, and reads the state back while drawing. Draw first records its origin and
 * size, then forwards mouse events, paints the rows, and last handles the scroll bar. Glyphs are
 * rasterised on demand into one texture that is tied to the renderer and emptied whenever the font
 * changes. Font calls act on the current selection, so the widget selects its own font before
 * measuring or drawing.
 */
#include "NYXLogViewWidget.h"

#include "VEXCharset.h"
#include "NYXFont.h"
#include "platform/NYXFontEngine.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int GlyphTextureSize = 1024;
constexpr ImU32 White = IM_COL32(255, 255, 255, 255);
constexpr ImU32 Black = IM_COL32(0, 0, 0, 255);
constexpr float MinThumbHeight = 8;

// The face of a record (narrow code page) as a wide text.
ttstr NarrowFace(const LOGFONTA &font)
{
    // The extra zeroed byte ends the string even when the face name fills its whole array.
    char face[sizeof(font.lfFaceName) + 1] = {};
    std::memcpy(face, font.lfFaceName, sizeof(font.lfFaceName));
    // The first call, without a buffer, only yields the length; zero or less gives an empty name.
    vex_int n = VEXConvertNarrowToWide(nullptr, face, 0);
    if (n <= 0)
        return ttstr();
    std::u16string wide(static_cast<size_t>(n) + 1, u'\0');
    n = VEXConvertNarrowToWide(wide.data(), face, n + 1);
    return n > 0 ? ttstr(wide.c_str(), n) : ttstr();
}

} // namespace

// Glyphs of the log font in one texture of the form's renderer, packed in shelves; a full texture starts
// afresh.
struct tNYXLogViewWidget::tGlyphs
{
    struct tGlyph
    {
        int X = 0, Y = 0, W = 0, H = 0; // place in the texture; W 0: nothing to draw
        int Left = 0, Top = 0;          // from the pen on the baseline
    };
    SDL_Renderer *Renderer = nullptr;
    SDL_Texture *Texture = nullptr;
    int PenX = 0, PenY = 0, ShelfHeight = 0;
    std::unordered_map<vex_char, tGlyph> Map;

    ~tGlyphs() { Drop(); }
    void Drop()
    {
        if (Texture)
            SDL_DestroyTexture(Texture);
        Texture = nullptr;
        Renderer = nullptr;
        Forget();
    }
    // The map and the pens must be reset together: entries that outlived a pen reset would point
    // at pixels later overwritten by other glyphs. The texture itself is kept.
    void Forget()
    {
        Map.clear();
        PenX = PenY = ShelfHeight = 0;
    }
    bool Ready(SDL_Renderer *renderer)
    {
        // A texture belongs to the renderer that created it, so a new renderer means dropping the
        // texture and every cached position. If creation fails, the next call tries again, and
        // until then Draw paints no glyphs.
        if (renderer != Renderer)
        {
            Drop();
            Renderer = renderer;
        }
        if (!Texture && Renderer)
        {
            Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, GlyphTextureSize,
                                        GlyphTextureSize);
            if (Texture)
                SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_BLEND);
        }
        return Texture != nullptr;
    }
    // The glyph of a character of the selected font, rasterised on first use.
    const tGlyph &Get(vex_char c)
    {
        auto it = Map.find(c);
        if (it != Map.end())
            return it->second;
        tGlyph g;
        tNYXRasterGlyph raster;
        // A glyph that fails to rasterise, has no pixels or exceeds the texture keeps W at 0 and
        // takes no room on a shelf.
        if (NYXPlatformRenderGlyph(c, rmGrey, 0, 0, raster) && raster.Width > 0 && raster.Height > 0 &&
            raster.Width <= GlyphTextureSize && raster.Height <= GlyphTextureSize)
        {
            // Starts a new shelf when the glyph would cross the right edge. With PenX 1015 and a
            // width of 14 the sum is 1029, over 1024, so a shelf 12 high at PenY 0 is followed by
            // one at PenY 13. The spare pixel between shelves, like the one between glyphs,
            // separates neighbours.
            if (PenX + raster.Width > GlyphTextureSize)
            {
                PenX = 0;
                PenY += ShelfHeight + 1;
                ShelfHeight = 0;
            }
            if (PenY + raster.Height > GlyphTextureSize)
                Forget(); // glyphs already placed this frame may show wrongly once
            // The coverage byte becomes alpha over white, so coverage 128 is stored as 0x80FFFFFF.
            // The colour given when drawing then tints it, and one cached glyph serves both white
            // and selected black text.
            std::vector<Uint32> pixels(static_cast<size_t>(raster.Width) * raster.Height);
            for (int y = 0; y < raster.Height; y++)
                for (int x = 0; x < raster.Width; x++)
                    pixels[static_cast<size_t>(y) * raster.Width + x] =
                        (static_cast<Uint32>(raster.Bits[static_cast<size_t>(y) * raster.Pitch + x]) << 24) | 0xFFFFFF;
            SDL_Rect rect{PenX, PenY, raster.Width, raster.Height};
            SDL_UpdateTexture(Texture, &rect, pixels.data(), raster.Width * 4);
            g = {PenX, PenY, raster.Width, raster.Height, raster.Left, raster.Top};
            PenX += raster.Width + 1;
            ShelfHeight = std::max(ShelfHeight, raster.Height);
        }
        // Glyphs with nothing to draw are cached too, so they are not rasterised again on each
        // frame. The returned reference holds until the next Forget, which a later Get may
        // trigger, so use it before asking for another character.
        return Map.emplace(c, g).first->second;
    }
};

tNYXLogViewWidget::tNYXLogViewWidget(TLogViewer &view) : View(view), Glyphs(std::make_unique<tGlyphs>())
{
    NYXFontEngineAddRef();
    // The view asks for the mouse in its own coordinates. They are taken relative to the origin
    // stored by the latest Draw, which is why Draw updates it before forwarding any event.
    View.SetCursorFunction([this](vex_int &x, vex_int &y) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        x = static_cast<vex_int>(mx - OriginX);
        y = static_cast<vex_int>(my - OriginY);
    });
}

tNYXLogViewWidget::~tNYXLogViewWidget()
{
    // The callback captures this widget, so it is removed before the widget goes away.
    View.SetCursorFunction(nullptr);
    Glyphs.reset();
    NYXFontBitmapDestroyed(); // forgets this owner's selection and lets go of the engine
}

void tNYXLogViewWidget::SelectFont()
{
    NYXSelectLogFont(this, Selected, false);
}

// Keeps the requested font in Font and uses a copy with the resolved face name in Selected. The
// new font has to be selected and the old glyphs forgotten before the view receives its measuring
// callback and row height, since MeasureRowHeight reads the selected font.
void tNYXLogViewWidget::SetFont(const LOGFONTA &font)
{
    Font = font;
    Selected = font;
    std::string face = NYXResolveFontFace(NarrowFace(font));
    std::memset(Selected.lfFaceName, 0, sizeof(Selected.lfFaceName));
    // Copies at most one byte less than the array holds, so the cleared last byte still ends the
    // name.
    std::memcpy(Selected.lfFaceName, face.data(), std::min(face.size(), sizeof(Selected.lfFaceName) - 1));
    NYXSelectLogFont(this, Selected, true);
    Glyphs->Forget();
    View.SetFont([this](vex_char c) { return MeasureCharacter(c); }, MeasureRowHeight());
}

vex_int tNYXLogViewWidget::MeasureCharacter(vex_char c)
{
    SelectFont();
    vex_int w = 0, h = 0;
    NYXGetCharacterExtent(c, w, h);
    return w;
}

// The height reported for a single '|' stands for the height of every row.
vex_int tNYXLogViewWidget::MeasureRowHeight()
{
    SelectFont();
    vex_int w = 0, h = 0;
    NYXGetCharacterExtent(u'|', w, h);
    return h;
}

void tNYXLogViewWidget::Draw(SDL_Renderer *renderer, float width, float height)
{
    ImGuiIO &io = ImGui::GetIO();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float clientW = std::max(0.0f, width - ScrollBarWidth);
    const float clientH = std::max(0.0f, height);
    OriginX = origin.x;
    OriginY = origin.y;
    // Sizes are compared as whole pixels, so a change from 300.2 to 300.7 does not resize the
    // view.
    if (static_cast<vex_int>(clientW) != View.GetClientWidth() || static_cast<vex_int>(clientH) != View.GetClientHeight())
        View.Resize(static_cast<vex_int>(clientW), static_cast<vex_int>(clientH));

    // --- the mouse over the text ---
    ImGui::InvisibleButton("##logview", ImVec2(std::max(1.0f, clientW), std::max(1.0f, clientH)));
    Hovered = ImGui::IsItemHovered();
    if (Hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (Hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    {
        // the framework's order: a double click, then the press that starts the drag
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
            View.DblClick();
        View.MouseDown(io.KeyShift);
    }
    // Moves and the release are not tied to hovering, so a selection drag goes on, and ends
    // properly, with the mouse outside the text.
    if (View.GetSelecting() && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0))
        View.MouseMove();
    if (View.GetSelecting() && ImGui::IsMouseReleased(ImGuiMouseButton_Left))
        View.MouseUp();

    // --- the rows ---
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 clientEnd(origin.x + clientW, origin.y + clientH);
    dl->PushClipRect(origin, clientEnd, true);
    dl->AddRectFilled(origin, clientEnd, Black);
    const bool glyphs = Glyphs->Ready(renderer);
    SelectFont();
    const float ascent = static_cast<float>(NYXGetSelectedFontAscent());
    const vex_int lineHeight = View.GetLineHeight();
    const vex_int rows = static_cast<vex_int>(View.GetDisplayLines().size());
    const vex_int selStart = View.GetSelStart(), selEnd = View.GetSelStart() + View.GetSelLength();
    if (glyphs)
        dl->PushTextureID(reinterpret_cast<ImTextureID>(Glyphs->Texture));
    // Runs one row past the page count so that a partly visible row at the bottom is drawn too;
    // the clip rectangle cuts off the excess.
    for (vex_int r = 0; r <= View.GetLinesPerPage(); r++)
    {
        vex_int row = View.GetTopLine() + r;
        if (row >= rows)
            break;
        const TLogViewer::TDisplayLineData &line = View.GetDisplayLines()[row];
        std::u16string text = View.GetRowText(row);
        const float top = origin.y + static_cast<float>(r * lineHeight);
        // With row 2, a line height of 14 and an ascent of 11, the row's top is 28 and its
        // baseline 40 below the origin; a glyph whose Top is 9 is then drawn from 31.
        const float baseline = top + 1 + ascent;
        float x = origin.x + static_cast<float>(View.GetMargin());
        for (vex_int i = 0; i < line.Length; i++)
        {
            const vex_char c = text[i];
            const float w = static_cast<float>(View.TextWidth(&c, 1));
            const vex_int index = line.Start + i;
            // The selection is half open and counted in the same indexes as line.Start: start 5
            // with length 3 covers 5, 6 and 7.
            const bool selected = View.GetSelLength() > 0 && index >= selStart && index < selEnd;
            if (selected)
                dl->AddRectFilled(ImVec2(x, top), ImVec2(x + w, top + static_cast<float>(lineHeight)), White);
            if (glyphs)
            {
                const tGlyphs::tGlyph &g = Glyphs->Get(c);
                if (g.W > 0)
                {
                    const ImVec2 p0(x + static_cast<float>(g.Left), baseline - static_cast<float>(g.Top));
                    const float s = 1.0f / GlyphTextureSize;
                    dl->AddImage(reinterpret_cast<ImTextureID>(Glyphs->Texture), p0,
                                 ImVec2(p0.x + static_cast<float>(g.W), p0.y + static_cast<float>(g.H)),
                                 ImVec2(static_cast<float>(g.X) * s, static_cast<float>(g.Y) * s),
                                 ImVec2(static_cast<float>(g.X + g.W) * s, static_cast<float>(g.Y + g.H) * s),
                                 selected ? Black : White);
                }
            }
            x += w;
        }
    }
    if (glyphs)
        dl->PopTextureID();
    dl->PopClipRect();

    // --- the scroll bar ---
    const ImVec2 barStart(origin.x + clientW, origin.y);
    const ImVec2 barEnd(barStart.x + ScrollBarWidth, origin.y + clientH);
    dl->AddRectFilled(barStart, barEnd, IM_COL32(220, 220, 220, 255));
    ImGui::SetCursorScreenPos(barStart);
    ImGui::InvisibleButton("##logbar", ImVec2(ScrollBarWidth, std::max(1.0f, clientH)));
    // With scrolling off or no height, only the empty bar is drawn, and a drag in progress is
    // dropped.
    if (!View.GetScrollBarEnabled() || clientH <= 0)
    {
        ThumbDragging = false;
        return;
    }
    const float units = static_cast<float>(View.GetScrollMax() + 1);
    // The thumb takes the page's share of the bar, but never less than MinThumbHeight. With a
    // height of 200, a page of 20 and a scroll maximum of 99, it is 200 * 20 / 100 = 40, leaving a
    // track of 160.
    const float thumbH = std::max(MinThumbHeight, clientH * static_cast<float>(View.GetScrollPage()) / units);
    const float track = std::max(1.0f, clientH - thumbH);
    // The top line when scrolled right down: maximum 99 and page 20 give 99 - 19 = 80. The floor
    // of 1 avoids dividing by zero below.
    const vex_int lastPos = std::max<vex_int>(1, View.GetScrollMax() - std::max<vex_int>(0, View.GetScrollPage() - 1));
    const float thumbTop = barStart.y + track * static_cast<float>(View.GetTopLine()) / static_cast<float>(lastPos);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
    {
        float my = io.MousePos.y;
        if (my < thumbTop)
            View.Scroll(TLogViewer::tScrollCode::PageUp);
        else if (my >= thumbTop + thumbH)
            View.Scroll(TLogViewer::tScrollCode::PageDown);
        else
        {
            ThumbDragging = true;
            // Remembers where the thumb was grabbed, so it does not jump to put its top edge under
            // the pointer.
            ThumbGrabY = my - thumbTop;
        }
    }
    if (ThumbDragging)
    {
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
            ThumbDragging = false;
        else
        {
            float at = (io.MousePos.y - ThumbGrabY - barStart.y) / track;
            View.Scroll(TLogViewer::tScrollCode::ThumbTrack,
                        static_cast<vex_int>(std::clamp(at, 0.0f, 1.0f) * static_cast<float>(lastPos) + 0.5f));
        }
    }
    // Computed again because the scrolling above may have changed the top line; thumbTop would
    // show the old position for a frame.
    const float drawnTop = barStart.y + track * static_cast<float>(View.GetTopLine()) / static_cast<float>(lastPos);
    dl->AddRectFilled(ImVec2(barStart.x + 2, drawnTop), ImVec2(barEnd.x - 2, drawnTop + thumbH),
                      IM_COL32(150, 150, 150, 255), 3.0f);
}
