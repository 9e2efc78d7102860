/*
 * Turns a joystick's state into a 14-bit word, one bit per pad key, and compares each word with
 * the one before to list keys that went down, went up or repeat. Update is the path for this:
 * ReadState samples the hardware, the ArmedKeys mask hides keys not yet seen released, and
 * UpdateState builds the lists. The device list and the presses gathered in PressedSinceQuery are
 * shared by all devices, so NYXGetPadAsyncKeyState answers for them together. No lock guards this
 * shared state.
 */
#include "platform/NYXPadInput.h"

#include "NYXOptions.h"
#include "NYXTickCount.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace {

// bit -> key, in bit order
constexpr vex_int PadKeys[14] = {NYX_VK_PADLEFT, NYX_VK_PADRIGHT, NYX_VK_PADUP, NYX_VK_PADDOWN,
                                 0x1C0, 0x1C1, 0x1C2, 0x1C3, 0x1C4, 0x1C5, 0x1C6, 0x1C7, 0x1C8, 0x1C9};
// The masks follow the bit order of PadKeys; a change of order there must be matched here and in
// ReadState.
constexpr vex_uint32 DirectionBits = 0x0F;
constexpr vex_uint32 ButtonBits = 0x3FF0;
constexpr vex_uint32 AllBits = 0x3FFF;
constexpr vex_int AxisThreshold = 31128;

vex_int RepeatDelay = 500;
vex_int RepeatInterval = 30;
vex_int OptionsGeneration = -1;

std::vector<tNYXPadDevice *> Devices;
vex_uint32 PressedSinceQuery = 0;

} // namespace

int NYXPadKeyBit(vex_int key)
{
    for (int i = 0; i < 14; i++)
        if (PadKeys[i] == key)
            return i;
    return -1;
}

vex_int NYXPadBitKey(int bit)
{
    return bit >= 0 && bit < 14 ? PadKeys[bit] : 0;
}

void NYXReadPadRepeatOptions()
{
    const vex_int generation = NYXGetCommandLineArgumentGeneration();
    if (generation == OptionsGeneration)
        return;
    OptionsGeneration = generation;
    // An absent option leaves the value already in force.
    tVEXVariant v;
    if (NYXGetCommandLine(u"-paddelay", &v))
        RepeatDelay = static_cast<vex_int>(v.AsInteger());
    if (NYXGetCommandLine(u"-padinterval", &v))
        RepeatInterval = static_cast<vex_int>(v.AsInteger());
}

vex_int NYXGetPadRepeatDelay()
{
    NYXReadPadRepeatOptions();
    return RepeatDelay;
}

vex_int NYXGetPadRepeatInterval()
{
    NYXReadPadRepeatOptions();
    return RepeatInterval;
}

void tNYXKeyRepeatEmulator::Down()
{
    Pressed = true;
    PressedTick = NYXGetTickCount();
    LastRepeatCount = 0;
}

vex_int tNYXKeyRepeatEmulator::GetRepeatCount()
{
    NYXReadPadRepeatOptions();
    // A negative delay turns repeat off, and so does an interval of zero or less, which must not
    // reach the division below.
    if (!Pressed || RepeatDelay < 0 || RepeatInterval <= 0)
        return 0;
    const vex_int64 t = static_cast<vex_int64>(NYXGetTickCount() - PressedTick) - RepeatDelay;
    if (t < 0)
        return 0;
    // With 500 and 30, a key held for 600 ms has t = 100 and n = 3: a first call returns 3,
    // another at 630 ms returns 1. LastRepeatCount takes n even when the result was cut to 10, so
    // repeats missed in a long stall are dropped.
    const vex_int n = static_cast<vex_int>(std::min<vex_int64>(t / RepeatInterval, 0x7FFFFFFF));
    const vex_int result = std::min(n - LastRepeatCount, 10);
    LastRepeatCount = n;
    return result;
}

vex_int NYXPadAxisValue(int raw)
{
    const vex_int a = std::abs(raw);
    if (a < 16384)
        return 0;
    // Stretches what lies beyond the dead zone so that the value starts from 0 at its edge: 24576
    // gives 8192 * 32767 / 16383 = 16384.
    const vex_int v = (a - 16384) * 32767 / 16383;
    return raw < 0 ? -v : v;
}

tNYXPadDevice::tNYXPadDevice(bool open)
{
    Devices.push_back(this);
    if (!open)
        return;
    // the window reads its pad only while it has the focus: SDL need not judge the focus itself
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Only the device that started the subsystem shuts it down again in its destructor.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return;
        OwnsSubsystem = true;
    }
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && !Joystick; i++)
        Joystick = SDL_JoystickOpen(i);
}

tNYXPadDevice::~tNYXPadDevice()
{
    Devices.erase(std::remove(Devices.begin(), Devices.end(), this), Devices.end());
    if (Joystick)
        SDL_JoystickClose(Joystick);
    if (OwnsSubsystem)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

vex_uint32 tNYXPadDevice::ReadState()
{
    if (!Joystick)
        return 0;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(Joystick))
        return 0;
    vex_uint32 s = 0;
    const vex_int x = NYXPadAxisValue(SDL_JoystickGetAxis(Joystick, 0));
    const vex_int y = NYXPadAxisValue(SDL_JoystickGetAxis(Joystick, 1));
    // After the stretching, right and down need a raw value of at least 31948, left and up one of
    // -31949 or lower.
    if (x >= AxisThreshold) s |= 2;
    if (x < -AxisThreshold) s |= 1;
    if (y >= AxisThreshold) s |= 8;
    if (y < -AxisThreshold) s |= 4;
    const int buttons = std::min(SDL_JoystickNumButtons(Joystick), 10);
    for (int i = 0; i < buttons; i++)
        if (SDL_JoystickGetButton(Joystick, i))
            s |= 1u << (4 + i);
    return s;
}

void tNYXPadDevice::Update()
{
    const vex_uint32 a = ReadState();
    // A key held since ArmedKeys was cleared is masked out here; once it reads as up its bit is
    // armed, and its next press is reported.
    const vex_uint32 reported = a & ArmedKeys;
    ArmedKeys |= ~a & AllBits;
    UpdateState(reported);
}

void tNYXPadDevice::Reset()
{
    ArmedKeys = 0;
    UpdateState(0);
}

void tNYXPadDevice::Flush()
{
    for (int i = 0; i < 3; i++)
        ReadState();
}

void tNYXPadDevice::UpdateState(vex_uint32 state)
{
    UpKeys.clear();
    DownKeys.clear();
    RepeatKeys.clear();
    const vex_uint32 pressed = state & ~State, released = State & ~state;
    PressedSinceQuery |= pressed;
    // The timer starts only when no direction was held before, so rolling from left to up goes on
    // repeating without a new delay.
    if (!(State & DirectionBits) && (state & DirectionBits))
        DirectionRepeat.Down();
    if (!(state & DirectionBits))
        DirectionRepeat.Up();
    // The newest press takes over the button repeat, and releasing any button stops it, even if
    // another is still held.
    if (pressed & ButtonBits) {
        ButtonRepeat.Down();
        RepeatButtons = pressed & ButtonBits;
    } else if (released & ButtonBits) {
        ButtonRepeat.Up();
    }
    for (int bit = 0; bit < 14; bit++) {
        if (pressed & (1u << bit))
            DownKeys.push_back(static_cast<vex_uint16>(PadKeys[bit]));
        if (released & (1u << bit))
            UpKeys.push_back(static_cast<vex_uint16>(PadKeys[bit]));
    }
    for (vex_int n = DirectionRepeat.GetRepeatCount(); n > 0; n--)
        for (int bit = 0; bit < 4; bit++)
            if (state & (1u << bit))
                RepeatKeys.push_back(static_cast<vex_uint16>(PadKeys[bit]));
    for (vex_int n = ButtonRepeat.GetRepeatCount(); n > 0; n--)
        for (int bit = 4; bit < 14; bit++)
            if (RepeatButtons & (1u << bit)) {
                RepeatKeys.push_back(static_cast<vex_uint16>(PadKeys[bit]));
                break;
            }
    State = state;
}

bool NYXGetPadAsyncKeyState(vex_int key, bool current)
{
    vex_uint32 mask;
    if (key == NYX_VK_PADANY) {
        mask = AllBits;
    } else {
        const int bit = NYXPadKeyBit(key);
        if (bit < 0)
            return false;
        mask = 1u << bit;
    }
    if (current) {
        vex_uint32 all = 0;
        for (tNYXPadDevice *d : Devices)
            all |= d->GetState();
        return (mask & all) != 0;
    }
    const bool result = (mask & PressedSinceQuery) != 0;
    // Only the bits asked for are cleared, so a query for one key leaves the others' presses
    // pending.
    PressedSinceQuery &= ~mask;
    return result;
}
