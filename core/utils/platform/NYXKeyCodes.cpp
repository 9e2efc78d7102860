/*
 * Turns SDL keys and mouse buttons into Windows virtual-key codes, with 0 for what has no code. A
 * key event is judged first by the character its key gives in the current layout, then by its
 * physical position. The code found at a press is remembered by scan code, so that later events of
 * that key agree with it.
 */
#include "platform/NYXKeyCodes.h"

#include <SDL.h>

#include <array>

namespace {

struct tKeyRow
{
    SDL_Scancode Scancode;
    vex_uint Key;
};

// keys whose codes are not a plain run (letters, digits and function keys are computed below)
const tKeyRow KeyRows[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09},       {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_RETURN, 0x0D},    {SDL_SCANCODE_KP_ENTER, 0x0D},  {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14},  {SDL_SCANCODE_ESCAPE, 0x1B},    {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_PAGEUP, 0x21},    {SDL_SCANCODE_PAGEDOWN, 0x22},  {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24},      {SDL_SCANCODE_LEFT, 0x25},      {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_RIGHT, 0x27},     {SDL_SCANCODE_DOWN, 0x28},      {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_INSERT, 0x2D},    {SDL_SCANCODE_DELETE, 0x2E},    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},      {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B},   {SDL_SCANCODE_KP_MINUS, 0x6D},  {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_LSHIFT, 0xA0},    {SDL_SCANCODE_RSHIFT, 0xA1},    {SDL_SCANCODE_LCTRL, 0xA2},
    {SDL_SCANCODE_RCTRL, 0xA3},     {SDL_SCANCODE_LALT, 0xA4},      {SDL_SCANCODE_RALT, 0xA5},
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB},    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},     {SDL_SCANCODE_PERIOD, 0xBE},    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},     {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE},
    // a Japanese keyboard's 変換 and 無変換
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C}, {SDL_SCANCODE_INTERNATIONAL5, 0x1D},
};

// The code each key's last press gave, by scan code.
std::array<vex_uint, SDL_NUM_SCANCODES> PressedKeyCodes{};

} // namespace

vex_uint NYXScancodeToVirtualKey(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 0x41 + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return 0x31 + (scancode - SDL_SCANCODE_1);
    // SDL places 0 after 9, while the codes place it before 1, so it falls outside the run above.
    if (scancode == SDL_SCANCODE_0)
        return 0x30;
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 0x70 + (scancode - SDL_SCANCODE_F1);
    // SDL numbers F13 to F24 apart from F1 to F12, though the codes run on: F12 gives 0x7B, F13
    // 0x7C.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return 0x7C + (scancode - SDL_SCANCODE_F13);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return 0x61 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode == SDL_SCANCODE_KP_0)
        return 0x60;
    for (const tKeyRow &row : KeyRows)
        if (row.Scancode == scancode)
            return row.Key;
    return 0;
}

// The layout wins for letters and digits: on a French keyboard the key at the US Q position has
// keycode 'a' and gives 0x41, not 0x51. That layout's top-row 1 key has keycode '&', so its
// position decides and gives 0x31.
vex_uint NYXKeyToVirtualKey(int scancode, int keycode)
{
    if (keycode >= 'a' && keycode <= 'z')
        return 0x41 + (keycode - 'a');
    if (keycode >= '0' && keycode <= '9')
        return 0x30 + (keycode - '0');
    return NYXScancodeToVirtualKey(scancode);
}

vex_uint NYXKeyEventToVirtualKey(const SDL_KeyboardEvent &event)
{
    const int scancode = event.keysym.scancode;
    const vex_uint key = NYXKeyToVirtualKey(scancode, event.keysym.sym);
    // Such a scan code has no slot of its own in the table, so the code is returned unremembered.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES)
        return key;
    vex_uint &pressed = PressedKeyCodes[static_cast<size_t>(scancode)];
    // A layout switched while the key is down would otherwise give the release another code than
    // the press. Repeats and releases leave the slot alone and read it; an empty slot falls back
    // to the code just computed.
    if (event.type == SDL_KEYDOWN && !event.repeat)
        pressed = key; // every reader of this event records the same code
    return pressed ? pressed : key;
}

// Left and right Shift, Ctrl and Alt map to their side-neutral code; 0 means the key has none.
vex_uint NYXVirtualKeyGeneric(vex_uint key)
{
    switch (key)
    {
    case 0xA0: case 0xA1: return 0x10;
    case 0xA2: case 0xA3: return 0x11;
    case 0xA4: case 0xA5: return 0x12;
    default: return 0;
    }
}

vex_uint NYXMouseButtonToVirtualKey(int button)
{
    // SDL counts middle as 2 and right as 3, and the codes skip 0x03, so no arithmetic on the
    // button number would do.
    switch (button)
    {
    case SDL_BUTTON_LEFT: return 0x01;
    case SDL_BUTTON_RIGHT: return 0x02;
    case SDL_BUTTON_MIDDLE: return 0x04;
    case SDL_BUTTON_X1: return 0x05;
    case SDL_BUTTON_X2: return 0x06;
    default: return 0;
    }
}
