#include "NYXStorageErrors.h"

#include "VEXError.h"

namespace
{
const vex_char *const MessageNames[] = {
#define NYX_STORAGE_MESSAGE_NAME(name) u"" #name,
    NYX_STORAGE_MESSAGES(NYX_STORAGE_MESSAGE_NAME)
#undef NYX_STORAGE_MESSAGE_NAME
};
} // namespace

ttstr NYXStorageMessage(eNYXStorageMessage message, const ttstr *p1)
{
    ttstr text(MessageNames[static_cast<int>(message)]);
    if (p1)
        text += ttstr(u": ") + *p1;
    return text;
}

void NYXStorageThrow(eNYXStorageMessage message) { VEXThrowError(NYXStorageMessage(message)); }

void NYXStorageThrow(eNYXStorageMessage message, const ttstr &p1)
{
    VEXThrowError(NYXStorageMessage(message, &p1));
}

void NYXStorageThrowText(const ttstr &text) { VEXThrowError(text); }
