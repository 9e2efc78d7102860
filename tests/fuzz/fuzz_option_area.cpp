// The option area of an executable: a file that holds the area's marker followed by any bytes gives its
// strings or raises the engine's read error; the walk never reads outside the file.
//
// Input: the bytes after the marker (the string count, then the strings).
#include "NYXConfigDialog.h"
#include "NYXOptions.h"
#include "VEXError.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string &AreaFile()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/wyfr-fuzz-area-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0)
            std::abort();
        close(fd);
        std::string p = tmpl;
        std::atexit([] { unlink(AreaFile().c_str()); });
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string &path = AreaFile();
    std::string marker = NYXGetOptionAreaMarker();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << marker;
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    if (TConfMainFrame::FindOptionArea(path) != 0)
        std::abort();
    for (int index = 0; index < 3; index++)
    {
        try
        {
            std::string text = TConfMainFrame::ReadOptionAreaString(path, index);
            if (text.size() > size || text.find('\0') != std::string::npos)
                std::abort();
        }
        catch (const eVEXError &)
        {
            // a count beyond the file: the read error
        }
    }
    return 0;
}
