// Storages: every file the system reads or writes is named by a storage name
// (media://domain/path, optionally archive>member) and found and opened through these functions.
// The byte stream they hand out is the engine's tVEXBinaryStream (VEXStreamHooks.h).
#pragma once

#include "wyfr/plugin.h"
#include "VEXStreamHooks.h"
#include "VEXString.h"
#include "VEXTypes.h"

#include <string>
#include <vector>

// Access in the low four bits of an open's flags; the other bits go to the media unchanged.
enum : vex_uint32
{
    NYX_BS_READ = 0,
    NYX_BS_WRITE = 1,   // created or emptied at its normalised name; never searched
    NYX_BS_APPEND = 2,  // must exist; written at its end
    NYX_BS_UPDATE = 3,  // must exist; read and written from the start
    NYX_BS_ACCESS_MASK = 0x0f,
};

// Start and end of the storage unit: the lock, the media manager with the "file" media, the caches.
// Each runs once; the current directory stays unset (names without a media fail) until
// NYXSetCurrentDirectory.
void NYXInitStorageSystem();
void NYXUninitStorageSystem();

// The storage name of a local path ("/x/y" is file://./x/y); a relative path counts from the working
// directory. Works before any current directory is set.
ttstr NYXLocalPathToStorageName(const ttstr &path);
// Start-up of a program that runs scripts: starts the storage unit, makes the local folder the current
// directory (NYXCannotOpenStorage when it is not a folder) and installs the engine's stream hooks.
void NYXStartStoragesInFolder(const ttstr &folder);

// The archive delimiter (">" unless set at start-up; an empty text keeps it).
vex_char NYXGetArchiveDelimiter();
void NYXSetArchiveDelimiter(const ttstr &delimiter);

// Names.
ttstr NYXNormalizeStorageName(const ttstr &name);
void NYXSetCurrentDirectory(const ttstr &name);
ttstr NYXGetCurrentDirectory(); // the current media's canonical current folder, empty before the first set
void NYXGetLocalName(ttstr &name);         // canonical name -> local path, or NYXCannotGetLocalName
ttstr NYXTryGetLocalName(const ttstr &name); // the same, empty instead of raising
ttstr NYXExtractStorageExt(const ttstr &name);
ttstr NYXExtractStorageName(const ttstr &name);
ttstr NYXExtractStoragePath(const ttstr &name);
ttstr NYXChopStorageExt(const ttstr &name);
// An archive member's canonical name: ASCII capitals lowered, "\" as "/", no leading "/", no "//".
ttstr NYXNormalizeArchiveMemberName(const ttstr &name);

// Media registry (the manager takes its own reference).
void NYXRegisterStorageMedia(iNYXStorageMedia *media);
void NYXUnregisterStorageMedia(iNYXStorageMedia *media);

// Lookup and the auto-search path.
bool NYXIsExistentStorageNoSearchNoNormalize(const ttstr &name);
bool NYXIsExistentStorageNoSearch(const ttstr &name);
ttstr NYXGetPlacedPath(const ttstr &name);        // empty when not found
ttstr NYXGetPlacedPathOrThrow(const ttstr &name); // NYXCannotFindStorage when not found
bool NYXIsExistentStorage(const ttstr &name);
void NYXAddAutoPath(const ttstr &name);
void NYXRemoveAutoPath(const ttstr &name);
void NYXClearStorageCaches();
// What a compact event does to the lookup caches: from level 10 on (the application deactivated or
// minimised) the search table and the answers are dropped. For the compact-event hook.
void NYXOnStorageCompactEvent(vex_int level);
// The file names (no folder part) of the files directly in a canonical folder name.
void NYXGetStorageListAt(const ttstr &folder, std::vector<ttstr> &names);

// Opening: the one way to open a storage. The caller owns and deletes the stream.
tVEXBinaryStream *NYXOpenStorageStream(const ttstr &name, vex_uint32 flags);
// Completes a write open before the stream is deleted: a local file is replaced only then, and a
// failure to replace it raises "NYXWriteError" here (deleting alone can only log it). Other streams:
// nothing. Call it when the last byte is written and no error is on its way.
void NYXFinishStorageStream(tVEXBinaryStream *stream);

// Local paths ("/" separated; narrow forms in the locale's charset).
bool NYXCheckExistentLocalFile(const ttstr &path);
bool NYXCheckExistentLocalFolder(const ttstr &path);
bool NYXCreateFolders(const ttstr &path);
bool NYXRemoveFile(const ttstr &path);
bool NYXRemoveFolder(const ttstr &path);
ttstr NYXExtractLocalFolder(const ttstr &path); // up to and including the last "/"
ttstr NYXGetTemporaryName();                     // a fresh path in the temporary folder, not created
ttstr NYXGetAppPath();                           // storage name of the executable's folder, ending "/"

// Gives any storage a local file name: its own when it has one, else a copy in a fresh private
// temporary folder that is removed with the holder. The folder is held open while the holder lives,
// and a copy's local name reaches it through that descriptor ("/proc/self/fd/N/name"): whoever else
// may change the temporary folder cannot put another file or folder in the copy's place.
class tNYXLocalTempStorageHolder
{
public:
    explicit tNYXLocalTempStorageHolder(const ttstr &name);
    ~tNYXLocalTempStorageHolder();
    tNYXLocalTempStorageHolder(const tNYXLocalTempStorageHolder &) = delete;
    tNYXLocalTempStorageHolder &operator=(const tNYXLocalTempStorageHolder &) = delete;
    const ttstr &GetLocalName() const { return LocalName; }
    bool IsTemporary() const { return DeleteFile; }
    // A copy's local name through another descriptor of its folder, with a number not used before
    // while the holder lives; false for a storage's own file or when no descriptor can be had.
    bool Renumber();

private:
    void NameLocally();
    void Cleanup();
    ttstr LocalName;
    ttstr TempFolder;
    std::string NarrowFolder; // TempFolder's local path
    std::string FileName;
    int FolderHandle = -1;
    std::vector<int> SpareHandles;
    bool DeleteFile = false;
    bool DeleteFolder = false;
};
