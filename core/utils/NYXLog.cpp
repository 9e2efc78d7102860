#include "NYXLog.h"

#include "NYXAtExit.h"
#include "NYXMessages.h"
#include "VEXVariant.h"


#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

constexpr size_t LogKeepLines = 2048;
constexpr size_t LogTrimSlack = 100;
constexpr vex_uint LinesCopiedOnStart = 100;
constexpr int RuleWidth = 78;

struct tNYXLogItem
{
    ttstr Line;
    ttstr Stamp;
};


// Engine strings count their references without atomics: a text that crosses threads is copied.
ttstr PrivateCopy(const ttstr &text)
{
    return text.IsEmpty() ? ttstr() : ttstr(text.c_str(), text.GetLen());
}

ttstr Rule(vex_char c)
{
    ttstr out;
    for (int i = 0; i < RuleWidth; i++)
        out += c;
    return out;
}

constexpr const vex_char *CRLF = u"\r\n";

// The text's UTF-16LE bytes.
std::string Utf16Bytes(const ttstr &text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLen()) * 2);
    const vex_char *p = text.c_str();
    for (vex_int i = 0; i < text.GetLen(); i++) {
        bytes += static_cast<char>(p[i] & 0xFF);
        bytes += static_cast<char>(p[i] >> 8);
    }
    return bytes;
}

ttstr FormatLocalTime(std::time_t t, const char *format)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    buf[n] = 0;
    return ttstr(buf);
}

void MakeFolder(const std::string &folder)
{
    // Each level in turn, so a missing parent is made too; failures show when the file is opened.
    for (size_t pos = 1; pos < folder.size(); pos++) {
        if (folder[pos] == '/')
            ::mkdir(folder.substr(0, pos).c_str(), 0777);
    }
}

// The log file: opened on the first write, abandoned (until the log folder is set again) after any
// failure to open or write it.
class tNYXLogStreamHolder
{
public:
    ~tNYXLogStreamHolder() { Close(); }

    // mode: fopen's, close-on-exec ("e") as every descriptor of the engine's own, so that no command
    // the game runs inherits the log
    void Open(const char *mode)
    {
        if (OpenFailed)
            return;
        if (FolderPath.empty()) {
            OpenFailed = true;
            return;
        }
        try {
            std::string path = FolderPath + "wyfr.console.log";
            MakeFolder(FolderPath);
            Stream = std::fopen(path.c_str(), mode);
            if (!Stream) {
                OpenFailed = true;
                return;
            }
            std::fseek(Stream, 0, SEEK_END);
            if (std::ftell(Stream) == 0)
                std::fwrite("\xFF\xFE", 1, 2, Stream);
            Log(ttstr(CRLF) + CRLF + CRLF + Rule(u'=') + CRLF + Rule(u'=') + CRLF);
            char real[PATH_MAX];
            if (::realpath(path.c_str(), real))
                path = real;
            Log(ttstr(u"Logging to ") + ttstr(path.c_str()) + u" started on " +
                FormatLocalTime(std::time(nullptr), "%c"));
        } catch (...) {
            Close();
            OpenFailed = true;
        }
    }

    void Clear()
    {
        Close();
        Open("wbe");
    }

    void Log(const ttstr &text)
    {
        if (!Stream)
            Open("abe");
        if (!Stream)
            return;
        try {
            std::string bytes = Utf16Bytes(text);
            if (std::fwrite(bytes.data(), 1, bytes.size(), Stream) != bytes.size()) {
                Close();
                OpenFailed = true;
                return;
            }
            std::fwrite("\r\0\n\0", 1, 4, Stream);
            std::fflush(Stream);
        } catch (...) {
            Close();
            OpenFailed = true;
        }
    }

    // Forgets the stream and a past failure: the next write opens the file in the (new) folder, a
    // local path ending in "/" (empty: none).
    void Reset(const std::string &folder)
    {
        Close();
        OpenFailed = false;
        FolderPath = folder;
    }

    const std::string &Folder() const { return FolderPath; }

private:
    void Close()
    {
        if (Stream)
            std::fclose(Stream);
        Stream = nullptr;
    }

    std::FILE *Stream = nullptr;
    bool OpenFailed = false;
    std::string FolderPath;
};

// Every piece of log state, guarded by one recursive lock: lines arrive from any thread, and the
// file writes of a start run inside the lock of the call that started it. Made on first use and never
// destroyed, so that lines logged by other statics' destructors or by late threads find it intact.
struct tLogState
{
    std::recursive_mutex Lock;

    // Made on the first line and dropped at shutdown; null afterwards means "log no more".
    std::deque<tNYXLogItem> *Log = nullptr;
    ttstr *ImportantLog = nullptr;
    bool ShutDown = false;

    std::time_t StampTime = -1;
    ttstr Stamp;

    tNYXOnLogCallback OnLogCallback = nullptr;

    ttstr LogLocation; // canonical storage name of the log folder, empty when none

    bool LogToFileOnError = true;
    bool ClearLogFileOnError = false;

    tNYXLogStreamHolder LogStream;
    void (*FolderMaker)() = nullptr;
    void (*ErrorHandler)() = nullptr;

    std::FILE *DumpFile = nullptr;
    ttstr DumpPath;
};

// What a fault report reads without a lock: the log file's path and whether to write it.
char FaultLogPath[PATH_MAX + 32];
std::atomic<bool> FaultLogOnError{true};

// The first byte goes last, so a report never reads a half-written path: it sees "" until then.
void PublishFaultLogPath(const std::string &folder)
{
    std::string path = folder.empty() ? std::string() : folder + "wyfr.console.log";
    FaultLogPath[0] = 0;
    if (path.empty() || path.size() >= sizeof FaultLogPath)
        return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(FaultLogPath + 1, path.c_str() + 1, path.size()); // with its terminator
    std::atomic_signal_fence(std::memory_order_seq_cst);
    FaultLogPath[0] = path[0];
}

tLogState &State()
{
    static tLogState *state = new tLogState;
    return *state;
}

bool EnsureLog(tLogState &L)
{
    if (L.ShutDown)
        return false;
    if (!L.Log) {
        L.Log = new std::deque<tNYXLogItem>;
        L.ImportantLog = new ttstr;
    }
    return true;
}

void AddLog(const ttstr &line, bool important)
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    if (!EnsureLog(L))
        return;
    std::time_t now = std::time(nullptr);
    if (now != L.StampTime || L.Stamp.IsEmpty()) {
        L.Stamp = FormatLocalTime(now, "%H:%M:%S");
        L.StampTime = now;
    }
    ttstr text = PrivateCopy(line);
    L.Log->push_back({text, L.Stamp});
    if (important)
        *L.ImportantLog += L.Stamp + u" ! " + text + CRLF;
    while (L.Log->size() >= LogKeepLines + LogTrimSlack)
        L.Log->erase(L.Log->begin(), L.Log->begin() + LogTrimSlack);

    ttstr display(tVEXStringBufferLength(static_cast<vex_uint>(L.Stamp.GetLen() + text.GetLen() + 1)));
    vex_char *out = display.Independ();
    std::char_traits<vex_char>::copy(out, L.Stamp.c_str(), static_cast<size_t>(L.Stamp.GetLen()));
    out[L.Stamp.GetLen()] = u' ';
    std::char_traits<vex_char>::copy(out + L.Stamp.GetLen() + 1, text.c_str(), static_cast<size_t>(text.GetLen()));
    if (L.OnLogCallback)
        L.OnLogCallback(display);
    if (NYXLoggingToFile)
        L.LogStream.Log(display);
}

ttstr SameName(const ttstr &name) { return name; }
ttstr NoLocalName(const ttstr &) { return ttstr(); }
bool NoOption(const vex_char *, tVEXVariant *) { return false; }
constinit tNYXLogStorageHooks StorageHooks{
    .NormalizeName = SameName,
    .TryGetLocalName = NoLocalName,
    .GetOption = NoOption,
};

bool ReadOption(const vex_char *name, ttstr &value)
{
    tVEXVariant v;
    if (!StorageHooks.GetOption(name, &v))
        return false;
    value = ttstr(v); // a bare option reads "yes"
    return true;
}

// The log's own shutdown step: the run of the lowest-priority (last) handlers drops it.
struct tLogShutdownRegistration
{
    tLogShutdownRegistration() { NYXAddAtExitHandler(10000, NYXUninitLog); }
} LogShutdownRegistration;

} // namespace

// Changed under the log's lock; read by anyone.
constinit std::atomic<bool> NYXLoggingToFile{false};

void NYXAddLog(const ttstr &line)
{
    AddLog(line, false);
}

void NYXAddImportantLog(const ttstr &line)
{
    AddLog(line, true);
}

ttstr NYXGetImportantLogText()
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    return L.ImportantLog ? PrivateCopy(*L.ImportantLog) : ttstr();
}

ttstr NYXGetAboutString()
{
    return NYXFormatVersionMessage(NYXAboutString) + NYXGetImportantLogText();
}

ttstr NYXGetLastLogLines(vex_uint n)
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    if (!L.Log || n == 0)
        return ttstr();
    size_t count = n < L.Log->size() ? n : L.Log->size();
    ttstr out;
    for (auto it = L.Log->end() - static_cast<std::ptrdiff_t>(count); it != L.Log->end(); ++it)
        out += it->Stamp + u" " + it->Line + CRLF;
    return out;
}

void NYXSetOnLogCallback(tNYXOnLogCallback callback)
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    L.OnLogCallback = callback;
}

namespace {

// The local path of a log folder (a canonical storage name), ending in "/"; empty when it has none.
std::string LocalFolderOf(const ttstr &location)
{
    ttstr local = location.IsEmpty() ? ttstr() : StorageHooks.TryGetLocalName(location);
    std::string folder;
    if (!local.IsEmpty()) {
        folder = local.AsAnsiString();
        if (folder.back() != '/')
            folder += '/';
    }
    return folder;
}

// Before the first write into the log folder: the folder maker runs, and the folder's local path is
// found again, since a folder it made is spelt as the maker spelt it.
void MakeLogFolder(tLogState &L)
{
    if (!L.FolderMaker)
        return;
    L.FolderMaker();
    std::string folder = LocalFolderOf(L.LogLocation);
    if (folder != L.LogStream.Folder()) {
        L.LogStream.Reset(folder);
        PublishFaultLogPath(folder);
    }
}

} // namespace

void NYXStartLogToFile(bool clear)
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    if (!EnsureLog(L) || NYXLoggingToFile)
        return;
    MakeLogFolder(L);
    if (clear)
        L.LogStream.Clear();
    L.LogStream.Log(*L.ImportantLog);
    L.LogStream.Log(ttstr(CRLF) + Rule(u'-') + CRLF);
    L.LogStream.Log(NYXGetLastLogLines(LinesCopiedOnStart));
    NYXLoggingToFile = true;
}

void NYXOnError()
{
    void (*handler)() = nullptr;
    {
        tLogState &L = State();
        std::lock_guard<std::recursive_mutex> guard(L.Lock);
        if (L.LogToFileOnError)
            NYXStartLogToFile(L.ClearLogFileOnError);
        handler = L.ErrorHandler;
    }
    if (handler)
        handler();
}

void NYXSetLogLocation(const ttstr &name)
{
    // Raises for a name that is no storage name, before anything changes.
    ttstr location = StorageHooks.NormalizeName(name);
    std::string folder = LocalFolderOf(location);

    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    L.LogLocation = folder.empty() ? ttstr() : PrivateCopy(location);
    L.LogStream.Reset(folder);
    PublishFaultLogPath(folder);

    ttstr value;
    if (ReadOption(u"-forcelog", value)) {
        if (value == u"yes" || value == u"clear") {
            NYXLoggingToFile = false;
            NYXStartLogToFile(value == u"clear");
        }
    }
    if (ReadOption(u"-logerror", value)) {
        if (value == u"no")
            L.LogToFileOnError = L.ClearLogFileOnError = false;
        else if (value == u"clear")
            L.LogToFileOnError = L.ClearLogFileOnError = true;
        FaultLogOnError = L.LogToFileOnError;
    }
}

void NYXSetLogStorageHooks(const tNYXLogStorageHooks &hooks)
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    StorageHooks.NormalizeName = hooks.NormalizeName ? hooks.NormalizeName : SameName;
    StorageHooks.TryGetLocalName = hooks.TryGetLocalName ? hooks.TryGetLocalName : NoLocalName;
    StorageHooks.GetOption = hooks.GetOption ? hooks.GetOption : NoOption;
}

void NYXSetLogFolderMaker(void (*maker)())
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    L.FolderMaker = maker;
}

void NYXSetErrorHandler(void (*handler)())
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    L.ErrorHandler = handler;
}

ttstr NYXGetLogLocation()
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    return PrivateCopy(L.LogLocation);
}

bool NYXIsLoggingToFile()
{
    return NYXLoggingToFile;
}

bool NYXGetLogToFileOnError()
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    return L.LogToFileOnError;
}

void NYXSetLogToFileOnError(bool b)
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    L.LogToFileOnError = b;
    FaultLogOnError = b;
}

bool NYXGetClearLogFileOnError()
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    return L.ClearLogFileOnError;
}

void NYXSetClearLogFileOnError(bool b)
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    L.ClearLogFileOnError = b;
}

void NYXOpenDumpFile()
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    if (L.DumpFile || L.LogStream.Folder().empty())
        return;
    MakeLogFolder(L);
    const std::string &folder = L.LogStream.Folder();
    if (folder.empty())
        return;
    std::string path = folder + "wyfr.dump.txt";
    MakeFolder(folder);
    L.DumpPath = ttstr(path.c_str());
    L.DumpFile = std::fopen(path.c_str(), "wb+e");
    if (L.DumpFile)
        std::fwrite("\xFF\xFE", 1, 2, L.DumpFile);
}

void NYXCloseDumpFile()
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    if (!L.DumpFile)
        return;
    std::fclose(L.DumpFile);
    L.DumpFile = nullptr;
    NYXAddLog(ttstr(u"Dumped to ") + L.DumpPath);
}

void NYXWriteDumpLine(const vex_char *line)
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    if (!L.DumpFile)
        return;
    std::string bytes = Utf16Bytes(ttstr(line));
    std::fwrite(bytes.data(), 1, bytes.size(), L.DumpFile);
    std::fwrite("\r\0\n\0", 1, 4, L.DumpFile);
}

void NYXUninitLog()
{
    tLogState &L = State();
    std::lock_guard<std::recursive_mutex> guard(L.Lock);
    L.ShutDown = true;
    delete L.Log;
    L.Log = nullptr;
    delete L.ImportantLog;
    L.ImportantLog = nullptr;
    L.Stamp.Clear();
}

const char *NYXGetLogFilePathForFault()
{
    return FaultLogPath;
}

bool NYXGetLogFileWantedForFault()
{
    return NYXLoggingToFile.load() || FaultLogOnError.load();
}
