// The one translation from SDL's keys to the virtual key codes scripts use (VK_A, VK_RETURN ...).
//
// A key that types a letter or a digit (A to Z, 0 to 9) on the active keyboard layout gives that letter's or
// digit's code, wherever it sits: the key labelled Z gives VK_Z on a German or a French keyboard too. Every
// other key gives the code of its place on a US keyboard (its SDL scan code).
#pragma once

#include "VEXTypes.h"

struct SDL_KeyboardEvent;

// The virtual key code of an SDL scan code (the key's place), 0 when it has none.
vex_uint NYXScancodeToVirtualKey(int scancode);
// The virtual key code of a key by its scan code and the SDL key code the active layout gives it (see above).
vex_uint NYXKeyToVirtualKey(int scancode, int keycode);
// The virtual key code of an SDL key event. A key's press records its code, which the key's repeats and its
// release give again: one key keeps its code while it is held, even when the layout changes meanwhile.
vex_uint NYXKeyEventToVirtualKey(const SDL_KeyboardEvent &event);
// The side-less code a left or right modifier also sets (VK_LSHIFT -> VK_SHIFT ...), 0 for other keys.
vex_uint NYXVirtualKeyGeneric(vex_uint key);
// The virtual key code of an SDL mouse button (1 left, 2 middle, 3 right, 4 and 5 extra), 0 otherwise.
vex_uint NYXMouseButtonToVirtualKey(int button);
