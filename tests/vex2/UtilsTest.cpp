#include "VEXUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

TEST(Utils, FPClassFromBits)
{
    struct Case
    {
        vex_uint64 bits;
        vex_uint32 cls;
    };
    const Case cases[] = {
        {0x0000000000000000, 0},  // +0
        {0x8000000000000000, 8},  // -0
        {0x0000000000000001, 0},  // smallest subnormal
        {0x800FFFFFFFFFFFFF, 8},  // largest negative subnormal
        {0x3FF0000000000000, 0},  // 1.0
        {0xFFEFFFFFFFFFFFFF, 8},  // most negative finite
        {0x7FF0000000000000, 2},  // +inf
        {0xFFF0000000000000, 10}, // -inf
        {0x7FF0000000000001, 1},  // NaN with only the lowest fraction bit
        {0x7FF8000000000000, 1},  // quiet NaN
        {0xFFF8000000000000, 9},  // negative quiet NaN
        {0x7FFFFFFFFFFFFFFF, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VEXGetFPClass(std::bit_cast<double>(c.bits)), c.cls) << std::hex << c.bits;
}

TEST(Utils, AlignedBlocksAreAlignedAndUsable)
{
    for (vex_uint bits : {0u, 1u, 2u, 3u, 4u, 6u, 12u, 16u}) {
        for (vex_uint size : {0u, 1u, 7u, 100u, 4096u}) {
            void *p = VEXAlignedAlloc(size, bits);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (uintptr_t(1) << bits), 0u) << bits;
            std::memset(p, 0xA5, size); // the whole block is ours (the sanitizer checks the bounds)
            VEXAlignedDealloc(p);
        }
    }
    VEXAlignedDealloc(nullptr);
}

TEST(Utils, UnrepresentableAlignmentsFail)
{
    EXPECT_EQ(VEXAlignedAlloc(16, 32), nullptr);
    EXPECT_EQ(VEXAlignedAlloc(16, std::numeric_limits<vex_uint>::max()), nullptr);
}
