// The file version of a module: the ELF note that WYFR_FILE_VERSION (wyfr/plugin.h) puts in it, found
// through the section headers. Every offset and size is checked against the file before it is read.
#include "NYXPluginHelpers.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Reads size bytes at offset into out; false when they are not all in the file.
using tReader = std::function<bool(vex_uint64 offset, size_t size, void *out)>;

vex_uint64 Read64(const vex_uint8 *p)
{
    // Runs from p[7], the most significant byte, down to p[0], so the result is little-endian
    // whatever the host's byte order, and p needs no alignment.
    vex_uint64 v = 0;
    for (int i = 7; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

vex_uint32 Read32(const vex_uint8 *p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would not
    // fit after << 24.
    return static_cast<vex_uint32>(p[0]) | static_cast<vex_uint32>(p[1]) << 8 | static_cast<vex_uint32>(p[2]) << 16 |
           static_cast<vex_uint32>(p[3]) << 24;
}

vex_uint16 Read16(const vex_uint8 *p)
{
    return static_cast<vex_uint16>(p[0] | p[1] << 8);
}

constexpr vex_uint32 SectionTypeNote = 7;
constexpr size_t ElfHeaderSize = 64;
constexpr size_t SectionHeaderSize = 64;
constexpr vex_uint64 MaxNoteSection = 1 << 20; // version notes are tiny: larger note sections are skipped

// Looks for the note in one note section's bytes; true with the two words when it is there.
bool FindVersionNote(const std::vector<vex_uint8> &notes, vex_uint32 &high, vex_uint32 &low)
{
    size_t at = 0;
    // at never passes notes.size(), so the subtraction cannot wrap. An empty section, or a tail
    // shorter than the 12-byte note header, ends the search.
    while (notes.size() - at >= 12)
    {
        vex_uint64 namesz = Read32(&notes[at]);
        vex_uint64 descsz = Read32(&notes[at + 4]);
        vex_uint32 type = Read32(&notes[at + 8]);
        at += 12;
        // Name and descriptor are each padded to 4 bytes: a name of 5 takes 8. The sizes are held
        // in 64 bits, so 0xFFFFFFFF rounds up to 0x100000000 and fails the bounds check instead of
        // wrapping to 0.
        vex_uint64 namepadded = (namesz + 3) & ~vex_uint64(3);
        vex_uint64 descpadded = (descsz + 3) & ~vex_uint64(3);
        if (namepadded > notes.size() - at)
            return false;
        const vex_uint8 *name = &notes[at];
        at += namepadded;
        if (descpadded > notes.size() - at)
            return false;
        // The 5 bytes compared include the name's terminating NUL. The sizes are tested along with
        // the text because they also guarantee that the two words read below lie inside the
        // descriptor.
        if (namesz == 5 && std::memcmp(name, "wyfr", 5) == 0 && type == WYFR_FILE_VERSION_NOTE_TYPE && descsz == 8)
        {
            high = Read32(&notes[at]);
            low = Read32(&notes[at + 4]);
            return true;
        }
        at += descpadded;
    }
    return false;
}

bool FindVersion(vex_uint64 filesize, const tReader &read, vex_int &major, vex_int &minor, vex_int &release,
                 vex_int &build)
{
    // Cleared first, so every false return leaves 0.0.0.0. Otherwise the first matching note in
    // section table order wins.
    major = minor = release = build = 0;
    vex_uint8 header[ElfHeaderSize];
    if (filesize < ElfHeaderSize || !read(0, ElfHeaderSize, header))
        return false;
    // 64-bit little-endian ELF only: the platform's own format
    if (std::memcmp(header, "\x7f" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1)
        return false;
    vex_uint64 shoff = Read64(header + 0x28);
    vex_uint16 shentsize = Read16(header + 0x3A);
    vex_uint16 shnum = Read16(header + 0x3C);
    // shoff is compared before it is subtracted, so the difference cannot wrap, and the product of
    // two 16-bit values fits in 64 bits. Entries longer than 64 bytes are accepted: the loop steps
    // by shentsize and reads only the start of each.
    if (shnum == 0 || shentsize < SectionHeaderSize || shoff > filesize ||
        vex_uint64(shentsize) * shnum > filesize - shoff)
        return false;
    for (vex_uint16 i = 0; i < shnum; i++)
    {
        vex_uint8 section[SectionHeaderSize];
        // An unreadable table entry ends the search, while a note section with bad bounds or
        // unreadable bytes is only skipped.
        if (!read(shoff + vex_uint64(i) * shentsize, SectionHeaderSize, section))
            return false;
        if (Read32(section + 4) != SectionTypeNote)
            continue;
        vex_uint64 offset = Read64(section + 0x18);
        vex_uint64 size = Read64(section + 0x20);
        // The size comes from the file, so it is bounded before the vector below is allocated with
        // it.
        if (offset > filesize || size > filesize - offset || size > MaxNoteSection)
            continue;
        std::vector<vex_uint8> notes(size);
        if (size && !read(offset, size, notes.data()))
            continue;
        vex_uint32 high, low;
        if (FindVersionNote(notes, high, low))
        {
            // Each word packs two 16-bit parts, the first in the upper half: high 0x00010002 and
            // low 0x00030004 give 1.2.3.4.
            major = static_cast<vex_int>(high >> 16);
            minor = static_cast<vex_int>(high & 0xFFFF);
            release = static_cast<vex_int>(low >> 16);
            build = static_cast<vex_int>(low & 0xFFFF);
            return true;
        }
    }
    return false;
}

} // namespace

bool NYXGetFileVersionFromImage(const vex_uint8 *image, size_t size, vex_int &major, vex_int &minor,
                                vex_int &release, vex_int &build)
{
    return FindVersion(
        size,
        [&](vex_uint64 offset, size_t count, void *out) {
            // Testing offset first keeps size - offset from wrapping; a refused read copies
            // nothing.
            if (offset > size || count > size - offset)
                return false;
            std::memcpy(out, image + offset, count);
            return true;
        },
        major, minor, release, build);
}

bool NYXGetFileVersionOf(const char *filename, vex_int &major, vex_int &minor, vex_int &release, vex_int &build)
{
    // Cleared here too, because the early returns below never reach FindVersion.
    major = minor = release = build = 0;
    if (!filename)
        return false;
    std::ifstream file(filename, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    std::streamoff end = file.tellg();
    if (end < 0)
        return false;
    vex_uint64 filesize = static_cast<vex_uint64>(end);
    return FindVersion(
        filesize,
        [&](vex_uint64 offset, size_t count, void *out) {
            if (offset > filesize || count > filesize - offset)
                return false;
            // A short read leaves the stream's error flags set, which would make later reads fail
            // too; FindVersion goes on to other sections after one fails.
            file.clear();
            file.seekg(static_cast<std::streamoff>(offset));
            file.read(static_cast<char *>(out), static_cast<std::streamsize>(count));
            // The file may have become shorter since its size was taken, so the count actually
            // read decides.
            return file.gcount() == static_cast<std::streamsize>(count);
        },
        major, minor, release, build);
}
