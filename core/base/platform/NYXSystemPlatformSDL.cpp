#include "base/platform/NYXSystemPlatform.h"

#include "NYXApplication.h"
#include "NYXApplicationActivation.h"
#include "VEXCharset.h"
#include "VEXError.h"
#include "visual/platform/NYXKeyCodes.h"

#include <SDL.h>

#include <array>
#include <string>
#include <vector>

// ---- Input box ----

bool NYXInputString(const ttstr &, const ttstr &, const ttstr &, ttstr &)
{
    // no input dialog exists yet: every query reads as cancelled
    return false;
}

// ---- Key states ----

namespace {

// Down now (0x8000) and pressed since the last query (0x0001), by virtual key code.
std::array<vex_uint8, 256> KeyDown{};
std::array<vex_uint8, 256> KeyPressed{};

void SetKey(vex_uint key, bool down)
{
    if (key == 0 || key >= KeyDown.size())
        return;
    KeyDown[key] = down;
    if (down)
        KeyPressed[key] = 1;
    if (vex_uint generic = NYXVirtualKeyGeneric(key))
        SetKey(generic, down);
}

bool OnInputEvent(const void *sdlEvent)
{
    const SDL_Event &event = *static_cast<const SDL_Event *>(sdlEvent);
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        SetKey(NYXScancodeToVirtualKey(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        SetKey(NYXMouseButtonToVirtualKey(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            NYXOnApplicationFocusChange(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        break;
    default:
        break;
    }
    return false; // others see these events too
}

} // namespace

void NYXInstallSystemEventHook()
{
    NYXAddApplicationEventHook(OnInputEvent);
}

bool NYXGetAsyncKeyState(vex_uint key, bool current)
{
    if (key >= 432 && key <= 479)
        return false; // the game pads are not read yet
    if (key >= KeyDown.size())
        return false;
    if (current)
        return KeyDown[key] != 0;
    bool pressed = KeyPressed[key] != 0;
    KeyPressed[key] = 0;
    return pressed;
}

// ---- Screen ----

tNYXScreenRect NYXGetScreenRect(bool workArea)
{
    tNYXScreenRect rect;
    SDL_Rect r;
    if (!NYXEnsureVideo())
        return rect;
    if ((workArea ? SDL_GetDisplayUsableBounds(0, &r) : SDL_GetDisplayBounds(0, &r)) != 0)
        return rect;
    rect.Left = r.x;
    rect.Top = r.y;
    rect.Width = r.w;
    rect.Height = r.h;
    return rect;
}

// ---- Clipboard ----

namespace {

// The text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ClipboardUtf8(const ttstr &text)
{
    std::u16string units(text.c_str());
    for (std::size_t i = 0; i < units.size(); i++)
    {
        char16_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            i++;
        else if (c >= 0xD800 && c <= 0xDFFF)
            units[i] = 0xFFFD;
    }
    vex_int bytes = NYXWideCharToUtf8String(units.c_str(), nullptr);
    if (bytes < 0)
        return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    NYXWideCharToUtf8String(units.c_str(), out.data());
    return out;
}

} // namespace

bool NYXClipboardHasText()
{
    return NYXEnsureVideo() && SDL_HasClipboardText() == SDL_TRUE;
}

bool NYXClipboardReadText(ttstr &text)
{
    if (!NYXClipboardHasText())
        return false;
    char *utf8 = SDL_GetClipboardText();
    if (!utf8)
        return false;
    vex_int units = NYXUtf8ToWideCharString(utf8, nullptr);
    bool ok = units > 0;
    if (ok)
    {
        std::vector<vex_char> buf(static_cast<std::size_t>(units) + 1, 0);
        NYXUtf8ToWideCharString(utf8, buf.data());
        text = ttstr(buf.data());
    }
    SDL_free(utf8);
    return ok;
}

void NYXClipboardWriteText(const ttstr &text)
{
    if (!NYXEnsureVideo() || SDL_SetClipboardText(ClipboardUtf8(text).c_str()) != 0)
        VEXThrowError(u"copying to clipboard failed.");
}
