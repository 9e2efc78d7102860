// Archives through Susie archive modules: the list of registered modules, finding the one that reads a
// file, listing and extracting members.
#include "NYXSusieArchive.h"
#include "NYXAtExit.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXMemoryStream.h"
#include "NYXMessages.h"
#include "NYXStorageErrors.h"
#include "NYXStorages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {
// Keeps the registered archive modules and uses them to recognise, list and extract archives.
// Opening asks the modules one after another; the one that accepts counts a use, which passes to
// the archive object and is given back when that object is destroyed. A plug-in with uses can be
// neither retired nor removed, which keeps its pointer valid for open archives. Two locks are
// involved: the list's, taken first, and each plug-in's own, which guards its use count, its
// retired flag and the calls into its module.
struct tPluginList {
    // Taken around every walk and change of the list; modules are asked with it held, so a plug-in
    // never goes while it is being asked.
    std::mutex Lock;
    std::vector<tNYXSusieArchivePlugin *> Plugins; // registration order
    bool AtExitRegistered = false;
};

// Built on the first call, so the list is ready however early a module is registered.
tPluginList &List()
{
    static tPluginList list;
    return list;
}

// The caller must hold the list's lock, and for as long as it uses the iterator; an unknown module
// gives end().
std::vector<tNYXSusieArchivePlugin *>::iterator FindIn(tPluginList &list, void *module)
{
    return std::find_if(list.Plugins.begin(), list.Plugins.end(),
                        [module](tNYXSusieArchivePlugin *p) { return p->GetModule() == module; });
}

tNYXSusieArchivePlugin *Registered(tPluginList &list, void *module)
{
    auto it = FindIn(list, module);
    if (it == list.Plugins.end())
        NYXThrowExceptionMessage(NYXNotLoadedPlugin, NYXSusieModuleName(module));
    return *it;
}

[[noreturn]] void PluginError(const ttstr &text) { NYXThrowExceptionMessage(NYXSusiePluginError, text); }

// Closes a descriptor when the scope ends.
struct tFd {
    int Fd;
    ~tFd()
    {
        if (Fd >= 0)
            close(Fd);
    }
};
} // namespace

tNYXSusieArchivePlugin::tNYXSusieArchivePlugin(void *module) : tNYXSusiePlugin(module, "00AM") {}

bool tNYXSusieArchivePlugin::AcceptAndUse(int fd, const std::string &localname)
{
    std::lock_guard<std::mutex> lock(Lock);
    // Tested under the lock Retire takes, so once a plug-in is retired no new use can begin.
    if (Retired)
        return false;
    // The same descriptor is offered to one module after another, and an earlier one may have
    // moved its position.
    lseek(fd, 0, SEEK_SET);
    // Only the low byte of the answer counts: 0x101 accepts, 0x100 refuses.
    if (!(IsSupportedFunc(localname.c_str(), fd) & 0xFF))
        return false;
    // Counted in the same locked step as the acceptance, so Retire cannot slip in between. The
    // caller owes one ReleaseUse for each true.
    UseCount++;
    return true;
}

std::vector<tNYXSusieFileRecord> tNYXSusieArchivePlugin::GetArchiveInfo(const std::string &localname)
{
    const ttstr local(localname.c_str());
    NYXAddLog(ttstr(u"(info) Listing files in ") + local + u" ...");
    std::vector<tNYXSusieFileRecord> items;
    {
        std::lock_guard<std::mutex> lock(Lock);
        tNYXSusieBlock block;
        const vex_int code = GetArchiveInfoFunc(localname.c_str(), 0, 0, block.Out()) & 0xFF;
        // A missing block is what makes the listing fail. A non-zero code that comes with a block
        // is only logged, and the block is read all the same.
        if (!block.Get())
            PluginError(ttstr(u"tNYXSusieArchivePlugin::GetArchiveInfo failed, errorcode = ") + ttstr(code));
        if (code)
            NYXAddLog(ttstr(u"Warning : invalid errorcode ") + ttstr(code) +
                      u" was returned from tNYXSusieArchivePlugin::GetArchiveInfo, continuing anyway.");
        const vex_uint8 *data;
        size_t size;
        if (!block.Lock(data, size))
            PluginError(u"tNYXSusieArchivePlugin::GetArchiveInfo failed : invalid memory block.");
        for (const tNYXSusieRawRecord &raw : NYXSusieReadListing(data, size))
        {
            if (raw.Name.empty())
                continue;
            // Path and name are joined with "/" even if the path ends in a separator of its own,
            // because normalising folds the pair: "data\" and "A.TXT" become "data/a.txt".
            const std::string joined = raw.Path.empty() ? raw.Name : raw.Path + "/" + raw.Name;
            items.push_back({NYXNormalizeArchiveMemberName(ttstr(joined.c_str())), raw.Position, raw.Size});
        }
    }
    // Sorts by plain code units, without locale rules. The stable sort keeps members whose names
    // became equal in the order the module listed them.
    std::stable_sort(items.begin(), items.end(), [](const tNYXSusieFileRecord &a, const tNYXSusieFileRecord &b) {
        return std::u16string_view(a.Name.c_str() ? a.Name.c_str() : u"") <
               std::u16string_view(b.Name.c_str() ? b.Name.c_str() : u"");
    });
    NYXAddLog(ttstr(u"(info) ") + ttstr((vex_int)items.size()) + u" files found.");
    return items;
}

tVEXBinaryStream *tNYXSusieArchivePlugin::GetFile(const std::string &localname, vex_uint32 position, vex_uint32 size)
{
    std::lock_guard<std::mutex> lock(Lock);
    tNYXSusieBlock block;
    const vex_int code =
        GetFileFunc(localname.c_str(), position, block.Out(), 0x100, NYXSusieProgressCallback, 0) & 0xFF;
    // Stricter than the listing: here a non-zero code fails even when a block was returned.
    if (code || !block.Get())
        PluginError(ttstr(u"tNYXSusieArchivePlugin::GetFile failed, errorcode = ") + ttstr(code));
    const vex_uint8 *data;
    size_t blocksize;
    // The block may be larger than the member but not smaller, and only size units are kept: a
    // 16-byte block for a member of 10 gives a stream of 10.
    if (!block.Lock(data, blocksize) || blocksize < size)
        PluginError(u"tNYXSusieArchivePlugin::GetFile failed : invalid memory block.");
    auto stream = std::make_unique<tNYXMemoryStream>();
    if (size)
        stream->Write(data, size);
    // Writing leaves the position at the end, so it is put back for the caller to read from the
    // start.
    stream->Seek(0, 0);
    return stream.release();
}

void tNYXSusieArchivePlugin::ReleaseUse()
{
    std::lock_guard<std::mutex> lock(Lock);
    UseCount--;
}

void tNYXSusieArchivePlugin::Retire()
{
    std::lock_guard<std::mutex> lock(Lock);
    // Raises before the flag is touched, so a refused plug-in goes on accepting files.
    if (UseCount > 0)
        NYXThrowExceptionMessage(NYXCannotReleasePlugin);
    Retired = true;
}

void tNYXSusieArchivePlugin::Restore()
{
    std::lock_guard<std::mutex> lock(Lock);
    Retired = false;
}

bool tNYXSusieArchivePlugin::IsInUse()
{
    std::lock_guard<std::mutex> lock(Lock);
    return UseCount > 0;
}

// Takes over the use that AcceptAndUse counted. If the listing raises, the object is never
// completed and its destructor does not run, so NYXOpenSusieArchive returns the use instead.
tNYXSusieArchive::tNYXSusieArchive(tNYXSusieArchivePlugin *plugin, const ttstr &name, const std::string &localname)
    : tNYXArchive(name), Plugin(plugin), LocalName(localname)
{
    try
    {
        Items = Plugin->GetArchiveInfo(LocalName);
    }
    catch (...)
    {
        Plugin = nullptr; // the caller gives the use back
        throw;
    }
}

tNYXSusieArchive::~tNYXSusieArchive()
{
    if (Plugin)
        Plugin->ReleaseUse();
}

tVEXBinaryStream *tNYXSusieArchive::CreateStreamByIndex(vex_int64 index)
{
    // The index is not checked here; it must lie within Items, which is in sorted order and not in
    // the module's.
    const tNYXSusieFileRecord &item = Items[(size_t)index];
    return Plugin->GetFile(LocalName, item.Position, item.Size);
}

tNYXSusieArchivePlugin *NYXFindSusieArchivePlugin(const ttstr &name, std::string &localname)
{
    tPluginList &list = List();
    std::lock_guard<std::mutex> lock(list.Lock);
    // With no modules registered the file is not even opened.
    if (list.Plugins.empty())
        return nullptr;
    // Modules read real files by path, so a storage without a local name, such as a member of
    // another archive, gives null and not an error.
    const ttstr local = NYXTryGetLocalName(name);
    if (local.IsEmpty() || !NYXToNarrowPath(local, localname))
        return nullptr;
    tFd file{-1};
    do
        file.Fd = open(localname.c_str(), O_RDONLY | O_CLOEXEC);
    while (file.Fd < 0 && errno == EINTR);
    struct stat st;
    if (file.Fd < 0 || fstat(file.Fd, &st) != 0)
        NYXStorageThrowCannotOpen(name, errno);
    // Opening a folder for reading succeeds on Linux, so it has to be refused by its type.
    if (S_ISDIR(st.st_mode))
        NYXStorageThrow(eNYXStorageMessage::NYXCannotOpenStorage, name);
    // The newest module is asked first: with A registered before B and both able to read the file,
    // B gets it. The plug-in comes back with a use already counted.
    for (auto it = list.Plugins.rbegin(); it != list.Plugins.rend(); ++it)
        if ((*it)->AcceptAndUse(file.Fd, localname))
            return *it;
    return nullptr;
}

tNYXArchive *NYXOpenSusieArchive(const ttstr &name)
{
    std::string localname;
    tNYXSusieArchivePlugin *plugin = NYXFindSusieArchivePlugin(name, localname);
    if (!plugin)
        return nullptr;
    try
    {
        return new tNYXSusieArchive(plugin, name, localname);
    }
    catch (...)
    {
        // Without this a failed listing would leave the use counted for good, and the module could
        // never be retired or unregistered.
        plugin->ReleaseUse();
        throw;
    }
}

void NYXRegisterSusieArchivePlugin(void *module)
{
    tPluginList &list = List();
    std::lock_guard<std::mutex> lock(list.Lock);
    if (FindIn(list, module) != list.Plugins.end())
        NYXThrowExceptionMessage(NYXInternalError, u"core/base/NYXSusieArchive.cpp", ttstr((vex_int)__LINE__));
    auto plugin = std::make_unique<tNYXSusieArchivePlugin>(module);
    list.Plugins.push_back(plugin.release());
    // The flag stays set for the life of the list, so the exit handler is added once however often
    // modules come and go.
    if (!list.AtExitRegistered)
    {
        list.AtExitRegistered = true;
        NYXAddAtExitHandler(10000, NYXReleaseSusieArchivePluginsAtExit);
    }
}

void NYXRetireSusieArchivePlugin(void *module)
{
    tPluginList &list = List();
    std::lock_guard<std::mutex> lock(list.Lock);
    // The plug-in stays in the list but refuses new files, so NYXRestoreSusieArchivePlugin can
    // still bring it back.
    Registered(list, module)->Retire();
}

void NYXRestoreSusieArchivePlugin(void *module)
{
    tPluginList &list = List();
    std::lock_guard<std::mutex> lock(list.Lock);
    auto it = FindIn(list, module);
    // An unknown module is passed over silently, while retiring or unregistering one raises.
    if (it != list.Plugins.end())
        (*it)->Restore();
}

void NYXUnregisterSusieArchivePlugin(void *module)
{
    tPluginList &list = List();
    // Declared outside the locked block, so the plug-in is destroyed after the list's lock has
    // been given up.
    std::unique_ptr<tNYXSusieArchivePlugin> plugin;
    {
        std::lock_guard<std::mutex> lock(list.Lock);
        tNYXSusieArchivePlugin *found = Registered(list, module);
        // The answer stays true until the erase, because new uses are counted only in
        // NYXFindSusieArchivePlugin, which needs the list's lock held here.
        if (found->IsInUse())
            NYXThrowExceptionMessage(NYXCannotReleasePlugin);
        list.Plugins.erase(FindIn(list, module));
        plugin.reset(found);
    }
}

void NYXReleaseSusieArchivePluginsAtExit()
{
    tPluginList &list = List();
    std::lock_guard<std::mutex> lock(list.Lock);
    // a plug-in still used by an archive some stream holds stays: the archive gives its use back later
    std::vector<tNYXSusieArchivePlugin *> kept;
    for (tNYXSusieArchivePlugin *plugin : list.Plugins)
        if (plugin->IsInUse())
            kept.push_back(plugin);
        else
            delete plugin;
    // Leaves only the plug-ins still in use in the list, so no pointer to a deleted one remains.
    list.Plugins.swap(kept);
}
