/*
 * Reads and writes the clipboard's text through the platform layer and offers it to scripts as the
 * class Clipboard, whose method and property the constructor registers from two tables. The script
 * callbacks go through the same three functions that native callers use, so both follow the same
 * rules.
 */
#include "NYXClipboardClass.h"

#include "platform/NYXSystemPlatform.h"

bool NYXClipboardHasFormat(tNYXClipboardFormat format)
{
    return format == tNYXClipboardFormat::Text && NYXClipboardHasText();
}

void NYXClipboardSetText(const ttstr &text)
{
    NYXClipboardWriteText(text);
}

bool NYXClipboardGetText(ttstr &text)
{
    return NYXClipboardReadText(text);
}

namespace {

vex_int32 HasFormat(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // Only the low byte of the argument counts: 1 asks for text, and 257 is cut down to 1 and does
    // so too.
    auto format = static_cast<tNYXClipboardFormat>(static_cast<vex_uint8>(params[0]->AsInteger()));
    if (result)
        *result = tVEXVariant(static_cast<vex_int32>(NYXClipboardHasFormat(format) ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 GetAsText(tVEXVariant *result, iVEXDispatch2 *)
{
    ttstr text;
    if (!result)
        return VEX_STATUS_OK;
    // Without text the property reads as a cleared variant, not as an empty string.
    if (NYXClipboardGetText(text))
        *result = text;
    else
        result->Clear();
    return VEX_STATUS_OK;
}

vex_int32 SetAsText(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXClipboardSetText(ttstr(*value));
    return VEX_STATUS_OK;
}

const tVEXNativeMethodEntry Methods[] = {
    {u"hasFormat", HasFormat},
};

const tVEXNativePropertyEntry Properties[] = {
    {u"asText", GetAsText, SetAsText},
};

} // namespace

vex_int32 tVEXNC_Clipboard::ClassID = -1;

tVEXNC_Clipboard::tVEXNC_Clipboard() : tVEXNativeClass(ttstr(u"Clipboard"))
{
    VEXNativeClassSetUp(this, u"Clipboard", ClassID, VEXNativeNoOperation);
    VEXNativeClassRegisterMethods(this, Methods, u"Clipboard", VEX_FLAG_STATIC);
    VEXNativeClassRegisterProperties(this, Properties, u"Clipboard", VEX_FLAG_STATIC);
}

tVEXNativeClass *NYXCreateClipboardClassObject()
{
    return new tVEXNC_Clipboard();
}
