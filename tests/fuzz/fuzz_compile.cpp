// Arbitrary text compiled as a script.
#include "FuzzCompile.h"
#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzCompile(FuzzDecodeText(data, size), false);
    return 0;
}
