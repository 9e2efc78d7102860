// SDL's scan codes and mouse buttons as the virtual key codes scripts use (VK_A, VK_RETURN, VK_LBUTTON ...),
// checked against the codes' published values: the ends of every computed run, keys of the table, and
// keys without a code.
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
        {SDL_SCANCODE_MUTE, 0},
    };
    for (const auto &[scancode, key] : cases)
        EXPECT_EQ(NYXScancodeToVirtualKey(scancode), key) << SDL_GetScancodeName(scancode);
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
