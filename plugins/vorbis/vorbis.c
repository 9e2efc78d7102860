/* Ogg Vorbis decoder module: an HSS module listing ".ogg" and ".oga". Storages are read through the
 * engine's storage provider, so sounds inside archives play too. Frames are 16-bit signed little-endian,
 * interleaved; positions are exact frame positions. */
#include "wyfr/plugin.h"

#include <vorbis/vorbisfile.h>

#include <stdlib.h>
#include <string.h>

/* The cast to int32_t makes these codes negative, so a caller can tell failure by a test for "<
   0", as this module does with the results of the stream and the provider. */
#define E_FAIL_ ((int32_t)0x80004005u)
#define E_NOINTERFACE_ ((int32_t)0x80004002u)
#define E_INVALIDARG_ ((int32_t)0x80070057u)

static const tNYXDecoderGUID IIDUnknown = NYX_IID_IUNKNOWN;
static const tNYXDecoderGUID IIDWaveDecoder = NYX_IID_IHSSWAVEDECODER;

static int SameGUID(const tNYXDecoderGUID *a, const tNYXDecoderGUID *b)
{
    /* A null identifier matches nothing, so a query with one ends in E_NOINTERFACE_ instead of
       reading through it. */
    return a && memcmp(a, b, sizeof(*b)) == 0;
}

/* --- the stream callbacks -------------------------------------------------------------------------- */

static size_t StreamRead(void *ptr, size_t size, size_t nmemb, void *source)
{
    IStream *stream = (IStream *)source;
    size_t want = size * nmemb, total = 0;
    /* Guards the division by size at the end. */
    if (size == 0)
        return 0;
    while (total < want)
    {
        /* Read takes a 32-bit count, so a larger request goes in pieces: 0x50000000 bytes are read
           as 0x40000000 and then 0x10000000. */
        uint32_t chunk = want - total > 0x40000000u ? 0x40000000u : (uint32_t)(want - total), done = 0;
        /* An error and the end of the data both stop the loop, and what was read before still
           counts. */
        if (stream->Table->Read(stream, (char *)ptr + total, chunk, &done) < 0 || done == 0)
            break;
        /* Clamped so that total cannot pass want, which would make want - total wrap around. */
        total += done > chunk ? chunk : done;
    }
    /* Whole items only, as fread counts them: 10 bytes read with a size of 4 give 2. */
    return total / size;
}

static int StreamSeek(void *source, ogg_int64_t offset, int whence)
{
    IStream *stream = (IStream *)source;
    uint64_t pos = 0;
    uint32_t origin = whence == SEEK_SET ? 0u : whence == SEEK_CUR ? 1u : 2u;
    return stream->Table->Seek(stream, offset, origin, &pos) < 0 ? -1 : 0;
}

static long StreamTell(void *source)
{
    IStream *stream = (IStream *)source;
    uint64_t pos = 0;
    /* Moving by 0 from the current position (origin 1) reports the position without changing it. */
    if (stream->Table->Seek(stream, 0, 1u, &pos) < 0)
        return -1;
    return (long)pos;
}

/* The NULL is the close callback: ov_clear then leaves the stream alone, and whoever holds its
   reference must release it. */
static const ov_callbacks Callbacks = {StreamRead, StreamSeek, NULL, StreamTell};

/* --- the decoder (also the media object) ------------------------------------------------------------ */

typedef struct tVorbisDecoder
{
    /* Its address is also that of the whole struct, on which the casts from self in the Decoder
       functions rely. */
    iNYXHSSWaveDecoder Iface; /* first: the object the engine sees */
    uint32_t RefCount;
    IStream *Stream;
    OggVorbis_File File;
    /* Taken from the link current at opening and not changed later; DecoderRender compares each
       decoded piece with them. */
    uint32_t Rate, Channels;
    /* set once the library failed to make a link ready for decoding: it keeps the half-built codebooks and
     * would decode with them on the next call, so the stream is never touched again but to close it */
    int Broken;
} tVorbisDecoder;

static int BreaksTheStream(long result) { return result == OV_EBADLINK || result == OV_EFAULT; }

static int32_t DecoderQueryInterface(iNYXHSSWaveDecoder *self, const tNYXDecoderGUID *iid, void **out)
{
    if (!out)
        return E_INVALIDARG_;
    /* Both identifiers get the same pointer, with a reference added that the caller has to
       release. */
    if (SameGUID(iid, &IIDUnknown) || SameGUID(iid, &IIDWaveDecoder))
    {
        ((tVorbisDecoder *)self)->RefCount++;
        *out = self;
        return 0;
    }
    *out = NULL;
    return E_NOINTERFACE_;
}

static uint32_t DecoderAddRef(iNYXHSSWaveDecoder *self) { return ++((tVorbisDecoder *)self)->RefCount; }

static uint32_t DecoderRelease(iNYXHSSWaveDecoder *self)
{
    tVorbisDecoder *d = (tVorbisDecoder *)self;
    if (--d->RefCount > 0)
        return d->RefCount;
    /* The library's state goes first because it still refers to the stream; the stream's reference
       and the memory follow. */
    ov_clear(&d->File);
    d->Stream->Table->Release(d->Stream);
    free(d);
    return 0;
}

static int32_t DecoderGetFormat(iNYXHSSWaveDecoder *self, tNYXHSSWaveFormat *format)
{
    tVorbisDecoder *d = (tVorbisDecoder *)self;
    ogg_int64_t total;
    memset(format, 0, sizeof(*format));
    format->SamplesPerSec = d->Rate;
    format->Channels = d->Channels;
    format->BitsPerSample = 16;
    format->Seekable = ov_seekable(&d->File) ? 1u : 0u;
    /* -1 asks for the sum of all links. An unseekable stream gives a negative value here, and both
       totals then stay at the zeros of the memset. */
    total = ov_pcm_total(&d->File, -1);
    if (total > 0)
    {
        format->TotalSamples = (uint64_t)total;
        /* Multiplied in 64 bits before dividing: 441000 frames at 44100 Hz give 10000
           milliseconds. The rate is not zero, since ModuleCreateMediaObject refuses such a stream. */
        format->TotalTime = (uint32_t)((uint64_t)total * 1000u / d->Rate);
    }
    return 0;
}

static int32_t DecoderRender(iNYXHSSWaveDecoder *self, void *buffer, uint32_t count, uint32_t *rendered,
                             uint32_t *status)
{
    tVorbisDecoder *d = (tVorbisDecoder *)self;
    const uint32_t framebytes = d->Channels * 2u;
    /* In 64 bits, as a 32-bit count times the frame size may not fit in 32: 1024 stereo frames are
       4096 bytes. */
    uint64_t want = (uint64_t)count * framebytes, done = 0;
    while (done < want && !d->Broken)
    {
        int link = 0;
        uint64_t left = want - done;
        /* ov_read may return far less than asked, hence the loop. Its length is an int, hence the
           cap; 0, 2, 1 select little-endian, 16-bit and signed. */
        long got = ov_read(&d->File, (char *)buffer + done, left > 0x10000000u ? 0x10000000 : (int)left, 0, 2, 1, &link);
        /* A hole is a gap in the data, after which the library can go on, so it is no reason to
           stop. */
        if (got == OV_HOLE)
            continue;
        if (BreaksTheStream(got))
            d->Broken = 1;
        if (got <= 0)
            break;
        {
            /* a chained stream whose later link changes the layout ends here */
            vorbis_info *vi = ov_info(&d->File, link);
            /* Leaving before done grows keeps the piece just written to the buffer out of the
               count. */
            if (!vi || (uint32_t)vi->channels != d->Channels || (uint32_t)vi->rate != d->Rate)
                break;
        }
        done += (uint64_t)got;
    }
    *rendered = (uint32_t)(done / framebytes);
    *status = *rendered >= count ? 1u : 0u;
    /* A short or empty result is no failure: the caller learns of the end from the status 0 and
       the smaller count. */
    return 0;
}

static int32_t DecoderSetPosition(iNYXHSSWaveDecoder *self, uint64_t position)
{
    tVorbisDecoder *d = (tVorbisDecoder *)self;
    int result;
    /* A larger position would turn negative in the cast to ogg_int64_t. */
    if (d->Broken || position > (uint64_t)INT64_MAX)
        return E_FAIL_;
    result = ov_pcm_seek(&d->File, (ogg_int64_t)position);
    /* Other failures, such as a seek in an unseekable stream, leave the decoder usable. */
    if (BreaksTheStream(result))
        d->Broken = 1;
    return result == 0 ? 0 : E_FAIL_;
}

static const tNYXHSSWaveDecoderTable DecoderTable = {
    DecoderQueryInterface, DecoderAddRef, DecoderRelease, DecoderGetFormat, DecoderRender, DecoderSetPosition,
};

/* --- the module ---------------------------------------------------------------------------------------- */

static iNYXHSSStorageProvider *Provider;
static const char *const ExtensionList[] = {".ogg", ".oga"};

static int32_t ModuleQueryInterface(iNYXHSSModule *self, const tNYXDecoderGUID *iid, void **out)
{
    if (!out)
        return E_INVALIDARG_;
    *out = SameGUID(iid, &IIDUnknown) ? self : NULL;
    return *out ? 0 : E_NOINTERFACE_;
}

/* The module is a static object, so references are not counted and a release frees nothing. */
static uint32_t ModuleAddRef(iNYXHSSModule *self) { return 1; }
static uint32_t ModuleRelease(iNYXHSSModule *self) { return 1; }
static int32_t ModuleReserved(iNYXHSSModule *self, void *a) { return E_FAIL_; }

static int32_t ModuleEnumerateExtension(iNYXHSSModule *self, uint32_t index, tNYXDecoderChar *shortname,
                                        tNYXDecoderChar *ext, uint32_t extlen)
{
    const char *e;
    uint32_t i;
    /* Past the last extension the result is 1, which is not negative and so differs from the
       failure codes. */
    if (index >= sizeof(ExtensionList) / sizeof(ExtensionList[0]) || !ext)
        return 1;
    e = ExtensionList[index];
    for (i = 0; e[i] && i < extlen; i++)
        ext[i] = (tNYXDecoderChar)e[i];
    ext[i] = 0;
    if (shortname)
    {
        /* No length comes with shortname: it needs room for 11 characters, the terminator
           included. */
        static const char name[] = "Ogg Vorbis";
        for (i = 0; name[i]; i++)
            shortname[i] = (tNYXDecoderChar)name[i];
        shortname[i] = 0;
    }
    return 0;
}

static int32_t ModuleCreateMediaObject(iNYXHSSModule *self, const tNYXDecoderChar *name, iNYXHSSMediaObject **out)
{
    IStream *stream = NULL;
    tVorbisDecoder *d;
    vorbis_info *vi;
    if (!out || !Provider || Provider->Table->OpenStorageForRead(Provider, name, &stream) < 0 || !stream)
        return E_FAIL_;
    /* Zeroed memory also leaves Broken at 0. */
    d = (tVorbisDecoder *)calloc(1, sizeof(*d));
    if (!d)
    {
        stream->Table->Release(stream);
        return E_FAIL_;
    }
    /* When opening fails the library clears its own state but not the stream, so only the memory
       and the stream's reference are given back here. */
    if (ov_open_callbacks(stream, &d->File, NULL, 0, Callbacks) != 0)
    {
        /* not Ogg Vorbis: not this module's kind */
        free(d);
        stream->Table->Release(stream);
        return E_FAIL_;
    }
    vi = ov_info(&d->File, -1);
    if (!vi || vi->channels <= 0 || vi->rate <= 0)
    {
        /* After a successful opening ov_clear is needed too, before its memory is freed. */
        ov_clear(&d->File);
        free(d);
        stream->Table->Release(stream);
        return E_FAIL_;
    }
    d->Iface.Table = &DecoderTable;
    d->RefCount = 1;
    /* The reference received from OpenStorageForRead passes to the decoder, so none is added;
       DecoderRelease gives it back. */
    d->Stream = stream;
    d->Rate = (uint32_t)vi->rate;
    d->Channels = (uint32_t)vi->channels;
    *out = (iNYXHSSMediaObject *)d;
    return 0;
}

static const tNYXHSSModuleTable ModuleTable = {
    ModuleQueryInterface, ModuleAddRef,    ModuleRelease,   ModuleReserved,          ModuleReserved,
    ModuleEnumerateExtension, ModuleReserved, ModuleReserved, ModuleCreateMediaObject,
};

static iNYXHSSModule Module = {&ModuleTable};

NYX_PLUGIN_EXPORT int32_t GetModuleInstance(iNYXHSSModule **out, iNYXHSSStorageProvider *provider, void *reserved,
                                            void *window)
{
    if (!out || !provider)
        return E_INVALIDARG_;
    /* Kept without adding a reference, and replaced by any later call, since there is one module
       for all callers. */
    Provider = provider;
    *out = &Module;
    return 0;
}
