// The chained hash table and the LRU hash cache templates.
#include "VEXHash.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A key that counts its live copies, so that leaks and double releases show.
struct tCountedKey
{
	static int Live;
	int Id;
	tCountedKey(int id) : Id(id) { Live++; }
	tCountedKey(const tCountedKey &o) : Id(o.Id) { Live++; }
	tCountedKey &operator=(const tCountedKey &) = default;
	~tCountedKey() { Live--; }
	bool operator==(const tCountedKey &o) const { return Id == o.Id; }
};
int tCountedKey::Live = 0;

// The hash is the id itself, so tests choose buckets and collisions: ids 5, 5 + 8, 5 + 16 share bucket
// 5 of an 8-bucket table.
struct tIdHash
{
	static vex_uint32 Hash(const tCountedKey &k) { return static_cast<vex_uint32>(k.Id); }
};

using tSmallTable = tVEXHashTable<tCountedKey, std::string, tIdHash, 8>;
using tSmallCache = tVEXHashCache<tCountedKey, std::string, tIdHash, 8>;

template <typename T>
std::vector<int> NewestToOldest(const T &t)
{
	std::vector<int> ids;
	for (auto *e = t.GetNewest(); e; e = e->GetOlder()) ids.push_back(e->GetKey().Id);
	return ids;
}

class HashTable : public ::testing::Test
{
protected:
	void SetUp() override { tCountedKey::Live = 0; }
	void TearDown() override { EXPECT_EQ(tCountedKey::Live, 0); }
};

TEST_F(HashTable, HashFunctions)
{
	// Published values of the one-at-a-time hash over single-byte texts.
	const vex_char a[] = u"a";
	EXPECT_EQ(VEXHashUnits(a, 1), 0xCA2E9442u);
	std::u16string fox = u"The quick brown fox jumps over the lazy dog";
	EXPECT_EQ(VEXHashUnits(fox.data(), fox.size()), 0x519E91F5u);
	EXPECT_EQ(VEXHashUnits(nullptr, 0), 0u);
	EXPECT_EQ(VEXHashUnits(a, 0), 0u);
	// A unit above 255 is one unit, not two bytes.
	const vex_char wide[] = {0x3042, 0};
	const vex_uint8 bytes[] = {0x42, 0x30};
	EXPECT_NE(VEXHashUnits(wide, 1), VEXHashOneAtATime(bytes, 2));
	// The one-pass form over a terminated text is the hash of the units before the terminator.
	const vex_char cut[] = {u'k', 0x3042, 0, u'x', 0};
	for (const vex_char *text : {a, fox.c_str(), wide, cut, u""})
		EXPECT_EQ(VEXHashOneAtATimeTerminated(text), VEXHashOneAtATime(text, std::char_traits<vex_char>::length(text)));
	// Pointer keys hash every byte of the address.
	void *p1 = reinterpret_cast<void *>(std::uintptr_t(0x1000));
	void *p2 = reinterpret_cast<void *>(std::uintptr_t(0x1000) | (std::uintptr_t(1) << (sizeof(void *) * 8 - 4)));
	EXPECT_NE(tVEXHashFunc<void *>::Hash(p1), tVEXHashFunc<void *>::Hash(p2));
	EXPECT_NE(tVEXHashFunc<void *>::Hash(nullptr), 0u);
}

TEST_F(HashTable, ChainsInOneBucket)
{
	tSmallTable t;
	t.Add(5, "a");
	t.Add(13, "b");
	t.Add(21, "c");
	EXPECT_EQ(t.GetCount(), 3u);
	ASSERT_NE(t.Find(5), nullptr);
	EXPECT_TRUE(t.Find(5)->IsEmbedded());
	EXPECT_EQ(t.Find(13)->GetValue(), "b");
	EXPECT_FALSE(t.Find(13)->IsEmbedded());
	EXPECT_EQ(t.Find(29), nullptr);
	// Same hash, different key: the key decides.
	EXPECT_EQ(t.FindWithHash(tCountedKey(6), 5), nullptr);

	// The embedded entry may be free while the chain is in use, and is reused by the next add.
	EXPECT_TRUE(t.Delete(5));
	EXPECT_FALSE(t.Delete(5));
	EXPECT_EQ(t.Find(5), nullptr);
	EXPECT_EQ(t.Find(21)->GetValue(), "c");
	EXPECT_EQ(t.Find(13)->GetValue(), "b");
	auto *e = t.Add(29, "d");
	EXPECT_TRUE(e->IsEmbedded());
	EXPECT_EQ(t.GetCount(), 3u);
	EXPECT_EQ(NewestToOldest(t), (std::vector<int>{29, 21, 13}));
	// Deleting from the middle of a chain keeps the rest reachable.
	EXPECT_TRUE(t.Delete(21));
	EXPECT_EQ(t.Find(13)->GetValue(), "b");
	EXPECT_EQ(t.Find(29)->GetValue(), "d");
	EXPECT_EQ(NewestToOldest(t), (std::vector<int>{29, 13}));
}

TEST_F(HashTable, ReAddingKeepsTheEntryTakesTheValueAndBecomesNewest)
{
	tSmallTable t;
	auto *first = t.Add(1, "one");
	t.Add(9, "nine");
	t.Add(2, "two");
	auto *again = t.Add(1, "uno");
	EXPECT_EQ(first, again);
	EXPECT_EQ(t.GetCount(), 3u);
	EXPECT_EQ(t.Find(1)->GetValue(), "uno");
	EXPECT_EQ(NewestToOldest(t), (std::vector<int>{1, 2, 9}));
	// Re-adding a chained entry works the same.
	t.Add(9, "nueve");
	EXPECT_EQ(NewestToOldest(t), (std::vector<int>{9, 1, 2}));
	EXPECT_EQ(t.GetOldest()->GetKey().Id, 2);
	EXPECT_EQ(t.GetOldest()->GetNewer()->GetKey().Id, 1);
	// A plain find does not reorder; a touching one does.
	t.Find(2);
	EXPECT_EQ(t.GetNewest()->GetKey().Id, 9);
	t.FindAndTouch(2);
	EXPECT_EQ(NewestToOldest(t), (std::vector<int>{2, 9, 1}));
}

TEST_F(HashTable, DropOldestAndClearReleaseEveryKeyOnce)
{
	tSmallTable t;
	for (int i = 0; i < 40; i++) t.Add(i, std::to_string(i));
	EXPECT_EQ(tCountedKey::Live, 40);
	EXPECT_EQ(t.DropOldest(5), 5);
	EXPECT_EQ(tCountedKey::Live, 35);
	EXPECT_EQ(t.Find(4), nullptr);
	EXPECT_NE(t.Find(5), nullptr);
	EXPECT_EQ(t.DropOldest(0), 0);
	EXPECT_EQ(t.DropOldest(100), 35);
	EXPECT_EQ(t.GetCount(), 0u);
	EXPECT_EQ(t.GetNewest(), nullptr);
	EXPECT_EQ(t.GetOldest(), nullptr);
	EXPECT_EQ(tCountedKey::Live, 0);

	for (int i = 0; i < 40; i++) t.Add(i * 8, "same bucket");
	t.Clear();
	EXPECT_EQ(t.GetCount(), 0u);
	EXPECT_EQ(tCountedKey::Live, 0);
	t.Add(3, "after clear");
	EXPECT_EQ(t.Find(3)->GetValue(), "after clear");
	// The destructor releases what is left (checked in TearDown).
}

// Random operations against a reference model, bucket collisions included.
TEST_F(HashTable, MatchesAReferenceModel)
{
	tSmallTable t;
	std::map<int, std::string> model;
	std::mt19937 rng(7);
	for (int step = 0; step < 20000; step++) {
		int id = static_cast<int>(rng() % 64);
		switch (rng() % 3) {
		case 0:
			t.Add(id, std::to_string(step));
			model[id] = std::to_string(step);
			break;
		case 1:
			ASSERT_EQ(t.Delete(id), model.erase(id) == 1);
			break;
		default: {
			auto *e = t.Find(id);
			auto it = model.find(id);
			ASSERT_EQ(e != nullptr, it != model.end());
			if (e) {
				ASSERT_EQ(e->GetValue(), it->second);
			}
		}
		}
		ASSERT_EQ(t.GetCount(), model.size());
	}
	EXPECT_EQ(NewestToOldest(t).size(), model.size());
}

TEST_F(HashTable, CacheForgetsTheLeastRecentlyUsed)
{
	tSmallCache c(3);
	c.Add(1, "a");
	c.Add(2, "b");
	c.Add(3, "c");
	c.FindAndTouch(1); // 1 is now the most recently used
	c.Add(4, "d");
	EXPECT_EQ(c.GetCount(), 3u);
	EXPECT_EQ(c.Find(2), nullptr);
	EXPECT_EQ(NewestToOldest(c), (std::vector<int>{4, 1, 3}));
	// Re-adding refreshes without growing.
	c.Add(3, "c2");
	c.Add(5, "e");
	EXPECT_EQ(NewestToOldest(c), (std::vector<int>{5, 3, 4}));
	EXPECT_EQ(tCountedKey::Live, 3);

	// Lowering the limit forgets the excess at once; a limit of 0 keeps nothing.
	c.SetMaxCount(1);
	EXPECT_EQ(NewestToOldest(c), (std::vector<int>{5}));
	c.SetMaxCount(0);
	EXPECT_EQ(c.GetCount(), 0u);
	EXPECT_EQ(c.Add(6, "f"), nullptr);
	EXPECT_EQ(c.GetCount(), 0u);
	EXPECT_EQ(tCountedKey::Live, 0);
}

// The value's destructor may reach the table again (a cached object that drops other entries when it
// goes): the entry has left every list by then.
TEST_F(HashTable, ValueDestructorSeesAConsistentTable)
{
	struct tReentrant;
	using tTable = tVEXHashTable<tCountedKey, tReentrant, tIdHash, 8>;
	struct tReentrant
	{
		tTable *Owner = nullptr;
		~tReentrant()
		{
			if (Owner) Owner->DropOldest(1);
		}
	};
	tTable t;
	t.Add(1, tReentrant{});
	t.Add(9, tReentrant{});
	t.Add(17, tReentrant{});
	t.Find(17)->GetValue().Owner = &t; // dropping 17 drops the then oldest as well
	t.Delete(17);
	EXPECT_EQ(t.GetCount(), 1u);
	EXPECT_EQ(NewestToOldest(t), (std::vector<int>{9}));
}

} // namespace
