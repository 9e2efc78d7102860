/*
 * Raises the engine's exceptions and fills in what they carry. The throwing functions that take a
 * script position ask the hook table for the block and the source position, echo the error in
 * debug mode, then throw an object that holds its own reference to the block. The trace of such an
 * exception grows through AppendTrace while it is on its way out, and VEXMakeExceptionObject turns
 * a message and a trace into a script object. The hook table is shared by the whole process and
 * has to be installed before errors can name real blocks.
 */
#include "VEXError.h"

#include "VEXEngineSwitches.h"
#include "VEXInterface.h"
#include "VEXMessage.h"
#include "VEXVariant.h"

namespace {

// Initialised at compile time, so an error raised while other static objects are being constructed
// already finds the do-nothing defaults.
constinit tVEXScriptHostHooks Hooks;

// A trace stops growing once it holds this many characters, so an error leaving deep recursion keeps
// a readable (and bounded) trace.
constexpr vex_int TraceLimit = 1500;

ttstr DescribeBlockPosition(tVEXScriptBlock *block, vex_int position)
{
    return Hooks.DescribeSourcePosition(block, position);
}

ttstr DescribeContextPosition(tVEXInterCodeContext *context, vex_int codepos)
{
    return Hooks.DescribeContextPosition(context, codepos);
}

tVEXScriptBlock *ContextBlock(tVEXInterCodeContext *context)
{
    return Hooks.GetContextBlock(context);
}

vex_int ContextSourcePos(tVEXInterCodeContext *context, vex_int codepos)
{
    return Hooks.CodePosToSourcePos(context, codepos);
}

// In debug mode an error is shown where it is raised, before anything can catch it.
void DebugEcho(tVEXScriptBlock *block, const ttstr &message, const ttstr &where)
{
    if (!NYXEngineDebugMode)
        return;
    Hooks.PrintWarningToConsole(block, message + u" at " + where);
}

} // namespace

const ttstr &VEXGetNoNamedExceptionText()
{
    // Built on the first call, so it is usable at whatever point of start-up the first bare eVEX
    // is asked for its message.
    static const ttstr text(u"No-named exception");
    return text;
}

eVEX::~eVEX() = default;

const ttstr &eVEX::GetMessage() const
{
    return VEXGetNoNamedExceptionText();
}

void VEXSetScriptHostHooks(const tVEXScriptHostHooks &hooks)
{
    Hooks = hooks;
}

const tVEXScriptHostHooks &VEXGetScriptHostHooks()
{
    return Hooks;
}

// ---------------------------------------------------------------------------------------------------

eVEXScriptError::tScriptBlockHolder::tScriptBlockHolder(tVEXScriptBlock *block) : Block(block)
{
    if (Block)
        Hooks.AddRefBlock(Block);
}

// Each copy of an exception takes a reference of its own, so copies may be destroyed in any order.
eVEXScriptError::tScriptBlockHolder::tScriptBlockHolder(const tScriptBlockHolder &other)
    : tScriptBlockHolder(other.Block)
{
}

eVEXScriptError::tScriptBlockHolder &eVEXScriptError::tScriptBlockHolder::operator=(const tScriptBlockHolder &other)
{
    tVEXScriptBlock *old = Block;
    Block = other.Block;
    // The new block gets its reference before the old one is released. With self-assignment the
    // other order could drop the last reference and leave Block pointing to a destroyed block.
    if (Block)
        Hooks.AddRefBlock(Block);
    if (old)
        Hooks.ReleaseBlock(old);
    return *this;
}

eVEXScriptError::tScriptBlockHolder::~tScriptBlockHolder()
{
    if (Block)
        Hooks.ReleaseBlock(Block);
}

vex_int eVEXScriptError::GetSourceLine() const
{
    tVEXScriptBlock *block = Block.Get();
    return block ? Hooks.SourcePosToLine(block, Position) : 0;
}

bool eVEXScriptError::AppendTrace(tVEXInterCodeContext *context, vex_int codepos)
{
    // Tested here as well as in the text overload, so that a full trace does not cost a call to
    // the host for a description that would be thrown away.
    if (static_cast<vex_int>(Trace.GetLen()) >= TraceLimit)
        return false;
    return AppendTrace(DescribeContextPosition(context, codepos));
}

bool eVEXScriptError::AppendTrace(const ttstr &text)
{
    // The length is tested before the entry is added, so the last entry may pass the limit: a
    // trace of 1490 characters still takes a text of 40, ends at 1535 with the 5-character
    // separator, and refuses the next one.
    if (static_cast<vex_int>(Trace.GetLen()) >= TraceLimit)
        return false;
    if (!Trace.IsEmpty())
        Trace += u" <-- ";
    Trace += text;
    return true;
}

eVEXScriptException::eVEXScriptException(const ttstr &message, tVEXScriptBlock *block, vex_int position,
                                         const tVEXVariant &value)
    : eVEXScriptError(message, block, position), Value(new tVEXVariant(value))
{
}

eVEXScriptException::eVEXScriptException(const eVEXScriptException &other)
    : eVEXScriptError(other), Value(new tVEXVariant(*other.Value))
{
}

eVEXScriptException &eVEXScriptException::operator=(const eVEXScriptException &other)
{
    // The value is assigned into the existing variant, so Value is never null and GetValue can
    // dereference it without a test.
    if (this != &other) {
        *Value = *other.Value;
        eVEXScriptError::operator=(other);
    }
    return *this;
}

eVEXScriptException::~eVEXScriptException()
{
    delete Value;
}

// ---------------------------------------------------------------------------------------------------

void VEXThrowError(const ttstr &message)
{
    throw eVEXError(message);
}

void VEXThrowError(const vex_char *message)
{
    throw eVEXError(ttstr(message));
}

void VEXThrowVariantError(const ttstr &message)
{
    throw eVEXVariantError(message);
}

void VEXThrowVariantError(const vex_char *message)
{
    throw eVEXVariantError(ttstr(message));
}

void VEXThrowStringAllocError()
{
    VEXThrowVariantError(VEXStringAllocError);
}

void VEXThrowStringDeallocError()
{
    VEXThrowVariantError(VEXStringDeallocError);
}

void VEXThrowNarrowToWideConversionError()
{
    VEXThrowVariantError(VEXNarrowToWideConversionError);
}

void VEXThrowReadError()
{
    VEXThrowVariantError(VEXReadError);
}

void VEXThrowScriptError(const ttstr &message, tVEXScriptBlock *block, vex_int position)
{
    // The position is described only in debug mode, because the description is needed for nothing
    // but the echo.
    if (NYXEngineDebugMode)
        DebugEcho(block, message, DescribeBlockPosition(block, position));
    throw eVEXScriptError(message, block, position);
}

void VEXThrowScriptError(const vex_char *message, tVEXScriptBlock *block, vex_int position)
{
    VEXThrowScriptError(ttstr(message), block, position);
}

void VEXThrowScriptError(const ttstr &message, tVEXInterCodeContext *context, vex_int codepos)
{
    if (NYXEngineDebugMode)
        DebugEcho(ContextBlock(context), message, DescribeContextPosition(context, codepos));
    // The code position is translated to a source position now, so the exception keeps only the
    // block and does not depend on the context living on.
    throw eVEXScriptError(message, ContextBlock(context), ContextSourcePos(context, codepos));
}

void VEXThrowScriptError(const vex_char *message, tVEXInterCodeContext *context, vex_int codepos)
{
    VEXThrowScriptError(ttstr(message), context, codepos);
}

void VEXThrowScriptException(const ttstr &message, tVEXInterCodeContext *context, vex_int codepos,
                              const tVEXVariant &value)
{
    if (NYXEngineDebugMode)
        DebugEcho(ContextBlock(context), message, DescribeContextPosition(context, codepos));
    throw eVEXScriptException(message, ContextBlock(context), ContextSourcePos(context, codepos), value);
}

void VEXThrowCompileError(const vex_char *message, tVEXScriptBlock *block, vex_int position)
{
    ttstr text(message);
    if (NYXEngineDebugMode)
        DebugEcho(block, text, DescribeBlockPosition(block, position));
    throw eVEXCompileError(text, block, position);
}

void VEXMakeExceptionObject(tVEX *engine, tVEXVariant *result, tVEXVariant *message, tVEXVariant *trace)
{
    // Comes before the class lookup, so a caller that wants no object gets no error about a
    // missing class either.
    if (!result)
        return;
    // Made once and kept, so that their hash hints stay cached.
    static const ttstr exceptionName(u"Exception");
    static const ttstr traceName(u"trace");

    // Borrowed from the engine and therefore not released here.
    iVEXDispatch2 *global = Hooks.GetGlobalNoAddRef(engine);
    if (!global)
        VEXThrowError(VEXExceptionNotFound);
    tVEXVariant cls;
    vex_int32 status = global->GetMember(0, exceptionName.c_str(), exceptionName.GetHint(), &cls, global);
    if (status < 0)
        VEXThrowError(VEXExceptionNotFound);
    // Also borrowed: cls holds the class object during the construction below, even if the
    // constructor replaces the global "Exception".
    iVEXDispatch2 *clsobj = cls.AsObjectNoAddRef();
    if (!clsobj)
        VEXThrowNullAccess();
    iVEXDispatch2 *clsthis = cls.AsObjectThisNoAddRef();

    tVEXVariant none;
    // The constructor gets one parameter in every case. A missing message is passed as void, which
    // the built-in Exception class stores as the empty text.
    tVEXVariant *params[] = {message ? message : &none};
    iVEXDispatch2 *created = nullptr;
    status = clsobj->CreateInstance(0, nullptr, nullptr, &created, 1, params, clsthis ? clsthis : clsobj);
    // A success status without an object counts as a failure too, since the holder below releases
    // the pointer without a test.
    if (status < 0 || !created)
        VEXThrowError(VEXExceptionNotFound);

    // The creation reference is dropped when this holder goes, also when setting the trace raises.
    struct tCreated
    {
        iVEXDispatch2 *Object;
        ~tCreated() { Object->Release(); }
    } holder{created};
    if (trace)
        created->SetMember(VEX_FLAG_CREATE_MEMBER, traceName.c_str(), traceName.GetHint(), trace, created);
    // Written last, so that result keeps its old value when one of the steps above raises. The
    // object is stored as its own this object.
    result->SetObject(created, created);
}

void VEXThrowFromErrorCode(vex_int32 status, const vex_char *membername)
{
    if (status >= 0)
        return;
    // The throwing functions do not return, so the cases need no break and cannot run into one
    // another.
    switch (status) {
    case VEX_STATUS_MEMBER_NOT_FOUND:
        if (membername) {
            // Works on a copy, so the shared message keeps its "%1" for the next error.
            ttstr text(VEXMemberNotFound.GetMessage());
            text.Replace(ttstr(u"%1"), ttstr(membername), true);
            VEXThrowError(text);
        }
        VEXThrowError(VEXMemberNotFoundNoNameGiven.GetMessage());
    case VEX_STATUS_NOT_IMPLEMENTED: VEXThrowError(VEXNotImplemented.GetMessage());
    // An invalid parameter status carries no member name into its text; membername is used by the
    // not-found case alone.
    case VEX_STATUS_INVALID_PARAM: VEXThrowError(VEXInvalidParam.GetMessage());
    case VEX_STATUS_BAD_PARAM_COUNT: VEXThrowError(VEXBadParamCount.GetMessage());
    case VEX_STATUS_INVALID_TYPE: VEXThrowError(VEXInvalidType.GetMessage());
    case VEX_STATUS_INVALID_OBJECT: VEXThrowError(VEXInvalidObject.GetMessage());
    case VEX_STATUS_ACCESS_DENIED: VEXThrowError(VEXAccessDenyed.GetMessage());
    case VEX_STATUS_NATIVE_CLASS_CRASH: VEXThrowError(VEXNativeClassCrash.GetMessage());
    default: break;
    }
    // Eight upper-case hexadecimal digits of the status as an unsigned 32-bit number.
    VEXThrowError(ttstr(u"Unknown failure : ") + VEXInt32ToHex(static_cast<vex_uint32>(status), 8));
}
