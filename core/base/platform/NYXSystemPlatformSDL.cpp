#include "platform/NYXSystemPlatform.h"

#include "NYXApplication.h"
#include "NYXBaseFormHooks.h"
#include "NYXBaseVisualHooks.h"
#include "VEXCharset.h"
#include "VEXError.h"
#include "platform/NYXDesktopX11.h"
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
        NYXSetKeyStateFromEvent(&event.key);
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

void NYXSetKeyStateFromEvent(const void *sdlKeyEvent)
{
    const SDL_KeyboardEvent &key = *static_cast<const SDL_KeyboardEvent *>(sdlKeyEvent);
    SetKey(NYXKeyEventToVirtualKey(key), key.type == SDL_KEYDOWN);
}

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
    // SDL keeps the sizes its displays had when video started: an X server is asked for its primary
    // monitor as it is now
    tNYXX11Rect now;
    if (NYXGetX11ScreenRect(workArea, now))
    {
        rect.Left = now.Left;
        rect.Top = now.Top;
        rect.Width = now.Width;
        rect.Height = now.Height;
        return rect;
    }
    if ((workArea ? SDL_GetDisplayUsableBounds(0, &r) : SDL_GetDisplayBounds(0, &r)) != 0)
        return rect;
    rect.Left = r.x;
    rect.Top = r.y;
    rect.Width = r.w;
    rect.Height = r.h;
    return rect;
}

bool NYXCentreOnScreen(int width, int height, int &left, int &top)
{
    const tNYXScreenRect screen = NYXGetScreenRect(false);
    if (screen.Width <= 0 || screen.Height <= 0)
        return false;
    left = static_cast<int>(screen.Left + (screen.Width - width) / 2);
    top = static_cast<int>(screen.Top + (screen.Height - height) / 2);
    return true;
}

// ---- Clipboard ----

namespace {

// The clipboard's text in UTF-8; false when it holds none. On an X server the owner's text is read whole,
// also when it comes in parts; SDL reads the rest (the server's cut buffer when nobody owns the
// clipboard, other video drivers).
bool ReadClipboard(std::string &utf8)
{
    if (!NYXEnsureVideo())
        return false;
    switch (NYXReadX11ClipboardText(utf8))
    {
    case tNYXX11ClipboardRead::Text:
        return !utf8.empty();
    case tNYXX11ClipboardRead::NoText:
        return false;
    default:
        break;
    }
    if (SDL_HasClipboardText() != SDL_TRUE)
        return false;
    char *text = SDL_GetClipboardText();
    if (!text)
        return false;
    utf8 = text;
    SDL_free(text);
    return !utf8.empty();
}

} // namespace

bool NYXClipboardHasText()
{
    // the owner on an X server is asked for its formats: a text it has is not sent for that
    if (!NYXEnsureVideo())
        return false;
    switch (NYXAskX11ClipboardForText())
    {
    case tNYXX11ClipboardRead::Text:
        return true;
    case tNYXX11ClipboardRead::NoText:
        return false;
    default:
        break;
    }
    std::string utf8;
    return ReadClipboard(utf8);
}

bool NYXClipboardReadText(ttstr &text)
{
    std::string utf8;
    return ReadClipboard(utf8) && NYXFromSDLText(utf8.c_str(), text) && !text.IsEmpty();
}

void NYXClipboardWriteText(const ttstr &text)
{
    if (!NYXEnsureVideo() || SDL_SetClipboardText(NYXToSDLText(text).c_str()) != 0)
        VEXThrowError(u"copying to clipboard failed.");
}
