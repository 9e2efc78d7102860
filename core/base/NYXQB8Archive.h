// QB8, the system's own read-only archive format: the index reader, member streams, the pool of open
// archive files, the cache of small inflated segments and the extraction filter plug-ins may set.
#pragma once

#include "NYXArchive.h"
#include "wyfr/plugin.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct tNYXQB8ArchiveSegment
{
    vex_uint64 Start = 0;  // absolute position of the stored bytes in the archive file
    vex_uint64 Offset = 0; // position of the first uncompressed byte within the member
    vex_uint64 UncompressedSize = 0;
    vex_uint64 StoredSize = 0;
    bool IsCompressed = false;
};

class tNYXQB8Archive : public tNYXArchive
{
public:
    struct tArchiveItem
    {
        std::u16string Name; // normalised
        vex_uint32 Checksum = 0;
        vex_uint64 UncompressedSize = 0;
        vex_uint64 StoredSize = 0;
        std::vector<tNYXQB8ArchiveSegment> Segments; // never empty
    };

    // Reads the whole index; raises (and logs "(info) Failed.") on any fault.
    explicit tNYXQB8Archive(const ttstr &name);
    ~tNYXQB8Archive() override;

    vex_int64 GetCount() override { return static_cast<vex_int64>(Items.size()); }
    ttstr GetName(vex_int64 index) override;
    tVEXBinaryStream *CreateStreamByIndex(vex_int64 index) override;

    const tArchiveItem &GetItem(vex_int64 index) const { return Items[static_cast<size_t>(index)]; }
    vex_uint64 GetBase() const { return Base; }
    vex_int64 GetSegmentTotal() const { return SegmentTotal; }

private:
    void ReadIndex(tVEXBinaryStream *stream);
    void ParseIndexPart(const std::uint8_t *data, vex_uint64 size, vex_uint64 fileSize);
    std::vector<tArchiveItem> Items;
    vex_uint64 Base = 0;
    vex_int64 SegmentTotal = 0;
};

// Finds the mark: a plain archive has base 0; an executable (ELF or "MZ") carries the archive
// appended at a 16-aligned position after its image. Raises NYXCannotUnbindQB8EXE /
// NYXCannotFindQB8Mark when raise is set, else answers false.
bool NYXFindQB8Mark(tVEXBinaryStream *stream, vex_uint64 &base, bool raise, const ttstr &name);
// Whether a storage is a QB8 archive or an executable carrying one; false on every error.
bool NYXIsQB8Archive(const ttstr &name);
// The first chunk with tag in the area [start, start + size) of data; on success start and size
// become its body's. NYXReadError for a chunk that runs past the area.
bool NYXFindQB8Chunk(const std::uint8_t *data, const char tag[4], vex_uint64 &start, vex_uint64 &size);

// The extraction filter (tNYXQB8ExtractionFilterInfo and its function type: the plug-in header).
static_assert(sizeof(tNYXQB8ExtractionFilterInfo) == 40);
static_assert(offsetof(tNYXQB8ExtractionFilterInfo, Buffer) == 16);
static_assert(offsetof(tNYXQB8ExtractionFilterInfo, FileHash) == 32);

void NYXSetQB8ArchiveExtractionFilter(tNYXQB8ArchiveExtractionFilter filter);

// The pool of open archive file streams (8 across all archives, the one put back longest ago replaced).
tVEXBinaryStream *NYXGetArchiveFileStream(tNYXArchive *archive, const ttstr &name);
void NYXReleaseArchiveFileStream(tNYXArchive *archive, tVEXBinaryStream *stream);
void NYXDiscardArchiveFileStreams(tNYXArchive *archive);
void NYXClearArchiveFileStreamPool();
// Pooled streams of one archive, or of all when archive is null.
vex_int NYXCountPooledArchiveFileStreams(const tNYXArchive *archive);

// The cache of inflated compressed segments below 1 MiB (NYXSegmentCacheLimit bytes in all).
void NYXClearSegmentCache();
// The answer to a compact event (for the events unit to hook): from level 10 (deactivation, minimising)
// the segment cache and then the file-stream pool are emptied; lower levels do nothing.
void NYXQB8OnCompactEvent(vex_int level);
// How many segments have been inflated since start: lets tests see the cache at work.
vex_uint64 NYXGetSegmentInflationCount();
