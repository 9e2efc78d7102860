// The stack tracer: a shadow of the script call stack kept while the virtual machine runs, so that the
// engine can say at any moment where script code is executing (the creation history of tracked
// objects, the position in the deletion warning, the trace offered to scripts).
//
// It exists only while object tracking is on; without it every operation does nothing and every
// trace text is empty. The virtual machine pushes a unit when it runs it as a function (nested false)
// and when it runs the protected body of a try block (nested true), pops it on every way out, and has
// its interpreter loop store where its current code pointer lives, so that the top record always
// knows the current instruction. That variable must stay alive until the record is popped.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <vector>

class tVEXInterCodeContext;

// One running unit.
struct tVEXStackRecord
{
    tVEXInterCodeContext *Context = nullptr;              // holds a reference
    const vex_int32 *CodeBase = nullptr;                  // the unit's first code word
    const vex_int32 *const *CodePointerSlot = nullptr;    // the interpreter's current code pointer
    bool Nested = false;                                   // the body of a try block of the record below
};

class tVEXStackTracer
{
public:
    std::vector<tVEXStackRecord> Records; // top = last

private:
    friend void VEXAddRefStackTracer();
    friend void VEXReleaseStackTracer();
    tVEXStackTracer() = default;
    ~tVEXStackTracer();
    tVEXStackTracer(const tVEXStackTracer &) = delete;
    tVEXStackTracer &operator=(const tVEXStackTracer &) = delete;
    vex_int RefCount = 1;
};

// The tracer, or null.
extern tVEXStackTracer *VEXStackTracer;

// Made by the first reference, deleted (releasing the units of any records left) by the last.
void VEXAddRefStackTracer();
void VEXReleaseStackTracer();

void VEXStackTracerPushInternal(tVEXInterCodeContext *context, bool nested);
void VEXStackTracerPopInternal();

// Pushes the unit (with a reference); its code position is unknown until the interpreter sets it.
inline void VEXStackTracerPush(tVEXInterCodeContext *context, bool nested)
{
    if (VEXStackTracer) VEXStackTracerPushInternal(context, nested);
}

// Stores the unit's first code word and the address of the interpreter's current code pointer in the
// top record; nothing on an empty stack.
inline void VEXStackTracerSetCodePointer(const vex_int32 *codebase, const vex_int32 *const *codeslot)
{
    if (VEXStackTracer && !VEXStackTracer->Records.empty()) {
        tVEXStackRecord &top = VEXStackTracer->Records.back();
        top.CodeBase = codebase;
        top.CodePointerSlot = codeslot;
    }
}

// Removes the top record and releases its unit.
inline void VEXStackTracerPop()
{
    if (VEXStackTracer) VEXStackTracerPopInternal();
}

// A push for the lifetime of a scope: popped however the scope is left. It pops only what it pushed,
// so a tracer made or deleted meanwhile is left alone.
class tVEXStackTracerScope
{
public:
    tVEXStackTracerScope(tVEXInterCodeContext *context, bool nested) : Pushed(VEXStackTracer != nullptr)
    {
        if (Pushed) VEXStackTracerPushInternal(context, nested);
    }
    ~tVEXStackTracerScope()
    {
        if (Pushed && VEXStackTracer) VEXStackTracerPopInternal();
    }
    tVEXStackTracerScope(const tVEXStackTracerScope &) = delete;
    tVEXStackTracerScope &operator=(const tVEXStackTracerScope &) = delete;

private:
    bool Pushed;
};

// Where script code runs: from the innermost function outwards, each function once with its current
// place (the unit's description of its code position), joined by delimiter (null: " <-- "). A limit
// above 0 gives at most that many places, 0 all of them, a negative limit one. Empty without a tracer
// or with no script running.
ttstr VEXGetStackTraceString(vex_int limit, const vex_char *delimiter = nullptr);
