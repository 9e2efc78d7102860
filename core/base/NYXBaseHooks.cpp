/*
 * Passes this folder's event loop functions and time stamp reader down to the code below it.
 */
#include "NYXBaseHooks.h"

#include "NYXApplication.h"
#include "NYXCPU.h"

void NYXInstallBaseHooks()
{
    NYXSetApplicationHooks({NYXPostWakeUpMessage, NYXAddApplicationEventHook, NYXRemoveApplicationEventHook});
    NYXSetTimeStampCounterReader(NYXReadTimeStampCounter);
}
