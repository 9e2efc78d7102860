// Function execution: the frame of a run, the dispatch loop over the instruction table, try blocks as
// nested runs of the loop, the script exceptions of `throw`, and the conversion of every error that
// leaves an instruction into a script error with a position and a trace.
#include "VEXInterpreterPrivate.h"

#include "VEXArray.h"
#include "VEXCharset.h"
#include "VEXEngineSwitches.h"
#include "VEXError.h"
#include "VEXFrameStack.h"
#include "VEXMessage.h"
#include "VEXObjectProxy.h"
#include "VEX.h"
#include "VEXObjectTracking.h"
#include "VEXOpcodes.h"
#include "VEXStackTracer.h"

#include <cxxabi.h>
#include <exception>
#include <pthread.h>
#include <sys/resource.h>


namespace VEXVM {

// --- Depth bound ----------------------------------------------------------------------------------

namespace {

// Machine stack a level of script recursion needs at the very least (a function run passes through
// the loop, a call instruction and at least two object operations); the depth limit is the usable
// stack divided by it. The address check below catches levels that need more.
constexpr vex_size MinBytesPerLevel = 512;
// Stack kept free below the deepest allowed level, for the error's own unwinding: the fault report
// and the conversion handlers of the innermost run.
constexpr vex_size MinSafetyMargin = 128 * 1024;
constexpr vex_size MaxSafetyMargin = 1024 * 1024;
// Assumed when the thread's stack cannot be measured (an unlimited limit, a failing query).
constexpr vex_size DefaultStackSize = 8 * 1024 * 1024;

struct tThreadDepth
{
    bool Measured = false;
    vex_int Depth = 0;
    // 0 until the stack is measured, so that the first guard takes the slow way.
    vex_int Limit = 0;
    // The lowest frame address allowed (the stack grows downward); 0 when unknown.
    std::uintptr_t LowWater = 0;
};

thread_local tThreadDepth GThreadDepth;

void Measure(tThreadDepth &state)
{
    state.Measured = true;
    void *base = nullptr;
    vex_size size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        if (pthread_attr_getstack(&attr, &base, &size) != 0)
            base = nullptr, size = 0;
        pthread_attr_destroy(&attr);
    }
    if (!base || !size)
    {
        base = nullptr;
        struct rlimit limit;
        size = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                   ? static_cast<vex_size>(limit.rlim_cur)
                   : DefaultStackSize;
    }
    vex_size margin = size / 8;
    margin = margin < MinSafetyMargin ? MinSafetyMargin : margin > MaxSafetyMargin ? MaxSafetyMargin : margin;
    vex_size usable = size > 2 * margin ? size - margin : size / 2;
    vex_size levels = usable / MinBytesPerLevel;
    state.Limit = levels > 0x7FFFFFF ? 0x7FFFFFF : levels < 16 ? 16 : static_cast<vex_int>(levels);
    state.LowWater = base ? reinterpret_cast<std::uintptr_t>(base) + margin : 0;
}

[[noreturn]] __attribute__((noinline)) void ThrowTooDeep()
{
    VEXThrowError(GetDepthErrorText());
}

// The guard's way when its one check fails: the thread's first guard (the limit is 0 until the stack
// is measured) or a level too deep.
__attribute__((noinline)) void EnterSlow(tThreadDepth &state, std::uintptr_t here)
{
    if (!state.Measured)
        Measure(state);
    if (state.Depth >= state.Limit || here < state.LowWater)
        ThrowTooDeep();
}

// Where the machine stack is now. (The stack pointer itself where it can be read: asking for the
// frame's address would make every guarded function keep a frame pointer.)
[[gnu::always_inline]] inline std::uintptr_t StackPosition()
{
#if defined(__x86_64__)
    std::uintptr_t sp;
    asm("mov %%rsp, %0" : "=r"(sp));
    return sp;
#else
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

} // namespace

const vex_char *GetDepthErrorText()
{
    return u"関数呼び出しの入れ子が深すぎます(スタックが足りません)";
}

tDepthGuard::tDepthGuard()
{
    tThreadDepth &state = GThreadDepth;
    std::uintptr_t here = StackPosition();
    if (state.Depth >= state.Limit || here < state.LowWater) [[unlikely]]
        EnterSlow(state, here);
    state.Depth++;
}

tDepthGuard::~tDepthGuard()
{
    GThreadDepth.Depth--;
}

vex_int GetDepthLimit()
{
    if (!GThreadDepth.Measured)
        Measure(GThreadDepth);
    return GThreadDepth.Limit;
}

vex_int GetDepth()
{
    return GThreadDepth.Depth;
}

bool StackIsLow()
{
    if (!GThreadDepth.Measured)
        Measure(GThreadDepth);
    return StackPosition() < GThreadDepth.LowWater;
}

} // namespace VEXVM

using namespace VEXVM;

namespace {

// The address of the instruction being executed, where the stack tracer and the error handlers read
// it; and what the loop rarely reads of its run (the arguments, the result's place), kept beside it so
// that the loop takes all its parameters in registers.
struct tRunPosition
{
    const vex_int32 *Code = nullptr;
    tVEXVariant **Args = nullptr;
    vex_int NumArgs = 0;
    tVEXVariant *Result = nullptr;
};

[[noreturn]] __attribute__((noinline)) void ThrowInvalidOpcode()
{
    VEXThrowError(VEXInvalidOpecode.GetMessage());
}

// The operation code of the member forms of the operator at base opcode `base`.
constexpr vex_int OperatorCode(vex_int base)
{
    switch (base)
    {
    case VEX_VM_LOR: return VEX_OP_LOGICALOR;
    case VEX_VM_LAND: return VEX_OP_LOGICALAND;
    case VEX_VM_BOR: return VEX_OP_BITOR;
    case VEX_VM_BXOR: return VEX_OP_BITXOR;
    case VEX_VM_BAND: return VEX_OP_BITAND;
    case VEX_VM_SAR: return VEX_OP_SHIFT_RIGHT;
    case VEX_VM_SAL: return VEX_OP_SHIFT_LEFT;
    case VEX_VM_SR: return VEX_OP_SHIFT_RIGHT_ZERO;
    case VEX_VM_ADD: return VEX_OP_ADD;
    case VEX_VM_SUB: return VEX_OP_SUBTRACT;
    case VEX_VM_MOD: return VEX_OP_MODULO;
    case VEX_VM_DIV: return VEX_OP_DIVIDE;
    case VEX_VM_IDIV: return VEX_OP_IDIVIDE;
    case VEX_VM_MUL: return VEX_OP_MULTIPLY;
    default: return 0;
    }
}

void PrintDebuggerNotice(tVEXInterCodeContext *unit, vex_int position)
{
    if (!unit->OwnerBlock)
        return;
    ttstr line = ttstr(u"debugger: no debugger is attached; execution goes on at ") + unit->DescribePosition(position);
    unit->OwnerBlock->ConsoleOutput(line.c_str());
}

// Argument lists up to this long take the loop's direct call path.
constexpr vex_int32 DirectArgLimit = 8;
// The words of a call, calld or calli (opcode) before its argument count: the opcode, %r, the callee
// and the member name or index.
constexpr vex_int32 DirectCallFixedWords(vex_int32 opcode)
{
    return opcode == VEX_VM_CALL ? 3 : 4;
}
// Runs the call, calld or calli (Opcode, the word at ip) at ip when it calls a script function with a
// plain argument list and answers the instruction's length; 0 leaves it to the general path. Out of the
// loop, as one call per opcode, so that the loop's locals stay in registers.
template <vex_int32 Opcode>
[[gnu::hot]] vex_int TryDirectCall(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *ip);

// The +=, -=, *=, /=, ++ or -- (op) by constant name at ip, done in the loop where the instruction's
// remembered lookup holds and the member and the operand are numbers: true when done.
[[gnu::always_inline]] inline bool CountInPlace(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *ip, vex_int op,
                                                const tVEXVariant *operand)
{
    tVEXVariant *member = RememberedMember(ra, da, ip);
    return member &&
           tVEXCustomObject::OperateNumberInPlace(*member, op, ip[1] ? &Reg(ra, ip[1]) : nullptr, operand);
}

// The loop's own way of the binary operator `Op` (its opcode) on numbers: a := a op b where both are
// integers (integer division and remainder by a divisor that is not zero; `/` never), or for the four
// arithmetic operators that take reals, numbers of which one is a real. False leaves a as it was, for
// GeneralOperator.
template <vex_int32 Op>
[[gnu::always_inline]] inline bool NumberOperator(tVEXVariant_S &a, const tVEXVariant_S &b)
{
    if constexpr (Op != VEX_VM_DIV)
    {
        if (a.vt == VEX_TYPE_INTEGER && b.vt == VEX_TYPE_INTEGER)
        {
            const tTVInteger x = a.Integer, y = b.Integer;
            if constexpr (Op == VEX_VM_MOD || Op == VEX_VM_IDIV)
            {
                // A zero divisor takes the general way, which raises.
                if (y == 0)
                    return false;
                a.Integer = Op == VEX_VM_MOD ? VEXIntegerModulo(x, y) : VEXIntegerDivide(x, y);
            }
            else if constexpr (Op == VEX_VM_ADD)
                a.Integer = VEXWrapAdd(x, y);
            else if constexpr (Op == VEX_VM_SUB)
                a.Integer = VEXWrapSubtract(x, y);
            else if constexpr (Op == VEX_VM_MUL)
                a.Integer = VEXWrapMultiply(x, y);
            else if constexpr (Op == VEX_VM_SAR)
                a.Integer = VEXShiftInteger(x, y, tVEXShiftKind::RightArithmetic);
            else if constexpr (Op == VEX_VM_SAL)
                a.Integer = VEXShiftInteger(x, y, tVEXShiftKind::Left);
            else if constexpr (Op == VEX_VM_SR)
                a.Integer = VEXShiftInteger(x, y, tVEXShiftKind::RightZero);
            else if constexpr (Op == VEX_VM_BAND)
                a.Integer = x & y;
            else if constexpr (Op == VEX_VM_BOR)
                a.Integer = x | y;
            else
            {
                static_assert(Op == VEX_VM_BXOR);
                a.Integer = x ^ y;
            }
            return true;
        }
    }
    if constexpr (Op == VEX_VM_ADD || Op == VEX_VM_SUB || Op == VEX_VM_MUL || Op == VEX_VM_DIV)
    {
        // Two reals, or an integer and a real (two integers as well for `/`): the real operation on
        // the numbers as reals, as the value's operator does it.
        const bool realA = a.vt == VEX_TYPE_REAL, realB = b.vt == VEX_TYPE_REAL;
        if ((realA || a.vt == VEX_TYPE_INTEGER) && (realB || b.vt == VEX_TYPE_INTEGER))
        {
            const tTVReal x = realA ? a.Real : static_cast<tTVReal>(a.Integer);
            const tTVReal y = realB ? b.Real : static_cast<tTVReal>(b.Integer);
            if constexpr (Op == VEX_VM_ADD)
                a.Real = x + y;
            else if constexpr (Op == VEX_VM_SUB)
                a.Real = x - y;
            else if constexpr (Op == VEX_VM_MUL)
                a.Real = x * y;
            else
                a.Real = x / y;
            a.vt = VEX_TYPE_REAL;
            return true;
        }
    }
    return false;
}

// to := from, two records that hold no reference (field by field, as Assign copies them).
[[gnu::always_inline]] inline void SetScalar(tVEXVariant_S &to, const tVEXVariant_S &from)
{
    to.Integer = from.Integer;
    to.vt = from.vt;
}

// The value's operator for everything else.
template <vex_int32 Op>
inline void GeneralOperator(tVEXVariant &a, const tVEXVariant &b)
{
    if constexpr (Op == VEX_VM_ADD)
        a += b;
    else if constexpr (Op == VEX_VM_SUB)
        a.subtractequal(b);
    else if constexpr (Op == VEX_VM_MUL)
        a.multiplyequal(b);
    else if constexpr (Op == VEX_VM_DIV)
        a /= b;
    else if constexpr (Op == VEX_VM_IDIV)
        a.idivequal(b);
    else if constexpr (Op == VEX_VM_MOD)
        a %= b;
    else if constexpr (Op == VEX_VM_SAR)
        a >>= b;
    else if constexpr (Op == VEX_VM_SAL)
        a <<= b;
    else if constexpr (Op == VEX_VM_SR)
        a.rbitshiftequal(b);
    else if constexpr (Op == VEX_VM_BAND)
        a &= b;
    else if constexpr (Op == VEX_VM_BOR)
        a |= b;
    else
    {
        static_assert(Op == VEX_VM_BXOR);
        a ^= b;
    }
}

// The flags of ceq, clt and cgt: integers and reals compared in the loop, anything else by the values.
[[gnu::always_inline]] inline bool EqualFlag(tVEXVariant &x, tVEXVariant &y)
{
    const tVEXVariant_S &a = Raw(x), &b = Raw(y);
    return a.vt == VEX_TYPE_INTEGER && b.vt == VEX_TYPE_INTEGER ? a.Integer == b.Integer : x.NormalCompare(y);
}
[[gnu::always_inline]] inline bool LessFlag(tVEXVariant &x, tVEXVariant &y)
{
    const tVEXVariant_S &a = Raw(x), &b = Raw(y);
    if (a.vt == VEX_TYPE_INTEGER && b.vt == VEX_TYPE_INTEGER)
        return a.Integer < b.Integer;
    if (a.vt == VEX_TYPE_REAL && b.vt == VEX_TYPE_REAL)
        return a.Real < b.Real;
    return x.GreaterThan(y);
}
[[gnu::always_inline]] inline bool GreaterFlag(tVEXVariant &x, tVEXVariant &y)
{
    const tVEXVariant_S &a = Raw(x), &b = Raw(y);
    if (a.vt == VEX_TYPE_INTEGER && b.vt == VEX_TYPE_INTEGER)
        return a.Integer > b.Integer;
    if (a.vt == VEX_TYPE_REAL && b.vt == VEX_TYPE_REAL)
        return a.Real > b.Real;
    return x.LittlerThan(y);
}

// The labels of the fused handlers of a binary operator `Opcode` that takes its operand from a copy
// or a constant just made, as the code generator makes `x op y` into a temporary:
//   CopyThen       cp a, b; op a, c
//   ConstThen      const c, k; op a, c            (a not c)
//   CopyConstThen  cp a, b; const c, k; op a, c   (c not a)
struct tOperandLabels
{
    vex_int32 Opcode;
    void *CopyThen;
    void *ConstThen;
    void *CopyConstThen;
};

// The labels of the loop's fused handlers: a comparison (ceq, clt, cgt) followed by a conditional
// jump (jf, jnf) runs as one handler, which sets the flag and jumps as the two instructions would, and
// so does a const right before such a pair with the pair; so does srv followed by ret, which sets the
// result and returns, and a jump ahead to such a pair with the pair; the operand handlers of each
// binary operator (Operands, OperandCount entries).
struct tFusedLabels
{
    // Each comparison (ceq, clt, cgt) followed by jf, then by jnf; the same after a const.
    void *CompareJump[3][2];
    void *ConstCompareJump[3][2];
    void *ReturnValue;
    void *JumpToReturnValue;
    const tOperandLabels *Operands;
    vex_size OperandCount;
};

// The fused operand handler of the instructions from code on, or null where they are no such pair or
// triple. `avail` words are readable from code on.
const void *FusedOperandHandler(const vex_int32 *code, vex_int avail, const tFusedLabels &fused)
{
    // cp, const and the binary operators are three words each: the pair and the triple are read as
    // such.
    static_assert(VEXOpcodeTable[VEX_VM_CP].Words == 3 && VEXOpcodeTable[VEX_VM_CONST].Words == 3 &&
                  VEXOpcodeTable[VEX_VM_ADD].Words == 3);
    auto labels = [&](vex_int32 opcode) -> const tOperandLabels * {
        for (vex_size k = 0; k < fused.OperandCount; k++)
            if (fused.Operands[k].Opcode == opcode)
                return &fused.Operands[k];
        return nullptr;
    };
    const tOperandLabels *op;
    if (code[0] == VEX_VM_CP)
    {
        if (avail >= 9 && code[3] == VEX_VM_CONST && (op = labels(code[6])) && code[7] == code[1] &&
            code[8] == code[4] && code[4] != code[1])
            return op->CopyConstThen;
        if (avail >= 6 && (op = labels(code[3])) && code[4] == code[1])
            return op->CopyThen;
    }
    else if (code[0] == VEX_VM_CONST)
    {
        if (avail >= 6 && (op = labels(code[3])) && code[5] == code[1] && code[4] != code[1])
            return op->ConstThen;
    }
    return nullptr;
}

// Where the instruction at code is a comparison (ceq, clt, cgt: 0, 1, 2) followed by a conditional
// jump (jf, jnf: 0, 1), twice the comparison's number plus the jump's; -1 for anything else. `avail`
// words are readable from code on.
int CompareJumpKind(const vex_int32 *code, vex_int avail)
{
    const vex_int length = VEXGetInstructionLength(code, avail);
    if (length == 0 || length >= avail || (code[length] != VEX_VM_JF && code[length] != VEX_VM_JNF) ||
        VEXGetInstructionLength(code + length, avail - length) == 0)
        return -1;
    const int jump = code[length] == VEX_VM_JF ? 0 : 1;
    switch (code[0])
    {
    case VEX_VM_CEQ: return jump;
    case VEX_VM_CLT: return 2 + jump;
    case VEX_VM_CGT: return 4 + jump;
    default: return -1;
    }
}

// The fused handler of the instruction at code[0] with the one after it (for a const, the two after
// it; for a jump, the two it jumps to), or null where they are no such pair or triple. `avail` words
// are readable from code on.
const void *FusedHandler(const vex_int32 *code, vex_int avail, const tFusedLabels &fused)
{
    const vex_int length = VEXGetInstructionLength(code, avail);
    if (length == 0 || length >= avail)
        return nullptr;
    if (code[0] == VEX_VM_SRV)
        return code[length] == VEX_VM_RET ? fused.ReturnValue : nullptr;
    if (code[0] == VEX_VM_JMP)
    {
        // A jump ahead to a srv and ret.
        const vex_int to = code[1] / VEX_CODE_WORD_BYTES;
        return code[1] % VEX_CODE_WORD_BYTES == 0 && to > 0 && to < avail - 2 && code[to] == VEX_VM_SRV &&
                       code[to + 2] == VEX_VM_RET
                   ? fused.JumpToReturnValue
                   : nullptr;
    }
    if (code[0] == VEX_VM_CONST)
    {
        const int kind = CompareJumpKind(code + length, avail - length);
        return kind >= 0 ? fused.ConstCompareJump[kind / 2][kind % 2] : nullptr;
    }
    const int kind = CompareJumpKind(code, avail);
    return kind >= 0 ? fused.CompareJump[kind / 2][kind % 2] : nullptr;
}

// The loop's handler table for the unit's code as it is now: for each word, the label of the opcode
// it holds, or `invalid` for a word that is no opcode; the first word of a pair or triple that a
// fused handler runs has that handler instead (only the words where an instruction starts, read from the start of
// the code on, and only while the instructions can be read).
__attribute__((noinline)) void MakeHandlers(tVEXInterCodeContext *unit, void *const *labels, void *invalid,
                                           const tFusedLabels &fused)
{
    const vex_int length = unit->CodeLength;
    std::unique_ptr<const void *[]> made(new const void *[static_cast<vex_size>(length)]);
    for (vex_int p = 0; p < length; p++)
    {
        const vex_uint32 op = static_cast<vex_uint32>(unit->Code[p]);
        made[static_cast<vex_size>(p)] = op < static_cast<vex_uint32>(VEX_VM_OPCODE_COUNT) ? labels[op] : invalid;
    }
    for (vex_int p = 0; p < length;)
    {
        const vex_int words = VEXGetInstructionLength(unit->Code + p, length - p);
        if (words == 0)
            break;
        if (const void *handler = FusedHandler(unit->Code + p, length - p, fused))
            made[static_cast<vex_size>(p)] = handler;
        else if (const void *handler = FusedOperandHandler(unit->Code + p, length - p, fused))
            made[static_cast<vex_size>(p)] = handler;
        p += words;
    }
    // A handler entry is twice as wide as a code word: one address computation per dispatch.
    static_assert(sizeof(void *) == 2 * sizeof(vex_int32));
    unit->HandlerBias = reinterpret_cast<std::uintptr_t>(made.get()) - 2 * reinterpret_cast<std::uintptr_t>(unit->Code);
    unit->Handlers = std::move(made);
    unit->HandlersFor = unit->Code;
}

// The dispatch loop. Kept apart from the error handlers of RunCode so that the loop's locals stay in
// registers; the position of the instruction being executed is stored in `where` before each one (on a
// return, the position of the ret or extry that ended the run).
// The loop and the functions that script runs spend their time in (calls, member access, objects and
// values) are marked hot: the linker keeps them together, where they share the instruction cache
// instead of evicting each other.
[[gnu::hot]]
void Execute(tVEXInterCodeContext *unit, tVEXVariant *ra, vex_int start, tRunPosition &where)
{
    // One label per opcode, made from the instruction table: an opcode without a handler does not
    // compile.
#define VEX_VM_LABEL(id, number, mnemonic, operands, words, comment) &&L_##id,
    static void *const labels[] = {VEX_OPCODES(VEX_VM_LABEL)};
#undef VEX_VM_LABEL
    static_assert(sizeof(labels) / sizeof(labels[0]) == VEX_VM_OPCODE_COUNT);

    // (Only the start reads codebase: the rare instructions that need the code's address read it from
    // the unit, so that the loop keeps no register or stack slot for it.)
    const vex_int32 *const codebase = unit->Code;
    tVEXVariant *const da = unit->Data;
    const vex_int32 *ip = codebase + start;
    bool flag = false;
    // The entry of the word at ip is at handlerBias plus twice ip's address.
    std::uintptr_t handlerBias = unit->HandlerBias;
    if (unit->HandlersFor != codebase) [[unlikely]]
    {
#define VEX_OPERAND_LABELS(id) {VEX_VM_##id, &&L_CP_##id, &&L_CONST_##id, &&L_CP_CONST_##id}
        static const tOperandLabels operands[] = {
            VEX_OPERAND_LABELS(ADD), VEX_OPERAND_LABELS(SUB),  VEX_OPERAND_LABELS(MUL), VEX_OPERAND_LABELS(DIV),
            VEX_OPERAND_LABELS(IDIV), VEX_OPERAND_LABELS(MOD), VEX_OPERAND_LABELS(SAR), VEX_OPERAND_LABELS(SAL),
            VEX_OPERAND_LABELS(SR),   VEX_OPERAND_LABELS(BAND), VEX_OPERAND_LABELS(BOR), VEX_OPERAND_LABELS(BXOR),
        };
#undef VEX_OPERAND_LABELS
        static const tFusedLabels fused{{{&&L_CEQ_JF, &&L_CEQ_JNF},
                                         {&&L_CLT_JF, &&L_CLT_JNF},
                                         {&&L_CGT_JF, &&L_CGT_JNF}},
                                        {{&&L_CONST_CEQ_JF, &&L_CONST_CEQ_JNF},
                                         {&&L_CONST_CLT_JF, &&L_CONST_CLT_JNF},
                                         {&&L_CONST_CGT_JF, &&L_CONST_CGT_JNF}},
                                        &&L_SRV_RET,
                                        &&L_JMP_SRV_RET,
                                        operands,
                                        sizeof(operands) / sizeof(operands[0])};
        MakeHandlers(unit, labels, &&L_INVALID, fused);
        handlerBias = unit->HandlerBias;
    }

#define VEX_WORDS(id) VEXOpcodeTable[VEX_VM_##id].Words
#define R(n) Reg(ra, ip[n])
#define K(n) Const(da, ip[n])
#define DISPATCH()                                                                                                 \
    do                                                                                                             \
    {                                                                                                              \
        where.Code = ip;                                                                                           \
        goto **reinterpret_cast<void *const *>(handlerBias + 2 * reinterpret_cast<std::uintptr_t>(ip));            \
    } while (0)
#define NEXT(id)                                                                                                   \
    do                                                                                                             \
    {                                                                                                              \
        ip += VEX_WORDS(id);                                                                                       \
        DISPATCH();                                                                                                \
    } while (0)
// The first instruction of a fused pair or triple done as its own handler does it; the next one's
// handler goes on at its own position.
#define VEX_STEP_INTO(step, words, next)                                                                          \
    do                                                                                                             \
    {                                                                                                              \
        step;                                                                                                      \
        ip += words;                                                                                               \
        where.Code = ip;                                                                                           \
        goto next;                                                                                                 \
    } while (0)
#define JUMP() ip = reinterpret_cast<const vex_int32 *>(reinterpret_cast<const char *>(ip) + ip[1])

    // (The run has stored the first instruction's position in where already.)
    goto **reinterpret_cast<void *const *>(handlerBias + 2 * reinterpret_cast<std::uintptr_t>(ip));

L_NOP:
    NEXT(NOP);
L_CONST:
    Assign(R(1), K(2));
    NEXT(CONST);
L_CP:
    Assign(R(1), R(2));
    NEXT(CP);
L_CL:
    ClearValue(R(1));
    NEXT(CL);
L_CCL:
{
    tVEXVariant *first = &R(1);
    for (vex_int32 i = 0, n = ip[2]; i < n; i++)
        ClearValue(first[i]);
    NEXT(CCL);
}
L_TT:
{
    const tVEXVariant_S &a = Raw(R(1));
    flag = a.vt == VEX_TYPE_INTEGER ? a.Integer != 0 : static_cast<bool>(R(1));
    NEXT(TT);
}
L_TF:
{
    const tVEXVariant_S &a = Raw(R(1));
    flag = a.vt == VEX_TYPE_INTEGER ? a.Integer == 0 : !static_cast<bool>(R(1));
    NEXT(TF);
}
L_CEQ:
    flag = EqualFlag(R(1), R(2));
    NEXT(CEQ);
L_CDEQ:
    flag = R(1).DiscernCompare(R(2));
    NEXT(CDEQ);

    // The fused comparisons: the comparison as its own handler makes it, then the jump that follows
    // it, jf (taken on the flag) or jnf (taken without it), each a handler of its own; before them, the
    // const that loads the comparison's operand, as its own handler does it. (Two integers, the usual
    // case, branch on the comparison itself rather than on the flag read back.)
#define VEX_FUSED_JUMP_TAIL(id, jump, taken)                                                                       \
    ip += VEX_WORDS(id);                                                                                           \
    if (flag == taken)                                                                                             \
    {                                                                                                              \
        JUMP();                                                                                                    \
        DISPATCH();                                                                                                \
    }                                                                                                              \
    NEXT(jump);
#define VEX_FUSED_JUMP_ON(id, jump, intop, test, taken)                                                            \
L_CONST_##id##_##jump:                                                                                             \
    VEX_STEP_INTO(Assign(R(1), K(2)), VEX_WORDS(CONST), L_##id##_##jump);                                          \
L_##id##_##jump:                                                                                                   \
    if (Raw(R(1)).vt == VEX_TYPE_INTEGER && Raw(R(2)).vt == VEX_TYPE_INTEGER) [[likely]]                           \
    {                                                                                                              \
        flag = Raw(R(1)).Integer intop Raw(R(2)).Integer;                                                          \
        VEX_FUSED_JUMP_TAIL(id, jump, taken)                                                                       \
    }                                                                                                              \
    flag = test;                                                                                                   \
    VEX_FUSED_JUMP_TAIL(id, jump, taken)
#define VEX_FUSED_JUMP(id, intop, test)                                                                            \
    VEX_FUSED_JUMP_ON(id, JF, intop, test, true) VEX_FUSED_JUMP_ON(id, JNF, intop, test, false)
    VEX_FUSED_JUMP(CEQ, ==, EqualFlag(R(1), R(2)))
    VEX_FUSED_JUMP(CLT, <, LessFlag(R(1), R(2)))
    VEX_FUSED_JUMP(CGT, >, GreaterFlag(R(1), R(2)))
#undef VEX_FUSED_JUMP
#undef VEX_FUSED_JUMP_ON
#undef VEX_FUSED_JUMP_TAIL
L_CLT:
    flag = LessFlag(R(1), R(2));
    NEXT(CLT);
L_CGT:
    flag = GreaterFlag(R(1), R(2));
    NEXT(CGT);
L_SETF:
    AssignInteger(R(1), flag ? 1 : 0);
    NEXT(SETF);
L_SETNF:
    AssignInteger(R(1), flag ? 0 : 1);
    NEXT(SETNF);
L_LNOT:
    R(1).logicalnot();
    NEXT(LNOT);
L_NF:
    flag = !flag;
    NEXT(NF);
L_JF:
    if (flag)
    {
        JUMP();
        DISPATCH();
    }
    NEXT(JF);
L_JNF:
    if (!flag)
    {
        JUMP();
        DISPATCH();
    }
    NEXT(JNF);
L_JMP:
    JUMP();
    DISPATCH();
L_JMP_SRV_RET:
    JUMP();
    where.Code = ip;
    goto L_SRV_RET;

    // --- inc and dec ---------------------------------------------------------------------------------
L_INC:
{
    tVEXVariant_S &a = Raw(R(1));
    if (a.vt == VEX_TYPE_INTEGER)
        a.Integer = VEXWrapAdd(a.Integer, 1);
    else
        R(1).increment();
    NEXT(INC);
}
L_INCPD:
    if (!CountInPlace(ra, da, ip, VEX_OP_INCREMENT, nullptr))
        OperateMemberDirect(ra, da, ip, VEX_OP_INCREMENT, false);
    NEXT(INCPD);
L_INCPI:
    OperateMemberIndirect(ra, ip, VEX_OP_INCREMENT, false);
    NEXT(INCPI);
L_INCP:
    OperateThroughProperty(ra, ip, VEX_OP_INCREMENT, false);
    NEXT(INCP);
L_DEC:
{
    tVEXVariant_S &a = Raw(R(1));
    if (a.vt == VEX_TYPE_INTEGER)
        a.Integer = VEXWrapSubtract(a.Integer, 1);
    else
        R(1).decrement();
    NEXT(DEC);
}
L_DECPD:
    if (!CountInPlace(ra, da, ip, VEX_OP_DECREMENT, nullptr))
        OperateMemberDirect(ra, da, ip, VEX_OP_DECREMENT, false);
    NEXT(DECPD);
L_DECPI:
    OperateMemberIndirect(ra, ip, VEX_OP_DECREMENT, false);
    NEXT(DECPI);
L_DECP:
    OperateThroughProperty(ra, ip, VEX_OP_DECREMENT, false);
    NEXT(DECP);

    // --- The binary operators: the register form, then the three member forms ---------------------
#define VEX_OTHER_MEMBER_FORMS(id)                                                                                 \
    L_##id##PI : OperateMemberIndirect(ra, ip, OperatorCode(VEX_VM_##id), true);                                   \
    NEXT(id##PI);                                                                                                  \
    L_##id##P : OperateThroughProperty(ra, ip, OperatorCode(VEX_VM_##id), true);                                   \
    NEXT(id##P);
#define VEX_MEMBER_FORMS(id)                                                                                       \
    L_##id##PD : OperateMemberDirect(ra, da, ip, OperatorCode(VEX_VM_##id), true);                                 \
    NEXT(id##PD);                                                                                                  \
    VEX_OTHER_MEMBER_FORMS(id)
// Arithmetic on a number in a member whose remembered lookup holds changes it in the loop.
#define VEX_NUMBER_MEMBER_FORMS(id)                                                                               \
    L_##id##PD : if (!CountInPlace(ra, da, ip, OperatorCode(VEX_VM_##id), &R(4)))                                  \
        OperateMemberDirect(ra, da, ip, OperatorCode(VEX_VM_##id), true);                                          \
    NEXT(id##PD);                                                                                                  \
    VEX_OTHER_MEMBER_FORMS(id)

    // The register form: numbers in the loop, anything else by the value's operator.
#define VEX_BINARY(id)                                                                                             \
    L_##id : if (!NumberOperator<VEX_VM_##id>(Raw(R(1)), Raw(R(2)))) GeneralOperator<VEX_VM_##id>(R(1), R(2));      \
    NEXT(id);

L_LOR:
    R(1).logicalorequal(R(2));
    NEXT(LOR);
    VEX_MEMBER_FORMS(LOR)
L_LAND:
    R(1).logicalandequal(R(2));
    NEXT(LAND);
    VEX_MEMBER_FORMS(LAND)
    VEX_BINARY(BOR)
    VEX_MEMBER_FORMS(BOR)
    VEX_BINARY(BXOR)
    VEX_MEMBER_FORMS(BXOR)
    VEX_BINARY(BAND)
    VEX_MEMBER_FORMS(BAND)
    VEX_BINARY(SAR)
    VEX_MEMBER_FORMS(SAR)
    VEX_BINARY(SAL)
    VEX_MEMBER_FORMS(SAL)
    VEX_BINARY(SR)
    VEX_MEMBER_FORMS(SR)
    VEX_BINARY(ADD)
    VEX_NUMBER_MEMBER_FORMS(ADD)
    VEX_BINARY(SUB)
    VEX_NUMBER_MEMBER_FORMS(SUB)
    VEX_BINARY(MOD)
    VEX_MEMBER_FORMS(MOD)
    VEX_BINARY(DIV)
    VEX_NUMBER_MEMBER_FORMS(DIV)
    VEX_BINARY(IDIV)
    VEX_MEMBER_FORMS(IDIV)
    VEX_BINARY(MUL)
    VEX_NUMBER_MEMBER_FORMS(MUL)
#undef VEX_MEMBER_FORMS
#undef VEX_NUMBER_MEMBER_FORMS
#undef VEX_OTHER_MEMBER_FORMS
#undef VEX_BINARY

    // The fused operand handlers (tOperandLabels): a pair or triple whose values are numbers in
    // registers that hold no references is done at once, with every register written as the
    // instructions would write it; anything else runs the instructions one by one, each at its own
    // position.
#define VEX_FUSED_OPERANDS(id)                                                                                    \
    L_CP_##id:                                                                                                     \
    {                                                                                                              \
        /* cp a, b; op a, c (c may be a, which then holds b's value) */                                            \
        tVEXVariant_S &a = Raw(R(1));                                                                              \
        if (AllScalarTypes(a.vt, Raw(R(2)).vt))                                                                    \
        {                                                                                                          \
            tVEXVariant_S v;                                                                                       \
            SetScalar(v, Raw(R(2)));                                                                               \
            if (NumberOperator<VEX_VM_##id>(v, ip[5] == ip[1] ? v : Raw(Reg(ra, ip[5]))))                          \
            {                                                                                                      \
                SetScalar(a, v);                                                                                   \
                ip += VEX_WORDS(CP) + VEX_WORDS(id);                                                               \
                DISPATCH();                                                                                        \
            }                                                                                                      \
        }                                                                                                          \
        VEX_STEP_INTO(Assign(R(1), R(2)), VEX_WORDS(CP), L_##id);                                                  \
    }                                                                                                              \
    L_CONST_##id:                                                                                                  \
    {                                                                                                              \
        /* const c, k; op a, c (a not c) */                                                                        \
        if (IsScalarType(Raw(R(1)).vt) && NumberOperator<VEX_VM_##id>(Raw(Reg(ra, ip[4])), Raw(K(2))))             \
        {                                                                                                          \
            SetScalar(Raw(R(1)), Raw(K(2)));                                                                       \
            ip += VEX_WORDS(CONST) + VEX_WORDS(id);                                                                \
            DISPATCH();                                                                                            \
        }                                                                                                          \
        VEX_STEP_INTO(Assign(R(1), K(2)), VEX_WORDS(CONST), L_##id);                                               \
    }                                                                                                              \
    L_CP_CONST_##id:                                                                                               \
    {                                                                                                              \
        /* cp a, b; const c, k; op a, c (c not a) */                                                               \
        tVEXVariant_S &c = Raw(Reg(ra, ip[4]));                                                                    \
        if (AllScalarTypes(Raw(R(1)).vt, Raw(R(2)).vt, c.vt))                                                      \
        {                                                                                                          \
            tVEXVariant_S v;                                                                                       \
            SetScalar(v, Raw(R(2)));                                                                               \
            const tVEXVariant_S &k = Raw(Const(da, ip[5]));                                                        \
            if (NumberOperator<VEX_VM_##id>(v, k))                                                                 \
            {                                                                                                      \
                SetScalar(c, k);                                                                                   \
                SetScalar(Raw(R(1)), v);                                                                           \
                ip += VEX_WORDS(CP) + VEX_WORDS(CONST) + VEX_WORDS(id);                                            \
                DISPATCH();                                                                                        \
            }                                                                                                      \
        }                                                                                                          \
        VEX_STEP_INTO(Assign(R(1), R(2)), VEX_WORDS(CP), L_CONST_##id);                                            \
    }
    VEX_FUSED_OPERANDS(ADD)
    VEX_FUSED_OPERANDS(SUB)
    VEX_FUSED_OPERANDS(MUL)
    VEX_FUSED_OPERANDS(DIV)
    VEX_FUSED_OPERANDS(IDIV)
    VEX_FUSED_OPERANDS(MOD)
    VEX_FUSED_OPERANDS(SAR)
    VEX_FUSED_OPERANDS(SAL)
    VEX_FUSED_OPERANDS(SR)
    VEX_FUSED_OPERANDS(BAND)
    VEX_FUSED_OPERANDS(BOR)
    VEX_FUSED_OPERANDS(BXOR)
#undef VEX_FUSED_OPERANDS
#undef VEX_STEP_INTO

    // --- Unary operators, types and conversions ------------------------------------------------------
L_BNOT:
    R(1).bitnot();
    NEXT(BNOT);
L_TYPEOF:
    tVEXInterCodeContext::ReplaceWithTypeName(R(1));
    NEXT(TYPEOF);
L_TYPEOFD:
    TypeOfMemberDirect(ra, da, ip);
    NEXT(TYPEOFD);
L_TYPEOFI:
    TypeOfMemberIndirect(ra, ip);
    NEXT(TYPEOFI);
L_EVAL:
    unit->EvaluateInContext(R(1), NYXEngineEvalOnGlobal ? nullptr : RunningThis(ra), true);
    NEXT(EVAL);
L_EEXP:
    unit->EvaluateInContext(R(1), NYXEngineEvalOnGlobal ? nullptr : RunningThis(ra), false);
    NEXT(EEXP);
L_CHKINS:
    tVEXInterCodeContext::InstanceOfTest(R(2), R(1));
    NEXT(CHKINS);
L_ASC:
    FirstCharCode(R(1));
    NEXT(ASC);
L_CHR:
    CharFromCode(R(1));
    NEXT(CHR);
L_NUM:
    R(1).tonumber();
    NEXT(NUM);
L_CHS:
{
    tVEXVariant_S &a = Raw(R(1));
    if (a.vt == VEX_TYPE_INTEGER)
        a.Integer = VEXWrapNegate(a.Integer);
    else
        R(1).negate();
    NEXT(CHS);
}
L_INV:
    InvalidateObject(R(1));
    NEXT(INV);
L_CHKINV:
    CheckObjectValid(R(1));
    NEXT(CHKINV);
L_INT:
    R(1).ToInteger();
    NEXT(INT);
L_REAL:
    R(1).ToReal();
    NEXT(REAL);
L_STR:
    R(1).ToString();
    NEXT(STR);
L_OCTET:
    R(1).ToOctet();
    NEXT(OCTET);

    // --- Calls and members ------------------------------------------------------------------------
    // A script function called with a plain argument list runs from here; anything else takes the
    // general path.
L_CALL:
    if (vex_int length = TryDirectCall<VEX_VM_CALL>(ra, da, ip))
    {
        ip += length;
        DISPATCH();
    }
    goto L_NEW;
L_CALLD:
    // A script function first: an array's own push, tried first, would cost every other call the test
    // of its receiver.
    if (vex_int length = TryDirectCall<VEX_VM_CALLD>(ra, da, ip))
    {
        ip += length;
        DISPATCH();
    }
    if (vex_int length = PushDirect(ra, da, ip))
    {
        ip += length;
        DISPATCH();
    }
    goto L_NEW;
L_CALLI:
    if (vex_int length = TryDirectCall<VEX_VM_CALLI>(ra, da, ip))
    {
        ip += length;
        DISPATCH();
    }
L_NEW:
    ip += CallInstruction(unit, ra, da, ip, where.Args, where.NumArgs);
    DISPATCH();
L_GPD:
    if (const tVEXVariant *value = RememberedRead(ra, da, ip))
        Assign(R(1), *value);
    else if (!RememberedArrayCount(ra, da, ip))
        GetMemberDirect(ra, da, ip, 0);
    NEXT(GPD);
L_SPD:
    if (!RememberedScalarWrite(ra, da, ip))
        SetMemberDirect(ra, da, ip, 0);
    NEXT(SPD);
L_SPDE:
    if (!RememberedScalarWrite(ra, da, ip))
        SetMemberDirect(ra, da, ip, VEX_FLAG_CREATE_MEMBER);
    NEXT(SPDE);
L_SPDEH:
    SetMemberDirect(ra, da, ip, VEX_FLAG_CREATE_MEMBER | VEX_FLAG_HIDDEN);
    NEXT(SPDEH);
L_GPI:
    if (const tVEXVariant *value = IndexedRead(ra, ip, 0))
        Assign(R(1), *value);
    else
        GetMemberIndirect(ra, ip, 0);
    NEXT(GPI);
L_SPI:
    SetMemberIndirect(ra, ip, 0);
    NEXT(SPI);
L_SPIE:
    SetMemberIndirect(ra, ip, VEX_FLAG_CREATE_MEMBER);
    NEXT(SPIE);
L_GPDS:
    GetMemberDirect(ra, da, ip, VEX_FLAG_NO_PROPERTY);
    NEXT(GPDS);
L_SPDS:
    SetMemberDirect(ra, da, ip, VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY);
    NEXT(SPDS);
L_GPIS:
    if (const tVEXVariant *value = IndexedRead(ra, ip, VEX_FLAG_NO_PROPERTY))
        Assign(R(1), *value);
    else
        GetMemberIndirect(ra, ip, VEX_FLAG_NO_PROPERTY);
    NEXT(GPIS);
L_SPIS:
    SetMemberIndirect(ra, ip, VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY);
    NEXT(SPIS);
L_SETP:
    SetThroughProperty(ra, ip);
    NEXT(SETP);
L_GETP:
    GetThroughProperty(ra, ip);
    NEXT(GETP);
L_DELD:
    DeleteMemberDirect(ra, da, ip);
    NEXT(DELD);
L_DELI:
    DeleteMemberIndirect(ra, ip);
    NEXT(DELI);

    // --- Control ------------------------------------------------------------------------------------
L_SRV:
    if (where.Result)
        Assign(*where.Result, R(1));
    NEXT(SRV);
L_SRV_RET:
    if (where.Result)
        Assign(*where.Result, R(1));
    where.Code = ip + VEX_WORDS(SRV);
    return;
L_RET:
L_EXTRY:
    return;
L_ENTRY:
{
    vex_int here = static_cast<vex_int>(ip - unit->Code);
    vex_int next = unit->RunTryBody(ra, here + VEX_WORDS(ENTRY), where.Args, where.NumArgs, where.Result,
                                    here + ip[1] / VEX_CODE_WORD_BYTES, ip[2]);
    // A body left by ret instead of extry (code that no compiler made, from a damaged image) goes on
    // after the ret, which may be the end of the code.
    if (next < 0 || next >= unit->CodeLength)
        ThrowInvalidOpcode();
    ip = unit->Code + next;
    DISPATCH();
}
L_THROW:
    unit->ThrowScriptValue(R(1), static_cast<vex_int>(ip - unit->Code));
L_CHGTHIS:
    ChangeClosureThis(ra, ip);
    NEXT(CHGTHIS);
L_GLOBAL:
    R(1).SetObject(unit->OwnerBlock ? unit->OwnerBlock->GetGlobalForRun() : nullptr, nullptr);
    NEXT(GLOBAL);
L_ADDCI:
    AddClassName(ra, ip);
    NEXT(ADDCI);
L_REGMEMBER:
{
    const tVEXVariant &self = ra[-1];
    iVEXDispatch2 *target = self.AsObjectNoAddRef();
    if (!target)
        VEXThrowNullAccess();
    ip += unit->CopyMembersAndVariables(target, ra, ip);
    NEXT(REGMEMBER);
}
L_DEBUGGER:
    // Without a debugger the trap would end the process: the statement is shown and passed over.
    if (VEXIsDebuggerAttached())
        VEXBreakIntoDebugger();
    else
        PrintDebuggerNotice(unit, static_cast<vex_int>(ip - unit->Code));
    NEXT(DEBUGGER);

    // A word that is no opcode, reached as an instruction.
L_INVALID:
    ThrowInvalidOpcode();

#undef JUMP
#undef NEXT
#undef DISPATCH
#undef K
#undef R
#undef VEX_WORDS
}

// The message of a native exception, as a string.
ttstr NativeMessage(const std::exception &e)
{
    return ttstr(e.what());
}

} // namespace

// ---------------------------------------------------------------------------------------------------

namespace {

// The body of RunCode, also built into the loop's direct call (`traced`: false where the caller has
// just seen that there is no stack tracer).
[[gnu::always_inline]] inline vex_int RunCodeInline(tVEXInterCodeContext *unit, tVEXVariant *ra, vex_int start,
                                                    tVEXVariant **args, vex_int numargs, tVEXVariant *result,
                                                    bool traced = true)
{
    tRunPosition where;
    where.Code = unit->Code + start;
    where.Args = args;
    where.NumArgs = numargs;
    where.Result = result;
    // The code must have an instruction at start; a finalized or empty unit has none (and a length of
    // 0 where it has no code at all).
    if (start < 0 || start >= unit->CodeLength)
        ThrowInvalidOpcode();
    if (traced)
        VEXStackTracerSetCodePointer(unit->Code, &where.Code);

    vex_int position;
    try
    {
        Execute(unit, ra, start, where);
        return static_cast<vex_int>(where.Code - unit->Code) + 1;
    }
    catch (const eVEXSilent &)
    {
        throw;
    }
    catch (eVEXScriptError &e)
    {
        // Script errors and script exceptions gain this run's position on their way out.
        e.AppendTrace(unit, static_cast<vex_int>(where.Code - unit->Code));
        throw;
    }
    catch (const eVEX &e)
    {
        position = static_cast<vex_int>(where.Code - unit->Code);
        unit->DumpFaultContext(position, ra);
        VEXThrowScriptError(e.GetMessage(), unit, position);
    }
    catch (const abi::__forced_unwind &)
    {
        throw;
    }
    catch (const std::exception &e)
    {
        position = static_cast<vex_int>(where.Code - unit->Code);
        unit->DumpFaultContext(position, ra);
        VEXThrowScriptError(NativeMessage(e), unit, position);
    }
    catch (const vex_char *text)
    {
        position = static_cast<vex_int>(where.Code - unit->Code);
        unit->DumpFaultContext(position, ra);
        VEXThrowScriptError(ttstr(text), unit, position);
    }
    catch (const char *text)
    {
        position = static_cast<vex_int>(where.Code - unit->Code);
        unit->DumpFaultContext(position, ra);
        VEXThrowScriptError(ttstr(text), unit, position);
    }
}

} // namespace

vex_int tVEXInterCodeContext::RunCode(tVEXVariant *ra, vex_int start, tVEXVariant **args, vex_int numargs,
                                      tVEXVariant *result)
{
    return RunCodeInline(this, ra, start, args, numargs, result);
}

vex_int tVEXInterCodeContext::RunTryBody(tVEXVariant *ra, vex_int start, tVEXVariant **args, vex_int numargs,
                                         tVEXVariant *result, vex_int catchPosition, vex_int exceptionRegister)
{
    tVEXVariant *caught = exceptionRegister ? &Reg(ra, exceptionRegister) : nullptr;
    try
    {
        tVEXStackTracerScope traced(this, true);
        return RunCode(ra, start, args, numargs, result);
    }
    catch (const eVEXSilent &)
    {
        throw;
    }
    catch (const eVEXScriptException &e)
    {
        if (caught)
            *caught = e.GetValue();
    }
    catch (const eVEXScriptError &e)
    {
        if (caught)
        {
            tVEXVariant message(e.GetMessage());
            tVEXVariant trace(e.GetTrace());
            tVEXVariant made;
            VEXMakeExceptionObject(OwnerBlock ? OwnerBlock->GetEngine() : nullptr, &made, &message, &trace);
            *caught = made;
        }
    }
    catch (const eVEX &e)
    {
        if (caught)
        {
            tVEXVariant message(e.GetMessage());
            tVEXVariant made;
            VEXMakeExceptionObject(OwnerBlock ? OwnerBlock->GetEngine() : nullptr, &made, &message, nullptr);
            *caught = made;
        }
    }
    catch (const abi::__forced_unwind &)
    {
        throw;
    }
    catch (const std::exception &e)
    {
        if (caught)
        {
            tVEXVariant message(NativeMessage(e));
            tVEXVariant made;
            VEXMakeExceptionObject(OwnerBlock ? OwnerBlock->GetEngine() : nullptr, &made, &message, nullptr);
            *caught = made;
        }
    }
    catch (...)
    {
        if (caught)
            caught->Clear();
    }
    return catchPosition;
}

void tVEXInterCodeContext::ThrowScriptValue(const tVEXVariant &value, vex_int position)
{
    static const ttstr messageName(u"message");
    ttstr message;
    if (value.Type() == VEX_TYPE_OBJECT)
    {
        const tVEXVariantClosure &closure = value.AsObjectClosureNoAddRef();
        if (closure.Object)
        {
            tVEXVariant member;
            vex_int32 status = closure.Object->GetMember(0, messageName.c_str(), messageName.GetHint(), &member,
                                                         closure.ObjThis ? closure.ObjThis : closure.Object);
            if (VEXStatusSucceeded(status))
                message = ttstr(u"script exception : ") + ttstr(member);
        }
    }
    if (message.IsEmpty())
        message = u"script exception";
    VEXThrowScriptException(message, this, position, value);
}

// ---------------------------------------------------------------------------------------------------

namespace {

// The this proxy's register of a run whose %0 is at base: the proxy counts no references and is stored
// as it is, over whatever the slot held; it is given back the same way, unless the run has stored
// something else there meanwhile.
inline void StoreProxyRegister(tVEXVariant *base, tVEXObjectProxy *proxy)
{
    ClearValue(base[-2]);
    tVEXVariant_S &slot = Raw(base[-2]);
    slot.Object.Object = proxy;
    slot.Object.ObjThis = nullptr;
    slot.vt = VEX_TYPE_OBJECT;
}
inline void ClearProxyRegister(tVEXVariant *base, tVEXObjectProxy *proxy)
{
    const tVEXVariant_S &slot = Raw(base[-2]);
    if (proxy && slot.vt == VEX_TYPE_OBJECT && slot.Object.Object == proxy)
        MakeVoid(base[-2]);
    else
        base[-2].Clear();
}

// The this register when it holds anything else: another object left there (a function called on one
// object after another), whose references are given back once the new ones are in place, as an
// assignment does; or a string or octet. Out of line, so that the calls it is inlined in stay short.
[[gnu::noinline]] void ReplaceThisRegister(tVEXVariant &slot, iVEXDispatch2 *objthis)
{
    tVEXVariant_S &self = Raw(slot);
    if (self.vt != VEX_TYPE_OBJECT)
    {
        slot.SetObject(objthis, objthis);
        return;
    }
    const tVEXVariantClosure old = self.Object;
    if (objthis)
    {
        objthis->AddRef();
        objthis->AddRef();
    }
    self.Object.Object = objthis;
    self.Object.ObjThis = objthis;
    old.Release();
}

// The this register (%-1) of a run whose %0 is at base.
inline void StoreThisRegister(tVEXVariant *base, iVEXDispatch2 *objthis)
{
    tVEXVariant_S &self = Raw(base[-1]);
    if (self.vt == VEX_TYPE_OBJECT && self.Object.Object == objthis && self.Object.ObjThis == objthis && objthis)
    {
        // A slot left by the last run at this depth (the same function called in a loop, a function
        // calling itself) often holds this very object already: its references stay as they are.
    }
    else if (IsScalarType(self.vt))
    {
        if (objthis)
        {
            objthis->AddRef();
            objthis->AddRef();
        }
        self.Object.Object = objthis;
        self.Object.ObjThis = objthis;
        self.vt = VEX_TYPE_OBJECT;
    }
    else
    {
        ReplaceThisRegister(base[-1], objthis);
    }
}

// Everything a run holds, given back on the normal and on the exceptional path alike, in this order:
// the this proxy's register, the frame, the tracer record, the proxy's references, the frame stack and
// the run's hold on its unit.
struct tRunFrame
{
    tVEXInterCodeContext *Unit;
    bool Holds;
    bool HoldsStack;
    tVEXVariantArrayStack *Stack = nullptr;
    tVEXVariant *Frame = nullptr;
    vex_int FrameSize = 0;
    tVEXVariant *Base = nullptr;
    bool TracerPushed = false;
    tVEXObjectProxy *Proxy = nullptr;
    // The proxy's two objects are one, held by a single reference.
    bool ProxyOneObject = false;
    // The proxy is the calling run's, which outlives this run: it is not this run's to destroy.
    bool ProxyShared = false;

    // The run holds its unit (a getter whose property is finalized while the getter runs, for one,
    // loses its last other reference meanwhile), unless its caller holds it until the run has ended.
    // A run called from the loop of another run borrows that run's hold on the frame stack.
    tRunFrame(tVEXInterCodeContext *unit, bool callerHolds, bool nested)
        : Unit(unit), Holds(!callerHolds), HoldsStack(!nested)
    {
        if (Holds)
            Unit->tVEXDispatch::AddRef();
        Unit->RunningCount++;
        if (HoldsStack)
            VEXAddRefVariantArrayStack();
        Stack = VEXGetVariantArrayStack();
    }
    ~tRunFrame()
    {
        if (Frame)
        {
            ClearProxyRegister(Base, Proxy);
            Stack->Deallocate(Frame, FrameSize);
        }
        // Only what this run pushed, on a tracer that still exists.
        if (TracerPushed && VEXStackTracer)
            VEXStackTracerPopInternal();
        if (Proxy && !ProxyShared)
        {
            if (ProxyOneObject)
                Proxy->ForgetSecond();
            Proxy->tVEXObjectProxy::~tVEXObjectProxy();
        }
        if (HoldsStack)
            VEXReleaseVariantArrayStack();
        Unit->EndRun();
        if (Holds)
            Unit->tVEXDispatch::Release();
    }
};

} // namespace

namespace {

// The body of RunFunction, also built into the loop's direct call (`nested`: called from the loop of
// a run on this thread, which holds the frame stack and has masked the exceptions already;
// `callerProxy`: a this proxy of a run that lasts longer than this one, or null).
[[gnu::always_inline]] inline void RunFunctionInline(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis,
                                                     tVEXVariant **args, vex_int numargs, tVEXVariant *result,
                                                     vex_int start, bool callerHoldsUnit, bool nested,
                                                     tVEXObjectProxy *callerProxy = nullptr)
{
    tDepthGuard depth;
    // The loop's real arithmetic relies on masked floating-point exceptions; native code entering the
    // machine may have changed them.
    if (!nested && GetDepth() == 1)
        VEXMaskFPUExceptions();
    // The frame layout relies on these; a unit that breaks them (a damaged byte-code image) would
    // write outside its frame.
    if (!unit->FrameLayoutChecked) [[unlikely]]
    {
        if (unit->ReservedRegisters != 2 || unit->LocalCount < 0 || unit->MaxTempRegister < 0 || unit->ArgCount < 0 ||
            unit->ArgCount > unit->LocalCount || unit->RestArgIndex >= unit->LocalCount || unit->FirstUnnamedArg < 0)
            VEXThrowError(VEXByteCodeBroken.GetMessage());
        unit->FrameLayoutChecked = true;
        // (Summed wide: the fields are only known not to be negative.)
        vex_int64 size = static_cast<vex_int64>(unit->LocalCount) + unit->ReservedRegisters + unit->MaxTempRegister + 1;
        if (unit->RestArgIndex < 0 && size < tVEXVariantArrayStack::SegmentSize)
        {
            unit->ShortRunArgCount = unit->ArgCount;
            unit->ShortRunFrameSize = static_cast<vex_int>(size);
            unit->ShortRunFrameBytes = static_cast<vex_size>(size) * sizeof(tVEXVariant);
            unit->ShortRunBaseBytes =
                static_cast<vex_size>(unit->LocalCount + unit->ReservedRegisters) * sizeof(tVEXVariant);
        }
    }
    if (numargs < 0 || (numargs > 0 && !args))
        numargs = 0;

    // The proxy lives here, in the run's own machine-stack frame; tRunFrame destroys it, so the place
    // is declared first and outlives the run.
    alignas(tVEXObjectProxy) unsigned char proxyPlace[sizeof(tVEXObjectProxy)];
    tRunFrame run(unit, callerHoldsUnit, nested);

    run.FrameSize = unit->LocalCount + unit->ReservedRegisters + unit->MaxTempRegister + 1;
    run.Frame = run.Stack->Allocate(run.FrameSize);
    tVEXVariant *ra = run.Frame + unit->LocalCount + unit->ReservedRegisters;
    run.Base = ra;

    iVEXDispatch2 *global = unit->OwnerBlock ? unit->OwnerBlock->GetGlobalForRun() : nullptr;
    if (objthis)
    {
        if (callerProxy && callerProxy->GetFirst() == objthis && callerProxy->GetSecond() == global)
        {
            // The calling run's proxy answers for the same two objects and holds them until after
            // this run: it serves this run too.
            run.Proxy = callerProxy;
            run.ProxyShared = true;
        }
        else
        {
            // A function of the global object run on it (a global function called by name) needs one
            // reference only.
            objthis->AddRef();
            if (global == objthis)
                run.ProxyOneObject = true;
            else if (global)
                global->AddRef();
            run.Proxy = new (proxyPlace) tVEXObjectProxy(objthis, global);
        }
        StoreProxyRegister(ra, run.Proxy);
    }
    else
    {
        ra[-2].SetObject(global, global);
    }

    if (VEXStackTracer)
    {
        VEXStackTracerPushInternal(unit, false);
        run.TracerPushed = true;
    }

    // In debug mode with tracking, code about to run on an object whose destruction has begun is
    // reported.
    if (NYXEngineDebugMode && objthis && VEXIsObjectTrackingOn())
    {
        tVEX *engine = unit->OwnerBlock ? unit->OwnerBlock->GetEngine() : nullptr;
        if (engine && engine->GetConsoleOutput())
            VEXWarnCodeOnDeletingObject(engine->GetConsoleOutput(), objthis);
    }

    StoreThisRegister(ra, objthis);
    ClearValue(ra[0]);

    vex_int named = numargs < unit->ArgCount ? numargs : unit->ArgCount;
    for (vex_int i = 0; i < named; i++)
        Assign(ra[-3 - i], *args[i]);
    for (vex_int i = named; i < unit->ArgCount; i++)
        ClearValue(ra[-3 - i]);

    if (unit->RestArgIndex >= 0)
    {
        iVEXDispatch2 *array = VEXCreateArrayObject();
        tVEXVariant &rest = ra[-3 - unit->RestArgIndex];
        rest.SetObject(array, array);
        array->Release();
        for (vex_int i = unit->RestArgIndex; i < numargs; i++)
        {
            vex_int32 status = array->SetMemberByIndex(0, i - unit->RestArgIndex, args[i], array);
            VEXThrowFromErrorCode(status);
        }
    }

    RunCodeInline(unit, ra, start, args, numargs, result);
}

} // namespace

[[gnu::hot]]
void tVEXInterCodeContext::RunFunction(iVEXDispatch2 *objthis, tVEXVariant **args, vex_int numargs,
                                       tVEXVariant *result, vex_int start, bool callerHoldsUnit)
{
    RunFunctionInline(this, objthis, args, numargs, result, start, callerHoldsUnit, false);
}

void VEXVM::RunFromLoop(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis, tVEXVariant **args, vex_int numargs,
                        tVEXVariant *result)
{
    RunFunctionInline(unit, objthis, args, numargs, result, 0, false, true);
}

namespace {

// A direct call (Opcode, at ip) that does not take the short way: the general run. (Out of line, so
// that the short way keeps its values in registers.)
template <vex_int32 Opcode>
[[gnu::noinline]] void RunDirectCall(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis, tVEXObjectProxy *proxy,
                                     tVEXVariant *ra, const vex_int32 *ip)
{
    constexpr vex_int32 fixed = DirectCallFixedWords(Opcode);
    const vex_int32 count = ip[fixed];
    tVEXVariant *argv[DirectArgLimit];
    for (vex_int i = 0; i < count; i++)
        argv[i] = &Reg(ra, ip[fixed + 1 + i]);
    tVEXVariant *result = ip[1] ? &Reg(ra, ip[1]) : nullptr;
    tUnitHold hold(DirectCallHoldsUnit(Opcode) ? unit : nullptr);
    // The callee found through a proxy may share it: a run of its own where not.
    if (proxy)
        RunFunctionInline(unit, objthis, argv, count, result, 0, true, true, proxy);
    else
        RunFunctionInline(unit, objthis, argv, count, result, 0, true, true);
}

// What a short run holds besides its unit and its depth: the frame, the proxy's register in it and
// the run count; given back as RunFunction's run gives them back.
struct tShortRun
{
    static tVEXVariant *At(tVEXVariant *frame, vex_size bytes)
    {
        return reinterpret_cast<tVEXVariant *>(reinterpret_cast<char *>(frame) + bytes);
    }

    tVEXInterCodeContext *Unit;
    tVEXVariant *Frame;
    tVEXVariant *End;
    tVEXVariant *Base;
    tVEXObjectProxy *Proxy;

    tShortRun(tVEXInterCodeContext *unit, tVEXObjectProxy *proxy)
        : Unit(unit),
          Frame(VEXGetVariantArrayStack()->AllocateSmall(unit->ShortRunFrameSize, unit->ShortRunFrameBytes)),
          End(At(Frame, unit->ShortRunFrameBytes)), Base(At(Frame, unit->ShortRunBaseBytes)), Proxy(proxy)
    {
        Unit->RunningCount++;
    }
    ~tShortRun()
    {
        ClearProxyRegister(Base, Proxy);
        VEXGetVariantArrayStack()->Deallocate(Frame, End);
        Unit->EndRun();
    }
};

// A short run for a callee found without a proxy (a method called on another object, a function
// value): the run builds its own this proxy in its machine-stack frame, as RunFunction does, and
// gives it back in RunFunction's order. The proxy counts a reference to each of its objects that the
// caller does not keep until the call has ended.
struct tShortRunOwnProxy
{
    tVEXInterCodeContext *Unit;
    tVEXVariant *Frame;
    tVEXVariant *End;
    tVEXVariant *Base;
    tVEXObjectProxy *Proxy = nullptr;
    bool ReleaseFirst = false;
    bool ReleaseSecond = false;

    explicit tShortRunOwnProxy(tVEXInterCodeContext *unit)
        : Unit(unit),
          Frame(VEXGetVariantArrayStack()->AllocateSmall(unit->ShortRunFrameSize, unit->ShortRunFrameBytes)),
          End(tShortRun::At(Frame, unit->ShortRunFrameBytes)), Base(tShortRun::At(Frame, unit->ShortRunBaseBytes))
    {
        Unit->RunningCount++;
    }
    // The proxy of objthis (not null) and global (null or not), built at place; `thisKept` and
    // `globalKept` tell that the caller keeps a reference to that object until the call has ended.
    void MakeProxy(void *place, iVEXDispatch2 *objthis, bool thisKept, iVEXDispatch2 *global, bool globalKept)
    {
        ReleaseFirst = !thisKept;
        ReleaseSecond = global && global != objthis && !globalKept;
        if (ReleaseFirst)
            objthis->AddRef();
        if (ReleaseSecond)
            global->AddRef();
        Proxy = new (place) tVEXObjectProxy(objthis, global);
    }
    ~tShortRunOwnProxy()
    {
        ClearProxyRegister(Base, Proxy);
        VEXGetVariantArrayStack()->Deallocate(Frame, End);
        if (Proxy)
        {
            if (!ReleaseFirst)
                Proxy->ForgetFirst();
            if (!ReleaseSecond)
                Proxy->ForgetSecond();
            Proxy->tVEXObjectProxy::~tVEXObjectProxy();
        }
        Unit->EndRun();
    }
};

// Whether the %-2 of the run whose %0 is at ra keeps the object: its this proxy (which lives as long
// as the run) has it, or the register holds it itself.
[[gnu::always_inline]] inline bool KeptByRunRegister(iVEXDispatch2 *object, const tVEXVariant *ra)
{
    const tVEXVariant_S &own = Raw(ra[-2]);
    if (own.vt != VEX_TYPE_OBJECT || !own.Object.Object)
        return false;
    if (own.Object.Object == object)
        return true;
    if (VEXIsExactly<tVEXObjectProxy>(own.Object.Object))
    {
        auto *proxy = static_cast<tVEXObjectProxy *>(own.Object.Object);
        return proxy->GetFirst() == object || proxy->GetSecond() == object;
    }
    return false;
}

// Whether the object is one that the calling run keeps for the length of a call whose receiver is
// `receiver`: the receiver's object or its bound this (the receiver's register, which the callee
// cannot reach, holds both), or an object of the run's %-2.
[[gnu::always_inline]] inline bool KeptByCaller(iVEXDispatch2 *object, const tVEXVariant_S &receiver, tVEXVariant *ra)
{
    return object == receiver.Object.Object || object == receiver.Object.ObjThis || KeptByRunRegister(object, ra);
}

// Whether runs have neither a stack tracer nor the debug mode to serve, as the short way asks.
[[gnu::always_inline]] inline bool NothingToTrace()
{
    return !VEXStackTracer && !NYXEngineDebugMode;
}

// A short run's registers (the proxy's, this, %0 and the `count` (at most DirectArgLimit) arguments
// that argAt(i) gives), then its run; its callers have seen that there is no stack tracer.
template <typename tArgAt>
[[gnu::always_inline]] inline void RunShort(tVEXInterCodeContext *unit, tVEXVariant *base, tVEXObjectProxy *proxy,
                                            iVEXDispatch2 *objthis, vex_int count, tArgAt argAt,
                                            tVEXVariant *result)
{
    StoreProxyRegister(base, proxy);
    StoreThisRegister(base, objthis);
    ClearValue(base[0]);
    tVEXVariant *argv[DirectArgLimit];
    // (One argument, the usual case, without the loop.)
    if (count == 1)
    {
        argv[0] = argAt(0);
        Assign(base[-3], *argv[0]);
    }
    else
    {
        for (vex_int i = 0; i < count; i++)
        {
            argv[i] = argAt(i);
            Assign(base[-3 - i], *argv[i]);
        }
    }
    RunCodeInline(unit, base, 0, argv, count, result, false);
}

template <vex_int32 Opcode>
[[gnu::hot]] vex_int TryDirectCall(tVEXVariant *ra, tVEXVariant *da, const vex_int32 *ip)
{
    constexpr vex_int32 fixed = DirectCallFixedWords(Opcode);
    vex_int32 count = ip[fixed];
    if (count < 0 || count > DirectArgLimit)
        return 0;
    tDirectCall call;
    if (!ResolveDirectCall(Opcode, ra, da, ip, call))
        return 0;
    const vex_int32 *argWords = ip + fixed + 1;
    tVEXVariant *result = ip[1] ? &Reg(ra, ip[1]) : nullptr;

    // The short way: a unit whose frame has passed its check, called on an object with as many
    // arguments as it names, with no tracer and no debug mode to serve, sharing the calling run's proxy
    // where the callee was found through it, else on a proxy of its own. It does what RunFunction does
    // for such a run, in the same order, with what cannot happen left out.
    tVEXInterCodeContext *unit = call.Unit;
    iVEXDispatch2 *objthis = call.This;
    tVEXObjectProxy *proxy = call.Proxy;
    iVEXCodeUnitBlock *block = unit->OwnerBlock;
    if (count != unit->ShortRunArgCount || !block || !objthis || !NothingToTrace()) [[unlikely]]
    {
        RunDirectCall<Opcode>(unit, objthis, proxy, ra, ip);
        return fixed + 1 + count;
    }
    iVEXDispatch2 *global = block->GetGlobalForRun();
    // A function that calls itself (the unit whose constants the loop reads) needs no hold of its own:
    // whatever keeps the calling run's unit until that run ends keeps it through this call.
    tUnitHold hold(DirectCallHoldsUnit(Opcode) && unit->Data != da ? unit : nullptr);
    if (!proxy)
    {
        const tVEXVariant_S &receiver = Raw(Reg(ra, ip[2]));
        const bool thisKept = KeptByCaller(objthis, receiver, ra);
        const bool globalKept = global && KeptByCaller(global, receiver, ra);
        tDepthGuard depth;
        alignas(tVEXObjectProxy) unsigned char proxyPlace[sizeof(tVEXObjectProxy)];
        tShortRunOwnProxy run(unit);
        run.MakeProxy(proxyPlace, objthis, thisKept, global, globalKept);
        RunShort(unit, run.Base, run.Proxy, objthis, count, [&](vex_int i) { return &Reg(ra, argWords[i]); }, result);
    }
    // (A proxy answers for an object always: the one it is first for is never null.)
    else if (proxy->GetFirst() == objthis && proxy->GetSecond() == global) [[likely]]
    {
        tDepthGuard depth;
        tShortRun run(unit, proxy);
        RunShort(unit, run.Base, proxy, objthis, count, [&](vex_int i) { return &Reg(ra, argWords[i]); }, result);
    }
    else
    {
        RunDirectCall<Opcode>(unit, objthis, proxy, ra, ip);
    }
    return fixed + 1 + count;
}

} // namespace

void VEXVM::RunForNative(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis, tVEXVariant **args, vex_int numargs,
                         tVEXVariant *result)
{
    // A run on this thread holds the frame stack and has masked the floating-point exceptions; the
    // rest is what the loop's short way asks of a call (its own proxy here).
    iVEXCodeUnitBlock *block = unit->OwnerBlock;
    if (GetDepth() > 0 && objthis && block && numargs == unit->ShortRunArgCount && numargs <= DirectArgLimit &&
        (numargs == 0 || args) && NothingToTrace())
    {
        iVEXDispatch2 *global = block->GetGlobalForRun();
        tDepthGuard depth;
        alignas(tVEXObjectProxy) unsigned char proxyPlace[sizeof(tVEXObjectProxy)];
        tShortRunOwnProxy run(unit);
        run.MakeProxy(proxyPlace, objthis, true, global, false);
        RunShort(unit, run.Base, run.Proxy, objthis, numargs, [&](vex_int i) { return args[i]; }, result);
        return;
    }
    unit->RunFunction(objthis, args, numargs, result, 0);
}

namespace {

// A getter's frame without locals has %0 two slots in, a one-argument setter's three: the slot that
// one leaves its this in is where the other puts its proxy, so a getter and a setter of one object run
// in turn at one depth would each find their this register taken and count the object anew, and give
// the other's references back. One slot of the frame stack below such a getter's frame puts its %0
// where the setter's is, and each finds this object left in place by the other.
struct tAccessorFrameLead
{
    static constexpr vex_size Bytes = 3 * sizeof(tVEXVariant);
    tVEXVariant *Slot = nullptr;

    explicit tAccessorFrameLead(const tVEXInterCodeContext *unit)
    {
        if (unit->ShortRunBaseBytes < Bytes)
            Slot = VEXGetVariantArrayStack()->AllocateSmall(1, sizeof(tVEXVariant));
    }
    ~tAccessorFrameLead()
    {
        if (Slot)
            VEXGetVariantArrayStack()->Deallocate(Slot, Slot + 1);
    }
    tAccessorFrameLead(const tAccessorFrameLead &) = delete;
    tAccessorFrameLead &operator=(const tAccessorFrameLead &) = delete;
};

} // namespace

void VEXVM::RunAccessorFromLoop(tVEXInterCodeContext *unit, iVEXDispatch2 *property, iVEXDispatch2 *own,
                                bool ownKept, iVEXDispatch2 *objthis, const tVEXVariant *argument,
                                tVEXVariant *result, tVEXVariant *callerBase)
{
    // (Given back last, after everything the run itself holds.)
    tVEXClosureHold propertyHold(property, ownKept ? nullptr : own);
    const bool thisHeld = own != nullptr;
    if (own)
        objthis = own;
    // (The setter's argument is not changed: the run copies it into its own register.)
    tVEXVariant *argv[1] = {const_cast<tVEXVariant *>(argument)};
    vex_int count = argument ? 1 : 0;
    iVEXCodeUnitBlock *block = unit->OwnerBlock;
    if (count != unit->ShortRunArgCount || !objthis || !block || !NothingToTrace()) [[unlikely]]
    {
        RunFromLoop(unit, objthis, argv, count, result);
        return;
    }
    // What RunFunction does for such a run, in the same order, as the direct call's short way does it,
    // on a proxy that counts a reference to the global object only where the calling run's %-2 does
    // not keep it.
    iVEXDispatch2 *global = block->GetGlobalForRun();
    tUnitHold hold(unit);
    tDepthGuard depth;
    alignas(tVEXObjectProxy) unsigned char proxyPlace[sizeof(tVEXObjectProxy)];
    tAccessorFrameLead lead(unit);
    tShortRunOwnProxy run(unit);
    run.MakeProxy(proxyPlace, objthis, thisHeld, global, global && KeptByRunRegister(global, callerBase));
    RunShort(unit, run.Base, run.Proxy, objthis, count, [&](vex_int i) { return argv[i]; }, result);
}
