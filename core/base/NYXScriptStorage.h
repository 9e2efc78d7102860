// Reading a script storage for a run: a byte-code image as it is, else text in any of the text
// storage forms.
#pragma once

#include "VEXCommandLineHost.h"

// Finds the storage (the search path included) and reads it into file; raises the storage errors.
void NYXReadScriptStorage(const ttstr &name, tVEXScriptFile &file);
