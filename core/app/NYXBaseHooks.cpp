#include "NYXBaseHooks.h"

#include "NYXApplication.h"
#include "NYXCPU.h"
#include "NYXOptions.h"
#include "NYXRandom.h"
#include "NYXScriptStreamHooks.h"
#include "VEXRandom.h"

void NYXInstallBaseHooks()
{
    NYXSetApplicationHooks({.PostWakeUp = NYXPostWakeUpMessage,
                            .AddEventHook = NYXAddApplicationEventHook,
                            .RemoveEventHook = NYXRemoveApplicationEventHook});
    NYXSetTimeStampCounterReader(NYXReadTimeStampCounter);
    // the log's storage names and options, the script engine's file streams and its seed
    NYXInstallLogStorageHooks();
    NYXInstallScriptStreamHooks();
    VEXGetRandomBits128 = NYXGetRandomBits128;
}
