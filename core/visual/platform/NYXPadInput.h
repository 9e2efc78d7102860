// Game pads read through SDL's joystick subsystem: the first joystick that opens, its X and Y axes and
// buttons 0 to 9, reported as pad keys (VK_PADLEFT ... VK_PAD10) that went down, went up or repeat.
// Repeat is emulated with the delay and interval of the options "-paddelay" and "-padinterval".
#pragma once

#include "VEXTypes.h"

#include <vector>

struct _SDL_Joystick;

constexpr vex_int NYX_VK_PADLEFT = 0x1B5, NYX_VK_PADUP = 0x1B6, NYX_VK_PADRIGHT = 0x1B7, NYX_VK_PADDOWN = 0x1B8,
                  NYX_VK_PAD1 = 0x1C0, NYX_VK_PAD2 = 0x1C1, NYX_VK_PAD10 = 0x1C9, NYX_VK_PADANY = 0x1DF;

// A pad key's bit in a key state (0..3 directions left, right, up, down; 4..13 buttons), -1 for others.
int NYXPadKeyBit(vex_int key);
vex_int NYXPadBitKey(int bit);

// The repeat options, read again whenever the options changed: delay before the first repeat (500 ms)
// and the interval between repeats (30 ms).
void NYXReadPadRepeatOptions();
vex_int NYXGetPadRepeatDelay();
vex_int NYXGetPadRepeatInterval();

// Key repeat from the time a key went down (the system's tick count).
struct tNYXKeyRepeatEmulator
{
    vex_uint64 PressedTick = 0;
    bool Pressed = false;
    vex_int LastRepeatCount = 0;

    void Down();
    void Up() { Pressed = false; }
    // Repeats due since the last call, at most 10.
    vex_int GetRepeatCount();
};

// A raw axis value (-32768..32767) with the pad's dead zone of half the range taken out.
vex_int NYXPadAxisValue(int raw);

class tNYXPadDevice
{
public:
    // open: open the first joystick that opens (false: an inert device, as with "-joypad" off).
    explicit tNYXPadDevice(bool open);
    ~tNYXPadDevice();
    tNYXPadDevice(const tNYXPadDevice &) = delete;
    tNYXPadDevice &operator=(const tNYXPadDevice &) = delete;

    bool HasJoystick() const { return Joystick != nullptr; }
    // Reads the pad and fills the three lists; keys held since the last reset or disarming stay silent
    // until they were seen released.
    void Update();
    // Every key released.
    void Reset();
    // Reads the pad three times and drops what it read (the window was activated).
    void Flush();
    // Keys now held are ignored until released (the window was deactivated).
    void Disarm() { ArmedKeys = 0; }
    // The key state as read now.
    vex_uint32 ReadState();
    // Makes the lists from a new key state.
    void UpdateState(vex_uint32 state);

    const std::vector<vex_uint16> &GetUpKeys() const { return UpKeys; }
    const std::vector<vex_uint16> &GetDownKeys() const { return DownKeys; }
    const std::vector<vex_uint16> &GetRepeatKeys() const { return RepeatKeys; }
    vex_uint32 GetState() const { return State; }

private:
    _SDL_Joystick *Joystick = nullptr;
    bool OwnsSubsystem = false;
    vex_uint32 State = 0, RepeatButtons = 0, ArmedKeys = 0;
    tNYXKeyRepeatEmulator DirectionRepeat, ButtonRepeat;
    std::vector<vex_uint16> UpKeys, DownKeys, RepeatKeys;
};

// A pad key down now on any pad (current) or pressed since the last such query; VK_PADANY: any pad key.
bool NYXGetPadAsyncKeyState(vex_int key, bool current);
