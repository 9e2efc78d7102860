// Compiling a text the way the engine compiles a script or an expression, for the fuzz targets of the
// compiler: lexer with conditional compilation, parser, node makers, code units and their completion.
#pragma once

#include <string>

// Compiles text in a script block of a fresh engine, as a script or as one expression whose value is
// wanted, and lists the code made. Compile errors (engine exceptions) are an expected outcome; anything
// else escapes.
void FuzzCompile(const std::u16string &text, bool expression);
