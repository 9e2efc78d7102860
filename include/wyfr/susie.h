/* The contract of Susie plug-in modules: picture modules (kind "00IN", export GetPicture) decode a file
 * held in memory into a device-independent bitmap; archive modules (kind "00AM", export GetArchiveInfo
 * and GetFile) list and extract the members of an archive file. Both export GetPluginInfo and
 * IsSupported. Every entry point uses the C calling convention of the platform.
 *
 * Texts are narrow, in the system's charset. A result is an int32_t of which only the low 8 bits count
 * (0 is success). Memory handed back by a module is an NYXSusieMemory that the module makes: the engine
 * reads `size` bytes at `data` and hands it back through `release` (when that is not null); a handle
 * with null data and a non-zero size is unusable. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NYXSusieMemory {
    void *data;
    uint64_t size;
    void (*release)(struct NYXSusieMemory *self);
} NYXSusieMemory;

/* Progress report during a decode or an extraction: non-zero asks the module to stop. */
typedef int32_t (*NYXSusieProgress)(int32_t num, int32_t denom, intptr_t data);

/* Info 0: the kind ("00IN"/"00AM" and a version); 1: a description; 2, 4, ...: file patterns such as
 * "*.MAG;*.MKI"; 3, 5, ...: their descriptions. Writes at most buflen bytes, answers how many (0: no such
 * info). */
typedef int32_t (*NYXSusieGetPluginInfoFunc)(int32_t infono, char *buf, int32_t buflen);
/* Whether the module reads the file; fd is open for reading at offset 0. Non-zero: yes. */
typedef int32_t (*NYXSusieIsSupportedFunc)(const char *filename, int32_t fd);
/* flag 1: buf is the file's bytes in memory, len of them. *info receives the bitmap header (12 or 40
 * bytes) followed by the palette; *bits the rows. */
typedef int32_t (*NYXSusieGetPictureFunc)(const char *buf, int64_t len, uint32_t flag, NYXSusieMemory **info,
                                          NYXSusieMemory **bits, NYXSusieProgress progress, intptr_t data);
/* flag 0: buf is a file name and len the archive's offset in it. *info receives the member records
 * (NYXSusieFileInfo layout, one after another, a record whose method starts with 0 ends them). */
typedef int32_t (*NYXSusieGetArchiveInfoFunc)(const char *buf, int64_t len, uint32_t flag, NYXSusieMemory **info);
/* flag 0x100: src is a file name, len the member's position, dest an NYXSusieMemory ** that receives
 * the member's bytes. */
typedef int32_t (*NYXSusieGetFileFunc)(const char *src, int64_t len, void *dest, uint32_t flag,
                                       NYXSusieProgress progress, intptr_t data);

/* One member record: 428 bytes, byte-packed, integers little-endian. */
enum {
    NYXSusieFileInfoSize = 428,
    NYXSusieFileInfoMethod = 0,       /* 8 bytes */
    NYXSusieFileInfoPosition = 8,     /* uint32 */
    NYXSusieFileInfoCompSize = 12,    /* uint32 */
    NYXSusieFileInfoFileSize = 16,    /* uint32 */
    NYXSusieFileInfoTimeStamp = 20,   /* uint32 */
    NYXSusieFileInfoPath = 24,        /* 200 bytes */
    NYXSusieFileInfoFileName = 224,   /* 200 bytes */
    NYXSusieFileInfoCRC = 424,        /* uint32 */
    NYXSusieFileInfoTextSize = 200
};

#ifdef __cplusplus
}
#endif
