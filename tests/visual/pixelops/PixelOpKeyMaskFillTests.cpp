// Copies of the mask or the colour between overlapping runs, and fills of destinations that are not
// 4-byte aligned.
#include "PixelOpTestSupport.h"

using namespace nPixelTest;

TEST(PixelOpKeyMaskFill, PartCopiesOverOverlappingRunsReadEverySourcePixelFirst) {
    using tMember = void (*tNYXPixelOpTable::*)(vex_uint32 *, const vex_uint32 *, vex_int);
    struct tCase {
        const char *Name;
        tMember Member;
        u32 Part; // the bits taken from the source
    } const cases[] = {{"NYXCopyMask", &tNYXPixelOpTable::NYXCopyMask, 0xFF000000},
                       {"NYXCopyColor", &tNYXPixelOpTable::NYXCopyColor, 0x00FFFFFF}};
    std::mt19937 rng(99);
    for (const tCase &c : cases) {
        for (bool native : {false, true}) {
            for (int shift : {-1, 0, 1}) {
                for (vex_int len : {1, 2, 7, 33}) {
                    Row buffer = RandomRow(rng, len + 2), before = buffer;
                    // The buffer holds len + 2 pixels, so a run that starts at index 0, 1 or 2
                    // (shift -1, 0 or 1) stays inside it.
                    u32 *src = buffer.data() + 1, *dest = src + shift;
                    ((native ? Tables().Native : Tables().Portable).*c.Member)(dest, src, len);
                    Row expected = before;
                    // Both operands come from the copy taken before the call. With shift 1, a loop
                    // going upwards pixel by pixel would overwrite src[1] before reading it and
                    // smear the first part along the run.
                    for (vex_int i = 0; i < len; i++)
                        expected[1 + shift + i] = (before[1 + i] & c.Part) | (before[1 + shift + i] & ~c.Part);
                    // Comparing the whole buffer also covers the pixels beside the run.
                    EXPECT_EQ(buffer, expected) << c.Name << " shift " << shift << " len " << len;
                }
            }
        }
    }
}

TEST(PixelOpKeyMaskFill, FillsOfUnalignedDestinationsFillTheWholeRun) {
    for (bool native : {false, true}) {
        const tNYXPixelOpTable &t = native ? Tables().Native : Tables().Portable;
        for (auto fill : {t.NYXFillARGB, t.NYXFillARGB_NC}) {
            for (int misalign = 1; misalign < 4; misalign++) {
                for (vex_int len : {0, 1, 5, 16, 17, 40, 100}) {
                    // The longest run ends at byte 64 + 3 + 400 = 467 of 568, so marker bytes
                    // remain on both sides of it.
                    alignas(64) unsigned char bytes[4 * 110 + 128];
                    std::memset(bytes, 0xEE, sizeof bytes);
                    fill(reinterpret_cast<vex_uint32 *>(bytes + 64 + misalign), len, 0x11223344);
                    for (size_t i = 0; i < sizeof bytes; i++) {
                        // Before the run this unsigned subtraction wraps to a huge value; the
                        // first test on the next line settles those bytes.
                        size_t at = i - 64 - misalign;
                        // 0x11223344 lies in little-endian memory as 44 33 22 11 from the start of
                        // the run, so at = 2 gives 0x44 - 0x22 = 0x22.
                        unsigned char expected = i >= 64u + misalign && at < 4u * len ? 0x44 - 0x11 * (at % 4) : 0xEE;
                        ASSERT_EQ(bytes[i], expected) << "misalign " << misalign << " len " << len << " byte " << i;
                    }
                }
            }
        }
    }
}
