// Susie picture modules: the table of loaded modules, their format handlers and decoding.
#include "NYXSusiePicture.h"
#include "NYXAtExit.h"
#include "NYXGraphicsLoader.h"
#include "NYXMemoryStream.h"
#include "NYXMessages.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {
[[noreturn]] void BadPictureHeader()
{
    NYXThrowExceptionMessage(NYXImageLoadError, u"Non-supported bitmap header was given from susie plug-in.");
}

// Loaded modules in load order.
struct tPictureTable {
    // Held for every access to Entries and AtExitRegistered.
    std::mutex Lock;
    // The raw pointers own their plugins: unloading a module or the exit handler deletes them. A
    // module has at most one entry, since NYXLoadPictureSPI refuses a second.
    std::vector<std::pair<void *, tNYXSusiePicturePlugin *>> Entries;
    bool AtExitRegistered = false;
};

tPictureTable &Table()
{
    static tPictureTable table;
    return table;
}

// Passes the same extension, function and plugin pointer as the registration did. It reads the
// extensions from the plugin, so it has to run before the plugin is deleted.
void RemoveHandlers(tNYXSusiePicturePlugin *plugin)
{
    for (const ttstr &ext : plugin->GetExtensions())
        NYXRemoveGraphicHandler(ext, NYXLoadSusiePicture, plugin);
}

// The whole rest of the stream.
std::vector<vex_uint8> ReadAll(tVEXBinaryStream *src)
{
    const vex_uint64 pos = src->Tell(), size = src->GetSize();
    // A position past the end counts as nothing left; the unsigned subtraction would wrap
    // otherwise.
    const vex_uint64 left = size > pos ? size - pos : 0;
    if (left > SIZE_MAX)
        NYXThrowExceptionMessage(NYXInsufficientMemory);
    std::vector<vex_uint8> data(static_cast<size_t>(left));
    // The length is narrowed to vex_uint for each read, so large files go in pieces: 2.5 GiB is
    // read as 1, 1 and 0.5 GiB.
    constexpr size_t Chunk = size_t(1) << 30;
    for (size_t done = 0; done < data.size();)
    {
        const size_t n = std::min(Chunk, data.size() - done);
        src->ReadExact(data.data() + done, static_cast<vex_uint>(n));
        done += n;
    }
    return data;
}
} // namespace

tNYXSusiePicturePlugin::tNYXSusiePicturePlugin(void *module, tNYXBMPAlphaType alphatype)
    : tNYXSusiePlugin(module, "00IN"), AlphaType(alphatype)
{
}

void tNYXSusiePicturePlugin::Load(void *callbackdata, tNYXImageSizeCallback sizecallback,
                                  tNYXImageRowCallback rowcallback, tVEXBinaryStream *src, vex_int keyidx,
                                  tNYXImageLoadMode mode)
{
    const std::vector<vex_uint8> file = ReadAll(src);
    // Declared here so that both blocks outlive the decoding below, which works on pointers into
    // them.
    tNYXSusieBlock info, bits;
    const int32_t result = GetPicture(reinterpret_cast<const char *>(file.data()), static_cast<int64_t>(file.size()),
                                      1, info.Out(), bits.Out(), NYXSusieProgressCallback, 0);
    // Only the low byte tells failure: 0x100 passes, while 0x102 raises the error with code 2.
    if (result & 0xFF)
        NYXThrowExceptionMessage(NYXSusiePluginError, ttstr((vex_int)(result & 0xFF)));

    // an unreadable info block is a header we cannot use; unreadable bits are rows that are not there
    const vex_uint8 *infodata = nullptr, *bitsdata = nullptr;
    size_t infosize = 0, bitssize = 0;
    // Size 0 makes NYXSusieReadPictureInfo raise the bad header error.
    if (!info.Lock(infodata, infosize))
        infosize = 0;
    if (!bits.Lock(bitsdata, bitssize))
        bitsdata = nullptr;
    NYXSusieDecodeBlocks(infodata, infosize, bitsdata, bitssize, AlphaType, callbackdata, sizecallback, rowcallback,
                         keyidx, mode);
}

void NYXSusieDecodeBlocks(const vex_uint8 *info, size_t infosize, const vex_uint8 *bits, size_t bitssize,
                          tNYXBMPAlphaType alphatype, void *callbackdata, tNYXImageSizeCallback sizecallback,
                          tNYXImageRowCallback rowcallback, vex_int keyidx, tNYXImageLoadMode mode)
{
    tNYXBMPInfoHeader header;
    const vex_uint8 *palette;
    size_t palettebytes;
    NYXSusieReadPictureInfo(info, infosize, header, palette, palettebytes);
    // Gives the empty row stream a real address when there are no bits; with size 0 the byte is
    // not part of its data.
    static vex_uint8 none;
    tNYXMemoryStream rows(bits ? const_cast<vex_uint8 *>(bits) : &none, bits ? bitssize : 0);
    NYXReadBMPRows(callbackdata, sizecallback, rowcallback, mode, alphatype, keyidx, &rows, palette, palettebytes,
                   header);
}

// The graphic handler for every extension of every module: handlerdata is the plugin pointer given
// at registration, which picks the module that decodes. The meta-info callback is ignored.
void NYXLoadSusiePicture(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                         tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback, tVEXBinaryStream *src,
                         vex_int keyidx, tNYXImageLoadMode mode)
{
    static_cast<tNYXSusiePicturePlugin *>(handlerdata)->Load(callbackdata, sizecallback, rowcallback, src, keyidx,
                                                             mode);
}

void NYXLoadPictureSPI(void *module, bool alpha)
{
    tPictureTable &table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    for (const auto &entry : table.Entries)
        if (entry.first == module)
            NYXThrowExceptionMessage(NYXInternalError, u"core/visual/NYXSusiePicture.cpp", ttstr((vex_int)__LINE__));
    auto plugin = std::make_unique<tNYXSusiePicturePlugin>(module, alpha ? batAlpha : batNone);
    table.Entries.emplace_back(module, plugin.get());
    for (const ttstr &ext : plugin->GetExtensions())
        NYXAddGraphicHandler(ext, NYXLoadSusiePicture, plugin.get());
    // The table entry owns the plugin from here on.
    plugin.release();
    // One exit handler is enough for all modules, as it empties the whole table.
    if (!table.AtExitRegistered)
    {
        table.AtExitRegistered = true;
        NYXAddAtExitHandler(10000, NYXReleasePicturePluginsAtExit);
    }
}

void NYXUnloadPictureSPI(void *module)
{
    tPictureTable &table = Table();
    // Declared outside the locked block, so the plugin is destroyed after the lock is released.
    std::unique_ptr<tNYXSusiePicturePlugin> plugin;
    {
        std::lock_guard<std::mutex> lock(table.Lock);
        auto it = std::find_if(table.Entries.begin(), table.Entries.end(),
                               [module](const auto &entry) { return entry.first == module; });
        if (it == table.Entries.end())
            NYXThrowExceptionMessage(NYXNotLoadedPlugin, NYXSusieModuleName(module));
        plugin.reset(it->second);
        table.Entries.erase(it);
        // The handlers go while the plugin still exists, so that none is left with a pointer to a
        // deleted one.
        RemoveHandlers(plugin.get());
    }
}

// Null when the module is not loaded. The table keeps ownership, so the result is valid only until
// the module is unloaded or the exit handler runs.
tNYXSusiePicturePlugin *NYXFindPictureSPI(void *module)
{
    tPictureTable &table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    for (const auto &entry : table.Entries)
        if (entry.first == module)
            return entry.second;
    return nullptr;
}

void NYXReleasePicturePluginsAtExit()
{
    tPictureTable &table = Table();
    std::vector<std::pair<void *, tNYXSusiePicturePlugin *>> entries;
    {
        std::lock_guard<std::mutex> lock(table.Lock);
        // Taking the entries out under the lock lets the deletions run without it, and a later
        // lookup finds nothing.
        entries.swap(table.Entries);
    }
    for (auto &entry : entries)
    {
        RemoveHandlers(entry.second);
        delete entry.second;
    }
}

// The palette result points into data and is not a copy, so the block must stay locked while the
// rows are decoded.
void NYXSusieReadPictureInfo(const vex_uint8 *data, size_t size, tNYXBMPInfoHeader &header,
                             const vex_uint8 *&palette, size_t &palettebytes)
{
    if (size < 4)
        BadPictureHeader();
    header = tNYXBMPInfoHeader();
    header.Size = NYXSusieLe32(data);
    // The block's first field chooses the layout, and the size check keeps the reads inside the
    // block. This short form has 16-bit dimensions and no further fields, so the rest keep their
    // initial values.
    if (header.Size == 12 && size >= 12)
    {
        header.Width = NYXSusieLe16(data + 4);
        header.Height = NYXSusieLe16(data + 6);
        header.Planes = NYXSusieLe16(data + 8);
        header.BitCount = NYXSusieLe16(data + 10);
    }
    else if (header.Size == 40 && size >= 40)
    {
        header.Width = (vex_int32)NYXSusieLe32(data + 4);
        // Signed, because a BMP height below zero means rows stored from the top down.
        header.Height = (vex_int32)NYXSusieLe32(data + 8);
        header.Planes = NYXSusieLe16(data + 12);
        header.BitCount = NYXSusieLe16(data + 14);
        header.Compression = NYXSusieLe32(data + 16);
        header.SizeImage = NYXSusieLe32(data + 20);
        header.XPelsPerMeter = (vex_int32)NYXSusieLe32(data + 24);
        header.YPelsPerMeter = (vex_int32)NYXSusieLe32(data + 28);
        header.ClrUsed = NYXSusieLe32(data + 32);
        header.ClrImportant = NYXSusieLe32(data + 36);
    }
    else
        BadPictureHeader();
    // A count of 0 stands for the full palette of the depth: 4 bits give 16 entries, 8 bits give
    // 256.
    if (header.ClrUsed == 0 && header.BitCount <= 8)
        header.ClrUsed = 1u << header.BitCount;

    // the rows use at most 256 entries, and only at 8 bits or fewer
    const size_t entry = header.Size == 12 ? 3 : 4;
    // A 40-byte header at 8 bits with ClrUsed 0 needs 256 * 4 = 1024 palette bytes, so a block of
    // at least 1064. A ClrUsed of 300 is cut to 256, and 24-bit pictures get no palette.
    const size_t used = header.BitCount <= 8 ? std::min<size_t>(header.ClrUsed, 256) : 0;
    palette = data + header.Size;
    palettebytes = used * entry;
    // The subtraction cannot wrap: both accepted layouts have checked that size covers the header.
    if (size - header.Size < palettebytes)
        BadPictureHeader();
}
