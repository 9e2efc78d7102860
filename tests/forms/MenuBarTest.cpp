// The menu bar and popup menus of a window form on SDL's dummy video driver with the software renderer:
// scripts build the menu, SDL events are pushed at the form as a user would make them, queued clicks are
// delivered, and the bar is read back. Also short cuts, the short-cut option and click delivery rules.
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "MenuTestSupport.h"
#include "forms/NYXMenuOverlay.h"
#include "visual/NYXMenuItem.h"
#include "visual/NYXWindow.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using menutest::U8;

// A window of class W recording what reaches its action and its key events; its menu bar holds
// "&File" (Save with Ctrl+S, Quit), "&Edit" (Undo) and the item "Help".
const char16_t *const Scene = uR"(
class W extends Window {
    var seen = [];
    function W() { super.Window(); }
    function action(ev) { seen.add(ev.type + ":" + (ev.target === global.save ? "save" : ev.target.caption)); }
    function onKeyDown(key, shift) { seen.add("keydown " + key); }
}
var w = new W();
w.setInnerSize(320, 200);
w.visible = true;
var bar = w.menu;
var file = new MenuItem(w, "&File"), edit = new MenuItem(w, "&Edit"), help = new MenuItem(w, "Help");
var save = new MenuItem(w, "Save"), quit = new MenuItem(w, "Quit"), undo = new MenuItem(w, "Undo");
bar.add(file); bar.add(edit); bar.add(help);
file.add(save); file.add(quit); edit.add(undo);
save.shortcut = "Ctrl+S";
)";

// Each test gets a fresh scene and drives it from two sides: script text through Run and Eval, and
// SDL events handed to the form through Push. What the script window saw comes back through Seen
// as one string.
class MenuBarTest : public menutest::tScriptWindowTest
{
protected:
    void SetUp() override
    {
        tScriptWindowTest::SetUp();
        Run(Scene);
        tVEXVariant w = Eval(u"w");
        // The native pointer is taken without adding a reference. The script's global w goes on
        // holding the window after this local variant is gone, so a test must not drop w while it
        // uses Window.
        Window = VEXGetNativeInstanceOf<tVEXNI_Window>(w.AsObjectNoAddRef(), NYXGetWindowClassID());
        // A failed ASSERT in SetUp keeps GoogleTest from running the test body, so the tests use
        // Window and Overlay without checking them again.
        ASSERT_TRUE(Window && Window->GetForm());
        Overlay = TNYXMenuOverlay::Of(Window->GetForm());
        ASSERT_TRUE(Overlay);
        Overlay->Tick(0);
        Id = SDL_GetWindowID(Window->GetForm()->GetHandle());
    }
    // What the window saw since the last call, after the queued events are delivered.
    std::string Seen()
    {
        // A script exception during delivery is recorded as a failure but does not leave the
        // function, so the log is still read and cleared for the next call.
        try {
            NYXDeliverAllEvents();
        } catch (const eVEX &e) {
            ADD_FAILURE() << U8(e.GetMessage());
        }
        // Entries are joined by commas in order of arrival, so a click fired twice would read
        // "onClick:save,onClick:save" and fail an exact comparison.
        const std::string s = U8(ttstr(Eval(u"w.seen.join(\",\")")));
        Run(u"w.seen.clear();");
        return s;
    }
    // The name is evaluated as a script expression, so it must be a variable such as save, not a
    // caption. The result is not owned; the item has to stay referenced from the script.
    tNYXPlatformMenuItem *Item(const std::u16string &name)
    {
        tVEXVariant v = Eval(name);
        return NYXGetMenuItemNativeInstance(v)->GetPlatformMenuItem();
    }
    // The event goes straight to the form's handler, not through SDL's queue, so its direct
    // effects can be checked on the next line. Script events are queued and need Seen.
    void Push(SDL_Event e) { Window->GetForm()->HandleSDLEvent(Id, &e); }
    void Mouse(Uint32 type, vex_int x, vex_int y) { Push(menutest::MouseEvent(Id, type, x, y)); }
    // A click in the middle of where the last frame drew the item.
    bool ClickItem(const std::u16string &name)
    {
        vex_int x, y, w, h;
        // An item without a rectangle, such as one in a closed menu, gives false before any event
        // is pushed. Otherwise x = 10 and w = 40 would put the click at 30.
        if (!Overlay->GetItemRect(*Item(name), x, y, w, h))
            return false;
        Mouse(SDL_MOUSEMOTION, x + w / 2, y + h / 2);
        Mouse(SDL_MOUSEBUTTONDOWN, x + w / 2, y + h / 2);
        Mouse(SDL_MOUSEBUTTONUP, x + w / 2, y + h / 2);
        return true;
    }
    void Key(SDL_Scancode code, Uint16 mod, bool down)
    {
        // SDL's global modifier state is set to agree with the event, for code that asks SDL
        // instead of reading the event. It is cleared afterwards, so a held modifier must be
        // passed again with every call.
        SDL_SetModState(static_cast<SDL_Keymod>(mod));
        Push(menutest::KeyEvent(Id, code, mod, down));
        SDL_SetModState(KMOD_NONE);
    }
    tVEXNI_Window *Window = nullptr;
    TNYXMenuOverlay *Overlay = nullptr;
    Uint32 Id = 0;
};

} // namespace

TEST_F(MenuBarTest, BarOnlyWithVisibleItems)
{
    EXPECT_EQ(Overlay->GetBarHeight(), 18);
    EXPECT_EQ(Window->GetForm()->GetBarHeight(), 18);
    // drawn over a black frame: the bar's rows are the bar's, the rows below untouched
    SDL_Renderer *r = Window->GetForm()->GetRenderer();
    auto pixel = [&](int x, int y) {
        Uint32 p = 0;
        const SDL_Rect at{x, y, 1, 1};
        // The pitch of 4 is one pixel of four bytes. The alpha byte is masked off, so only the
        // colour is compared.
        SDL_RenderReadPixels(r, &at, SDL_PIXELFORMAT_ARGB8888, &p, 4);
        return p & 0xFFFFFF;
    };
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    Overlay->Draw();
    EXPECT_NE(pixel(300, 2), 0u);
    // The bar is 18 pixels high and covers rows 0 to 17: row 17 is its last and row 18 the first
    // that must stay black.
    EXPECT_NE(pixel(300, 17), 0u);
    EXPECT_EQ(pixel(300, 18), 0u);
    // Only the three top-level items are hidden. Save, Quit and Undo are left alone, which shows
    // that items further down do not keep the bar up.
    Run(u"file.visible = false; edit.visible = false; help.visible = false;");
    Overlay->Tick(50);
    EXPECT_EQ(Overlay->GetBarHeight(), 0);
    EXPECT_EQ(Window->GetForm()->GetBarHeight(), 0);
    // A visible item is not enough: the bar's root item must be visible too.
    Run(u"help.visible = true; bar.visible = false;");
    Overlay->Tick(100);
    EXPECT_EQ(Overlay->GetBarHeight(), 0);
    Run(u"bar.visible = true;");
    // There is no Tick before this check, so the height has to follow the script's change at once.
    EXPECT_EQ(Overlay->GetBarHeight(), 18);
}

TEST_F(MenuBarTest, AClickOnFileThenOnItsItemFiresOneClick)
{
    Overlay->Draw(); // a first frame places the bar's items
    ASSERT_TRUE(ClickItem(u"file"));
    EXPECT_TRUE(Overlay->GetInMenu());
    // No Draw comes between the two clicks: opening the menu must itself give its items their
    // rectangles.
    EXPECT_TRUE(ClickItem(u"save"));
    EXPECT_FALSE(Overlay->GetInMenu());
    EXPECT_EQ(Seen(), "onClick:save");
    // the bar's own items click too; clicks below the bar are not the menu's
    ASSERT_TRUE(ClickItem(u"help"));
    EXPECT_EQ(Seen(), "onClick:Help");
    Mouse(SDL_MOUSEMOTION, 100, 100);
    // The overlay is asked directly for its return value; false leaves the event to the window.
    EXPECT_FALSE(Overlay->HandleEvent(menutest::MouseEvent(Id, SDL_MOUSEBUTTONDOWN, 100, 100)));
}

TEST_F(MenuBarTest, TheCursorShowsWhileAMenuIsOpen)
{
    Overlay->Draw();
    Run(u"w.mouseCursorState = 2;"); // mcsHidden
    TNYXWindowForm *form = Window->GetForm();
    // The applied cursor reads -1 while the script hides it and 0 while a menu forces it to show.
    EXPECT_EQ(form->GetAppliedCursor(), -1);
    ASSERT_TRUE(ClickItem(u"file"));
    ASSERT_TRUE(Overlay->GetInMenu());
    EXPECT_EQ(form->GetAppliedCursor(), 0);
    // The form's periodic beat must not apply the script's hidden state again while the menu is
    // open.
    form->TickBeat();
    EXPECT_EQ(form->GetAppliedCursor(), 0);
    Key(SDL_SCANCODE_ESCAPE, KMOD_NONE, true);
    Key(SDL_SCANCODE_ESCAPE, KMOD_NONE, false);
    Mouse(SDL_MOUSEMOTION, 100, 100);
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 100); // outside: the menu closes
    Mouse(SDL_MOUSEBUTTONUP, 100, 100);
    EXPECT_FALSE(Overlay->GetInMenu());
    // The script does not set its state again: the hidden cursor it asked for has to outlast the
    // menu.
    EXPECT_EQ(form->GetAppliedCursor(), -1);
}

TEST_F(MenuBarTest, TheHintShowsOverTheFrameAndKeysLeaveIt)
{
    vex_uint64 now = 1000;
    // The clock is static and the lambda refers to a local variable, so it is taken off again at
    // the end of the test. Ticks pass the same variable, which keeps both times equal.
    TNYXMenuOverlay::SetClock([&] { return now; });
    SDL_Renderer *r = Window->GetForm()->GetRenderer();
    const tNYXWindowSurface *s = Window->GetForm()->GetSurface();
    Mouse(SDL_MOUSEMOTION, s->AreaLeft + 300, s->AreaTop + 190); // near the bottom-right corner
    Overlay->SetHintText(u"a hint");
    // The hint is due 500 ms after the mouse rested: at 1499 it is still hidden, at 1500 it shows.
    Overlay->Tick(now += 499);
    EXPECT_FALSE(Overlay->GetHint().GetVisible());
    Overlay->Tick(now += 1);
    ASSERT_TRUE(Overlay->GetHint().GetVisible());
    const tNYXRect h = Overlay->GetHint().GetRect();
    EXPECT_LE(h.right, s->AreaWidth); // moved inside
    EXPECT_LE(h.bottom, s->AreaHeight);
    // over a flat frame: the panel pixels are the info colour at alpha 192 over it
    SDL_SetRenderDrawColor(r, 0x33, 0x66, 0x99, 255);
    SDL_RenderClear(r);
    Overlay->Draw();
    Uint32 p = 0;
    // The hint's rectangle counts from the drawing area, the pixel read from the whole output,
    // hence the added AreaLeft and AreaTop.
    const SDL_Rect at{s->AreaLeft + h.right - 2, s->AreaTop + (h.top + h.bottom) / 2, 1, 1};
    SDL_RenderReadPixels(r, &at, SDL_PIXELFORMAT_ARGB8888, &p, 4);
    vex_uint32 want = 0xFF336699;
    const vex_uint32 panel = (192u << 24) | 0xFFFFE1;
    // The expected colour comes from the same kind of blend, not from a literal, so rounding
    // cannot make a difference. Red, for example, goes from 0x33 (51) about three quarters of the
    // way to 255, to roughly 204.
    NYXPixelOpTable.NYXAlphaBlend(&want, &panel, 1);
    EXPECT_EQ(p & 0xFFFFFF, want & 0xFFFFFF);
    // keys leave it; a mouse button ends it
    Key(SDL_SCANCODE_A, KMOD_NONE, true);
    Key(SDL_SCANCODE_A, KMOD_NONE, false);
    Overlay->Tick(now += 50);
    EXPECT_TRUE(Overlay->GetHint().GetVisible());
    Mouse(SDL_MOUSEBUTTONDOWN, 5, 100);
    EXPECT_FALSE(Overlay->GetHint().GetVisible());
    TNYXMenuOverlay::SetClock(nullptr);
}

TEST_F(MenuBarTest, InFullScreenTheBarIsAStripOverTheFrame)
{
    Run(u"w.fullScreen = true;");
    // Full screen depends on the video driver, so a refusal skips the test instead of failing it.
    if (!Window->GetForm()->GetFullScreenMode())
        GTEST_SKIP() << "no full screen on this driver";
    vex_uint64 now = 0;
    Overlay->Tick(now);
    ASSERT_TRUE(Overlay->GetStrip());
    // The strip lies over the frame and takes no room from it, so both heights are 0 although a
    // bar exists.
    EXPECT_EQ(Overlay->GetBarHeight(), 0);
    EXPECT_EQ(Window->GetForm()->GetBarHeight(), 0);
    EXPECT_FALSE(Overlay->GetStrip()->GetVisible());
    // The script catches the refusal itself and logs its message, so that Seen can return it like
    // any other entry.
    Run(u"try { bar.visible = false; } catch (e) { w.seen.add(e.message); }");
    EXPECT_EQ(Seen(), "フルスクリーン中では操作できないプロパティを設定しようとしました");
    // F10 shows the strip with the first menu open; it stays while the menu is open
    Mouse(SDL_MOUSEMOTION, 200, 150);
    Key(SDL_SCANCODE_F10, KMOD_NONE, true);
    Key(SDL_SCANCODE_F10, KMOD_NONE, false);
    EXPECT_TRUE(Overlay->GetStrip()->GetVisible());
    EXPECT_TRUE(Overlay->GetInMenu());
    vex_int x, y, w, h;
    EXPECT_TRUE(Overlay->GetItemRect(*Item(u"save"), x, y, w, h));
    // Three ticks are one more than it takes to hide the strip once the menu is closed, so here
    // only the open menu can be holding it.
    for (int i = 0; i < 3; i++)
        Overlay->Tick(now += 125);
    EXPECT_TRUE(Overlay->GetStrip()->GetVisible());
    Key(SDL_SCANCODE_ESCAPE, KMOD_NONE, true);
    Mouse(SDL_MOUSEBUTTONDOWN, 200, 150);
    Mouse(SDL_MOUSEBUTTONUP, 200, 150);
    EXPECT_FALSE(Overlay->GetInMenu());
    // two ticks with the mouse below it hide it
    Overlay->Tick(now += 125);
    EXPECT_TRUE(Overlay->GetStrip()->GetVisible());
    Overlay->Tick(now += 125);
    EXPECT_FALSE(Overlay->GetStrip()->GetVisible());
    Run(u"w.fullScreen = false;");
    Overlay->Tick(now += 50);
    EXPECT_FALSE(Overlay->GetStrip());
    EXPECT_EQ(Overlay->GetBarHeight(), 18);
}

TEST_F(MenuBarTest, DisabledItemsAndTreesWithoutWindowFireNothing)
{
    struct tCase
    {
        const char16_t *Setup;
        const char16_t *Clicked;
        const char *Want;
    };
    // The first case is the control. The others break one condition each: the item is disabled,
    // its parent is disabled, it is taken out of the bar, its tree was never added to one, or the
    // window is hidden.
    const tCase cases[] = {
        {u"", u"save", "onClick:save"},
        {u"save.enabled = false;", u"save", ""},
        {u"file.enabled = false;", u"save", ""},
        {u"file.remove(save);", u"save", ""},
        {u"var loose = new MenuItem(w, \"loose\"); var leaf = new MenuItem(w, \"leaf\"); loose.add(leaf);", u"leaf", ""},
        {u"w.visible = false;", u"quit", ""},
    };
    for (const tCase &c : cases) {
        Run(c.Setup);
        // Click is called on the item itself because a detached item or one in a closed menu has
        // no rectangle to aim at.
        Item(c.Clicked)->Click(); // what a click on the drawn item does
        EXPECT_EQ(Seen(), c.Want) << U8(ttstr(c.Setup));
        // Seen has already delivered the click under the case's own state, so restoring here
        // cannot influence it. Save is added back only if it was removed, which avoids adding it
        // twice.
        Run(u"save.enabled = true; file.enabled = true; w.visible = true; if (save.parent === null) file.add(save);");
    }
}

TEST_F(MenuBarTest, ShortCutsClickTheirItemInsteadOfTheKey)
{
    Key(SDL_SCANCODE_LCTRL, KMOD_LCTRL, true);
    Key(SDL_SCANCODE_S, KMOD_LCTRL, true);
    Key(SDL_SCANCODE_S, KMOD_LCTRL, false);
    Key(SDL_SCANCODE_LCTRL, KMOD_NONE, false);
    const std::string seen = Seen();
    // The log is searched, not compared whole, because the Ctrl key's own events may be in it. 83
    // is 0x53, the key code of S.
    EXPECT_NE(seen.find("onClick:save"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("keydown 83"), std::string::npos) << seen;
    // a disabled item's short cut is an ordinary key again; visibility does not matter
    Run(u"file.visible = false;");
    // The arguments are the key code and the modifier flags, where 4 stands for Ctrl: together
    // they match the item's Ctrl+S, 0x4053.
    EXPECT_TRUE(Overlay->HandleShortCut(0x53, 4));
    EXPECT_EQ(Seen(), "onClick:save");
    Run(u"save.enabled = false;");
    EXPECT_FALSE(Overlay->HandleShortCut(0x53, 4));
    EXPECT_FALSE(Overlay->HandleShortCut(0x53, 0));
    EXPECT_EQ(Seen(), "");
}

TEST_F(MenuBarTest, AltWithAnAccessKeyOpensItsMenu)
{
    Overlay->Draw();
    Key(SDL_SCANCODE_LALT, KMOD_LALT, true);
    Key(SDL_SCANCODE_E, KMOD_LALT, true);
    EXPECT_TRUE(Overlay->GetInMenu());
    vex_int x, y, w, h;
    // The rectangles tell which menu opened: Undo has one because Edit is open, Save has none
    // because File is not.
    EXPECT_TRUE(Overlay->GetItemRect(*Item(u"undo"), x, y, w, h));
    EXPECT_FALSE(Overlay->GetItemRect(*Item(u"save"), x, y, w, h));
    Key(SDL_SCANCODE_ESCAPE, KMOD_NONE, true);
    Key(SDL_SCANCODE_ESCAPE, KMOD_NONE, false);
    EXPECT_FALSE(Overlay->GetInMenu());
    // the Alt key itself reaches the window as it would from any menu bar; the access key does not
    const std::string seen = Seen();
    // 69 is the key code of E, the access key marked in "&Edit".
    EXPECT_EQ(seen.find("keydown 69"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("onClick"), std::string::npos) << seen;
}

TEST_F(MenuBarTest, PopupMenusAnswerAndClick)
{
    // The popup's root is added to the bar so that it belongs to the window, and hidden so that it
    // takes no place there. Its children can still be shown by popup.
    Run(u"var pop = new MenuItem(w, \"pop\"); bar.add(pop); pop.visible = false;"
        u"var one = new MenuItem(w, \"one\"), two = new MenuItem(w, \"two\"); pop.add(one); pop.add(two);");
    struct tCase
    {
        vex_uint32 Flags;
        const char16_t *Clicked; // null: a click outside closes it
        const char *Seen;
        bool ReturnsCommand;
    };
    const tCase cases[] = {
        {0, u"two", "onClick:two", false},
        {0x100, u"one", "", true},
        {0x100 | 0x4 | 0x10, nullptr, "", true},
        {0x8 | 0x20, nullptr, "", false},
    };
    for (const tCase &c : cases) {
        // popup does not return until the menu closes, so the test cannot send input after the
        // call. The hook runs inside the menu's loop and sends it in round 0.
        TNYXMenuOverlay::SetMenuLoopHook([&](vex_uint32, int round) {
            if (round == 0) {
                // placed at the window's lower right: kept inside it
                int ww = 0, wh = 0;
                SDL_GetRendererOutputSize(Window->GetForm()->GetRenderer(), &ww, &wh);
                vex_int x, y, w, h;
                EXPECT_TRUE(Overlay->GetItemRect(*Item(u"two"), x, y, w, h)) << c.Flags;
                EXPECT_LE(x + w, ww) << c.Flags;
                EXPECT_LE(y + h, wh) << c.Flags;
                EXPECT_GE(x, 0);
                if (c.Clicked)
                    ClickItem(c.Clicked);
                else {
                    Mouse(SDL_MOUSEMOTION, 2, 190);
                    Mouse(SDL_MOUSEBUTTONDOWN, 2, 190);
                    Mouse(SDL_MOUSEBUTTONUP, 2, 190);
                }
            } else if (round > 20) {
                // A popup that stays open would hang the test. After 20 rounds a quit event is
                // pushed to end the loop, and the failure is recorded.
                ADD_FAILURE() << "the popup did not close";
                SDL_Event e;
                SDL_zero(e);
                e.type = SDL_QUIT;
                SDL_PushEvent(&e);
            }
        });
        // The call holds only ASCII, so widening it character by character gives valid UTF-16.
        const std::string call = "pop.popup(" + std::to_string(c.Flags) + ", 300, 190)";
        const vex_int result = static_cast<vex_int>(Eval(std::u16string(call.begin(), call.end())).AsInteger());
        TNYXMenuOverlay::SetMenuLoopHook(nullptr);
        // With 0x100 the call returns the chosen item's id, or 0 when the menu was closed without
        // a choice. Without that flag it returns 1 either way.
        const vex_int want = !c.ReturnsCommand ? 1 : c.Clicked ? static_cast<vex_int>(Item(c.Clicked)->GetId()) : 0;
        EXPECT_EQ(result, want) << c.Flags;
        EXPECT_EQ(Seen(), c.Seen) << c.Flags;
        EXPECT_FALSE(Overlay->GetInMenu());
    }
}

TEST_F(MenuBarTest, EscapeClosesEachOfTwoPopupsInARow)
{
    Run(u"var pop = new MenuItem(w, \"pop\"); bar.add(pop); pop.visible = false;"
        u"var one = new MenuItem(w, \"one\"); pop.add(one);");
    struct tCase
    {
        const char *Name;
        bool Released; // the release of the first popup's Escape reaches the window (else another one had it)
    };
    // In the second case the first popup's Escape release never arrives, so the next popup sees
    // another key-down with no key-up before it. It must still take that as a new press.
    const tCase cases[] = {{"released in the window", true}, {"released elsewhere", false}};
    for (const tCase &c : cases) {
        for (int popup = 0; popup < 2; popup++) {
            int rounds = 0;
            TNYXMenuOverlay::SetMenuLoopHook([&](vex_uint32, int round) {
                rounds = round;
                if (round == 0)
                    Key(SDL_SCANCODE_ESCAPE, KMOD_NONE, true);
                else if (round > 20) {
                    SDL_Event e;
                    SDL_zero(e);
                    e.type = SDL_QUIT;
                    SDL_PushEvent(&e);
                }
            });
            EXPECT_EQ(Eval(u"pop.popup(0x100, 10, 10)").AsInteger(), 0) << c.Name;
            TNYXMenuOverlay::SetMenuLoopHook(nullptr);
            // The hook stores the last round it saw. Escape is pressed in round 0, so any higher
            // number means the loop went on after the key.
            EXPECT_EQ(rounds, 0) << c.Name << ": popup " << popup << " stayed open";
            EXPECT_FALSE(Overlay->GetInMenu());
            // A quit event pushed by the hook may still be queued; it is removed so that it cannot
            // end the next popup.
            SDL_FlushEvent(SDL_QUIT);
            // The second popup's release is sent in both cases, so the next case starts with the
            // key up.
            if (c.Released || popup == 1)
                Key(SDL_SCANCODE_ESCAPE, KMOD_NONE, false);
        }
    }
}

TEST(MenuShortCutTest, TextsAndValues)
{
    struct tCase
    {
        const char16_t *Text;
        vex_uint16 Value;
        const char16_t *Back;
    };
    // The low byte is the key; 0x2000 is Shift, 0x4000 Ctrl and 0x8000 Alt. Shift, Ctrl and Alt
    // with Enter (0x0D) thus make 0xE00D. Parsing ignores case and the order of modifiers, while
    // writing puts them as Shift, Ctrl, Alt.
    const tCase cases[] = {
        {u"Ctrl+S", 0x4053, u"Ctrl+S"},
        {u"ctrl+shift+f12", 0x607B, u"Shift+Ctrl+F12"},
        {u"^A", 0x4041, u"Ctrl+A"},
        {u"Alt+Del", 0x802E, u"Alt+Del"},
        {u"F24", 0x87, u"F24"},
        {u"alt+ctrl+shift+enter", 0xE00D, u"Shift+Ctrl+Alt+Enter"},
        {u"Space", 0x20, u"Space"},
        {u"Shift+F1", 0x2070, u"Shift+F1"},
        {u"alt+SHIFT+k", 0xA04B, u"Shift+Alt+K"},
        {u"Enter", 0x0D, u"Enter"},
        {u"PgDn", 0x22, u"PgDn"},
        {u"5", 0x35, u"5"},
        {u"nonsense", 0, u""},
        {u"Ctrl+", 0, u""},
        {u"", 0, u""},
    };
    for (const tCase &c : cases) {
        EXPECT_EQ(NYXTextToShortCut(c.Text), c.Value) << U8(c.Text);
        EXPECT_EQ(U8(NYXShortCutToText(c.Value)), U8(c.Back)) << c.Value;
    }
    // the digits of the number pad read as digits, which parse as the main row's
    EXPECT_EQ(U8(NYXShortCutToText(0x60)), "0");
    EXPECT_EQ(NYXTextToShortCut(u"0"), 0x30);
    // keys outside the fixed names are named by SDL and parse back
    const ttstr semicolon = NYXShortCutToText(0x40BA);
    // The expected name is asked from SDL, so the test does not depend on how SDL spells it.
    EXPECT_EQ(U8(semicolon), std::string("Ctrl+") + SDL_GetScancodeName(SDL_SCANCODE_SEMICOLON));
    EXPECT_EQ(NYXTextToShortCut(semicolon), 0x40BA);
    EXPECT_EQ(U8(NYXShortCutToText(0x4000 | 0x0A)), ""); // a code without a key
    EXPECT_EQ(U8(NYXShortCutToText(0x6000)), "");
    // The flags map to the high bits: 4 gives 0x4000 and 1 gives 0x2000, which with 0x53 makes
    // 0x6053.
    EXPECT_EQ(NYXShortCutOfKey(0x53, 4 | 1), 0x6053);
}

TEST(MenuShortCutTest, FromAnOption)
{
    tNYXPlatformMenuItem item;
    item.ShortCut = 0x4053;
    NYXSetShortCutFromOption(item, u"-hkmenutestabsent");
    // An option that is not given leaves the item's present short cut as it was.
    EXPECT_EQ(item.ShortCut, 0x4053);
    NYXSetCommandLine(u"-hkmenutest", u"shift+f11");
    NYXSetShortCutFromOption(item, u"-hkmenutest");
    // F11 is 0x7A and Shift adds 0x2000.
    EXPECT_EQ(item.ShortCut, 0x207A);
    NYXSetCommandLine(u"-hkmenutest", u"bogus");
    try {
        NYXSetShortCutFromOption(item, u"-hkmenutest");
        ADD_FAILURE() << "accepted";
    } catch (const eVEX &e) {
        const std::string m = U8(e.GetMessage());
        // The message has to name both the option and the rejected value, so that the user can
        // find the mistake.
        EXPECT_NE(m.find("-hkmenutest"), std::string::npos) << m;
        EXPECT_NE(m.find("bogus"), std::string::npos) << m;
    }
    // A rejected value must leave the short cut set before it, not a cleared or half-set one.
    EXPECT_EQ(item.ShortCut, 0x207A);
    NYXSetCommandLine(u"-hkmenutest", ttstr());
    NYXSetShortCutFromOption(item, u"-hkmenutest");
    // An option given with an empty value differs from an absent one: it removes the short cut.
    EXPECT_EQ(item.ShortCut, 0);
}
