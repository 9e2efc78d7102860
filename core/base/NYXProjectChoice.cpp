#include "NYXProjectChoice.h"

#include "NYXBaseFormHooks.h"
#include "NYXCPU.h"
#include "NYXEmergencyExit.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "NYXQB8Archive.h"
#include "NYXStorages.h"
#include "VEXCommandLineHost.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The chooser module's interface.
constexpr std::uint32_t ChooserVersion = 0x10004;
constexpr std::size_t ChooserNameSize = 4096;
using tUIGetVersion = void (*)(std::uint32_t *version, std::uint32_t *unused);
using tUIShowFolderSelectorForm = std::int32_t (*)(void *parent, char name[ChooserNameSize]);

tNYXProjectChoice ProcessChoice;
bool ShowMainFormOnStart = true;

bool IsFolder(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FolderOf(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Absolute against the working directory of now, where the name's existence is tested.
std::string Absolute(const std::string &name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    char buffer[8192];
    if (!getcwd(buffer, sizeof buffer))
        return name;
    std::string cwd(buffer);
    if (cwd.empty() || cwd.back() != '/')
        cwd += '/';
    return cwd + name;
}

bool HoldsArchiveByDefault(const std::string &exePath)
{
    return NYXIsQB8Archive(NYXLocalPathToStorageName(NYXNarrowPathToText(exePath)));
}

// Shows the chooser; may change the name and the run flag.
void RunChooser(const tNYXProjectChoiceInput &input, const std::string &exeFolder, std::string &name, bool &run)
{
    std::vector<std::string> modules = input.ChooserModules;
    if (modules.empty())
        modules = {"wydevui.so", exeFolder + "tools/wydevui.so"};
    void *module = nullptr;
    for (const std::string &m : modules)
        if ((module = dlopen(m.c_str(), RTLD_NOW | RTLD_LOCAL)))
            break;
    if (!module)
        throw eNYXStartupError(ttstr(NYXCannnotLocateUIDLLForFolderSelection));
    auto show = reinterpret_cast<tUIShowFolderSelectorForm>(dlsym(module, "UIShowFolderSelectorForm"));
    auto version = reinterpret_cast<tUIGetVersion>(dlsym(module, "UIGetVersion"));
    if (!show || !version)
    {
        dlclose(module);
        throw eNYXStartupError(ttstr(NYXInvalidUIDLL));
    }
    std::uint32_t v = 0, unused = 0;
    version(&v, &unused);
    if (v != ChooserVersion)
    {
        dlclose(module);
        throw eNYXStartupError(ttstr(NYXInvalidUIDLL));
    }
    // The module stays loaded: what it made may still be in use.
    char buffer[ChooserNameSize] = {};
    std::strncpy(buffer, name.c_str(), ChooserNameSize - 1);
    std::int32_t result = show(nullptr, buffer);
    buffer[ChooserNameSize - 1] = 0;
    if (result == 2)
        throw eNYXAbort(ttstr(u"Canceled"));
    if (result == 1)
        run = true;
    name = buffer;
    // a folder named without its trailing "/" is still a folder, not an archive
    if (!name.empty() && name.back() != '/' && IsFolder(name))
        name += '/';
}

bool HasArgument(const char *text, std::size_t *index = nullptr)
{
    const std::vector<std::string> &args = NYXGetProgramArguments();
    for (std::size_t i = 0; i < args.size(); i++)
        if (args[i] == text)
        {
            if (index)
                *index = i;
            return true;
        }
    return false;
}

} // namespace

vex_int NYXGetSecurityOptionFrom(const char *block, const char *name)
{
    if (!block || !name || !*name)
        return 0;
    const char *at = std::strstr(block, name);
    if (!at)
        return 0;
    at += std::strlen(name);
    if (at[0] == '(' && at[1] && at[2] == ')')
        return static_cast<vex_int>(at[1]) - '0';
    return 0;
}

vex_int NYXGetSystemSecurityOption(const char *name)
{
    // read through a volatile pointer: the block may be edited in the executable file
    const char *volatile block = NYXSystemSecurityOptions;
    return NYXGetSecurityOptionFrom(block, name);
}

tNYXProjectChoice NYXChooseProject(const tNYXProjectChoiceInput &input)
{
    const bool force = input.ForceDataQB8;
    const bool accept = input.AcceptFileNameArgument;
    auto has = [&](const vex_char *option) { return input.HasOption && input.HasOption(option); };
    const std::string exeFolder = FolderOf(input.ExecutablePath);

    std::string name;
    bool found = false, settled = false, selector = false, run = false;
    if (!force && !accept)
    {
        if (has(u"-nosel") || has(u"-about"))
            settled = true;
        else
            for (const std::string &arg : input.Arguments)
            {
                if (arg == "--")
                    break;
                if (!arg.empty() && arg[0] == '-')
                    continue;
                name = Absolute(arg);
                if (IsFolder(name) && name.back() != '/')
                    name += '/';
                found = settled = run = true;
            }
    }
    if (!force && has(u"-sel"))
    {
        // the name is already a full path: the chooser proposes it; the game runs only when chosen there
        if (found)
            run = false;
        settled = selector = true;
    }
    auto tryPlace = [&](const std::string &path, bool folder) {
        if (settled || !(folder ? IsFolder(path) : IsFile(path)))
            return;
        name = folder ? path + "/" : path;
        found = settled = run = true;
    };
    if (!force)
        tryPlace(exeFolder + "content-data", true);
    tryPlace(exeFolder + "patch.qb8", false);
    if (!settled && (input.HoldsArchive ? input.HoldsArchive : HoldsArchiveByDefault)(input.ExecutablePath))
    {
        name = input.ExecutablePath;
        found = settled = run = true;
    }
    if (!force)
        tryPlace(exeFolder + "data", true);
    if (!found)
    {
        if (force)
            throw eNYXAbort(ttstr(u"Aborted"));
        name = exeFolder;
    }
    if (!force && (!settled || selector))
        RunChooser(input, exeFolder, name, run);

    tNYXProjectChoice choice;
    choice.RunStartupScript = run;
    if (!name.empty() && name.back() != '/')
    {
        // a file is taken as an archive
        choice.ProjectDir = NYXNormalizeStorageName(NYXLocalPathToStorageName(NYXNarrowPathToText(name)) +
                                                    ttstr(NYXGetArchiveDelimiter()));
        name += VEXToUtf8(ttstr(NYXGetArchiveDelimiter()));
    }
    else if (!name.empty())
        choice.ProjectDir = NYXNormalizeStorageName(NYXLocalPathToStorageName(NYXNarrowPathToText(name)) + u"/");
    choice.Name = name;
    return choice;
}

void NYXChooseProjectDirectory()
{
    tNYXProjectChoiceInput input;
    input.ExecutablePath = NYXGetExecutablePath();
    input.Arguments = NYXGetProgramArguments();
    input.ForceDataQB8 = NYXGetSystemSecurityOption("forcedataqb8") == 1;
    input.AcceptFileNameArgument = NYXGetSystemSecurityOption("acceptfilenameargument") == 1;
    input.HasOption = [](const vex_char *option) {
        tVEXVariant value;
        return NYXGetCommandLine(option, &value);
    };
    ProcessChoice = NYXChooseProject(input);
    ShowMainFormOnStart = !ProcessChoice.RunStartupScript;
    NYXInitStorageSystem();
    if (!ProcessChoice.ProjectDir.IsEmpty())
        NYXSetCurrentDirectory(ProcessChoice.ProjectDir);
    if (ProcessChoice.RunStartupScript)
        NYXAddImportantLog(ttstr(u"(info) Selected project directory : ") + ProcessChoice.ProjectDir);
}

const ttstr &NYXGetProjectDir()
{
    return ProcessChoice.ProjectDir;
}

const std::string &NYXGetNativeProjectDir()
{
    return ProcessChoice.Name;
}

bool NYXGetRunStartupScript()
{
    return ProcessChoice.RunStartupScript;
}

bool NYXGetShowMainFormOnStart()
{
    return ShowMainFormOnStart;
}

bool NYXServePrintDataPath()
{
    if (!HasArgument("-printdatapath"))
        return false;
    NYXBuildOptionList(true);
    if (const ttstr &problem = NYXGetOptionList().GetPathOptionProblem(); !problem.IsEmpty())
        throw eNYXStartupError(problem);
    std::string line = NYXGetNativeDataPath() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return true;
}

namespace {

// The answer's failure: told on standard error alone (the asking dialog shows it; a message box here
// would wait, unseen, for a click), the run failed.
bool CommandDescriptionFailed(const std::string &message, int &status)
{
    NYXAddLog(ttstr(message.c_str()));
    std::string line = message + "\n";
    NYXWriteFully(2, line.data(), static_cast<vex_uint>(line.size()));
    status = 1;
    return true;
}

} // namespace

bool NYXServeCommandDescription(int &status)
{
    std::size_t at = 0;
    if (!HasArgument("-@cmddesc", &at))
        return false;
    const std::vector<std::string> &args = NYXGetProgramArguments();
    // the arguments after it: the dialog's window (not used), the output file, the event to post
    std::string output = at + 2 < args.size() ? args[at + 2] : std::string();
    const std::string cannotCreate = "Cannot create file \"" + output + "\"";
    if (output.empty() || output.back() == '/')
        return CommandDescriptionFailed(cannotCreate, status);
    // The file usually lies in a fresh folder of the asking dialog's, inside a temporary folder: its
    // folder is held by descriptor, reached name by name where no other user may change a name on the
    // way; the file itself never through a link, never one of somebody else's or one with other names
    // (nothing is cut before that is known).
    const size_t slash = output.rfind('/');
    const std::string folderPath = slash == std::string::npos ? std::string(".") : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    std::string changeable;
    int folder = NYXOpenFolderOthersCannotChange(folderPath, changeable);
    if (folder < 0)
        return CommandDescriptionFailed(
            cannotCreate + ": " +
                (changeable.empty() ? std::string(std::strerror(errno))
                                    : "other users may change the folder " + changeable + " on its way"),
            status);
    int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    close(folder);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
                    ftruncate(fd, 0) != 0))
    {
        close(fd);
        fd = -1;
    }
    if (fd < 0)
        return CommandDescriptionFailed(cannotCreate, status);
    ttstr text = NYXBaseFormHooks.GetOptionsDescription();
    std::string bytes;
    for (const vex_char *p = text.c_str(); *p; p++)
    {
        bytes += static_cast<char>(*p & 0xff);
        bytes += static_cast<char>((*p >> 8) & 0xff);
    }
    errno = 0;
    bool written = NYXWriteFully(fd, bytes.data(), static_cast<vex_uint>(bytes.size())) == bytes.size();
    int error = errno;
    if (close(fd) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written)
    {
        // a full disk is the common cause: the message names the folder to make room in
        std::string reason = error == ENOSPC || error == EDQUOT ? "no room is left in " + folderPath
                             : error != 0                      ? std::string(std::strerror(error))
                                                               : std::string("the write failed");
        return CommandDescriptionFailed("Cannot write file \"" + output + "\": " + reason, status);
    }
    if (at + 3 < args.size())
    {
        sem_t *event = sem_open(args[at + 3].c_str(), 0);
        if (event != SEM_FAILED)
        {
            sem_post(event);
            sem_close(event);
        }
    }
    return true;
}

bool NYXServeUserConfig(int &status)
{
    if (!HasArgument("-userconf"))
        return false;
    std::string exe = NYXGetExecutablePath();
    if (exe.empty())
        throw eNYXStartupError(ttstr(u"Cannot show the options of the executable: ") + NYXGetExecutableUnknownReason());
    // the dialog opens after a failure it reported too; the run then has failed
    if (!NYXBaseFormHooks.ShowUserConfigDialog(exe))
        status = 1;
    return true;
}

bool NYXServeAbout()
{
    tVEXVariant value;
    if (!NYXGetCommandLine(u"-about", &value))
        return false;
    // the watchdog's rough estimate is there about 200 ms after the start
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int mhz = static_cast<int>(NYXCPUClock.load(std::memory_order_relaxed));
    char line[64];
    std::snprintf(line, sizeof line, "(info) CPU clock (roughly) : %dMHz", mhz);
    NYXAddImportantLog(ttstr(line));
    NYXBaseFormHooks.ShowVersionForm(); // headless it prints the text
    return true;
}

void NYXInstallInmmHook()
{
    ttstr value;
    const vex_char *name = u"-_inmm";
    if (!NYXGetOptionList().GetText(name, value))
    {
        name = u"-inmm";
        if (!NYXGetOptionList().GetText(name, value))
            return;
    }
    if (value == ttstr(u"yes"))
        NYXAddImportantLog(ttstr(u"(info) ") + name + u"=yes ignored: not supported on this platform.");
}
