// What core/base fills for the folders below it: the application loop hooks and the time stamp counter
// reader of core/utils (NYXController.h).
#pragma once

void NYXInstallBaseHooks();
