/* A module for the plug-in loader tests, built in several variants by CMake: which entry points it
 * exports and how they answer is chosen by macros. Every call the engine makes is written to the log
 * (once the module was linked: "<file> linked", "<file> unlinked", "<file> hss instance", ...) and kept
 * in a trace that double_trace() answers, so a test sees the calls and their order. A variant may be
 * linked with the Susie archive double as well (a platform plug-in that is an archive module too). */
#define _GNU_SOURCE
#include "wyfr/plugin.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define DOUBLE_EXPORT __attribute__((visibility("default")))

#ifndef DOUBLE_TAG
#define DOUBLE_TAG 1
#endif

static char Trace[4096];
static iNYXFunctionExporter *Exporter;

DOUBLE_EXPORT const char *double_trace(void) { return Trace; }

/* The file name of this module, without its folder. */
static const char *OwnName(void)
{
    Dl_info info;
    if (!dladdr((void *)double_trace, &info) || !info.dli_fname)
        return "?";
    const char *slash = strrchr(info.dli_fname, '/');
    return slash ? slash + 1 : info.dli_fname;
}

typedef void (*tMakeString)(tVEXString *self, const char *text);
typedef void (*tFreeString)(tVEXString *self);
typedef void (*tAddLog)(const tVEXString *text);
typedef void (*tEvaluate)(const tVEXString *text, tVEXVariant *result);

static void *Find(const char *name)
{
    void *fn = NULL;
    if (Exporter)
        Exporter->Vtbl->FindFunctionsByNarrowName(Exporter, &name, &fn, 1);
    return fn;
}

/* Runs fn with the engine's string of text (exported functions are found by their signature text). */
static void WithString(const char *signature, const char *text, int evaluate)
{
    void *make = Find("tVEXString::tVEXString(const vex_nchar *)");
    void *destroy = Find("tVEXString::~ tVEXString()");
    void *fn = Find(signature);
    if (!make || !destroy || !fn)
        return;
    tMakeString mk;
    tFreeString fr;
    memcpy(&mk, &make, sizeof mk);
    memcpy(&fr, &destroy, sizeof fr);
    tVEXString s;
    mk(&s, text);
    if (evaluate)
    {
        tEvaluate ev;
        memcpy(&ev, &fn, sizeof ev);
        ev(&s, NULL); /* an error of the script passes through here to the engine */
    }
    else
    {
        tAddLog log;
        memcpy(&log, &fn, sizeof log);
        log(&s);
    }
    fr(&s);
}

__attribute__((unused)) static void Note(const char *what)
{
    char line[256];
    snprintf(line, sizeof line, "%s %s", OwnName(), what);
    strncat(Trace, what, sizeof Trace - strlen(Trace) - 2);
    strcat(Trace, ";");
    WithString("void ::NYXAddLog(const ttstr &)", line, 0);
}

#ifndef DOUBLE_NO_LINK
DOUBLE_EXPORT int32_t V2Link(iNYXFunctionExporter *exporter)
{
    static int asked;
    Exporter = exporter;
    Note(asked++ ? "linked again" : "linked");
    Dl_info info;
    if (dladdr((void *)double_trace, &info) && info.dli_fname && access(info.dli_fname, F_OK) != 0)
        Note("file gone"); /* a copy taken out of an archive is removed once mapped */
#ifdef DOUBLE_LINK_EXPRESSION
    WithString("void ::NYXExecuteExpression(const ttstr &,tVEXVariant *)", DOUBLE_LINK_EXPRESSION, 1);
#endif
    return 0;
}
#endif

#ifdef DOUBLE_UNLINK_RESULT
DOUBLE_EXPORT int32_t V2Unlink(void)
{
    static int asked;
    Note(asked++ ? "unlinked again" : "unlinked");
    return DOUBLE_UNLINK_RESULT;
}
#endif

#ifdef DOUBLE_PICTURE
/* Only its presence marks a picture module. */
DOUBLE_EXPORT int32_t GetPicture(void) { return 2; }
DOUBLE_EXPORT int32_t GetPluginInfo(int32_t infono, char *buf, int32_t buflen)
{
    static const char *const info[] = {"00IN", "loader double", "*.dbp", "Double picture"};
    if (infono < 0 || infono > 3 || buflen <= 0)
        return 0;
    snprintf(buf, (size_t)buflen, "%s", info[infono]);
    return (int32_t)strlen(buf);
}
DOUBLE_EXPORT int32_t IsSupported(const char *filename, int32_t fd)
{
    (void)filename;
    (void)fd;
    return 0;
}
#endif

#ifdef DOUBLE_HSS
__attribute__((unused)) static const tNYXDecoderGUID IIDWaveDecoder = NYX_IID_IHSSWAVEDECODER;

/* The decoder tells whose it is by its rate. */
typedef struct
{
    iNYXHSSWaveDecoder Iface;
    uint32_t Refs;
} tDecoder;

static uint32_t DecAddRef(iNYXHSSWaveDecoder *self) { return ++((tDecoder *)self)->Refs; }
static uint32_t DecRelease(iNYXHSSWaveDecoder *self) { return --((tDecoder *)self)->Refs; }
static int32_t DecQuery(iNYXHSSWaveDecoder *self, const tNYXDecoderGUID *iid, void **out)
{
    (void)iid;
    DecAddRef(self);
    *out = self;
    return 0;
}
static int32_t DecFormat(iNYXHSSWaveDecoder *self, tNYXHSSWaveFormat *f)
{
    (void)self;
    memset(f, 0, sizeof *f);
    f->SamplesPerSec = DOUBLE_TAG;
    return 0;
}
static const tNYXHSSWaveDecoderTable DecoderTable = {DecQuery, DecAddRef, DecRelease, DecFormat, NULL, NULL};
__attribute__((unused)) static tDecoder Decoder = {{&DecoderTable}, 0};

static uint32_t ObjAddRef(iNYXHSSMediaObject *self)
{
    (void)self;
    return 1;
}
static uint32_t ObjRelease(iNYXHSSMediaObject *self)
{
    (void)self;
    Note("object released");
    return 0;
}
static int32_t ObjQuery(iNYXHSSMediaObject *self, const tNYXDecoderGUID *iid, void **out)
{
    (void)self;
#if DOUBLE_HSS_DECODER
    if (memcmp(iid, &IIDWaveDecoder, sizeof *iid) == 0)
    {
        DecAddRef(&Decoder.Iface);
        *out = &Decoder.Iface;
        return 0;
    }
#else
    (void)iid;
#endif
    *out = NULL;
    return (int32_t)0x80004002u;
}
static const tNYXHSSMediaObjectTable ObjectTable = {ObjQuery, ObjAddRef, ObjRelease};
static iNYXHSSMediaObject Object = {&ObjectTable};

#ifndef DOUBLE_HSS2
#define DOUBLE_HSS2 NULL
#endif
static const char *const HSSExtensions[] = {DOUBLE_HSS, DOUBLE_HSS2, NULL};

static uint32_t ModAddRef(iNYXHSSModule *self)
{
    (void)self;
    return 1;
}
static uint32_t ModRelease(iNYXHSSModule *self)
{
    (void)self;
    Note("hss released");
    return 0;
}
static int32_t ModEnumerate(iNYXHSSModule *self, uint32_t index, tNYXDecoderChar *shortname, tNYXDecoderChar *ext,
                            uint32_t length)
{
    (void)self;
    (void)shortname;
    if (!HSSExtensions[index])
        return 1;
    uint32_t i = 0;
    for (; HSSExtensions[index][i] && i + 1 < length; i++)
        ext[i] = (tNYXDecoderChar)HSSExtensions[index][i];
    ext[i] = 0;
    return 0;
}
static int32_t ModCreate(iNYXHSSModule *self, const tNYXDecoderChar *name, iNYXHSSMediaObject **out)
{
    (void)self;
    (void)name;
    Note("object made");
    *out = &Object;
    return 0;
}
static const tNYXHSSModuleTable ModuleTable = {NULL, ModAddRef, ModRelease, NULL, NULL, ModEnumerate, NULL, NULL,
                                               ModCreate};
static iNYXHSSModule Module = {&ModuleTable};

DOUBLE_EXPORT int32_t GetModuleInstance(iNYXHSSModule **out, iNYXHSSStorageProvider *provider, void *reserved,
                                        void *window)
{
    (void)provider;
    (void)reserved;
    (void)window;
    Note("hss instance");
    *out = &Module;
    return 0;
}
#endif

#ifdef DOUBLE_KMP
#ifndef DOUBLE_KMP_VERSION
#define DOUBLE_KMP_VERSION 100
#endif
#ifndef DOUBLE_KMP_REENTRANT
#define DOUBLE_KMP_REENTRANT 1
#endif
#ifndef DOUBLE_KMP_OPENS
#define DOUBLE_KMP_OPENS 1
#endif
#ifndef DOUBLE_KMP2
#define DOUBLE_KMP2 NULL
#endif
static const char *KMPExtensions[] = {DOUBLE_KMP, DOUBLE_KMP2, NULL};
static int KMPHandle;

static void KMPInit(void) { Note("kmp init"); }
static void KMPDeinit(void) { Note("kmp deinit"); }
static void *KMPOpen(const char *filename, tNYXKMPSoundInfo *info)
{
    char line[300];
    snprintf(line, sizeof line, "open %s", filename);
    Note(line);
    info->SamplesPerSec = DOUBLE_TAG;
    return DOUBLE_KMP_OPENS ? &KMPHandle : NULL;
}
static uint32_t KMPSetPosition(void *handle, uint32_t ms)
{
    char line[64];
    snprintf(line, sizeof line, "position %u%s", (unsigned)ms, handle == &KMPHandle ? "" : " of another handle");
    Note(line);
    return 0;
}
static const tNYXKMPModule KMPRecord = {DOUBLE_KMP_VERSION, 0, NULL, NULL, KMPExtensions, DOUBLE_KMP_REENTRANT, 0,
                                        KMPInit, KMPDeinit, KMPOpen, NULL, NULL, NULL, KMPSetPosition};

DOUBLE_EXPORT const tNYXKMPModule *kmp_GetTestModule(void)
{
    Note("kmp record");
    return &KMPRecord;
}
#endif
