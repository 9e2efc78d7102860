// The code unit: the compiled form of one function-like piece of a script (the top-level code of a
// block, a function, a function expression, a property with its setter and getter, a class, or the
// proxy that computes a class's super classes).
//
// While a script is compiled the parser opens one unit per such piece; the statement and expression
// generators fill it with code words (VEXOpcodes.h) and constants, each word tied to the source
// position it came from; completing the unit freezes it. The byte-code loader builds complete units
// directly through the second constructor.
//
// A unit is a script object (a function is called, a property read and written, a class
// instantiated), counted like every object: it is destroyed through Release, and Finalize (reached
// through the object's invalidation) frees its code and constants and leaves its block.
//
// The fields are open to the compiler's parts (generators, completion, byte-code writer and loader,
// interpreter, disassembler), which all work on the same record.
#pragma once

#include "VEXCodeGen.h"
#include "VEXCodeUnitBlock.h"
#include "VEXContextType.h"
#include "VEXCustomObject.h"
#include "VEXExprNode.h"
#include "VEXNamespace.h"
#include "VEXOpcodes.h"
#include "VEXParser.h"
#include "VEXString.h"
#include "VEXTypes.h"
#include "VEXVariant.h"

#include <memory>
#include <vector>

class tVEXScriptBlock;
class vexConstArrayData;
struct tVEXScriptHostHooks;

// One entry of a unit's code-to-source map: the word at CodePos, and every word after it up to the
// next pair, came from the character at SourcePos of the block's text.
struct tVEXSourcePosPair
{
    vex_int32 CodePos;
    vex_int32 SourcePos;
};

// The disassembler's callbacks. A code line gets the instruction text, its comment (empty when
// none), the instruction's code position, its words and their count; a source line gets the line's
// text (terminated), a name (empty) and the line number counted from 0.
using VEXDisassembleCodeLineFunction = void (*)(const ttstr &text, const ttstr &comment, vex_int position,
                                                const vex_int32 *words, vex_int length, void *data);
using VEXDisassembleSourceLineFunction = void (*)(const vex_char *line, const vex_char *name, vex_int lineno,
                                                  void *data);
// Receives one complete listing line.
using VEXDisassembleOutputFunction = void (*)(const vex_char *line, void *data);

struct tVEXDisassembleOutput
{
    VEXDisassembleOutputFunction Function;
    void *Data;
};

// The formatters of Disassemble; data points to a tVEXDisassembleOutput.
void VEXFormatDisassembledCodeLine(const ttstr &text, const ttstr &comment, vex_int position, const vex_int32 *words,
                                   vex_int length, void *data);
void VEXFormatDisassembledSourceLine(const vex_char *line, const vex_char *name, vex_int lineno, void *data);

// The node maker (its nodes, build-node stack and call argument lists: OwnedNodes, BuildNodes,
// CallArgStack, with tFuncArg and tFuncArgItem) is part of the unit. The parser reaches the unit's
// generators and node makers through iVEXCodeGenerator.
class tVEXInterCodeContext : public tVEXCustomObject,
                             public tVEXNodeMaker,
                             public iVEXCodeGenerator,
                             private iVEXNodeMakerSite
{
public:
    // --- Auxiliary records ------------------------------------------------------------------------
    // An array or dictionary literal being generated.
    struct tArrayArg
    {
        vex_int ObjectRegister;
        vex_int CounterRegister;
    };
    // One open statement of the statement generators.
    struct tNestData
    {
        // 0 block, 1 while, 2 do-while, 3 for, 4 switch, 5 if, 6 else, 7 try, 8 catch, 9 with
        vex_uint8 kind = 0;
        vex_int variable_count = 0;
        bool flag = false;
        vex_int ref_register = 0;
        vex_int loop_start = 0;
        std::vector<vex_int> continue_fixups;
        std::vector<vex_int> exit_fixups;
        vex_int fixup1 = -1;
        vex_int fixup2 = -1;
        tVEXExprNode *update_node = nullptr;
    };
    // A code insertion applied when the unit is completed.
    struct tFixData
    {
        vex_int InsertPosition = 0;
        vex_int OldLength = 0;
        vex_int NewLength = 0;
        bool AtBeginning = false;
        std::vector<vex_int32> Words; // NewLength words
        tFixData() = default;
        tFixData(vex_int position, vex_int oldLength, const vex_int32 *words, vex_int count, bool atBeginning)
            : InsertPosition(position), OldLength(oldLength), NewLength(count), AtBeginning(atBeginning),
              Words(words, words + count)
        {
        }
    };
    // A function, property or class declared in the top-level unit, made a member of the this
    // object when the top-level code starts.
    struct tNonLocalFunctionDecl
    {
        vex_int FunctionData; // constant index of the nested unit
        vex_int NameData;     // constant index of its name
        bool RebindThis;      // functions and properties run on the this object; classes do not
    };
    // A (name, unit) pair the byte-code loader registers as a member of the unit's parent.
    struct tProperty
    {
        const vex_char *Name; // the unit's name, not owned
        tVEXInterCodeContext *Context;
    };

    // --- Construction -----------------------------------------------------------------------------
    // The compile-time constructor: a new, empty unit of the kind, child of parent (null for a
    // top-level unit), registered in the block; every kind but top-level holds a reference to the
    // block. A class starts with its prologue (the class name recorded on the new object).
    tVEXInterCodeContext(tVEXInterCodeContext *parent, const vex_char *name, tVEXContextType kind,
                         iVEXCodeUnitBlock *block);

    // The loader constructor: a complete unit from the fields of a byte-code image. It adopts the
    // position pairs, the constants and the code words (register and constant operands scaled, jump
    // offsets in bytes, VEXOpcodes.h). The loader links parents, setters and getters, registers the
    // unit in the block and references the block.
    tVEXInterCodeContext(iVEXCodeUnitBlock *block, const vex_char *name,
                         const std::vector<vex_int> &superClassEntryPoints, vex_int positionCount,
                         std::unique_ptr<tVEXSourcePosPair[]> positions, vex_int restArgIndex,
                         vex_int firstUnnamedArg, vex_int argCount, vex_int maxTempRegister,
                         vex_int reservedRegisters, vex_int localCount, vex_int dataCount,
                         std::unique_ptr<tVEXVariant[]> data, vex_int codeLength,
                         std::unique_ptr<vex_int32[]> code, tVEXContextType kind);

    tVEXInterCodeContext(const tVEXInterCodeContext &) = delete;
    tVEXInterCodeContext &operator=(const tVEXInterCodeContext &) = delete;

    // Frees the code, the constants and the positions, releases the setter, getter and super-class
    // getter, leaves the block (releasing it unless top-level) and drops the compile-time data; then
    // the custom object's finalization. The unit's script finalize hook is never called.
    void Finalize() override;

    // Units are named only through SetMember: a unit keeps no string records as member names.
    vex_int32 SetMemberByStringRecord(vex_uint32 flag, tVEXVariantString *name, const tVEXVariant *value,
                                      iVEXDispatch2 *objthis) override;

    // --- Names ------------------------------------------------------------------------------------
    // "top level script", "function", ... ("unknown" for any other kind).
    static const vex_char *GetContextTypeName(tVEXContextType kind);
    const vex_char *GetContextTypeName() const { return GetContextTypeName(Kind); }
    // The member-table bits and the reserved registers of a kind.
    static vex_int GetMemberTableBits(tVEXContextType kind);
    static vex_int GetReservedRegisters(tVEXContextType kind);
    const vex_char *GetName() const { return ContextName; }
    // "(kind)" and, when named, " name"; a setter or getter shows its property's name.
    ttstr DescribeKindAndName() const;
    // As DescribeKindAndName with the parent's name and "." before the name when the parent is named.
    ttstr DescribeQualified() const;

    // --- Emission, constants and positions ------------------------------------------------------
    // Appends a word; sourcePos -1 means the word has no position of its own. Returns its position.
    vex_int EmitWord(vex_int word, vex_int sourcePos) override;
    // The index of value in the constant pool, reusing one of the last 20 constants when it is the
    // same value (same type, same value, reals bit for bit).
    vex_int AddData(const tVEXVariant &value);
    void SortPositions();
    // The source position of the last pair at or before codePos (the first pair's before it; 0 when
    // the unit has no pairs).
    vex_int CodePosToSourcePos(vex_int codePos);
    // The smallest code position whose source position lies at or after the start of the line of
    // codePos; 0 when there is none.
    vex_int FindLineStartCodePos(vex_int codePos);
    // The block's description of the position, then "[" kind and name "]".
    ttstr DescribePosition(vex_int codePos);
    // Prints a compile warning at the source position (-1: the lexer's position).
    void OutputWarning(const vex_char *text, vex_int sourcePos);

    // --- Listing ----------------------------------------------------------------------------------
    // Walks the instructions from start while the position is below end (0 or less: the end of the
    // code), calling codeLine for each and sourceLine for the source lines they came from.
    void ListCode(VEXDisassembleCodeLineFunction codeLine, VEXDisassembleSourceLineFunction sourceLine, void *data,
                  vex_int start = 0, vex_int end = 0);
    // ListCode with the standard formatters; each complete line goes to output.
    void Disassemble(VEXDisassembleOutputFunction output, void *data, vex_int start = 0, vex_int end = 0);
    // Disassemble to the console of the block's engine.
    void DisassembleToConsole(vex_int start = 0, vex_int end = 0);
    // Lists the code of the source line of position, up to the instruction at position.
    void DisassembleSourceLine(vex_int position);

    // --- Byte code --------------------------------------------------------------------------------
    // The record body of this unit in a byte-code image of block; its constants go into pool
    // (VEXExportContextByteCode).
    std::vector<vex_uint8> ExportByteCode(bool outputDebug, tVEXScriptBlock *block, vexConstArrayData &pool);

    // --- Expression code generation (VEXCodeGenExpr.cpp) ----------------------------------------
    // Generates node with the register counter (the next free temporary, raised as temporaries are
    // taken), the substitution parameter and the VEX_GEN_* flags. Returns the register of the value,
    // 0 when none was produced, or a VEX_RESULT_* flag code when VEX_GEN_CONDITION was passed.
    vex_int GenerateExpression(vex_int &counter, tVEXExprNode *node, tVEXSubParam param, vex_int32 flags);
    // Records the temporaries used (MaxTempRegister) and lowers the counter to base (-1: TempBase).
    void ReleaseTemps(vex_int &counter, vex_int base = -1);
    // A variable with its initial value in register reg (0: none): a member of this at the top level
    // of top-level code and in a class body, a local of the innermost scope elsewhere.
    void DeclareLocal(const vex_char *name, vex_int reg);
    // A nested function (the constant dataIndex) as a local variable of this unit.
    void DeclareLocalFunction(const vex_char *name, vex_int dataIndex);
    // The argument list of the call being generated (CallArgStack).
    void PushCallArgs();
    void AddCallArg(vex_int reg, vex_int kind);
    void PopCallArgs();
    // f(...): the call passes the caller's own arguments; only a function can.
    void MarkCallEllipsis();

    // --- Statement code generation (VEXCodeGenStmt.cpp): the parser's statement calls -------------
    void EmitExpressionStatement(tVEXExprNode *node) override;
    void DeclareLocal(const vex_char *name) override;
    void DeclareLocalWithValue(const vex_char *name, tVEXExprNode *value) override;
    void OpenScope() override;
    void CloseScope() override;
    void BeginIf() override;
    void IfTest(tVEXExprNode *condition) override;
    void EndIf() override;
    void BeginElse() override;
    void EndElse() override;
    void BeginWhile(bool isDo) override;
    void WhileTest(tVEXExprNode *condition, bool isDo) override;
    void EndWhile(bool isDo) override;
    void BeginFor(bool declares) override;
    void ForTest(tVEXExprNode *condition) override;
    void SetForUpdate(tVEXExprNode *update) override;
    void EndFor() override;
    void EmitBreak() override;
    void EmitContinue() override;
    void EmitDebugger() override;
    void BeginSwitch(tVEXExprNode *value) override;
    void CaseLabel(tVEXExprNode *value) override;
    void EndSwitch() override;
    void BeginWith(tVEXExprNode *object) override;
    void EndWith() override;
    void EmitReturn(tVEXExprNode *value) override;
    void EmitThrow(tVEXExprNode *value) override;
    void BeginTry() override;
    void BeginCatch(const vex_char *name) override;
    void EndTry() override;
    void AddParameter(const vex_char *name, tVEXExprNode *defaultValue) override;
    void SetRestParameter(const vex_char *name) override;
    void SetSetterParameter(const vex_char *name) override;
    void AddSuperClass(tVEXExprNode *superClass, bool single) override;
    // Lets the pending exit jumps of the innermost nest record, or the continue jumps of record, land
    // at the current end of the code.
    void PatchExitJumps();
    void PatchContinueJumps(tNestData &record);
    // Called where a break or continue leaves nested statements; nothing needs doing there.
    void ClearLocalRange(vex_int, vex_int) {}

    // --- The parser's node calls, served by the node maker ---------------------------------------
    tVEXExprNode *NewNode0(vex_int kind) override { return tVEXNodeMaker::NewNode0(kind); }
    tVEXExprNode *NewNode1(vex_int kind, tVEXExprNode *a) override { return tVEXNodeMaker::NewNode1(kind, a); }
    tVEXExprNode *NewNode2(vex_int kind, tVEXExprNode *a, tVEXExprNode *b) override
    {
        return tVEXNodeMaker::NewNode2(kind, a, b);
    }
    tVEXExprNode *NewNode3(vex_int kind, tVEXExprNode *a, tVEXExprNode *b, tVEXExprNode *c) override
    {
        return tVEXNodeMaker::NewNode3(kind, a, b, c);
    }
    tVEXExprNode *NewTokenValueNode(vex_int kind, vex_int valueIndex) override
    {
        return tVEXNodeMaker::NewTokenValueNode(kind, valueIndex);
    }
    tVEXExprNode *NewConstantLiteralNode(bool dictionary) override
    {
        return tVEXNodeMaker::NewConstantLiteralNode(dictionary);
    }
    // The object value of this unit (no this object) among the lexer's token values: how a function
    // expression becomes a constant of the enclosing unit.
    vex_int StoreObjectValue() override;
    void PushBuildNode(tVEXExprNode *node) override { tVEXNodeMaker::PushBuildNode(node); }
    tVEXExprNode *TopBuildNode() override { return tVEXNodeMaker::TopBuildNode(); }
    void PopBuildNode() override { tVEXNodeMaker::PopBuildNode(); }
    void AddNodeChild(tVEXExprNode *node, tVEXExprNode *child) override { tVEXNodeMaker::AddNodeChild(node, child); }
    void SetNodeType(tVEXExprNode *node, vex_int kind) override { tVEXNodeMaker::SetNodeType(node, kind); }
    void AppendArrayItem(tVEXExprNode *node, const tVEXConstItem &item) override
    {
        tVEXNodeMaker::AppendArrayItem(node, item);
    }
    void SetDictItem(tVEXExprNode *node, vex_int keyIndex, const tVEXConstItem &item) override
    {
        tVEXNodeMaker::SetDictItem(node, keyIndex, item);
    }

    // --- Completion (VEXCodeComplete.cpp) ---------------------------------------------------------
    // Freezes the unit when the parser closes it: closing instructions, registration in the parent,
    // the registration prologue, jump threading and byte offsets, frozen constants; frees what only
    // compilation needed.
    void CompleteCode();
    void RegisterInParent();
    void ApplyInsertsAndJumps();

    // --- Access -----------------------------------------------------------------------------------
    tVEXContextType GetContextType() const { return Kind; }
    tVEXInterCodeContext *GetParentContext() const { return ParentContext; }
    iVEXCodeUnitBlock *GetOwnerBlock() const { return OwnerBlock; }
    const vex_int32 *GetCode() const { return Code; }
    vex_int GetCodeLength() const { return CodeLength; }
    // The frame a run of this unit needs: locals, reserved registers, %0 and the temporaries.
    vex_int GetFrameSize() const { return LocalCount + ReservedRegisters + MaxTempRegister + 1; }

    // --- The unit as a script object ----------------------------------------------------------------
    // Calling a function runs it; reading and writing a property run its getter and setter; a class
    // makes instances; a class that lacks a member asks its super classes, last declared first.
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override;
    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override;
    vex_int32 CountMembers(vex_int *result, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 RemoveMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 InvalidateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                               iVEXDispatch2 *objthis) override;
    vex_int32 IsMemberValid(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 IsInstanceOf(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const vex_char *classname,
                           iVEXDispatch2 *objthis) override;
    vex_int32 OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                            const tVEXVariant *operand, iVEXDispatch2 *objthis) override;

    // --- Running --------------------------------------------------------------------------------------
    // Runs the unit from code position start as a function called on objthis (may be null) with the
    // arguments; what `srv` gives goes to result when it is not null. Errors leave as exceptions. A
    // caller that holds a reference to the unit until the run returns says so: the run takes none.
    void RunFunction(iVEXDispatch2 *objthis, tVEXVariant **args, vex_int numargs, tVEXVariant *result,
                     vex_int start = 0, bool callerHoldsUnit = false);
    // The dispatch loop over a prepared frame whose %0 is at ra; returns the code position after the
    // `ret` or `extry` that ended it.
    vex_int RunCode(tVEXVariant *ra, vex_int start, tVEXVariant **args, vex_int numargs, tVEXVariant *result);
    // Runs the body of a try block on the same frame; returns where the enclosing run goes on (after
    // the body's `extry`, or at the catch code with the exception stored in exceptionRegister).
    vex_int RunTryBody(tVEXVariant *ra, vex_int start, tVEXVariant **args, vex_int numargs, tVEXVariant *result,
                       vex_int catchPosition, vex_int exceptionRegister);
    // Raises the script exception of `throw` at the code position.
    [[noreturn]] void ThrowScriptValue(const tVEXVariant &value, vex_int position);
    // Prints the fault report of the instruction at position on the block's console; the frame's %0 is
    // at ra.
    void DumpFaultContext(vex_int position, tVEXVariant *ra);
    // Whether a run of this unit is on the machine stack.
    bool IsRunning() const { return RunningCount > 0; }
    // Called by every run as it ends: the last run of a unit finalized meanwhile frees what the
    // finalization had to leave.
    void EndRun()
    {
        if (--RunningCount == 0 && IsInvalidated())
            FreeCompiledData();
    }

    // --- Built-in members of strings and octets, and the helpers of some instructions ---------------
    static void GetStringMember(tVEXVariant *result, const tVEXVariant &string, const tVEXVariant &member);
    [[noreturn]] static void SetStringMember(const tVEXVariant &string, const tVEXVariant &member);
    static void GetOctetMember(tVEXVariant *result, const tVEXVariant &octet, const tVEXVariant &member);
    [[noreturn]] static void SetOctetMember(const tVEXVariant &octet, const tVEXVariant &member);
    static void CallStringMethod(const vex_char *name, const ttstr &string, tVEXVariant *result, vex_int numargs,
                                 tVEXVariant **args);
    [[noreturn]] static void CallOctetMethod(const vex_char *name, tVEXVariantOctet *octet, tVEXVariant *result,
                                             vex_int numargs, tVEXVariant **args);
    // Replaces the value by the name of its type ("void", "Object", "String", ...).
    static void ReplaceWithTypeName(tVEXVariant &value);
    // `eval` (keepResult) and `eexp`: the text of value evaluated as an expression on context.
    void EvaluateInContext(tVEXVariant &value, iVEXDispatch2 *context, bool keepResult);
    // `chkins`: value := 1 when it is an instance of the class named by className, else 0.
    static void InstanceOfTest(const tVEXVariant &className, tVEXVariant &value);
    // `regmember`: copies this unit's members (static ones excepted) into target, each object value
    // bound to the target.
    void CopyMembersToThis(iVEXDispatch2 *target);
    // `regmember` at `code` in a run with registers `ra`: the copy, and with it, where it can make
    // them in the same pass, the variable declarations that follow it (creating writes of constants
    // or of %0 to %-1's members, each constant loaded into %1 first). Answers how many code words
    // after the instruction it has done so.
    vex_int CopyMembersAndVariables(iVEXDispatch2 *target, tVEXVariant *ra, const vex_int32 *code);

    // --- Fields -----------------------------------------------------------------------------------
    std::unique_ptr<std::vector<tProperty>> LoadTimeMembers; // byte-code compile mode only
    vex_int TempBase = 1;
    vex_int32 *Code = nullptr; // (CodeLength is 0 while there is none: runs check only the length)
    vex_int CodeCapacity = 0;
    vex_int CodeLength = 0;
    // The dispatch loop's handler of each code word read as an opcode, made on the first run of the
    // code it was made for (HandlersFor, which whatever adds or inserts code sets to null): the loop
    // then jumps through it without checking the opcode again. Freed with the code.
    std::unique_ptr<const void *[]> Handlers;
    const vex_int32 *HandlersFor = nullptr;
    // Handlers' address less twice HandlersFor's: the loop finds the entry of the word at an address
    // at this bias plus twice the address.
    std::uintptr_t HandlerBias = 0;
    tVEXVariant **PendingData = nullptr; // owned values
    vex_int PendingDataCount = 0;
    vex_int PendingDataCapacity = 0;
    tVEXVariant *Data = nullptr; // new[]; null until the unit is complete
    vex_int DataCount = 0;
    tVEXLocalNamespace Locals;
    std::vector<tArrayArg> LiteralStack;
    vex_int LastIfJump = -1;
    std::vector<tNestData> NestStack;
    std::vector<vex_int> PendingJumps;
    std::vector<tFixData> PendingInserts;
    std::vector<tNonLocalFunctionDecl> DeferredFunctions;
    vex_int RegistrationPoint = 0;
    vex_int LastSourcePos = -1;
    bool PositionsSorted = false;
    tVEXSourcePosPair *Positions = nullptr; // new[]
    vex_int PositionCount = 0;
    vex_int PositionCapacity = 0;
    tVEXExprNode *SuperClassNode = nullptr;
    vex_int ReservedRegisters = 2;
    bool CompilingSuper = false;
    vex_int MaxTempRegister = 0;
    vex_int LocalCount = 0;
    vex_int ArgCount = 0;
    vex_int FirstUnnamedArg = 0;
    vex_int RestArgIndex = -1;
    // Set by the first run once the frame fields above have passed its check (they never change after
    // the unit is complete).
    bool FrameLayoutChecked = false;
    // Set with FrameLayoutChecked when a run from the loop's direct call may take its short way (no
    // rest argument, a frame that fits a frame-stack segment): the argument count that way takes
    // (ArgCount; -1 where there is no short way), the frame size, and in bytes the frame size and the
    // place of %0 in the frame.
    vex_int ShortRunArgCount = -1;
    vex_int ShortRunFrameSize = 0;
    vex_size ShortRunFrameBytes = 0;
    vex_size ShortRunBaseBytes = 0;
    std::vector<vex_int> SuperClassEntryPoints;
    vex_char *ContextName = nullptr; // new[]
    // The hash of ContextName once a lookup of it has made it, and where the lookup found it: the
    // constructor's lookup by each `new`.
    vex_uint32 ContextNameHint = 0;
    tVEXMemberCache ConstructorCache;
    // ContextName's interned record, which the class's own member of that name bears: the
    // constructor's lookup then finds it by the record's address.
    ttstr ConstructorName;
    // The variable declarations after a class body's `regmember` (at VariablesAt; -1 until the first
    // run decodes them): the constant operand words of each name and value (-1: the value is %0).
    struct tBodyVariable
    {
        vex_int32 Name;
        vex_int32 Value;
    };
    vex_int VariablesAt = -1;
    vex_int VariableWords = 0;
    std::vector<tBodyVariable> Variables;
    tVEXMemberTemplate VariablesTemplate;
    tVEXInterCodeContext *ParentContext = nullptr;
    iVEXCodeUnitBlock *OwnerBlock = nullptr; // null after Finalize, except for a top-level unit
    tVEXContextType Kind = VEX_CONTEXT_TOP_LEVEL;
    tVEXInterCodeContext *SetterContext = nullptr;
    tVEXInterCodeContext *GetterContext = nullptr;
    tVEXInterCodeContext *SuperGetterContext = nullptr;

    // Growth steps of the code area, the pair array and the constant pool.
    static constexpr vex_int CodeGrowth = 256;
    static constexpr vex_int PositionGrowth = 256;
    static constexpr vex_int DataGrowth = 256;
    // How many of the newest constants AddData searches for an equal one.
    static constexpr vex_int DataReuseWindow = 20;

    // Objects go through Release; the destructor frees what Finalize has not freed yet.
    ~tVEXInterCodeContext() override;

    // Runs of this unit on the machine stack; compiled data that Finalize would free stays while
    // it is non-zero.
    vex_int RunningCount = 0;

private:
    // What the node maker asks of its unit.
    vex_int GetSourcePosition() override;
    const tVEXVariant &GetTokenValue(vex_int index) override;
    tVEXScriptBlock *GetScriptBlock() override;

    // The unit's name (for a setter or getter: its property's) and the unit that names its parent.
    const tVEXInterCodeContext *NamedUnit() const;
    void FreeCompiledData();

    // Whether the unit has left its block's list (and dropped its reference to the block) already.
    bool LeftBlock = false;

public:
    // Recursion depth of GenerateExpression (bounded by VEX_GENERATE_DEPTH_LIMIT).
    vex_int GenerateDepth = 0;
    // Swaps being generated, each inside an operand of the one before (bounded by VEX_SWAP_NEST_LIMIT),
    // and whether the outermost one has had the bound reported already.
    vex_int SwapDepth = 0;
    bool SwapNestReported = false;
};

// Fills the entries of the script host's hooks that concern code units (a unit's block, the source
// position of a code position and its description), for the engine to install with the others.
void VEXFillCodeUnitHooks(tVEXScriptHostHooks &hooks);

// A counted link between units: the link takes a reference to the new unit before it releases the
// old one.
void VEXSetContextLink(tVEXInterCodeContext *&link, tVEXInterCodeContext *unit);

// Compile errors: prints the message (a parser message starting with "syntax error" is wrapped in
// the syntax-error text), " at " and the block's name and line ("startup.vex line N") on the console
// and counts it; the first error of a compilation is recorded in the block, which raises it when
// parsing ends. sourcePos -1 means the lexer's position. Returns 0.
vex_int VEXReportCompileError(const vex_char *message, iVEXCodeUnitBlock *block, vex_int sourcePos);
// Which report this thread is printing while its line goes to the console: none, the first error of
// its compilation (the one the block raises, unless a thrown error cuts the compilation short), a
// later one, or one of a compilation that running script code started (an eval, Scripts.exec), whose
// error that code may still catch. A console that reports errors of its own (the command-line host's)
// tells them apart.
enum class tVEXCompileErrorReport { None, First, Later, Nested };
tVEXCompileErrorReport VEXReportingCompileError();
// The parser's error callback: a narrow message in the system code page, at the lexer's position.
vex_int VEXReportParserError(const char *message, iVEXCodeUnitBlock *block);
