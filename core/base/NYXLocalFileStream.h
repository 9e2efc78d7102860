// The byte stream over a local file. A write open never touches the target until the stream is
// destroyed after a complete write: the bytes go to a temporary file beside it that then replaces the
// target in one rename, so a failed or interrupted save leaves the old file as it was. Such a save
// collects small writes in a buffer and hands them to the system in large pieces.
#pragma once

#include "NYXStorages.h"

#include <string>
#include <sys/types.h>
#include <vector>

class tNYXLocalFileStream : public tVEXBinaryStream
{
public:
    // storage: the name for error messages; path: the local path in the system's narrow charset.
    tNYXLocalFileStream(const ttstr &storage, const std::string &path, vex_uint32 flags);
    ~tNYXLocalFileStream() override;

    vex_uint64 Seek(vex_int64 offset, vex_int whence) override;
    vex_uint Read(void *buffer, vex_uint size) override;
    vex_uint Write(const void *buffer, vex_uint size) override;
    void SetEndOfStorage() override;
    vex_uint64 GetSize() override;

    // Ends a write open now: the file is replaced, or an error is raised and the old file kept
    // ("VEXWriteError" when the last bytes could not be written, as for any short write, else
    // "NYXWriteError"). Nothing for other opens or a second call. (The destructor does the same, but
    // can only log.)
    void Finish();

private:
    void OpenForReplace(const ttstr &storage, const std::string &path);
    bool FinishReplace();
    // Writes out what the buffer holds; false (and the save has failed) when the system took less.
    bool WritePending();

    ttstr StorageName; // named by write errors
    int Handle = -1;
    bool Replacing = false;   // writes go to TempPath, which replaces TargetPath at the end
    bool WriteFailed = false; // a write came short: the target is kept
    int ExceptionsAtOpen = 0;
    unsigned Mode = 0;
    bool KeepOwner = false; // a file is replaced: Owner and Group, kept where the run may set them
    uid_t Owner = 0;
    gid_t Group = 0;
    std::string TempPath;
    std::string TargetPath;
    std::vector<char> Pending; // written to TempPath, not yet handed to the system
};

// For a process that ends at once (a forced exit after a termination signal): removes the temporary
// files of the saves in progress, whose targets stay as they were. No save starts or ends its
// replacement after the call.
void NYXRemoveUnfinishedSaves();
// A file of the process's own that, as a save's temporary file, is to go if the process ends at once:
// made new (open for writing; -1 and errno when it exists or cannot be made) and listed for
// NYXRemoveUnfinishedSaves until it is forgotten, once it has been renamed or removed. After that
// removal none is made any more (the call waits for the process's end).
int NYXCreateUnfinishedFile(const std::string &path);
void NYXForgetUnfinishedFile(const std::string &path);

// Transfers on a file descriptor, repeated after interruptions and partial counts: the bytes moved,
// fewer only at the end of the data or on an error.
vex_uint NYXReadFully(int fd, void *buffer, vex_uint size);
vex_uint NYXWriteFully(int fd, const void *buffer, vex_uint size);

// Local paths in the system's narrow charset; false when a character has no narrow form (the path
// would name another file).
bool NYXToNarrowPath(const ttstr &path, std::string &narrow);
// A narrow name as text; false when its bytes do not convert.
bool NYXFromNarrowName(const char *name, ttstr &text);
// A local path as text; raises the conversion error naming the path when its bytes do not convert.
ttstr NYXNarrowPathToText(const std::string &path);

// The system's temporary folder, ending with "/" ($TMPDIR when it is absolute, else /tmp).
std::string NYXGetTemporaryFolder();
// Removes the empty folder this process made at `path` and holds open as `held` (the descriptor stays
// open): by its path while the path still names it, else found by its identity among the entries of
// the folder it was made in, where another user who may change that folder may have moved it aside.
// False when it is not found or not empty.
bool NYXRemoveMadeFolder(const std::string &path, int held);
// Opens the folder `path` (absolute, or relative to the working folder) name by name, never through a
// link, so that the descriptor holds the folder those names lead to now. Refused (-1, the folder in
// `changeable`) when another user may change a folder on the way or the folder itself, which could
// redirect a later name: one owned by somebody else than the user and root, or writable by a group or
// by all without the sticky bit. Other failures: -1 with `changeable` empty and errno set.
int NYXOpenFolderOthersCannotChange(const std::string &path, std::string &changeable);
// The user's home folder: $HOME when it is set, else the user database's entry for the user; empty
// when neither names one.
std::string NYXGetHomeFolder();
// Random bytes: from the system's random call, else its random device, else the engine's entropy pool;
// never fails.
void NYXGetRandomBytes(void *buffer, size_t size) noexcept;
// Forgets every folder scan of the "file" media.
void NYXClearFolderScanCache();
// Forgets the scan of one local folder (by its path, or any path leading to the same folder) and the
// spellings of folders matched in it; the scans of other folders stay, each guarded by its own time.
void NYXForgetFolderScan(const std::string &folder);
// After the engine changed the entries of a local folder (a save replaced a file, a file or folder was
// made or removed in it): that folder's scan and the lookups' answers are forgotten, so that the change
// is found at once even where the folder's time does not show it. Not to be called while the process's
// saves are held up.
void NYXOnLocalFolderChanged(const std::string &folder);

// --- for tests ----------------------------------------------------------------------------------------
// Called by a save in the moment between making its temporary file (in the folder named) and locking
// it, with the process's saves held up meanwhile; null: none.
using tNYXSaveFileMadeHook = void (*)(const std::string &folder);
void NYXSetSaveFileMadeHook(tNYXSaveFileMadeHook hook);
// Called with each local folder whose entries are read for matching names; null: none.
using tNYXFolderScanHook = void (*)(const std::string &folder);
void NYXSetFolderScanHook(tNYXFolderScanHook hook);
// Whether saves make their temporary files unnamed where the file system can (true, as at start), or
// make them named at once, as on a file system that cannot.
void NYXSetUnnamedSaveFiles(bool use);
