// The engine's printf: one table of (format, arguments) -> text or error, the "*" values a script can
// pass, and the numeric conversions compared with the C library's printf in the C locale, also while
// a comma-decimal LC_NUMERIC is set.
#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXFormat.h"
#include "VEXMessage.h"
#include "VEXVariant.h"
#include "VariantTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using std::u16string;

using tArgs = std::vector<tVEXVariant>;

// A value without a text form.
tVEXVariant Octet()
{
    static const vex_uint8 bytes[] = {1, 2};
    return tVEXVariant(bytes, 2);
}

// What a formatting call gave: the text (nullopt for a null record) or the error's message.
struct tOutcome
{
    // Empty together with Error when the call returned a null record, which is how an empty result
    // is reported.
    std::optional<u16string> Text;
    std::optional<u16string> Error;
};

// Runs one formatting call and turns its three possible endings (text, null record, variant error)
// into values that can be compared. An exception of another type passes through and fails the
// test.
tOutcome Format(const vex_char *format, const tArgs &args)
{
    std::vector<tVEXVariant *> pointers;
    // The formatter takes pointers to non-const values, hence the cast. They point into args,
    // which outlives the call.
    for (const tVEXVariant &v : args) pointers.push_back(const_cast<tVEXVariant *>(&v));
    tOutcome out;
    try
    {
        tVEXVariantString *rec = VEXFormatString(format, static_cast<vex_uint>(pointers.size()), pointers.data());
        if (rec)
        {
            // A record that exists must hold at least one character, because an empty result has
            // to come back as null.
            EXPECT_GT(rec->GetLength(), 0);
            // Copies by the record's own length, and does so before the reference received from
            // the call is released.
            out.Text = u16string(*rec, static_cast<vex_size>(rec->GetLength()));
            rec->Release();
        }
    }
    catch (const eVEXVariantError &e)
    {
        out.Error = e.GetMessage().c_str();
    }
    return out;
}

// Widens byte by byte, which is right for ASCII only; the texts passed to it here are printf
// output and names made of ASCII characters.
u16string Widen(const std::string &s) { return u16string(s.begin(), s.end()); }

u16string Repeat(char16_t c, size_t n) { return u16string(n, c); }

// One table row. With neither text nor error given, the row expects a null record.
struct tCase
{
    u16string format;
    tArgs args;
    std::optional<u16string> text;  // expected text; nullopt: a null record or an error
    std::optional<u16string> error = std::nullopt; // expected message
};

constexpr vex_int64 kInt64Min = std::numeric_limits<vex_int64>::min();
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Runs each row through Format and compares both the text and the error. The rows are independent,
// so a new case can go in at whichever group it fits.
TEST(Format, Table)
{
    // The expected messages are fetched when the test runs, so the rows follow the text currently
    // assigned to each message.
    const u16string InvalidFormat = VEXInvalidFormatString.GetMessage();
    const u16string BadParamCount = VEXBadParamCount.GetMessage();
    const u16string StringAlloc = VEXStringAllocError.GetMessage();
    // An octet value converts to neither a string nor a number, so it triggers the conversion
    // error of each target type.
    const u16string ConvertToString = ConvertErrorText(Octet(), VEX_TYPE_STRING);
    const u16string ConvertToInteger = ConvertErrorText(Octet(), VEX_TYPE_INTEGER);
    const u16string ConvertToReal = ConvertErrorText(Octet(), VEX_TYPE_REAL);
    // For "*" the low 32 bits count as a signed number: 0xFFFFFF00 is -256, so "7" is left-aligned
    // in 256 columns and 255 spaces follow. 0xFFFFFE00 is -512, and 512 + 500 exceeds 900, so it
    // is refused. For "%500.400d" the precision gives 399 zeros and one digit, leaving 100 columns
    // of spaces. Some rows differ from C: "%.0s" keeps the whole text, and an empty string is not
    // padded by "%5s".
    const tCase cases[] = {
        // Plain text and "%%".
        {u"", {}, std::nullopt},
        {u"plain", {}, u"plain"},
        {u"100%%", {}, u"100%"},
        {u"%5%|%-%", {}, u"%|%"},
        // Not a conversion: the directive is dropped, the character read again as text; no
        // argument is taken.
        {u"%y", {}, u"y"},
        {u"%5y", {}, u"y"},
        {u"%*y%d", {vex_int64(4)}, u"y4"},
        {u"%5*d", {}, u"*d"},
        {u"%##x", {}, u"#x"},
        {u"%-0.3l|", {}, u"l|"},
        // Integers.
        {u"%d items", {vex_int64(3)}, u"3 items"},
        {u"%d items", {u"12"}, u"12 items"},
        {u"%d items", {}, std::nullopt, BadParamCount},
        {u"%i/%d", {2.7, -2.7}, u"2/-2"},
        {u"%d", {u"abc"}, u"0"},
        {u"%d", {u"0x10"}, u"16"},
        {u"%d", {kInt64Min}, u"-9223372036854775808"},
        {u"%d", {kNaN}, u"-9223372036854775808"},
        {u"%+d|%+d|%+d", {vex_int64(5), vex_int64(0), vex_int64(-5)}, u"+5|+0|-5"},
        {u"%x|%X|%o|%u", {vex_int64(255), vex_int64(255), vex_int64(8), vex_int64(42)}, u"ff|FF|10|42"},
        {u"%u|%x", {vex_int64(-1), vex_int64(-1)}, u"18446744073709551615|ffffffffffffffff"},
        {u"%o", {kInt64Min}, u"1000000000000000000000"},
        {u"%#x|%#X|%#o|%#x|%#o", {vex_int64(255), vex_int64(255), vex_int64(8), vex_int64(0), vex_int64(0)},
         u"0xff|0XFF|010|0|0"},
        {u"%.0d|%.0x|%#.0o|%5.0d|", {vex_int64(0), vex_int64(0), vex_int64(0), vex_int64(0)}, u"||0|     |"},
        {u"%05d|%-05d|%05.3d|%.3d", {vex_int64(-42), vex_int64(-42), vex_int64(7), vex_int64(-7)},
         u"-0042|-42  |  007|-007"},
        {u"%#08x|%#6o|", {vex_int64(255), vex_int64(8)}, u"0x0000ff|   010|"},
        // At most one flag: a second one ends the directive as an unknown conversion.
        {u"%-#8o|%#+5d", {}, u"#8o|+5d"},
        {u"%+u|%+x", {vex_int64(5), vex_int64(5)}, u"5|5"},
        {u"%00005d", {vex_int64(7)}, u"00007"},
        // Reals.
        {u"%08.3f", {3.14159}, u"0003.142"},
        {u"%f|%.0f|%#.0f|%.1f", {1.5, 2.5, 3.0, 0.05}, u"1.500000|2|3.|0.1"},
        {u"%e|%E|%.0e|%#.0e", {12345.678, 12345.678, 5.0, 3.0}, u"1.234568e+04|1.234568E+04|5e+00|3.e+00"},
        {u"%g|%g|%g|%G|%g|%g", {0.0001, 0.00001, 100000.0, 1e-10, 1e6, 123456789.0},
         u"0.0001|1e-05|100000|1E-10|1e+06|1.23457e+08"},
        {u"%#g|%#.3g|%.0g|%#.1g|%g", {1.0, 123.0, 0.5, 100.0, 0.0}, u"1.00000|123.|0.5|1.e+02|0"},
        {u"%f|%+f|%+.1e", {-0.0, 1.0, 0.0}, u"-0.000000|+1.000000|+0.0e+00"},
        {u"%f|%E|%05f|%-5G|%+f", {kInf, kNaN, -kInf, kNaN, kInf}, u"inf|NAN| -inf|NAN  |+inf"},
        {u"%f", {u"1.5"}, u"1.500000"},
        {u"%.2f", {vex_int64(3)}, u"3.00"},
        {u"%.*f", {vex_int64(2), 3.14159}, u"3.14"},
        // Text conversions.
        {u"%5s|", {u"ab"}, u"   ab|"},
        {u"%-5s|", {u"ab"}, u"ab   |"},
        {u"%.1s", {u"abc"}, u"a"},
        {u"%.10s|", {u"abc"}, u"abc|"},
        {u"%.0s|", {u"abc"}, u"abc|"},
        {u"%c", {u"xyz"}, u"x"},
        {u"%c", {vex_int64(65)}, u"6"},
        {u"%3c|%-3c|", {u"xyz", u"xyz"}, u"  x|x  |"},
        {u"%5s|", {u""}, u"|"},
        {u"%s", {u""}, std::nullopt},
        {u"%s|%s|%s", {vex_int64(-5), 1.0, -0.0}, u"-5|1|-0.0"},
        {u"%#05s|%+5s|%05s|", {u"ab", u"ab", u"ab"}, u"   ab|   ab|   ab|"},
        {u"%*.*s|", {vex_int64(4), vex_int64(2), u"abc"}, u"  ab|"},
        {u"%s", {u"\u3042\u3044"}, u"\u3042\u3044"},
        {u"%s|%d|%c", {tVEXVariant(), tVEXVariant(), tVEXVariant()}, u"|0|"},
        {u"%s", {Octet()}, std::nullopt, ConvertToString},
        {u"%d", {Octet()}, std::nullopt, ConvertToInteger},
        {u"%f", {Octet()}, std::nullopt, ConvertToReal},
        {u"%s", {}, std::nullopt, BadParamCount},
        // Malformed directives.
        {u"%", {}, std::nullopt, InvalidFormat},
        {u"abc%", {}, std::nullopt, InvalidFormat},
        {u"%5", {}, std::nullopt, InvalidFormat},
        {u"%-0", {}, std::nullopt, InvalidFormat},
        {u"%.", {}, std::nullopt, InvalidFormat},
        {u"%.x", {}, std::nullopt, InvalidFormat},
        {u"%.-1d", {vex_int64(1)}, std::nullopt, InvalidFormat},
        {u"%*", {vex_int64(1)}, std::nullopt, InvalidFormat},
        // Width plus precision of a numeric conversion: at most 900.
        {u"%500.401d", {vex_int64(1)}, std::nullopt, InvalidFormat},
        {u"%500.400d", {vex_int64(1)}, Repeat(u' ', 100) + Repeat(u'0', 399) + u"1"},
        {u"%901d", {vex_int64(1)}, std::nullopt, InvalidFormat},
        {u"%.901f", {1.0}, std::nullopt, InvalidFormat},
        {u"%99999999999999999999999d", {vex_int64(1)}, std::nullopt, InvalidFormat},
        // Literal checks come before any argument is read.
        {u"%500.401d", {}, std::nullopt, InvalidFormat},
        // The directive text of a numeric conversion: at most 67 characters before the conversion.
        {u"%0" + Repeat(u'0', 64) + u"5d", {vex_int64(7)}, u"00007"},
        {u"%0" + Repeat(u'0', 65) + u"5d", {vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%0" + Repeat(u'0', 100) + u"5s", {u"ab"}, u"   ab"},
        // "*" values: the low 32 bits of the argument, each checked on its own.
        {u"%*d", {vex_int64(4), vex_int64(7)}, u"   7"},
        {u"%*d", {vex_int64(0x100000004), vex_int64(7)}, u"   7"},
        {u"%*d|", {vex_int64(-4), vex_int64(7)}, u"7   |"},
        {u"%-*d|", {vex_int64(-4), vex_int64(7)}, u"7   |"},
        {u"%0*d|", {vex_int64(-4), vex_int64(7)}, u"7   |"},
        {u"%*d", {vex_int64(900), vex_int64(7)}, Repeat(u' ', 899) + u"7"},
        {u"%*d", {vex_int64(-900), vex_int64(7)}, u"7" + Repeat(u' ', 899)},
        {u"%*d", {vex_int64(901), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*d", {vex_int64(-901), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*d", {vex_int64(INT32_MIN), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*d", {vex_int64(0xFFFFFF00), vex_int64(7)}, u"7" + Repeat(u' ', 255)},
        {u"%*.500d", {vex_int64(401), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*.500d", {vex_int64(-401), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*.500d", {vex_int64(0xFFFFFE00), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%.*d", {vex_int64(-1), vex_int64(7)}, u"7"},
        {u"%5.*d", {vex_int64(-1), vex_int64(7)}, u"    7"},
        {u"%05.*d", {vex_int64(-1), vex_int64(7)}, u"00007"},
        {u"%.*d", {vex_int64(INT32_MIN), vex_int64(0)}, u"0"},
        {u"%500.*d", {vex_int64(401), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*.*d", {vex_int64(2000000000), vex_int64(-2000000000), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*.*d", {vex_int64(-2000000000), vex_int64(2000000000), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*.*d", {vex_int64(-450), vex_int64(451), vex_int64(7)}, std::nullopt, InvalidFormat},
        {u"%*.*d|", {vex_int64(-5), vex_int64(3), vex_int64(7)}, u"007  |"},
        {u"%*.*f", {vex_int64(10), vex_int64(-3), 1.5}, u"  1.500000"},
        // A bad "*" value is reported before the value is looked for; missing arguments are counted.
        {u"%*d", {vex_int64(1000)}, std::nullopt, InvalidFormat},
        {u"%*d", {vex_int64(4)}, std::nullopt, BadParamCount},
        {u"%*.*d", {vex_int64(4), vex_int64(1)}, std::nullopt, BadParamCount},
        {u"%*s", {}, std::nullopt, BadParamCount},
        {u"%d %d", {vex_int64(1)}, std::nullopt, BadParamCount},
        // Text conversions have no width limit; negative "*" values as for numbers.
        {u"%*s|", {vex_int64(-4), u"ab"}, u"ab  |"},
        {u"%.*s|", {vex_int64(-1), u"abc"}, u"abc|"},
        {u"%*s", {vex_int64(1000), u"ab"}, Repeat(u' ', 998) + u"ab"},
        {u"%*s", {vex_int64(0xFFFFFFFF), u"ab"}, u"ab"},
        // A result beyond the longest string is refused before anything is allocated.
        {u"%2147483647s", {u"ab"}, std::nullopt, StringAlloc},
        {u"%*s", {vex_int64(INT32_MIN), u"ab"}, std::nullopt, StringAlloc},
        {u"%99999999999999999999999s", {u"ab"}, std::nullopt, StringAlloc},
    };
    for (const tCase &c : cases)
    {
        // Names the format in a failure, since the rows carry no other label.
        SCOPED_TRACE(Narrow(c.format));
        tOutcome got = Format(c.format.c_str(), c.args);
        // For an expected error both sides are checked: the message must match and no text may
        // have been returned.
        if (c.error)
        {
            EXPECT_FALSE(got.Text);
            EXPECT_EQ(got.Error, c.error);
        }
        else
        {
            EXPECT_EQ(got.Error, std::nullopt) << Narrow(got.Error.value_or(u""));
            // When the row expects nullopt and no error was reported, this accepts a null record
            // only.
            EXPECT_EQ(got.Text, c.text);
        }
    }
}

TEST(Format, NullFormat)
{
    EXPECT_EQ(VEXFormatString(nullptr, 0, nullptr), nullptr);
}

// Shows that a replaced message is used by errors raised afterwards. Format catches variant errors
// alone, so receiving the text also proves the type of the error.
TEST(Format, ErrorsAreVariantErrorsWithTheCurrentMessage)
{
    // Taken before the message is assigned by name and given back once the default text is in
    // place again.
    VEXAddRefMessageMapper();
    ASSERT_TRUE(VEXAssignMessage(u"VEXInvalidFormatString", u"bad format"));
    tOutcome got = Format(u"%", {});
    // Restored before the outcome is compared, so a failing comparison cannot leave the changed
    // text behind for other tests.
    VEXInvalidFormatString.AssignMessage(VEXInvalidFormatString.GetDefaultMessage());
    VEXReleaseMessageMapper();
    EXPECT_EQ(got.Error, u"bad format");
}

// Long results: the record grows past its first room in plain text, in padding and in conversions,
// and a real whose text exceeds the numeric scratch area is written in full.
TEST(Format, LongResults)
{
    // Builds one format of 200 repeated pieces and its expected text side by side. The pieces are
    // 30 to 32 characters long, so the result has 6290.
    u16string format, expected;
    tArgs args;
    for (int i = 0; i < 200; i++)
    {
        format += u"item %d: %-12s|%08.2f;";
        args.push_back(vex_int64(i));
        args.push_back(tVEXVariant((u"name" + Widen(std::to_string(i))).c_str()));
        // Quarters are exact in binary and need at most two decimals, so "%08.2f" has nothing to
        // round.
        args.push_back(i / 4.0);
        // A piece takes at most 32 characters: 10 for "item 199: ", 12 for the name, 8 for the
        // number and 2 separators.
        char buf[64];
        std::snprintf(buf, sizeof buf, "item %d: %-12s|%08.2f;", i, ("name" + std::to_string(i)).c_str(), i / 4.0);
        expected += Widen(buf);
    }
    EXPECT_EQ(Format(format.c_str(), args).Text, expected);

    // Must hold the longest text below: 1e308 with 900 decimals takes 309 + 1 + 900 = 1210
    // characters.
    static char big[4096];
    // A width of 0 means the C format has no width argument. The second row passes -300 to the
    // engine, which C is given as the "-" flag with a width of 300, so both spellings must agree.
    const struct { const char16_t *format; tArgs args; const char *cformat; int width, precision; } reals[] = {
        {u"%.900f", {1e308}, "%.*f", 0, 900},
        {u"%*.*f", {vex_int64(-300), vex_int64(600), -1.7976931348623157e308}, "%-*.*f", 300, 600},
        {u"%#.900e", {1e-300}, "%#.*e", 0, 900},
        {u"%#.900g", {1e-5}, "%#.*g", 0, 900},
        {u"%#.900G", {1e300}, "%#.*G", 0, 900},
    };
    for (const auto &r : reals)
    {
        SCOPED_TRACE(Narrow(r.format));
        // The real is the last argument in each row, after the "*" values if there are some.
        double value = r.args.back().AsReal();
        int n = r.width ? std::snprintf(big, sizeof big, r.cformat, r.width, r.precision, value)
                        : std::snprintf(big, sizeof big, r.cformat, r.precision, value);
        // Guards the test itself: a shorter text would no longer exercise the long path.
        ASSERT_GT(n, 900);
        EXPECT_EQ(Format(r.format, r.args).Text, Widen(big));
    }
}

namespace {

// A random numeric conversion, its printf counterpart in the C locale, and the arguments of both.
struct tRandomConversion
{
    u16string Format;
    std::string CFormat;
    // Kept in the order the directive consumes them: "*" width, "*" precision, then the value.
    tArgs Args;
    // Set only when the directive contains the matching "*"; a literal width or precision is
    // already part of both formats.
    std::optional<int> Width, Precision;
    // Tells which of the two values below is in use and whether the C format needs its length
    // modifier.
    bool Integer;
    vex_int64 IntValue = 0;
    double RealValue = 0;
};

// Picks among eight kinds of reals, since plain random bits would seldom hit ties, zeros or
// everyday magnitudes.
double RandomReal(std::mt19937_64 &rng)
{
    switch (rng() % 8)
    {
    // Takes the 64 random bits as they are, so extreme exponents and NaN can occur too.
    case 0: return std::bit_cast<double>(rng());
    // Thousandths from -1000.000 to 1000.000.
    case 1: return static_cast<double>(static_cast<vex_int64>(rng() % 2000001) - 1000000) / 1000.0;
    // A whole number below one million scaled by a power of two from -100 to 99.
    case 2: return std::ldexp(static_cast<double>(rng() % 1000000), static_cast<int>(rng() % 200) - 100);
    case 3: return std::bit_cast<double>(rng() & 0x800FFFFFFFFFFFFFull); // subnormals and zeros
    case 4: return (rng() & 1 ? -1 : 1) * (rng() & 2 ? kInf : kNaN);
    // Halves up to 49.5: with no decimals the odd ones are exact ties, such as 2.5, which prints
    // as 2.
    case 5: return static_cast<double>(rng() % 100) * 0.5;
    // With one significant digit the carry changes the exponent: 9500 in "%.0e" becomes 1e+04.
    case 6: return 9.5 * std::pow(10.0, static_cast<int>(rng() % 40) - 20); // rounding at the exponent edge
    // Whole numbers of up to 64 bits, rounded to the nearest double when they need more than 53.
    default: return static_cast<double>(static_cast<vex_int64>(rng()));
    }
}

// Mixes full-range values, small ones from -1000 to 1000, zero, and the two ends of the range.
// Zero matters because a precision of 0 prints it as nothing, and the minimum because its positive
// counterpart does not fit in 64 bits.
vex_int64 RandomInteger(std::mt19937_64 &rng)
{
    switch (rng() % 4)
    {
    case 0: return static_cast<vex_int64>(rng());
    case 1: return static_cast<vex_int64>(rng() % 2001) - 1000;
    case 2: return 0;
    default: return rng() & 1 ? kInt64Min : std::numeric_limits<vex_int64>::max();
    }
}

// Builds the directive piece by piece in the order the syntax demands: flag, zero, width,
// precision, conversion. Each choice draws from rng, so adding, removing or reordering draws
// changes the cases a given seed produces.
tRandomConversion MakeRandomConversion(std::mt19937_64 &rng)
{
    static const char kConversions[] = "diouxXeEfgG";
    // At most one of these is used, because the engine ends a directive at a second flag. The zero
    // added separately below is still accepted after it.
    static const char *const kFlags[] = {"", "#", "+", "-"};
    tRandomConversion c;
    // The size includes the terminating null, which the subtraction keeps out of the choice.
    char conv = kConversions[rng() % (sizeof(kConversions) - 1)];
    c.Integer = std::strchr("diouxX", conv) != nullptr;
    std::string dir = "%";
    dir += kFlags[rng() % 4];
    if (rng() % 3 == 0) dir += '0';
    // Gives -40 to 40, so that negative widths (left alignment) and negative precisions (as if
    // none were given) occur as well.
    auto starValue = [&] { return static_cast<int>(rng() % 81) - 40; };
    switch (rng() % 3)
    {
    case 0: break;
    case 1: dir += std::to_string(rng() % 40); break;
    default:
        dir += '*';
        c.Width = starValue();
        c.Args.push_back(vex_int64(*c.Width));
    }
    switch (rng() % 4)
    {
    case 0: break;
    // Precisions up to 39 here; the next case favours 0 to 2, where rounding and the empty zero
    // are most visible.
    case 1: dir += "." + std::to_string(rng() % 40); break;
    case 2: dir += "." + std::to_string(rng() % 3); break;
    default:
        dir += ".*";
        c.Precision = starValue();
        c.Args.push_back(vex_int64(*c.Precision));
    }
    c.Format = Widen(dir + conv);
    // C needs "ll" before the letter to read a 64-bit integer, while the engine's directive goes
    // without it: "%+05d" is given to printf as "%+05lld".
    c.CFormat = dir + (c.Integer ? "ll" : "") + conv;
    if (c.Integer)
        c.Args.push_back(c.IntValue = RandomInteger(rng));
    else
        c.Args.push_back(c.RealValue = RandomReal(rng));
    return c;
}

// Produces the expected text with the C library. It follows the current numeric locale, so it has
// to run while the C locale is active.
std::string CFormatted(const tRandomConversion &c)
{
    // The longest possible text is a sign, 309 digits, a point and 40 decimals, 351 characters in
    // all.
    char buf[1024];
    // Generic so that the integer and the real each reach printf with their own type. The "*"
    // values go first, as int, in the order width then precision.
    auto call = [&](auto value) {
        if (c.Width && c.Precision) return std::snprintf(buf, sizeof buf, c.CFormat.c_str(), *c.Width, *c.Precision, value);
        if (c.Width) return std::snprintf(buf, sizeof buf, c.CFormat.c_str(), *c.Width, value);
        if (c.Precision) return std::snprintf(buf, sizeof buf, c.CFormat.c_str(), *c.Precision, value);
        return std::snprintf(buf, sizeof buf, c.CFormat.c_str(), value);
    };
    int n = c.Integer ? call(static_cast<long long>(c.IntValue)) : call(c.RealValue);
    // A larger count would mean that the text was cut, and the comparison would blame the engine
    // for it.
    EXPECT_LT(n, static_cast<int>(sizeof buf));
    return buf;
}

// Compares count random conversions. The fixed seed makes a run repeatable on the same library,
// and ASSERT stops at the first difference because later ones would mostly repeat it.
void CompareWithPrintf(unsigned seed, int count)
{
    std::mt19937_64 rng(seed);
    for (int i = 0; i < count; i++)
    {
        tRandomConversion c = MakeRandomConversion(rng);
        std::string expected = CFormatted(c);
        tOutcome got = Format(c.Format.c_str(), c.Args);
        // A null record counts as empty text here, since printf gives an empty string for a zero
        // with precision 0 and no width. An error also turns into empty text, and so fails
        // wherever printf wrote something.
        ASSERT_EQ(got.Text.value_or(u""), Widen(expected)) << c.CFormat << " value " << (c.Integer ? std::to_string(c.IntValue) : std::to_string(c.RealValue));
    }
}

} // namespace

TEST(Format, NumbersAsPrintfInTheCLocale)
{
    CompareWithPrintf(1, 30000);
}

// Repeats the comparison while the C library writes a comma as decimal separator; the engine must
// keep writing a point.
TEST(Format, NumbersIgnoreTheNumericLocale)
{
    // The C library's printf serves as the oracle, so it is asked before the locale changes.
    std::mt19937_64 rng(2);
    // Keeps each conversion with the text printf gave for it, to be compared after the locale has
    // changed.
    std::vector<std::pair<tRandomConversion, std::string>> expected;
    for (int i = 0; i < 3000; i++)
    {
        tRandomConversion c = MakeRandomConversion(rng);
        std::string text = CFormatted(c);
        expected.emplace_back(std::move(c), std::move(text));
    }
    // From here on printf can no longer supply expected texts. Where no such locale can be set,
    // the test is skipped with the reason instead of passing without having checked anything.
    tNumericLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << comma.Why();
    // A few fixed values first, so that a locale problem shows up in readable numbers before the
    // random ones run.
    EXPECT_EQ(Format(u"%.2f|%e|%g", {3.14159, 1.5, 0.25}).Text, u"3.14|1.500000e+00|0.25");
    for (const auto &[c, text] : expected)
        ASSERT_EQ(Format(c.Format.c_str(), c.Args).Text.value_or(u""), Widen(text)) << c.CFormat;
}
