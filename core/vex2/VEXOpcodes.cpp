/*
 * Steps through code words instruction by instruction and rewrites their operands between the
 * in-memory and the image form. VEXGetInstructionLength bounds each instruction before
 * TranslateCode touches its operands, and the two public converters differ only in the direction
 * they pass.
 */
#include "VEXOpcodes.h"

#include <cstdint>

vex_int VEXGetInstructionLength(const vex_int32 *code, vex_int avail)
{
    // The order matters: avail guards the read of code[0], and the opcode test guards the table
    // index.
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
        // Fixed part, pair count word, then two words per pair: a calld with 2 pairs takes 5 + 1 +
        // 4 = 10 words.
        length = static_cast<vex_int64>(info.Words) + 1 + 2 * static_cast<vex_int64>(pairs);
    }
    else
        return 0;
    return length <= avail ? static_cast<vex_int>(length) : 0;
}

namespace {

// One operand word between its in-memory and its image form.
bool TranslateOperand(vex_int32 &word, tVEXOperandKind kind, bool toImage)
{
    vex_int scale;
    switch (kind)
    {
    case VEX_OPERAND_REGISTER:
    case VEX_OPERAND_CONSTANT: scale = VEX_OPERAND_SCALE; break;
    case VEX_OPERAND_JUMP: scale = VEX_CODE_WORD_BYTES; break;
    default: return true;
    }
    if (toImage)
    {
        // Only exact multiples convert: a jump of 12 bytes becomes 3 words, while 10 is refused
        // because division would lose the remainder.
        if (word % scale != 0)
            return false;
        word /= scale;
        return true;
    }
    // Widened first, since an image jump of 536870912 words would become 2147483648 bytes, one
    // past INT32_MAX.
    vex_int64 scaled = static_cast<vex_int64>(word) * scale;
    if (scaled < INT32_MIN || scaled > INT32_MAX)
        return false;
    word = static_cast<vex_int32>(scaled);
    return true;
}

bool TranslateCode(vex_int32 *code, vex_int length, bool toImage)
{
    for (vex_int p = 0; p < length;)
    {
        // Count words are never scaled, so the length comes out the same in either direction. It
        // is at least 1 for a valid instruction, so the loop always advances.
        vex_int n = VEXGetInstructionLength(code + p, length - p);
        if (n == 0)
            return false;
        vex_int32 *words = code + p;
        const tVEXOpcodeInfo &info = VEXOpcodeTable[words[0]];
        // The fixed part: every operand word by its kind (an argument count stays as it is).
        for (vex_int w = 1; w < info.Words; w++)
            if (!TranslateOperand(words[w], VEXGetOperandKind(words[0], w), toImage))
                return false;
        if (VEXIsCallOpcode(words[0]))
        {
            // An omitted list (-1) has no further words and matches neither branch; lower counts
            // than -2 were already refused by the length check.
            vex_int32 count = words[info.Words - 1];
            if (count >= 0)
            {
                for (vex_int w = info.Words; w < n; w++)
                    if (!TranslateOperand(words[w], VEX_OPERAND_REGISTER, toImage))
                        return false;
            }
            else if (count == VEX_ARGS_EXPANDED)
            {
                // Starts after the pair count word; the length covers whole pairs, so words[w + 1]
                // stays inside the instruction.
                for (vex_int w = info.Words + 1; w < n; w += 2)
                {
                    if (words[w] < VEX_ARG_PLAIN || words[w] > VEX_ARG_SPREAD_UNNAMED)
                        return false;
                    if (words[w] != VEX_ARG_SPREAD_UNNAMED &&
                        !TranslateOperand(words[w + 1], VEX_OPERAND_REGISTER, toImage))
                        return false;
                }
            }
        }
        p += n;
    }
    return true;
}

} // namespace

bool VEXNormalizeCodeWords(vex_int32 *code, vex_int length)
{
    return TranslateCode(code, length, true);
}

bool VEXDenormalizeCodeWords(vex_int32 *code, vex_int length)
{
    return TranslateCode(code, length, false);
}
