// Game pads: key repeat timing on the injected tick, the pad keys of a virtual SDL joystick reaching the
// window as key events, arming across deactivation and the asynchronous pad-key query.
#include "WindowFormTestSupport.h"

#include "visual/platform/NYXPadInput.h"

using namespace windowform;

namespace {

class WindowFormPad : public tFormFixture
{
protected:
    void SetUp() override
    {
        tFormFixture::SetUp();
        NYXSetCommandLine(u"-paddelay", ttstr(u"500"));
        NYXSetCommandLine(u"-padinterval", ttstr(u"30"));
    }
    void TearDown() override
    {
        NYXSetCommandLine(u"-paddelay", ttstr(u"500"));
        NYXSetCommandLine(u"-padinterval", ttstr(u"30"));
        tFormFixture::TearDown();
    }
};

constexpr vex_uint32 Left = 1, Up = 4, Pad1 = 1u << 4, Pad3 = 1u << 6;

std::vector<vex_uint16> Keys(std::initializer_list<vex_int> keys)
{
    std::vector<vex_uint16> v;
    for (vex_int k : keys)
        v.push_back(static_cast<vex_uint16>(k));
    return v;
}

TEST_F(WindowFormPad, RepeatStartsAfterDelayPlusIntervalAndIsCappedPerUpdate)
{
    tNYXPadDevice pad(false);
    const vex_uint32 t0 = FakeTick;
    pad.UpdateState(Left);
    EXPECT_EQ(pad.GetDownKeys(), Keys({NYX_VK_PADLEFT}));
    vex_int total = 0;
    vex_uint32 first = 0;
    for (vex_uint32 t = 10; t <= 1000; t += 10) {
        FakeTick = t0 + t;
        pad.UpdateState(Left);
        EXPECT_TRUE(pad.GetDownKeys().empty());
        const vex_int n = static_cast<vex_int>(pad.GetRepeatKeys().size());
        if (n && !first)
            first = t;
        total += n;
    }
    EXPECT_EQ(first, 530u);
    EXPECT_EQ(total, 16);
    // a long stall: at most 10 at once
    FakeTick = t0 + 5000;
    pad.UpdateState(Left);
    EXPECT_EQ(pad.GetRepeatKeys().size(), 10u);
    pad.UpdateState(0);
    EXPECT_EQ(pad.GetUpKeys(), Keys({NYX_VK_PADLEFT}));
}

TEST_F(WindowFormPad, TwoButtonsGoDownTogetherAndOnlyTheLowerRepeats)
{
    tNYXPadDevice pad(false);
    const vex_uint32 t0 = FakeTick;
    pad.UpdateState(Pad1 | Pad3);
    EXPECT_EQ(pad.GetDownKeys(), Keys({NYX_VK_PAD1, NYX_VK_PAD1 + 2}));
    FakeTick = t0 + 560;
    pad.UpdateState(Pad1 | Pad3);
    EXPECT_EQ(pad.GetRepeatKeys(), Keys({NYX_VK_PAD1, NYX_VK_PAD1}));
}

TEST_F(WindowFormPad, ADirectionAddedWhileOneIsHeldKeepsTheDelay)
{
    tNYXPadDevice pad(false);
    const vex_uint32 t0 = FakeTick;
    pad.UpdateState(Left);
    FakeTick = t0 + 300;
    pad.UpdateState(Left | Up);
    EXPECT_EQ(pad.GetDownKeys(), Keys({NYX_VK_PADUP}));
    FakeTick = t0 + 530;
    pad.UpdateState(Left | Up);
    EXPECT_EQ(pad.GetRepeatKeys(), Keys({NYX_VK_PADLEFT, NYX_VK_PADUP}));
}

TEST_F(WindowFormPad, ZeroIntervalSwitchesRepeatOff)
{
    NYXSetCommandLine(u"-padinterval", ttstr(u"0"));
    tNYXPadDevice pad(false);
    const vex_uint32 t0 = FakeTick;
    pad.UpdateState(Pad1);
    FakeTick = t0 + 3000;
    pad.UpdateState(Pad1);
    EXPECT_TRUE(pad.GetRepeatKeys().empty());
}

TEST_F(WindowFormPad, AsyncQueryReportsAPressOnceAndTheHeldStateWhileHeld)
{
    tNYXPadDevice pad(false);
    NYXGetPadAsyncKeyState(NYX_VK_PADANY, false); // forget earlier presses
    pad.UpdateState(Pad1);
    EXPECT_TRUE(NYXGetPadAsyncKeyState(NYX_VK_PADANY, false));
    EXPECT_FALSE(NYXGetPadAsyncKeyState(NYX_VK_PADANY, false));
    EXPECT_TRUE(NYXGetPadAsyncKeyState(NYX_VK_PAD1, true));
    EXPECT_FALSE(NYXGetPadAsyncKeyState(NYX_VK_PAD2, true));
    EXPECT_FALSE(NYXGetPadAsyncKeyState(0x41, true)); // no pad key
    EXPECT_EQ(Text(u"System.getKeyState(0x1C0)"), "1");
    pad.UpdateState(0);
    EXPECT_EQ(Text(u"System.getKeyState(0x1C0)"), "0");
}

TEST_F(WindowFormPad, AxesLoseHalfTheirRangeToTheDeadZone)
{
    const std::pair<int, vex_int> cases[] = {{0, 0}, {16383, 0}, {-16383, 0}, {16384, 0}, {32767, 32767},
                                             {-32767, -32767}, {-32768, -32769}, {24576, 16384}};
    for (auto [raw, value] : cases)
        EXPECT_EQ(NYXPadAxisValue(raw), value) << raw;
}

// A virtual joystick through the window's tick: its keys arrive as key events; a button held across
// deactivation stays silent until pressed anew.
TEST_F(WindowFormPad, VirtualJoystickKeysReachTheWindow)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 10, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr);
    TNYXWindowForm *f = MakeWindow(u"w");
    Focus(f);
    f->TickBeat(); // makes the pad device
    Delivered();
    auto tick = [&] {
        FakeTick += 50;
        f->TickBeat();
        return Delivered();
    };
    SDL_JoystickSetVirtualButton(joy, 0, 1);
    EXPECT_EQ(tick(), "w:onKeyDown key=448 shift=0");

    SDL_JoystickSetVirtualButton(joy, 0, 0);
    SDL_JoystickSetVirtualAxis(joy, 0, -32768);
    EXPECT_EQ(tick(), "w:onKeyUp key=448 shift=0 | w:onKeyDown key=437 shift=0");
    SDL_JoystickSetVirtualAxis(joy, 0, -20000); // inside the dead zone's reach
    EXPECT_EQ(tick(), "w:onKeyUp key=437 shift=0");
    // held across deactivation and activation: nothing until released and pressed again
    SDL_JoystickSetVirtualButton(joy, 1, 1);
    Focus(f, false);
    EXPECT_EQ(tick(), "w:onDeactivate");
    Focus(f, true);
    EXPECT_EQ(tick(), "w:onActivate");
    EXPECT_EQ(tick(), "");
    SDL_JoystickSetVirtualButton(joy, 1, 0);
    EXPECT_EQ(tick(), "");
    SDL_JoystickSetVirtualButton(joy, 1, 1);
    EXPECT_EQ(tick(), "w:onKeyDown key=449 shift=0");
    // held: repeats marked as such
    FakeTick += 500;
    EXPECT_EQ(tick(), "w:onKeyDown key=449 shift=128");
    // joystick gone: the device goes 4 s later and the next tick makes an inert one
    Run(u"invalidate w;");
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

} // namespace
