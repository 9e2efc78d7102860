// The font selection dialog behind Font.doUserSelect, on the dummy video driver with the test fonts: the
// faces the flags let through, the first selection, OK disabled without one, cancel, a double-click on a
// face, and no dialog without a visible window.
#include "MenuTestSupport.h"
#include "forms/NYXFontDialog.h"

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

void PushClick(vex_uint32 id, const TNYXFontSelectForm::tRect &r, int times)
{
    const int x = r.X + r.W / 2, y = r.Y + r.H / 2;
    PushMouse(id, SDL_MOUSEMOTION, x, y, 0);
    for (int i = 1; i <= times; i++) {
        PushMouse(id, SDL_MOUSEBUTTONDOWN, x, y, static_cast<Uint8>(i));
        PushMouse(id, SDL_MOUSEBUTTONUP, x, y, static_cast<Uint8>(i));
    }
}

class FontDialogTest : public menutest::tScriptWindowTest
{
protected:
    void SetUp() override
    {
        tScriptWindowTest::SetUp();
        Run(u"var w = new Window(); w.setInnerSize(400, 400);"
            u"var p = new Layer(w, null); p.setSize(400, 400); p.setImageSize(400, 400);"
            u"p.font.face = \"DejaVu Sans\"; p.font.height = 14;");
    }
    void TearDown() override
    {
        NYXSetFontDialogRoundHook(nullptr);
        tScriptWindowTest::TearDown();
    }
    // doUserSelect with the flags; `act` plays the user at the first round of the dialog's loop.
    bool Select(vex_uint32 flags, const std::function<void(TNYXFontSelectForm &, vex_uint32)> &act)
    {
        NYXSetFontDialogRoundHook([&](TNYXFontSelectForm &d, vex_uint32 id, int round) {
            if (round == 0)
                act(d, id);
            else if (round > 40) {
                ADD_FAILURE() << "the dialog did not close";
                d.Cancel();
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
            PushClick(id, d.CancelRect, 1);
        }));
        EXPECT_TRUE(Has(faces, c.Listed)) << c.Flags;
        if (c.Missing)
            EXPECT_FALSE(Has(faces, c.Missing)) << c.Flags;
        if (c.Flags & 4)
            EXPECT_TRUE(std::none_of(faces.begin(), faces.end(), [](const ttstr &f) { return f.StartsWith(u"@"); }));
        else if (c.Flags == 0)
            EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [](const ttstr &f) { return f.StartsWith(u"@"); }));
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
        PushClick(id, d.OKRect, 1); // refused: nothing happens
        SDL_Event e = menutest::KeyEvent(id, SDL_SCANCODE_ESCAPE, 0, true);
        SDL_PushEvent(&e);
    }));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(Face(), "No Such Face");
}

TEST_F(FontDialogTest, ADoubleClickConfirmsThatFace)
{
    Run(u"w.visible = true;");
    EXPECT_TRUE(Select(0, [&](TNYXFontSelectForm &d, vex_uint32 id) {
        const auto &faces = d.GetFaces();
        const auto it = std::find(faces.begin(), faces.end(), ttstr(u"DejaVu Serif"));
        ASSERT_NE(it, faces.end());
        const size_t i = static_cast<size_t>(it - faces.begin());
        ASSERT_GT(d.RowRects[i].H, 0) << "the row is not drawn";
        PushClick(id, d.RowRects[i], 2);
    }));
    EXPECT_EQ(Face(), "DejaVu Serif");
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
