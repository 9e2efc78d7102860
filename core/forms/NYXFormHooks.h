// What core/forms fills for the folders below it: base's table of calls into the forms
// (base/NYXBaseFormHooks.h) and visual's (visual/NYXVisualFormHooks.h).
#pragma once

void NYXInstallFormHooks();
