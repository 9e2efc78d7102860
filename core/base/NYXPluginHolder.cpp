#include "NYXPluginHolder.h"

#include "NYXLocalFileStream.h"
#include "NYXOptions.h"
#include "NYXStorages.h"

#include <dlfcn.h>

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
    return dlopen(path.c_str(), mode);
}
