// The function exporter: how plug-ins (and the movie modules) find the engine's functions. Every entry
// of the exported-function table is found by its signature text, wide or narrow, and answers the
// address of its export stub; the texts are stored compressed and read into the name table once, at
// the first request for the exporter. The interface it implements is base's (NYXPlugins.h).
#pragma once

#include "NYXPlugins.h"
#include "VEXTypes.h"
#include "wyfr/plugin.h"

#include <string>

// Fills the name table from the stored list (once; NYXGetFunctionExporter calls it). Raises
// NYXInternalError when the list does not inflate to its recorded length.
void NYXExportFunctions();
// How many names the table holds (0 before the first NYXGetFunctionExporter).
vex_uint NYXGetExportedFunctionCount();
// The stored list as it inflates (texts each ended by a NUL), for checks.
std::string NYXGetExportedFunctionList();
