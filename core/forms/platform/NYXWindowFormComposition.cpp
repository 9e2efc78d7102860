// The input method's composition text of a window form: what SDL_TEXTEDITING hands over while a word is
// being composed, drawn by the form itself over each frame (black on white, underlined, with a caret) at
// the attention point in the attention font, else at the drawing area's bottom left.
#include "NYXWindowForm.h"

#include "NYXFont.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

struct TNYXWindowForm::tComposition
{
    SDL_Texture *Texture = nullptr;
    vex_int Width = 0, Height = 0;
    bool Stale = true;      // text or caret changed since the texture was made
    bool AtPoint = false;   // the font the texture was made with: the attention font or the default
    ttstr Face;
    vex_int FontHeight = 0;
    bool HoldsFont = false; // one reference on the shared font engine
    ~tComposition()
    {
        if (Texture)
            SDL_DestroyTexture(Texture);
        if (HoldsFont)
            NYXFontBitmapDestroyed(); // forgets this owner's selection and lets go of the engine
    }
};

void TNYXWindowForm::SetComposition(const ttstr &text, vex_int cursor)
{
    if (text == CompositionText && cursor == CompositionCursor)
        return;
    CompositionText = text;
    CompositionCursor = cursor;
    if (Composition)
        Composition->Stale = true;
    RepaintNow();
}

void TNYXWindowForm::FreeComposition()
{
    delete Composition;
    Composition = nullptr;
}

namespace {

constexpr vex_int Margin = 1; // white pixels around the text

} // namespace

// Makes the texture of the composition anew when it is stale; false when there is nothing to draw.
static bool MakeCompositionTexture(SDL_Renderer *renderer, const ttstr &text, vex_int cursor, const ttstr &face,
                                   vex_int height, const void *owner, SDL_Texture *&texture, vex_int &width,
                                   vex_int &boxheight)
{
    LOGFONTA lf = NYXGetDefaultLogFont();
    if (height != 0)
        lf.lfHeight = -std::min<vex_int>(std::abs(height), NYXMaxFontPixelSize);
    if (face.GetLen() > 0) {
        const std::string resolved = NYXResolveFontFace(face);
        std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
        std::memcpy(lf.lfFaceName, resolved.data(), std::min(resolved.size(), sizeof(lf.lfFaceName) - 1));
    }
    NYXSelectLogFont(owner, lf, true);
    const vex_int ascent = NYXGetSelectedFontAscent();
    const vex_int n = text.GetLen();
    const vex_char *units = text.c_str();
    std::vector<vex_int> pen(static_cast<std::size_t>(n) + 1, 0);
    vex_int lineheight = 0;
    for (vex_int i = 0; i < n; i++) {
        vex_int w = 0, h = 0;
        NYXGetCharacterExtent(units[i], w, h);
        pen[static_cast<std::size_t>(i) + 1] = pen[static_cast<std::size_t>(i)] + std::max<vex_int>(0, w);
        lineheight = std::max(lineheight, h);
    }
    if (lineheight <= 0)
        lineheight = std::abs(lf.lfHeight);
    // text, one row for the underline, the margin around
    width = std::min<vex_int>(pen[static_cast<std::size_t>(n)] + 2 * Margin + 1, 16384);
    boxheight = std::min<vex_int>(lineheight + 2 + 2 * Margin, 16384);
    std::vector<Uint32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(boxheight), 0xFFFFFFFFu);
    auto blend = [&](vex_int x, vex_int y, vex_uint8 level) {
        if (x < 0 || y < 0 || x >= width || y >= boxheight || level == 0)
            return;
        Uint32 &p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
        const Uint32 v = (p & 0xFF) * (255u - level) / 255u; // black over the grey that is there
        p = 0xFF000000u | (v << 16) | (v << 8) | v;
    };
    tNYXRasterGlyph glyph;
    for (vex_int i = 0; i < n; i++) {
        if (!NYXPlatformRenderGlyph(units[i], rmGrey, 0, 0, glyph))
            continue;
        const vex_int ox = Margin + pen[static_cast<std::size_t>(i)] + glyph.Left;
        const vex_int oy = Margin + ascent - glyph.Top;
        for (vex_int y = 0; y < glyph.Height; y++)
            for (vex_int x = 0; x < glyph.Width; x++)
                blend(ox + x, oy + y, glyph.Bits[static_cast<std::size_t>(y * glyph.Pitch + x)]);
    }
    const vex_int underline = Margin + lineheight + 1;
    for (vex_int x = Margin; x < Margin + pen[static_cast<std::size_t>(n)]; x++)
        blend(x, underline, 255);
    const vex_int caret = Margin + pen[static_cast<std::size_t>(std::clamp<vex_int>(cursor, 0, n))];
    for (vex_int y = Margin; y < Margin + lineheight; y++)
        blend(caret, y, 255);
    if (texture)
        SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, static_cast<int>(width),
                                static_cast<int>(boxheight));
    if (!texture)
        return false;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), static_cast<int>(width * 4));
    return true;
}

tNYXRect TNYXWindowForm::GetCompositionRect()
{
    if (CompositionText.GetLen() == 0 || !Window || !Surface.Renderer)
        return tNYXRect{0, 0, 0, 0};
    if (!Composition)
        Composition = new tComposition;
    tComposition &c = *Composition;
    const bool atpoint = AttentionPointEnabled;
    if (atpoint != c.AtPoint || (atpoint && (!(AttentionFace == c.Face) || AttentionHeight != c.FontHeight)))
        c.Stale = true;
    if (c.Stale) {
        if (!c.HoldsFont) {
            NYXFontEngineAddRef();
            c.HoldsFont = true;
        }
        c.AtPoint = atpoint;
        c.Face = AttentionFace;
        c.FontHeight = AttentionHeight;
        if (!MakeCompositionTexture(Surface.Renderer, CompositionText, CompositionCursor,
                                    atpoint ? AttentionFace : ttstr(), atpoint ? AttentionHeight : 0, Composition,
                                    c.Texture, c.Width, c.Height))
            return tNYXRect{0, 0, 0, 0};
        c.Stale = false;
    }
    vex_int x, y;
    if (atpoint) {
        x = AttentionX;
        y = AttentionY;
    } else {
        x = Surface.AreaLeft;
        y = Surface.AreaTop + Surface.AreaHeight - c.Height;
    }
    return tNYXRect{x, y, x + c.Width, y + c.Height};
}

void TNYXWindowForm::DrawComposition()
{
    const tNYXRect r = GetCompositionRect();
    if (r.right <= r.left || !Composition || !Composition->Texture)
        return;
    const SDL_Rect dest{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                        static_cast<int>(r.bottom - r.top)};
    SDL_RenderCopy(Surface.Renderer, Composition->Texture, nullptr, &dest);
}
