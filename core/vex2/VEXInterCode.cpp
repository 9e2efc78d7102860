/*
 * Manages the storage and lifetime of a code unit and turns its positions into readable text.
 * While a script compiles, words and constants are appended to growing arrays, with a side table
 * tying code positions to source positions; a loaded unit instead adopts finished arrays.
 * Warnings, position descriptions and compile errors are all worded through the owning block,
 * which also receives the console output. One release routine serves finalization, destruction, a
 * failed class construction and the end of the last run, so it has to tolerate being called again
 * on a unit it has already emptied.
 */
#include "VEXInterCode.h"

#include "VEXError.h"
#include "VEXGlobalStringMap.h"
#include "VEXInterpreterPrivate.h"
#include "VEXLexer.h"
#include "VEXMessage.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>

namespace {

// Per-kind settings. Both numbers are needed while a unit is constructed, so they come from a
// table and not from the unit.
struct tKindRecord
{
    const vex_char *Name;
    // Goes to the tVEXCustomObject constructor as the size setting of the unit's member table.
    vex_int MemberTableBits;
    vex_int ReservedRegisters;
};

// Indexed by tVEXContextType.
constexpr tKindRecord KindRecords[] = {
    {u"top level script", 0, 2},
    {u"function", 1, 2},
    {u"function expression", 1, 2},
    {u"property", 1, 0},
    {u"property setter", 0, 2},
    {u"property getter", 0, 2},
    {u"class", 3, 2},
    {u"super class getter proxy", 0, 2},
};
constexpr vex_int KindCount = sizeof(KindRecords) / sizeof(KindRecords[0]);

// Answers null for a kind past the end of the table; each caller then supplies its own fallback.
const tKindRecord *FindKind(tVEXContextType kind)
{
    return kind < KindCount ? &KindRecords[kind] : nullptr;
}

[[noreturn]] void ThrowInsufficientMemory(iVEXCodeUnitBlock *block, vex_int sourcePos)
{
    // With a block the error carries a script position; without one only the plain message can be
    // raised.
    if (block)
        VEXThrowScriptError(VEXInsufficientMem.GetMessage(), block->GetScriptBlock(), sourcePos);
    VEXThrowError(VEXInsufficientMem.GetMessage());
}

// Grows a new[] array of count used elements by step elements. Capacities stay within 32 bits.
template <typename T>
void GrowArray(T *&array, vex_int count, vex_int &capacity, vex_int step, iVEXCodeUnitBlock *block,
               vex_int sourcePos)
{
    // Tested before the addition, because the signed sum itself would overflow. With a step of 256
    // the largest capacity that may still grow is 2147483391.
    if (capacity > INT_MAX - step)
        ThrowInsufficientMemory(block, sourcePos);
    T *grown;
    try
    {
        // The larger array is obtained before the old one is touched, so a failed allocation
        // leaves array, count and capacity as they were.
        grown = new T[capacity + step];
    }
    catch (const std::bad_alloc &)
    {
        ThrowInsufficientMemory(block, sourcePos);
    }
    // Only the used elements are carried over; on the first growth array is null and count is 0,
    // which copies nothing and deletes nothing.
    std::copy(array, array + count, grown);
    delete[] array;
    array = grown;
    capacity += step;
}

// The copy belongs to the caller, who frees it with delete[]. A null name stays null, which is how
// an unnamed unit is told apart later.
vex_char *CopyName(const vex_char *name)
{
    if (!name)
        return nullptr;
    std::size_t n = std::char_traits<vex_char>::length(name);
    vex_char *copy = new vex_char[n + 1];
    // The extra element copies the terminator along with the text.
    std::copy(name, name + n + 1, copy);
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

void VEXSetContextLink(tVEXInterCodeContext *&link, tVEXInterCodeContext *unit)
{
    // Taking the new reference first matters when link already holds this same unit: releasing
    // first could destroy it while it is being linked again.
    if (unit)
        unit->AddRef();
    tVEXInterCodeContext *old = link;
    link = unit;
    if (old)
        old->Release();
}

tVEXInterCodeContext::tVEXInterCodeContext(tVEXInterCodeContext *parent, const vex_char *name,
                                           tVEXContextType kind, iVEXCodeUnitBlock *block)
    : tVEXCustomObject(GetMemberTableBits(kind)), tVEXNodeMaker(static_cast<iVEXNodeMakerSite &>(*this))
{
    CallFinalize = false;
    InternNames = true;
    ParentContext = parent;
    ContextName = CopyName(name);
    Kind = kind;
    ReservedRegisters = GetReservedRegisters(kind);
    LastIfJump = 0;

    OwnerBlock = block;
    if (block)
    {
        block->RegisterContext(this);
        // FreeCompiledData applies the same kind test before it releases the block. The two tests
        // must stay alike, or the block's reference count drifts.
        if (kind != VEX_CONTEXT_TOP_LEVEL)
            block->AddRef();
    }

    if (kind == VEX_CONTEXT_CLASS)
    {
        // A constructor that throws never gets its own destructor run, so the handler must leave
        // the block and free the data and the name by hand. Bases and members are unwound by the
        // language.
        try
        {
            // The class prologue records the class name on the object being built:
            // const %1, *name; addci %-1, %1; cl %1.
            MaxTempRegister = std::max<vex_int>(MaxTempRegister, 1);
            vex_int nameIndex = AddData(tVEXVariant(ttstr(ContextName)));
            // Only the first word carries a source position; the words emitted with -1 fall under
            // its pair when a position is looked up.
            EmitWord(VEX_VM_CONST, block ? block->GetLexerPosition() : -1);
            EmitWord(VEXRegisterOperand(1), -1);
            EmitWord(VEXConstantOperand(nameIndex), -1);
            EmitWord(VEX_VM_ADDCI, -1);
            EmitWord(VEXRegisterOperand(-1), -1);
            EmitWord(VEXRegisterOperand(1), -1);
            EmitWord(VEX_VM_CL, -1);
            EmitWord(VEXRegisterOperand(1), -1);
            // The prologue is eight words long, at positions 0 to 7, so this is 8 for a class.
            RegistrationPoint = CodeLength;
        }
        catch (...)
        {
            FreeCompiledData();
            delete[] ContextName;
            throw;
        }
    }
}

// Builds a finished unit. The arrays stay in their smart pointers until the counts have been
// checked, so a refused image frees them by itself.
tVEXInterCodeContext::tVEXInterCodeContext(iVEXCodeUnitBlock *block, const vex_char *name,
                                           const std::vector<vex_int> &superClassEntryPoints,
                                           vex_int positionCount, std::unique_ptr<tVEXSourcePosPair[]> positions,
                                           vex_int restArgIndex, vex_int firstUnnamedArg, vex_int argCount,
                                           vex_int maxTempRegister, vex_int reservedRegisters, vex_int localCount,
                                           vex_int dataCount, std::unique_ptr<tVEXVariant[]> data,
                                           vex_int codeLength, std::unique_ptr<vex_int32[]> code,
                                           tVEXContextType kind)
    : tVEXCustomObject(GetMemberTableBits(kind)), tVEXNodeMaker(static_cast<iVEXNodeMakerSite &>(*this)),
      SuperClassEntryPoints(superClassEntryPoints)
{
    CallFinalize = false;
    InternNames = true;
    // Counts that do not match their arrays would let the interpreter and the listings read past
    // them: a damaged image is refused here rather than trusted.
    if (positionCount < 0 || dataCount < 0 || codeLength < 0 || (positionCount > 0 && !positions) ||
        (dataCount > 0 && !data) || (codeLength > 0 && !code))
        VEXThrowError(VEXByteCodeBroken.GetMessage());

    ContextName = CopyName(name);
    Kind = kind;
    // Neither registers the unit nor takes a reference here, yet FreeCompiledData will unregister
    // it and, unless it is top-level, release the block. Whoever builds the unit has to supply
    // both.
    OwnerBlock = block;
    // SortPositions will skip these pairs, so they must arrive in rising CodePos order for the
    // binary search in CodePosToSourcePos to work.
    PositionsSorted = true;
    PositionCount = PositionCapacity = positionCount;
    Positions = positions.release();
    RestArgIndex = restArgIndex;
    FirstUnnamedArg = firstUnnamedArg;
    ArgCount = argCount;
    MaxTempRegister = maxTempRegister;
    ReservedRegisters = reservedRegisters;
    LocalCount = localCount;
    DataCount = dataCount;
    // Every complete unit has a constant array of its own, empty or not, as a compiled one has: the
    // loop tells a function calling itself by its constants' address.
    Data = data ? data.release() : new tVEXVariant[0];
    CodeLength = CodeCapacity = codeLength;
    Code = code.release();
    LastIfJump = 0;
}

// Running the release again after Finalize is harmless, since it finds null arrays and LeftBlock
// set. The name is freed only here, so a finalized unit can still be described in messages.
tVEXInterCodeContext::~tVEXInterCodeContext()
{
    FreeCompiledData();
    delete[] ContextName;
}

void tVEXInterCodeContext::Finalize()
{
    FreeCompiledData();
    tVEXCustomObject::Finalize();
}

void tVEXInterCodeContext::FreeCompiledData()
{
    // Links are cleared before they are released: what the release runs sees the unit without them.
    for (tVEXInterCodeContext **link : {&SetterContext, &GetterContext, &SuperGetterContext})
        VEXSetContextLink(*link, nullptr);

    // A unit that invalidates itself (or is invalidated by what it calls) keeps the code, constants
    // and positions its runs are reading; the last run frees them as it ends (EndRun), and the runs'
    // own references keep the unit alive until then.
    if (RunningCount > 0)
        return;

    delete[] Code;
    Code = nullptr;
    CodeLength = CodeCapacity = 0;
    Handlers.reset();
    HandlersFor = nullptr;

    // The array is detached from its fields before its values are deleted, so whatever their
    // destruction reaches sees an empty pool and not half-deleted entries.
    tVEXVariant **pending = PendingData;
    vex_int pendingCount = PendingDataCount;
    PendingData = nullptr;
    PendingDataCount = PendingDataCapacity = 0;
    for (vex_int i = 0; i < pendingCount; i++)
        delete pending[i];
    delete[] pending;

    tVEXVariant *data = Data;
    Data = nullptr;
    DataCount = 0;
    delete[] data;

    // A top-level unit keeps its OwnerBlock pointer, so the null test alone would let a second
    // call unregister it again; LeftBlock prevents that.
    if (OwnerBlock && !LeftBlock)
    {
        LeftBlock = true;
        OwnerBlock->UnregisterContext(this);
        if (Kind != VEX_CONTEXT_TOP_LEVEL)
        {
            // The block may go with this reference: the unit must not keep pointing at it.
            iVEXCodeUnitBlock *block = OwnerBlock;
            OwnerBlock = nullptr;
            block->Release();
        }
    }

    Locals.Clear();
    FreeNodes();

    delete[] Positions;
    Positions = nullptr;
    PositionCount = PositionCapacity = 0;
}

vex_int32 tVEXInterCodeContext::SetMemberByStringRecord(vex_uint32, tVEXVariantString *, const tVEXVariant *,
                                                        iVEXDispatch2 *)
{
    return VEX_STATUS_NOT_IMPLEMENTED;
}

vex_int tVEXInterCodeContext::GetSourcePosition()
{
    return OwnerBlock ? OwnerBlock->GetLexerPosition() : 0;
}

const tVEXVariant &tVEXInterCodeContext::GetTokenValue(vex_int index)
{
    tVEXLexicalAnalyzer *lexer = OwnerBlock ? OwnerBlock->GetLexicalAnalyzer() : nullptr;
    // The result is a reference, so there is no null to answer with: a missing block or lexer has
    // to be raised as an error.
    if (!lexer)
        VEXThrowError(VEXInternalError.GetMessage());
    return lexer->ValueAt(index);
}

tVEXScriptBlock *tVEXInterCodeContext::GetScriptBlock()
{
    return OwnerBlock ? OwnerBlock->GetScriptBlock() : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Names

const vex_char *tVEXInterCodeContext::GetContextTypeName(tVEXContextType kind)
{
    const tKindRecord *record = FindKind(kind);
    return record ? record->Name : u"unknown";
}

vex_int tVEXInterCodeContext::GetMemberTableBits(tVEXContextType kind)
{
    const tKindRecord *record = FindKind(kind);
    return record ? record->MemberTableBits : 0;
}

vex_int tVEXInterCodeContext::GetReservedRegisters(tVEXContextType kind)
{
    const tKindRecord *record = FindKind(kind);
    // An unknown kind gets two registers, as every kind in the table except the property has.
    return record ? record->ReservedRegisters : 2;
}

const tVEXInterCodeContext *tVEXInterCodeContext::NamedUnit() const
{
    // Setters and getters are the children of their property, and the property bears the name a
    // reader knows. An accessor without a parent falls back to itself.
    if ((Kind == VEX_CONTEXT_PROPERTY_SETTER || Kind == VEX_CONTEXT_PROPERTY_GETTER) && ParentContext)
        return ParentContext;
    return this;
}

// The kind comes from this unit but the name from NamedUnit: the getter of property p reads
// "(property getter) p".
ttstr tVEXInterCodeContext::DescribeKindAndName() const
{
    ttstr text = ttstr(u"(") + GetContextTypeName() + u")";
    const vex_char *name = NamedUnit()->ContextName;
    if (name)
        text += ttstr(u" ") + name;
    return text;
}

ttstr tVEXInterCodeContext::DescribeQualified() const
{
    ttstr text = ttstr(u"(") + GetContextTypeName() + u")";
    const tVEXInterCodeContext *named = NamedUnit();
    if (named->ContextName)
    {
        text += u" ";
        // The parent is that of the named unit, not of this one. For a getter of p in class C this
        // steps from the getter to p and then to C, giving "(property getter) C.p".
        const tVEXInterCodeContext *parent = named->ParentContext;
        if (parent && parent->ContextName)
            text += ttstr(parent->ContextName) + u".";
        text += named->ContextName;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Emission and constants

vex_int tVEXInterCodeContext::EmitWord(vex_int word, vex_int sourcePos)
{
    // Handlers was made for the code as it stood; clearing this marks it stale before the code
    // changes or moves.
    HandlersFor = nullptr;
    if (CodeLength >= CodeCapacity)
        GrowArray(Code, CodeLength, CodeCapacity, CodeGrowth, OwnerBlock, sourcePos);
    // A pair is stored only when the source position changes. Words 0, 1 and 2 emitted with
    // positions 10, -1 and 10 leave the single pair {0, 10}; word 3 with position 25 adds {3, 25}.
    if (sourcePos != -1 && sourcePos != LastSourcePos)
    {
        if (PositionCount >= PositionCapacity)
            GrowArray(Positions, PositionCount, PositionCapacity, PositionGrowth, OwnerBlock, sourcePos);
        LastSourcePos = sourcePos;
        PositionsSorted = false;
        // CodeLength is still the index of the word about to be written, so the pair must be
        // stored before the length is raised.
        Positions[PositionCount++] = {CodeLength, sourcePos};
    }
    Code[CodeLength] = word;
    return CodeLength++;
}

vex_int tVEXInterCodeContext::AddData(const tVEXVariant &value)
{
    if (PendingDataCount >= PendingDataCapacity)
        GrowArray(PendingData, PendingDataCount, PendingDataCapacity, DataGrowth, OwnerBlock,
                  OwnerBlock ? OwnerBlock->GetLexerPosition() : 0);

    // Bounds the search to the newest constants. With 50 in the pool, indices 49 down to 30 are
    // compared; an equal constant at index 10 is not found and a second copy is added.
    vex_int oldest = std::max<vex_int>(0, PendingDataCount - DataReuseWindow);
    for (vex_int i = PendingDataCount - 1; i >= oldest; i--)
        if (PendingData[i]->DiscernCompareStrictReal(value))
            return i;

    // Strings are interned, so that equal names in every unit and member table share one record.
    tVEXVariant *copy = value.Type() == VEX_TYPE_STRING ? new tVEXVariant(VEXMapGlobalStringMap(ttstr(value.AsStringNoAddRef())))
                                                        : new tVEXVariant(value);
    // The pool owns this copy until FreeCompiledData deletes it. Growing the pool moves only
    // pointers, so indices already written into the code stay valid.
    PendingData[PendingDataCount] = copy;
    return PendingDataCount++;
}

// ---------------------------------------------------------------------------------------------------
// Positions

void tVEXInterCodeContext::SortPositions()
{
    if (PositionsSorted)
        return;
    // Stability matters for pairs with the same CodePos: the one recorded last stays last, and
    // that is the one CodePosToSourcePos picks.
    std::stable_sort(Positions, Positions + PositionCount,
                     [](const tVEXSourcePosPair &a, const tVEXSourcePosPair &b) { return a.CodePos < b.CodePos; });
    PositionsSorted = true;
}

vex_int tVEXInterCodeContext::CodePosToSourcePos(vex_int codePos)
{
    if (!Positions || PositionCount <= 0)
        return 0;
    SortPositions();
    vex_int lo = 0, hi = PositionCount;
    // Narrows to a single pair, with lo at 0 or at a pair not beyond codePos. For pairs at 0, 4
    // and 9 and codePos 5, the middle 1 moves lo to 1, the middle 2 moves hi to 2, and the pair at
    // 4 answers.
    while (lo != hi && hi - lo != 1)
    {
        vex_int mid = lo + (hi - lo) / 2;
        if (codePos < Positions[mid].CodePos)
            hi = mid;
        else
            lo = mid;
    }
    return Positions[lo].SourcePos;
}

vex_int tVEXInterCodeContext::FindLineStartCodePos(vex_int codePos)
{
    if (!Positions || PositionCount <= 0 || !OwnerBlock)
        return 0;
    vex_int line = OwnerBlock->SourcePosToLine(CodePosToSourcePos(codePos));
    vex_int lineStart = OwnerBlock->LineToSourcePos(line);
    bool found = false;
    vex_int best = 0;
    // Pairs are ordered by code, not by source, so all are examined. Nothing limits the match to
    // the end of the line: with lineStart 100, the pairs {0, 40}, {5, 120} and {9, 105} give 5,
    // even if 120 is on a later line.
    for (vex_int i = 0; i < PositionCount; i++)
    {
        if (Positions[i].SourcePos >= lineStart && (!found || Positions[i].CodePos < best))
        {
            best = Positions[i].CodePos;
            found = true;
        }
    }
    return best;
}

// Without a block only the bracketed part remains, such as "[(function) f]".
ttstr tVEXInterCodeContext::DescribePosition(vex_int codePos)
{
    ttstr text;
    if (OwnerBlock)
        text = OwnerBlock->DescribeSourcePosition(CodePosToSourcePos(codePos));
    return text + u"[" + DescribeKindAndName() + u"]";
}

// ---------------------------------------------------------------------------------------------------
// Diagnostics

void tVEXInterCodeContext::OutputWarning(const vex_char *text, vex_int sourcePos)
{
    // The block is the only way to the console, so a warning from a unit without one is dropped.
    if (!OwnerBlock)
        return;
    if (sourcePos == -1)
        sourcePos = OwnerBlock->GetLexerPosition();
    ttstr line(VEXWarning.GetMessage());
    if (text)
        line += text;
    line += u" at ";
    line += OwnerBlock->DescribeLine(sourcePos);
    OwnerBlock->ConsoleOutput(line.c_str());
}

ttstr iVEXCodeUnitBlock::DescribeLine(vex_int position)
{
    ttstr text;
    if (const vex_char *name = GetName(); name && *name)
    {
        text = name;
        text += u" ";
    }
    ttstr line;
    line.Format(u"line %d", SourcePosToLine(position) + 1);
    return text + line;
}

namespace {
// Kept per thread, so a report printed by one thread does not change what another thread's console
// reads.
thread_local tVEXCompileErrorReport ReportingCompileError = tVEXCompileErrorReport::None;
} // namespace

// Meaningful only when called from within ConsoleOutput during a compile error report; at other
// times it answers None.
tVEXCompileErrorReport VEXReportingCompileError()
{
    return ReportingCompileError;
}

vex_int VEXReportCompileError(const vex_char *message, iVEXCodeUnitBlock *block, vex_int sourcePos)
{
    // The parser's own messages all begin with "syntax error"; they are shown inside the engine's
    // syntax-error text. The comparison stops at the first difference, as a bounded compare does.
    if (!block)
        return 0;
    static constexpr vex_char syntaxError[] = u"syntax error";
    bool fromParser = message != nullptr;
    for (int i = 0; fromParser && i < 11; i++)
        if (message[i] != syntaxError[i])
            fromParser = false;

    ttstr text;
    if (fromParser)
    {
        text = VEXSyntaxError.GetMessage();
        // The engine's text holds %1 where the parser's message belongs.
        text.Replace(u"%1", message, false);
    }
    else
        text = message;

    if (sourcePos == -1)
        sourcePos = block->GetLexerPosition();
    // Must be read before the count is raised below, or no error would ever count as the first.
    bool first = block->GetCompileErrorCount() == 0;
    if (first)
        block->RecordFirstError(text, sourcePos);
    block->IncrementCompileErrorCount();

    // Sets the report kind for the span of the console call; as a destructor resets it, the state
    // does not linger if the output throws.
    struct tReporting
    {
        explicit tReporting(bool first)
        {
            // Running script code takes precedence: an error in an eval is Nested even when it is
            // the first of its own block.
            ReportingCompileError = VEXVM::GetDepth() > 0 ? tVEXCompileErrorReport::Nested
                                    : first               ? tVEXCompileErrorReport::First
                                                          : tVEXCompileErrorReport::Later;
        }
        ~tReporting() { ReportingCompileError = tVEXCompileErrorReport::None; }
    } reporting(first);
    block->ConsoleOutput((text + u" at " + block->DescribeLine(sourcePos)).c_str());
    return 0;
}

// Each hook accepts a null unit and answers with a neutral value: no block, position 0 or empty
// text.
void VEXFillCodeUnitHooks(tVEXScriptHostHooks &hooks)
{
    hooks.GetContextBlock = [](tVEXInterCodeContext *context) {
        iVEXCodeUnitBlock *block = context ? context->GetOwnerBlock() : nullptr;
        return block ? block->GetScriptBlock() : nullptr;
    };
    hooks.CodePosToSourcePos = [](tVEXInterCodeContext *context, vex_int codepos) {
        return context ? context->CodePosToSourcePos(codepos) : 0;
    };
    hooks.DescribeContextPosition = [](tVEXInterCodeContext *context, vex_int codepos) {
        return context ? context->DescribePosition(codepos) : ttstr();
    };
}

vex_int VEXReportParserError(const char *message, iVEXCodeUnitBlock *block)
{
    // The temporary string lives until the call returns, so the pointer to its text stays valid
    // throughout the report.
    return VEXReportCompileError(ttstr(message).c_str(), block, -1);
}
