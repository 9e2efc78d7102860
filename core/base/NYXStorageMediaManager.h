// The registry of storage media with each media's current domain and folder, and the workers behind
// the name functions of NYXStorages.h. Used by the storage unit's own files.
#pragma once

#include "wyfr/plugin.h"
#include "NYXStorages.h"
#include "VEXHash.h"

// A media name as a table key: equality and hashing stop at the first ":", so a whole storage name
// finds its media's record without a copy.
class tNYXStorageMediaManager
{
public:
    class tMediaNameString
    {
    public:
        tMediaNameString() = default;
        tMediaNameString(const ttstr &name) : Name(name) {}
        bool operator==(const tMediaNameString &other) const;
        const ttstr &GetName() const { return Name; }

    private:
        ttstr Name;
    };

    class tHashFunc
    {
    public:
        static vex_uint32 Hash(const tMediaNameString &key);
    };

    struct tMediaRecord
    {
        ttstr CurrentDomain;
        ttstr CurrentDirectory;
        iNYXStorageMedia *Media = nullptr; // one reference held by the record
        vex_int NameLength = 0;
    };

    tNYXStorageMediaManager();
    ~tNYXStorageMediaManager();

    void Register(iNYXStorageMedia *media);
    void Unregister(iNYXStorageMedia *media);
    void SetCurrentDirectory(const ttstr &name);
    ttstr GetCurrentDirectory();
    ttstr NormalizeStorageName(const ttstr &name, ttstr *media = nullptr, ttstr *domain = nullptr,
                               ttstr *path = nullptr);
    // NYXUnsupportedMediaName when the media is not registered.
    tMediaRecord &GetMediaRecord(const ttstr &name);

    // On canonical names.
    bool CheckExistentStorage(const ttstr &name);
    tVEXBinaryStream *Open(const ttstr &name, vex_uint32 flags);
    void GetListAt(const ttstr &name, iNYXStorageLister *lister);
    ttstr GetLocallyAccessibleName(const ttstr &name);

private:
    tVEXHashTable<tMediaNameString, tMediaRecord, tHashFunc, 16> Table;
    ttstr CurrentMedia;
};

// A copy with a record of its own: string records count references without atomics, so a text that
// another thread may hold (a cache entry, a current directory) is handed on only as a private copy.
inline ttstr NYXPrivateCopy(const ttstr &s) { return s.IsEmpty() ? ttstr() : ttstr(s.c_str(), s.GetLen()); }

// The manager while the storage unit runs (null before start and after the end).
tNYXStorageMediaManager *NYXGetStorageMediaManager();
void NYXCreateStorageMediaManager();
void NYXDestroyStorageMediaManager();
// The "file" media (created with a count of 1 that the caller hands on).
iNYXStorageMedia *NYXCreateFileMedia();

// The media's operations, called through its table.
namespace NYXMedia
{
inline void AddRef(iNYXStorageMedia *m) { m->Table->AddRef(m); }
inline void Release(iNYXStorageMedia *m) { m->Table->Release(m); }
inline ttstr GetName(iNYXStorageMedia *m)
{
    ttstr name;
    m->Table->GetName(m, &name);
    return name;
}
} // namespace NYXMedia
