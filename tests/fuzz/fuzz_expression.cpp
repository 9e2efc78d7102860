// Arbitrary text compiled as one expression whose value is wanted, the way an evaluated expression is.
#include "FuzzCompile.h"
#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzCompile(FuzzDecodeText(data, size), true);
    return 0;
}
