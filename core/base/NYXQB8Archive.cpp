// The QB8 index reader and the mark search, including archives appended to an executable.
#include "NYXQB8Archive.h"
#include "NYXQB8Internal.h"

#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "VEXError.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <zlib.h>

namespace
{
// Sizes read from an index must stay below this before they are cast to vex_uint, uLong or uLongf,
// so the casts do not cut them short.
constexpr vex_uint64 Limit32 = vex_uint64(1) << 32;
// A multiple of 16, so stepping by 16 inside a block keeps the same alignment in the whole file.
// The 11-byte mark at an aligned position cannot straddle two blocks either: the last candidate of
// a full block is 0x3fff0, and 0x3fff0 + 11 is below 0x40000.
constexpr vex_uint32 MarkSearchBlock = 0x40000;
constexpr size_t MarkLength = 11;

// Built at run time, so that the executable's own bytes never hold the mark an appended archive
// is found by.
volatile std::uint8_t MarkKey = 0x5a;
void GetMark(std::uint8_t mark[MarkLength])
{
    static const std::uint8_t scrambled[MarkLength] = {0x51 ^ 0x5a, 0x42 ^ 0x5a, 0x38 ^ 0x5a, 0x0d ^ 0x5a,
                                                       0x0a ^ 0x5a, 0x20 ^ 0x5a, 0x0a ^ 0x5a, 0x1a ^ 0x5a,
                                                       0x8b ^ 0x5a, 0x67 ^ 0x5a, 0x01 ^ 0x5a};
    // MarkKey is volatile, so the compiler has to read it here and cannot fold the XOR back into a
    // plain constant in the binary.
    for (size_t i = 0; i < MarkLength; i++)
        mark[i] = static_cast<std::uint8_t>(scrambled[i] ^ MarkKey);
}

[[noreturn]] void ReadError() { NYXThrowExceptionMessage(NYXReadError); }

// Decodes a little-endian number of up to 8 bytes at any alignment. It starts from the highest
// byte: 34 12 with bytes = 2 gives 0x12 first, then 0x1234.
vex_uint64 LE(const std::uint8_t *p, int bytes)
{
    vex_uint64 v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

// Reads up to size bytes at pos; answers the count.
vex_uint64 ReadAt(tVEXBinaryStream *stream, vex_uint64 pos, void *buffer, vex_uint size)
{
    // A failed seek counts as zero bytes read, so callers need only compare the count with what
    // they asked for.
    if (stream->Seek(static_cast<vex_int64>(pos), 0) != pos)
        return 0;
    vex_uint done = 0;
    // Read may deliver less than was asked, so it is repeated until the buffer is full or a call
    // gives nothing.
    while (done < size)
    {
        vex_uint n = stream->Read(static_cast<std::uint8_t *>(buffer) + done, size - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// A candidate base is taken when its first index part lies inside the file with a valid encoding.
bool IsPlausibleBase(tVEXBinaryStream *stream, vex_uint64 base, vex_uint64 fileSize)
{
    std::uint8_t head[8];
    // The subtraction needs base <= fileSize, which holds because ScanForMark passes positions
    // inside a block it has just read. The 8 bytes after the mark are the offset of the first
    // index part.
    if (fileSize - base < MarkLength + 8 || ReadAt(stream, base + MarkLength, head, 8) != 8)
        return false;
    vex_uint64 offset = LE(head, 8);
    // Index offsets count from the mark and not from the start of the file, so the limit is what
    // remains after base.
    if (offset >= fileSize - base)
        return false;
    std::uint8_t flags = 0;
    // The low three bits select the encoding; 0 (plain) and 1 (deflated) are the values ReadIndex
    // accepts.
    return ReadAt(stream, base + offset, &flags, 1) == 1 && (flags & 7) <= 1;
}

// Looks for the mark at every 16th byte starting at from, which must itself be a multiple of 16.
// Base is written on success alone.
bool ScanForMark(tVEXBinaryStream *stream, vex_uint64 from, vex_uint64 fileSize, vex_uint64 &base)
{
    std::uint8_t mark[MarkLength];
    GetMark(mark);
    std::vector<std::uint8_t> block(MarkSearchBlock);
    for (vex_uint64 pos = from; pos < fileSize; pos += MarkSearchBlock)
    {
        vex_uint64 got = ReadAt(stream, pos, block.data(), MarkSearchBlock);
        if (got == 0)
            return false;
        // Bytes that merely look like the mark do not end the search: a match that fails
        // IsPlausibleBase is passed over and the scan goes on with the next aligned position.
        for (vex_uint64 at = 0; at + MarkLength <= got; at += 16)
            if (std::memcmp(block.data() + at, mark, MarkLength) == 0 && IsPlausibleBase(stream, pos + at, fileSize))
            {
                base = pos + at;
                return true;
            }
    }
    return false;
}

// The end of an ELF image: the furthest end of its headers, segments and sections with file bytes.
// Answers false for a damaged image (a table or piece past the end of the file).
bool GetELFImageEnd(tVEXBinaryStream *stream, vex_uint64 fileSize, vex_uint64 &end)
{
    std::uint8_t h[64];
    vex_uint64 got = ReadAt(stream, 0, h, sizeof(h));
    // 52 bytes is the size of a 32-bit ELF header, the smaller of the two kinds; the 64-byte
    // minimum is checked once the class is known.
    if (got < 52 || h[5] != 1) // little-endian images only
        return false;
    bool is64 = h[4] == 2;
    if (!is64 && h[4] != 1)
        return false;
    if (is64 && got < 64)
        return false;
    // The same header fields lie at different offsets and have different widths in the two ELF
    // classes, hence a pair of reads for each value.
    vex_uint64 phoff = is64 ? LE(h + 32, 8) : LE(h + 28, 4);
    vex_uint64 shoff = is64 ? LE(h + 40, 8) : LE(h + 32, 4);
    vex_uint64 ehsize = is64 ? LE(h + 52, 2) : LE(h + 40, 2);
    vex_uint64 phentsize = is64 ? LE(h + 54, 2) : LE(h + 42, 2);
    vex_uint64 phnum = is64 ? LE(h + 56, 2) : LE(h + 44, 2);
    vex_uint64 shentsize = is64 ? LE(h + 58, 2) : LE(h + 46, 2);
    vex_uint64 shnum = is64 ? LE(h + 60, 2) : LE(h + 48, 2);
    end = std::max<vex_uint64>(ehsize, is64 ? 64 : 52);
    // Tests the size against the room left instead of adding first, so huge values cannot wrap
    // round. In a file of 1000 bytes, offset 900 with size 200 fails because 200 > 100.
    auto extend = [&](vex_uint64 offset, vex_uint64 size) {
        if (offset > fileSize || size > fileSize - offset)
            return false;
        end = std::max(end, offset + size);
        return true;
    };
    if (end > fileSize)
        return false;
    // An entry may be larger than the standard size, as phentsize serves as the stride, but not
    // smaller, because the loop below reads a full standard entry from each. Both factors are
    // 16-bit values, so the product fits.
    if (phnum && (phentsize < (is64 ? 56u : 32u) || !extend(phoff, phnum * phentsize)))
        return false;
    if (shnum && (shentsize < (is64 ? 64u : 40u) || !extend(shoff, shnum * shentsize)))
        return false;
    std::uint8_t e[64];
    for (vex_uint64 i = 0; i < phnum; i++)
    {
        if (ReadAt(stream, phoff + i * phentsize, e, is64 ? 56 : 32) != (is64 ? 56u : 32u))
            return false;
        // The size in the file is used, not the size in memory: the zero-filled tail of a segment
        // takes up no file bytes.
        vex_uint64 off = is64 ? LE(e + 8, 8) : LE(e + 4, 4);
        vex_uint64 filesz = is64 ? LE(e + 32, 8) : LE(e + 16, 4);
        if (!extend(off, filesz))
            return false;
    }
    for (vex_uint64 i = 0; i < shnum; i++)
    {
        if (ReadAt(stream, shoff + i * shentsize, e, is64 ? 64 : 40) != (is64 ? 64u : 40u))
            return false;
        constexpr vex_uint64 NoBits = 8;
        // Sections of this type, such as .bss, state a size but occupy nothing in the file.
        // Counting them could move the end past the appended archive or past the file itself.
        if (LE(e + 4, 4) == NoBits)
            continue;
        vex_uint64 off = is64 ? LE(e + 24, 8) : LE(e + 16, 4);
        vex_uint64 size = is64 ? LE(e + 32, 8) : LE(e + 20, 4);
        if (!extend(off, size))
            return false;
    }
    return true;
}

ttstr NameOf(const std::u16string &s) { return s.empty() ? ttstr() : ttstr(s.c_str(), static_cast<int>(s.size())); }
} // namespace

bool NYXFindQB8Mark(tVEXBinaryStream *stream, vex_uint64 &base, bool raise, const ttstr &name)
{
    std::uint8_t head[MarkLength] = {};
    vex_uint64 got = ReadAt(stream, 0, head, MarkLength);
    vex_uint64 fileSize = stream->GetSize();
    bool elf = got >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    bool mz = got >= 2 && head[0] == 'M' && head[1] == 'Z';
    if (elf || mz)
    {
        // An MZ file keeps this value, since no image end is worked out for it; its scan begins at
        // byte 16.
        vex_uint64 end = 16;
        // For ELF the scan starts after the image, rounded up to 16: an end of 1000 gives (1000 +
        // 15) & ~15 = 1008. A damaged ELF image is not scanned at all.
        if ((!elf || GetELFImageEnd(stream, fileSize, end)) &&
            ScanForMark(stream, std::max<vex_uint64>(16, (end + 15) & ~vex_uint64(15)), fileSize, base))
            return true;
        if (raise)
            NYXThrowExceptionMessage(NYXCannotUnbindQB8EXE, name);
        return false;
    }
    std::uint8_t mark[MarkLength];
    GetMark(mark);
    // Outside an executable the mark counts at position 0 alone; no search is made. A file shorter
    // than the mark fails on got.
    if (got == MarkLength && std::memcmp(head, mark, MarkLength) == 0)
    {
        base = 0;
        return true;
    }
    if (raise)
        NYXThrowExceptionMessage(NYXCannotFindQB8Mark, name);
    return false;
}

bool NYXIsQB8Archive(const ttstr &name)
{
    try
    {
        std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(name, NYX_BS_READ));
        vex_uint64 base = 0;
        return NYXFindQB8Mark(stream.get(), base, false, name);
    }
    catch (...)
    {
        return false;
    }
}

bool NYXFindQB8Chunk(const std::uint8_t *data, const char tag[4], vex_uint64 &start, vex_uint64 &size)
{
    // A chunk is a 4-byte tag, an 8-byte body size and the body. Chunks with other tags are
    // stepped over: with a body of 10, the next chunk starts 22 bytes on. When the tag is not
    // found, start and size keep the values the caller gave.
    vex_uint64 walked = 0;
    while (walked < size)
    {
        // A remainder too short for a chunk head is an error and not the end of the list.
        if (size - walked < 12)
            ReadError();
        const std::uint8_t *chunk = data + start + walked;
        vex_uint64 body = LE(chunk + 4, 8);
        // The check above guarantees 12 bytes, so the subtraction cannot wrap, and walked never
        // passes size.
        if (body >= Limit32 || body > size - walked - 12)
            ReadError();
        if (std::memcmp(chunk, tag, 4) == 0)
        {
            start = start + walked + 12;
            size = body;
            return true;
        }
        walked += 12 + body;
    }
    return false;
}

tNYXQB8Archive::tNYXQB8Archive(const ttstr &name) : tNYXArchive(name)
{
    // This stream serves the index alone and is closed when the constructor ends; members are read
    // through streams from the pool.
    std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(name, NYX_BS_READ));
    NYXAddLog(ttstr(u"(info) Trying to read QB8 virtual file system information from : ") + name);
    try
    {
        ReadIndex(stream.get());
    }
    catch (...)
    {
        NYXAddLog(u"(info) Failed.");
        throw;
    }
    NYXAddLog(ttstr(u"(info) Done. (contains ") + ttstr(std::to_string(Items.size()).c_str()) + u" file(s), " +
              ttstr(std::to_string(SegmentTotal).c_str()) + u" segment(s))");
}

// The pool recognises an archive by its address. Entries left behind could be handed to a later
// archive created at the same address.
tNYXQB8Archive::~tNYXQB8Archive() { NYXDiscardArchiveFileStreams(this); }

void tNYXQB8Archive::ReadIndex(tVEXBinaryStream *stream)
{
    NYXFindQB8Mark(stream, Base, true, GetArchiveName());
    vex_uint64 fileSize = stream->GetSize();
    if (Base > fileSize)
        ReadError();
    // The offset of the first index part stands directly behind the mark, where the loop's first
    // read expects it.
    stream->SeekTo(static_cast<vex_int64>(Base + MarkLength));
    std::set<vex_uint64> visited; // an index chain that comes back to a part would never end
    for (;;)
    {
        vex_uint64 offset = stream->ReadInt64LE();
        // Refuses an offset outside the archive, and one seen before, so the chain must end after
        // finitely many parts.
        if (offset >= fileSize - Base || !visited.insert(offset).second)
            ReadError();
        vex_uint64 pos = Base + offset;
        stream->SeekTo(static_cast<vex_int64>(pos));
        std::uint8_t flags = 0;
        stream->ReadExact(&flags, 1);
        std::vector<std::uint8_t> index;
        switch (flags & 7)
        {
        case 0:
        {
            vex_uint64 size = stream->ReadInt64LE();
            // The 9 bytes are the flag byte and the 8-byte size already read from this part. The
            // stated size is checked before the vector is allocated.
            if (size >= Limit32 || size > fileSize - (pos + 9))
                ReadError();
            index.resize(static_cast<size_t>(size));
            stream->ReadExact(index.data(), static_cast<vex_uint>(size));
            break;
        }
        case 1:
        {
            vex_uint64 csize = stream->ReadInt64LE();
            vex_uint64 usize = stream->ReadInt64LE();
            // Here 17 bytes precede the data: the flag byte and two 8-byte sizes.
            if (csize >= Limit32 || usize >= Limit32 || csize > fileSize - (pos + 17))
                ReadError();
            // deflate never exceeds about 1032:1, so a larger stated size cannot be what it gives
            if (usize > csize * 1032 + 1024)
                NYXThrowExceptionMessage(NYXUncompressionFailed);
            std::vector<std::uint8_t> packed(static_cast<size_t>(csize));
            stream->ReadExact(packed.data(), static_cast<vex_uint>(csize));
            index.resize(static_cast<size_t>(usize));
            std::uint8_t dummy = 0;
            uLongf destLen = static_cast<uLongf>(usize);
            // An empty vector may have a null data pointer, so zlib is given the address of dummy
            // when nothing is to be written.
            int rc = uncompress(usize ? index.data() : &dummy, &destLen, packed.data(), static_cast<uLong>(csize));
            // Output shorter than the stated size is a failure as well, even when zlib reports
            // success.
            if (rc != Z_OK || destLen != usize)
                NYXThrowExceptionMessage(NYXUncompressionFailed);
            break;
        }
        default:
            ReadError();
        }
        ParseIndexPart(index.data(), index.size(), fileSize);
        // The high bit says that another part follows. Its offset comes right after this part's
        // data, where the stream now stands, so nothing may move the stream before the next turn.
        if (!(flags & 0x80))
            break;
    }
    // Sorting waits until the parts have all been read, as it changes the member indices. Being
    // stable, it keeps members of equal name in index order.
    std::stable_sort(Items.begin(), Items.end(),
                     [](const tArchiveItem &a, const tArchiveItem &b) { return a.Name < b.Name; });
}

void tNYXQB8Archive::ParseIndexPart(const std::uint8_t *data, vex_uint64 total, vex_uint64 fileSize)
{
    vex_uint64 areaStart = 0;
    for (;;)
    {
        vex_uint64 start = areaStart, size = total - areaStart;
        if (!NYXFindQB8Chunk(data, "File", start, size))
            break;
        // The next search begins behind this File chunk's body. The searches below use copies of
        // start and size, so the inner chunks may come in any order.
        areaStart = start + size;
        tArchiveItem item;

        vex_uint64 cs = start, cz = size;
        // 22 bytes are the fixed fields: 4 of flags not used here, two 8-byte sizes and a 2-byte
        // name length.
        if (!NYXFindQB8Chunk(data, "info", cs, cz) || cz < 22)
            ReadError();
        const std::uint8_t *info = data + cs;
        item.UncompressedSize = LE(info + 4, 8);
        item.StoredSize = LE(info + 12, 8);
        vex_uint64 nameLength = LE(info + 20, 2);
        // The length counts 16-bit units: a name of 5 units needs 22 + 10 = 32 bytes.
        if (nameLength > 32767 || 22 + nameLength * 2 > cz)
            ReadError();
        for (vex_uint64 i = 0; i < nameLength; i++)
        {
            char16_t unit = static_cast<char16_t>(LE(info + 22 + i * 2, 2));
            if (unit == 0)
                break;
            item.Name.push_back(unit);
        }
        ttstr normalized = NYXNormalizeArchiveMemberName(NameOf(item.Name));
        item.Name.assign(normalized.c_str(), static_cast<size_t>(normalized.GetLen()));

        cs = start, cz = size;
        if (!NYXFindQB8Chunk(data, "segm", cs, cz) || cz < 28)
            ReadError(); // a member needs a segment to be read at all
        vex_uint64 offset = 0;
        // Each entry is 28 bytes: a 4-byte flag word, then position, uncompressed size and stored
        // size of 8 bytes each.
        for (vex_uint64 at = 0; at + 28 <= cz; at += 28)
        {
            const std::uint8_t *e = data + cs + at;
            tNYXQB8ArchiveSegment seg;
            vex_uint32 encoding = static_cast<vex_uint32>(LE(e, 4)) & 7;
            vex_uint64 stored = LE(e + 4, 8);
            seg.UncompressedSize = LE(e + 12, 8);
            seg.StoredSize = LE(e + 20, 8);
            if (encoding > 1)
                ReadError();
            seg.IsCompressed = encoding == 1;
            // The position counts from Base; its stored bytes must lie wholly inside the file.
            if (stored > fileSize - Base || seg.StoredSize > fileSize - Base - stored)
                ReadError();
            // A compressed segment is inflated by one zlib call, so both sizes must stay below 4
            // GiB and the ratio within what deflate can reach. A plain one must have equal sizes.
            if (seg.IsCompressed
                    ? seg.UncompressedSize >= Limit32 || seg.StoredSize >= Limit32 ||
                          seg.UncompressedSize > seg.StoredSize * 1032 + 1024
                    : seg.StoredSize != seg.UncompressedSize)
                ReadError();
            seg.Start = Base + stored;
            seg.Offset = offset;
            if (seg.UncompressedSize > ~vex_uint64(0) - offset)
                ReadError();
            offset += seg.UncompressedSize;
            item.Segments.push_back(seg);
        }
        // The segments must add up to the member's size, because streams take their end from the
        // size and their positions from the offsets. Segments of 100 and 50 get offsets 0 and 100
        // and need a size of 150.
        if (offset != item.UncompressedSize)
            ReadError();

        cs = start, cz = size;
        if (!NYXFindQB8Chunk(data, "adlr", cs, cz) || cz < 4)
            ReadError();
        // Kept for the member streams, which pass it to the extraction filter.
        item.Checksum = static_cast<vex_uint32>(LE(data + cs, 4));
        SegmentTotal += static_cast<vex_int64>(item.Segments.size());
        Items.push_back(std::move(item));
    }
}

ttstr tNYXQB8Archive::GetName(vex_int64 index) { return NameOf(Items[static_cast<size_t>(index)].Name); }

tVEXBinaryStream *tNYXQB8Archive::CreateStreamByIndex(vex_int64 index)
{
    if (index < 0 || index >= GetCount())
        ReadError();
    // Until the member stream exists, this function owns the file; on failure the file goes back
    // to the pool and the error goes on.
    tVEXBinaryStream *file = NYXGetArchiveFileStream(this, GetArchiveName());
    try
    {
        return NYXCreateQB8MemberStream(this, index, file);
    }
    catch (...)
    {
        NYXReleaseArchiveFileStream(this, file);
        throw;
    }
}
