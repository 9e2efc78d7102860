// Compositing of layer trees into the headless device: random trees composed in every split mode, with
// caches, direct regions and covers on and off, whole or in pieces, against each other and against a
// plain reference compositor; bands; completion.
#include "LayerCompositeTestSupport.h"
#include "NYXStartupSettings.h"
#include "VEXGccWarnings.h"

#include <cstdlib>
#include <cstring>
#include <random>

using namespace layercomposite;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Bands

std::string BandsText(const std::vector<tNYXRect> &bands)
{
    // Only top and bottom go into the text, in the order of the vector, so a comparison checks the
    // order of the bands as well as their heights.
    std::string out;
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    for (const tNYXRect &b : bands) out += (out.empty() ? "" : " ") + std::to_string(b.top) + "-" + std::to_string(b.bottom);
    VEX_GCC_IGNORE_END
    return out;
}

TEST(LayerBands, HeightFollowsTheWidthWhenThereAreChildren)
{
    // The widths sit on both sides of each step: 39 still gives 128 and 40 gives 64. From 40 on,
    // each doubling halves the height until 320 gives 8, and 5000 shows that it stays there.
    const struct {
        vex_int Width;
        vex_int Height;
    } cases[] = {{1, 128}, {39, 128}, {40, 64}, {79, 64}, {80, 32}, {159, 32}, {160, 16}, {319, 16}, {320, 8}, {5000, 8}};
    for (const auto &c : cases) EXPECT_EQ(NYXGetDrawBandHeight(c.Width, 999, true), c.Height) << c.Width;
    EXPECT_EQ(NYXGetDrawBandHeight(100, 300, false), 300);
}

TEST(LayerBands, SplitModesGiveTheirOrders)
{
    std::vector<tNYXRect> bands;
    const tNYXRect area{10, 0, 110, 300};
    NYXGetDrawBands(area, NYXGetDrawBandHeight(100, 300, true), 1, bands);
    EXPECT_EQ(BandsText(bands), "0-32 32-64 64-96 96-128 128-160 160-192 192-224 224-256 256-288 288-300");
    EXPECT_EQ(bands[0].left, 10);
    EXPECT_EQ(bands[0].right, 110);

    // Mode 2 takes every other band first and then goes back for those between. The area is 100
    // high, so there are three bands of 32 and a last one of 4, with which the second pass ends.
    NYXGetDrawBands(tNYXRect{0, 5, 100, 105}, 32, 2, bands);
    EXPECT_EQ(BandsText(bands), "5-37 69-101 37-69 101-105");

    NYXGetDrawBands(tNYXRect{0, 5, 100, 105}, 32, 0, bands);
    EXPECT_EQ(BandsText(bands), "5-105");

    // Mode 3 alternates from one rectangle to the next.
    std::vector<std::string> seen;
    // Two calls show both directions. The upward one lays its bands from the bottom edge, so the
    // short band is 5-9 at the top instead of 101-105 at the bottom.
    for (int i = 0; i < 2; i++) {
        NYXGetDrawBands(tNYXRect{0, 5, 100, 105}, 32, 3, bands);
        seen.push_back(BandsText(bands));
    }
    // Which direction comes first depends on the mode 3 calls made earlier in the process. Sorting
    // the two texts, the one starting with 5 before the one starting with 73, frees the check from
    // that.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen[0], "5-37 37-69 69-101 101-105");
    EXPECT_EQ(seen[1], "73-105 41-73 9-41 5-9");
}

// NYXUpdateSplitMode belongs to the whole process. The fixture notes it before each test and puts
// it back afterwards, so a test may set another mode without changing the bands of the tests after
// it.
class LayerComposite : public tLayerTreeFixture {
protected:
    void SetUp() override { SavedSplitMode = NYXUpdateSplitMode; }
    void TearDown() override
    {
        NYXUpdateSplitMode = SavedSplitMode;
        tLayerTreeFixture::TearDown();
    }
    vex_int SavedSplitMode = 1;
};

TEST_F(LayerComposite, AnAreaUnderALayerWithChildrenIsDrawnInBands)
{
    NYXUpdateSplitMode = 1;
    Primary->SetSize(150, 320);
    Primary->SetImageSize(150, 320);
    Make(Primary, 0, 0, 150, 320);
    Settle();
    // The area is 100 wide, so its bands are 32 high and start at 10, 42, 74 and so on. The ninth
    // starts at 10 + 8 * 32 = 266 and the tenth at 298, with 12 rows left.
    Manager()->InvalidateArea(tNYXRect{20, 10, 120, 310});
    Manager()->CompositeUpdates();
    std::vector<std::string> tops;
    for (const auto &p : Device()->GetPieces())
        tops.push_back(std::to_string(p.Y) + "+" + std::to_string(p.Area.bottom - p.Area.top));
    EXPECT_EQ(tops.size(), 10u);
    // EXPECT_EQ goes on after a failure, so the count is tested again before the vector is
    // indexed.
    if (tops.size() == 10u) {
        EXPECT_EQ(tops[0], "10+32");
        EXPECT_EQ(tops[8], "266+32");
        EXPECT_EQ(tops[9], "298+12");
    }
}

TEST_F(LayerComposite, ALayerWithoutChildrenDrawsARectangleInOneBand)
{
    NYXUpdateSplitMode = 1;
    Settle();
    Manager()->InvalidateArea(tNYXRect{0, 0, 100, 100});
    Manager()->CompositeUpdates();
    ASSERT_EQ(Device()->GetPieces().size(), 1u);
    EXPECT_EQ(RectText(Device()->GetPieces()[0].Area), "0,0,100,100");
}

TEST_F(LayerComposite, EachCompositionIsBracketedForTheDevice)
{
    Make(Primary, 5, 5, 20, 20);
    Manager()->InvalidateArea(tNYXRect{0, 0, 50, 50});
    Device()->ClearCalls();
    Manager()->CompositeUpdates();
    const auto &calls = Device()->GetCalls();
    std::vector<std::string> names;
    for (const std::string &c : calls) names.push_back(c.substr(0, c.find(' ')));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "StartBitmapCompletion");
    EXPECT_EQ(names.back(), "EndBitmapCompletion");
    EXPECT_GT(Device()->CountCalls("DrawBitmapPiece"), 0u);
    EXPECT_TRUE(Manager()->GetUpdateRegion().IsEmpty());
}

TEST_F(LayerComposite, CompleteNeedsACacheAndReusesAClean)
{
    tVEXNI_BaseLayer *a = Make(Primary, 10, 10, 40, 40);
    // b covers the pixels from 5 to 15 of a in both directions, so the point (7, 7) read from a's
    // cache below shows b's image at (2, 2).
    tVEXNI_BaseLayer *b = Make(a, 5, 5, 10, 10, ltOpaque);
    EXPECT_EQ(a->Complete(), nullptr);
    a->SetCached(true);
    tNYXBaseBitmap *cache = a->Complete();
    ASSERT_EQ(cache, a->GetCacheBitmap());
    EXPECT_TRUE(a->GetCacheDirtyRegion().IsEmpty());
    // A change without an update is not seen: nothing is drawn again.
    const vex_uint32 before = cache->GetPoint(7, 7);
    // The complement differs from the old value in every bit, so a redraw could not go unnoticed.
    // The fill goes straight to the bitmap and tells the layer nothing.
    b->GetMainImage()->Fill(tNYXRect{0, 0, 10, 10}, ~before);
    EXPECT_EQ(a->Complete(), cache);
    EXPECT_EQ(cache->GetPoint(7, 7), before);
    b->Update();
    a->Complete();
    EXPECT_EQ(cache->GetPoint(7, 7) & 0xFFFFFF, ~before & 0xFFFFFF);

    // Without visible children and with an image of its size, the image itself.
    tVEXNI_BaseLayer *c = Make(Primary, 0, 0, 30, 30);
    c->SetCached(true);
    EXPECT_EQ(c->Complete(), c->GetMainImage());
}

TEST_F(LayerComposite, AnImageLessLayerAtPartialOpacityAppliesItToItsChildren)
{
    Primary->GetMainImage()->Fill(tNYXRect{0, 0, PrimaryWidth, PrimaryHeight}, 0xFFFFFFFF);
    tVEXNI_BaseLayer *n = Make(Primary, 0, 0, 60, 60, ltAlpha);
    n->SetHasImage(false);
    tVEXNI_BaseLayer *c = Make(n, 0, 0, 20, 20, ltAlpha);
    c->GetMainImage()->Fill(tNYXRect{0, 0, 20, 20}, 0xFFFF0000);
    Primary->Update();
    Settle();
    EXPECT_EQ(Device()->GetPicture()->GetPoint(5, 5) & 0xFFFFFF, 0xFF0000u);
    n->SetOpacity(128);
    Settle();
    const vex_uint32 px = Device()->GetPicture()->GetPoint(5, 5);
    // The red child at 128 of 255 over white leaves 255 * 127 / 255 = 127 of the green, with 2
    // allowed for rounding. Red is 255 in both colours, so blending does not change it.
    EXPECT_NEAR(int((px >> 8) & 0xFF), 127, 2);
    EXPECT_EQ((px >> 16) & 0xFF, 0xFFu);
}

// ---------------------------------------------------------------------------------------------------------
// Differential compositing

const tNYXLayerType Types[] = {ltBinder,   ltOpaque,  ltAlpha,  ltAddAlpha, ltAdditive, ltSubtractive, ltMultiplicative,
                               ltDodge,    ltDarken,  ltLighten, ltScreen,  ltEffect,   ltPsNormal,    ltPsScreen,
                               ltPsOverlay, ltPsDifference, ltOpaque, ltAlpha, ltOpaque, ltAlpha, ltAddAlpha};

// One way of composing the same scene. Run sets the global switches from it, while Caches decides
// whether the layers chosen for a cache get one. An initializer that stops after Covers gets
// blocks on and the portable pixel routines.
struct tConfig {
    const char *Name;
    bool Caches;
    vex_int Split;
    bool Direct;
    // Updates the whole primary layer in every frame. When false, only the first frame does so,
    // and later ones redraw what the changes and two random rectangles ask for.
    bool Whole;
    bool Covers;
    bool Blocks = true;
    // The pixel routines of the processor (blends that pair pixels by their address) instead of the
    // portable ones.
    bool Native = false;
};

using tPicture = std::vector<vex_uint32>;

tPicture PictureOf(const tNYXBaseBitmap *b)
{
    tPicture p;
    // No bitmap gives an empty picture, which equals another empty one. A caller that must not
    // accept null has to test for it, as CheckReference does.
    if (!b) return p;
    for (vex_uint y = 0; y < b->GetHeight(); y++) {
        const auto *row = static_cast<const vex_uint32 *>(b->GetScanLine(vex_int(y)));
        p.insert(p.end(), row, row + b->GetWidth());
    }
    return p;
}

// Both ends are included: -10 to 150 is 161 values. hi must not be below lo, since hi = lo - 1
// would make the modulus 0, a division by zero.
vex_int RandomIn(std::mt19937 &rng, vex_int lo, vex_int hi) { return lo + vex_int(rng() % vex_uint32(hi - lo + 1)); }

void FillImage(tVEXNI_BaseLayer *l, std::mt19937 &rng)
{
    tNYXBaseBitmap *b = l->GetMainImage();
    if (!b) return;
    const bool premultiplied = l->GetDisplayType() == ltAddAlpha;
    for (vex_uint y = 0; y < b->GetHeight(); y++) {
        auto *row = static_cast<vex_uint32 *>(b->GetScanLineForWrite(vex_int(y)));
        for (vex_uint x = 0; x < b->GetWidth(); x++) {
            vex_uint32 v = vex_uint32(rng());
            const vex_uint32 a = (rng() % 3 == 0) ? 255 : (v >> 24);
            v = (v & 0xFFFFFF) | a << 24;
            // ltAddAlpha images hold colours already multiplied by their alpha, so no channel may
            // exceed it. With an alpha of 128, a red of 200 becomes 200 * 128 / 255 = 100.
            if (premultiplied)
                v = a << 24 | ((v >> 16 & 255) * a / 255) << 16 | ((v >> 8 & 255) * a / 255) << 8 | ((v & 255) * a / 255);
            row[x] = v;
        }
    }
}

// Runs one random scene (the same for every configuration of a seed) for several frames and returns the
// device's picture after each. With `reference`, each picture is also compared with the reference
// compositor and every layer's complete image with its subtree's reference.
class tScenario {
public:
    tScenario(vex_uint32 seed, bool imageless) : Seed(seed), ImageLess(imageless) {}

    // calls, when given, receives the device's calls (those naming the manager by name alone).
    std::vector<tPicture> Run(const tConfig &cfg, bool reference, std::vector<tPicture> *covers = nullptr,
                              std::vector<std::string> *calls = nullptr)
    {
        NYXUpdateSplitMode = cfg.Split;
        NYXSetLayerDirectRegionsEnabled(cfg.Direct);
        NYXSetLayerCoversEnabled(cfg.Covers);
        NYXSetLayerBandBlocksEnabled(cfg.Blocks);
        tLayerScene scene;
        if (cfg.Native) NYXInitPixelOpsForCPU();
        // Choices about caches come from a generator of their own. Whatever a configuration does
        // with them, rng gives the same tree, pixels and changes, which is what lets the pictures
        // of two configurations be compared.
        std::mt19937 rng(Seed), cacherng(Seed * 7 + 1);
        FillImage(scene.Primary, rng);
        std::vector<tVEXNI_BaseLayer *> layers{scene.Primary};
        // There are at least two layers besides the primary, so Mutate, which leaves the primary
        // out, always finds one to change.
        const vex_int count = RandomIn(rng, 2, 11);
        for (vex_int i = 0; i < count; i++) {
            // Half of the layers go under one of the last two made: deeper trees.
            const vex_int last = vex_int(layers.size()) - 1;
            // The draw starts either at 0 or at the last layer but one: with six layers made, it
            // picks from 0 to 5 or from 4 to 5. max keeps the start at 0 while the primary is the
            // only layer.
            tVEXNI_BaseLayer *parent = layers[std::size_t(RandomIn(rng, rng() % 2 ? 0 : std::max(0, last - 1), last))];
            tVEXNI_BaseLayer *l = scene.NewLayer(parent);
            // The table lists ltOpaque and ltAlpha three times and ltAddAlpha twice among its 21
            // entries, so these come up more often. The type is set ahead of FillImage, which
            // reads it to choose between plain and premultiplied colours.
            l->SetType(Types[rng() % std::size(Types)]);
            const vex_int w = RandomIn(rng, 6, 70), h = RandomIn(rng, 6, 60);
            l->SetPosition(RandomIn(rng, -15, parent->GetWidth() - 5), RandomIn(rng, -15, parent->GetHeight() - 5));
            l->SetSize(w, h);
            // The image is up to 6 pixels larger than the layer and moves back by no more than
            // that excess, so it still covers the layer: with ex = 4 the offset is 0 to -4.
            const vex_int ex = RandomIn(rng, 0, 6), ey = RandomIn(rng, 0, 6);
            if (l->HasImage()) {
                l->SetImageSize(w + ex, h + ey);
                l->SetImagePosition(-RandomIn(rng, 0, ex), -RandomIn(rng, 0, ey));
            }
            FillImage(l, rng);
            // rng is asked only when ImageLess is set and the layer is not a binder, so the same
            // seed gives another scene with image-less layers than without.
            if (ImageLess && l->GetDisplayType() != ltBinder && rng() % 5 == 0) l->SetHasImage(false);
            l->SetVisible(rng() % 7 != 0);
            if (rng() % 3 == 0) l->SetOpacity(RandomIn(rng, 0, 254));
            const bool cache = cacherng() % 2 == 0;
            if (cfg.Caches && cache) l->SetCached(true);
            layers.push_back(l);
        }
        if (cfg.Caches && cacherng() % 2 == 0) scene.Primary->SetCached(true);

        std::vector<tPicture> pictures;
        for (int frame = 0; frame < 5; frame++) {
            if (frame > 0) Mutate(layers, rng, cacherng, cfg);
            if (frame == 0 || cfg.Whole) scene.Primary->Update();
            // The rectangles may stick out of the primary layer or miss it: x = -10 with a width
            // of 1 ends at -9. They are drawn even when the whole layer is updated, which keeps
            // rng in step between configurations.
            for (int i = 0; i < 2; i++) {
                const vex_int x = RandomIn(rng, -10, 150), y = RandomIn(rng, -10, 110);
                scene.Manager()->InvalidateArea(tNYXRect{x, y, x + RandomIn(rng, 1, 60), y + RandomIn(rng, 1, 60)});
            }
            scene.Device()->ClearCalls();
            scene.Manager()->CompositeUpdates();
            if (calls)
                for (const std::string &c : scene.Device()->GetCalls())
                    calls->push_back(c.rfind("DrawBitmapPiece", 0) == 0 ? c : c.substr(0, c.find(' ')));
            pictures.push_back(PictureOf(scene.Device()->GetPicture()));
            if (covers) covers->push_back(CoverMask(layers));
            if (reference) CheckReference(layers, pictures.back(), frame);
        }
        if (cfg.Native) NYXInitPixelOps();
        return pictures;
    }

private:
    vex_uint32 Seed;
    bool ImageLess;

    static void Mutate(std::vector<tVEXNI_BaseLayer *> &layers, std::mt19937 &rng, std::mt19937 &cacherng,
                       const tConfig &cfg)
    {
        const int ops = RandomIn(rng, 1, 3);
        for (int i = 0; i < ops; i++) {
            tVEXNI_BaseLayer *l = layers[std::size_t(RandomIn(rng, 1, vex_int(layers.size()) - 1))];
            // Each change takes four numbers from rng, for the layer, the kind, a and b, even when
            // the kind uses neither a nor b. The sequence then does not depend on what a change
            // did.
            const vex_uint32 what = rng() % 6, a = rng(), b = rng();
            switch (what) {
            case 0: l->SetPosition(l->GetLeft() + vex_int(a % 21) - 10, l->GetTop() + vex_int(b % 21) - 10); break;
            case 1:
                l->SetType(Types[a % std::size(Types)]);
                if (l->HasImage() && l->GetMainImage()->GetWidth() == vex_uint(l->GetWidth())) {
                    std::mt19937 fill(b);
                    FillImage(l, fill);
                    // FillImage writes into the bitmap without telling the layer, so without this
                    // call a cache would go on showing the old pixels.
                    l->Update();
                }
                break;
            case 2:
                if (l->GetParent() && l->GetParent()->GetCount() > 1) l->SetOrderIndex(vex_int(a % 4));
                break;
            case 3: l->SetOpacity(a % 2 ? 255 : vex_int(b % 256)); break;
            case 4: l->SetVisible(!l->GetVisible()); break;
            case 5: {
                const bool toggle = cacherng() % 2 == 0;
                if (cfg.Caches && toggle) l->SetCached(!l->GetCached());
                break;
            }
            }
        }
    }

    // The pixels of the primary layer under some layer's cover.
    static tPicture CoverMask(const std::vector<tVEXNI_BaseLayer *> &layers)
    {
        const vex_int w = tLayerScene::PrimaryWidth, h = tLayerScene::PrimaryHeight;
        tPicture mask(std::size_t(w * h), 0);
        for (tVEXNI_BaseLayer *l : layers) {
            tNYXRect e = l->GetExcludeRect();
            // The cover is in the layer's own coordinates. Adding each offset up to the primary,
            // which has no parent and ends the walk, gives primary coordinates: 0,0,10,10 in a
            // layer at (5, 5) whose parent is at (20, 10) becomes 25,15,35,25.
            for (tVEXNI_BaseLayer *p = l; p->GetParent(); p = p->GetParent()) e = NYXMoveRect(e, p->GetLeft(), p->GetTop());
            // A cover may reach beyond the primary layer, so it is cut before it indexes the mask.
            // Overlapping covers add up, and a value above 0 means covered.
            for (vex_int y = std::max(e.top, 0); y < std::min(e.bottom, h); y++)
                for (vex_int x = std::max(e.left, 0); x < std::min(e.right, w); x++) mask[std::size_t(y * w + x)]++;
        }
        return mask;
    }

    static void CheckReference(const std::vector<tVEXNI_BaseLayer *> &layers, const tPicture &picture, int frame)
    {
        const tNYXBaseBitmap ref = Reference(layers[0], ltOpaque);
        EXPECT_TRUE(PictureOf(&ref) == picture) << "frame " << frame;
        for (tVEXNI_BaseLayer *l : layers) {
            if (l->GetDisplayType() == ltBinder) continue;
            // Complete returns null for a layer without a cache, so one is enabled for the call.
            // The count is lowered again below, which leaves an uncached layer uncached in the
            // frames after.
            l->IncCacheEnableCount();
            const tNYXBaseBitmap *complete = l->Complete();
            const tNYXBaseBitmap expected = Reference(l, l->GetDisplayType());
            EXPECT_TRUE(complete && PictureOf(complete) == PictureOf(&expected)) << "frame " << frame;
            l->DecCacheEnableCount();
        }
    }
};

TEST_F(LayerComposite, AnOpaqueLayerOnAnAlphaSurfaceIsComposedLikeOthers)
{
    // Covers stay off, since they may change covered pixels slightly and the pictures here are
    // compared bit for bit.
    NYXSetLayerCoversEnabled(false);
    std::mt19937 rng(28);
    FillImage(Primary, rng);
    tVEXNI_BaseLayer *p = Make(Primary, 10, 10, 100, 80, ltAlpha);
    tVEXNI_BaseLayer *o = Make(p, 10, 10, 60, 50, ltOpaque);
    tVEXNI_BaseLayer *k = Make(o, 20, 20, 20, 20, ltAlpha);
    for (tVEXNI_BaseLayer *l : {p, o, k}) FillImage(l, rng);
    Settle();
    const tPicture plain = PictureOf(Device()->GetPicture());
    const tNYXBaseBitmap ref = Reference(Primary, ltOpaque);
    EXPECT_TRUE(plain == PictureOf(&ref));
    p->SetCached(true);
    Settle();
    EXPECT_TRUE(PictureOf(Device()->GetPicture()) == plain);
}

const tConfig Baseline{"baseline", false, 1, true, false, false};
// The variant with caches has to stay first: the comparison with the reference below picks it as
// Variants[0].
const tConfig Variants[] = {
    {"caches", true, 1, true, false, false},      {"split 0", false, 0, true, false, false},
    {"split 2", false, 2, true, false, false},    {"split 3 with caches", true, 3, true, false, false},
    {"no direct regions", false, 1, false, false, false}, {"whole", false, 1, true, true, false},
    {"whole with caches", true, 2, false, true, false},
};

TEST_F(LayerComposite, RandomTreesComposeTheSameInEveryConfiguration)
{
    for (vex_uint32 seed = 1; seed <= 14; seed++) {
        tScenario scenario(seed, true);
        const std::vector<tPicture> base = scenario.Run(Baseline, false);
        for (const tConfig &cfg : Variants) {
            const std::vector<tPicture> got = scenario.Run(cfg, false);
            for (std::size_t f = 0; f < base.size(); f++)
                EXPECT_TRUE(got[f] == base[f]) << "seed " << seed << " " << cfg.Name << " frame " << f;
        }
    }
}

TEST_F(LayerComposite, BandsComposedInBlocksReachTheDeviceAsBandsComposedOneByOne)
{
    for (vex_uint32 seed = 301; seed <= 312; seed++) {
        tScenario scenario(seed, seed % 2 == 0);
        for (vex_int split : {1, 2, 3}) {
            const std::string name = "seed " + std::to_string(seed) + " split " + std::to_string(split);
            // The seed picks the settings: 303 runs with caches and direct regions and without
            // covers, 305 with covers and without caches or direct regions.
            tConfig alone{"one by one", seed % 3 == 0, split, seed % 5 != 0, true, seed % 4 < 2, false, true};
            tConfig blocks = alone;
            blocks.Blocks = true;
            std::vector<std::string> alonecalls, blockcalls, unused;
            const std::vector<tPicture> base = scenario.Run(alone, false, nullptr, &alonecalls);
            // Split mode 3 turns its bands round one rectangle after the other, process-wide: the run
            // compared starts as the first did.
            scenario.Run(alone, false, nullptr, &unused);
            // The two runs before this one turn the direction equally often, so the total is even
            // and mode 3 is back where it began, whatever the number for one run.
            const std::vector<tPicture> got = scenario.Run(blocks, false, nullptr, &blockcalls);
            // Under a cover the layers behind write nothing: what shows there by one level is whatever
            // the bitmap held before, in a block as band by band.
            if (!alone.Covers) { EXPECT_TRUE(got == base) << name; }
            // The calls are compared with covers on as well: which pieces reach the device, and in
            // which order, must not depend on blocks.
            EXPECT_TRUE(blockcalls == alonecalls) << name;
        }
    }
}

TEST_F(LayerComposite, RandomTreesWithoutImageLessLayersEqualTheReference)
{
    for (vex_uint32 seed = 101; seed <= 112; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        tScenario scenario(seed, false);
        // The returned pictures are not needed: with reference set, Run does the checks itself
        // after each frame.
        scenario.Run(Baseline, true);
        scenario.Run(Variants[0], true);
    }
}

// The device's picture of an even and of an odd width (whose rows start on alternate alignments, where
// the layers compose apart from it), updated whole and in parts starting on odd and even columns: the
// same in every split mode with the processor's routines (blends that pair pixels by their address),
// and the reference's with the portable ones.
TEST_F(LayerComposite, PicturesOfEvenAndOddWidthsComposeAlikeInEverySplitMode)
{
    NYXSetLayerCoversEnabled(false);
    const vex_int height = 120;
    for (bool native : {false, true})
        for (vex_int width : {160, 161}) {
            const tNYXRect areas[] = {{0, 0, width, height}, {7, 3, 150, 90}, {20, 11, 131, height}};
            std::vector<tPicture> first;
            for (vex_int split : {0, 1, 2, 3}) {
                SCOPED_TRACE(std::string(native ? "native" : "portable") + " width " + std::to_string(width) + " split " +
                             std::to_string(split));
                tLayerScene scene;
                if (native) NYXInitPixelOpsForCPU();
                NYXUpdateSplitMode = split;
                scene.Primary->SetSize(width, height);
                scene.Primary->SetImageSize(width, height);
                std::mt19937 rng{vex_uint32(width)};
                FillImage(scene.Primary, rng);
                // The children lie at the columns 3, 20, 37 and 54, so they overlap and their left
                // edges alternate between odd and even.
                for (vex_int i = 0; i < 4; i++) FillImage(scene.Make(scene.Primary, 3 + 17 * i, 5 + 9 * i, 101 - 6 * i, 70), rng);
                const tNYXBaseBitmap ref = Reference(scene.Primary, ltOpaque);
                std::vector<tPicture> pictures;
                for (const tNYXRect &area : areas) {
                    // The picture cleared first: only the area is composed.
                    scene.Manager()->CompositeUpdates();
                    // The clearing must follow the composition of what is still pending. Otherwise
                    // the next CompositeUpdates would draw that too, and pixels outside the area
                    // would not stay 0.
                    scene.Device()->GetPicture()->Fill({0, 0, width, height}, 0);
                    scene.Manager()->InvalidateArea(area);
                    scene.Manager()->CompositeUpdates();
                    pictures.push_back(PictureOf(scene.Device()->GetPicture()));
                    // The reference is compared only with the portable routines. With the
                    // processor's, the pictures of modes 1 to 3 are held against those of mode 0
                    // below.
                    if (native) continue;
                    tPicture want(std::size_t(width * height), 0);
                    for (vex_int y = area.top; y < area.bottom; y++)
                        for (vex_int x = area.left; x < area.right; x++) want[std::size_t(y * width + x)] = ref.GetPoint(x, y);
                    EXPECT_TRUE(pictures.back() == want) << RectText(area);
                }
                if (first.empty())
                    first = pictures;
                else
                    for (std::size_t k = 0; k < pictures.size(); k++) EXPECT_TRUE(pictures[k] == first[k]) << RectText(areas[k]);
            }
            NYXInitPixelOps();
        }
}

// Children on a staircase cut the primary's composite region into columns, and each child into pieces
// of several of them, blended in one walk over the child's rows. With the processor's routines (blends
// that pair pixels by their address and finish a run's last ones apart), in every split mode, with caches
// and blocks of bands on and off, the picture is that of each rectangle of the region composed alone.
TEST_F(LayerComposite, StaircaseChildrenBlendEachPieceOfTheRegionAlone)
{
    NYXSetLayerCoversEnabled(false);
    const vex_int lefts[] = {0, 10, 24, 30, 46, 52};
    for (bool cached : {false, true})
        for (bool blocks : {false, true})
            for (vex_int split : {0, 1, 2, 3}) {
                SCOPED_TRACE(std::string(cached ? "caches" : "no caches") + (blocks ? " blocks" : "") + " split " +
                             std::to_string(split));
                tLayerScene scene;
                NYXInitPixelOpsForCPU();
                NYXUpdateSplitMode = split;
                NYXSetLayerBandBlocksEnabled(blocks);
                std::mt19937 rng(31);
                FillImage(scene.Primary, rng);
                std::vector<tVEXNI_BaseLayer *> children;
                for (vex_int i = 0; i < vex_int(std::size(lefts)); i++) {
                    children.push_back(scene.Make(scene.Primary, lefts[i], 4 + 9 * i, 70, 60));
                    FillImage(children.back(), rng);
                    children.back()->SetCached(cached);
                }
                scene.Settle();
                tNYXBaseBitmap want(tLayerScene::PrimaryWidth, tLayerScene::PrimaryHeight, 32);
                want.CopyRect(0, 0, scene.Primary->GetMainImage(), {0, 0, tLayerScene::PrimaryWidth, tLayerScene::PrimaryHeight});
                vex_int columns = 0;
                scene.Primary->GetCompositeRegion().ForEach([&](const tNYXRect &area) {
                    columns++;
                    for (tVEXNI_BaseLayer *c : children) {
                        tNYXRect part;
                        // The part is in primary coordinates, and moving it back by the child's
                        // position gives the source rectangle: column 30 of the primary is column
                        // 6 of the child at 24.
                        if (NYXIntersectRect(&part, area, c->GetRect()))
                            tVEXNI_BaseLayer::BltImage(&want, ltOpaque, part.left, part.top, c->GetMainImage(),
                                                       NYXMoveRect(part, -c->GetLeft(), -c->GetTop()), ltAlpha, 255);
                    }
                });
                // From row 49 to row 64 all six children overlap. Their left edges and the right
                // edges 70 further on, at 70, 80, 94, 100, 116 and 122, make twelve cuts and so
                // eleven columns.
                EXPECT_GE(columns, 11) << RegionText(scene.Primary->GetCompositeRegion());
                EXPECT_TRUE(PictureOf(scene.Device()->GetPicture()) == PictureOf(&want));
            }
    NYXInitPixelOps();
}

TEST_F(LayerComposite, CoversChangeOnlyCoveredPixelsAndOnlySlightly)
{
    for (vex_uint32 seed = 201; seed <= 214; seed++) {
        tScenario scenario(seed, seed % 2 == 0);
        const tConfig off{"covers off", seed % 3 == 0, 1, true, true, false};
        tConfig on = off;
        on.Covers = true;
        const std::vector<tPicture> base = scenario.Run(off, false);
        std::vector<tPicture> masks;
        const std::vector<tPicture> got = scenario.Run(on, false, &masks);
        for (std::size_t f = 0; f < base.size(); f++) {
            for (std::size_t i = 0; i < base[f].size(); i++) {
                if (got[f][i] == base[f][i]) continue;
                // A pixel may differ only where the mask counts at least one cover, and then by no
                // more than 12 of 255 in each of its four bytes.
                ASSERT_GT(masks[f][i], 0u) << "seed " << seed << " frame " << f << " pixel " << i;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Both bytes become int before the subtraction; in unsigned arithmetic 3 - 5
                    // would wrap to a huge value.
                    const int d = std::abs(int(got[f][i] >> shift & 255) - int(base[f][i] >> shift & 255));
                    ASSERT_LE(d, 12) << "seed " << seed << " frame " << f << " pixel " << i;
                }
            }
        }
    }
}

}  // namespace
