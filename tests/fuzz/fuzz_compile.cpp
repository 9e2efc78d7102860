// Arbitrary text through the compiler front end as a script: lexer with conditional compilation,
// parser, node makers and local namespaces.
#include "FuzzCompile.h"
#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzCompile(FuzzDecodeText(data, size), false);
    return 0;
}
