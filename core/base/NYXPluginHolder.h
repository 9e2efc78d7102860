// Finding the file of a plug-in module: the storage system first (current directory, auto-search path,
// archives), then the executable's folder, its "system/" and its "plugin/" folders. A module inside an
// archive is copied to a private temporary folder, which goes with the holder.
#pragma once

#include "VEXString.h"

#include <memory>
#include <string>
#include <vector>

class tNYXLocalTempStorageHolder;

class tNYXPluginHolder
{
public:
    // Errors of the storage lookup and of making a copy pass; a module found nowhere gives an empty
    // local name (so does an empty name, which is never searched).
    explicit tNYXPluginHolder(const ttstr &name);
    ~tNYXPluginHolder();
    tNYXPluginHolder(const tNYXPluginHolder &) = delete;
    tNYXPluginHolder &operator=(const tNYXPluginHolder &) = delete;

    // The local file to load, or empty.
    const ttstr &GetLocalName() const;
    // dlopen of the local file with that mode: null when there is none or it cannot be loaded (dlerror
    // says why then). A copy taken out of an archive is loaded through its folder's descriptor (see
    // tNYXLocalTempStorageHolder), by a name no module still loaded was loaded by.
    void *Open(int mode);
    // Why the last Open found a file but could not load it, for a message: the loader's reason; for a
    // copy taken out of an archive into a temporary folder whose file system runs no programs (mounted
    // noexec), also that folder and how to name another. Empty while no load failed.
    const ttstr &GetLoadError() const { return LoadError; }

private:
    void NoteLoadError();

    ttstr LocalName;
    ttstr LoadError;
    std::unique_ptr<tNYXLocalTempStorageHolder> TempHolder;
};

// The places beside the executable where modules are looked for, in order, each ending in "/": its own
// folder, "system/" and "plugin/" in it. Empty when the executable's path is unknown.
std::vector<std::string> NYXGetPluginFolders();
