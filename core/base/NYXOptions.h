// Options: every setting of the system that no script makes. They come from the command line, the
// user configuration file (".cfu" in the data folder), the configuration file beside the executable
// (".cf") and the option area inside the executable, merged once into one ordered list in which the
// first entry for a name wins. The same build fixes the data folder, where the ".cfu" file lives.
#pragma once

#include "VEXString.h"
#include "VEXVariant.h"

#include <functional>
#include <string>
#include <vector>

// --- Start-up log lines -------------------------------------------------------------------------------

// Receives the important log lines of start-up (options, CPU, memory).
using tNYXStartupLogSink = std::function<void(const ttstr &line)>;
// Replaces the receiver (empty: the default, which writes to standard error until the log exists);
// returns the previous one.
tNYXStartupLogSink NYXSetStartupLogSink(tNYXStartupLogSink sink);
// Writes one important line to the current receiver.
void NYXStartupLog(const ttstr &line);

// --- File names of the configuration ------------------------------------------------------------------

// The path of the running executable: /proc/self/exe resolved; without /proc the file the system was
// asked to run, else the name the program was started by (through PATH for a bare name). Empty when
// none leads to it. Found when the program's arguments are set and kept from then on, so that the
// file replaced or removed while the program runs (an upgrade) leaves it as it was.
std::string NYXGetExecutablePath();
// Why NYXGetExecutablePath is empty (naming /proc); empty when the path is known.
ttstr NYXGetExecutableUnknownReason();
// The executable's path with its extension replaced by ".cf" (appended when the name has none).
std::string NYXGetConfigFileName(const std::string &exePath);
// The data folder, absolute, with exactly one trailing "/". The empty setting stands for
// "$(exepath)/savedata"; "$(exepath)", "$(personalpath)", "$(appdatapath)" and "$(vistapath)" are
// expanded (the documents folder, the user's data folder of XDG); "\" separates like "/".
std::string NYXExpandDataPath(const std::string &setting, const std::string &exePath);
// NYXExpandDataPath of the same arguments + the executable's file name with the extension ".cfu".
std::string NYXGetUserConfigFileName(const std::string &setting, const std::string &exePath);

// --- Entries and their sources ------------------------------------------------------------------------

// Normalises an entry taken from a file, the option area or the command line: a quoted value (' or ")
// is read as a script string literal (nothing after its closing quote is kept; a literal that does not
// parse gives the empty value); an entry without "=" gets "=yes".
ttstr NYXNormalizeOptionEntry(const ttstr &entry);
// Splits a text into lines ending at CR, LF or CR LF (a final terminator adds no empty line).
std::vector<std::string> NYXSplitOptionLines(const std::string &text);

// The bytes where the option area is searched: from this file offset ...
constexpr std::uint64_t NYXOptionAreaScanStart = 0x80000;
// ... below the smaller of the file size and this one.
constexpr std::uint64_t NYXOptionAreaScanEnd = 0x500000;
// The area as the build places it: its whole size (marker, count and strings).
constexpr std::size_t NYXOptionAreaSize = 4096;
// The 16-byte marker that begins the area, joined at run time so that the program's own data never
// holds it whole anywhere but in the area.
std::string NYXGetOptionAreaMarker();
// The first offset 0, 16, 32 ... of bytes where the whole marker lies; npos when none.
size_t NYXFindOptionAreaMarker(const std::string &bytes);

// Reads up to `count` bytes of a file from `offset` into bytes (fewer at its end); the file's size goes
// to *size when given. 0, or the errno of the failure.
int NYXReadFileBytes(const std::string &path, std::uint64_t offset, std::uint64_t count, std::string &bytes,
                     std::uint64_t *size);

// What reading a configuration source gave: its option lines, or why there are none.
struct tNYXOptionSourceText
{
    bool Succeeded = false;
    std::string Reason; // when not succeeded
    std::vector<std::string> Lines;
};
// Reads a configuration file (system code page). A missing file fails with "file not found.".
tNYXOptionSourceText NYXReadConfigurationFile(const std::string &path);
// Reads the options text of the option area of an executable file.
tNYXOptionSourceText NYXReadExecutableOptionArea(const std::string &exePath);

// --- The option list ----------------------------------------------------------------------------------

class tNYXOptionList;

// Where one list takes its options from.
struct tNYXOptionSources
{
    std::string ExecutablePath;         // native path; empty: no files are read, no data folder is fixed
    std::vector<std::string> Arguments; // the arguments after the program's own path (UTF-8)
    bool AcceptFileNameArgument = false; // security option: every argument is a "-argN" entry
    // ExecutablePath is only the name the program was started by: no data folder is made beside it.
    bool ExecutableUnknown = false;
    // Called once the build has fixed the data folder (the process's list makes the folder and points
    // the log there).
    std::function<void(tNYXOptionList &list)> OnDataPathFixed;
};

class tNYXOptionList
{
public:
    // A list of these sources, built at its first use.
    explicit tNYXOptionList(tNYXOptionSources sources);
    // A list without sources: built empty; only Set fills it.
    tNYXOptionList();

    // Builds the list once; with dataPathOnly it stops after fixing the data path and is never
    // completed (the "-printdatapath" switch).
    void Build(bool dataPathOnly = false);
    bool IsBuilt() const { return Built; }

    // Looks a name (with its leading "-") up, case-sensitively; a bare option gives "yes". False when
    // absent; then value is left alone.
    bool Get(const vex_char *name, tVEXVariant *value);
    // The value as a text; false when absent.
    bool GetText(const vex_char *name, ttstr &value);
    // Replaces the first entry of the name, or inserts one at the front, and advances the generation.
    void Set(const vex_char *name, const ttstr &value);
    // 0 until built, 1 after the build, then advanced by every Set (never 0 again).
    vex_int GetGeneration() const { return Generation; }
    const std::vector<ttstr> &GetEntries() const { return Entries; }

    // The data folder: native (with a trailing "/") and as a storage name; fixed by the build.
    const std::string &GetNativeDataPath() const { return NativeDataPath; }
    // The user configuration file in the data folder that the build read (or would read); empty
    // without an executable.
    const std::string &GetUserConfigFile() const { return UserConfigFile; }
    const ttstr &GetDataPath() const { return DataPath; }

    // Makes the data folder exist (once per list); answers whether it is a folder this run may write in
    // (or no data folder is set), every time.
    bool EnsureDataFolder();
    // The error of an option naming a path whose bytes the locale cannot read (the winning "-datapath"
    // entry); empty when there is none. The build notes it; the data folder is then never made.
    const ttstr &GetPathOptionProblem() const { return PathOptionProblem; }
    // Why no data folder may be made at the data path at all (an unreadable path option, an executable
    // whose folder is not known); empty when one may.
    ttstr GetDataPathProblem();
    // Why the data folder cannot be used (the system's reason); empty while it can.
    const ttstr &GetDataFolderProblem() const { return DataFolderProblem; }
    // Writes the list to the log as one important line.
    void LogSpecifiedOptions() const;

private:
    void AddCommandLine();
    void AddLines(const std::vector<std::string> &lines);
    void AddEntry(const ttstr &entry, const std::string &bytes);
    void CheckPathOptions();
    static bool Matches(const ttstr &entry, const vex_char *name, vex_size nameLength);

    tNYXOptionSources Sources;
    bool Built = false;
    bool DataFolderMade = false;
    bool DataFolderUsable = true;
    ttstr DataFolderProblem;
    ttstr PathOptionProblem;
    std::string UserConfigFile;
    vex_int Generation = 0;
    std::vector<ttstr> Entries;
    // While building: each entry's own bytes when the locale cannot read them as a path, else empty.
    std::vector<std::string> UnreadableEntries;
    std::string NativeDataPath;
    ttstr DataPath;
};

// --- The process's options ----------------------------------------------------------------------------

// Hands the program's arguments over (argv[0] is kept only for finding the executable where /proc is not
// there; the executable is NYXGetExecutablePath()). Until this
// is called, the process's list has no sources: lookups answer "not given".
void NYXSetProgramArguments(int argc, const char *const *argv);
// The arguments after the program's own path, as handed over (empty before).
const std::vector<std::string> &NYXGetProgramArguments();
// The process's option list.
tNYXOptionList &NYXGetOptionList();

// Lookup, change and generation of the process's options (the interface plug-ins see too).
bool NYXGetCommandLine(const vex_char *name, tVEXVariant *value);
// Lets the log read storage names and these options (the composition installs it).
void NYXInstallLogStorageHooks();
void NYXSetCommandLine(const vex_char *name, const ttstr &value);
vex_int NYXGetCommandLineArgumentGeneration();

void NYXBuildOptionList(bool dataPathOnly);
void NYXEnsureDataFolder();
// The start-up's step: the data folder made, or an engine error saying why when it cannot be used (a
// path that names a file, a folder that cannot be created or written).
void NYXEnsureUsableDataFolder();
void NYXLogSpecifiedOptions();
// The process's data folder: as a storage name, and native with a trailing "/".
const ttstr &NYXGetDataPath();
const std::string &NYXGetNativeDataPath();
// The user configuration file the process reads (its data folder's, by its own options).
const std::string &NYXGetUserConfigFile();
