// What scripts find of the platform's engine: every class with its members (nested classes under their
// outer class's name), the classes reached through values (a layer's font, a wave buffer's flags, the
// debug objects), the members of strings and octets and every start-up constant, read from the objects
// that registration made and from the virtual machine's own tables. vexrun -classes prints it for the
// author's reference, whose description table a test keeps in step with it.
#pragma once

#include "VEXString.h"

#include <vector>

class iVEXDispatch2;

struct tNYXReferenceEntry
{
    ttstr Name;       // "Layer", "Layer.fillRect", "WaveSoundBuffer.PhaseVocoder", "ltAlpha"
    const char *Kind; // "class", "type" (a kind of value with members: "String", "Octet"),
                      // "constructor", "method", "property", "variable" (a plain member of a class) or
                      // "constant" (a plain value, or an object that is none of these, on the global
                      // object)
    bool Static;      // a member marked static (instances do not get it)
    ttstr Value;      // a constant's value as text (empty for an object)
};

// The entries reached from the global object, sorted by name (members right after their class). The
// member every class has (the "finalize" hook) is left out.
std::vector<tNYXReferenceEntry> NYXListScriptReference(iVEXDispatch2 *global);

// vexrun -classes: starts the platform's engine as wyfr does (constants, then the classes), prints one
// line per entry ("KIND<TAB>NAME", "static " before the kind of a static member, a tab and the value
// after a constant that has one) on standard output and returns the exit status.
int NYXPrintScriptReference();
