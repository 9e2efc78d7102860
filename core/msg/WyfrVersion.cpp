/*
 * Returns the version text the build supplies as WYFR_VERSION.
 */
#include "WyfrVersion.h"

const char *WyfrProgramVersion()
{
    return WYFR_VERSION;
}
