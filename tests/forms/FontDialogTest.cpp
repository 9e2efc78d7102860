// The font selection dialog behind Font.doUserSelect, on the dummy video driver with the test fonts: the
// faces the flags let through, the first selection, OK disabled without one, cancel, a double-click on a
// face, no dialog without a visible window, the whole dialog in its own window beside a small one,
// Escape between the dialog and popup menus, and the dialog over a full-screen window.
#include "MenuTestSupport.h"
#include "NYXApplication.h"
#include "NYXOptions.h"
#include "forms/NYXFontDialog.h"
#include "forms/NYXMenuOverlay.h"
#include "forms/NYXWindowForm.h"
#include "visual/NYXWindow.h"
#include "visual/platform/NYXFullScreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using menutest::U8;

bool Has(const std::vector<ttstr> &faces, const char16_t *face)
{
    return std::find(faces.begin(), faces.end(), ttstr(face)) != faces.end();
}

void PushMouse(vex_uint32 id, Uint32 type, int x, int y, Uint8 clicks)
{
    SDL_Event e = menutest::MouseEvent(id, type, x, y, clicks);
    SDL_PushEvent(&e);
}

// A click in the middle of r (`clicks`: its place in a double click).
void PushClick(vex_uint32 id, const TNYXFontSelectForm::tRect &r, Uint8 clicks = 1)
{
    const int x = r.X + r.W / 2, y = r.Y + r.H / 2;
    PushMouse(id, SDL_MOUSEMOTION, x, y, 0);
    PushMouse(id, SDL_MOUSEBUTTONDOWN, x, y, clicks);
    PushMouse(id, SDL_MOUSEBUTTONUP, x, y, clicks);
}

void PushKey(vex_uint32 id, SDL_Scancode code, bool down)
{
    SDL_Event e = menutest::KeyEvent(id, code, 0, down);
    SDL_PushEvent(&e);
}

class FontDialogTest : public menutest::tScriptWindowTest
{
protected:
    void SetUp() override
    {
        tScriptWindowTest::SetUp();
        NYXInitApplication(); // the dialog is a form of the application's
        Run(u"var w = new Window(); w.setInnerSize(400, 400);"
            u"var p = new Layer(w, null); p.setSize(400, 400); p.setImageSize(400, 400);"
            u"p.font.face = \"DejaVu Sans\"; p.font.height = 14;");
    }
    void TearDown() override
    {
        NYXSetFontDialogRoundHook(nullptr);
        tScriptWindowTest::TearDown();
        NYXUninitApplication();
    }
    // doUserSelect with the flags; `act` plays the user after the dialog's first frame.
    bool Select(vex_uint32 flags, const std::function<void(TNYXFontSelectForm &, vex_uint32)> &act)
    {
        return Play(flags, [&](TNYXFontSelectForm &d, vex_uint32 id, int) {
            act(d, id);
            return true;
        });
    }
    // doUserSelect with the flags; `step` plays the user after each of the dialog's frames (with the
    // frame's number) until it answers true.
    bool Play(vex_uint32 flags, const std::function<bool(TNYXFontSelectForm &, vex_uint32, int)> &step)
    {
        bool done = false;
        NYXSetFontDialogRoundHook([&](TNYXFontSelectForm &d, vex_uint32 id, int round) {
            if (!done)
                done = step(d, id, round);
            else if (round > 40) {
                ADD_FAILURE() << "the dialog did not close";
                d.Cancel();
                PushMouse(id, SDL_MOUSEMOTION, 0, 0, 0); // a frame to see it
            }
        });
        tVEXVariant result;
        const std::string call = "p.font.doUserSelect(" + std::to_string(flags) + ", \"Font\", \"Choose\", \"Aa あ\")";
        try {
            NYXExecuteExpression(ttstr(std::u16string(call.begin(), call.end()).c_str()), &result);
        } catch (const eVEX &e) {
            ADD_FAILURE() << U8(e.GetMessage());
        }
        return static_cast<bool>(result);
    }
    std::string Face()
    {
        tVEXVariant v;
        NYXExecuteExpression(u"p.font.face", &v);
        return U8(ttstr(v));
    }
};

} // namespace

TEST_F(FontDialogTest, NothingShowsWithoutAVisibleWindow)
{
    bool shown = false;
    EXPECT_FALSE(Select(0, [&](TNYXFontSelectForm &, vex_uint32) { shown = true; }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(Face(), "DejaVu Sans");
}

TEST_F(FontDialogTest, FlagsFilterTheFacesAndCancelChangesNothing)
{
    Run(u"w.visible = true;");
    struct tCase
    {
        vex_uint32 Flags;
        const char16_t *Listed, *Missing;
    };
    const tCase cases[] = {
        {1, u"DejaVu Sans Mono", u"DejaVu Sans"},
        {4, u"DejaVu Sans", nullptr},
        {0, u"DejaVu Serif", nullptr},
    };
    for (const tCase &c : cases) {
        std::vector<ttstr> faces;
        vex_int selected = -2;
        EXPECT_FALSE(Select(c.Flags, [&](TNYXFontSelectForm &d, vex_uint32 id) {
            faces = d.GetFaces();
            selected = d.GetSelected();
            PushClick(id, d.CancelRect);
        }));
        EXPECT_TRUE(Has(faces, c.Listed)) << c.Flags;
        if (c.Missing) {
            EXPECT_FALSE(Has(faces, c.Missing)) << c.Flags;
        }
        if (c.Flags & 4) {
            EXPECT_TRUE(std::none_of(faces.begin(), faces.end(), [](const ttstr &f) { return f.StartsWith(u"@"); }));
        } else if (c.Flags == 0) {
            EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [](const ttstr &f) { return f.StartsWith(u"@"); }));
        }
        // the face in use is selected where it is listed
        if (Has(faces, u"DejaVu Sans"))
            EXPECT_EQ(U8(faces[static_cast<size_t>(selected)]), "DejaVu Sans") << c.Flags;
        else
            EXPECT_EQ(selected, -1) << c.Flags;
        EXPECT_EQ(Face(), "DejaVu Sans");
    }
}

TEST_F(FontDialogTest, AMissingFaceLeavesOKDisabledUntilOneIsPicked)
{
    Run(u"w.visible = true; p.font.face = \"No Such Face\";");
    bool enabled = true;
    EXPECT_FALSE(Select(0x100, [&](TNYXFontSelectForm &d, vex_uint32 id) {
        enabled = d.GetOKEnabled();
        EXPECT_EQ(d.GetSelected(), -1);
        PushClick(id, d.OKRect); // refused: nothing happens
        SDL_Event e = menutest::KeyEvent(id, SDL_SCANCODE_ESCAPE, 0, true);
        SDL_PushEvent(&e);
    }));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(Face(), "No Such Face");
}

TEST_F(FontDialogTest, ADoubleClickConfirmsThatFace)
{
    Run(u"w.visible = true;");
    // the second click comes a frame after the first, as a hand makes them
    int first = -1;
    EXPECT_TRUE(Play(0, [&](TNYXFontSelectForm &d, vex_uint32 id, int round) {
        const auto &faces = d.GetFaces();
        const auto it = std::find(faces.begin(), faces.end(), ttstr(u"DejaVu Serif"));
        EXPECT_NE(it, faces.end());
        const size_t i = static_cast<size_t>(it - faces.begin());
        if (it == faces.end() || d.RowRects[i].H <= 0) {
            ADD_FAILURE() << "the row is not drawn";
            return true;
        }
        if (first < 0) {
            first = round;
            PushClick(id, d.RowRects[i], 1);
            return false;
        }
        if (round < first + 2)
            return false;
        PushClick(id, d.RowRects[i], 2);
        return true;
    }));
    EXPECT_EQ(Face(), "DejaVu Serif");
}

TEST_F(FontDialogTest, TheWholeDialogShowsBesideASmallWindowCentredOnTheScreen)
{
    Run(u"w.setInnerSize(300, 200); w.visible = true;");
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0) << SDL_GetError();
    EXPECT_FALSE(Select(0, [&](TNYXFontSelectForm &d, vex_uint32 id) {
        SDL_Window *window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &width, &height);
        EXPECT_EQ(width, 323);
        EXPECT_EQ(height, 343);
        EXPECT_EQ(x, screen.x + (screen.w - width) / 2);
        EXPECT_EQ(y, screen.y + (screen.h - height) / 2);
        for (const TNYXFontSelectForm::tRect &r : {d.OKRect, d.CancelRect}) {
            EXPECT_GE(r.X, 0);
            EXPECT_GE(r.Y, 0);
            EXPECT_GT(r.W, 0);
            EXPECT_LE(r.X + r.W, width);
            EXPECT_LE(r.Y + r.H, height);
        }
        PushClick(id, d.CancelRect);
    }));
}

// A popup menu closed by Escape, the dialog, a popup again: each takes the first Escape, the release of
// the one before reaching the window after its menu or dialog has gone.
TEST_F(FontDialogTest, EscapeClosesAPopupTheDialogAndAPopupInTurn)
{
    Run(u"w.visible = true; var pop = new MenuItem(w, \"pop\"); w.menu.add(pop); pop.visible = false;"
        u"var one = new MenuItem(w, \"one\"); pop.add(one);");
    tVEXVariant wv = Eval(u"w");
    TNYXWindowForm *form = VEXGetNativeInstanceOf<tVEXNI_Window>(wv.AsObjectNoAddRef(), NYXGetWindowClassID())->GetForm();
    const vex_uint32 wid = SDL_GetWindowID(form->GetHandle());
    // the keys waiting in the queue go to the window forms, as the application loop hands them
    auto dispatch = [] {
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) == 1)
            NYXDispatchWindowFormEvent(&e);
    };
    auto popup = [&] {
        int rounds = 0;
        TNYXMenuOverlay::SetMenuLoopHook([&](vex_uint32 id, int round) {
            rounds = round;
            if (round == 0) {
                PushKey(id, SDL_SCANCODE_ESCAPE, true);
                PushKey(id, SDL_SCANCODE_ESCAPE, false);
            } else if (round > 20) {
                PushClick(id, {2, 190, 1, 1}); // outside: closes it
            }
        });
        Eval(u"pop.popup(0x100, 10, 10)");
        TNYXMenuOverlay::SetMenuLoopHook(nullptr);
        dispatch();
        return rounds == 0;
    };
    EXPECT_TRUE(popup()) << "the first popup";
    // an Escape at once; a second one ten frames later, when the first was not taken
    bool second = false;
    EXPECT_FALSE(Play(0, [&](TNYXFontSelectForm &, vex_uint32 id, int round) {
        if (round > 0 && round < 10) {
            PushMouse(id, SDL_MOUSEMOTION, 1, 1, 0); // more frames
            return false;
        }
        second = round > 0;
        PushKey(id, SDL_SCANCODE_ESCAPE, true);
        PushKey(id, SDL_SCANCODE_ESCAPE, false);
        return second;
    }));
    EXPECT_FALSE(second) << "the dialog";
    PushKey(wid, SDL_SCANCODE_ESCAPE, false); // a release that came to the window late
    dispatch();
    EXPECT_TRUE(popup()) << "the popup after the dialog";
}

// Over a full-screen window the dialog joins the band kept above it; the application's deactivation
// takes it off the screen while it waits, the activation brings it back on top.
TEST_F(FontDialogTest, OverAFullScreenWindowTheDialogStaysOnTopAndLeavesWithTheApplication)
{
    tNYXDisplayModeSource display;
    display.GetDesktopMode = [](tNYXScreenMode &m) {
        m = {1024, 768, 32};
        return true;
    };
    display.GetModes = [](std::vector<tNYXScreenMode> &m) { m = {{1024, 768, 32}}; };
    display.SwitchTo = [](SDL_Window *, const tNYXScreenMode &) { return true; };
    display.Revert = [](SDL_Window *) {};
    NYXResetFullScreenSettings();
    NYXSetDisplayModeSource(&display);
    NYXSetCommandLine(u"-dbstyle", ttstr(u"gdi")); // no drawer contest: it takes a second of its own
    Run(u"w.visible = true; w.fullScreen = true;");
    ASSERT_TRUE(NYXGetFullScreenForm());
    std::string seen;
    EXPECT_FALSE(Select(0, [&](TNYXFontSelectForm &d, vex_uint32 id) {
        SDL_Window *window = SDL_GetWindowFromID(id);
        auto state = [&] {
            return std::string((SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) ? "hidden" : "shown") +
                   (d.OnTop ? " on top" : "");
        };
        seen = state();
        tNYXWindowPositionBatch batch(1);
        EXPECT_EQ(NYXKeepFontSelectFormTopMost(&batch), &batch);
        batch.End();
        seen += ", kept: " + state();
        NYXHideFontSelectFormAtAppDeactivate();
        seen += ", deactivated: " + state();
        NYXRestoreFontSelectFormAtAppActivate();
        seen += ", activated: " + state();
        PushKey(id, SDL_SCANCODE_ESCAPE, true);
    }));
    EXPECT_EQ(seen, "shown, kept: shown on top, deactivated: hidden on top, activated: shown on top");
    Run(u"w.fullScreen = false;");
    NYXSetCommandLine(u"-dbstyle", ttstr(u""));
    NYXSetDisplayModeSource(nullptr);
    NYXResetFullScreenSettings();
}

TEST(FontSelectFormTest, WhatTheControlsDo)
{
    TNYXFontSelectForm d(0, u"c", u"p", u"s", u"B", -14, {u"A", u"B", u"C"});
    EXPECT_EQ(TNYXFontSelectForm::GetLive(), &d);
    EXPECT_EQ(d.GetHeight(), 14);
    EXPECT_EQ(d.GetSelected(), 1);
    EXPECT_TRUE(d.GetOKEnabled());
    d.ListBoxClick(-1);
    EXPECT_FALSE(d.GetOKEnabled());
    d.OKButtonClick();
    EXPECT_EQ(d.GetModalResult(), 0);
    d.ListBoxDblClick(2);
    EXPECT_EQ(d.GetModalResult(), 1);
    EXPECT_EQ(U8(d.GetChosenFace()), "C");
}
