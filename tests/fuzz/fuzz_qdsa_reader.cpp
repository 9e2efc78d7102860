// Binary structured data from anywhere: the reader ends in VEXReadError or in a value, never reads
// beyond the data and leaves nothing behind.
#include "VEXBinarySerializer.h"
#include "VEXError.h"
#include "VEXVariant.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tVEXBinarySerializer reader;
    vex_size position = 0;
    tVEXVariant value;
    try {
        reader.ReadValue(data, size, position, value);
    } catch (const eVEX &) {
    }
    return 0;
}
