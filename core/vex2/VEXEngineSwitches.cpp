/*
 * Turns start-up option values into the global flags that the rest of the engine reads; applying
 * them overwrites all five flags, while the hash-bit limit can only shrink.
 */
#include "VEXEngineSwitches.h"

#include <string_view>

bool NYXEngineDebugMode = false;
bool NYXEngineObjectTracking = false;
bool NYXEngineEvalOnGlobal = false;
bool NYXEngineWarnNonGlobalEval = false;
bool NYXEngineUnaryAsteriskCompat = false;

vex_int VEXObjectHashBitsLimit = 32;

namespace {

// A null value matches nothing and the comparison is exact, so "Yes" leaves a switch off.
bool Is(const vex_char *value, std::u16string_view wanted) { return value && std::u16string_view(value) == wanted; }

} // namespace

void VEXApplyEngineOptions(const vex_char *debug, const vex_char *evalcontext, const vex_char *unaryaster)
{
    NYXEngineDebugMode = NYXEngineObjectTracking = Is(debug, u"yes");
    NYXEngineEvalOnGlobal = NYXEngineWarnNonGlobalEval = Is(evalcontext, u"global");
    NYXEngineUnaryAsteriskCompat = Is(unaryaster, u"compat");
}

void VEXLimitObjectHashBits(vex_uint64 physicalMemory, bool lowMemoryUsage)
{
    vex_int limit = VEXObjectHashBitsLimit;
    // With 50 MiB the limit falls from 32 to 4, with 40 MiB to 0.
    if (physicalMemory < 0x3000000 || lowMemoryUsage)
        limit = 0;
    else if (physicalMemory < 0x4000000)
        limit = 4;
    if (limit < VEXObjectHashBitsLimit)
        VEXObjectHashBitsLimit = limit;
}
