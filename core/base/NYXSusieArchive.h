// Archives read through Susie archive modules. Registered modules are asked, newest first, whether
// they read a local archive file; the accepting module lists the members, and each member is extracted
// whole into memory when it is opened. The plug-in loader registers and unregisters the modules (the
// calls at the end), each by the handle dlopen answered.
#pragma once

#include "NYXArchive.h"
#include "NYXSusiePlugin.h"

#include <mutex>
#include <string>
#include <vector>

struct tNYXSusieFileRecord {
    ttstr Name; // normalised member name
    vex_uint32 Position = 0;
    vex_uint32 Size = 0;
};

class tNYXSusieArchivePlugin : public tNYXSusiePlugin
{
public:
    explicit tNYXSusieArchivePlugin(void *module);

    // Under the lock: whether the module reads the file (fd at offset 0). An accepting plug-in that is
    // still in use takes one use for the archive about to be made; a retired one accepts nothing.
    bool AcceptAndUse(int fd, const std::string &localname);
    // The members, sorted by name. NYXSusiePluginError when the module fails.
    std::vector<tNYXSusieFileRecord> GetArchiveInfo(const std::string &localname);
    // One member extracted into a new memory stream. NYXSusiePluginError when the module fails.
    tVEXBinaryStream *GetFile(const std::string &localname, vex_uint32 position, vex_uint32 size);

    void ReleaseUse();
    // Under the lock: NYXCannotReleasePlugin while in use, else it accepts no new archive.
    void Retire();
    void Restore();
    bool IsInUse();

private:
    std::mutex Lock;
    vex_int UseCount = 0;
    bool Retired = false;
};

class tNYXSusieArchive : public tNYXArchive
{
public:
    // The plug-in has already taken the use this archive holds; the archive gives it back when it goes.
    tNYXSusieArchive(tNYXSusieArchivePlugin *plugin, const ttstr &name, const std::string &localname);
    ~tNYXSusieArchive() override;

    vex_int64 GetCount() override { return (vex_int64)Items.size(); }
    ttstr GetName(vex_int64 index) override { return Items[(size_t)index].Name; }
    tVEXBinaryStream *CreateStreamByIndex(vex_int64 index) override;

private:
    tNYXSusieArchivePlugin *Plugin;
    std::string LocalName;
    std::vector<tNYXSusieFileRecord> Items;
};

// The plug-in that reads storage name (one use taken for the caller), or null; localname receives the
// narrow local file name handed to the module. Members of archives and storages without a local file
// are never offered.
tNYXSusieArchivePlugin *NYXFindSusieArchivePlugin(const ttstr &name, std::string &localname);
// A new archive (one reference) when a plug-in reads the storage, else null.
tNYXArchive *NYXOpenSusieArchive(const ttstr &name);
// Destroys every plug-in object still listed and not in use (at exit).
void NYXReleaseSusieArchivePluginsAtExit();

// Archive modules. NYXNotSusiePlugin for a module that is not an archive module, NYXInternalError for a
// module already registered.
void NYXRegisterSusieArchivePlugin(void *module);
// Takes a module out of use, under its lock: while no archive opened through it is alive it accepts no
// new archive from now on; else NYXCannotReleasePlugin and nothing changes. NYXNotLoadedPlugin when it
// is not registered. Unloading calls this before anything else.
void NYXRetireSusieArchivePlugin(void *module);
// Undoes NYXRetireSusieArchivePlugin (a module that refused to unlink); nothing for an unknown module.
void NYXRestoreSusieArchivePlugin(void *module);
// Removes the module from the list and destroys its plug-in object. NYXNotLoadedPlugin when it is not
// registered, NYXCannotReleasePlugin while archives opened through it are alive.
void NYXUnregisterSusieArchivePlugin(void *module);
