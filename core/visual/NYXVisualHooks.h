// What core/visual fills for the folders below it: base's table of calls into visual
// (base/NYXBaseVisualHooks.h).
#pragma once

void NYXInstallVisualHooks();
