// Compiling a text the way a script block does, for the fuzz targets of the compiler front end.
#pragma once

#include <string>

// Compiles text as a script, or as one expression whose value is wanted. Compile errors (reported or
// raised as engine exceptions) are an expected outcome; anything else escapes.
void FuzzCompile(const std::u16string &text, bool expression);
