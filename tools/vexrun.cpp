// vexrun FILE: compiles and runs one VEX script (UTF-8 text) with the script engine, for development
// and for the script tests. FILE may also be a byte-code image, which the engine recognises by its
// signature and runs as it runs source. vexrun -c IMAGE FILE compiles the script to the image
// IMAGE without running it (nothing is written when it does not compile).
//
// The script sees the engine's global object plus a function "print", which writes the text forms of
// its arguments joined by ", " and a line end to standard output, and Scripts.setCallMissing. The engine's console (compile
// messages, fault reports, warnings) goes to standard error. An exception that escapes the script
// prints its message (and its trace) to standard error and ends the run with status 1; so does a
// compile error. Array.load, Array.save and saveStruct read and write text files in the current
// directory.
#include "VEX.h"
#include "VEXByteCode.h"
#include "VEXCharset.h"
#include "VEXCustomObject.h"
#include "VEXError.h"
#include "VEXObject.h"
#include "VEXStreamHooks.h"
#include "VEXVariant.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ToUtf8(const vex_char *text)
{
    if (!text)
        return std::string();
    vex_int n = NYXWideCharToUtf8String(text, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    NYXWideCharToUtf8String(text, out.data());
    return out;
}

std::string ToUtf8(const ttstr &text)
{
    return ToUtf8(text.c_str());
}

class tStderrConsole : public iVEXConsoleOutput
{
public:
    void PrintLineOther(const vex_char *line) override { PrintLine(line); }
    void PrintLine(const vex_char *line) override
    {
        std::string text = ToUtf8(line);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
};

// print(a, b, ...): the text forms joined by ", ", then a line end, on standard output.
class tPrintFunction : public tVEXDispatch
{
public:
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (name)
            return tVEXDispatch::CallMember(flag, name, hint, result, numparams, params, objthis);
        ttstr line;
        for (vex_int i = 0; i < numparams; i++)
        {
            if (i)
                line += u", ";
            line += ttstr(*params[i]);
        }
        std::string text = ToUtf8(line);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        if (result)
            result->Clear();
        return VEX_STATUS_OK;
    }
};

// Scripts: of the application core's class, only setCallMissing(object), which makes the object's
// member "missing" answer for the members it does not have.
class tScriptsObject : public tVEXDispatch
{
public:
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (!name || ttstr(name) != ttstr(u"setCallMissing"))
            return tVEXDispatch::CallMember(flag, name, hint, result, numparams, params, objthis);
        if (numparams < 1)
            return VEX_STATUS_BAD_PARAM_COUNT;
        if (iVEXDispatch2 *object = params[0]->AsObjectNoAddRef())
        {
            tVEXVariant missing(u"missing");
            object->AccessClassInfo(VEX_CLASSINFO_MISSING_NAME, 0, &missing);
        }
        if (result)
            result->Clear();
        return VEX_STATUS_OK;
    }
};

// Text storages for the scripts (Array.load and Array.save, saveStruct): files named by a plain file
// name, which stay in the current directory. They are written as UTF-16LE with a byte-order mark and
// read as UTF-16LE when they begin with one, else as UTF-8. A storage that cannot be opened answers
// null, which the engine reports as its read or write error.
bool IsPlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

class tFileTextReadStream final : public iVEXTextReadStream
{
public:
    explicit tFileTextReadStream(std::u16string text) : Text(std::move(text)) {}
    vex_uint Read(ttstr &target, vex_uint size) override
    {
        const size_t left = Text.size() - Position;
        const size_t n = size == 0 || size > left ? left : size;
        target = n ? ttstr(Text.data() + Position, static_cast<int>(n)) : ttstr();
        Position += n;
        return static_cast<vex_uint>(n);
    }
    void Destruct() override { delete this; }

private:
    std::u16string Text;
    size_t Position = 0;
};

class tFileTextWriteStream final : public iVEXTextWriteStream
{
public:
    explicit tFileTextWriteStream(std::FILE *file) : File(file) { std::fwrite("\xFF\xFE", 1, 2, File); }
    void Write(const ttstr &text) override
    {
        std::string bytes;
        for (vex_int i = 0; i < text.GetLen(); i++)
        {
            const vex_char c = text.c_str()[i];
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), File);
    }
    void Destruct() override
    {
        std::fclose(File);
        delete this;
    }

private:
    std::FILE *File;
};

iVEXTextReadStream *OpenTextForRead(const ttstr &name, const ttstr &)
{
    const std::string path = ToUtf8(name);
    std::ifstream in(path, std::ios::binary);
    if (!IsPlainFileName(path) || !in)
        return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
    {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    else
    {
        const vex_int units =
            bytes.find('\0') == std::string::npos ? NYXUtf8ToWideCharString(bytes.c_str(), nullptr) : -1;
        if (units < 0)
            return nullptr;
        text.assign(static_cast<size_t>(units), u'\0');
        NYXUtf8ToWideCharString(bytes.c_str(), text.data());
    }
    return new tFileTextReadStream(std::move(text));
}

iVEXTextWriteStream *OpenTextForWrite(const ttstr &name, const ttstr &)
{
    const std::string path = ToUtf8(name);
    std::FILE *file = IsPlainFileName(path) ? std::fopen(path.c_str(), "wb") : nullptr;
    return file ? new tFileTextWriteStream(file) : nullptr;
}

// Collects the image being written.
class tImageSink : public tVEXBinaryStream
{
public:
    vex_uint64 Seek(vex_int64, vex_int) override { return Bytes.size(); }
    vex_uint Read(void *, vex_uint) override { return 0; }
    vex_uint Write(const void *buffer, vex_uint size) override
    {
        Bytes.append(static_cast<const char *>(buffer), size);
        return size;
    }
    vex_uint64 GetSize() override { return Bytes.size(); }

    std::string Bytes;
};

bool ReadFile(const char *path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A byte-order mark is no part of the script.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    return true;
}

// What the application's housekeeping timer does every 1500 ms for the script engine: objects resize
// their member tables lazily, after the rehash counter has moved.
class tHousekeeping
{
public:
    tHousekeeping()
        : Thread([this] {
              std::unique_lock<std::mutex> lock(Mutex);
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
    std::thread Thread;
};

void ReportError(const char *kind, const ttstr &message, const ttstr &trace)
{
    std::string text = ToUtf8(message);
    std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
    if (!trace.IsEmpty())
        std::fprintf(stderr, "trace: %s\n", ToUtf8(trace).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    const char *imagePath = nullptr;
    if (argc == 4 && std::strcmp(argv[1], "-c") == 0)
    {
        imagePath = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: vexrun FILE\n       vexrun -c IMAGE FILE\n");
        return 2;
    }
    std::string bytes;
    if (!ReadFile(argv[1], bytes))
    {
        std::fprintf(stderr, "vexrun: cannot read %s\n", argv[1]);
        return 2;
    }
    const bool isImage =
        bytes.size() >= VEX_BYTECODE_FILE_TAG_SIZE &&
        tVEXByteCodeLoader::IsByteCode(reinterpret_cast<const vex_uint8 *>(bytes.data()));
    if (isImage && imagePath)
    {
        std::fprintf(stderr, "vexrun: %s is a byte-code image already\n", argv[1]);
        return 2;
    }
    if (!isImage && bytes.find('\0') != std::string::npos)
    {
        std::fprintf(stderr, "vexrun: %s holds a NUL byte\n", argv[1]);
        return 2;
    }
    vex_int units = isImage ? 0 : NYXUtf8ToWideCharString(bytes.c_str(), nullptr);
    if (units < 0)
    {
        std::fprintf(stderr, "vexrun: %s is not UTF-8 text\n", argv[1]);
        return 2;
    }
    std::u16string text(static_cast<size_t>(units), u'\0');
    if (!isImage)
        NYXUtf8ToWideCharString(bytes.c_str(), text.data());

    VEXMaskFPUExceptions();
    VEXCreateTextReadStream = OpenTextForRead;
    VEXCreateTextWriteStream = OpenTextForWrite;
    tStderrConsole console;
    tVEX *engine = new tVEX();
    engine->SetConsoleOutput(&console);
    int status = 0;
    {
        iVEXDispatch2 *global = engine->GetGlobalNoAddRef();
        iVEXDispatch2 *print = new tPrintFunction;
        tVEXVariant printValue(print, nullptr);
        print->Release();
        global->SetMember(VEX_FLAG_CREATE_MEMBER, u"print", nullptr, &printValue, global);
        iVEXDispatch2 *scripts = new tScriptsObject;
        tVEXVariant scriptsValue(scripts, nullptr);
        scripts->Release();
        global->SetMember(VEX_FLAG_CREATE_MEMBER, u"Scripts", nullptr, &scriptsValue, global);

        std::string path(argv[1]);
        std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        ttstr name(base.c_str());
        tHousekeeping housekeeping;
        try
        {
            if (imagePath)
            {
                tImageSink image;
                engine->CompileToByteCode(text.c_str(), &image, false, true, false, name.c_str());
                std::ofstream out(imagePath, std::ios::binary | std::ios::trunc);
                if (!out.write(image.Bytes.data(), static_cast<std::streamsize>(image.Bytes.size())))
                {
                    std::fprintf(stderr, "vexrun: cannot write %s\n", imagePath);
                    status = 2;
                }
            }
            else if (isImage)
                engine->ExecuteByteCode(reinterpret_cast<const vex_uint8 *>(bytes.data()), bytes.size(), nullptr,
                                        nullptr, name.c_str());
            else
                engine->ExecuteScript(ttstr(text.c_str()), nullptr, nullptr, &name);
        }
        catch (const eVEXCompileError &e)
        {
            ReportError("compile error", e.GetMessage(), ttstr());
            status = 1;
        }
        catch (const eVEXScriptError &e)
        {
            ReportError("error", e.GetMessage(), e.GetTrace());
            status = 1;
        }
        catch (const eVEX &e)
        {
            ReportError("error", e.GetMessage(), ttstr());
            status = 1;
        }
        catch (const eVEXSilent &)
        {
            status = 1;
        }
    }
    engine->Shutdown();
    engine->Release();
    return status;
}
