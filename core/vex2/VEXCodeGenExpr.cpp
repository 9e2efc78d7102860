// Expression code generation: turns an expression tree into instructions of the register machine
// inside the code unit being built.
//
// Registers come from a counter that the caller owns; a statement resets it afterwards. Targets of
// assignments, increments, deletes, calls and typeof receive the operation as a substitution
// parameter, so each kind of target emits the single instruction that does the whole job. A register
// below 1 (a local, this, the this proxy, the result register) is never modified in place: it is
// copied into a temporary first.
#include "VEXCodeGenInternal.h"

#include "VEXEngineSwitches.h"
#include "VEXError.h"
#include "VEXExprNode.h"
#include "VEXMessage.h"

using namespace vex_codegen;

// A super-class expression is itself a tree of up to VEX_EXPR_DEPTH_LIMIT levels and can hang from
// the deepest leaf of another one, hence the factor of two. The 64 leaves room for levels the
// generators add themselves, as when an identifier becomes a member access with an object node
// below it.
static_assert(VEX_GENERATE_DEPTH_LIMIT >= 2 * VEX_EXPR_DEPTH_LIMIT + 64,
              "trees the node makers accept, with a super-class expression in place of a leaf, must fit");

namespace {

using Unit = tVEXInterCodeContext;

constexpr bool NeedsResult(vex_int32 flags) { return (flags & VEX_GEN_NEED_RESULT) != 0; }
constexpr bool WantsCondition(vex_int32 flags) { return (flags & VEX_GEN_CONDITION) != 0; }
// Operator opcodes come in groups of four: the register form first, then the forms for a constant
// name (+1), a name in a register (+2) and a property object (+3). Only the first of a group
// counts as an operation: VEX_VM_FIRST_OPERATOR + 4 passes, VEX_VM_FIRST_OPERATOR + 5 does not.
// Substitution codes and these opcodes share the Operation field, so this test tells them apart.
constexpr bool IsBinaryOperation(vex_uint8 op)
{
    return op >= VEX_VM_FIRST_OPERATOR && op <= VEX_VM_LAST_OPERATOR && (op - VEX_VM_FIRST_OPERATOR) % 4 == 0;
}

constexpr tVEXSubParam None{};
constexpr vex_int32 Value = VEX_GEN_NEED_RESULT;
// Asks for the answer in the flag where the node can give it there. A node that cannot do so
// returns an ordinary register, so the caller must check with VEXIsFlagResult and test the
// register itself.
constexpr vex_int32 Condition = VEX_GEN_NEED_RESULT | VEX_GEN_CONDITION;

// The counter names the next free register. With counter at 3 the result is 3 and the counter
// becomes 4.
vex_int NewTemp(vex_int &counter)
{
    return counter++;
}

// The syntax error with the detail given.
void ReportSyntaxError(Unit &u, const vex_char *detail)
{
    ttstr message(VEXSyntaxError.GetMessage());
    message.Replace(u"%1", detail, false);
    ReportError(u, message.c_str());
}

// r, or a new temporary holding a copy of r when r lies below the temporaries.
vex_int CopyIfLow(Unit &u, vex_int &counter, vex_int r, vex_int pos)
{
    // Flag results are codes and not registers, so they pass through before the comparison with 1
    // is made. With r = -3 and counter = 5, the code emitted is cp %5, %-3 and the result is 5.
    if (VEXIsFlagResult(r) || r >= 1)
        return r;
    vex_int n = NewTemp(counter);
    Emit(u, pos, VEX_VM_CP, Reg(n), Reg(r));
    return n;
}

// An operation asked of a node that cannot be its target is reported, and the node is generated as
// if nothing had been asked.
void CheckTarget(Unit &u, tVEXSubParam &param)
{
    if (param.Operation == VEX_SUB_NONE)
        return;
    ReportError(u, VEXCannotModifyLHS.GetMessage());
    param = None;
}

// After a test that left the answer in register r (not a flag code): move it into the flag.
void TestRegister(Unit &u, vex_int r, vex_int pos, bool inverted = false)
{
    Emit(u, pos, inverted ? VEX_VM_TF : VEX_VM_TT, Reg(r));
}

// The name held by an identifier or member-name node.
const vex_char *NameOf(const tVEXExprNode *node)
{
    const tVEXVariant *value = node ? node->GetValuePtr() : nullptr;
    const vex_char *name = value && value->Type() == VEX_TYPE_STRING ? value->GetString() : nullptr;
    return name ? name : u"";
}

// The opcode of the register form of a binary operator or an operator-assignment node; 0 for others.
vex_int32 OperatorOpcode(vex_int type)
{
    switch (type)
    {
    case VEX_TK_BOR: case VEX_TK_BOR_ASSIGN: return VEX_VM_BOR;
    case VEX_TK_BXOR: case VEX_TK_BXOR_ASSIGN: return VEX_VM_BXOR;
    case VEX_TK_BAND: case VEX_TK_BAND_ASSIGN: return VEX_VM_BAND;
    case VEX_TK_SHR: case VEX_TK_SHR_ASSIGN: return VEX_VM_SAR;
    case VEX_TK_SHL: case VEX_TK_SHL_ASSIGN: return VEX_VM_SAL;
    case VEX_TK_SHRU: case VEX_TK_SHRU_ASSIGN: return VEX_VM_SR;
    case VEX_TK_MOD: case VEX_TK_MOD_ASSIGN: return VEX_VM_MOD;
    case VEX_TK_DIV: case VEX_TK_DIV_ASSIGN: return VEX_VM_DIV;
    case VEX_TK_IDIV: case VEX_TK_IDIV_ASSIGN: return VEX_VM_IDIV;
    case VEX_TK_MUL: case VEX_TK_MUL_ASSIGN: return VEX_VM_MUL;
    case VEX_TK_ADD: case VEX_TK_ADD_ASSIGN: return VEX_VM_ADD;
    case VEX_TK_SUB: case VEX_TK_SUB_ASSIGN: return VEX_VM_SUB;
    case VEX_TK_LOR_ASSIGN: return VEX_VM_LOR;
    case VEX_TK_LAND_ASSIGN: return VEX_VM_LAND;
    default: return 0;
    }
}

// The eval operator has no entry: GenerateUnary picks its opcode itself, since that depends on
// whether the result is needed.
vex_int32 UnaryOpcode(vex_int type)
{
    switch (type)
    {
    case VEX_TK_BNOT: return VEX_VM_BNOT;
    case VEX_TK_SHARP: return VEX_VM_ASC;
    case VEX_TK_DOLLAR: return VEX_VM_CHR;
    case VEX_TK_ISVALID: return VEX_VM_CHKINV;
    case VEX_TK_INVALIDATE: return VEX_VM_INV;
    case VEX_TK_INT: return VEX_VM_INT;
    case VEX_TK_REAL: return VEX_VM_REAL;
    case VEX_TK_STRING: return VEX_VM_STR;
    case VEX_TK_OCTET: return VEX_VM_OCTET;
    case VEX_NODE_PLUS: return VEX_VM_NUM;
    case VEX_NODE_NEGATE: return VEX_VM_CHS;
    default: return 0;
    }
}

// Comparisons: the test instruction and whether the flag then holds the result (setf) or its
// negation (setnf).
struct tComparison
{
    vex_int32 Test;
    bool Positive;
};
// Four test instructions cover eight operators, because "a <= b" is the negation of "a > b": it
// becomes cgt with Positive false. For any other type the function returns false and leaves out as
// it was.
bool ComparisonOf(vex_int type, tComparison &out)
{
    switch (type)
    {
    case VEX_TK_EQ: out = {VEX_VM_CEQ, true}; return true;
    case VEX_TK_NE: out = {VEX_VM_CEQ, false}; return true;
    case VEX_TK_STRICT_EQ: out = {VEX_VM_CDEQ, true}; return true;
    case VEX_TK_STRICT_NE: out = {VEX_VM_CDEQ, false}; return true;
    case VEX_TK_LT: out = {VEX_VM_CLT, true}; return true;
    case VEX_TK_GT: out = {VEX_VM_CGT, true}; return true;
    case VEX_TK_LE: out = {VEX_VM_CGT, false}; return true;
    case VEX_TK_GE: out = {VEX_VM_CLT, false}; return true;
    default: return false;
    }
}

// Keeps the unit's recursion depth for one level of GenerateExpression.
class tDepthGuard
{
public:
    // Holds a reference to the counter it is given, so the same guard serves both GenerateDepth
    // and SwapDepth. Early returns and exceptions restore the count too.
    explicit tDepthGuard(vex_int &depth) : Depth(depth) { Depth++; }
    ~tDepthGuard() { Depth--; }
    tDepthGuard(const tDepthGuard &) = delete;
    tDepthGuard &operator=(const tDepthGuard &) = delete;

private:
    vex_int &Depth;
};

// Restores CompilingSuper however the generation of the super-class expression ends.
class tCompilingSuperScope
{
public:
    // The old value is saved and put back, rather than assuming it was false.
    explicit tCompilingSuperScope(Unit &u) : U(u), Saved(u.CompilingSuper) { U.CompilingSuper = true; }
    ~tCompilingSuperScope() { U.CompilingSuper = Saved; }
    tCompilingSuperScope(const tCompilingSuperScope &) = delete;
    tCompilingSuperScope &operator=(const tCompilingSuperScope &) = delete;

private:
    Unit &U;
    bool Saved;
};

// A call's argument list on CallArgStack for as long as the call is being generated.
class tCallArgsScope
{
public:
    // Calls nested in the arguments or in the callee push and pop lists of their own, so the top
    // of the stack is again this call's list when its instruction is emitted.
    explicit tCallArgsScope(Unit &u) : U(u) { U.PushCallArgs(); }
    ~tCallArgsScope() { U.PopCallArgs(); }
    tCallArgsScope(const tCallArgsScope &) = delete;
    tCallArgsScope &operator=(const tCallArgsScope &) = delete;

private:
    Unit &U;
};

// A literal's record on LiteralStack while its items are generated.
class tLiteralScope
{
public:
    // Literals nest in the same way as calls: an item is stored into the literal on top of the
    // stack. A dictionary passes 0 as counter register, since its items bring their own keys.
    tLiteralScope(Unit &u, vex_int object, vex_int counterRegister) : U(u)
    {
        U.LiteralStack.push_back({object, counterRegister});
    }
    ~tLiteralScope() { U.LiteralStack.pop_back(); }
    tLiteralScope(const tLiteralScope &) = delete;
    tLiteralScope &operator=(const tLiteralScope &) = delete;

private:
    Unit &U;
};

// --- Node kinds with more than a few lines each --------------------------------------------------

// c ? x : y
vex_int GenerateConditional(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    bool need = NeedsResult(flags), cond = WantsCondition(flags);
    vex_int pos = node->GetPosition();

    // The test is asked for under a condition, so a comparison leaves its answer in the flag and
    // no boolean value is made.
    vex_int r = u.GenerateExpression(counter, node->GetChild(0), None, Condition);
    bool inverted = false;
    if (VEXIsFlagResult(r))
        inverted = r == VEX_RESULT_NOT_FLAG;
    else
        TestRegister(u, r, pos);

    // Only one branch runs, so both may use the same temporaries: the second starts from the
    // counter the first one started from.
    vex_int saved = counter;
    vex_int toSecond = RecordJump(u, inverted ? VEX_VM_JF : VEX_VM_JNF, pos);

    // Under a condition, each branch leaves its truth in the flag.
    auto toFlag = [&](vex_int branch) {
        if (!VEXIsFlagResult(branch))
            TestRegister(u, branch, pos);
        else if (branch == VEX_RESULT_NOT_FLAG)
            Emit(u, pos, VEX_VM_NF);
    };

    // The parameter goes to both branches, so an operation asked of the whole expression is
    // applied to whichever operand is chosen at run time.
    vex_int r1 = u.GenerateExpression(counter, node->GetChild(1), param, flags);
    if (cond)
        toFlag(r1);
    else if (need)
        r1 = CopyIfLow(u, counter, r1, pos);
    vex_int firstEnd = counter;
    vex_int toEnd = RecordJump(u, VEX_VM_JMP, pos);
    PatchJump(u, toSecond);
    counter = saved;

    vex_int r2 = u.GenerateExpression(counter, node->GetChild(2), param, flags);
    // Both branches start at the same counter, so they often end in the same register and no copy
    // is needed.
    if (cond)
        toFlag(r2);
    else if (need && r2 != r1)
    {
        // Both branches leave their value in r1.
        Emit(u, pos, VEX_VM_CP, Reg(r1), Reg(r2));
        counter++;
    }
    PatchJump(u, toEnd);
    // When a value is needed, r1 lies below firstEnd. Raising the counter to that mark keeps the
    // code that follows from reusing the register of the result.
    if (counter < firstEnd)
        counter = firstEnd;
    return cond ? VEX_RESULT_FLAG : r1;
}

// a || b, a && b
vex_int GenerateLogical(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    bool isOr = node->GetNodeType() == VEX_TK_LOR;
    vex_int pos = node->GetPosition();

    // The left operand fixes the polarity for the whole expression. If it answers with
    // VEX_RESULT_NOT_FLAG, the right one is brought to that negated form as well, so the code
    // after the jump target can treat both routes alike.
    vex_int r1 = u.GenerateExpression(counter, node->GetChild(0), None, Condition);
    if (!VEXIsFlagResult(r1))
        TestRegister(u, r1, pos);
    bool inverted = r1 == VEX_RESULT_NOT_FLAG;

    // Skips the right operand when the left one decides: "or" on true, "and" on false.
    vex_int32 skip = (isOr != inverted) ? VEX_VM_JF : VEX_VM_JNF;
    vex_int jump = RecordJump(u, skip, pos);

    vex_int r2 = u.GenerateExpression(counter, node->GetChild(1), None, Condition);
    if (VEXIsFlagResult(r2))
    {
        // The flag needs flipping only when the two operands disagree in polarity; two negated
        // answers already match.
        if ((r2 == VEX_RESULT_NOT_FLAG) != inverted)
            Emit(u, pos, VEX_VM_NF);
    }
    else
        TestRegister(u, r2, pos, inverted);
    PatchJump(u, jump);

    // Under a condition the polarity is handed to the caller and not corrected, which saves an
    // instruction.
    if (WantsCondition(flags))
        return inverted ? VEX_RESULT_NOT_FLAG : VEX_RESULT_FLAG;
    // The value of the expression is a boolean made from the flag and not one of the operands. A
    // temporary left by the left operand is reused for it; a flag code or a low register needs a
    // new one.
    vex_int target = r1;
    if (VEXIsFlagResult(r1) || r1 < 1)
        target = NewTemp(counter);
    Emit(u, pos, inverted ? VEX_VM_SETNF : VEX_VM_SETF, Reg(target));
    return target;
}

// A local variable in register L as the target of param.
vex_int GenerateLocal(Unit &u, vex_int &counter, tVEXExprNode *node, vex_int slot, tVEXSubParam param,
                      vex_int32 flags)
{
    bool need = NeedsResult(flags);
    vex_int pos = node->GetPosition();
    // Locals lie below the reserved registers. With ReservedRegisters at 2, slot 0 is register -3
    // and slot 1 is register -4.
    vex_int L = -(u.ReservedRegisters + 1 + slot);
    vex_uint8 op = param.Operation;
    // A plain read emits nothing and hands out the variable's own register. A caller that wants to
    // modify the value in place must therefore go through CopyIfLow first.
    if (op == VEX_SUB_NONE)
        return L;
    if (op == VEX_SUB_ASSIGN)
    {
        // The result 0 is not used: GenerateAssign and GenerateSwap ignore what the target
        // returns.
        Emit(u, pos, VEX_VM_CP, Reg(L), Reg(param.Register));
        return 0;
    }
    // The operation code is itself the opcode of the register form, so it is emitted unchanged.
    if (IsBinaryOperation(op))
    {
        Emit(u, pos, op, Reg(L), Reg(param.Register));
        return need ? L : 0;
    }
    switch (op)
    {
    case VEX_SUB_PRE_INC:
    case VEX_SUB_PRE_DEC:
        Emit(u, pos, op == VEX_SUB_PRE_INC ? VEX_VM_INC : VEX_VM_DEC, Reg(L));
        return need ? L : 0;
    case VEX_SUB_POST_INC:
    case VEX_SUB_POST_DEC: {
        // The old value has to be copied before the increment, since L itself changes. Without a
        // use for the result, the copy and its temporary are saved.
        vex_int n = 0;
        if (need)
        {
            n = NewTemp(counter);
            Emit(u, pos, VEX_VM_CP, Reg(n), Reg(L));
        }
        Emit(u, pos, op == VEX_SUB_POST_INC ? VEX_VM_INC : VEX_VM_DEC, Reg(L));
        return n;
    }
    case VEX_SUB_DELETE: {
        // The deletion takes place while code is generated: no instruction is emitted for it, and
        // the expression yields the constant 1 if a result is needed.
        u.Locals.Forget(NameOf(node));
        if (!need)
            return 0;
        vex_int d = u.AddData(tVEXVariant(static_cast<vex_int64>(1)));
        vex_int n = NewTemp(counter);
        Emit(u, pos, VEX_VM_CONST, Reg(n), Con(d));
        return n;
    }
    // Reached for example by "&x" on a local, which arrives here as a raw read: a local is a
    // register and has no member behind it.
    default:
        ReportError(u, VEXCannotModifyLHS.GetMessage());
        return 0;
    }
}

// A member node "." made on the generator's stack: object of the given kind (a new node, owned by the
// unit) and name node. The generated result is that of the member access.
vex_int GenerateAsMember(Unit &u, vex_int &counter, vex_int position, tVEXExprNode *object, tVEXExprNode *name,
                         tVEXSubParam param, vex_int32 flags)
{
    // Going through GenerateExpression with a member node gives a bare name and a with member
    // every operation that GenerateMember knows. It also costs one more level of depth.
    tVEXExprNode member;
    member.SetNodeType(VEX_TK_DOT);
    member.SetPosition(position);
    member.Add(object);
    member.Add(name);
    vex_int result = u.GenerateExpression(counter, &member, param, flags);
    member.Clear();
    return result;
}

// The position is carried over from the source node, so that instructions generated for the added
// node still point at the right place in the script.
tVEXExprNode *NewNodeAt(Unit &u, vex_int kind, vex_int position)
{
    tVEXExprNode *node = u.NewNode0(kind);
    node->SetPosition(position);
    return node;
}

vex_int GenerateIdentifier(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    const vex_char *name = NameOf(node);
    // A super-class expression belongs to a class and not to the unit being generated, so a local
    // of the same name here must not capture its identifiers.
    vex_int slot = u.CompilingSuper ? -1 : u.Locals.Lookup(name);
    if (slot >= 0)
        return GenerateLocal(u, counter, node, slot, param, flags);

    // Not a local: a member of the this proxy (of the global object while a super-class expression
    // is generated).
    vex_int pos = node->GetPosition();
    tVEXExprNode *object = NewNodeAt(u, u.CompilingSuper ? VEX_TK_GLOBAL : VEX_NODE_SCOPE, pos);
    tVEXExprNode *memberName = NewNodeAt(u, VEX_TK_IDENTIFIER, pos);
    memberName->SetValue(*node->GetValuePtr());
    return GenerateAsMember(u, counter, pos, object, memberName, param, flags);
}

// a.name and a[i]
vex_int GenerateMember(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    bool need = NeedsResult(flags);
    bool direct = node->GetNodeType() == VEX_TK_DOT;
    vex_int pos = node->GetPosition();
    tVEXExprNode *objectNode = node->GetChild(0);

    // The object is evaluated first and the index second; the instruction for the requested
    // operation comes last and is the only one that touches the member.
    vex_int o = u.GenerateExpression(counter, objectNode, None, Value);
    vex_int32 name;
    if (direct)
    {
        tVEXExprNode *nameNode = node->GetChild(1);
        const tVEXVariant *value = nameNode ? nameNode->GetValuePtr() : nullptr;
        // A name after a dot is known now, so it goes into the data area and the constant form of
        // the instruction is used. An index is evaluated into a register instead.
        name = Con(u.AddData(value ? *value : tVEXVariant()));
    }
    else
        name = Reg(u.GenerateExpression(counter, node->GetChild(1), None, Value));

    // Each operation has one opcode for a name in the data area and one for a name in a register;
    // pick chooses between the two.
    auto pick = [direct](vex_int32 byConstant, vex_int32 byRegister) { return direct ? byConstant : byRegister; };
    vex_uint8 op = param.Operation;
    vex_int v = param.Register;

    switch (op)
    {
    case VEX_SUB_NONE:
    case VEX_SUB_RAW_READ: {
        vex_int n = NewTemp(counter);
        vex_int32 opcode = op == VEX_SUB_NONE ? pick(VEX_VM_GPD, VEX_VM_GPI) : pick(VEX_VM_GPDS, VEX_VM_GPIS);
        Emit(u, pos, opcode, Reg(n), Reg(o), name);
        return n;
    }
    case VEX_SUB_ASSIGN: {
        // A bare name that is not a local reaches this point with a VEX_NODE_SCOPE object, so "x =
        // v" emits spd, while "a.x = v" with an explicit object emits spde.
        bool throughProxy = objectNode && objectNode->GetNodeType() == VEX_NODE_SCOPE;
        vex_int32 opcode = throughProxy ? pick(VEX_VM_SPD, VEX_VM_SPI) : pick(VEX_VM_SPDE, VEX_VM_SPIE);
        Emit(u, pos, opcode, Reg(o), name, Reg(v));
        // The value just stored is the result, so no read back is needed.
        return v;
    }
    case VEX_SUB_RAW_WRITE:
        Emit(u, pos, pick(VEX_VM_SPDS, VEX_VM_SPIS), Reg(o), name, Reg(v));
        return v;
    case VEX_SUB_POST_INC:
    case VEX_SUB_POST_DEC: {
        // The old value is read in an instruction of its own before the member changes. The
        // increment then names register 0 as its destination, because the new value is not wanted.
        vex_int n = 0;
        if (need)
        {
            n = NewTemp(counter);
            Emit(u, pos, pick(VEX_VM_GPD, VEX_VM_GPI), Reg(n), Reg(o), name);
        }
        vex_int32 opcode = op == VEX_SUB_POST_INC ? pick(VEX_VM_INCPD, VEX_VM_INCPI) : pick(VEX_VM_DECPD, VEX_VM_DECPI);
        Emit(u, pos, opcode, Reg(0), Reg(o), name);
        return n;
    }
    default:
        break;
    }

    // Allocated after the object, the name and the arguments have been generated, so it overwrites
    // none of them. Register 0 stands for a result nobody needs.
    vex_int res = need ? NewTemp(counter) : 0;
    if (IsBinaryOperation(op))
    {
        // The offset within the opcode group: "a.b += c" emits the add opcode plus 1, "a[i] += c"
        // the add opcode plus 2.
        Emit(u, pos, op + pick(1, 2), Reg(res), Reg(o), name, Reg(v));
        return res;
    }
    switch (op)
    {
    case VEX_SUB_PRE_INC:
        Emit(u, pos, pick(VEX_VM_INCPD, VEX_VM_INCPI), Reg(res), Reg(o), name);
        return res;
    case VEX_SUB_PRE_DEC:
        Emit(u, pos, pick(VEX_VM_DECPD, VEX_VM_DECPI), Reg(res), Reg(o), name);
        return res;
    case VEX_SUB_DELETE:
        Emit(u, pos, pick(VEX_VM_DELD, VEX_VM_DELI), Reg(res), Reg(o), name);
        return res;
    case VEX_SUB_CALL:
        Emit(u, pos, pick(VEX_VM_CALLD, VEX_VM_CALLI), Reg(res), Reg(o), name);
        // The arguments were generated earlier by GenerateCall and wait on top of CallArgStack.
        // They belong to the instruction just emitted, so nothing may be emitted in between.
        u.EmitCallArguments();
        return res;
    case VEX_SUB_TYPEOF:
        Emit(u, pos, pick(VEX_VM_TYPEOFD, VEX_VM_TYPEOFI), Reg(res), Reg(o), name);
        return res;
    default:
        // Reached by an operation code that no case covers; the object and the name have already
        // been generated by then.
        ReportError(u, VEXCannotModifyLHS.GetMessage());
        return 0;
    }
}

// *x: the value of x is a property object, read and written through it.
vex_int GenerateThroughProperty(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param,
                                vex_int32 flags)
{
    bool need = NeedsResult(flags);
    vex_int pos = node->GetPosition();
    // The property object is evaluated once, and the read, write or update then works on its
    // register. Only reading, assigning, stepping and operator assignment are possible: a delete,
    // call or typeof is reported at the end.
    vex_int p = u.GenerateExpression(counter, node->GetChild(0), None, Value);
    vex_uint8 op = param.Operation;
    switch (op)
    {
    case VEX_SUB_NONE: {
        vex_int n = NewTemp(counter);
        Emit(u, pos, VEX_VM_GETP, Reg(n), Reg(p));
        return n;
    }
    case VEX_SUB_ASSIGN:
        Emit(u, pos, VEX_VM_SETP, Reg(p), Reg(param.Register));
        return param.Register;
    case VEX_SUB_PRE_INC:
    case VEX_SUB_PRE_DEC: {
        vex_int res = need ? NewTemp(counter) : 0;
        Emit(u, pos, op == VEX_SUB_PRE_INC ? VEX_VM_INCP : VEX_VM_DECP, Reg(res), Reg(p));
        return res;
    }
    case VEX_SUB_POST_INC:
    case VEX_SUB_POST_DEC: {
        // As with members, the old value is fetched before the update, and only if it is needed.
        vex_int n = 0;
        if (need)
        {
            n = NewTemp(counter);
            Emit(u, pos, VEX_VM_GETP, Reg(n), Reg(p));
        }
        Emit(u, pos, op == VEX_SUB_POST_INC ? VEX_VM_INCP : VEX_VM_DECP, Reg(0), Reg(p));
        return n;
    }
    default:
        break;
    }
    if (IsBinaryOperation(op))
    {
        vex_int res = need ? NewTemp(counter) : 0;
        // The fourth form of the opcode group works on a property object, hence the offset of 3.
        Emit(u, pos, op + 3, Reg(res), Reg(p), Reg(param.Register));
        return res;
    }
    ReportError(u, VEXCannotModifyLHS.GetMessage());
    return 0;
}

// &x: the member itself, never through a property object.
vex_int GenerateRawMember(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    // The request is translated into its raw form and passed on to the operand, where
    // GenerateMember selects the instructions for it. So "&a.b = v" ends in spds and a plain
    // "&a.b" in gpds. Other operations are reported, and the operand is still generated with them.
    if (param.Operation == VEX_SUB_NONE)
        param.Operation = VEX_SUB_RAW_READ;
    else if (param.Operation == VEX_SUB_ASSIGN)
        param.Operation = VEX_SUB_RAW_WRITE;
    else
        ReportError(u, VEXCannotModifyLHS.GetMessage());
    return u.GenerateExpression(counter, node->GetChild(0), param, flags);
}

vex_int GenerateSuper(Unit &u, vex_int &counter, tVEXExprNode *, tVEXSubParam param, vex_int32 flags)
{
    // The super class is held by the class around the function. A property accessor has the
    // property's unit in between, so that one is skipped.
    Unit *owner = u.ParentContext;
    if (owner && owner->Kind == VEX_CONTEXT_PROPERTY)
        owner = owner->ParentContext;
    // "super" met again while the super-class expression is being generated would expand that same
    // expression forever: it names no super class that can be determined.
    if (!owner || !owner->SuperClassNode || u.CompilingSuper)
    {
        ReportError(u, VEXCannotGetSuper.GetMessage());
        return 0;
    }
    tCompilingSuperScope scope(u);
    // The expression is generated afresh at each use of "super", into the unit being built. While
    // the scope lives, its identifiers are looked up in the global object.
    return u.GenerateExpression(counter, owner->SuperClassNode, param, flags);
}

// new f(...) and f(...)
vex_int GenerateCall(Unit &u, vex_int &counter, tVEXExprNode *node, vex_int32 flags)
{
    bool need = NeedsResult(flags);
    bool isNew = node->GetNodeType() == VEX_TK_NEW;
    tVEXExprNode *callee = node->GetChild(0);
    tVEXExprNode *args = node->GetChild(1);
    vex_int calleeType = callee ? callee->GetNodeType() : 0;

    // A call on a member becomes a single calld or calli, so the object is known to the
    // instruction. A name that is not a local counts as a member too, because GenerateIdentifier
    // turns it into one.
    bool isMethod = !isNew && (calleeType == VEX_TK_DOT || calleeType == VEX_TK_LBRACKET);
    bool isName = !isNew && calleeType == VEX_TK_IDENTIFIER &&
                  (u.CompilingSuper || u.Locals.Lookup(NameOf(callee)) < 0);

    // Allocated before the arguments, so it lies below base and survives the ReleaseTemps at the
    // end. For a method or a name, GenerateMember allocates the result itself.
    vex_int res = 0;
    if (!isMethod && !isName && need)
        res = NewTemp(counter);

    tCallArgsScope scope(u);
    vex_int base = counter;
    // A call without arguments still has one link, which holds no argument. It has to be told
    // apart here, since GenerateArgument would otherwise pass register 0 as an argument.
    bool emptyList = args && args->GetNodeType() == VEX_NODE_CALL_ARG && args->GetChildCount() == 1 &&
                     !args->GetChild(0);
    // The arguments are evaluated before the callee: in "a().b(c())" the call of c runs before
    // that of a.
    if (args && !emptyList)
        u.GenerateExpression(counter, args, None, Value);

    if (isMethod || isName)
        return u.GenerateExpression(counter, callee, {VEX_SUB_CALL, 0}, flags);

    vex_int f = u.GenerateExpression(counter, callee, None, Value);
    Emit(u, node->GetPosition(), isNew ? VEX_VM_NEW : VEX_VM_CALL, Reg(res), Reg(f));
    u.EmitCallArguments();
    // The callee's register and those of the arguments are free once the instruction is emitted.
    u.ReleaseTemps(counter, base);
    return res;
}

// One argument of a call's list.
void GenerateArgument(Unit &u, vex_int &counter, tVEXExprNode *arg)
{
    // An argument left out, as the middle one in "f(a,,b)", keeps its place in the list and is
    // passed from register 0.
    if (!arg)
    {
        u.AddCallArg(0, VEX_ARG_PLAIN);
        return;
    }
    if (arg->GetNodeType() == VEX_NODE_SPREAD_ARG)
    {
        tVEXExprNode *array = arg->GetChild(0);
        if (!array)
            u.AddCallArg(0, VEX_ARG_SPREAD_UNNAMED);
        else
            u.AddCallArg(u.GenerateExpression(counter, array, None, Value), VEX_ARG_SPREAD_ARRAY);
        return;
    }
    u.AddCallArg(u.GenerateExpression(counter, arg, None, Value), VEX_ARG_PLAIN);
}

// An argument list: each link holds the newest argument and the link of the ones before it. The
// chain is as long as the list, so it is walked with a loop, oldest argument first.
void GenerateArgumentList(Unit &u, vex_int &counter, tVEXExprNode *list)
{
    // For "f(a, b, c)" the first link holds c, the next b and the last a. Collecting the links and
    // walking them backwards gives the source order, both for evaluation and in the argument list.
    std::vector<tVEXExprNode *> links;
    for (tVEXExprNode *link = list; link && link->GetNodeType() == VEX_NODE_CALL_ARG; link = link->GetChild(1))
        links.push_back(link);
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        GenerateArgument(u, counter, (*it)->GetChild(0));
}

// The object of an array or dictionary literal: global %n; gpd %n+1, %n.*class; new %n, %n+1().
void EmitNewOf(Unit &u, vex_int pos, vex_int n, const vex_char *className)
{
    vex_int d = u.AddData(tVEXVariant(className));
    Emit(u, pos, VEX_VM_GLOBAL, Reg(n));
    Emit(u, pos, VEX_VM_GPD, Reg(n + 1), Reg(n), Con(d));
    Emit(u, pos, VEX_VM_NEW, Reg(n), Reg(n + 1), 0);
}

vex_int GenerateArrayLiteral(Unit &u, vex_int &counter, tVEXExprNode *node, vex_int32 flags)
{
    vex_int pos = node->GetPosition();
    vex_int n = counter;
    EmitNewOf(u, pos, n, u"Array");
    vex_int zero = u.AddData(tVEXVariant(static_cast<vex_int64>(0)));
    // Register n + 1 held the class until now and becomes the index of the next item. It has to
    // stay reserved until the last item is stored, so the counter moves past both registers.
    Emit(u, pos, VEX_VM_CONST, Reg(n + 1), Con(zero));
    counter += 2;

    tLiteralScope scope(u, n, n + 1);
    vex_int count = node->GetChildCount();
    bool empty = count == 1 && node->GetChild(0) && !node->GetChild(0)->GetChild(0); // [] is one item without an element
    if (!empty)
        for (vex_int i = 0; i < count; i++)
            u.GenerateExpression(counter, node->GetChild(i), None, Value);
    // The literal is built even when its value is unused, because its items may have side effects.
    return NeedsResult(flags) ? n : 0;
}

vex_int GenerateDictLiteral(Unit &u, vex_int &counter, tVEXExprNode *node, vex_int32 flags)
{
    vex_int n = counter;
    EmitNewOf(u, node->GetPosition(), n, u"Dictionary");
    // The counter is first raised past both registers and then released to n + 1. That records n +
    // 1 as used and at the same time frees it, since a dictionary needs only its object register
    // afterwards.
    counter += 2;
    u.ReleaseTemps(counter, n + 1);

    tLiteralScope scope(u, n, 0);
    for (vex_int i = 0; i < node->GetChildCount(); i++)
        u.GenerateExpression(counter, node->GetChild(i), None, Value);
    return NeedsResult(flags) ? n : 0;
}

void GenerateLiteralItem(Unit &u, vex_int &counter, tVEXExprNode *node)
{
    if (u.LiteralStack.empty())
        return; // an item outside any literal: nothing to store it in
    vex_int pos = node->GetPosition();
    vex_int base = counter;
    // A copy and not a reference, because a nested literal pushes its own record onto the stack
    // while the item is being generated.
    Unit::tArrayArg literal = u.LiteralStack.back();
    if (node->GetNodeType() == VEX_NODE_ARRAY_ITEM)
    {
        // An item without an element stores register 0, and the index still moves on, so later
        // items keep their positions.
        vex_int v = node->GetChild(0) ? u.GenerateExpression(counter, node->GetChild(0), None, Value) : 0;
        Emit(u, pos, VEX_VM_SPIS, Reg(literal.ObjectRegister), Reg(literal.CounterRegister), Reg(v));
        Emit(u, pos, VEX_VM_INC, Reg(literal.CounterRegister));
    }
    else
    {
        vex_int k = u.GenerateExpression(counter, node->GetChild(0), None, Value);
        vex_int v = u.GenerateExpression(counter, node->GetChild(1), None, Value);
        Emit(u, pos, VEX_VM_SPIS, Reg(literal.ObjectRegister), Reg(k), Reg(v));
    }
    // The value is in the literal by now, so each item starts from the same temporaries and a long
    // literal needs no more registers than its largest item.
    u.ReleaseTemps(counter, base);
}

// A regular-expression literal: a new RegExp compiled from the pattern.
vex_int GenerateRegExp(Unit &u, vex_int &counter, tVEXExprNode *node, vex_int32 flags)
{
    // Building the object has no effect that could be missed, so an unused literal emits nothing.
    if (!NeedsResult(flags))
        return 0;
    vex_int pos = node->GetPosition();
    vex_int regexp = u.AddData(tVEXVariant(u"RegExp"));
    const tVEXVariant *patternValue = node->GetValuePtr();
    vex_int pattern = u.AddData(patternValue ? *patternValue : tVEXVariant());
    vex_int compile = u.AddData(tVEXVariant(u"_compile"));
    vex_int n = counter;
    // Three registers are used in a row: n for the global object and then the new RegExp, n + 1
    // for the class, n + 2 for the pattern. The result of the _compile call is discarded into
    // register 0.
    Emit(u, pos, VEX_VM_GLOBAL, Reg(n));
    Emit(u, pos, VEX_VM_GPD, Reg(n + 1), Reg(n), Con(regexp));
    Emit(u, pos, VEX_VM_CONST, Reg(n + 2), Con(pattern));
    Emit(u, pos, VEX_VM_NEW, Reg(n), Reg(n + 1), 0);
    Emit(u, pos, VEX_VM_CALLD, Reg(0), Reg(n), Con(compile), 1, Reg(n + 2));
    // Raising the counter by 3 before releasing records n + 2 as used; afterwards only the object
    // in n stays reserved.
    counter += 3;
    u.ReleaseTemps(counter, n + 1);
    return n;
}

// The register of the innermost with statement's object; 0 when no with encloses the code.
vex_int InnermostWithRegister(const Unit &u)
{
    // The innermost statement is last on the stack, so the search runs from the end and skips
    // loops and other constructs in between.
    for (auto it = u.NestStack.rbegin(); it != u.NestStack.rend(); ++it)
        if (it->kind == VEX_NEST_WITH)
            return it->ref_register;
    return 0;
}

vex_int GenerateGlobal(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    if (!NeedsResult(flags))
        return 0;
    vex_int n = NewTemp(counter);
    Emit(u, node->GetPosition(), VEX_VM_GLOBAL, Reg(n));
    return n;
}

// --- Node kinds of a few lines --------------------------------------------------------------------

vex_int GenerateAssign(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    if (WantsCondition(flags))
        u.OutputWarning(VEXSubstitutionInBooleanContext.GetMessage(), node->GetPosition());
    // The right side is generated before the object and index of the target: in "a[f()] = g()" the
    // call of g runs first.
    vex_int v = u.GenerateExpression(counter, node->GetChild(1), None, Value);
    u.GenerateExpression(counter, node->GetChild(0), {VEX_SUB_ASSIGN, v}, 0);
    // The result is the register the right side came in, which for "x = y" with a local y is the
    // register of y itself. A caller that modifies it in place must copy it first.
    return v;
}

vex_int GenerateOperatorAssign(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    // The right side is evaluated in every case, for "||=" and "&&=" too: unlike in
    // GenerateLogical, there is no jump around it.
    vex_int v = u.GenerateExpression(counter, node->GetChild(1), None, Value);
    // The opcode itself travels as the operation code, and the target picks the matching form from
    // its group of four.
    tVEXSubParam apply{static_cast<vex_uint8>(OperatorOpcode(node->GetNodeType())), v};
    return u.GenerateExpression(counter, node->GetChild(0), apply, flags);
}

// ++a, --a, a++, a--, delete a: the operand is the target.
vex_int GenerateUpdate(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    vex_uint8 op;
    switch (node->GetNodeType())
    {
    case VEX_TK_DEC: op = VEX_SUB_PRE_DEC; break;
    case VEX_TK_INC: op = VEX_SUB_PRE_INC; break;
    case VEX_TK_DELETE: op = VEX_SUB_DELETE; break;
    case VEX_NODE_POST_DEC: op = VEX_SUB_POST_DEC; break;
    default: op = VEX_SUB_POST_INC; break;
    }
    return u.GenerateExpression(counter, node->GetChild(0), {op, 0}, flags);
}

// a <-> b
vex_int GenerateSwap(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    if (NeedsResult(flags))
        ReportError(u, VEXCannotGetResult.GetMessage());
    if (u.SwapDepth == 0)
        u.SwapNestReported = false;
    // Each operand is generated twice, once to read it and once as a target, so nested swaps
    // double the code at every level: three levels already give eight copies of the innermost
    // operand. The limit stops that growth.
    if (u.SwapDepth >= VEX_SWAP_NEST_LIMIT)
    {
        // The levels above generate this operand more than once: one report is enough.
        if (!u.SwapNestReported)
            ReportSyntaxError(u, u"swaps nested too deeply");
        u.SwapNestReported = true;
        return 0;
    }
    tDepthGuard guard(u.SwapDepth);
    CheckTarget(u, param);
    vex_int a = u.GenerateExpression(counter, node->GetChild(0), None, Value);
    // The first assignment overwrites the left operand, so its old value must be held in a
    // temporary. With locals in %-3 and %-4 and counter 1 the code is cp %1, %-3; cp %-3, %-4; cp
    // %-4, %1. The right operand needs no copy, because it is read before it changes.
    a = CopyIfLow(u, counter, a, node->GetPosition());
    vex_int b = u.GenerateExpression(counter, node->GetChild(1), None, Value);
    u.GenerateExpression(counter, node->GetChild(0), {VEX_SUB_ASSIGN, b}, 0);
    u.GenerateExpression(counter, node->GetChild(1), {VEX_SUB_ASSIGN, a}, 0);
    return 0;
}

vex_int GenerateBinary(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32)
{
    CheckTarget(u, param);
    vex_int pos = node->GetPosition();
    vex_int r1 = u.GenerateExpression(counter, node->GetChild(0), None, Value);
    // The copy is made before the right operand is generated, so a change made there does not
    // reach the left value. For a local a = 1, "a + (a = 5)" adds 5 to the copied 1 and gives 6;
    // copying afterwards would give 10.
    r1 = CopyIfLow(u, counter, r1, pos);
    vex_int r2 = u.GenerateExpression(counter, node->GetChild(1), None, Value);
    Emit(u, pos, OperatorOpcode(node->GetNodeType()), Reg(r1), Reg(r2));
    return r1;
}

// Under a condition the answer stays in the flag: no boolean value is made.
vex_int GenerateComparison(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    bool cond = WantsCondition(flags);
    vex_int pos = node->GetPosition();
    tComparison comparison{};
    // The return value can be ignored: GeneratorOf sends only the eight comparison operators here,
    // and ComparisonOf knows them all.
    ComparisonOf(node->GetNodeType(), comparison);
    vex_int r1 = u.GenerateExpression(counter, node->GetChild(0), None, Value);
    // The test instruction only reads its operands, so a copy is needed just when setf or setnf is
    // going to write the answer over r1.
    if (!cond)
        r1 = CopyIfLow(u, counter, r1, pos);
    vex_int r2 = u.GenerateExpression(counter, node->GetChild(1), None, Value);
    Emit(u, pos, comparison.Test, Reg(r1), Reg(r2));
    if (cond)
        return comparison.Positive ? VEX_RESULT_FLAG : VEX_RESULT_NOT_FLAG;
    Emit(u, pos, comparison.Positive ? VEX_VM_SETF : VEX_VM_SETNF, Reg(r1));
    return r1;
}

// !a: under a condition a flag answer is inverted without any code.
vex_int GenerateNot(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    vex_int pos = node->GetPosition();
    // The flags are passed on unchanged, so a condition reaches the operand: "!(a == b)" under a
    // condition emits only ceq and answers with VEX_RESULT_NOT_FLAG.
    vex_int r = u.GenerateExpression(counter, node->GetChild(0), None, flags);
    if (WantsCondition(flags))
    {
        if (VEXIsFlagResult(r))
            return r == VEX_RESULT_FLAG ? VEX_RESULT_NOT_FLAG : VEX_RESULT_FLAG;
        // The test itself does the negation, so the flag holds the final answer.
        TestRegister(u, r, pos, true);
        return VEX_RESULT_FLAG;
    }
    r = CopyIfLow(u, counter, r, pos);
    Emit(u, pos, VEX_VM_LNOT, Reg(r));
    return r;
}

// Unary operators, conversions and the postfix eval operator: in place on a temporary.
vex_int GenerateUnary(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    vex_int type = node->GetNodeType();
    vex_int pos = node->GetPosition();
    vex_int r = u.GenerateExpression(counter, node->GetChild(0), None, Value);
    // The operators overwrite their operand. Without the copy, an expression such as "-a" would
    // change the local variable a.
    r = CopyIfLow(u, counter, r, pos);
    vex_int32 opcode = UnaryOpcode(type);
    if (type == VEX_NODE_EVAL)
    {
        // An eval whose value is not used has an instruction of its own, so the choice depends on
        // the flags and not on the node type.
        opcode = NeedsResult(flags) ? VEX_VM_EVAL : VEX_VM_EEXP;
        if (NYXEngineWarnNonGlobalEval && u.Kind != VEX_CONTEXT_TOP_LEVEL)
            u.OutputWarning(VEXWarnEvalOperator.GetMessage(), -1);
    }
    Emit(u, pos, opcode, Reg(r));
    return r;
}

vex_int GenerateTypeof(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32)
{
    CheckTarget(u, param);
    tVEXExprNode *operand = node->GetChild(0);
    vex_int operandType = operand ? operand->GetNodeType() : 0;
    // A member that does not exist has the type "undefined": the member instructions ask for it.
    if (operandType == VEX_TK_DOT || operandType == VEX_TK_LBRACKET || operandType == VEX_NODE_WITH_MEMBER)
        return u.GenerateExpression(counter, operand, {VEX_SUB_TYPEOF, 0}, Value);
    vex_int pos = node->GetPosition();
    vex_int r = u.GenerateExpression(counter, operand, None, Value);
    r = CopyIfLow(u, counter, r, pos);
    Emit(u, pos, VEX_VM_TYPEOF, Reg(r));
    return r;
}

vex_int GenerateInstanceof(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam, vex_int32)
{
    vex_int pos = node->GetPosition();
    vex_int r1 = u.GenerateExpression(counter, node->GetChild(0), None, Value);
    // The answer replaces the left operand, which is why a low register is copied, and it is
    // copied before the right side can change it.
    r1 = CopyIfLow(u, counter, r1, pos);
    vex_int r2 = u.GenerateExpression(counter, node->GetChild(1), None, Value);
    Emit(u, pos, VEX_VM_CHKINS, Reg(r1), Reg(r2));
    return r1;
}

// f incontextof o: unused, it has no effect at all and nothing is evaluated.
vex_int GenerateIncontextof(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    if (!NeedsResult(flags))
        return 0;
    vex_int pos = node->GetPosition();
    vex_int f = u.GenerateExpression(counter, node->GetChild(0), param, Value);
    vex_int o = u.GenerateExpression(counter, node->GetChild(1), None, Value);
    // chgthis works on the register it is given, so a function held in a local is copied and the
    // variable keeps its own context.
    f = CopyIfLow(u, counter, f, pos);
    Emit(u, pos, VEX_VM_CHGTHIS, Reg(f), Reg(o));
    return f;
}

// x if c
vex_int GenerateConditionalEvaluation(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param,
                                      vex_int32 flags)
{
    if (NeedsResult(flags))
        ReportError(u, VEXCannotGetResult.GetMessage());
    vex_int pos = node->GetPosition();
    // The condition is written second but evaluated first; when it is false, the jump passes over
    // the whole expression. That path leaves no value behind, which is why asking for a result is
    // an error.
    vex_int r = u.GenerateExpression(counter, node->GetChild(1), None, Condition);
    if (!VEXIsFlagResult(r))
        TestRegister(u, r, pos);
    // A negated answer turns the jump around, as in GenerateConditional, instead of costing an nf
    // instruction.
    vex_int jump = RecordJump(u, r == VEX_RESULT_NOT_FLAG ? VEX_VM_JF : VEX_VM_JNF, pos);
    u.GenerateExpression(counter, node->GetChild(0), param, 0);
    PatchJump(u, jump);
    return 0;
}

vex_int GenerateConstant(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    CheckTarget(u, param);
    // A constant has no side effects, so an unused one adds neither data nor code.
    if (!NeedsResult(flags))
        return 0;
    const tVEXVariant *value = node->GetValuePtr();
    vex_int d = u.AddData(value ? *value : tVEXVariant());
    vex_int n = NewTemp(counter);
    Emit(u, node->GetPosition(), VEX_VM_CONST, Reg(n), Con(d));
    return n;
}

// A member written with a leading dot becomes an ordinary member access whose object is resolved
// by GenerateWithObject.
vex_int GenerateWithMember(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    vex_int pos = node->GetPosition();
    return GenerateAsMember(u, counter, pos, NewNodeAt(u, VEX_NODE_WITH_OBJECT, pos), node->GetChild(0), param, flags);
}

vex_int GenerateWithObject(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    // The with statement already holds its object in a register, so no code is needed. Outside any
    // with statement a leading dot refers to the global object.
    if (vex_int r = InnermostWithRegister(u))
        return r;
    return GenerateGlobal(u, counter, node, param, flags);
}

// With the switch off, VEX_NODE_RAW_MEMBER goes to GenerateRawMember and VEX_NODE_THROUGH_PROPERTY
// to GenerateThroughProperty. With it on, the comparison gives the opposite answer for both.
vex_int GenerateRawOrProperty(Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags)
{
    // The compatibility switch swaps the meanings of "&" and "*".
    if ((node->GetNodeType() == VEX_NODE_RAW_MEMBER) != NYXEngineUnaryAsteriskCompat)
        return GenerateRawMember(u, counter, node, param, flags);
    return GenerateThroughProperty(u, counter, node, param, flags);
}

// One generator per node type. Each runs in a frame of its own, so that the frames of the recursion
// stay as small as the node kind on the path needs.
using tGenerator = vex_int (*)(Unit &, vex_int &, tVEXExprNode *, tVEXSubParam, vex_int32);

tGenerator GeneratorOf(vex_int type)
{
    switch (type)
    {
    case VEX_TK_COMMA:
        return [](Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags) {
            // The left side is generated without asking for a result, for its effects only. The
            // right side receives the parameter and the flags, so it is both the value and the
            // possible target of the whole expression.
            u.GenerateExpression(counter, node->GetChild(0), None, 0);
            return u.GenerateExpression(counter, node->GetChild(1), param, flags);
        };
    case VEX_TK_ASSIGN:
        return GenerateAssign;
    case VEX_TK_BAND_ASSIGN: case VEX_TK_BOR_ASSIGN: case VEX_TK_BXOR_ASSIGN: case VEX_TK_SUB_ASSIGN:
    case VEX_TK_ADD_ASSIGN: case VEX_TK_MOD_ASSIGN: case VEX_TK_DIV_ASSIGN: case VEX_TK_IDIV_ASSIGN:
    case VEX_TK_MUL_ASSIGN: case VEX_TK_LOR_ASSIGN: case VEX_TK_LAND_ASSIGN: case VEX_TK_SHRU_ASSIGN:
    case VEX_TK_SHL_ASSIGN: case VEX_TK_SHR_ASSIGN:
        return GenerateOperatorAssign;
    case VEX_TK_DEC: case VEX_TK_INC: case VEX_TK_DELETE: case VEX_NODE_POST_DEC: case VEX_NODE_POST_INC:
        return GenerateUpdate;
    case VEX_TK_SWAP:
        return GenerateSwap;
    case VEX_TK_QUESTION:
        return GenerateConditional;
    case VEX_TK_LOR: case VEX_TK_LAND:
        return GenerateLogical;
    case VEX_TK_BOR: case VEX_TK_BXOR: case VEX_TK_BAND: case VEX_TK_SHR: case VEX_TK_SHL: case VEX_TK_SHRU:
    case VEX_TK_MOD: case VEX_TK_DIV: case VEX_TK_IDIV: case VEX_TK_MUL: case VEX_TK_ADD: case VEX_TK_SUB:
        return GenerateBinary;
    case VEX_TK_NE: case VEX_TK_EQ: case VEX_TK_STRICT_NE: case VEX_TK_STRICT_EQ:
    case VEX_TK_LT: case VEX_TK_GT: case VEX_TK_LE: case VEX_TK_GE:
        return GenerateComparison;
    case VEX_TK_NOT:
        return GenerateNot;
    case VEX_TK_BNOT: case VEX_TK_SHARP: case VEX_TK_DOLLAR: case VEX_TK_ISVALID: case VEX_TK_INVALIDATE:
    case VEX_TK_INT: case VEX_TK_REAL: case VEX_TK_STRING: case VEX_TK_OCTET: case VEX_NODE_PLUS:
    case VEX_NODE_NEGATE: case VEX_NODE_EVAL:
        return GenerateUnary;
    case VEX_TK_TYPEOF:
        return GenerateTypeof;
    case VEX_TK_INSTANCEOF:
        return GenerateInstanceof;
    case VEX_TK_INCONTEXTOF:
        return GenerateIncontextof;
    case VEX_TK_IF:
        return GenerateConditionalEvaluation;
    case VEX_TK_CONSTANT:
        return GenerateConstant;
    case VEX_TK_VOID:
        return [](Unit &u, vex_int &, tVEXExprNode *, tVEXSubParam param, vex_int32) -> vex_int {
            CheckTarget(u, param);
            return 0;
        };
    case VEX_TK_THIS:
        return [](Unit &u, vex_int &, tVEXExprNode *, tVEXSubParam param, vex_int32) -> vex_int {
            CheckTarget(u, param);
            // The this object has the fixed register -1, so no instruction is needed to load it.
            return -1;
        };
    case VEX_NODE_SCOPE:
        return [](Unit &u, vex_int &, tVEXExprNode *, tVEXSubParam, vex_int32) -> vex_int {
            // The last of the reserved registers holds the this proxy: with ReservedRegisters at 2
            // it is register -2, directly above the first local at -3.
            return -u.ReservedRegisters;
        };
    case VEX_TK_GLOBAL:
        return GenerateGlobal;
    case VEX_TK_IDENTIFIER:
        return GenerateIdentifier;
    case VEX_TK_REGEXP_LITERAL:
        return [](Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam, vex_int32 flags) {
            return GenerateRegExp(u, counter, node, flags);
        };
    case VEX_TK_DOT: case VEX_TK_LBRACKET:
        return GenerateMember;
    case VEX_NODE_RAW_MEMBER: case VEX_NODE_THROUGH_PROPERTY:
        return GenerateRawOrProperty;
    case VEX_TK_SUPER:
        return GenerateSuper;
    case VEX_NODE_WITH_MEMBER:
        return GenerateWithMember;
    case VEX_NODE_WITH_OBJECT:
        return GenerateWithObject;
    case VEX_TK_NEW: case VEX_TK_LPAREN:
        return [](Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam, vex_int32 flags) {
            return GenerateCall(u, counter, node, flags);
        };
    case VEX_NODE_CALL_ARG:
        return [](Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam, vex_int32) -> vex_int {
            // The registers of the arguments are handed over through CallArgStack and not through
            // the return value, so the caller must have pushed a list before.
            GenerateArgumentList(u, counter, node);
            return 0;
        };
    case VEX_TK_ELLIPSIS:
        return [](Unit &u, vex_int &, tVEXExprNode *, tVEXSubParam, vex_int32) -> vex_int {
            u.MarkCallEllipsis();
            return 0;
        };
    case VEX_NODE_ARRAY_LITERAL:
        return [](Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam, vex_int32 flags) {
            return GenerateArrayLiteral(u, counter, node, flags);
        };
    case VEX_NODE_DICT_LITERAL:
        return [](Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam, vex_int32 flags) {
            return GenerateDictLiteral(u, counter, node, flags);
        };
    case VEX_NODE_ARRAY_ITEM: case VEX_NODE_DICT_ITEM:
        return [](Unit &u, vex_int &counter, tVEXExprNode *node, tVEXSubParam, vex_int32) -> vex_int {
            GenerateLiteralItem(u, counter, node);
            return 0;
        };
    default:
        return nullptr; // other node types produce nothing
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Entry points

vex_int tVEXInterCodeContext::GenerateExpression(vex_int &counter, tVEXExprNode *node, tVEXSubParam param,
                                                 vex_int32 flags)
{
    // The result is a register number, or one of the two flag codes if the caller asked for a
    // condition. A null node gives register 0, so optional children can be passed without a check.
    if (!node)
        return 0;
    // The limit is tested before recursing, so a tree that is too deep ends in a syntax error and
    // not in an exhausted native stack. Generation then goes on with register 0.
    if (GenerateDepth >= VEX_GENERATE_DEPTH_LIMIT)
    {
        ReportSyntaxError(*this, u"expression nested too deeply");
        return 0;
    }
    tGenerator generate = GeneratorOf(node->GetNodeType());
    if (!generate)
        return 0;
    tDepthGuard guard(GenerateDepth);
    return generate(*this, counter, node, param, flags);
}

void tVEXInterCodeContext::ReleaseTemps(vex_int &counter, vex_int base)
{
    // A base of -1 stands for the unit's first temporary register, which releases everything a
    // statement has used.
    if (base == -1)
        base = TempBase;
    // The highest register used must be recorded before the counter drops. With counter 7 and base
    // 3, MaxTempRegister becomes at least 6 and the counter 3. A counter already below base is
    // left alone.
    if (counter - 1 > MaxTempRegister)
        MaxTempRegister = counter - 1;
    if (counter > base)
        counter = base;
}

void tVEXInterCodeContext::DeclareLocal(const vex_char *name, vex_int reg)
{
    vex_int pos = LexerPosition(*this);
    vex_int depth = Locals.Depth();
    if (depth < 1 || (Kind == VEX_CONTEXT_CLASS && depth < 2))
    {
        // Top-level code and a class body: the variable is a member of the this object.
        vex_int d = AddData(tVEXVariant(name ? name : u""));
        // The value goes into a member of register -1, the this object. Later uses of the name
        // find no local and are generated as member accesses.
        Emit(*this, pos, VEX_VM_SPDS, Reg(-1), Con(d), Reg(reg));
        return;
    }
    Locals.Declare(name);
    // The slot exists only after Declare, so the lookup has to follow it. The register formula
    // must stay the same as in GenerateLocal.
    vex_int L = -(Locals.Lookup(name) + ReservedRegisters + 1);
    // Register 0 means that no initial value was given. The variable is then cleared explicitly,
    // since its register may still hold a value from an earlier use.
    if (reg != 0)
        Emit(*this, pos, VEX_VM_CP, Reg(L), Reg(reg));
    else
        Emit(*this, pos, VEX_VM_CL, Reg(L));
}

void tVEXInterCodeContext::DeclareLocal(const vex_char *name)
{
    DeclareLocal(name, 0);
}

void tVEXInterCodeContext::DeclareLocalWithValue(const vex_char *name, tVEXExprNode *value)
{
    vex_int counter = TempBase;
    // The initial value is generated before the name is declared, so in "var x = x" the right side
    // still refers to the x visible outside.
    vex_int r = GenerateExpression(counter, value, None, Value);
    DeclareLocal(name, r);
    ReleaseTemps(counter);
}

void tVEXInterCodeContext::DeclareLocalFunction(const vex_char *name, vex_int dataIndex)
{
    vex_int n = TempBase;
    Emit(*this, LexerPosition(*this), VEX_VM_CONST, Reg(n), Con(dataIndex));
    DeclareLocal(name, n);
    // The function was loaded into n without going through the counter, so a counter of n + 1 is
    // passed in for ReleaseTemps to record n as used.
    vex_int counter = n + 1;
    ReleaseTemps(counter);
}

void tVEXInterCodeContext::EmitExpressionStatement(tVEXExprNode *node)
{
    vex_int counter = TempBase;
    // No flags are set, so generators can leave out values that nobody reads. Temporaries live no
    // longer than one statement, which is why each one starts at TempBase again.
    GenerateExpression(counter, node, None, 0);
    ReleaseTemps(counter);
}

// ---------------------------------------------------------------------------------------------------
// Argument lists of calls

void tVEXInterCodeContext::PushCallArgs()
{
    CallArgStack.emplace_back();
}

void tVEXInterCodeContext::AddCallArg(vex_int reg, vex_int kind)
{
    // An argument is valid only while a tCallArgsScope is alive, so an empty stack is an internal
    // error and not a mistake in the script.
    if (CallArgStack.empty())
        VEXThrowError(VEXInternalError.GetMessage());
    tFuncArg &args = CallArgStack.back();
    args.Items.push_back({reg, kind});
    // Remembered for the whole list, so that one spread argument anywhere in the call is enough to
    // mark it.
    if (kind == VEX_ARG_SPREAD_ARRAY || kind == VEX_ARG_SPREAD_UNNAMED)
        args.HasSpread = true;
}

void tVEXInterCodeContext::PopCallArgs()
{
    // Runs from the destructor of tCallArgsScope, so an empty stack is tolerated here and raises
    // no error.
    if (!CallArgStack.empty())
        CallArgStack.pop_back();
}

void tVEXInterCodeContext::MarkCallEllipsis()
{
    // Passing on the caller's own arguments with "f(...)" needs a function to take them from.
    // Elsewhere this is an error in the script: it is reported, and generation continues.
    if (Kind != VEX_CONTEXT_FUNCTION && Kind != VEX_CONTEXT_EXPR_FUNCTION)
        ReportError(*this, VEXCannotOmit.GetMessage());
    if (CallArgStack.empty())
        VEXThrowError(VEXInternalError.GetMessage());
    CallArgStack.back().IsEllipsis = true;
}
