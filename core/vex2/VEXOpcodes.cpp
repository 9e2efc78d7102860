#include "VEXOpcodes.h"

vex_int VEXGetInstructionLength(const vex_int32 *code, vex_int avail)
{
    if (avail <= 0 || !VEXIsValidOpcode(code[0]))
        return 0;
    const tVEXOpcodeInfo &info = VEXOpcodeTable[code[0]];
    if (info.Words > avail)
        return 0;
    if (!VEXIsCallOpcode(code[0]))
        return info.Words;

    // The count word is the last word of the fixed part. Lengths are summed in 64 bits so that a
    // huge count in damaged code cannot wrap into a plausible length.
    vex_int32 count = code[info.Words - 1];
    vex_int64 length;
    if (count >= 0)
        length = static_cast<vex_int64>(info.Words) + count;
    else if (count == VEX_ARGS_OMITTED)
        length = info.Words;
    else if (count == VEX_ARGS_EXPANDED)
    {
        if (info.Words + 1 > avail)
            return 0;
        vex_int32 pairs = code[info.Words];
        if (pairs < 0)
            return 0;
        length = static_cast<vex_int64>(info.Words) + 1 + 2 * static_cast<vex_int64>(pairs);
    }
    else
        return 0;
    return length <= avail ? static_cast<vex_int>(length) : 0;
}
