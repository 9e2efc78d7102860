/* A plug-in written in C11 against the public header alone. It finds every entry of the exporter by
   the texts of a list file and calls some of them the way any plug-in would; the host test drives it
   through the functions below and compares with direct calls. */
#include "wyfr/plugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

WYFR_FILE_VERSION(1, 2, 3, 4);

#define ABI_EXPORT __attribute__((visibility("default")))

static void *Found[NYX_EXPORT_COUNT];

/* The address of entry i as its function-pointer type (ISO C has no cast from void * to a function). */
#define ENTRY(i, var)                                                                                          \
    tNYXExportFn##i var;                                                                                       \
    memcpy(&var, &Found[i], sizeof var)

/* Asks for every text of the list file (one a line) by its narrow and its wide form. Answers -1 when the
   file is not NYX_EXPORT_COUNT lines, 0 when every text was found with one address for both forms,
   else 1 + the line of the first text that failed. */
ABI_EXPORT int abi_find_all(iNYXFunctionExporter *exporter, const char *listpath)
{
    static char texts[NYX_EXPORT_COUNT][160];
    static char16_t wide[NYX_EXPORT_COUNT][160];
    const char *narrow[NYX_EXPORT_COUNT];
    const vex_char *widenames[NYX_EXPORT_COUNT];
    void *bywide[NYX_EXPORT_COUNT];
    FILE *f = fopen(listpath, "r");
    int lines = 0;
    if (!f)
        return -1;
    while (lines < NYX_EXPORT_COUNT && fgets(texts[lines], sizeof texts[lines], f))
    {
        size_t n = strcspn(texts[lines], "\n");
        texts[lines][n] = 0;
        for (size_t k = 0; k <= n; k++)
            wide[lines][k] = (char16_t)(unsigned char)texts[lines][k];
        narrow[lines] = texts[lines];
        widenames[lines] = wide[lines];
        lines++;
    }
    int extra = fgetc(f) != EOF;
    fclose(f);
    if (lines != NYX_EXPORT_COUNT || extra)
        return -1;
    bool allnarrow = exporter->Vtbl->FindFunctionsByNarrowName(exporter, narrow, Found, NYX_EXPORT_COUNT);
    bool allwide = exporter->Vtbl->FindFunctions(exporter, widenames, bywide, NYX_EXPORT_COUNT);
    for (int i = 0; i < NYX_EXPORT_COUNT; i++)
        if (!Found[i] || Found[i] != bywide[i])
            return i + 1;
    return allnarrow && allwide ? 0 : NYX_EXPORT_COUNT + 1;
}

/* Entry 11 with null memory, then into a buffer with guard bytes: 0 when nothing but the value's 24
   bytes changed and the value is the integer. */
ABI_EXPORT int abi_construct_int64(int64_t n)
{
    ENTRY(11, construct);
    ENTRY(77, asinteger);
    ENTRY(14, destroy);
    unsigned char buffer[8 + sizeof(tVEXVariant) + 8];
    construct(NULL, n);
    memset(buffer, 0xA5, sizeof buffer);
    tVEXVariant *v = (tVEXVariant *)(void *)(buffer + 8);
    construct(v, n);
    for (int i = 0; i < 8; i++)
        if (buffer[i] != 0xA5 || buffer[8 + sizeof(tVEXVariant) + i] != 0xA5)
            return 1;
    int ok = v->vt == VEX_TYPE_INTEGER && v->u.Integer == n && asinteger(v) == n;
    destroy(v);
    return ok ? 0 : 2;
}

/* Entries 12 and 82: a real in, a real out. */
ABI_EXPORT double abi_real_roundtrip(double r)
{
    ENTRY(12, construct);
    ENTRY(82, asreal);
    ENTRY(14, destroy);
    tVEXVariant v;
    construct(&v, r);
    double out = asreal(&v);
    destroy(&v);
    return out;
}

/* Entry 353: the 64-bit tick. */
ABI_EXPORT uint64_t abi_tick(void)
{
    ENTRY(353, tick);
    return tick();
}

/* Entry 30: the closure passed by value; 0 when the entry answered the value it assigned. */
ABI_EXPORT int abi_assign_closure(tVEXVariant *v, iVEXDispatch2 *object, iVEXDispatch2 *objthis)
{
    ENTRY(30, assign);
    tVEXVariantClosure c = {object, objthis};
    return assign(v, c) == v ? 0 : 1;
}

/* Entry 107: a + b built at result; answers what the entry returned. */
ABI_EXPORT tVEXVariant *abi_add(tVEXVariant *result, const tVEXVariant *a, const tVEXVariant *b)
{
    ENTRY(107, add);
    return add(result, a, b);
}

/* Entries 162 and 224: a character by value, and the free operator. */
ABI_EXPORT tVEXString *abi_string_plus_char(tVEXString *result, const tVEXString *s, char16_t c)
{
    ENTRY(162, plus);
    return plus(result, s, c);
}

ABI_EXPORT tVEXString *abi_text_plus_string(tVEXString *result, const char16_t *text, const tVEXString *s)
{
    ENTRY(224, plus);
    return plus(result, text, s);
}

/* Entries 122 and 132: a copy made and destroyed in place. */
ABI_EXPORT void abi_copy_and_destroy_string(const tVEXString *s, int *refsduring)
{
    ENTRY(122, copy);
    ENTRY(132, destroy);
    ENTRY(197, refcount);
    tVEXString copied;
    copy(&copied, s);
    *refsduring = copied.Ptr ? refcount(copied.Ptr) : -1;
    destroy(&copied);
}

/* Entry 14 on a value the host made. */
ABI_EXPORT void abi_destroy_variant(tVEXVariant *v)
{
    ENTRY(14, destroy);
    destroy(v);
}

/* Entries 110 and 179: allocated here, or freed here. */
ABI_EXPORT void *abi_variant_new_array(size_t size)
{
    ENTRY(110, alloc);
    return alloc(size);
}

ABI_EXPORT void abi_string_delete_array(void *p)
{
    ENTRY(179, release);
    release(p);
}

/* Entry 386: the alpha blend of the routine table in force. */
ABI_EXPORT void abi_alpha_blend(uint32_t *dest, const uint32_t *src, int32_t count)
{
    ENTRY(386, blend);
    blend(dest, src, count);
}

/* Entry 356: raises the engine's error with the message; the error passes through this frame. */
ABI_EXPORT void abi_raise(const char16_t *message)
{
    ENTRY(356, raise);
    raise(message);
}

/* --- a class of the plug-in ------------------------------------------------------------------------- */
static vex_int32 ClassID = -1;
static int Constructed, Invalidated, Destroyed;

typedef struct tThing
{
    iVEXNativeInstance Base;
    int64_t Value;
} tThing;

static vex_int32 ThingConstruct(iVEXNativeInstance *self, vex_int numparams, tVEXVariant **params,
                                iVEXDispatch2 *object)
{
    ENTRY(77, asinteger);
    (void)object;
    if (numparams < 1)
        return -1004;
    ((tThing *)(void *)self)->Value = asinteger(params[0]);
    Constructed++;
    return 0;
}

static void ThingInvalidate(iVEXNativeInstance *self)
{
    (void)self;
    Invalidated++;
}

static void ThingDestroy(iVEXNativeInstance *self)
{
    Destroyed++;
    free(self);
}

static const iVEXNativeInstanceVtbl ThingVtbl = {ThingConstruct, ThingInvalidate, ThingDestroy};

static iVEXNativeInstance *ThingCreate(void)
{
    tThing *t = calloc(1, sizeof *t);
    t->Base.Vtbl = &ThingVtbl;
    return &t->Base;
}

/* value(): the number the object was made with. */
static vex_int32 ThingValue(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    ENTRY(38, assign);
    iVEXNativeInstance *ni = NULL;
    (void)numparams;
    (void)params;
    if (!objthis || objthis->Vtbl->AccessNativeInstance(objthis, 2, ClassID, &ni) < 0 || !ni)
        return -1008;
    if (result)
        assign(result, ((tThing *)(void *)ni)->Value);
    return 0;
}

/* Makes the class `name` with its method value() and stores it in the global object. Answers what
   NYXRegisterGlobalObject answered. */
ABI_EXPORT bool abi_register_class(const char16_t *name)
{
    ENTRY(124, makestring);
    ENTRY(132, destroystring);
    ENTRY(226, registerclass);
    ENTRY(229, makemethod);
    ENTRY(232, registermember);
    ENTRY(233, setclassid);
    ENTRY(234, makeclass);
    ENTRY(333, registerglobal);
    tVEXString classname;
    makestring(&classname, name);
    ClassID = registerclass(name);
    tVEXNativeClassForPlugin *cls = makeclass(&classname, ThingCreate);
    destroystring(&classname);
    tVEXNativeClass *base = (tVEXNativeClass *)(void *)cls;
    iVEXDispatch2 *object = (iVEXDispatch2 *)(void *)cls;
    tVEXNativeClassMethod *method = makemethod(ThingValue);
    registermember(base, u"value", (iVEXDispatch2 *)(void *)method, name, VEX_NIT_METHOD, 0);
    setclassid(base, ClassID);
    bool registered = registerglobal(name, object);
    object->Vtbl->Release(object);
    return registered;
}

ABI_EXPORT bool abi_remove_global(const char16_t *name)
{
    ENTRY(334, removeglobal);
    return removeglobal(name);
}

ABI_EXPORT void abi_class_counts(int *constructed, int *invalidated, int *destroyed)
{
    *constructed = Constructed;
    *invalidated = Invalidated;
    *destroyed = Destroyed;
}

/* --- NYXDoTryBlock ---------------------------------------------------------------------------------- */
typedef struct tTryLog
{
    char Text[200];
    bool Answer;
} tTryLog;

static void Append(tTryLog *log, const char *text)
{
    strncat(log->Text, text, sizeof log->Text - strlen(log->Text) - 1);
}

static void AppendString(tTryLog *log, const tVEXString *s)
{
    ENTRY(149, cstr);
    const char16_t *p = cstr(s);
    char ascii[64] = {0};
    for (size_t i = 0; p && p[i] && i + 1 < sizeof ascii; i++)
        ascii[i] = p[i] < 128 ? (char)p[i] : '?';
    Append(log, ascii);
}

static void TryRaise(void *data)
{
    ENTRY(356, raise);
    Append(data, "try;");
    raise(u"bad");
}

static bool Catch(void *data, const tNYXExceptionDesc *desc)
{
    tTryLog *log = data;
    Append(log, "catch ");
    AppendString(log, &desc->type);
    Append(log, " ");
    AppendString(log, &desc->message);
    Append(log, ";");
    return log->Answer;
}

static void Finally(void *data)
{
    Append(data, "finally;");
}

/* The guarded call around entry 356; the log of the callbacks goes to text. */
ABI_EXPORT void abi_try(bool catchanswer, bool withfinally, char *text, size_t size)
{
    ENTRY(335, dotry);
    static tTryLog log;
    memset(&log, 0, sizeof log);
    log.Answer = catchanswer;
    text[0] = 0;
    dotry(TryRaise, Catch, withfinally ? Finally : NULL, &log);
    snprintf(text, size, "%s", log.Text);
}

/* --- zlib, MD5, the unbound-function error and file versions --------------------------------------- */
ABI_EXPORT int abi_zlib_roundtrip(const unsigned char *data, unsigned long size)
{
    ENTRY(326, compress2);
    ENTRY(324, uncompress);
    unsigned long packedsize = size + size / 100 + 64, unpackedsize = size;
    unsigned char *packed = malloc(packedsize), *unpacked = malloc(size ? size : 1);
    int status = compress2(packed, &packedsize, data, size, 9);
    if (status == 0)
        status = uncompress(unpacked, &unpackedsize, packed, packedsize);
    if (status == 0 && (unpackedsize != size || memcmp(unpacked, data, size) != 0))
        status = 100;
    free(packed);
    free(unpacked);
    return status;
}

ABI_EXPORT void abi_md5(const char *text, unsigned char digest[16])
{
    ENTRY(327, init);
    ENTRY(328, append);
    ENTRY(329, finish);
    NYX_md5_state_t state;
    init(&state);
    append(&state, (const vex_uint8 *)text, (int)strlen(text));
    finish(&state, digest);
}

ABI_EXPORT void abi_unbound(const char *name)
{
    ENTRY(318, unbound);
    unbound(name);
}

ABI_EXPORT bool abi_file_version(const char *path, vex_int version[4])
{
    ENTRY(336, fileversion);
    return fileversion(path, &version[0], &version[1], &version[2], &version[3]);
}

/* The header's constants for value types, member kinds and the clipboard's text format, in that order. */
ABI_EXPORT void abi_constants(int32_t out[9])
{
    const int32_t constants[9] = {VEX_TYPE_VOID,   VEX_TYPE_OBJECT, VEX_TYPE_STRING,
                                  VEX_TYPE_OCTET,  VEX_TYPE_INTEGER, VEX_TYPE_REAL,
                                  VEX_NIT_METHOD, VEX_NIT_PROPERTY, NYX_CLIPBOARD_FORMAT_UNICODE_TEXT};
    memcpy(out, constants, sizeof constants);
}
