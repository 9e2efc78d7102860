// The script class RegExp through its members, as scripts reach it: construction and flags, test and
// exec with the properties they set, match, replace, split (also through Array.split), RegExp.last and
// the run-time form of regular-expression literals.
#include "CollectionTestSupport.h"
#include "VEXRegExp.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The copy ends at the first NUL, which is enough for the texts used here.
std::u16string TextOf(const ttstr &s) { return s.c_str(); }

// The items of an array value as texts; a void item gives "(void)".
std::vector<std::u16string> ItemsOf(const tVEXVariant &array)
{
    // Borrowed from the argument. A temporary passed in by a caller lives until the end of the
    // full expression, so the pointer holds for the whole call.
    iVEXDispatch2 *obj = array.AsObjectNoAddRef();
    std::vector<std::u16string> items;
    for (vex_int i = 0, n = VEXGetArrayElementCount(obj); i < n; i++) {
        tVEXVariant item;
        EXPECT_GE(obj->GetMemberByIndex(0, i, &item, obj), 0);
        // Void is kept apart from the empty text, so that a test can tell a missing item from an
        // empty one.
        items.push_back(item.Type() == VEX_TYPE_VOID ? std::u16string(u"(void)") : TextOf(ttstr(item)));
    }
    return items;
}

using tTexts = std::vector<std::u16string>;

// Owns the class object and every RegExp made through New, so tests neither release these nor lose
// them when a check ends the test early. Get and its short forms throw on a failed status, while
// Set returns the status, since several tests expect a refusal.
class RegExpClass : public ::testing::Test
{
protected:
    RegExpClass() : Class(VEXCreateRegExpClass()) {}
    ~RegExpClass() override
    {
        // The instances give up their references before the class object does.
        for (iVEXDispatch2 *obj : Objects) obj->Release();
        Class->Release();
    }

    // A new RegExp made with the arguments, released with the fixture.
    iVEXDispatch2 *New(std::initializer_list<tVEXVariant> args = {})
    {
        tArgs a(args);
        iVEXDispatch2 *obj = nullptr;
        // A constructor that fails, for example on a bad pattern, throws here, so only objects
        // that were really made are recorded for release.
        VEXThrowFromErrorCode(Class->CreateInstance(0, nullptr, nullptr, &obj, a.Count(), a.Params(), Class));
        Objects.push_back(obj);
        return obj;
    }
    // A RegExp made from a literal's text ("//" + flags + "/" + pattern), as compiled scripts make them.
    iVEXDispatch2 *Literal(const vex_char *text)
    {
        // The object is made without a pattern and recorded first. If _compile then throws, the
        // fixture still releases it.
        iVEXDispatch2 *obj = New();
        Invoke(obj, u"_compile", {tVEXVariant(text)});
        return obj;
    }

    static tVEXVariant Get(iVEXDispatch2 *obj, const vex_char *name)
    {
        tVEXVariant v;
        VEXThrowFromErrorCode(obj->GetMember(0, name, nullptr, &v, obj), name);
        return v;
    }
    static std::u16string Text(iVEXDispatch2 *obj, const vex_char *name) { return TextOf(ttstr(Get(obj, name))); }
    static vex_int64 Int(iVEXDispatch2 *obj, const vex_char *name) { return Get(obj, name).AsInteger(); }
    // Returns the raw status and does not throw, so a refused write can be compared with its
    // expected code.
    static vex_int32 Set(iVEXDispatch2 *obj, const vex_char *name, const tVEXVariant &value)
    {
        return obj->SetMember(0, name, nullptr, &value, obj);
    }

    iVEXDispatch2 *Class;
    std::vector<iVEXDispatch2 *> Objects;
};

// A script function over a native callback, for replace.
class tFunction
{
public:
    explicit tFunction(tVEXNativeClassMethodCallback callback) : Object(VEXCreateNativeClassMethod(callback)) {}
    ~tFunction() { Object->Release(); }
    // With no this object given, replace calls the function on the RegExp itself. With one given,
    // that object is used.
    tVEXVariant Value(iVEXDispatch2 *objthis = nullptr) const { return tVEXVariant(Object, objthis); }

    iVEXDispatch2 *Object;
};

// What the replacement functions saw.
iVEXDispatch2 *SeenThis = nullptr;
// A native callback has no place for data of its own, so it reports through these variables. The
// matches pile up over calls until a test clears them.
tTexts SeenMatches;

// "<" + sub-expression 1 + ">", noting the this object and the match array.
vex_int32 Bracket(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    SeenThis = objthis;
    // The single argument is the match array: item 0 is the whole match and item 1 the first
    // sub-expression.
    tTexts items = ItemsOf(*params[0]);
    for (const auto &t : items) SeenMatches.push_back(t);
    // at(1) throws when the pattern has no sub-expression, so this callback fits only patterns
    // with at least one. The result pointer may be null when the caller wants no value.
    if (result) *result = ttstr(u"<") + ttstr(items.at(1).c_str()) + u">";
    return VEX_STATUS_OK;
}
// Succeeds without touching the result, so replace sees a void value.
vex_int32 NoValue(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) { return VEX_STATUS_OK; }
vex_int32 Raise(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) { VEXThrowError(u"from the function"); }
// Reports failure by status alone, which replace has to turn into an exception itself.
vex_int32 Fail(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *) { return VEX_STATUS_BAD_PARAM_COUNT; }

} // namespace

// Only lower-case "g" and "i" have an effect here. Other letters are passed over without an error,
// and reading stops at a "/", so "i/g" is not global.
TEST_F(RegExpClass, FlagLetters)
{
    // Global: a second exec goes on after the first match. Case-insensitive: "A" matches "a".
    const struct
    {
        const vex_char *flags;
        bool global, icase;
    } cases[] = {
        {u"", false, false},  {u"g", true, false},  {u"i", false, true},   {u"gi", true, true},
        {u"gix", true, true}, {u"GI", false, false}, {u"i/g", false, true}, {u"xyz", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ttstr(c.flags).AsAnsiString());
        iVEXDispatch2 *re = New({tVEXVariant(u"a"), tVEXVariant(c.flags)});
        EXPECT_EQ(Invoke(re, u"test", {tVEXVariant(u"xA")}).AsInteger(), c.icase ? 1 : 0);
        // With "gi" the test above matched the "A" at 1 and moved start to 2, the end of "aa",
        // where the exec below would find nothing. Start is therefore set back first.
        ASSERT_EQ(Set(re, u"start", tVEXVariant(0)), 0);
        Invoke(re, u"exec", {tVEXVariant(u"aa")});
        // The first "a" ends at 1. Only a global expression stores that end as its new start.
        EXPECT_EQ(Int(re, u"start"), c.global ? 1 : 0);
        // The same through a literal's text, whose flags end at the first "/".
        if (std::u16string_view(c.flags).find(u'/') != std::u16string_view::npos) continue;
        // The flags "gi" give the text "//gi/a". The joined string is a temporary, which lasts
        // until the call has returned.
        iVEXDispatch2 *lit = Literal((ttstr(u"//") + c.flags + u"/a").c_str());
        EXPECT_EQ(Invoke(lit, u"test", {tVEXVariant(u"xA")}).AsInteger(), c.icase ? 1 : 0);
    }
}

TEST_F(RegExpClass, GlobalExecWalksThroughTheMatches)
{
    iVEXDispatch2 *re = Literal(u"//g/a");
    // The three matches in "aXaXa" lie at 0, 2 and 4. Each is one unit long, so lastIndex and
    // start are one more than index.
    for (vex_int64 expected : {0, 2, 4}) {
        EXPECT_EQ(ItemsOf(Invoke(re, u"exec", {tVEXVariant(u"aXaXa")})), tTexts{u"a"});
        EXPECT_EQ(Int(re, u"index"), expected);
        EXPECT_EQ(Int(re, u"lastIndex"), expected + 1);
        EXPECT_EQ(Int(re, u"start"), expected + 1);
        EXPECT_EQ(VEXGetLastRegExp().AsObjectNoAddRef(), re);
    }
    // The fourth search begins at 5, the end of the text, and finds nothing. Start stays there and
    // does not go back to 0, so a script has to reset it before it walks through another text.
    EXPECT_EQ(ItemsOf(Invoke(re, u"exec", {tVEXVariant(u"aXaXa")})), tTexts{});
    EXPECT_EQ(ItemsOf(Get(re, u"matches")), tTexts{});
    EXPECT_EQ(Int(re, u"start"), 5);
    EXPECT_EQ(Int(re, u"index"), 5);
    EXPECT_EQ(Int(re, u"lastIndex"), 5);
    // Without the global flag every exec begins at start.
    iVEXDispatch2 *once = Literal(u"//i/a");
    Invoke(once, u"exec", {tVEXVariant(u"XaXa")});
    Invoke(once, u"exec", {tVEXVariant(u"XaXa")});
    // Both calls find the "a" at 1. Had the first one moved start, the second would have found the
    // one at 3.
    EXPECT_EQ(Int(once, u"index"), 1);
    EXPECT_EQ(Int(once, u"start"), 0);
}

TEST_F(RegExpClass, EmptyGlobalMatchesMoveOn)
{
    // A loop over exec ends: after an empty match the next search starts one character further.
    iVEXDispatch2 *re = Literal(u"//g/x*");
    std::vector<vex_int64> indexes;
    // In "axb" the pattern matches empty at 0, takes the "x" at 1 and matches empty at 2. That
    // moves start to 3, the end, where the search fails and the loop stops. The guard keeps a
    // search that does not advance from running forever.
    for (int guard = 0; guard < 10 && Invoke(re, u"test", {tVEXVariant(u"axb")}).AsInteger(); guard++)
        indexes.push_back(Int(re, u"index"));
    EXPECT_EQ(indexes, (std::vector<vex_int64>{0, 1, 2}));
    EXPECT_EQ(Int(re, u"start"), 3);
    // An empty match at the end leaves start at the end, where nothing is searched.
    iVEXDispatch2 *end = Literal(u"//g/$");
    // The match is empty and lies at 2, behind the last character. There is no character left to
    // step over, so start stays at 2 and the second test fails.
    EXPECT_EQ(Invoke(end, u"test", {tVEXVariant(u"ab")}).AsInteger(), 1);
    EXPECT_EQ(Int(end, u"index"), 2);
    EXPECT_EQ(Int(end, u"start"), 2);
    EXPECT_EQ(Invoke(end, u"test", {tVEXVariant(u"ab")}).AsInteger(), 0);
    // Over a surrogate pair "one character" is both units.
    iVEXDispatch2 *pair = Literal(u"//g/");
    EXPECT_EQ(Invoke(pair, u"test", {tVEXVariant(u"\U0001F600z")}).AsInteger(), 1);
    // Stepping by one unit would put start at 1, between the two halves of the pair.
    EXPECT_EQ(Int(pair, u"start"), 2);
}

TEST_F(RegExpClass, PropertiesAfterExec)
{
    // What test and exec record: index, lastIndex and the texts, after a match and after a failure.
    struct tState
    {
        // Positions are compared as numbers and the rest as texts. Expected values are listed in
        // this order in the calls below.
        vex_int64 index, lastIndex, start;
        const char16_t *input, *lastMatch, *lastParen, *leftContext, *rightContext;
    };
    auto expectState = [&](iVEXDispatch2 *re, const tState &s) {
        EXPECT_EQ(Int(re, u"index"), s.index);
        EXPECT_EQ(Int(re, u"lastIndex"), s.lastIndex);
        EXPECT_EQ(Int(re, u"start"), s.start);
        const std::pair<const vex_char *, const char16_t *> texts[] = {
            {u"input", s.input},           {u"lastMatch", s.lastMatch},       {u"lastParen", s.lastParen},
            {u"leftContext", s.leftContext}, {u"rightContext", s.rightContext},
        };
        for (const auto &[name, text] : texts) EXPECT_EQ(Text(re, name), text) << ttstr(name).AsAnsiString();
    };

    iVEXDispatch2 *re = New({tVEXVariant(u"(b)(x)?c")});
    EXPECT_EQ(ItemsOf(Invoke(re, u"exec", {tVEXVariant(u"abcdef")})), (tTexts{u"bc", u"b", u""}));
    // "bc" covers units 1 to 3. lastParen belongs to the last sub-expression, "(x)?", and is empty
    // because that took no part; it does not fall back to "b". Start stays 0 without the global
    // flag.
    expectState(re, {1, 3, 0, u"abcdef", u"bc", u"", u"a", u"def"});
    // A group that took no part is an empty text, never void.
    tVEXVariant item;
    // The raw pointers come from temporary variants, which live until this statement ends.
    Get(re, u"matches").AsObjectNoAddRef()->GetMemberByIndex(0, 2, &item, Get(re, u"matches").AsObjectNoAddRef());
    EXPECT_EQ(item.Type(), VEX_TYPE_STRING);

    // A failed exec: the contexts split the text at start; start stays.
    ASSERT_EQ(Set(re, u"start", tVEXVariant(2)), 0);
    EXPECT_EQ(Invoke(re, u"test", {tVEXVariant(u"abzdef")}).AsInteger(), 0);
    // index and lastIndex both take the value of start, 2. lastMatch becomes empty and does not
    // keep the "bc" of the earlier match.
    expectState(re, {2, 2, 2, u"abzdef", u"", u"", u"ab", u"zdef"});

    // Without sub-expressions lastParen is the whole match.
    iVEXDispatch2 *plain = New({tVEXVariant(u"cd")});
    Invoke(plain, u"exec", {tVEXVariant(u"abcdef")});
    expectState(plain, {2, 4, 0, u"abcdef", u"cd", u"cd", u"ab", u"ef"});
}

TEST_F(RegExpClass, PositionsAreUtf16Units)
{
    iVEXDispatch2 *re = New({tVEXVariant(u"(.)b")});
    EXPECT_EQ(ItemsOf(Invoke(re, u"exec", {tVEXVariant(u"\U0001F600a\U0001F600b")})),
              (tTexts{u"\U0001F600b", u"\U0001F600"}));
    // The first pair takes units 0 and 1, the "a" is 2, the second pair 3 and 4, and the "b" is 5.
    // The match therefore runs from 3 to 6, and the dot takes both halves of the pair.
    EXPECT_EQ(Int(re, u"index"), 3);
    EXPECT_EQ(Int(re, u"lastIndex"), 6);
    EXPECT_EQ(Text(re, u"leftContext"), u"\U0001F600a");
    ASSERT_EQ(Set(re, u"start", tVEXVariant(4)), 0);
    // From inside the pair the lone low surrogate is the character before "b".
    EXPECT_EQ(Invoke(re, u"test", {tVEXVariant(u"\U0001F600a\U0001F600b")}).AsInteger(), 1);
    EXPECT_EQ(Int(re, u"index"), 4);
}

TEST_F(RegExpClass, UnusableExpressionsFindNothing)
{
    // Made without a pattern, so there is no expression to search with. Its members still answer,
    // each with the result for a text without a match.
    iVEXDispatch2 *never = New();
    EXPECT_EQ(Invoke(never, u"test", {tVEXVariant(u"")}).AsInteger(), 0);
    // A failed test leaves an empty array in matches. Before the first test or exec the property
    // is void.
    EXPECT_EQ(ItemsOf(Get(never, u"matches")), tTexts{});
    EXPECT_EQ(Invoke(never, u"test", {tVEXVariant(u"abc")}).AsInteger(), 0);
    // With no separator found, the whole text is the one item.
    EXPECT_EQ(ItemsOf(Invoke(never, u"split", {tVEXVariant(u"a,b")})), tTexts{u"a,b"});
    EXPECT_EQ(TextOf(ttstr(Invoke(never, u"replace", {tVEXVariant(u"abc"), tVEXVariant(u"-")}))), u"abc");

    iVEXDispatch2 *re = New({tVEXVariant(u"a"), tVEXVariant(u"g")});
    EXPECT_EQ(Invoke(re, u"test", {tVEXVariant(u"a")}).AsInteger(), 1);
    EXPECT_THROW(Invoke(re, u"compile", {tVEXVariant(u"(")}), eVEXError);
    EXPECT_EQ(Invoke(re, u"test", {tVEXVariant(u"a")}).AsInteger(), 0);
    EXPECT_EQ(Invoke(re, u"test", {tVEXVariant(u"")}).AsInteger(), 0);

    // The empty pattern compiles, but never matches at the end of the text.
    iVEXDispatch2 *empty = New({tVEXVariant(u"")});
    // Start 0 is already the end of an empty text, and no search is made there. In "a" position 0
    // lies before the end, so the empty match is found.
    EXPECT_EQ(Invoke(empty, u"test", {tVEXVariant(u"")}).AsInteger(), 0);
    EXPECT_EQ(Invoke(empty, u"test", {tVEXVariant(u"a")}).AsInteger(), 1);
}

TEST_F(RegExpClass, BadPatternRaisesTheLibraryText)
{
    std::string library;
    try {
        // The expected text is taken from Boost while the test runs, so the check does not depend
        // on how the library words its message.
        boost::wregex bad(L"[");
    } catch (const boost::regex_error &e) {
        library = e.what();
    }
    try {
        New({tVEXVariant(u"[")});
        FAIL() << "no error";
    } catch (const eVEXError &e) {
        // The library's text has to come through unchanged, with nothing put before or after it.
        EXPECT_EQ(e.GetMessage().AsAnsiString(), library);
    }
}

TEST_F(RegExpClass, MatchChangesNoState)
{
    iVEXDispatch2 *re = New({tVEXVariant(u"b"), tVEXVariant(u"g")});
    iVEXDispatch2 *other = New({tVEXVariant(u"z")});
    // Makes `other` the last RegExp, so the later checks show whether a match call on `re` takes
    // its place.
    Invoke(other, u"test", {tVEXVariant(u"z")});
    ASSERT_EQ(VEXGetLastRegExp().AsObjectNoAddRef(), other);
    EXPECT_EQ(ItemsOf(Invoke(re, u"match", {tVEXVariant(u"abc")})), tTexts{u"b"});
    EXPECT_EQ(ItemsOf(Invoke(re, u"match", {tVEXVariant(u"xyz")})), tTexts{});
    // Still void: neither the successful match nor the failed one stored an array in the object,
    // although both returned one.
    EXPECT_EQ(Get(re, u"matches").Type(), VEX_TYPE_VOID);
    EXPECT_EQ(Int(re, u"start"), 0);
    EXPECT_EQ(Int(re, u"index"), 0);
    EXPECT_EQ(Text(re, u"input"), u"");
    EXPECT_EQ(VEXGetLastRegExp().AsObjectNoAddRef(), other);
    tVEXVariant last;
    ASSERT_EQ(Class->GetMember(0, u"last", nullptr, &last, Class), 0);
    // The script property and the native function have to name the same object.
    EXPECT_EQ(last.AsObjectNoAddRef(), other);
    // match begins at start too.
    ASSERT_EQ(Set(re, u"start", tVEXVariant(2)), 0);
    EXPECT_EQ(ItemsOf(Invoke(re, u"match", {tVEXVariant(u"abcb")})), tTexts{u"b"});
}

TEST_F(RegExpClass, ReplaceWithText)
{
    iVEXDispatch2 *once = New({tVEXVariant(u"(o)")});
    iVEXDispatch2 *every = New({tVEXVariant(u"(o)"), tVEXVariant(u"g")});
    // "$1" goes in as plain text and does not stand for the sub-expression. Without the global
    // flag only the first "o" is replaced.
    EXPECT_EQ(TextOf(ttstr(Invoke(once, u"replace", {tVEXVariant(u"foo"), tVEXVariant(u"$1")}))), u"f$1o");
    EXPECT_EQ(TextOf(ttstr(Invoke(every, u"replace", {tVEXVariant(u"foo"), tVEXVariant(u"$1")}))), u"f$1$1");
    // start plays no part, and nothing is recorded.
    ASSERT_EQ(Set(every, u"start", tVEXVariant(3)), 0);
    // Start is 3, the end of "oxo". A search that obeyed it would find nothing, yet both "o" are
    // removed.
    EXPECT_EQ(TextOf(ttstr(Invoke(every, u"replace", {tVEXVariant(u"oxo"), tVEXVariant(u"")}))), u"x");
    EXPECT_EQ(Int(every, u"start"), 3);
    EXPECT_EQ(Get(every, u"matches").Type(), VEX_TYPE_VOID);
}

TEST_F(RegExpClass, ReplaceWithAFunction)
{
    iVEXDispatch2 *every = New({tVEXVariant(u"(\\w)\\d"), tVEXVariant(u"g")});
    tFunction bracket(Bracket);
    SeenMatches.clear();
    EXPECT_EQ(TextOf(ttstr(Invoke(every, u"replace", {tVEXVariant(u"a1-b2"), bracket.Value()}))), u"<a>-<b>");
    // The function value carries no this object, so the RegExp steps in.
    EXPECT_EQ(SeenThis, every);
    // Each call adds the whole match and then its sub-expression, so the list also shows that the
    // matches were handled from left to right.
    EXPECT_EQ(SeenMatches, (tTexts{u"a1", u"a", u"b2", u"b"}));
    // A closure with its own this object is called on it.
    iVEXDispatch2 *other = New();
    Invoke(every, u"replace", {tVEXVariant(u"a1"), bracket.Value(other)});
    EXPECT_EQ(SeenThis, other);
    iVEXDispatch2 *once = New({tVEXVariant(u"(\\w)\\d")});
    EXPECT_EQ(TextOf(ttstr(Invoke(once, u"replace", {tVEXVariant(u"a1-b2"), bracket.Value()}))), u"<a>-b2");

    tFunction novalue(NoValue), raise(Raise), fail(Fail);
    // Both matches are replaced by the void value, which counts as an empty text, and only the "-"
    // between them remains.
    EXPECT_EQ(TextOf(ttstr(Invoke(every, u"replace", {tVEXVariant(u"a1-b2"), novalue.Value()}))), u"-");
    EXPECT_THROW(Invoke(every, u"replace", {tVEXVariant(u"a1"), raise.Value()}), eVEXError);
    EXPECT_THROW(Invoke(every, u"replace", {tVEXVariant(u"a1"), fail.Value()}), eVEXError);
    // A null object is no function to call, and this raises an error as well.
    EXPECT_THROW(Invoke(every, u"replace", {tVEXVariant(u"a1"), tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr))}),
                 eVEXError);
    // Without a match the function is never called.
    EXPECT_EQ(TextOf(ttstr(Invoke(every, u"replace", {tVEXVariant(u"xyz"), raise.Value()}))), u"xyz");
}

TEST_F(RegExpClass, Split)
{
    iVEXDispatch2 *comma = New({tVEXVariant(u",")});
    // The text ends with a separator, which leaves an empty third item.
    EXPECT_EQ(ItemsOf(Invoke(comma, u"split", {tVEXVariant(u"a,b,")})), (tTexts{u"a", u"b", u""}));
    // The third argument asks for empty items to be dropped. The second is left void, only to
    // reach the third.
    EXPECT_EQ(ItemsOf(Invoke(comma, u"split", {tVEXVariant(u"a,b,"), tVEXVariant(), tVEXVariant(1)})),
              (tTexts{u"a", u"b"}));
    iVEXDispatch2 *empty = New({tVEXVariant(u"")});
    // The empty pattern cuts between the characters and adds no empty item at either end.
    EXPECT_EQ(ItemsOf(Invoke(empty, u"split", {tVEXVariant(u"abc")})), (tTexts{u"a", u"b", u"c"}));

    // Array.split hands a RegExp over, and its items are replaced.
    iVEXDispatch2 *array = VEXCreateArrayObject();
    // Four old items against at most three new ones, so a leftover item would show in the
    // comparison.
    Invoke(array, u"push", {tVEXVariant(u"old1"), tVEXVariant(u"old2"), tVEXVariant(u"old3"), tVEXVariant(u"old4")});
    Invoke(array, u"split", {tVEXVariant(comma, comma), tVEXVariant(u"a,b,")});
    EXPECT_EQ(ItemsOf(tVEXVariant(array, array)), (tTexts{u"a", u"b", u""}));
    Invoke(array, u"split", {tVEXVariant(comma, comma), tVEXVariant(u"a,b,"), tVEXVariant(), tVEXVariant(1)});
    EXPECT_EQ(ItemsOf(tVEXVariant(array, array)), (tTexts{u"a", u"b"}));
    // The array was made outside the fixture's New, so it has to be released here.
    array->Release();
}

TEST_F(RegExpClass, Statuses)
{
    iVEXDispatch2 *re = New({tVEXVariant(u"a")});
    tVEXVariant result;
    EXPECT_EQ(CallOn(re, u"compile", {}), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(CallOn(re, u"_compile", {}), VEX_STATUS_BAD_PARAM_COUNT);
    // _compile takes exactly one argument, so one too many is refused in the same way as none.
    EXPECT_EQ(CallOn(re, u"_compile", {tVEXVariant(u"//g/a"), tVEXVariant()}), VEX_STATUS_BAD_PARAM_COUNT);
    // A literal's text has to begin with "//" and needs another "/" after its flags. "/g/a" lacks
    // the first and "//g" the second. Such a text gives a status, while a well-formed one with a
    // bad pattern raises an error.
    for (const vex_char *bad : {u"abc", u"/g/a", u"//g", u""}) EXPECT_EQ(CallOn(re, u"_compile", {tVEXVariant(bad)}), VEX_STATUS_FAIL);
    for (const vex_char *method : {u"test", u"exec", u"match", u"split"}) EXPECT_EQ(CallOn(re, method, {}), VEX_STATUS_BAD_PARAM_COUNT);
    EXPECT_EQ(CallOn(re, u"replace", {tVEXVariant(u"a")}), VEX_STATUS_BAD_PARAM_COUNT);
    // start is not in this list, because scripts may write it.
    for (const vex_char *property : {u"matches", u"index", u"lastIndex", u"input", u"lastMatch", u"lastParen",
                                     u"leftContext", u"rightContext"})
        EXPECT_EQ(Set(re, property, tVEXVariant(1)), VEX_STATUS_ACCESS_DENIED) << ttstr(property).AsAnsiString();
    EXPECT_EQ(Set(Class, u"last", tVEXVariant(1)), VEX_STATUS_ACCESS_DENIED);

    // start keeps the low 32 bits.
    ASSERT_EQ(Set(re, u"start", tVEXVariant(-1)), 0);
    // -1 has all of its low 32 bits set and is read back unsigned, as 4294967295. That is far past
    // the end of "aaa", so the search finds nothing.
    EXPECT_EQ(Int(re, u"start"), 4294967295LL);
    EXPECT_EQ(Invoke(re, u"test", {tVEXVariant(u"aaa")}).AsInteger(), 0);
    ASSERT_EQ(Set(re, u"start", tVEXVariant(vex_int64{0x100000001LL})), 0);
    // 0x100000001 loses its upper word, and 1 remains.
    EXPECT_EQ(Int(re, u"start"), 1);

    // The class's member objects called on an object that is no RegExp.
    tVEXCustomObject *plain = new tVEXCustomObject(3);
    auto member = [&](const vex_char *name) {
        tVEXVariant v;
        // The flag makes the lookup hand out the property object itself and not the value it would
        // compute, so the accessors can be called on a foreign object below.
        EXPECT_EQ(Class->GetMember(VEX_FLAG_NO_PROPERTY, name, nullptr, &v, Class), 0);
        return v;
    };
    tVEXVariant arg(u"a");
    tVEXVariant *args[] = {&arg};
    for (const vex_char *method : {u"test", u"exec", u"compile", u"_compile", u"match", u"replace", u"split", u"RegExp"})
        EXPECT_EQ(member(method).AsObjectNoAddRef()->CallMember(0, nullptr, nullptr, &result, 1, args, plain),
                  VEX_STATUS_NATIVE_CLASS_CRASH) << ttstr(method).AsAnsiString();
    // finalize accepts an object that is no RegExp.
    EXPECT_EQ(member(u"finalize").AsObjectNoAddRef()->CallMember(0, nullptr, nullptr, &result, 1, args, plain), 0);
    for (const vex_char *property : {u"index", u"start", u"matches", u"rightContext"}) {
        // The variant that returned this pointer is already gone. The pointer stays usable because
        // the class object holds the member.
        iVEXDispatch2 *p = member(property).AsObjectNoAddRef();
        EXPECT_EQ(p->GetMember(0, nullptr, nullptr, &result, plain), VEX_STATUS_NATIVE_CLASS_CRASH);
        // The object is checked before write access: setting index or matches gives this status
        // here, and not the access denial seen on a real RegExp.
        EXPECT_EQ(p->SetMember(0, nullptr, nullptr, &arg, plain), VEX_STATUS_NATIVE_CLASS_CRASH);
    }
    // last belongs to the class and not to an instance, so it can be read whatever object it is
    // called on.
    EXPECT_EQ(member(u"last").AsObjectNoAddRef()->GetMember(0, nullptr, nullptr, &result, plain), 0);
    plain->Release();
}

TEST_F(RegExpClass, LiteralText)
{
    // The lexer's form of /a\/b/gi.
    iVEXDispatch2 *re = Literal(u"//gi/a\\/b");
    // The pattern handed over is a\/b, in which the escaped slash matches a plain one. Through the
    // "i" flag it finds "A/B" at 1, and through the "g" flag start moves to the end of that match,
    // 4.
    EXPECT_EQ(Invoke(re, u"test", {tVEXVariant(u"xA/B")}).AsInteger(), 1);
    EXPECT_EQ(Int(re, u"start"), 4);
    // An empty literal pattern is the empty pattern.
    EXPECT_EQ(Invoke(Literal(u"///"), u"test", {tVEXVariant(u"q")}).AsInteger(), 1);
    // A bad literal pattern raises like compile.
    EXPECT_THROW(Literal(u"///["), eVEXError);
}

TEST(RegExpClassObject, LastIsReleasedWithTheLastClassObject)
{
    // The fixture is not used, because its own class object would still be alive when the one made
    // here is released.
    iVEXDispatch2 *cls = VEXCreateRegExpClass();
    iVEXDispatch2 *re = nullptr;
    ASSERT_EQ(cls->CreateInstance(0, nullptr, nullptr, &re, 0, nullptr, cls), 0);
    // The object has no pattern and the test finds nothing, but it is recorded as the last RegExp
    // all the same.
    Invoke(re, u"test", {tVEXVariant(u"x")});
    EXPECT_EQ(VEXGetLastRegExp().AsObjectNoAddRef(), re);
    // Gives up this test's own reference. The record of the last RegExp is cleared when the class
    // object goes in the next step.
    re->Release();
    cls->Release();
    EXPECT_EQ(VEXGetLastRegExp().Type(), VEX_TYPE_VOID);
}
