// The vocabulary of the code generators of tVEXInterCodeContext (VEXCodeGenExpr.cpp,
// VEXCodeGenStmt.cpp, VEXCodeComplete.cpp): what a caller asks of an expression and what it gets back.
//
// An expression is generated with a register counter that the caller owns (the next free temporary),
// a substitution parameter and flags. The substitution parameter carries an operation down to the node
// that names the target of an assignment, an increment, a delete, a call or a typeof, so that each kind
// of target emits the one instruction that does the whole job. A caller that only tests a value may
// take the answer in the condition flag instead of a register.
#pragma once

#include "VEXTypes.h"

// Generation flags.
constexpr vex_int32 VEX_GEN_NEED_RESULT = 1; // the caller uses the value
constexpr vex_int32 VEX_GEN_CONDITION = 2;   // the caller only tests it: a flag result is welcome

// Results besides register numbers (only when VEX_GEN_CONDITION was passed). Both are negative, so a
// test "r < 1" for registers below the temporaries must first make sure that r is no flag code.
constexpr vex_int VEX_RESULT_FLAG = static_cast<vex_int>(0x80000000u);     // the flag holds the truth
constexpr vex_int VEX_RESULT_NOT_FLAG = static_cast<vex_int>(0x80000001u); // the flag holds its negation

constexpr bool VEXIsFlagResult(vex_int result)
{
    return result == VEX_RESULT_FLAG || result == VEX_RESULT_NOT_FLAG;
}

// Operations of a substitution parameter. The register forms of the fourteen binary operators (their
// opcodes 26, 30, ... 78, VEXOpcodes.h) stand for operator-assignments; 2 is the opcode of `cp`.
constexpr vex_uint8 VEX_SUB_NONE = 0;
constexpr vex_uint8 VEX_SUB_ASSIGN = 2;
constexpr vex_uint8 VEX_SUB_PRE_INC = 128;
constexpr vex_uint8 VEX_SUB_PRE_DEC = 129;
constexpr vex_uint8 VEX_SUB_POST_INC = 130;
constexpr vex_uint8 VEX_SUB_POST_DEC = 131;
constexpr vex_uint8 VEX_SUB_DELETE = 132;
constexpr vex_uint8 VEX_SUB_CALL = 133;
constexpr vex_uint8 VEX_SUB_RAW_READ = 134;
constexpr vex_uint8 VEX_SUB_RAW_WRITE = 135;
constexpr vex_uint8 VEX_SUB_TYPEOF = 136;

struct tVEXSubParam
{
    vex_uint8 Operation = VEX_SUB_NONE;
    vex_int Register = 0; // the value register of an assignment or an operator-assignment
};

// Kinds of the nest records of the statement generators.
enum : vex_uint8
{
    VEX_NEST_BLOCK = 0,
    VEX_NEST_WHILE = 1,
    VEX_NEST_DO_WHILE = 2,
    VEX_NEST_FOR = 3,
    VEX_NEST_SWITCH = 4,
    VEX_NEST_IF = 5,
    VEX_NEST_ELSE = 6,
    VEX_NEST_TRY = 7,
    VEX_NEST_CATCH = 8,
    VEX_NEST_WITH = 9,
};

// How deep the expression generator may recurse. The node makers already refuse trees deeper than
// VEX_EXPR_DEPTH_LIMIT; the generator adds a level where a name becomes a member of the this proxy,
// and "super" expands to the super-class expression (a tree of its own, at most as deep). It checks
// its own depth as well, so that no tree, however it was built, can exhaust the native stack: deeper
// trees are a compile error.
constexpr vex_int VEX_GENERATE_DEPTH_LIMIT = 2100;

// How many swaps may be generated one inside an operand of another. A swap generates each operand
// twice (it reads them, then writes them), so every level of such nesting doubles the work and the
// code: a short text could keep the compiler busy for ever. Only contrived code nests them at all
// (a swap inside an index of a swap's operand, behind a comma); deeper nesting is a compile error.
constexpr vex_int VEX_SWAP_NEST_LIMIT = 4;

// Set by the engine host while it compiles a script for a byte-code image: completed units then
// also record the members the loader must make in their parents.
extern bool VEXByteCodeCompileMode;
