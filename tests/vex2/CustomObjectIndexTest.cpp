// The custom object's member index: an object filled with many members before its table is resized
// (chains far longer than the slot count) still finds, replaces, deletes and enumerates every member
// exactly once, by name text, by string record and with stale hints, across rebuilds and emptying.
#include "ObjectTestSupport.h"

#include "VEXEngineSwitches.h"

#include <map>
#include <string>

namespace {

using V = tVEXVariant;

std::u16string Key(int i)
{
    std::string s = "key" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

class CustomObjectIndex : public ::testing::Test
{
protected:
    void SetUp() override { SavedLimit = VEXObjectHashBitsLimit; }
    void TearDown() override { VEXObjectHashBitsLimit = SavedLimit; }

    // Odd members are set through string records (the record's own hint word), even ones by text.
    static void Set(iVEXDispatch2 *o, int i, vex_int64 value)
    {
        V v(value);
        std::u16string key = Key(i);
        if (i % 2)
        {
            ttstr record(key.c_str());
            ASSERT_EQ(o->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER, record.AsVariantStringNoAddRef(), &v, o),
                      VEX_STATUS_OK);
        }
        else
        {
            ASSERT_EQ(o->SetMember(VEX_FLAG_CREATE_MEMBER, key.c_str(), nullptr, &v, o), VEX_STATUS_OK);
        }
    }
    // The member's integer value, or -1 when it is absent. A stale non-zero hint must not matter.
    static vex_int64 Get(iVEXDispatch2 *o, int i)
    {
        std::u16string key = Key(i);
        vex_uint32 staleHint = 0x12345678;
        V byText, byHint;
        vex_int32 status = o->GetMember(0, key.c_str(), nullptr, &byText, o);
        EXPECT_EQ(o->GetMember(0, key.c_str(), &staleHint, &byHint, o), status) << i;
        if (status == VEX_STATUS_MEMBER_NOT_FOUND) return -1;
        EXPECT_EQ(status, VEX_STATUS_OK) << i;
        EXPECT_EQ(byHint.AsInteger(), byText.AsInteger()) << i;
        return byText.AsInteger();
    }
    static vex_int Count(iVEXDispatch2 *o)
    {
        vex_int n = -1;
        EXPECT_EQ(o->CountMembers(&n, nullptr, nullptr, o), VEX_STATUS_OK);
        return n;
    }
    // Every member by name with its value, failing on a name seen twice.
    static std::map<std::u16string, vex_int64> Members(iVEXDispatch2 *o)
    {
        std::map<std::u16string, vex_int64> seen;
        tRef<tTestFunction> cb(new tTestFunction([&](V *result, vex_int, V **p, iVEXDispatch2 *) {
            EXPECT_TRUE(seen.emplace(TextOf(*p[0]), p[2]->AsInteger()).second) << "twice";
            if (result) *result = V(true);
            return VEX_STATUS_OK;
        }));
        tVEXVariantClosure closure(cb, nullptr);
        EXPECT_EQ(o->EnumerateMembers(0, &closure, o), VEX_STATUS_OK);
        return seen;
    }
    // Checks members 0..n-1 against expected values (-1: absent) through reads and enumeration.
    static void Expect(iVEXDispatch2 *o, const std::vector<vex_int64> &expected)
    {
        std::map<std::u16string, vex_int64> members = Members(o);
        vex_int present = 0;
        for (size_t i = 0; i < expected.size(); i++)
        {
            ASSERT_EQ(Get(o, static_cast<int>(i)), expected[i]) << i;
            auto it = members.find(Key(static_cast<int>(i)));
            if (expected[i] < 0)
            {
                EXPECT_EQ(it, members.end()) << i;
                continue;
            }
            present++;
            ASSERT_NE(it, members.end()) << i;
            EXPECT_EQ(it->second, expected[i]) << i;
        }
        EXPECT_EQ(Count(o), present);
        EXPECT_EQ(members.size(), static_cast<size_t>(present));
    }

    vex_int SavedLimit = 0;
};

TEST_F(CustomObjectIndex, ManyMembersBeforeAResizeAreFoundChangedAndDeleted)
{
    const int n = 3000;
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    std::vector<vex_int64> expected(n);
    for (int i = 0; i < n; i++) Set(o, i, expected[i] = i);
    // The table is resized only after the housekeeping rehash, as for any object.
    EXPECT_EQ(o->GetMemberTableSize(), 8u);
    Expect(o, expected);

    // Replacing values adds nothing; deleting every third member and adding some back.
    for (int i = 0; i < n; i += 2) Set(o, i, expected[i] = 10 * i);
    for (int i = 0; i < n; i += 3)
    {
        EXPECT_EQ(o->RemoveMember(0, Key(i).c_str(), nullptr, o), VEX_STATUS_OK) << i;
        EXPECT_EQ(o->RemoveMember(0, Key(i).c_str(), nullptr, o), VEX_STATUS_MEMBER_NOT_FOUND) << i;
        expected[i] = -1;
    }
    for (int i = 0; i < n; i += 9) Set(o, i, expected[i] = 7 * i + 1);
    EXPECT_EQ(o->GetMemberTableSize(), 8u);
    Expect(o, expected);

    // After the rehash the table fits the members; they are all still there.
    VEXDoRehash();
    Get(o, 1);
    EXPECT_GT(o->GetMemberTableSize(), 1024u);
    Expect(o, expected);

    // Emptied and filled again.
    o->RemoveAllMembers();
    EXPECT_EQ(Count(o), 0);
    EXPECT_EQ(Get(o, 5), -1);
    std::vector<vex_int64> again(n / 2);
    for (int i = 0; i < n / 2; i++) Set(o, i, again[i] = i + 5);
    Expect(o, again);
}

TEST_F(CustomObjectIndex, OneSlotTableSurvivesItsRebuilds)
{
    // With no hash bits every member shares one chain, before and after each rebuild.
    VEXObjectHashBitsLimit = 0;
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    const int n = 600;
    std::vector<vex_int64> expected(n);
    for (int i = 0; i < n; i++) Set(o, i, expected[i] = i);
    VEXDoRehash();
    Get(o, 0);
    EXPECT_EQ(o->GetMemberTableSize(), 1u);
    Expect(o, expected);
    for (int i = 0; i < n; i++)
    {
        if (i % 4 == 0) continue;
        EXPECT_EQ(o->RemoveMember(0, Key(i).c_str(), nullptr, o), VEX_STATUS_OK) << i;
        expected[i] = -1;
    }
    VEXDoRehash();
    Expect(o, expected);
}

} // namespace
