#include "VEXError.h"
#include "VEXString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string TextOf(const ttstr &s) { return s.c_str(); }

} // namespace

TEST(String, EqualityAndOrder)
{
    ttstr a(u"abc"), b(u"abc"), empty, fromEmpty(u"");
    EXPECT_NE(a.AsVariantStringNoAddRef(), b.AsVariantStringNoAddRef());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(empty == fromEmpty);
    EXPECT_TRUE(empty == static_cast<const vex_char *>(nullptr));
    EXPECT_TRUE(empty == u"");
    EXPECT_FALSE(a == u"");
    EXPECT_TRUE(a != u"abd");
    EXPECT_TRUE(empty < ttstr(u"a"));
    EXPECT_FALSE(ttstr(u"a") < empty);
    EXPECT_FALSE(empty < empty);
    EXPECT_TRUE(ttstr(u"B") < ttstr(u"a"));
    EXPECT_TRUE(ttstr(u"a") > empty);
    EXPECT_FALSE(empty > empty);
    EXPECT_EQ(empty.CompareIC(ttstr()), 0);
    EXPECT_EQ(empty.CompareIC(u"a"), -1);
    EXPECT_EQ(ttstr(u"abc").CompareIC(u"ABC"), 0);
}

TEST(String, CopyOnWrite)
{
    ttstr a(u"shared text");
    ttstr b = a;
    EXPECT_EQ(a.AsVariantStringNoAddRef(), b.AsVariantStringNoAddRef());
    EXPECT_EQ(a.AsVariantStringNoAddRef()->GetRefCount(), 1);
    b.ToUppserCase();
    EXPECT_EQ(TextOf(a), u"shared text");
    EXPECT_EQ(TextOf(b), u"SHARED TEXT");
    EXPECT_EQ(a.AsVariantStringNoAddRef()->GetRefCount(), 0);
}

TEST(String, Concatenation)
{
    ttstr abc(u"abc"), empty;
    ttstr r = empty + abc;
    EXPECT_EQ(r.AsVariantStringNoAddRef(), abc.AsVariantStringNoAddRef());
    EXPECT_EQ(TextOf(abc + u"def"), u"abcdef");
    EXPECT_EQ(TextOf(u"x" + abc), u"xabc");
    EXPECT_EQ(TextOf(abc + u'!'), u"abc!");
    ttstr s;
    s += abc;
    s += u"-";
    s += u'z';
    s += empty;
    EXPECT_EQ(TextOf(s), u"abc-z");
}

TEST(String, SelfAssignmentAndSelfAppend)
{
    for (const char16_t *text : {u"short", u"a text that is long enough for a buffer"})
    {
        ttstr s(text);
        s = s.c_str();
        EXPECT_EQ(TextOf(s), text);
        s = s;
        EXPECT_EQ(TextOf(s), text);
        s += s;
        EXPECT_EQ(TextOf(s), std::u16string(text) + text);
        ttstr t(text), shared = t;
        t += t.c_str();
        EXPECT_EQ(TextOf(t), std::u16string(text) + text);
        EXPECT_EQ(TextOf(shared), text);
    }
}

TEST(String, Replace)
{
    struct Case
    {
        const char16_t *text, *from, *to;
        bool all;
        const char16_t *expected;
    } cases[] = {
        {u"banana", u"a", u"aa", true, u"baanaanaa"},
        {u"banana", u"a", u"aa", false, u"baanana"},
        {u"banana", u"an", u"", true, u"ba"},
        {u"banana", u"x", u"y", true, u"banana"},
        {u"banana", u"", u"y", true, u"banana"},
        {u"", u"a", u"y", true, u""},
        {u"aaa", u"aa", u"b", true, u"ba"},
        {u"%1 and %1", u"%1", u"x", true, u"x and x"},
        {u"abc", u"abc", u"", true, u""},
    };
    for (const Case &c : cases)
    {
        ttstr s(c.text);
        s.Replace(c.from, c.to, c.all);
        EXPECT_EQ(TextOf(s), c.expected);
        EXPECT_EQ(s.IsEmpty(), !*c.expected);
    }
}

TEST(String, Int32ToHex)
{
    struct Case
    {
        vex_uint32 value;
        int digits;
        const char16_t *expected;
    } cases[] = {{0x1F, 4, u"001F"}, {0xABCDE, 2, u"ABCDE"}, {0, 0, u"0"}, {0xFFFFFFFF, 12, u"FFFFFFFF"},
                 {0, 3, u"000"}, {0x10, -5, u"10"}};
    for (const Case &c : cases)
        EXPECT_EQ(TextOf(VEXInt32ToHex(c.value, c.digits)), c.expected) << c.value << " " << c.digits;
}

TEST(String, EscapeC)
{
    struct Case
    {
        std::u16string text, expected;
    } cases[] = {
        {u"\x01" u"a", u"\\x01\\x61"},
        {u"\ta", u"\\ta"},
        {u"\"", u"\\\""},
        {u"'\\", u"\\'\\\\"},
        {u"\x1f" u"0g", u"\\x1f\\x30g"},
        {u"\xffff" u"a", u"\\xffff\\x61"},
        {u"plain", u"plain"},
        {u"", u""},
    };
    for (const Case &c : cases)
    {
        ttstr escaped = ttstr(c.text.c_str()).EscapeC();
        EXPECT_EQ(TextOf(escaped), c.expected);
        EXPECT_EQ(TextOf(escaped.UnescapeC()), c.text);
    }
}
