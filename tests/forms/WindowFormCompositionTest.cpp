// The input method's composition text drawn by the window form: where it goes (attention point or the
// drawing area's bottom left), that it is drawn (white box, dark text and underline) and when it goes
// (committed text, focus loss).
#include "WindowFormTestSupport.h"

using namespace windowform;

namespace {

class WindowFormComposition : public tFormFixture
{
protected:
    static SDL_Event Editing(TNYXWindowForm *f, const char *utf8, int start)
    {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        e.edit.windowID = IdOf(f);
        SDL_strlcpy(e.edit.text, utf8, sizeof(e.edit.text));
        e.edit.start = start;
        return e;
    }
    // Draws the composition over a frame cleared to 0x102030 and answers the colours inside r: how many
    // pixels are white, dark (the text) and the clear colour.
    static void Colours(TNYXWindowForm *f, const tNYXRect &r, int &white, int &dark, int &clear)
    {
        SDL_Renderer *renderer = f->GetRenderer();
        SDL_SetRenderDrawColor(renderer, 0x10, 0x20, 0x30, 255);
        SDL_RenderClear(renderer);
        f->DrawComposition();
        const int w = static_cast<int>(r.right - r.left), h = static_cast<int>(r.bottom - r.top);
        std::vector<Uint32> px(static_cast<size_t>(w) * h);
        const SDL_Rect at{static_cast<int>(r.left), static_cast<int>(r.top), w, h};
        ASSERT_EQ(SDL_RenderReadPixels(renderer, &at, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4), 0) << SDL_GetError();
        white = dark = clear = 0;
        for (Uint32 p : px) {
            p &= 0xFFFFFF;
            white += p == 0xFFFFFF;
            dark += (p & 0xFF) < 0x40 && p != 0x102030;
            clear += p == 0x102030;
        }
    }
};

} // namespace

TEST_F(WindowFormComposition, DrawnWhereTheAttentionPointIsAndGoneWithTheText)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    Focus(f);
    Delivered();
    vex_int ox = 0, oy = 0;
    f->GetPaintBoxOrigin(ox, oy);
    EXPECT_EQ(f->GetCompositionRect().right, 0) << "nothing without composition";

    // no attention point: the drawing area's bottom left in the default font
    Push(Editing(f, "かな", 1));
    EXPECT_EQ(U8(f->GetCompositionText()), "かな");
    tNYXRect r = f->GetCompositionRect();
    const tNYXWindowSurface &s = *f->GetSurface();
    EXPECT_EQ(r.left, s.AreaLeft);
    EXPECT_EQ(r.bottom, s.AreaTop + s.AreaHeight);
    EXPECT_GT(r.right - r.left, 12) << "two characters wide";
    const vex_int defaultheight = r.bottom - r.top;
    int white = 0, dark = 0, clear = 0;
    Colours(f, r, white, dark, clear);
    EXPECT_GT(white, 0);
    EXPECT_GT(dark, r.right - r.left) << "text, underline and caret";
    EXPECT_EQ(clear, 0) << "the box covers its rectangle";

    // the attention point (picture coordinates) in a larger attention font; a longer text is wider
    f->SetAttentionPoint(10, 20, u"", 30);
    const vex_int narrow = r.right - r.left;
    Push(Editing(f, "かなかな", 0));
    r = f->GetCompositionRect();
    EXPECT_EQ(r.left, 10 + ox);
    EXPECT_EQ(r.top, 20 + oy);
    EXPECT_GT(r.bottom - r.top, defaultheight + 10);
    EXPECT_GT(r.right - r.left, 2 * narrow);
    Colours(f, r, white, dark, clear);
    EXPECT_GT(dark, r.right - r.left);

    // cleared attention point: back to the bottom left in the default font
    f->ClearAttentionPoint();
    r = f->GetCompositionRect();
    EXPECT_EQ(r.left, s.AreaLeft);
    EXPECT_EQ(r.bottom - r.top, defaultheight);

    // committed text ends the composition and is typed
    Push(Text(f, "か"));
    EXPECT_EQ(f->GetCompositionRect().right, 0);
    EXPECT_EQ(Delivered(), "a:onKeyPress key=#12363");

    // a composition dropped by focus loss
    Push(Editing(f, "𠀋", 1));
    EXPECT_EQ(f->GetCompositionText().GetLen(), 2);
    EXPECT_GT(f->GetCompositionRect().right, 0);
    Focus(f, false);
    EXPECT_EQ(f->GetCompositionText().GetLen(), 0);
    EXPECT_EQ(f->GetCompositionRect().right, 0);
}

// A composition longer than SDL's editing event holds comes whole in one extended event (the form asks
// SDL for those), with the input method's caret; a short one comes in the plain event, with its caret.
TEST_F(WindowFormComposition, LongCompositionsComeWholeWithTheCaret)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, SDL_FALSE));
    Focus(f);
    const char *const longtext = "わたしのなまえはなかのですよろしく"; // 51 bytes
    SDL_Event e{};
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.windowID = IdOf(f);
    e.editExt.text = SDL_strdup(longtext);
    e.editExt.start = 8;
    Push(e);
    EXPECT_EQ(U8(f->GetCompositionText()), longtext);
    EXPECT_EQ(f->GetCompositionCursor(), 8);
    const tNYXRect whole = f->GetCompositionRect();
    Push(Editing(f, "なまえ", 2));
    EXPECT_EQ(U8(f->GetCompositionText()), "なまえ");
    EXPECT_EQ(f->GetCompositionCursor(), 2);
    EXPECT_GT(whole.right - whole.left, 5 * (f->GetCompositionRect().right - f->GetCompositionRect().left));
}

// The focused layer's font is the composition's, also when it was set and nothing was drawn with it yet.
TEST_F(WindowFormComposition, InTheFocusedLayersFontBeforeItDrewText)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    Focus(f);
    Push(Editing(f, "かなか", 0));
    const vex_int plain = f->GetCompositionRect().bottom - f->GetCompositionRect().top;
    Run(u"a_p.font.height = 40; a_p.focusable = true; a_p.useAttention = true; a_p.attentionLeft = 5;"
        u"a_p.attentionTop = 6; a_p.imeMode = imOpen; a_p.focus();");
    vex_int ox = 0, oy = 0;
    f->GetPaintBoxOrigin(ox, oy);
    const tNYXRect r = f->GetCompositionRect();
    EXPECT_EQ(r.left, 5 + ox);
    EXPECT_EQ(r.top, 6 + oy);
    EXPECT_GE(r.bottom - r.top, 40) << "the default font's box is " << plain << " high";
}

// Turning a window to a closed input-method mode drops the word being composed; text input goes on, so
// typed characters still arrive.
TEST_F(WindowFormComposition, AClosedModeDropsTheWordBeingComposed)
{
    TNYXWindowForm *f = MakeWindow(u"a");
    Focus(f);
    Delivered();
    f->SetImeMode(2);
    Push(Editing(f, "かな", 2));
    f->SetImeMode(3);
    EXPECT_EQ(U8(f->GetCompositionText()), "かな") << "an open mode keeps it";
    f->SetImeMode(1);
    EXPECT_EQ(f->GetCompositionText().GetLen(), 0);
    EXPECT_TRUE(SDL_IsTextInputActive());
    Push(Text(f, "a"));
    EXPECT_EQ(Delivered(), "a:onKeyPress key=#97");
}
