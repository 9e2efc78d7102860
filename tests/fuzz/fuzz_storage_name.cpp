// Storage names from anywhere (the bytes are UTF-16LE units; the first unit picks the archive
// delimiter): normalising ends in a storage error or in a canonical name that normalises to itself,
// and the splitting functions take any text apart without reading beyond it.
#include "NYXStorages.h"
#include "VEXError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
bool Start()
{
    NYXInitStorageSystem();
    NYXSetCurrentDirectory(u"file://./c/game/");
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static bool started = Start();
    (void)started;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0)
            break; // texts end at NUL
        units += c;
    }
    vex_char delimiter = u'>';
    if (!units.empty() && units[0] < 0x20) {
        delimiter = units[0] & 1 ? u'#' : u'>';
        units.erase(0, 1);
    }
    NYXSetArchiveDelimiter(ttstr(delimiter));
    ttstr name(units.c_str(), static_cast<int>(units.size()));
    for (const ttstr &part : {NYXExtractStorageExt(name), NYXExtractStorageName(name), NYXExtractStoragePath(name),
                              NYXChopStorageExt(name)})
        if (part.GetLen() > name.GetLen())
            std::abort();
    ttstr canonical;
    try {
        canonical = NYXNormalizeStorageName(name);
    } catch (const eVEX &) {
        return 0;
    }
    try {
        if (NYXNormalizeStorageName(canonical) != canonical)
            std::abort();
    } catch (const eVEX &) {
        std::abort(); // a canonical name is always accepted
    }
    return 0;
}
