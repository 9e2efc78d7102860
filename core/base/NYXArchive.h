// Archives: a storage whose members are named "archive>member". Every archive format is a tNYXArchive;
// the process-wide archive cache opens each archive once and hands out counted references.
#pragma once

#include "VEXStreamHooks.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

class tNYXArchive
{
public:
    explicit tNYXArchive(const ttstr &name);
    virtual ~tNYXArchive();
    tNYXArchive(const tNYXArchive &) = delete;
    tNYXArchive &operator=(const tNYXArchive &) = delete;

    virtual vex_int64 GetCount() = 0;
    // The member name at index, for 0 <= index < GetCount().
    virtual ttstr GetName(vex_int64 index) = 0;
    // A new stream over member index, owned by the caller.
    virtual tVEXBinaryStream *CreateStreamByIndex(vex_int64 index) = 0;

    // Members are made and destroyed on any thread: the count is atomic.
    void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // name is a normalised member name; an empty one is never found.
    bool IsExistent(const ttstr &name);
    // null for an empty name; NYXStorageInArchiveNotFound for a missing one.
    tVEXBinaryStream *CreateStream(const ttstr &name);
    // The lowest index whose name starts with prefix, or -1 (members are sorted by UTF-16 units).
    vex_int64 GetFirstIndexStartsWith(const ttstr &prefix);

    const ttstr &GetArchiveName() const { return ArchiveName; }
    // Unique for every archive object of the process: caches key on it, so that an archive file
    // replaced on disk and opened again is never served with the old object's data.
    vex_uint64 GetSerial() const { return Serial; }

private:
    void Init();
    std::atomic<vex_int> RefCount{1};
    ttstr ArchiveName;
    vex_uint64 Serial;
    std::unordered_map<std::u16string, vex_int64> NameIndex;
    bool Initialized = false;
};

// Creates the archive object for a storage (plug-in formats first, then QB8); RefCount 1.
tNYXArchive *NYXOpenArchive(const ttstr &name);

// The archive cache (64 archives, least recently used dropped). Get answers the archive with one
// reference for the caller; NYXCannotFindStorage when the storage does not exist.
tNYXArchive *NYXGetCachedArchive(const ttstr &name);
void NYXClearArchiveCache();
vex_int NYXGetArchiveCacheCount();

// Start-up of a program that runs a game shipped as one archive: starts the storage unit, makes the
// archive (a local path) the current directory, as its name + ">", and installs the stream hooks.
void NYXStartStoragesInArchive(const ttstr &path);

// The storage lock: taken before the archive cache's own, so the two are always taken in one order.
std::recursive_mutex &NYXGetStorageLock();

// Holds one reference for a scope.
class tNYXArchiveHolder
{
public:
    explicit tNYXArchiveHolder(tNYXArchive *archive) : Archive(archive) {}
    ~tNYXArchiveHolder()
    {
        if (Archive)
            Archive->Release();
    }
    tNYXArchiveHolder(const tNYXArchiveHolder &) = delete;
    tNYXArchiveHolder &operator=(const tNYXArchiveHolder &) = delete;
    tNYXArchive *operator->() const { return Archive; }
    tNYXArchive *Get() const { return Archive; }

private:
    tNYXArchive *Archive;
};
