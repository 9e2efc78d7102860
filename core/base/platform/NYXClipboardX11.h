// The clipboard's text on an X server, read over a connection of its own: whole, also when its owner
// sends it in parts (as owners do with texts larger than one request carries).
#pragma once

#include <string>

enum class tNYXX11ClipboardRead
{
    Text,    // the owner's text, in UTF-8
    NoText,  // the owner has no text, did not answer in time, or stopped sending it (said in the log)
    NoOwner, // nobody owns the clipboard
    NotX11,  // video does not run on an X server
};

tNYXX11ClipboardRead NYXReadX11ClipboardText(std::string &utf8);
