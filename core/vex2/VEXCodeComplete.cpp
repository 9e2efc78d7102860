// Completing a code unit: the closing instructions, the unit's place in its parent, the registration
// code at the start, jump threading and the conversion of jump offsets to bytes, the frozen constants,
// and the release of everything only compilation needed. This is the only place where code already
// emitted is moved.
#include "VEXCodeGenInternal.h"

#include "VEXError.h"
#include "VEXExprNode.h"
#include "VEXLexer.h"
#include "VEXMessage.h"
#include "VEXObjectTracking.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

using namespace vex_codegen;

bool VEXByteCodeCompileMode = false;

namespace {

using Unit = tVEXInterCodeContext;

[[noreturn]] void ThrowOutOfMemory(Unit &u)
{
    if (u.OwnerBlock)
        VEXThrowScriptError(VEXInsufficientMem.GetMessage(), u.OwnerBlock->GetScriptBlock(), 0);
    VEXThrowError(VEXInsufficientMem.GetMessage());
}

// Reallocates a new[] array of count used elements to exactly newCapacity elements.
template <typename T>
void Reallocate(Unit &u, T *&array, vex_int count, vex_int newCapacity)
{
    T *fresh;
    try
    {
        fresh = new T[newCapacity];
    }
    catch (const std::bad_alloc &)
    {
        ThrowOutOfMemory(u);
    }
    std::copy(array, array + std::min(count, newCapacity), fresh);
    delete[] array;
    array = fresh;
}

bool IsConditionalJump(vex_int32 opcode)
{
    return opcode == VEX_VM_JF || opcode == VEX_VM_JNF;
}

// The object value of a unit (no this object), as members and constants hold it.
tVEXVariant ObjectValueOf(Unit &u)
{
    return tVEXVariant(static_cast<iVEXDispatch2 *>(&u), nullptr);
}

// Moves the code at position at and after it up by count words, then copies the words in.
void InsertWords(Unit &u, const Unit::tFixData &fix)
{
    vex_int p = fix.InsertPosition;
    vex_int tail = p + fix.OldLength;
    vex_int k = fix.NewLength - fix.OldLength;
    if (p < 0 || tail > u.CodeLength)
        VEXThrowError(VEXInternalError.GetMessage());
    u.HandlersFor = nullptr;

    // The instruction and its target move together: offsets stay as they are.
    for (vex_int &at : u.PendingJumps)
        if (at >= tail)
            at += k;
    if (k > 0)
    {
        if (u.CodeLength > INT_MAX - k)
            ThrowOutOfMemory(u);
        if (u.CodeLength + k > u.CodeCapacity)
        {
            Reallocate(u, u.Code, u.CodeLength, u.CodeLength + k);
            u.CodeCapacity = u.CodeLength + k;
        }
    }
    if (tail < u.CodeLength)
    {
        std::copy_backward(u.Code + tail, u.Code + u.CodeLength, u.Code + u.CodeLength + k);
        for (vex_int i = 0; i < u.PositionCount; i++)
            if (u.Positions[i].CodePos >= tail)
                u.Positions[i].CodePos += k;
    }
    std::copy(fix.Words.begin(), fix.Words.end(), u.Code + p);
    u.CodeLength += k;
}

// Follows the chain of jumps that the jump at position j leads into and returns the final target.
// A chain stops at a zero offset and at any position it has already passed (jumps that lead into each
// other in a ring, as a loop whose only statement re-enters it); the last target reached is kept.
vex_int ThreadJump(Unit &u, vex_int j, std::vector<vex_int> &visitedBy)
{
    vex_int32 o = u.Code[j];
    vex_int t = j + u.Code[j + 1];
    bool conditional = IsConditionalJump(o);
    vex_int32 opposite = o == VEX_VM_JF ? VEX_VM_JNF : VEX_VM_JF;
    for (;;)
    {
        if (t < 0 || t + 1 >= u.CodeLength || visitedBy[t] == j)
            return t;
        vex_int32 at = u.Code[t];
        if (at == VEX_VM_JMP || (conditional && at == o))
        {
            visitedBy[t] = j;
            vex_int offset = u.Code[t + 1];
            if (offset == 0)
                return t;
            t += offset;
        }
        else if (conditional && at == opposite)
        {
            // It can never jump: the flag is what made this one not jump.
            visitedBy[t] = j;
            t += 2;
        }
        else
            return t;
    }
}

} // namespace

void tVEXInterCodeContext::CompleteCode()
{
    if (Kind == VEX_CONTEXT_CLASS && SuperGetterContext)
        SuperGetterContext->CompleteCode();

    bool runs = Kind != VEX_CONTEXT_PROPERTY && Kind != VEX_CONTEXT_SUPER_CLASS_GETTER;
    if (runs)
    {
        // A function that runs off its end returns void.
        Emit(*this, LexerPosition(*this), VEX_VM_SRV, Reg(0));
        Emit(*this, -1, VEX_VM_RET);
    }

    RegisterInParent();

    // A super-class getter proxy runs code too: its jumps (a conditional super-class expression) are
    // threaded and turned into bytes like any other unit's.
    if (Kind != VEX_CONTEXT_PROPERTY)
        ApplyInsertsAndJumps();

    if (!Data)
    {
        Data = new tVEXVariant[PendingDataCount];
        for (vex_int i = 0; i < PendingDataCount; i++)
            Data[i] = *PendingData[i];
        DataCount = PendingDataCount;
        for (vex_int i = 0; i < PendingDataCount; i++)
            delete PendingData[i];
        delete[] PendingData;
        PendingData = nullptr;
        PendingDataCount = PendingDataCapacity = 0;
    }

    if (Kind == VEX_CONTEXT_SUPER_CLASS_GETTER)
        LocalCount = 2;
    else
    {
        Locals.UpdatePeak();
        LocalCount = Locals.peak_slots;
    }

    SuperClassNode = nullptr;
    FreeNodes();

    if (PositionCount > 0 && PositionCount < PositionCapacity)
    {
        Reallocate(*this, Positions, PositionCount, PositionCount);
        PositionCapacity = PositionCount;
    }
    if (CodeLength > 0 && CodeLength < CodeCapacity)
    {
        Reallocate(*this, Code, CodeLength, CodeLength);
        CodeCapacity = CodeLength;
    }

    if (VEXIsObjectTrackingOn())
        VEXSetTrackedObjectType(static_cast<tVEXCustomObject *>(this), DescribeQualified());

    std::vector<tFuncArg>().swap(CallArgStack);
    std::vector<tArrayArg>().swap(LiteralStack);
    std::vector<tNestData>().swap(NestStack);
    std::vector<vex_int>().swap(PendingJumps);
    std::vector<tFixData>().swap(PendingInserts);
    std::vector<tNonLocalFunctionDecl>().swap(DeferredFunctions);
}

void tVEXInterCodeContext::RegisterInParent()
{
    tVEXInterCodeContext *parent = ParentContext;
    if (!parent)
        return;
    switch (Kind)
    {
    case VEX_CONTEXT_PROPERTY_SETTER:
    case VEX_CONTEXT_PROPERTY_GETTER: {
        VEXSetContextLink(Kind == VEX_CONTEXT_PROPERTY_SETTER ? parent->SetterContext : parent->GetterContext, this);
        return;
    }
    case VEX_CONTEXT_FUNCTION:
    case VEX_CONTEXT_PROPERTY:
    case VEX_CONTEXT_CLASS:
        break;
    default:
        return;
    }

    const vex_char *name = ContextName ? ContextName : u"";
    tVEXVariant self = ObjectValueOf(*this);
    vex_int functionData = -1;
    if (parent->Kind == VEX_CONTEXT_TOP_LEVEL)
    {
        // The top-level code makes the member when it starts (its prologue, ApplyInsertsAndJumps).
        functionData = parent->AddData(self);
        vex_int nameData = parent->AddData(tVEXVariant(name));
        parent->DeferredFunctions.push_back(
            {functionData, nameData, Kind == VEX_CONTEXT_FUNCTION || Kind == VEX_CONTEXT_PROPERTY});
    }
    if (Kind == VEX_CONTEXT_FUNCTION && parent->Kind == VEX_CONTEXT_FUNCTION)
    {
        // A function nested in a function is also a local variable of its parent, set where its
        // declaration stands.
        if (functionData == -1)
            functionData = parent->AddData(self);
        parent->DeclareLocalFunction(name, functionData);
    }
    if (parent->Kind != VEX_CONTEXT_FUNCTION && parent->Kind != VEX_CONTEXT_CLASS)
        return;
    if (VEXByteCodeCompileMode)
    {
        if (!LoadTimeMembers)
            LoadTimeMembers = std::make_unique<std::vector<tProperty>>();
        LoadTimeMembers->push_back({name, this});
    }
    parent->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, name, nullptr, &self, parent);
}

void tVEXInterCodeContext::ApplyInsertsAndJumps()
{
    // The prologue: a class copies its members into the new instance; top-level code makes the
    // functions, properties and classes it declares members of its this object.
    if (Kind == VEX_CONTEXT_CLASS)
    {
        const vex_int32 regmember = VEX_VM_REGMEMBER;
        PendingInserts.emplace_back(RegistrationPoint, 0, &regmember, 1, true);
    }
    if (!DeferredFunctions.empty())
    {
        if (MaxTempRegister < 1)
            MaxTempRegister = 1;
        std::vector<vex_int32> words;
        for (const tNonLocalFunctionDecl &decl : DeferredFunctions)
        {
            words.insert(words.end(), {VEX_VM_CONST, Reg(1), Con(decl.FunctionData)});
            if (decl.RebindThis)
                words.insert(words.end(), {VEX_VM_CHGTHIS, Reg(1), Reg(-1)});
            words.insert(words.end(), {VEX_VM_SPDS, Reg(-1), Con(decl.NameData), Reg(1)});
        }
        words.insert(words.end(), {VEX_VM_CL, Reg(1)});
        PendingInserts.emplace_back(RegistrationPoint, 0, words.data(), static_cast<vex_int>(words.size()), true);
        DeferredFunctions.clear();
    }

    SortPositions();
    for (const tFixData &fix : PendingInserts)
        InsertWords(*this, fix);

    std::vector<vex_int> visitedBy(static_cast<std::size_t>(CodeLength), -1);
    for (vex_int j : PendingJumps)
    {
        if (j < 0 || j + 1 >= CodeLength)
            VEXThrowError(VEXInternalError.GetMessage());
        Code[j + 1] = ThreadJump(*this, j, visitedBy) - j;
    }
    for (vex_int j : PendingJumps)
        Code[j + 1] *= VEX_CODE_WORD_BYTES;

    PendingJumps.clear();
    PendingInserts.clear();
}

vex_int tVEXInterCodeContext::StoreObjectValue()
{
    tVEXLexicalAnalyzer *lexer = OwnerBlock ? OwnerBlock->GetLexicalAnalyzer() : nullptr;
    if (!lexer)
        VEXThrowError(VEXInternalError.GetMessage());
    return lexer->StoreValue(ObjectValueOf(*this));
}
