// SDL's scan codes and mouse buttons as the virtual key codes scripts use (VK_A, VK_RETURN, VK_LBUTTON ...),
// checked against the codes' published values: the ends of every computed run, keys of the table, and
// keys without a code; keys as keyboard layouts give them (the key codes SDL reports under X with German,
// French, Japanese and other layouts), and one key's code while the layout changes under it.
#include "utils/platform/NYXKeyCodes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <utility>

TEST(KeyCodes, ScancodesGiveTheirVirtualKeys)
{
    const std::pair<SDL_Scancode, vex_uint> cases[] = {
        {SDL_SCANCODE_A, 0x41},         {SDL_SCANCODE_Z, 0x5A},         {SDL_SCANCODE_1, 0x31},
        {SDL_SCANCODE_9, 0x39},         {SDL_SCANCODE_0, 0x30},         {SDL_SCANCODE_F1, 0x70},
        {SDL_SCANCODE_F12, 0x7B},       {SDL_SCANCODE_F13, 0x7C},       {SDL_SCANCODE_F24, 0x87},
        {SDL_SCANCODE_KP_1, 0x61},      {SDL_SCANCODE_KP_9, 0x69},      {SDL_SCANCODE_KP_0, 0x60},
        {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_RETURN, 0x0D},    {SDL_SCANCODE_KP_ENTER, 0x0D},
        {SDL_SCANCODE_ESCAPE, 0x1B},    {SDL_SCANCODE_SPACE, 0x20},     {SDL_SCANCODE_LEFT, 0x25},
        {SDL_SCANCODE_DOWN, 0x28},      {SDL_SCANCODE_DELETE, 0x2E},    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
        {SDL_SCANCODE_LSHIFT, 0xA0},    {SDL_SCANCODE_RALT, 0xA5},      {SDL_SCANCODE_SEMICOLON, 0xBA},
        {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_UNKNOWN, 0},     {SDL_SCANCODE_KP_EQUALS, 0},
        {SDL_SCANCODE_MUTE, 0},         {SDL_SCANCODE_INTERNATIONAL4, 0x1C}, {SDL_SCANCODE_INTERNATIONAL5, 0x1D},
        {SDL_SCANCODE_INTERNATIONAL2, 0},
    };
    for (const auto &[scancode, key] : cases)
        EXPECT_EQ(NYXScancodeToVirtualKey(scancode), key) << SDL_GetScancodeName(scancode);
}

TEST(KeyCodes, KeysTypingALetterOrDigitGiveItsCodeOthersTheirPlace)
{
    struct tCase
    {
        SDL_Scancode Scancode;
        SDL_Keycode Keycode; // as the layout gives it
        vex_uint Key;
    };
    const tCase cases[] = {
        // US
        {SDL_SCANCODE_A, SDLK_a, 0x41}, {SDL_SCANCODE_Z, SDLK_z, 0x5A}, {SDL_SCANCODE_1, SDLK_1, 0x31},
        // German: Z and Y change places; ö, ü and ß by their place
        {SDL_SCANCODE_Y, SDLK_z, 0x5A}, {SDL_SCANCODE_Z, SDLK_y, 0x59}, {SDL_SCANCODE_SEMICOLON, 0xF6, 0xBA},
        {SDL_SCANCODE_LEFTBRACKET, 0xFC, 0xDB}, {SDL_SCANCODE_MINUS, 0xDF, 0xBD},
        // French: A and Q, Z and W change places, M sits right of L; the key in the place of the US M types a
        // comma and keeps its place's code; the digit row gives digits (SDL gives them for the digit row)
        {SDL_SCANCODE_Q, SDLK_a, 0x41}, {SDL_SCANCODE_A, SDLK_q, 0x51}, {SDL_SCANCODE_W, SDLK_z, 0x5A},
        {SDL_SCANCODE_SEMICOLON, SDLK_m, 0x4D}, {SDL_SCANCODE_M, SDLK_COMMA, 0x4D}, {SDL_SCANCODE_0, SDLK_0, 0x30},
        // Dvorak; Russian letters by their place
        {SDL_SCANCODE_S, SDLK_o, 0x4F}, {SDL_SCANCODE_F, 0x430, 0x46}, {SDL_SCANCODE_GRAVE, 0x451, 0xC0},
        // keys that type no letter or digit: by their place
        {SDL_SCANCODE_KP_1, SDLK_KP_1, 0x61}, {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0x6A},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D}, {SDL_SCANCODE_F1, SDLK_F1, 0x70},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0}, {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
        // Japanese: 変換 and 無変換
        {SDL_SCANCODE_INTERNATIONAL4, 0x4000008A, 0x1C}, {SDL_SCANCODE_INTERNATIONAL5, 0x4000008B, 0x1D},
    };
    for (const tCase &c : cases)
        EXPECT_EQ(NYXKeyToVirtualKey(c.Scancode, c.Keycode), c.Key)
            << SDL_GetScancodeName(c.Scancode) << " typing " << std::hex << c.Keycode;
}

TEST(KeyCodes, AHeldKeyKeepsItsCodeWhenTheLayoutChanges)
{
    struct tStep
    {
        Uint32 Type;
        bool Repeat;
        SDL_Keycode Keycode; // the layout's key code at the time of the event
        vex_uint Key;
    };
    // the key in the place of US Y: pressed on a German layout (Z), held and let go on a US one
    const tStep steps[] = {
        {SDL_KEYDOWN, false, SDLK_z, 0x5A}, {SDL_KEYDOWN, true, SDLK_y, 0x5A}, {SDL_KEYUP, false, SDLK_y, 0x5A},
        {SDL_KEYDOWN, false, SDLK_y, 0x59}, {SDL_KEYUP, false, SDLK_y, 0x59},
    };
    for (const tStep &step : steps) {
        SDL_KeyboardEvent event{};
        event.type = step.Type;
        event.state = step.Type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.repeat = step.Repeat;
        event.keysym.scancode = SDL_SCANCODE_Y;
        event.keysym.sym = step.Keycode;
        EXPECT_EQ(NYXKeyEventToVirtualKey(event), step.Key) << &step - steps;
    }
}

TEST(KeyCodes, SidedModifiersGiveTheirGenericKeyAndButtonsTheirOwn)
{
    const std::pair<vex_uint, vex_uint> generic[] = {
        {0xA0, 0x10}, {0xA1, 0x10}, {0xA2, 0x11}, {0xA3, 0x11}, {0xA4, 0x12}, {0xA5, 0x12}, {0x10, 0}, {0x41, 0},
    };
    for (const auto &[key, expected] : generic)
        EXPECT_EQ(NYXVirtualKeyGeneric(key), expected) << std::hex << key;
    const std::pair<int, vex_uint> buttons[] = {
        {SDL_BUTTON_LEFT, 0x01}, {SDL_BUTTON_RIGHT, 0x02}, {SDL_BUTTON_MIDDLE, 0x04},
        {SDL_BUTTON_X1, 0x05},   {SDL_BUTTON_X2, 0x06},    {0, 0}, {6, 0},
    };
    for (const auto &[button, expected] : buttons)
        EXPECT_EQ(NYXMouseButtonToVirtualKey(button), expected) << button;
}
