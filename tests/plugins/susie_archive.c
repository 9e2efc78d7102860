/* A Susie archive module for tests. Its archives are text files:
 *   "SARC" [mode] "\n", then one member a line: path "|" name "|" content "\n"
 * Modes: "code2" lists with the code 2 ("code258" with 258, whose low 8 bits are 2), "nohandle" answers 2 and no listing, "noend" lists without the end
 * record, "short" hands members back one byte short. A member's position is its content's offset.
 * Variants (SUSIE_VARIANT): 1 plain, 2 puts "b_" before every member name (to tell two modules apart),
 * 3 lacks GetArchiveInfo. SusieDoubleAsked counts the IsSupported calls. */
#include "susie_double.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#if SUSIE_VARIANT == 2
#define SUSIE_TAG "b_"
#else
#define SUSIE_TAG ""
#endif
#if SUSIE_VARIANT == 3
#define SUSIE_NO_LISTING
#endif

EXPORT int SusieDoubleAsked = 0;

EXPORT int32_t GetPluginInfo(int32_t infono, char *buf, int32_t buflen)
{
    switch (infono)
    {
    case 0: return Put(buf, buflen, "00AM");
    case 1: return Put(buf, buflen, SUSIE_VARIANT == 2 ? "Test archive double b" : "Test archive double");
    case 2: return Put(buf, buflen, "*.sar");
    case 3: return Put(buf, buflen, "test archives");
    default: return 0;
    }
}

EXPORT int32_t IsSupported(const char *filename, int32_t fd)
{
    char head[4];
    (void)filename;
    SusieDoubleAsked++;
    if (read(fd, head, 4) != 4)
        return 0;
    /* "SARX": a yes in bits that do not count */
    return !memcmp(head, "SARX", 4) ? 0x100 : !memcmp(head, "SARC", 4);
}

/* The whole file, zero-terminated. */
static char *Slurp(const char *name, long *size)
{
    FILE *f = fopen(name, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *text = calloc(1, (size_t)*size + 1);
    if (fread(text, 1, (size_t)*size, f) != (size_t)*size)
        *size = 0;
    fclose(f);
    return text;
}

struct Member {
    const char *path, *name, *content;
    size_t pathlen, namelen, contentlen;
};

/* The next member line from *at, or 0 at the end. */
static int NextMember(char **at, struct Member *m)
{
    char *line = *at, *end = strchr(line, '\n');
    char *bar1 = strchr(line, '|'), *bar2 = bar1 ? strchr(bar1 + 1, '|') : NULL;
    if (!end || !bar1 || !bar2 || bar2 > end)
        return 0;
    m->path = line, m->pathlen = (size_t)(bar1 - line);
    m->name = bar1 + 1, m->namelen = (size_t)(bar2 - bar1 - 1);
    m->content = bar2 + 1, m->contentlen = (size_t)(end - bar2 - 1);
    *at = end + 1;
    return 1;
}

static int HasMode(const char *text, const char *mode)
{
    const char *end = strchr(text, '\n');
    const char *found = strstr(text, mode);
    return found && (!end || found < end);
}

#ifndef SUSIE_NO_LISTING
EXPORT int32_t GetArchiveInfo(const char *buf, int64_t len, uint32_t flag, NYXSusieMemory **info)
{
    long size;
    char *text = Slurp(buf, &size);
    if (!text || len != 0 || flag != 0)
    {
        free(text);
        return 1;
    }
    if (HasMode(text, "nohandle"))
    {
        free(text);
        return 2;
    }
    size_t count = 0, cap = 16;
    unsigned char *records = calloc(cap, NYXSusieFileInfoSize);
    char *at = strchr(text, '\n') + 1;
    struct Member m;
    while (NextMember(&at, &m))
    {
        if (count + 1 >= cap)
        {
            records = realloc(records, (cap *= 2) * NYXSusieFileInfoSize);
            memset(records + count * NYXSusieFileInfoSize, 0, (cap - count) * NYXSusieFileInfoSize);
        }
        unsigned char *r = records + count++ * NYXSusieFileInfoSize;
        uint32_t position = (uint32_t)(m.content - text), filesize = (uint32_t)m.contentlen;
        memcpy(r + NYXSusieFileInfoMethod, "STORE", 5);
        memcpy(r + NYXSusieFileInfoPosition, &position, 4);
        memcpy(r + NYXSusieFileInfoFileSize, &filesize, 4);
        memcpy(r + NYXSusieFileInfoPath, m.path, m.pathlen < 200 ? m.pathlen : 200);
        if (m.namelen)
        {
            size_t tag = strlen(SUSIE_TAG), n = tag + m.namelen < 200 ? m.namelen : 200 - tag;
            memcpy(r + NYXSusieFileInfoFileName, SUSIE_TAG, tag);
            memcpy(r + NYXSusieFileInfoFileName + tag, m.name, n);
        }
    }
    *info = Own(records, (uint64_t)(count + (HasMode(text, "noend") ? 0 : 1)) * NYXSusieFileInfoSize);
    int32_t code = HasMode(text, "code258") ? 258 : HasMode(text, "code2") ? 2 : 0;
    free(text);
    return code;
}
#endif

EXPORT int32_t GetFile(const char *src, int64_t len, void *dest, uint32_t flag, NYXSusieProgress progress,
                       intptr_t data)
{
    long size;
    char *text = Slurp(src, &size);
    int32_t code = 1;
    if (text && flag == 0x100 && progress && !progress(0, 1, data))
    {
        char *at = strchr(text, '\n') + 1;
        struct Member m;
        while (NextMember(&at, &m))
            if (m.content - text == len)
            {
                size_t n = m.contentlen - (HasMode(text, "short") && m.contentlen ? 1 : 0);
                void *copy = malloc(n + 1);
                memcpy(copy, m.content, n);
                *(NYXSusieMemory **)dest = Own(copy, n);
                code = 0;
                break;
            }
    }
    free(text);
    return code;
}
