// The values the blend, transition, key, mask and fill routines must give for chosen pixels, in the
// portable forms and in the forms the x86-64 flag word selects.
#include "PixelOpTestSupport.h"

#include <functional>

using namespace nPixelTest;

namespace {
using tCall = std::function<void(const tNYXPixelOpTable &, u32 *dest)>;
// The routines work in place, so Dest sets both the starting pixels and the number of pixels the
// call may write.
struct tVector {
    const char *What;
    Row Dest;
    tCall Call;
    Row Portable, Native; // expected destination after the call in each set
};

// Calls a destination-source-count member with a source row.
tCall With(void (*tNYXPixelOpTable::*member)(vex_uint32 *, const vex_uint32 *, vex_int), Row src) {
    // The lambda keeps its own copy of the row, because it runs long after With has returned. The
    // pixel count is the length of the source, so the destination needs at least as many pixels.
    return [=](const tNYXPixelOpTable &t, u32 *d) { (t.*member)(d, src.data(), (vex_int)src.size()); };
}
tCall WithOpacity(void (*tNYXPixelOpTable::*member)(vex_uint32 *, const vex_uint32 *, vex_int, vex_int), Row src,
                  vex_int opa) {
    return [=](const tNYXPixelOpTable &t, u32 *d) { (t.*member)(d, src.data(), (vex_int)src.size(), opa); };
}
using tTransSwitch = void (*tNYXPixelOpTable::*)(vex_uint32 *, const vex_uint32 *, const vex_uint32 *,
                                                  const vex_uint8 *, const vex_uint32 *, vex_int, vex_int, vex_int);
// Binds a table builder and a blend that must match: the table is built by the same record that
// blends, as the two sets lay it out differently. The blend gets phase and phase - vague as its
// limits: with 128 and 64, a rule of 128 or more takes image a, one below 64 takes b, and the band
// between is mixed.
tCall Transition(tTransSwitch member, void (*tNYXPixelOpTable::*build)(vex_uint32 *, vex_int, vex_int), Row a,
                 Row b, std::vector<vex_uint8> rule, vex_int phase, vex_int vague) {
    return [=](const tNYXPixelOpTable &t, u32 *d) {
        u32 table[256];
        (t.*build)(table, phase, vague);
        (t.*member)(d, a.data(), b.data(), rule.data(), table, (vex_int)a.size(), phase, phase - vague);
    };
}
using T = tNYXPixelOpTable;
} // namespace

TEST(PixelOpVectors, BothSetsGiveTheExpectedPixels) {
    // The channels of FE in the portable results match a weight of 255 applied with a shift by 8:
    // 255 * 255 >> 8 is 254. The same step takes 0x80 to 0x7F at opacity 255. In the switch case a
    // rule of 100 has the weight 255 - 36 * 255 / 64 = 112, and white fading to black then leaves
    // 255 * 144 >> 8 = 143, or 0x8F.
    const tVector vectors[] = {
        {"opaque white over transparent black", {0}, With(&T::NYXAlphaBlend, {0xFFFFFFFF}), {0x00FEFEFE}, {0xFFFFFFFF}},
        {"opaque pair copied, mixed pair blended",
         Row(8, 0),
         With(&T::NYXAlphaBlend, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x80FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                  0xFFFFFFFF}),
         {0x00FEFEFE, 0x00FEFEFE, 0x00FEFEFE, 0x007F7F7F, 0x00FEFEFE, 0x00FEFEFE, 0x00FEFEFE, 0x00FEFEFE},
         // pairs while five remain from an 8-aligned start: (0,1) copied, (2,3) blended, the last four
         // single and, being opaque, copied
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFEFEFEFE, 0x407F7F7F, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"transparent source", {0xFF123456}, With(&T::NYXAlphaBlend, {0x00FFFFFF}), {0x00123456}, {0xFF123456}},
        {"source alpha kept out", {0x80123456}, With(&T::NYXAlphaBlend_HDA, {0xFF000000}), {0x80000000}, {0x80000000}},
        {"opacity 0 keeps the colour", {0xFF123456}, WithOpacity(&T::NYXAlphaBlend_o, {0xFFFFFFFF}, 0), {0x00123456},
         {0xFF123456}},
        {"onto a transparent straight destination", {0x00102030}, With(&T::NYXAlphaBlend_d, {0x80FF8040}),
         {0x80FE7F3F}, {0x80FE7F3F}},
        {"transparent source onto a straight destination", {0x40102030}, With(&T::NYXAlphaBlend_d, {0x00FFFFFF}),
         {0x40102030}, {0x40102030}},
        {"both alphas 255 onto an additive destination", {0xFFFFFFFF}, With(&T::NYXAlphaBlend_a, {0xFFFFFFFF}),
         {0xFFFEFEFE}, {0xFFFEFEFE}},
        {"matte under a transparent and an opaque pixel", {0x00FFFFFF, 0xFFFFFFFF},
         [](const T &t, u32 *d) { t.NYXAlphaColorMat(d, 0x00102030, 2); }, {0xFF102030, 0xFFFEFEFE},
         {0xFF102030, 0xFFFEFEFE}},
        {"transparent black additive source over white", {0xFFFFFFFF}, With(&T::NYXAdditiveAlphaBlend, {0}),
         {0x00FEFEFE}, {0xFFFFFFFF}},
        {"additive alphas 255 onto an additive destination", {0xFF000000},
         With(&T::NYXAdditiveAlphaBlend_a, {0xFF808080}), {0xFF808080}, {0xFF808080}},
        {"additive opacity 255: scaled by 255/256, or not at all", {0},
         WithOpacity(&T::NYXAdditiveAlphaBlend_o, {0xFF808080}, 255), {0xFE7F7F7F}, {0xFF808080}},
        {"additive opacity 0 lowers the destination by one", {0xFF808080},
         WithOpacity(&T::NYXAdditiveAlphaBlend_o, {0xFFFFFFFF}, 0), {0x007F7F7F}, {0xFF808080}},
        {"opaque copy", {0}, With(&T::NYXCopyOpaqueImage, {0x00123456}), {0xFF123456}, {0xFF123456}},
        {"constant opacity 255", {0xFF000000}, WithOpacity(&T::NYXConstAlphaBlend, {0xFFFFFFFF}, 255), {0x00FEFEFE},
         {0xFFFEFEFE}},
        {"constant opacity onto alpha 0", {0x00102030}, WithOpacity(&T::NYXConstAlphaBlend_d, {0x00FFFFFF}, 77),
         {0x4DFEFEFE}, {0x4DFEFEFE}},
        {"constant opacity 0 onto alpha 80", {0x80102030}, WithOpacity(&T::NYXConstAlphaBlend_d, {0xFFFFFFFF}, 0),
         {0x80102030}, {0x80102030}},
        {"constant opacity 255 onto an additive destination", {0x80102030},
         WithOpacity(&T::NYXConstAlphaBlend_a, {0x00445566}, 255), {0xFF445566}, {0xFF445566}},
        {"opacity 128 onto transparent black, additive", {0},
         WithOpacity(&T::NYXConstAlphaBlend_a, {0x00445566}, 128), {0x80445566}, {0x80445566}},
        {"switch: at the first threshold A, below the second B, between the mix", {0, 0, 0, 0},
         Transition(&T::NYXUnivTransBlend_switch, &T::NYXInitUnivTransBlendTable, {0x11000000, 0x22000000, 0x33FFFFFF, 0x44FFFFFF},
                    {0x55000000, 0x66000000, 0x77000000, 0x88000000}, {128, 200, 100, 100}, 128, 64),
         {0x11000000, 0x22000000, 0x008F8F8F, 0x008F8F8F}, {0x11000000, 0x22000000, 0x518E8E8E, 0x628E8E8E}},
        {"straight switch in the mixed band of two opaque images", {0},
         Transition(&T::NYXUnivTransBlend_switch_d, &T::NYXInitUnivTransBlendTable_d, {0xFF000000}, {0xFFFFFFFF}, {96},
                    128, 64),
         {0xBFA8A8A8}, {0xBFA8A8A8}},
        {"key 0x00FF00FF makes its colour transparent", {0xFFFF00FF, 0x00123456},
         [](const T &t, u32 *d) { t.NYXMakeAlphaFromKey(d, 2, 0x00FF00FF); }, {0x00FF00FF, 0xFF123456},
         {0x00FF00FF, 0xFF123456}},
        {"key with its top byte set", {0xFFFF00FF, 0x00FF00FF},
         [](const T &t, u32 *d) { t.NYXMakeAlphaFromKey(d, 2, 0xFFFF00FF); }, {0xFFFF00FF, 0xFFFF00FF},
         {0x00FF00FF, 0x00FF00FF}},
        {"a mask of zeros", {0xFF123456, 0x80654321},
         [](const T &t, u32 *d) {
             const vex_uint8 mask[2] = {0, 0};
             t.NYXBindMaskToMain(d, mask, 2);
         },
         {0x00123456, 0x00654321}, {0x00123456, 0x00654321}},
        {"fill mask takes the low byte", {0xFF123456}, [](const T &t, u32 *d) { t.NYXFillMask(d, 1, 0x1234); },
         {0x34123456}, {0x34123456}},
    };
    for (const tVector &v : vectors) {
        for (bool native : {false, true}) {
            // A fresh copy for each set; a second call on the first one's result would blend
            // twice.
            Row dest = v.Dest;
            v.Call(native ? Tables().Native : Tables().Portable, dest.data());
            EXPECT_EQ(dest, native ? v.Native : v.Portable) << v.What << (native ? " (native)" : " (portable)");
        }
    }
}

TEST(PixelOpVectors, TransitionTableAtPhase128Vague64) {
    for (bool native : {false, true}) {
        u32 table[256];
        // The portable builder is used in both rounds; only the table built through t further down
        // changes with native.
        Tables().Portable.NYXInitUnivTransBlendTable(table, 128, 64);
        for (int r = 0; r < 256; r++) {
            // The weight of the second image falls in a line from 255 at rule 64 to 0 at rule 128.
            // Just before the end, rule 127 has 255 - 63 * 255 / 64 = 255 - 251 = 4.
            u32 expected = r < 64 ? 255 : r >= 128 ? 0 : 255 - ((r - 64) * 255) / 64;
            EXPECT_EQ(table[r], expected) << r;
        }
        EXPECT_EQ(table[64], 255u);
        EXPECT_EQ(table[127], 4u);
        // The MMX form holds the share of the first image, scaled by 128, in 16-bit entries.
        const tNYXPixelOpTable &t = native ? Tables().Native : Tables().Portable;
        t.NYXInitUnivTransBlendTable(table, 128, 64);
        vex_uint16 entries[256];
        // 256 entries of 16 bits fill only the first half of the 1024-byte table, so only 512
        // bytes are copied.
        std::memcpy(entries, table, sizeof entries);
        if (native) {
            EXPECT_EQ(entries[63], 0);
            EXPECT_EQ(entries[64], 0);
            // The share of the first image is the portable weight turned round: 255 - 4 = 251 at
            // rule 127, and 255 * 128 = 0x7F80 at rule 192.
            EXPECT_EQ(entries[127], 251 * 128);
            EXPECT_EQ(entries[192], 0x7F80);
        }
        // Phase 0 and 256 with vague 0: all of one image.
        Tables().Portable.NYXInitUnivTransBlendTable(table, 0, 0);
        // No rule is below phase 0, so every weight is 0.
        EXPECT_EQ(Row(table, table + 256), Row(256, 0));
        Tables().Portable.NYXInitUnivTransBlendTable(table, 256, 0);
        // Every 8-bit rule is below 256, so every weight is 255.
        EXPECT_EQ(Row(table, table + 256), Row(256, 255));
    }
}

TEST(PixelOpVectors, TransitionEnds) {
    // w = 255 stops one step short of B; w = 0 gives A's colour with alpha 0. The MMX form: t = 255
    // (all of A) falls short of A, t = 0 gives B exactly.
    struct tCase {
        // Phase 256 with vague 0 puts rule 0 wholly on the side of b, phase 0 wholly on the side
        // of a, so the two cases reach both ends of the table.
        vex_int Phase;
        vex_uint8 Rule;
        u32 Portable, Native;
    } const cases[] = {{256, 0, 0x00FEFEFE, 0xFFFFFFFF}, {0, 0, 0x00000000, 0xFF000000}};
    for (const tCase &c : cases) {
        for (bool native : {false, true}) {
            const tNYXPixelOpTable &t = native ? Tables().Native : Tables().Portable;
            // dest starts with an arbitrary value that would show up in the result if the blend
            // mixed it in instead of overwriting it.
            u32 table[256], a = 0xFF000000, b = 0xFFFFFFFF, dest = 0x12345678;
            // Builder and blend come from the same record, since the native table has 16-bit
            // entries and the portable one 32-bit weights.
            t.NYXInitUnivTransBlendTable(table, c.Phase, 0);
            t.NYXUnivTransBlend(&dest, &a, &b, &c.Rule, table, 1);
            if (!native) { EXPECT_EQ(dest, c.Portable) << c.Phase; }
            if (native) { EXPECT_EQ(dest, c.Native) << c.Phase; }
        }
    }
    // The straight form with both sources opaque at w = 128 keeps alpha 255.
    u32 table[256], a = 0xFF000000, b = 0xFFFFFFFF, dest = 0;
    // Rule 96 lies halfway through the band from 64 to 128: 255 - 32 * 255 / 64 = 255 - 127 = 128.
    const vex_uint8 rule = 96;
    Tables().Portable.NYXInitUnivTransBlendTable_d(table, 128, 64);
    EXPECT_EQ(table[96], 128u);
    Tables().Native.NYXUnivTransBlend_d(&dest, &a, &b, &rule, table, 1);
    EXPECT_EQ(dest >> 24, 255u);
    // 128 * 128 / 255 is 64, and 255 - 64 = 191, or 0xBF, the alpha that the straight switch
    // vector above expects.
    EXPECT_EQ(NYXCombinedAlphaTable[127 * 256 + 127], 191);
}
