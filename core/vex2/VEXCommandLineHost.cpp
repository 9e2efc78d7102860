/*
 * Reads a script file, runs it on an engine of its own and turns errors that escape into lines on
 * standard error and an exit status. File contents are first sorted into byte-code image or UTF-16
 * source, and that choice decides which engine entry point a run takes. Compile errors can arrive
 * twice, once through the console while compiling and once as an exception, so the console
 * remembers what it printed and the run compares against it. A background thread advances the
 * rehash counter for as long as the host lives, and is stopped before the engine shuts down.
 */
#include "VEXCommandLineHost.h"

#include "VEX.h"
#include "VEXByteCode.h"
#include "VEXCharset.h"
#include "VEXCustomObject.h"
#include "VEXError.h"
#include "VEXInterCode.h"
#include "VEXObject.h"
#include "VEXScriptBlock.h"
#include "VEXVariant.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

std::string ToUtf8(const vex_char *text)
{
    if (!text)
        return std::string();
    // Called without a buffer, the conversion only reports the length needed; the second call
    // fills a string of that size. Null, empty and inconvertible text all give an empty string.
    vex_int n = NYXWideCharToUtf8String(text, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    NYXWideCharToUtf8String(text, out.data());
    return out;
}

void WriteLine(FILE *to, const vex_char *line)
{
    std::string text = ToUtf8(line);
    // The line end joins the same buffer, so text and line end go out in one write.
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), to);
}

// print(a, b, ...): the text forms joined by ", ", then a line end, on standard output.
class tPrintFunction : public tVEXDispatch
{
public:
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        // A null name means the function object itself is being called; a named call concerns one
        // of its members and goes to the base class.
        if (name)
            return tVEXDispatch::CallMember(flag, name, hint, result, numparams, params, objthis);
        ttstr line;
        for (vex_int i = 0; i < numparams; i++)
        {
            // The separator precedes every argument but the first: arguments 1 and 2 give "1, 2",
            // and no arguments give an empty line.
            if (i)
                line += u", ";
            line += ttstr(*params[i]);
        }
        WriteLine(stdout, line.c_str());
        std::fflush(stdout);
        if (result)
            result->Clear();
        return VEX_STATUS_OK;
    }
};

void ReportError(const char *kind, const ttstr &message, const ttstr &trace)
{
    std::fprintf(stderr, "%s: %s\n", kind, VEXToUtf8(message).c_str());
    if (!trace.IsEmpty())
        std::fprintf(stderr, "trace: %s\n", VEXToUtf8(trace).c_str());
}

} // namespace

// Standard error. A compile error the engine reports as it compiles the run's script is shown as the
// run's own report ("compile error: "): the run does not repeat it when that error ends it. One of a
// compilation the running script started is shown as the engine's line: the script may catch it.
class tVEXCommandLineHost::tConsole final : public iVEXConsoleOutput
{
public:
    void PrintLineOther(const vex_char *line) override { PrintLine(line); }
    void PrintLine(const vex_char *line) override
    {
        tVEXCompileErrorReport report = VEXReportingCompileError();
        // Outside a compile error, or for one in a nested compilation, the line passes unchanged
        // and is not remembered, so Run still reports such an error if it escapes.
        if (report == tVEXCompileErrorReport::None || report == tVEXCompileErrorReport::Nested)
        {
            WriteLine(stderr, line);
            return;
        }
        ttstr message(line);
        ReportError("compile error", message, ttstr());
        if (report == tVEXCompileErrorReport::First)
            LastFirstError = message;
    }
    // Whether the error a failed compilation raises, placed, has been shown already.
    bool Shown(const ttstr &message) const { return !LastFirstError.IsEmpty() && LastFirstError == message; }

private:
    ttstr LastFirstError; // the first error of the latest compilation that reported one
};

// Owns the timer thread: construction starts it, destruction wakes and joins it, so at most a
// running tick is waited for, not the full interval.
class tVEXCommandLineHost::tHousekeeping
{
public:
    tHousekeeping()
        : Thread([this] {
              std::unique_lock<std::mutex> lock(Mutex);
              // The wait yields the value of Stop: false after 1500 ms without a stop, which runs
              // one tick, and true once stopping, which ends the loop. Stop is tested before
              // sleeping, so a stop set early is not missed.
              while (!Wake.wait_for(lock, std::chrono::milliseconds(1500), [this] { return Stop; }))
                  VEXDoRehash();
          })
    {
    }
    ~tHousekeeping()
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stop = true;
        }
        Wake.notify_one();
        Thread.join();
    }

private:
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stop = false;
    // Declared last because members are initialised in declaration order: the thread uses the
    // mutex, the condition and Stop as soon as it starts.
    std::thread Thread;
};

std::string VEXToUtf8(const ttstr &text)
{
    return ToUtf8(text.c_str());
}

bool VEXReadScriptFile(const char *path, tVEXScriptFile &file, std::string &error)
{
    std::string where(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + where;
        return false;
    }
    std::string &bytes = file.Bytes;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
    {
        error = "cannot read " + where;
        return false;
    }
    // A byte-order mark is no part of the script.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        bytes.erase(0, 3);
    // The size is tested first, so that the signature check has a whole tag to read.
    file.IsImage = bytes.size() >= VEX_BYTECODE_FILE_TAG_SIZE &&
                   tVEXByteCodeLoader::IsByteCode(reinterpret_cast<const vex_uint8 *>(bytes.data()));
    file.Text.clear();
    if (!file.IsImage)
    {
        // The text is handed on as NUL-terminated strings from here, so an embedded NUL would
        // silently cut the script short.
        if (bytes.find('\0') != std::string::npos)
        {
            error = where + " holds a NUL byte";
            return false;
        }
        vex_int units = NYXUtf8ToWideCharString(bytes.c_str(), nullptr);
        if (units < 0)
        {
            error = where + " is not UTF-8 text";
            return false;
        }
        file.Text.assign(static_cast<size_t>(units), u'\0');
        NYXUtf8ToWideCharString(bytes.c_str(), file.Text.data());
    }
    // For "scripts/a.vex" the slash is at 7 and the name starts at 8, "a.vex"; a path without a
    // slash is kept whole.
    size_t slash = where.find_last_of('/');
    file.Name = ttstr(where.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    return true;
}

tVEXCommandLineHost::tVEXCommandLineHost()
    : Console(new tConsole), EngineObject(new tVEX()), Housekeeping(new tHousekeeping)
{
    VEXMaskFPUExceptions();
    EngineObject->SetConsoleOutput(Console);
    iVEXDispatch2 *print = new tPrintFunction;
    SetGlobal(u"print", print);
    // The global object holds its own reference by now, so the creator's is dropped.
    print->Release();
}

void tVEXCommandLineHost::SetGlobal(const vex_char *name, iVEXDispatch2 *object)
{
    iVEXDispatch2 *global = EngineObject->GetGlobalNoAddRef();
    tVEXVariant value(object, nullptr);
    global->SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &value, global);
}

tVEXCommandLineHost::~tVEXCommandLineHost()
{
    // The order matters: the thread stops first, the engine shuts down and is released next, and
    // the console goes last because the engine was given a pointer to it.
    delete Housekeeping;
    EngineObject->Shutdown();
    EngineObject->Release();
    delete Console;
}

// Handlers are tried in order, so the kinds that carry a position come before the general eVEX. A
// silent exception prints nothing but still yields 1; exceptions of other types pass on to the
// caller.
int tVEXCommandLineHost::Run(const std::function<void()> &work)
{
    try
    {
        work();
        return 0;
    }
    catch (const eVEXCompileError &e)
    {
        ttstr message = VEXPlacedMessage(e);
        if (!Console->Shown(message))
            ReportError("compile error", message, ttstr());
    }
    catch (const eVEXScriptError &e)
    {
        ReportError("error", VEXPlacedMessage(e), e.GetTrace());
    }
    catch (const eVEX &e)
    {
        ReportError("error", e.GetMessage(), ttstr());
    }
    catch (const eVEXSilent &)
    {
    }
    return 1;
}

int tVEXCommandLineHost::RunFile(const tVEXScriptFile &file)
{
    return Run([&] {
        if (file.IsImage)
            EngineObject->ExecuteByteCode(reinterpret_cast<const vex_uint8 *>(file.Bytes.data()), file.Bytes.size(),
                                          nullptr, nullptr, file.Name.c_str());
        else
            EngineObject->ExecuteScript(ttstr(file.Text.c_str()), nullptr, nullptr, &file.Name);
    });
}
