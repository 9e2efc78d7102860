// The one translation from SDL's scan codes to the virtual key codes scripts use (VK_A, VK_RETURN ...).
#pragma once

#include "VEXTypes.h"

// The virtual key code of an SDL scan code, 0 when it has none.
vex_uint NYXScancodeToVirtualKey(int scancode);
// The side-less code a left or right modifier also sets (VK_LSHIFT -> VK_SHIFT ...), 0 for other keys.
vex_uint NYXVirtualKeyGeneric(vex_uint key);
// The virtual key code of an SDL mouse button (1 left, 2 middle, 3 right, 4 and 5 extra), 0 otherwise.
vex_uint NYXMouseButtonToVirtualKey(int button);
