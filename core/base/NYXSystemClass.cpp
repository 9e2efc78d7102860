/*
 * Builds the script class System out of small functions that check the argument count, convert the
 * variants and hand the work to the engine. Four tables map script names to these functions, and
 * the constructor registers them as static members, since no instance can be created. A method
 * that lacks a required argument answers VEX_STATUS_BAD_PARAM_COUNT before doing anything, and
 * values go through a result pointer that may be null. The folder properties first find a native
 * folder from the environment and then turn it into a storage name ending in a slash.
 */
#include "NYXSystemClass.h"

#include "NYXApplication.h"
#include "NYXBaseVisualHooks.h"
#include "NYXController.h"
#include "NYXEventHooks.h"
#include "NYXEventIntf.h"
#include "NYXHardwareException.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXRandom.h"
#include "NYXStorages.h"
#include "NYXSystemControl.h"
#include "NYXThread.h"
#include "NYXTickCount.h"
#include "VEXArray.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "platform/NYXAppLock.h"
#include "platform/NYXCommandRunner.h"
#include "platform/NYXSystemPlatform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

// Scripts read and write this flag and the next one through the properties exitOnNoWindowStartup
// and exitOnWindowClose. Their addresses are template arguments of GetFlag and SetFlag, so both
// must stay variables with static storage.
bool NYXExitOnNoWindowStartup = true;
bool NYXExitOnWindowClose = true;

ttstr NYXGetPlatformName()
{
    return ttstr(u"Linux");
}

ttstr NYXGetOSName()
{
    utsname system;
    if (uname(&system) != 0)
        return ttstr(u"Unknown");
    // System name, release and machine joined by blanks, in the form "Linux 6.1.0 x86_64".
    return ttstr((std::string(system.sysname) + " " + system.release + " " + system.machine).c_str());
}

ttstr NYXCreateUUID()
{
    vex_uint8 b[16] = {};
    NYXGetRandomBits128(b);
    // Marks the random bits as a version 4 UUID: the high half of byte 6 becomes 4 and the top two
    // bits of byte 8 become binary 10. For example 0xAB in byte 6 turns into 0x4B, and 0xFF in
    // byte 8 into 0xBF. The other 122 bits stay random.
    b[6] = static_cast<vex_uint8>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<vex_uint8>((b[8] & 0x3F) | 0x80);
    // The text takes 32 digits and 4 hyphens, 36 characters, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return ttstr(text);
}

namespace {

bool IsFolder(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that is
    // missing or cannot be reached answers false.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The documents folder named in the desktop's user-dirs.dirs ("$HOME/..." or an absolute path).
std::string DocumentsFolder()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset, and .config under the home folder is used. If the
    // file cannot be opened the loop below reads no line and the answer is empty.
    std::string file = config && *config ? std::string(config) : NYXGetHomeFolder() + "/.config";
    std::ifstream in(file + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line))
    {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // Blanks before the key are allowed. Comment lines do not match, because the key has to be
        // the first thing after the blanks.
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        // The quotes go only as a pair; the size test keeps a single quote character from being
        // taken for both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Five characters, the length of "$HOME", are replaced by the home folder: with /home/u,
        // "$HOME/Documents" becomes "/home/u/Documents".
        if (value.rfind("$HOME", 0) == 0)
            value = NYXGetHomeFolder() + value.substr(5);
        // Only an absolute path is accepted. After an empty or relative value the search goes on,
        // so a later line with the same key can still answer.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return "";
}

std::string DataFolder()
{
    // An unset, empty or relative XDG_DATA_HOME falls back to .local/share under the home folder.
    // Without a home folder the answer is empty, which FolderAsStorage turns into the executable's
    // folder.
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    std::string home = NYXGetHomeFolder();
    return home.empty() ? "" : home + "/.local/share";
}

// A native folder as a storage name ending "/", whether it exists yet or not; the executable's folder
// when none is known. Bytes the locale cannot read raise the conversion error naming them: read as
// other characters they would name another folder.
ttstr FolderAsStorage(const std::string &folder)
{
    if (folder.empty())
        return NYXGetAppPath();
    const ttstr path = NYXNarrowPathToText(folder);
    ttstr name = NYXNormalizeStorageName(ttstr(u"file://.") + path);
    // Scripts can append a file name directly to the result, so a slash is added when it is
    // missing and never doubled.
    if (name.IsEmpty() || name.GetLastChar() != u'/')
        name += u"/";
    return name;
}

} // namespace

ttstr NYXGetPersonalPath()
{
    // The documents folder is used only if it exists at this moment; an empty answer fails the
    // same test. The data folder that replaces it is not checked, so it may still have to be
    // created.
    std::string documents = DocumentsFolder();
    return FolderAsStorage(IsFolder(documents) ? documents : DataFolder());
}

ttstr NYXGetAppDataPath()
{
    return FolderAsStorage(DataFolder());
}

// ---------------------------------------------------------------------------------------------------
// The class's members

namespace {

// An argument left out and one passed as void count the same, so a script can skip an optional
// argument and still give a later one. The index is compared first because params holds only
// numparams entries.
bool Given(vex_int numparams, tVEXVariant **params, vex_int index)
{
    return index < numparams && params[index]->Type() != VEX_TYPE_VOID;
}

vex_int IntegerOr(vex_int numparams, tVEXVariant **params, vex_int index, vex_int otherwise)
{
    return Given(numparams, params, index) ? static_cast<vex_int>(params[index]->AsInteger()) : otherwise;
}

// The result pointer is null when the caller does not want the value, so methods answer through
// here or test the pointer themselves.
template <typename T>
void Answer(tVEXVariant *result, const T &value)
{
    if (result)
        *result = tVEXVariant(value);
}

vex_int32 Terminate(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    // Control comes back to the script with a normal status here, unlike in Exit, which uses the
    // synchronous call. The exit code is 0 when none is given.
    NYXTerminateAsync(IntegerOr(numparams, params, 0, 0));
    return VEX_STATUS_OK;
}

vex_int32 Exit(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    NYXTerminateSync(IntegerOr(numparams, params, 0, 0));
}

vex_int32 InputString(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 3)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr text;
    // When no text was entered the result is void, not an empty text, so a script can tell a
    // refused dialog from an accepted empty input.
    if (NYXInputString(ttstr(*params[0]), ttstr(*params[1]), ttstr(*params[2]), text))
        Answer(result, text);
    else if (result)
        result->Clear();
    return VEX_STATUS_OK;
}

// One body serves both adding and removing; the template argument picks the engine function. The
// closure is borrowed from the argument without taking a reference here.
template <void (*Change)(const tVEXVariantClosure &)>
vex_int32 ContinuousHandler(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    Change(params[0]->AsObjectClosureNoAddRef());
    return VEX_STATUS_OK;
}

vex_int32 ToActualColor(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // The argument is cut to its low 32 bits before the hook sees it, so -1 goes in as 0xFFFFFFFF.
    Answer(result, static_cast<vex_int64>(NYXBaseVisualHooks.ToActualColor(static_cast<vex_uint32>(params[0]->AsInteger()))));
    return VEX_STATUS_OK;
}

vex_int32 ClearGraphicCache(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXBaseVisualHooks.ClearGraphicCache();
    return VEX_STATUS_OK;
}

vex_int32 TouchImages(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    iVEXDispatch2 *array = params[0]->AsObjectNoAddRef();
    std::vector<ttstr> names;
    for (vex_int i = 0;; i++)
    {
        tVEXVariant element;
        // The list ends at the first index that cannot be read or holds void: of "a", void, "b"
        // only "a" is passed on. A null object ends it at once, and the hook is then called with
        // an empty list.
        if (!array || VEXStatusFailed(array->GetMemberByIndex(0, i, &element, array)) ||
            element.Type() == VEX_TYPE_VOID)
            break;
        names.push_back(ttstr(element));
    }
    vex_int limit = IntegerOr(numparams, params, 1, 0);
    // Read directly because IntegerOr would narrow the value to vex_int. Both the limit and the
    // timeout are 0 when not given.
    vex_int64 timeout = Given(numparams, params, 2) ? params[2]->AsInteger() : 0;
    NYXBaseVisualHooks.TouchImages(names, limit, timeout);
    return VEX_STATUS_OK;
}

vex_int32 CreateUUID(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    ttstr uuid = NYXCreateUUID();
    Answer(result, uuid);
    return VEX_STATUS_OK;
}

vex_int32 AssignMessage(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 2)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr name(*params[0]), text(*params[1]);
    bool assigned = VEXAssignMessage(name.c_str(), text.c_str());
    // The hardware exception text is refreshed only after an assignment that succeeded; a refused
    // one changes nothing there and answers 0.
    if (assigned)
        NYXUpdateHardwareExceptionText();
    Answer(result, static_cast<vex_int32>(assigned ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 DoCompact(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    // Called without a level, this asks for the strongest one, the same that System delivers after
    // a command.
    NYXDeliverCompactEvent(IntegerOr(numparams, params, 0, NYX_COMPACT_LEVEL_MAX));
    return VEX_STATUS_OK;
}

// ---- Windows-side members: message box, ticks, processes, options, locks, folders, screen ----

vex_int32 Inform(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // A caption that is left out or void becomes "Information".
    ttstr caption = Given(numparams, params, 1) ? ttstr(*params[1]) : ttstr(u"Information");
    NYXShowApplicationMessageBox(ttstr(*params[0]), caption, false);
    return VEX_STATUS_OK;
}

vex_int32 GetTickCount(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    // The watch is started before the count is read, on every call, so a script needs no set-up of
    // its own.
    NYXStartTickWatch();
    Answer(result, static_cast<vex_int64>(NYXGetTickCount()));
    return VEX_STATUS_OK;
}

vex_int32 GetKeyState(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // The current state is asked for unless a second argument is present. This tests the count and
    // not Given, so a void passed here is converted to a bool instead of being treated as left
    // out.
    bool current = numparams < 2 || static_cast<bool>(*params[1]);
    Answer(result, static_cast<vex_int32>(
                       NYXGetAsyncKeyState(static_cast<vex_uint>(params[0]->AsInteger()), current) ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 ShellExecute(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // Without a second argument the target is started with an empty parameter text.
    ttstr parameters = Given(numparams, params, 1) ? ttstr(*params[1]) : ttstr();
    Answer(result, static_cast<vex_int32>(NYXShellExecute(ttstr(*params[0]), parameters) ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 System(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    vex_int status = NYXRunCommand(ttstr(*params[0]));
    // the caches give their memory back after a command, as doCompact asks them to
    NYXDeliverCompactEvent(NYX_COMPACT_LEVEL_MAX);
    Answer(result, static_cast<vex_int32>(status));
    return VEX_STATUS_OK;
}

// There is no registry here: every value reads void.
vex_int32 ReadRegValue(tVEXVariant *result, vex_int numparams, tVEXVariant **, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    if (result)
        result->Clear();
    return VEX_STATUS_OK;
}

vex_int32 GetArgument(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr name(*params[0]);
    tVEXVariant value;
    // The lookup goes into a local value because result may be null. An option that is not found
    // reads as void, which keeps it apart from an option set to an empty text.
    if (!NYXGetCommandLine(name.c_str(), &value))
        value.Clear();
    if (result)
        *result = value;
    return VEX_STATUS_OK;
}

vex_int32 SetArgument(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 2)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr name(*params[0]);
    // The value is converted to text first, so the number 1 is stored as the option text "1".
    NYXSetCommandLine(name.c_str(), ttstr(*params[1]));
    return VEX_STATUS_OK;
}

vex_int32 CreateAppLock(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // what keeps a lock from being made is said in the log: the answer 0 alone reads as "held"
    std::string why;
    // A reason given while collecting the folders is logged even if the lock is then made in one
    // of them.
    std::vector<std::string> folders = NYXGetAppLockFolders(&why);
    if (!why.empty())
        NYXAddLog(ttstr(u"(info) createAppLock: ") + ttstr(why.c_str()));
    bool free = NYXCreateAppLock(ttstr(*params[0]), folders, &why);
    if (!free && !why.empty())
        NYXAddLog(ttstr(u"(info) createAppLock: no lock could be made (") + ttstr(why.c_str()) + u"); the answer is 0");
    Answer(result, static_cast<vex_int32>(free ? 1 : 0));
    return VEX_STATUS_OK;
}

// Writes through a null pointer on purpose: how a developer sees the fault report. The sanitizers are
// kept out so the processor itself faults.
__attribute__((noinline, no_sanitize("address", "undefined"))) vex_int32 Nullpo(tVEXVariant *, vex_int,
                                                                                 tVEXVariant **, iVEXDispatch2 *)
{
    // both volatile: the pointer's value is unknown to the compiler, and the store cannot be dropped
    volatile int *volatile target = nullptr;
    *target = 0;
    // The function type asks for a status, though the store above is meant to fault before this is
    // reached.
    return VEX_STATUS_OK;
}

// The names on the left are what scripts call. Parameter checks live in the functions, so a new
// entry needs its own test of numparams before it touches params.
const tVEXNativeMethodEntry Methods[] = {
    {u"terminate", Terminate},
    {u"exit", Exit},
    {u"inputString", InputString},
    {u"addContinuousHandler", ContinuousHandler<NYXAddContinuousHandler>},
    {u"removeContinuousHandler", ContinuousHandler<NYXRemoveContinuousHandler>},
    {u"toActualColor", ToActualColor},
    {u"clearGraphicCache", ClearGraphicCache},
    {u"touchImages", TouchImages},
    {u"createUUID", CreateUUID},
    {u"assignMessage", AssignMessage},
    {u"doCompact", DoCompact},
};

// Kept apart from Methods and registered after it, with the same static flag, so scripts see no
// difference between the two groups.
const tVEXNativeMethodEntry PlatformMethods[] = {
    {u"inform", Inform},
    {u"getTickCount", GetTickCount},
    {u"getKeyState", GetKeyState},
    {u"shellExecute", ShellExecute},
    {u"system", System},
    {u"readRegValue", ReadRegValue},
    {u"getArgument", GetArgument},
    {u"setArgument", SetArgument},
    {u"createAppLock", CreateAppLock},
    {u"nullpo", Nullpo},
};

// ---- Properties ----

vex_int32 ReadOnly(const tVEXVariant *, iVEXDispatch2 *)
{
    // Used as the setter of read-only properties: a write fails with a status instead of being
    // dropped silently.
    return VEX_STATUS_ACCESS_DENIED;
}

// Makes one property getter per text function. The argument must be a function of exactly this
// type, without parameters and returning a ttstr by value.
template <ttstr (*Text)()>
vex_int32 GetText(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, Text());
    return VEX_STATUS_OK;
}

template <bool *Flag>
vex_int32 GetFlag(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int32>(*Flag ? 1 : 0));
    return VEX_STATUS_OK;
}

// Any number but 0 sets the flag, and GetFlag answers it as 1, so a script that writes 2 reads
// back 1.
template <bool *Flag>
vex_int32 SetFlag(const tVEXVariant *value, iVEXDispatch2 *)
{
    *Flag = value->AsInteger() != 0;
    return VEX_STATUS_OK;
}

vex_int32 GetEventDisabled(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int32>(NYXGetSystemEventDisabledState() ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 SetEventDisabled(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXSetSystemEventDisabledState(static_cast<bool>(*value));
    return VEX_STATUS_OK;
}

vex_int32 GetGraphicCacheLimit(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int64>(NYXBaseVisualHooks.GetGraphicCacheLimit()));
    return VEX_STATUS_OK;
}

vex_int32 SetGraphicCacheLimit(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXBaseVisualHooks.SetGraphicCacheLimit(static_cast<vex_uint32>(value->AsInteger()));
    return VEX_STATUS_OK;
}

// This getter and the setter below work on the same ConfiguredThreadNum, so a script reads back
// the number it set and not one worked out from the processors; processorNum answers that.
vex_int32 GetDrawThreadNum(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int32>(ConfiguredThreadNum));
    return VEX_STATUS_OK;
}

vex_int32 SetDrawThreadNum(const tVEXVariant *value, iVEXDispatch2 *)
{
    ConfiguredThreadNum = static_cast<vex_int>(value->AsInteger());
    return VEX_STATUS_OK;
}

vex_int32 GetProcessorNum(tVEXVariant *result, iVEXDispatch2 *)
{
    Answer(result, static_cast<vex_int32>(NYXGetProcessorNum()));
    return VEX_STATUS_OK;
}

ttstr VersionString()
{
    return NYXGetVersionString();
}

ttstr VersionInformation()
{
    return NYXGetVersionInformation();
}

ttstr DataPath()
{
    return NYXGetDataPath();
}

ttstr ExeName()
{
    // Worked out on the first call and kept for the rest of the run. A path that is empty or
    // cannot be converted is kept as an empty name. If the normalisation throws, nothing is kept
    // and the next call tries again.
    static const ttstr name = [] {
        std::string exe = NYXGetExecutablePath();
        ttstr path;
        if (exe.empty() || !NYXFromNarrowName(exe.c_str(), path))
            return ttstr();
        return NYXNormalizeStorageName(ttstr(u"file://.") + path);
    }();
    // An empty name raises an error only when the engine can say why the path is unknown; without
    // a reason the empty name itself is answered. The reason is asked for on each call, outside
    // the kept value.
    if (name.IsEmpty())
        if (ttstr reason = NYXGetExecutableUnknownReason(); !reason.IsEmpty())
            throw eVEXError(ttstr(u"System.exeName: ") + reason);
    return name;
}

ttstr Title()
{
    return NYXGetApplicationTitle();
}

vex_int32 SetTitle(const tVEXVariant *value, iVEXDispatch2 *)
{
    NYXSetApplicationTitle(ttstr(*value));
    return VEX_STATUS_OK;
}

// The order matters twice: each value is an index into the array in GetScreen, and everything from
// AreaLeft on is read from the other rectangle.
enum
{
    ScreenWidth,
    ScreenHeight,
    AreaLeft,
    AreaTop,
    AreaWidth,
    AreaHeight
};
template <int Which>
vex_int32 GetScreen(tVEXVariant *result, iVEXDispatch2 *)
{
    // The flag is false for the two screen sizes and true for the four desktop values. ScreenWidth
    // (0) and AreaWidth (4) therefore both pick rect.Width, but from different rectangles.
    tNYXScreenRect rect = NYXGetScreenRect(Which >= AreaLeft);
    const vex_int values[] = {rect.Width, rect.Height, rect.Left, rect.Top, rect.Width, rect.Height};
    Answer(result, static_cast<vex_int32>(values[Which]));
    return VEX_STATUS_OK;
}

vex_int32 GetStayOnTop(tVEXVariant *result, iVEXDispatch2 *)
{
    // nothing before the controller form exists
    if (NYXControllerExists())
        Answer(result, static_cast<vex_int32>(NYXGetController().GetApplicationStayOnTop() ? 1 : 0));
    return VEX_STATUS_OK;
}

vex_int32 SetStayOnTop(const tVEXVariant *value, iVEXDispatch2 *)
{
    // the message-map script runs before the controller form exists: the neutral controller drops the setting
    NYXGetController().SetApplicationStayOnTop(static_cast<bool>(*value));
    return VEX_STATUS_OK;
}

// 1 when the run has no display and works on SDL's dummy drivers: nobody sees the windows or gives input.
// Video is started first, since a display that cannot be used turns the run headless only then.
vex_int32 GetHeadless(tVEXVariant *result, iVEXDispatch2 *)
{
    NYXEnsureVideo();
    Answer(result, static_cast<vex_int32>(NYXIsHeadless() ? 1 : 0));
    return VEX_STATUS_OK;
}

// Each entry holds a name, a getter and a setter. The flag entries name the same variable in both
// templates; if the two differed, a script would write one flag and read the other.
const tVEXNativePropertyEntry Properties[] = {
    {u"versionString", GetText<VersionString>, ReadOnly},
    {u"versionInformation", GetText<VersionInformation>, ReadOnly},
    {u"eventDisabled", GetEventDisabled, SetEventDisabled},
    {u"graphicCacheLimit", GetGraphicCacheLimit, SetGraphicCacheLimit},
    {u"platformName", GetText<NYXGetPlatformName>, ReadOnly},
    {u"osName", GetText<NYXGetOSName>, ReadOnly},
    {u"exitOnWindowClose", GetFlag<&NYXExitOnWindowClose>, SetFlag<&NYXExitOnWindowClose>},
    {u"drawThreadNum", GetDrawThreadNum, SetDrawThreadNum},
    {u"processorNum", GetProcessorNum, ReadOnly},
    {u"exitOnNoWindowStartup", GetFlag<&NYXExitOnNoWindowStartup>, SetFlag<&NYXExitOnNoWindowStartup>},
};

// The folder entries are worked out again at each read, so personalPath can change during a run
// once the documents folder appears or goes.
const tVEXNativePropertyEntry PlatformProperties[] = {
    {u"exePath", GetText<NYXGetAppPath>, ReadOnly},
    {u"personalPath", GetText<NYXGetPersonalPath>, ReadOnly},
    {u"appDataPath", GetText<NYXGetAppDataPath>, ReadOnly},
    {u"dataPath", GetText<DataPath>, ReadOnly},
    {u"exeName", GetText<ExeName>, ReadOnly},
    {u"title", GetText<Title>, SetTitle},
    {u"screenWidth", GetScreen<ScreenWidth>, ReadOnly},
    {u"screenHeight", GetScreen<ScreenHeight>, ReadOnly},
    {u"desktopLeft", GetScreen<AreaLeft>, ReadOnly},
    {u"desktopTop", GetScreen<AreaTop>, ReadOnly},
    {u"desktopWidth", GetScreen<AreaWidth>, ReadOnly},
    {u"desktopHeight", GetScreen<AreaHeight>, ReadOnly},
    {u"stayOnTop", GetStayOnTop, SetStayOnTop},
    {u"headless", GetHeadless, ReadOnly},
};

} // namespace

vex_int32 tVEXNC_System::ClassID = -1;

// The set-up call comes first, as it prepares the class object that the later registrations add
// members to. The event hook is installed here too, so creating the class has an effect beyond its
// own members.
tVEXNC_System::tVEXNC_System() : tVEXNativeClass(ttstr(u"System"))
{
    VEXNativeClassSetUp(this, u"System", ClassID, VEXNativeNoOperation);
    NYXInstallSystemEventHook();
    VEXNativeClassRegisterMethods(this, Methods, u"System", VEX_FLAG_STATIC);
    VEXNativeClassRegisterProperties(this, Properties, u"System", VEX_FLAG_STATIC);
    // The three handlers start as null objects, so they exist as members from the beginning: a
    // script that reads one before assigning it finds null and not a missing member.
    tVEXVariant null(static_cast<iVEXDispatch2 *>(nullptr), nullptr);
    for (const vex_char *name : {u"exceptionHandler", u"onActivate", u"onDeactivate"})
        SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &null, this);
    VEXNativeClassRegisterMethods(this, PlatformMethods, u"System", VEX_FLAG_STATIC);
    VEXNativeClassRegisterProperties(this, PlatformProperties, u"System", VEX_FLAG_STATIC);
}

tVEXNC_System::~tVEXNC_System() = default;

tVEXNativeInstance *tVEXNC_System::CreateNativeInstance()
{
    // The class is used only through its static members, so an attempt to create a System object
    // raises the engine's error and no instance is returned.
    NYXThrowExceptionMessage(NYXCannotCreateInstance);
}

tVEXNativeClass *NYXCreateSystemClassObject()
{
    // The new object is handed to the caller as it is; nothing here keeps a pointer to it or
    // releases it.
    return new tVEXNC_System();
}
