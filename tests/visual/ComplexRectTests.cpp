// Regions against a pixel-set model (and against pixman's regions for the same operations): a table of fixed cases
// (touching edges, merging, cuts through a node, empty rectangles) and long randomized runs of every operation with a
// fixed seed, checking after each step that the region covers exactly the model's pixels and that its list keeps its
// shape (no empty or overlapping node, tops in order, links consistent, the bound holding every node).
#include "VEXGccWarnings.h"
#include "visual/NYXComplexRect.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <bitset>
#include <random>
#include <string>
#include <vector>

namespace {
// The pixel area of the model: [-64, 192) on both axes.
constexpr int Origin = 64, Side = 256;
using tPixels = std::bitset<Side * Side>;

// Accepts coordinates from -64 to 191 on both axes. Pixels outside are left out of the model, so a
// comparison says nothing about them, and the tests have to keep their rectangles and moves inside
// this area.
bool InModel(int x, int y) { return x >= -Origin && y >= -Origin && x < Side - Origin && y < Side - Origin; }

// Sets or clears the pixels of a half-open rectangle. The origin shift makes negative coordinates
// usable as bit indices: (0, 0) is bit 64 * 256 + 64 = 16448. An empty or inverted rectangle runs
// no loop and changes nothing.
void Paint(tPixels &p, const tNYXRect &r, bool on) {
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++) {
            if (!InModel(x, y)) continue;
            p[(y + Origin) * Side + x + Origin] = on;
        }
}

// Intersects the model with a rectangle through a mask. An empty rectangle gives an empty mask and
// so clears the whole model.
void Keep(tPixels &p, const tNYXRect &r) {
    tPixels mask;
    Paint(mask, r, true);
    p &= mask;
}

// Works on bit positions, where the origin shift cancels out. Pixels pushed over the edge of the
// area are lost, so a move and its reverse restore the model only if nothing left it. Writing to a
// second set keeps moved pixels from being read again.
tPixels Shifted(const tPixels &p, int dx, int dy) {
    tPixels out;
    for (int y = 0; y < Side; y++)
        for (int x = 0; x < Side; x++)
            if (p[y * Side + x] && x + dx >= 0 && x + dx < Side && y + dy >= 0 && y + dy < Side)
                out[(y + dy) * Side + x + dx] = true;
    return out;
}

// Writes the rectangles in list order, so comparing with a fixed text checks the order and the
// exact way the area is split, not just the area.
std::string Describe(const tNYXComplexRect &region) {
    std::string s;
    region.ForEach([&](const tNYXRect &r) {
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + ")";
        VEX_GCC_IGNORE_END
    });
    return s.empty() ? "empty" : s;
}

// Copies the rectangles out in list order, so that Check can compare them by index and in pairs.
std::vector<tNYXRect> Rects(const tNYXComplexRect &region) {
    std::vector<tNYXRect> v;
    region.ForEach([&](const tNYXRect &r) { v.push_back(r); });
    return v;
}

// Compares edges, not areas: two empty rectangles with different edges count as different.
bool SameRect(const tNYXRect &a, const tNYXRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Checks the list's shape and that it covers exactly `model`.
void Check(tNYXComplexRect &region, const tPixels &model, const std::string &where) {
    // Adds the case and the current list to every failure reported below.
    SCOPED_TRACE(where + ": " + Describe(region));
    std::vector<tNYXRect> v = Rects(region);
    ASSERT_EQ(v.size(), region.GetCount());
    ASSERT_EQ(v.empty(), region.IsEmpty());
    // The nodes form a ring without an end marker, so the walk stops when it is back at the first
    // node. The test comes last in the loop because the start node is also the stop node. Both
    // directions of each link must agree.
    if (tNYXRegionRect *first = region.GetFirstNode()) {
        tNYXRegionRect *n = first;
        do {
            ASSERT_EQ(n->Next->Prev, n);
            ASSERT_EQ(n->Prev->Next, n);
            n = n->Next;
        } while (n != first);
    }
    for (std::size_t i = 0; i < v.size(); i++) {
        ASSERT_FALSE(NYXIsRectEmpty(v[i])) << "node " << i;
        // Equal tops are allowed; only a step back upwards breaks the order.
        if (i > 0) {
            ASSERT_LE(v[i - 1].top, v[i].top) << "node " << i;
        }
        // Every pair is compared, because the pixel comparison at the end can't see an overlap:
        // painting a pixel twice gives the same set as painting it once.
        for (std::size_t j = i + 1; j < v.size(); j++) ASSERT_FALSE(NYXRectsOverlap(v[i], v[j])) << i << " " << j;
    }
    // Has to be read before GetExtent, which computes a missing bound and marks it valid. The
    // failure text can then tell a stale cached bound from a wrongly computed one.
    const bool wasvalid = region.IsExtentValid();
    const tNYXRect bound = region.GetExtent();
    if (v.empty()) {
        EXPECT_TRUE(SameRect(bound, tNYXRect{0, 0, 0, 0}));
    } else {
        // The bound must hold every node but needn't be tight here; tests that expect exact bounds
        // compare them themselves.
        for (const tNYXRect &r : v)
            ASSERT_TRUE(bound.left <= r.left && bound.top <= r.top && bound.right >= r.right &&
                        bound.bottom >= r.bottom)
                << "bound (" << bound.left << "," << bound.top << "," << bound.right << "," << bound.bottom << ")"
                << (wasvalid ? " cached" : " computed");
    }
    tPixels covered;
    for (const tNYXRect &r : v) Paint(covered, r, true);
    // Compares inside ASSERT_TRUE and prints only the number of differing pixels; ASSERT_EQ would
    // print both sets of 65536 bits.
    ASSERT_TRUE(covered == model) << (covered ^ model).count() << " pixels differ";
}

// Adds each rectangle to the region and to the model, checking after each one
// when asked.
void OrAll(tNYXComplexRect &r, tPixels &model, const std::vector<tNYXRect> &rects, const char *what, bool check) {
    // A failed check ends only Check itself, so the remaining rectangles are still added.
    for (const tNYXRect &a : rects) {
        r.Or(a);
        Paint(model, a, true);
        if (check) Check(r, model, what);
    }
}

// Adds the rectangles one by one with Or, so touching ones may be joined and the list can be
// shorter than the arguments.
tNYXComplexRect RegionOf(std::initializer_list<tNYXRect> rects) {
    tNYXComplexRect r;
    for (const tNYXRect &rc : rects) r.Or(rc);
    return r;
}

// ---------------------------------------------------------------------------------------------------------
TEST(RectFunctions, IntersectAndUnion) {
    // The two flags are the expected return values. A rectangle in the table counts only where its
    // flag is true; otherwise the destination must keep what it held.
    struct tCase {
        tNYXRect a, b;
        bool inter;
        tNYXRect interrect;
        bool uni;
        tNYXRect unirect;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, true, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {}, true, {0, 0, 20, 10}},  // touching edges
        {{0, 0, 10, 10}, {2, 2, 4, 4}, true, {2, 2, 4, 4}, true, {0, 0, 10, 10}},
        {{0, 0, 0, 10}, {0, 0, 0, 5}, false, {}, false, {}},          // both empty, same
                                                                      // column
        {{0, 0, 0, 0}, {3, 3, 5, 5}, false, {}, true, {0, 0, 5, 5}},  // an empty one still widens
        {{-5, -5, -1, -1}, {-3, -10, 7, -2}, true, {-3, -5, -1, -2}, true, {-5, -10, 7, -1}},
    };
    for (const tCase &c : cases) {
        // Four distinct values that no result in the table has, so even a partly written
        // destination is noticed after a false return.
        const tNYXRect sentinel{99, 98, 97, 96};
        tNYXRect d = sentinel;
        EXPECT_EQ(NYXIntersectRect(&d, c.a, c.b), c.inter);
        EXPECT_TRUE(SameRect(d, c.inter ? c.interrect : sentinel));
        d = sentinel;
        EXPECT_EQ(NYXUnionRect(&d, c.a, c.b), c.uni);
        EXPECT_TRUE(SameRect(d, c.uni ? c.unirect : sentinel));
        EXPECT_EQ(NYXIntersectRect(nullptr, c.a, c.b), c.inter);
        // the destination may be one of the sources
        tNYXRect a = c.a;
        // When the result is false, the shared rectangle must still hold its source value.
        NYXIntersectRect(&a, a, c.b);
        EXPECT_TRUE(SameRect(a, c.inter ? c.interrect : c.a));
        tNYXRect b = c.b;
        NYXUnionRect(&b, c.a, b);
        EXPECT_TRUE(SameRect(b, c.uni ? c.unirect : c.b));
    }
}

TEST(ComplexRect, OrInsideANodeChangesNothing) {
    tNYXComplexRect r = RegionOf({{0, 0, 30, 30}, {40, 0, 50, 10}});
    std::vector<tNYXRegionRect *> before;
    // The empty test lets the loop begin although it starts on the node that also ends it.
    for (tNYXRegionRect *n = r.GetFirstNode(); before.empty() || n != r.GetFirstNode(); n = n->Next)
        before.push_back(n);
    r.Or(tNYXRect{10, 10, 20, 20});
    r.Or(tNYXRect{0, 0, 30, 30});
    r.Or(tNYXRect{5, 5, 5, 25});  // empty
    EXPECT_EQ(Describe(r), "(0,0,30,30)(40,0,50,10)");
    // The same node addresses show that the nodes were kept, not replaced by equal ones.
    EXPECT_EQ(r.GetFirstNode(), before[0]);
    EXPECT_EQ(r.GetFirstNode()->Next, before[1]);
}

// Rectangles added in turn, and the exact list that results.
TEST(ComplexRect, OrTable) {
    // In the results the added rectangle stays whole and the older nodes are cut around it:
    // (10,-5,20,35) splits (0,0,30,30) into a left and a right piece and comes first because its
    // top is smallest. In the last case the cut leaves (5,6,10,10), which closes the gap between
    // (0,6,5,10) and (10,6,15,10) to make (0,6,15,10).
    struct tCase {
        const char *what;
        std::vector<tNYXRect> add;
        const char *expect;
    } cases[] = {
        {"side by side, left then right", {{0, 0, 10, 10}, {10, 0, 20, 10}}, "(0,0,20,10)"},
        {"side by side, right then left", {{10, 0, 20, 10}, {0, 0, 10, 10}}, "(0,0,20,10)"},
        {"stacked: bands do not join", {{0, 0, 10, 10}, {0, 10, 10, 20}}, "(0,0,10,10)(0,10,10,20)"},
        {"unequal heights do not join", {{0, 0, 10, 10}, {10, 0, 20, 12}}, "(0,0,10,10)(10,0,20,12)"},
        {"gap filled between two", {{0, 0, 10, 10}, {20, 0, 30, 10}, {10, 0, 20, 10}}, "(0,0,30,10)"},
        {"crossing a node top to bottom", {{0, 0, 30, 30}, {10, -5, 20, 35}}, "(10,-5,20,35)(0,0,10,30)(20,0,30,30)"},
        {"corner overlap", {{0, 0, 10, 10}, {5, 5, 15, 15}}, "(0,0,10,5)(0,5,5,10)(5,5,15,15)"},
        {"empty rectangles are ignored", {{0, 0, 0, 10}, {5, 5, 4, 9}, {1, 1, 2, 2}}, "(1,1,2,2)"},
        // a cut whose leftover band joins both neighbours of its row, the node
        // after the cut among them
        {"leftover joins both neighbours",
         {{5, 0, 10, 10}, {0, 6, 5, 10}, {10, 6, 15, 10}, {4, 0, 10, 6}},
         "(4,0,10,6)(0,6,15,10)"},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.what);
        tNYXComplexRect r;
        tPixels model;
        // Checks after every added rectangle, so a broken list in between is caught even if a
        // later step would hide it.
        OrAll(r, model, c.add, c.what, true);
        EXPECT_EQ(Describe(r), c.expect);
    }
}

TEST(ComplexRect, SubTable) {
    // A hole in the middle leaves a full-width band above, a left and a right piece beside it, and
    // a full-width band below. The cases named after a part cover one side of the common bound
    // (0,0,30,30): with (-1,-1,25,40) the first node goes and the second keeps only columns
    // 25..29.
    struct tCase {
        const char *what;
        std::vector<tNYXRect> start;
        tNYXRect sub;
        const char *expect;
    } cases[] = {
        {"punch through the middle",
         {{0, 0, 30, 30}},
         {10, 10, 20, 20},
         "(0,0,30,10)(0,10,10,20)(20,10,30,20)(0,20,30,30)"},
        {"whole bound", {{0, 0, 10, 10}, {20, 20, 30, 30}}, {0, 0, 30, 30}, "empty"},
        {"beyond the whole bound", {{0, 0, 10, 10}, {20, 20, 30, 30}}, {-5, -5, 35, 35}, "empty"},
        {"right part over the full height", {{0, 0, 10, 10}, {20, 20, 30, 30}}, {5, -1, 40, 40}, "(0,0,5,10)"},
        {"left part over the full height", {{0, 0, 10, 10}, {20, 20, 30, 30}}, {-1, -1, 25, 40}, "(25,20,30,30)"},
        {"bottom part over the full width", {{0, 0, 10, 10}, {20, 20, 30, 30}}, {0, 5, 30, 30}, "(0,0,10,5)"},
        {"top part over the full width", {{0, 0, 10, 10}, {20, 20, 30, 30}}, {0, 0, 30, 25}, "(20,25,30,30)"},
        {"touching edge only", {{0, 0, 10, 10}}, {10, 0, 20, 10}, "(0,0,10,10)"},
        {"empty rectangle", {{0, 0, 10, 10}}, {2, 2, 2, 8}, "(0,0,10,10)"},
        {"apart", {{0, 0, 10, 10}}, {50, 50, 60, 60}, "(0,0,10,10)"},
        {"left edge strip", {{0, 0, 10, 10}}, {0, 0, 3, 10}, "(3,0,10,10)"},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.what);
        tNYXComplexRect r;
        tPixels model;
        // The start rectangles are added without checks; the result of Sub is checked in full.
        OrAll(r, model, c.start, c.what, false);
        r.Sub(c.sub);
        Paint(model, c.sub, false);
        Check(r, model, c.what);
        EXPECT_EQ(Describe(r), c.expect);
    }
}

TEST(ComplexRect, SubToEmptyAndReuse) {
    tNYXComplexRect r = RegionOf({{0, 0, 10, 10}});
    r.Sub(tNYXRect{0, 0, 10, 10});
    EXPECT_TRUE(r.IsEmpty());
    // An emptied region must report a zero bound, not the bound of the nodes it had.
    EXPECT_TRUE(SameRect(r.GetExtent(), tNYXRect{0, 0, 0, 0}));
    r.Or(tNYXRect{3, 3, 4, 4});
    EXPECT_EQ(Describe(r), "(3,3,4,4)");
    // The old zero bound must not be joined in, or this would give (0,0,4,4).
    EXPECT_TRUE(SameRect(r.GetExtent(), tNYXRect{3, 3, 4, 4}));
}

TEST(ComplexRect, And) {
    tNYXComplexRect r = RegionOf({{0, 0, 10, 10}, {20, 20, 30, 30}});
    tNYXRegionRect *first = r.GetFirstNode();
    r.And(tNYXRect{0, 0, 30, 30});  // holds the bound: nothing changes
    // The same first node shows that the list was left alone, not rebuilt with equal content.
    EXPECT_EQ(r.GetFirstNode(), first);
    EXPECT_EQ(Describe(r), "(0,0,10,10)(20,20,30,30)");
    r.And(tNYXRect{5, 5, 25, 25});
    // Each node is cut by itself: (0,0,10,10) keeps (5,5,10,10) and (20,20,30,30) keeps
    // (20,20,25,25).
    EXPECT_EQ(Describe(r), "(5,5,10,10)(20,20,25,25)");
    EXPECT_TRUE(SameRect(r.GetExtent(), tNYXRect{5, 5, 25, 25}));
    r.And(tNYXRect{0, 0, 12, 12});  // one node goes
    EXPECT_EQ(Describe(r), "(5,5,10,10)");
    // The bound has to shrink when the node that reached to 25 is gone.
    EXPECT_TRUE(SameRect(r.GetExtent(), tNYXRect{5, 5, 10, 10}));
    r.And(tNYXRect{7, 7, 7, 9});  // empty rectangle: nothing left
    EXPECT_TRUE(r.IsEmpty());
    tNYXComplexRect s = RegionOf({{0, 0, 10, 10}});
    s.And(tNYXRect{10, 0, 20, 10});  // touching only
    EXPECT_TRUE(s.IsEmpty());
    s.And(tNYXRect{0, 0, 5, 5});  // on an empty region
    EXPECT_TRUE(s.IsEmpty());
}

TEST(ComplexRect, OffsetCopyAndMerge) {
    tNYXComplexRect e;
    // Moving a region without nodes must not move its zero bound to (5, 7).
    e.Offset(5, 7);
    EXPECT_TRUE(SameRect(e.GetExtent(), tNYXRect{0, 0, 0, 0}));

    tNYXComplexRect r = RegionOf({{0, 0, 10, 10}, {5, 10, 20, 15}, {30, 0, 40, 3}});
    const std::string listed = Describe(r);
    // Makes the bound of the source valid first, so the check after the copy shows that this state
    // isn't taken over.
    r.GetExtent();
    tNYXComplexRect copy(r);
    EXPECT_FALSE(copy.IsExtentValid());
    EXPECT_EQ(Describe(copy), listed);
    EXPECT_TRUE(SameRect(copy.GetExtent(), tNYXRect{0, 0, 40, 15}));
    EXPECT_TRUE(copy.IsExtentValid());

    copy.Offset(-3, 4);
    // The rectangle added last stands second, because the list is ordered by top and not by time
    // of adding.
    EXPECT_EQ(Describe(copy), "(-3,4,7,14)(27,4,37,7)(2,14,17,19)");
    EXPECT_TRUE(SameRect(copy.GetExtent(), tNYXRect{-3, 4, 37, 19}));

    tNYXComplexRect moved;
    // The move comes before the clip: (30,0,40,3) becomes (32,1,42,4) and is then cut at 35.
    // Clipping first would have ended it at 37.
    moved.CopyWithOffsets(r, tNYXRect{0, 0, 35, 100}, 2, 1);
    EXPECT_EQ(Describe(moved), "(2,1,12,11)(32,1,35,4)(7,11,22,16)");
    EXPECT_TRUE(SameRect(moved.GetExtent(), tNYXRect{2, 1, 35, 16}));
    tNYXComplexRect none;
    none.CopyWithOffsets(r, tNYXRect{100, 100, 200, 200}, 0, 0);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.IsExtentValid());

    tNYXComplexRect apart = RegionOf({{100, 100, 110, 110}});
    apart.Merge(r);
    EXPECT_TRUE(SameRect(apart.GetExtent(), tNYXRect{0, 0, 110, 110}));
    // The one node already there and the three from r; the source keeps its own nodes, as the next
    // merge from it shows.
    EXPECT_EQ(apart.GetCount(), 4u);
    tNYXComplexRect into;
    into.Merge(r);
    EXPECT_EQ(Describe(into), listed);
}

TEST(ComplexRect, SetNodeCountAndAssignment) {
    tNYXComplexRect r;
    // Only the number of nodes matters here; their rectangles are not looked at.
    r.SetNodeCount(3);
    EXPECT_EQ(r.GetCount(), 3u);
    r.SetNodeCount(1);
    EXPECT_EQ(r.GetCount(), 1u);
    r.SetNodeCount(0);
    EXPECT_TRUE(r.IsEmpty());
    tNYXComplexRect a = RegionOf({{0, 0, 4, 4}, {8, 8, 9, 9}});
    tNYXComplexRect b = RegionOf({{1, 1, 2, 2}});
    b = a;
    EXPECT_EQ(Describe(b), Describe(a));
    const tNYXComplexRect &same = b; // an assignment to itself, through a second name
    b = same;
    EXPECT_EQ(Describe(b), Describe(a));
}

// Whole regions given to their own operations.
TEST(ComplexRect, SelfOperands) {
    tNYXComplexRect r = RegionOf({{0, 0, 4, 4}, {8, 8, 9, 9}});
    const std::string listed = Describe(r);
    // The operand is the very list being changed, so a walk over it must cope with its own edits.
    // Adding a region to itself must leave the list as it was.
    r.Or(r);
    r.Merge(r);
    EXPECT_EQ(Describe(r), listed);
    // The copy is added to what is there: (0,0,4,4) and its copy (2,0,6,4) cover (0,0,6,4), while
    // (8,8,9,9) gets (10,8,11,9) beside it, with column 9 free between them.
    r.CopyWithOffsets(r, tNYXRect{-100, -100, 100, 100}, 2, 0);
    tPixels model;
    Paint(model, {0, 0, 6, 4}, true);
    Paint(model, {8, 8, 9, 9}, true);
    Paint(model, {10, 8, 11, 9}, true);
    Check(r, model, "self copy");
    r.Sub(r);
    EXPECT_TRUE(r.IsEmpty());
}

TEST(ComplexRect, PoolKeepsItsNodesWhileTheHolderKeepsOne) {
    { tNYXComplexRect warm = RegionOf({{0, 0, 1, 1}}); }
    // nodes out of the pool: the holder's (and those of any region alive
    // elsewhere)
    const std::size_t held = NYXGetRegionNodesAllocated() - NYXGetRegionNodesFree();
    EXPECT_GE(held, 1u);
    {
        std::vector<tNYXComplexRect> regions(4);
        // The single pixels lie at (2i, i), each on its own row and with a free column between
        // them, so none can join. All 600 therefore need a node of their own, 150 in each region.
        for (int i = 0; i < 600; i++) regions[i % 4].Or(tNYXRect{i * 2, i, i * 2 + 1, i + 1});
        EXPECT_GE(NYXGetRegionNodesAllocated(), 600u);
    }
    // every region is gone: the nodes are back on the free list and the pool
    // stays
    EXPECT_GE(NYXGetRegionNodesAllocated(), 600u);
    // As many nodes are in use as before, so the destroyed regions gave all of theirs back.
    EXPECT_EQ(NYXGetRegionNodesAllocated() - NYXGetRegionNodesFree(), held);
}

// ---------------------------------------------------------------------------------------------------------
// Random operations on small rectangles, each checked against the model.
class tRandomRects {
public:
    explicit tRandomRects(unsigned seed) : Gen(seed) {}
    // Both ends are included. The standard doesn't fix how the distribution maps the generator, so
    // the same seed can give other rectangles with another standard library.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Gen); }
    // Left and top lie in 0..63, and right and bottom are cut at 64, so everything stays well
    // inside the model. On the coarse grid the edges are multiples of 4: left 60 with width 24
    // ends at 64. One time in 16 the width is negated, which gives an inverted rectangle; a width
    // or height of 0 is empty too.
    tNYXRect Rect() {
        // mostly small rectangles on a coarse grid (so edges often touch),
        // sometimes empty ones
        const int grid = Int(0, 1) ? 4 : 1;
        int l = Int(0, 63 / grid) * grid, t = Int(0, 63 / grid) * grid;
        int w = Int(0, 24 / grid) * grid, h = Int(0, 24 / grid) * grid;
        if (Int(0, 15) == 0) w = -w;
        return tNYXRect{l, t, std::min(l + w, 64), std::min(t + h, 64)};
    }
    std::mt19937 Gen;
};

// A region and the pixels it should cover. Every change to one has to be made to the other before
// the next Check.
struct tModelRegion {
    tNYXComplexRect Region;
    tPixels Pixels;
};

// Empties both sides before filling, so nothing is left from an earlier step.
void FillRandom(tRandomRects &rnd, tModelRegion &m, int count) {
    m.Region.Clear();
    m.Pixels.reset();
    for (int i = 0; i < count; i++) {
        tNYXRect r = rnd.Rect();
        m.Region.Or(r);
        if (!NYXIsRectEmpty(r)) Paint(m.Pixels, r, true);
    }
}

TEST(ComplexRect, RandomOperationsMatchThePixelModel) {
    tRandomRects rnd(20261214);
    for (int run = 0; run < 120; run++) {
        tModelRegion a, b;
        FillRandom(rnd, a, rnd.Int(0, 6));
        for (int step = 0; step < 60; step++) {
            const int op = rnd.Int(0, 10);
            const std::string where =
                "run " + std::to_string(run) + " step " + std::to_string(step) + " op " + std::to_string(op);
            // Only operations 5 to 8 take a second region, so b is drawn anew just for them.
            if (op >= 5 && op <= 8) FillRandom(rnd, b, rnd.Int(0, 5));
            tNYXRect r = rnd.Rect();
            switch (op) {
            case 0:
            case 1:
                a.Region.Or(r);
                if (!NYXIsRectEmpty(r)) Paint(a.Pixels, r, true);
                break;
            case 2:
            case 3:
                a.Region.Sub(r);
                if (!NYXIsRectEmpty(r)) Paint(a.Pixels, r, false);
                break;
            case 4:
                a.Region.And(r);
                // Cutting with an empty rectangle must leave nothing.
                if (NYXIsRectEmpty(r))
                    a.Pixels.reset();
                else
                    Keep(a.Pixels, r);
                break;
            case 5:
                a.Region.Or(b.Region);
                a.Pixels |= b.Pixels;
                break;
            case 6:
                a.Region.Sub(b.Region);
                a.Pixels &= ~b.Pixels;
                break;
            case 7:
                a.Region.Merge(b.Region);
                a.Pixels |= b.Pixels;
                break;
            case 8: {
                // With moves of up to 20, pixels of b stay within -20..84, inside the model. The
                // clip r then brings them back to 0..64, so the area doesn't drift from step to
                // step.
                const int dx = rnd.Int(-20, 20), dy = rnd.Int(-20, 20);
                const bool fresh = rnd.Int(0, 1);
                // Covers both uses of the copy: into an empty region and on top of existing nodes.
                if (fresh) {
                    a.Region.Clear();
                    a.Pixels.reset();
                }
                a.Region.CopyWithOffsets(b.Region, r, dx, dy);
                // Repeats the order of CopyWithOffsets on the pixels: move first, then clip.
                tPixels moved = Shifted(b.Pixels, dx, dy);
                if (NYXIsRectEmpty(r))
                    moved.reset();
                else
                    Keep(moved, r);
                a.Pixels |= moved;
                break;
            }
            case 9: {
                // moves out and back, so the region stays inside the model's area
                const int dx = rnd.Int(-30, 30), dy = rnd.Int(-30, 30);
                a.Region.Offset(dx, dy);
                Check(a.Region, Shifted(a.Pixels, dx, dy), where + " moved");
                a.Region.Offset(-dx, -dy);
                break;
            }
            case 10: {
                // Goes through the copy constructor and then back through the assignment; the copy
                // is checked in between, and the region must come out with the same pixels.
                tNYXComplexRect copy(a.Region);
                Check(copy, a.Pixels, where + " copy");
                a.Region = copy;
                break;
            }
            }
            Check(a.Region, a.Pixels, where);
            // A failed assertion inside Check returns only from Check. Without this test the run
            // would go on with a broken region and bury the first failure.
            if (HasFatalFailure()) return;
        }
    }
}

// Bursts of many tiny updates in a row, the way drawing reports them, with
// removals between.
TEST(ComplexRect, RandomPixelBursts) {
    tRandomRects rnd(7);
    tModelRegion a;
    // The region isn't cleared between bursts, so the list grows more and more scattered while
    // pixels are added and areas cut out.
    for (int burst = 0; burst < 40; burst++) {
        for (int i = 0; i < 200; i++) {
            const int x = rnd.Int(0, 63), y = rnd.Int(0, 63);
            const tNYXRect r{x, y, x + 1, y + rnd.Int(1, 2)};
            a.Region.Or(r);
            Paint(a.Pixels, r, true);
        }
        // Checked once per burst and not per pixel, since Check compares every pair of nodes.
        Check(a.Region, a.Pixels, "burst " + std::to_string(burst));
        const tNYXRect r = rnd.Rect();
        a.Region.Sub(r);
        if (!NYXIsRectEmpty(r)) Paint(a.Pixels, r, false);
        Check(a.Region, a.Pixels, "burst sub " + std::to_string(burst));
        if (HasFatalFailure()) return;
    }
}
// The same kind of run beside pixman's regions: after every step both cover the same pixels.
class tPixmanRegion {
public:
    tPixmanRegion() { pixman_region32_init(&R); }
    ~tPixmanRegion() { pixman_region32_fini(&R); }
    // A copied struct would share the pointer to pixman's box storage, and both destructors would
    // release it.
    tPixmanRegion(const tPixmanRegion &) = delete;
    tPixmanRegion &operator=(const tPixmanRegion &) = delete;
    void Or(const tNYXRect &r) {
        // pixman takes width and height as unsigned, so an inverted rectangle would turn into a
        // huge one; empty ones are dropped before the call.
        if (!NYXIsRectEmpty(r)) pixman_region32_union_rect(&R, &R, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    void Sub(const tNYXRect &r) {
        if (NYXIsRectEmpty(r)) return;
        // A temporary region holds the rectangle to subtract and must be released after use.
        pixman_region32_t s;
        pixman_region32_init_rect(&s, r.left, r.top, r.right - r.left, r.bottom - r.top);
        pixman_region32_subtract(&R, &R, &s);
        pixman_region32_fini(&s);
    }
    void And(const tNYXRect &r) {
        if (NYXIsRectEmpty(r)) {
            // Clearing keeps the region initialised, so it can be used further and released by the
            // destructor.
            pixman_region32_clear(&R);
            return;
        }
        pixman_region32_intersect_rect(&R, &R, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    void Or(const tPixmanRegion &o) { pixman_region32_union(&R, &R, &o.R); }
    void Sub(const tPixmanRegion &o) { pixman_region32_subtract(&R, &R, &o.R); }
    void Offset(int dx, int dy) { pixman_region32_translate(&R, dx, dy); }
    // Paints pixman's boxes into a pixel set. The two sides may split the same area differently,
    // so only pixels can be compared, not lists. The box array belongs to the region and must not
    // be released here.
    tPixels Pixels() const {
        tPixels p;
        int n = 0;
        const pixman_box32_t *b = pixman_region32_rectangles(const_cast<pixman_region32_t *>(&R), &n);
        for (int i = 0; i < n; i++) Paint(p, tNYXRect{b[i].x1, b[i].y1, b[i].x2, b[i].y2}, true);
        return p;
    }
    pixman_region32_t R;
};

TEST(ComplexRect, RandomOperationsMatchPixman) {
    tRandomRects rnd(4096);
    for (int run = 0; run < 200; run++) {
        tNYXComplexRect a;
        tPixmanRegion pa;
        for (int step = 0; step < 50; step++) {
            const std::string where = "run " + std::to_string(run) + " step " + std::to_string(step);
            tNYXComplexRect b;
            tPixmanRegion pb;
            // Each rectangle goes to both sides, so b and pb describe the same area, which may be
            // empty.
            for (int i = rnd.Int(0, 4); i > 0; i--) {
                const tNYXRect r = rnd.Rect();
                b.Or(r);
                pb.Or(r);
            }
            const tNYXRect r = rnd.Rect();
            switch (rnd.Int(0, 7)) {
            case 0:
            case 1:
                a.Or(r);
                pa.Or(r);
                break;
            case 2:
            case 3:
                a.Sub(r);
                pa.Sub(r);
                break;
            case 4:
                a.And(r);
                pa.And(r);
                break;
            case 5:
                a.Merge(b);
                // Merge is a union as far as the pixels go, so pixman's plain union is its
                // counterpart.
                pa.Or(pb);
                break;
            case 6:
                a.Sub(b);
                pa.Sub(pb);
                break;
            case 7: {
                // a fresh region of b moved and clipped, then moved back by Offset
                const int dx = rnd.Int(-16, 16), dy = rnd.Int(-16, 16);
                a.Clear();
                a.CopyWithOffsets(b, r, dx, dy);
                pb.Offset(dx, dy);
                pb.And(r);
                a.Offset(-dx, -dy);
                pb.Offset(-dx, -dy);
                // Replaces pa completely, as the Clear above did for a. The move back by up to 16
                // leaves the area within -16..80, still inside the model.
                pixman_region32_copy(&pa.R, &pb.R);
                break;
            }
            }
            Check(a, pa.Pixels(), where);
            if (HasFatalFailure()) return;
        }
    }
}
}  // namespace
