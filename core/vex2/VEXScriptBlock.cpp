/*
 * Turns script text into code units, runs them and decides what outlives the run. CompileAndRun is
 * the main path: SetText copies the text and builds the line table, Compile hands the block to the
 * parser, which calls back to open and close units, and RunLoadedTopLevel runs the top-level unit
 * and applies the release rule. Errors counted while parsing are raised only once the parser is
 * done. The top-level unit, its functions and the block can keep each other alive, so a failed
 * compilation releases its units before the exception leaves. The line table serves the lookups
 * between positions and lines.
 */
#include "VEXScriptBlock.h"

#include "VEX.h"
#include "VEXError.h"
#include "VEXInterCode.h"
#include "VEXLexer.h"
#include "VEXMessage.h"
#include "VEXVariantArith.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

// What a block made from byte code shows for any line: it has no text.
constexpr vex_char ByteCodeLineText[] = u"Bytecode.";
// std::size counts the terminator as well, so 10 units less 1 give 9.
constexpr vex_int ByteCodeLineLength = static_cast<vex_int>(std::size(ByteCodeLineText)) - 1;

// Null stays null rather than becoming an empty text, because Name and Script are tested for null
// to tell whether there is one.
std::unique_ptr<vex_char[]> CopyText(const vex_char *text)
{
    if (!text)
        return nullptr;
    const vex_size n = std::char_traits<vex_char>::length(text);
    std::unique_ptr<vex_char[]> copy(new vex_char[n + 1]);
    std::copy(text, text + n + 1, copy.get());
    return copy;
}

} // namespace

tVEXScriptBlock::tVEXScriptBlock(tVEX *owner) : Owner(owner)
{
    Owner->AddRef();
    Owner->AddScriptBlock(this);
    GlobalPlace = Owner->GetGlobalPlace();
}

// Once the delegated constructor has finished, the object counts as constructed: if copying the
// name throws, the destructor still runs and gives back the engine reference and the list entry.
tVEXScriptBlock::tVEXScriptBlock(tVEX *owner, const vex_char *name, vex_int lineOffset) : tVEXScriptBlock(owner)
{
    Name = CopyText(name);
    LineOffset = lineOffset;
}

tVEXScriptBlock::~tVEXScriptBlock()
{
    // Has to come first: a unit freed here takes itself off through UnregisterContext, which needs
    // the unit list intact.
    ReleaseCompiledContexts();
    Owner->RemoveScriptBlock(this);
    Lexer.reset();
    Script.reset();
    Name.reset();
    // The engine may go with its last block.
    Owner->Release();
}

void tVEXScriptBlock::Release()
{
    // The count stays at 1 while the destructor runs, so a balanced AddRef and Release made during
    // the teardown does not destroy the block a second time.
    if (RefCount <= 1)
        delete this;
    else
        RefCount--;
}

void tVEXScriptBlock::AssignName(const vex_char *name, vex_int lineOffset)
{
    Name.reset();
    if (name) {
        LineOffset = lineOffset;
        Name = CopyText(name);
    }
}

void tVEXScriptBlock::SetText(const vex_char *text)
{
    LineStarts.clear();
    LineLengths.clear();
    Script = CopyText(text);
    if (!text)
        return;
    const vex_size n = std::char_traits<vex_char>::length(text);
    // Positions are 32-bit everywhere in the compiler; a longer text cannot be described.
    if (n > static_cast<vex_size>(std::numeric_limits<vex_int32>::max())) {
        // The line table is already empty at this point, so dropping the text as well leaves the
        // block in the same state as one without text.
        Script.reset();
        VEXThrowError(VEXInsufficientMem.GetMessage());
    }
    // For "a\r\nb" the loop records start 0 with length 1 and moves on to 3; the tail after the
    // loop then adds start 3 with length 1. For "a\n" start ends equal to n, so only one line is
    // recorded.
    vex_size start = 0, i = 0;
    while (i < n) {
        const vex_char c = text[i];
        if (c != u'\r' && c != u'\n') {
            i++;
            continue;
        }
        LineStarts.push_back(static_cast<vex_int32>(start));
        LineLengths.push_back(static_cast<vex_int32>(i - start));
        // Looking one unit ahead stays inside the text even when CR is its last character, since
        // the terminator follows it.
        i += (c == u'\r' && text[i + 1] == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < n) {
        LineStarts.push_back(static_cast<vex_int32>(start));
        LineLengths.push_back(static_cast<vex_int32>(n - start));
    }
}

iVEXDispatch2 *tVEXScriptBlock::GetGlobalNoAddRef()
{
    return Owner->GetGlobalNoAddRef();
}

void tVEXScriptBlock::EvaluateExpression(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context)
{
    Owner->EvaluateExpression(text, result, context);
}

// ---------------------------------------------------------------------------------------------------
// Compiling and running

void tVEXScriptBlock::CompileAndRun(tVEXVariant *result, const vex_char *text, iVEXDispatch2 *context,
                                    bool isExpression)
{
    if (!text || !*text)
        return;
    // Compile does not fill the line table itself, so the text has to be set first for error
    // positions to become line numbers.
    SetText(text);
    Compile(text, isExpression, result != nullptr);
    RunLoadedTopLevel(result, context);
}

void tVEXScriptBlock::RunTopLevelContext(tVEXVariant *result, iVEXDispatch2 *context)
{
    if (!TopLevelContext)
        return;
    TopLevelContext->CallMember(0, nullptr, nullptr, result, 0, nullptr, context);
}

void tVEXScriptBlock::RunLoadedTopLevel(tVEXVariant *result, iVEXDispatch2 *context)
{
    try {
        RunTopLevelContext(result, context);
    } catch (...) {
        // Also when the run fails: functions of the script hold the block, and a kept top-level unit
        // holds them, so nothing of the block would ever go.
        ReleaseTopLevelUnlessAlone();
        throw;
    }
    ReleaseTopLevelUnlessAlone();
}

void tVEXScriptBlock::ReleaseTopLevelUnlessAlone()
{
    // An expression that makes only its top-level unit leaves one entry, and that unit stays ready
    // to run again. A script with one function lists two, so the top-level unit is let go.
    if (Contexts.size() != 1)
        ReleaseCompiledContexts();
}

// The caller must hold its own reference on the block: freed units give theirs back, and the block
// is still used after those calls. Each pointer is taken out of its member before Release, so a
// nested call cannot release it twice.
void tVEXScriptBlock::ReleaseCompiledContexts()
{
    if (TopLevelContext) {
        tVEXInterCodeContext *top = TopLevelContext;
        TopLevelContext = nullptr;
        top->Release();
    }
    while (!ContextStack.empty()) {
        tVEXInterCodeContext *unit = ContextStack.back();
        ContextStack.pop_back();
        unit->Release();
    }
    CurrentContext = nullptr;
}

void tVEXScriptBlock::Compile(const vex_char *text, bool isExpression, bool isResultNeeded)
{
    if (!text)
        return;
    // A count left from an earlier compilation would make RecordFirstError ignore the new errors.
    CompileErrorCount = 0;
    try {
        Lexer = std::make_unique<tVEXLexicalAnalyzer>(this, text, isExpression, isResultNeeded);
        VEXParse(this);
        Lexer.reset();
    } catch (...) {
        Lexer.reset();
        // The open units (all but the top-level one) hold the block: left in place they would keep
        // it, and themselves, alive for good.
        ReleaseCompiledContexts();
        throw;
    }
    // Errors that were counted without an exception end up here: the parser has run to its end,
    // yet the units it made must not be used.
    if (CompileErrorCount != 0) {
        ReleaseCompiledContexts();
        VEXThrowCompileError(FirstErrorMessage.c_str(), this, FirstErrorPosition);
    }
}

iVEXTokenSource *tVEXScriptBlock::GetLexer()
{
    return Lexer.get();
}

iVEXCodeGenerator *tVEXScriptBlock::GetCurrentContext()
{
    return CurrentContext;
}

void tVEXScriptBlock::EnterContext(const vex_char *name, tVEXContextType kind)
{
    // The new unit's one reference is the stack's.
    tVEXInterCodeContext *unit = new tVEXInterCodeContext(CurrentContext, name, kind, this);
    if (!CurrentContext) {
        if (TopLevelContext) {
            // Neither the stack nor TopLevelContext has taken this unit yet, so its only reference
            // is dropped here.
            unit->Release();
            VEXThrowError(VEXInternalError.GetMessage());
        }
        TopLevelContext = unit;
        // The top-level unit carries two references, one for the stack and one for
        // TopLevelContext; the second keeps it alive after LeaveContext.
        unit->AddRef();
    }
    ContextStack.push_back(unit);
    CurrentContext = unit;
}

void tVEXScriptBlock::LeaveContext()
{
    if (!CurrentContext)
        VEXThrowError(VEXInternalError.GetMessage());
    // Runs while the unit is still on the stack: if completing it raises, ReleaseCompiledContexts
    // still finds the unit and releases it.
    CurrentContext->CompleteCode();
    tVEXInterCodeContext *unit = ContextStack.back();
    ContextStack.pop_back();
    CurrentContext = ContextStack.empty() ? nullptr : ContextStack.back();
    // Gives up the stack's reference. A nested unit lives on only if something else has taken a
    // reference to it by now.
    unit->Release();
}

void tVEXScriptBlock::ReportParserError(const char *message)
{
    VEXReportParserError(message, this);
}

// ---------------------------------------------------------------------------------------------------
// Lines

const vex_char *tVEXScriptBlock::GetLineText(vex_int line, vex_int *length)
{
    if (!Script) {
        if (length)
            *length = ByteCodeLineLength;
        return ByteCodeLineText;
    }
    // Done in 64 bits: a line number near the integer limits must not wrap into the table.
    const vex_int64 i = static_cast<vex_int64>(line) - LineOffset;
    if (i < 0 || i >= static_cast<vex_int64>(LineStarts.size())) {
        if (length)
            *length = 0;
        return u"";
    }
    if (length)
        *length = LineLengths[i];
    return Script.get() + LineStarts[i];
}

vex_int tVEXScriptBlock::SourcePosToLine(vex_int position)
{
    // Binary search for the last line starting at or before the position. With starts 0 and 3,
    // position 2 gives index 0 and position 3 gives index 1. An empty table skips the loop and
    // leaves 0.
    vex_size lo = 0, hi = LineStarts.size();
    while (hi - lo > 1) {
        const vex_size mid = lo + (hi - lo) / 2;
        if (LineStarts[mid] > position)
            hi = mid;
        else
            lo = mid;
    }
    // Wrapping: a huge line offset given by a caller must not overflow.
    return static_cast<vex_int>(static_cast<vex_uint>(lo) + static_cast<vex_uint>(LineOffset));
}

vex_int tVEXScriptBlock::LineToSourcePos(vex_int line)
{
    const vex_int64 i = static_cast<vex_int64>(line) - LineOffset;
    if (i < 0 || i >= static_cast<vex_int64>(LineStarts.size()))
        return 0;
    return LineStarts[i];
}

ttstr tVEXScriptBlock::DescribeSourcePosition(vex_int position)
{
    ttstr text;
    if (Name) {
        text = Name.get();
    } else {
        vex_char address[VEX_NUMBER_TEXT_MAX];
        VEXPointerToText(this, address);
        text = u"anonymous@";
        text += address;
    }
    text += u"(";
    // Lines are counted from 0 inside and shown from 1: index 2 with no line offset reads "(3)".
    text += ttstr(static_cast<vex_int>(static_cast<vex_uint>(SourcePosToLine(position)) + 1u));
    text += u")";
    return text;
}

ttstr tVEXScriptBlock::GetDisplayName() const
{
    ttstr text(Name.get());
    if (LineOffset != 0) {
        text += u"(line +";
        text += ttstr(LineOffset);
        text += u")";
    }
    return text;
}

void tVEXScriptBlock::RecordFirstError(const vex_char *message, vex_int position)
{
    // The count is not raised here, so an error must be recorded before it is counted; until then
    // a further call overwrites the message and position.
    if (CompileErrorCount != 0)
        return;
    FirstErrorMessage = message; // a null or empty text gives the empty string
    FirstErrorPosition = position;
}

void tVEXScriptBlock::RecordFirstError(const ttstr &message, vex_int position)
{
    RecordFirstError(message.c_str(), position);
}

void tVEXScriptBlock::ReportCompileError(const vex_char *message, vex_int position)
{
    VEXReportCompileError(message, this, position);
}

iVEXPreprocessorValues *tVEXScriptBlock::GetPreprocessorValues()
{
    return Owner;
}

vex_int tVEXScriptBlock::GetLexerPosition()
{
    return Lexer ? Lexer->CurrentOffset() : 0;
}

void tVEXScriptBlock::RegisterContext(tVEXInterCodeContext *context)
{
    Contexts.push_back(context);
    try {
        // List iterators stay valid while other entries come and go, which is what allows them to
        // be stored. If storing one fails, the list entry is taken back so that both containers
        // agree.
        ContextPlaces.emplace(context, std::prev(Contexts.end()));
    } catch (...) {
        Contexts.pop_back();
        throw;
    }
}

void tVEXScriptBlock::UnregisterContext(tVEXInterCodeContext *context)
{
    auto [first, last] = ContextPlaces.equal_range(context);
    for (auto it = first; it != last; ++it)
        Contexts.erase(it->second);
    ContextPlaces.erase(first, last);
}

vex_int tVEXScriptBlock::FindContextIndex(const tVEXInterCodeContext *context) const
{
    vex_int index = 0;
    for (const tVEXInterCodeContext *c : Contexts) {
        if (c == context)
            return index;
        index++;
    }
    return -1;
}

void tVEXScriptBlock::SetLoadedContexts(tVEXInterCodeContext *topLevel, tVEXInterCodeContext *const *contexts,
                                        vex_int count)
{
    for (vex_int i = 0; i < count; i++) {
        RegisterContext(contexts[i]);
        // This is the reference such a unit gives back when it is freed; without it the block's
        // count would fall too low.
        if (contexts[i]->GetContextType() != VEX_CONTEXT_TOP_LEVEL)
            AddRef();
    }
    tVEXInterCodeContext *old = TopLevelContext;
    TopLevelContext = topLevel;
    // Released only after the new unit is in place, so TopLevelContext never points to a freed
    // unit.
    if (old)
        old->Release();
}

vex_int64 tVEXScriptBlock::SumCodeWords() const
{
    vex_int64 sum = 0;
    for (const tVEXInterCodeContext *c : Contexts)
        sum += c->GetCodeLength();
    return sum;
}

vex_int64 tVEXScriptBlock::SumConstantCount() const
{
    vex_int64 sum = 0;
    for (const tVEXInterCodeContext *c : Contexts)
        sum += c->DataCount;
    return sum;
}

void tVEXScriptBlock::PrintDisassembly()
{
    for (tVEXInterCodeContext *c : Contexts) {
        vex_char address[VEX_NUMBER_TEXT_MAX];
        VEXPointerToText(c, address);
        ttstr header(u"(");
        header += c->GetContextTypeName();
        header += u") ";
        // A unit without a name leaves two spaces between its kind and its address.
        if (c->GetName())
            header += c->GetName();
        header += u" ";
        header += address;
        ConsoleOutput(u"");
        ConsoleOutput(header.c_str());
        c->Disassemble(PrintLineCallback, this);
    }
}

void tVEXScriptBlock::ConsoleOutput(const vex_char *line)
{
    Owner->PrintToConsole(line);
}

void tVEXScriptBlock::PrintLineCallback(const vex_char *line, void *data)
{
    // The data pointer must have been made from a tVEXScriptBlock pointer, as PrintDisassembly
    // does: the class has several bases, and a base pointer passed as void could hold a different
    // address.
    static_cast<tVEXScriptBlock *>(data)->ConsoleOutput(line);
}

ttstr VEXPlacedMessage(const eVEXScriptError &e)
{
    tVEXScriptBlock *block = e.GetBlockNoAddRef();
    return block ? e.GetMessage() + u" at " + block->DescribeLine(e.GetPosition()) : e.GetMessage();
}
