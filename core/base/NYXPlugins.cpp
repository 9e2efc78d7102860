// The plug-in list, loading and unloading modules, the start-up scan, and the three decoder lookups.
#include "NYXPlugins.h"

#include "NYXAtExit.h"
#include "NYXBaseVisualHooks.h"
#include "NYXIStream.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXPluginHelpers.h"
#include "NYXPluginHolder.h"
#include "NYXScriptManager.h"
#include "NYXStorages.h"
#include "NYXSusieArchive.h"
#include "VEX.h"
#include "VEXError.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <string_view>

// What the leak checker of a checked build leaves out. The Ogg Vorbis library, opening a chained stream
// whose later link has damaged headers, drops what it had read of the links before it: the list of serial
// numbers it was collecting, and each earlier link's stream information and comments, with their codebooks
// and residue set-ups. All of it is allocated and lost inside ov_open_callbacks and never handed to the
// caller; the module closes every stream it opened, so nothing of ours is hidden by these lines. The
// information and the comments are made by libvorbis for libvorbisfile: a stack cut short at the
// libvorbis frame (it keeps no frame pointers) is matched by the function that made them. Weak, so a
// program with leak-check needs of its own states its whole list instead.
extern "C" __attribute__((weak, visibility("default"), used)) const char *__lsan_default_suppressions()
{
    // The adjacent literals join into one string, in which each newline ends one suppression.
    return "leak:libvorbisfile.so.3\n"
           "leak:vorbis_info_init\n"
           "leak:vorbis_synthesis_headerin\n";
}

namespace {

// One loaded module.
struct tNYXPlugin
{
    ttstr Name; // as the caller gave it: the key of NYXUnloadPlugin
    void *Module = nullptr;
    // Picture and Archive record which registration Uninit has to undo. ConstructPlugin sets at
    // most one of them, and then leaves HSSModule and KMPModule null, because its three branches
    // exclude each other.
    bool Picture = false;
    bool Archive = false;
    // Holds a reference that Uninit or AbandonLoad gives back, which must happen while the module
    // is still mapped.
    iNYXHSSModule *HSSModule = nullptr;
    const tNYXKMPModule *KMPModule = nullptr;
    tNYXV2Link V2Link = nullptr;
    tNYXV2Unlink V2Unlink = nullptr;
    tNYXGetModuleInstance GetModuleInstance = nullptr;
    tNYXCreateWaveUnpacker CreateWaveUnpacker = nullptr;
    tNYXKMPGetTestModule GetTestModule = nullptr;
    std::vector<ttstr> Extensions; // the HSS module's, lower-cased

    // Releases the module; false when its "V2Unlink" refused (nothing else happened then).
    bool Uninit();
};

// Kept in load order. The decoder lookups ask the plug-ins from the front, so an earlier one takes
// precedence; unloading everything goes from the back.
std::vector<std::unique_ptr<tNYXPlugin>> PluginList;
// True while ConstructPlugin runs, so that a module which asks for another plug-in from its own
// "V2Link" gets an error instead of a nested load.
bool PluginLinking = false;
// The number of files the start-up scan found, set before the first of them is loaded.
vex_int AutoLoadCount = 0;

// --- the storage provider ---------------------------------------------------------------------------

const tNYXDecoderGUID IIDStorageProvider = NYX_IID_IHSSSTORAGEPROVIDER;
const tNYXDecoderGUID IIDHSSWaveDecoder = NYX_IID_IHSSWAVEDECODER;

// One static object shared by every module that takes it; PluginSetUp fills in its table before
// any module can be given it.
iNYXHSSStorageProvider StorageProvider;

// Hands out the object itself for either known identifier without counting a reference, since the
// counts below do nothing. For another identifier *out is cleared, so the caller never sees a
// stale pointer.
int32_t ProviderQueryInterface(iNYXHSSStorageProvider *self, const tNYXDecoderGUID *iid, void **out)
{
    if (!out)
        return E_INVALIDARG;
    if (iid && (*iid == IID_IUnknown || *iid == IIDStorageProvider))
    {
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The provider is static and must outlive every module, so counting is a constant 1 and no Release
// destroys it.
uint32_t ProviderAddRef(iNYXHSSStorageProvider *) { return 1; }
uint32_t ProviderRelease(iNYXHSSStorageProvider *) { return 1; }

int32_t ProviderOpenStorageForRead(iNYXHSSStorageProvider *, const tNYXDecoderChar *name, IStream **out)
{
    if (!name || !out)
        return E_FAIL;
    // The caller is a module behind a C-style table that expects a status, so a storage error must
    // not cross it as a C++ exception.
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

// The entries are matched to the table's slots by position: their order is part of the binary
// interface with the modules.
const tNYXHSSStorageProviderTable ProviderTable = {
    ProviderQueryInterface, ProviderAddRef,         ProviderRelease,
    ProviderOpenStorageForRead, ProviderNotImplemented, ProviderNotImplemented,
};

// --- loading ----------------------------------------------------------------------------------------

template <typename F>
F Resolve(void *module, const char *name)
{
    // Null when the module does not export the name; the callers take that as a feature the module
    // lacks, not as an error.
    return reinterpret_cast<F>(dlsym(module, name));
}

// Gives back what a module that failed to load took, newest first. A module whose "V2Link" raised, or
// whose "V2Unlink" refuses or raises, stays mapped: what it registered may still point into it.
void AbandonLoad(tNYXPlugin &plugin, bool linked)
{
    // Without a "V2Link" nothing was registered through it, so unmapping is fine. With one that
    // raised, linked is false: the module stays mapped and "V2Unlink" is not called either.
    bool unmap = !plugin.V2Link || linked;
    try
    {
        // Exceptions are swallowed here and below because ConstructPlugin is already handling one
        // and rethrows it afterwards; that first error is the one the caller gets to see.
        if (plugin.HSSModule)
            plugin.HSSModule->Table->Release(plugin.HSSModule);
    }
    catch (...)
    {
    }
    plugin.HSSModule = nullptr;
    if (linked && plugin.V2Unlink)
    {
        try
        {
            unmap = plugin.V2Unlink() >= 0;
        }
        catch (...)
        {
            unmap = false;
        }
    }
    // Comes after Release and "V2Unlink", whose code lies in the module.
    if (unmap)
        dlclose(plugin.Module);
    plugin.Module = nullptr;
}

// Runs for modules that are neither picture nor archive plug-ins. Both decoder interfaces are
// optional and one module may offer both; an error raised here is cleaned up by AbandonLoad in
// ConstructPlugin.
void SetUpDecoders(tNYXPlugin &plugin)
{
    if (plugin.GetModuleInstance)
    {
        iNYXHSSModule *module = nullptr;
        int32_t status = plugin.GetModuleInstance(&module, &StorageProvider, nullptr, NYXGetApplicationWindowHandle());
        // Stored before the status is checked, so that AbandonLoad also releases a module object
        // that came together with a failing status.
        plugin.HSSModule = module;
        if (status < 0 || !module)
            NYXThrowExceptionMessage(NYXCannotLoadPlugin, plugin.Name);
        tNYXDecoderChar shortname[256], ext[256];
        for (uint32_t index = 0;; index++)
        {
            // Cleared in each round, so an extension the module leaves unwritten reads as empty
            // and not as the previous one. An empty extension matches every file in
            // NYXCreateHSSDecoderFromPlugins.
            shortname[0] = ext[0] = 0;
            if (module->Table->EnumerateExtension(module, index, shortname, ext, 255) != S_OK)
                break;
            // The module is told 255, the last index of the 256-element buffer; the terminator
            // written here bounds the text even if the module filled it all.
            ext[255] = 0;
            // The lookup compares with plain equality, so it has to be given its extension in
            // lower case.
            plugin.Extensions.push_back(ttstr(ext).AsLowerCase());
        }
    }
    if (plugin.GetTestModule)
    {
        const tNYXKMPModule *record = plugin.GetTestModule();
        if (!record || record->Version != NYX_KMP_MODULE_VERSION)
            NYXThrowExceptionMessage(NYXCannotLoadPlugin, plugin.Name + u" (invalid version)");
        if (!record->ReEntrant)
            NYXThrowExceptionMessage(NYXCannotLoadPlugin, plugin.Name + u" (is not re-entrant)");
        if (record->Init)
            record->Init();
        // Recorded only once the checks and Init have passed, so Uninit never calls Deinit for a
        // record that was turned down.
        plugin.KMPModule = record;
    }
}

// Maps the module, resolves its optional entries, links it to the engine and then registers it by
// kind. A failure after mapping goes through AbandonLoad, so the caller gets either a complete
// plug-in or an exception.
std::unique_ptr<tNYXPlugin> ConstructPlugin(const ttstr &name)
{
    auto plugin = std::make_unique<tNYXPlugin>();
    plugin->Name = name;
    // Declared outside the block because the message is needed after the holder is gone.
    ttstr why;
    {
        // an archived module's copy goes as soon as the module is mapped (or failed to map)
        tNYXPluginHolder holder(name);
        if (!holder.GetLocalName().IsEmpty())
        {
            // RTLD_NOW makes an unresolved symbol fail here, with a reason to report, instead of
            // at some later call; RTLD_LOCAL keeps the module's symbols from resolving those of
            // modules loaded later.
            plugin->Module = holder.Open(RTLD_NOW | RTLD_LOCAL);
            why = holder.GetLoadError();
            if (!why.IsEmpty())
                NYXAddLog(ttstr(u"(info) ") + why);
            // an archived module's copy is reached through /proc/self/fd
            if (!plugin->Module && access("/proc/self/fd", F_OK) != 0 &&
                std::u16string_view(holder.GetLocalName().c_str()).find(u"/proc/self/fd/") != std::u16string_view::npos)
                NYXAddLog(ttstr(u"(info) A plug-in in an archive cannot be loaded where /proc is not mounted: ") + name);
        }
    }
    if (!plugin->Module && !why.IsEmpty())
        VEXThrowError(NYXFormatMessage(NYXCannotLoadPlugin, name) + u" : " + why);
    if (!plugin->Module)
        NYXThrowExceptionMessage(NYXCannotLoadPlugin, name);
    void *module = plugin->Module;
    plugin->V2Link = Resolve<tNYXV2Link>(module, "V2Link");
    plugin->V2Unlink = Resolve<tNYXV2Unlink>(module, "V2Unlink");
    plugin->GetModuleInstance = Resolve<tNYXGetModuleInstance>(module, "GetModuleInstance");
    plugin->CreateWaveUnpacker = Resolve<tNYXCreateWaveUnpacker>(module, "CreateWaveUnpacker");
    plugin->GetTestModule = Resolve<tNYXKMPGetTestModule>(module, "kmp_GetTestModule");
    // Becomes true only after "V2Link" has returned, or at once when there is none; AbandonLoad
    // decides by it whether to unlink.
    bool linked = false;
    try
    {
        if (plugin->V2Link)
            plugin->V2Link(NYXGetEngineFunctionExporter());
        linked = true;
        // The order of the tests decides the kind: a module exporting both "GetPicture" and
        // "GetFile" is a picture plug-in, and the decoder entries are tried only when it exports
        // neither.
        if (dlsym(module, "GetPicture"))
        {
            NYXBaseVisualHooks.LoadPictureSPI(module, true);
            plugin->Picture = true;
        }
        else if (dlsym(module, "GetFile"))
        {
            NYXRegisterSusieArchivePlugin(module);
            plugin->Archive = true;
        }
        else
            SetUpDecoders(*plugin);
    }
    catch (...)
    {
        AbandonLoad(*plugin, linked);
        throw;
    }
    return plugin;
}

bool tNYXPlugin::Uninit()
{
    if (NYXGetScriptEngine())
        VEXCompactMemory();
    // an archive module first stops taking new archives: one in use cannot go, and nothing is undone
    if (Archive)
        NYXRetireSusieArchivePlugin(Module);
    // The module is asked before anything else is torn down. If it refuses or raises, only the
    // archive's retirement has to be reversed and the plug-in goes on working as before.
    if (V2Unlink)
    {
        int32_t status;
        try
        {
            status = V2Unlink();
        }
        catch (...)
        {
            if (Archive)
                NYXRestoreSusieArchivePlugin(Module);
            throw;
        }
        if (status < 0)
        {
            if (Archive)
                NYXRestoreSusieArchivePlugin(Module);
            return false;
        }
    }
    if (KMPModule && KMPModule->Deinit)
        KMPModule->Deinit();
    KMPModule = nullptr;
    if (HSSModule)
        HSSModule->Table->Release(HSSModule);
    HSSModule = nullptr;
    if (Picture)
        NYXBaseVisualHooks.UnloadPictureSPI(Module);
    Picture = false;
    if (Archive)
        NYXUnregisterSusieArchivePlugin(Module);
    Archive = false;
    // Must stay last: Deinit, Release and the unregistering above still use code or data inside
    // the module.
    dlclose(Module);
    Module = nullptr;
    return true;
}

bool EndsWithQPM(const std::string &file)
{
    // The length test keeps the offset from wrapping around on short names. For "a.QPM" the size
    // is 5, the comparison starts at 1 and ".QPM" matches without regard to case.
    return file.size() >= 4 && strcasecmp(file.c_str() + file.size() - 4, ".qpm") == 0;
}

struct tNYXPluginSetUp
{
    // Runs during static initialisation, so the provider's table and the exit handler are in place
    // before main.
    tNYXPluginSetUp()
    {
        StorageProvider.Table = &ProviderTable;
        NYXAddAtExitHandler(1000, NYXUnloadAllPlugins);
    }
} PluginSetUp;

using tExporterGetter = iNYXFunctionExporter *(*)();
// constinit rules out a run-time initialisation, which could otherwise overwrite a getter set
// earlier by another file's static initialiser.
constinit tExporterGetter EngineExporter = nullptr;

} // namespace

iNYXFunctionExporter *NYXGetEngineFunctionExporter()
{
    return EngineExporter ? EngineExporter() : nullptr;
}

void NYXSetEngineFunctionExporter(iNYXFunctionExporter *(*getter)())
{
    EngineExporter = getter;
}

// Set when NYXUnloadAllPlugins begins, before the first module goes, and not reset in this file.
bool NYXPluginsUnloadedAtExit = false;

iNYXHSSStorageProvider *NYXGetHSSStorageProvider() { return &StorageProvider; }

void NYXLoadPlugin(const ttstr &name)
{
    if (PluginLinking)
        NYXThrowExceptionMessage(NYXCannnotLinkPluginWhilePluginLinking);
    // Loading a name again does nothing. Names are compared as given, not as resolved files, so
    // another spelling of the same path passes this check.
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
        // Without this reset one failed load would block every later one.
        PluginLinking = false;
        throw;
    }
    PluginLinking = false;
    PluginList.push_back(std::move(plugin));
}

bool NYXUnloadPlugin(const ttstr &name)
{
    auto it = std::find_if(PluginList.begin(), PluginList.end(), [&](const auto &p) { return p->Name == name; });
    if (it == PluginList.end())
        NYXThrowExceptionMessage(NYXNotLoadedPlugin, name);
    // A refusing module keeps its entry and can be unloaded later; the same holds when "V2Unlink"
    // raises, as the exception leaves before the erase.
    if (!(*it)->Uninit())
        return false;
    PluginList.erase(it);
    return true;
}

void NYXAutoLoadPlugins()
{
    struct tFound
    {
        std::string Folder, File;
    };
    std::vector<tFound> found;
    if (ttstr reason = NYXGetExecutableUnknownReason(); !reason.IsEmpty())
        NYXAddImportantLog(ttstr(u"(info) The plug-ins beside the executable are not loaded: ") + reason);
    for (const std::string &folder : NYXGetPluginFolders())
    {
        DIR *dir = opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> files;
        while (dirent *entry = readdir(dir))
        {
            std::string file = entry->d_name;
            struct stat st;
            // stat follows symbolic links, so a link to a regular file counts, while a folder
            // named like a module does not.
            if (EndsWithQPM(file) && stat((folder + file).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                files.push_back(file);
        }
        closedir(dir);
        for (std::string &file : files)
            found.push_back({folder, std::move(file)});
    }
    // Sorts by file name alone, across folders and by byte value: "a.qpm" in "plugin/" loads
    // before "b.qpm" beside the executable, and "Z.qpm" before both. Being stable, the sort keeps
    // equal names in folder order.
    std::stable_sort(found.begin(), found.end(), [](const tFound &a, const tFound &b) { return a.File < b.File; });
    AutoLoadCount = vex_int(found.size());
    for (const tFound &f : found)
    {
        ttstr file, path;
        NYXFromNarrowName(f.File.c_str(), file);
        NYXFromNarrowName((f.Folder + f.File).c_str(), path);
        NYXAddImportantLog(ttstr(u"(info) Loading ") + file);
        // An error is not caught here: the first module that cannot be loaded ends the scan, and
        // the files after it are not tried.
        NYXLoadPlugin(path);
    }
}

vex_int NYXGetAutoLoadPluginCount() { return AutoLoadCount; }

void NYXUnloadAllPlugins()
{
    NYXPluginsUnloadedAtExit = true;
    // Goes from the newest plug-in to the oldest. Each entry is dropped even when its module
    // refuses or raises, so the loop always advances; such a module merely stays mapped, since
    // Uninit leaves before its dlclose.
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
    // The first plug-in in load order that yields a decoder wins; one that matches the extension
    // but cannot open the file just passes the turn to the next.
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
        // The media object is needed only for the query; the decoder obtained from it carries its
        // own reference, which goes to the caller.
        object->Table->Release(object);
        if (hr >= 0 && decoder)
            return static_cast<iNYXHSSWaveDecoder *>(decoder);
    }
    return nullptr;
}

iNYXWaveUnpacker *NYXCreateWaveUnpackerFromPlugins(const ttstr &storagename, IStream **stream)
{
    // Spares opening the storage when no loaded plug-in could use it.
    if (std::none_of(PluginList.begin(), PluginList.end(), [](const auto &p) { return p->CreateWaveUnpacker; }))
        return nullptr;
    const std::string narrow = storagename.AsAnsiString();
    IStream *adapter = nullptr;
    uint32_t size = 0;
    try
    {
        std::unique_ptr<tVEXBinaryStream> raw(NYXOpenStorageStream(storagename, NYX_BS_READ));
        const vex_uint64 whole = raw->GetSize();
        // A size of 4294967295 still passes, 4294967296 does not. Returning here closes the
        // stream, which raw still owns.
        if (whole > UINT32_MAX)
            return nullptr; // a module is told the size in 32 bits: it would see a wrong one
        size = static_cast<uint32_t>(whole);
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
            // An earlier module may have read from the shared stream before declining, so each one
            // starts at the beginning again.
            adapter->Seek(0, STREAM_SEEK_SET, nullptr);
            // On success the adapter goes to the caller through *stream, unreleased, along with
            // the unpacker. If no module accepts, or one raises, which ends the search, it is
            // released below.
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
    // These modules open a local file by its path, so a name that leads into an archive is turned
    // away.
    for (vex_int i = 0; i < storagename.GetLen(); i++)
        if (storagename[i] == delim)
            return nullptr;
    std::string localname;
    try
    {
        ttstr placed = NYXGetPlacedPathOrThrow(storagename);
        // Rewrites placed itself, from a storage name to the local path that Open receives.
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
        // The first plug-in whose extension list matches decides: if its Open gives null, so does
        // the lookup, and later plug-ins are not asked. *module is set in either case.
        void *handle = record->Open(localname.c_str(), info);
        if (handle)
            record->SetPosition(handle, 0);
        return handle;
    }
    return nullptr;
}
