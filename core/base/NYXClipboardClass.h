// The clipboard's text for scripts and plug-ins, and the script class Clipboard over it (static
// members; its instances are plain objects).
#pragma once

#include "VEXNative.h"
#include "VEXString.h"

// Clipboard formats: text is the only one (the start-up constant cbfText).
enum class tNYXClipboardFormat : vex_uint8
{
    Text = 1
};

// True when the format is text and the clipboard holds text.
bool NYXClipboardHasFormat(tNYXClipboardFormat format);
// Puts the text on the clipboard for every text format; raises "copying to clipboard failed." when it
// cannot.
void NYXClipboardSetText(const ttstr &text);
// The clipboard's text; false (text untouched) when it holds none or cannot be read.
bool NYXClipboardGetText(ttstr &text);

class tVEXNC_Clipboard : public tVEXNativeClass
{
public:
    tVEXNC_Clipboard();
    static vex_int32 ClassID;
};

// A new Clipboard class object (one reference for the caller).
tVEXNativeClass *NYXCreateClipboardClassObject();
