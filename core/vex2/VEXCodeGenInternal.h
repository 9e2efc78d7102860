// Small helpers shared by the code generators and the completion of a code unit: writing one
// instruction, pending jumps, and the reports of the generators. Not for use outside them.
#pragma once

#include "VEXCodeGen.h"
#include "VEXInterCode.h"
#include "VEXOpcodes.h"


namespace vex_codegen {

constexpr vex_int32 Reg(vex_int r) { return VEXRegisterOperand(r); }
constexpr vex_int32 Con(vex_int d) { return VEXConstantOperand(d); }

// Emits one instruction: its opcode word at the source position, its operand words (already in their
// stored form) without a position of their own. (No array of operands: the expression generator
// recurses through its callers, and their frames stay small.)
template <typename... tWords>
inline void Emit(tVEXInterCodeContext &u, vex_int pos, vex_int32 opcode, tWords... operands)
{
    u.EmitWord(opcode, pos);
    (u.EmitWord(static_cast<vex_int32>(operands), -1), ...);
}

// Emits a jump (jf, jnf, jmp) with offset 0 and records it for completion; returns its position.
inline vex_int RecordJump(tVEXInterCodeContext &u, vex_int32 opcode, vex_int pos)
{
    vex_int at = u.CodeLength;
    u.PendingJumps.push_back(at);
    Emit(u, pos, opcode, 0);
    return at;
}

// Emits a jump to a known target and records it.
inline void EmitJumpTo(tVEXInterCodeContext &u, vex_int32 opcode, vex_int target, vex_int pos)
{
    vex_int at = u.CodeLength;
    u.PendingJumps.push_back(at);
    Emit(u, pos, opcode, target - at);
}

// Lets the jump (or entry) at position at land at the current end of the code. While a unit is built
// offsets count code words.
inline void PatchJump(tVEXInterCodeContext &u, vex_int at)
{
    if (at >= 0 && at + 1 < u.CodeLength)
        u.Code[at + 1] = u.CodeLength - at;
}

// The lexer's current position, for words that have no node of their own.
inline vex_int LexerPosition(tVEXInterCodeContext &u)
{
    return u.OwnerBlock ? u.OwnerBlock->GetLexerPosition() : -1;
}

// Reports a compile error at the lexer's position; compilation goes on.
void ReportError(tVEXInterCodeContext &u, const vex_char *message);

} // namespace vex_codegen
