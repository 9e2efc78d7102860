#include "NYXPluginHolder.h"

#include "NYXLocalFileStream.h"
#include "NYXOptions.h"
#include "NYXStorages.h"

#include <dlfcn.h>
#include <sys/statvfs.h>

std::vector<std::string> NYXGetPluginFolders()
{
    const std::string exe = NYXGetExecutablePath();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string base = exe.substr(0, slash + 1);
    return {base, base + "system/", base + "plugin/"};
}

tNYXPluginHolder::tNYXPluginHolder(const ttstr &name)
{
    if (name.IsEmpty())
        return;
    if (!NYXGetPlacedPath(name).IsEmpty())
    {
        TempHolder = std::make_unique<tNYXLocalTempStorageHolder>(name);
        return;
    }
    for (const std::string &folder : NYXGetPluginFolders())
    {
        ttstr candidate;
        if (!NYXFromNarrowName(folder.c_str(), candidate))
            continue;
        candidate += name;
        if (NYXCheckExistentLocalFile(candidate))
        {
            LocalName = candidate;
            return;
        }
    }
}

tNYXPluginHolder::~tNYXPluginHolder() = default;

const ttstr &tNYXPluginHolder::GetLocalName() const
{
    return TempHolder ? TempHolder->GetLocalName() : LocalName;
}

void *tNYXPluginHolder::Open(int mode)
{
    std::string path;
    if (GetLocalName().IsEmpty() || !NYXToNarrowPath(GetLocalName(), path))
        return nullptr;
    // The loader answers a module already loaded by the same name instead of the file: a copy's name
    // goes by a descriptor's number, which an earlier copy, long gone, may have had.
    while (TempHolder && TempHolder->IsTemporary())
    {
        void *loaded = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!loaded)
            break;
        dlclose(loaded);
        if (!TempHolder->Renumber() || !NYXToNarrowPath(GetLocalName(), path))
            return nullptr;
    }
    void *module = dlopen(path.c_str(), mode);
    if (!module)
        NoteLoadError();
    return module;
}

void tNYXPluginHolder::NoteLoadError()
{
    const char *why = dlerror();
    LoadError = why ? ttstr(why) : ttstr(u"the loader gives no reason");
    if (!TempHolder || !TempHolder->IsTemporary())
        return;
    // The copy is loaded where the temporary folder is: a file system mounted without the right to run
    // programs there refuses every module, whatever the module.
    const std::string folder = NYXGetTemporaryFolder();
    struct statvfs fs;
    if (statvfs(folder.c_str(), &fs) != 0 || !(fs.f_flag & ST_NOEXEC))
        return;
    ttstr where;
    if (!NYXFromNarrowName(folder.c_str(), where))
        where = u"$TMPDIR";
    LoadError += u" (a plug-in in an archive is loaded from a copy in the temporary folder " + where +
                 u", where this system runs no programs: name a folder that may run them with TMPDIR)";
}
