// Blocks a Susie module hands back, from anywhere: the bytes as a member listing (every record read
// stays inside the block), and as an info block (its first 4 bytes give its size, the rest are the
// rows) through the picture decoding in every load mode, ending in an image or in the loader's error.
#include "FuzzImage.h"
#include "VEXStreamHooks.h"
#include "visual/NYXSusiePicture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
void DecodeBlocks(void *, void *callbackdata, tNYXImageSizeCallback sizecallback, tNYXImageRowCallback rowcallback,
                  tNYXImageMetaInfoCallback, tVEXBinaryStream *src, vex_int keyidx, tNYXImageLoadMode mode)
{
    // exact copies, so that a read past either block is caught
    std::vector<vex_uint8> all(static_cast<size_t>(src->GetSize()));
    if (!all.empty())
        src->ReadExact(all.data(), static_cast<vex_uint>(all.size()));
    vex_uint32 infosize = 0;
    if (all.size() >= 4)
        std::memcpy(&infosize, all.data(), 4);
    const size_t rest = all.size() > 4 ? all.size() - 4 : 0;
    infosize = static_cast<vex_uint32>(std::min<size_t>(infosize, rest));
    std::vector<vex_uint8> info(all.begin() + (all.size() - rest), all.begin() + (all.size() - rest) + infosize);
    std::vector<vex_uint8> bits(all.begin() + (all.size() - rest) + infosize, all.end());
    NYXSusieDecodeBlocks(info.data(), info.size(), bits.data(), bits.size(), batAlpha, callbackdata, sizecallback,
                         rowcallback, keyidx, mode);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<vex_uint8> listing(data, data + size);
    size_t total = 0;
    for (const tNYXSusieRawRecord &record : NYXSusieReadListing(listing.data(), listing.size()))
        total += record.Path.size() + record.Name.size() + record.Position + record.Size;
    (void)total;
    FuzzImageHandler(DecodeBlocks, data, size);
    return 0;
}
