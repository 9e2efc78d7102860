// The local file stream and the functions on local paths (existence, folders, removal, temporary
// names, the executable's folder).
#include "NYXLocalFileStream.h"
#include "NYXOptions.h"
#include "NYXStorageErrors.h"
#include "NYXLog.h"
#include "NYXRandom.h"
#include "NYXTickCount.h"
#include "VEXError.h"
#include "VEXMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Opening and closing files happens at moments no one can predict: good noise for the entropy pool.
void PushTickNoise()
{
    vex_uint32 tick = static_cast<vex_uint32>(NYXGetTickCount());
    NYXPushEnvironNoise(&tick, sizeof tick);
}

[[noreturn]] void CannotOpen(const ttstr &storage)
{
    NYXStorageThrow(eNYXStorageMessage::NYXCannotOpenStorage, storage);
}

// The answers of a file system that keeps no modes or owners of its own (FAT, many FUSE file systems) to
// a change of them: the file keeps what that file system gives every file, as a copy there would.
bool HasNoModes(int error)
{
    return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

// Whether a save may replace the file of a name: 1 when it may (st describes the file), 0 when there is
// none, -1 when it may not (not a regular file, or one the user may not write). On a network file system
// another run's rename over the name can make the checks answer for a moment that the file is stale, or
// gone though its name was just found: they are made again then, a few times.
int CheckReplaceable(const std::string &path, struct stat &st)
{
    constexpr int Attempts = 6;
    for (int attempt = 1;; attempt++)
    {
        if (stat(path.c_str(), &st) != 0)
        {
            if (errno != ESTALE || attempt == Attempts)
                return 0;
        }
        else if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)
            return -1;
        else if (access(path.c_str(), W_OK) == 0)
            return 1;
        else if ((errno != ESTALE && errno != ENOENT) || attempt == Attempts)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
}

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file-creation mask the process started with, read before main and so before any thread could
// be creating files while it is changed for a moment.
const mode_t StartUmask = [] {
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}();

// The process's file-creation mask, read without changing it (another thread may be creating files);
// without /proc, the one it started with.
mode_t CurrentUmask()
{
    if (FILE *f = std::fopen("/proc/self/status", "re"))
    {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
            {
                found = true;
                break;
            }
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask);
    }
    return StartUmask;
}

// The temporary files of the saves in progress. A file is listed under the lock from its creation
// until it has replaced its target or been removed.
std::mutex SavesLock;
std::vector<std::string> SavesInProgress;

// A save writes beside its target into a file of this name followed by six letters or digits (its
// unique part, made at random). The run that writes it holds an exclusive flock on it until it
// has replaced the target or been removed: one that nobody holds is what a run killed in the middle
// of its save left behind.
constexpr char SaveFilePrefix[] = ".wyfr-save-";
// Where the file system makes no unnamed files, a save's file is made under this naming instead,
// and is unlocked for a moment before its run locks it: one that nobody holds is taken for stale
// only once it is this many seconds older than the save that finds it.
constexpr char MadeSaveFilePrefix[] = ".wyfr-made-";
constexpr time_t MadeSaveFileStaleAge = 60;
constexpr size_t SaveFileUniqueLength = 6;

bool IsSaveFileName(const char *name, const char *prefix)
{
    size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0 || std::strlen(name) != length + SaveFileUniqueLength)
        return false;
    for (const char *c = name + length; *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int LockWithoutWaiting(int fd)
{
    int locked;
    do
        locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    return locked;
}

// Takes the lock on a save file just made. Another run's sweep may have found it unlocked in the
// moment between and be removing it: false then, and the name is given up. On a file system without
// locks the file is written unlocked (no sweep there takes any file for stale either).
bool ClaimSaveFile(int fd, const std::string &path)
{
    bool locked = LockWithoutWaiting(fd) == 0;
    if (!locked && errno != EWOULDBLOCK)
        return true;
    struct stat held, named;
    bool namedOurs = fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(held, named);
    if (!locked && namedOurs)
        unlink(path.c_str());
    return locked && namedOurs;
}

tNYXSaveFileMadeHook SaveFileMadeHook = nullptr;
bool UnnamedSaveFiles = true;

// Gives a save's unnamed file a free name of the save naming in its folder; false when it cannot
// have one there (no /proc to name it through, a file system without links), errno telling why.
bool NameSaveFile(int fd, const std::string &folder, std::string &path)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; attempt++)
    {
        unsigned char unique[SaveFileUniqueLength];
        NYXGetRandomBytes(unique, sizeof unique);
        path = folder + SaveFilePrefix;
        for (unsigned char c : unique)
            path += Letters[c % (sizeof Letters - 1)];
        if (linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Makes a save's temporary file in the folder, locked: -1 when none could be made (errno telling
// why), or when another run took the file for stale before it was locked (taken). A run's sweep takes
// any unlocked file of the save naming for stale, so the file is made unnamed, locked, and only then
// named; where the system makes no unnamed files, it is made under the naming that a sweep takes only
// once old, and locked at once.
int MakeSaveFile(const std::string &folder, std::string &path, bool &taken)
{
    int fd = UnnamedSaveFiles ? open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (fd >= 0)
    {
        if (SaveFileMadeHook)
            SaveFileMadeHook(folder);
        // no other run can reach the file yet: a lock refused here is a file system without locks,
        // where the file is written unlocked
        LockWithoutWaiting(fd);
        if (NameSaveFile(fd, folder, path))
            return fd;
        close(fd);
    }
    else if (UnnamedSaveFiles && errno == ENOENT)
        return -1;
    path = folder + MadeSaveFilePrefix + std::string(SaveFileUniqueLength, 'X');
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (SaveFileMadeHook)
        SaveFileMadeHook(folder);
    if (ClaimSaveFile(fd, path))
        return fd;
    close(fd);
    taken = true;
    return -1;
}

// Removes the save files that no run holds from a folder (not from folders below it); those of the
// naming made without unnamed files only when older than the given time of the sweeping save's own
// file (the two times come from the one clock of the folder's file system). Only regular files of the
// exact naming count, never a link or anything else that merely shares the name.
void SweepStaleSaves(const std::string &folder, time_t now)
{
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    int at = dirfd(dir);
    while (const dirent *entry = readdir(dir))
    {
        struct stat named, held;
        bool made = IsSaveFileName(entry->d_name, MadeSaveFilePrefix);
        if (!(made || IsSaveFileName(entry->d_name, SaveFilePrefix)) ||
            fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            (made && named.st_mtime > now - MadeSaveFileStaleAge))
            continue;
        int fd = openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // still the same file once locked: it may have been removed and its name taken again meanwhile
        if (fstat(fd, &held) == 0 && SameFile(named, held) && LockWithoutWaiting(fd) == 0 &&
            fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, held))
            unlinkat(at, entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// Small writes of a save are collected up to this size.
constexpr size_t SaveBufferSize = 64 * 1024;

void SyncFolder(const std::string &folder)
{
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}
} // namespace

tNYXLocalFileStream::tNYXLocalFileStream(const ttstr &storage, const std::string &path, vex_uint32 flags)
    : StorageName(storage)
{
    vex_uint32 access = flags & NYX_BS_ACCESS_MASK;
    int oflags;
    switch (access)
    {
    case NYX_BS_READ: oflags = O_RDONLY; break;
    case NYX_BS_WRITE: OpenForReplace(storage, path); return;
    case NYX_BS_APPEND: oflags = O_WRONLY | O_CREAT; break;
    case NYX_BS_UPDATE: oflags = O_RDWR; break;
    default: CannotOpen(storage);
    }
    // Opened without blocking, so that a FIFO or a device cannot hold the open; only a regular file is
    // a storage, and it is then read and written with blocking calls.
    do
        Handle = open(path.c_str(), oflags | O_CLOEXEC | O_NONBLOCK, 0666);
    while (Handle < 0 && errno == EINTR);
    if (Handle < 0)
        NYXStorageThrowCannotOpen(storage, errno);
    struct stat st;
    const bool known = fstat(Handle, &st) == 0;
    if (!known || !S_ISREG(st.st_mode) || fcntl(Handle, F_SETFL, fcntl(Handle, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        // a file that is no storage is refused as such; a call that failed says why
        const int error = known && !S_ISREG(st.st_mode) ? 0 : errno;
        close(Handle);
        Handle = -1;
        if (error)
            NYXStorageThrowCannotOpen(storage, error);
        CannotOpen(storage);
    }
    if (access == NYX_BS_APPEND)
    {
        lseek(Handle, 0, SEEK_END);
        // the file may be new: in the folder named, or where a link there leads
        NYXOnLocalFolderChanged(FolderOf(path));
        struct stat link;
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            if (char *real = realpath(path.c_str(), nullptr))
            {
                NYXForgetFolderScan(FolderOf(real));
                std::free(real);
            }
    }
    PushTickNoise();
}

void tNYXLocalFileStream::OpenForReplace(const ttstr &storage, const std::string &path)
{
    TargetPath = path;
    // a link is written through: its target is what gets replaced; a link that leads to nothing (its
    // target missing, or a loop of links) is refused and stays as it is
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        char *real = realpath(path.c_str(), nullptr);
        if (!real)
            CannotOpen(storage);
        TargetPath = real;
        std::free(real);
    }
    // only a regular file is replaced (not a folder, a FIFO or a device), and a file the user may not
    // write stays as it is
    int replaceable = CheckReplaceable(TargetPath, st);
    if (replaceable < 0)
        CannotOpen(storage);
    if (replaceable > 0)
    {
        Mode = st.st_mode & 07777;
        KeepOwner = true;
        Owner = st.st_uid;
        Group = st.st_gid;
    }
    else
        Mode = 0666 & ~CurrentUmask();
    std::string folder = FolderOf(TargetPath);
    {
        std::lock_guard<std::mutex> guard(SavesLock);
        bool folderMade = false;
        for (int attempt = 0; attempt < 4 && Handle < 0; attempt++)
        {
            bool taken = false;
            Handle = MakeSaveFile(folder, TempPath, taken);
            if (Handle >= 0 || taken)
                continue;
            ttstr wideFolder;
            if (folderMade || errno != ENOENT || !NYXFromNarrowName(folder.c_str(), wideFolder) ||
                !NYXCreateFolders(wideFolder))
                break;
            folderMade = true;
        }
        if (Handle >= 0)
            SavesInProgress.push_back(TempPath);
    }
    if (Handle < 0)
    {
        const int error = errno; // the temporary file's, or its folder's
        TempPath.clear();
        NYXStorageThrowCannotOpen(storage, error);
    }
    struct stat made;
    SweepStaleSaves(folder, fstat(Handle, &made) == 0 ? made.st_mtime : time(nullptr));
    Replacing = true;
    ExceptionsAtOpen = std::uncaught_exceptions();
    PushTickNoise();
}

bool tNYXLocalFileStream::WritePending()
{
    if (Pending.empty())
        return true;
    bool whole = NYXWriteFully(Handle, Pending.data(), static_cast<vex_uint>(Pending.size())) == Pending.size();
    Pending.clear();
    if (!whole)
        WriteFailed = true;
    return whole;
}

bool tNYXLocalFileStream::FinishReplace()
{
    bool keep = !WriteFailed && std::uncaught_exceptions() <= ExceptionsAtOpen;
    bool complete = keep;
    if (keep)
    {
        keep = WritePending() && fsync(Handle) == 0;
        // the replaced file's owner and group, as far as the run may set them (root both, a member of
        // its group the group); else the new file stays the run's, as it was made. Before the mode,
        // which a change of owner may clear bits of. A file system without modes keeps its own.
        if (keep && KeepOwner && fchown(Handle, Owner, Group) != 0)
            static_cast<void>(fchown(Handle, static_cast<uid_t>(-1), Group));
        keep = keep && (fchmod(Handle, static_cast<mode_t>(Mode)) == 0 || HasNoModes(errno));
    }
    bool replaced;
    {
        std::lock_guard<std::mutex> guard(SavesLock);
        // renamed while still open: closing lets go of the lock, and a file left unlocked under its
        // temporary name is taken for stale by the next save into the folder
        replaced = keep && rename(TempPath.c_str(), TargetPath.c_str()) == 0;
        if (!replaced)
            unlink(TempPath.c_str());
        auto listed = std::find(SavesInProgress.begin(), SavesInProgress.end(), TempPath);
        if (listed != SavesInProgress.end())
            SavesInProgress.erase(listed);
    }
    // the bytes are on the disk already (fsync): a failing close loses nothing
    close(Handle);
    Handle = -1;
    if (replaced)
    {
        SyncFolder(FolderOf(TargetPath));
        NYXOnLocalFolderChanged(FolderOf(TargetPath));
        return true;
    }
    // an abandoned save is not a failure of its own: the error that abandoned it is on its way
    return !complete;
}

void NYXSetSaveFileMadeHook(tNYXSaveFileMadeHook hook)
{
    SaveFileMadeHook = hook;
}

void NYXSetUnnamedSaveFiles(bool use)
{
    UnnamedSaveFiles = use;
}

void NYXRemoveUnfinishedSaves()
{
    // held until the process ends
    SavesLock.lock();
    for (const std::string &path : SavesInProgress)
        unlink(path.c_str());
    SavesInProgress.clear();
}

int NYXCreateUnfinishedFile(const std::string &path)
{
    std::lock_guard<std::mutex> guard(SavesLock);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        SavesInProgress.push_back(path);
    return fd;
}

void NYXForgetUnfinishedFile(const std::string &path)
{
    {
        std::lock_guard<std::mutex> guard(SavesLock);
        SavesInProgress.erase(std::remove(SavesInProgress.begin(), SavesInProgress.end(), path), SavesInProgress.end());
    }
    // renamed into place, or removed
    NYXForgetFolderScan(FolderOf(path));
}

void tNYXLocalFileStream::Finish()
{
    if (Handle < 0 || !Replacing)
        return;
    // the buffer's last bytes fail as any short write does
    bool written = WritePending() && !WriteFailed;
    bool replaced = FinishReplace();
    if (!written)
        NYXStorageThrowWriteError(VEXWriteError.GetMessage(), StorageName);
    if (!replaced)
        NYXStorageThrowWriteError(NYXStorageMessage(eNYXStorageMessage::NYXWriteError), StorageName);
    PushTickNoise();
}

tNYXLocalFileStream::~tNYXLocalFileStream()
{
    if (Handle < 0)
        return;
    if (Replacing)
    {
        if (!FinishReplace())
        {
            ttstr target;
            NYXFromNarrowName(TargetPath.c_str(), target);
            NYXAddImportantLog(ttstr(u"Could not replace ") + target + u"; the file is unchanged");
        }
    }
    else
        close(Handle);
    PushTickNoise();
}

vex_uint64 tNYXLocalFileStream::Seek(vex_int64 offset, vex_int whence)
{
    WritePending();
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    off_t pos = lseek(Handle, static_cast<off_t>(offset), w);
    if (pos < 0)
        pos = lseek(Handle, 0, SEEK_CUR); // a failed seek leaves the position where it was
    return static_cast<vex_uint64>(pos);
}

vex_uint NYXReadFully(int fd, void *buffer, vex_uint size)
{
    vex_uint done = 0;
    while (done < size)
    {
        ssize_t n = read(fd, static_cast<char *>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<vex_uint>(n);
    }
    return done;
}

vex_uint NYXWriteFully(int fd, const void *buffer, vex_uint size)
{
    vex_uint done = 0;
    while (done < size)
    {
        ssize_t n = write(fd, static_cast<const char *>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<vex_uint>(n);
    }
    return done;
}

vex_uint tNYXLocalFileStream::Read(void *buffer, vex_uint size)
{
    WritePending();
    return NYXReadFully(Handle, buffer, size);
}

vex_uint tNYXLocalFileStream::Write(const void *buffer, vex_uint size)
{
    if (Replacing)
    {
        if (WriteFailed || (Pending.size() + size > SaveBufferSize && !WritePending()))
            return 0;
        if (size < SaveBufferSize)
        {
            if (Pending.capacity() < SaveBufferSize)
                Pending.reserve(SaveBufferSize);
            Pending.insert(Pending.end(), static_cast<const char *>(buffer), static_cast<const char *>(buffer) + size);
            return size;
        }
    }
    vex_uint done = NYXWriteFully(Handle, buffer, size);
    if (done < size)
        WriteFailed = true;
    return done;
}

void tNYXLocalFileStream::SetEndOfStorage()
{
    off_t pos = WritePending() ? lseek(Handle, 0, SEEK_CUR) : -1;
    if (pos < 0 || ftruncate(Handle, pos) != 0)
        NYXStorageThrowWriteError(NYXStorageMessage(eNYXStorageMessage::NYXWriteError), StorageName);
}

vex_uint64 tNYXLocalFileStream::GetSize()
{
    WritePending();
    struct stat st;
    return fstat(Handle, &st) == 0 ? static_cast<vex_uint64>(st.st_size) : 0;
}

void NYXFinishStorageStream(tVEXBinaryStream *stream)
{
    if (auto *local = dynamic_cast<tNYXLocalFileStream *>(stream))
        local->Finish();
}

// --- local paths -------------------------------------------------------------------------------------

namespace
{
bool StatPath(const ttstr &path, struct stat &st)
{
    std::string narrow;
    return !path.IsEmpty() && NYXToNarrowPath(path, narrow) && stat(narrow.c_str(), &st) == 0;
}

bool CreateFolderRecursive(const std::string &folder)
{
    if (folder.empty())
        return true;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t end = folder.find_last_not_of('/');
    if (end == std::string::npos)
        return true; // the root
    size_t slash = folder.rfind('/', end);
    if (slash != std::string::npos && !CreateFolderRecursive(folder.substr(0, slash + 1)))
        return false;
    if (mkdir(folder.c_str(), 0777) == 0)
    {
        NYXForgetFolderScan(FolderOf(folder.substr(0, end + 1)));
        return true;
    }
    return errno == EEXIST;
}
} // namespace

bool NYXCheckExistentLocalFile(const ttstr &path)
{
    struct stat st;
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool NYXCheckExistentLocalFolder(const ttstr &path)
{
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool NYXCreateFolders(const ttstr &path)
{
    std::string narrow;
    if (!NYXToNarrowPath(path, narrow))
        return false;
    if (narrow.size() > 1 && narrow.back() == '/')
        narrow.pop_back();
    return CreateFolderRecursive(narrow);
}

bool NYXRemoveFile(const ttstr &path)
{
    std::string narrow;
    bool removed = NYXToNarrowPath(path, narrow) && !narrow.empty() && unlink(narrow.c_str()) == 0;
    if (removed)
        NYXForgetFolderScan(FolderOf(narrow));
    return removed;
}

bool NYXRemoveFolder(const ttstr &path)
{
    std::string narrow;
    bool removed = NYXToNarrowPath(path, narrow) && !narrow.empty() && rmdir(narrow.c_str()) == 0;
    if (removed)
    {
        while (narrow.size() > 1 && narrow.back() == '/')
            narrow.pop_back();
        NYXForgetFolderScan(narrow);
        NYXForgetFolderScan(FolderOf(narrow));
    }
    return removed;
}

ttstr NYXExtractLocalFolder(const ttstr &path)
{
    const vex_char *p = path.c_str();
    for (vex_int i = path.GetLen() - 1; i >= 0; i--)
        if (p[i] == u'/')
            return ttstr(p, i + 1);
    return ttstr();
}

std::string NYXGetTemporaryFolder()
{
    const char *dir = std::getenv("TMPDIR");
    std::string folder = dir && dir[0] == '/' ? dir : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

int NYXOpenFolderOthersCannotChange(const std::string &path, std::string &changeable)
{
    changeable.clear();
    const bool absolute = !path.empty() && path[0] == '/';
    int folder = open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string walked = absolute ? "/" : "";
    for (size_t at = 0;;)
    {
        if (folder < 0)
            return -1;
        struct stat st;
        if (fstat(folder, &st) != 0)
        {
            int error = errno;
            close(folder);
            errno = error;
            return -1;
        }
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
        if ((st.st_uid != 0 && st.st_uid != geteuid()) || othersWrite)
        {
            changeable = walked.empty() ? std::string(".") : walked;
            close(folder);
            return -1;
        }
        while (at < path.size() && path[at] == '/')
            at++;
        if (at >= path.size())
            return folder;
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(at, end - at);
        at = end;
        int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        close(folder);
        errno = error;
        folder = next;
        if (!walked.empty() && walked.back() != '/')
            walked += '/';
        walked += name;
    }
}

bool NYXRemoveMadeFolder(const std::string &path, int held)
{
    struct stat own, there;
    if (held < 0 || fstat(held, &own) != 0)
        return false;
    if (lstat(path.c_str(), &there) == 0 && there.st_dev == own.st_dev && there.st_ino == own.st_ino)
        return rmdir(path.c_str()) == 0;
    // moved aside: look for it among its old neighbours, by identity, never by name
    std::string parent = path.substr(0, path.find_last_of('/') + 1);
    int folder = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    bool removed = false;
    if (DIR *dir = fdopendir(folder))
    {
        while (dirent *entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (fstatat(folder, entry->d_name, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == own.st_dev &&
                there.st_ino == own.st_ino)
            {
                removed = unlinkat(folder, entry->d_name, AT_REMOVEDIR) == 0;
                break;
            }
        }
        closedir(dir); // closes folder too
    }
    else
        close(folder);
    return removed;
}

std::string NYXGetHomeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    // a service or a cleared environment: the account still has its home
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd *found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/')
        return std::string();
    return found->pw_dir;
}

namespace {

// As many bytes as the kernel's random call gives without waiting; a filter of system calls may refuse
// it (ENOSYS, EPERM), and early in a boot it may have none yet.
size_t ReadRandomCall(unsigned char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t n = getrandom(buffer + done, size - done, GRND_NONBLOCK);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// As many bytes as the random device gives; only the character device counts (a file left in its place
// gives the same bytes every time).
size_t ReadRandomDevice(unsigned char *buffer, size_t size)
{
    int fd = open("/dev/urandom", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    size_t done = 0;
    bool device = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
    while (device && done < size)
    {
        vex_uint part = static_cast<vex_uint>(std::min<size_t>(size - done, 1u << 20));
        vex_uint n = NYXReadFully(fd, buffer + done, part);
        done += n;
        if (n < part)
            break;
    }
    close(fd);
    return done;
}

} // namespace

void NYXGetRandomBytes(void *buffer, size_t size) noexcept
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    size_t done = ReadRandomCall(bytes, size);
    if (done < size)
        done += ReadRandomDevice(bytes + done, size - done);
    // last the engine's own pool, stirred with what makes this call differ from any other run's
    while (done < size)
    {
        struct
        {
            timespec Monotonic, Realtime;
            pid_t Process, Thread;
        } seed{};
        clock_gettime(CLOCK_MONOTONIC, &seed.Monotonic);
        clock_gettime(CLOCK_REALTIME, &seed.Realtime);
        seed.Process = getpid();
        seed.Thread = gettid();
        NYXPushEnvironNoise(&seed, static_cast<vex_int>(sizeof seed));
        unsigned char bits[16] = {};
        NYXGetRandomBits128(bits);
        size_t n = std::min(sizeof bits, size - done);
        std::memcpy(bytes + done, bits, n);
        done += n;
    }
}

ttstr NYXGetTemporaryName()
{
    static std::mutex lock;
    static std::string folder;
    static vex_uint32 counter;
    static bool ready = false;
    vex_uint32 number;
    std::string base;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!ready)
        {
            folder = NYXGetTemporaryFolder();
            counter = static_cast<vex_uint32>(NYXGetTickCount());
            ready = true;
        }
        number = counter++;
        base = folder;
    }
    unsigned char bytes[16];
    NYXGetRandomBytes(bytes, sizeof bytes);
    NYXGetRandomBits128(bytes);
    char name[96];
    std::snprintf(name, sizeof name, "wyfr_%02x%02x%02x%02x%02x%02x_%d_%d", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5], static_cast<int>(number), static_cast<int>(getpid()));
    ttstr text;
    NYXFromNarrowName((base + name).c_str(), text);
    return text;
}

ttstr NYXGetAppPath()
{
    static std::once_flag once;
    static ttstr appPath;
    std::call_once(once, [] {
        std::string exe = NYXGetExecutablePath();
        ttstr path;
        if (!exe.empty() && NYXFromNarrowName(exe.c_str(), path))
            appPath = NYXExtractStoragePath(NYXNormalizeStorageName(ttstr(u"file://.") + path));
    });
    return appPath;
}
