// Short cuts of menu items and forms: a 16-bit code, the virtual key in the low 13 bits, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt; as text the prefixes "Shift+", "Ctrl+", "Alt+" and the key's name ("Enter",
// "F1", "A" ...; other keys by the name of their scancode).
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

constexpr vex_uint16 NYX_SC_SHIFT = 0x2000;
constexpr vex_uint16 NYX_SC_CTRL = 0x4000;
constexpr vex_uint16 NYX_SC_ALT = 0x8000;
constexpr vex_uint16 NYX_SC_KEY_MASK = 0x1FFF;

// The text of a code; "" for 0 and for a key without a name.
ttstr NYXShortCutToText(vex_uint16 code);
// The code of a text: prefixes "Shift+", "Ctrl+" (or "^"), "Alt+" in any order and the key name, case
// ignored; 0 when it names no key.
vex_uint16 NYXTextToShortCut(const ttstr &text);

// A hot-key option: false when the option is absent (the short cut stays); otherwise true with the code,
// 0 for an empty value. A value that names no key raises NYXInvalidCommandLineParam (option, value).
bool NYXShortCutFromOption(const ttstr &option, vex_uint16 &code);
