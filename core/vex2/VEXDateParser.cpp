/*
 * Turns a date text into milliseconds since 1970 UTC. The constructor does the whole work: Parse
 * hands the object to VEXDateParse for the grammar, then Complete checks the collected fields and
 * computes Result. Lex cuts the input into tokens, moving Position past what it has read, and
 * knows months, weekdays, zones and AM/PM from one word table. Text that does not parse or lacks a
 * needed field raises, so a constructed parser holds a finished result.
 */
#include "VEXDateParser.h"

#include "VEXDate.h"
#include "VEXError.h"
#include "VEXMessage.h"

#include <cstring>

namespace {

// The meaning of Value depends on Token: months count from 0, weekdays from Sunday as 0, PM is 1,
// and zones are signed hhmm east of UTC, so -330 is three and a half hours west.
struct tDateWord
{
    const char *Word; // upper case
    vex_int Token;
    vex_int Value;
};

// The order of entries does not matter, since Lex takes the longest match. New words must be in
// upper case, because CommonPrefix converts only the text.
constexpr tDateWord Words[] = {
    {"AM", VEX_DTK_AM, 0},
    {"PM", VEX_DTK_PM, 1},

    {"JAN", VEX_DTK_MONTH, 0}, {"JANUARY", VEX_DTK_MONTH, 0}, {"JAN.", VEX_DTK_MONTH, 0},
    {"FEB", VEX_DTK_MONTH, 1}, {"FEBRUARY", VEX_DTK_MONTH, 1}, {"FEB.", VEX_DTK_MONTH, 1},
    {"MAR", VEX_DTK_MONTH, 2}, {"MARCH", VEX_DTK_MONTH, 2}, {"MAR.", VEX_DTK_MONTH, 2},
    {"APR", VEX_DTK_MONTH, 3}, {"APRIL", VEX_DTK_MONTH, 3}, {"APR.", VEX_DTK_MONTH, 3},
    {"MAY", VEX_DTK_MONTH, 4},
    {"JU", VEX_DTK_MONTH, 5}, {"JU.", VEX_DTK_MONTH, 5}, {"JUN", VEX_DTK_MONTH, 5}, {"JUNE", VEX_DTK_MONTH, 5},
    {"JUN.", VEX_DTK_MONTH, 5},
    {"JUL", VEX_DTK_MONTH, 6}, {"JULY", VEX_DTK_MONTH, 6}, {"JUL.", VEX_DTK_MONTH, 6},
    {"AUG", VEX_DTK_MONTH, 7}, {"AUGUST", VEX_DTK_MONTH, 7}, {"AUG.", VEX_DTK_MONTH, 7},
    {"SEP", VEX_DTK_MONTH, 8}, {"SEPT", VEX_DTK_MONTH, 8}, {"SEPTEMBER", VEX_DTK_MONTH, 8},
    {"SEPT.", VEX_DTK_MONTH, 8}, {"SEP.", VEX_DTK_MONTH, 8},
    {"OCT", VEX_DTK_MONTH, 9}, {"OCTOBER", VEX_DTK_MONTH, 9}, {"OCT.", VEX_DTK_MONTH, 9},
    {"NOV", VEX_DTK_MONTH, 10}, {"NOVEMBER", VEX_DTK_MONTH, 10}, {"NOV.", VEX_DTK_MONTH, 10},
    {"DEC", VEX_DTK_MONTH, 11}, {"DECEMBER", VEX_DTK_MONTH, 11}, {"DEC.", VEX_DTK_MONTH, 11},

    {"SUN", VEX_DTK_WEEKDAY, 0}, {"SUNDAY", VEX_DTK_WEEKDAY, 0}, {"SUN.", VEX_DTK_WEEKDAY, 0},
    {"MON", VEX_DTK_WEEKDAY, 1}, {"MONDAY", VEX_DTK_WEEKDAY, 1}, {"MON.", VEX_DTK_WEEKDAY, 1},
    {"TUE", VEX_DTK_WEEKDAY, 2}, {"TUES", VEX_DTK_WEEKDAY, 2}, {"TUESDAY", VEX_DTK_WEEKDAY, 2},
    {"TUES.", VEX_DTK_WEEKDAY, 2}, {"TUE.", VEX_DTK_WEEKDAY, 2},
    {"WED", VEX_DTK_WEEKDAY, 3}, {"WEDNESDAY", VEX_DTK_WEEKDAY, 3}, {"WED.", VEX_DTK_WEEKDAY, 3},
    {"THU", VEX_DTK_WEEKDAY, 4}, {"THURS", VEX_DTK_WEEKDAY, 4}, {"THURSDAY", VEX_DTK_WEEKDAY, 4},
    {"THURS.", VEX_DTK_WEEKDAY, 4}, {"THU.", VEX_DTK_WEEKDAY, 4},
    {"FRI", VEX_DTK_WEEKDAY, 5}, {"FRIDAY", VEX_DTK_WEEKDAY, 5}, {"FRI.", VEX_DTK_WEEKDAY, 5},
    {"SAT", VEX_DTK_WEEKDAY, 6}, {"SATURDAY", VEX_DTK_WEEKDAY, 6}, {"SAT.", VEX_DTK_WEEKDAY, 6},

    {"IDLW", VEX_DTK_ZONE, -1200}, {"M", VEX_DTK_ZONE, -1200},
    {"NT", VEX_DTK_ZONE, -1100},
    {"AHST", VEX_DTK_ZONE, -1000}, {"CAT", VEX_DTK_ZONE, -1000},
    {"HDT", VEX_DTK_ZONE, -900},
    {"PST", VEX_DTK_ZONE, -800}, {"YDT", VEX_DTK_ZONE, -800},
    {"MST", VEX_DTK_ZONE, -700}, {"PDT", VEX_DTK_ZONE, -700},
    {"CST", VEX_DTK_ZONE, -600}, {"MDT", VEX_DTK_ZONE, -600},
    {"CDT", VEX_DTK_ZONE, -500}, {"EST", VEX_DTK_ZONE, -500},
    {"AST", VEX_DTK_ZONE, -400}, {"EDT", VEX_DTK_ZONE, -400},
    {"NFT", VEX_DTK_ZONE, -330}, {"NST", VEX_DTK_ZONE, -330},
    {"ADT", VEX_DTK_ZONE, -300},
    {"NDT", VEX_DTK_ZONE, -230},
    {"A", VEX_DTK_ZONE, -100}, {"WAT", VEX_DTK_ZONE, -100},
    {"GMT", VEX_DTK_ZONE, 0}, {"UT", VEX_DTK_ZONE, 0}, {"UTC", VEX_DTK_ZONE, 0}, {"WET", VEX_DTK_ZONE, 0},
    {"Z", VEX_DTK_ZONE, 0},
    {"BST", VEX_DTK_ZONE, 100}, {"CET", VEX_DTK_ZONE, 100}, {"DNT", VEX_DTK_ZONE, 100},
    {"FST", VEX_DTK_ZONE, 100}, {"MET", VEX_DTK_ZONE, 100}, {"MEWT", VEX_DTK_ZONE, 100},
    {"MEZ", VEX_DTK_ZONE, 100}, {"N", VEX_DTK_ZONE, 100}, {"NOR", VEX_DTK_ZONE, 100},
    {"SET", VEX_DTK_ZONE, 100}, {"SWT", VEX_DTK_ZONE, 100}, {"WETDST", VEX_DTK_ZONE, 100},
    {"CETDST", VEX_DTK_ZONE, 200}, {"EET", VEX_DTK_ZONE, 200}, {"FWT", VEX_DTK_ZONE, 200},
    {"IST", VEX_DTK_ZONE, 200}, {"MEST", VEX_DTK_ZONE, 200}, {"METDST", VEX_DTK_ZONE, 200},
    {"SST", VEX_DTK_ZONE, 200},
    {"BT", VEX_DTK_ZONE, 300}, {"EETDST", VEX_DTK_ZONE, 300},
    {"IT", VEX_DTK_ZONE, 330},
    {"WAST", VEX_DTK_ZONE, 700},
    {"JT", VEX_DTK_ZONE, 730},
    {"AWST", VEX_DTK_ZONE, 800}, {"CCT", VEX_DTK_ZONE, 800}, {"WADT", VEX_DTK_ZONE, 800},
    {"WST", VEX_DTK_ZONE, 800},
    {"MT", VEX_DTK_ZONE, 830},
    {"AWSST", VEX_DTK_ZONE, 900}, {"JST", VEX_DTK_ZONE, 900}, {"KST", VEX_DTK_ZONE, 900},
    {"WDT", VEX_DTK_ZONE, 900},
    {"ACST", VEX_DTK_ZONE, 930}, {"CAST", VEX_DTK_ZONE, 930}, {"SAST", VEX_DTK_ZONE, 930},
    {"AEST", VEX_DTK_ZONE, 1000}, {"EAST", VEX_DTK_ZONE, 1000}, {"GST", VEX_DTK_ZONE, 1000},
    {"LIGT", VEX_DTK_ZONE, 1000},
    {"ACSST", VEX_DTK_ZONE, 1030}, {"CADT", VEX_DTK_ZONE, 1030}, {"SADT", VEX_DTK_ZONE, 1030},
    {"AESST", VEX_DTK_ZONE, 1100},
    {"IDLE", VEX_DTK_ZONE, 1200}, {"NZST", VEX_DTK_ZONE, 1200}, {"NZT", VEX_DTK_ZONE, 1200},
    {"Y", VEX_DTK_ZONE, 1200},
    {"NZDT", VEX_DTK_ZONE, 1300},
};

bool IsSpace(vex_char c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsDigit(vex_char c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(vex_char c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

vex_char ToUpperAscii(vex_char c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<vex_char>(c - u'a' + u'A') : c;
}

// How many characters of `text` (at most `length`) begin `word`, without regard to case.
vex_int CommonPrefix(const vex_char *text, vex_int length, const char *word)
{
    vex_int n = 0;
    while (n < length && word[n] && ToUpperAscii(text[n]) == static_cast<vex_char>(word[n]))
        n++;
    return n;
}

// The characters the grammar has rules for; the others are turned away at the lexer.
bool IsGrammarCharacter(vex_char c)
{
    return c == u'-' || c == u',' || c == u'/' || c == u'.' || c == u':' || c == u'+' || c == u'(' || c == u')';
}

// +-hhmm to seconds: minutes and hours of the absolute value, the sign put back.
vex_int64 HHMMToSeconds(vex_int64 hhmm)
{
    // For -330 this is 30 * 60 + 3 * 3600 = 12600, returned as -12600. Minutes above 59 are not
    // refused: 175 gives 8100.
    const vex_int64 v = hhmm < 0 ? -hhmm : hhmm;
    const vex_int64 seconds = (v % 100) * 60 + (v / 100) * 3600;
    return hhmm < 0 ? -seconds : seconds;
}

} // namespace

tVEXDateParser::tVEXDateParser(const ttstr &text) : Input(text.c_str()), Length(text.GetLen())
{
    Parse();
}

tVEXDateParser::tVEXDateParser(const vex_char *text, vex_int length) : Input(text), Length(text ? length : 0)
{
    Parse();
}

void tVEXDateParser::Parse()
{
    if (!VEXDateParse(this))
        VEXThrowError(VEXCannotParseDate.GetMessage());
    // The characters belong to the caller and may be gone after construction, so the pointer is
    // dropped; Complete needs only the fields.
    Input = nullptr;
    Length = 0;
    Position = 0;
    Complete();
}

vex_int tVEXDateParser::Lex(vex_int &value)
{
    value = 0;
    while (Position < Length && IsSpace(Input[Position]))
        Position++;
    if (Position >= Length)
        return VEX_DTK_END;

    const vex_char *p = Input + Position;
    const vex_int rest = Length - Position;
    if (IsDigit(*p)) {
        // Digit runs beyond the 32-bit range stop growing: such a number is out of every field's
        // range and fails later, with no arithmetic overflowing on the way.
        vex_int64 number = 0;
        while (Position < Length && IsDigit(Input[Position])) {
            number = number * 10 + (Input[Position] - u'0');
            if (number > INT32_MAX)
                number = INT32_MAX;
            Position++;
        }
        value = static_cast<vex_int>(number);
        return VEX_DTK_NUMBER;
    }

    // The longest beginning of the text that begins some word; it counts only when it is a whole
    // word followed by the end or by a character that cannot continue a word.
    vex_int longest = 0;
    // Finds how far the text follows some word, even one it does not finish. For "MARCH 5" that is
    // 5; for "MARC 5" it is 4, and as no entry consists of just these four letters, the second
    // loop finds nothing.
    for (const tDateWord &w : Words) {
        const vex_int n = CommonPrefix(p, rest, w.Word);
        if (n > longest)
            longest = n;
    }
    // The end is tested first so that p[longest] is not read beyond the input. A digit may follow
    // directly, so "JAN5" gives JAN and then 5, while "JANX" is no word; a character from 256 up
    // also bars the match.
    if (longest > 0 && (longest == rest || (p[longest] < 256 && !IsAsciiLetter(p[longest])))) {
        for (const tDateWord &w : Words) {
            if (static_cast<vex_int>(std::strlen(w.Word)) == longest && CommonPrefix(p, rest, w.Word) == longest) {
                Position += longest;
                value = w.Value;
                return w.Token;
            }
        }
    }

    // One character is consumed even if it is invalid. Punctuation returns its own character code
    // as the token.
    Position++;
    return IsGrammarCharacter(*p) ? static_cast<vex_int>(*p) : VEX_DTK_INVALID;
}

void tVEXDateParser::SetYear(vex_int year)
{
    // Two-digit years split at 50: 50 is 2050 and 51 is 1951. Others stay as they are, so 100
    // means the year 100.
    if (year >= 0 && year <= 50)
        year += 2000;
    else if (year >= 51 && year <= 99)
        year += 1900;
    Year = year;
}

void tVEXDateParser::SkipUntilRightParenthesis()
{
    // The parenthesis itself is left for the next Lex to return; without one, the rest of the text
    // is skipped and Lex reports the end.
    while (Position < Length && Input[Position] != u')')
        Position++;
}

void tVEXDateParser::Complete()
{
    // This asks whether a field was given, not whether it is zero: January is month 0 and midnight
    // hour 0. Seconds, PM and the zone may be missing.
    if (!Year || !Month || !MDay || !Hours || !Minutes)
        VEXThrowError(VEXCannotParseDate.GetMessage());

    // The twelve-hour clock: 12 AM is midnight and 12 PM noon; the other PM hours move by twelve.
    vex_int64 hours = *Hours;
    if (PM) {
        if (*PM && hours != 12)
            hours += 12;
        else if (!*PM && hours == 12)
            hours = 0;
    }

    // west counts positive to the west, east positive to the east. A named zone and a numeric
    // offset add up: GMT with +900 is 32400. With no zone, -west cancels the shift below.
    const vex_int64 west = VEXGetStandardTimezoneOffset();
    // Without any zone the fields are local standard time; else they are read in the given zone.
    const vex_int64 east = (TimeZone || TimeZoneOffset)
                               ? HHMMToSeconds(TimeZone.value_or(0)) + HHMMToSeconds(TimeZoneOffset.value_or(0))
                               : -west;

    // VEXMakeTimestamp reads the fields in the machine's zone; taking off west makes them UTC, and
    // taking off east applies the given zone. For 12:00 GMT on a machine nine hours east, local is
    // 03:00 UTC, less -32400 is 12:00, less 0 stays 12:00. Flag 0 is needed because west is the
    // standard offset. The range check inside VEXMakeTimestamp applies to the local reading,
    // before the shift.
    const vex_int64 local = VEXMakeTimestamp({*Year, *Month, *MDay, hours, *Minutes, Seconds.value_or(0)}, 0);
    const vex_int64 seconds = local - west - east;
    // The shift can move the time out of range. Negative seconds are allowed here, unlike in
    // VEXMakeTimestamp.
    if (seconds < INT32_MIN || seconds > INT32_MAX)
        VEXThrowError(VEXInvalidValueForTimestamp.GetMessage());
    Result = seconds * 1000;
}

vex_int64 VEXParseDateToTime(const ttstr &text)
{
    // The division is exact, because Complete multiplies whole seconds by 1000.
    return tVEXDateParser(text).GetTime() / 1000;
}
