/* A plug-in in C11 with window message receivers, against the public header alone: it announces its
   receivers through the exporter, and writes what they are handed into a log the host test reads. */
#include "wyfr/plugin.h"

#include <stdio.h>
#include <string.h>

#define RECV_EXPORT __attribute__((visibility("default")))

static char Log[4096];

static void Note(const char *who, intptr_t userdata, const tNYXWindowMessage *m)
{
    size_t used = strlen(Log);
    if (used + 128 >= sizeof Log)
        return;
    /* SDL events by their type; the handle notices with their parameters */
    if (m->Message == NYX_WM_BEFORE_HANDLE_CHANGE || m->Message == NYX_WM_AFTER_HANDLE_CHANGE)
        snprintf(Log + used, sizeof Log - used, "%s%s %ld %#x w=%llu l=%lld", used ? " | " : "", who,
                 (long)userdata, (unsigned)m->Message, (unsigned long long)m->WParam, (long long)m->LParam);
    else
        snprintf(Log + used, sizeof Log - used, "%s%s %ld %#x", used ? " | " : "", who, (long)userdata,
                 (unsigned)m->Message);
}

/* Notes every message and uses none up. */
static int32_t Recorder(void *userdata, tNYXWindowMessage *m)
{
    Note("rec", (intptr_t)userdata, m);
    return 0;
}

/* Notes and uses up key downs (SDL_KEYDOWN is 0x300). */
static int32_t KeyEater(void *userdata, tNYXWindowMessage *m)
{
    if (m->Message != 0x300)
        return 0;
    Note("eat", (intptr_t)userdata, m);
    return 1;
}

/* Never announced. */
static int32_t Stranger(void *userdata, tNYXWindowMessage *m)
{
    Note("stranger", (intptr_t)userdata, m);
    return 0;
}

typedef void (*tAllow)(void *receiver);

/* Announces the recorder and the key eater: 0 when the exporter had the function. */
RECV_EXPORT int recv_announce(iNYXFunctionExporter *exporter)
{
    const char *name = "NYXAllowMessageReceiver";
    void *found = NULL;
    if (!exporter->Vtbl->FindFunctionsByNarrowName(exporter, &name, &found, 1) || !found)
        return 1;
    tAllow allow;
    memcpy(&allow, &found, sizeof allow);
    tNYXWindowMessageReceiver receivers[2] = {Recorder, KeyEater};
    for (int i = 0; i < 2; i++) {
        void *address;
        memcpy(&address, &receivers[i], sizeof address);
        allow(address);
    }
    return 0;
}

/* The address of receiver 0 (recorder), 1 (key eater) or 2 (never announced), as a script integer. */
RECV_EXPORT int64_t recv_address(int which)
{
    tNYXWindowMessageReceiver receivers[3] = {Recorder, KeyEater, Stranger};
    void *address;
    memcpy(&address, &receivers[which], sizeof address);
    return (int64_t)(intptr_t)address;
}

/* What the receivers noted since the last call. */
RECV_EXPORT const char *recv_take_log(void)
{
    static char taken[sizeof Log];
    memcpy(taken, Log, sizeof Log);
    Log[0] = 0;
    return taken;
}
