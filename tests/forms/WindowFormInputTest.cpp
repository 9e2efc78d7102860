// SDL input pushed through the real window form becomes the script window's events: mouse buttons with
// clicks and double clicks, keys with the characters SDL does not send, text, drops, the wheel in its
// modes and keys driving the mouse.
#include "WindowFormTestSupport.h"

#include "NYXStorages.h"
#include "visual/NYXWindowInputEvents.h"
#include <iostream>

#include <cstdio>
#include <filesystem>

using namespace windowform;

namespace {

// Events pushed in order and the window's events they give.
struct tEventCase
{
    const char *Name;
    std::vector<SDL_Event> Events;
    // The window's events joined by " | " in the order they were delivered; an empty string means
    // that the case must give no event.
    std::string Expected;
};

class WindowFormInput : public tFormFixture
{
protected:
    // The whole case is pushed before Delivered() is read once, so the order across its events is
    // compared too. Cases of one call share the window: a button or modifier left down by one case
    // is still down in the next.
    void Check(const std::vector<tEventCase> &cases)
    {
        for (const tEventCase &c : cases) {
            for (const SDL_Event &e : c.Events)
                Push(e);
            EXPECT_EQ(Delivered(), c.Expected) << c.Name;
        }
    }
};

// The picture starts at (2, 2): inside the sunken border, layer position 0, 0.
TEST_F(WindowFormInput, MouseButtonsGiveClicksOnlyForTheLeftButtonReleasedOverThePicture)
{
    TNYXWindowForm *f = MakeWindow(u"w");
    ASSERT_NE(f, nullptr);
    // Takes away what making the window delivered, so that the first case compares only its own
    // events.
    Delivered();
    // Positions lose the border's 2 pixels: 30, 20 arrives as 28, 18. The shift value has 8 for
    // the left button held, 16 for the right, 32 for the middle and 64 for a double click's press,
    // so 72 is 8 + 64 and 40 is 8 + 32. A click comes before the button-up and carries the place
    // of the press (28, 18), not of the release (29, 19). A double click replaces the click. In
    // the last case the release at 203 becomes 201, beyond the 200 wide picture, so no click
    // follows.
    Check({
        {"left click",
         {Button(f, true, SDL_BUTTON_LEFT, 30, 20), Button(f, false, SDL_BUTTON_LEFT, 31, 21)},
         "w:onMouseDown x=28 y=18 button=0 shift=8 | w:onClick x=28 y=18 | w:onMouseUp x=29 y=19 button=0 shift=0"},
        {"double click",
         {Button(f, true, SDL_BUTTON_LEFT, 12, 12, 2), Button(f, false, SDL_BUTTON_LEFT, 12, 12, 2)},
         "w:onDoubleClick x=10 y=10 | w:onMouseDown x=10 y=10 button=0 shift=72 | w:onMouseUp x=10 y=10 button=0 shift=0"},
        {"right button",
         {Button(f, true, SDL_BUTTON_RIGHT, 12, 12), Button(f, false, SDL_BUTTON_RIGHT, 12, 12)},
         "w:onMouseDown x=10 y=10 button=1 shift=16 | w:onMouseUp x=10 y=10 button=1 shift=0"},
        {"middle and extra buttons",
         {Button(f, true, SDL_BUTTON_MIDDLE, 12, 12), Button(f, false, SDL_BUTTON_X1, 12, 12)},
         "w:onMouseDown x=10 y=10 button=2 shift=32 | w:onMouseUp x=10 y=10 button=-1 shift=32"},
        {"released beside the picture",
         {Button(f, true, SDL_BUTTON_MIDDLE, 0, 0), Button(f, true, SDL_BUTTON_LEFT, 12, 12),
          Button(f, false, SDL_BUTTON_MIDDLE, 0, 0), Button(f, false, SDL_BUTTON_LEFT, 203, 12)},
         "w:onMouseDown x=-2 y=-2 button=2 shift=32 | w:onMouseDown x=10 y=10 button=0 shift=40 | "
         "w:onMouseUp x=-2 y=-2 button=2 shift=8 | w:onMouseUp x=201 y=10 button=0 shift=0"},
    });
}

TEST_F(WindowFormInput, MovesAreDroppedWhileEventsAreDisabledButButtonsAreKept)
{
    TNYXWindowForm *f = MakeWindow(u"w");
    Delivered();
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = IdOf(f);
    move.motion.x = 50;
    move.motion.y = 40;
    Push(move);
    EXPECT_EQ(Delivered(true), "w:onMouseMove x=48 y=38 shift=0");
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Both events are pushed while the state is set and read after it is cleared. The missing move
    // shows that it was discarded, not held back until events were enabled again.
    NYXSetSystemEventDisabledState(true);
    Push(move);
    Push(Button(f, true, SDL_BUTTON_LEFT, 50, 40));
    NYXSetSystemEventDisabledState(false);
    EXPECT_EQ(Delivered(true), "w:onMouseDown x=48 y=38 button=0 shift=8");
    // Lets the button go and discards the result, so that the test does not end with a press left
    // open.
    Push(Button(f, false, SDL_BUTTON_LEFT, 50, 40));
    Delivered();
}

TEST_F(WindowFormInput, TwoResizesBeforeDeliveryGiveOneEvent)
{
    TNYXWindowForm *f = MakeWindow(u"w");
    Delivered();
    // Both changes are pushed before anything is delivered, so the second finds the first still
    // waiting and adds no event of its own.
    Push(WindowEvent(f, SDL_WINDOWEVENT_SIZE_CHANGED));
    Push(WindowEvent(f, SDL_WINDOWEVENT_SIZE_CHANGED));
    EXPECT_EQ(Delivered(true), "w:onResize");
}

TEST_F(WindowFormInput, KeysGiveKeyCodesAndTheCharactersSDLDoesNotSend)
{
    TNYXWindowForm *f = MakeWindow(u"w");
    Delivered();
    // Characters arrive as UTF-16 units: U+2000B comes as two presses, 55360 (0xD840) and 56331
    // (0xDC0B). A control character is the key code less 64, so Ctrl+A gives 65 - 64 = 1 and
    // Ctrl+Z gives 26. In shift, 1 is Shift, 2 Alt, 4 Ctrl and 128 a repeat. Plain letter keys
    // give no onKeyPress here because their characters come as separate SDL text events.
    Check({
        {"text outside the BMP", {Text(f, "\xE3\x81\x82\xF0\xA0\x80\x8B")},
         "w:onKeyPress key=#12354 | w:onKeyPress key=#55360 | w:onKeyPress key=#56331"},
        {"return", {Key(f, true, SDL_SCANCODE_RETURN), Key(f, false, SDL_SCANCODE_RETURN)},
         "w:onKeyDown key=13 shift=0 | w:onKeyPress key=#13 | w:onKeyUp key=13 shift=0"},
        {"keypad enter, backspace, escape",
         {Key(f, true, SDL_SCANCODE_KP_ENTER), Key(f, true, SDL_SCANCODE_BACKSPACE), Key(f, true, SDL_SCANCODE_ESCAPE)},
         "w:onKeyDown key=13 shift=0 | w:onKeyPress key=#13 | w:onKeyDown key=8 shift=0 | w:onKeyPress key=#8 | "
         "w:onKeyDown key=27 shift=0 | w:onKeyPress key=#27"},
        {"ctrl+a and ctrl+z", {Key(f, true, SDL_SCANCODE_A, KMOD_LCTRL), Key(f, true, SDL_SCANCODE_Z, KMOD_RCTRL)},
         "w:onKeyDown key=65 shift=4 | w:onKeyPress key=#1 | w:onKeyDown key=90 shift=4 | w:onKeyPress key=#26"},
        {"ctrl+alt+a gives no character", {Key(f, true, SDL_SCANCODE_A, KMOD_LCTRL | KMOD_LALT)},
         "w:onKeyDown key=65 shift=6"},
        {"repeat", {Key(f, true, SDL_SCANCODE_B, 0, true)}, "w:onKeyDown key=66 shift=128"},
        {"either shift, ctrl or alt key is the side-less code",
         {Key(f, true, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT), Key(f, false, SDL_SCANCODE_RSHIFT),
          Key(f, true, SDL_SCANCODE_LCTRL, KMOD_LCTRL), Key(f, true, SDL_SCANCODE_RALT, KMOD_RALT)},
         "w:onKeyDown key=16 shift=1 | w:onKeyUp key=16 shift=0 | w:onKeyDown key=17 shift=4 | w:onKeyDown key=18 shift=2"},
        {"tab and shift+tab", {Key(f, true, SDL_SCANCODE_TAB), Key(f, true, SDL_SCANCODE_TAB, KMOD_LSHIFT)},
         "w:onKeyDown key=9 shift=0 | w:onKeyPress key=#9 | w:onKeyDown key=9 shift=1"},
        {"alt+enter", {Key(f, true, SDL_SCANCODE_RETURN, KMOD_LALT)}, "w:onKeyDown key=13 shift=2"},
        {"left alt makes system keys: the text SDL sends and the keys' own characters are dropped",
         {Key(f, true, SDL_SCANCODE_LALT, KMOD_LALT), Key(f, true, SDL_SCANCODE_B, KMOD_LALT), Text(f, "b"),
          Key(f, true, SDL_SCANCODE_BACKSPACE, KMOD_LALT), Key(f, false, SDL_SCANCODE_LALT), Text(f, "c")},
         "w:onKeyDown key=18 shift=2 | w:onKeyDown key=66 shift=2 | w:onKeyDown key=8 shift=2 | "
         "w:onKeyUp key=18 shift=0 | w:onKeyPress key=#99"},
        {"right alt is AltGr: its characters stay",
         {Key(f, true, SDL_SCANCODE_RALT, KMOD_RALT), Key(f, true, SDL_SCANCODE_Q, KMOD_RALT), Text(f, "@"),
          Key(f, false, SDL_SCANCODE_RALT)},
         "w:onKeyDown key=18 shift=2 | w:onKeyDown key=81 shift=2 | w:onKeyPress key=#64 | w:onKeyUp key=18 shift=0"},
        {"a key without code", {Key(f, true, SDL_SCANCODE_UNKNOWN)}, ""},
    });
}

TEST_F(WindowFormInput, ScriptPostedKeysTakeTheTypedKeysPath)
{
    MakeWindow(u"w");
    Delivered();
    // Posted values are cut down: key 0x10041 keeps its low 16 bits, 0x41 = 65. The key-down keeps
    // shift 0x105 = 261 whole, while the key-up keeps only the low seven bits, 0x1FF giving 127. A
    // press of character 0 gives no event.
    Run(u"w.postInputEvent('onKeyDown', %[key: 0x10041, shift: 0x105]);"
        u"w.postInputEvent('onKeyUp', %[key: 65, shift: 0x1FF]);"
        u"w.postInputEvent('onKeyPress', %[key: 0x3042]);"
        u"w.postInputEvent('onKeyPress', %[key: 0]);");
    EXPECT_EQ(Delivered(), "w:onKeyDown key=65 shift=261 | w:onKeyUp key=65 shift=127 | w:onKeyPress key=#12354");
}

TEST_F(WindowFormInput, DroppedFilesAreOneEventInReverseOrderWithoutVanishedNames)
{
    // Normalizing the dropped names needs the storage system, which is shut down again as the last
    // step of the test.
    NYXStartStoragesInFolder(u".");
    TNYXWindowForm *f = MakeWindow(u"w");
    Delivered();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("wyfr-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> names;
    for (const char *n : {"a", "b", "c"}) {
        names.push_back((dir / n).string());
        std::FILE *fp = std::fopen(names.back().c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    // The third file is gone before the drop begins, yet its name is still pushed below: this is
    // the vanished name that must not reach the script.
    std::filesystem::remove(dir / "c");
    SDL_Event e{};
    e.drop.windowID = IdOf(f);
    e.type = SDL_DROPBEGIN;
    Push(e);
    for (const std::string &n : names) {
        e.type = SDL_DROPFILE;
        // By SDL's convention the receiver of a drop event frees the name with SDL_free, so each
        // event gets a heap copy of its own.
        e.drop.file = SDL_strdup(n.c_str());
        Push(e);
    }
    e.type = SDL_DROPCOMPLETE;
    // The event struct is reused, so the last file's pointer is cleared; otherwise the closing
    // event would carry a name already handed over.
    e.drop.file = nullptr;
    // An exception is turned into a non-fatal failure with its message, so the test still goes on
    // to remove the folder and shut the storages down.
    try {
        Push(e);
    } catch (const eVEX &ex) {
        ADD_FAILURE() << U8(ex.GetMessage());
    }
    auto storage = [](const std::string &n) {
        ttstr t;
        NYXFromSDLText(n.c_str(), t);
        return U8(NYXNormalizeStorageName(t));
    };
    try {
        // Pushed as a, b, c and delivered as b, a: c is left out and the rest is reversed.
        EXPECT_EQ(Delivered(), "w:onFileDrop files=" + storage(names[1]) + "," + storage(names[0]));
    } catch (const eVEX &e) {
        ADD_FAILURE() << U8(e.GetMessage());
    }
    std::filesystem::remove_all(dir);
    NYXUninitStorageSystem();
}

SDL_Event Wheel(TNYXWindowForm *f, int y, bool flipped = false, int x = 0)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = tFormFixture::IdOf(f);
    e.wheel.x = x;
    e.wheel.y = y;
    // Flipped means that SDL reports the amounts with opposite sign, so y = 2 flipped counts as -2
    // notches, a delta of -240.
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// A sideways scroll (a tilt wheel, a touch pad's sideways swipe) gives no wheel event in any mode.
TEST_F(WindowFormInput, WheelByMessageAtOnceByDefaultAtTheTickOrNotAtAll)
{
    struct tCase
    {
        const char16_t *Option; // null: absent
        std::string Expected;
    } cases[] = {
        {u"message", "w:onMouseWheel x=0 y=0 shift=0 delta=120 | w:onMouseWheel x=0 y=0 shift=0 delta=-240 | tick"},
        {nullptr, "tick | w:onMouseWheel x=0 y=0 shift=0 delta=-120"},
        {u"dinput", "tick | w:onMouseWheel x=0 y=0 shift=0 delta=-120"},
        {u"yes", "tick"},
    };
    // The pushes are worth +1 and -2 notches of 120 each. By message they give two events, 120 and
    // -240, before the tick; at the tick they are summed into one event, (1 - 2) * 120 = -120.
    for (const tCase &c : cases) {
        NYXSetCommandLine(u"-wheel", c.Option ? ttstr(c.Option) : ttstr(u"dinput"));
        NYXResetWindowInputOptions();
        TNYXWindowForm *f = MakeWindow(u"w");
        Focus(f);
        Delivered();
        // Puts the cursor where the expected x=0 y=0 comes from.
        f->SetCursorPos(0, 0);
        Push(Wheel(f, 0, false, 1));
        Push(Wheel(f, 1));
        Push(Wheel(f, 0, true, -2));
        Push(Wheel(f, 2, true));
        std::string got = Delivered();
        f->TickBeat();
        // A marker between the events read before the beat and those read after it, so that one
        // string also shows when they came.
        got += (got.empty() ? "" : " | ") + std::string("tick");
        const std::string after = Delivered();
        got += after.empty() ? "" : " | " + after;
        EXPECT_EQ(got, c.Expected) << (c.Option ? U8(ttstr(c.Option)) : "absent");
        Run(u"invalidate w;");
    }
    NYXSetCommandLine(u"-wheel", ttstr(u"dinput"));
}

// Keys moving the mouse: the cursor's steps along x.
TEST_F(WindowFormInput, KeysDriveTheMouseWithAcceleration)
{
    TNYXWindowForm *f = MakeWindow(u"w");
    Focus(f);
    Run(u"w.useMouseKey = true;");
    f->SetCursorPos(20, 30);
    Pump();
    Delivered();
    // Return acts as the left button and Escape as the right, at the cursor's place. Shift stays 0
    // where a real left press gives 8, and neither the keys' own events nor the space typed below
    // reach the script.
    Push(Key(f, true, SDL_SCANCODE_RETURN));
    Push(Key(f, false, SDL_SCANCODE_RETURN));
    EXPECT_EQ(Delivered(), "w:onMouseDown x=20 y=30 button=0 shift=0 | w:onClick x=20 y=30 | "
                           "w:onMouseUp x=20 y=30 button=0 shift=0");
    Push(Key(f, true, SDL_SCANCODE_ESCAPE));
    Push(Key(f, false, SDL_SCANCODE_ESCAPE));
    Push(Text(f, " "));
    EXPECT_EQ(Delivered(), "w:onMouseDown x=20 y=30 button=1 shift=0 | w:onMouseUp x=20 y=30 button=1 shift=0");

    auto x = [&] {
        vex_int cx, cy;
        f->GetCursorPos(cx, cy);
        return cx;
    };
    // a held right arrow: the first step at once, the next ones at the ticks
    std::vector<vex_int> steps;
    vex_int last = x();
    const vex_uint32 pressed = FakeTick;
    vex_uint32 firstauto = 0;
    Push(Key(f, true, SDL_SCANCODE_RIGHT));
    steps.push_back(x() - last);
    // Beats of 50 ms, at most 40 of them, until 17 steps are collected. Beats without movement, as
    // in the wait after the first step, are not recorded.
    for (int i = 0; i < 40 && steps.size() < 17; i++) {
        last = x();
        FakeTick += 50;
        f->TickBeat();
        Pump();
        if (x() != last) {
            steps.push_back(x() - last);
            if (!firstauto)
                firstauto = FakeTick;
        }
    }
    // Each step is one pixel longer than the one before, up to 15. Together they are 150 pixels,
    // which takes the cursor from 20 to 170, still inside the picture.
    EXPECT_EQ(steps, (std::vector<vex_int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15}));
    EXPECT_GE(firstauto - pressed, 145u);
    // With Shift held as well, the next step is 20 pixels instead of 15.
    Push(Key(f, true, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
    last = x();
    FakeTick += 50;
    f->TickBeat();
    Pump();
    EXPECT_EQ(x() - last, 20);
    Push(Key(f, false, SDL_SCANCODE_LSHIFT));
    Push(Key(f, false, SDL_SCANCODE_RIGHT));
    Push(Key(f, true, SDL_SCANCODE_LEFT));
    // Read after the left key's press, so only the step at the tick is measured. Its length of 1
    // shows that the speed gained to the right is not carried over.
    last = x();
    FakeTick += 50;
    f->TickBeat();
    Pump();
    EXPECT_EQ(x() - last, -1) << "reversal stops the movement at once";
    // within 45 ms of the last step no automatic step comes
    last = x();
    FakeTick += 10;
    f->TickBeat();
    EXPECT_EQ(x() - last, 0);
    // The left arrow's press is used up by the mouse control, as was the right one's, but the
    // right arrow's release and both Shift events are passed on.
    EXPECT_EQ(Delivered(), "w:onKeyDown key=16 shift=1 | w:onKeyUp key=16 shift=0 | w:onKeyUp key=39 shift=0");
}

} // namespace
