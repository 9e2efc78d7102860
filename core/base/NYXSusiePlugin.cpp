// Susie plug-in modules: entry points, kind check, extensions, and the readers of the blocks they hand
// back.
#include "NYXSusiePlugin.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXMessages.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t InfoBufferSize = 256;

template <typename F> F Resolve(void *module, const char *name) { return reinterpret_cast<F>(dlsym(module, name)); }

// A zero-terminated text of at most max bytes.
std::string BoundedText(const vex_uint8 *p, size_t max)
{
    // The search stops at max, so a text that fills its whole field without a zero is cut there
    // and the next field is never read.
    const void *end = std::memchr(p, 0, max);
    return std::string(reinterpret_cast<const char *>(p), end ? static_cast<const vex_uint8 *>(end) - p : max);
}
} // namespace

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

extern "C" int32_t NYXSusieProgressCallback(int32_t, int32_t, intptr_t) { return 0; }

tNYXSusiePlugin::tNYXSusiePlugin(void *module, const char *kind) : Module(module)
{
    GetPluginInfo = Resolve<NYXSusieGetPluginInfoFunc>(module, "GetPluginInfo");
    IsSupportedFunc = Resolve<NYXSusieIsSupportedFunc>(module, "IsSupported");
    GetPicture = Resolve<NYXSusieGetPictureFunc>(module, "GetPicture");
    GetArchiveInfoFunc = Resolve<NYXSusieGetArchiveInfoFunc>(module, "GetArchiveInfo");
    GetFileFunc = Resolve<NYXSusieGetFileFunc>(module, "GetFile");

    // Each kind needs only its own entry points, and dlsym answers null for one the module lacks:
    // an archive module passes without GetPicture, a picture module without GetFile. This is
    // settled before GetPluginInfo is called for the first time.
    bool complete;
    if (!std::strcmp(kind, "00IN"))
        complete = GetPluginInfo && IsSupportedFunc && GetPicture;
    else if (!std::strcmp(kind, "00AM"))
        complete = GetPluginInfo && IsSupportedFunc && GetArchiveInfoFunc && GetFileFunc;
    else
        NYXThrowExceptionMessage(NYXInternalError, u"core/base/NYXSusiePlugin.cpp", ttstr((vex_int)__LINE__));
    if (!complete)
        NYXThrowExceptionMessage(NYXNotSusiePlugin);

    // the module writes at most 255 bytes; the last byte stays a terminator whatever it answers
    char buffer[InfoBufferSize] = {};
    if (GetPluginInfo(0, buffer, InfoBufferSize - 1) < 4 || std::memcmp(buffer, kind, 4))
        NYXThrowExceptionMessage(NYXNotSusiePlugin);

    // Cleared again so that a module writing nothing for its description does not leave the kind
    // text to be logged.
    std::memset(buffer, 0, sizeof buffer);
    GetPluginInfo(1, buffer, InfoBufferSize - 1);
    buffer[InfoBufferSize - 1] = 0;
    if (buffer[0])
        NYXAddImportantLog(ttstr(u"(info) Susie plugin info : ") + ttstr(buffer));

    // Patterns are asked at the even numbers 2, 4, 6 and so on until the module answers 0; the odd
    // numbers between them are skipped. A module answering 0 at 2 ends up with no extensions.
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

void NYXSusieParseExtensions(const ttstr &patterns, std::vector<ttstr> &exts)
{
    ttstr lower = patterns;
    lower.ToLowerCase();
    const std::u16string text(lower.c_str() ? lower.c_str() : u"");
    for (size_t at = text.find(u"*."); at != std::u16string::npos; at = text.find(u"*.", at + 1))
    {
        // Skips the star and keeps the dot. In "*.pic;*.pi2" the first match is at 0, so the text
        // from 1 up to the semicolon at 5 gives ".pic"; the next search starts at 1 and finds the
        // star at 6.
        const size_t begin = at + 1;
        size_t end = begin;
        while (end < text.size() && text[end] != u' ' && text[end] != u';')
            end++;
        exts.push_back(ttstr(text.substr(begin, end - begin).c_str()));
    }
}

tNYXSusieBlock::~tNYXSusieBlock()
{
    // The block carries its own release function, so the module behind it must still be loaded
    // when the holder goes.
    if (Memory && Memory->release)
        Memory->release(Memory);
}

bool tNYXSusieBlock::Lock(const vex_uint8 *&data, size_t &size) const
{
    // An empty block passes with null data and size 0, so callers must look at the size before
    // touching the bytes. The last test matters where size_t is narrower than the block's size
    // field.
    if (!Memory || (!Memory->data && Memory->size) || Memory->size > SIZE_MAX)
        return false;
    data = static_cast<const vex_uint8 *>(Memory->data);
    size = static_cast<size_t>(Memory->size);
    return true;
}

std::vector<tNYXSusieRawRecord> NYXSusieReadListing(const vex_uint8 *data, size_t size)
{
    std::vector<tNYXSusieRawRecord> records;
    // The subtraction cannot wrap, because at moves on only after a whole record was found to fit.
    // With two and a half records the half is ignored.
    for (size_t at = 0; size - at >= NYXSusieFileInfoSize; at += NYXSusieFileInfoSize)
    {
        const vex_uint8 *record = data + at;
        // A zero first byte in the method field marks the end record; whatever follows it is not
        // read.
        if (!record[NYXSusieFileInfoMethod])
            break;
        tNYXSusieRawRecord r;
        r.Position = NYXSusieLe32(record + NYXSusieFileInfoPosition);
        r.Size = NYXSusieLe32(record + NYXSusieFileInfoFileSize);
        r.Path = BoundedText(record + NYXSusieFileInfoPath, NYXSusieFileInfoTextSize);
        r.Name = BoundedText(record + NYXSusieFileInfoFileName, NYXSusieFileInfoTextSize);
        records.push_back(std::move(r));
    }
    return records;
}
