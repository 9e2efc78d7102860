/*
 * Pins down how the ttstr string class behaves: comparison, sharing, editing, conversion and
 * formatting. A string refers to a counted record that copies share, and the empty string has no
 * record at all. Many of the checks therefore come in pairs, one that the changed string has the
 * new text and one that another holder of the old record still sees the old text. Tests with many
 * inputs run a table of cases through one loop.
 */
#include "VEXError.h"
#include "VEXString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Reads up to the first NUL, so it shows the text and not the stored length; the two can differ
// after writing into a raw buffer.
std::u16string TextOf(const ttstr &s) { return s.c_str(); }

} // namespace

TEST(String, EqualityAndOrder)
{
    ttstr a(u"abc"), b(u"abc"), empty, fromEmpty(u"");
    // The two strings have separate records, so the equality checked next has to come from
    // comparing the text.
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
    // The order goes by character code: 'B' is 0x42 and 'a' is 0x61.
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
    // The count leaves out the first holder: 1 means that two strings share the record, and 0 that
    // a single one owns it.
    EXPECT_EQ(a.AsVariantStringNoAddRef()->GetRefCount(), 1);
    // The change has to move b to a record of its own first, or a would turn to upper case with
    // it.
    b.ToUppserCase();
    EXPECT_EQ(TextOf(a), u"shared text");
    EXPECT_EQ(TextOf(b), u"SHARED TEXT");
    EXPECT_EQ(a.AsVariantStringNoAddRef()->GetRefCount(), 0);
}

TEST(String, Concatenation)
{
    ttstr abc(u"abc"), empty;
    ttstr r = empty + abc;
    // Adding to an empty string shares the other operand's record instead of copying the text.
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
    // Short and long texts are stored differently, so each aliasing case runs with both.
    for (const char16_t *text : {u"short", u"a text that is long enough for a buffer"})
    {
        ttstr s(text);
        // The source pointer lies inside the string's own record, so the text must be taken over
        // before that record is let go.
        s = s.c_str();
        EXPECT_EQ(TextOf(s), text);
        const ttstr &same = s; // an assignment to itself, through a second name
        s = same;
        EXPECT_EQ(TextOf(s), text);
        s += s;
        EXPECT_EQ(TextOf(s), std::u16string(text) + text);
        ttstr t(text), shared = t;
        // The appended text sits in the record that shared still holds; t has to leave that record
        // without losing its source or changing shared.
        t += t.c_str();
        EXPECT_EQ(TextOf(t), std::u16string(text) + text);
        EXPECT_EQ(TextOf(shared), text);
    }
}

TEST(String, Replace)
{
    // The search goes on behind the inserted text, so replacing "a" by "aa" ends and gives
    // "baanaanaa". Matches are taken from the left without overlap: "aaa" with "aa" to "b" becomes
    // "ba". An empty search text changes nothing.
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
    // The digit count is a minimum, filled up with zeros and capped at 8. It never cuts a value:
    // 0xABCDE with 2 digits stays "ABCDE", and a zero or negative count gives just the digits
    // needed.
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
    // A hex digit right after a \x escape is escaped too, since it would otherwise be read as part
    // of the number. In the fifth case '0' becomes \x30, while 'g' is no hex digit and stays. The
    // split literals keep the compiler from the same misreading.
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

TEST(String, Construction)
{
    // A length argument is an upper limit: 5 on "ab" stops at the terminator, -1 means no limit
    // and 0 gives the empty string. A plain 0 must select the integer constructor and give "0",
    // not a null pointer.
    struct Case
    {
        ttstr s;
        std::u16string expected;
    } cases[] = {
        {ttstr(), u""},
        {ttstr(u"abc"), u"abc"},
        {ttstr(static_cast<const vex_char *>(nullptr)), u""},
        {ttstr("narrow"), u"narrow"},
        {ttstr(u'c'), u"c"},
        {ttstr(u"abcdef", 3), u"abc"},
        {ttstr(u"ab", 5), u"ab"},
        {ttstr(u"ab", -1), u"ab"},
        {ttstr(u"ab", 0), u""},
        {ttstr(ttstr(u"abcdef"), 2), u"ab"},
        {ttstr(ttstr(), 2), u""},
        {ttstr(0), u"0"},
        {ttstr(-42), u"-42"},
        {ttstr(vex_int(-2147483647 - 1)), u"-2147483648"},
        {ttstr(vex_int(2147483647)), u"2147483647"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(TextOf(c.s), c.expected);
        EXPECT_EQ(c.s.IsEmpty(), c.expected.empty());
        EXPECT_EQ(c.s.GetLen(), static_cast<vex_int>(c.expected.size()));
    }
    ttstr buffer{tVEXStringBufferLength(4)};
    EXPECT_EQ(buffer.GetLen(), 4);
}

TEST(String, Reading)
{
    ttstr s(u"hello"), empty;
    EXPECT_EQ(s[1], u'e');
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(s.GetLastChar(), u'o');
    EXPECT_EQ(empty.GetLastChar(), 0);
    EXPECT_NE(empty.c_str(), nullptr);
    EXPECT_EQ(empty.c_str()[0], 0);
    // The hint is stored in the record, so an empty string has none to point to, while a new
    // record starts with zero.
    EXPECT_EQ(empty.GetHint(), nullptr);
    EXPECT_EQ(*s.GetHint(), 0u);
    EXPECT_TRUE(s.StartsWith(u"he"));
    EXPECT_TRUE(s.StartsWith(empty));
    EXPECT_FALSE(s.StartsWith(u"hex"));
    EXPECT_TRUE(empty.StartsWith(u""));
    EXPECT_FALSE(empty.StartsWith(u"a"));
}

TEST(String, Buffers)
{
    ttstr s;
    vex_char *p = s.AllocBuffer(30);
    std::u16string text = u"written into a buffer";
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    // The buffer has room for 30 characters but only 21 were written, so the length is set back to
    // where the NUL stands.
    s.FixLen();
    EXPECT_EQ(TextOf(s), text);

    ttstr shared = s;
    // The string gets a private copy with room for two more characters. The pointer is to the
    // start of the whole text, not to the added part, hence the index text.size().
    p = s.AppendBuffer(2);
    p[text.size()] = u'!';
    p[text.size() + 1] = u'?';
    EXPECT_EQ(TextOf(s), text + u"!?");
    EXPECT_EQ(TextOf(shared), text);

    s.AllocBuffer(5)[0] = 0;
    s.FixLen();
    EXPECT_TRUE(s.IsEmpty());
    ttstr viaAppend;
    viaAppend.AppendBuffer(1)[0] = u'z';
    EXPECT_EQ(TextOf(viaAppend), u"z");

    ttstr a(u"independent"), b = a;
    vex_char *own = b.Independ();
    own[0] = u'I';
    EXPECT_EQ(TextOf(a), u"independent");
    EXPECT_EQ(TextOf(b), u"Independent");
    EXPECT_EQ(ttstr().Independ(), nullptr);

    // A shared buffer whose text a NUL cut to nothing: its private copy is the empty string.
    for (bool append : {false, true})
    {
        ttstr cut;
        cut.AllocBuffer(30)[0] = 0;
        ttstr other = cut;
        // Both calls must measure the text up to the NUL, not by the stored length of 30: the
        // appended character lands at index 0. The other holder keeps its record with the length
        // of 30.
        if (append)
            cut.AppendBuffer(1)[0] = u'x';
        else
            cut.FixLen();
        EXPECT_EQ(TextOf(cut), append ? u"x" : u"");
        EXPECT_EQ(other.GetLen(), 30);
    }
}

TEST(String, AssignmentAndCase)
{
    ttstr s(u"Mixed Case 123"), shared = s;
    s = u"Other";
    EXPECT_EQ(TextOf(s), u"Other");
    EXPECT_EQ(TextOf(shared), u"Mixed Case 123");
    EXPECT_EQ(TextOf(shared.AsLowerCase()), u"mixed case 123");
    EXPECT_EQ(TextOf(shared.AsUpperCase()), u"MIXED CASE 123");
    ttstr out;
    shared.AsUpperCase(out);
    EXPECT_EQ(TextOf(out), u"MIXED CASE 123");
    // The first letter is lower case already and must come through unchanged next to the converted
    // one.
    ttstr accents(u"\u00e9A");
    accents.ToLowerCase();
    EXPECT_EQ(TextOf(accents), u"\u00e9a");
    s = "narrow";
    EXPECT_EQ(TextOf(s), u"narrow");
    s = u"";
    EXPECT_TRUE(s.IsEmpty());
    s += shared.AsVariantStringNoAddRef();
    EXPECT_EQ(TextOf(s), u"Mixed Case 123");
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
}

TEST(String, Format)
{
    // Each case wraps its call in a lambda because the number and types of the arguments differ.
    struct Case
    {
        std::function<int(ttstr &)> format;
        std::u16string expected;
    } cases[] = {
        {[](ttstr &s) { return s.Format(u"%d-%s", 5, u"x"); }, u"5-x"},
        {[](ttstr &s) { return s.Format(u"[%5d][%-5d][%05d]", 42, 42, -42); }, u"[   42][42   ][-0042]"},
        {[](ttstr &s) { return s.Format(u"%x %X %#x %o %u", 255u, 255u, 255u, 8u, 4294967295u); }, u"ff FF 0xff 10 4294967295"},
        {[](ttstr &s) { return s.Format(u"%lld %I64d", -9223372036854775807LL - 1, 7LL); }, u"-9223372036854775808 7"},
        {[](ttstr &s) { return s.Format(u"%.2f %g %e", 3.14159, 0.5, 1.0); }, u"3.14 0.5 1.000000e+00"},
        {[](ttstr &s) { return s.Format(u"%c%c %hs %.3s|%6s|%-4s|", u'\u3042', u'b', "nar", u"abcdef", u"r", u"l"); },
         u"\u3042b nar abc|     r|l   |"},
        {[](ttstr &s) { return s.Format(u"%*d|%.*s", 4, 7, 2, u"xyz"); }, u"   7|xy"},
        {[](ttstr &s) { return s.Format(u"100%%"); }, u"100%"},
        {[](ttstr &s) { return s.Format(u""); }, u""},
    };
    for (const Case &c : cases)
    {
        // The old text shows that formatting replaces the content instead of adding to it; the
        // empty format must leave an empty string.
        ttstr s(u"previous");
        int n = c.format(s);
        EXPECT_EQ(TextOf(s), c.expected);
        EXPECT_EQ(n, static_cast<int>(c.expected.size()));
        EXPECT_EQ(s.IsEmpty(), c.expected.empty());
    }
    // Output beyond the 8191 characters of a fixed scratch area is produced in full.
    std::u16string big(10000, u'q');
    ttstr s;
    EXPECT_EQ(s.Format(u"%s.", big.c_str()), 10001);
    EXPECT_EQ(TextOf(s), big + u".");
    // The width is one more than the largest 32-bit signed integer, so it has to be refused
    // instead of wrapping round.
    EXPECT_THROW(s.Format(u"%2147483648d", 1), eVEXVariantError);
}
