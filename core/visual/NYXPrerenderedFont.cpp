// Pre-rendered font files: the checked reader, the open-file registry and the description map.
#include "NYXPrerenderedFont.h"

#include "NYXAtExit.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "VEXHash.h"
#include "NYXFont.h"
#include "NYXGlyphCache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

const char Signature[] = "NYX pre-rendered font\x1a"; // 22 bytes

vex_uint16 Get16(const vex_uint8 *p) { return static_cast<vex_uint16>(p[0] | (p[1] << 8)); }
vex_uint32 Get32(const vex_uint8 *p)
{
    return static_cast<vex_uint32>(p[0]) | (static_cast<vex_uint32>(p[1]) << 8) |
           (static_cast<vex_uint32>(p[2]) << 16) | (static_cast<vex_uint32>(p[3]) << 24);
}

// The most coverage bytes n bytes of glyph data can decode to: a run is 0x41 and a count up to 255 in
// version 0, one byte of 64 + a count up to 191 in version 1; any other byte is one.
vex_uint64 MostDecodedBytes(vex_uint8 version, vex_uint64 n) { return version == 0 ? n / 2 * 255 + n % 2 : n * 191; }

[[noreturn]] void Fail(const vex_char *reason)
{
    NYXThrowExceptionMessage(NYXPrerenderedFontMappingFailed, ttstr(reason));
}

} // namespace

// --- The file image ---------------------------------------------------------------------------------------

tNYXPrerenderedFontImage::tNYXPrerenderedFontImage(const vex_uint8 *data, size_t size) : Data(data), Size(size)
{
    if (size < HeaderSize || std::memcmp(data, Signature, 22) != 0)
        Fail(u"Signature not found or invalid pre-rendered font file.");
    if (data[23] != 2) Fail(u"Not a 16-bit UNICODE font file.");
    Version = data[22];
    if (Version > 1) Fail(u"Invalid header version.");
    Count = Get32(data + 24);
    CodeTable = Get32(data + 28);
    Records = Get32(data + 32);
    // Both tables lie inside the file (64-bit sums cannot wrap here).
    const vex_uint64 count = Count;
    if (CodeTable > size || count * 2 > size - CodeTable || Records > size || count * RecordSize > size - Records)
        Fail(u"Invalid glyph table.");
    for (vex_uint32 i = 0; i < Count; i++) {
        if (i > 0 && GetCode(i) <= GetCode(i - 1)) Fail(u"Invalid glyph table.");
        tNYXPrerenderedGlyph g = GetGlyph(i);
        if (g.Width == 0 || g.Height == 0) continue; // its offset is never read
        // its pixels must be able to come from the data between its offset and the file's end
        if (g.Offset >= size || static_cast<vex_uint64>(g.Width) * g.Height > MostDecodedBytes(Version, size - g.Offset))
            Fail(u"Invalid glyph table.");
    }
}

vex_char tNYXPrerenderedFontImage::GetCode(vex_uint32 index) const
{
    return static_cast<vex_char>(Get16(Data + CodeTable + static_cast<size_t>(index) * 2));
}

tNYXPrerenderedGlyph tNYXPrerenderedFontImage::GetGlyph(vex_uint32 index) const
{
    const vex_uint8 *p = Data + Records + static_cast<size_t>(index) * RecordSize;
    tNYXPrerenderedGlyph g;
    g.Offset = Get32(p);
    g.Width = Get16(p + 4);
    g.Height = Get16(p + 6);
    g.OriginX = static_cast<vex_int16>(Get16(p + 8));
    g.OriginY = static_cast<vex_int16>(Get16(p + 10));
    g.IncX = static_cast<vex_int16>(Get16(p + 12));
    g.IncY = static_cast<vex_int16>(Get16(p + 14));
    g.Advance = static_cast<vex_int16>(Get16(p + 16));
    return g;
}

vex_int64 tNYXPrerenderedFontImage::Find(vex_char ch) const
{
    if (Count == 0) return -1;
    vex_uint32 lo = 0, hi = Count;
    while (hi - lo > 1) {
        vex_uint32 mid = lo + (hi - lo) / 2;
        if (ch < GetCode(mid)) hi = mid;
        else lo = mid;
    }
    return GetCode(lo) == ch ? static_cast<vex_int64>(lo) : -1;
}

void tNYXPrerenderedFontImage::Retrieve(const tNYXPrerenderedGlyph &glyph, vex_uint8 *dest, vex_int pitch) const
{
    const vex_int width = glyph.Width, height = glyph.Height;
    if (width == 0 || height == 0) return;
    for (vex_int y = 0; y < height; y++) std::memset(dest + static_cast<ptrdiff_t>(y) * pitch, 0, width);
    const size_t total = static_cast<size_t>(width) * height;
    size_t out = 0;
    vex_int x = 0;
    vex_uint8 *row = dest;
    vex_uint8 last = 0; // a leading run repeats 0
    auto put = [&](vex_uint8 v) {
        row[x] = v;
        if (++x == width) {
            x = 0;
            row += pitch;
        }
        out++;
    };
    size_t in = glyph.Offset;
    while (out < total && in < Size) {
        vex_uint8 b = Data[in++];
        size_t run = 0;
        if (Version == 0) {
            if (b == 0x41) {
                if (in >= Size) break;
                run = Data[in++];
            } else {
                put(last = b);
                continue;
            }
        } else {
            if (b >= 0x41) run = b - 64;
            else {
                put(last = b);
                continue;
            }
        }
        run = std::min(run, total - out);
        while (run--) put(last);
    }
}

// --- Open files -------------------------------------------------------------------------------------------

// The file's bytes in memory of the font's own, read-only once read.
struct tNYXPrerenderedFont::tMapping {
    void *View = MAP_FAILED;
    size_t Size = 0;

    ~tMapping()
    {
        if (View != MAP_FAILED) munmap(View, Size);
    }
};

namespace {

// Open files by normalised storage name.
tVEXHashTable<ttstr, tNYXPrerenderedFont *> &Registry()
{
    static tVEXHashTable<ttstr, tNYXPrerenderedFont *> table;
    return table;
}

struct tFontMapEntry {
    tNYXFont Font;
    tNYXPrerenderedFont *File;
};
// Made on first use, so that it goes before the strings its descriptions hold.
std::vector<tFontMapEntry> &FontMap()
{
    static std::vector<tFontMapEntry> map;
    return map;
}

bool SameDescription(const tNYXFont &a, const tNYXFont &b)
{
    return a.Height == b.Height && a.Flags == b.Flags && a.Angle == b.Angle && a.Face == b.Face;
}

bool AtExitRegistered = false;

} // namespace

tNYXPrerenderedFont::tNYXPrerenderedFont(const ttstr &storage) : Storage(storage)
{
    // The file is read, not mapped where it lies: a file cut short under a running game (the game
    // updated while it runs) would end it at the next glyph past the cut, and an archive's member would
    // need a copy somewhere. The glyphs are those of the file as it was read.
    std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(storage, NYX_BS_READ));
    const vex_uint64 size = stream->GetSize();
    if (size == 0 || size > SIZE_MAX) Fail(u"CreateFileMapping failed.");
    auto mapping = std::make_unique<tMapping>();
    mapping->Size = static_cast<size_t>(size);
    mapping->View = mmap(nullptr, mapping->Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->View == MAP_FAILED) Fail(u"MapViewOfFile failed.");
    auto *data = static_cast<vex_uint8 *>(mapping->View);
    size_t done = 0; // a file cut while it is read ends at the cut
    while (done < mapping->Size) {
        vex_uint n = stream->Read(data + done, static_cast<vex_uint>(std::min<size_t>(mapping->Size - done, 1u << 30)));
        if (n == 0) break;
        done += n;
    }
    if (done == 0) Fail(u"CreateFileMapping failed.");
    mprotect(mapping->View, mapping->Size, PROT_READ);
    Image = tNYXPrerenderedFontImage(data, done);
    Mapping = std::move(mapping);
    Registry().Add(Storage, this);
}

tNYXPrerenderedFont::~tNYXPrerenderedFont()
{
    auto *e = Registry().Find(Storage);
    if (e && e->GetValue() == this) Registry().Delete(Storage);
}

void tNYXPrerenderedFont::Release()
{
    if (--RefCount == 0) delete this;
}

bool tNYXPrerenderedFont::Find(vex_char ch, tNYXPrerenderedGlyph &glyph) const
{
    vex_int64 index = Image.Find(ch);
    if (index < 0) return false;
    glyph = Image.GetGlyph(static_cast<vex_uint32>(index));
    return true;
}

void NYXReleasePrerenderedFont(tNYXPrerenderedFont *font)
{
    if (font) font->Release();
}

void NYXMapPrerenderedFont(const tNYXFont &font, const ttstr &storage)
{
    ttstr name = NYXGetPlacedPathOrThrow(storage);
    tNYXPrerenderedFont *file;
    if (auto *e = Registry().Find(name)) {
        file = e->GetValue();
        file->AddRef();
    } else {
        file = new tNYXPrerenderedFont(name);
    }
    if (!AtExitRegistered) {
        AtExitRegistered = true;
        NYXAddAtExitHandler(10, NYXUnmapAllPrerenderedFonts);
    }
    auto it = std::find_if(FontMap().begin(), FontMap().end(),
                           [&](const tFontMapEntry &e) { return SameDescription(e.Font, font); });
    if (it != FontMap().end()) {
        tNYXPrerenderedFont *old = it->File;
        it->File = file;
        old->Release();
    } else {
        FontMap().push_back({font, file});
    }
    NYXIncrementFontGeneration();
    NYXClearFontCache();
}

void NYXUnmapPrerenderedFont(const tNYXFont &font)
{
    auto it = std::find_if(FontMap().begin(), FontMap().end(),
                           [&](const tFontMapEntry &e) { return SameDescription(e.Font, font); });
    if (it == FontMap().end()) return;
    tNYXPrerenderedFont *file = it->File;
    FontMap().erase(it);
    file->Release();
    NYXIncrementFontGeneration();
    NYXClearFontCache();
}

tNYXPrerenderedFont *NYXGetMappedPrerenderedFont(const tNYXFont &font)
{
    for (auto &e : FontMap()) {
        if (SameDescription(e.Font, font)) {
            e.File->AddRef();
            return e.File;
        }
    }
    return nullptr;
}

bool NYXIsPrerenderedFontOpen(const ttstr &storage) { return Registry().Find(storage) != nullptr; }

void NYXUnmapAllPrerenderedFonts()
{
    std::vector<tFontMapEntry> entries;
    entries.swap(FontMap());
    for (auto &e : entries) e.File->Release();
    NYXIncrementFontGeneration();
}
