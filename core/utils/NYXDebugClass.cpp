/*
 * Turns script calls and property accesses into calls to the log functions and to the current
 * controller. Templates make one callback per C++ function, tables pair the callbacks with script
 * names, and the class constructors register them. The callbacks keep no state: the values live
 * behind the log functions or in whichever controller is installed at the moment of access. The
 * two output gateways work in the other direction, carrying the script engine's lines into the log
 * and the dump file.
 */
#include "NYXDebugClass.h"

#include "NYXController.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "VEXCommandLineHost.h"

#include <cstdio>

namespace {

// The log line of Debug.message and Debug.notice: the values' texts joined by ", ".
vex_int32 JoinedLine(vex_int numparams, tVEXVariant **params, ttstr &line)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    for (vex_int i = 0; i < numparams; i++) {
        if (i)
            line += u", ";
        line += ttstr(*params[i]);
    }
    return VEX_STATUS_OK;
}

template <void (*Log)(const ttstr &)>
vex_int32 LogMethod(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    ttstr line;
    vex_int32 status = JoinedLine(numparams, params, line);
    // A call without arguments writes no line at all and only returns the bad-count status.
    if (status == VEX_STATUS_OK)
        Log(line);
    return status;
}

vex_int32 StartLogToFile(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    // A missing argument counts as false, and the count is tested first so that params[0] is not
    // read when there is none.
    NYXStartLogToFile(numparams >= 1 && static_cast<bool>(*params[0]));
    return VEX_STATUS_OK;
}

// Takes no text: arguments are ignored, and the call only sets off the same on-error handling that
// the two on-error flags configure.
vex_int32 LogAsError(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXOnError();
    return VEX_STATUS_OK;
}

const tVEXNativeMethodEntry DebugMethods[] = {
    {u"message", LogMethod<NYXAddLog>},
    {u"notice", LogMethod<NYXAddImportantLog>},
    {u"startLogToFile", StartLogToFile},
    {u"logAsError", LogAsError},
};

vex_int32 GetLogLocation(tVEXVariant *result, iVEXDispatch2 *)
{
    if (result)
        *result = NYXGetLogLocation();
    return VEX_STATUS_OK;
}

vex_int32 SetLogLocation(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXSetLogLocation(ttstr(*value));
    return VEX_STATUS_OK;
}

// The flag is stored as an integer, so scripts read 1 or 0.
template <bool (*Get)()>
vex_int32 GetFlag(tVEXVariant *result, iVEXDispatch2 *)
{
    if (result)
        *result = static_cast<vex_int32>(Get());
    return VEX_STATUS_OK;
}

template <void (*Set)(bool)>
vex_int32 SetFlag(const tVEXVariant *value, iVEXDispatch2 *)
{
    Set(static_cast<bool>(*value));
    return VEX_STATUS_OK;
}

vex_int32 DenyWrite(const tVEXVariant *, iVEXDispatch2 *)
{
    return VEX_STATUS_ACCESS_DENIED;
}

// Debug.controller and Debug.console: the class object, made on first read and kept until exit, as
// its own "this".
template <typename C>
vex_int32 GetSharedClass(tVEXVariant *result, iVEXDispatch2 *)
{
    C *cls = VEXGetSharedClassObject<C>();
    if (result)
        *result = tVEXVariant(cls, cls);
    return VEX_STATUS_OK;
}

// The controller and the console are the controller form's (the neutral controller shows nothing).
template <bool (iNYXController::*Get)() const>
vex_int32 GetFormVisible(tVEXVariant *result, iVEXDispatch2 *)
{
    // The controller is fetched on each access and not kept, because the forms may install or
    // remove theirs between two reads.
    if (result)
        *result = static_cast<vex_int32>((NYXGetController().*Get)());
    return VEX_STATUS_OK;
}

// Any nonzero integer means visible. While the neutral controller is in place the write still
// returns success but changes nothing, so the next read gives 0 again.
template <void (iNYXController::*Set)(bool)>
vex_int32 SetFormVisible(const tVEXVariant *value, iVEXDispatch2 *)
{
    (NYXGetController().*Set)(value->AsInteger() != 0);
    return VEX_STATUS_OK;
}

struct tDebugProperty
{
    const vex_char *Name;
    tVEXNativeClassPropertyGetCallback Get;
    tVEXNativeClassPropertySetCallback Set;
};

const tDebugProperty DebugProperties[] = {
    {u"logLocation", GetLogLocation, SetLogLocation},
    {u"logToFileOnError", GetFlag<NYXGetLogToFileOnError>, SetFlag<NYXSetLogToFileOnError>},
    {u"clearLogFileOnError", GetFlag<NYXGetClearLogFileOnError>, SetFlag<NYXSetClearLogFileOnError>},
};

// Making the Debug class does not make these two classes; their getters do so when first read.
// Writes are refused, so a script cannot put another object in their place.
const tDebugProperty DebugClassProperties[] = {
    {u"controller", GetSharedClass<tVEXNC_Controller>, DenyWrite},
    {u"console", GetSharedClass<tVEXNC_Console>, DenyWrite},
};

// finalize, the constructor (both doing nothing) and the static "visible" of Controller and Console.
void RegisterWindowClass(tVEXNativeClass *cls, const vex_char *name, tVEXNativeClassPropertyGetCallback get,
                         tVEXNativeClassPropertySetCallback set)
{
    // Only "visible" is registered as static, so scripts use it on the class itself, as in
    // Debug.console.visible, without creating an object.
    cls->SetClassID(VEXRegisterNativeClass(name));
    VEXNativeClassRegisterNCM(cls, u"finalize", VEXCreateNativeClassMethod(VEXNativeNoOperation), name,
                              VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterNCM(cls, name, VEXCreateNativeClassConstructor(VEXNativeNoOperation), name,
                              VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterNCM(cls, u"visible", VEXCreateNativeClassProperty(get, set),
                              name, VEX_NIT_PROPERTY, VEX_FLAG_STATIC);
}

// The class name is fixed to Debug in the registration, so this serves that class only. Controller
// and Console go through RegisterWindowClass.
void RegisterProperties(tVEXNativeClass *cls, std::span<const tDebugProperty> properties)
{
    for (const tDebugProperty &p : properties)
        VEXNativeClassRegisterNCM(cls, p.Name, VEXCreateNativeClassProperty(p.Get, p.Set), u"Debug",
                                  VEX_NIT_PROPERTY, VEX_FLAG_STATIC);
}

class tNYXVEX2ConsoleOutputGateway final : public iVEXConsoleOutput
{
public:
    void PrintLineOther(const vex_char *line) override { NYXAddLog(ttstr(line)); }
    void PrintLine(const vex_char *line) override { NYXAddLog(ttstr(line)); }
};

// Both kinds of line take the same path into the dump, since one method forwards to the other.
class tNYXVEX2DumpOutputGateway final : public iVEXConsoleOutput
{
public:
    void PrintLineOther(const vex_char *line) override { PrintLine(line); }
    void PrintLine(const vex_char *line) override { NYXWriteDumpLine(line); }
};

// Single instances that live as long as the program. The getters below hand out their addresses,
// so callers must not delete them.
tNYXVEX2ConsoleOutputGateway ConsoleOutputGateway;
tNYXVEX2DumpOutputGateway DumpOutputGateway;

void EchoToStandardError(const ttstr &line)
{
    // The line is passed as an argument and not as the format, so a percent sign in a log text is
    // printed as it stands. The converted UTF-8 string is a temporary that lives until the call
    // returns.
    std::fprintf(stderr, "%s\n", VEXToUtf8(line).c_str());
}

} // namespace

vex_int32 tVEXNC_Debug::ClassID = -1;

tVEXNC_Debug::tVEXNC_Debug() : tVEXNativeClass(ttstr(u"Debug"))
{
    VEXNativeClassSetUp(this, u"Debug", ClassID, VEXNativeNoOperation);
    VEXNativeClassRegisterMethods(this, DebugMethods, u"Debug", VEX_FLAG_STATIC);
    RegisterProperties(this, DebugProperties);

    NYXAddImportantLog(NYXGetVersionInformation());
    NYXAddImportantLog(ttstr(NYXVersionInformation2.GetMessage()));

    RegisterProperties(this, DebugClassProperties);
}

tVEXNC_Controller::tVEXNC_Controller() : tVEXNativeClass(ttstr(u"Controller"))
{
    // Controller and Console differ only in the pair of controller members given here; the
    // callbacks are otherwise the same templates.
    RegisterWindowClass(this, u"Controller", GetFormVisible<&iNYXController::GetVisible>,
                        SetFormVisible<&iNYXController::SetVisible>);
}

tVEXNC_Console::tVEXNC_Console() : tVEXNativeClass(ttstr(u"Console"))
{
    RegisterWindowClass(this, u"Console", GetFormVisible<&iNYXController::GetConsoleVisible>,
                        SetFormVisible<&iNYXController::SetConsoleVisible>);
}

tVEXNativeClass *NYXCreateDebugClassObject()
{
    return new tVEXNC_Debug();
}

iVEXConsoleOutput *NYXGetConsoleOutputGateway()
{
    return &ConsoleOutputGateway;
}

iVEXConsoleOutput *NYXGetDumpOutputGateway()
{
    return &DumpOutputGateway;
}

void NYXAddDebugToCommandLineHost(tVEXCommandLineHost &host)
{
    // The version lines the class logs when it is made stay in the log only: a plain run stays quiet.
    tVEXNativeClass *debug = NYXCreateDebugClassObject();
    host.SetGlobal(u"Debug", debug);
    // Drops the reference from creation once the host has the object under its global name.
    debug->Release();
    // Installed last on purpose: the Debug constructor has already logged its version lines by
    // now, and setting the callback earlier would send them to standard error.
    NYXSetOnLogCallback(EchoToStandardError);
}
