// The option area inside the executable: 4096 bytes in a section of their own, which the link places
// at a file offset that is a multiple of 16 in [0x80000, 0x400000) (cmake/OptionArea.ld; checked after
// every link by scripts/check-option-area.sh). Tools write options into a copy of the executable there.
#include "NYXOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The area as shipped: the marker, the count (little-endian), an empty options text and the names
// that the user's configuration dialog leaves out. Written in assembly: a C++ constant would be
// described once more, whole, by the debug information, and its section could not be kept read-only.
asm(R"(
    .pushsection .wyfropt, "a", @progbits
    .balign 16
NYXOptionAreaStart:
    .ascii "XOPT_EMBED_AREA_"
    .long 4076
    .byte 0
    .ascii "datapath,fontcharset,debug,forcelog,logerror,debugwin,hkcontroller,hkeditor,hkwatch,hkconsole,"
    .ascii "hkclipenvinfo,hkabout,hkupdaterect,hkdumplayer,arcdelim,evalcontext,holdalpha,unaryaster,dsvolfactor"
    .byte 0
    .fill 4096 - (. - NYXOptionAreaStart), 1, 0
    .popsection
)");

// The count (4076) is the bytes after the marker and the count themselves.
static_assert(NYXOptionAreaSize == 4096);

std::string NYXGetOptionAreaMarker()
{
    // Joined here, never held whole: the only whole marker in the file is the area's own.
    std::string marker("XOPT_EMBED");
    const char *volatile rest = "_AREA_";
    marker += rest;
    return marker;
}

size_t NYXFindOptionAreaMarker(const std::string &bytes)
{
    const std::string marker = NYXGetOptionAreaMarker();
    for (size_t at = 0; at + marker.size() <= bytes.size(); at += 16)
        if (bytes[at] == 'X' && bytes.compare(at, marker.size(), marker) == 0)
            return at;
    return std::string::npos;
}

namespace {

// Reads up to `count` bytes from `offset` of an open file of fileSize bytes; 0 or an errno.
int ReadAt(int fd, std::uint64_t offset, std::uint64_t count, std::uint64_t fileSize, std::string &bytes)
{
    try
    {
        bytes.resize(static_cast<size_t>(offset < fileSize ? std::min(count, fileSize - offset) : 0));
    }
    catch (const std::bad_alloc &)
    {
        bytes.clear();
        return ENOMEM;
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            bytes.clear();
            return errno;
        }
        if (n == 0)
            break; // the file shrank meanwhile
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return 0;
}

} // namespace

int NYXReadFileBytes(const std::string &path, std::uint64_t offset, std::uint64_t count, std::string &bytes,
                     std::uint64_t *size)
{
    bytes.clear();
    // Non-blocking: a pipe in a file's place must not stall the start-up (only regular files are read).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else
    {
        std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
        if (size)
            *size = fileSize;
        error = ReadAt(fd, offset, count, fileSize, bytes);
    }
    ::close(fd);
    return error;
}

tNYXOptionSourceText NYXReadExecutableOptionArea(const std::string &exePath)
{
    // The range is read piece by piece from its start: the build puts the area right at it, so a start
    // reads a few pages of the executable, not megabytes of it. A piece is read with the marker's length
    // more, so that a marker across its end is found whole in it.
    constexpr std::uint64_t Piece = 0x10000;
    static_assert(Piece % 16 == 0);
    tNYXOptionSourceText result;
    const std::string marker = NYXGetOptionAreaMarker();
    std::uint64_t size = 0, end = NYXOptionAreaScanEnd, found = 0;
    bool seen = false;
    std::string bytes;
    for (std::uint64_t at = NYXOptionAreaScanStart; at < end && !seen; at += Piece)
    {
        std::uint64_t *sizeOut = at == NYXOptionAreaScanStart ? &size : nullptr;
        if (int error = NYXReadFileBytes(exePath, at, std::min(Piece + marker.size(), end - at), bytes, sizeOut))
        {
            result.Reason = std::string(std::strerror(error)) + ".";
            return result;
        }
        if (sizeOut)
        {
            if (size < NYXOptionAreaScanStart)
            {
                result.Reason = "too small executable size.";
                return result;
            }
            end = std::min(end, size);
        }
        // the piece starts at a multiple of 16, so its multiples of 16 are the file's
        size_t in = NYXFindOptionAreaMarker(bytes);
        if (in != std::string::npos && in < Piece)
        {
            seen = true;
            found = at + in;
        }
    }
    if (!seen)
    {
        result.Reason = "not found in executable.";
        return result;
    }
    // the text: from behind the marker and the count up to its NUL or the end of the range
    std::string text;
    for (std::uint64_t at = std::min(found + 20, end); at < end; at += Piece)
    {
        if (int error = NYXReadFileBytes(exePath, at, std::min(Piece, end - at), bytes, nullptr))
        {
            result.Reason = std::string(std::strerror(error)) + ".";
            return result;
        }
        size_t nul = bytes.find('\0');
        text.append(bytes, 0, nul);
        if (nul != std::string::npos || bytes.empty())
            break;
    }
    result.Lines = NYXSplitOptionLines(text);
    result.Succeeded = true;
    return result;
}
