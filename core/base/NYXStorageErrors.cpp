/*
 * Turns a storage message into its text and raises it as an error, with a storage name or the
 * system's reason joined on where the caller gives one.
 */
#include "NYXStorageErrors.h"

#include "NYXMessages.h"
#include "VEXError.h"

#include <cstring>

namespace
{
// Expanded from the same list as the enumeration, so an enumerator's value is its index here.
// Addresses are kept rather than texts, so the text is read only when a message is used.
const tVEXMessageHolder *const Messages[] = {
#define NYX_STORAGE_MESSAGE_HOLDER(name) &name,
    NYX_STORAGE_MESSAGES(NYX_STORAGE_MESSAGE_HOLDER)
#undef NYX_STORAGE_MESSAGE_HOLDER
};

const vex_char *Text(eNYXStorageMessage message) { return *Messages[static_cast<int>(message)]; }
} // namespace

ttstr NYXStorageMessage(eNYXStorageMessage message, const ttstr *p1)
{
    return p1 ? NYXFormatMessage(Text(message), *p1) : ttstr(Text(message));
}

void NYXStorageThrow(eNYXStorageMessage message) { NYXThrowExceptionMessage(Text(message)); }

void NYXStorageThrow(eNYXStorageMessage message, const ttstr &p1) { NYXThrowExceptionMessage(Text(message), p1); }

void NYXStorageThrowText(const ttstr &text) { VEXThrowError(text); }

void NYXStorageThrowWriteError(const ttstr &message, const ttstr &storage)
{
    VEXThrowError(message + u" : " + storage);
}

void NYXStorageThrowCannotOpen(const ttstr &storage, int error)
{
    VEXThrowError(NYXStorageMessage(eNYXStorageMessage::NYXCannotOpenStorage, &storage) + u" : " +
                  ttstr(std::strerror(error)));
}
