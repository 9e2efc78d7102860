// Calendar time of the script engine: the Date class and the calendar work it shares with the
// date-string parser.
//
// Times are seconds since 1970-01-01 00:00:00 UTC. They are kept in 64 bits, but what a Date may
// hold is the range of the signed 32-bit time that games were written against: calendar fields turn
// into a time only from 1970-01-01 00:00:01 UTC to 2038-01-19 03:14:07 UTC, and anything outside
// raises "VEXInvalidValueForTimestamp" instead of wrapping around into another century. Local time
// and its zone are the C library's (TZ); the zone offset used is always the standard one, without
// daylight saving.
#pragma once

#include "VEXNative.h"
#include "VEXTypes.h"

#include <ctime>

// The first and last time that calendar fields can be turned into.
constexpr vex_int64 VEX_TIMESTAMP_FIRST = 1;
constexpr vex_int64 VEX_TIMESTAMP_LAST = INT32_MAX;

// Calendar fields as a script gives them: full year, month 0-11, day of the month, hours, minutes,
// seconds. Values outside their usual ranges are carried into the next field (month 12 is January of
// the next year, day 0 the last day of the month before).
struct tVEXDateFields
{
    vex_int64 Year = 1970;
    vex_int64 Month = 0;
    vex_int64 Day = 1;
    vex_int64 Hours = 0;
    vex_int64 Minutes = 0;
    vex_int64 Seconds = 0;
};

// The local zone's standard offset in seconds west of UTC (-32400 nine hours east), read anew from
// the C library's time-zone setting.
vex_int32 VEXGetStandardTimezoneOffset();

// The time of the fields read as local time; `isdst` as the C library's mktime takes it (0: local
// standard time; 1: daylight-saving time; negative: whichever applies). Raises
// "VEXInvalidValueForTimestamp" when the time is outside the range above.
vex_int64 VEXMakeTimestamp(const tVEXDateFields &fields, int isdst);

// The local calendar fields of a stored time (with the daylight-saving flag that applies to it).
// Raises "VEXInvalidValueForTimestamp" for a time that has no local fields in the range: before
// 1970-01-01 00:00:00 local standard time, before 1970-01-01 00:00:00 UTC, or after the last time.
std::tm VEXSplitTimestamp(vex_int64 time);

// The fields a Date setter replaces.
enum class tVEXDateField
{
    Year, // a full year
    Month,
    Day,
    Hours,
    Minutes,
    Seconds,
};

// A Date setter: the local fields of `time`, one of them replaced by `value`, made into a time again
// with the daylight-saving flag they had. When that time is outside the range, `time` becomes -1 and
// "VEXInvalidValueForTimestamp" is raised; when `time` itself has no local fields, it is raised with
// `time` unchanged.
void VEXSetDateField(vex_int64 &time, tVEXDateField field, vex_int32 value);

// The stored time of a Date given in milliseconds: divided by 1000, truncating toward zero. Raises
// "VEXInvalidValueForTimestamp" when the seconds do not fit in the signed 32-bit time.
vex_int64 VEXTimestampFromMilliseconds(vex_int64 milliseconds);

// The native data of a Date object: the stored time.
class tVEXNI_Date : public tVEXNativeInstance
{
public:
    // No parameters: the current time. A string: its date text (VEXDateParser.h). Otherwise year,
    // month, day, hours, minutes and seconds as local standard time, where an absent or void one after
    // the year takes its default (month 0, day 1, the others 0).
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;

    vex_int64 DateTime = 0;
};

// The class object of Date.
class tVEXNC_Date : public tVEXNativeClass
{
public:
    tVEXNC_Date();
    tVEXNativeInstance *CreateNativeInstance() override;

    static vex_int32 ClassID;
};

// A new Date class object with one reference for the caller, who puts it into the global object.
tVEXNativeClass *VEXCreateDateClass();
