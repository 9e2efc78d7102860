/*
 * Turns key shortcuts into text and back, and reads one from a command line option. One naming
 * function serves both directions: writing puts the modifier names before the key's name, while
 * parsing strips the modifiers and then tries key codes until one has the remaining name. A zero
 * code and an empty text both stand for no shortcut, so the option reader has to tell an empty
 * value from an unrecognised one itself.
 */
#include "NYXShortCut.h"

#include "NYXApplication.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "VEXVariant.h"
#include "visual/platform/NYXKeyCodes.h"

#include <SDL.h>

#include <string>

namespace {

struct tFixedName
{
    // Both ends are included, and a range with names needs one name per code: 0x20 to 0x28 are
    // nine codes with nine names.
    vex_uint First, Last;
    const char *Names; // "|"-separated, one per code; empty: the code itself as a character
};

// The keys with names of their own, in code order.
const tFixedName FixedNames[] = {
    {0x08, 0x09, "BkSp|Tab"},
    {0x0D, 0x0D, "Enter"},
    {0x1B, 0x1B, "Esc"},
    {0x20, 0x28, "Space|PgUp|PgDn|End|Home|Left|Up|Right|Down"},
    {0x2D, 0x2E, "Ins|Del"},
    {0x30, 0x39, ""},
    {0x41, 0x5A, ""},
};

std::string NthName(const char *names, vex_uint n)
{
    std::string all(names);
    std::size_t start = 0;
    // For n = 1 in "Ins|Del" start moves past the bar to 4; no further bar follows, so the rest,
    // "Del", is the name.
    for (vex_uint i = 0; i < n; i++)
        start = all.find('|', start) + 1;
    std::size_t end = all.find('|', start);
    return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string KeyName(vex_uint key)
{
    for (const tFixedName &f : FixedNames)
        if (key >= f.First && key <= f.Last)
            return *f.Names ? NthName(f.Names, key - f.First) : std::string(1, static_cast<char>(key));
    if (key >= 0x60 && key <= 0x69)
        return std::string(1, static_cast<char>('0' + key - 0x60)); // numeric pad
    if (key >= 0x70 && key <= 0x87)
        return "F" + std::to_string(key - 0x70 + 1);
    // any other key: the name of its scancode
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++)
        if (NYXScancodeToVirtualKey(sc) == key)
            return SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    return std::string();
}

bool TakePrefix(std::string &text, const char *prefix)
{
    std::size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n || SDL_strncasecmp(text.c_str(), prefix, n) != 0)
        return false;
    text.erase(0, n);
    return true;
}

} // namespace

ttstr NYXShortCutToText(vex_uint16 code)
{
    vex_uint key = code & NYX_SC_KEY_MASK;
    if (!key)
        return ttstr();
    std::string name = KeyName(key);
    if (name.empty())
        return ttstr();
    std::string text;
    if (code & NYX_SC_SHIFT)
        text += "Shift+";
    if (code & NYX_SC_CTRL)
        text += "Ctrl+";
    if (code & NYX_SC_ALT)
        text += "Alt+";
    ttstr out;
    NYXFromSDLText((text + name).c_str(), out);
    return out;
}

vex_uint16 NYXTextToShortCut(const ttstr &text)
{
    std::string rest = NYXToSDLText(text);
    vex_uint16 flags = 0;
    // Repeats until a pass takes nothing, so modifiers may come in any order and letter case.
    for (bool taken = true; taken;)
    {
        taken = false;
        if (TakePrefix(rest, "Shift+"))
            flags |= NYX_SC_SHIFT, taken = true;
        else if (TakePrefix(rest, "Ctrl+") || TakePrefix(rest, "^"))
            flags |= NYX_SC_CTRL, taken = true;
        else if (TakePrefix(rest, "Alt+"))
            flags |= NYX_SC_ALT, taken = true;
    }
    if (rest.empty())
        return 0;
    // Codes are tried upwards, so the lowest wins where a name is shared: "5" gives 0x35, not the
    // numeric pad's 0x65.
    for (vex_uint key = 0x08; key <= 0x255; key++)
    {
        std::string name = KeyName(key);
        if (!name.empty() && SDL_strcasecmp(name.c_str(), rest.c_str()) == 0)
            return static_cast<vex_uint16>(flags | key);
    }
    return 0;
}

bool NYXShortCutFromOption(const ttstr &option, vex_uint16 &code)
{
    tVEXVariant value;
    // An absent option leaves code untouched, so the caller's default survives.
    if (!NYXGetCommandLine(option.c_str(), &value))
        return false;
    ttstr text(value);
    if (text.IsEmpty())
    {
        code = 0;
        return true;
    }
    vex_uint16 parsed = NYXTextToShortCut(text);
    // Empty text was dealt with above, so zero here means that no key was recognised.
    if (!parsed)
        NYXThrowExceptionMessage(NYXInvalidCommandLineParam, option, text);
    code = parsed;
    return true;
}
