// QB8 member streams and the facilities they share: the pool of open archive files, the cache of
// small inflated segments and the extraction filter.
#include "NYXQB8Internal.h"
#include "NYXEventHooks.h"

#include "NYXAtExit.h"
#include "NYXMessages.h"
#include "NYXStartupSettings.h"
#include "NYXStorages.h"
#include "VEXError.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <tuple>
#include <zlib.h>

namespace
{
constexpr vex_uint64 CachedSegmentLimit = 0x100000; // larger segments are inflated on every opening

// The inflated bytes of one segment. The buffer is not cleared when made and may be larger than Size:
// a stream re-uses its own buffer for the next large segment instead of mapping fresh pages.
struct tSegmentData
{
    std::unique_ptr<std::uint8_t[]> Buffer;
    // What was allocated, at least 1 even for an empty segment. The cache's total counts Size
    // instead.
    vex_uint64 Capacity = 0;
    vex_uint64 Size = 0;
};
using tSegmentRef = std::shared_ptr<tSegmentData>;

// --- segment cache --------------------------------------------------------------------------------
using tSegmentKey = std::tuple<vex_uint64, vex_int64, vex_int64>; // archive serial, member, segment

// Recency and Index hold the same entries and must change together under Lock. Index stores list
// iterators, which stay valid while other entries are moved or removed.
struct tSegmentCache
{
    std::mutex Lock;
    std::list<std::pair<tSegmentKey, tSegmentRef>> Recency; // most recently used first
    std::map<tSegmentKey, std::list<std::pair<tSegmentKey, tSegmentRef>>::iterator> Index;
    // The sum of Size over the entries in Recency.
    vex_uint64 Total = 0;
};

tSegmentCache &SegmentCache()
{
    // Never deleted, so the cache stays usable while static objects are destroyed at process end.
    static tSegmentCache *cache = new tSegmentCache();
    return *cache;
}

std::atomic<vex_uint64> InflationCount{0};

tSegmentRef SearchSegmentCache(const tSegmentKey &key)
{
    tSegmentCache &c = SegmentCache();
    std::lock_guard<std::mutex> lock(c.Lock);
    auto it = c.Index.find(key);
    if (it == c.Index.end())
        return nullptr;
    // Moves the entry to the front without copying it, so the iterator held in Index remains good.
    c.Recency.splice(c.Recency.begin(), c.Recency, it->second);
    // The caller receives a share in the data, so an entry dropped from the cache meanwhile lives
    // on until its last user lets go.
    return it->second->second;
}

void PushSegmentCache(const tSegmentKey &key, const tSegmentRef &data)
{
    tSegmentCache &c = SegmentCache();
    std::lock_guard<std::mutex> lock(c.Lock);
    auto it = c.Index.find(key);
    // Two threads can both miss the same segment and inflate it. The later one replaces the
    // earlier, whose size must leave Total first or it would be counted twice.
    if (it != c.Index.end())
    {
        c.Total -= it->second->second->Size;
        c.Recency.erase(it->second);
        c.Index.erase(it);
    }
    c.Recency.emplace_front(key, data);
    c.Index[key] = c.Recency.begin();
    c.Total += data->Size;
    // Drops the least recently used entries. With a limit of 100, adding 50 to an entry of 60
    // makes 110, and the 60 goes. An entry above the limit by itself is dropped too, but its
    // caller still holds the data.
    while (c.Total > NYXSegmentCacheLimit && !c.Recency.empty())
    {
        c.Total -= c.Recency.back().second->Size;
        c.Index.erase(c.Recency.back().first);
        c.Recency.pop_back();
    }
}

// --- file-stream pool -----------------------------------------------------------------------------
constexpr int PoolSize = 8;
// A slot is free when Stream is null. The pool owns the streams stored here; one that is handed
// out leaves its slot, so two members never move the same file position.
struct tPoolEntry
{
    const tNYXArchive *Archive = nullptr;
    tVEXBinaryStream *Stream = nullptr;
    // The pool's counter at the time the stream was put back; the smallest value is the oldest.
    vex_uint32 Age = 0;
};

struct tPool
{
    std::mutex Lock;
    tPoolEntry Entries[PoolSize];
    vex_uint32 Counter = 0;
    // Set once the exit handler has been registered.
    bool Created = false;
    // Atomic because it is also read before Lock is taken.
    std::atomic<bool> ShutDown{false};
};

tPool &Pool()
{
    static tPool *pool = new tPool();
    return *pool;
}

void ShutdownPool()
{
    tPool &p = Pool();
    std::lock_guard<std::mutex> lock(p.Lock);
    // Set under the lock, so a release that is waiting for it sees the flag and deletes its stream
    // instead of storing it in an emptied pool.
    p.ShutDown = true;
    for (tPoolEntry &e : p.Entries)
    {
        delete e.Stream;
        e = tPoolEntry();
    }
}


std::atomic<tNYXQB8ArchiveExtractionFilter> ExtractionFilter{nullptr};

// --- member stream --------------------------------------------------------------------------------
class tNYXQB8ArchiveStream : public tVEXBinaryStream
{
public:
    tNYXQB8ArchiveStream(tNYXQB8Archive *owner, vex_int64 index, tVEXBinaryStream *file)
        : Owner(owner), MemberIndex(index), Item(owner->GetItem(index)), FileStream(file),
          Size(Item.UncompressedSize)
    {
        // Item refers into the archive's own list, so the archive must outlive this stream.
        Owner->AddRef();
        // Segments[0] exists because the index reader refuses a member without a segment.
        SegmentRemaining = Item.Segments[0].UncompressedSize;
    }
    ~tNYXQB8ArchiveStream() override
    {
        // The file goes back before the archive is let go: Release may destroy the archive, and
        // its destructor can discard just those streams that are already in the pool.
        NYXReleaseArchiveFileStream(Owner, FileStream);
        SegmentData.reset();
        Owner->Release();
    }

    vex_uint64 Seek(vex_int64 offset, vex_int whence) override
    {
        vex_int64 target;
        switch (whence)
        {
        case 0: target = offset; break;
        case 1: target = static_cast<vex_int64>(Position) + offset; break;
        case 2: target = static_cast<vex_int64>(Size) + offset; break;
        default: return Position;
        }
        // A target outside 0 to Size is ignored and the old position returned, so callers detect
        // failure by comparing. Size itself is allowed and means the end.
        if (target >= 0 && static_cast<vex_uint64>(target) <= Size)
            SeekToPosition(static_cast<vex_uint64>(target));
        return Position;
    }

    vex_uint Read(void *buffer, vex_uint count) override
    {
        // A read of nothing still prepares the current segment, so its errors show here, before
        // any data is asked for.
        if (count == 0)
        {
            EnsureSegment();
            return 0;
        }
        vex_uint done = 0;
        auto *out = static_cast<std::uint8_t *>(buffer);
        while (done < count)
        {
            // Segments of length zero are passed over here as well, since the loop tests again
            // after each step.
            if (SegmentRemaining == 0)
            {
                if (!OpenNextSegment())
                    break;
                continue;
            }
            // A piece never crosses a segment border. With segments of 100 and 50, reading 30
            // bytes at position 90 takes 10 from the first and 20 from the second.
            vex_uint piece = static_cast<vex_uint>(std::min<vex_uint64>(count - done, SegmentRemaining));
            const tNYXQB8ArchiveSegment &seg = Item.Segments[static_cast<size_t>(Current)];
            // A piece as long as the segment implies that reading starts at its first byte.
            if (!SegmentOpened && seg.IsCompressed && seg.UncompressedSize >= CachedSegmentLimit && piece == seg.UncompressedSize)
            {
                // a whole large segment wanted at once is inflated straight into the caller's buffer
                SegmentData.reset();
                // No copy is kept of these bytes, so a later seek back into the segment has to
                // inflate it again.
                LastOpened = -1;
                InflateInto(seg, out + done);
                SegmentOpened = true;
            }
            else
                EnsureSegment();
            if (!seg.IsCompressed)
                ReadArchive(out + done, piece);
            else if (SegmentData) // else inflated in place above
                std::memcpy(out + done, SegmentData->Buffer.get() + SegmentPosition, piece);
            // The filter sees the caller's copy of each piece, after the bytes are in place and
            // before Position moves on. Cached segment data stays unfiltered and is filtered anew
            // on each read.
            if (tNYXQB8ArchiveExtractionFilter filter = ExtractionFilter.load(std::memory_order_acquire))
            {
                tNYXQB8ExtractionFilterInfo info{sizeof(tNYXQB8ExtractionFilterInfo), 1, Position, out + done,
                                                 piece, Item.Checksum, 0};
                filter(&info);
            }
            // These advance together after the piece has succeeded; if a read throws, the position
            // still names the start of the failed piece.
            SegmentPosition += piece;
            Position += piece;
            SegmentRemaining -= piece;
            done += piece;
        }
        return done;
    }

    vex_uint Write(const void *, vex_uint) override { return 0; }
    vex_uint64 GetSize() override { return Size; }

private:
    void EnsureSegment()
    {
        if (SegmentOpened)
            return;
        const tNYXQB8ArchiveSegment &seg = Item.Segments[static_cast<size_t>(Current)];
        // After a seek within the same compressed segment, SegmentData is still right and nothing
        // is done. A plain segment needs the file itself moved, even when it was the last one
        // opened.
        if (Current != LastOpened || !seg.IsCompressed)
        {
            tSegmentRef previous;
            if (Current != LastOpened)
            {
                previous = std::move(SegmentData);
                LastOpened = -1; // nothing is prepared until this one is: a failed inflation leaves no stale data
            }
            // The seek is made once; later pieces of a plain segment rely on the file position
            // following on, as no one else uses this file stream.
            if (!seg.IsCompressed)
                SeekArchive(seg.Start + SegmentPosition);
            else if (seg.UncompressedSize < CachedSegmentLimit)
            {
                tSegmentKey key{Owner->GetSerial(), MemberIndex, Current};
                SegmentData = SearchSegmentCache(key);
                if (!SegmentData)
                {
                    // No spare is offered, because this buffer is shared with the cache and a
                    // re-used one could be far larger than the Size counted there.
                    SegmentData = Inflate(seg, nullptr);
                    PushSegmentCache(key, SegmentData);
                }
            }
            else
                SegmentData = Inflate(seg, std::move(previous));
        }
        // Reached when the preparation has succeeded; after an error the next read tries again.
        SegmentOpened = true;
        LastOpened = Current;
    }

    // spare: the stream's last segment data, re-used when nothing else holds it and it is large enough
    tSegmentRef Inflate(const tNYXQB8ArchiveSegment &seg, tSegmentRef spare)
    {
        tSegmentRef data = std::move(spare);
        // A use count above 1 means the cache or another stream still reads this buffer, so it
        // must not be overwritten.
        if (!data || data.use_count() != 1 || data->Capacity < seg.UncompressedSize)
        {
            data = std::make_shared<tSegmentData>();
            data->Capacity = std::max<vex_uint64>(seg.UncompressedSize, 1);
            data->Buffer.reset(new std::uint8_t[static_cast<size_t>(data->Capacity)]);
        }
        InflateInto(seg, data->Buffer.get());
        data->Size = seg.UncompressedSize;
        return data;
    }

    void InflateInto(const tNYXQB8ArchiveSegment &seg, std::uint8_t *target)
    {
        SeekArchive(seg.Start);
        // Packed grows and never shrinks, so it may hold more than this segment; StoredSize sets
        // how much is read and inflated.
        if (Packed.size() < seg.StoredSize)
            Packed.resize(static_cast<size_t>(seg.StoredSize));
        ReadArchive(Packed.data(), static_cast<vex_uint>(seg.StoredSize));
        std::uint8_t dummy = 0;
        uLongf length = static_cast<uLongf>(seg.UncompressedSize);
        int rc = uncompress(seg.UncompressedSize ? target : &dummy, &length, Packed.data(), static_cast<uLong>(seg.StoredSize));
        // Counted before the result is checked, so failed inflations are included.
        InflationCount.fetch_add(1, std::memory_order_relaxed);
        if (rc != Z_OK || length != seg.UncompressedSize)
            NYXThrowExceptionMessage(NYXUncompressionFailed);
    }

    // The archive file read and moved in: its errors (a file cut or changed under the game) say which
    // member of which archive was being read.
    [[noreturn]] void ThrowNamed(const eVEXError &e)
    {
        // Appends the place to the original message in the form " : archive>member".
        throw eVEXError(e.GetMessage() + u" : " + Owner->GetArchiveName() + u">" + ttstr(Item.Name.c_str()));
    }
    void ReadArchive(void *buffer, vex_uint size)
    {
        try
        {
            FileStream->ReadExact(buffer, size);
        }
        catch (const eVEXError &e)
        {
            ThrowNamed(e);
        }
    }
    void SeekArchive(vex_uint64 position)
    {
        try
        {
            FileStream->SeekTo(static_cast<vex_int64>(position));
        }
        catch (const eVEXError &e)
        {
            ThrowNamed(e);
        }
    }

    void SeekToPosition(vex_uint64 pos)
    {
        if (pos == Position)
            return;
        const auto &segs = Item.Segments;
        size_t low = 0, high = segs.size();
        // Finds the last segment whose Offset is at most pos. With offsets 0, 100 and 150 and pos
        // 120, low becomes 1, then high becomes 2, which leaves segment 1 at SegmentPosition 20.
        // For pos equal to Size, nothing remains and Read gives 0.
        while (high - low > 1)
        {
            size_t mid = low + (high - low) / 2;
            if (segs[mid].Offset <= pos)
                low = mid;
            else
                high = mid;
        }
        Current = static_cast<vex_int64>(low);
        // LastOpened is kept, so EnsureSegment can tell that the data of the same segment is still
        // at hand.
        SegmentOpened = false;
        SegmentPosition = pos - segs[low].Offset;
        SegmentRemaining = segs[low].UncompressedSize - SegmentPosition;
        Position = pos;
    }

    bool OpenNextSegment()
    {
        // At the last segment nothing is changed, so repeated reads at the end keep giving 0.
        if (Current + 1 >= static_cast<vex_int64>(Item.Segments.size()))
            return false;
        Current++;
        const tNYXQB8ArchiveSegment &seg = Item.Segments[static_cast<size_t>(Current)];
        SegmentOpened = false;
        SegmentPosition = 0;
        SegmentRemaining = seg.UncompressedSize;
        Position = seg.Offset;
        return true; // prepared by the next piece read from it
    }

    tNYXQB8Archive *Owner;
    vex_int64 MemberIndex;
    // Stays valid because the archive's list does not change after its constructor and Owner holds
    // a reference.
    const tNYXQB8Archive::tArchiveItem &Item;
    tVEXBinaryStream *FileStream;
    vex_uint64 Size;
    vex_int64 Current = 0;
    // The segment that SegmentData or the file position was last prepared for; -1 for none.
    vex_int64 LastOpened = -1;
    vex_uint64 Position = 0;
    vex_uint64 SegmentPosition = 0;
    vex_uint64 SegmentRemaining = 0;
    tSegmentRef SegmentData;
    std::vector<std::uint8_t> Packed; // the stored bytes of the segment being inflated
    bool SegmentOpened = false;
};
} // namespace

tVEXBinaryStream *NYXCreateQB8MemberStream(tNYXQB8Archive *owner, vex_int64 index, tVEXBinaryStream *file)
{
    return new tNYXQB8ArchiveStream(owner, index, file);
}

void NYXSetQB8ArchiveExtractionFilter(tNYXQB8ArchiveExtractionFilter filter)
{
    ExtractionFilter.store(filter, std::memory_order_release);
}

tVEXBinaryStream *NYXGetArchiveFileStream(tNYXArchive *archive, const ttstr &name)
{
    tPool &p = Pool();
    if (p.ShutDown)
        return NYXOpenStorageStream(name, NYX_BS_READ);
    std::lock_guard<std::mutex> lock(p.Lock);
    // Registered on the first request, before any stream can be stored, since release deletes
    // streams until Created is set.
    if (!p.Created)
        NYXAddAtExitHandler(10000, ShutdownPool); // late, after the archive cache is emptied
    p.Created = true;
    for (tPoolEntry &e : p.Entries)
        if (e.Stream && e.Archive == archive)
        {
            tVEXBinaryStream *stream = e.Stream;
            // Clearing the slot passes ownership to the caller, who gives the stream back through
            // NYXReleaseArchiveFileStream.
            e = tPoolEntry();
            return stream;
        }
    return NYXOpenStorageStream(name, NYX_BS_READ);
}

void NYXReleaseArchiveFileStream(tNYXArchive *archive, tVEXBinaryStream *stream)
{
    tPool &p = Pool();
    if (p.ShutDown)
    {
        delete stream;
        return;
    }
    std::lock_guard<std::mutex> lock(p.Lock);
    // Checked again because shutdown may have run between the first test and taking the lock.
    if (p.ShutDown || !p.Created)
    {
        delete stream;
        return;
    }
    tPoolEntry *slot = nullptr;
    for (tPoolEntry &e : p.Entries)
        if (!e.Stream)
        {
            slot = &e;
            break;
        }
    // With all slots taken, the one with the smallest Age gives way: of ages 5, 3 and 9, the
    // stream with 3 is deleted and its slot used.
    if (!slot)
    {
        slot = &p.Entries[0];
        for (tPoolEntry &e : p.Entries)
            if (e.Age < slot->Age)
                slot = &e;
        delete slot->Stream;
    }
    *slot = tPoolEntry{archive, stream, ++p.Counter};
}

void NYXDiscardArchiveFileStreams(tNYXArchive *archive)
{
    tPool &p = Pool();
    std::lock_guard<std::mutex> lock(p.Lock);
    for (tPoolEntry &e : p.Entries)
        if (e.Archive == archive)
        {
            delete e.Stream;
            e = tPoolEntry();
        }
}

void NYXClearArchiveFileStreamPool()
{
    tPool &p = Pool();
    std::lock_guard<std::mutex> lock(p.Lock);
    // Streams in use by members are not in the pool and stay open; they may be pooled again when
    // released.
    for (tPoolEntry &e : p.Entries)
    {
        delete e.Stream;
        e = tPoolEntry();
    }
}

vex_int NYXCountPooledArchiveFileStreams(const tNYXArchive *archive)
{
    tPool &p = Pool();
    std::lock_guard<std::mutex> lock(p.Lock);
    vex_int n = 0;
    for (const tPoolEntry &e : p.Entries)
        n += e.Stream && (!archive || e.Archive == archive);
    return n;
}

void NYXClearSegmentCache()
{
    tSegmentCache &c = SegmentCache();
    std::lock_guard<std::mutex> lock(c.Lock);
    // Streams that still hold a segment keep its data, so its memory is freed when the last of
    // them lets go.
    c.Recency.clear();
    c.Index.clear();
    c.Total = 0;
}

vex_uint64 NYXGetSegmentInflationCount() { return InflationCount.load(); }

void NYXQB8OnCompactEvent(vex_int level)
{
    if (level < 10)
        return;
    NYXClearSegmentCache(); // its lock is let go before the pool's is taken
    NYXClearArchiveFileStreamPool();
}

namespace {

// Registered during start-up rather than at the first cached segment: segments are cached on any
// thread, and the hook list belongs to the main thread.
const tNYXCompactEventFunctionHook ClearSegmentCacheHook(NYXQB8OnCompactEvent);

} // namespace
