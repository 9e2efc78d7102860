#include "NYXLog.h"

#include "NYXAtExit.h"
#include "NYXStorages.h"
#include "VEXVariant.h"

#if __has_include("NYXOptions.h")
#include "NYXOptions.h"
#define NYX_LOG_HAS_OPTIONS 1
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

// Every piece of log state is guarded by one recursive lock: lines arrive from any thread, and the
// file writes of a start run inside the lock of the call that started it.
std::recursive_mutex &LogLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Made on the first line and dropped at shutdown; null afterwards means "log no more".
std::deque<tNYXLogItem> *Log = nullptr;
ttstr *ImportantLog = nullptr;
bool LogShutDown = false;

std::time_t StampTime = -1;
ttstr Stamp;

tNYXOnLogCallback OnLogCallback = nullptr;

ttstr LogLocation;        // canonical storage name of the log folder, empty when none
std::string LogFolderPath; // its local path, ending in "/", empty when none

bool LoggingToFile = false;
bool LogToFileOnError = true;
bool ClearLogFileOnError = false;

std::FILE *DumpFile = nullptr;
ttstr DumpPath;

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

const ttstr CRLF(u"\r\n");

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

bool EnsureLog()
{
    if (LogShutDown)
        return false;
    if (!Log) {
        Log = new std::deque<tNYXLogItem>;
        ImportantLog = new ttstr;
    }
    return true;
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

    void Open(const char *mode)
    {
        if (OpenFailed)
            return;
        if (LogFolderPath.empty()) {
            OpenFailed = true;
            return;
        }
        try {
            std::string path = LogFolderPath + "wyfr.console.log";
            MakeFolder(LogFolderPath);
            Stream = std::fopen(path.c_str(), mode);
            if (!Stream) {
                OpenFailed = true;
                return;
            }
            std::fseek(Stream, 0, SEEK_END);
            if (std::ftell(Stream) == 0)
                std::fwrite("\xFF\xFE", 1, 2, Stream);
            Log(CRLF + CRLF + CRLF + Rule(u'=') + CRLF + Rule(u'=') + CRLF);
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
        Open("wb");
    }

    void Log(const ttstr &text)
    {
        if (!Stream)
            Open("ab");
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

    // Forgets the stream and a past failure: the next write opens the file in the (new) folder.
    void Reset()
    {
        Close();
        OpenFailed = false;
    }

private:
    void Close()
    {
        if (Stream)
            std::fclose(Stream);
        Stream = nullptr;
    }

    std::FILE *Stream = nullptr;
    bool OpenFailed = false;
};

tNYXLogStreamHolder LogStream;

void AddLog(const ttstr &line, bool important)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (!EnsureLog())
        return;
    std::time_t now = std::time(nullptr);
    if (now != StampTime || Stamp.IsEmpty()) {
        Stamp = FormatLocalTime(now, "%H:%M:%S");
        StampTime = now;
    }
    ttstr text = PrivateCopy(line);
    Log->push_back({text, Stamp});
    if (important)
        *ImportantLog += Stamp + u" ! " + text + CRLF;
    while (Log->size() >= LogKeepLines + LogTrimSlack)
        Log->erase(Log->begin(), Log->begin() + LogTrimSlack);

    ttstr display(tVEXStringBufferLength(static_cast<vex_uint>(Stamp.GetLen() + text.GetLen() + 1)));
    vex_char *out = display.Independ();
    std::char_traits<vex_char>::copy(out, Stamp.c_str(), static_cast<size_t>(Stamp.GetLen()));
    out[Stamp.GetLen()] = u' ';
    std::char_traits<vex_char>::copy(out + Stamp.GetLen() + 1, text.c_str(), static_cast<size_t>(text.GetLen()));
    if (OnLogCallback)
        OnLogCallback(display);
    if (LoggingToFile)
        LogStream.Log(display);
}

bool ReadOption(const vex_char *name, ttstr &value)
{
#ifdef NYX_LOG_HAS_OPTIONS
    tVEXVariant v;
    if (!NYXGetCommandLine(name, &v))
        return false;
    value = ttstr(v); // a bare option reads "yes"
    return true;
#else
    // Options are not read before the option list exists.
    return false;
#endif
}

// The log's own shutdown step: the run of the lowest-priority (last) handlers drops it.
struct tLogShutdownRegistration
{
    tLogShutdownRegistration() { NYXAddAtExitHandler(10000, NYXUninitLog); }
} LogShutdownRegistration;

} // namespace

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
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    return ImportantLog ? PrivateCopy(*ImportantLog) : ttstr();
}

ttstr NYXGetLastLogLines(vex_uint n)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (!Log || n == 0)
        return ttstr();
    size_t count = n < Log->size() ? n : Log->size();
    ttstr out;
    for (auto it = Log->end() - static_cast<std::ptrdiff_t>(count); it != Log->end(); ++it)
        out += it->Stamp + u" " + it->Line + CRLF;
    return out;
}

void NYXSetOnLogCallback(tNYXOnLogCallback callback)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    OnLogCallback = callback;
}

void NYXStartLogToFile(bool clear)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (!EnsureLog() || LoggingToFile)
        return;
    if (clear)
        LogStream.Clear();
    LogStream.Log(*ImportantLog);
    LogStream.Log(CRLF + Rule(u'-') + CRLF);
    LogStream.Log(NYXGetLastLogLines(LinesCopiedOnStart));
    LoggingToFile = true;
}

void NYXOnError()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (LogToFileOnError)
        NYXStartLogToFile(ClearLogFileOnError);
}

void NYXSetLogLocation(const ttstr &name)
{
    // Raises for a name that is no storage name, before anything changes.
    ttstr location = NYXNormalizeStorageName(name);
    ttstr local = location.IsEmpty() ? ttstr() : NYXTryGetLocalName(location);

    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (local.IsEmpty()) {
        LogLocation.Clear();
        LogFolderPath.clear();
    } else {
        LogLocation = PrivateCopy(location);
        LogFolderPath = local.AsAnsiString();
        if (LogFolderPath.back() != '/')
            LogFolderPath += '/';
    }
    LogStream.Reset();

    ttstr value;
    if (ReadOption(u"-forcelog", value)) {
        if (value == u"yes" || value == u"clear") {
            LoggingToFile = false;
            NYXStartLogToFile(value == u"clear");
        }
    }
    if (ReadOption(u"-logerror", value)) {
        if (value == u"no")
            LogToFileOnError = ClearLogFileOnError = false;
        else if (value == u"clear")
            LogToFileOnError = ClearLogFileOnError = true;
    }
}

ttstr NYXGetLogLocation()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    return PrivateCopy(LogLocation);
}

bool NYXIsLoggingToFile()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    return LoggingToFile;
}

bool NYXGetLogToFileOnError()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    return LogToFileOnError;
}

void NYXSetLogToFileOnError(bool b)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    LogToFileOnError = b;
}

bool NYXGetClearLogFileOnError()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    return ClearLogFileOnError;
}

void NYXSetClearLogFileOnError(bool b)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    ClearLogFileOnError = b;
}

void NYXOpenDumpFile()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (DumpFile || LogFolderPath.empty())
        return;
    std::string path = LogFolderPath + "wyfr.dump.txt";
    MakeFolder(LogFolderPath);
    DumpPath = ttstr(path.c_str());
    DumpFile = std::fopen(path.c_str(), "wb+");
    if (DumpFile)
        std::fwrite("\xFF\xFE", 1, 2, DumpFile);
}

void NYXCloseDumpFile()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (!DumpFile)
        return;
    std::fclose(DumpFile);
    DumpFile = nullptr;
    NYXAddLog(ttstr(u"Dumped to ") + DumpPath);
}

void NYXWriteDumpLine(const vex_char *line)
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (!DumpFile)
        return;
    std::string bytes = Utf16Bytes(ttstr(line));
    std::fwrite(bytes.data(), 1, bytes.size(), DumpFile);
    std::fwrite("\r\0\n\0", 1, 4, DumpFile);
}

void NYXUninitLog()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    LogShutDown = true;
    delete Log;
    Log = nullptr;
    delete ImportantLog;
    ImportantLog = nullptr;
    Stamp.Clear();
}
