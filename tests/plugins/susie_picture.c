/* A Susie picture module for tests. Files it decodes:
 *   "BM..."  a BMP file: the info block is its header and palette, the bits what follows them;
 *   "RAW!" + 32-bit info size + info block + bits: both blocks exactly as given;
 *   "ERR" + digit: fails with that code.
 * Variants (SUSIE_VARIANT): 1 "*.MAG" and "*.mki;*.max", 2 "*.BMP", 3 reports the archive kind. */
#include "susie_double.h"

#include <stdlib.h>
#include <string.h>

#if SUSIE_VARIANT == 1
#define SUSIE_KIND "00IN"
#define SUSIE_PATTERN_2 "*.MAG"
#define SUSIE_PATTERN_4 "*.mki;*.max"
#elif SUSIE_VARIANT == 2
#define SUSIE_KIND "00IN"
#define SUSIE_PATTERN_2 "*.BMP"
#else
#define SUSIE_KIND "00AM"
#define SUSIE_PATTERN_2 "*.mag"
#endif

EXPORT int32_t GetPluginInfo(int32_t infono, char *buf, int32_t buflen)
{
    switch (infono)
    {
    case 0: return Put(buf, buflen, SUSIE_KIND);
    case 1: return Put(buf, buflen, "Test picture double 1.0");
#ifdef SUSIE_PATTERN_2
    case 2: return Put(buf, buflen, SUSIE_PATTERN_2);
    case 3: return Put(buf, buflen, "first kind");
#endif
#ifdef SUSIE_PATTERN_4
    case 4: return Put(buf, buflen, SUSIE_PATTERN_4);
    case 5: return Put(buf, buflen, "second kind");
#endif
    default: return 0;
    }
}

EXPORT int32_t IsSupported(const char *filename, int32_t fd)
{
    (void)filename;
    (void)fd;
    return 1;
}

static NYXSusieMemory *Block(const char *data, size_t size)
{
    void *copy = malloc(size ? size : 1);
    memcpy(copy, data, size);
    return Own(copy, size);
}

static uint32_t Le32(const char *p)
{
    const unsigned char *u = (const unsigned char *)p;
    return u[0] | u[1] << 8 | u[2] << 16 | (uint32_t)u[3] << 24;
}

EXPORT int32_t GetPicture(const char *buf, int64_t len, uint32_t flag, NYXSusieMemory **info, NYXSusieMemory **bits,
                          NYXSusieProgress progress, intptr_t data)
{
    if (flag != 1 || !progress || progress(0, 1, data))
        return 1;
    if (len >= 4 && !memcmp(buf, "ERR", 3))
        return buf[3] - '0';
    if (len >= 14 && !memcmp(buf, "BM", 2))
    {
        uint32_t offset = Le32(buf + 10);
        if (offset < 14 || offset > len)
            return 2;
        *info = Block(buf + 14, offset - 14);
        *bits = Block(buf + offset, (size_t)(len - offset));
        return 0;
    }
    if (len >= 8 && !memcmp(buf, "RAW!", 4))
    {
        uint32_t infosize = Le32(buf + 4);
        if (infosize > len - 8)
            return 2;
        *info = Block(buf + 8, infosize);
        *bits = Block(buf + 8 + infosize, (size_t)(len - 8 - infosize));
        return 0;
    }
    return 2;
}
