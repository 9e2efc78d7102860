// The composition's row for core/base: fills what the folders below it need of base: the application
// loop hooks and the time stamp counter reader of core/utils (NYXController.h), the log's storage names
// and options (NYXLog.h), and the script engine's file streams and seed (VEXPlatformHooks.h).
#pragma once

void NYXInstallBaseHooks();
