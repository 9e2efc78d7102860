// The layer types: the engine's one table of them, held against the start-up constants that name them and
// against what layers and compositing are expected to do with each (LayerTypeCases.h).
#include "LayerCompositeTestSupport.h"
#include "LayerTypeCases.h"
#include "visual/NYXLayerConstants.h"
#include "visual/NYXLayerTypeFacts.h"

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

using namespace layercomposite;
using layertypecases::LayerTypeCases;
using layertypecases::tLayerTypeCase;

namespace {

// The layer types among the start-up constants ("\tname = value," rows), name -> value.
std::map<std::string, vex_int> LayerTypeConstants()
{
    // Reads the rows between the heading of the layer types and the next heading, so both headings
    // must match the constants' text to the letter.
    std::u16string text;
    NYXAppendLayerConstants(text);
    const std::u16string first = u"\t/* layer types */\n", next = u"\t/* blend operation modes */\n";
    const std::size_t from = text.find(first), to = text.find(next);
    EXPECT_NE(from, std::u16string::npos);
    EXPECT_NE(to, std::u16string::npos);
    std::map<std::string, vex_int> constants;
    // EXPECT does not leave the function, so without this return the loop would start from a
    // position that was not found. The empty map makes the callers fail.
    if (from == std::u16string::npos || to == std::u16string::npos) return constants;
    std::string line;
    for (std::size_t i = from + first.size(); i < to; i++) {
        if (text[i] != u'\n') {
            line += char(text[i]);
            continue;
        }
        // For the row "\tltX = 7," eq is 4: the name is the 3 characters after the tab, and the
        // number starts at 7, where stoi stops at the comma.
        const std::size_t eq = line.find(" = ");
        EXPECT_NE(eq, std::string::npos) << line;
        if (eq != std::string::npos) constants[line.substr(1, eq - 1)] = std::stoi(line.substr(eq + 3));
        line.clear();
    }
    return constants;
}

// The value of a case's type by its start-up constant.
vex_int ValueOf(const tLayerTypeCase &c)
{
    // Parsed at the first call and kept, as the tests ask for each type many times.
    static const std::map<std::string, vex_int> constants = LayerTypeConstants();
    const auto it = constants.find(c.Constant);
    // -1 is no type's value and has no row in the table, so a case with a misspelled constant
    // fails at the lookup.
    return it == constants.end() ? -1 : it->second;
}

TEST(LayerTypeTable, EveryTypeOfTheStartupConstantsHasItsRowWithItsFacts)
{
    // Sets, because several constants may share one value; such aliases count once.
    std::set<vex_int> named, covered;
    for (const auto &[name, value] : LayerTypeConstants()) named.insert(value);
    for (const tLayerTypeCase &c : LayerTypeCases) {
        SCOPED_TRACE(c.Constant);
        const vex_int v = ValueOf(c);
        covered.insert(v);
        const tNYXLayerTypeFacts *facts = NYXFindLayerType(v);
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->Type, v);
        EXPECT_STREQ(facts->Name, c.DumpName);
        EXPECT_EQ(facts->Face, c.Face);
        EXPECT_EQ(facts->HasImage, c.Image);
        EXPECT_EQ(facts->NeutralColor, c.Neutral);
        EXPECT_EQ(facts->BlendType, c.BlendsAsItself ? v : ltOpaque);
        // The blend methods are compared just for types with an image; the others draw nothing, as
        // the blend test below shows.
        if (c.Image) {
            EXPECT_EQ(facts->Blend.OnAlpha, c.OnAlpha);
            EXPECT_EQ(facts->Blend.OnAddAlpha, c.OnAddAlpha);
            EXPECT_EQ(facts->Blend.OnOther, c.OnOther);
            EXPECT_EQ(facts->Blend.HoldAlpha, c.HoldAlpha);
        }
        EXPECT_EQ(facts->Covers, c.Covers);
    }
    // one row per value the constants name (aliases share one), and nothing else
    EXPECT_EQ(covered, named);
    EXPECT_EQ(std::size(NYXLayerTypeTable), named.size());
    EXPECT_EQ(NYXFindLayerType(-1), nullptr);
    EXPECT_EQ(NYXFindLayerType(vex_int(std::size(NYXLayerTypeTable))), nullptr);
    EXPECT_EQ(NYXGetLayerTypeFace(vex_int(std::size(NYXLayerTypeTable))), dfOpaque);
}

class LayerTypes : public tLayerTreeFixture {
protected:
    void RefreshCovers()
    {
        // Marked stale first, so that the refresh works the rectangles out anew for the layers
        // just made.
        Manager()->SetExcludeRectsStale();
        Manager()->RefreshExcludeRects();
    }
};

TEST_F(LayerTypes, ATypeGivesItsLayerItsFaceColourImageNameAndBlendType)
{
    // One layer takes all the types in turn, so whatever a type sets must be fully replaced by the
    // next, including an image that a type without one took away.
    tVEXNI_BaseLayer *l = Make(Primary, 10, 10, 40, 30);
    for (const tLayerTypeCase &c : LayerTypeCases) {
        SCOPED_TRACE(c.Constant);
        const vex_int v = ValueOf(c);
        l->SetType(tNYXLayerType(v));
        EXPECT_EQ(l->GetType(), v);
        EXPECT_EQ(l->GetDisplayType(), c.Image ? v : ltBinder);
        EXPECT_EQ(l->GetCanHaveImage(), c.Image);
        EXPECT_EQ(l->HasImage(), c.Image);
        EXPECT_EQ(l->GetNeutralColor(), c.Neutral);
        EXPECT_EQ(l->GetDrawFace(), c.Face);
        EXPECT_EQ(l->GetBlendTypeForParent(), c.BlendsAsItself ? v : ltOpaque);
        EXPECT_STREQ(NYXGetLayerTypeName(v), c.DumpName);
        EXPECT_EQ(NYXIsAlphaLikeLayerType(tNYXLayerType(v)), c.Face == dfAlpha);
        // Wider than the line before: dfAddAlpha carries alpha too but is not alpha-like.
        EXPECT_EQ(NYXIsAlphaCarryingLayerType(tNYXLayerType(v)), c.Face != dfOpaque);
    }
}

TEST_F(LayerTypes, ChildrenCoverWhatLiesBehindOnlyThroughTheTypesThatShowThemAsTheyAre)
{
    for (const tLayerTypeCase &c : LayerTypeCases) {
        SCOPED_TRACE(c.Constant);
        tVEXNI_BaseLayer *p = Make(Primary, 10, 10, 50, 50, tNYXLayerType(ValueOf(c)));
        // An opaque 20x20 child at 5,5 covers 5,5,25,25 in p's own coordinates. Under a type that
        // does not show its children as they are, the rectangle has to stay empty.
        Make(p, 5, 5, 20, 20, ltOpaque);
        RefreshCovers();
        EXPECT_EQ(RectText(p->GetExcludeRect()), c.Covers ? "5,5,25,25" : "0,0,0,0");
        // out of the way of the next type's layer
        p->SetVisible(false);
    }
}

TEST(LayerTypeBlend, EveryTypeBlendsOntoEveryTypeWithItsMethodForThatSurface)
{
    // This test has no fixture to set things up, so the pixel routines are prepared here, before
    // the first blend.
    NYXInitPixelOps();
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(88);
    auto random = [&rng](vex_uint w, vex_uint h) {
        tNYXBaseBitmap b(w, h);
        for (vex_uint y = 0; y < h; y++) {
            auto *row = static_cast<vex_uint32 *>(b.GetScanLineForWrite(vex_int(y)));
            for (vex_uint x = 0; x < w; x++) row[x] = vex_uint32(rng());
        }
        return b;
    };
    // Compares whole rows of 4-byte pixels, alpha included. Both bitmaps must have the same size,
    // since only a's is used.
    auto same = [](const tNYXBaseBitmap &a, const tNYXBaseBitmap &b) {
        for (vex_uint y = 0; y < a.GetHeight(); y++)
            if (std::memcmp(a.GetScanLine(vex_int(y)), b.GetScanLine(vex_int(y)), a.GetWidth() * 4) != 0)
                return false;
        return true;
    };
    tNYXBaseBitmap src = random(9, 7), dest = random(12, 10);
    // Takes a 7x5 part of the source. Placed at 2,3 it ends at 9,8, inside the 12x10 target, so no
    // clipping takes part in the comparison.
    const tNYXRect srcrect{1, 1, 8, 6};
    for (const tLayerTypeCase &s : LayerTypeCases) {
        for (const tLayerTypeCase &d : LayerTypeCases) {
            SCOPED_TRACE(std::string(s.Constant) + " onto " + d.Constant);
            tNYXBaseBitmap got(dest), expected(dest);
            got.Independ();
            expected.Independ();
            const bool drew = tVEXNI_BaseLayer::BltImage(&got, tNYXLayerType(ValueOf(d)), 2, 3, &src, srcrect,
                                                         tNYXLayerType(ValueOf(s)), 200);
            // A source type without an image must report that nothing was drawn and leave every
            // pixel of the target alone.
            if (!s.Image) {
                EXPECT_FALSE(drew);
                EXPECT_TRUE(same(got, dest));
                continue;
            }
            // The source type brings one method per kind of surface, and the target's face picks
            // among them. Alpha is held only if the source type asks for it and the target carries
            // alpha; on a dfOpaque target the flag is dropped.
            const tNYXBBBltMethod m = d.Face == dfAlpha ? s.OnAlpha : d.Face == dfAddAlpha ? s.OnAddAlpha : s.OnOther;
            const bool want = expected.Blt(2, 3, &src, srcrect, m, 200, s.HoldAlpha && d.Face != dfOpaque);
            EXPECT_EQ(drew, want);
            EXPECT_TRUE(same(got, expected));
        }
    }
}

} // namespace
