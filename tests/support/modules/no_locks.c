/* Preloaded into a run to play a file system whose locks fail (some network and FUSE file systems):
 * flock answers ENOLCK. */
#include <errno.h>
#include <sys/file.h>

int flock(int fd, int operation)
{
    (void)fd;
    (void)operation;
    errno = ENOLCK;
    return -1;
}
