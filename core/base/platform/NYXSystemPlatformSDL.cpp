#include "platform/NYXSystemPlatform.h"

#include "NYXApplication.h"
#include "NYXBaseFormHooks.h"
#include "NYXBaseVisualHooks.h"
#include "VEXCharset.h"
#include "VEXError.h"
#include "platform/NYXKeyCodes.h"

#include <SDL.h>

#include <array>
#include <string>
#include <vector>

// ---- Input box ----

bool NYXInputString(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text)
{
    return NYXBaseFormHooks.InputString(caption, prompt, initial, text);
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
        return NYXBaseVisualHooks.GetPadAsyncKeyState(static_cast<vex_int>(key), current);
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
    bool ok = NYXFromSDLText(utf8, text) && !text.IsEmpty();
    SDL_free(utf8);
    return ok;
}

void NYXClipboardWriteText(const ttstr &text)
{
    if (!NYXEnsureVideo() || SDL_SetClipboardText(NYXToSDLText(text).c_str()) != 0)
        VEXThrowError(u"copying to clipboard failed.");
}
