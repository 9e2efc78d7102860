// Module files from anywhere: the file-version reader answers a version or false, reading nothing
// outside the bytes it is given, whatever the headers and notes claim.
#include "NYXExportTargets.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    vex_int major, minor, release, build;
    if (!NYXGetFileVersionFromImage(data, size, major, minor, release, build) &&
        (major | minor | release | build) != 0)
        __builtin_trap();
    return 0;
}
