// The date-string parser: turns texts such as 'Sat, 01 Jan 2005 10:00:00 +0900' or
// '2005/01/02 10:00' into a point in time. A hand-made lexer with a fixed word table (months, weekdays,
// AM/PM, zone names) feeds a small LALR(1) grammar (VEXDateGrammar.y), whose actions collect the
// fields; a completion step then checks them, applies the zone and converts them with the C library's
// calendar. Texts a script reads from anywhere come here: numbers of any length and any field values
// end in an error, never in arithmetic that overflows.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <optional>

// Token codes of the grammar. Characters the grammar uses come as themselves; every other character
// comes as VEX_DTK_INVALID, which no rule accepts.
enum tVEXDateToken : vex_int
{
    VEX_DTK_END = 0,
    VEX_DTK_INVALID = 257,
    VEX_DTK_AM = 258,
    VEX_DTK_PM = 259,
    VEX_DTK_NUMBER = 260,  // value: the number, at most 2147483647 (longer digit runs stop there)
    VEX_DTK_MONTH = 261,   // value: 0-11
    VEX_DTK_WEEKDAY = 262, // value: 0-6, Sunday 0
    VEX_DTK_ZONE = 263,    // value: the zone's offset as +-hhmm
};

class tVEXDateParser
{
public:
    // Parses and completes the whole text. Raises "VEXCannotParseDate" for a text that does not
    // match the grammar or lacks the year, month, day, hours or minutes, and
    // "VEXInvalidValueForTimestamp" for fields outside the time range of a Date (VEXDate.h).
    explicit tVEXDateParser(const ttstr &text);
    tVEXDateParser(const vex_char *text, vex_int length);

    // Milliseconds since 1970-01-01 00:00:00 UTC.
    vex_int64 GetTime() const { return Result; }

    // The next token; `value` receives the token's value.
    vex_int Lex(vex_int &value);

    // Called by the grammar's actions: each sets a field and marks it as given.
    void SetMDay(vex_int day) { MDay = day; }
    void SetMonth(vex_int month) { Month = month; }
    // Two-digit years are completed: 0-50 become 2000-2050, 51-99 become 1951-1999.
    void SetYear(vex_int year);
    void SetHours(vex_int hours) { Hours = hours; }
    void SetMinutes(vex_int minutes) { Minutes = minutes; }
    void SetSeconds(vex_int seconds) { Seconds = seconds; }
    void SetAMPM(bool pm) { PM = pm; }
    // A zone word's offset and an explicit numeric offset, both as +-hhmm.
    void SetTimeZone(vex_int zone) { TimeZone = zone; }
    void SetTimeZoneOffset(vex_int offset) { TimeZoneOffset = offset; }
    // Moves the lexer to the next ")" (or the end of the text): a comment in parentheses is skipped.
    void SkipUntilRightParenthesis();

private:
    void Parse();
    void Complete();

    // The fields given by the text; empty until set.
    std::optional<vex_int> Year;
    std::optional<vex_int> Month;
    std::optional<vex_int> MDay;
    std::optional<vex_int> Hours;
    std::optional<vex_int> Minutes;
    std::optional<vex_int> Seconds;
    std::optional<bool> PM;
    std::optional<vex_int> TimeZone;
    std::optional<vex_int> TimeZoneOffset;

    const vex_char *Input;
    vex_int Length;
    vex_int Position = 0;
    vex_int64 Result = 0;
};

// The grammar's driver: true when the parser's tokens form a date (fields are set through the
// parser's setters on the way).
bool VEXDateParse(tVEXDateParser *parser);

// The text's time in seconds, as a Date stores it (the milliseconds divided by 1000, truncating).
vex_int64 VEXParseDateToTime(const ttstr &text);
