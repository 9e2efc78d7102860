#include "VEXUtils.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The raw block's address is kept in the pointer-sized slot just below the aligned address. The slot
// is pointer-sized (not 32 bits) so that any address survives, and the padding is at least one slot.
void *VEXAlignedAlloc(vex_uint size, vex_uint bits)
{
    if (bits >= 32)
        return nullptr;
    const vex_uint64 align = vex_uint64(1) << bits;
    const vex_uint64 total = vex_uint64(size) + align + sizeof(void *);
    if (total > SIZE_MAX)
        return nullptr;
    void *raw = std::malloc(static_cast<size_t>(total));
    if (!raw)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + align + sizeof(void *)) & ~static_cast<uintptr_t>(align - 1);
    void *result = reinterpret_cast<void *>(aligned);
    std::memcpy(static_cast<char *>(result) - sizeof(void *), &raw, sizeof(void *));
    return result;
}

void VEXAlignedDealloc(void *p)
{
    if (!p)
        return;
    void *raw;
    std::memcpy(&raw, static_cast<char *>(p) - sizeof(void *), sizeof(void *));
    std::free(raw);
}

vex_uint32 VEXGetFPClass(vex_real x)
{
    const vex_uint64 bits = std::bit_cast<vex_uint64>(x);
    const vex_uint64 exponent = (bits >> 52) & 0x7FF;
    const vex_uint64 fraction = bits & ((vex_uint64(1) << 52) - 1);
    vex_uint32 cls = VEX_FP_OTHER;
    if (exponent == 0x7FF)
        cls = fraction ? VEX_FP_NAN : VEX_FP_INFINITY;
    if (bits >> 63)
        cls += VEX_FP_NEGATIVE;
    return cls;
}
