// Dictionary: size hints, absent entries, the class's methods and the structure copy.
#include "CollectionTestSupport.h"

namespace {

// Dictionary methods belong to the class and not to its instances, so the helpers call them on
// Class and pass the dictionary as the object to work on.
class DictionaryTest : public ::testing::Test
{
protected:
    // The creating call returns a dictionary and also hands out its class. The dictionary is
    // released at once, while the class reference is kept until the destructor gives it back.
    DictionaryTest()
    {
        iVEXDispatch2 *cls = nullptr;
        VEXCreateDictionaryObject(&cls)->Release();
        Class = cls;
    }
    ~DictionaryTest() override { Class->Release(); }

    // A dictionary method of the class applied to dict.
    vex_int32 Method(const vex_char *name, iVEXDispatch2 *dict, std::initializer_list<tVEXVariant> args = {},
                     tVEXVariant *result = nullptr)
    {
        return CallOn(Class, name, args, result, dict);
    }
    // Turns a failing status into an exception so that a test can check the message; Method
    // returns the bare status instead.
    void Apply(const vex_char *name, iVEXDispatch2 *dict, std::initializer_list<tVEXVariant> args = {})
    {
        VEXThrowFromErrorCode(Method(name, dict, args));
    }

    // The caller owns the returned reference, which is null when creation fails; the reason is
    // then in status.
    iVEXDispatch2 *New(std::initializer_list<tVEXVariant> args, vex_int32 *status = nullptr)
    {
        return NewInstance(Class, args, status);
    }

    iVEXDispatch2 *Class;
};

// The size of the member table is not part of the dispatch interface, so obj has to be a
// tVEXCustomObject underneath.
vex_uint32 SlotsOf(iVEXDispatch2 *obj)
{
    return dynamic_cast<tVEXCustomObject *>(obj)->GetMemberTableSize();
}

} // namespace

TEST_F(DictionaryTest, SizeHints)
{
    // From 8 upward, the listed integer hints give the smallest power of two above twice the hint:
    // 8 gives 32 and 100 gives 256. Small or negative integers, reals, strings and void leave the
    // default of 8 slots, without an error.
    const struct
    {
        tVEXVariant Hint;
        vex_uint32 Slots;
    } cases[] = {
        {1000, 2048}, {100, 256}, {8, 32}, {7, 8}, {100.0, 8}, {u"100", 8}, {-5, 8}, {tVEXVariant(), 8},
    };
    for (const auto &c : cases) {
        vex_int32 status;
        tRef<iVEXDispatch2> d(New({c.Hint}, &status));
        ASSERT_EQ(status, VEX_STATUS_OK);
        EXPECT_EQ(SlotsOf(d), c.Slots) << Describe(c.Hint);
        EXPECT_EQ(d->IsInstanceOf(0, nullptr, nullptr, u"Dictionary", nullptr), VEX_STATUS_TRUE);
        // The hint affects the table size alone; an entry can be stored and read whichever hint
        // was given.
        SetMemberOf(d, u"x", 1);
        EXPECT_EQ(IntOf(MemberOf(d, u"x")), 1);
    }
    tRef<iVEXDispatch2> plain(New({}));
    EXPECT_EQ(SlotsOf(plain), 8u);
    vex_int32 status;
    EXPECT_EQ(New({1, 2}, &status), nullptr);
    EXPECT_EQ(status, VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(New({1000, 2}, &status), nullptr) << "the hinted path makes the same checks";
    EXPECT_EQ(status, VEX_STATUS_BAD_PARAM_COUNT);
}

TEST_F(DictionaryTest, AbsentEntries)
{
    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    // Starts out as 5 so that the void seen afterwards must have been written by GetMember.
    tVEXVariant result(5);
    EXPECT_EQ(d->GetMember(0, u"missing", nullptr, &result, d), VEX_STATUS_OK);
    EXPECT_EQ(result.Type(), VEX_TYPE_VOID);
    EXPECT_EQ(d->GetMember(VEX_FLAG_MUST_EXIST, u"missing", nullptr, &result, d), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(d->GetMember(0, u"missing", nullptr, nullptr, d), VEX_STATUS_OK);
    EXPECT_TRUE(MembersOf(d).empty()) << "reading creates nothing";

    const tVEXVariant five(5);
    EXPECT_EQ(d->OperateMember(VEX_OP_ADD, u"n", nullptr, &result, &five, d), VEX_STATUS_OK);
    EXPECT_EQ(IntOf(result), 5);
    EXPECT_EQ(IntOf(MemberOf(d, u"n")), 5) << "+= on an absent entry creates it void first";
    // With the must-exist flag the operation fails instead of creating the entry.
    EXPECT_EQ(d->OperateMember(VEX_OP_ADD | VEX_FLAG_MUST_EXIST, u"m", nullptr, &result, &five, d),
              VEX_STATUS_MEMBER_NOT_FOUND);

    iVEXDispatch2 *created = nullptr;
    // Without the flag the absent entry reads as void, which cannot be instantiated, hence the
    // type error. A call, tested last, reports a missing member even without the flag.
    EXPECT_EQ(d->CreateInstance(0, u"missing", nullptr, &created, 0, nullptr, d), VEX_STATUS_INVALID_TYPE);
    EXPECT_EQ(d->CreateInstance(VEX_FLAG_MUST_EXIST, u"missing", nullptr, &created, 0, nullptr, d),
              VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(CallOn(d, u"missing", {}), VEX_STATUS_MEMBER_NOT_FOUND);
}

TEST_F(DictionaryTest, MethodsLiveOnTheClassOnly)
{
    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    SetMemberOf(d, u"a", 1);
    // An instance holds entries and no methods, so a script may use names such as "clear" as keys.
    EXPECT_EQ(CallOn(d, u"clear", {}), VEX_STATUS_MEMBER_NOT_FOUND);
    // Neither method checks its argument count: three arguments and none both succeed.
    EXPECT_EQ(Method(u"load", d, {u"x", u"y", 3}), VEX_STATUS_OK);
    EXPECT_EQ(Method(u"save", d, {}), VEX_STATUS_OK);
    EXPECT_EQ(MembersOf(d).size(), 1u) << "load and save change nothing";
    Apply(u"clear", d);
    EXPECT_TRUE(MembersOf(d).empty());

    // Applied to something that is no dictionary.
    tRef<tVEXCustomObject> plain(new tVEXCustomObject());
    // The string would be no valid source for assign, yet the wrong-object status is returned, so
    // the target is checked before the argument is read.
    for (const vex_char *m : {u"load", u"save", u"saveStruct", u"assign", u"assignStruct", u"clear"})
        EXPECT_EQ(Method(m, plain, {u"x"}), VEX_STATUS_NATIVE_CLASS_CRASH) << Narrow(m);
    EXPECT_EQ(Method(u"assign", d, {}), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(Method(u"assignStruct", d, {}), VEX_STATUS_BAD_PARAM_COUNT);

    // After invalidation every method answers -1006.
    EXPECT_EQ(d->InvalidateMember(0, nullptr, nullptr, d), VEX_STATUS_TRUE);
    for (const vex_char *m : {u"load", u"save", u"saveStruct", u"assign", u"assignStruct", u"clear"})
        EXPECT_EQ(Method(m, d, {u"x"}), VEX_STATUS_INVALID_OBJECT) << Narrow(m);
}

TEST_F(DictionaryTest, AssignFromAnArrayOfPairs)
{
    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    SetMemberOf(d, u"old", 1);
    // Keys and values alternate. Five items make the pairs a=1 and b=2, and the fifth has no value
    // to go with it.
    tRef<iVEXDispatch2> pairs(MakeArray({u"a", 1, u"b", 2, u"lone"}));
    Apply(u"assign", d, {Bound(pairs)});
    auto members = MembersOf(d);
    ASSERT_EQ(members.size(), 2u) << "cleared first; the lone last key is ignored";
    EXPECT_EQ(IntOf(members[u"a"].Value), 1);
    EXPECT_EQ(IntOf(members[u"b"].Value), 2);

    tRef<iVEXDispatch2> voidkey(MakeArray({tVEXVariant(), 1, u"c", 3}));
    // The false second argument skips the clearing, so a and b survive and c joins them.
    Apply(u"assign", d, {Bound(voidkey), false});
    members = MembersOf(d);
    EXPECT_EQ(members.size(), 3u) << "a void key stores nothing; false keeps the other entries";
    EXPECT_EQ(IntOf(members[u"c"].Value), 3);

    // Apart from void, a key has to be a string already: 5 is not turned into "5" but raises a
    // conversion error.
    tRef<iVEXDispatch2> intkey(MakeArray({5, 1}));
    const tVEXVariant five(5);
    ExpectConvertError([&] { Apply(u"assign", d, {Bound(intkey)}); }, five, VEX_TYPE_STRING);
}

TEST_F(DictionaryTest, AssignFromAnObject)
{
    tRef<iVEXDispatch2> src(VEXCreateDictionaryObject());
    SetMemberOf(src, u"shown", 1);
    SetMemberOf(src, u"hidden", 2, VEX_FLAG_HIDDEN);
    SetMemberOf(src, u"fixed", 3, VEX_FLAG_STATIC);
    tRef<tTestProperty> prop(new tTestProperty(tVEXVariant(9)));
    SetMemberOf(src, u"prop", tVEXVariant(prop.Get(), nullptr));

    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    SetMemberOf(d, u"kept", 0);
    // 0 serves as false, so "kept" stays. With "shown", "fixed" and "prop" that makes four
    // entries; the hidden one is passed over.
    Apply(u"assign", d, {Bound(src), 0});
    auto members = MembersOf(d);
    EXPECT_EQ(members.size(), 4u);
    EXPECT_EQ(members.count(u"hidden"), 0u);
    EXPECT_EQ(members[u"fixed"].Flags, VEX_FLAG_STATIC) << "a static member stays static";
    EXPECT_EQ(members[u"prop"].Value.AsObjectNoAddRef(), prop.Get()) << "properties are copied, not read";
    // The test property counts its reads, so zero proves that the property object itself was moved
    // across without asking for its value.
    EXPECT_EQ(prop->Reads, 0);
    EXPECT_EQ(members.count(u"kept"), 1u);

    Apply(u"assign", d, {Bound(src)});
    EXPECT_EQ(MembersOf(d).count(u"kept"), 0u) << "clear by default";

    // Sources that are no objects, or null.
    ExpectConvertError([&] { Apply(u"assign", d, {1}); }, tVEXVariant(1), VEX_TYPE_OBJECT);
    // A null object has the right type and passes the conversion, so it fails later and with a
    // different message than the integer above.
    EXPECT_EQ(ErrorOf([&] { Apply(u"assign", d, {tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr))}); }),
              MessageText(VEXNullAccess));
}

TEST_F(DictionaryTest, AssignStructCopiesTheTree)
{
    tRef<iVEXDispatch2> src(VEXCreateDictionaryObject());
    tRef<iVEXDispatch2> inner(VEXCreateDictionaryObject());
    tRef<iVEXDispatch2> list(MakeArray({1, Bound(inner)}));
    tRef<tVEXCustomObject> other(new tVEXCustomObject());
    SetMemberOf(inner, u"deep", u"x");
    // The source contains itself, which would make a plain recursive copy run without end.
    SetMemberOf(src, u"self", Bound(src));
    // Stored without a this-object on purpose, so the binding checked on the copy cannot have been
    // carried over from the source.
    SetMemberOf(src, u"inner", tVEXVariant(inner.Get(), nullptr));
    SetMemberOf(src, u"list", Bound(list));
    SetMemberOf(src, u"other", Bound(other));
    SetMemberOf(src, u"n", 5, VEX_FLAG_STATIC);
    SetMemberOf(src, u"secret", 6, VEX_FLAG_HIDDEN);

    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    SetMemberOf(d, u"old", 1);
    Apply(u"assignStruct", d, {Bound(src)});
    auto members = MembersOf(d);
    // The five are self, inner, list, other and n. Unlike assign, this copy drops the static flag
    // of n.
    EXPECT_EQ(members.size(), 5u);
    EXPECT_EQ(members.count(u"old"), 0u);
    EXPECT_EQ(members.count(u"secret"), 0u);
    for (auto &[name, m] : members) EXPECT_EQ(m.Flags, 0u) << "copied entries are neither hidden nor static";

    const tVEXVariant &self = members[u"self"].Value;
    ASSERT_EQ(self.Type(), VEX_TYPE_OBJECT);
    // The entry survives as an object value that is null, so the key is still present in the copy.
    EXPECT_EQ(self.AsObjectNoAddRef(), nullptr) << "the cycle is cut";

    iVEXDispatch2 *innercopy = members[u"inner"].Value.AsObjectNoAddRef();
    EXPECT_NE(innercopy, inner.Get());
    EXPECT_EQ(members[u"inner"].Value.AsObjectThisNoAddRef(), innercopy) << "a copy is bound to itself";
    EXPECT_EQ(TextOf(MemberOf(innercopy, u"deep")), u"x");

    iVEXDispatch2 *listcopy = members[u"list"].Value.AsObjectNoAddRef();
    EXPECT_NE(listcopy, list.Get());
    auto items = ItemsOf(listcopy);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[1].AsObjectNoAddRef(), inner.Get()) << "dictionaries inside arrays are copied too";
    EXPECT_EQ(members[u"other"].Value.AsObjectNoAddRef(), other.Get()) << "other objects are shared";

    // Only dictionaries can be the source.
    EXPECT_EQ(ErrorOf([&] { Apply(u"assignStruct", d, {Bound(list)}); }), MessageText(VEXSpecifyDicOrArray));
    // A value holding src as object and this keeps one reference to it: break the cycle.
    SetMemberOf(src, u"self", 0);
}

TEST_F(DictionaryTest, DeepNestingRaisesInsteadOfOverflowing)
{
    // A chain deeper than any copy accepts, built from the innermost dictionary out.
    iVEXDispatch2 *chain = VEXCreateDictionaryObject();
    // With the innermost dictionary included, the chain has VEX_STRUCT_MAX_DEPTH + 11 levels.
    for (vex_size i = 0; i < VEX_STRUCT_MAX_DEPTH + 10; i++) {
        iVEXDispatch2 *outer = VEXCreateDictionaryObject();
        SetMemberOf(outer, u"next", Bound(chain));
        // The new outer dictionary now holds a reference of its own, so the local one is given up.
        // Releasing root later frees the whole chain.
        chain->Release();
        chain = outer;
    }
    tRef<iVEXDispatch2> root(chain);
    tRef<iVEXDispatch2> d(VEXCreateDictionaryObject());
    EXPECT_EQ(ErrorOf([&] { Apply(u"assignStruct", d, {Bound(root)}); }), MessageText(VEXRangeError));

    // Exactly at the limit the copy works.
    iVEXDispatch2 *at = root;
    // Eleven steps down from the top leave exactly VEX_STRUCT_MAX_DEPTH levels below and including
    // at. The pointer owns nothing and relies on root to keep the chain alive.
    for (int i = 0; i < 11; i++) at = MemberOf(at, u"next").AsObjectNoAddRef();
    Apply(u"assignStruct", d, {Bound(at)});
    // Counting starts at 1 for d itself. The innermost dictionary has no "next", which reads as
    // void and ends the loop.
    vex_size depth = 1;
    for (tVEXVariant next = MemberOf(d, u"next"); next.Type() == VEX_TYPE_OBJECT; depth++)
        next = MemberOf(next.AsObjectNoAddRef(), u"next");
    EXPECT_EQ(depth, VEX_STRUCT_MAX_DEPTH);
}
