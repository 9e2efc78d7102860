/*
 * Checks the conversion between calendar fields, date text and timestamps in whole seconds, first
 * through the free functions and the parser, then through the script-visible Date class. The
 * expected instants come from Utc, which does not depend on the zone, while the code under test
 * reads the process's TZ. The fixtures therefore set Tokyo before a test body runs and restore the
 * old zone afterwards; a test may switch zone midway. Failures are told apart by their message
 * text: one for text that does not match the grammar, the other for a time outside the supported
 * range.
 */
#include "LibraryClassTestSupport.h"
#include "VEXCustomObject.h"
#include "VEXDate.h"
#include "VEXDateParser.h"
#include "VEXError.h"
#include "VEXMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace {

// Seconds of a UTC calendar time, computed without the local zone.
vex_int64 Utc(int year, int month, int day, int hours = 0, int minutes = 0, int seconds = 0)
{
    // Zeroing the structure also clears the daylight-saving flag. timegm reads the fields as UTC,
    // so the expected values stay the same whichever zone a test has selected.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hours;
    tm.tm_min = minutes;
    tm.tm_sec = seconds;
    return timegm(&tm);
}

const auto ErrorOf = TestErrorOf;

// The two messages separate the failure kinds. A test that compares against one of them also fails
// if the right input is refused for the wrong reason.
const std::u16string InvalidTimestamp = VEXInvalidValueForTimestamp.GetMessage();
const std::u16string CannotParse = VEXCannotParseDate.GetMessage();

// Runs a test in a named time zone and puts the process's zone back afterwards.
class InZone : public testing::Test
{
protected:
    // Changing TZ alone is not enough, because the C library keeps its own copy of the zone rules;
    // tzset makes it read the variable again.
    void Use(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    // The old value has to be read before Use overwrites it. It is copied into a string because
    // the pointer from getenv may become invalid once setenv runs.
    void SetUp() override
    {
        if (const char *old = std::getenv("TZ"))
            Saved = old;
        Use("Asia/Tokyo");
    }
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // absent is removed again instead of being set to an empty string.
    void TearDown() override
    {
        if (Saved)
            setenv("TZ", Saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set before the test.
    std::optional<std::string> Saved;
};

// Months count from 0 and days from 1, so the defaults describe midnight on 1 January:
// Fields(2005, 6, 1, 12) is noon on 1 July.
tVEXDateFields Fields(vex_int64 year, vex_int64 month = 0, vex_int64 day = 1, vex_int64 hours = 0,
                      vex_int64 minutes = 0, vex_int64 seconds = 0)
{
    tVEXDateFields f;
    f.Year = year;
    f.Month = month;
    f.Day = day;
    f.Hours = hours;
    f.Minutes = minutes;
    f.Seconds = seconds;
    return f;
}

// Passes the length explicitly instead of relying on a terminator. The result is in seconds,
// whereas tVEXDateParser::GetTime gives milliseconds.
vex_int64 Parse(const std::u16string &text)
{
    return VEXParseDateToTime(ttstr(text.c_str(), static_cast<int>(text.size())));
}

} // namespace

using DateCalendar = InZone;
using DateParser = InZone;

// Tokyo is nine hours ahead of UTC and has no daylight saving, so local midnight on 1 January 2005
// must come out as 15:00 UTC on the day before.
TEST_F(DateCalendar, FieldsAreLocalStandardTime)
{
    EXPECT_EQ(VEXMakeTimestamp(Fields(2005), 0), Utc(2004, 12, 31, 15));
    EXPECT_EQ(VEXMakeTimestamp(Fields(2005, 0, 31, 10, 20, 30), 0), Utc(2005, 1, 31, 1, 20, 30));
    // Out-of-range fields carry over: month 12 is January of the next year, day 0 the day before the 1st.
    EXPECT_EQ(VEXMakeTimestamp(Fields(2004, 12, 1), 0), VEXMakeTimestamp(Fields(2005, 0, 1), 0));
    // Month 2 is March, and 2005 is no leap year, so day 0 of March is 28 February.
    EXPECT_EQ(VEXMakeTimestamp(Fields(2005, 2, 0), 0), VEXMakeTimestamp(Fields(2005, 1, 28), 0));

    // In a zone with daylight saving the fields are still standard time; the split shows wall time.
    Use("America/New_York");
    // Noon is taken as standard time, five hours behind UTC, which gives 17:00 UTC. Splitting that
    // instant applies daylight saving, four hours behind, and so shows 13:00 instead of the 12
    // that went in.
    const vex_int64 july = VEXMakeTimestamp(Fields(2005, 6, 1, 12), 0);
    EXPECT_EQ(july, Utc(2005, 7, 1, 17));
    const std::tm tm = VEXSplitTimestamp(july);
    EXPECT_EQ(tm.tm_hour, 13);
    EXPECT_EQ(tm.tm_isdst, 1);
    // The offset is in seconds and positive west of Greenwich, the opposite sign to the one
    // written in date texts. It stays at five hours although the instant above lies in July.
    EXPECT_EQ(VEXGetStandardTimezoneOffset(), 5 * 3600);
}

// A timestamp made from fields must lie between 1 and INT32_MAX. Both ends are tested: 09:00:01 in
// Tokyo on 1 January 1970 is 1, and 12:14:07 on 19 January 2038 is the last second.
TEST_F(DateCalendar, TheRangeIsEnforcedInsteadOfWrapping)
{
    EXPECT_EQ(VEXGetStandardTimezoneOffset() / 60, -540);
    EXPECT_EQ(VEXMakeTimestamp(Fields(2038, 0, 19, 12, 14, 7), 0), INT32_MAX);
    EXPECT_EQ(VEXMakeTimestamp(Fields(1970, 0, 1, 9, 0, 1), 0), 1);
    // The extreme entries guard the arithmetic as well as the final check. INT64_MAX / 2 hours,
    // for example, overflows 64 bits when multiplied by 3600, so the range has to be enforced
    // before such a product is formed.
    const tVEXDateFields outside[] = {
        Fields(2038, 0, 19, 12, 14, 8), // one second past the last time
        Fields(2100),                   // would wrap into 1963 in 32 bits
        Fields(1960),
        Fields(1970, 0, 1, 9),          // the epoch itself
        Fields(100),
        Fields(INT32_MIN),
        Fields(INT32_MAX),
        Fields(2005, 0, INT32_MAX),
        Fields(2005, INT32_MIN),
        Fields(2005, 0, 1, INT64_MAX / 2),
    };
    // The year printed on failure does not identify the entry on its own, since three of them use
    // 2005.
    for (const tVEXDateFields &f : outside)
        EXPECT_EQ(ErrorOf([&] { VEXMakeTimestamp(f, 0); }), InvalidTimestamp) << "year " << f.Year;
}

TEST_F(DateCalendar, SettersCarryOverAndFailToMinusOne)
{
    // Month 1 keeps day 31, and February 2005 has 28 days, so the excess of three days lands on 3
    // March. The cases below start from this value, midnight on 3 March in Tokyo, which is 15:00
    // UTC on 2 March.
    vex_int64 t = VEXMakeTimestamp(Fields(2005, 0, 31), 0);
    VEXSetDateField(t, tVEXDateField::Month, 1); // 31 February is 3 March
    std::tm tm = VEXSplitTimestamp(t);
    EXPECT_EQ(tm.tm_year + 1900, 2005);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 3);

    // The expected values are in UTC. Hour 25, for instance, is 01:00 on 4 March in Tokyo and thus
    // 16:00 UTC on 3 March; minute -1 is 23:59 on 2 March, or 14:59 UTC.
    struct Case
    {
        tVEXDateField field;
        vex_int32 value;
        vex_int64 expected;
    } cases[] = {
        {tVEXDateField::Year, 2010, Utc(2010, 3, 2, 15)},
        {tVEXDateField::Month, 12, Utc(2006, 1, 2, 15)},
        {tVEXDateField::Day, 0, Utc(2005, 2, 27, 15)},
        {tVEXDateField::Hours, 25, Utc(2005, 3, 3, 16)},
        {tVEXDateField::Minutes, -1, Utc(2005, 3, 2, 14, 59)},
        {tVEXDateField::Seconds, 61, Utc(2005, 3, 2, 15, 1, 1)},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one setter's change from leaking into the next.
        vex_int64 u = t;
        VEXSetDateField(u, c.field, c.value);
        EXPECT_EQ(u, c.expected) << static_cast<int>(c.field);
    }

    // A setter whose time is out of range leaves -1, which has no local fields.
    for (auto [field, value] : {std::pair{tVEXDateField::Year, 1960}, {tVEXDateField::Year, INT32_MIN},
                                {tVEXDateField::Year, 2100}, {tVEXDateField::Day, INT32_MAX}}) {
        vex_int64 u = t;
        // The names are captured by copies of their own because C++17 does not let a lambda
        // capture structured bindings directly.
        EXPECT_EQ(ErrorOf([&, field = field, value = value] { VEXSetDateField(u, field, value); }), InvalidTimestamp);
        // The failing setter does not leave the old time in place: it stores -1 and also throws.
        EXPECT_EQ(u, -1);
        EXPECT_EQ(ErrorOf([&] { VEXSplitTimestamp(u); }), InvalidTimestamp);
        // Setting a valid year cannot repair the value, because -1 offers no month, day or time of
        // day to combine it with. A caller has to assign a whole new time.
        EXPECT_EQ(ErrorOf([&] { VEXSetDateField(u, tVEXDateField::Year, 2005); }), InvalidTimestamp);
        EXPECT_EQ(u, -1);
    }
}

// Splitting accepts time 0, which VEXMakeTimestamp refuses to produce, provided that the local
// date is not before 1970.
TEST_F(DateCalendar, OnlyTimesWithLocalFieldsAreSplit)
{
    // Nine hours east, time 0 is 09:00 local; five hours west it is the evening before 1970.
    std::tm tm = VEXSplitTimestamp(0);
    EXPECT_EQ(tm.tm_year + 1900, 1970);
    EXPECT_EQ(tm.tm_hour, 9);
    // Weekdays count from Sunday as 0, so 4 is Thursday, the day of 1 January 1970.
    EXPECT_EQ(tm.tm_wday, 4);
    EXPECT_EQ(ErrorOf([] { VEXSplitTimestamp(INT64_C(0x80000000)); }), InvalidTimestamp);
    // In Tokyo -1 would still be 08:59:59 on 1 January 1970, yet it is refused: a negative time
    // has no fields even where the local year would fit.
    EXPECT_EQ(ErrorOf([] { VEXSplitTimestamp(-1); }), InvalidTimestamp);
    Use("America/New_York");
    // Time 0 is 19:00 on 31 December 1969 in New York. Five hours later local midnight is reached
    // and splitting starts to work.
    EXPECT_EQ(ErrorOf([] { VEXSplitTimestamp(0); }), InvalidTimestamp);
    EXPECT_EQ(VEXSplitTimestamp(5 * 3600).tm_hour, 0);
}

// This conversion takes the full signed 32-bit range, negative seconds included, so it is wider
// than what VEXMakeTimestamp accepts.
TEST_F(DateCalendar, MillisecondsTruncateTowardZero)
{
    EXPECT_EQ(VEXTimestampFromMilliseconds(1500), 1);
    // Rounding down would give -2 here; the fraction is dropped toward zero instead.
    EXPECT_EQ(VEXTimestampFromMilliseconds(-1500), -1);
    EXPECT_EQ(VEXTimestampFromMilliseconds(999), 0);
    // The range check applies to the seconds after the division, so 999 extra milliseconds beyond
    // either limit still pass.
    EXPECT_EQ(VEXTimestampFromMilliseconds(INT64_C(2147483647999)), INT32_MAX);
    EXPECT_EQ(VEXTimestampFromMilliseconds(INT64_C(-2147483648999)), INT32_MIN);
    EXPECT_EQ(ErrorOf([] { VEXTimestampFromMilliseconds(INT64_C(4102444800000)); }), InvalidTimestamp);
    EXPECT_EQ(ErrorOf([] { VEXTimestampFromMilliseconds(INT64_MIN); }), InvalidTimestamp);
}

// Texts that name no zone are read in Tokyo time, which is why they can share expected instants
// with texts that say JST.
TEST_F(DateParser, AcceptedFormsGiveTheirInstants)
{
    // Both constants are 10:00 in Tokyo, hence 01:00 UTC, on 1 and 2 January.
    const vex_int64 tenJst = Utc(2005, 1, 1, 1);
    const vex_int64 secondTenLocal = Utc(2005, 1, 2, 1);
    // A zone shifts the instant the opposite way: +9 means nine minutes, so 10:00 becomes 09:51
    // UTC. An offset after a zone name is added to it, so CET-0100 cancels to UTC. In the
    // twelve-hour clock 12 AM is hour 0 and 12 PM hour 12, giving 15:00 UTC on the previous day
    // and 03:00 UTC for JST.
    struct Case
    {
        // The slash and hyphen forms run year, month, day, so 05/1/2 is 2 January 2005. Numeric
        // months count from 1 here, unlike those in tVEXDateFields, and 2005/13/01 carries over
        // into January 2006.
        const char16_t *text;
        vex_int64 expected;
    } cases[] = {
        {u"Sat, 01 Jan 2005 10:00:00 +0900", tenJst},
        {u"01 Jan 2005 10:00:00 JST", tenJst},
        {u"Jan 01 2005 10:00:00 GMT+0900", tenJst},
        {u"Sat Jan 01 10:00:00 2005 JST", tenJst},
        {u"2005/01/02 10:00", secondTenLocal},
        {u"2005-01-02 10:00", secondTenLocal},
        {u"2005/01-02 10:00", secondTenLocal},
        {u"  2005-1-2\t10:00:00\r\n", secondTenLocal},
        // every arrangement of day, month word and year
        {u"01-Jan 2005 10:00 JST", tenJst},
        {u"01-Jan-2005 10:00 JST", tenJst},
        {u"Jan-01 2005 10:00 JST", tenJst},
        {u"Jan-01-2005 10:00 JST", tenJst},
        {u"01 Jan 10:00 2005 JST", tenJst},
        {u"01-Jan 10:00 2005 JST", tenJst},
        {u"Jan 01 10:00 2005", tenJst},
        {u"Jan-01 10:00 2005", tenJst},
        // words in every case and form, weekdays never checked
        {u"saturday, 01 JANUARY 2005 10:00 jst", tenJst},
        {u"Tues. 01 jan. 2005 10:00 Jst", tenJst},
        {u"Mon 01 Jan 2005 10:00 JST", tenJst},
        {u"01 Sept. 2005 10:00 UTC", Utc(2005, 9, 1, 10)},
        {u"01 Sep 2005 10:00 UT", Utc(2005, 9, 1, 10)},
        {u"01 Ju. 2005 10:00 Z", Utc(2005, 6, 1, 10)},
        {u"01 May 2005 10:00 GMT", Utc(2005, 5, 1, 10)},
        // zones, offsets (hhmm, so +9 is nine minutes) and comments
        {u"01 Jan 2005 10:00 EST", Utc(2005, 1, 1, 15)},
        {u"01 Jan 2005 10:00 NFT", Utc(2005, 1, 1, 13, 30)},
        {u"01 Jan 2005 10:00 ACSST", Utc(2004, 12, 31, 23, 30)},
        {u"01 Jan 2005 10:00 M", Utc(2005, 1, 1, 22)},
        {u"01 Jan 2005 10:00 +9", Utc(2005, 1, 1, 9, 51)},
        {u"01 Jan 2005 10:00 -0330", Utc(2005, 1, 1, 13, 30)},
        {u"01 Jan 2005 10:00 CET-0100", Utc(2005, 1, 1, 10)},
        {u"01 Jan 2005 10:00:00 JST (local time)", tenJst},
        {u"01 Jan 2005 10:00:00 (10:00 JST, really)", Utc(2005, 1, 1, 1)},
        {u"01 Jan 2005 10:00:00 GMT ()", Utc(2005, 1, 1, 10)},
        // fractions of a second are dropped
        {u"01 Jan 2005 10:00:00.5 JST", tenJst},
        {u"01 Jan 2005 10:00:59.999 JST", tenJst + 59},
        // the twelve-hour clock
        {u"01 Jan 2005 12:00 PM JST", Utc(2005, 1, 1, 3)},
        {u"01 Jan 2005 12:00 AM JST", Utc(2004, 12, 31, 15)},
        {u"01 Jan 2005 PM 1:30 JST", Utc(2005, 1, 1, 4, 30)},
        {u"01 Jan 2005 1:30 pm JST", Utc(2005, 1, 1, 4, 30)},
        {u"01 Jan 2005 AM 1:30 JST", Utc(2004, 12, 31, 16, 30)},
        {u"01 Jan 2005 11:59:59 PM JST", Utc(2005, 1, 1, 14, 59, 59)},
        // two-digit years
        {u"01 Jan 99 10:00 GMT", Utc(1999, 1, 1, 10)},
        {u"01 Jan 00 10:00 GMT", Utc(2000, 1, 1, 10)},
        {u"01 Jan 37 10:00 GMT", Utc(2037, 1, 1, 10)},
        {u"05/1/2 10:00", secondTenLocal},
        // fields out of their ranges carry over
        {u"31 Feb 2005 10:00 GMT", Utc(2005, 3, 3, 10)},
        {u"2005/13/01 10:00 GMT", Utc(2006, 1, 1, 10)},
        {u"01 Jan 2005 24:00 GMT", Utc(2005, 1, 2)},
    };
    // Narrowing the text for the failure output loses nothing, as the accepted texts are plain
    // ASCII.
    for (const Case &c : cases)
        EXPECT_EQ(Parse(c.text), c.expected) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));

    // The parser object reports milliseconds, a thousand times what Parse returns for the same
    // text.
    tVEXDateParser parser(ttstr(u"01 Jan 2005 10:00:00 JST"));
    EXPECT_EQ(parser.GetTime(), tenJst * 1000);
}

// A text without a zone ignores daylight saving: noon in July is 17:00 UTC in New York. Naming
// EDT, four hours behind, moves the same wall time to 16:00 UTC.
TEST_F(DateParser, WithoutAZoneTheFieldsAreLocalStandardTime)
{
    Use("America/New_York");
    EXPECT_EQ(Parse(u"2005-07-01 12:00"), Utc(2005, 7, 1, 17));
    EXPECT_EQ(Parse(u"2005-07-01 12:00 EDT"), Utc(2005, 7, 1, 16));
    Use("UTC");
    EXPECT_EQ(Parse(u"2005-07-01 12:00"), Utc(2005, 7, 1, 12));
}

// These must fail in the grammar, before a timestamp is computed. The oversized day in
// "99999999999 Jan 2005" shows the order: with no time in the text the parse error wins, while the
// same date followed by 10:00 is reported as an invalid timestamp in the next test.
TEST_F(DateParser, RejectedTextsFail)
{
    // Several entries sit right beside an accepted form. A fraction is allowed after seconds but
    // not after minutes, one closing comment is allowed but not two, and a weekday may lead but
    // not follow.
    const std::u16string cannot[] = {
        u"",
        u"   ",
        u"1 Jan 2005",                    // no time
        u"2005/01/02",
        u"1 May. 2005 10:00",             // "MAY." is no word
        u"Sat Jan 01 10:00:00 JST 2005",  // the zone before the year
        u"01 Jan 2005 10:00 JSTX",
        u"01 Jan 2005 10:00 JST1",        // the zone word, then a number nothing accepts
        u"jane 01 2005 10:00",
        u"sept.x 01 2005 10:00",
        u"01 Jan 2005 10:00 (local time",  // a comment never closed
        u"01 Jan 2005 10:00 (a) (b)",
        u"01 Jan 2005 10:00 AM PM",
        u"AM 10:00 PM 01 Jan 2005",
        u"01 Jan 2005 10",
        u"01 Jan 2005 10:00:00:00",
        u"01 Jan 2005 10:00 JST GMT",
        u"01 Jan 2005 10:00 +0900 +0100",
        u"01 Jan 2005 10:00.5",
        u"01 Jan 2005 10:00 extra",
        u"Sat,, 01 Jan 2005 10:00",
        u"01 Jan 2005 10:00 -",
        u"01 Jan 2005 -10:00",
        u"2005/01/02 10:00 Sat",
        u"01 Jan 2005 10:00 \u3042",       // characters beyond ASCII are never tokens
        u"01 Jan 2005 \u0102 10:00",       // not even those whose codes are the grammar's tokens
        u"01 Jan 2005 \u0103 10:00",
        u"01 Jan\u00a02005 10:00",
        u"99999999999 Jan 2005",
        u"12 Ja 2005 10:00",
    };
    // Narrowing garbles the characters beyond ASCII, but that affects the failure output alone;
    // Parse gets the original text.
    for (const std::u16string &text : cannot)
        EXPECT_EQ(ErrorOf([&] { Parse(text); }), CannotParse) << std::string(text.begin(), text.end());

    // A NUL character ends nothing: the rest of the text still has to match.
    const vex_char withNul[] = u"01 Jan 2005 10:00\0 garbage";
    // Half the byte size is the number of characters, and subtracting one drops the literal's own
    // terminator. The embedded NUL and the eight characters after it remain, 26 in total.
    EXPECT_EQ(ErrorOf([&] { tVEXDateParser p(withNul, sizeof(withNul) / 2 - 1); }), CannotParse);
    const vex_char plain[] = u"01 Jan 2005 10:00 JST";
    EXPECT_EQ(tVEXDateParser(plain, sizeof(plain) / 2 - 1).GetTime(), Utc(2005, 1, 1, 1) * 1000);
}

// These texts are well formed, so the message has to come from the range check. Numbers too large
// for 32 bits must be caught there as well and not wrap round into a plausible date.
TEST_F(DateParser, FieldsOutsideTheRangeAreInvalidTimestamps)
{
    // Two-digit years up to 50 belong to the 2000s and those from 51 to the 1900s; both sides of
    // that border fall outside the range. In the last entry, -0100 turns 03:14:07 into 04:14:07
    // UTC, an hour past the limit.
    const std::u16string invalid[] = {
        u"01 Jan 50 10:00 GMT", // 2050
        u"01 Jan 51 10:00 GMT", // 1951
        u"01 Jan 100 10:00 GMT",
        u"01 Jan 1969 10:00 GMT",
        u"01 Jan 2100 10:00 GMT",
        u"99999999999 Jan 2005 10:00",
        u"01 Jan 99999999999 10:00",
        u"01 Jan 2005 99999999999:00",
        u"01 Jan 2005 2147483647:00 PM",
        u"01 Jan 2005 10:99999999999:99999999999",
        u"01 Jan 2005 10:00 +99999999999",
        u"01 Jan 2005 10:00 -99999999999",
        u"2005/99999999999/01 10:00",
        u"2005/0/99999999999 10:00",
        u"19 Jan 2038 03:14:08 GMT",
        // local standard time in range, but the zone moves the instant past the last time
        u"19 Jan 2038 03:14:07 -0100",
    };
    for (const std::u16string &text : invalid)
        EXPECT_EQ(ErrorOf([&] { Parse(text); }), InvalidTimestamp) << std::string(text.begin(), text.end());
    // The last valid second, once as Tokyo time and once as GMT, shows that the limit applies to
    // the instant and not to the written fields.
    EXPECT_EQ(Parse(u"19 Jan 2038 12:14:07"), INT32_MAX);
    EXPECT_EQ(Parse(u"19 Jan 2038 03:14:07 GMT"), INT32_MAX);
}

namespace {

// Drives the same conversions through the dispatch interface, as a script would.
class DateClass : public InZone
{
protected:
    // Created with the fixture object, before SetUp selects Tokyo, so the expectations hold only
    // if the class reads the zone later than its own creation.
    tRef<iVEXDispatch2> Class{VEXCreateDateClass()};

    // Calls a getter without arguments and checks that it yields an integer, not a real or a
    // string. The check does not stop the test, so the conversion below still runs.
    static vex_int64 Int(iVEXDispatch2 *date, const vex_char *name)
    {
        tVEXVariant v = Call(date, name);
        EXPECT_EQ(v.Type(), VEX_TYPE_INTEGER);
        return v.AsInteger();
    }
};

} // namespace

TEST_F(DateClass, FieldsAndTheirGetters)
{
    // A single number is a year, not a time in milliseconds, while a single string goes to the
    // parser.
    tTestInstance date(Class.Get(), {tVEXVariant(vex_int64(2005))});
    EXPECT_EQ(Int(date.Get(), u"getTime"), Utc(2004, 12, 31, 15) * 1000);
    EXPECT_EQ(Int(date.Get(), u"getYear"), 2005);
    EXPECT_EQ(Int(date.Get(), u"getMonth"), 0);
    EXPECT_EQ(Int(date.Get(), u"getDate"), 1);
    // 1 January 2005 was a Saturday, day 6 when Sunday is 0.
    EXPECT_EQ(Int(date.Get(), u"getDay"), 6);
    EXPECT_EQ(Int(date.Get(), u"getHours"), 0);
    EXPECT_EQ(Int(date.Get(), u"getTimezoneOffset"), -540);

    tTestInstance full(Class.Get(), {tVEXVariant(vex_int64(2005)), tVEXVariant(vex_int64(6)), tVEXVariant(u"15"),
                                     tVEXVariant(13.9), tVEXVariant(vex_int64(14)), tVEXVariant(vex_int64(15))});
    // The string "15" is converted to a day and 13.9 is cut to hour 13, so the local time is
    // 13:14:15 on 15 July, or 04:14:15 UTC.
    EXPECT_EQ(Int(full.Get(), u"getTime"), Utc(2005, 7, 15, 4, 14, 15) * 1000);
    EXPECT_EQ(Int(full.Get(), u"getMinutes"), 14);
    EXPECT_EQ(Int(full.Get(), u"getSeconds"), 15);

    // Void fields take their defaults; each field is the low 32 bits of its integer.
    tTestInstance voids(Class.Get(), {tVEXVariant(vex_int64(0x100000000LL + 2005)), tVEXVariant(), tVEXVariant(),
                                      tVEXVariant(vex_int64(0x100000000LL + 10))});
    // The void month and day become January and the 1st, and the bits above the low 32 vanish from
    // year and hour, which leaves 10:00 in Tokyo.
    EXPECT_EQ(Int(voids.Get(), u"getTime"), Utc(2005, 1, 1, 1) * 1000);

    tTestInstance text(Class.Get(), {tVEXVariant(u"Sat, 01 Jan 2005 10:00:00 +0900")});
    EXPECT_EQ(Int(text.Get(), u"getTime"), Utc(2005, 1, 1, 1) * 1000);

    tTestInstance now(Class.Get());
    const vex_int64 t = Int(now.Get(), u"getTime") / 1000;
    // The clock is read twice, so the two values may differ slightly; two seconds of slack absorb
    // that.
    EXPECT_LE(std::llabs(t - static_cast<vex_int64>(std::time(nullptr))), 2);

    // Getters without a result split nothing.
    EXPECT_EQ(CallOn(date.Get(), u"getYear", {}, false).Status, VEX_STATUS_OK);
}

TEST_F(DateClass, SettersCarryOverAndFailOutsideTheRange)
{
    tTestInstance date(Class.Get(), {tVEXVariant(vex_int64(2005)), tVEXVariant(vex_int64(0)),
                                     tVEXVariant(vex_int64(31))});
    // As with the free function, 31 January moved to month 1 becomes 3 March. The setters that
    // follow build on one another and end at 11:12:13 on 10 March 2006.
    Call(date.Get(), u"setMonth", {tVEXVariant(vex_int64(1))});
    EXPECT_EQ(Int(date.Get(), u"getMonth"), 2);
    EXPECT_EQ(Int(date.Get(), u"getDate"), 3);
    Call(date.Get(), u"setYear", {tVEXVariant(vex_int64(2006))});
    Call(date.Get(), u"setDate", {tVEXVariant(vex_int64(10))});
    Call(date.Get(), u"setHours", {tVEXVariant(vex_int64(11))});
    Call(date.Get(), u"setMinutes", {tVEXVariant(vex_int64(12))});
    Call(date.Get(), u"setSeconds", {tVEXVariant(vex_int64(13))});
    EXPECT_EQ(Int(date.Get(), u"getTime"), Utc(2006, 3, 10, 2, 12, 13) * 1000);

    Call(date.Get(), u"setTime", {tVEXVariant(vex_int64(1500))});
    // The object keeps whole seconds, so 1500 milliseconds read back as 1000.
    EXPECT_EQ(Int(date.Get(), u"getTime"), 1000);
    Call(date.Get(), u"setTime", {tVEXVariant(vex_int64(-1500))});
    EXPECT_EQ(Int(date.Get(), u"getTime"), -1000);
    // setTime accepts a negative time and getTime returns it, but getters that need calendar
    // fields fail on it.
    EXPECT_EQ(ErrorOf([&] { Call(date.Get(), u"getYear"); }), InvalidTimestamp);
    EXPECT_EQ(ErrorOf([&] { Call(date.Get(), u"setTime", {tVEXVariant(vex_int64(4102444800000LL))}); }),
              InvalidTimestamp);
    // A refused setTime leaves the earlier time in place, unlike a refused field setter, which
    // leaves -1.
    EXPECT_EQ(Int(date.Get(), u"getTime"), -1000);

    // A valid time is needed first: otherwise the -1000 expected below could be left over from the
    // earlier call instead of coming from the failed setYear.
    Call(date.Get(), u"setTime", {tVEXVariant(vex_int64(Utc(2005, 1, 1) * 1000))});
    EXPECT_EQ(ErrorOf([&] { Call(date.Get(), u"setYear", {tVEXVariant(vex_int64(2100))}); }), InvalidTimestamp);
    EXPECT_EQ(Int(date.Get(), u"getTime"), -1000);
    EXPECT_EQ(ErrorOf([&] { Call(date.Get(), u"getDay"); }), InvalidTimestamp);

    // The date still holds -1 here, so a count error rather than an exception shows that the
    // arguments are counted before the time is examined.
    for (const vex_char *name : {u"setYear", u"setMonth", u"setDate", u"setHours", u"setMinutes", u"setSeconds",
                                 u"setTime", u"parse"})
        EXPECT_EQ(CallOn(date.Get(), name, {}).Status, VEX_STATUS_BAD_PARAM_COUNT);
}

TEST_F(DateClass, OutOfRangeYearsMakeNoObject)
{
    for (vex_int64 year : {1960LL, 2100LL, 1969LL, 0LL, -1LL})
        EXPECT_EQ(ErrorOf([&] { tTestInstance d(Class.Get(), {tVEXVariant(year)}); }), InvalidTimestamp) << year;
    // An empty string counts as text to parse, not as a missing argument, so it does not produce
    // the current time.
    EXPECT_EQ(ErrorOf([&] { tTestInstance d(Class.Get(), {tVEXVariant(u"")}); }), CannotParse);
    EXPECT_EQ(ErrorOf([&] { tTestInstance d(Class.Get(), {tVEXVariant(u"01 Jan 2100 10:00")}); }), InvalidTimestamp);
}

TEST_F(DateClass, ParseTakesOnlyText)
{
    tTestInstance date(Class.Get(), {tVEXVariant(vex_int64(2005))});
    Call(date.Get(), u"parse", {tVEXVariant(u"2005-01-02 10:00")});
    EXPECT_EQ(Int(date.Get(), u"getTime"), Utc(2005, 1, 2, 1) * 1000);
    EXPECT_EQ(ErrorOf([&] { Call(date.Get(), u"parse", {tVEXVariant(u"")}); }), CannotParse);
    EXPECT_EQ(ErrorOf([&] { Call(date.Get(), u"parse", {tVEXVariant(u"1 Jan 2005")}); }), CannotParse);
    // Numbers and void are not converted to text here, although the constructor does convert text
    // to numbers for its fields.
    EXPECT_THROW(Call(date.Get(), u"parse", {tVEXVariant(vex_int64(5))}), eVEXVariantError);
    EXPECT_THROW(Call(date.Get(), u"parse", {tVEXVariant()}), eVEXVariantError);
    // None of the four failed calls touched the stored time.
    EXPECT_EQ(Int(date.Get(), u"getTime"), Utc(2005, 1, 2, 1) * 1000);
}

TEST_F(DateClass, MembersNeedADateExceptTheZoneOffset)
{
    iVEXDispatch2 *plain = VEXCreateCustomObject();
    const vex_char *names[] = {u"setYear", u"setMonth", u"setDate", u"setHours", u"setMinutes", u"setSeconds",
                               u"setTime", u"getDate", u"getDay", u"getHours", u"getMinutes", u"getMonth",
                               u"getSeconds", u"getYear", u"getTime", u"parse"};
    // One argument gets the setters and parse past their argument count, so the status tested is
    // the one for the wrong kind of object.
    tArgs one{tVEXVariant(vex_int64(1))};
    for (const vex_char *name : names) {
        tVEXVariant result;
        EXPECT_EQ(Class->CallMember(0, name, nullptr, &result, one.Count(), one.Params(), plain),
                  VEX_STATUS_NATIVE_CLASS_CRASH);
    }
    tVEXVariant offset;
    // The offset depends on the process's zone and not on a stored time, so it works on an object
    // that is no date. finalize tolerates such an object too.
    EXPECT_EQ(Class->CallMember(0, u"getTimezoneOffset", nullptr, &offset, 0, nullptr, plain), VEX_STATUS_OK);
    EXPECT_EQ(offset.AsInteger(), -540);
    EXPECT_EQ(Class->CallMember(0, u"finalize", nullptr, nullptr, 0, nullptr, plain), VEX_STATUS_OK);
    plain->Release();

    // The standard offset, also while daylight saving applies.
    Use("America/New_York");
    tTestInstance july(Class.Get(), {tVEXVariant(vex_int64(2005)), tVEXVariant(vex_int64(6))});
    // 300 minutes is the standard offset; daylight saving would make it 240. The hour does follow
    // it: midnight standard time on 1 July reads as 1.
    EXPECT_EQ(Int(july.Get(), u"getTimezoneOffset"), 300);
    EXPECT_EQ(Int(july.Get(), u"getHours"), 1);
}
