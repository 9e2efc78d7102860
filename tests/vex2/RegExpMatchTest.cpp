// The matching core of regular expressions: flags, compilation, searching with UTF-16 positions,
// enumeration, splitting and replacing.
#include "VEXError.h"
#include "VEXRegExp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string TextOf(const ttstr &s) { return s.c_str(); }

std::vector<std::u16string> TextsOf(const std::vector<ttstr> &v)
{
    std::vector<std::u16string> out;
    for (const ttstr &s : v) out.push_back(TextOf(s));
    return out;
}

tVEXRegExpExpression Compiled(const char16_t *pattern, const char16_t *flags = u"")
{
    tVEXRegExpExpression e;
    e.Compile(ttstr(pattern), VEXRegExpFlagsFromString(flags));
    return e;
}

// The text a bad pattern raises, or "(none)".
std::string CompileError(tVEXRegExpExpression &e, const char16_t *pattern, const char16_t *flags = u"")
{
    try {
        e.Compile(ttstr(pattern), VEXRegExpFlagsFromString(flags));
    } catch (const eVEXError &err) {
        return err.GetMessage().AsAnsiString();
    }
    return "(none)";
}

// The library's own text for a bad pattern.
std::string LibraryError(const wchar_t *pattern)
{
    try {
        boost::wregex bad(pattern);
    } catch (const boost::regex_error &err) {
        return err.what();
    }
    return "(none)";
}

} // namespace

TEST(RegExpFlags, LettersUpToTheFirstSlash)
{
    const struct
    {
        const char16_t *text;
        vex_uint32 flags;
    } cases[] = {
        {u"", 0x4507},
        {u"g", 0x80004507},
        {u"i", 0x6507},
        {u"gi", 0x80006507},
        {u"gix", 0x80006507},
        {u"GI", 0x4507},
        {u"i/g", 0x6507},
        {u"/g", 0x4507},
        {u"l", 0x0507},
        {u"lgl", 0x80000507},
    };
    for (const auto &c : cases) EXPECT_EQ(VEXRegExpFlagsFromString(c.text), c.flags) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(VEXRegExpFlagsFromString(static_cast<const vex_char *>(nullptr)), VEX_REGEXP_DEFAULT_FLAGS);
}

TEST(RegExpFlags, SyntaxOptionsReachTheLibrary)
{
    namespace rc = boost::regex_constants;
    EXPECT_EQ(VEXRegExpSyntaxOptions(VEX_REGEXP_DEFAULT_FLAGS), rc::perl);
    EXPECT_EQ(VEXRegExpSyntaxOptions(VEXRegExpFlagsFromString(u"gi")), rc::perl | rc::icase);
    EXPECT_EQ(VEXRegExpSyntaxOptions(VEXRegExpFlagsFromString(u"l")), rc::perl | rc::collate);

    tVEXRegExpMatch m;
    EXPECT_TRUE(Compiled(u"abc", u"i").Search(ttstr(u"xABC"), 0, m));
    EXPECT_EQ(m.GetPosition(), 1u);
    EXPECT_FALSE(Compiled(u"abc", u"GI").Search(ttstr(u"xABC"), 0, m));
}

TEST(RegExpCompile, UsableOnlyAfterASuccessfulCompilation)
{
    tVEXRegExpExpression e;
    tVEXRegExpMatch m;
    EXPECT_FALSE(e.IsUsable());
    // Never compiled: nothing is found anywhere, also not at the end of the text.
    EXPECT_FALSE(e.Search(ttstr(), 0, m));
    EXPECT_FALSE(e.Search(ttstr(u"abc"), 3, m));
    EXPECT_FALSE(e.Search(ttstr(u"abc"), 0, m));
    EXPECT_EQ(TextsOf(e.Split(ttstr(u"a,b"), false)), (std::vector<std::u16string>{u"a,b"}));

    e.Compile(ttstr(u"(b)(c)?"), VEX_REGEXP_DEFAULT_FLAGS);
    EXPECT_TRUE(e.IsUsable());
    EXPECT_EQ(e.GetSubExpressionCount(), 2u);
    EXPECT_TRUE(e.Search(ttstr(u"abc"), 0, m));

    // A rejected pattern raises the library's text and leaves the expression unusable.
    EXPECT_EQ(CompileError(e, u"["), LibraryError(L"["));
    // The library quotes the pattern cut to bytes; a character that does not survive that still
    // leaves the library's message readable.
    std::string quoted = CompileError(e, u"\u00E9(");
    EXPECT_EQ(quoted.substr(0, 20), LibraryError(L"\u00E9(").substr(0, 20));
    EXPECT_NE(quoted.find("(>>>HERE>>>"), std::string::npos) << quoted;
    EXPECT_FALSE(e.IsUsable());
    EXPECT_FALSE(e.Search(ttstr(u"abc"), 0, m));
    EXPECT_FALSE(e.Search(ttstr(u"abc"), 3, m));
    EXPECT_EQ(e.GetSubExpressionCount(), 0u);
    EXPECT_EQ(TextOf(e.Replace(ttstr(u"abc"), true, [](const tVEXRegExpMatch &) { return ttstr(u"-"); })), u"abc");
}

TEST(RegExpSearch, FromAStartPosition)
{
    tVEXRegExpExpression e = Compiled(u"a(x)?(b)");
    tVEXRegExpMatch m;
    ttstr target(u"ab-ab");
    ASSERT_TRUE(e.Search(target, 1, m));
    EXPECT_EQ(m.GetPosition(), 3u);
    EXPECT_EQ(m.GetLength(), 2u);
    ASSERT_EQ(m.GetCount(), 3u);
    EXPECT_FALSE(m[1].Matched);
    EXPECT_TRUE(TextOf(m.GetText(target, 1)).empty());
    EXPECT_EQ(TextOf(m.GetText(target, 2)), u"b");
    // The search begins a new text at start: "^" matches there.
    ASSERT_TRUE(Compiled(u"^b").Search(target, 4, m));
    EXPECT_EQ(m.GetPosition(), 4u);
    // Nothing at or past the end, even for a pattern that matches the empty text.
    EXPECT_FALSE(e.Search(target, 5, m));
    EXPECT_FALSE(e.Search(target, 0xFFFFFFFFu, m));
    EXPECT_FALSE(Compiled(u"").Search(ttstr(), 0, m));
    EXPECT_TRUE(Compiled(u"").Search(ttstr(u"x"), 0, m));
    EXPECT_EQ(m.GetLength(), 0u);
}

TEST(RegExpSearch, PositionsInUtf16Units)
{
    // U+1F600 is the pair D83D DE00: one character for the pattern, two units for positions.
    ttstr target(u"\U0001F600a\U0001F600b");
    tVEXRegExpMatch m;
    ASSERT_TRUE(Compiled(u"b").Search(target, 0, m));
    EXPECT_EQ(m.GetPosition(), 5u);
    ASSERT_TRUE(Compiled(u"a.b").Search(target, 0, m));
    EXPECT_EQ(m.GetPosition(), 2u);
    EXPECT_EQ(m.GetLength(), 4u);
    ASSERT_TRUE(Compiled(u"(.)b").Search(target, 3, m));
    EXPECT_EQ(m[1].Position, 3u);
    EXPECT_EQ(m[1].Length, 2u);
    EXPECT_EQ(TextOf(m.GetText(target, 1)), u"\U0001F600");
    ASSERT_TRUE(Compiled(u"\U0001F600").Search(target, 1, m));
    EXPECT_EQ(m.GetPosition(), 3u);
    // A start inside a pair leaves a lone low surrogate, which is a character of its own.
    ASSERT_TRUE(Compiled(u"^.a").Search(target, 1, m));
    EXPECT_EQ(m.GetPosition(), 1u);
    EXPECT_EQ(m.GetLength(), 2u);
}

TEST(RegExpSplit, Pieces)
{
    const struct
    {
        const char16_t *pattern, *target;
        bool purge;
        std::vector<std::u16string> pieces;
    } cases[] = {
        {u",", u"a,b,", false, {u"a", u"b", u""}},
        {u",", u"a,b,", true, {u"a", u"b"}},
        {u",", u",a,,b", false, {u"", u"a", u"", u"b"}},
        {u",", u",a,,b", true, {u"a", u"b"}},
        {u",", u"abc", false, {u"abc"}},
        {u",", u"", false, {}},
        {u"", u"abc", false, {u"a", u"b", u"c"}},
        {u"x*", u"axxb", false, {u"a", u"", u"b"}},
        {u"(\\d)", u"a1b2", false, {u"a", u"1", u"b", u"2", u""}},
        {u"(\\d)|(-)", u"a1b-", true, {u"a", u"1", u"b", u"-"}},
        {u"(\\d)|(-)", u"a1b", false, {u"a", u"1", u"", u"b"}},
        {u"\U0001F600", u"x\U0001F600y", false, {u"x", u"y"}},
    };
    for (const auto &c : cases) {
        std::vector<ttstr> pieces = Compiled(c.pattern).Split(ttstr(c.target), c.purge);
        EXPECT_EQ(TextsOf(pieces), c.pieces) << ttstr(c.pattern).AsAnsiString() << " / " << ttstr(c.target).AsAnsiString();
    }
}

TEST(RegExpReplace, FirstOrEveryMatch)
{
    tVEXRegExpExpression e = Compiled(u"(o)(x)?");
    std::vector<std::u16string> seen;
    auto upper = [&](const tVEXRegExpMatch &m) {
        seen.push_back(TextOf(m.GetText(ttstr(u"foo bar boo"), 0)) + u"|" + TextOf(m.GetText(ttstr(u"foo bar boo"), 2)));
        return ttstr(u"0");
    };
    EXPECT_EQ(TextOf(e.Replace(ttstr(u"foo bar boo"), false, upper)), u"f0o bar boo");
    EXPECT_EQ(TextOf(e.Replace(ttstr(u"foo bar boo"), true, upper)), u"f00 bar b00");
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"o|", u"o|", u"o|", u"o|", u"o|"}));
    EXPECT_EQ(TextOf(e.Replace(ttstr(u"abc"), true, upper)), u"abc");
    EXPECT_TRUE(e.Replace(ttstr(u"oo"), true, [](const tVEXRegExpMatch &) { return ttstr(); }).IsEmpty());
    // Empty matches: one between every two characters and one at the end.
    EXPECT_EQ(TextOf(Compiled(u"").Replace(ttstr(u"ab"), true, [](const tVEXRegExpMatch &) { return ttstr(u"-"); })),
              u"-a-b-");
}

TEST(RegExpEnumerate, RecompilingDuringTheEnumeration)
{
    tVEXRegExpExpression e = Compiled(u"a");
    std::vector<vex_uint> positions;
    e.Enumerate(ttstr(u"aXaXa"), [&](const tVEXRegExpMatch &m) {
        positions.push_back(m.GetPosition());
        e.Compile(ttstr(u"X"), VEX_REGEXP_DEFAULT_FLAGS);
        return true;
    });
    EXPECT_EQ(positions, (std::vector<vex_uint>{0, 2, 4}));
    tVEXRegExpMatch m;
    ASSERT_TRUE(e.Search(ttstr(u"aXa"), 0, m));
    EXPECT_EQ(m.GetPosition(), 1u);
}
