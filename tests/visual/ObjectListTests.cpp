// The object list: changes made during a walk (adds, removals, moves, compaction, nested walks) leave the
// walk on the entries it began with, less the removed ones; and plain list upkeep.
#include "visual/NYXObjectList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {
// Only the addresses of these ints serve as list entries; their values are never read. Which turns
// an entry back into its index by pointer subtraction, so it may be given nothing but pointers
// from Item, and never null.
int Items[8];
void *Item(int i) { return &Items[i]; }
int Which(void *p) { return (int)(static_cast<int *>(p) - Items); }

// Walk lists what ForEach hands out, which leaves removed entries out, while Slots reads by index
// and so shows a removed entry as -1 until compaction.
std::vector<int> Walk(tVoidObjectList &l) {
    std::vector<int> seen;
    l.ForEach([&](void *p) { seen.push_back(Which(p)); });
    return seen;
}

std::vector<int> Slots(tVoidObjectList &l) {
    std::vector<int> v;
    for (std::size_t i = 0; i < l.GetCount(); i++) v.push_back(l.Get(i) ? Which(l.Get(i)) : -1);
    return v;
}

tVoidObjectList &Fill(tVoidObjectList &l, int n) {
    for (int i = 0; i < n; i++) l.Add(Item(i));
    return l;
}

TEST(ObjectList, UpkeepAndCompaction) {
    tVoidObjectList l;
    EXPECT_EQ(l.Find(nullptr), -1);
    Fill(l, 4);
    EXPECT_EQ(l.GetCapacity(), 65u);
    EXPECT_EQ(l.Find(Item(2)), 2);
    EXPECT_EQ(l.Find(Item(5)), -1);
    EXPECT_TRUE(l.Remove(Item(1)));
    EXPECT_FALSE(l.Remove(Item(1)));
    EXPECT_FALSE(l.Remove(nullptr));
    EXPECT_EQ(Slots(l), (std::vector<int>{0, -1, 2, 3}));  // left as a null slot until compaction
    EXPECT_EQ(l.Find(nullptr), -1);
    l.Compact();
    EXPECT_EQ(Slots(l), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(l.GetCapacity(), 3u);
    // The target index counts in the list without the moved entry: taking 0 out of {0, 2, 3}
    // leaves {2, 3}, and slot 2 of that is the end.
    l.Move(0, 2);
    EXPECT_EQ(Slots(l), (std::vector<int>{2, 3, 0}));
    l.Move(2, 1);
    EXPECT_EQ(Slots(l), (std::vector<int>{2, 0, 3}));
    l.Move(1, 7);  // outside: nothing
    EXPECT_EQ(Slots(l), (std::vector<int>{2, 0, 3}));
    EXPECT_THROW(l.Get(3), std::out_of_range);
    for (int i : {2, 0, 3}) l.Remove(Item(i));
    l.Compact();
    EXPECT_EQ(l.GetCount(), 0u);
    EXPECT_EQ(l.GetCapacity(), 0u);
    EXPECT_TRUE(Walk(l).empty());
}

// What a walk sees when its callback changes the list at the first entry.
TEST(ObjectList, ChangesDuringAWalk) {
    struct tCase {
        const char *what;
        void (*change)(tVoidObjectList &);
        // An empty after means that the list is not checked once the walk is over.
        std::vector<int> seen, after;
    } cases[] = {
        {"add", [](tVoidObjectList &l) { l.Add(Item(5)); }, {0, 1, 2, 3}, {0, 1, 2, 3, 5}},
        {"remove a later one", [](tVoidObjectList &l) { l.Remove(Item(2)); }, {0, 1, 3}, {0, 1, 3}},
        {"remove the current one", [](tVoidObjectList &l) { l.Remove(Item(0)); }, {0, 1, 2, 3}, {1, 2, 3}},
        {"move", [](tVoidObjectList &l) { l.Move(3, 0); }, {0, 1, 2, 3}, {3, 0, 1, 2}},
        {"remove and compact",
         [](tVoidObjectList &l) {
             l.Remove(Item(1));
             l.Compact();
         },
         {0, 2, 3},
         {0, 2, 3}},
        {"set a slot", [](tVoidObjectList &l) { l.Set(2, Item(6)); }, {0, 1, 2, 3}, {0, 1, 6, 3}},
        {"many adds (the live list moves)",
         [](tVoidObjectList &l) {
             // Four entries in a capacity of 65 leave room for 61 more, so 300 adds force the
             // storage to grow while the walk is reading it.
             for (int i = 0; i < 300; i++) l.Add(Item(7));
         },
         {0, 1, 2, 3},
         {}},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.what);
        tVoidObjectList l;
        Fill(l, 4);
        std::vector<int> seen;
        l.ForEach([&](void *p) {
            // The entry is noted after this test, so the change runs once, at the first entry.
            if (seen.empty()) c.change(l);
            seen.push_back(Which(p));
            EXPECT_TRUE(l.IsLocked());
        });
        EXPECT_FALSE(l.IsLocked());
        EXPECT_EQ(seen, c.seen);
        if (!c.after.empty()) {
            EXPECT_EQ(Walk(l), c.after);
        }
    }
}

TEST(ObjectList, NestedWalksAndThrowingCallbacks) {
    tVoidObjectList l;
    Fill(l, 3);
    std::vector<int> inner;
    l.ForEach([&](void *p) {
        // Only the outer walk's first entry changes the list and starts the inner walk.
        if (Which(p) != 0) return;
        l.Add(Item(4));
        l.Remove(Item(2));
        // a walk inside a changed walk sees the same view: no entry added since, none removed
        l.ForEach([&](void *q) { inner.push_back(Which(q)); });
    });
    // Entry 2 was removed and 4 added after the outer walk began, so the inner one sees neither.
    EXPECT_EQ(inner, (std::vector<int>{0, 1}));
    EXPECT_EQ(Walk(l), (std::vector<int>{0, 1, 4}));

    // The first callback throws, so 5 is added just once; the add lasts, and the lock must be
    // released as the exception passes through.
    EXPECT_THROW(l.ForEach([&](void *) {
        l.Add(Item(5));
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_FALSE(l.IsLocked());
    EXPECT_EQ(Walk(l), (std::vector<int>{0, 1, 4, 5}));
}
}  // namespace
