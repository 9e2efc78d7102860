/* A transition provider written in C for the tests, named "ctest". What it was given is kept in a record
   the tests read (TestTransRecord). Options it reads:
     "fail"        a start that answers -1
     "type"        the transition type it reports (default 1, exchange)
     "updatetype"  the update type it reports (default 0, per area)
     "mode"        what ProcessArea does: 1 the result is Src1, 2 it is Src2, 3 it writes "color" itself
     "color"       the 32-bit pixel mode 3 writes
     "label"       a text, copied into the record
     "steps"       EndStep answers 2 (finished) after this many steps (default: never) */
#include "trans_provider_test.h"

#include <stdlib.h>
#include <string.h>

/* Starts transitions that follow the given options and notes the calls in one static record.
   PStartTransition reads the options, then hands out a Handler whose functions are reached through
   HandlerTable. HProcessArea picks or paints the result, HEndStep decides when the run is
   finished, and HRelease frees the handler with its last reference. The record is shared by all
   handlers, so TestTransReset has to run between cases that compare step counts. */
static TestTransRecord Record;

typedef struct Handler
{
    /* Must stay first: the H functions cast the base pointer straight back to Handler. */
    iNYXDivisibleTransHandler Base;
    int32_t Refs;
    /* Held with a reference of its own, given back in HSetOption or HRelease. */
    iNYXSimpleOptionProvider *Options;
    int64_t Mode;
    uint32_t Color;
    int64_t Steps;
} Handler;

static int64_t Option(iNYXSimpleOptionProvider *o, const char *name, int64_t missing)
{
    uint16_t wide[32];
    size_t i = 0;
    /* Widens the name unit by unit, which suits ASCII names; stopping at 31 leaves room for the
       closing zero. */
    for (; name[i] && i < 31; i++) wide[i] = (uint16_t)name[i];
    wide[i] = 0;
    int64_t value = 0;
    return o->Table->GetInteger(o, (const tNYXTransChar *)wide, &value) < 0 ? missing : value;
}

static int32_t HAddRef(iNYXDivisibleTransHandler *self)
{
    ((Handler *)self)->Refs++;
    return 0;
}

static int32_t HRelease(iNYXDivisibleTransHandler *self)
{
    Handler *h = (Handler *)self;
    if (--h->Refs == 0)
    {
        h->Options->Table->Release(h->Options);
        free(h);
        Record.LiveHandlers--;
    }
    return 0;
}

static int32_t HSetOption(iNYXDivisibleTransHandler *self, iNYXSimpleOptionProvider *options)
{
    Handler *h = (Handler *)self;
    /* The new options are referenced before the old are released, so passing the same object again
       cannot drop its last reference in between. Mode, Color and Steps keep the values read at the
       start. */
    options->Table->AddRef(options);
    h->Options->Table->Release(h->Options);
    h->Options = options;
    return 0;
}

static int32_t HBeginStep(iNYXDivisibleTransHandler *self, uint64_t tick)
{
    (void)self;
    /* Only the first 64 ticks are kept, while BeginSteps counts on: after 70 steps it is 70. */
    if (Record.BeginSteps < 64) Record.Ticks[Record.BeginSteps] = tick;
    Record.BeginSteps++;
    Record.LastTick = tick;
    return 1;
}

static int32_t HEndStep(iNYXDivisibleTransHandler *self)
{
    Handler *h = (Handler *)self;
    Record.EndSteps++;
    /* With steps at 3, the first two calls answer 1 and the third 2. The count is the record's, so
       it continues across handlers until a reset. */
    return h->Steps > 0 && Record.EndSteps >= h->Steps ? 2 : 1;
}

static int32_t HProcessArea(iNYXDivisibleTransHandler *self, tNYXDivisibleData *d)
{
    Handler *h = (Handler *)self;
    Record.Areas++;
    /* Copied before Dest is redirected below, so the record shows the area as it was handed in. */
    Record.LastArea = *d;
    if (h->Mode == 1)
    {
        /* No pixels are copied: the result points at the source, and the offsets must move with
           it. */
        d->Dest = d->Src1, d->DestLeft = d->Src1Left, d->DestTop = d->Src1Top;
        return 0;
    }
    if (h->Mode == 2)
    {
        d->Dest = d->Src2, d->DestLeft = d->Src2Left, d->DestTop = d->Src2Top;
        return 0;
    }
    for (int32_t y = 0; y < d->Height; y++)
    {
        void *line = NULL;
        if (d->Dest->Table->GetScanLineForWrite(d->Dest, d->DestTop + y, &line) < 0) return -1;
        uint32_t *row = (uint32_t *)line + d->DestLeft;
        for (int32_t x = 0; x < d->Width; x++) row[x] = h->Color;
    }
    return 0;
}

static int32_t HGetFinalImage(iNYXDivisibleTransHandler *self, iNYXScanLineProvider **dest, iNYXScanLineProvider *src1,
                              iNYXScanLineProvider *src2)
{
    (void)self, (void)src1;
    if (dest) *dest = src2;
    return 0;
}

/* Filled by position, so the order must match the table type. */
static const tNYXDivisibleTransHandlerTable HandlerTable = {
    sizeof(tNYXDivisibleTransHandlerTable),
    NYX_TRANS_INTERFACE_VERSION,
    HAddRef,
    HRelease,
    HSetOption,
    HBeginStep,
    HEndStep,
    HProcessArea,
    HGetFinalImage,
};

static const uint16_t Name[] = {'c', 't', 'e', 's', 't', 0};

static int32_t PAddRef(iNYXTransHandlerProvider *self)
{
    (void)self;
    /* The provider is static, so this count frees nothing; it only shows whether references
       balance. */
    Record.ProviderRefs++;
    return 0;
}

static int32_t PRelease(iNYXTransHandlerProvider *self)
{
    (void)self;
    Record.ProviderRefs--;
    return 0;
}

static int32_t PGetName(iNYXTransHandlerProvider *self, const tNYXTransChar **name)
{
    (void)self;
    if (!name) return -1;
    *name = (const tNYXTransChar *)Name;
    return 0;
}

static int32_t PStartTransition(iNYXTransHandlerProvider *self, iNYXSimpleOptionProvider *options,
                                iNYXSimpleImageProvider *images, int32_t surfacetype, uint32_t w1, uint32_t h1,
                                uint32_t w2, uint32_t h2, int32_t *type, int32_t *updatetype,
                                iNYXBaseTransHandler **handler)
{
    (void)self, (void)images;
    /* Noted before any check, so refused starts count too. */
    Record.Starts++;
    Record.SurfaceType = surfacetype;
    Record.W1 = w1, Record.H1 = h1, Record.W2 = w2, Record.H2 = h2;
    if (!options || !handler) return -1;
    if (Option(options, "fail", 0)) return -1;
    Record.Mode = Option(options, "mode", 1);
    /* Kept in 64 bits here and narrowed for the handler: 0xFF000000 arrives as 4278190080 and
       keeps its bits. */
    Record.Color = Option(options, "color", 0);
    const tNYXTransChar *label = NULL;
    static const uint16_t labelname[] = {'l', 'a', 'b', 'e', 'l', 0};
    Record.LabelStatus = options->Table->GetString(options, (const tNYXTransChar *)labelname, &label);
    memset(Record.Label, 0, sizeof Record.Label);
    for (int i = 0; label && label[i] && i < 63; i++) Record.Label[i] = label[i];
    if (type) *type = (int32_t)Option(options, "type", 1);
    if (updatetype) *updatetype = (int32_t)Option(options, "updatetype", 0);
    Handler *h = (Handler *)calloc(1, sizeof(Handler));
    if (!h) return -1;
    h->Base.Table = &HandlerTable;
    /* This reference goes to the receiver of the handler, whose HRelease ends it. */
    h->Refs = 1;
    h->Options = options;
    options->Table->AddRef(options);
    h->Mode = Record.Mode;
    h->Color = (uint32_t)Record.Color;
    h->Steps = Option(options, "steps", 0);
    Record.LiveHandlers++;
    *handler = (iNYXBaseTransHandler *)h;
    return 0;
}

static const tNYXTransHandlerProviderTable ProviderTable = {
    sizeof(tNYXTransHandlerProviderTable),
    NYX_TRANS_INTERFACE_VERSION,
    PAddRef,
    PRelease,
    PGetName,
    PStartTransition,
};

static iNYXTransHandlerProvider Provider = {&ProviderTable};

NYX_PLUGIN_EXPORT iNYXTransHandlerProvider *TestTransProvider(void) { return &Provider; }

NYX_PLUGIN_EXPORT TestTransRecord *TestTransRecordOf(void) { return &Record; }

NYX_PLUGIN_EXPORT void TestTransReset(void)
{
    /* These two survive the reset because objects still held will be released later, and a zeroed
       count would then go negative. */
    int32_t refs = Record.ProviderRefs, live = Record.LiveHandlers;
    memset(&Record, 0, sizeof Record);
    Record.ProviderRefs = refs;
    Record.LiveHandlers = live;
}
