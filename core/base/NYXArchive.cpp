// The archive base (name index, prefix search) and the process-wide archive cache.
#include "NYXArchive.h"
#include "NYXSusieArchive.h"

#include "NYXMessages.h"
#include "NYXQB8Archive.h"
#include "NYXStorages.h"

#include <list>
#include <mutex>
#include <utility>

namespace
{
// Relaxed order is enough, since only the uniqueness of each number matters.
std::atomic<vex_uint64> NextSerial{1};

std::u16string Units(const ttstr &s) { return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen())); }

bool StartsWith(const std::u16string &name, const std::u16string &prefix)
{
    return name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

constexpr size_t ArchiveCacheLimit = 64;

// Recency owns one reference per archive, and Index maps a normalised name to its list node. Both
// must change together under Lock; list iterators stay valid when other nodes move or go, so Index
// can store them.
struct tArchiveCache
{
    std::recursive_mutex Lock;
    std::list<std::pair<std::u16string, tNYXArchive *>> Recency; // most recently used first
    std::unordered_map<std::u16string, std::list<std::pair<std::u16string, tNYXArchive *>>::iterator> Index;
};

tArchiveCache &Cache()
{
    static tArchiveCache *cache = new tArchiveCache(); // outlives every at-exit handler
    return *cache;
}
} // namespace

tNYXArchive::tNYXArchive(const ttstr &name)
    : ArchiveName(name.IsEmpty() ? ttstr() : ttstr(name.c_str(), name.GetLen())),
      Serial(NextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

tNYXArchive::~tNYXArchive() = default;

void tNYXArchive::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes to the archive visible before
    // the delete.
    if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Runs on the first lookup and not in the constructor, because GetCount and GetName are pure
// virtual and the derived object does not exist yet at that point.
void tNYXArchive::Init()
{
    Initialized = true;
    vex_int64 count = GetCount();
    NameIndex.reserve(static_cast<size_t>(count));
    for (vex_int64 i = 0; i < count; i++)
        NameIndex[Units(NYXNormalizeArchiveMemberName(GetName(i)))] = i; // a later twin wins
}

bool tNYXArchive::IsExistent(const ttstr &name)
{
    if (name.IsEmpty())
        return false;
    if (!Initialized)
        Init();
    return NameIndex.count(Units(name)) != 0;
}

tVEXBinaryStream *tNYXArchive::CreateStream(const ttstr &name)
{
    if (name.IsEmpty())
        return nullptr;
    if (!Initialized)
        Init();
    // The key is used as given, while the index holds normalised names, so the caller must
    // normalise first.
    auto it = NameIndex.find(Units(name));
    if (it == NameIndex.end())
        NYXThrowExceptionMessage(NYXStorageInArchiveNotFound, name, ArchiveName);
    return CreateStreamByIndex(it->second);
}

// Binary search that keeps names before the answer at low and the rest from high on. For a, b1,
// b2, c and the prefix b, high goes from 4 to 2 to 1 while low stays 0; a does not match, so index
// 1 is answered. It depends on GetName returning names in sorted order.
vex_int64 tNYXArchive::GetFirstIndexStartsWith(const ttstr &prefixText)
{
    std::u16string prefix = Units(prefixText);
    vex_int64 count = GetCount();
    vex_int64 low = 0, high = count;
    while (high - low > 1)
    {
        vex_int64 mid = low + (high - low) / 2;
        if (Units(GetName(mid)) < prefix)
            low = mid;
        else
            high = mid;
    }
    // Only an empty archive gets here, as low otherwise stays below count.
    if (low >= count)
        return -1;
    // low is never compared when it is still 0, so the first name may itself be the match.
    if (StartsWith(Units(GetName(low)), prefix))
        return low;
    if (low + 1 < count && StartsWith(Units(GetName(low + 1)), prefix))
        return low + 1;
    return -1;
}

tNYXArchive *NYXOpenArchive(const ttstr &name)
{
    // archive plug-ins are asked first (nothing is touched while none is registered)
    if (tNYXArchive *archive = NYXOpenSusieArchive(name))
        return archive;
    return new tNYXQB8Archive(name);
}

tNYXArchive *NYXGetCachedArchive(const ttstr &name)
{
    ttstr normalized = NYXNormalizeStorageName(name);
    std::lock_guard<std::recursive_mutex> storageLock(NYXGetStorageLock());
    tArchiveCache &cache = Cache();
    std::lock_guard<std::recursive_mutex> lock(cache.Lock);
    std::u16string key = Units(normalized);
    auto hit = cache.Index.find(key);
    if (hit != cache.Index.end())
    {
        // Moves the node to the front without copying it, so the iterator in Index remains valid.
        cache.Recency.splice(cache.Recency.begin(), cache.Recency, hit->second);
        tNYXArchive *archive = hit->second->second;
        archive->AddRef();
        return archive;
    }
    if (normalized.IsEmpty() || !NYXIsExistentStorageNoSearch(normalized))
        NYXThrowExceptionMessage(NYXCannotFindStorage, normalized);
    tNYXArchive *archive = NYXOpenArchive(normalized);
    // The reference the new archive was born with now belongs to the cache; the AddRef at the end
    // is the caller's.
    cache.Recency.emplace_front(key, archive);
    cache.Index[key] = cache.Recency.begin();
    // The 65th archive pushes out the one at the back. The new archive is at the front and cannot
    // be the one dropped, and a dropped archive lives on while a caller still holds a reference.
    while (cache.Recency.size() > ArchiveCacheLimit)
    {
        auto &last = cache.Recency.back();
        cache.Index.erase(last.first);
        tNYXArchive *dropped = last.second;
        cache.Recency.pop_back();
        dropped->Release();
    }
    archive->AddRef();
    return archive;
}

void NYXClearArchiveCache()
{
    tArchiveCache &cache = Cache();
    std::lock_guard<std::recursive_mutex> lock(cache.Lock);
    std::list<std::pair<std::u16string, tNYXArchive *>> dropped;
    // The cache is emptied before the first Release, so a destructor that came back to it on this
    // thread would find it consistent.
    dropped.swap(cache.Recency);
    cache.Index.clear();
    for (auto &entry : dropped)
        entry.second->Release();
}

vex_int NYXGetArchiveCacheCount()
{
    tArchiveCache &cache = Cache();
    std::lock_guard<std::recursive_mutex> lock(cache.Lock);
    return static_cast<vex_int>(cache.Recency.size());
}

void NYXStartStoragesInArchive(const ttstr &path)
{
    NYXInitStorageSystem();
    NYXSetCurrentDirectory(NYXLocalPathToStorageName(path) + ttstr(NYXGetArchiveDelimiter()));
}
