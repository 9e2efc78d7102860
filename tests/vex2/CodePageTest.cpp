// Conversions between the system code page (the locale's charset, through iconv) and UTF-16, in UTF-8 and
// in a double-byte charset (Shift_JIS, from a locale generated for the test).
#include "VEXCharset.h"
#include "../support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using std::u16string;

namespace {

// One narrow fixture: its UTF-16 form, or invalid.
struct tNarrowCase
{
    const char *name;
    // Passed on through c_str(), so the converter reads up to the first NUL; a fixture with a NUL
    // inside would be cut there.
    std::string bytes;
    std::optional<u16string> units;  // nullopt: -1 expected
};

// Buffers are filled with this before a conversion, so a unit that still holds it afterwards was
// not written. It works only while no expected text contains the same unit.
constexpr char16_t kSentinel = 0xAAAA;

// Checks one fixture against the conversion's contract: the count, a conversion with room to spare, one
// with room for the text but not its terminator, and one unit too small.
void CheckNarrowToWideCase(const tNarrowCase &c)
{
    SCOPED_TRACE(c.name);
    const char *src = c.bytes.c_str();
    // Invalid text must answer -1 in all three ways of asking: the count alone, ample room, and
    // room for a single unit.
    if (!c.units) {
        EXPECT_EQ(VEXConvertNarrowToWide(nullptr, src, 0), -1);
        vex_char buf[64];
        EXPECT_EQ(VEXConvertNarrowToWide(buf, src, 64), -1);
        EXPECT_EQ(VEXConvertNarrowToWide(buf, src, 1), -1) << "invalid text with a short destination";
        return;
    }
    const u16string &want = *c.units;
    const vex_int n = static_cast<vex_int>(want.size());
    EXPECT_EQ(VEXConvertNarrowToWide(nullptr, src, 0), n);

    // Four units more than the text: one for the terminator, the others to catch writes past it.
    std::vector<vex_char> buf(want.size() + 4, kSentinel);
    EXPECT_EQ(VEXConvertNarrowToWide(buf.data(), src, n + 1), n);
    // Comparing one unit more than the text proves the terminator was written. For "a" plus
    // U+1F600, n is 3: units 0 to 2 are text, unit 3 is NUL and unit 4 must still be the sentinel.
    EXPECT_EQ(u16string(buf.data(), want.size() + 1), want + u'\0');
    EXPECT_EQ(buf[want.size() + 1], kSentinel);

    // An empty text has no last character to cut off, and n - 1 below would become a room of -1.
    if (n == 0)
        return;
    std::fill(buf.begin(), buf.end(), kSentinel);
    EXPECT_EQ(VEXConvertNarrowToWide(buf.data(), src, n), n) << "room for the text, none for the terminator";
    EXPECT_EQ(u16string(buf.data(), want.size()), want);
    EXPECT_EQ(buf[want.size()], kSentinel) << "no terminator when the room is short";

    // One unit too small: every character but the last (a last character of two units takes both).
    size_t lastLen = want.size() >= 2 && want[want.size() - 2] >= 0xD800 && want[want.size() - 2] <= 0xDBFF ? 2 : 1;
    std::fill(buf.begin(), buf.end(), kSentinel);
    // For "a" plus U+1F600, n is 3 and the room is 2. The surrogate pair must not be split, so
    // only "a" is written and the result is 1. Unit 1 stays untouched although it was within the
    // room: a shortened text gets no terminator.
    const vex_int expected = n - static_cast<vex_int>(lastLen);
    EXPECT_EQ(VEXConvertNarrowToWide(buf.data(), src, n - 1), expected);
    EXPECT_EQ(u16string(buf.data(), static_cast<size_t>(expected)), want.substr(0, static_cast<size_t>(expected)));
    EXPECT_EQ(buf[static_cast<size_t>(expected)], kSentinel);

    // With a real buffer a room of 0 means nothing fits; only a null destination asks for the
    // count.
    EXPECT_EQ(VEXConvertNarrowToWide(buf.data(), src, 0), 0);
}

template <size_t N>
void CheckNarrowToWide(const tNarrowCase (&cases)[N])
{
    for (const tNarrowCase &c : cases)
        CheckNarrowToWideCase(c);
}

// Converts text with exactly the room it needs, or with max bytes when max is not negative, and
// returns the bytes written. The first call measures the full length; the buffer is filled with
// '#', so the byte just after the returned count shows whether anything more was written.
std::string Narrow(const u16string &text, vex_int max = -1)
{
    vex_int n = VEXConvertWideToNarrow(nullptr, text.c_str(), 0);
    EXPECT_GE(n, 0);
    std::string buf(static_cast<size_t>(n) + 8, '#');
    vex_int room = max < 0 ? n : max;
    vex_int got = VEXConvertWideToNarrow(buf.data(), text.c_str(), room);
    EXPECT_LE(got, room);
    EXPECT_EQ(buf[static_cast<size_t>(got)], '#') << "wrote a terminator or past its count";
    return buf.substr(0, static_cast<size_t>(got));
}

} // namespace

class CodePageUtf8 : public ::testing::Test
{
protected:
    // googletest makes a new fixture object for each test, so this is constructed before the test
    // body and destroyed after it.
    tScopedLocale Locale{"C.UTF-8"};
};

TEST_F(CodePageUtf8, SystemCodePageIsTheLocaleCharset)
{
    EXPECT_EQ(VEXGetSystemCodePage(), "UTF-8");
}

TEST(CodePage, PlainCLocaleReadsUtf8)
{
    tScopedLocale locale("C");
    EXPECT_EQ(VEXGetSystemCodePage(), "UTF-8");
    // Two bytes counted as one unit show that they are decoded as one UTF-8 character, not byte by
    // byte.
    EXPECT_EQ(VEXConvertNarrowToWide(nullptr, "\xC3\xA9", 0), 1);
}

TEST_F(CodePageUtf8, NarrowToWide)
{
    // The last two invalid cases are well-shaped byte sequences with forbidden values: C0 80 would
    // be NUL in two bytes, and ED A0 80 would be the surrogate D800.
    const tNarrowCase cases[] = {
        {"ascii", "abc", u"abc"},
        {"empty", "", u""},
        {"mixed", "a\xC3\xA9\xE3\x81\x82", u"a\u00e9\u3042"},
        {"supplementary last", "a\xF0\x9F\x98\x80", u"a\U0001F600"},
        {"truncated lead", "a\xE3\x81", std::nullopt},
        {"invalid trail", "a\xC3\x41z", std::nullopt},
        {"stray continuation", "\x80", std::nullopt},
        {"overlong", "\xC0\x80", std::nullopt},
        {"encoded surrogate", "\xED\xA0\x80", std::nullopt},
    };
    CheckNarrowToWide(cases);
}

TEST_F(CodePageUtf8, ShortRoomStillRejectsInvalidRest)
{
    vex_char buf[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    // The room is used up by "a", yet the bad third byte still gives -1: the rest of the source is
    // checked even when it cannot be stored.
    EXPECT_EQ(VEXConvertNarrowToWide(buf, "ab\xFF", 1), -1);
    EXPECT_EQ(VEXConvertNarrowToWide(buf, "abc", -1), -1);
    EXPECT_EQ(VEXConvertNarrowToWide(nullptr, nullptr, 0), 0);
}

TEST_F(CodePageUtf8, WideToNarrow)
{
    EXPECT_EQ(Narrow(u"a\u00e9\u3042"), "a\xC3\xA9\xE3\x81\x82");
    EXPECT_EQ(Narrow(u"a\U0001F600"), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(Narrow(u""), "");
    // Only whole characters fit.
    EXPECT_EQ(Narrow(u"a\u00e9\u3042", 5), "a\xC3\xA9");
    // "a" takes one byte and the next character needs two, so one byte of the room stays unused.
    EXPECT_EQ(Narrow(u"a\u00e9\u3042", 2), "a");
    EXPECT_EQ(Narrow(u"a\U0001F600", 4), "a");
    // Units without a narrow form become "?".
    EXPECT_EQ(Narrow(u16string{0xD800, u'x'}), "?x");
    EXPECT_EQ(Narrow(u16string{u'x', 0xDBFF}), "x?");
    // A low surrogate followed by a high one is not a pair, so each is replaced separately.
    EXPECT_EQ(Narrow(u16string{0xDC00, 0xD800}), "??");
    // The count includes the replacements, so it matches what a conversion would write.
    EXPECT_EQ(VEXConvertWideToNarrow(nullptr, u16string{0xD800, u'x'}.c_str(), 0), 2);
    char buf[4] = "##";
    EXPECT_EQ(VEXConvertWideToNarrow(buf, u"abc", 0), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST_F(CodePageUtf8, SingleCharacters)
{
    struct Case { std::string bytes; vex_int len; vex_int want; char16_t unit; };
    // len is the number of bytes offered and want the number used: the third case offers 5, but
    // the first character takes only 3.
    const Case cases[] = {
        {"A", 1, 1, u'A'},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xE3\x81\x82zz", 5, 3, 0x3042},
        {"\xE3\x81", 2, -1, 0},          // lead byte without all its trail bytes
        {"\xE3\x81\x82", 2, -1, 0},      // len cuts the character
        {"\xF0\x9F\x98\x80", 4, -1, 0},  // needs two units
        {"\x80", 1, -1, 0},
        {"", 1, 0, 0},                   // an empty text gives a NUL unit
    };
    for (const Case &c : cases) {
        vex_char unit = kSentinel;
        EXPECT_EQ(VEXConvertNarrowCharToWide(&unit, c.bytes.c_str(), c.len), c.want) << (&c - cases);
        // Zero is included because an empty text still stores a NUL unit.
        if (c.want >= 0) {
            EXPECT_EQ(unit, c.unit) << (&c - cases);
        }
        EXPECT_EQ(VEXConvertNarrowCharToWide(nullptr, c.bytes.c_str(), c.len), c.want) << (&c - cases);
    }
    EXPECT_EQ(VEXConvertNarrowCharToWide(nullptr, nullptr, 3), 0);
    EXPECT_EQ(VEXConvertNarrowCharToWide(nullptr, "a", 0), 0);

    char out[3] = {'#', '#', '#'};
    EXPECT_EQ(VEXConvertWideCharToNarrow(out, u'A'), 1);
    EXPECT_EQ(VEXConvertWideCharToNarrow(out, 0xE9), 2);
    EXPECT_EQ(std::string(out, 2), "\xC3\xA9");
    EXPECT_EQ(VEXConvertWideCharToNarrow(out, 0x3042), -1) << "three bytes do not fit the room for two";
    EXPECT_EQ(out[2], '#');
    EXPECT_EQ(VEXConvertWideCharToNarrow(out, 0xD800), 1);
    EXPECT_EQ(out[0], '?');
    // A null destination gives 0 here, not the length that VEXConvertWideToNarrow reports for one.
    EXPECT_EQ(VEXConvertWideCharToNarrow(nullptr, u'A'), 0);
}

TEST_F(CodePageUtf8, NarrowStringHolder)
{
    tVEXNarrowStringHolder holder(u"a\u00e9\u3042");
    EXPECT_STREQ(holder.Get(), "a\xC3\xA9\xE3\x81\x82");
    tVEXNarrowStringHolder empty(nullptr);
    EXPECT_STREQ(empty, "");
    // The temporary wide string is gone after this statement, so the comparison below relies on
    // the holder not needing it any more.
    tVEXNarrowStringHolder lone(u16string{u'a', 0xDC00}.c_str());
    EXPECT_STREQ(lone, "a?");
}

// --- Shift_JIS ----------------------------------------------------------------------------------------

class CodePageShiftJis : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, so the locale is generated a single time. If no
    // directory can be made, Dir stays empty and SetUp skips each test.
    static void SetUpTestSuite()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char dirTemplate[] = "/tmp/wyfr-locale-XXXXXX";
        if (!mkdtemp(dirTemplate))
            return;
        Dir = dirTemplate;
        std::string cmd = "localedef -f SHIFT_JIS -i ja_JP --no-warnings=ascii " + Dir + "/ja_JP.SJIS >/dev/null 2>&1";
        // localedef reports the charset's ASCII incompatibility through its exit status; the locale
        // is usable when its LC_CTYPE exists.
        (void)std::system(cmd.c_str());
    }
    static void TearDownTestSuite()
    {
        if (!Dir.empty())
            std::filesystem::remove_all(Dir);
    }
    void SetUp() override
    {
        if (Dir.empty() || !std::filesystem::exists(Dir + "/ja_JP.SJIS/LC_CTYPE"))
            GTEST_SKIP() << "localedef could not generate a Shift_JIS locale (package locales)";
        Locale.emplace("ja_JP.SJIS", Dir);
        if (VEXGetSystemCodePage() != "SHIFT_JIS")
            GTEST_SKIP() << "the generated Shift_JIS locale was not taken (codeset " << VEXGetSystemCodePage() << ")";
    }
    // Also runs after SetUp has skipped, which drops a locale that was set but turned out to have
    // the wrong charset.
    void TearDown() override { Locale.reset(); }

    // Static, because each test has its own fixture object while the generated directory is shared
    // by the suite.
    static inline std::string Dir;
    std::optional<tScopedLocale> Locale;
};

TEST_F(CodePageShiftJis, NarrowToWide)
{
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \xA0 escape.
    const tNarrowCase cases[] = {
        {"valid", "a\x82\xA0" "b", u"a\u3042b"},
        {"double-byte last", "ab\x82\xA0", u"ab\u3042"},
        {"half-width kana", "\xB1\xB2", u"\uFF71\uFF72"},
        {"truncated lead", "a\x82", std::nullopt},
        {"invalid trail", "\x82\x20", std::nullopt},
        {"invalid byte", "a\xA0", std::nullopt},
    };
    CheckNarrowToWide(cases);
}

TEST_F(CodePageShiftJis, WideToNarrow)
{
    EXPECT_EQ(Narrow(u"a\u3042b"), "a\x82\xA0" "b");
    EXPECT_EQ(Narrow(u"a\u3042b", 3), "a\x82\xA0");
    EXPECT_EQ(Narrow(u"a\u3042b", 2), "a") << "half a double-byte character is never written";
    EXPECT_EQ(Narrow(u"\u00e9x"), "?x") << "no Shift_JIS form";
    EXPECT_STREQ(tVEXNarrowStringHolder(u"\u3042\uFF71").Get(), "\x82\xA0\xB1");
}

TEST_F(CodePageShiftJis, SingleCharacters)
{
    struct Case { std::string bytes; vex_int len; vex_int want; char16_t unit; };
    // The case with an embedded NUL needs an explicit length, since a plain literal would end the
    // string at the NUL.
    const Case cases[] = {
        {"\x82\xA0", 2, 2, 0x3042},
        {"\x82\xA0", 1, -1, 0},        // lead byte, but only one byte given
        {std::string("\x82\0", 2), 2, -1, 0},  // lead byte followed by NUL
        {"\x82\x20", 2, -1, 0},        // invalid pair
        {"\xB1", 1, 1, 0xFF71},
        {"a", 1, 1, u'a'},
    };
    for (const Case &c : cases) {
        vex_char unit = kSentinel;
        EXPECT_EQ(VEXConvertNarrowCharToWide(&unit, c.bytes.data(), c.len), c.want) << (&c - cases);
        if (c.want > 0) {
            EXPECT_EQ(unit, c.unit) << (&c - cases);
        }
    }
    char out[2];
    EXPECT_EQ(VEXConvertWideCharToNarrow(out, 0x3042), 2);
    EXPECT_EQ(std::string(out, 2), "\x82\xA0");
    // A character the charset lacks is replaced by "?" and counts 1, unlike the -1 for one that is
    // too long under UTF-8.
    EXPECT_EQ(VEXConvertWideCharToNarrow(out, 0xE9), 1);
    EXPECT_EQ(out[0], '?');
}

TEST_F(CodePageUtf8, ConcurrentConversions)
{
    // Every thread converts with converters of its own; shared ones would mix their states.
    auto work = [] {
        for (int i = 0; i < 2000; ++i) {
            // A failing ASSERT returns from the lambda only, so it ends this thread's loop and not
            // the others.
            vex_char wide[8];
            ASSERT_EQ(VEXConvertNarrowToWide(wide, "\xE3\x81\x82\xC3\xA9", 8), 2);
            ASSERT_EQ(wide[0], 0x3042);
            char narrow[8];
            ASSERT_EQ(VEXConvertWideToNarrow(narrow, u"\u00e9\u3042", 8), 5);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work);
    // All threads must end before the body returns: the fixture's locale is destroyed after it,
    // and destroying a joinable std::thread terminates the program.
    for (std::thread &t : threads)
        t.join();
}
