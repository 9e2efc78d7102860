// The stretched and affine walks, bilinear samples, colour maps and the resampler's tool form on the
// cases that pin them down: walks that copy, double, repeat, mirror, read columns and rotate; equality
// with pixman's nearest transforms on icon images; glyphs of a real font drawn through coverage maps.
#include "PixelOpTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <pixman.h>

#include <cmath>

using namespace nPixelTest;

namespace {
u32 Lerp(u32 x, u32 y, u32 w) { return (x * (256 - w) + y * w) >> 8; }
u32 LerpAll(u32 x, u32 y, u32 w) { return PerChannel([&](int k) { return Lerp(Ch(x, k), Ch(y, k), w); }); }
u32 A(u32 p) { return p >> 24; }
const tNYXPixelOpTable *Sets[] = {&Tables().Portable, &Tables().Native};

Row Iota(int n) {
    Row r;
    for (int i = 0; i < n; i++) r.push_back(0x01000000u * (u32)(i + 1) + 0x00010203u * (u32)i);
    return r;
}

// A square icon image, row by row, from the icon rows.
struct tIcon {
    int W = 48, H = 48;
    Row Pixels;
    explicit tIcon(size_t which) {
        const auto &rows = IconRows();
        for (int y = 0; y < H; y++) {
            Row row = rows[(which * 48 + y) % rows.size()];
            row.resize(W);
            Pixels.insert(Pixels.end(), row.begin(), row.end());
        }
    }
};
} // namespace

TEST(PixelOpGeomWalks, StepsCopyDoubleRepeatAndMirror) {
    const Row src = Iota(16);
    for (const tNYXPixelOpTable *t : Sets) {
        Row d(16);
        t->NYXStretchCopy(d.data(), 16, src.data(), 0, 0x10000);
        EXPECT_EQ(d, src);
        t->NYXStretchCopy(d.data(), 16, src.data(), 0, 0x8000);
        for (int i = 0; i < 16; i++) EXPECT_EQ(d[i], src[i / 2]);
        t->NYXStretchCopy(d.data(), 16, src.data(), 5 << 16, 0);
        EXPECT_EQ(d, Row(16, src[5]));
        t->NYXStretchCopy(d.data(), 16, src.data(), 15 << 16, -0x10000);
        EXPECT_EQ(d, Row(src.rbegin(), src.rend()));
        // One pixel from the start position.
        Row one(3, 7);
        t->NYXStretchCopy(one.data(), 1, src.data(), 0x38000, 0x10000);
        EXPECT_EQ(one, (Row{src[3], 7, 7}));
        // The colour copy keeps every destination alpha.
        Row dest(16, 0x5A000000);
        t->NYXStretchColorCopy(dest.data(), 16, src.data(), 0, 0x10000);
        for (int i = 0; i < 16; i++) EXPECT_EQ(dest[i], (src[i] & 0x00FFFFFF) | 0x5A000000);
    }
}

TEST(PixelOpGeomWalks, LinesReadColumnsAndRotate) {
    // A 5 x 3 fixture, stored top-down and bottom-up.
    const int W = 5, H = 3;
    const Row fixture = Iota(W * H);
    for (bool bottomup : {false, true}) {
        Row storage(W * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) storage[(bottomup ? H - 1 - y : y) * W + x] = fixture[y * W + x];
        const u32 *row0 = storage.data() + (bottomup ? (H - 1) * W : 0);
        const vex_int pitch = (bottomup ? -W : W) * 4;
        for (const tNYXPixelOpTable *t : Sets) {
            // Down column 2.
            Row d(H);
            t->NYXLinTransCopy(d.data(), H, row0, 2 << 16, 0, 0, 0x10000, pitch);
            EXPECT_EQ(d, (Row{fixture[2], fixture[7], fixture[12]}));
            // Turned by 90 degrees: destination row r reads source column r, giving the transpose.
            for (int r = 0; r < W; r++) {
                Row line(H);
                t->NYXLinTransCopy(line.data(), H, row0, (r << 16) + 0x8000, 0x8000, 0, 0x10000, pitch);
                for (int c = 0; c < H; c++) EXPECT_EQ(line[c], fixture[c * W + r]) << r << "," << c;
            }
            // dx = 1, dy = 0 walks a row as the stretch does.
            Row a(W), b(W);
            t->NYXLinTransCopy(a.data(), W, row0, 0, 1 << 16, 0x10000, 0, pitch);
            t->NYXStretchCopy(b.data(), W, fixture.data() + W, 0, 0x10000);
            EXPECT_EQ(a, b);
        }
    }
}

namespace {
// pixman's nearest filter takes the pixel under the sample point less one unit; the same point as a
// 16.16 position of our walks. Transform entries are even so every point is exact in 16.16.
vex_int Even(double v) { return 2 * (vex_int)std::lround(v / 2); }
struct tAffine {
    vex_int M[2][3];
    // The position of destination pixel (0, j)'s sample, less one unit, and the steps per pixel.
    vex_int X(int j) const { return M[0][0] / 2 + M[0][1] * j + M[0][1] / 2 + M[0][2] - 1; }
    vex_int Y(int j) const { return M[1][0] / 2 + M[1][1] * j + M[1][1] / 2 + M[1][2] - 1; }
};
Row PixmanNearest(const tIcon &icon, const tAffine &t, int dw, int dh) {
    Row src = icon.Pixels, dest(size_t(dw) * dh, 0);
    pixman_image_t *si = pixman_image_create_bits(PIXMAN_a8r8g8b8, icon.W, icon.H, src.data(), icon.W * 4);
    pixman_image_t *di = pixman_image_create_bits(PIXMAN_a8r8g8b8, dw, dh, dest.data(), dw * 4);
    pixman_transform_t tr;
    pixman_transform_init_identity(&tr);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++) tr.matrix[r][c] = t.M[r][c];
    pixman_image_set_transform(si, &tr);
    pixman_image_set_filter(si, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, dw, dh);
    pixman_image_unref(si);
    pixman_image_unref(di);
    return dest;
}
} // namespace

TEST(PixelOpGeomPixman, NearestStretchAndRotationEqualPixman) {
    ASSERT_FALSE(IconRows().empty());
    const double scales[] = {0.3, 0.5, 0.75, 1.0, 1.3, 2.0, 3.0};
    for (size_t which = 0; which < 4; which++) {
        const tIcon icon(which);
        for (double sx : scales) {
            const double sy = scales[(which + 3) % std::size(scales)];
            tAffine t{{{Even(65536 / sx), 0, 0}, {0, Even(65536 / sy), 0}}};
            int dw = 0, dh = 0;
            while ((t.X(0) + (vex_int)dw * t.M[0][0]) >> 16 < icon.W) dw++;
            while (t.Y(dh) >> 16 < icon.H) dh++;
            const Row theirs = PixmanNearest(icon, t, dw, dh);
            for (const tNYXPixelOpTable *set : Sets) {
                for (int j = 0; j < dh; j++) {
                    Row ours(dw);
                    set->NYXStretchCopy(ours.data(), dw, icon.Pixels.data() + (t.Y(j) >> 16) * icon.W, t.X(j), t.M[0][0]);
                    ASSERT_EQ(ours, Row(theirs.begin() + j * dw, theirs.begin() + (j + 1) * dw))
                        << "icon " << which << " scale " << sx << " x " << sy << " row " << j;
                }
            }
        }
        for (double degrees : {30.0, 90.0, 135.0, 200.0, -17.0}) {
            const double rad = degrees * M_PI / 180, scale = 0.8 + 0.1 * which;
            const vex_int a = Even(std::cos(rad) * 65536 * scale), b = Even(-std::sin(rad) * 65536 * scale);
            // About the centres: destination (24, 24) maps to source (24, 24).
            tAffine t{{{a, b, 24 * 65536 - 24 * a - 24 * b}, {-b, a, 24 * 65536 + 24 * b - 24 * a}}};
            const int dw = 48, dh = 48;
            const Row theirs = PixmanNearest(icon, t, dw, dh);
            int compared = 0;
            for (const tNYXPixelOpTable *set : Sets) {
                for (int j = 0; j < dh; j++) {
                    // The run of this row whose positions lie inside the source.
                    auto inside = [&](int i) {
                        vex_int x = (t.X(j) + i * t.M[0][0]) >> 16, y = (t.Y(j) + i * t.M[1][0]) >> 16;
                        return x >= 0 && x < icon.W && y >= 0 && y < icon.H;
                    };
                    int first = 0;
                    while (first < dw && !inside(first)) first++;
                    int last = first;
                    while (last < dw && inside(last)) last++;
                    if (first == last) continue;
                    Row ours(last - first);
                    set->NYXLinTransCopy(ours.data(), last - first, icon.Pixels.data(), t.X(j) + first * t.M[0][0],
                                         t.Y(j) + first * t.M[1][0], t.M[0][0], t.M[1][0], icon.W * 4);
                    ASSERT_EQ(ours, Row(theirs.begin() + j * dw + first, theirs.begin() + j * dw + last))
                        << "icon " << which << " rotation " << degrees << " row " << j;
                    compared += last - first;
                }
            }
            EXPECT_GT(compared, 1000) << degrees;
        }
    }
}

TEST(PixelOpGeomBilinear, FractionsAtTheirEnds) {
    const Row upper = IconRow(11, 40), lower = IconRow(30, 40);
    for (const tNYXPixelOpTable *t : Sets) {
        const bool simd = t == &Tables().Native;
        // Both fractions 0: upper[k] exactly.
        Row d(8);
        t->NYXInterpStretchCopy(d.data(), 8, upper.data(), lower.data(), 0, 3 << 16, 0x10000);
        EXPECT_EQ(d, Row(upper.begin() + 3, upper.begin() + 11));
        // Vertical fraction 255: the lower row's horizontal interpolation exactly.
        t->NYXInterpStretchCopy(d.data(), 8, upper.data(), lower.data(), 255, 0x38000, 0x10000);
        for (int i = 0; i < 8; i++) EXPECT_EQ(d[i], LerpAll(lower[3 + i], lower[4 + i], 0x80));
        // An x fraction of 255 along a row never reaches the right pixel.
        t->NYXInterpStretchCopy(d.data(), 1, upper.data(), lower.data(), 0, 0x3FF00, 0);
        EXPECT_EQ(d[0], LerpAll(upper[3], upper[4], 255));
        // Through a bitmap with x fraction 255: P10 in the portable set, lerp(P00, P10, 255) in the SIMD set.
        t->NYXInterpLinTransCopy(d.data(), 1, upper.data(), 0x3FF00, 0, 0, 0, 40 * 4);
        EXPECT_EQ(d[0], simd ? LerpAll(upper[3], upper[4], 255) : upper[4]);
        // The additive form at opacity 255 equals the plain form within each set.
        Row bitmap = IconRow(50, 16 * 16), a = IconRow(70, 12), b = a;
        for (u32 &p : bitmap) p = Premultiply(p);
        t->NYXInterpLinTransAdditiveAlphaBlend(a.data(), 12, bitmap.data(), 0x18000, 0x22000, 0x9000, 0x7000, 64);
        t->NYXInterpLinTransAdditiveAlphaBlend_o(b.data(), 12, bitmap.data(), 0x18000, 0x22000, 0x9000, 0x7000, 64, 255);
        EXPECT_EQ(a, b);
        // A transparent black source over white: 254 and alpha 0 portable, the destination left SIMD.
        Row zero(4, 0), white(4, 0xFFFFFFFF);
        t->NYXStretchAdditiveAlphaBlend(white.data(), 4, zero.data(), 0, 0x10000);
        EXPECT_EQ(white, Row(4, simd ? 0xFFFFFFFF : 0x00FEFEFE));
        // Full opacity over black with both fractions 0 stores upper[k], alpha included.
        Row dest(8, 0);
        t->NYXInterpStretchConstAlphaBlend(dest.data(), 8, upper.data(), lower.data(), 0, 0, 0x10000, 255);
        EXPECT_EQ(dest, Row(upper.begin(), upper.begin() + 8));
    }
}

TEST(PixelOpGeomVectors, EdgeCasesOfTheFamilies) {
    for (const tNYXPixelOpTable *t : Sets) {
        const bool simd = t == &Tables().Native;
        // An opaque white source over black and an opaque black over white.
        Row s = {0xFFFFFFFF, 0xFF000000}, d = {0x00000000, 0xFFFFFFFF};
        t->NYXStretchAlphaBlend(d.data(), 2, s.data(), 0, 0x10000);
        EXPECT_EQ(d, simd ? (Row{0xFEFEFEFE, 0xFF000000}) : (Row{0x00FEFEFE, 0x00000000}));
        // Transparent source: colour kept, alpha 0 (portable) or blended (SIMD).
        Row clear = {0x00123456}, under = {0x80ABCDEF};
        t->NYXStretchAlphaBlend(under.data(), 1, clear.data(), 0, 0);
        EXPECT_EQ(under[0], simd ? 0x80ABCDEFu : 0x00ABCDEFu);
        // The doubling averages of one, two and three pixels.
        const Row src = {0x10203040, 0x30405060, 0x50607080};
        Row out(3);
        t->NYXFastLinearInterpH2F(out.data(), 1, src.data());
        EXPECT_EQ(out[0], src[0]);
        t->NYXFastLinearInterpH2F(out.data(), 2, src.data());
        EXPECT_EQ(out[0], src[0]);
        EXPECT_EQ(out[1], src[0]);
        t->NYXFastLinearInterpH2F(out.data(), 3, src.data());
        EXPECT_EQ(out, (Row{src[0], 0x20304050, src[1]}));
        // 65 levels: full coverage gives the colour, none the destination's colour.
        Row glyph = {0xFFFFFFFF, 0xFFFFFFFF};
        const vex_uint8 levels[] = {64, 0};
        t->NYXApplyColorMap65(glyph.data(), levels, 2, 0x00FF0000);
        EXPECT_EQ(glyph[0] & 0x00FFFFFF, 0x00FF0000u);
        EXPECT_EQ(glyph[1] & 0x00FFFFFF, 0x00FFFFFFu);
        EXPECT_EQ(A(glyph[0]), simd ? 0u : 0u);
        EXPECT_EQ(A(glyph[1]), simd ? 255u : 0u);
        // Onto alpha 0: level 64 gives alpha 255, level 0 alpha 0.
        Row blank = {0x00000000, 0x00000000, 0x00000000};
        const vex_uint8 some[] = {64, 0, 0};
        t->NYXApplyColorMap65_d(blank.data(), some, 3, 0x00FF8040);
        EXPECT_EQ(blank[0], 0xFFFE7F3Fu); // weight 255
        EXPECT_EQ(A(blank[1]), 0u);
        // The constant colour at full opacity: 254 portable, the colour SIMD; alpha 255 in both.
        Row fill = {0x00000000};
        t->NYXConstColorAlphaBlend_a(fill.data(), 1, 0x00FFFFFF, 255);
        EXPECT_EQ(fill[0], simd ? 0xFFFFFFFFu : 0xFFFEFEFEu);
        // The 65-level additive map with full coverage gives alpha 255 whatever the destination alpha.
        Row additive = {0x00000000, 0x40101010};
        const vex_uint8 full[] = {64, 64};
        t->NYXApplyColorMap65_a(additive.data(), full, 2, 0x00204060);
        EXPECT_EQ(A(additive[0]), 255u);
        EXPECT_EQ(A(additive[1]), 255u);
    }
    const tNYXPixelOpTable &p = Tables().Portable;
    Row dest = {0x00000000};
    const vex_uint8 m255[] = {255};
    p.NYXApplyColorMap(dest.data(), m255, 1, 0x00FFFFFF);
    EXPECT_EQ(dest[0], 0x00FEFEFEu);
    dest = {0x00000000};
    const vex_uint8 m64[] = {64};
    p.NYXApplyColorMap65_o(dest.data(), m64, 1, 0x00FFFFFF, 255);
    EXPECT_EQ(dest[0], 0x00FBFBFBu); // k = 63
    Row alphas = {0xFF000000, 0x01000000};
    p.NYXRemoveConstOpacity(alphas.data(), 2, 0);
    EXPECT_EQ(alphas, (Row{0xFE000000, 0x00000000}));
    alphas = {0xFF123456, 0x80123456};
    p.NYXRemoveConstOpacity(alphas.data(), 2, 255);
    EXPECT_EQ(alphas, (Row{0x00123456, 0x00123456}));
    alphas = {0xFF123456, 0xFF123456};
    const vex_uint8 m65[] = {64, 0};
    p.NYXRemoveOpacity65(alphas.data(), m65, 2);
    EXPECT_EQ(alphas, (Row{0x00123456, 0xFF123456}));
    alphas = {0xFF123456};
    p.NYXRemoveOpacity65_o(alphas.data(), m65, 1, 255);
    EXPECT_EQ(alphas[0], 0x00123456u);
    // The straight-alpha stretch onto alpha 0 uses weight 255 and takes the source's alpha.
    Row straight = {0x00000000}, source = {0x80FF0000};
    p.NYXStretchAlphaBlend_d(straight.data(), 1, source.data(), 0, 0);
    EXPECT_EQ(straight[0], 0x80FE0000u);
}

namespace {
// A glyph rasterised by FreeType: 8-bit coverage, row by row.
struct tGlyph {
    int W = 0, H = 0;
    std::vector<vex_uint8> Coverage;
};
tGlyph Rasterise(FT_Face face, char c) {
    tGlyph g;
    if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER)) return g;
    const FT_Bitmap &b = face->glyph->bitmap;
    g.W = (int)b.width, g.H = (int)b.rows;
    for (int y = 0; y < g.H; y++)
        for (int x = 0; x < g.W; x++) g.Coverage.push_back(b.buffer[y * b.pitch + x]);
    return g;
}
} // namespace

TEST(PixelOpGeomGlyphs, DejaVuGlyphsThroughCoverageMaps) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0)
        << "fonts-dejavu-core is missing";
    FT_Set_Pixel_Sizes(face, 0, 24);
    const u32 red = 0x00FF0000;
    for (char c : {'A', 'g'}) {
        tGlyph g = Rasterise(face, c);
        ASSERT_GT(g.W * g.H, 50) << c;
        std::vector<vex_uint8> levels;
        for (vex_uint8 v : g.Coverage) levels.push_back((vex_uint8)((v * 64 + 127) / 255));
        int full = 0, none = 0;
        for (const tNYXPixelOpTable *t : Sets) {
            const bool simd = t == &Tables().Native;
            for (int y = 0; y < g.H; y++) {
                const vex_uint8 *map = levels.data() + y * g.W;
                Row row(g.W, 0xFFFFFFFF);
                t->NYXApplyColorMap65(row.data(), map, g.W, red);
                for (int x = 0; x < g.W; x++) {
                    u32 m = map[x];
                    u32 colour = PerChannel([&](int k) { return k == 3 ? 0 : (255 * (64 - m) + Ch(red, k) * m) / 64; });
                    u32 alpha = simd ? 255 - (255 * m + 63) / 64 : 0; // lerp64(255, 0, m) rounds toward minus infinity
                    ASSERT_EQ(row[x], colour | alpha << 24) << c << " " << x << "," << y << " level " << m;
                    full += m == 64, none += m == 0;
                }
                // Onto a transparent destination, full coverage gives alpha 255.
                Row clear(g.W, 0x00FFFFFF);
                t->NYXApplyColorMap65_d(clear.data(), map, g.W, red);
                for (int x = 0; x < g.W; x++) {
                    if (map[x] == 64) {
                        EXPECT_EQ(A(clear[x]), 255u);
                    }
                }
                // The 65-level removal clears the alpha under full coverage.
                Row opaque(g.W, 0xFF808080);
                t->NYXRemoveOpacity65(opaque.data(), map, g.W);
                for (int x = 0; x < g.W; x++) {
                    if (map[x] == 64) {
                        EXPECT_EQ(opaque[x], 0x00808080u);
                    }
                }
            }
        }
        EXPECT_GT(full, 10) << c;
        EXPECT_GT(none, 10) << c;
        // The 256-level map lies within 2 levels of pixman OVER of the solid colour through the glyph mask.
        Row ours(size_t(g.W) * g.H, 0xFFFFFFFF), theirs = ours;
        for (int y = 0; y < g.H; y++)
            Tables().Portable.NYXApplyColorMap(ours.data() + y * g.W, g.Coverage.data() + y * g.W, g.W, red);
        std::vector<vex_uint8> mask(g.Coverage);
        int stride = (g.W + 3) & ~3;
        std::vector<vex_uint8> padded(size_t(stride) * g.H);
        for (int y = 0; y < g.H; y++) std::copy(mask.begin() + y * g.W, mask.begin() + (y + 1) * g.W, padded.begin() + y * stride);
        pixman_color_t solid = {0xFFFF, 0, 0, 0xFFFF};
        pixman_image_t *src = pixman_image_create_solid_fill(&solid);
        pixman_image_t *mi = pixman_image_create_bits(PIXMAN_a8, g.W, g.H, reinterpret_cast<uint32_t *>(padded.data()), stride);
        pixman_image_t *di = pixman_image_create_bits(PIXMAN_x8r8g8b8, g.W, g.H, theirs.data(), g.W * 4);
        pixman_image_composite32(PIXMAN_OP_OVER, src, mi, di, 0, 0, 0, 0, 0, 0, g.W, g.H);
        pixman_image_unref(src);
        pixman_image_unref(mi);
        pixman_image_unref(di);
        int worst = 0;
        for (size_t i = 0; i < ours.size(); i++)
            for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs((int)Ch(ours[i], k) - (int)Ch(theirs[i], k)));
        EXPECT_LE(worst, 2) << c;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Glyph rows whose last pairs have no coverage after covered pixels, at every length from 8 to 40 and
// from a destination of mixed alphas (0 among them): the wider forms leave out a last group without
// coverage that overlaps pixels they blend, and must give the SSE2 form's bytes.
TEST(PixelOpGeomVectors, ColourMap65OntoStraightAlphaEndingWithoutCoverage) {
    const std::vector<tNYXPixelOpTable> &levels = Tables().NativeLevels;
    ASSERT_FALSE(levels.empty());
    for (vex_int len = 8; len <= 40; len++)
        for (vex_int zeros : {1, 2, 3, 4, 5, 6, 7, 8}) {
            std::vector<vex_uint8> map(size_t(len), 0);
            Row dest(static_cast<size_t>(len));
            for (vex_int i = 0; i < len; i++) {
                if (i < len - zeros) map[size_t(i)] = vex_uint8(i % 3 == 0 ? 64 : 1 + (i * 11) % 63);
                dest[size_t(i)] = (i % 4 == 1 ? 0u : 0x40u + u32(i) * 5) << 24 | (0x00102030u * u32(i + 1) & 0x00FFFFFF);
            }
            Row expected = dest;
            levels[0].NYXApplyColorMap65_d(expected.data(), map.data(), len, 0x00C02010);
            for (size_t l = 1; l < levels.size(); l++) {
                Row got = dest;
                levels[l].NYXApplyColorMap65_d(got.data(), map.data(), len, 0x00C02010);
                EXPECT_EQ(got, expected) << "level " << l << " len " << len << " zeros " << zeros;
            }
        }
}

// Over opaque pixels the wider forms compute a level's share and alpha instead of looking them up:
// every level at every lane, full coverage (64) and no coverage (0) among them, must give the SSE2
// form's bytes.
TEST(PixelOpGeomVectors, ColourMap65OntoOpaquePixels) {
    const std::vector<tNYXPixelOpTable> &levels = Tables().NativeLevels;
    ASSERT_FALSE(levels.empty());
    const vex_int len = 75;
    // The 65 shifts of the levels put every level at a pixel of every lane of the steps of eight.
    for (vex_int shift = 0; shift < 65; shift++) {
        std::vector<vex_uint8> map(static_cast<size_t>(len));
        Row dest(static_cast<size_t>(len));
        for (vex_int i = 0; i < len; i++) {
            map[size_t(i)] = vex_uint8((i + shift) % 65);
            dest[size_t(i)] = 0xFF000000u | (0x00352A1Fu * u32(i + shift + 1) & 0x00FFFFFF);
        }
        Row expected = dest;
        levels[0].NYXApplyColorMap65_d(expected.data(), map.data(), len, 0x00C02010);
        for (size_t l = 1; l < levels.size(); l++) {
            Row got = dest;
            levels[l].NYXApplyColorMap65_d(got.data(), map.data(), len, 0x00C02010);
            EXPECT_EQ(got, expected) << "level " << l << " shift " << shift;
        }
    }
}

TEST(PixelOpGeomTool, ResamplesBitmaps) {
    struct tCase {
        const char *Args, *Output;
        int Status;
    } const cases[] = {
        {"NYXResampleRect 4x1:0*4 0,0,4,1 2x1:ff0a0a0a,ff0b0b0b 1 0,0,2,1", "4x1:ff0a0a0a,ff0b0b0b,ff0b0b0b,ff0b0b0b\n", 0},
        {"NYXResampleRect 3x2:1*6 0,1,3,2 3x1:ff000000,ffffffff,ff000000 2 0,0,3,1",
         // The first pixel mirrors about the edge without repeating it: 255 on both sides.
         "3x2:00000001,00000001,00000001,ff404040,ffbfbfbf,ff202020\n", 0},
        {"NYXResampleRect 1x1:0 0,0,1,1 1x1:0 3 0,0,1,1", "内部エラーが発生しました: at core/visual/Resampler line 465\n", 1},
        {"NYXResampleRect 1x1:0 0,0,2,1 1x1:0 1 0,0,1,1", "pixop: a rectangle lies outside its bitmap\n", 2},
        {"NYXResampleRect 2x2:0 0,0,2,2 1x1:0 1 0,0,1,1", "pixop: bitmap 2x2 needs 4 words\n", 2},
    };
    for (const tCase &c : cases) {
        int status = -1;
        EXPECT_EQ(RunPixop(c.Args, &status), c.Output) << c.Args;
        EXPECT_EQ(status, c.Status) << c.Args;
    }
}
