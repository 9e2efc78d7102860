// The custom object: member table (sizes, rebuilds, chains, hints), self-bound closures, the hooks,
// invalidation and release, enumeration, native instances and class names.
#include "ObjectTestSupport.h"

#include "VEXEngineSwitches.h"
#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXMessage.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using V = tVEXVariant;

// The cast to vex_int64 gives an int literal and a wide constant the same 64-bit type before the
// value is built.
V Int(vex_int64 n)
{
    return V(n);
}

// Gives "m" and the decimal index, so Name(37) is "m37". Tests that enumerate turn the name back
// into its index by skipping the first character, so the prefix has to stay one character long.
// Copying char by char into char16_t works because the text is plain ASCII.
std::u16string Name(int i)
{
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    std::string s = "m" + std::to_string(i);
    VEX_GCC_IGNORE_END
    return std::u16string(s.begin(), s.end());
}

// Two settings are global to the process, the hash-bits limit and the console sink. Both are put
// back after each test, so a test may change them freely without affecting the ones that follow.
class CustomObject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests lower the limit to 4 or 0; without the saved value, later tables would be
        // created and rebuilt under that limit.
        SavedLimit = VEXObjectHashBitsLimit;
        // The list is a function static and outlives a test, so lines left by an earlier one must
        // go before the count of lines is checked.
        Lines().clear();
        VEXSetObjectConsoleSink([](const ttstr &line) { Lines().push_back(line.c_str()); });
    }
    void TearDown() override
    {
        VEXObjectHashBitsLimit = SavedLimit;
        VEXSetObjectConsoleSink(nullptr);
    }
    // Being static, the list can be reached from the sink's lambda, which captures nothing and so
    // holds no pointer to a fixture that is gone.
    static std::vector<std::u16string> &Lines()
    {
        static std::vector<std::u16string> lines;
        return lines;
    }

    // Creates or replaces a member; `flag` adds marks or VEX_FLAG_NO_PROPERTY to the create flag.
    // With no extra flag, a member that already holds a property is written through and not
    // replaced.
    static void Set(iVEXDispatch2 *o, const vex_char *name, const V &value, vex_uint32 flag = 0)
    {
        // A failed ASSERT returns from this helper alone, so the calling test carries on with its
        // next statement.
        ASSERT_EQ(o->SetMember(VEX_FLAG_CREATE_MEMBER | flag, name, nullptr, &value, o), VEX_STATUS_OK);
    }
    // Reads a member that must exist. Several tests call it and ignore the result, because a read
    // is also what carries out a table rebuild requested by VEXDoRehash.
    static V Get(iVEXDispatch2 *o, const vex_char *name, vex_uint32 flag = 0)
    {
        V result;
        // The failure text shows just the first character of the name.
        EXPECT_EQ(o->GetMember(flag, name, nullptr, &result, o), VEX_STATUS_OK) << std::string(name, name + 1);
        return result;
    }
    static vex_int Count(iVEXDispatch2 *o)
    {
        // Starting at -1 makes a call that reports success without writing the count visible.
        vex_int n = -1;
        EXPECT_EQ(o->CountMembers(&n, nullptr, nullptr, o), VEX_STATUS_OK);
        return n;
    }

    // One callback invocation, copied out of the parameters so that it stays valid after the
    // member is changed or removed.
    struct tVisit
    {
        std::u16string Name;
        vex_int64 Flags;
        V Value;
        // Three parameters normally (name, flags, value), two with VEX_FLAG_ENUM_NAMES_ONLY; Value
        // is then left void.
        vex_int NumParams;
    };
    // Enumerates with a callback that answers `answer` (void: no answer).
    static std::vector<tVisit> Enumerate(iVEXDispatch2 *o, vex_uint32 flag = 0, const V &answer = V(true),
                                         std::function<void()> during = nullptr)
    {
        std::vector<tVisit> visits;
        tRef<tTestFunction> cb(new tTestFunction([&](V *result, vex_int n, V **p, iVEXDispatch2 *) {
            // The visit is recorded before `during` runs, because `during` may delete the very
            // member that the parameters describe.
            visits.push_back({TextOf(*p[0]), p[1]->AsInteger(), n > 2 ? *p[2] : V(), n});
            if (during) during();
            // The caller may pass no result slot, in which case there is nowhere to put the
            // answer.
            if (result) *result = answer;
            return VEX_STATUS_OK;
        }));
        tVEXVariantClosure closure(cb, nullptr);
        EXPECT_EQ(o->EnumerateMembers(flag, &closure, o), VEX_STATUS_OK);
        return visits;
    }
    // Member names in enumeration order. Asking for names alone keeps property members from being
    // read as a side effect.
    static std::vector<std::u16string> Order(iVEXDispatch2 *o)
    {
        std::vector<std::u16string> names;
        for (const tVisit &v : Enumerate(o, VEX_FLAG_ENUM_NAMES_ONLY)) names.push_back(v.Name);
        return names;
    }

    vex_int SavedLimit = 0;
};

// --- The member table --------------------------------------------------------------------------------

TEST_F(CustomObject, TableGrowsAndShrinksOnlyAtTheReadAfterARehash)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    EXPECT_EQ(o->GetMemberTableSize(), 8u);
    // The mark follows the parity of the index, so the check after the rebuild can tell whether
    // each member kept its own flags.
    for (int i = 0; i < 100; i++) Set(o, Name(i).c_str(), Int(i), i % 2 ? VEX_FLAG_HIDDEN : VEX_FLAG_STATIC);
    EXPECT_EQ(o->GetMemberTableSize(), 8u);
    EXPECT_EQ(Count(o), 100);

    // The call merely requests a rebuild: the table still has 8 slots on the next line, and the
    // read of m0 is what resizes it. For 100 members the new size is 256, twice the next power of
    // two (128).
    VEXDoRehash();
    EXPECT_EQ(o->GetMemberTableSize(), 8u);
    EXPECT_EQ(Get(o, u"m0").AsInteger(), 0);
    EXPECT_EQ(o->GetMemberTableSize(), 256u);
    EXPECT_EQ(Count(o), 100);
    std::vector<tVisit> visits = Enumerate(o);
    ASSERT_EQ(visits.size(), 100u);
    for (const tVisit &v : visits)
    {
        // "m37" gives 37, from which both the expected value and the expected mark are derived.
        int i = std::stoi(std::string(v.Name.begin() + 1, v.Name.end()));
        EXPECT_EQ(v.Value.AsInteger(), i);
        EXPECT_EQ(v.Flags, i % 2 ? VEX_FLAG_HIDDEN : VEX_FLAG_STATIC);
    }

    // Leaves m0 as the sole member, for which the next rebuild picks 4 slots. That is below the
    // initial 8, so a table may shrink under its starting size.
    for (int i = 1; i < 100; i++) EXPECT_EQ(o->RemoveMember(0, Name(i).c_str(), nullptr, o), VEX_STATUS_OK);
    VEXDoRehash();
    EXPECT_EQ(Get(o, u"m0").AsInteger(), 0);
    EXPECT_EQ(o->GetMemberTableSize(), 4u);
    EXPECT_EQ(Count(o), 1);
}

TEST_F(CustomObject, HashBitLimitCapsEveryTable)
{
    // Four bits allow 2^4 = 16 slots. The constructor's request for 10 bits (1024 slots) is cut to
    // that, and so is the later rebuild, where 100 members would otherwise get 256.
    VEXObjectHashBitsLimit = 4;
    tRef<tVEXCustomObject> wide(new tVEXCustomObject(10));
    EXPECT_EQ(wide->GetMemberTableSize(), 16u);
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    for (int i = 0; i < 100; i++) Set(o, Name(i).c_str(), Int(i));
    VEXDoRehash();
    // The value does not matter here; the read triggers the pending rebuild.
    Get(o, u"m5");
    EXPECT_EQ(o->GetMemberTableSize(), 16u);

    // No bits at all: one slot, everything chained.
    VEXObjectHashBitsLimit = 0;
    tRef<tVEXCustomObject> one(new tVEXCustomObject());
    EXPECT_EQ(one->GetMemberTableSize(), 1u);
    for (int i = 0; i < 30; i++) Set(one, Name(i).c_str(), Int(i));
    for (int i = 0; i < 30; i++) EXPECT_EQ(Get(one, Name(i).c_str()).AsInteger(), i);
    // m0 was the first member set and is the slot's head, while m29 sits in the chain, so removal
    // is tried in both kinds of place. The second removal of m29 must find nothing, which leaves
    // 30 - 2 = 28 members.
    EXPECT_EQ(one->RemoveMember(0, u"m0", nullptr, one), VEX_STATUS_OK);
    EXPECT_EQ(one->RemoveMember(0, u"m29", nullptr, one), VEX_STATUS_OK);
    EXPECT_EQ(one->RemoveMember(0, u"m29", nullptr, one), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(Count(one), 28);
}

TEST_F(CustomObject, SizeHintsCannotOverflowTheTable)
{
    // A 32-bit slot count cannot represent 2^32, so the request is held to the cap. A negative
    // request counts as no bits and gives one slot.
    tRef<tVEXCustomObject> o(new tVEXCustomObject(32));
    EXPECT_EQ(o->GetMemberTableSize(), vex_uint32(1) << VEX_MEMBER_TABLE_BITS_CAP);
    tRef<tVEXCustomObject> negative(new tVEXCustomObject(-5));
    EXPECT_EQ(negative->GetMemberTableSize(), 1u);
    // The table already stands at the cap, so even the largest argument has to leave it there.
    o->ResizeMemberTable(INT32_MAX);
    EXPECT_EQ(o->GetMemberTableSize(), vex_uint32(1) << VEX_MEMBER_TABLE_BITS_CAP);
}

TEST_F(CustomObject, ChainEntryFoundAtPositionThreeMovesBehindTheHead)
{
    // One slot: the first member is the head; every later one is linked directly behind it, so the
    // chain of a..e is e d c b (positions 0 to 3). Enumeration lists the chain, then the head.
    struct tCase
    {
        // Names read one after the other before the order is checked; each read may itself move an
        // entry and so change the positions met by the next.
        std::vector<std::u16string> Lookups;
        std::vector<std::u16string> Expected;
    };
    // Positions 0 to 2 stay where they are, and the head is never moved. In the last case, reading
    // b turns e d c b into b e d c; c is now at position 3, so reading it gives c b e d, with the
    // head a listed last.
    const tCase cases[] = {
        {{}, {u"e", u"d", u"c", u"b", u"a"}},
        {{u"b"}, {u"b", u"e", u"d", u"c", u"a"}},
        {{u"e"}, {u"e", u"d", u"c", u"b", u"a"}},
        {{u"d"}, {u"e", u"d", u"c", u"b", u"a"}},
        {{u"c"}, {u"e", u"d", u"c", u"b", u"a"}},
        {{u"a"}, {u"e", u"d", u"c", u"b", u"a"}},
        {{u"b", u"c"}, {u"c", u"b", u"e", u"d", u"a"}},
    };
    for (const tCase &c : cases)
    {
        // No hash bits means one slot, which puts all five names in one chain whatever their
        // hashes are.
        tRef<tVEXCustomObject> o(new tVEXCustomObject(0));
        // Each value is the character code of its name, so the reads below also prove that a moved
        // entry kept its own value.
        for (const vex_char *n : {u"a", u"b", u"c", u"d", u"e"}) Set(o, n, Int(n[0]));
        for (const std::u16string &n : c.Lookups) EXPECT_EQ(Get(o, n.c_str()).AsInteger(), n[0]);
        EXPECT_EQ(Order(o), c.Expected) << c.Lookups.size();
        // Enumerating does not reorder.
        EXPECT_EQ(Order(o), c.Expected);
    }
}

TEST_F(CustomObject, ObjectsMadeAfterOthersWereReleasedStartEmpty)
{
    // The memory of released tables and chain entries serves the next objects of the thread: each new
    // object still starts with no members, and fills up as an object made beside the old one does.
    auto run = [] {
        // Mixes value types and marks by index, so that leftovers in reused memory would show:
        // m100 is a number without a mark, m101 a hidden number, and m102 the text "m102" without
        // a mark.
        auto fill = [](tVEXCustomObject *o, int first, int count) {
            for (int i = first; i < first + count; i++)
                Set(o, Name(i).c_str(), i % 3 ? Int(i) : V(Name(i).c_str()), i % 2 ? VEX_FLAG_HIDDEN : 0);
        };
        // Later rounds start with memory already kept from the earlier ones, not just with what
        // `old` gives back.
        for (int round = 0; round < 3; round++)
        {
            // A plain pointer, so that the release happens exactly between filling `beside` and
            // creating `fresh`. Three bits give 8 slots; with 20 members at least 12 sit in
            // chains, so chain entries are released along with the table.
            auto *old = new tVEXCustomObject(3);
            fill(old, 0, 20);
            tRef<tVEXCustomObject> beside(new tVEXCustomObject(3));
            // Filled while `old` still exists, so this object cannot be using memory that `old`
            // gives back. It serves as the reference for the order expected of `fresh`.
            fill(beside, 100, 5);
            old->Release();
            tRef<tVEXCustomObject> fresh(new tVEXCustomObject(3));
            EXPECT_EQ(Count(fresh), 0);
            EXPECT_TRUE(Order(fresh).empty());
            V value;
            // m0 was a member of `old`; finding it here would mean that a slot was reused without
            // being emptied.
            EXPECT_EQ(fresh->GetMember(0, Name(0).c_str(), nullptr, &value, fresh), VEX_STATUS_MEMBER_NOT_FOUND);
            fill(fresh, 100, 5);
            // Equal order shows that the reused table and chain entries were linked just as those
            // of the object made beside the old one.
            EXPECT_EQ(Order(fresh), Order(beside));
            EXPECT_EQ(Count(fresh), 5);
            std::vector<tVisit> visits = Enumerate(fresh);
            for (const tVisit &v : visits)
                EXPECT_EQ(v.Flags, std::stoi(std::string(v.Name.begin() + 1, v.Name.end())) % 2 ? VEX_FLAG_HIDDEN : 0);
        }
    };
    run();
    // On a thread of its own too, whose kept memory goes when the thread ends (the leak check sees it).
    std::thread worker(run);
    worker.join();
}

TEST_F(CustomObject, HintsAreCheckedAndCorrected)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    Set(o, u"alpha", Int(1));
    const vex_uint32 alpha = VEXCustomObjectHash(u"alpha");

    // The starting hints are zero, an arbitrary wrong value, a value one bit off, and the right
    // hash. Each must find the member and leave the right hash behind, so a caller can keep the
    // word and pass it again.
    for (vex_uint32 start : {vex_uint32(0), vex_uint32(12345), alpha ^ 1, alpha})
    {
        vex_uint32 hint = start;
        V result;
        EXPECT_EQ(o->GetMember(0, u"alpha", &hint, &result, o), VEX_STATUS_OK) << start;
        EXPECT_EQ(result.AsInteger(), 1);
        EXPECT_EQ(hint, alpha) << start;
    }
    // With the right hash for an absent name, the lookup reports the absence and leaves the hint
    // alone.
    vex_uint32 beta = VEXCustomObjectHash(u"beta");
    vex_uint32 hint = beta;
    V result;
    EXPECT_EQ(o->GetMember(0, u"beta", &hint, &result, o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(hint, beta);

    // A null name and an empty one are told apart by their hashes, 0 and 0xFFFFFFFF.
    EXPECT_EQ(VEXCustomObjectHash(nullptr), 0u);
    EXPECT_EQ(VEXCustomObjectHash(u""), 0xFFFFFFFFu);
    EXPECT_NE(VEXCustomObjectHash(u"alpha"), VEXCustomObjectHash(u"alphb"));
}

TEST_F(CustomObject, StringRecordNamesUseTheirHint)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    // The test owns this reference and gives it back below. The member must still be found by text
    // afterwards, so the object may not depend on the caller's record.
    tVEXVariantString *rec = VEXAllocVariantString(u"named");
    *rec->GetHint() = 777; // wrong; corrected by the lookup
    V one = Int(1);
    // Without the create flag an absent name is not added, even when it comes as a record.
    EXPECT_EQ(o->SetMemberByStringRecord(0, rec, &one, o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER, rec, &one, o), VEX_STATUS_OK);
    EXPECT_EQ(*rec->GetHint(), VEXCustomObjectHash(u"named"));
    EXPECT_EQ(o->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER, nullptr, &one, o), VEX_STATUS_INVALID_TYPE);
    rec->Release();
    EXPECT_EQ(Get(o, u"named").AsInteger(), 1);
    // The record and the plain text must lead to one and the same member, not to two entries with
    // equal names.
    EXPECT_EQ(Count(o), 1);
}

// --- Member operations -------------------------------------------------------------------------------

TEST_F(CustomObject, PlainMemberOperations)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    V v = Int(5), result;
    vex_int n;
    EXPECT_EQ(o->SetMember(0, u"x", nullptr, &v, o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->GetMember(0, u"x", nullptr, &result, o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->SetMember(0, nullptr, nullptr, &v, o), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(o->GetMember(0, nullptr, nullptr, &result, o), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(o->CallMember(0, nullptr, nullptr, &result, 0, nullptr, o), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(o->CreateInstance(0, nullptr, nullptr, nullptr, 0, nullptr, o), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(o->CountMembers(nullptr, nullptr, nullptr, o), VEX_STATUS_INVALID_PARAM);
    // With no name there is no member to remove, so this answers "not found", while the get, set,
    // call and create above treat a null name as acting on the object itself and report a type
    // error.
    EXPECT_EQ(o->RemoveMember(0, nullptr, nullptr, o), VEX_STATUS_MEMBER_NOT_FOUND);

    // A get with the create flag makes a void member and reads it.
    result = Int(9);
    // `result` held 9 before, so the void type below shows that the new member's empty value was
    // really written to it.
    EXPECT_EQ(o->GetMember(VEX_FLAG_CREATE_MEMBER, u"made", nullptr, &result, o), VEX_STATUS_OK);
    EXPECT_EQ(result.Type(), VEX_TYPE_VOID);
    EXPECT_EQ(o->CountMembers(&n, nullptr, nullptr, o), VEX_STATUS_OK);
    EXPECT_EQ(n, 1);
    // The member exists, so the missing result pointer is what gets refused.
    EXPECT_EQ(o->GetMember(0, u"made", nullptr, nullptr, o), VEX_STATUS_INVALID_PARAM);

    // Calling a plain value is a type error; a null value is refused after the member is made.
    EXPECT_EQ(o->CallMember(0, u"made", nullptr, &result, 0, nullptr, o), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(o->SetMember(VEX_FLAG_CREATE_MEMBER, u"nul", nullptr, nullptr, o), VEX_STATUS_INVALID_PARAM);

    // Members named by an index.
    EXPECT_EQ(o->SetMemberByIndex(VEX_FLAG_CREATE_MEMBER, 7, &v, o), VEX_STATUS_OK);
    // An index is turned into its decimal text, so member 7 and member "7" are the same entry.
    EXPECT_EQ(Get(o, u"7").AsInteger(), 5);
    EXPECT_EQ(o->GetMemberByIndex(0, 7, &result, o), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 5);
    EXPECT_EQ(o->RemoveMemberByIndex(0, 7, o), VEX_STATUS_OK);
    EXPECT_EQ(o->GetMemberByIndex(0, 7, &result, o), VEX_STATUS_MEMBER_NOT_FOUND);

    Set(o, u"big", Int(0x1234567800000005LL));
    Set(o, u"text", V(u"7"));
    // The lookup gives the low 32 bits: 0x1234567800000005 becomes 5. Text is not converted, so
    // "7" gives -1 just as an absent member does, and a caller cannot tell the two cases apart by
    // the result.
    EXPECT_EQ(o->LookupIntegerMember(u"big", nullptr), 5);
    EXPECT_EQ(o->LookupIntegerMember(u"text", nullptr), -1);
    EXPECT_EQ(o->LookupIntegerMember(u"none", nullptr), -1);
}

TEST_F(CustomObject, EmptyNameIsRefusedWhenCreating)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    V v = Int(1), result;
    // The first pass creates through a set, the second through a get, as both can add a member.
    for (int get = 0; get < 2; get++)
    {
        try
        {
            if (get) o->GetMember(VEX_FLAG_CREATE_MEMBER, u"", nullptr, &result, o);
            else o->SetMember(VEX_FLAG_CREATE_MEMBER, u"", nullptr, &v, o);
            // Reached only when the call above did not throw.
            ADD_FAILURE() << "no error";
        }
        catch (const eVEXError &e)
        {
            EXPECT_EQ(std::u16string(e.GetMessage().c_str()), std::u16string(VEXIDExpected.GetMessage()));
        }
    }
    // The name must be refused before an entry is linked in. Without the create flag the empty
    // name is simply an absent member and raises nothing.
    EXPECT_EQ(Count(o), 0);
    EXPECT_EQ(o->SetMember(0, u"", nullptr, &v, o), VEX_STATUS_MEMBER_NOT_FOUND);
}

TEST_F(CustomObject, FlagsOfASetReplaceTheMarks)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    Set(o, u"a", Int(1), VEX_FLAG_HIDDEN | VEX_FLAG_STATIC);
    EXPECT_EQ(Enumerate(o)[0].Flags, VEX_FLAG_HIDDEN | VEX_FLAG_STATIC);
    // The static mark alone remains: a set replaces the earlier marks and does not add to them.
    Set(o, u"a", Int(1), VEX_FLAG_STATIC);
    EXPECT_EQ(Enumerate(o)[0].Flags, VEX_FLAG_STATIC);
    Set(o, u"a", Int(1));
    EXPECT_EQ(Enumerate(o)[0].Flags, 0);
    // A deleted member's marks do not pass to the next member in its place.
    Set(o, u"a", Int(1), VEX_FLAG_HIDDEN);
    EXPECT_EQ(o->RemoveMember(0, u"a", nullptr, o), VEX_STATUS_OK);
    V result;
    // A get with the create flag supplies no marks of its own, so any mark seen here would be left
    // over from the removed member.
    EXPECT_EQ(o->GetMember(VEX_FLAG_CREATE_MEMBER, u"a", nullptr, &result, o), VEX_STATUS_OK);
    EXPECT_EQ(Enumerate(o)[0].Flags, 0);
}

TEST_F(CustomObject, MembersHoldingPropertiesAndFunctions)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    tRef<tVEXCustomObject> other(new tVEXCustomObject());
    tRef<tTestProperty> prop(new tTestProperty(Int(5)));
    tRef<tTestFunction> fn(new tTestFunction);
    // "p" has no this object in its closure and so receives the caller's, whereas "bound" carries
    // `other` and keeps it. That difference is what LastThis checks below.
    Set(o, u"p", V(prop.Get(), nullptr));
    Set(o, u"bound", V(prop.Get(), other.Get()), VEX_FLAG_NO_PROPERTY);
    Set(o, u"f", V(fn.Get(), nullptr));

    // Reads go through the property (flag 0, the caller's this object, or the closure's own).
    EXPECT_EQ(Get(o, u"p", VEX_FLAG_HIDDEN).AsInteger(), 5);
    EXPECT_EQ(prop->LastFlag, 0u);
    EXPECT_EQ(prop->LastThis, o.Get());
    EXPECT_EQ(Get(o, u"bound").AsInteger(), 5);
    EXPECT_EQ(prop->LastThis, other.Get());
    EXPECT_EQ(Get(o, u"p", VEX_FLAG_NO_PROPERTY).AsObjectNoAddRef(), prop.Get());

    // Writes too; a function refuses and is replaced.
    V nine = Int(9);
    // The write lands in the property and the member goes on holding it, which the read with
    // VEX_FLAG_NO_PROPERTY confirms.
    EXPECT_EQ(o->SetMember(0, u"p", nullptr, &nine, o), VEX_STATUS_OK);
    EXPECT_EQ(prop->Value.AsInteger(), 9);
    EXPECT_EQ(Get(o, u"p", VEX_FLAG_NO_PROPERTY).AsObjectNoAddRef(), prop.Get());
    EXPECT_EQ(o->SetMember(0, u"f", nullptr, &nine, o), VEX_STATUS_OK);
    EXPECT_EQ(Get(o, u"f").AsInteger(), 9);
    // With this flag the closure itself is overwritten. The write count stays at 1, from the write
    // through "p" alone.
    EXPECT_EQ(o->SetMember(VEX_FLAG_NO_PROPERTY, u"bound", nullptr, &nine, o), VEX_STATUS_OK);
    EXPECT_EQ(Get(o, u"bound").AsInteger(), 9);
    EXPECT_EQ(prop->Writes, 1);

    // Operations read, operate and write back through the property.
    V two = Int(2), result;
    // The property holds 9 from the write above, so 9 + 2 = 11 is both returned and stored.
    EXPECT_EQ(o->OperateMember(VEX_OP_ADD, u"p", nullptr, &result, &two, o), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 11);
    EXPECT_EQ(prop->Value.AsInteger(), 11);
    // Increment needs no operand, so null is accepted, and "f" goes from 9 to 10. Addition with a
    // null operand is refused below and must leave the 10 untouched.
    EXPECT_EQ(o->OperateMember(VEX_OP_INCREMENT, u"f", nullptr, &result, nullptr, o), VEX_STATUS_OK);
    EXPECT_EQ(Get(o, u"f").AsInteger(), 10);
    EXPECT_EQ(o->OperateMember(17, u"f", nullptr, &result, &two, o), VEX_STATUS_INVALID_PARAM);
    EXPECT_EQ(o->OperateMember(VEX_OP_ADD, u"f", nullptr, &result, nullptr, o), VEX_STATUS_INVALID_PARAM);
    EXPECT_EQ(o->OperateMember(VEX_OP_ADD, u"none", nullptr, &result, &two, o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->OperateMember(VEX_OP_ADD, nullptr, nullptr, &result, &two, o), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(Get(o, u"f").AsInteger(), 10);

    // Calls hand over to the function with the caller's flag and this object.
    Set(o, u"g", V(fn.Get(), nullptr));
    // "f" holds a number by now, hence the new member "g". The function must see the flag 0x21
    // unchanged and `other`, the caller's this object, not the object that holds the member.
    EXPECT_EQ(o->CallMember(0x21, u"g", nullptr, &result, 0, nullptr, other), VEX_STATUS_OK);
    EXPECT_EQ(fn->Calls, 1);
    EXPECT_EQ(fn->LastFlag, 0x21u);
    EXPECT_EQ(fn->LastThis, other.Get());
}

TEST_F(CustomObject, InstanceTestsAndClassNames)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    // A new object already answers to "Object"; other names count once they have been added, and
    // adding a second does not displace the first.
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Object", o), VEX_STATUS_TRUE);
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Foo", o), VEX_STATUS_FALSE);
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, nullptr, o), VEX_STATUS_FALSE);

    V foo(u"Foo"), bar(u"Bar"), out;
    EXPECT_EQ(o->AccessClassInfo(VEX_CLASSINFO_ADD_NAME, 0, &foo), VEX_STATUS_OK);
    EXPECT_EQ(o->AccessClassInfo(VEX_CLASSINFO_ADD_NAME, 0, &bar), VEX_STATUS_OK);
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Foo", o), VEX_STATUS_TRUE);
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Bar", o), VEX_STATUS_TRUE);
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Baz", o), VEX_STATUS_FALSE);
    // Names are numbered from 0 in the order they were added, and numbers outside that range fail
    // on either side.
    const struct
    {
        vex_int Num;
        vex_int32 Status;
        std::u16string Name;
    } reads[] = {{0, VEX_STATUS_OK, u"Foo"}, {1, VEX_STATUS_OK, u"Bar"}, {2, VEX_STATUS_FAIL, u""},
                 {-1, VEX_STATUS_FAIL, u""}};
    for (const auto &r : reads)
    {
        // Without clearing, a failed read would still show the name from the read before it.
        out.Clear();
        EXPECT_EQ(o->AccessClassInfo(VEX_CLASSINFO_GET_NAME, r.Num, &out), r.Status) << r.Num;
        EXPECT_EQ(TextOf(out), r.Name);
    }
    EXPECT_EQ(o->AccessClassInfo(7, 0, &out), VEX_STATUS_NOT_IMPLEMENTED);
    V number = Int(3);
    // A class name has to be a string; a number is not converted but raises.
    EXPECT_THROW(o->AccessClassInfo(VEX_CLASSINFO_ADD_NAME, 0, &number), eVEXVariantError);

    // Member values.
    Set(o, u"n", Int(3));
    Set(o, u"s", V(u"x"));
    // With a member name given, the question is about that member's value and not about the
    // object: 3 is a "Number", the text "x" is not.
    EXPECT_EQ(o->IsInstanceOf(0, u"n", nullptr, u"Number", o), VEX_STATUS_TRUE);
    EXPECT_EQ(o->IsInstanceOf(0, u"s", nullptr, u"Number", o), VEX_STATUS_FALSE);
    EXPECT_EQ(o->IsInstanceOf(0, u"none", nullptr, u"Number", o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->IsInstanceOfByIndex(0, 4, u"Number", o), VEX_STATUS_MEMBER_NOT_FOUND);
}

// Writes its invalidation and destruction into a shared log, so tests can check how often and in
// which order the object calls them.
class tTestInstance : public iVEXNativeInstance
{
public:
    tTestInstance(std::vector<std::string> *log, int id) : Log(log), Id(id) {}
    vex_int32 Construct(vex_int, tVEXVariant **, iVEXDispatch2 *) override { return VEX_STATUS_OK; }
    void Invalidate() override { Log->push_back("invalidate " + std::to_string(Id)); }
    void Destroy() override
    {
        // Logs first, since Id and Log are gone after the delete. Because the instance deletes
        // itself, one that gets registered must come from new.
        Log->push_back("destroy " + std::to_string(Id));
        delete this;
    }

    virtual ~tTestInstance() = default;

private:
    // Borrowed: the vector must outlive the object, which still logs through it during its final
    // release.
    std::vector<std::string> *Log;
    int Id;
};

TEST_F(CustomObject, NativeInstancesAreInvalidatedAndDestroyedLastFirst)
{
    std::vector<std::string> log;
    auto *o = new tVEXCustomObject();
    // Four registrations succeed and a fifth, under the unused id 20, is refused.
    for (int id = 10; id < 14; id++)
    {
        iVEXNativeInstance *ni = new tTestInstance(&log, id);
        EXPECT_EQ(o->AccessNativeInstance(VEX_NI_REGISTER, id, &ni), VEX_STATUS_OK);
    }
    // May live on the stack because its registration fails, so the object never takes it over and
    // never calls Destroy on it.
    tTestInstance spare(&log, 99);
    iVEXNativeInstance *ni = &spare;
    EXPECT_EQ(o->AccessNativeInstance(VEX_NI_REGISTER, 20, &ni), VEX_STATUS_FAIL);
    // Overwrites `ni`, which pointed to the spare, with the instance registered under 12.
    EXPECT_EQ(o->AccessNativeInstance(VEX_NI_GET, 12, &ni), VEX_STATUS_OK);
    EXPECT_NE(ni, &spare);
    EXPECT_EQ(o->AccessNativeInstance(VEX_NI_GET, 20, &ni), VEX_STATUS_FAIL);
    EXPECT_EQ(o->AccessNativeInstance(VEX_NI_GET, -1, &ni), VEX_STATUS_FAIL);
    EXPECT_EQ(o->AccessNativeInstance(3, 12, &ni), VEX_STATUS_NOT_IMPLEMENTED);

    // With a null name the object itself is invalidated. The instances are told now but stay
    // registered, and the release afterwards destroys them without a second invalidation, so each
    // appears in the log exactly twice.
    EXPECT_EQ(o->InvalidateMember(0, nullptr, nullptr, o), VEX_STATUS_TRUE);
    // Still reachable after invalidation.
    EXPECT_EQ(o->AccessNativeInstance(VEX_NI_GET, 10, &ni), VEX_STATUS_OK);
    EXPECT_EQ(o->Release(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"invalidate 13", "invalidate 12", "invalidate 11", "invalidate 10",
                                             "destroy 13", "destroy 12", "destroy 11", "destroy 10"}));
}

// --- Self-bound closures -----------------------------------------------------------------------------

TEST_F(CustomObject, SelfBoundClosuresDoNotKeepTheirObject)
{
    // A member whose closure has the object itself as its this would keep the object alive forever
    // if it counted as a reference. Each step stores, reads, moves or drops such members in a
    // different way, and the reference count has to come out the same after every one.
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    tRef<tTestFunction> fn(new tTestFunction);
    const vex_int base = RefCountOf(o);
    const V method(fn.Get(), o.Get());
    // Unlike a member, this ordinary variable does hold a counted reference, hence the one above
    // the base.
    const vex_int held = base + 1; // `method` itself

    // The steps run in order on the same object and build on each other's members; the text names
    // the step in a failure message.
    struct tStep
    {
        const char *What;
        std::function<void()> Do;
    };
    tVEXVariantString *rec = VEXAllocVariantString(u"byrecord");
    const tStep steps[] = {
        {"set", [&] { Set(o, u"m", method); }},
        {"set again", [&] { Set(o, u"m", method); }},
        {"set without property", [&] { Set(o, u"m", method, VEX_FLAG_NO_PROPERTY); }},
        {"set by record",
         [&] { EXPECT_EQ(o->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER, rec, &method, o), VEX_STATUS_OK); }},
        {"read", [&] { EXPECT_EQ(Get(o, u"m").AsObjectThisNoAddRef(), o.Get()); }},
        {"operate (raises)",
         [&] {
             // Adding to an object value raises, so the count must also be right after the
             // exception has passed through the operation.
             V one = Int(1);
             EXPECT_THROW(o->OperateMember(VEX_OP_ADD, u"m", nullptr, nullptr, &one, o), eVEXVariantError);
         }},
        {"operate to a number",
         [&] { EXPECT_EQ(o->OperateMember(VEX_OP_LOGICALOR, u"byrecord", nullptr, nullptr, &method, o), 0); }},
        {"set many",
         [&] {
             // VEX_FLAG_NO_PROPERTY stores the closure as it is. Together with "m" and "byrecord"
             // these 40 make the 42 members that the next step expects.
             for (int i = 0; i < 40; i++) Set(o, Name(i).c_str(), method, VEX_FLAG_NO_PROPERTY);
         }},
        {"rebuild larger",
         [&] {
             VEXDoRehash();
             Get(o, u"m");
             // The next power of two above 42 is 64, and the table gets twice that. Members are
             // carried over to the new slots here, and the move must neither add nor drop a
             // reference.
             EXPECT_EQ(o->GetMemberTableSize(), 128u); // 42 members
         }},
        {"overwrite", [&] { Set(o, u"m0", Int(1), VEX_FLAG_NO_PROPERTY); }},
        {"delete", [&] { EXPECT_EQ(o->RemoveMember(0, u"m1", nullptr, o), VEX_STATUS_OK); }},
        {"remove all", [&] { o->RemoveAllMembers(); }},
        {"set after remove all", [&] { Set(o, u"m", method); }},
        {"rebuild smaller",
         [&] {
             VEXDoRehash();
             Get(o, u"m");
             // One member is left, so the table shrinks to 4 slots and the closure is carried over
             // once more.
             EXPECT_EQ(o->GetMemberTableSize(), 4u);
         }},
    };
    for (const tStep &step : steps)
    {
        step.Do();
        EXPECT_EQ(RefCountOf(o), held) << step.What;
    }
    rec->Release();
}

TEST_F(CustomObject, ObjectHeldOnlyByItsOwnClosuresIsFreed)
{
    bool deleted = false, fndeleted = false;
    auto *o = new tWatchedObject(&deleted);
    auto *fn = new tTestFunction(nullptr, &fndeleted);
    {
        // The block ends the life of `method`, whose own references would otherwise hide what the
        // members hold.
        V method(fn, o);
        // Twelve members in a table of 8 slots put some of them into chains, so both slot heads
        // and chain entries are covered.
        for (int i = 0; i < 12; i++) Set(o, Name(i).c_str(), method);
    }
    fn->Release();
    // The members do keep the function alive; it is just the reference to their own object that
    // they leave uncounted. So one reference, the test's, remains on `o`, and releasing it frees
    // everything.
    EXPECT_FALSE(fndeleted);
    EXPECT_EQ(RefCountOf(o), 1);
    o->Release();
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(fndeleted);
}

TEST_F(CustomObject, MembersAddedAgainDuringTheFinalReleaseAreFreed)
{
    // A member's finalizer stores a new member on the owner while the owner empties its table.
    bool deleted = false;
    auto *owner = new tWatchedObject(&deleted);
    auto *member = new tVEXCustomObject();
    // A plain pointer: the finalizer must not hold a reference, or the owner would never reach its
    // final release.
    iVEXDispatch2 *ownerref = owner;
    auto *fin = new tTestFunction([ownerref](V *, vex_int, V **, iVEXDispatch2 *) {
        V late(u"late");
        ownerref->SetMember(VEX_FLAG_CREATE_MEMBER, u"late", nullptr, &late, ownerref);
        return VEX_STATUS_OK;
    });
    Set(member, u"finalize", V(fin, nullptr));
    fin->Release();
    Set(owner, u"member", V(member, nullptr));
    // From here the owner's table holds the last reference to `member`, so emptying the table runs
    // the finalizer in the middle of that work.
    member->Release();

    owner->RemoveAllMembers();
    // The late member is neither lost nor removed by the emptying still under way; the release
    // below then has to free it.
    EXPECT_EQ(Count(owner), 1);
    EXPECT_EQ(TextOf(Get(owner, u"late")), u"late");
    owner->Release();
    EXPECT_TRUE(deleted);
}

// --- Hooks, invalidation and release -----------------------------------------------------------------

TEST_F(CustomObject, MissingMemberHook)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    // What one hook call was given: 0 for a read or 1 for a write, the member name, and whether
    // the third argument was a property object with no this of its own.
    struct tCall
    {
        vex_int64 Write;
        std::u16string Name;
        bool PropertyGiven;
    };
    std::vector<tCall> calls;
    V kept;
    vex_int32 nested = 0;
    tRef<tTestFunction> callee(new tTestFunction);
    // The hook gets the direction, the name and a property that stands for the missing value, and
    // answers whether it dealt with the access. When it answers false, the access goes on as for
    // any absent member.
    tRef<tTestFunction> hook(new tTestFunction([&](V *result, vex_int n, V **p, iVEXDispatch2 *objthis) {
        EXPECT_EQ(n, 3);
        EXPECT_EQ(objthis, o.Get());
        iVEXDispatch2 *prop = p[2]->AsObjectNoAddRef();
        calls.push_back({p[0]->AsInteger(), TextOf(*p[1]), prop != nullptr && !p[2]->AsObjectThisNoAddRef()});
        std::u16string name = TextOf(*p[1]);
        bool handled = true;
        if (name == u"again")
        {
            V inner;
            // Looks up the same absent name from inside the hook, which would recurse without end
            // if the hook were called again.
            nested = o->GetMember(0, u"again", nullptr, &inner, o);
            handled = false;
        }
        else if (p[0]->AsInteger() == 0)
        {
            V answer = name == u"call" ? V(callee.Get(), nullptr) : Int(42);
            // A read is answered by writing the value into the property; the return value just
            // says that this was done.
            prop->SetMember(0, nullptr, nullptr, &answer, nullptr);
        }
        else
        {
            V written;
            // For a write, the property gives the value being stored. The hook accepts 7 and
            // refuses others, so both outcomes can be tried.
            prop->GetMember(0, nullptr, nullptr, &written, nullptr);
            handled = written.AsInteger() == 7;
        }
        // Keeps the property beyond the hook call, to be tried once the call is over.
        kept = *p[2];
        if (result) *result = V(handled);
        return VEX_STATUS_OK;
    }));
    // The hook is an ordinary member and exists before it is switched on, so it accounts for the 1
    // in the member count below.
    Set(o, u"missing", V(hook.Get(), nullptr));

    // Off until a name is given.
    V result;
    EXPECT_EQ(o->GetMember(0, u"answer", nullptr, &result, o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_TRUE(calls.empty());
    V name(u"missing");
    EXPECT_EQ(o->AccessClassInfo(VEX_CLASSINFO_MISSING_NAME, 0, &name), VEX_STATUS_OK);

    EXPECT_EQ(o->GetMember(0, u"answer", nullptr, &result, o), VEX_STATUS_OK);
    EXPECT_EQ(result.AsInteger(), 42);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Write, 0);
    EXPECT_EQ(calls[0].Name, u"answer");
    EXPECT_TRUE(calls[0].PropertyGiven);

    // No nested hook call while one runs.
    EXPECT_EQ(o->GetMember(0, u"again", nullptr, &result, o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(nested, VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(calls.size(), 2u);

    // Writes: handled writes create nothing; refused ones go on as usual.
    V seven = Int(7), eight = Int(8);
    // Succeeds without the create flag, because the hook took the value 7; the count shows that no
    // member was added for it.
    EXPECT_EQ(o->SetMember(0, u"w", nullptr, &seven, o), VEX_STATUS_OK);
    EXPECT_EQ(calls.back().Write, 1);
    EXPECT_EQ(Count(o), 1);
    EXPECT_EQ(o->SetMember(0, u"w", nullptr, &eight, o), VEX_STATUS_MEMBER_NOT_FOUND);
    // The hook refuses 8, and the create flag then adds the member in the usual way.
    EXPECT_EQ(o->SetMember(VEX_FLAG_CREATE_MEMBER, u"w", nullptr, &eight, o), VEX_STATUS_OK);
    EXPECT_EQ(Count(o), 2);
    size_t before = calls.size();
    // Now that "w" exists, reading it must not consult the hook, so the number of calls stays the
    // same.
    EXPECT_EQ(Get(o, u"w").AsInteger(), 8);
    EXPECT_EQ(calls.size(), before);

    // Calls of an absent member call what the hook produced.
    EXPECT_EQ(o->CallMember(0, u"call", nullptr, &result, 0, nullptr, o), VEX_STATUS_OK);
    EXPECT_EQ(callee->Calls, 1);

    // A property kept after the hook returned no longer reaches the hook's value.
    ASSERT_EQ(kept.Type(), VEX_TYPE_OBJECT);
    // The kept property still exists as an object but has lost its target, so both directions
    // report an invalid object.
    EXPECT_EQ(kept.AsObjectNoAddRef()->GetMember(0, nullptr, nullptr, &result, nullptr), VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(kept.AsObjectNoAddRef()->SetMember(0, nullptr, nullptr, &seven, nullptr), VEX_STATUS_INVALID_OBJECT);

    // An empty name switches the hook off again.
    V empty(u"");
    EXPECT_EQ(o->AccessClassInfo(VEX_CLASSINFO_MISSING_NAME, 0, &empty), VEX_STATUS_OK);
    before = calls.size();
    EXPECT_EQ(o->GetMember(0, u"answer", nullptr, &result, o), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(calls.size(), before);
}

TEST_F(CustomObject, InvalidationRunsFinalizeOnceAndThenRefusesEverything)
{
    bool deleted = false, memberdeleted = false;
    auto *o = new tWatchedObject(&deleted);
    tRef<tTestFunction> fin(new tTestFunction);
    Set(o, u"finalize", V(fin.Get(), nullptr));
    auto *member = new tTestFunction(nullptr, &memberdeleted);
    Set(o, u"member", V(member, nullptr));
    // The object's table now holds the last reference, so `memberdeleted` shows the moment when
    // the table is emptied.
    member->Release();

    EXPECT_EQ(o->IsMemberValid(0, nullptr, nullptr, o), VEX_STATUS_TRUE);
    // A function has no validity of its own to report.
    EXPECT_EQ(o->IsMemberValid(0, u"member", nullptr, o), VEX_STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(o->InvalidateMember(0, u"none", nullptr, o), VEX_STATUS_MEMBER_NOT_FOUND);
    // Runs finalize with the object as its this, and then drops the members at once, without
    // waiting for the final release.
    EXPECT_EQ(o->InvalidateMember(0, nullptr, nullptr, o), VEX_STATUS_TRUE);
    EXPECT_EQ(fin->Calls, 1);
    EXPECT_EQ(fin->LastThis, static_cast<iVEXDispatch2 *>(o));
    EXPECT_TRUE(memberdeleted);
    EXPECT_EQ(o->IsMemberValid(0, nullptr, nullptr, o), VEX_STATUS_FALSE);
    // A second invalidation is refused, which is what keeps finalize from running twice.
    EXPECT_EQ(o->InvalidateMember(0, nullptr, nullptr, o), VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(fin->Calls, 1);

    V v = Int(1), result;
    vex_int n;
    tVEXVariantClosure cb(fin.Get(), nullptr);
    tVEXVariantString *rec = VEXAllocVariantString(u"r");
    // Covers access by name, by record and by index, and repeats creating calls: the create flag
    // must not bring a dead object back into use.
    const vex_int32 refused[] = {
        o->CallMember(0, u"x", nullptr, &result, 0, nullptr, o),
        o->GetMember(VEX_FLAG_CREATE_MEMBER, u"x", nullptr, &result, o),
        o->SetMember(VEX_FLAG_CREATE_MEMBER, u"x", nullptr, &v, o),
        o->CountMembers(&n, nullptr, nullptr, o),
        o->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER, rec, &v, o),
        o->EnumerateMembers(0, &cb, o),
        o->RemoveMember(0, u"x", nullptr, o),
        o->InvalidateMember(0, u"x", nullptr, o),
        o->CreateInstance(0, u"x", nullptr, nullptr, 0, nullptr, o),
        o->IsInstanceOf(0, nullptr, nullptr, u"Object", o),
        o->OperateMember(VEX_OP_INCREMENT, u"x", nullptr, &result, nullptr, o),
        o->GetMemberByIndex(0, 1, &result, o),
    };
    rec->Release();
    for (vex_int32 status : refused) EXPECT_EQ(status, VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(fin->Calls, 1);
    V name(u"Foo");
    // Class information does not depend on the members and can still be changed after
    // invalidation.
    EXPECT_EQ(o->AccessClassInfo(VEX_CLASSINFO_ADD_NAME, 0, &name), VEX_STATUS_OK);

    EXPECT_EQ(o->Release(), 0u);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(fin->Calls, 1);
}

TEST_F(CustomObject, FinalReleaseFinalizesOnce)
{
    bool deleted = false;
    auto *o = new tWatchedObject(&deleted);
    tRef<tTestFunction> fin(new tTestFunction);
    Set(o, u"finalize", V(fin.Get(), nullptr));
    {
        // Takes a second reference, so the explicit release is not the last one; the object goes
        // when the holder does at the end of the block.
        V holder(static_cast<iVEXDispatch2 *>(o));
        o->Release();
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(fin->Calls, 1);

    // Renamed and switched-off hooks; the shared default names come back after a shutdown.
    VEXReleaseCustomObjectDefaultNames();
    deleted = false;
    o = new tWatchedObject(&deleted);
    Set(o, u"finalize", V(fin.Get(), nullptr));
    Set(o, u"bye", V(fin.Get(), nullptr));
    V bye(u"bye");
    // Both "finalize" and "bye" hold the same function, and the count rises by one, from 1 to 2:
    // the new name replaces the default and is not run in addition to it.
    o->AccessClassInfo(VEX_CLASSINFO_FINALIZE_NAME, 0, &bye);
    o->Release();
    EXPECT_EQ(fin->Calls, 2);
    o = new tWatchedObject(&deleted);
    Set(o, u"finalize", V(fin.Get(), nullptr));
    V off;
    // A void value switches the hook off, so the member named "finalize" is dropped without being
    // called.
    o->AccessClassInfo(VEX_CLASSINFO_FINALIZE_NAME, 0, &off);
    o->Release();
    EXPECT_EQ(fin->Calls, 2);
}

TEST_F(CustomObject, FinalizeThatRaisesDuringReleaseIsReportedAndTheReleaseCompletes)
{
    bool deleted = false, memberdeleted = false;
    std::vector<std::string> log;
    auto *o = new tWatchedObject(&deleted);
    // The return type is spelled out because the body has no return statement to deduce it from.
    tRef<tTestFunction> fin(new tTestFunction([](V *, vex_int, V **, iVEXDispatch2 *) -> vex_int32 {
        VEXThrowError(u"boom in finalize");
    }));
    Set(o, u"finalize", V(fin.Get(), nullptr));
    auto *member = new tTestFunction(nullptr, &memberdeleted);
    Set(o, u"member", V(member, nullptr));
    member->Release();
    iVEXNativeInstance *ni = new tTestInstance(&log, 1);
    o->AccessNativeInstance(VEX_NI_REGISTER, 5, &ni);

    // An explicit invalidation passes the error on and leaves the object valid.
    EXPECT_THROW(o->InvalidateMember(0, nullptr, nullptr, o), eVEXError);
    EXPECT_EQ(o->IsMemberValid(0, nullptr, nullptr, o), VEX_STATUS_TRUE);
    EXPECT_EQ(Count(o), 2);
    EXPECT_TRUE(log.empty());

    // The last release is reached from a value's destructor: nothing may pass.
    {
        // The holder's destructor does the last release, and an exception leaving a destructor
        // would end the program. The error is therefore turned into a console line.
        V holder(static_cast<iVEXDispatch2 *>(o));
        o->Release();
    }
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(memberdeleted);
    // One call from the failed invalidation and one from the release, as a finalize that raised
    // does not count as done.
    EXPECT_EQ(fin->Calls, 2);
    // The failed finalize must not skip the native instance, which is still invalidated and then
    // destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"invalidate 1", "destroy 1"}));
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_NE(Lines()[0].find(u"boom in finalize"), std::u16string::npos);
    // A match for rfind at position 0 means that the line begins with the warning text.
    EXPECT_EQ(Lines()[0].rfind(VEXWarning.GetMessage(), 0), 0u);

    // Without a console the release completes all the same.
    VEXSetObjectConsoleSink(nullptr);
    deleted = false;
    o = new tWatchedObject(&deleted);
    Set(o, u"finalize", V(fin.Get(), nullptr));
    EXPECT_EQ(o->Release(), 0u);
    EXPECT_TRUE(deleted);
}

TEST_F(CustomObject, SilentUnwindInFinalizeDuringReleaseIsNotReported)
{
    bool deleted = false;
    auto *o = new tWatchedObject(&deleted);
    // This exception type unwinds without a message, so unlike an ordinary error it is swallowed
    // during the release and leaves no console line.
    tRef<tTestFunction> fin(
        new tTestFunction([](V *, vex_int, V **, iVEXDispatch2 *) -> vex_int32 { throw eVEXSilent(); }));
    Set(o, u"finalize", V(fin.Get(), nullptr));
    o->Release();
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(Lines().empty());
}

// --- Enumeration -------------------------------------------------------------------------------------

TEST_F(CustomObject, Enumeration)
{
    tRef<tVEXCustomObject> o(new tVEXCustomObject());
    tRef<tTestProperty> prop(new tTestProperty(Int(77)));
    Set(o, u"a", Int(1), VEX_FLAG_HIDDEN);
    Set(o, u"b", V(prop.Get(), nullptr), VEX_FLAG_STATIC);
    Set(o, u"c", V(u"three"));

    // A callback that answers nothing stops after the first member.
    EXPECT_EQ(Enumerate(o, 0, V()).size(), 1u);

    std::vector<tVisit> all = Enumerate(o);
    ASSERT_EQ(all.size(), 3u);
    // Collected by name because the order depends on the hashes and is not part of what is checked
    // here.
    std::map<std::u16string, tVisit> byname;
    for (const tVisit &v : all) byname[v.Name] = v;
    EXPECT_EQ(byname[u"a"].Flags, VEX_FLAG_HIDDEN);
    EXPECT_EQ(byname[u"a"].NumParams, 3);
    EXPECT_EQ(byname[u"b"].Flags, VEX_FLAG_STATIC);
    EXPECT_EQ(byname[u"b"].Value.AsInteger(), 77); // read through the property
    EXPECT_EQ(TextOf(byname[u"c"].Value), u"three");
    // Replaces the entries from the first pass, so "b" now shows the property object and no longer
    // the 77 read through it.
    for (const tVisit &v : Enumerate(o, VEX_FLAG_NO_PROPERTY)) byname[v.Name] = v;
    EXPECT_EQ(byname[u"b"].Value.AsObjectNoAddRef(), prop.Get());
    for (const tVisit &v : Enumerate(o, VEX_FLAG_ENUM_NAMES_ONLY)) EXPECT_EQ(v.NumParams, 2);
    // The one read comes from the full enumeration; listing names or raw values must not run
    // property code.
    EXPECT_EQ(prop->Reads, 1);

    // The callback may change the object: members removed before their turn are skipped.
    std::vector<tVisit> changed = Enumerate(o, 0, V(true), [&] {
        for (const vex_char *n : {u"a", u"b", u"c"}) o->RemoveMember(0, n, nullptr, o);
        for (int i = 0; i < 50; i++) Set(o, Name(i).c_str(), Int(i));
        VEXDoRehash();
        Get(o, u"m1");
    });
    EXPECT_EQ(changed.size(), 1u);
    EXPECT_EQ(Count(o), 50);

    // A closure without a function raises, whereas a null closure pointer is accepted and
    // enumerates nothing.
    tVEXVariantClosure nothing(nullptr, nullptr);
    EXPECT_THROW(o->EnumerateMembers(0, &nothing, o), eVEXError);
    EXPECT_EQ(o->EnumerateMembers(0, nullptr, o), VEX_STATUS_OK);
}

} // namespace
