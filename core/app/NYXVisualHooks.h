// The composition's row for core/visual: fills base's table of calls into visual
// (base/NYXBaseVisualHooks.h) with visual's functions.
#pragma once

void NYXInstallVisualHooks();
