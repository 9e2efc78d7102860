#include "NYXBaseHooks.h"

#include "NYXApplication.h"
#include "NYXCPU.h"

void NYXInstallBaseHooks()
{
    NYXSetApplicationHooks({.PostWakeUp = NYXPostWakeUpMessage,
                            .AddEventHook = NYXAddApplicationEventHook,
                            .RemoveEventHook = NYXRemoveApplicationEventHook});
    NYXSetTimeStampCounterReader(NYXReadTimeStampCounter);
}
