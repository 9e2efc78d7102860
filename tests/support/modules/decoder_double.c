/* A decoder module of every kind at once, for the lookup tests: for ".dbl" storages its HSS decoder
 * gives 16-bit mono frames of 1111, its wave unpacker frames of 2222 and its KMP module frames of 3333,
 * 1000 frames each, so a test sees which kind the engine asked. Built from the plug-in header alone. */
#include "wyfr/plugin.h"

#include <stdlib.h>
#include <string.h>

/* At 8000 frames a second this is 1000 * 1000 / 8000 = 125 ms of sound. In 16-bit mono it is 2000
   bytes, the limit used where positions count bytes. */
#define FRAMES 1000u

/* The header's macros are initialisers, so these objects give memcmp an address to compare
   against. */
static const tNYXDecoderGUID IIDUnknown = NYX_IID_IUNKNOWN;
static const tNYXDecoderGUID IIDWaveDecoder = NYX_IID_IHSSWAVEDECODER;

/* One int16_t is one frame only because all three decoders report a single channel. Zero frames
   writes nothing. */
static void Fill(void *buffer, uint32_t frames, int16_t value)
{
    int16_t *out = (int16_t *)buffer;
    uint32_t i;
    for (i = 0; i < frames; i++)
        out[i] = value;
}

/* --- HSS ------------------------------------------------------------------------------------------ */

typedef struct
{
    /* Must stay the first member: every method casts the interface pointer straight back to tHSS. */
    iNYXHSSWaveDecoder Iface;
    uint32_t Refs;
    /* Counted in frames and kept within 0..FRAMES by HSSRender and HSSSetPosition, so FRAMES - Pos
       cannot wrap. */
    uint64_t Pos;
} tHSS;

/* Both accepted ids answer with this same object and add a reference that the caller has to
   release. Any other id clears *out and leaves the count alone. */
static int32_t HSSQuery(iNYXHSSWaveDecoder *self, const tNYXDecoderGUID *iid, void **out)
{
    if (memcmp(iid, &IIDWaveDecoder, sizeof(*iid)) != 0 && memcmp(iid, &IIDUnknown, sizeof(*iid)) != 0)
    {
        *out = NULL;
        return -1;
    }
    ((tHSS *)self)->Refs++;
    *out = self;
    return 0;
}
static uint32_t HSSAddRef(iNYXHSSWaveDecoder *self) { return ++((tHSS *)self)->Refs; }
static uint32_t HSSRelease(iNYXHSSWaveDecoder *self)
{
    tHSS *h = (tHSS *)self;
    if (--h->Refs == 0)
    {
        free(h);
        return 0;
    }
    return h->Refs;
}
static int32_t HSSGetFormat(iNYXHSSWaveDecoder *self, tNYXHSSWaveFormat *f)
{
    memset(f, 0, sizeof(*f));
    f->SamplesPerSec = 8000;
    f->Channels = 1;
    f->BitsPerSample = 16;
    f->Seekable = 1;
    f->TotalSamples = FRAMES;
    f->TotalTime = FRAMES * 1000 / 8000;
    return 0;
}
static int32_t HSSRender(iNYXHSSWaveDecoder *self, void *buffer, uint32_t count, uint32_t *rendered, uint32_t *status)
{
    tHSS *h = (tHSS *)self;
    /* The request is cut to what is left: at Pos 900 a request for 300 gives 100 frames and status
       0. A request for exactly 100 there is met in full, so status is 1 and the end shows only on
       the next call, with 0 frames. */
    uint32_t n = (uint32_t)(FRAMES - h->Pos < count ? FRAMES - h->Pos : count);
    Fill(buffer, n, 1111);
    h->Pos += n;
    *rendered = n;
    *status = n == count;
    return 0;
}
static int32_t HSSSetPosition(iNYXHSSWaveDecoder *self, uint64_t pos)
{
    /* FRAMES itself is allowed and means the end, after which a render gives 0 frames. A refused
       position leaves Pos as it was. */
    if (pos > FRAMES)
        return -1;
    ((tHSS *)self)->Pos = pos;
    return 0;
}
static const tNYXHSSWaveDecoderTable HSSTable = {HSSQuery, HSSAddRef, HSSRelease, HSSGetFormat, HSSRender, HSSSetPosition};

static int EndsWithDbl(const tNYXDecoderChar *name)
{
    size_t n = 0;
    while (name[n])
        n++;
    /* The length test comes first so that n - 4 cannot wrap on short names. The match is exact
       lower case, while ModEnumerate offers the extension in upper case. */
    return n >= 4 && name[n - 4] == '.' && name[n - 3] == 'd' && name[n - 2] == 'b' && name[n - 1] == 'l';
}

/* Starts at 1 for the reference GetModuleInstance hands out without counting it. The module is
   static, so reaching 0 frees nothing and DoubleModuleRefs can still read the count. */
static uint32_t ModuleRefs = 1;
static int32_t ModQuery(iNYXHSSModule *self, const tNYXDecoderGUID *iid, void **out) { *out = NULL; return -1; }
static uint32_t ModAddRef(iNYXHSSModule *self) { return ++ModuleRefs; }
static uint32_t ModRelease(iNYXHSSModule *self) { return --ModuleRefs; }
static int32_t ModReserved(iNYXHSSModule *self, void *a) { return -1; }
static int32_t ModEnumerate(iNYXHSSModule *self, uint32_t index, tNYXDecoderChar *shortname, tNYXDecoderChar *ext,
                            uint32_t extlen)
{
    static const char e[] = ".DBL"; /* upper case: the engine lower-cases what it is given */
    uint32_t i;
    if (index > 0)
        return 1;
    /* Five characters: the four of the extension and its terminating zero. */
    for (i = 0; i < 5; i++)
        ext[i] = (tNYXDecoderChar)e[i];
    return 0;
}
static int32_t ModCreate(iNYXHSSModule *self, const tNYXDecoderChar *name, iNYXHSSMediaObject **out)
{
    tHSS *h;
    if (!EndsWithDbl(name))
        return -1;
    /* Zeroed memory starts the decoder at frame 0. It is handed out as the media object itself,
       which works because its table also begins with query, add-reference and release; HSSQuery
       then returns the same pointer as the wave decoder. */
    h = (tHSS *)calloc(1, sizeof(*h));
    h->Iface.Table = &HSSTable;
    h->Refs = 1;
    *out = (iNYXHSSMediaObject *)h;
    return 0;
}
/* Filled by position, so the order must follow the header's table; the ModReserved slots just
   answer -1. */
static const tNYXHSSModuleTable ModTable = {ModQuery,    ModAddRef,   ModRelease,  ModReserved, ModReserved,
                                            ModEnumerate, ModReserved, ModReserved, ModCreate};
static iNYXHSSModule Module = {&ModTable};

NYX_PLUGIN_EXPORT int32_t GetModuleInstance(iNYXHSSModule **out, iNYXHSSStorageProvider *provider, void *reserved,
                                            void *window)
{
    *out = &Module;
    return 0;
}

/* Whether the engine released the HSS module (for the unload test). */
NYX_PLUGIN_EXPORT uint32_t DoubleModuleRefs(void) { return ModuleRefs; }

/* --- wave unpacker -------------------------------------------------------------------------------- */

typedef struct
{
    iNYXWaveUnpacker Iface;
    IStream *Stream;
    uint32_t Pos; /* bytes */
} tUnpacker;

/* No count is kept: the first UnpRelease destroys the unpacker, however often this was called. */
static uint32_t UnpAddRef(iNYXWaveUnpacker *self) { return 1; }
static uint32_t UnpRelease(iNYXWaveUnpacker *self)
{
    tUnpacker *u = (tUnpacker *)self;
    /* Gives back the stream reference taken in CreateWaveUnpacker, which has to happen before u is
       freed. */
    u->Stream->Table->Release(u->Stream);
    free(u);
    return 0;
}
static int32_t UnpReserved(iNYXWaveUnpacker *self, void *a) { return -1; }
static int32_t UnpFormat(iNYXWaveUnpacker *self, uint32_t *rate, uint32_t *channels, uint32_t *bits)
{
    *rate = 8000;
    *channels = 1;
    *bits = 16;
    return 0;
}
static int32_t UnpRender(iNYXWaveUnpacker *self, void *buffer, uint32_t count, uint32_t *rendered)
{
    tUnpacker *u = (tUnpacker *)self;
    /* Unlike HSSRender, count and Pos are bytes here: at Pos 1900 a request for 512 gives 100
       bytes, which is 50 samples for Fill. The end is told only by a short or zero *rendered, as
       the result stays 0. */
    uint32_t n = FRAMES * 2 - u->Pos < count ? FRAMES * 2 - u->Pos : count;
    Fill(buffer, n / 2, 2222);
    u->Pos += n;
    *rendered = n;
    return 0;
}
static int32_t UnpSetPos(iNYXWaveUnpacker *self, uint32_t pos)
{
    ((tUnpacker *)self)->Pos = 0;
    return 0;
}
static const tNYXWaveUnpackerTable UnpTable = {UnpAddRef, UnpRelease,  UnpReserved, UnpFormat,
                                               UnpRender, UnpReserved, UnpReserved, UnpSetPos};

NYX_PLUGIN_EXPORT int32_t CreateWaveUnpacker(IStream *stream, uint32_t size, const char *name, iNYXWaveUnpacker **out)
{
    size_t n = strlen(name);
    tUnpacker *u;
    /* The name is a narrow string here, so strcmp can compare the tail; the length test keeps the
       pointer inside it. A refused name returns before the stream is referenced. */
    if (n < 4 || strcmp(name + n - 4, ".dbl") != 0)
        return -1;
    u = (tUnpacker *)calloc(1, sizeof(*u));
    u->Iface.Table = &UnpTable;
    u->Stream = stream;
    /* The unpacker keeps the stream beyond this call, so it needs a reference of its own. */
    stream->Table->AddRef(stream);
    *out = &u->Iface;
    return 0;
}

/* --- KMP ------------------------------------------------------------------------------------------ */

typedef struct
{
    uint32_t Pos; /* bytes */
} tKMP;

/* The file name is not checked, so choosing by extension is left to the caller through
   KMPExtensions. The handle returned belongs to the caller until KMPClose frees it. */
static void *KMPOpen(const char *filename, tNYXKMPSoundInfo *info)
{
    memset(info, 0, sizeof(*info));
    info->SamplesPerSec = 8000;
    info->Channels = 1;
    info->BitsPerSample = 16;
    info->LengthMs = FRAMES * 1000 / 8000;
    info->Seekable = 1;
    info->UnitSize = 256;
    return calloc(1, sizeof(tKMP));
}
static void KMPClose(void *handle) { free(handle); }
static uint32_t KMPRender(void *handle, void *buffer, uint32_t size)
{
    tKMP *k = (tKMP *)handle;
    /* Sizes are bytes as in UnpRender, but the amount is the return value, and 0 means the sound
       is used up. */
    uint32_t n = FRAMES * 2 - k->Pos < size ? FRAMES * 2 - k->Pos : size;
    Fill(buffer, n / 2, 3333);
    k->Pos += n;
    return n;
}
static uint32_t KMPSetPosition(void *handle, uint32_t ms)
{
    ((tKMP *)handle)->Pos = 0;
    return 0;
}
/* Matches a ".dbl" name only if case is ignored. NULL ends the list. */
static const char *KMPExtensions[] = {".DbL", NULL};
/* Also filled by position: the 1 after the extensions is ReEntrant, the two NULLs before KMPOpen
   are Init and Deinit, and the one after it is the slot between Open and Close. */
static const tNYXKMPModule KMPRecord = {NYX_KMP_MODULE_VERSION, 0, NULL, NULL, KMPExtensions, 1, 0, NULL, NULL,
                                        KMPOpen, NULL, KMPClose, KMPRender, KMPSetPosition};

NYX_PLUGIN_EXPORT const tNYXKMPModule *kmp_GetTestModule(void) { return &KMPRecord; }

/* The record's layout as the engine reads it. */
#include <stddef.h>
/* The offsets hold only with 8-byte pointers: 24 leaves room for two 4-byte fields and two
   pointers before Extensions. On another layout the build stops here instead of the engine reading
   wrong slots. */
_Static_assert(offsetof(tNYXKMPModule, Version) == 0, "version");
_Static_assert(offsetof(tNYXKMPModule, Extensions) == 24, "extensions");
_Static_assert(offsetof(tNYXKMPModule, ReEntrant) == 32, "re-entrant");
_Static_assert(offsetof(tNYXKMPModule, Init) == 40, "initialise");
_Static_assert(offsetof(tNYXKMPModule, Deinit) == 48, "de-initialise");
_Static_assert(offsetof(tNYXKMPModule, Open) == 56, "open");
_Static_assert(offsetof(tNYXKMPModule, Close) == 72, "close");
_Static_assert(offsetof(tNYXKMPModule, Render) == 80, "render");
_Static_assert(offsetof(tNYXKMPModule, SetPosition) == 88, "set position");
_Static_assert(sizeof(tNYXKMPModule) == 96, "size");
_Static_assert(sizeof(tNYXKMPSoundInfo) == 32 && sizeof(tNYXHSSWaveFormat) == 40, "records");
