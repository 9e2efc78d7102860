// Short cuts of menu items and forms: a 16-bit code, the virtual key in the low 13 bits, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt; as text the prefixes "Shift+", "Ctrl+", "Alt+" and the key's name ("Enter",
// "F1", "A" ...; other keys by the name of their scancode).
#pragma once

#include "VEXTypes.h"

constexpr vex_uint16 NYX_SC_SHIFT = 0x2000;
constexpr vex_uint16 NYX_SC_CTRL = 0x4000;
constexpr vex_uint16 NYX_SC_ALT = 0x8000;
constexpr vex_uint16 NYX_SC_KEY_MASK = 0x1FFF;

// The conversions between codes and texts and the hot-key options are the menu items'.
#include "NYXMenuItemTree.h"
