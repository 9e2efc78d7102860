#include "VEXDate.h"

#include "VEXError.h"
#include "VEXMessage.h"

#include <climits>
#include <time.h>

namespace {

[[noreturn]] void ThrowInvalidTimestamp()
{
    VEXThrowError(VEXInvalidValueForTimestamp.GetMessage());
}

bool FitsInt(vex_int64 v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

} // namespace

vex_int32 VEXGetStandardTimezoneOffset()
{
    // tzset reads TZ again, so that a zone changed while the program runs is seen by the getters and
    // by the conversions below alike (the re-entrant calls of the C library may not look at TZ again).
    tzset();
    return static_cast<vex_int32>(timezone);
}

vex_int64 VEXMakeTimestamp(const tVEXDateFields &fields, int isdst)
{
    const vex_int64 year = fields.Year - 1900;
    if (!FitsInt(year) || !FitsInt(fields.Month) || !FitsInt(fields.Day) || !FitsInt(fields.Hours) ||
        !FitsInt(fields.Minutes) || !FitsInt(fields.Seconds))
        ThrowInvalidTimestamp();
    std::tm tm{};
    tm.tm_year = static_cast<int>(year);
    tm.tm_mon = static_cast<int>(fields.Month);
    tm.tm_mday = static_cast<int>(fields.Day);
    tm.tm_hour = static_cast<int>(fields.Hours);
    tm.tm_min = static_cast<int>(fields.Minutes);
    tm.tm_sec = static_cast<int>(fields.Seconds);
    tm.tm_isdst = isdst;
    tzset();
    // mktime's -1 for failure is also the time 1969-12-31 23:59:59 UTC, which is out of range anyway.
    const std::time_t t = std::mktime(&tm);
    if (t < VEX_TIMESTAMP_FIRST || t > VEX_TIMESTAMP_LAST)
        ThrowInvalidTimestamp();
    return static_cast<vex_int64>(t);
}

std::tm VEXSplitTimestamp(vex_int64 time)
{
    const vex_int64 west = VEXGetStandardTimezoneOffset();
    if (time < 0 || time > VEX_TIMESTAMP_LAST || time - west < 0)
        ThrowInvalidTimestamp();
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        ThrowInvalidTimestamp();
    return tm;
}

void VEXSetDateField(vex_int64 &time, tVEXDateField field, vex_int32 value)
{
    const std::tm tm = VEXSplitTimestamp(time);
    tVEXDateFields fields;
    fields.Year = vex_int64(tm.tm_year) + 1900;
    fields.Month = tm.tm_mon;
    fields.Day = tm.tm_mday;
    fields.Hours = tm.tm_hour;
    fields.Minutes = tm.tm_min;
    fields.Seconds = tm.tm_sec;
    switch (field) {
    case tVEXDateField::Year: fields.Year = value; break;
    case tVEXDateField::Month: fields.Month = value; break;
    case tVEXDateField::Day: fields.Day = value; break;
    case tVEXDateField::Hours: fields.Hours = value; break;
    case tVEXDateField::Minutes: fields.Minutes = value; break;
    case tVEXDateField::Seconds: fields.Seconds = value; break;
    }
    try {
        time = VEXMakeTimestamp(fields, tm.tm_isdst);
    } catch (...) {
        time = -1;
        throw;
    }
}

vex_int64 VEXTimestampFromMilliseconds(vex_int64 milliseconds)
{
    const vex_int64 seconds = milliseconds / 1000;
    if (seconds < INT32_MIN || seconds > INT32_MAX)
        ThrowInvalidTimestamp();
    return seconds;
}
