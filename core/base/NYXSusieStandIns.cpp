// Weak stand-ins of the Susie side's entry points until the picture and archive modules are served:
// a Susie module loads, registers nothing and unloads.
#include "NYXSusieHooks.h"

__attribute__((weak)) void NYXLoadPictureSPI(void *, bool) {}
__attribute__((weak)) void NYXUnloadPictureSPI(void *) {}
__attribute__((weak)) void NYXRegisterSusieArchivePlugin(void *) {}
__attribute__((weak)) void NYXRetireSusieArchivePlugin(void *) {}
__attribute__((weak)) void NYXRestoreSusieArchivePlugin(void *) {}
__attribute__((weak)) void NYXUnregisterSusieArchivePlugin(void *) {}
