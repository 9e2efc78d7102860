/* Preloaded into a run to make it behave as on a file system that cannot make unnamed temporary files
   (vfat, NFS, many FUSE mounts): open() with O_TMPFILE fails with EOPNOTSUPP. Each mkostemp() is then
   followed by a pause, as on a busy machine.
   NO_UNNAMED_FILES_PAUSE_MS  the pause after mkostemp in milliseconds (default 2)
   NO_UNNAMED_FILES_MADE      a file that the name of each file mkostemp made is appended to, before
                              the pause */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*open_fn)(const char *, int, ...);
typedef int (*mkostemp_fn)(char *, int);

static int refused(int flags)
{
    return (flags & __O_TMPFILE) == __O_TMPFILE;
}

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) || refused(flags) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    if (refused(flags))
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ((open_fn)dlsym(RTLD_NEXT, "open"))(path, flags, mode);
}

/* the same call where the program asked for large files (one call on this system) */
int open64(const char *path, int flags, ...) __attribute__((alias("open")));

static void after_made(const char *path)
{
    const char *list = getenv("NO_UNNAMED_FILES_MADE");
    if (list && *list)
    {
        int fd = ((open_fn)dlsym(RTLD_NEXT, "open"))(list, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            size_t length = strlen(path);
            char line[4096];
            if (length < sizeof line)
            {
                memcpy(line, path, length);
                line[length] = '\n';
                if (write(fd, line, length + 1) < 0)
                    ;
            }
            close(fd);
        }
    }
    const char *pause = getenv("NO_UNNAMED_FILES_PAUSE_MS");
    long ms = pause ? atol(pause) : 2;
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR)
        ;
}

static int forward_mkostemp(const char *name, char *path, int flags)
{
    int fd = ((mkostemp_fn)dlsym(RTLD_NEXT, name))(path, flags);
    if (fd >= 0)
    {
        int saved = errno;
        after_made(path);
        errno = saved;
    }
    return fd;
}

int mkostemp(char *path, int flags)
{
    return forward_mkostemp("mkostemp", path, flags);
}

int mkostemp64(char *path, int flags)
{
    return forward_mkostemp("mkostemp64", path, flags);
}
