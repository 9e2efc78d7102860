// Array sorting: the order rules, stability, and comparison functions that misbehave.
#include "CollectionTestSupport.h"

#include <algorithm>
#include <random>

namespace {

// A comparison function over integer items: x before y when body(x, y).
tTestFunction *Comparator(std::function<bool(vex_int64, vex_int64)> body)
{
    // The closure keeps its own copy of body, so the function object can outlive this call.
    // Callers put the returned object in a tRef, which releases it. Both arguments are read as
    // integers, so this suits only arrays whose items convert to one.
    return new tTestFunction([body](tVEXVariant *result, vex_int n, tVEXVariant **params, iVEXDispatch2 *) {
        if (n != 2) return VEX_STATUS_BAD_PARAM_COUNT;
        *result = body(params[0]->AsInteger(), params[1]->AsInteger());
        return VEX_STATUS_OK;
    });
}

} // namespace

TEST(ArraySort, OrderRules)
{
    const tVEXVariant none; // marks "no argument"
    const struct
    {
        std::vector<tVEXVariant> Items;
        // The cases fit an order read as text whose first character picks the rule: + and -
        // compare by the items' own types, 0 and 9 as numbers, a and z as strings, the second of
        // each pair descending. The integer 9 thus acts like "9" and -1 like "-", and an unknown
        // or empty text sorts ascending.
        tVEXVariant Order;
        std::vector<tVEXVariant> Sorted;
    } cases[] = {
        {{3, 1, 2}, none, {1, 2, 3}},
        {{3, 1, 2}, u"-", {3, 2, 1}},
        {{3, 1, 2}, u"+", {1, 2, 3}},
        {{u"10", u"9", u"100"}, none, {u"10", u"100", u"9"}},
        {{u"10", u"9", u"100"}, u"0", {u"9", u"10", u"100"}},
        {{u"10", u"9", u"100"}, u"9", {u"100", u"10", u"9"}},
        {{10, 9, 100}, u"a", {10, 100, 9}},
        {{10, 9, 100}, u"z", {9, 100, 10}},
        {{u"b", u"", u"a"}, u"a", {u"", u"a", u"b"}},
        {{u"b", u"", u"a"}, u"z", {u"b", u"a", u""}},
        {{u"b", tVEXVariant(), u"a"}, u"a", {tVEXVariant(), u"a", u"b"}},
        {{u"b", tVEXVariant(), u"a"}, u"z", {u"b", u"a", tVEXVariant()}},
        {{u"10", 9, u"100"}, u"0", {9, u"10", u"100"}},
        {{2.5, 1, 2}, none, {1, 2, 2.5}},
        {{u"12", 2, 1.5}, u"a", {1.5, u"12", 2}},
        {{u"12", 2, 1.5}, u"z", {2, u"12", 1.5}},
        {{3, 1, 2}, 0, {1, 2, 3}},
        {{3, 1, 2}, 9, {3, 2, 1}},
        {{3, 1, 2}, -1, {3, 2, 1}},
        {{3, 1, 2}, 1, {1, 2, 3}},
        {{3, 1, 2}, u"x", {1, 2, 3}},
        {{3, 1, 2}, u"", {1, 2, 3}},
        {{3, 1, 2}, u"-x", {3, 2, 1}},
        {{u"b", u"B", u"a"}, none, {u"B", u"a", u"b"}},
    };
    for (bool stable : {false, true}) {
        for (const auto &c : cases) {
            tRef<iVEXDispatch2> a(VEXCreateArrayObject());
            for (const tVEXVariant &v : c.Items) Invoke(a, u"add", {v});
            // Starts as an integer, so that the check for void below proves that sort cleared the
            // result and did not merely leave it alone.
            tVEXVariant result(5);
            // A void order takes the place of an omitted one, so that the stable flag can still be
            // passed as the second argument.
            if (&c.Order == &none || c.Order.Type() == VEX_TYPE_VOID)
                ASSERT_EQ(CallOn(a, u"sort", {tVEXVariant(), stable}, &result), VEX_STATUS_OK);
            else ASSERT_EQ(CallOn(a, u"sort", {c.Order, stable}, &result), VEX_STATUS_OK);
            std::vector<std::string> expected;
            // The described text carries the type as well as the value, so the string "10" and the
            // integer 10 do not pass for each other.
            for (const tVEXVariant &v : c.Sorted) expected.push_back(Describe(v));
            EXPECT_EQ(Texts(a), expected) << "order " << Describe(c.Order) << (stable ? " stable" : "");
            EXPECT_EQ(result.Type(), VEX_TYPE_VOID) << "sort gives no value";
        }
    }
    tRef<iVEXDispatch2> a(MakeArray({2, 1}));
    Invoke(a, u"sort");
    EXPECT_EQ(Texts(a), Texts({1, 2})) << "no arguments at all";
}

TEST(ArraySort, ErrorsOfTheRules)
{
    tRef<tVEXCustomObject> obj(new tVEXCustomObject());
    tRef<iVEXDispatch2> mixed(MakeArray({Bound(obj), 1}));
    EXPECT_NE(ErrorOf([&] { Invoke(mixed, u"sort"); }), u"") << "an object has no number";
    EXPECT_EQ(Texts(mixed).size(), 2u);

    const vex_uint8 bytes[] = {1};
    const tVEXVariant octet(bytes, 1);
    tRef<iVEXDispatch2> a(MakeArray({2, 1}));
    // The order argument is converted to a string, and an octet has no such conversion, so the
    // error names the octet and the string type.
    ExpectConvertError([&] { Invoke(a, u"sort", {octet}); }, octet, VEX_TYPE_STRING);
    tRef<iVEXDispatch2> empty(MakeArray({}));
    const tVEXVariant null(static_cast<iVEXDispatch2 *>(nullptr));
    // The null object does no harm while there is nothing to compare. The same argument on the two
    // items of a raises the null access error.
    Invoke(empty, u"sort", {null});
    EXPECT_EQ(ErrorOf([&] { Invoke(a, u"sort", {null}); }), MessageText(VEXNullAccess));
    EXPECT_EQ(Texts(a), Texts({2, 1})) << "a failed sort leaves the items as they were";

    tRef<tVEXCustomObject> plain(new tVEXCustomObject());
    tVEXVariant sort = MemberOf(a, u"sort");
    // The method is taken off its array and called with an object that has no array behind it.
    // That comes back as a status, not as a thrown error.
    EXPECT_EQ(sort.AsObjectNoAddRef()->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, plain),
              VEX_STATUS_NATIVE_CLASS_CRASH);
}

TEST(ArraySort, ComparisonFunctions)
{
    tRef<tTestFunction> less(Comparator([](vex_int64 x, vex_int64 y) { return x < y; }));
    tRef<iVEXDispatch2> a(MakeArray({5, 3, 4, 1, 2}));
    Invoke(a, u"sort", {tVEXVariant(less.Get(), nullptr)});
    EXPECT_EQ(Texts(a), Texts({1, 2, 3, 4, 5}));
    EXPECT_EQ(less->LastThis, less.Get()) << "without a bound this object the function itself is this";
    tRef<tVEXCustomObject> self(new tVEXCustomObject());
    // The function now carries its own this object, and the sort has to pass that one on. This
    // call also takes the stable path, where the one before took the default.
    Invoke(a, u"sort", {tVEXVariant(less.Get(), self.Get()), true});
    EXPECT_EQ(less->LastThis, self.Get());

    // Fewer than two items: never called; two: called.
    for (std::initializer_list<tVEXVariant> items : {std::initializer_list<tVEXVariant>{},
                                                     std::initializer_list<tVEXVariant>{1}}) {
        tRef<iVEXDispatch2> small(MakeArray(items));
        // The counter still holds the calls of the earlier sorts, so it has to start again from
        // zero before each check.
        less->Calls = 0;
        Invoke(small, u"sort", {tVEXVariant(less.Get(), nullptr)});
        EXPECT_EQ(less->Calls, 0);
    }
    tRef<iVEXDispatch2> two(MakeArray({2, 1}));
    less->Calls = 0;
    Invoke(two, u"sort", {tVEXVariant(less.Get(), nullptr)});
    // Only a lower bound is checked, since how many comparisons a sort makes is up to its
    // algorithm.
    EXPECT_GE(less->Calls, 1);
    EXPECT_EQ(Texts(two), Texts({1, 2}));

    // A failing status and a throwing function reach the caller; the items stay as they were.
    tRef<tTestFunction> failing(new tTestFunction(
        [](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) { return VEX_STATUS_INVALID_OBJECT; }));
    // Both failing sorts work on this array, the first unstable and the second stable. Its items
    // start out of order, so a partly sorted result written back by either would show in the check
    // after them.
    tRef<iVEXDispatch2> b(MakeArray({3, 1, 2}));
    EXPECT_EQ(ErrorOf([&] { Invoke(b, u"sort", {tVEXVariant(failing.Get(), nullptr)}); }),
              MessageText(VEXInvalidObject));
    tRef<tTestFunction> throwing(new tTestFunction([](tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) -> vex_int32 {
        VEXThrowError(u"comparison failed");
    }));
    EXPECT_EQ(ErrorOf([&] { Invoke(b, u"sort", {tVEXVariant(throwing.Get(), nullptr), true}); }),
              u"comparison failed");
    EXPECT_EQ(Texts(b), Texts({3, 1, 2}));

    // A function that changes its arguments changes nothing in the array.
    tRef<tTestFunction> vandal(new tTestFunction([](tVEXVariant *r, vex_int, tVEXVariant **p, iVEXDispatch2 *) {
        *r = p[0]->AsInteger() < p[1]->AsInteger();
        *p[0] = u"spoiled";
        *p[1] = u"spoiled";
        return VEX_STATUS_OK;
    }));
    // The answer is worked out before the arguments are overwritten. The sort must therefore hand
    // out copies: if the function could reach the values being sorted, later comparisons would
    // read "spoiled" instead of 1, 2 and 3.
    Invoke(b, u"sort", {tVEXVariant(vandal.Get(), nullptr)});
    EXPECT_EQ(Texts(b), Texts({1, 2, 3}));
}

TEST(ArraySort, StableSortKeepsInputOrderPerKey)
{
    // 10,000 items with 10 distinct keys (the value modulo 10), in a scrambled order.
    std::vector<vex_int64> input(10000);
    // 7919 shares no factor with 10000, so each value from 0 to 9999 turns up once: i = 1 gives
    // 7919 and i = 2 gives 5838. Each key then has 1000 distinguishable items, and two of them
    // swapped within a key cannot go unseen.
    for (vex_int64 i = 0; i < 10000; i++) input[static_cast<vex_size>(i)] = (i * 7919) % 10000;
    tRef<iVEXDispatch2> a(VEXCreateArrayObject());
    for (vex_int64 v : input) Invoke(a, u"add", {v});

    tRef<tTestFunction> bykey(Comparator([](vex_int64 x, vex_int64 y) { return x % 10 < y % 10; }));
    Invoke(a, u"sort", {tVEXVariant(bykey.Get(), nullptr), true});
    std::vector<vex_int64> expected = input;
    // A stable order is unique for a given input and key, so the library's result can be compared
    // item by item.
    std::stable_sort(expected.begin(), expected.end(), [](vex_int64 x, vex_int64 y) { return x % 10 < y % 10; });
    const auto items = ItemsOf(a);
    ASSERT_EQ(items.size(), expected.size());
    vex_size mismatches = 0;
    // Counting the differences gives one failure message at the end where a check per item could
    // print thousands.
    for (vex_size i = 0; i < items.size(); i++) mismatches += items[i].AsInteger() != expected[i];
    EXPECT_EQ(mismatches, 0u);

    // The non-stable sort orders the keys too.
    tRef<iVEXDispatch2> b(VEXCreateArrayObject());
    for (vex_int64 v : input) Invoke(b, u"add", {v});
    Invoke(b, u"sort", {tVEXVariant(bykey.Get(), nullptr), false});
    const auto unstable = ItemsOf(b);
    // Only the keys are compared here, because the order of items within one key is left open
    // without the stable flag.
    for (vex_size i = 1; i < unstable.size(); i++)
        ASSERT_LE(unstable[i - 1].AsInteger() % 10, unstable[i].AsInteger() % 10) << i;
}

TEST(ArraySort, LargeAndAdversarialInputs)
{
    // Sizes around the insertion-sort threshold and beyond, with many and with few distinct values,
    // for both sorts and the built-in rules, compared with the standard library's result.
    std::mt19937 random(12345);
    for (vex_size n : {2u, 15u, 16u, 17u, 33u, 1000u, 5000u}) {
        for (vex_int64 distinct : {2, 1000000}) {
            std::vector<vex_int64> values(n);
            for (vex_int64 &v : values) v = static_cast<vex_int64>(random() % distinct);
            for (bool stable : {false, true}) {
                for (const vex_char *order : {u"+", u"-"}) {
                    tRef<iVEXDispatch2> a(VEXCreateArrayObject());
                    for (vex_int64 v : values) Invoke(a, u"add", {v});
                    Invoke(a, u"sort", {order, stable});
                    // Plain std::sort is enough for both kinds of sort, as equal integers cannot
                    // be told apart. Stability is not what this test looks at.
                    std::vector<vex_int64> expected = values;
                    if (order[0] == u'+') std::sort(expected.begin(), expected.end());
                    else std::sort(expected.begin(), expected.end(), std::greater<>());
                    const auto items = ItemsOf(a);
                    std::vector<vex_int64> got;
                    for (const tVEXVariant &v : items) got.push_back(v.AsInteger());
                    EXPECT_EQ(got, expected) << n << " items, " << distinct << " values";
                }
            }
        }
    }
    // Already sorted, reversed and all-equal runs.
    for (int pattern = 0; pattern < 3; pattern++) {
        tRef<iVEXDispatch2> a(VEXCreateArrayObject());
        // Pattern 0 gives 0 to 2999, pattern 1 gives 3000 down to 1, and pattern 2 gives 3000
        // times the value 7.
        for (vex_int64 i = 0; i < 3000; i++) Invoke(a, u"add", {pattern == 0 ? i : pattern == 1 ? 3000 - i : 7});
        Invoke(a, u"sort");
        const auto items = ItemsOf(a);
        for (vex_size i = 1; i < items.size(); i++) ASSERT_LE(items[i - 1].AsInteger(), items[i].AsInteger());
    }
}

TEST(ArraySort, MisbehavingComparisonsEndCleanly)
{
    std::mt19937 random(99);
    for (bool stable : {false, true}) {
        // Answers at random: the sort ends, and the items are the same multiset.
        tRef<tTestFunction> coin(Comparator([&random](vex_int64, vex_int64) { return (random() & 1) != 0; }));
        // Answers true for both (x, y) and (y, x), which no real ordering does. std::sort has
        // undefined behaviour with such a function, so the array's sort must keep its own bounds.
        tRef<tTestFunction> always(Comparator([](vex_int64, vex_int64) { return true; }));
        for (tTestFunction *fn : {coin.Get(), always.Get()}) {
            tRef<iVEXDispatch2> a(VEXCreateArrayObject());
            for (vex_int64 i = 0; i < 500; i++) Invoke(a, u"add", {i});
            Invoke(a, u"sort", {tVEXVariant(fn, nullptr), stable});
            std::vector<vex_int64> got;
            for (const tVEXVariant &v : ItemsOf(a)) got.push_back(v.AsInteger());
            // The inputs were 0 to 499, once each. After sorting, item i must be i, so a lost or
            // doubled item shifts the sequence and is found.
            std::sort(got.begin(), got.end());
            for (vex_int64 i = 0; i < 500; i++) ASSERT_EQ(got[static_cast<vex_size>(i)], i);
        }

        // Changes the size of the array it sorts: the sort raises the range error and the array
        // keeps what the function left in it.
        for (const vex_char *change : {u"clear", u"push", u"pop"}) {
            tRef<iVEXDispatch2> a(VEXCreateArrayObject());
            for (vex_int64 i = 0; i < 100; i++) Invoke(a, u"add", {100 - i});
            iVEXDispatch2 *array = a;
            tRef<tTestFunction> resizer(new tTestFunction(
                [array, change](tVEXVariant *r, vex_int, tVEXVariant **p, iVEXDispatch2 *) -> vex_int32 {
                    // push needs a value to add, while clear and pop take none and are skipped
                    // once the array is empty. The arguments in p are still read after the change,
                    // which works only if they do not live in the array's own items.
                    if (ttstr(change) == u"push") Invoke(array, u"push", {1000});
                    else if (VEXGetArrayElementCount(array) > 0) Invoke(array, change);
                    *r = p[0]->AsInteger() < p[1]->AsInteger();
                    return VEX_STATUS_OK;
                }));
            EXPECT_EQ(ErrorOf([&] { Invoke(a, u"sort", {tVEXVariant(resizer.Get(), nullptr), stable}); }),
                      MessageText(VEXRangeError))
                << Narrow(change);
        }

        // Replaces items but keeps the size: the sorted order is written back.
        tRef<iVEXDispatch2> a(MakeArray({3, 1, 2}));
        iVEXDispatch2 *array = a;
        tRef<tTestFunction> replacer(new tTestFunction(
            [array](tVEXVariant *r, vex_int, tVEXVariant **p, iVEXDispatch2 *) -> vex_int32 {
                // Each comparison puts 1000 into item 0, yet the result below is 1, 2, 3. The sort
                // works on values taken beforehand and overwrites the replacement when it writes
                // them back.
                const tVEXVariant big(1000);
                array->SetMemberByIndex(0, 0, &big, array);
                *r = p[0]->AsInteger() < p[1]->AsInteger();
                return VEX_STATUS_OK;
            }));
        Invoke(a, u"sort", {tVEXVariant(replacer.Get(), nullptr), stable});
        EXPECT_EQ(Texts(a), Texts({1, 2, 3}));
    }
}

TEST(ArraySort, SelfBoundItemsKeepTheirBalance)
{
    tRef<iVEXDispatch2> a(VEXCreateArrayObject());
    tVEXVariant add = MemberOf(a, u"add");
    tVEXVariant find = MemberOf(a, u"find");
    Invoke(a, u"push", {find, add, find});
    // The variants add and find hold references to the array themselves and live to the end of the
    // test, so they are part of this count. The three items bound to the array are not meant to
    // add to it.
    const vex_int before = RefCountOf(a);
    // Orders by object address. Which method comes first does not matter, and the two copies of
    // find compare as equal.
    tRef<tTestFunction> byobject(new tTestFunction([](tVEXVariant *r, vex_int, tVEXVariant **p, iVEXDispatch2 *) {
        *r = p[0]->AsObjectNoAddRef() < p[1]->AsObjectNoAddRef();
        return VEX_STATUS_OK;
    }));
    Invoke(a, u"sort", {tVEXVariant(byobject.Get(), nullptr)});
    // Moving self-bound items out of the array and back changes who holds a reference. One missed
    // or doubled adjustment would show here, or after the clear below, where the items go away.
    EXPECT_EQ(RefCountOf(a), before);
    Invoke(a, u"clear");
    EXPECT_EQ(RefCountOf(a), before);
}
