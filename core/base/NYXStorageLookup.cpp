// Finding storages (their own name, else the auto-search path by file name), the caches of those
// answers, and opening storages as byte streams. One recursive lock makes each of these atomic.
#include "NYXArchive.h"
#include "NYXAtExit.h"
#include "NYXEventHooks.h"
#include "NYXLocalFileStream.h"
#include "NYXQB8Archive.h"
#include "NYXStorageErrors.h"
#include "NYXStorageMediaManager.h"

#include "NYXLog.h"
#include "NYXTickCount.h"
#include "VEXError.h"
#include "VEXVariant.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Resolves a storage name to a full one and opens it, keeping the answers until something may have
// changed them. A name is normalised and tried as it stands; failing that, its file name alone is
// looked up in a table built from the auto-search path when first needed. Reads open what this
// search finds, while the other modes take only the normalised name. Changes of search path or
// current folder, and openings other than for reading, empty both caches, so the next lookup
// starts afresh. NYXInitStorageSystem must run before lookups and openings. A further class copies
// storages without a local path into a temporary folder.
struct tNameHash
{
    size_t operator()(const ttstr &name) const { return tVEXHashFunc<ttstr>::Hash(name); }
};

// Recursive because locked functions call each other: opening a stream for reading looks up the
// placed path, which takes the lock again.
std::recursive_mutex StorageLock;
bool Started = false;
// The auto-search path in the order it was given, and the same entries for telling a repeat at once.
std::vector<ttstr> AutoPathList;
std::unordered_set<ttstr, tNameHash> AutoPathEntries;
// File name -> the auto-path entry that holds it (the last entry listed wins). Its buckets grow with
// it: a game's folders may hold hundreds of thousands of files.
std::unordered_map<ttstr, ttstr, tNameHash> *AutoPathTable = nullptr;
// Kept apart from the table's contents, because a rebuild that finds no files leaves a table that
// is empty and still valid.
bool AutoPathTableValid = false;
// Name as the caller wrote it -> its placed path. An empty value records that the name was found
// nowhere.
tVEXHashCache<ttstr, ttstr, tVEXHashFunc<ttstr>, 64> *PlacedPathCache = nullptr;
constexpr vex_size PlacedPathCacheLimit = 256;

// Finds the first delimiter; when there is none, the caller's index is left as it was.
bool HasArchiveDelimiter(const ttstr &name, vex_int *at = nullptr)
{
    vex_char delim = NYXGetArchiveDelimiter();
    const vex_char *p = name.c_str();
    for (vex_int i = 0; i < name.GetLen(); i++)
        if (p[i] == delim)
        {
            if (at)
                *at = i;
            return true;
        }
    return false;
}

// An archive name split at its first delimiter: the archive (from the archive cache, one reference
// held) and the normalised member part.
struct tArchiveMember
{
    tNYXArchiveHolder Archive;
    ttstr Member;
};

// The name must contain a delimiter. With ">" as the delimiter, "a.qb8>dir/x.txt" gives index 5,
// the archive "a.qb8" and the member "dir/x.txt".
tArchiveMember SplitArchiveName(const ttstr &name)
{
    vex_int at = 0;
    HasArchiveDelimiter(name, &at);
    tNYXArchive *archive = NYXGetCachedArchive(ttstr(name.c_str(), at));
    // The braces are evaluated left to right, so the holder already has the archive when the
    // member name is normalised.
    return {tNYXArchiveHolder(archive), NYXNormalizeArchiveMemberName(ttstr(name.c_str() + at + 1))};
}

// The members directly in an archive folder, by file name.
void AddArchiveEntry(const ttstr &entry, vex_int &found)
{
    tArchiveMember split = SplitArchiveName(entry);
    vex_int64 count = split.Archive->GetCount();
    vex_int64 i = split.Archive->GetFirstIndexStartsWith(split.Member);
    // Length of the folder part to cut from each member name; it is 0 for an entry that ends at
    // the delimiter, which lists the archive's root.
    vex_int prefix = split.Member.GetLen();
    // Stopping at the first mismatch relies on members with a common prefix standing together. For
    // "bg/", the names "bg/a.png", "bg/sub/b.png" and "bh/c.png" add "a.png", skip the second for
    // its further slash, and end at the third.
    for (; i >= 0 && i < count; i++)
    {
        ttstr name = split.Archive->GetName(i);
        if (name.GetLen() < prefix || std::char_traits<vex_char>::compare(name.c_str(), split.Member.c_str(), prefix) != 0)
            break;
        const vex_char *rest = name.c_str() + prefix;
        if (std::char_traits<vex_char>::find(rest, name.GetLen() - prefix, u'/'))
            continue;
        AutoPathTable->insert_or_assign(ttstr(rest), entry);
        found++;
    }
}

void ClearArchiveCacheAtExit() { NYXClearArchiveCache(); }

// Called with StorageLock held, since Started changes under it.
void RequireStarted()
{
    if (!Started)
        NYXStorageThrowText(u"The storage system is not started");
}

// The interface must stay the first field: the media sees only a pointer to it, and ListerAdd
// casts that pointer back to the whole object. Names is borrowed from the caller.
struct tLister
{
    iNYXStorageLister Intf;
    std::vector<ttstr> *Names;
};

void ListerAdd(iNYXStorageLister *self, const ttstr *name)
{
    reinterpret_cast<tLister *>(self)->Names->push_back(*name);
}

const tNYXStorageListerTable ListerTable = {sizeof(tNYXStorageListerTable), NYX_STORAGE_LISTER_VERSION, ListerAdd};

// Called with StorageLock held. The null checks matter because cache clearing can be asked for
// before the start or after the end, when neither cache exists.
void InvalidateCaches()
{
    // Clearing costs the bucket count even when the table is empty; every opening for writing comes here.
    if (AutoPathTable && !AutoPathTable->empty())
        AutoPathTable->clear();
    AutoPathTableValid = false;
    if (PlacedPathCache)
        PlacedPathCache->Clear();
}

// Walks the entries in list order, so a later entry replaces an earlier one that holds the same
// file name. An error on the way leaves the table marked invalid, and the next search begins again
// from an empty one.
void RebuildAutoPathTable()
{
    AutoPathTable->clear();
    vex_uint64 start = NYXGetTickCount();
    NYXAddLog(u"(info) Rebuilding Auto Path Table ...");
    vex_int found = 0;
    for (const ttstr &entry : AutoPathList)
    {
        if (HasArchiveDelimiter(entry))
        {
            AddArchiveEntry(entry, found);
            continue;
        }
        std::vector<ttstr> names;
        NYXGetStorageListAt(entry, names);
        for (const ttstr &n : names)
        {
            AutoPathTable->insert_or_assign(n, entry);
            found++;
        }
    }
    // Unsigned 32-bit subtraction stays right when the low half of the tick count wraps: from
    // 0xFFFFFFF0 to 0x100000010 it gives 0x20, or 32 ms.
    vex_uint32 ms = static_cast<vex_uint32>(NYXGetTickCount()) - static_cast<vex_uint32>(start);
    ttstr line(u"(info) Total ");
    // Found counts every listing, activated only distinct names: "a.png" in two folders and
    // "b.png" in one give 3 found and 2 activated.
    line += ttstr(found) + u" file(s) found, " + ttstr(static_cast<vex_int>(AutoPathTable->size())) +
            u" file(s) activated. (" + ttstr(static_cast<vex_int>(ms)) + u"ms)";
    NYXAddLog(line);
    AutoPathTableValid = true;
}

void ChangeAutoPath(const ttstr &name, bool add)
{
    vex_char last = name.GetLastChar();
    // NYXGetPlacedPath joins entry and file name with nothing between them, so an entry has to
    // bring its own delimiter.
    if (name.IsEmpty() || !(last == u'/' || last == u'\\' || last == NYXGetArchiveDelimiter()))
        NYXStorageThrow(eNYXStorageMessage::NYXMissingPathDelimiterAtLast);
    ttstr normalized = NYXNormalizeStorageName(name);
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    RequireStarted();
    // A repeated add keeps the first position: after adding A, B and A again the list is A, B, and
    // B still wins for a name both hold.
    if (add && AutoPathEntries.insert(normalized).second)
    {
        try
        {
            AutoPathList.push_back(normalized);
        }
        catch (...)
        {
            // Takes the entry out of the set again, so that set and list hold the same entries
            // when the list cannot grow.
            AutoPathEntries.erase(normalized);
            throw;
        }
    }
    else if (!add && AutoPathEntries.erase(normalized))
        AutoPathList.erase(std::find(AutoPathList.begin(), AutoPathList.end(), normalized));
    InvalidateCaches();
}

// Called with StorageLock held. Writing takes the normalised name without asking whether it
// exists, reading searches, and append and update need an existing storage under that very name.
tVEXBinaryStream *OpenWithoutWarning(const ttstr &name, vex_uint32 flags)
{
    vex_uint32 access = flags & NYX_BS_ACCESS_MASK;
    ttstr placed;
    if (access == NYX_BS_WRITE)
        placed = NYXNormalizeStorageName(name);
    else if (access == NYX_BS_READ)
        placed = NYXGetPlacedPath(name);
    else
    {
        // append and update write into what they find: a file of the same name in another folder of
        // the search path is not the one meant
        ttstr normalized = NYXNormalizeStorageName(name);
        if (!normalized.IsEmpty() && NYXIsExistentStorageNoSearchNoNormalize(normalized))
            placed = normalized;
    }
    // Covers both a name that could not be normalised and one found nowhere; the error shows the
    // name as the caller wrote it.
    if (placed.IsEmpty())
        NYXStorageThrow(eNYXStorageMessage::NYXCannotOpenStorage, name);
    if (HasArchiveDelimiter(placed))
    {
        if (access != NYX_BS_READ)
            NYXStorageThrow(eNYXStorageMessage::NYXCannotWriteToArchive);
        tArchiveMember split = SplitArchiveName(placed);
        tVEXBinaryStream *stream = split.Archive->CreateStream(split.Member);
        if (!stream)
            NYXStorageThrow(eNYXStorageMessage::NYXCannotOpenStorage, name);
        return stream;
    }
    if (access == NYX_BS_READ)
        return NYXGetStorageMediaManager()->Open(placed, flags);
    // Such an opening can create a file and so make a remembered "not found" wrong. The caches are
    // emptied on failure too, because the file may have been created before the error arose.
    try
    {
        tVEXBinaryStream *stream = NYXGetStorageMediaManager()->Open(placed, flags);
        InvalidateCaches();
        return stream;
    }
    catch (...)
    {
        InvalidateCaches();
        throw;
    }
}
} // namespace

std::recursive_mutex &NYXGetStorageLock() { return StorageLock; }

// A second call while running changes nothing. Started is set last, so an error on the way leaves
// the unit counted as not started.
void NYXInitStorageSystem()
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    if (Started)
        return;
    NYXCreateStorageMediaManager();
    AutoPathList.clear();
    AutoPathEntries.clear();
    AutoPathTable = new std::unordered_map<ttstr, ttstr, tNameHash>();
    PlacedPathCache = new tVEXHashCache<ttstr, ttstr, tVEXHashFunc<ttstr>, 64>(PlacedPathCacheLimit);
    AutoPathTableValid = false;
    static bool atExitRegistered = false;
    // The static flag outlives a stop and restart, so the handler is registered once per process.
    if (!atExitRegistered)
        NYXAddAtExitHandler(100, ClearArchiveCacheAtExit);
    atExitRegistered = true;
    Started = true;
}

ttstr NYXLocalPathToStorageName(const ttstr &path)
{
    ttstr absolute = path;
    if (path.IsEmpty() || path[0] != u'/')
    {
        std::string cwd(4096, '\0');
        // A working directory that does not fit the buffer makes getcwd fail, and is reported like
        // its other failures.
        if (!getcwd(cwd.data(), cwd.size()))
            NYXStorageThrow(eNYXStorageMessage::NYXCannotGetLocalName, path);
        ttstr base;
        NYXFromNarrowName(cwd.c_str(), base);
        absolute = base + u"/" + path;
    }
    return ttstr(u"file://.") + absolute;
}

void NYXStartStoragesInFolder(const ttstr &folder)
{
    NYXInitStorageSystem();
    ttstr name = NYXLocalPathToStorageName(folder);
    if (name.GetLastChar() != u'/')
        name += u'/';
    NYXSetCurrentDirectory(name);
    // The current directory is read back in the manager's form and turned into a local path, so
    // the check applies to the folder actually set. It is already current if the check fails.
    ttstr local = NYXTryGetLocalName(NYXGetCurrentDirectory());
    if (!NYXCheckExistentLocalFolder(local))
        NYXStorageThrow(eNYXStorageMessage::NYXCannotOpenStorage, folder);
}

// Does nothing unless started. The pointers are set to null because InvalidateCaches tests them
// and may still be called afterwards.
void NYXUninitStorageSystem()
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    if (!Started)
        return;
    NYXClearArchiveCache();
    delete AutoPathTable;
    AutoPathTable = nullptr;
    delete PlacedPathCache;
    PlacedPathCache = nullptr;
    AutoPathList.clear();
    // Clearing keeps the vector's capacity; this asks for the memory back as well.
    AutoPathList.shrink_to_fit();
    AutoPathEntries.clear();
    NYXDestroyStorageMediaManager();
    NYXClearFolderScanCache();
    Started = false;
}

void NYXSetCurrentDirectory(const ttstr &name)
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    RequireStarted();
    NYXGetStorageMediaManager()->SetCurrentDirectory(name);
    // Cached answers are keyed by names as given, and a relative name means something else once
    // the current folder changes.
    NYXClearStorageCaches();
}

ttstr NYXGetCurrentDirectory()
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    RequireStarted();
    return NYXGetStorageMediaManager()->GetCurrentDirectory();
}

// Appends to names without emptying it first. The lister lives on the stack, so a media may use it
// only during the call.
void NYXGetStorageListAt(const ttstr &folder, std::vector<ttstr> &names)
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    RequireStarted();
    tLister lister{{&ListerTable}, &names};
    NYXGetStorageMediaManager()->GetListAt(folder, &lister.Intf);
}

// Expects a normalised name. An archive member is looked up in its archive, any other name by its
// media.
bool NYXIsExistentStorageNoSearchNoNormalize(const ttstr &name)
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    RequireStarted();
    if (HasArchiveDelimiter(name))
    {
        tArchiveMember split = SplitArchiveName(name);
        return split.Archive->IsExistent(split.Member);
    }
    return NYXGetStorageMediaManager()->CheckExistentStorage(name);
}

bool NYXIsExistentStorageNoSearch(const ttstr &name)
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    ttstr normalized = NYXNormalizeStorageName(name);
    return !normalized.IsEmpty() && NYXIsExistentStorageNoSearchNoNormalize(normalized);
}

ttstr NYXGetPlacedPath(const ttstr &name)
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    RequireStarted();
    if (auto *hit = PlacedPathCache->FindAndTouch(name))
        return NYXPrivateCopy(hit->GetValue());
    ttstr normalized = NYXNormalizeStorageName(name);
    ttstr answer;
    if (!normalized.IsEmpty())
    {
        if (NYXIsExistentStorageNoSearchNoNormalize(normalized))
            answer = normalized;
        else
        {
            ttstr file = NYXExtractStorageName(normalized);
            // Built only when a name fails on its own, so programs whose names all resolve
            // directly never pay for listing the folders.
            if (!AutoPathTableValid)
                RebuildAutoPathTable();
            auto e = file.IsEmpty() ? AutoPathTable->end() : AutoPathTable->find(file);
            if (e != AutoPathTable->end())
                answer = e->second + file;
        }
    }
    // Failures are stored too, which spares repeated searches for a missing file. Both strings are
    // copied so that the cache shares no reference count with a string the caller goes on using
    // outside the lock.
    PlacedPathCache->Add(NYXPrivateCopy(name), NYXPrivateCopy(answer));
    return answer;
}

ttstr NYXGetPlacedPathOrThrow(const ttstr &name)
{
    ttstr placed = NYXGetPlacedPath(name);
    if (placed.IsEmpty())
        NYXStorageThrow(eNYXStorageMessage::NYXCannotFindStorage, name);
    return placed;
}

bool NYXIsExistentStorage(const ttstr &name) { return !NYXGetPlacedPath(name).IsEmpty(); }

void NYXAddAutoPath(const ttstr &name) { ChangeAutoPath(name, true); }
void NYXRemoveAutoPath(const ttstr &name) { ChangeAutoPath(name, false); }

void NYXClearStorageCaches()
{
    NYXClearSegmentCache();
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    InvalidateCaches();
}

void NYXOnLocalFolderChanged(const std::string &folder)
{
    // The folder scan is forgotten before the caches are emptied; in the other order, a lookup on
    // another thread could come between and store an answer drawn from the old scan.
    NYXForgetFolderScan(folder);
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    InvalidateCaches();
}

// Losing the caches costs only time, as the next lookup fills them again.
void NYXOnStorageCompactEvent(vex_int level)
{
    if (level >= 10)
        NYXClearStorageCaches();
}

namespace {

// Registered during start-up rather than at the first lookup: lookups run on any thread, and the hook
// list belongs to the main thread.
const tNYXCompactEventFunctionHook ClearAutoPathCacheHook(NYXOnStorageCompactEvent);

} // namespace

// The lock is held from the lookup to the opening, so the caches and search path cannot change
// between them. A name containing "#" gets a warning in brackets after the message of any engine
// error it causes.
tVEXBinaryStream *NYXOpenStorageStream(const ttstr &name, vex_uint32 flags)
{
    std::lock_guard<std::recursive_mutex> lock(StorageLock);
    RequireStarted();
    const vex_char *p = name.c_str();
    bool sharp = false;
    for (vex_int i = 0; i < name.GetLen(); i++)
        sharp = sharp || p[i] == u'#';
    if (!sharp)
        return OpenWithoutWarning(name, flags);
    // Handlers are tried in order, so the script errors come before the general eVEXError. Each is
    // raised again as its own type, which keeps the script block and position along with the
    // longer message.
    try
    {
        return OpenWithoutWarning(name, flags);
    }
    catch (const eVEXScriptException &e)
    {
        throw eVEXScriptException(e.GetMessage() + u"[" + NYXStorageMessage(eNYXStorageMessage::NYXFilenameContainsSharpWarn, &name) + u"]",
                                  e.GetBlockNoAddRef(), e.GetPosition(), e.GetValue());
    }
    catch (const eVEXScriptError &e)
    {
        eVEXScriptError again(e.GetMessage() + u"[" + NYXStorageMessage(eNYXStorageMessage::NYXFilenameContainsSharpWarn, &name) + u"]",
                              e.GetBlockNoAddRef(), e.GetPosition());
        // The constructor takes no trace, so the one gathered so far is carried over separately.
        again.AppendTrace(e.GetTrace());
        throw again;
    }
    catch (const eVEXError &e)
    {
        throw eVEXError(e.GetMessage() + u"[" + NYXStorageMessage(eNYXStorageMessage::NYXFilenameContainsSharpWarn, &name) + u"]");
    }
    catch (...)
    {
        // An error of another type has no message to extend here, so the warning goes to the log
        // and the error passes on unchanged.
        NYXAddLog(NYXStorageMessage(eNYXStorageMessage::NYXFilenameContainsSharpWarn, &name));
        throw;
    }
}

// --- temporary local copies --------------------------------------------------------------------------

tNYXLocalTempStorageHolder::tNYXLocalTempStorageHolder(const ttstr &name)
{
    // A storage that already has a local path is used where it lies, and nothing temporary is
    // made.
    LocalName = NYXTryGetLocalName(NYXGetPlacedPathOrThrow(name));
    if (!LocalName.IsEmpty())
        return;
    // The destructor does not run for an object whose constructor throws, so the handler below has
    // to clean up itself.
    try
    {
        // a private folder of our own: its name cannot be guessed or taken over by another user
        std::string parent = NYXGetTemporaryFolder();
        // mkdtemp overwrites the six X's in place with a unique ending and creates the folder with
        // mode 0700.
        std::string folder = parent + "wyfr_XXXXXX";
        // the storage itself is fine: say which folder ($TMPDIR) let it down, and why
        ttstr where;
        if (!NYXFromNarrowName(parent.c_str(), where))
            where = u"$TMPDIR";
        // Does not return, so the code after each use runs only when the step succeeded.
        auto refuse = [&](const ttstr &why) {
            NYXStorageThrowText(NYXStorageMessage(eNYXStorageMessage::NYXCannotOpenStorage, &name) +
                                u": no local copy can be made in the temporary folder " + where + u" (" + why + u")");
        };
        if (!mkdtemp(folder.data()))
            refuse(ttstr(std::strerror(errno)));
        // Each flag is set as soon as its item exists, so Cleanup removes what was made however
        // far the constructor got.
        DeleteFolder = true;
        NarrowFolder = folder;
        NYXFromNarrowName(folder.c_str(), TempFolder);
        // Where others may change the temporary folder, they may put a folder of their own in the place
        // of this one: the copy is made and used through the folder itself, held open, never by its
        // path again.
        FolderHandle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved at once, because later calls may change errno before the message is built.
        const int error = errno;
        struct stat st;
        // The folder must belong to the effective user and give no rights to group or others: mode
        // 0700 passes, 0750 is refused.
        if (FolderHandle < 0 || fstat(FolderHandle, &st) != 0 || st.st_uid != geteuid() ||
            (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        {
            DeleteFolder = FolderHandle < 0; // a folder found there is not the one made here
            refuse(FolderHandle < 0 ? ttstr(std::strerror(error)) : ttstr(u"the folder made there was replaced"));
        }
        // The copy keeps the storage's own file name where it can; an empty name, "." or ".."
        // cannot name a new file.
        ttstr file = NYXExtractStorageName(NYXGetPlacedPath(name));
        if (file.IsEmpty() || file == u"." || file == u"..")
            file = u"storage";
        if (!NYXToNarrowPath(file, FileName))
            NYXStorageThrow(eNYXStorageMessage::NYXCannotGetLocalName, TempFolder + u"/" + file);
        std::unique_ptr<tVEXBinaryStream> src(NYXOpenStorageStream(name, NYX_BS_READ));
        // O_EXCL makes the call fail if the name already exists, so the copy always goes into a
        // file created here.
        int fd = openat(FolderHandle, FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            NYXStorageThrowCannotOpen(TempFolder + u"/" + file, errno);
        DeleteFile = true;
        // Copies in blocks of 131072 bytes. With full reads, 300000 bytes take blocks of 131072,
        // 131072 and 37856, and a read of 0 ends the loop.
        std::vector<char> block(0x20000);
        bool ok = true;
        while (ok)
        {
            vex_uint n = src->Read(block.data(), static_cast<vex_uint>(block.size()));
            if (n == 0)
                break;
            ok = NYXWriteFully(fd, block.data(), n) == n;
        }
        // Some file systems report a failed write only on closing, so this result counts as part
        // of the copy.
        if (close(fd) != 0)
            ok = false;
        if (!ok)
            NYXStorageThrowWriteError(NYXStorageMessage(eNYXStorageMessage::NYXWriteError), TempFolder + u"/" + file);
        NameLocally();
    }
    catch (...)
    {
        Cleanup();
        throw;
    }
}

tNYXLocalTempStorageHolder::~tNYXLocalTempStorageHolder() { Cleanup(); }

// With handle 7 and file "a.ogg" the name is "/proc/self/fd/7/a.ogg". It leads to the copy only
// within this process and while that handle stays open.
void tNYXLocalTempStorageHolder::NameLocally()
{
    ttstr name;
    NYXFromNarrowName(("/proc/self/fd/" + std::to_string(FolderHandle) + "/" + FileName).c_str(), name);
    LocalName = name;
}

// Gives the same copy a different local name by duplicating the folder handle. Names handed out
// earlier still work, as their handles stay open until Cleanup. Returns false, with the name
// unchanged, when there is no temporary folder or no descriptor to be had.
bool tNYXLocalTempStorageHolder::Renumber()
{
    if (FolderHandle < 0)
        return false;
    int again = fcntl(FolderHandle, F_DUPFD_CLOEXEC, 0);
    if (again < 0)
        return false;
    SpareHandles.push_back(FolderHandle); // kept, so that the next number differs
    FolderHandle = again;
    NameLocally();
    return true;
}

// The file goes first because a folder must be empty to be removed, and the handles are closed
// last because both removals work through the folder handle. Resetting the fields at the end lets
// a second call do nothing.
void tNYXLocalTempStorageHolder::Cleanup()
{
    if (DeleteFile)
        unlinkat(FolderHandle, FileName.c_str(), 0);
    // the folder held is the one made here, wherever another user may have moved it meanwhile
    if (DeleteFolder && FolderHandle >= 0)
        NYXRemoveMadeFolder(NarrowFolder, FolderHandle);
    else if (DeleteFolder)
        NYXRemoveFolder(TempFolder);
    if (FolderHandle >= 0)
        close(FolderHandle);
    for (int handle : SpareHandles)
        close(handle);
    FolderHandle = -1;
    SpareHandles.clear();
    DeleteFile = DeleteFolder = false;
}
