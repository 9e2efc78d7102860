/*
 * Makes a temporary folder, turns it into the storage unit's current directory and rewrites one
 * file there for each input. A process-wide list collects the paths for an exit handler to delete.
 */
#include "FuzzStorageFile.h"

#include "NYXLocalFileStream.h"
#include "NYXStorages.h"
#include "VEXCharset.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {
std::vector<std::string> &Made()
{
    // The file precedes its folder because std::remove deletes a directory only when it is empty.
    static std::vector<std::string> made; // file, folder, file, folder...
    return made;
}
} // namespace

tFuzzStorageFile::tFuzzStorageFile(const char *prefix, const char *filename)
{
    NYXInitStorageSystem();
    std::string tmpl = NYXGetTemporaryFolder() + prefix + "-XXXXXX";
    // mkdtemp fills in the X's within tmpl itself, so the paths below must be built after it.
    if (!mkdtemp(tmpl.data()))
        std::abort();
    ttstr name;
    NYXFromNarrowName(("file://." + tmpl + "/").c_str(), name);
    NYXSetCurrentDirectory(name);
    Path = tmpl + "/" + filename;
    if (Made().empty())
        std::atexit([] {
            for (const std::string &p : Made())
                std::remove(p.c_str());
        });
    Made().push_back(Path);
    Made().push_back(tmpl);
}

void tFuzzStorageFile::Write(const std::uint8_t *data, std::size_t size) const
{
    FILE *f = std::fopen(Path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}
