#include "NYXBaseHooks.h"

#include "NYXApplication.h"
#include "NYXCPU.h"
#include "NYXOptions.h"
#include "NYXRandom.h"
#include "NYXScriptStreamHooks.h"
#include "VEXPlatformHooks.h"

namespace {

// The entropy pool never runs dry.
bool SeedFromEntropyPool(void *dest)
{
    NYXGetRandomBits128(dest);
    return true;
}

} // namespace

void NYXInstallBaseHooks()
{
    NYXSetApplicationHooks({.PostWakeUp = NYXPostWakeUpMessage,
                            .AddEventHook = NYXAddApplicationEventHook,
                            .RemoveEventHook = NYXRemoveApplicationEventHook});
    NYXSetTimeStampCounterReader(NYXReadTimeStampCounter);
    // the log's storage names and options, the script engine's file streams and its seed
    NYXInstallLogStorageHooks();
    tVEXPlatformHooks engine = NYXGetScriptStreamHooks();
    engine.GetRandomBits128 = SeedFromEntropyPool;
    VEXSetPlatformHooks(engine);
}
