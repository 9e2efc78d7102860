// The composition's row for core/forms: fills base's table of calls into the forms
// (base/NYXBaseFormHooks.h) and visual's (visual/NYXVisualFormHooks.h) with the forms' functions.
#pragma once

void NYXInstallFormHooks();
