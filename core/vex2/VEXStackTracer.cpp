/*
 * Keeps one global tracer with a stack of records, one for each unit running as a function or as a
 * try body. A record holds a reference on its unit from push to pop, while the tracer itself lives
 * by its own count. The trace text is read from the top record down.
 */
#include "VEXStackTracer.h"

#include "VEXInterCode.h"

tVEXStackTracer *VEXStackTracer = nullptr;

tVEXStackTracer::~tVEXStackTracer()
{
    if (VEXStackTracer == this) VEXStackTracer = nullptr;
    // Releasing a unit may run arbitrary code; take the records out first.
    std::vector<tVEXStackRecord> left;
    left.swap(Records);
    for (auto it = left.rbegin(); it != left.rend(); ++it) it->Context->Release();
}

void VEXAddRefStackTracer()
{
    if (VEXStackTracer) VEXStackTracer->RefCount++;
    else VEXStackTracer = new tVEXStackTracer();
}

void VEXReleaseStackTracer()
{
    tVEXStackTracer *tracer = VEXStackTracer;
    if (!tracer) return;
    if (--tracer->RefCount > 0) return;
    // The global is cleared before the delete, so code run while the destructor releases the units
    // finds no tracer, and its pushes and pops do nothing.
    VEXStackTracer = nullptr;
    delete tracer;
}

void VEXStackTracerPushInternal(tVEXInterCodeContext *context, bool nested)
{
    tVEXStackRecord record;
    record.Context = context;
    record.Nested = nested;
    VEXStackTracer->Records.push_back(record);
    context->AddRef();
}

void VEXStackTracerPopInternal()
{
    std::vector<tVEXStackRecord> &records = VEXStackTracer->Records;
    if (records.empty()) return;
    tVEXInterCodeContext *context = records.back().Context;
    // The record goes first, since releasing the unit may run code that pushes and pops records
    // itself.
    records.pop_back();
    context->Release();
}

ttstr VEXGetStackTraceString(vex_int limit, const vex_char *delimiter)
{
    ttstr result;
    if (!VEXStackTracer) return result;
    if (!delimiter) delimiter = u" <-- ";

    const std::vector<tVEXStackRecord> &records = VEXStackTracer->Records;
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(records.size()) - 1;
    while (i >= 0) {
        const tVEXStackRecord &record = records[static_cast<std::size_t>(i)];
        if (!result.IsEmpty()) result += delimiter;
        // Stays 0 until the interpreter has set its code pointer for this record.
        vex_int position = 0;
        if (record.CodeBase && record.CodePointerSlot)
            position = static_cast<vex_int>(*record.CodePointerSlot - record.CodeBase);
        ttstr place = record.Context->DescribePosition(position);
        if (!place.IsEmpty()) result += place;

        // A try body's record already shows its function's current place: skip the records of the
        // enclosing try bodies and the function's own record.
        while (i >= 0 && records[static_cast<std::size_t>(i)].Nested) i--;
        i--;

        if (limit != 0) {
            // A limit of 1 drops to 0 and ends the trace after this place.
            limit--;
            if (limit <= 0) break;
        }
    }
    return result;
}
