#include "NYXScriptErrors.h"

#include "NYXApplication.h"
#include "NYXBaseFormHooks.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXScriptManager.h"
#include "NYXSystemControl.h"
#include "VEXCharset.h"
#include "VEXCommandLineHost.h"
#include "VEXScriptBlock.h"
#include "VEXVariant.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

bool UninitBegun = false;
bool ErrorReported = false;

ttstr FromNarrow(const char *text)
{
    return ttstr(text ? text : "");
}

// Marks the run as failed and does what every report does first. False when nothing more may follow.
bool BeginReport()
{
    ErrorReported = true;
    NYXSetSystemEventDisabledState(true);
    NYXOnError();
    if (UninitBegun)
        return false;
    NYXShowControllerOnError();
    return true;
}

ttstr RaisedText(const eVEX &e)
{
    return ttstr(NYXScriptExceptionRaised) + u"\n" + e.GetMessage();
}

// The same, followed by where the error arose (storage and line) when it has a script position.
ttstr RaisedText(const eVEXScriptError &e)
{
    return ttstr(NYXScriptExceptionRaised) + u"\n" + VEXPlacedMessage(e);
}

ttstr ApplicationTitle()
{
    return NYXGetApplicationTitle();
}

// A report's message box. Closing, the box raises the window that had the focus when it opened: with no
// window manager that is neither the controller nor a pad just shown (they never got the focus), and a
// game window would hide them.
void ShowReportBox(const ttstr &text)
{
    NYXShowMessageBox(text, ApplicationTitle());
    NYXBaseFormHooks.RaiseReportForms();
}

// The handler call shared by the three forms: arg is the single argument.
bool CallHandler(tVEXVariant &arg)
{
    tVEXVariantClosure handler(nullptr, nullptr);
    if (!NYXGetScriptEngine() || !NYXGetSystemExceptionHandler(handler))
        return false;
    struct tRelease
    {
        tVEXVariantClosure &Closure;
        ~tRelease()
        {
            if (Closure.Object)
                Closure.Object->Release();
            if (Closure.ObjThis)
                Closure.ObjThis->Release();
        }
    } release{handler};
    tVEXVariant result;
    tVEXVariant *params[] = {&arg};
    try
    {
        iVEXDispatch2 *self = handler.ObjThis ? handler.ObjThis : handler.Object;
        vex_int32 status = handler.Object->CallMember(0, nullptr, nullptr, &result, 1, params, self);
        if (VEXStatusFailed(status))
            return false;
    }
    catch (const eVEXScriptError &nested)
    {
        NYXReportScriptError(nested);
        return true;
    }
    catch (const eVEX &nested)
    {
        NYXReportScriptException(nested);
        return true;
    }
    return static_cast<bool>(result);
}

bool CallWithException(const ttstr &message, const ttstr *trace)
{
    tVEX *engine = NYXGetScriptEngine();
    if (!engine)
        return false;
    tVEXVariant msg(message), tr, obj;
    if (trace)
        tr = *trace;
    try
    {
        VEXMakeExceptionObject(engine, &obj, &msg, trace ? &tr : nullptr);
    }
    catch (const eVEX &)
    {
        return false;
    }
    return CallHandler(obj);
}

} // namespace

void NYXConvertToScriptException(const std::function<void()> &work)
{
    try
    {
        work();
    }
    catch (const eVEXSilent &)
    {
        throw;
    }
    catch (const eVEXScriptError &)
    {
        throw; // script exceptions and script errors keep their class, block, position and trace
    }
    catch (const eVEXError &)
    {
        throw;
    }
    catch (const eVEX &e)
    {
        throw eVEXError(e.GetMessage());
    }
    catch (const std::exception &e)
    {
        throw eVEXError(FromNarrow(e.what()));
    }
    catch (const char16_t *text)
    {
        throw eVEXError(ttstr(text ? text : u""));
    }
    catch (const char *text)
    {
        throw eVEXError(FromNarrow(text));
    }
}

void NYXCatchAndShowScriptException(const vex_char *origin, const std::function<void()> &work)
{
    ttstr where(origin);
    // The pad's Execute command and compact callbacks report at once: the game's handler is not asked.
    bool askHandler = where != u"Compact Event" && where != u"Script Editor";
    try
    {
        NYXConvertToScriptException(work);
    }
    catch (eVEXScriptException &e)
    {
        NYXReportHardwareException();
        e.AppendTrace(where);
        if (!askHandler || !NYXCallSystemExceptionHandler(e))
            NYXReportScriptError(e);
    }
    catch (eVEXScriptError &e)
    {
        NYXReportHardwareException();
        e.AppendTrace(where);
        if (!askHandler || !NYXCallSystemExceptionHandler(e))
            NYXReportScriptError(e);
    }
    catch (eVEX &e)
    {
        NYXReportHardwareException();
        if (!askHandler || !NYXCallSystemExceptionHandler(e))
            NYXReportScriptException(e);
    }
    catch (...)
    {
        NYXReportHardwareException();
        throw;
    }
}

bool NYXGetSystemExceptionHandler(tVEXVariantClosure &handler)
{
    tVEX *engine = NYXGetScriptEngine();
    if (!engine)
        return false;
    iVEXDispatch2 *global = engine->GetGlobalNoAddRef();
    if (!global)
        return false;
    try
    {
        tVEXVariant system;
        if (VEXStatusFailed(global->GetMember(VEX_FLAG_MUST_EXIST, u"System", nullptr, &system, global)) ||
            system.Type() != VEX_TYPE_OBJECT)
            return false;
        iVEXDispatch2 *object = system.AsObjectNoAddRef();
        if (!object)
            return false;
        tVEXVariant value;
        if (VEXStatusFailed(object->GetMember(VEX_FLAG_MUST_EXIST, u"exceptionHandler", nullptr, &value, object)) ||
            value.Type() != VEX_TYPE_OBJECT)
            return false;
        tVEXVariantClosure &closure = value.AsObjectClosureNoAddRef();
        if (!closure.Object)
            return false;
        handler = value.AsObjectClosure();
        return true;
    }
    catch (const eVEX &)
    {
        return false;
    }
}

bool NYXCallSystemExceptionHandler(eVEXScriptException &e)
{
    tVEXVariant value(e.GetValue());
    return CallHandler(value);
}

bool NYXCallSystemExceptionHandler(eVEXScriptError &e)
{
    return CallWithException(e.GetMessage(), &e.GetTrace());
}

bool NYXCallSystemExceptionHandler(eVEX &e)
{
    return CallWithException(e.GetMessage(), nullptr);
}

void NYXReportScriptError(const eVEXScriptError &e)
{
    NYXReportHardwareException();
    if (!BeginReport())
        return;
    // A pad only for an error that has source text to show: byte code and native errors have none.
    tVEXScriptBlock *block = e.GetBlockNoAddRef();
    if (block && block->GetScript() && *block->GetScript())
        NYXBaseFormHooks.OpenScriptErrorPad(ttstr(block->GetScript()),
                              block->SourcePosToLine(e.GetPosition()) - block->GetLineOffset() + 1, e.GetMessage());
    ttstr text = RaisedText(e);
    NYXAddLog(text);
    if (!e.GetTrace().IsEmpty())
        NYXAddLog(ttstr(u"trace : ") + e.GetTrace());
    ShowReportBox(text);
    NYXAfterScriptErrorReport();
}

void NYXReportScriptException(const eVEX &e)
{
    NYXReportHardwareException();
    if (!BeginReport())
        return;
    NYXAddLog(RaisedText(e));
    ShowReportBox(RaisedText(e));
    NYXAfterScriptErrorReport();
}

void NYXReportHardwareException()
{
}

void NYXShowMessageBox(const ttstr &text, const ttstr &caption)
{
    NYXShowApplicationMessageBox(text, caption, true);
}

void NYXSetSystemUninitBegun(bool begun)
{
    UninitBegun = begun;
}

bool NYXGetScriptErrorReported()
{
    return ErrorReported;
}

void NYXResetScriptErrorState()
{
    UninitBegun = ErrorReported = false;
    NYXBaseFormHooks.FreeScriptErrorPads();
    NYXSetSystemEventDisabledState(false);
}
