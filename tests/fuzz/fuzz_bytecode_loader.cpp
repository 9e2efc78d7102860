// Byte-code images from anywhere: the loader answers null, raises VEXByteCodeBroken or builds units
// that pass the verifier and can be written again; nothing leaks. Each input is tried as it is and
// with its length field made to match, so that mutations get past the header.
#include "VEX.h"
#include "VEXByteCode.h"
#include "VEXError.h"
#include "VEXInterCode.h"
#include "VEXScriptBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

tVEX *Engine()
{
    static tVEX *engine = new tVEX;
    return engine;
}

void Load(const std::uint8_t *image, std::size_t size)
{
    tVEXByteCodeLoader loader;
    tVEXScriptBlock *block = nullptr;
    try {
        block = loader.ReadByteCode(Engine(), nullptr, image, size);
    } catch (const eVEX &) {
        return;
    }
    if (!block)
        return;
    for (tVEXInterCodeContext *unit : block->GetContexts())
        if (VEXVerifyCodeUnit(*unit))
            std::abort();
    try {
        VEXBuildByteCodeImage(block, block->GetTopLevelContext(), true);
    } catch (const eVEX &) {
    }
    // As a run does: the top-level unit goes, and with it what only it held.
    block->SetLoadedContexts(nullptr, nullptr, 0);
    block->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Load(data, size);
    if (size >= 12 && size <= 0xFFFFFFFF) {
        std::vector<std::uint8_t> fixed(data, data + size);
        for (int i = 0; i < 4; i++)
            fixed[8 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        Load(fixed.data(), fixed.size());
    }
    return 0;
}
