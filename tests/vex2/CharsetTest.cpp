// The small UTF-16 text routines, UTF-8 conversion and the processor utilities.
#include "VEXCharset.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using std::u16string;

// The buffer is filled with '#' before each copy, so a unit the routine left alone can be told
// from one it wrote.
TEST(TextRoutines, LengthAndCopy)
{
    EXPECT_EQ(VEX_strlen(u""), 0u);
    EXPECT_EQ(VEX_strlen(u"abc"), 3u);

    vex_char buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(VEX_strcpy(buf, u"xyz"), buf);
    // Compares four units, not three, so that the terminator is part of the check.
    EXPECT_EQ(u16string(buf, 4), u16string(u"xyz\0", 4));

    // n limits the copied units and the terminator comes on top of it: "abc" with n = 2 writes
    // three units, 'a', 'b' and the terminator.
    struct Case { const char16_t *src; vex_size n; const char16_t *want; };
    const Case cases[] = {
        {u"abc", 2, u"ab"}, {u"abc", 3, u"abc"}, {u"abc", 7, u"abc"}, {u"abc", 0, u""}, {u"", 5, u""},
    };
    for (const Case &c : cases) {
        std::fill(std::begin(buf), std::end(buf), u'#');
        VEX_strcpy_maxlen(buf, c.src, c.n);
        vex_size len = VEX_strlen(c.want);
        EXPECT_EQ(u16string(buf, len + 1), u16string(c.want, len + 1)) << "n=" << c.n;
        // Also shows that a short source is not padded: "abc" with n = 7 must leave buf[4] as '#'.
        EXPECT_EQ(buf[len + 1], u'#') << "wrote past the terminator, n=" << c.n;
    }
}

TEST(TextRoutines, Compare)
{
    // The strnicmp column is case-sensitive, so "abc" against "ABC" gives 1 there and 0 in the
    // stricmp column. n applies to the first only; stricmp compares whole strings. Results are
    // exactly -1, 0 or 1.
    struct Case { const char16_t *a, *b; vex_size n; int strnicmp, stricmp; };
    const Case cases[] = {
        {u"abc", u"ABC", 3, 1, 0},
        {u"_", u"a", 1, -1, 1},     // "a" folds to "A", which is below "_"
        {u"abc", u"abd", 2, 0, -1},  // n stops before the difference
        {u"ab", u"abc", 9, -1, -1},
        {u"abc", u"ab", 9, 1, 1},
        {u"", u"", 9, 0, 0},
        {u"x", u"x", 0, 0, 0},
        {u"\u00e9", u"\u00c9", 1, 1, 1},  // only a-z fold
        {u"\uffff", u"a", 1, 1, 1},       // units compare unsigned
        {u"[", u"a", 1, -1, 1},  // "[" lies between "Z" and "a"
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VEX_strnicmp(c.a, c.b, c.n), c.strnicmp) << "strnicmp case " << (&c - cases);
        EXPECT_EQ(VEX_stricmp(c.a, c.b), c.stricmp) << "stricmp case " << (&c - cases);
    }
}

TEST(TextRoutines, Atoi)
{
    struct Case { const char16_t *text; vex_int want; };
    // Control units and spaces are skipped before the number and between the minus and the digits,
    // but U+00A0 is not. A plus sign is not accepted, so "+5" gives 0. 4294967297 is 2^32 + 1,
    // which wraps to 1.
    const Case cases[] = {
        {u"  -  42abc", -42}, {u"+5", 0}, {u"", 0}, {u"7", 7}, {u"\t\n\x01 12", 12}, {u"-", 0}, {u"  - ", 0},
        {u"2147483647", INT_MAX}, {u"-2147483648", INT_MIN},
        {u"2147483648", INT_MIN},  // 32-bit arithmetic wraps
        {u"4294967297", 1}, {u"--1", 0}, {u"1 2", 1}, {u"\u00a012", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VEX_atoi(c.text), c.want) << "case " << (&c - cases);
}

TEST(TextRoutines, IntegerToText)
{
    // The value is 64 bits wide so that both tables can share the type; the 32-bit loop narrows it
    // again.
    struct Case { vex_int64 value; const char16_t *want; };
    const Case cases32[] = {{0, u"0"}, {7, u"7"}, {-1, u"-1"}, {INT_MAX, u"2147483647"}, {INT_MIN, u"-2147483648"}};
    for (const Case &c : cases32) {
        // The longest text, -2147483648, has 11 characters, so the buffer must hold at least 12
        // units with the terminator.
        vex_char buf[VEX_INT_STR_SIZE];
        EXPECT_EQ(VEX_int_to_str(static_cast<vex_int>(c.value), buf), buf);
        EXPECT_EQ(u16string(buf), c.want);
    }
    const Case cases64[] = {{0, u"0"}, {-10, u"-10"}, {INT64_MAX, u"9223372036854775807"},
                            {INT64_MIN, u"-9223372036854775808"}};
    for (const Case &c : cases64) {
        // INT64_MIN takes 20 characters, so at least 21 units are needed here.
        vex_char buf[VEX_INT64_STR_SIZE];
        EXPECT_EQ(VEX_tTVInt_to_str(c.value, buf), buf);
        EXPECT_EQ(u16string(buf), c.want);
    }
}

// --- UTF-8 ---------------------------------------------------------------------------------------------

namespace {

std::string ToUtf8(const u16string &text)
{
    // A null output only counts the bytes; the second call writes them and must return the same
    // count.
    vex_int n = NYXWideCharToUtf8String(text.c_str(), nullptr);
    // One extra '#' stands behind the counted bytes. It must survive, so the encoder may not write
    // a terminator either. A negative count is sized as 0.
    std::string out(static_cast<size_t>(n > 0 ? n : 0) + 1, '#');
    EXPECT_EQ(NYXWideCharToUtf8String(text.c_str(), out.data()), n);
    EXPECT_EQ(out.back(), '#') << "the encoder wrote past its count";
    out.pop_back();
    return out;
}

// Decodes; returns false for -1 (and checks that counting agrees with writing).
bool FromUtf8(const std::string &bytes, u16string &out)
{
    vex_int n = NYXUtf8ToWideCharString(bytes.c_str(), nullptr);
    u16string buf(static_cast<size_t>(n > 0 ? n : 0) + 1, u'#');
    EXPECT_EQ(NYXUtf8ToWideCharString(bytes.c_str(), buf.data()), n) << "count and write disagree";
    EXPECT_EQ(buf.back(), u'#') << "the decoder wrote past its count";
    buf.pop_back();
    out = buf;
    // An empty string decodes to 0 units and is a success; only a negative count is a failure.
    return n >= 0;
}

} // namespace

TEST(Utf8, EncodesAndDecodes)
{
    struct Case { u16string units; std::string bytes; };
    // The third row has the edges of the sequence lengths: U+007F takes one byte, U+0080 and
    // U+07FF two, U+0800 and U+FFFF three. The fourth has both ends of the four-byte range.
    const Case cases[] = {
        {u"A\u00e9\u3042", "\x41\xC3\xA9\xE3\x81\x82"},
        {u"", ""},
        {u"\u007f\u0080\u07ff\u0800\uffff", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {u"x\U0001F600y", "x\xF0\x9F\x98\x80y"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ToUtf8(c.units), c.bytes);
        u16string back;
        EXPECT_TRUE(FromUtf8(c.bytes, back));
        EXPECT_EQ(back, c.units);
    }
    // One, two and three bytes for the three characters make 6; no terminator is counted.
    EXPECT_EQ(NYXWideCharToUtf8String(u"A\u00e9\u3042", nullptr), 6);
}

TEST(Utf8, UnpairedSurrogatesRoundTrip)
{
    // A lone surrogate (or a pair in the wrong order) is carried as a 3-byte sequence of its own.
    struct Case { u16string units; std::string bytes; };
    // In the last row the 'a' keeps 0xD83D and 0xDE00 apart; side by side they would be the pair
    // for U+1F600. Its byte literal is split because 'a' is a hex digit and would otherwise join
    // the escape before it.
    const Case cases[] = {
        {u16string(1, 0xD800), "\xED\xA0\x80"},
        {u16string(1, 0xDFFF), "\xED\xBF\xBF"},
        {u16string{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
        {u16string{u'a', 0xD83D}, "a\xED\xA0\xBD"},
        {u16string{0xD83D, u'a', 0xDE00}, "\xED\xA0\xBD" "a\xED\xB8\x80"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ToUtf8(c.units), c.bytes);
        u16string back;
        EXPECT_TRUE(FromUtf8(c.bytes, back));
        EXPECT_EQ(back, c.units);
    }
}

TEST(Utf8, RejectsInvalidInput)
{
    const char *bad[] = {
        "\xC0\x80",                  // overlong NUL
        "\xC1\xBF",                  // overlong 2-byte
        "\xE0\x80\x80", "\xE0\x9F\xBF",  // overlong 3-byte
        "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",  // overlong 4-byte
        "\xF4\x90\x80\x80",          // above U+10FFFF
        "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF",
        "\xF8\x88\x80\x80\x80",      // 5-byte form
        "\xFC\x84\x80\x80\x80\x80",  // 6-byte form
        "\xFE", "\xFF", "\x80", "a\xBF",  // invalid lead bytes
        "\xC3", "\xE3\x81", "\xF0\x9F\x98",  // truncated by the terminator
        "\xC3\x41", "\xE3\x41\x82", "\xF0\x9F\xC3\xA9",  // malformed continuation
    };
    for (const char *b : bad) {
        // Counting has to validate as fully as writing does, since a caller sizes its buffer from
        // the count.
        EXPECT_EQ(NYXUtf8ToWideCharString(b, nullptr), -1) << "count, case " << (&b - bad);
        // Eight units are enough: the longest input has six bytes, and UTF-8 never yields more
        // than one unit per byte.
        vex_char out[8];
        EXPECT_EQ(NYXUtf8ToWideCharString(b, out), -1) << "write, case " << (&b - bad);
    }
}

TEST(Utf8, EveryAssignedCodePointRoundTrips)
{
    std::ifstream data("/usr/share/unicode/UnicodeData.txt");
    if (!data)
        GTEST_SKIP() << "/usr/share/unicode/UnicodeData.txt is missing (Debian package unicode-data)";
    // Ranges are given by "<..., First>" and "<..., Last>" lines; everything between is assigned too.
    u16string text;
    std::string line;
    // Holds the start of a range from its First line until the Last line arrives.
    long first = -1;
    size_t codePoints = 0;
    bool sawSupplementary = false;
    auto add = [&](long cp) {
        // Added in order, 0xDBFF would stand right before 0xDC00 and the two would be encoded as
        // one pair.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return;  // surrogates are not characters
        // Both converters stop at the first zero, so U+0000 would cut off everything after it.
        if (cp == 0)
            return;  // the terminator
        if (cp >= 0x10000) {
            // For U+1F600 the difference is 0xF600: its upper bits give 0x3D, so 0xD83D, and its
            // low ten bits 0x200, so 0xDE00.
            text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            sawSupplementary = true;
        } else {
            text += char16_t(cp);
        }
        ++codePoints;
    };
    while (std::getline(data, line)) {
        size_t semi = line.find(';');
        if (semi == std::string::npos)
            continue;
        long cp = std::stol(line.substr(0, semi), nullptr, 16);
        if (line.find(", First>") != std::string::npos) {
            first = cp;
        } else if (line.find(", Last>") != std::string::npos) {
            // Both ends are included; the First line itself added nothing.
            for (long c = first; c <= cp; ++c)
                add(c);
        } else {
            add(cp);
        }
    }
    // Without this an empty or cut-off data file would let the round trip pass on hardly any text.
    ASSERT_GT(codePoints, 100000u);
    ASSERT_TRUE(sawSupplementary);
    std::string bytes = ToUtf8(text);
    u16string back;
    ASSERT_TRUE(FromUtf8(bytes, back));
    // Compared as a bool so that a failure does not print the whole text.
    EXPECT_TRUE(back == text) << "the round trip changed the text";
    // Every code point is one well-formed sequence of the shortest form: the encoder produced exactly
    // the bytes the standard definition gives.
    size_t expectedBytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        if (u < 0x80) expectedBytes += 1;
        else if (u < 0x800) expectedBytes += 2;
        else if (u >= 0xD800 && u <= 0xDBFF) { expectedBytes += 4; ++i; }
        else expectedBytes += 3;
    }
    EXPECT_EQ(bytes.size(), expectedBytes);
}

TEST(Utf8, NullInputIsEmpty)
{
    // Null gives 0, not the -1 that stands for invalid input.
    EXPECT_EQ(NYXWideCharToUtf8String(nullptr, nullptr), 0);
    EXPECT_EQ(NYXUtf8ToWideCharString(nullptr, nullptr), 0);
}

// --- Processor utilities -----------------------------------------------------------------------------

TEST(FpuMasking, MasksEveryException)
{
    fenv_t saved;
    fegetenv(&saved);
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    // Makes sure that traps were really on; otherwise the zero expected after the call would prove
    // nothing.
    ASSERT_NE(fegetexcept(), 0);
    VEXMaskFPUExceptions();
    EXPECT_EQ(fegetexcept(), 0);
    // volatile makes the divisions happen at run time, where a trap could fire, instead of being
    // folded by the compiler.
    volatile double zero = 0.0, one = 1.0;
    EXPECT_TRUE(std::isinf(one / zero));  // would be SIGFPE with the trap enabled
    EXPECT_TRUE(std::isnan(zero / zero));
    VEXMaskFPUExceptions();  // already masked: nothing changes
    EXPECT_EQ(fegetexcept(), 0);
    // Puts back the trap settings and clears the flags raised by the two divisions, so later tests
    // see the old environment.
    fesetenv(&saved);
}

TEST(FpuMasking, KeepsRounding)
{
    int saved = fegetround();
    // Turns one trap on so that the call has something to change while the rounding mode must
    // stay.
    feenableexcept(FE_OVERFLOW);
    fesetround(FE_DOWNWARD);
    VEXMaskFPUExceptions();
    EXPECT_EQ(fegetround(), FE_DOWNWARD);
    fesetround(saved);
}

TEST(Debugger, NoTrapWithoutDebugger)
{
    // Under a debugger the break below is meant to stop the process, so the test could not run
    // through.
    if (VEXIsDebuggerAttached())
        GTEST_SKIP() << "running under a debugger";
    VEXBreakIntoDebugger();  // would end the process with SIGTRAP if it trapped
    SUCCEED();
}
