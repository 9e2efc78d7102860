// The window form's input: SDL mouse, wheel, key, text and drop events become the window's queued input
// events; keys can drive the mouse (key-to-mouse); the 50 ms tick reads the wheel sum and the pad.
#include "NYXWindowForm.h"
#include "NYXMainForm.h"

#include "NYXApplication.h"
#include "NYXEventIntf.h"
#include "NYXOptions.h"
#include "NYXRandom.h"
#include "NYXStorages.h"
#include "NYXTickCount.h"
#include "VEXArray.h"
#include "VEXCharset.h"
#include "VEXError.h"
#include "platform/NYXSystemPlatform.h"
#include "platform/NYXKeyCodes.h"
#include "NYXLayerClass.h"
#include "NYXLayerManager.h"
#include "NYXMenuItemTree.h"
#include "NYXWindowInputEvents.h"
#include "NYXWindowIntf.h"
#include "platform/NYXCursorFiles.h"
#include "platform/NYXPadInput.h"

#include <SDL.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

constexpr vex_int VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
                  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
                  VK_F10 = 0x79;

// Filled by the first call of NYXReadWindowInputOptions and emptied by NYXResetWindowInputOptions.
// The reader hands out a reference into this storage, so a reference taken earlier must not be
// used after a reset.
std::optional<tNYXWindowInputOptions> Options;

void Noise(const void *p, vex_int size)
{
    NYXPushEnvironNoise(p, size);
}

void TickNoise()
{
    // The tick count is cut to its low 32 bits, the part that changes from call to call, so that
    // exactly four bytes go to the pool.
    const vex_uint32 tick = static_cast<vex_uint32>(NYXGetTickCount());
    Noise(&tick, 4);
}

// SDL's modifier and button masks as script shift bits.
struct tShiftRow
{
    Uint32 Mask;
    vex_uint32 Bit;
};
constexpr tShiftRow ModRows[] = {{KMOD_SHIFT, NYX_SS_SHIFT}, {KMOD_ALT, NYX_SS_ALT}, {KMOD_CTRL, NYX_SS_CTRL}};
constexpr tShiftRow ButtonRows[] = {
    {SDL_BUTTON_LMASK, NYX_SS_LEFT}, {SDL_BUTTON_RMASK, NYX_SS_RIGHT}, {SDL_BUTTON_MMASK, NYX_SS_MIDDLE}};

// A row counts as soon as one bit of its mask is set, so either side of a modifier gives the same
// script bit: KMOD_LCTRL together with KMOD_RSHIFT yields NYX_SS_CTRL | NYX_SS_SHIFT. Bits without
// a row, such as Caps Lock or the extra mouse buttons, add nothing.
template <std::size_t N>
vex_uint32 ShiftOf(Uint32 value, const tShiftRow (&rows)[N])
{
    vex_uint32 s = 0;
    for (const tShiftRow &r : rows)
        if (value & r.Mask)
            s |= r.Bit;
    return s;
}

vex_uint32 ModShift(Uint16 mod)
{
    return ShiftOf(mod, ModRows);
}

vex_uint32 ButtonShift(Uint32 mask)
{
    return ShiftOf(mask, ButtonRows);
}

// What a key event gives the entropy pool: the tick, the key code and the shift.
void KeyNoise(vex_int key, vex_uint32 shift)
{
    TickNoise();
    // The key is narrowed to 16 bits first, so the two bytes handed over are the key code itself
    // whatever the byte order.
    const vex_uint16 k16 = static_cast<vex_uint16>(key);
    Noise(&k16, 2);
    Noise(&shift, 4);
}

// SDL's buttons as the script's: left 0, right 1, middle 2, others -1.
vex_int8 ScriptButton(int button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // Extra buttons still post down and up events, with -1 as the button, but they start no click,
    // since MouseDown and MouseUp test for 0.
    default: return -1;
    }
}

bool FileExists(const char *name)
{
    struct stat st;
    // A null name counts as not existing. A directory passes as well, because stat succeeds on it.
    return name && ::stat(name, &st) == 0;
}

// Computes v * n / d rounded to the nearest integer, halves going away from zero. With n = 1 and d
// = 2, v = 5 gives (5 + 1) / 2 = 3 and v = -5 gives -3, so positions left of or above the origin
// round as a mirror image of the others. The product is taken in 64 bits so that it cannot
// overflow; d must be greater than zero.
vex_int MulDivRound(vex_int v, vex_int n, vex_int d)
{
    const vex_int64 p = static_cast<vex_int64>(v) * n;
    return static_cast<vex_int>(p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d));
}

} // namespace

const tNYXWindowInputOptions &NYXReadWindowInputOptions()
{
    if (Options)
        return *Options;
    tNYXWindowInputOptions o;
    tVEXVariant v;
    if (NYXGetCommandLine(u"-wheel", &v)) {
        const ttstr s(v);
        // The match is exact: a value other than these two, a different letter case included,
        // leaves wheel mode 0, in which HandleInputEvent drops the wheel.
        o.WheelMode = s == u"dinput" ? 1 : s == u"message" ? 2 : 0;
    }
    if (NYXGetCommandLine(u"-joypad", &v))
        o.JoyPadMode = ttstr(v) == u"dinput" ? 1 : 0;
    if (NYXGetCommandLine(u"-controlime", &v) && ttstr(v) == u"no")
        o.ControlIme = false;
    Options = o;
    return *Options;
}

void NYXResetWindowInputOptions()
{
    Options.reset();
}

// Builds the shift bits from the key and button state at the moment of the call. TickBeat needs
// this because it has no SDL event to take them from; the event handlers use the event's or SDL's
// modifiers with PressedButtons instead.
vex_uint32 NYXGetCurrentShiftKeyState()
{
    vex_uint32 s = 0;
    if (NYXGetAsyncKeyState(VK_SHIFT, true)) s |= NYX_SS_SHIFT;
    if (NYXGetAsyncKeyState(VK_MENU, true)) s |= NYX_SS_ALT;
    if (NYXGetAsyncKeyState(VK_CONTROL, true)) s |= NYX_SS_CTRL;
    if (NYXGetAsyncKeyState(0x01, true)) s |= NYX_SS_LEFT;
    if (NYXGetAsyncKeyState(0x02, true)) s |= NYX_SS_RIGHT;
    if (NYXGetAsyncKeyState(0x04, true)) s |= NYX_SS_MIDDLE;
    return s;
}

// --- coordinates --------------------------------------------------------------------------------------

void TNYXWindowForm::GetPaintBoxOrigin(vex_int &x, vex_int &y) const
{
    // The origin is in client coordinates: the layer offset is scaled by the zoom, the scroll
    // offset is not. With AreaLeft 0, LayerLeft 10, zoom 2/1 and ScrollX 5 it is 0 + 20 - 5 = 15,
    // so a client x of 40 becomes paint-box x 25. Paint-box positions stay in zoomed pixels;
    // nothing here divides by the zoom.
    x = Surface.AreaLeft + MulDivRound(LayerLeft, ZoomNumer, ZoomDenom) - ScrollX;
    y = Surface.AreaTop + MulDivRound(LayerTop, ZoomNumer, ZoomDenom) - ScrollY;
}

bool TNYXWindowForm::GetClientCursor(vex_int &x, vex_int &y) const
{
    int cx = 0, cy = 0;
    // SDL_GetMouseState is relative to the window that has the mouse focus. When that is another
    // window of the program, its numbers would be in the wrong coordinates, so the position is
    // rebuilt from the desktop position less this window's own.
    SDL_Window *focus = SDL_GetMouseFocus();
    // SDL's own position while the mouse is over this window or over none of ours
    if (focus == Handle || !focus) {
        SDL_GetMouseState(&cx, &cy);
    } else {
        int wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&cx, &cy);
        SDL_GetWindowPosition(Handle, &wx, &wy);
        cx -= wx;
        cy -= wy;
    }
    x = cx;
    y = cy;
    return true;
}

void TNYXWindowForm::GetCursorPos(vex_int &x, vex_int &y) const
{
    // Without a window the caller gets 0, 0 rather than unset values.
    x = y = 0;
    if (!Window)
        return;
    vex_int cx, cy, ox, oy;
    GetClientCursor(cx, cy);
    GetPaintBoxOrigin(ox, oy);
    x = cx - ox;
    y = cy - oy;
}

void TNYXWindowForm::SetCursorPos(vex_int x, vex_int y)
{
    if (!Window)
        return;
    vex_int ox, oy;
    // The reverse of GetCursorPos: the origin is added back, since SDL warps in client
    // coordinates.
    GetPaintBoxOrigin(ox, oy);
    // a point beyond the far edges of the coordinates warps to those edges
    SDL_WarpMouseInWindow(Handle, NYXSaturatedAdd(x, ox), NYXSaturatedAdd(y, oy));
    TempHideX = TempHideY = -1;
    RestoreMouseCursor();
}

bool TNYXWindowForm::InPaintBox(vex_int x, vex_int y) const
{
    // The far edges are exclusive and the size is the zoomed one, matching the zoomed positions
    // that GetPaintBoxOrigin leads to: a PaintWidth of 100 at zoom 3/2 accepts x from 0 to 149.
    return x >= 0 && y >= 0 && x < MulDivRound(PaintWidth, ZoomNumer, ZoomDenom) &&
           y < MulDivRound(PaintHeight, ZoomNumer, ZoomDenom);
}

// --- the SDL events -----------------------------------------------------------------------------------

bool TNYXWindowForm::HandleInputEvent(const SDL_Event &e)
{
    // The client position is noted before anything can swallow the event, so it stays current
    // while the window is being moved or the scroll bars take the mouse.
    if (e.type == SDL_MOUSEMOTION) {
        ClientMouseX = e.motion.x;
        ClientMouseY = e.motion.y;
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        ClientMouseX = e.button.x;
        ClientMouseY = e.button.y;
    }
    // while the form follows the mouse (beginMove) the mouse moves the window only
    if (Moving && FollowMove(e))
        return true;
    if (ScrollBarEvent(e))
        return true;
    vex_int ox, oy;
    GetPaintBoxOrigin(ox, oy);
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN: {
        if (!IsPopup())
            NYXPostPopupHideEvents();
        // PressedButtons is a mask with one bit for each held button. The bit is set before the
        // shift is built, so the event of a press reports its own button as held.
        PressedButtons |= SDL_BUTTON(e.button.button);
        // With the mouse captured, moves and the release still reach this window when the pointer
        // is dragged outside it.
        SDL_CaptureMouse(SDL_TRUE);
        const vex_uint32 shift = ModShift(SDL_GetModState()) | ButtonShift(PressedButtons);
        // SDL counts quick clicks in a row, so the third and later ones of a series count as
        // double clicks too.
        MouseDown(e.button.x - ox, e.button.y - oy, e.button.button, shift, e.button.clicks >= 2);
        return true;
    }
    case SDL_MOUSEBUTTONUP: {
        // The bit goes before the shift is built, so a release does not report its own button:
        // letting go of left while right is held gives NYX_SS_RIGHT alone. The capture ends once
        // the last button is up.
        PressedButtons &= ~SDL_BUTTON(e.button.button);
        if (!PressedButtons)
            SDL_CaptureMouse(SDL_FALSE);
        const vex_uint32 shift = ModShift(SDL_GetModState()) | ButtonShift(PressedButtons);
        MouseUp(e.button.x - ox, e.button.y - oy, e.button.button, shift);
        return true;
    }
    case SDL_MOUSEMOTION:
        // The buttons of the event and those in PressedButtons are merged, so a button known to
        // either source is reported during a drag.
        MouseMove(e.motion.x - ox, e.motion.y - oy,
                  ModShift(SDL_GetModState()) | ButtonShift(e.motion.state | PressedButtons));
        return true;
    case SDL_MOUSEWHEEL: {
        // the wheel events are the vertical wheel's: a sideways scroll gives none
        if (e.wheel.y == 0)
            return true;
        // One notch is 120 units, so e.wheel.y = -2 gives -240. A flipped direction means the
        // system has turned the sign round, and the negation undoes that.
        vex_int delta = e.wheel.y * 120;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        const vex_int mode = NYXReadWindowInputOptions().WheelMode;
        // Mode 2 posts each wheel event at once with the cursor's paint-box position. Mode 1 adds
        // to WheelSum, which TickBeat posts as one event for each beat.
        if (mode == 2 && Window) {
            vex_int x, y;
            GetCursorPos(x, y);
            NYXPostWindowInputEvent(Window, 0,
                                    nyxwindowevents::tMouseWheel{ModShift(SDL_GetModState()) | ButtonShift(PressedButtons),
                                                                 static_cast<vex_int32>(delta), static_cast<vex_int32>(x),
                                                                 static_cast<vex_int32>(y)});
        } else if (mode == 1) {
            WheelSum += delta;
        }
        return true;
    }
    case SDL_KEYDOWN:
        KeyDownFromSDL(e);
        return true;
    case SDL_KEYUP:
        KeyUpFromSDL(e);
        return true;
    case SDL_TEXTINPUT: {
        // Typed text ends the composition, so the composition is cleared before the text can be
        // taken by the trapper or dropped as a system key's.
        SetComposition(ttstr(), 0);
        if (RouteTextToTrapper(e))
            return true;
        if (SystemKeyHeld)
            return true; // what Alt+key types is the system's, not the window's
        ttstr text;
        if (!NYXFromSDLText(e.text.text, text))
            return true;
        // Each UTF-16 unit becomes a key press of its own, so a character outside the basic plane
        // arrives as two events, high surrogate first.
        for (const vex_char *p = text.c_str(); *p; ++p)
            PostKeyPress(*p);
        return true;
    }
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT: {
        // the whole composition with its caret: a long one comes as the extended event (its text is let go
        // by the loop that took it from the queue)
        const bool ext = e.type == SDL_TEXTEDITING_EXT;
        ttstr text;
        // The extended event's text may be null, which is read as an empty composition.
        NYXFromSDLText(ext ? (e.editExt.text ? e.editExt.text : "") : e.edit.text, text);
        // SDL counts the caret in characters; surrogate pairs take two units here
        const Sint32 start = ext ? e.editExt.start : e.edit.start;
        const vex_char *units = text.c_str();
        vex_int cursor = 0;
        // Walks start characters forward and counts units. For a surrogate pair followed by one
        // plain letter, start = 1 gives cursor 2 and start = 2 gives 3. A start past the end stops
        // at the text's length, and a high surrogate standing last counts as one unit, so the
        // cursor cannot run beyond the text.
        for (vex_int chars = 0; cursor < text.GetLen() && chars < start; chars++)
            cursor += (units[cursor] >= 0xD800 && units[cursor] < 0xDC00 && cursor + 1 < text.GetLen()) ? 2 : 1;
        SetComposition(text, cursor);
        return true;
    }
    case SDL_DROPBEGIN:
        // Between begin and complete the names are collected, and FinishDrop posts them as one
        // event. Clearing here drops names left from a bracket that was not completed.
        InDrop = true;
        DroppedFiles.clear();
        return true;
    case SDL_DROPFILE: {
        if (FileExists(e.drop.file)) {
            ttstr name;
            if (NYXFromSDLText(e.drop.file, name))
                DroppedFiles.push_back(name);
        }
        // SDL hands the file name's memory to the receiver of the event. It is freed after the
        // name was converted, and also when the file was left out.
        SDL_free(e.drop.file);
        if (!InDrop)
            FinishDrop(); // a drop without bracket is a drop of its own
        return true;
    }
    case SDL_DROPCOMPLETE:
        FinishDrop();
        return true;
    default:
        return false;
    }
}

void TNYXWindowForm::FinishDrop()
{
    // The names are swapped out before any return, so a drop that cannot be posted leaves nothing
    // behind for the next one.
    InDrop = false;
    std::vector<ttstr> names;
    names.swap(DroppedFiles);
    if (!Window || names.empty())
        return;
    iVEXDispatch2 *array = VEXCreateArrayObject();
    vex_int index = 0;
    // The script's array runs from the last dropped name to the first: a, b, c becomes [c, b, a].
    // As index advances for accepted names alone, a name that was left out makes no hole.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        ttstr name;
        try {
            name = NYXNormalizeStorageName(*it);
        } catch (const eVEX &) {
            continue; // a name the storages cannot take is left out
        }
        tVEXVariant v(name);
        array->SetMemberByIndex(VEX_FLAG_CREATE_MEMBER, index++, &v, array);
    }
    if (index == 0) {
        array->Release();
        return;
    }
    tVEXVariant value(array, array);
    // The reference from the creation is given up on both ways out, here and where no name was
    // accepted. It must come after the variant is built, which from then on keeps the array alive
    // for the event.
    array->Release();
    NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tFileDrop{value});
}

void TNYXWindowForm::MouseDown(vex_int x, vex_int y, int button, vex_uint32 shift, bool dbl)
{
    // MouseUp and InternalKeyUp give this position to the click event, so a click is reported
    // where the button went down, not where it came up.
    LastMouseDownX = x;
    LastMouseDownY = y;
    const vex_int8 b = ScriptButton(button);
    // A click needs a left press inside the paint box that is not the second of a double click. A
    // press that fails this also clears an older pending click.
    if (b == 0)
        ClickPending = !dbl && InPaintBox(x, y);
    if (!Window)
        return;
    // The double click goes out ahead of its mouse down. A full double click therefore reaches the
    // queue as down, click, up, double click, down, up; the second release has no pending click.
    if (dbl && b == 0) {
        NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tDoubleClick{static_cast<vex_int32>(x), static_cast<vex_int32>(y)});
        shift |= NYX_SS_DOUBLE;
    }
    NYXPostWindowInputEvent(Window, 0,
                            nyxwindowevents::tMouseDown{static_cast<vex_int32>(x), static_cast<vex_int32>(y), b, shift & 0x7F});
}

void TNYXWindowForm::MouseUp(vex_int x, vex_int y, int button, vex_uint32 shift)
{
    const vex_int8 b = ScriptButton(button);
    // Letting go outside the paint box cancels the click. When there is one, it is posted before
    // the mouse up.
    const bool click = b == 0 && ClickPending && InPaintBox(x, y);
    if (b == 0)
        ClickPending = false;
    if (!Window)
        return;
    if (click)
        NYXPostWindowInputEvent(Window, 0,
                                nyxwindowevents::tClick{static_cast<vex_int32>(LastMouseDownX), static_cast<vex_int32>(LastMouseDownY)});
    NYXPostWindowInputEvent(Window, 0,
                            nyxwindowevents::tMouseUp{static_cast<vex_int32>(x), static_cast<vex_int32>(y), b, shift & 0x7F});
}

void TNYXWindowForm::MouseMove(vex_int x, vex_int y, vex_uint32 shift)
{
    // Moves are the one kind of event this form posts as discardable; presses, releases and keys
    // go out with flags 0.
    if (Window)
        NYXPostWindowInputEvent(Window, NYX_IEPT_DISCARDABLE,
                                nyxwindowevents::tMouseMove{static_cast<vex_int32>(x), static_cast<vex_int32>(y), shift & 0x7F});
    RestoreMouseCursor();
    const vex_uint32 noise = (static_cast<vex_uint32>(y) << 16) + static_cast<vex_uint32>(x);
    Noise(&noise, 4);
    // SetUseMouseKey uses this position when it has to release a button without a mouse event at
    // hand.
    LastMouseMoveX = x;
    LastMouseMoveY = y;
}

void TNYXWindowForm::MouseEntered(bool entered)
{
    TickNoise();
    if (!Window)
        return;
    if (entered) {
        NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tMouseEnter{});
    } else {
        // Leaving gives two events in a fixed order: first out of window, then leave.
        NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tMouseOutOfWindow{});
        NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tMouseLeave{});
    }
}

// --- keys ---------------------------------------------------------------------------------------------

namespace {

// The virtual key of an SDL key event as key messages give it: either Shift, Ctrl or Alt key is the
// side-less code.
vex_int KeyOf(const SDL_Event &e)
{
    const vex_uint vk = NYXKeyEventToVirtualKey(e.key);
    // Zero from the generic lookup means that the key has no side-less form and keeps its own
    // code. If the result is still 0, the key has no virtual key and both callers drop the event.
    if (const vex_uint generic = NYXVirtualKeyGeneric(vk))
        return static_cast<vex_int>(generic);
    return static_cast<vex_int>(vk);
}

// Left Alt held without Ctrl makes every key a system key: it types no character. (Right Alt is AltGr
// on many layouts, which types characters of its own; Ctrl+Alt is AltGr as well.)
bool IsSystemKeyState(Uint16 mod)
{
    return (mod & KMOD_LALT) && !(mod & KMOD_CTRL);
}

// The character a key down gives that SDL sends no text for (0: none).
char16_t CharacterOfKeyDown(const SDL_Event &e)
{
    const SDL_Scancode sc = e.key.keysym.scancode;
    const Uint16 mod = e.key.keysym.mod;
    // Space is missing below because SDL sends it as text, and Tab because FormShortCut posts its
    // character itself.
    if (IsSystemKeyState(mod))
        return 0;
    switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: break;
    }
    // Ctrl with a letter gives the control character 1 to 26, so Ctrl+C is 1 + 2 = 3. Ctrl+Alt is
    // left out since it stands for AltGr. The letter is taken from the key's position on the
    // keyboard, not from the layout.
    if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<char16_t>(1 + (sc - SDL_SCANCODE_A));
    return 0;
}

} // namespace

void TNYXWindowForm::KeyDownFromSDL(const SDL_Event &e)
{
    // Set before any return, because the text event that follows the key down reads it to decide
    // whether the characters belong to the window.
    SystemKeyHeld = IsSystemKeyState(e.key.keysym.mod);
    const vex_int key = KeyOf(e);
    if (key == 0)
        return;
    // Noted before the trapper and the short cuts may take the key, so KeyHeld also knows of keys
    // that the window gets no event for. KeyUpFromSDL erases it just as early.
    HeldKeys.insert(key);
    if (RouteKeyToTrapper(e))
        return;
    vex_uint32 shift = ModShift(e.key.keysym.mod) | ButtonShift(PressedButtons);
    if (e.key.repeat)
        shift |= NYX_SS_REPEAT;
    // what a system key (Alt held, F10) does to popups
    if (((e.key.keysym.mod & KMOD_ALT) || key == VK_F10) && !IsPopup())
        NYXPostPopupHideEvents();
    // The first taker ends the key's way: trapper, overlay, form short cuts, then the window. A
    // key taken by one of them gives no key press from here either.
    if (Overlay && Overlay->HandleShortCut(key, shift))
        return;
    if (FormShortCut(key, shift))
        return;
    InternalKeyDown(key, shift);
    // Posted after the key down, so the script sees the key before its character. Ordinary
    // characters come later with SDL_TEXTINPUT.
    if (const char16_t c = CharacterOfKeyDown(e))
        PostKeyPress(c);
}

void TNYXWindowForm::KeyUpFromSDL(const SDL_Event &e)
{
    SystemKeyHeld = IsSystemKeyState(e.key.keysym.mod);
    const vex_int key = KeyOf(e);
    if (key == 0)
        return;
    HeldKeys.erase(key);
    if (RouteKeyToTrapper(e))
        return;
    // Releases pass no short-cut check, so a key whose press was used up by a short cut still
    // gives the window its key up.
    InternalKeyUp(key, ModShift(e.key.keysym.mod) | ButtonShift(PressedButtons));
}

namespace {

// The debugging short cuts every window form has, each replaceable by its option.
struct tDebugShortCut
{
    const char16_t *Option;
    const char16_t *Default;
};
constexpr tDebugShortCut UpdateRectShortCut{u"-hkupdaterect", u"Shift+F11"};
constexpr tDebugShortCut DumpLayerShortCut{u"-hkdumplayer", u"Shift+F12"};

vex_uint16 ShortCutCode(const tDebugShortCut &s)
{
    // The default is converted first, and the option then works on that value, so there is a
    // usable code whether or not the option can be read.
    vex_uint16 code = NYXTextToShortCut(ttstr(s.Default));
    try {
        NYXShortCutFromOption(ttstr(s.Option), code);
    } catch (const eVEX &) {
        // a value naming no key keeps the usual short cut
    }
    return code;
}

} // namespace

// The debugging short cuts (update rectangles, layer dump), the controller's hot keys; Tab, Shift+Tab and Alt+Enter reach the script
// as key events of their own.
bool TNYXWindowForm::FormShortCut(vex_int key, vex_uint32 shift)
{
    // Mouse-button and repeat bits are taken off, so Shift+F11 still matches while a button is
    // held or the key repeats.
    const vex_uint32 mods = shift & (NYX_SS_SHIFT | NYX_SS_ALT | NYX_SS_CTRL);
    // The option values are read once, at the first key that gets this far, and then hold for all
    // window forms until the program ends.
    static const vex_uint16 updaterect = ShortCutCode(UpdateRectShortCut);
    static const vex_uint16 dumplayer = ShortCutCode(DumpLayerShortCut);
    const vex_uint16 code = NYXShortCutOfKey(static_cast<vex_uint>(key), mods);
    // Code 0 stands for no short cut. Without this test a key that has no code would match a short
    // cut that was set to none.
    if (code != 0 && code == updaterect) {
        UpdateRectOutline = !UpdateRectOutline;
        // The flag turns over and the key is used up even when there is no window to tell.
        if (Window)
            Window->SetUpdateRectOutline(UpdateRectOutline);
        return true;
    }
    if (code != 0 && code == dumplayer) {
        if (Window)
            if (iNYXDrawDevice *d = Window->GetDrawDevice())
                d->Table->LogLayerTrees(d);
        return true;
    }
    // the controller's hot keys (console, log, watch, pad, about, copying the log) work in every window
    if (code != 0 && NYXRunControllerHotKey(code)) return true;
    // KeyDownFromSDL stops when this method returns true, so Tab's key down and its character 9
    // are both posted here. Shift+Tab and Alt+Enter give a key down without a character.
    if (key == VK_TAB && mods == 0) {
        InternalKeyDown(VK_TAB, 0);
        PostKeyPress(9);
        return true;
    }
    if (key == VK_TAB && mods == NYX_SS_SHIFT) {
        InternalKeyDown(VK_TAB, NYX_SS_SHIFT);
        return true;
    }
    if (key == VK_RETURN && mods == NYX_SS_ALT) {
        InternalKeyDown(VK_RETURN, NYX_SS_ALT);
        return true;
    }
    return false;
}

void TNYXWindowForm::PostKeyPress(char16_t c)
{
    if (!Window || c == 0)
        return;
    // While keys drive the mouse, Enter, Escape and Space are its buttons, so their characters are
    // held back just as their key downs are. Other characters, such as 8 and 9, still pass.
    if (UseMouseKey && (c == 13 || c == 27 || c == 32))
        return;
    NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tKeyPress{c});
}

void TNYXWindowForm::InternalKeyDown(vex_int key, vex_uint32 shift)
{
    KeyNoise(key, shift);
    if (!Window)
        return;
    // In key-to-mouse mode Enter, Space and pad button 1 press the left button, Escape and pad
    // button 2 the right one, and the arrows move the cursor. These keys give no key down event,
    // even when the cursor is outside the client area and nothing is pressed.
    if (UseMouseKey) {
        vex_int x, y;
        switch (key) {
        case VK_RETURN:
        case VK_SPACE:
        case NYX_VK_PAD1:
            if (CursorInClientArea(x, y)) {
                MouseKeyLeftDown = true;
                MouseDown(x, y, SDL_BUTTON_LEFT, 0, false);
            }
            return;
        case VK_ESCAPE:
        case NYX_VK_PAD2:
            if (CursorInClientArea(x, y)) {
                MouseKeyRightDown = true;
                MouseDown(x, y, SDL_BUTTON_RIGHT, 0, false);
            }
            return;
        case VK_LEFT:
        case NYX_VK_PADLEFT:
        case VK_RIGHT:
        case NYX_VK_PADRIGHT:
        case VK_UP:
        case NYX_VK_PADUP:
        case VK_DOWN:
        case NYX_VK_PADDOWN:
            // The first press of an arrow moves the cursor at once. Once there is a speed,
            // repeated key downs do nothing here and the steps come from TickBeat.
            if (MouseKeyVX == 0 && MouseKeyVY == 0) {
                StepMouseKey(key == VK_LEFT || key == NYX_VK_PADLEFT, key == VK_RIGHT || key == NYX_VK_PADRIGHT,
                             key == VK_DOWN || key == NYX_VK_PADDOWN, key == VK_UP || key == NYX_VK_PADUP);
                // Must follow StepMouseKey, which sets the time to now. Lying 100 ms ahead, it
                // holds off the periodic steps: after a press at 1000 the value is 1100, and
                // StepMouseKey returns early until 1145. A short tap thus moves the cursor by a
                // single step.
                MouseKeyTime = NYXGetTickCount() + 100;
            }
            return;
        default:
            break;
        }
    }
    NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tKeyDown{static_cast<vex_int32>(key & 0xFFFF), shift});
}

void TNYXWindowForm::InternalKeyUp(vex_int key, vex_uint32 shift)
{
    KeyNoise(key, shift);
    if (!Window)
        return;
    if (UseMouseKey) {
        vex_int x = 0, y = 0;
        switch (key) {
        case VK_RETURN:
        case VK_SPACE:
        case NYX_VK_PAD1:
            if (CursorInClientArea(x, y)) {
                // The click is posted here directly, so the pending one is cleared first;
                // otherwise MouseUp would post a second click for the same release.
                ClickPending = false;
                NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tClick{static_cast<vex_int32>(LastMouseDownX),
                                                                           static_cast<vex_int32>(LastMouseDownY)});
                MouseKeyLeftDown = false;
                MouseUp(x, y, SDL_BUTTON_LEFT, 0);
            }
            return;
        case VK_ESCAPE:
        case NYX_VK_PAD2:
            // Unlike the left button, the right one is released wherever the cursor is, as no
            // click depends on the position.
            GetCursorPos(x, y);
            MouseKeyRightDown = false;
            MouseUp(x, y, SDL_BUTTON_RIGHT, 0);
            return;
        default:
            break;
        }
    }
    NYXPostWindowInputEvent(Window, 0, nyxwindowevents::tKeyUp{static_cast<vex_int32>(key & 0xFFFF), shift});
}

// The cursor inside the client area below the bar: true with the paint-box position.
bool TNYXWindowForm::CursorInClientArea(vex_int &x, vex_int &y) const
{
    vex_int cx, cy;
    GetClientCursor(cx, cy);
    int w = 0, h = 0;
    SDL_GetWindowSize(Handle, &w, &h);
    const vex_int bar = GetBarHeight();
    vex_int ox, oy;
    GetPaintBoxOrigin(ox, oy);
    // The position is filled in even when the result is false; the test itself is made on client
    // coordinates, with the bar's height cut off at the top.
    x = cx - ox;
    y = cy - oy;
    return cx >= 0 && cy >= bar && cx < w && cy < h;
}

// --- key-to-mouse -------------------------------------------------------------------------------------

void TNYXWindowForm::SetUseMouseKey(bool b)
{
    // Setting the same value again must change nothing: it would otherwise forget a button that is
    // held through the keys.
    if (b == UseMouseKey)
        return;
    UseMouseKey = b;
    if (b) {
        MouseKeyLeftDown = MouseKeyRightDown = false;
        MouseKeyTime = NYXGetTickCount();
        return;
    }
    // a button held through the keys is let go
    if (MouseKeyLeftDown) {
        MouseKeyLeftDown = false;
        MouseUp(LastMouseMoveX, LastMouseMoveY, SDL_BUTTON_LEFT, 0);
    }
    if (MouseKeyRightDown) {
        MouseKeyRightDown = false;
        MouseUp(LastMouseMoveX, LastMouseMoveY, SDL_BUTTON_RIGHT, 0);
    }
}

bool TNYXWindowForm::KeyHeld(vex_int key) const
{
    // HeldKeys knows the keys from this form's SDL events, the asynchronous state those it got no
    // event for; either is enough.
    return HeldKeys.count(key) != 0 || NYXGetAsyncKeyState(static_cast<vex_uint>(key), true);
}

void TNYXWindowForm::StepMouseKey(bool left, bool right, bool down, bool up)
{
    if (!Window)
        return;
    const vex_uint64 now = NYXGetTickCount();
    // A periodic call passes no direction and has to wait 45 ms after the last step, a little less
    // than the 50 ms tick, so each regular beat gets through. A call with a direction, from
    // InternalKeyDown, skips the wait.
    if (!left && !right && !down && !up && now - 45 < MouseKeyTime)
        return;
    const bool shift = KeyHeld(VK_SHIFT);
    left = left || KeyHeld(VK_LEFT) || NYXGetPadAsyncKeyState(NYX_VK_PADLEFT, true);
    right = right || KeyHeld(VK_RIGHT) || NYXGetPadAsyncKeyState(NYX_VK_PADRIGHT, true);
    up = up || KeyHeld(VK_UP) || NYXGetPadAsyncKeyState(NYX_VK_PADUP, true);
    down = down || KeyHeld(VK_DOWN) || NYXGetPadAsyncKeyState(NYX_VK_PADDOWN, true);
    const bool any = left || right || up || down;
    // With no direction held the cursor stops at once; the gradual slowing below applies to one
    // axis while the other is still driven.
    if (!any) {
        MouseKeyMoved = false;
        MouseKeyVX = MouseKeyVY = 0;
    }
    // one axis: with Shift full speed at once; a reversal stops it; then one step of acceleration
    auto axis = [&](vex_int &v, bool neg, bool pos) {
        // Without Shift the speed climbs by 2 a step: 2, 4 and so on up to 30. Shift sets 40
        // directly, and as the limits below only stop further growth, 40 lasts after Shift is let
        // go for as long as the direction is held.
        if (shift) {
            if (neg) v = -40;
            if (pos) v = 40;
        } else if ((neg && !pos && v > 0) || (pos && !neg && v < 0)) {
            v = 0;
        }
        if (!any)
            return;
        if (neg) {
            if (v > -30) v -= 2;
        } else if (pos) {
            if (v < 30) v += 2;
        } else if (v > 0) {
            v -= 2;
            if (v < 0) v = 0;
        } else if (v < 0) {
            v += 2;
            if (v > 0) v = 0;
        }
    };
    // The second argument yields to the third, so with both directions held, right wins over left
    // and down over up.
    axis(MouseKeyVX, left && !right, right);
    axis(MouseKeyVY, up && !down, down);
    if (any) {
        vex_int cx, cy;
        GetClientCursor(cx, cy);
        // Half the speed is the step in pixels: 1 for the first step, 15 at the usual top speed
        // and 20 with Shift. The speeds stay even, so the shift loses nothing in either direction.
        SDL_WarpMouseInWindow(Handle, static_cast<int>(cx + (MouseKeyVX >> 1)), static_cast<int>(cy + (MouseKeyVY >> 1)));
        MouseKeyMoved = true;
    }
    MouseKeyTime = now;
}

// --- the periodic work --------------------------------------------------------------------------------

void TNYXWindowForm::TickBeat()
{
    const vex_uint64 now = NYXGetTickCount();
    const bool focused = GetWindowActive();
    const bool inmenu = Overlay && Overlay->GetInMenu();
    SetForceMouseCursorVisible(inmenu);
    // an animated cursor shows the frame of the moment (the screen cursor is the one of the window under
    // the mouse, as ApplyCursor set it)
    if (!SDL_GetMouseFocus() || SDL_GetMouseFocus() == Handle)
        NYXStepScreenCursor(now);
    if (Overlay)
        Overlay->Tick(now);
    // Without focus or with the menu open the keys belong to something else, so the cursor is not
    // driven.
    if (UseMouseKey && Window && !inmenu && focused)
        StepMouseKey(false, false, false, false);
    // PadRecreateTime lies in the future, and the unsigned difference would wrap to a huge number;
    // read as signed it stays negative until the time has passed. The freed device is made anew
    // further down in the same beat if the options ask for one.
    if (PadRecreatePending && static_cast<vex_int64>(now - PadRecreateTime) > 0) {
        PadRecreatePending = false;
        FreePadDevice();
    }
    const vex_uint32 shift = NYXGetCurrentShiftKeyState();
    const tNYXWindowInputOptions &options = NYXReadWindowInputOptions();
    if (options.WheelMode == 1 || options.JoyPadMode == 1)
        if (!PadDevice)
            PadDevice = new tNYXPadDevice(options.JoyPadMode == 1);
    if (options.WheelMode == 1) {
        // The sum is emptied on each beat, posted or not, so wheel turns made in the menu or
        // without focus do not turn up later. Three notches within a beat become one event of 360;
        // turns that cancel out give none.
        const vex_int delta = WheelSum;
        WheelSum = 0;
        if (!inmenu && focused && Window && delta != 0) {
            vex_int x, y;
            GetCursorPos(x, y);
            NYXPostWindowInputEvent(Window, 0,
                                    nyxwindowevents::tMouseWheel{shift, static_cast<vex_int32>(delta),
                                                                 static_cast<vex_int32>(x), static_cast<vex_int32>(y)});
        }
    }
    if (options.JoyPadMode == 1 && PadDevice && Window) {
        // Without focus or in the menu the pad is reset instead of read, yet its key lists are
        // still worked through below.
        if (inmenu || !focused)
            PadDevice->Reset();
        else
            PadDevice->Update();
        // the lists are copied: the key paths may end the form's window
        const std::vector<vex_uint16> ups = PadDevice->GetUpKeys(), downs = PadDevice->GetDownKeys(),
                                      repeats = PadDevice->GetRepeatKeys();
        // Releases go before presses, so a key in both lists ends up down.
        for (vex_uint16 k : ups) InternalKeyUp(k, shift);
        for (vex_uint16 k : downs) InternalKeyDown(k, shift);
        for (vex_uint16 k : repeats) InternalKeyDown(k, shift | NYX_SS_REPEAT);
    }
    if (now - LastRecheckTick > 1000) {
        LastRecheckTick = now;
        if (Window)
            Window->RefreshInputState();
    }
}

void TNYXWindowForm::FreePadDevice()
{
    delete PadDevice;
    // The null is what makes TickBeat create a new device when one is needed.
    PadDevice = nullptr;
}

void TNYXWindowForm::PadDevicesChanged()
{
    // The device is kept for another 4000 ms. Each further change within that time sets the wait
    // anew, so a burst of changes leads to one recreation.
    PadRecreatePending = true;
    PadRecreateTime = NYXGetTickCount() + 4000;
}

void NYXTickAllWindowForms()
{
    // The loop runs over a copy, as the live list may change during it. Each pointer is looked up
    // in the live list before each use, since the first call may already free the form; the lookup
    // compares pointers and does not touch the form. A form added meanwhile waits for the next
    // tick.
    const std::vector<TNYXWindowForm *> forms = TNYXWindowForm::GetForms();
    const auto listed = [](TNYXWindowForm *f) {
        const auto &now = TNYXWindowForm::GetForms(); // a script run from a form's step may free forms
        return std::find(now.begin(), now.end(), f) != now.end();
    };
    for (TNYXWindowForm *f : forms) {
        if (listed(f))
            f->LookForIconicMark();
        if (listed(f))
            f->TickBeat();
    }
}
