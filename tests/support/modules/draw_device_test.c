/* A draw device written in C against the plug-in header: it keeps the managers it is given, answers the
   source size from the first one, and records the last piece it was handed. The host passes the
   registry calls in, and the device leaves the registry when it is destroyed. */
#include "wyfr/plugin.h"

#include <stdlib.h>

typedef struct tTestDevice
{
    iNYXDrawDevice Base;
    int32_t (*Unregister)(iNYXDrawDevice *);
    iNYXLayerManager *Managers[4];
    int32_t Count;
    int32_t PieceX, PieceY, PieceWidth, PieceHeight;
    uint32_t FirstPixel;
    int32_t Shown;
} tTestDevice;

static tTestDevice *Of(iNYXDrawDevice *d)
{
    return (tTestDevice *)d;
}

static void Destroy(iNYXDrawDevice *d)
{
    tTestDevice *t = Of(d);
    for (int32_t i = 0; i < t->Count; i++)
        t->Managers[i]->Table->Release(t->Managers[i]);
    t->Unregister(d);
    free(t);
}

static void Attach(iNYXDrawDevice *d, iNYXLayerManager *m)
{
    tTestDevice *t = Of(d);
    if (t->Count < 4) {
        t->Managers[t->Count++] = m;
        m->Table->AddRef(m);
    }
}

static void GetSourceSize(iNYXDrawDevice *d, int32_t *w, int32_t *h)
{
    tTestDevice *t = Of(d);
    *w = *h = 0;
    if (t->Count)
        t->Managers[0]->Table->GetPrimarySize(t->Managers[0], w, h);
}

static void Update(iNYXDrawDevice *d)
{
    tTestDevice *t = Of(d);
    for (int32_t i = 0; i < t->Count; i++)
        t->Managers[i]->Table->CompositeUpdates(t->Managers[i]);
}

static void Show(iNYXDrawDevice *d)
{
    Of(d)->Shown++;
}

static void DrawPiece(iNYXDrawDevice *d, iNYXLayerManager *m, int32_t x, int32_t y, const void *bits,
                      const BITMAPINFO *info, const tNYXRect *area, int32_t type, int32_t opacity)
{
    tTestDevice *t = Of(d);
    (void)m;
    (void)type;
    (void)opacity;
    t->PieceX = x;
    t->PieceY = y;
    t->PieceWidth = area->right - area->left;
    t->PieceHeight = area->bottom - area->top;
    /* the top left pixel of the area: rows are bottom-up */
    int32_t row = info->bmiHeader.biHeight - 1 - area->top;
    t->FirstPixel = ((const uint32_t *)bits)[(size_t)row * (size_t)info->bmiHeader.biWidth + (size_t)area->left];
}

static void Bracket(iNYXDrawDevice *d, iNYXLayerManager *m)
{
    (void)d;
    (void)m;
}

static const tNYXDrawDeviceTable Table = {
    sizeof(tNYXDrawDeviceTable), NYX_DRAW_DEVICE_VERSION,
    .Destroy = Destroy, .AttachLayerManager = Attach, .GetSourceSize = GetSourceSize, .Update = Update,
    .Show = Show, .StartBitmapCompletion = Bracket, .DrawBitmapPiece = DrawPiece, .EndBitmapCompletion = Bracket,
};

__attribute__((visibility("default"))) iNYXDrawDevice *wyfr_test_make_device(int32_t (*reg)(iNYXDrawDevice *),
                                                                             int32_t (*unreg)(iNYXDrawDevice *))
{
    tTestDevice *t = calloc(1, sizeof(tTestDevice));
    if (!t)
        return NULL;
    t->Base.Table = &Table;
    t->Unregister = unreg;
    if (!reg(&t->Base)) {
        free(t);
        return NULL;
    }
    return &t->Base;
}

/* What the device saw: 0 piece x, 1 piece y, 2 width, 3 height, 4 first pixel, 5 shows. */
__attribute__((visibility("default"))) int64_t wyfr_test_device_state(iNYXDrawDevice *d, int32_t what)
{
    tTestDevice *t = Of(d);
    switch (what) {
    case 0: return t->PieceX;
    case 1: return t->PieceY;
    case 2: return t->PieceWidth;
    case 3: return t->PieceHeight;
    case 4: return t->FirstPixel;
    default: return t->Shown;
    }
}
