// Susie plug-in modules: entry points, kind check, extensions, and the readers of the blocks they hand
// back.
#include "NYXSusiePlugin.h"
#include "NYXImageFormats.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXMessages.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

namespace {
// Size of the text buffer for module answers. Calls pass one byte less as the limit, so 255 bytes
// at most are asked for and the last byte can hold the terminator.
constexpr size_t InfoBufferSize = 256;

// Reads byte by byte, so the blocks need no alignment and the host byte order does not matter. The
// top byte is widened to unsigned before its shift, which keeps values from 0x80000000 up out of
// the sign bit. The caller checks that four bytes exist.
vex_uint32 Le32(const vex_uint8 *p) { return p[0] | p[1] << 8 | p[2] << 16 | (vex_uint32)p[3] << 24; }
vex_uint16 Le16(const vex_uint8 *p) { return (vex_uint16)(p[0] | p[1] << 8); }

// A missing entry point comes back as null and raises nothing here; the constructor decides which
// ones a kind needs.
template <typename F> F Resolve(void *module, const char *name) { return reinterpret_cast<F>(dlsym(module, name)); }

// A zero-terminated text of at most max bytes.
std::string BoundedText(const vex_uint8 *p, size_t max)
{
    // A field filled to its last byte has no terminator, so the search stops at max and the whole
    // field becomes the text.
    const void *end = std::memchr(p, 0, max);
    return std::string(reinterpret_cast<const char *>(p), end ? static_cast<const vex_uint8 *>(end) - p : max);
}

[[noreturn]] void BadPictureHeader()
{
    NYXThrowExceptionMessage(NYXImageLoadError, u"Non-supported bitmap header was given from susie plug-in.");
}
} // namespace

// Asks the dynamic linker for the path the module was loaded from. A null handle, a failed query
// or a name that cannot be converted all give an empty string, so callers need no error handling.
ttstr NYXSusieModuleName(void *module)
{
    struct link_map *map = nullptr;
    if (module && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
    {
        ttstr name;
        if (NYXFromNarrowName(map->l_name, name))
            return name;
    }
    return ttstr();
}

// Has C linkage because modules call it through a plain function pointer. It answers zero whatever
// the arguments are, so it never asks a module to stop.
extern "C" int32_t NYXSusieProgressCallback(int32_t, int32_t, intptr_t) { return 0; }

tNYXSusiePlugin::tNYXSusiePlugin(void *module, const char *kind) : Module(module)
{
    // All five entry points are looked up for either kind; those the module does not export stay
    // null.
    GetPluginInfo = Resolve<NYXSusieGetPluginInfoFunc>(module, "GetPluginInfo");
    IsSupportedFunc = Resolve<NYXSusieIsSupportedFunc>(module, "IsSupported");
    GetPicture = Resolve<NYXSusieGetPictureFunc>(module, "GetPicture");
    GetArchiveInfoFunc = Resolve<NYXSusieGetArchiveInfoFunc>(module, "GetArchiveInfo");
    GetFileFunc = Resolve<NYXSusieGetFileFunc>(module, "GetFile");

    // A picture module needs three entry points and an archive module four. Both lists include
    // GetPluginInfo, so the calls below never go through a null pointer. Any other kind is a
    // mistake of the caller, not of the module, hence the internal error.
    bool complete;
    if (!std::strcmp(kind, "00IN"))
        complete = GetPluginInfo && IsSupportedFunc && GetPicture;
    else if (!std::strcmp(kind, "00AM"))
        complete = GetPluginInfo && IsSupportedFunc && GetArchiveInfoFunc && GetFileFunc;
    else
        NYXThrowExceptionMessage(NYXInternalError, u"core/visual/NYXSusiePlugin.cpp", ttstr((vex_int)__LINE__));
    if (!complete)
        NYXThrowExceptionMessage(NYXNotSusiePlugin);

    // the module writes at most 255 bytes; the last byte stays a terminator whatever it answers
    char buffer[InfoBufferSize] = {};
    // Only the first four bytes are compared, so text after the kind code is accepted. An answer
    // shorter than four bytes is refused before the comparison counts.
    if (GetPluginInfo(0, buffer, InfoBufferSize - 1) < 4 || std::memcmp(buffer, kind, 4))
        NYXThrowExceptionMessage(NYXNotSusiePlugin);

    // Cleared again so that a short or missing answer does not show the kind code left from the
    // previous call.
    std::memset(buffer, 0, sizeof buffer);
    GetPluginInfo(1, buffer, InfoBufferSize - 1);
    buffer[InfoBufferSize - 1] = 0;
    if (buffer[0])
        NYXAddImportantLog(ttstr(u"(info) Susie plugin info : ") + ttstr(buffer));

    // Patterns are asked for at 2, 4, 6 and so on, until the module answers 0; the odd numbers are
    // not asked. Each answer may hold several patterns, and all of them are collected in
    // Extensions.
    for (int32_t n = 2;; n += 2)
    {
        std::memset(buffer, 0, sizeof buffer);
        if (!GetPluginInfo(n, buffer, InfoBufferSize - 1))
            break;
        buffer[InfoBufferSize - 1] = 0;
        NYXSusieParseExtensions(ttstr(buffer), Extensions);
    }
}

tNYXSusiePlugin::~tNYXSusiePlugin() = default;

// Appends to exts without clearing it or removing duplicates, so repeated calls accumulate. Each
// extension is in lower case and keeps its dot: "*.BMP;*.jpg" gives ".bmp" and ".jpg".
void NYXSusieParseExtensions(const ttstr &patterns, std::vector<ttstr> &exts)
{
    ttstr lower = patterns;
    lower.ToLowerCase();
    const std::u16string text(lower.c_str() ? lower.c_str() : u"");
    for (size_t at = text.find(u"*."); at != std::u16string::npos; at = text.find(u"*.", at + 1))
    {
        // Skips the star but keeps the dot. In "*.bmp;*.jpg" the first match is at 0, begin is 1
        // and end stops at the semicolon at 5, which gives four characters.
        const size_t begin = at + 1;
        size_t end = begin;
        while (end < text.size() && text[end] != u' ' && text[end] != u';')
            end++;
        exts.push_back(ttstr(text.substr(begin, end - begin).c_str()));
    }
}

tNYXSusieBlock::~tNYXSusieBlock()
{
    // The block is given back through its own release function; one without such a function is
    // left alone.
    if (Memory && Memory->release)
        Memory->release(Memory);
}

bool tNYXSusieBlock::Lock(const vex_uint8 *&data, size_t &size) const
{
    // Refuses a missing block, a null pointer with a nonzero size, and a size that size_t cannot
    // hold. A null pointer with size 0 passes as an empty block.
    if (!Memory || (!Memory->data && Memory->size) || Memory->size > SIZE_MAX)
        return false;
    // Nothing is copied: the pointer leads into the module's memory and must not be used after
    // this object is destroyed.
    data = static_cast<const vex_uint8 *>(Memory->data);
    size = static_cast<size_t>(Memory->size);
    return true;
}

std::vector<tNYXSusieRawRecord> NYXSusieReadListing(const vex_uint8 *data, size_t size)
{
    std::vector<tNYXSusieRawRecord> records;
    // at grows only after a whole record was found to fit, so size - at cannot wrap below zero. An
    // incomplete record at the end is ignored.
    for (size_t at = 0; size - at >= NYXSusieFileInfoSize; at += NYXSusieFileInfoSize)
    {
        const vex_uint8 *record = data + at;
        // A record whose method field starts with a zero byte ends the listing, even if more bytes
        // follow.
        if (!record[NYXSusieFileInfoMethod])
            break;
        tNYXSusieRawRecord r;
        r.Position = Le32(record + NYXSusieFileInfoPosition);
        r.Size = Le32(record + NYXSusieFileInfoFileSize);
        r.Path = BoundedText(record + NYXSusieFileInfoPath, NYXSusieFileInfoTextSize);
        r.Name = BoundedText(record + NYXSusieFileInfoFileName, NYXSusieFileInfoTextSize);
        records.push_back(std::move(r));
    }
    return records;
}

void NYXSusieReadPictureInfo(const vex_uint8 *data, size_t size, tNYXBMPInfoHeader &header,
                             const vex_uint8 *&palette, size_t &palettebytes)
{
    // The size field itself takes four bytes, so it can be read only after this check.
    if (size < 4)
        BadPictureHeader();
    header = tNYXBMPInfoHeader();
    header.Size = Le32(data);
    // The short header has unsigned 16-bit dimensions and no compression or colour count, so those
    // fields keep the values from the reset above.
    if (header.Size == 12 && size >= 12)
    {
        header.Width = Le16(data + 4);
        header.Height = Le16(data + 6);
        header.Planes = Le16(data + 8);
        header.BitCount = Le16(data + 10);
    }
    else if (header.Size == 40 && size >= 40)
    {
        // Width and height are signed here, so a negative height reaches the caller unchanged.
        header.Width = (vex_int32)Le32(data + 4);
        header.Height = (vex_int32)Le32(data + 8);
        header.Planes = Le16(data + 12);
        header.BitCount = Le16(data + 14);
        header.Compression = Le32(data + 16);
        header.SizeImage = Le32(data + 20);
        header.XPelsPerMeter = (vex_int32)Le32(data + 24);
        header.YPelsPerMeter = (vex_int32)Le32(data + 28);
        header.ClrUsed = Le32(data + 32);
        header.ClrImportant = Le32(data + 36);
    }
    else
        BadPictureHeader();
    // The bit count is at most 8 here, so the shift gives 256 at the most.
    if (header.ClrUsed == 0 && header.BitCount <= 8)
        header.ClrUsed = 1u << header.BitCount;

    // the rows use at most 256 entries, and only at 8 bits or fewer
    const size_t entry = header.Size == 12 ? 3 : 4;
    // Only the bytes required are capped; ClrUsed keeps its value. A 40-byte header at 8 bits with
    // ClrUsed 0 gets 256 entries, 1024 bytes, so the block must have at least 1064 bytes.
    const size_t used = header.BitCount <= 8 ? std::min<size_t>(header.ClrUsed, 256) : 0;
    palette = data + header.Size;
    palettebytes = used * entry;
    // Both accepted branches made sure that size is not below header.Size, so the subtraction
    // cannot wrap.
    if (size - header.Size < palettebytes)
        BadPictureHeader();
}
