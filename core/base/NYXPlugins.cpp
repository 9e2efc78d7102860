// The plug-in list, loading decoder modules by path, and the three decoder lookups.
#include "NYXPlugins.h"

#include "NYXAtExit.h"
#include "NYXIStream.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXStorages.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

namespace {

struct tNYXPlugin
{
    ttstr Name;
    void *Module = nullptr;
    iNYXHSSModule *HSSModule = nullptr;
    const tNYXKMPModule *KMPModule = nullptr;
    tNYXCreateWaveUnpacker CreateWaveUnpacker = nullptr;
    std::vector<ttstr> Extensions; // the HSS module's, lower-cased

    // Releases the module (the exit order: KMP, HSS, the library).
    void Uninit()
    {
        if (KMPModule && KMPModule->Deinit)
            KMPModule->Deinit();
        if (HSSModule)
            HSSModule->Table->Release(HSSModule);
        KMPModule = nullptr;
        HSSModule = nullptr;
        if (Module)
            dlclose(Module);
        Module = nullptr;
    }
};

std::vector<std::unique_ptr<tNYXPlugin>> PluginList;
bool PluginLinking = false;
vex_int AutoLoadCount = 0;

ttstr LowerASCII(const vex_char *text)
{
    std::u16string s(text);
    for (char16_t &c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return ttstr(s.c_str());
}

bool SameGUID(const tNYXDecoderGUID *a, const tNYXDecoderGUID &b)
{
    return std::memcmp(a, &b, sizeof(b)) == 0;
}

// --- the storage provider ---------------------------------------------------------------------------

const tNYXDecoderGUID IIDStorageProvider = NYX_IID_IHSSSTORAGEPROVIDER;
const tNYXDecoderGUID IIDUnknown = NYX_IID_IUNKNOWN;
const tNYXDecoderGUID IIDHSSWaveDecoder = NYX_IID_IHSSWAVEDECODER;

iNYXHSSStorageProvider StorageProvider;

int32_t ProviderQueryInterface(iNYXHSSStorageProvider *self, const tNYXDecoderGUID *iid, void **out)
{
    if (!out)
        return E_INVALIDARG;
    if (iid && (SameGUID(iid, IIDUnknown) || SameGUID(iid, IIDStorageProvider)))
    {
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t ProviderAddRef(iNYXHSSStorageProvider *) { return 1; }
uint32_t ProviderRelease(iNYXHSSStorageProvider *) { return 1; }

int32_t ProviderOpenStorageForRead(iNYXHSSStorageProvider *, const tNYXDecoderChar *name, IStream **out)
{
    if (!name || !out)
        return E_FAIL;
    try
    {
        *out = NYXCreateIStream(ttstr(name), NYX_BS_READ);
        return S_OK;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

int32_t ProviderNotImplemented(iNYXHSSStorageProvider *, void *, void *) { return E_NOTIMPL; }

const tNYXHSSStorageProviderTable ProviderTable = {
    ProviderQueryInterface, ProviderAddRef,         ProviderRelease,
    ProviderOpenStorageForRead, ProviderNotImplemented, ProviderNotImplemented,
};

// --- loading ----------------------------------------------------------------------------------------

void *Resolve(void *module, const char *name) { return dlsym(module, name); }

std::unique_ptr<tNYXPlugin> ConstructPlugin(const ttstr &name)
{
    auto plugin = std::make_unique<tNYXPlugin>();
    plugin->Name = name;
    plugin->Module = dlopen(name.AsAnsiString().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin->Module)
    {
        NYXAddLog(ttstr(u"(info) ") + ttstr(dlerror()));
        NYXThrowExceptionMessage(NYXCannotLoadPlugin, name);
    }
    try
    {
        auto getModuleInstance = reinterpret_cast<tNYXGetModuleInstance>(Resolve(plugin->Module, "GetModuleInstance"));
        plugin->CreateWaveUnpacker = reinterpret_cast<tNYXCreateWaveUnpacker>(Resolve(plugin->Module, "CreateWaveUnpacker"));
        auto getTestModule = reinterpret_cast<tNYXKMPGetTestModule>(Resolve(plugin->Module, "kmp_GetTestModule"));
        if (getModuleInstance)
        {
            iNYXHSSModule *module = nullptr;
            if (getModuleInstance(&module, &StorageProvider, nullptr, nullptr) < 0 || !module)
                NYXThrowExceptionMessage(NYXCannotLoadPlugin, name);
            plugin->HSSModule = module;
            tNYXDecoderChar shortname[256], ext[256];
            for (uint32_t index = 0;; index++)
            {
                shortname[0] = ext[0] = 0;
                if (module->Table->EnumerateExtension(module, index, shortname, ext, 255) != S_OK)
                    break;
                ext[255] = 0;
                plugin->Extensions.push_back(LowerASCII(ext));
            }
        }
        if (getTestModule)
        {
            const tNYXKMPModule *record = getTestModule();
            if (!record || record->Version != NYX_KMP_MODULE_VERSION)
                NYXThrowExceptionMessage(NYXCannotLoadPlugin, name + u" (invalid version)");
            if (!record->ReEntrant)
                NYXThrowExceptionMessage(NYXCannotLoadPlugin, name + u" (is not re-entrant)");
            if (record->Init)
                record->Init();
            plugin->KMPModule = record;
        }
    }
    catch (...)
    {
        // released without its de-initialisation: only what was taken is given back
        if (plugin->HSSModule)
            plugin->HSSModule->Table->Release(plugin->HSSModule);
        dlclose(plugin->Module);
        throw;
    }
    return plugin;
}

std::string ExecutableFolder()
{
    std::string path = NYXGetExecutablePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

struct tNYXPluginSetUp
{
    tNYXPluginSetUp()
    {
        StorageProvider.Table = &ProviderTable;
        NYXAddAtExitHandler(1000, NYXUnloadAllPlugins);
    }
} PluginSetUp;

} // namespace

iNYXHSSStorageProvider *NYXGetHSSStorageProvider() { return &StorageProvider; }

void NYXLoadPlugin(const ttstr &name)
{
    if (PluginLinking)
        NYXThrowExceptionMessage(NYXCannnotLinkPluginWhilePluginLinking);
    for (const auto &plugin : PluginList)
        if (plugin->Name == name)
            return;
    PluginLinking = true;
    std::unique_ptr<tNYXPlugin> plugin;
    try
    {
        plugin = ConstructPlugin(name);
    }
    catch (...)
    {
        PluginLinking = false;
        throw;
    }
    PluginLinking = false;
    PluginList.push_back(std::move(plugin));
}

void NYXAutoLoadPlugins()
{
    const std::string folder = ExecutableFolder() + "/plugin/";
    std::vector<std::string> found;
    if (DIR *dir = opendir(folder.c_str()))
    {
        while (dirent *entry = readdir(dir))
        {
            std::string file = entry->d_name;
            if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".qpm") != 0 || entry->d_type == DT_DIR)
                continue;
            found.push_back(file);
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    AutoLoadCount = vex_int(found.size());
    for (const std::string &file : found)
    {
        NYXAddImportantLog(ttstr(u"(info) Loading ") + ttstr(file.c_str()));
        NYXLoadPlugin(ttstr((folder + file).c_str()));
    }
}

vex_int NYXGetAutoLoadPluginCount() { return AutoLoadCount; }

void NYXUnloadAllPlugins()
{
    while (!PluginList.empty())
    {
        try
        {
            PluginList.back()->Uninit();
        }
        catch (...)
        {
        }
        PluginList.pop_back();
    }
}

std::vector<ttstr> NYXGetPluginList()
{
    std::vector<ttstr> names;
    for (const auto &plugin : PluginList)
        names.push_back(plugin->Name);
    return names;
}

// --- lookups ----------------------------------------------------------------------------------------

iNYXHSSWaveDecoder *NYXCreateHSSDecoderFromPlugins(const ttstr &storagename, const ttstr &ext)
{
    for (const auto &plugin : PluginList)
    {
        iNYXHSSModule *module = plugin->HSSModule;
        if (!module)
            continue;
        bool match = std::any_of(plugin->Extensions.begin(), plugin->Extensions.end(),
                                 [&](const ttstr &e) { return e.IsEmpty() || e == ext; });
        if (!match)
            continue;
        iNYXHSSMediaObject *object = nullptr;
        const vex_char *wide = storagename.IsEmpty() ? u"" : storagename.c_str();
        if (module->Table->CreateMediaObject(module, wide, &object) < 0 || !object)
            continue;
        void *decoder = nullptr;
        int32_t hr;
        try
        {
            hr = object->Table->QueryInterface(object, &IIDHSSWaveDecoder, &decoder);
        }
        catch (...)
        {
            object->Table->Release(object);
            throw;
        }
        object->Table->Release(object);
        if (hr >= 0 && decoder)
            return static_cast<iNYXHSSWaveDecoder *>(decoder);
    }
    return nullptr;
}

iNYXWaveUnpacker *NYXCreateWaveUnpackerFromPlugins(const ttstr &storagename, IStream **stream)
{
    if (std::none_of(PluginList.begin(), PluginList.end(), [](const auto &p) { return p->CreateWaveUnpacker; }))
        return nullptr;
    const std::string narrow = storagename.AsAnsiString();
    IStream *adapter = nullptr;
    uint32_t size = 0;
    try
    {
        std::unique_ptr<tVEXBinaryStream> raw(NYXOpenStorageStream(storagename, NYX_BS_READ));
        size = static_cast<uint32_t>(raw->GetSize());
        adapter = new tNYXIStreamAdapter(raw.release());
    }
    catch (...)
    {
        return nullptr;
    }
    try
    {
        for (const auto &plugin : PluginList)
        {
            if (!plugin->CreateWaveUnpacker)
                continue;
            iNYXWaveUnpacker *unpacker = nullptr;
            adapter->Seek(0, STREAM_SEEK_SET, nullptr);
            if (plugin->CreateWaveUnpacker(adapter, size, narrow.c_str(), &unpacker) >= 0 && unpacker)
            {
                *stream = adapter;
                return unpacker;
            }
        }
    }
    catch (...)
    {
    }
    adapter->Release();
    return nullptr;
}

void *NYXOpenKMPDecoderFromPlugins(const ttstr &storagename, const tNYXKMPModule **module, tNYXKMPSoundInfo *info)
{
    if (std::none_of(PluginList.begin(), PluginList.end(), [](const auto &p) { return p->KMPModule; }))
        return nullptr;
    const vex_char delim = NYXGetArchiveDelimiter();
    for (vex_int i = 0; i < storagename.GetLen(); i++)
        if (storagename[i] == delim)
            return nullptr;
    std::string localname;
    try
    {
        ttstr placed = NYXGetPlacedPathOrThrow(storagename);
        NYXGetLocalName(placed);
        localname = placed.AsAnsiString();
    }
    catch (...)
    {
        return nullptr;
    }
    const std::string ext = NYXExtractStorageExt(storagename).AsAnsiString();
    for (const auto &plugin : PluginList)
    {
        const tNYXKMPModule *record = plugin->KMPModule;
        if (!record || !record->Extensions)
            continue;
        bool match = false;
        for (const char **e = record->Extensions; *e && !match; e++)
            match = strcasecmp(*e, ext.c_str()) == 0;
        if (!match)
            continue;
        *module = record;
        void *handle = record->Open(localname.c_str(), info);
        if (handle)
            record->SetPosition(handle, 0);
        return handle;
    }
    return nullptr;
}
