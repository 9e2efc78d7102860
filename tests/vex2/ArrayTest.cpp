// Array: item access by index and by name, the methods, the self-bound rule and code run by releases.
#include "CollectionTestSupport.h"

#include <functional>

namespace {

// An object that runs an action when it is deleted.
class tOnDelete : public tVEXDispatch
{
public:
    explicit tOnDelete(std::function<void()> action) : Action(std::move(action)) {}
    ~tOnDelete() override
    {
        // Calling an empty std::function throws, and an exception leaving a destructor ends the
        // program, so an empty action is skipped.
        if (Action) Action();
    }

private:
    std::function<void()> Action;
};

// A value holding a new tOnDelete (the value keeps the only reference).
tVEXVariant OnDelete(std::function<void()> action)
{
    // The tRef gives up its reference on return, after the value has taken one. From then on the
    // action runs at the moment the last copy of the value is released, which lets a test place it
    // exactly.
    tRef<tOnDelete> obj(new tOnDelete(std::move(action)));
    return tVEXVariant(obj.Get(), nullptr);
}

// A bound method of the array (its "add") as a value.
tVEXVariant OwnMethod(iVEXDispatch2 *array)
{
    // The value is bound to the array as its this object. Held outside the array it counts as a
    // reference to it, which the self-bound tests rely on.
    return MemberOf(array, u"add");
}

} // namespace

TEST(ArrayIndex, MemberNames)
{
    const struct
    {
        const vex_char *Name;
        // The rule the cases show: white space around the number and after the sign is skipped,
        // one sign is allowed, digits must follow, and what comes after a point is ignored, so
        // "1.2.3" is 1. An exponent, a hexadecimal prefix, a leading point or the wide space
        // U+3000 makes it an ordinary name.
        bool IntegerLike;
        vex_int Index;
    } cases[] = {
        {u"1", true, 1},      {u" 1 ", true, 1},   {u"1.9", true, 1},   {u"-1", true, -1},  {u"+3", true, 3},
        {u"\t12\n", true, 12}, {u"- 2", true, -2}, {u"007", true, 7},   {u"1.2.3", true, 1}, {u"1e3", false, 0},
        {u"0x10", false, 0},  {u"", false, 0},     {u" ", false, 0},    {u"-", false, 0},   {u"a1", false, 0},
        {u"1 2", false, 0},   {u".5", false, 0},   {u"+-1", false, 0},  {u"\u30001", false, 0},
    };
    for (const auto &c : cases) {
        // An unlikely starting value, so that a parser which answers true without storing the
        // index is caught.
        vex_int index = 12345;
        EXPECT_EQ(VEXParseItemIndex(c.Name, index), c.IntegerLike) << Narrow(c.Name);
        if (c.IntegerLike) {
            EXPECT_EQ(index, c.Index) << Narrow(c.Name);
        }
    }
    vex_int index;
    EXPECT_FALSE(VEXParseItemIndex(nullptr, index));
}

TEST(ArrayIndex, ReadsAndWrites)
{
    enum tKind { Read, Write };
    const struct
    {
        tKind Kind;
        // A negative index counts from the end: with three items -1 is item 2 and -3 is item 0,
        // while -4 is still negative after adding the count and reaches nothing.
        vex_int Index;
        vex_uint32 Flag;
        vex_int32 Status;
        // Filled in for writes only. A write past the end grows the array with void items: index 5
        // on three items leaves 3 and 4 void and puts the 9 at 5. A write before the start fails
        // instead, as there is nowhere to grow.
        std::vector<std::string> After; // items after the operation
        std::string Value;              // the value read
    } cases[] = {
        {Read, 0, 0, VEX_STATUS_OK, {}, "(string)\"a\""},
        {Read, -1, 0, VEX_STATUS_OK, {}, "(string)\"c\""},
        {Read, -3, 0, VEX_STATUS_OK, {}, "(string)\"a\""},
        {Read, 3, 0, VEX_STATUS_OK, {}, "(void)"},
        {Read, -4, 0, VEX_STATUS_OK, {}, "(void)"},
        {Read, 3, VEX_FLAG_MUST_EXIST, VEX_STATUS_MEMBER_NOT_FOUND, {}, "(int)7"},
        {Read, -4, VEX_FLAG_MUST_EXIST, VEX_STATUS_MEMBER_NOT_FOUND, {}, "(int)7"},
        {Write, 5, 0, VEX_STATUS_OK, Texts({u"a", u"b", u"c", {}, {}, 9}), ""},
        {Write, 3, 0, VEX_STATUS_OK, Texts({u"a", u"b", u"c", 9}), ""},
        {Write, -1, 0, VEX_STATUS_OK, Texts({u"a", u"b", 9}), ""},
        {Write, -3, 0, VEX_STATUS_OK, Texts({9, u"b", u"c"}), ""},
        {Write, -4, 0, VEX_STATUS_MEMBER_NOT_FOUND, Texts({u"a", u"b", u"c"}), ""},
        {Write, 3, VEX_FLAG_MUST_EXIST, VEX_STATUS_MEMBER_NOT_FOUND, Texts({u"a", u"b", u"c"}), ""},
        {Write, 1, VEX_FLAG_MUST_EXIST, VEX_STATUS_OK, Texts({u"a", 9, u"c"}), ""},
    };
    for (const auto &c : cases) {
        tRef<iVEXDispatch2> a(MakeArray({u"a", u"b", u"c"}));
        const std::string what = (c.Kind == Read ? "read " : "write ") + std::to_string(c.Index);
        if (c.Kind == Read) {
            // The 7 shows whether the place was written: a read out of range stores void and
            // succeeds, but with the must-exist flag it fails and leaves the 7 alone.
            tVEXVariant v(7);
            EXPECT_EQ(a->GetMemberByIndex(c.Flag, c.Index, &v, a), c.Status) << what;
            EXPECT_EQ(Describe(v), c.Value) << what;
            // The same through the member name.
            tVEXVariant byname(7);
            // Turns the index into text such as "-1", so the same item is reached through the name
            // parser and must give the same status and value.
            const ttstr name(static_cast<vex_int>(c.Index));
            EXPECT_EQ(a->GetMember(c.Flag, name.c_str(), nullptr, &byname, a), c.Status) << what;
            EXPECT_EQ(Describe(byname), c.Value) << what;
        } else {
            const tVEXVariant nine(9);
            EXPECT_EQ(a->SetMemberByIndex(c.Flag, c.Index, &nine, a), c.Status) << what;
            EXPECT_EQ(Texts(a), c.After) << what;
        }
    }

    // Names that are integer-like reach the items, others are ordinary members.
    tRef<iVEXDispatch2> a(MakeArray({u"a", u"b", u"c"}));
    for (const vex_char *name : {u"1", u" 1 ", u"1.9"}) EXPECT_EQ(TextOf(MemberOf(a, name)), u"b") << Narrow(name);
    // The name does not start with a number, so it becomes a member beside the items and the count
    // stays at 3.
    SetMemberOf(a, u"x1", 5);
    EXPECT_EQ(IntOf(MemberOf(a, u"x1")), 5);
    EXPECT_EQ(VEXGetArrayElementCount(a), 3);
    const tVEXVariant z(u"z");
    tVEXVariantString *rec = z.AsStringNoAddRef();
    tVEXVariant one(u"1");
    // This entry takes the string record of a variant instead of a plain pointer, and must
    // recognise "1" as an index too. The record is borrowed without a reference, so the variant
    // one has to stay alive during the call.
    EXPECT_EQ(a->SetMemberByStringRecord(0, one.AsStringNoAddRef(), &z, a), VEX_STATUS_OK);
    EXPECT_EQ(TextOf(MemberOf(a, u"1")), u"z");
    (void)rec;

    EXPECT_EQ(a->EnumerateMembers(0, nullptr, a), VEX_STATUS_NOT_IMPLEMENTED);
    // The items are a, z and c at this point, so -1 removes the c. With two items left, 2 and -3
    // are the nearest indices out of range on either side.
    EXPECT_EQ(a->RemoveMember(0, u"-1", nullptr, a), VEX_STATUS_OK);
    EXPECT_EQ(Texts(a), Texts({u"a", u"z"}));
    EXPECT_EQ(a->RemoveMemberByIndex(0, 2, a), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(a->RemoveMemberByIndex(0, -3, a), VEX_STATUS_MEMBER_NOT_FOUND);
    EXPECT_EQ(a->IsInstanceOf(0, u"0", nullptr, u"String", a), VEX_STATUS_TRUE);
    // There is no item 5. It counts as void, which is not a String, so the answer is false and not
    // a missing member.
    EXPECT_EQ(a->IsInstanceOf(0, u"5", nullptr, u"String", a), VEX_STATUS_FALSE);
    EXPECT_EQ(a->IsInstanceOf(0, nullptr, nullptr, u"Array", a), VEX_STATUS_TRUE);
    EXPECT_EQ(a->CallMemberByIndex(0, 0, nullptr, 0, nullptr, a), VEX_STATUS_INVALID_TYPE);
    // An index past the end is valid as well, in line with reads there that give void.
    EXPECT_EQ(a->IsMemberValidByIndex(0, 9, a), VEX_STATUS_TRUE);
    EXPECT_EQ(a->InvalidateMemberByIndex(0, 0, a), VEX_STATUS_FALSE);
    const tVEXVariant two(2);
    tVEXVariant r;
    // Index 4 lies beyond the two items, so the array first grows to five. The new item is void,
    // which counts as 0 in the addition, and 0 + 2 is stored and returned.
    EXPECT_EQ(a->OperateMemberByIndex(VEX_OP_ADD, 4, &r, &two, a), VEX_STATUS_OK);
    EXPECT_EQ(IntOf(r), 2) << "void + 2 in a new item";
    EXPECT_EQ(Texts(a), Texts({u"a", u"z", {}, {}, 2}));
    // Flags of 0 name no operation, so the call is refused as a bad parameter.
    EXPECT_EQ(a->OperateMemberByIndex(0, 0, &r, &two, a), VEX_STATUS_INVALID_PARAM);
    EXPECT_EQ(a->OperateMemberByIndex(VEX_OP_ADD | VEX_FLAG_MUST_EXIST, 7, &r, &two, a), VEX_STATUS_MEMBER_NOT_FOUND);

    // Items of another array when it is given as this object; -1008 for a this object that is none.
    tRef<iVEXDispatch2> b(MakeArray({u"other"}));
    EXPECT_EQ(a->GetMemberByIndex(0, 0, &r, b), VEX_STATUS_OK);
    EXPECT_EQ(TextOf(r), u"other");
    tRef<tVEXCustomObject> plain(new tVEXCustomObject());
    EXPECT_EQ(a->GetMemberByIndex(0, 0, &r, plain), VEX_STATUS_NATIVE_CLASS_CRASH);
    EXPECT_EQ(a->GetMemberByIndex(0, 0, &r, nullptr), VEX_STATUS_NATIVE_CLASS_CRASH);
}

TEST(ArrayIndex, ItemsHoldingProperties)
{
    tRef<tTestProperty> prop(new tTestProperty(tVEXVariant(10)));
    tRef<iVEXDispatch2> a(MakeArray({tVEXVariant(prop.Get(), nullptr)}));
    tVEXVariant r;
    EXPECT_EQ(a->GetMemberByIndex(0, 0, &r, a), VEX_STATUS_OK);
    EXPECT_EQ(IntOf(r), 10) << "read through the getter";
    const tVEXVariant five(5);
    // Goes through the property twice: the getter gives 10, the sum 15 goes to the setter, and the
    // item remains the property object.
    EXPECT_EQ(a->OperateMemberByIndex(VEX_OP_ADD, 0, &r, &five, a), VEX_STATUS_OK);
    EXPECT_EQ(IntOf(r), 15);
    EXPECT_EQ(IntOf(prop->Value), 15) << "written back through the setter";
    // The item was stored without a this object of its own, so the property is called with the
    // array as this.
    EXPECT_EQ(prop->LastThis, a.Get());
    EXPECT_EQ(a->SetMemberByIndex(0, 0, &five, a), VEX_STATUS_OK);
    EXPECT_EQ(IntOf(prop->Value), 5);
    EXPECT_EQ(a->SetMemberByIndex(VEX_FLAG_NO_PROPERTY, 0, &five, a), VEX_STATUS_OK);
    EXPECT_EQ(Texts(a), Texts({5})) << "without properties the item itself is replaced";
}

TEST(ArrayIndex, SizesBeyondTheCapRaise)
{
    tRef<iVEXDispatch2> a(MakeArray({1}));
    const tVEXVariant v(1);
    // As an index this is the first one too many: writing it would need a count of one more than
    // the cap. The largest 32-bit integer is tried as well, where index + 1 would overflow a
    // signed integer.
    const vex_int huge = static_cast<vex_int>(VEX_ARRAY_MAX_COUNT);
    EXPECT_EQ(ErrorOf([&] { a->SetMemberByIndex(0, huge, &v, a); }), MessageText(VEXRangeError));
    EXPECT_EQ(ErrorOf([&] { a->SetMemberByIndex(0, 0x7FFFFFFF, &v, a); }), MessageText(VEXRangeError));
    EXPECT_EQ(ErrorOf([&] { a->OperateMemberByIndex(VEX_OP_INCREMENT, huge, nullptr, nullptr, a); }),
              MessageText(VEXRangeError));
    // The new count is the value's integer taken as 32 bits: (2^32 - 1) is -1.
    for (const tVEXVariant &count : {tVEXVariant(-1), tVEXVariant(huge + 1), tVEXVariant((vex_int64(1) << 32) - 1)})
        EXPECT_EQ(ErrorOf([&] { SetProperty(a, u"count", count); }), MessageText(VEXRangeError));
    EXPECT_EQ(VEXGetArrayElementCount(a), 1) << "nothing changed";
    // Only the low 32 bits are used, so 2^32 + 2 sets the count to 2, one more than before.
    SetProperty(a, u"count", tVEXVariant((vex_int64(1) << 32) + 2));
    EXPECT_EQ(VEXGetArrayElementCount(a), 2);
}

TEST(ArrayMethods, ItemEditing)
{
    tRef<iVEXDispatch2> a(MakeArray({1, 2, 3}));
    Invoke(a, u"erase", {-1});
    EXPECT_EQ(Texts(a), Texts({1, 2}));
    // Two items are left, so 2 is just past the last one and -3 just before the first. Unlike a
    // write by index, erase raises an error there and never grows the array.
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"erase", {2}); }), MessageText(VEXRangeError));
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"erase", {-3}); }), MessageText(VEXRangeError));
    Invoke(a, u"insert", {2, 3});
    EXPECT_EQ(Texts(a), Texts({1, 2, 3})) << "insert at the count appends";
    // -1 becomes 2 with three items, so the x goes in front of the last item, not behind it.
    Invoke(a, u"insert", {-1, u"x"});
    EXPECT_EQ(Texts(a), Texts({1, 2, u"x", 3}));
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"insert", {5, 0}); }), MessageText(VEXRangeError));
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"insert", {-5, 0}); }), MessageText(VEXRangeError));
    EXPECT_EQ(IntOf(Invoke(a, u"add", {4})), 4) << "add answers the new item's index";
    EXPECT_EQ(IntOf(Invoke(a, u"push")), 5) << "push without arguments keeps the count";
    EXPECT_EQ(IntOf(Invoke(a, u"push", {5, 6})), 7);
    // The values keep their argument order in front of the old items, -1 and then 0. Like push,
    // unshift answers the new count, here 7 + 2.
    EXPECT_EQ(IntOf(Invoke(a, u"unshift", {-1, 0})), 9);
    EXPECT_EQ(Texts(a), Texts({-1, 0, 1, 2, u"x", 3, 4, 5, 6}));
    EXPECT_EQ(IntOf(Invoke(a, u"pop")), 6);
    EXPECT_EQ(IntOf(Invoke(a, u"shift")), -1);
    Invoke(a, u"reverse");
    EXPECT_EQ(Texts(a), Texts({5, 4, 3, u"x", 2, 1, 0}));
    EXPECT_EQ(IntOf(PropertyOf(a, u"count")), 7);
    SetProperty(a, u"length", 2);
    EXPECT_EQ(Texts(a), Texts({5, 4}));
    tVEXVariant r;
    ASSERT_EQ(a->SetMember(0, u"count", nullptr, &r, a), VEX_STATUS_OK);
    EXPECT_EQ(VEXGetArrayElementCount(a), 0) << "void as count: the integer 0";
    const tVEXVariant three(3);
    ASSERT_EQ(a->SetMember(0, u"length", nullptr, &three, a), VEX_STATUS_OK);
    EXPECT_EQ(Texts(a), Texts({{}, {}, {}}));
    Invoke(a, u"clear");
    // Taking from an empty array is no error and gives void, at either end.
    EXPECT_EQ(Invoke(a, u"pop").Type(), VEX_TYPE_VOID);
    EXPECT_EQ(Invoke(a, u"shift").Type(), VEX_TYPE_VOID);
    EXPECT_EQ(CallOn(a, u"erase", {}), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(CallOn(a, u"insert", {1}), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(CallOn(a, u"add", {}), VEX_STATUS_BAD_PARAM_COUNT);
}

TEST(ArrayMethods, RemoveAndFind)
{
    tRef<iVEXDispatch2> a(MakeArray({1, u"1", 1, 2, 1.0}));
    EXPECT_EQ(IntOf(Invoke(a, u"remove", {1})), 2) << "strict equality: the string and the real stay";
    EXPECT_EQ(Texts(a), Texts({u"1", 2, 1.0}));
    Invoke(a, u"push", {2, 2});
    // The second argument false limits the removal to the first match. The items are "1", 2, 1.0,
    // 2, 2, so the 2 at index 1 goes and the two at the end stay.
    EXPECT_EQ(IntOf(Invoke(a, u"remove", {2, false})), 1);
    EXPECT_EQ(Texts(a), Texts({u"1", 1.0, 2, 2}));
    EXPECT_EQ(IntOf(Invoke(a, u"remove", {u"none"})), 0);

    const struct
    {
        tVEXVariant Value;
        std::vector<tVEXVariant> Start; // empty: no start argument
        // The search runs over "1", 1.0, 2, 2. A start of -2 means index 2, -100 is raised to 0,
        // and 10 is past the end and finds nothing. The integer 1 gives -1, because the string and
        // the real that look like it are of other types.
        vex_int64 Found;
    } cases[] = {
        {2, {}, 2}, {2, {3}, 3}, {2, {-2}, 2}, {2, {-1}, 3}, {u"1", {-100}, 0}, {2, {10}, -1}, {1, {}, -1}, {1.0, {}, 1},
    };
    for (const auto &c : cases) {
        tVEXVariant r;
        if (c.Start.empty()) ASSERT_EQ(CallOn(a, u"find", {c.Value}, &r), VEX_STATUS_OK);
        else ASSERT_EQ(CallOn(a, u"find", {c.Value, c.Start[0]}, &r), VEX_STATUS_OK);
        EXPECT_EQ(IntOf(r), c.Found) << Describe(c.Value);
    }
    EXPECT_EQ(CallOn(a, u"find", {2}, nullptr), VEX_STATUS_OK) << "no result place: nothing to do";
    EXPECT_EQ(CallOn(a, u"find", {}), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(CallOn(a, u"remove", {}), VEX_STATUS_BAD_PARAM_COUNT);
}

TEST(ArrayMethods, SplitAndJoin)
{
    const struct
    {
        // Each character is a delimiter on its own, not the text as a whole: with ", " the text
        // "a, b,c " is cut at both the comma and the space, which leaves empty items between and
        // after them. An empty set cuts nowhere.
        const vex_char *Delimiters;
        const vex_char *Text;
        bool Purge;
        std::vector<std::string> Items;
    } splits[] = {
        {u",", u"", false, Texts({u""})},
        {u",", u"", true, {}},
        {u",", u"a,,b", false, Texts({u"a", u"", u"b"})},
        {u",", u"a,,b", true, Texts({u"a", u"b"})},
        {u", ", u"a, b,c ", false, Texts({u"a", u"", u"b", u"c", u""})},
        {u"", u"a,b", false, Texts({u"a,b"})},
        {u",", u",", false, Texts({u"", u""})},
    };
    tRef<iVEXDispatch2> a(MakeArray({u"old"}));
    for (const auto &c : splits) {
        tVEXVariant r;
        // The third argument is passed as void only to reach the fourth, which drops the empty
        // pieces. The array is not cleared between cases, so each split must also replace the
        // items of the one before.
        ASSERT_EQ(CallOn(a, u"split", {c.Delimiters, c.Text, {}, c.Purge}, &r), VEX_STATUS_OK);
        EXPECT_EQ(Texts(a), c.Items) << Narrow(c.Text);
        EXPECT_EQ(r.AsObjectNoAddRef(), a.Get());
        EXPECT_EQ(r.AsObjectThisNoAddRef(), a.Get()) << "the array comes back bound to itself";
    }
    EXPECT_EQ(CallOn(a, u"split", {u","}), VEX_STATUS_BAD_PARAM_COUNT);

    tRef<iVEXDispatch2> j(MakeArray({u"a", {}, u"", 3, 1.5}));
    // A void item and an empty string both join as nothing but keep their delimiters, hence the
    // three commas in a row.
    EXPECT_EQ(TextOf(Invoke(j, u"join", {u","})), u"a,,,3,1.5");
    EXPECT_EQ(TextOf(Invoke(j, u"join", {u"--", {}, true})), u"a----3--1.5") << "only void items are dropped";
    EXPECT_EQ(TextOf(Invoke(j, u"join", {u""})), u"a31.5");
    tRef<iVEXDispatch2> leadingvoid(MakeArray({{}, u"b"}));
    // Dropping the leading void item must drop its delimiter as well, or the text would start with
    // a comma.
    EXPECT_EQ(TextOf(Invoke(leadingvoid, u"join", {u",", {}, true})), u"b");
    tRef<iVEXDispatch2> empty(MakeArray({}));
    // Starts as an integer to show that joining no items stores an empty string and does not leave
    // the result unset.
    tVEXVariant r(1);
    ASSERT_EQ(CallOn(empty, u"join", {u","}, &r), VEX_STATUS_OK);
    EXPECT_EQ(r.Type(), VEX_TYPE_STRING);
    EXPECT_EQ(TextOf(r), u"");
    EXPECT_EQ(CallOn(empty, u"join", {}), VEX_STATUS_BAD_PARAM_COUNT);
}

TEST(ArrayMethods, LoadAndSave)
{
    tMemoryStorages storages;
    const struct
    {
        std::u16string Text;
        // A carriage return with a line feed is one line end, and either alone is one too, so
        // "a\r\r\nb" has an empty line in the middle. A line end at the very end starts no further
        // item: "x\r\n" is one item and an empty text is none.
        std::vector<std::string> Items;
    } loads[] = {
        {u"a\r\r\nb", Texts({u"a", u"", u"b"})},
        {u"x\r\n", Texts({u"x"})},
        {u"x\ny\rz", Texts({u"x", u"y", u"z"})},
        {u"\n\n", Texts({u"", u""})},
        {u"", {}},
        {u"\r\n\r", Texts({u"", u""})},
    };
    tRef<iVEXDispatch2> a(MakeArray({u"old"}));
    for (const auto &c : loads) {
        storages.Texts[u"in.txt"] = c.Text;
        tVEXVariant r;
        ASSERT_EQ(CallOn(a, u"load", {u"in.txt", u"mode"}, &r), VEX_STATUS_OK);
        EXPECT_EQ(Texts(a), c.Items) << Narrow(c.Text);
        EXPECT_EQ(r.AsObjectThisNoAddRef(), a.Get());
    }
    EXPECT_EQ(storages.Modes.back(), u"mode");
    // A storage that cannot be opened: the error passes, the items stay.
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"load", {u"missing.txt"}); }), u"cannot open");
    // These are the two empty lines of the last load. They survive because the storage is opened
    // before the old items are given up.
    EXPECT_EQ(Texts(a), Texts({u"", u""}));
    EXPECT_EQ(storages.OpenStreams, 0);

    tRef<tVEXCustomObject> obj(new tVEXCustomObject());
    const vex_uint8 bytes[] = {1, 2};
    tRef<iVEXDispatch2> s(MakeArray({u"text", 12, 1.5, {}, Bound(obj), tVEXVariant(bytes, 2), u""}));
    Invoke(s, u"save", {u"out.txt"});
    // Each of the seven items gets a line end, including the last. Void, the object, the octet and
    // the empty string are written as empty lines, which makes the four line ends after that of
    // 1.5.
    EXPECT_EQ(storages.Texts[u"out.txt"], u"text\r\n12\r\n1.5\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(storages.Modes.back(), u"") << "no mode: the empty mode";
    Invoke(s, u"save", {u"out2.txt", {}});
    EXPECT_EQ(storages.Modes.back(), u"");
    // Counts the streams still open, so a reader or writer that was not released after its work
    // would show here.
    EXPECT_EQ(storages.OpenStreams, 0);
    EXPECT_EQ(CallOn(s, u"save", {}), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(CallOn(s, u"load", {}), VEX_STATUS_BAD_PARAM_COUNT);
}

TEST(ArrayMethods, AssignAndAssignStruct)
{
    tRef<iVEXDispatch2> src(MakeArray({1, u"two"}));
    tRef<iVEXDispatch2> a(MakeArray({u"old"}));
    Invoke(a, u"assign", {Bound(src)});
    EXPECT_EQ(Texts(a), Texts({1, u"two"}));
    // With itself as the source, the array is already empty when it is read, so nothing is copied
    // back.
    Invoke(a, u"assign", {Bound(a)});
    EXPECT_EQ(Texts(a), Texts({})) << "the items are removed before the source is read";

    tRef<iVEXDispatch2> dict(VEXCreateDictionaryObject());
    SetMemberOf(dict, u"k", 5);
    SetMemberOf(dict, u"hidden", 6, VEX_FLAG_HIDDEN);
    Invoke(a, u"assign", {Bound(dict)});
    EXPECT_EQ(Texts(a), Texts({u"k", 5})) << "name/value pairs of the visible members";

    ExpectConvertError([&] { Invoke(a, u"assign", {3}); }, tVEXVariant(3), VEX_TYPE_OBJECT);
    EXPECT_EQ(VEXGetArrayElementCount(a), 0) << "the items were removed before the argument was checked";
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"assign", {tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr))}); }),
              MessageText(VEXNullAccess));

    // The deep copy: nested arrays and dictionaries are new, cycles become null, other objects shared.
    tRef<iVEXDispatch2> inner(MakeArray({7}));
    tRef<tVEXCustomObject> other(new tVEXCustomObject());
    tRef<iVEXDispatch2> tree(MakeArray({Bound(inner), Bound(dict), Bound(other), 8}));
    // The tree now contains itself, which a plain recursive copy would follow without end. The
    // item also holds a counted reference, as it was stored without a this object.
    Invoke(tree, u"add", {tVEXVariant(tree.Get(), nullptr)});
    Invoke(a, u"assignStruct", {Bound(tree)});
    const auto items = ItemsOf(a);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_NE(items[0].AsObjectNoAddRef(), inner.Get());
    EXPECT_EQ(Texts(items[0].AsObjectNoAddRef()), Texts({7}));
    EXPECT_NE(items[1].AsObjectNoAddRef(), dict.Get());
    EXPECT_EQ(IntOf(MemberOf(items[1].AsObjectNoAddRef(), u"k")), 5);
    EXPECT_EQ(items[2].AsObjectNoAddRef(), other.Get());
    EXPECT_EQ(IntOf(items[3]), 8);
    EXPECT_EQ(items[4].Type(), VEX_TYPE_OBJECT);
    // The copy marks the cycle with a null object, not with void, so the item keeps its object
    // type.
    EXPECT_EQ(items[4].AsObjectNoAddRef(), nullptr);
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"assignStruct", {Bound(dict)}); }), MessageText(VEXSpecifyDicOrArray));
    Invoke(tree, u"pop"); // the tree holds itself: break the cycle

    EXPECT_EQ(CallOn(a, u"assign", {}), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(CallOn(a, u"assignStruct", {}), VEX_STATUS_BAD_PARAM_COUNT);
}

TEST(ArrayMethods, NativeEntryPointsAndMisuse)
{
    tRef<iVEXDispatch2> a(MakeArray({1, 2, 3}));
    tVEXVariant dest[3] = {u"x", u"y", u"z"};
    // A count of -1 means up to the end: starting at 1, the items 2 and 3 are copied and the call
    // answers 2. The third place is outside the copied range and must keep its "z".
    EXPECT_EQ(VEXCopyArrayElementTo(a, dest, 1, -1), 2);
    EXPECT_EQ(IntOf(dest[0]), 2);
    EXPECT_EQ(IntOf(dest[1]), 3);
    EXPECT_EQ(TextOf(dest[2]), u"z");
    EXPECT_EQ(VEXCopyArrayElementTo(a, dest, 3, -1), 0);
    EXPECT_EQ(VEXCopyArrayElementTo(a, dest, 0, 1), 1);
    // A start far beyond the items copies nothing, even though adding the count of 5 to it would
    // wrap around to 4 in 32 bits.
    EXPECT_EQ(VEXCopyArrayElementTo(a, dest, 0xFFFFFFFF, 5), 0);

    tRef<tVEXCustomObject> plain(new tVEXCustomObject());
    // The native functions throw an error for an object that is no array, while the script methods
    // below answer the same misuse with a status.
    EXPECT_EQ(ErrorOf([&] { VEXGetArrayElementCount(plain); }), MessageText(VEXSpecifyArray));
    EXPECT_EQ(ErrorOf([&] { VEXCopyArrayElementTo(plain, dest, 0, 1); }), MessageText(VEXSpecifyArray));

    // Methods applied to something that is no array.
    tVEXVariant add = MemberOf(a, u"add");
    tVEXVariant one(1);
    tVEXVariant *p = &one;
    EXPECT_EQ(add.AsObjectNoAddRef()->CallMember(0, nullptr, nullptr, nullptr, 1, &p, plain),
              VEX_STATUS_NATIVE_CLASS_CRASH);

    // new Array takes no arguments.
    iVEXDispatch2 *cls = nullptr;
    // Wanted only for the class object it hands out, so the array itself is released at once. The
    // class comes with a reference that the tRef below takes over.
    VEXCreateArrayObject(&cls)->Release();
    tRef<iVEXDispatch2> clsref(cls);
    iVEXDispatch2 *made = nullptr;
    p = &one;
    EXPECT_EQ(cls->CreateInstance(0, nullptr, nullptr, &made, 1, &p, cls), VEX_STATUS_BAD_PARAM_COUNT);
    // A refused construction must leave the output pointer as it was, or a caller might release an
    // object that does not exist.
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Array", nullptr), VEX_STATUS_TRUE);
}

TEST(ArraySelfBound, OwnMethodsKeepNoReference)
{
    // Each removal path on an array holding one of its own bound methods: the array's count is
    // unchanged by holding and removing the item, and it is freed when its last reference goes.
    const std::vector<std::function<void(iVEXDispatch2 *)>> removals = {
        [](iVEXDispatch2 *a) { Invoke(a, u"pop"); },
        [](iVEXDispatch2 *a) { Invoke(a, u"shift"); },
        [](iVEXDispatch2 *a) { Invoke(a, u"erase", {0}); },
        [](iVEXDispatch2 *a) { Invoke(a, u"clear"); },
        [](iVEXDispatch2 *a) { Invoke(a, u"remove", {OwnMethod(a)}); },
        [](iVEXDispatch2 *a) { SetProperty(a, u"count", 0); },
        [](iVEXDispatch2 *a) { Invoke(a, u"split", {u",", u"x"}); },
        [](iVEXDispatch2 *a) {
            const tVEXVariant v(1);
            a->SetMemberByIndex(0, 0, &v, a);
        },
        [](iVEXDispatch2 *a) {
            tRef<iVEXDispatch2> other(MakeArray({1}));
            Invoke(a, u"assign", {Bound(other)});
        },
        [](iVEXDispatch2 *a) { Invoke(a, u"reverse"); },
        [](iVEXDispatch2 *a) {},
    };
    // Each round first brings the method in by add, push, unshift, insert and assignment by index,
    // and erases the surplus items, so that one remains. A way in that forgot to balance its
    // reference would already show in the count before the removal under test.
    for (vex_size i = 0; i < removals.size(); i++) {
        tRef<iVEXDispatch2> a(VEXCreateArrayObject());
        Invoke(a, u"add", {OwnMethod(a)});
        Invoke(a, u"push", {OwnMethod(a)});
        Invoke(a, u"erase", {1});
        Invoke(a, u"unshift", {OwnMethod(a)});
        Invoke(a, u"erase", {1});
        Invoke(a, u"insert", {0, OwnMethod(a)});
        Invoke(a, u"erase", {1});
        const tVEXVariant m = OwnMethod(a);
        a->SetMemberByIndex(0, 0, &m, a);
        EXPECT_EQ(VEXGetArrayElementCount(a), 1) << i;
        EXPECT_EQ(RefCountOf(a), 2) << "one for the test, one for the copy m" << i;
        // m still holds its reference afterwards, so the count must be 2 again: 1 would mean that
        // the removal released a reference the item never held, and 3 that one was leaked.
        removals[i](a);
        EXPECT_EQ(RefCountOf(a), 2) << i;
    }
    // A copied array holding the same bound method: the copy's items hold their references.
    tRef<iVEXDispatch2> a(VEXCreateArrayObject());
    Invoke(a, u"add", {OwnMethod(a)});
    tRef<iVEXDispatch2> b(VEXCreateArrayObject());
    Invoke(b, u"assign", {Bound(a)});
    // Within b the method is bound to another array, so the self-bound rule does not apply and the
    // item counts as a normal reference to a. It goes away when b is freed.
    EXPECT_EQ(RefCountOf(a), 2) << "b's item holds a";
    b.Reset();
    EXPECT_EQ(RefCountOf(a), 1);
}

TEST(ArrayRelease, CodeRunByReleasesSeesAConsistentArray)
{
    tRef<iVEXDispatch2> a(VEXCreateArrayObject());
    // The closures capture a plain pointer. A counted reference inside an item would make the
    // array keep itself alive.
    iVEXDispatch2 *array = a;
    auto refill = [array] { Invoke(array, u"push", {u"late1", u"late2"}); };

    // Clearing: the releases come after the items are gone.
    Invoke(a, u"push", {OnDelete(refill), 1, 2});
    Invoke(a, u"clear");
    EXPECT_EQ(Texts(a), Texts({u"late1", u"late2"}));

    // Overwriting an item whose release empties the array.
    Invoke(a, u"clear");
    Invoke(a, u"push", {OnDelete([array] { Invoke(array, u"clear"); }), 1});
    const tVEXVariant nine(9);
    // The count of 0 shows the order: the 9 is stored first and the old value released after it,
    // so the clear run by that release removes the 9 too. Released in the other order, the write
    // would go to an item that no longer exists.
    EXPECT_EQ(a->SetMemberByIndex(0, 0, &nine, a), VEX_STATUS_OK);
    EXPECT_EQ(VEXGetArrayElementCount(a), 0);

    // Removing by other means; the array holds the only reference to the item.
    const struct
    {
        std::function<void()> Remove;
        // The refill adds two items in each case. After erase, the new count and pop, the 5 is
        // left beside them, and after split the x, which makes 3. Assigning the array to itself
        // leaves nothing else, so there it is 2.
        vex_int CountAfter;
    } cases[] = {
        {[array] { Invoke(array, u"erase", {1}); }, 3},
        {[array] { SetProperty(array, u"count", 1); }, 3},
        {[array] { Invoke(array, u"pop"); }, 3},
        {[array] { Invoke(array, u"split", {u",", u"x"}); }, 3},
        {[array] { Invoke(array, u"assign", {Bound(array)}); }, 2},
    };
    for (const auto &c : cases) {
        Invoke(a, u"clear");
        Invoke(a, u"push", {5, OnDelete(refill)});
        c.Remove();
        EXPECT_EQ(VEXGetArrayElementCount(a), c.CountAfter);
    }

    // Destruction of the array itself with an item that pushes into it.
    tRef<iVEXDispatch2> doomed(VEXCreateArrayObject());
    iVEXDispatch2 *d = doomed;
    // Runs while the array is being destroyed. Adding a method bound to the array takes and drops
    // references to it in the middle of that, which must not start the destruction a second time.
    Invoke(doomed, u"add", {OnDelete([d] {
               EXPECT_EQ(CallOn(d, u"add", {1}), VEX_STATUS_OK);
               EXPECT_EQ(CallOn(d, u"add", {OwnMethod(d)}), VEX_STATUS_OK);
           })});
    doomed.Reset();
}

TEST(ArrayRelease, InvalidationEmptiesTheItems)
{
    tRef<iVEXDispatch2> a(MakeArray({1, 2}));
    // Taken before the invalidation, since the array answers later accesses with the invalid
    // object status.
    tVEXVariant add = MemberOf(a, u"add");
    EXPECT_EQ(a->InvalidateMember(0, nullptr, nullptr, a), VEX_STATUS_TRUE);
    EXPECT_EQ(VEXGetArrayElementCount(a), 0);
    tVEXVariant r;
    EXPECT_EQ(a->GetMemberByIndex(0, 0, &r, a), VEX_STATUS_INVALID_OBJECT);
    EXPECT_EQ(a->SetMemberByIndex(0, 0, &r, a), VEX_STATUS_INVALID_OBJECT);
    // A method taken before keeps working on the items.
    tVEXVariant v(3);
    tVEXVariant *p = &v;
    // No this object is passed, so the one bound into the value, the array, is used. The method
    // works on the items directly, not through the invalidated object's members, and so the add
    // succeeds.
    EXPECT_EQ(tVEXCustomObject::CallValue(0, add, nullptr, 1, &p, nullptr), VEX_STATUS_OK);
    EXPECT_EQ(VEXGetArrayElementCount(a), 1);
}
