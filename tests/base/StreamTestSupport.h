// What the stream tests share: a byte stream the test keeps while a text stream owns a view of it,
// the message an action raises (also under a file-size limit), external commands (python3, iconv) and a switch of the locale's charset.
#pragma once

#include "NYXMemoryStream.h"
#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "../support/ScopedLocale.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace streamtest {

// A stream over a memory stream that stays with the test: text streams take and delete their stream,
// and the bytes must outlive them.
class tViewStream : public tVEXBinaryStream
{
public:
    explicit tViewStream(tNYXMemoryStream &target) : Target(target) {}
    vex_uint64 Seek(vex_int64 offset, vex_int whence) override { return Target.Seek(offset, whence); }
    vex_uint Read(void *buffer, vex_uint size) override { return Target.Read(buffer, size); }
    vex_uint Write(const void *buffer, vex_uint size) override { return Target.Write(buffer, size); }
    vex_uint64 GetSize() override { return Target.GetSize(); }

private:
    tNYXMemoryStream &Target;
};

inline std::string Bytes(tNYXMemoryStream &m)
{
    return std::string(static_cast<const char *>(m.GetInternalBuffer()), static_cast<size_t>(m.GetSize()));
}

inline void Fill(tNYXMemoryStream &m, const std::string &bytes)
{
    m.Seek(0, 0);
    m.SetEndOfStorage();
    m.Write(bytes.data(), static_cast<vex_uint>(bytes.size()));
    m.Seek(0, 0);
}

// The message that `action` raises, or "(nothing raised)".
inline std::u16string ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const eVEX &e) {
        return std::u16string(e.GetMessage().c_str());
    }
    return u"(nothing raised)";
}

// The message that `action` raises while a file may grow to `limit` bytes at most (a write beyond it
// comes short instead of ending the process), or "(nothing raised)".
inline std::u16string ErrorOfUnderFileSizeLimit(rlim_t limit, const std::function<void()> &action)
{
    struct tLimit
    {
        rlimit Old{};
        void (*Previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
        explicit tLimit(rlim_t limit)
        {
            getrlimit(RLIMIT_FSIZE, &Old);
            rlimit small = Old;
            small.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ~tLimit()
        {
            setrlimit(RLIMIT_FSIZE, &Old);
            std::signal(SIGXFSZ, Previous);
        }
    } scope(limit);
    return ErrorOf(action);
}

inline std::u16string Text(const tVEXMessageHolder &holder)
{
    return holder.GetMessage();
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The standard output of a shell command; nullopt when it fails.
inline std::optional<std::string> Run(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

inline std::string Utf16Le(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

using ::tScopedLocale;

} // namespace streamtest
