/* What the Susie doubles share: answering an info text and blocks handed back to the engine. */
#pragma once

#include "wyfr/susie.h"

#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

/* Writes text into buf as GetPluginInfo does: at most buflen bytes, terminated when there is room. */
static int32_t Put(char *buf, int32_t buflen, const char *text)
{
    int32_t n = (int32_t)strlen(text);
    if (n > buflen)
        n = buflen;
    memcpy(buf, text, (size_t)n);
    if (n < buflen)
        buf[n] = 0;
    return n;
}

static void Release(NYXSusieMemory *self)
{
    free(self->data);
    free(self);
}

/* A block owning data (malloc'ed), of size bytes. */
static NYXSusieMemory *Own(void *data, uint64_t size)
{
    NYXSusieMemory *m = malloc(sizeof *m);
    m->data = data;
    m->size = size;
    m->release = Release;
    return m;
}
