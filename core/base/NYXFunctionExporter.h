// The function exporter: how plug-ins (and the movie modules) find the engine's functions. Every entry
// of the exported-function table is found by its signature text, wide or narrow, and answers the
// address of its export stub; the texts are stored compressed and read into the name table once, at
// the first request for the exporter.
#pragma once

#include "VEXTypes.h"
#include "wyfr/plugin.h"

#include <string>

// The interface handed to plug-ins; a C plug-in sees it as iNYXFunctionExporterVtbl (wyfr/plugin.h).
class iNYXFunctionExporter
{
public:
    // functions[i] = the entry named names[i], or null; true when every name was found (count 0: true).
    virtual bool FindFunctions(const vex_char **names, void **functions, vex_uint count) = 0;
    // The same with names in the system code page.
    virtual bool FindFunctionsByNarrowName(const char **names, void **functions, vex_uint count) = 0;

protected:
    ~iNYXFunctionExporter() = default;
};

// Fills the name table from the stored list (once; NYXGetFunctionExporter calls it). Raises
// NYXInternalError when the list does not inflate to its recorded length.
void NYXExportFunctions();
// The exporter plug-ins link through, for the engine's own calls (plug-ins, video modules): the
// exporter's table sets it when it is part of the program; null before.
iNYXFunctionExporter *NYXGetEngineFunctionExporter();
void NYXSetEngineFunctionExporter(iNYXFunctionExporter *(*getter)());
// How many names the table holds (0 before the first NYXGetFunctionExporter).
vex_uint NYXGetExportedFunctionCount();
// The stored list as it inflates (texts each ended by a NUL), for checks.
std::string NYXGetExportedFunctionList();
