/*
 * Converts between stored seconds and local calendar fields through the C library, and offers the
 * result to scripts as the Date class. A callback for a script method finds the native object,
 * works on its DateTime with the free functions at the top and lets their exceptions through.
 * Those functions check the ranges and raise on failure. ClassID, registered by the first class
 * object, links callbacks to instances.
 */
#include "VEXDate.h"

#include "VEXDateParser.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXVariant.h"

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
    // The members of std::tm are ints, so without this test the casts below could cut a huge value
    // down to a valid-looking date. The year is tested after the subtraction (2024 is 124).
    // Nothing else is limited here, because mktime carries the excess.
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
    // This call comes before localtime_r because its tzset makes a changed zone visible there.
    const vex_int64 west = VEXGetStandardTimezoneOffset();
    // The last test refuses times still in 1969 on the local standard clock. Five hours west of
    // UTC, west is 18000: 17999 raises, and 18000 is local midnight of 1 January 1970.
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
    // The day is kept even if the new month is shorter: month 1 set on 31 January 2023 gives 31
    // February, which mktime turns into 3 March.
    tVEXDateFields fields{vex_int64(tm.tm_year) + 1900, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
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
        // VEXSplitTimestamp refuses -1, so after a failed change the field getters and setters go
        // on raising until a new time is stored, as by setTime.
        time = -1;
        throw;
    }
}

vex_int64 VEXTimestampFromMilliseconds(vex_int64 milliseconds)
{
    // The range is wider than that of VEXMakeTimestamp: negative seconds pass, so -1500 is stored
    // as -1, and VEXSplitTimestamp refuses it later, when a field is asked for.
    const vex_int64 seconds = milliseconds / 1000;
    if (seconds < INT32_MIN || seconds > INT32_MAX)
        ThrowInvalidTimestamp();
    return seconds;
}

// ---------------------------------------------------------------------------------------------------
// The class

vex_int32 tVEXNI_Date::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1) {
        DateTime = static_cast<vex_int64>(std::time(nullptr));
        return VEX_STATUS_OK;
    }
    if (params[0]->Type() == VEX_TYPE_STRING) {
        DateTime = VEXParseDateToTime(ttstr(*params[0]));
        return VEX_STATUS_OK;
    }
    // Each field is the low 32 bits of its integer, as a script's int fields would be.
    auto field = [&](vex_int index, vex_int64 absent) -> vex_int64 {
        if (index >= numparams || params[index]->Type() == VEX_TYPE_VOID)
            return absent;
        return static_cast<vex_int32>(params[index]->AsInteger());
    };
    // Flag 0 means standard time: where clocks go forward an hour in summer, noon given for 1 July
    // is stored as standard noon and getHours returns 13.
    DateTime = VEXMakeTimestamp({field(0, 0), field(1, 0), field(2, 1), field(3, 0), field(4, 0), field(5, 0)}, 0);
    return VEX_STATUS_OK;
}

vex_int32 tVEXNC_Date::ClassID = -1;

namespace {

tVEXNI_Date *GetInstance(iVEXDispatch2 *objthis)
{
    return VEXGetNativeInstanceOf<tVEXNI_Date>(objthis, tVEXNC_Date::ClassID);
}

vex_int32 ConstructCallback(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_Date::ClassID, numparams, params, objthis);
}

template <tVEXDateField Field>
vex_int32 SetField(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_Date *ni = GetInstance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    VEXSetDateField(ni->DateTime, Field, static_cast<vex_int32>(params[0]->AsInteger()));
    return VEX_STATUS_OK;
}

vex_int32 SetTime(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_Date *ni = GetInstance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // When the conversion raises, the assignment does not happen and the old time stays, unlike in
    // SetField.
    ni->DateTime = VEXTimestampFromMilliseconds(params[0]->AsInteger());
    return VEX_STATUS_OK;
}

// The getters of local fields; nothing is split when no result is wanted.
template <int std::tm::*Member, int Add>
vex_int32 GetField(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    tVEXNI_Date *ni = GetInstance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    // Add turns years counted from 1900 into full years (124 + 1900 = 2024) and is 0 for the other
    // fields, so months stay 0-11.
    if (result)
        *result = static_cast<vex_int64>(VEXSplitTimestamp(ni->DateTime).*Member) + Add;
    return VEX_STATUS_OK;
}

vex_int32 GetTime(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    tVEXNI_Date *ni = GetInstance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    // No fields are split, so this works even for a time the field getters refuse: the -1 of a
    // failed setter comes back as -1000.
    if (result)
        *result = ni->DateTime * 1000;
    return VEX_STATUS_OK;
}

// The zone's standard offset in minutes west of UTC; it does not look at the object.
vex_int32 GetTimezoneOffset(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    if (result)
        *result = static_cast<vex_int64>(VEXGetStandardTimezoneOffset() / 60);
    return VEX_STATUS_OK;
}

vex_int32 Parse(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_Date *ni = GetInstance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // The constructor would read a non-string as a year; here it is an error. As in setTime, an
    // exception leaves DateTime as it was.
    if (params[0]->Type() != VEX_TYPE_STRING)
        VEXThrowVariantConvertError(*params[0], VEX_TYPE_STRING);
    ni->DateTime = VEXParseDateToTime(ttstr(*params[0]));
    return VEX_STATUS_OK;
}

// setDate and getDate mean the day of the month. getDay is the weekday, 0 for Sunday, and has no
// setter, since mktime ignores that field.
constexpr tVEXNativeMethodEntry Methods[] = {
    {u"setYear", SetField<tVEXDateField::Year>},
    {u"setMonth", SetField<tVEXDateField::Month>},
    {u"setDate", SetField<tVEXDateField::Day>},
    {u"setHours", SetField<tVEXDateField::Hours>},
    {u"setMinutes", SetField<tVEXDateField::Minutes>},
    {u"setSeconds", SetField<tVEXDateField::Seconds>},
    {u"setTime", SetTime},
    {u"getDate", GetField<&std::tm::tm_mday, 0>},
    {u"getDay", GetField<&std::tm::tm_wday, 0>},
    {u"getHours", GetField<&std::tm::tm_hour, 0>},
    {u"getMinutes", GetField<&std::tm::tm_min, 0>},
    {u"getMonth", GetField<&std::tm::tm_mon, 0>},
    {u"getSeconds", GetField<&std::tm::tm_sec, 0>},
    {u"getYear", GetField<&std::tm::tm_year, 1900>},
    {u"getTime", GetTime},
    {u"getTimezoneOffset", GetTimezoneOffset},
    {u"parse", Parse},
};

} // namespace

tVEXNC_Date::tVEXNC_Date() : tVEXNativeClass(ttstr(u"Date"))
{
    // The id is static, so a second class object reuses the first registration and its instances
    // are found under the same id.
    if (ClassID < 0)
        ClassID = VEXRegisterNativeClass(u"Date");
    SetClassID(ClassID);
    VEXNativeClassRegisterNCM(this, u"finalize", VEXCreateNativeClassMethod(VEXNativeNoOperation), u"Date", VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterNCM(this, u"Date", VEXCreateNativeClassConstructor(ConstructCallback), u"Date", VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterMethods(this, Methods, u"Date");
}

tVEXNativeInstance *tVEXNC_Date::CreateNativeInstance()
{
    return new tVEXNI_Date();
}

tVEXNativeClass *VEXCreateDateClass()
{
    return new tVEXNC_Date();
}
