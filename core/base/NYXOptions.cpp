#include "NYXOptions.h"

#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXProjectChoice.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXLiteral.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// --- Start-up log lines -------------------------------------------------------------------------------

namespace {

tNYXStartupLogSink &StartupLogSink()
{
    static tNYXStartupLogSink sink;
    return sink;
}

} // namespace

tNYXStartupLogSink NYXSetStartupLogSink(tNYXStartupLogSink sink)
{
    tNYXStartupLogSink old = std::move(StartupLogSink());
    StartupLogSink() = std::move(sink);
    return old;
}

void NYXStartupLog(const ttstr &line)
{
    if (StartupLogSink())
        StartupLogSink()(line);
    else
        NYXAddImportantLog(line);
}

// --- Narrow and wide texts ----------------------------------------------------------------------------

namespace {

// A narrow text of the system code page as UTF-16; false when it does not convert.
bool NarrowToWide(const std::string &text, ttstr &out)
{
    if (text.empty())
    {
        out.Clear();
        return true;
    }
    vex_int n = VEXConvertNarrowToWide(nullptr, text.c_str(), 0);
    if (n < 0)
        return false;
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    VEXConvertNarrowToWide(buf.data(), text.c_str(), n + 1);
    out = ttstr(buf.data(), n);
    return true;
}

// A line of a configuration file or a path (system code page); bytes that do not convert are taken
// each as its own code point, so that nothing is lost.
ttstr NarrowLineToWide(const std::string &line)
{
    ttstr out;
    if (NarrowToWide(line, out))
        return out;
    for (unsigned char c : line)
        out += static_cast<vex_char>(c);
    return out;
}

// An argument (UTF-8); one that is no UTF-8 is read as a narrow line.
ttstr ArgumentToWide(const std::string &arg)
{
    vex_int n = NYXUtf8ToWideCharString(arg.c_str(), nullptr);
    if (n < 0)
        return NarrowLineToWide(arg);
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    NYXUtf8ToWideCharString(arg.c_str(), buf.data());
    return ttstr(buf.data(), n);
}

ttstr Quoted(const std::string &path) { return ttstr(u"\"") + NarrowLineToWide(path) + u"\""; }

} // namespace

// --- File names of the configuration ------------------------------------------------------------------

namespace {

// The name the program was started by (its argv[0]), kept for finding the executable where /proc is
// not there to name it.
std::string &StartName()
{
    static std::string name;
    return name;
}

// A path made absolute with its links resolved (the working folder never changes during a run); empty
// when it names no executable file.
std::string ResolvedExecutable(const std::string &path)
{
    if (path.empty())
        return {};
    char *real = realpath(path.c_str(), nullptr);
    std::string resolved = real ? real : "";
    std::free(real);
    struct stat st;
    if (resolved.empty() || stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(resolved.c_str(), X_OK) != 0)
        return {};
    return resolved;
}

// A bare name looked up through PATH as a shell does: an empty entry is the working folder, and
// without PATH the system's default path is searched.
std::string FoundThroughPath(const std::string &name)
{
    std::string path;
    if (const char *env = std::getenv("PATH"))
        path = env;
    else if (size_t n = confstr(_CS_PATH, nullptr, 0))
    {
        path.resize(n);
        confstr(_CS_PATH, path.data(), n);
        path.resize(n - 1);
    }
    for (size_t start = 0;;)
    {
        size_t colon = path.find(':', start);
        std::string folder = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string found = ResolvedExecutable((folder.empty() ? std::string(".") : folder) + "/" + name);
        if (!found.empty() || colon == std::string::npos)
            return found;
        start = colon + 1;
    }
}

// The executable where /proc cannot name it: the file the system was asked to run, else the name the
// program was started by (a path as it stands, a bare name through PATH).
std::string ExecutableWithoutProc()
{
    if (const auto *execfn = reinterpret_cast<const char *>(getauxval(AT_EXECFN)))
        if (std::string found = ResolvedExecutable(execfn); !found.empty())
            return found;
    const std::string &name = StartName();
    if (name.empty())
        return {};
    return name.find('/') != std::string::npos ? ResolvedExecutable(name) : FoundThroughPath(name);
}

// The executable's path as the system names it now. After the file was replaced or removed (a package
// upgrade does either) /proc marks the name it ran from with " (deleted)": the path is the name
// without the mark, unless the running file itself has a name that ends so.
std::string FindExecutable()
{
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return ExecutableWithoutProc();
    std::string path = p.string();
    static const std::string mark = " (deleted)";
    if (path.size() > mark.size() && path.compare(path.size() - mark.size(), mark.size(), mark) == 0)
    {
        struct stat running, named;
        if (stat("/proc/self/exe", &running) != 0 || stat(path.c_str(), &named) != 0 ||
            running.st_dev != named.st_dev || running.st_ino != named.st_ino)
            path.resize(path.size() - mark.size());
    }
    return path;
}

// The path found when the program's arguments were taken, before anything could replace the file.
struct tKeptExecutable
{
    bool Kept = false;
    std::string Path;
};

tKeptExecutable &KeptExecutable()
{
    static tKeptExecutable kept;
    return kept;
}

} // namespace

std::string NYXGetExecutablePath()
{
    const tKeptExecutable &kept = KeptExecutable();
    return kept.Kept ? kept.Path : FindExecutable();
}

ttstr NYXGetExecutableUnknownReason()
{
    if (!NYXGetExecutablePath().empty())
        return {};
    return ttstr(u"the executable's own path cannot be found: /proc is not mounted (no /proc/self/exe) and the "
                 u"name the program was started by (") +
           NarrowLineToWide(StartName()) + u") leads to no executable file";
}

namespace {

// The path with the extension of its file name replaced (appended when it has none).
std::string ReplaceExtension(const std::string &path, const char *ext)
{
    fs::path p(path);
    p.replace_extension(ext);
    return p.string();
}

std::string FolderOf(const std::string &path)
{
    std::string folder = fs::path(path).parent_path().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string Env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

std::string WithoutTrailingSlashes(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// What the home folder comes from: the variable, else the account.
std::string HomeSource(const std::string &home)
{
    return (Env("HOME").empty() ? "the user database's home folder " : "HOME=") + home;
}

// The user's data folder of XDG; empty without one. `source` gets what named it (the variable and its
// value).
std::string AppDataFolder(std::string *source = nullptr)
{
    std::string d = Env("XDG_DATA_HOME");
    if (!d.empty() && d[0] == '/')
    {
        if (source)
            *source = "XDG_DATA_HOME=" + d;
        return WithoutTrailingSlashes(d);
    }
    std::string home = NYXGetHomeFolder();
    if (source)
        *source = HomeSource(home);
    return home.empty() ? std::string() : WithoutTrailingSlashes(home + "/.local/share");
}

// The user's documents folder as XDG's user-dirs file names it; empty without one. `source` gets what
// named it (the file and the line).
std::string DocumentsFolder(std::string *source = nullptr)
{
    std::string config = Env("XDG_CONFIG_HOME");
    std::string home = NYXGetHomeFolder();
    if (config.empty() || config[0] != '/')
        config = home.empty() ? std::string() : home + "/.config";
    if (config.empty())
        return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line))
    {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        if (source)
            *source = config + "/user-dirs.dirs: " + key + v;
        if (v.compare(0, 5, "$HOME") == 0)
        {
            if (home.empty())
                return {};
            if (source)
                *source = HomeSource(home) + " in " + *source;
            v = home + v.substr(5);
        }
        return v.empty() || v[0] != '/' ? std::string() : WithoutTrailingSlashes(v);
    }
    return {};
}

void ReplaceAll(std::string &s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

} // namespace

std::string NYXGetConfigFileName(const std::string &exePath) { return ReplaceExtension(exePath, ".cf"); }

std::string NYXExpandDataPath(const std::string &setting, const std::string &exePath)
{
    std::string path = setting.empty() ? std::string("$(exepath)/savedata") : setting;
    // Settings written for the original platform separate with "\".
    for (char &c : path)
        if (c == '\\')
            c = '/';
    std::string exepath = FolderOf(exePath);
    std::string appdata = AppDataFolder();
    if (appdata.empty())
    {
        appdata = exepath;
        static bool told = false;
        bool used = path.find("$(appdatapath)") != std::string::npos || path.find("$(vistapath)") != std::string::npos;
        if (used && !told)
        {
            told = true;
            NYXStartupLog(ttstr(u"(info) No home folder is known (HOME, the user database) and XDG_DATA_HOME is not "
                                u"set: $(appdatapath) stands for the executable's folder ") +
                          ttstr(exepath.c_str()));
        }
    }
    std::string personal = DocumentsFolder();
    if (personal.empty())
        personal = appdata;
    ReplaceAll(path, "$(exepath)", exepath);
    ReplaceAll(path, "$(personalpath)", personal);
    ReplaceAll(path, "$(appdatapath)", appdata);
    ReplaceAll(path, "$(vistapath)", appdata);
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(path), ec);
    std::string result = (ec ? fs::path(path) : abs).lexically_normal().string();
    while (!result.empty() && result.back() == '/')
        result.pop_back();
    return result + "/";
}

namespace {

// Why the folders the setting's $(...) names stand for cannot be used: one holds bytes the locale cannot
// read, which would be read as other characters and another folder used. The conversion error names
// where the folder came from (the variable or file) and its bytes; empty when every one reads.
ttstr UnreadableSubstitution(const std::string &setting)
{
    auto uses = [&](const char *name) { return setting.find(name) != std::string::npos; };
    std::vector<std::pair<std::string, std::string>> folders; // source, folder
    std::string source;
    std::string documents = uses("$(personalpath)") ? DocumentsFolder(&source) : std::string();
    if (!documents.empty())
        folders.emplace_back(source, documents);
    // the data folder stands in for the documents folder when there is none
    if (uses("$(appdatapath)") || uses("$(vistapath)") || (uses("$(personalpath)") && documents.empty()))
    {
        std::string folder = AppDataFolder(&source);
        folders.emplace_back(source, folder);
    }
    for (const auto &[from, folder] : folders)
    {
        ttstr text;
        if (folder.empty() || NYXFromNarrowName(folder.c_str(), text))
            continue;
        try
        {
            NYXNarrowPathToText(from);
            NYXNarrowPathToText(folder);
        }
        catch (const eVEX &e)
        {
            return e.GetMessage();
        }
    }
    return {};
}

} // namespace

std::string NYXGetUserConfigFileName(const std::string &setting, const std::string &exePath)
{
    return NYXExpandDataPath(setting, exePath) + ReplaceExtension(fs::path(exePath).filename().string(), ".cfu");
}

// --- Entries and their sources ------------------------------------------------------------------------

ttstr NYXNormalizeOptionEntry(const ttstr &entry)
{
    const vex_char *text = entry.c_str();
    const vex_char *eq = text;
    while (*eq && *eq != u'=')
        eq++;
    if (!*eq)
        return entry + u"=yes";
    const vex_char *value = eq + 1;
    if (*value != u'\'' && *value != u'"')
        return entry;
    ttstr name(text, static_cast<int>(value - text));
    tVEXVariant parsed;
    try
    {
        const vex_char *p = value;
        if (!VEXParseString(parsed, &p))
            return name;
    }
    catch (const eVEX &)
    {
        return name;
    }
    return name + ttstr(parsed);
}

std::vector<std::string> NYXSplitOptionLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++)
    {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            i++;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

tNYXOptionSourceText NYXReadConfigurationFile(const std::string &path)
{
    tNYXOptionSourceText result;
    std::error_code ec;
    if (!fs::exists(path, ec))
    {
        result.Reason = "file not found.";
        return result;
    }
    std::string bytes;
    if (int error = NYXReadFileBytes(path, 0, UINT64_MAX, bytes, nullptr))
    {
        result.Reason = std::string(std::strerror(error)) + ".";
        return result;
    }
    result.Lines = NYXSplitOptionLines(bytes);
    result.Succeeded = true;
    return result;
}

// --- The option list ----------------------------------------------------------------------------------

namespace {

void LogSourceResult(const std::string &path, const tNYXOptionSourceText &source)
{
    ttstr line = ttstr(u"(info) Loading configuration file ") + Quoted(path);
    if (source.Succeeded)
        line += u" succeeded.";
    else
        line += ttstr(u" failed (ignoring) : ") + NarrowLineToWide(source.Reason);
    NYXStartupLog(line);
}

void LogAreaResult(const tNYXOptionSourceText &source)
{
    if (source.Succeeded)
        NYXStartupLog(u"(info) Loading executable embedded options succeeded.");
    else
        NYXStartupLog(ttstr(u"(info) Loading executable embedded options failed (ignoring) : ") +
                      NarrowLineToWide(source.Reason));
}

// The storage name of a native folder.
ttstr FolderStorageName(const std::string &native)
{
    ttstr path = NarrowLineToWide(native);
    try
    {
        return NYXNormalizeStorageName(ttstr(u"file://.") + path);
    }
    catch (const eVEX &)
    {
        // The storage system is not started: the name as it would be, not lower-cased.
        return ttstr(u"file://.") + path;
    }
}

} // namespace

tNYXOptionList::tNYXOptionList(tNYXOptionSources sources) : Sources(std::move(sources)) {}

tNYXOptionList::tNYXOptionList() = default;

void tNYXOptionList::AddCommandLine()
{
    vex_int arg = 0;
    bool optionsEnded = Sources.AcceptFileNameArgument;
    for (const std::string &a : Sources.Arguments)
    {
        if (!optionsEnded && a == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded)
        {
            ttstr entry;
            entry.Format(u"-arg%d=", static_cast<int>(arg++));
            AddEntry(entry + ArgumentToWide(a), a);
        }
        else if (!a.empty() && a[0] == '-')
            AddEntry(NYXNormalizeOptionEntry(ArgumentToWide(a)), a);
    }
}

void tNYXOptionList::AddLines(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
    {
        if (!line.empty() && line[0] == ';')
            continue;
        AddEntry(NYXNormalizeOptionEntry(ttstr(u"-") + NarrowLineToWide(line)), "-" + line);
    }
}

void tNYXOptionList::AddEntry(const ttstr &entry, const std::string &bytes)
{
    Entries.push_back(entry);
    ttstr readable;
    UnreadableEntries.push_back(NYXFromNarrowName(bytes.c_str(), readable) ? std::string() : bytes);
}

namespace {

// The options whose values are native paths: the locale must read their bytes, as it must a game
// folder's, or another path than the one given would be used.
const vex_char *const PathOptions[] = {u"-datapath"};

} // namespace

void tNYXOptionList::CheckPathOptions()
{
    for (const vex_char *name : PathOptions)
    {
        vex_size n = VEX_strlen(name);
        for (size_t i = 0; i < Entries.size(); i++)
        {
            if (!Matches(Entries[i], name, n))
                continue;
            if (i < UnreadableEntries.size() && !UnreadableEntries[i].empty() && PathOptionProblem.IsEmpty())
            {
                try
                {
                    NYXNarrowPathToText(UnreadableEntries[i]);
                }
                catch (const eVEX &e)
                {
                    PathOptionProblem = e.GetMessage();
                }
            }
            break;
        }
    }
}

void tNYXOptionList::Build(bool dataPathOnly)
{
    if (Built)
        return;
    Built = true;
    const std::string &exe = Sources.ExecutablePath;
    if (exe.empty())
    {
        // No executable, no files: the command line alone, and no data folder.
        AddCommandLine();
        if (!dataPathOnly)
            Generation++;
        return;
    }
    tNYXOptionSourceText area = NYXReadExecutableOptionArea(exe);
    LogAreaResult(area);
    std::string cfName = NYXGetConfigFileName(exe);
    tNYXOptionSourceText cf = NYXReadConfigurationFile(cfName);
    LogSourceResult(cfName, cf);

    AddCommandLine();
    AddLines(cf.Lines);
    AddLines(area.Lines);
    CheckPathOptions();
    ttstr setting;
    GetText(u"-datapath", setting);
    std::string settingText = setting.IsEmpty() ? std::string() : setting.AsAnsiString();
    NativeDataPath = NYXExpandDataPath(settingText, exe);
    if (PathOptionProblem.IsEmpty())
        PathOptionProblem = UnreadableSubstitution(settingText);
    UserConfigFile = NYXGetUserConfigFileName(settingText, exe);
    if (dataPathOnly)
        return;

    tNYXOptionSourceText cfu = NYXReadConfigurationFile(UserConfigFile);
    LogSourceResult(UserConfigFile, cfu);

    Entries.clear();
    UnreadableEntries.clear();
    AddCommandLine();
    AddLines(cfu.Lines);
    AddLines(cf.Lines);
    AddLines(area.Lines);

    DataPath = FolderStorageName(NativeDataPath);
    NYXStartupLog(ttstr(u"(info) Data path : ") + DataPath);
    if (Sources.OnDataPathFixed)
        Sources.OnDataPathFixed(*this);
    Generation++;
}

bool tNYXOptionList::Matches(const ttstr &entry, const vex_char *name, vex_size nameLength)
{
    if (static_cast<vex_size>(entry.GetLen()) < nameLength)
        return false;
    const vex_char *e = entry.c_str();
    if (std::char_traits<vex_char>::compare(e, name, nameLength) != 0)
        return false;
    return e[nameLength] == u'=' || e[nameLength] == 0;
}

bool tNYXOptionList::GetText(const vex_char *name, ttstr &value)
{
    Build();
    vex_size n = VEX_strlen(name);
    for (const ttstr &entry : Entries)
    {
        if (!Matches(entry, name, n))
            continue;
        value = entry.c_str()[n] ? ttstr(entry.c_str() + n + 1) : ttstr(u"yes");
        return true;
    }
    return false;
}

bool tNYXOptionList::Get(const vex_char *name, tVEXVariant *value)
{
    ttstr text;
    if (!GetText(name, text))
        return false;
    if (value)
        *value = text;
    return true;
}

void tNYXOptionList::Set(const vex_char *name, const ttstr &value)
{
    Build();
    ttstr entry = ttstr(name) + u"=" + value;
    vex_size n = VEX_strlen(name);
    bool replaced = false;
    for (ttstr &e : Entries)
    {
        if (Matches(e, name, n))
        {
            e = entry;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        Entries.insert(Entries.begin(), entry);
    if (++Generation == 0)
        Generation = 1;
}

ttstr tNYXOptionList::GetDataPathProblem()
{
    if (!PathOptionProblem.IsEmpty())
        return PathOptionProblem;
    ttstr setting;
    if (Sources.ExecutableUnknown && (!GetText(u"-datapath", setting) || setting.IsEmpty() ||
                                      std::u16string_view(setting.c_str()).find(u"$(exepath)") != std::u16string_view::npos))
    {
        ttstr reason = NYXGetExecutableUnknownReason();
        return reason.IsEmpty() ? ttstr(u"the executable's folder was not known at start") : reason;
    }
    return {};
}

namespace {

// A system-call filter answers EPERM or ENOSYS for a call it does not know: the answer of the call
// itself then, not of the folder.
bool CallRefused(int error) { return error == EPERM || error == ENOSYS; }

// 0 when this run may make files in the folder, else the reason it may not. A check the system refuses
// to make says nothing of the folder: the next way to ask is taken, down to making a file there.
// EPERM from the one that answers is the folder's own (an immutable folder).
int FolderWriteProblem(const std::string &folder)
{
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return 0;
    if (!CallRefused(errno))
        return errno;
    // the older call answers for the real ids, which are the effective ones in a run not set-id
    if (getuid() == geteuid() && getgid() == getegid())
    {
        if (access(folder.c_str(), W_OK | X_OK) == 0)
            return 0;
        if (!CallRefused(errno))
            return errno;
    }
    std::string probe = folder;
    if (!probe.empty() && probe.back() != '/')
        probe += '/';
    probe += ".wyfr-write-check-XXXXXX";
    int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    close(fd);
    unlink(probe.c_str());
    return 0;
}

} // namespace

bool tNYXOptionList::EnsureDataFolder()
{
    if (DataFolderMade)
        return DataFolderUsable;
    DataFolderMade = true;
    if (NativeDataPath.empty())
        return DataFolderUsable = true;
    auto refuse = [this](const ttstr &why) {
        DataFolderProblem = why;
        return DataFolderUsable = false;
    };
    if (ttstr problem = GetDataPathProblem(); !problem.IsEmpty())
        return refuse(problem);
    std::error_code ec;
    if (!fs::is_directory(NativeDataPath, ec))
    {
        fs::create_directories(NativeDataPath, ec);
        // a lookup before may have scanned the folder above: the new folder is to be found under its own
        // spelling at once
        NYXClearFolderScanCache();
        bool made = !ec && fs::is_directory(NativeDataPath, ec);
        NYXStartupLog(ttstr(u"(info) Data path does not exist, trying to make it ... ") + (made ? u"ok." : u"failed."));
        if (!made)
            return refuse(NarrowLineToWide(std::strerror(ec && ec.value() != EEXIST ? ec.value() : ENOTDIR)));
    }
    // a folder that is there but that this run cannot write in (another user's, a read-only mount)
    if (int problem = FolderWriteProblem(NativeDataPath))
        return refuse(NarrowLineToWide(std::strerror(problem)));
    return DataFolderUsable = true;
}

void tNYXOptionList::LogSpecifiedOptions() const
{
    ttstr line(u"(info) Specified option(s) (earlier item has more priority) :");
    if (Entries.empty())
        line += u" (none)";
    for (const ttstr &e : Entries)
        line += ttstr(u" ") + e;
    NYXStartupLog(line);
}

// --- The process's options ----------------------------------------------------------------------------

namespace {

std::vector<std::string> &ProgramArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

tNYXOptionList *&ProcessList()
{
    static tNYXOptionList *list = new tNYXOptionList();
    return list;
}

} // namespace

void NYXSetProgramArguments(int argc, const char *const *argv)
{
    if (argc > 0 && argv[0])
        StartName() = argv[0];
    KeptExecutable().Path = FindExecutable();
    KeptExecutable().Kept = true;
    tNYXOptionSources sources;
    sources.ExecutablePath = NYXGetExecutablePath();
    if (sources.ExecutablePath.empty() && argc > 0 && argv[0])
    {
        sources.ExecutablePath = argv[0];
        sources.ExecutableUnknown = true;
    }
    for (int i = 1; i < argc; i++)
        sources.Arguments.emplace_back(argv[i]);
    ProgramArguments() = sources.Arguments;
    // with this security option every argument is an "-arg" entry
    sources.AcceptFileNameArgument = NYXGetSystemSecurityOption("acceptfilenameargument") == 1;
    sources.OnDataPathFixed = [](tNYXOptionList &list) {
        // The data folder is made at start-up's step for it, after the switches that end start-up
        // (-printdatapath makes nothing), or before the log's first write into it, if that comes
        // first: the log would otherwise make a missing folder in the lower case of storage names,
        // beside the folder that the ".cfu" and the saves are looked for in.
        NYXSetLogFolderMaker(NYXEnsureDataFolder);
        // no log where no data folder may be made: the log would make it
        if (list.GetDataPathProblem().IsEmpty())
            NYXSetLogLocation(list.GetDataPath());
    };
    delete ProcessList();
    ProcessList() = new tNYXOptionList(std::move(sources));
}

tNYXOptionList &NYXGetOptionList() { return *ProcessList(); }

const std::vector<std::string> &NYXGetProgramArguments() { return ProgramArguments(); }

bool NYXGetCommandLine(const vex_char *name, tVEXVariant *value) { return NYXGetOptionList().Get(name, value); }

void NYXInstallLogStorageHooks()
{
    NYXSetLogStorageHooks(
        {.NormalizeName = NYXNormalizeStorageName, .TryGetLocalName = NYXTryGetLocalName, .GetOption = NYXGetCommandLine});
}

void NYXSetCommandLine(const vex_char *name, const ttstr &value) { NYXGetOptionList().Set(name, value); }

vex_int NYXGetCommandLineArgumentGeneration() { return NYXGetOptionList().GetGeneration(); }

void NYXBuildOptionList(bool dataPathOnly) { NYXGetOptionList().Build(dataPathOnly); }

void NYXEnsureDataFolder() { NYXGetOptionList().EnsureDataFolder(); }

void NYXEnsureUsableDataFolder()
{
    tNYXOptionList &list = NYXGetOptionList();
    if (!list.EnsureDataFolder() && !list.GetPathOptionProblem().IsEmpty())
        throw eVEXError(list.GetPathOptionProblem()); // the path shown would not be the one given
    if (!list.EnsureDataFolder())
        throw eVEXError(ttstr(u"Cannot use the data folder: ") + NarrowLineToWide(list.GetNativeDataPath()) + u" (" +
                        list.GetDataFolderProblem() + u"); name a folder this run can write in with -datapath=FOLDER");
}

void NYXLogSpecifiedOptions() { NYXGetOptionList().LogSpecifiedOptions(); }

const ttstr &NYXGetDataPath() { return NYXGetOptionList().GetDataPath(); }

const std::string &NYXGetNativeDataPath() { return NYXGetOptionList().GetNativeDataPath(); }

const std::string &NYXGetUserConfigFile() { return NYXGetOptionList().GetUserConfigFile(); }
