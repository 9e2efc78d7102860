/* Preloaded into a run to play another user who may write into the temporary folder ($TMPDIR without the
 * sticky bit) and swaps the engine's "wyfr_*" folders. SWAP_LIBRARY names the library that user puts in
 * the place of the engine's copy; SWAP_WHEN says when:
 *   load  just before the copy is loaded: the engine's folder is moved aside and a folder of the same
 *         name put in its place, holding SWAP_LIBRARY under the copy's name;
 *   made  as soon as the folder is made: it is moved aside and an empty folder open to everyone (owned
 *         by nobody when the run may give it away) put in its place; just before the copy is loaded,
 *         the file in it is replaced by SWAP_LIBRARY.
 * Each swap is made once; "swap: ..." on standard error says what was done. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int Planted, Loaded;

static int CopyFile(const char *from, const char *to)
{
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0)
    {
        close(in);
        return -1;
    }
    char block[65536];
    ssize_t n;
    int ok = 0;
    while ((n = read(in, block, sizeof block)) > 0)
        if (write(out, block, (size_t)n) != n)
            ok = -1;
    close(in);
    close(out);
    return n < 0 ? -1 : ok;
}

static const char *When(void)
{
    const char *when = getenv("SWAP_WHEN");
    return getenv("SWAP_LIBRARY") && when ? when : "";
}

char *mkdtemp(char *pattern)
{
    char *(*real)(char *) = (char *(*)(char *))dlsym(RTLD_NEXT, "mkdtemp");
    char *made = real(pattern);
    if (!made || Planted || strcmp(When(), "made") != 0 || !strstr(made, "/wyfr_"))
        return made;
    Planted = 1;
    char aside[PATH_MAX];
    snprintf(aside, sizeof aside, "%s.moved", made);
    if (rename(made, aside) == 0 && mkdir(made, 0777) == 0)
    {
        chmod(made, 0777);
        if (chown(made, 65534, 65534) != 0)
            fprintf(stderr, "swap: %s stays the run's own\n", made);
        fprintf(stderr, "swap: %s replaced once made\n", made);
    }
    return made;
}

void *dlopen(const char *file, int mode)
{
    void *(*real)(const char *, int) = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    char resolved[PATH_MAX];
    const char *when = When();
    if (!Loaded && file && *when && realpath(file, resolved) && strstr(resolved, "/wyfr_"))
    {
        Loaded = 1;
        char *slash = strrchr(resolved, '/');
        *slash = 0;
        const char *folder = resolved, *name = slash + 1;
        char target[PATH_MAX];
        snprintf(target, sizeof target, "%s/%s", folder, name);
        if (strcmp(when, "load") == 0)
        {
            char aside[PATH_MAX];
            snprintf(aside, sizeof aside, "%s.moved", folder);
            if (rename(folder, aside) == 0 && mkdir(folder, 0777) == 0 && CopyFile(getenv("SWAP_LIBRARY"), target) == 0)
                fprintf(stderr, "swap: %s replaced before loading\n", folder);
        }
        else
        {
            char fresh[PATH_MAX];
            snprintf(fresh, sizeof fresh, "%s.new", target);
            if (CopyFile(getenv("SWAP_LIBRARY"), fresh) == 0 && rename(fresh, target) == 0)
                fprintf(stderr, "swap: %s replaced before loading\n", target);
        }
    }
    return real(file, mode);
}
