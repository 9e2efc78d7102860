// The verifier of loaded code units: what the interpreter takes for granted about a unit's code and
// frame, checked once when the unit is loaded instead of on every instruction.
#include "VEXByteCode.h"

#include "VEXInterCode.h"
#include "VEXOpcodes.h"

#include <vector>

namespace {

// Operands are stored in 16 bits: no more registers than they can address.
constexpr vex_int64 LowestRegister = -32768;
constexpr vex_int64 HighestRegister = 32767;

class tVerifier
{
public:
    explicit tVerifier(const tVEXInterCodeContext &unit)
        : Unit(unit), Code(unit.Code), Length(unit.CodeLength),
          Lowest(-(static_cast<vex_int64>(unit.LocalCount) + unit.ReservedRegisters)), Highest(unit.MaxTempRegister)
    {
    }

    const char *Run()
    {
        if (const char *fault = CheckFrame())
            return fault;
        if (const char *fault = CheckInstructions())
            return fault;
        return CheckPaths();
    }

private:
    const char *CheckFrame() const
    {
        const tVEXInterCodeContext &u = Unit;
        if (u.LocalCount < 0 || u.MaxTempRegister < 0 || u.ArgCount < 0 || u.FirstUnnamedArg < 0)
            return "negative frame count";
        if (u.ReservedRegisters != tVEXInterCodeContext::GetReservedRegisters(u.Kind))
            return "reserved registers do not match the kind";
        if (Lowest < LowestRegister || Highest > HighestRegister)
            return "frame larger than operands can address";
        // Parameters, and the rest parameter, are stored into the local slots.
        if (u.ArgCount > u.LocalCount)
            return "parameters outside the frame";
        if (u.RestArgIndex < -1 || u.RestArgIndex >= u.LocalCount)
            return "rest parameter outside the frame";
        // Every unit that runs has code; only a property (which never runs) may have none.
        if (Length == 0 && u.Kind != VEX_CONTEXT_PROPERTY)
            return "no code";
        return nullptr;
    }

    bool IsRegister(vex_int32 word) const
    {
        if (word % VEX_OPERAND_SCALE != 0)
            return false;
        const vex_int64 r = word / VEX_OPERAND_SCALE;
        return r >= Lowest && r <= Highest;
    }
    bool IsConstant(vex_int32 word) const
    {
        return word % VEX_OPERAND_SCALE == 0 && word >= 0 && word / VEX_OPERAND_SCALE < Unit.DataCount;
    }
    // A jump operand: a whole number of words from the instruction at p to the start of one.
    bool IsJump(vex_int p, vex_int32 word) const
    {
        if (word % VEX_CODE_WORD_BYTES != 0)
            return false;
        const vex_int64 target = p + static_cast<vex_int64>(word / VEX_CODE_WORD_BYTES);
        return target >= 0 && target < Length && Starts[static_cast<vex_size>(target)];
    }

    const char *CheckInstructions()
    {
        // First the instruction starts, then every operand (jumps must land on a start).
        Starts.assign(static_cast<vex_size>(Length), false);
        for (vex_int p = 0; p < Length;) {
            const vex_int n = VEXGetInstructionLength(Code + p, Length - p);
            if (n == 0)
                return "unknown, cut-off or malformed instruction";
            Starts[static_cast<vex_size>(p)] = true;
            p += n;
        }
        for (vex_int p = 0; p < Length; p += VEXGetInstructionLength(Code + p, Length - p))
            if (const char *fault = CheckOperands(p))
                return fault;
        for (vex_int entry : Unit.SuperClassEntryPoints)
            if (entry < 0 || entry >= Length || !Starts[static_cast<vex_size>(entry)])
                return "super-class entry point not on an instruction";
        return nullptr;
    }

    const char *CheckOperands(vex_int p) const
    {
        const vex_int32 *w = Code + p;
        const vex_int32 op = w[0];
        const vex_int fixed = VEXOpcodeTable[op].Words;
        for (vex_int i = 1; i < fixed; i++) {
            switch (VEXGetOperandKind(op, i)) {
            case VEX_OPERAND_REGISTER:
                if (!IsRegister(w[i]))
                    return "register outside the frame";
                break;
            case VEX_OPERAND_CONSTANT:
                if (!IsConstant(w[i]))
                    return "constant outside the constants";
                break;
            case VEX_OPERAND_JUMP:
                if (!IsJump(p, w[i]))
                    return "jump target not on an instruction";
                break;
            default: break;
            }
        }
        if (op == VEX_VM_CCL) {
            // The registers from the first one, count of them: the last one must be in the frame too.
            if (w[2] < 0 || (w[2] > 0 && w[1] / VEX_OPERAND_SCALE + static_cast<vex_int64>(w[2]) - 1 > Highest))
                return "register range outside the frame";
        }
        if (VEXIsCallOpcode(op)) {
            const vex_int n = VEXGetInstructionLength(w, Length - p);
            const vex_int32 count = w[fixed - 1];
            if (count >= 0) {
                for (vex_int i = fixed; i < n; i++)
                    if (!IsRegister(w[i]))
                        return "argument register outside the frame";
            } else if (count == VEX_ARGS_EXPANDED) {
                for (vex_int i = fixed + 1; i < n; i += 2) {
                    if (w[i] < VEX_ARG_PLAIN || w[i] > VEX_ARG_SPREAD_UNNAMED)
                        return "unknown argument kind";
                    if (w[i] != VEX_ARG_SPREAD_UNNAMED && !IsRegister(w[i + 1]))
                        return "argument register outside the frame";
                }
            }
        }
        return nullptr;
    }

    // No instruction that can be reached from where a run starts (the start of the code, the super-class
    // entry points) leads past the last word: the interpreter reads no word beyond the code.
    const char *CheckPaths()
    {
        std::vector<bool> seen(static_cast<vex_size>(Length), false);
        std::vector<vex_int> work;
        auto reach = [&](vex_int64 p) {
            if (p >= Length)
                return false;
            if (!seen[static_cast<vex_size>(p)]) {
                seen[static_cast<vex_size>(p)] = true;
                work.push_back(static_cast<vex_int>(p));
            }
            return true;
        };
        if (Length > 0)
            reach(0);
        for (vex_int entry : Unit.SuperClassEntryPoints)
            reach(entry);
        while (!work.empty()) {
            const vex_int p = work.back();
            work.pop_back();
            const vex_int32 op = Code[p];
            const vex_int next = p + VEXGetInstructionLength(Code + p, Length - p);
            bool ok = true;
            switch (op) {
            case VEX_VM_RET: break;
            case VEX_VM_JMP: reach(p + Code[p + 1] / VEX_CODE_WORD_BYTES); break;
            case VEX_VM_JF:
            case VEX_VM_JNF:
                reach(p + Code[p + 1] / VEX_CODE_WORD_BYTES);
                ok = reach(next);
                break;
            case VEX_VM_ENTRY:
                // The body runs from the next instruction, the catch code from the target.
                reach(p + Code[p + 1] / VEX_CODE_WORD_BYTES);
                ok = reach(next);
                break;
            default: ok = reach(next); break;
            }
            if (!ok)
                return "code runs past its end";
        }
        return nullptr;
    }

    const tVEXInterCodeContext &Unit;
    const vex_int32 *Code;
    vex_int Length;
    vex_int64 Lowest;
    vex_int64 Highest;
    std::vector<bool> Starts;
};

} // namespace

const char *VEXVerifyCodeUnit(const tVEXInterCodeContext &unit)
{
    if (unit.CodeLength < 0 || (unit.CodeLength > 0 && !unit.Code) || unit.DataCount < 0 ||
        (unit.DataCount > 0 && !unit.Data))
        return "counts without their arrays";
    return tVerifier(unit).Run();
}
