// The storage-media plug-in contract: a media (a source of storages such as the local file system)
// and a lister cross the module boundary as plain C tables, so a plug-in built by any compiler for
// x86-64 SysV can add one. The built-in "file" media uses the same table.
//
// An object's first field points to its operation table: {SizeOfSelf, Version, operations in slot
// order}, each operation taking the object first. Strings cross as pointers to the engine's ttstr.
// An operation may raise the engine's error (C++ media); a media written in C reports an open it cannot
// do by answering null, which the manager turns into "NYXCannotOpenStorage".
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
class tVEXString;
class tVEXBinaryStream;
typedef tVEXString tNYXMediaString;
typedef tVEXBinaryStream tNYXMediaStream;
extern "C" {
#else
typedef struct tVEXString tNYXMediaString;
typedef struct tVEXBinaryStream tNYXMediaStream;
#endif

#define NYX_STORAGE_MEDIA_VERSION 1u
#define NYX_STORAGE_LISTER_VERSION 1u

typedef struct iNYXStorageLister iNYXStorageLister;
typedef struct iNYXStorageMedia iNYXStorageMedia;

typedef struct tNYXStorageListerTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXStorageListerTable)
    uint32_t Version;    // NYX_STORAGE_LISTER_VERSION
    // One file name (no folder part) of the listed folder.
    void (*Add)(iNYXStorageLister *self, const tNYXMediaString *name);
} tNYXStorageListerTable;

struct iNYXStorageLister
{
    const tNYXStorageListerTable *Table;
};

// Names given to the operations are media-relative: what follows "media://" in a canonical storage
// name (domain, path and any archive part).
typedef struct tNYXStorageMediaTable
{
    uint32_t SizeOfSelf; // sizeof(tNYXStorageMediaTable)
    uint32_t Version;    // NYX_STORAGE_MEDIA_VERSION
    void (*AddRef)(iNYXStorageMedia *self);
    // Drops one reference; the last one destroys the object.
    void (*Release)(iNYXStorageMedia *self);
    // The media name, lower case ASCII letters.
    void (*GetName)(iNYXStorageMedia *self, tNYXMediaString *name);
    // Bring a domain / a path (beginning with "/") to canonical form, in place.
    void (*NormalizeDomainName)(iNYXStorageMedia *self, tNYXMediaString *name);
    void (*NormalizePathName)(iNYXStorageMedia *self, tNYXMediaString *name);
    bool (*CheckExistentStorage)(iNYXStorageMedia *self, const tNYXMediaString *name);
    // A new stream owned by the caller; the low four bits of flags: 0 read, 1 write, 2 append, 3 update.
    tNYXMediaStream *(*Open)(iNYXStorageMedia *self, const tNYXMediaString *name, uint32_t flags);
    // Every file (not folder) directly in the folder, by file name.
    void (*GetListAt)(iNYXStorageMedia *self, const tNYXMediaString *folder, iNYXStorageLister *lister);
    // Replaces the name by its local path, or by the empty string when it has none.
    void (*GetLocallyAccessibleName)(iNYXStorageMedia *self, tNYXMediaString *name);
} tNYXStorageMediaTable;

struct iNYXStorageMedia
{
    const tNYXStorageMediaTable *Table;
};

#ifdef __cplusplus
}
#endif
