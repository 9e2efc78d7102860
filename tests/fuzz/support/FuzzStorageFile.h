// One file in a fresh temporary folder that is the storage unit's current directory: targets that read
// a storage write the fuzzer's bytes there and open it by its plain name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class tFuzzStorageFile
{
public:
    // Starts the storage unit (once) over a new folder named after prefix; the file and the folder are
    // removed at exit.
    tFuzzStorageFile(const char *prefix, const char *filename);
    // Replaces the file's content.
    void Write(const std::uint8_t *data, std::size_t size) const;

private:
    std::string Path;
};
