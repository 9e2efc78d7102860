// Statement code generation. The parser calls these generators in source order at fixed points of each
// statement rule, and each emits its share of the code at once: a statement's code is complete when its
// rule is reduced. Open statements are kept as nest records; forward jumps are emitted with offset 0
// and patched by a later generator; every jump is also recorded for completion, which threads them
// and turns their offsets into bytes.
#include "VEXCodeGenInternal.h"

#include "VEXError.h"
#include "VEXExprNode.h"
#include "VEXMessage.h"

using namespace vex_codegen;

void vex_codegen::ReportError(tVEXInterCodeContext &u, const vex_char *message)
{
    if (!u.OwnerBlock)
        VEXThrowError(message); // a unit outside any block has nowhere to report to
    VEXReportCompileError(message, u.OwnerBlock, -1);
}

namespace {

using Unit = tVEXInterCodeContext;
using tNestData = Unit::tNestData;

// The error of an End operation that does not find its record: only error recovery leaves the nest
// stack in such a state.
void ReportNestingError(Unit &u)
{
    ReportError(u, u"syntax error");
}

bool TopIs(const Unit &u, vex_uint8 kind)
{
    return !u.NestStack.empty() && u.NestStack.back().kind == kind;
}

tNestData &PushNest(Unit &u, vex_uint8 kind)
{
    u.NestStack.emplace_back();
    tNestData &record = u.NestStack.back();
    record.kind = kind;
    return record;
}

void PatchAll(Unit &u, const std::vector<vex_int> &fixups)
{
    for (vex_int at : fixups)
        PatchJump(u, at);
}

// Evaluates a condition for a jump; true when the flag then holds its truth value, false when it holds
// the negation.
bool GenerateCondition(Unit &u, tVEXExprNode *condition)
{
    vex_int counter = u.TempBase;
    vex_int r = u.GenerateExpression(counter, condition, {}, VEX_GEN_NEED_RESULT | VEX_GEN_CONDITION);
    bool truth = r != VEX_RESULT_NOT_FLAG;
    if (!VEXIsFlagResult(r))
        Emit(u, condition ? condition->GetPosition() : -1, VEX_VM_TT, Reg(r));
    u.ReleaseTemps(counter);
    return truth;
}

vex_int32 JumpOnFalse(bool truth)
{
    return truth ? VEX_VM_JNF : VEX_VM_JF;
}

vex_int32 JumpOnTrue(bool truth)
{
    return truth ? VEX_VM_JF : VEX_VM_JNF;
}

// Evaluates value into the first free temporary, which stays reserved (TempBase raised) for the whole
// switch or with statement. Returns that register.
vex_int ReserveValueRegister(Unit &u, tVEXExprNode *value)
{
    vex_int counter = u.TempBase;
    vex_int r = u.GenerateExpression(counter, value, {}, VEX_GEN_NEED_RESULT);
    vex_int b = u.TempBase;
    if (r != b)
        Emit(u, value ? value->GetPosition() : -1, VEX_VM_CP, Reg(b), Reg(r));
    u.TempBase++;
    if (u.MaxTempRegister < b)
        u.MaxTempRegister = b;
    u.ReleaseTemps(counter);
    return b;
}

// The innermost loop record (or switch record, for a break) that a break or continue leaves to, after
// emitting the extry of every try block left on the way; -1, reported, when there is none.
vex_int LeaveForLoop(Unit &u, bool isBreak)
{
    vex_int target = -1;
    for (vex_int i = static_cast<vex_int>(u.NestStack.size()) - 1; i >= 0 && target < 0; i--)
    {
        vex_uint8 kind = u.NestStack[i].kind;
        if (kind == VEX_NEST_WHILE || kind == VEX_NEST_DO_WHILE || kind == VEX_NEST_FOR ||
            (isBreak && kind == VEX_NEST_SWITCH))
            target = i;
    }
    if (target < 0)
    {
        ReportError(u, VEXMisplacedBreakContinue.GetMessage());
        return -1;
    }
    vex_int pos = LexerPosition(u);
    for (vex_int i = static_cast<vex_int>(u.NestStack.size()) - 1; i > target; i--)
        if (u.NestStack[i].kind == VEX_NEST_TRY)
            Emit(u, pos, VEX_VM_EXTRY);
    return target;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Blocks

void tVEXInterCodeContext::OpenScope()
{
    Locals.PushScope();
    PushNest(*this, VEX_NEST_BLOCK).variable_count = Locals.SlotTotal();
}

void tVEXInterCodeContext::CloseScope()
{
    if (!TopIs(*this, VEX_NEST_BLOCK))
        return ReportNestingError(*this);
    NestStack.pop_back();
    Locals.PopScope();
}

// ---------------------------------------------------------------------------------------------------
// if / else

void tVEXInterCodeContext::BeginIf()
{
    PushNest(*this, VEX_NEST_IF);
}

void tVEXInterCodeContext::IfTest(tVEXExprNode *condition)
{
    if (!TopIs(*this, VEX_NEST_IF))
        return ReportNestingError(*this);
    bool truth = GenerateCondition(*this, condition);
    NestStack.back().fixup1 = RecordJump(*this, JumpOnFalse(truth), LexerPosition(*this));
}

void tVEXInterCodeContext::EndIf()
{
    if (!TopIs(*this, VEX_NEST_IF))
        return ReportNestingError(*this);
    vex_int jump = NestStack.back().fixup1;
    PatchJump(*this, jump);
    LastIfJump = jump;
    NestStack.pop_back();
}

void tVEXInterCodeContext::BeginElse()
{
    // The if statement is complete when "else" is read: its false jump, patched to the end of the
    // then-part, moves past the jump that now skips the else-part.
    tNestData &record = PushNest(*this, VEX_NEST_ELSE);
    record.fixup1 = RecordJump(*this, VEX_VM_JMP, LexerPosition(*this));
    if (LastIfJump >= 0 && LastIfJump < CodeLength && (Code[LastIfJump] == VEX_VM_JF || Code[LastIfJump] == VEX_VM_JNF))
        PatchJump(*this, LastIfJump);
}

void tVEXInterCodeContext::EndElse()
{
    if (!TopIs(*this, VEX_NEST_ELSE))
        return ReportNestingError(*this);
    PatchJump(*this, NestStack.back().fixup1);
    NestStack.pop_back();
}

// ---------------------------------------------------------------------------------------------------
// Loops

void tVEXInterCodeContext::BeginWhile(bool isDo)
{
    PushNest(*this, isDo ? VEX_NEST_DO_WHILE : VEX_NEST_WHILE).loop_start = CodeLength;
}

void tVEXInterCodeContext::WhileTest(tVEXExprNode *condition, bool isDo)
{
    if (!TopIs(*this, isDo ? VEX_NEST_DO_WHILE : VEX_NEST_WHILE))
        return ReportNestingError(*this);
    if (!isDo)
    {
        bool truth = GenerateCondition(*this, condition);
        NestStack.back().exit_fixups.push_back(RecordJump(*this, JumpOnFalse(truth), LexerPosition(*this)));
        return;
    }
    PatchContinueJumps(NestStack.back());
    bool truth = GenerateCondition(*this, condition);
    EmitJumpTo(*this, JumpOnTrue(truth), NestStack.back().loop_start, LexerPosition(*this));
}

void tVEXInterCodeContext::EndWhile(bool isDo)
{
    if (!TopIs(*this, isDo ? VEX_NEST_DO_WHILE : VEX_NEST_WHILE))
        return ReportNestingError(*this);
    if (!isDo)
        EmitJumpTo(*this, VEX_VM_JMP, NestStack.back().loop_start, LexerPosition(*this));
    PatchExitJumps();
    NestStack.pop_back();
}

void tVEXInterCodeContext::BeginFor(bool declares)
{
    PushNest(*this, VEX_NEST_FOR);
    // A declared loop variable lives in a scope of its own: its block record lies on top of the for
    // record, and the loop's start, condition jump and update go to the top record.
    if (declares)
        OpenScope();
    NestStack.back().flag = declares;
}

void tVEXInterCodeContext::ForTest(tVEXExprNode *condition)
{
    if (NestStack.empty())
        return ReportNestingError(*this);
    NestStack.back().loop_start = CodeLength;
    if (!condition)
        return;
    bool truth = GenerateCondition(*this, condition);
    NestStack.back().exit_fixups.push_back(RecordJump(*this, JumpOnFalse(truth), LexerPosition(*this)));
}

void tVEXInterCodeContext::SetForUpdate(tVEXExprNode *update)
{
    if (NestStack.empty())
        return ReportNestingError(*this);
    NestStack.back().update_node = update;
}

void tVEXInterCodeContext::EndFor()
{
    if (!TopIs(*this, VEX_NEST_FOR) && !TopIs(*this, VEX_NEST_BLOCK))
        return ReportNestingError(*this);
    std::size_t top = NestStack.size() - 1;
    // "continue" lands on the update, whichever record the loop's continues went to.
    if (NestStack[top].kind == VEX_NEST_FOR)
        PatchContinueJumps(NestStack[top]);
    if (top > 0 && NestStack[top - 1].kind == VEX_NEST_FOR)
        PatchContinueJumps(NestStack[top - 1]);
    if (tVEXExprNode *update = NestStack[top].update_node)
        EmitExpressionStatement(update);
    EmitJumpTo(*this, VEX_VM_JMP, NestStack[top].loop_start, LexerPosition(*this));
    PatchExitJumps();
    if (NestStack[top].flag)
    {
        CloseScope();
        PatchExitJumps();
    }
    if (!NestStack.empty())
        NestStack.pop_back();
}

// ---------------------------------------------------------------------------------------------------
// Jumps out of statements

void tVEXInterCodeContext::EmitBreak()
{
    vex_int target = LeaveForLoop(*this, true);
    if (target >= 0)
        NestStack[target].exit_fixups.push_back(RecordJump(*this, VEX_VM_JMP, LexerPosition(*this)));
}

void tVEXInterCodeContext::EmitContinue()
{
    // A switch is passed over: "continue" inside a switch continues the enclosing loop.
    vex_int target = LeaveForLoop(*this, false);
    if (target < 0)
        return;
    if (NestStack[target].kind == VEX_NEST_WHILE)
        EmitJumpTo(*this, VEX_VM_JMP, NestStack[target].loop_start, LexerPosition(*this));
    else
        NestStack[target].continue_fixups.push_back(RecordJump(*this, VEX_VM_JMP, LexerPosition(*this)));
}

void tVEXInterCodeContext::EmitDebugger()
{
    Emit(*this, LexerPosition(*this), VEX_VM_DEBUGGER);
}

void tVEXInterCodeContext::PatchExitJumps()
{
    if (!NestStack.empty())
        PatchAll(*this, NestStack.back().exit_fixups);
}

void tVEXInterCodeContext::PatchContinueJumps(tNestData &record)
{
    PatchAll(*this, record.continue_fixups);
}

// ---------------------------------------------------------------------------------------------------
// switch

void tVEXInterCodeContext::BeginSwitch(tVEXExprNode *value)
{
    PushNest(*this, VEX_NEST_SWITCH).flag = true; // no label yet
    vex_int b = ReserveValueRegister(*this, value);
    NestStack.back().ref_register = b;
    OpenScope();
}

void tVEXInterCodeContext::CaseLabel(tVEXExprNode *value)
{
    // A label stands directly in the switch body: on the nest stack the section's block, the block of
    // the braces, then the switch.
    std::size_t n = NestStack.size();
    if (n < 3 || NestStack[n - 1].kind != VEX_NEST_BLOCK || NestStack[n - 2].kind != VEX_NEST_BLOCK ||
        NestStack[n - 3].kind != VEX_NEST_SWITCH)
        return ReportError(*this, VEXMisplacedCase.GetMessage());
    std::size_t s = n - 3;
    vex_int pos = LexerPosition(*this);

    // The previous section falls through past the test that follows.
    vex_int fallThrough = -1;
    if (!NestStack[s].flag)
        fallThrough = RecordJump(*this, VEX_VM_JMP, pos);
    CloseScope();
    if (NestStack[s].fixup1 != -1)
        PatchJump(*this, NestStack[s].fixup1); // the previous test's failure lands on this test

    if (value)
    {
        vex_int counter = TempBase;
        vex_int r = GenerateExpression(counter, value, {}, VEX_GEN_NEED_RESULT);
        Emit(*this, value->GetPosition(), VEX_VM_CEQ, Reg(NestStack[s].ref_register), Reg(r));
        ReleaseTemps(counter);
        NestStack[s].fixup1 = RecordJump(*this, VEX_VM_JNF, pos);
    }
    else
    {
        // A default never matches in the chain of tests: it runs when every test has failed.
        NestStack[s].fixup1 = RecordJump(*this, VEX_VM_JMP, pos);
        NestStack[s].fixup2 = CodeLength;
    }
    if (fallThrough != -1)
        PatchJump(*this, fallThrough);
    NestStack[s].flag = false;
    OpenScope();
}

void tVEXInterCodeContext::EndSwitch()
{
    CloseScope();
    if (!TopIs(*this, VEX_NEST_SWITCH))
        return ReportNestingError(*this);
    vex_int pos = LexerPosition(*this);
    tNestData &record = NestStack.back();
    vex_int toEnd = -1;
    if (!record.flag)
        toEnd = RecordJump(*this, VEX_VM_JMP, pos); // the last section ends the switch
    if (record.fixup1 != -1)
        PatchJump(*this, record.fixup1);
    if (record.fixup2 != -1)
        EmitJumpTo(*this, VEX_VM_JMP, record.fixup2, pos); // no case matched: the default section
    if (toEnd != -1)
        PatchJump(*this, toEnd);
    PatchExitJumps();
    TempBase--;
    NestStack.pop_back();
}

// ---------------------------------------------------------------------------------------------------
// with

void tVEXInterCodeContext::BeginWith(tVEXExprNode *object)
{
    vex_int b = ReserveValueRegister(*this, object);
    PushNest(*this, VEX_NEST_WITH).ref_register = b;
    OpenScope();
}

void tVEXInterCodeContext::EndWith()
{
    CloseScope();
    if (!TopIs(*this, VEX_NEST_WITH))
        return ReportNestingError(*this);
    TempBase--;
    NestStack.pop_back();
}

// ---------------------------------------------------------------------------------------------------
// return and throw

void tVEXInterCodeContext::EmitReturn(tVEXExprNode *value)
{
    if (value)
    {
        vex_int counter = TempBase;
        vex_int r = GenerateExpression(counter, value, {}, VEX_GEN_NEED_RESULT);
        Emit(*this, value->GetPosition(), VEX_VM_SRV, Reg(r));
        ReleaseTemps(counter);
    }
    else
        Emit(*this, LexerPosition(*this), VEX_VM_SRV, Reg(0));
    if (MaxTempRegister < TempBase - 1)
        MaxTempRegister = TempBase - 1;
    vex_int pos = LexerPosition(*this);
    for (const tNestData &record : NestStack)
        if (record.kind == VEX_NEST_TRY)
            Emit(*this, pos, VEX_VM_EXTRY);
    Emit(*this, pos, VEX_VM_RET);
}

void tVEXInterCodeContext::EmitThrow(tVEXExprNode *value)
{
    vex_int counter = TempBase;
    vex_int r = GenerateExpression(counter, value, {}, VEX_GEN_NEED_RESULT);
    Emit(*this, value ? value->GetPosition() : LexerPosition(*this), VEX_VM_THROW, Reg(r));
    ReleaseTemps(counter);
}

// ---------------------------------------------------------------------------------------------------
// try / catch
//
// Layout: entry Lc, %e; try body; extry; jmp L2; Lc: [cp %v, %e]; catch body; L2.

void tVEXInterCodeContext::BeginTry()
{
    tNestData &record = PushNest(*this, VEX_NEST_TRY);
    vex_int e = TempBase;
    record.fixup1 = CodeLength;
    PendingJumps.push_back(CodeLength);
    Emit(*this, LexerPosition(*this), VEX_VM_ENTRY, 0, Reg(e));
    if (MaxTempRegister < e)
        MaxTempRegister = e;
}

void tVEXInterCodeContext::BeginCatch(const vex_char *name)
{
    if (!TopIs(*this, VEX_NEST_TRY))
        return ReportNestingError(*this);
    vex_int pos = LexerPosition(*this);
    Emit(*this, pos, VEX_VM_EXTRY);
    vex_int skip = RecordJump(*this, VEX_VM_JMP, pos);
    tNestData &record = NestStack.back();
    record.fixup2 = skip;
    PatchJump(*this, record.fixup1);
    record.kind = VEX_NEST_CATCH;
    if (!name)
        return;
    // The caught value is in the register that the entry instruction names.
    vex_int e = VEXOperandIndex(Code[record.fixup1 + 2]);
    record.flag = true;
    OpenScope();
    DeclareLocal(name, e);
}

void tVEXInterCodeContext::EndTry()
{
    std::size_t n = NestStack.size();
    if (n >= 2 && NestStack[n - 2].kind == VEX_NEST_CATCH && NestStack[n - 2].flag)
        CloseScope();
    if (!TopIs(*this, VEX_NEST_CATCH))
        return ReportNestingError(*this);
    PatchJump(*this, NestStack.back().fixup2);
    NestStack.pop_back();
}

// ---------------------------------------------------------------------------------------------------
// Parameters

void tVEXInterCodeContext::AddParameter(const vex_char *name, tVEXExprNode *defaultValue)
{
    Locals.Declare(name);
    vex_int p = -(ArgCount + ReservedRegisters + 1);
    if (defaultValue)
    {
        // The default replaces only a void argument (missing or passed as void).
        vex_int pos = LexerPosition(*this);
        Emit(*this, pos, VEX_VM_CDEQ, Reg(p), Reg(0));
        vex_int skip = RecordJump(*this, VEX_VM_JNF, pos);
        vex_int counter = TempBase;
        vex_int r = GenerateExpression(counter, defaultValue, {}, VEX_GEN_NEED_RESULT);
        Emit(*this, defaultValue->GetPosition(), VEX_VM_CP, Reg(p), Reg(r));
        ReleaseTemps(counter);
        PatchJump(*this, skip);
    }
    ArgCount++;
}

void tVEXInterCodeContext::SetRestParameter(const vex_char *name)
{
    if (!name)
    {
        FirstUnnamedArg = ArgCount;
        return;
    }
    RestArgIndex = ArgCount;
    Locals.Declare(name);
}

void tVEXInterCodeContext::SetSetterParameter(const vex_char *name)
{
    Locals.Declare(name);
    ArgCount = 1;
}

// ---------------------------------------------------------------------------------------------------
// Classes

void tVEXInterCodeContext::AddSuperClass(tVEXExprNode *superClass, bool single)
{
    vex_int pos = superClass ? superClass->GetPosition() : LexerPosition(*this);

    // The super class is rebound to the new instance and called, which adds its members to it.
    vex_int counter = TempBase;
    vex_int r = GenerateExpression(counter, superClass, {}, VEX_GEN_NEED_RESULT);
    Emit(*this, pos, VEX_VM_CHGTHIS, Reg(r), Reg(-1));
    Emit(*this, pos, VEX_VM_CALL, Reg(0), Reg(r), 0);
    ReleaseTemps(counter);

    if (single)
        SuperClassNode = superClass;
    RegistrationPoint = CodeLength;

    // Each super class gets an entry point of its own in the super-class getter proxy, which computes
    // the expression again and returns it.
    if (!SuperGetterContext)
        SuperGetterContext = new tVEXInterCodeContext(this, ContextName, VEX_CONTEXT_SUPER_CLASS_GETTER, OwnerBlock);
    tVEXInterCodeContext &getter = *SuperGetterContext;
    getter.SuperClassEntryPoints.push_back(getter.CodeLength);
    vex_int getterCounter = getter.TempBase;
    vex_int value = getter.GenerateExpression(getterCounter, superClass, {}, VEX_GEN_NEED_RESULT);
    Emit(getter, pos, VEX_VM_SRV, Reg(value));
    Emit(getter, pos, VEX_VM_RET);
    Emit(getter, pos, VEX_VM_NOP);
    getter.ReleaseTemps(getterCounter);
}
