// The messages the storage unit raises, in one place, so that every raise goes through the platform's
// message table with the text in effect at the moment of use.
#pragma once

#include "VEXString.h"

// name of the message, number of placeholders it takes
#define NYX_STORAGE_MESSAGES(X)                                                                       \
    X(NYXCannotOpenStorage)                                                                           \
    X(NYXCannotFindStorage)                                                                           \
    X(NYXCannotGetLocalName)                                                                          \
    X(NYXInvalidPathName)                                                                             \
    X(NYXUnsupportedMediaName)                                                                        \
    X(NYXMissingPathDelimiterAtLast)                                                                  \
    X(NYXCannotWriteToArchive)                                                                        \
    X(NYXWriteError)                                                                                  \
    X(NYXFilenameContainsSharpWarn)

enum class eNYXStorageMessage
{
#define NYX_STORAGE_MESSAGE_ENUM(name) name,
    NYX_STORAGE_MESSAGES(NYX_STORAGE_MESSAGE_ENUM)
#undef NYX_STORAGE_MESSAGE_ENUM
};

// The message's current text with %1 replaced by p1 (when given).
ttstr NYXStorageMessage(eNYXStorageMessage message, const ttstr *p1 = nullptr);
[[noreturn]] void NYXStorageThrow(eNYXStorageMessage message);
[[noreturn]] void NYXStorageThrow(eNYXStorageMessage message, const ttstr &p1);
// An error text of its own (not from the message table).
[[noreturn]] void NYXStorageThrowText(const ttstr &text);
// NYXCannotOpenStorage naming the storage, followed by the system's reason for refusing the open (errno's
// text), as a write error names its storage: "message : reason".
[[noreturn]] void NYXStorageThrowCannotOpen(const ttstr &storage, int error);
// A write error (the text of VEXWriteError or NYXWriteError) naming the storage after it, as a read
// error in an archive names its member: "message : storage".
[[noreturn]] void NYXStorageThrowWriteError(const ttstr &message, const ttstr &storage);
