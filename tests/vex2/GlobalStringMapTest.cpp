// The global string map: interning, hint words, forgetting the oldest, lifetime of the map.
#include "VEXGlobalStringMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ttstr Text(const std::u16string &s)
{
	return ttstr(s.c_str());
}

ttstr Numbered(int i)
{
	std::u16string s = u"name";
	for (char c : std::to_string(i)) s += static_cast<char16_t>(c);
	return Text(s);
}

class GlobalStringMap : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(VEXGetGlobalStringMap(), nullptr);
		VEXAddRefGlobalStringMap();
	}
	void TearDown() override
	{
		VEXReleaseGlobalStringMap();
		EXPECT_EQ(VEXGetGlobalStringMap(), nullptr);
	}
};

TEST_F(GlobalStringMap, EqualTextsShareTheFirstRecordWhichCarriesTheHash)
{
	ttstr first = Text(u"member");
	ttstr second = Text(u"member");
	ASSERT_NE(first.AsVariantStringNoAddRef(), second.AsVariantStringNoAddRef());

	ttstr a = VEXMapGlobalStringMap(first);
	ttstr b = VEXMapGlobalStringMap(second);
	EXPECT_EQ(a.AsVariantStringNoAddRef(), first.AsVariantStringNoAddRef());
	EXPECT_EQ(b.AsVariantStringNoAddRef(), first.AsVariantStringNoAddRef());
	EXPECT_EQ(*first.GetHint(), tVEXHashFunc<tVEXString>::Hash(first));
	EXPECT_NE(*first.GetHint(), 0u);
	EXPECT_EQ(*second.GetHint(), 0u);
}

TEST_F(GlobalStringMap, EmptyString)
{
	ttstr empty;
	EXPECT_TRUE(VEXMapGlobalStringMap(empty).IsEmpty());
	EXPECT_TRUE(VEXMapGlobalStringMap(empty).IsEmpty());
	EXPECT_EQ(tVEXHashFunc<tVEXString>::Hash(empty), 0u);
	EXPECT_EQ(VEXGetGlobalStringMap()->GetTable().GetCount(), 1u);
}

// The map keeps 5000 strings: the 5001st distinct one pushes out the oldest, while a string mapped
// again in between counts as recent and stays.
TEST_F(GlobalStringMap, ForgetsTheLeastRecentlyMapped)
{
	std::vector<ttstr> originals;
	for (int i = 0; i < 5001; i++) {
		originals.push_back(Numbered(i));
		if (i == 4000) VEXMapGlobalStringMap(Numbered(1)); // touches string 1
		VEXMapGlobalStringMap(originals.back());
	}
	const auto &table = VEXGetGlobalStringMap()->GetTable();
	EXPECT_EQ(table.GetCount(), 5000u);

	// String 0 was dropped: an equal text now gets the new record.
	ttstr again = Text(originals[0].c_str());
	EXPECT_EQ(VEXMapGlobalStringMap(again).AsVariantStringNoAddRef(), again.AsVariantStringNoAddRef());
	// String 1 had been refreshed and string 2 was the oldest when "again" came in: 1 stays, 2 went.
	ttstr one = Text(originals[1].c_str());
	EXPECT_EQ(VEXMapGlobalStringMap(one).AsVariantStringNoAddRef(), originals[1].AsVariantStringNoAddRef());
	ttstr two = Text(originals[2].c_str());
	EXPECT_EQ(VEXMapGlobalStringMap(two).AsVariantStringNoAddRef(), two.AsVariantStringNoAddRef());
	// The newest original is still the interned one.
	ttstr last = Text(originals[5000].c_str());
	EXPECT_EQ(VEXMapGlobalStringMap(last).AsVariantStringNoAddRef(), originals[5000].AsVariantStringNoAddRef());
	// A dropped record is no longer held by the map.
	EXPECT_EQ(originals[0].AsVariantStringNoAddRef()->GetRefCount(), 0);
}

TEST_F(GlobalStringMap, ReferencesAndRelease)
{
	ttstr s = Text(u"a text long enough to live in a buffer of its own");
	ttstr t = Text(u"short");
	VEXMapGlobalStringMap(s);
	VEXMapGlobalStringMap(t);
	EXPECT_EQ(s.AsVariantStringNoAddRef()->GetRefCount(), 1); // s and the map's entry

	VEXAddRefGlobalStringMap(); // a second holder
	VEXReleaseGlobalStringMap();
	ASSERT_NE(VEXGetGlobalStringMap(), nullptr);
	EXPECT_EQ(VEXMapGlobalStringMap(Text(u"short")).AsVariantStringNoAddRef(), t.AsVariantStringNoAddRef());

	// The last release lets go of every key exactly once.
	VEXReleaseGlobalStringMap();
	EXPECT_EQ(VEXGetGlobalStringMap(), nullptr);
	EXPECT_EQ(s.AsVariantStringNoAddRef()->GetRefCount(), 0);
	EXPECT_EQ(t.AsVariantStringNoAddRef()->GetRefCount(), 0);

	// Without a map, mapping gives the argument itself.
	ttstr u = Text(u"short");
	EXPECT_EQ(VEXMapGlobalStringMap(u).AsVariantStringNoAddRef(), u.AsVariantStringNoAddRef());
	EXPECT_EQ(*u.GetHint(), 0u);
	VEXReleaseGlobalStringMap(); // nothing happens without a map
	VEXAddRefGlobalStringMap();  // for TearDown
}

} // namespace
