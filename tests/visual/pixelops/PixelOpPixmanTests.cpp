// The portable copies, fills and blends beside pixman, which computes the same operations with exact
// division by 255: copies and fills equal, blends within 2 levels per channel on icon rows.
#include "PixelOpTestSupport.h"

#include <pixman.h>

#include <cstdlib>
#include <functional>

using namespace nPixelTest;

namespace {
// One row of n pixels as a pixman image over the given words.
pixman_image_t *RowImage(pixman_format_code_t format, u32 *bits, int n) {
    // The image wraps the caller's words without copying them, so compositing into it writes
    // straight into the row, and the row must outlive the image. The stride is in bytes, hence n *
    // 4.
    return pixman_image_create_bits(format, n, 1, bits, n * 4);
}
// dest = src OP dest (with an optional mask) on one row, through pixman.
void Composite(pixman_op_t op, pixman_format_code_t srcformat, const Row &src, pixman_image_t *mask,
               pixman_format_code_t destformat, Row &dest) {
    // pixman wants a writable pointer, so the const source is copied first. The width comes from
    // dest, so src must hold at least as many pixels.
    Row s = src;
    int n = (int)dest.size();
    pixman_image_t *si = RowImage(srcformat, s.data(), n), *di = RowImage(destformat, dest.data(), n);
    pixman_image_composite32(op, si, mask, di, 0, 0, 0, 0, 0, 0, n, 1);
    pixman_image_unref(si);
    pixman_image_unref(di);
}
// Widens opa from 0..255 to pixman's 16-bit channel: the factor 257 takes 255 to exactly 65535 and
// 128 to 32896. The caller must unref the image.
pixman_image_t *SolidAlpha(int opa) {
    pixman_color_t colour = {0, 0, 0, (uint16_t)(opa * 257)};
    return pixman_image_create_solid_fill(&colour);
}
// The largest difference of the chosen channels (0..3, 3 the alpha) over the row.
int MaxDifference(const Row &a, const Row &b, int channels) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++)
        for (int k = 0; k < channels; k++) worst = std::max(worst, std::abs((int)Ch(a[i], k) - (int)Ch(b[i], k)));
    return worst;
}
// pixman's OVER expects colour already multiplied by its alpha, so straight-alpha rows pass
// through here first.
Row PremultipliedRow(const Row &row) {
    Row out;
    for (u32 p : row) out.push_back(Premultiply(p));
    return out;
}
constexpr size_t RowLength = 48;
constexpr size_t RowsChecked = 200;
} // namespace

TEST(PixelOpPixman, OpaqueCopyEqualsSourceOfX8R8G8B8) {
    for (bool native : {false, true}) {
        for (size_t r = 0; r < RowsChecked; r += 7) {
            Row src = IconRow(r, RowLength), ours(RowLength, 0x12345678), theirs(RowLength, 0x12345678);
            (native ? Tables().Native : Tables().Portable).NYXCopyOpaqueImage(ours.data(), src.data(), RowLength);
            // The x8 format has no alpha, so pixman reads the source as opaque and writes alpha
            // 255, whatever the top byte of the source word holds.
            Composite(PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, src, nullptr, PIXMAN_a8r8g8b8, theirs);
            ASSERT_EQ(ours, theirs) << "row " << r;
        }
    }
}

TEST(PixelOpPixman, FillEqualsPixmanFill) {
    for (bool native : {false, true}) {
        for (int len = 0; len <= 70; len++) {
            for (int offset = 0; offset < 4; offset++) {
                // The shift binds tighter than the xor, so length 0 at offset 1 gives 0x01020304 ^
                // 0x10000000 = 0x11020304.
                u32 value = 0x01020304u * (u32)(len + 1) ^ (u32)offset << 28;
                // The furthest fill ends at 3 + 70 = 73 of 80 words. Comparing the whole row
                // therefore also catches writes before the start or past the end.
                Row ours(80, 0xCCCCCCCC), theirs = ours;
                (native ? Tables().Native : Tables().Portable).NYXFillARGB(ours.data() + offset, len, value);
                // Length 0 skips pixman, so the expected row is then the untouched filler.
                if (len > 0) pixman_fill(theirs.data(), 80, 32, offset, 0, len, 1, value);
                ASSERT_EQ(ours, theirs) << "len " << len << " offset " << offset;
            }
        }
    }
}

TEST(PixelOpPixman, PortableBlendsAreWithinTwoLevelsOfOver) {
    struct tCase {
        const char *Name;
        std::function<void(Row &dest, const Row &src, int opa)> Ours, Theirs;
        int Channels; // colour only, or alpha too
    } const cases[] = {
        {"NYXAlphaBlend",
         [](Row &d, const Row &s, int) { Tables().Portable.NYXAlphaBlend(d.data(), s.data(), (vex_int)d.size()); },
         [](Row &d, const Row &s, int) { Composite(PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PremultipliedRow(s), nullptr, PIXMAN_x8r8g8b8, d); },
         3},
        {"NYXConstAlphaBlend",
         [](Row &d, const Row &s, int o) { Tables().Portable.NYXConstAlphaBlend(d.data(), s.data(), (vex_int)d.size(), o); },
         [](Row &d, const Row &s, int o) {
             pixman_image_t *mask = SolidAlpha(o);
             // Reading the source as x8 drops its own alpha, which leaves the mask as the only
             // coverage, as a constant-opacity blend needs.
             Composite(PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, s, mask, PIXMAN_x8r8g8b8, d);
             pixman_image_unref(mask);
         },
         3},
        {"NYXAdditiveAlphaBlend",
         [](Row &d, const Row &s, int) {
             Row pm = PremultipliedRow(s);
             Tables().Portable.NYXAdditiveAlphaBlend(d.data(), pm.data(), (vex_int)d.size());
         },
         [](Row &d, const Row &s, int) { Composite(PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PremultipliedRow(s), nullptr, PIXMAN_x8r8g8b8, d); },
         3},
        {"NYXAdditiveAlphaBlend_a",
         [](Row &d, const Row &s, int) {
             Row pm = PremultipliedRow(s);
             // With an alpha channel in the destination, OVER treats that side as premultiplied
             // too, so both versions convert it before blending.
             d = PremultipliedRow(d);
             Tables().Portable.NYXAdditiveAlphaBlend_a(d.data(), pm.data(), (vex_int)d.size());
         },
         [](Row &d, const Row &s, int) {
             d = PremultipliedRow(d);
             Composite(PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PremultipliedRow(s), nullptr, PIXMAN_a8r8g8b8, d);
         },
         4},
    };
    const int opacities[] = {0, 1, 64, 128, 200, 255};
    for (const tCase &c : cases) {
        int worst = 0;
        for (size_t r = 0; r < RowsChecked; r++) {
            Row src = IconRow(r, RowLength), dest = IconRow(r + 50, RowLength);
            // Row 7 takes 7 % 6 = 1, so opacity 1. Only the constant-alpha case uses the value.
            int opa = opacities[r % std::size(opacities)];
            Row ours = dest, theirs = dest;
            c.Ours(ours, src, opa);
            c.Theirs(theirs, src, opa);
            // The worst difference is kept over all rows, so each blend reports once, by name.
            worst = std::max(worst, MaxDifference(ours, theirs, c.Channels));
        }
        EXPECT_LE(worst, 2) << c.Name;
    }
}
