/* Preloaded into a run to make its files behave as on file systems of other kinds; each quirk is on
   while its variable is set (read at every call, so a test may switch one on and off):
   FS_QUIRKS_WHOLE_SECONDS  file times in whole seconds, as ext4 with small inodes, FAT and many network
                            and FUSE file systems keep them (stat, lstat, fstat, fstatat)
   FS_QUIRKS_NO_MODES       fchmod and fchown fail with this error (ENOSYS as FUSE FAT answers, EPERM
                            as kernel FAT, ENOTSUP)
   FS_QUIRKS_CACHED_TIMES   folders whose paths hold this text show the time first seen of them, as
                            through a network file system's attribute cache (stat, lstat, fstatat)
   FS_QUIRKS_STALE          on paths holding this text, as while another client renames over a name on
                            a network file system: every other access() answers ESTALE, and every third
                            stat() ESTALE
   FS_QUIRKS_FULL           writes into files whose paths hold this text fail with ENOSPC
   FS_QUIRKS_FULL_AT_SYNC   fsync of files whose paths hold this text fails with ENOSPC, as a network
                            file system reports a full disk */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static const char *quirk(const char *name)
{
    const char *value = getenv(name);
    return value && *value ? value : NULL;
}

static int path_has(const char *path, const char *text)
{
    return text && path && strstr(path, text) != NULL;
}

static int fd_has(int fd, const char *text)
{
    if (!text)
        return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = 0;
    return strstr(path, text) != NULL;
}

static int whole_seconds(int result, struct stat *st)
{
    if (result == 0 && st && quirk("FS_QUIRKS_WHOLE_SECONDS"))
    {
        st->st_atim.tv_nsec = 0;
        st->st_mtim.tv_nsec = 0;
        st->st_ctim.tv_nsec = 0;
    }
    return result;
}

#define NEXT(type, name) ((type)dlsym(RTLD_NEXT, name))

/* the folders seen under FS_QUIRKS_CACHED_TIMES and their first times */
static struct
{
    dev_t device;
    ino_t inode;
    struct timespec time;
} seen[256];
static unsigned seen_count;
static pthread_mutex_t seen_lock = PTHREAD_MUTEX_INITIALIZER;

static int cached_time(int result, const char *path, struct stat *st)
{
    if (result != 0 || !S_ISDIR(st->st_mode) || !path_has(path, quirk("FS_QUIRKS_CACHED_TIMES")))
        return result;
    pthread_mutex_lock(&seen_lock);
    unsigned i = 0;
    while (i < seen_count && !(seen[i].device == st->st_dev && seen[i].inode == st->st_ino))
        i++;
    if (i < seen_count)
        st->st_mtim = seen[i].time;
    else if (seen_count < sizeof seen / sizeof seen[0])
    {
        seen[seen_count].device = st->st_dev;
        seen[seen_count].inode = st->st_ino;
        seen[seen_count++].time = st->st_mtim;
    }
    pthread_mutex_unlock(&seen_lock);
    return result;
}

static atomic_uint stat_calls, access_calls;

static int stale_stat(const char *path)
{
    if (path_has(path, quirk("FS_QUIRKS_STALE")) && atomic_fetch_add(&stat_calls, 1) % 3 == 0)
    {
        errno = ESTALE;
        return 1;
    }
    return 0;
}

typedef int (*stat_fn)(const char *, struct stat *);
typedef int (*fstat_fn)(int, struct stat *);
typedef int (*fstatat_fn)(int, const char *, struct stat *, int);

static int stat_by_path(const char *call, const char *path, struct stat *st)
{
    if (stale_stat(path))
        return -1;
    return whole_seconds(cached_time(NEXT(stat_fn, call)(path, st), path, st), st);
}

int stat(const char *path, struct stat *st) { return stat_by_path("stat", path, st); }
int lstat(const char *path, struct stat *st) { return stat_by_path("lstat", path, st); }
/* the same calls where the program asked for large files (one layout on this system) */
int stat64(const char *path, struct stat64 *st) { return stat(path, (struct stat *)st); }
int lstat64(const char *path, struct stat64 *st) { return lstat(path, (struct stat *)st); }

int fstat(int fd, struct stat *st)
{
    return whole_seconds(NEXT(fstat_fn, "fstat")(fd, st), st);
}
/* the same call where the program asked for large files (one layout on this system) */
int fstat64(int fd, struct stat64 *st)
{
    return fstat(fd, (struct stat *)st);
}

int fstatat(int at, const char *path, struct stat *st, int flags)
{
    if (stale_stat(path))
        return -1;
    return whole_seconds(cached_time(NEXT(fstatat_fn, "fstatat")(at, path, st, flags), path, st), st);
}
/* the same call where the program asked for large files (one layout on this system) */
int fstatat64(int at, const char *path, struct stat64 *st, int flags)
{
    return fstatat(at, path, (struct stat *)st, flags);
}

int access(const char *path, int mode)
{
    if (path_has(path, quirk("FS_QUIRKS_STALE")) && atomic_fetch_add(&access_calls, 1) % 2 == 0)
    {
        errno = ESTALE;
        return -1;
    }
    return NEXT(int (*)(const char *, int), "access")(path, mode);
}

static int no_modes(void)
{
    const char *error = quirk("FS_QUIRKS_NO_MODES");
    if (!error)
        return 0;
    errno = strcmp(error, "EPERM") == 0 ? EPERM : strcmp(error, "ENOTSUP") == 0 ? ENOTSUP : ENOSYS;
    return 1;
}

int fchmod(int fd, mode_t mode)
{
    return no_modes() ? -1 : NEXT(int (*)(int, mode_t), "fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    return no_modes() ? -1 : NEXT(int (*)(int, uid_t, gid_t), "fchown")(fd, owner, group);
}

static int full(int fd, const char *variable)
{
    if (!fd_has(fd, quirk(variable)))
        return 0;
    errno = ENOSPC;
    return 1;
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    return full(fd, "FS_QUIRKS_FULL") ? -1 : NEXT(ssize_t (*)(int, const void *, size_t), "write")(fd, buffer, size);
}

ssize_t pwrite(int fd, const void *buffer, size_t size, off_t at)
{
    return full(fd, "FS_QUIRKS_FULL") ? -1
                                      : NEXT(ssize_t (*)(int, const void *, size_t, off_t), "pwrite")(fd, buffer, size, at);
}
ssize_t pwrite64(int fd, const void *buffer, size_t size, off_t at) __attribute__((alias("pwrite")));

ssize_t writev(int fd, const struct iovec *parts, int count)
{
    return full(fd, "FS_QUIRKS_FULL") ? -1 : NEXT(ssize_t (*)(int, const struct iovec *, int), "writev")(fd, parts, count);
}

int fsync(int fd)
{
    return full(fd, "FS_QUIRKS_FULL_AT_SYNC") ? -1 : NEXT(int (*)(int), "fsync")(fd);
}
