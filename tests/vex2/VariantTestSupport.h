// Helpers shared by the variant tests: a reference-counting test object, value comparison and
// description, conversion-error expectations, and a comma-decimal numeric locale.
#pragma once

#include "VEXError.h"
#include "VEXLiteral.h"
#include "VEXMessage.h"
#include "VEXValueDescription.h"
#include "VEXVariant.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

// An object that only counts references. Lives on the stack (count 1 for its owner) unless Heap is
// set, in which case the last Release deletes it after running OnLastRelease.
class tCountingObject : public iVEXDispatch2
{
public:
    // Starts at 1 for the creator, so a heap object needs one Release from its creator on top of
    // the releases that balance each AddRef.
    int Count = 1;
    bool Heap = false;
    // Called while the object still exists, with Count already 0, and only when Heap is set. An
    // empty function is skipped.
    std::function<void()> OnLastRelease;

    virtual ~tCountingObject() = default;

    vex_uint AddRef() override { return static_cast<vex_uint>(++Count); }
    vex_uint Release() override
    {
        // The decrement comes first in the condition, so the count also falls for stack objects.
        // One of those stays alive at 0 and a test can still read Count afterwards.
        if (--Count == 0 && Heap) {
            if (OnLastRelease) OnLastRelease();
            delete this;
            // A literal 0, because Count is gone once the object has deleted itself.
            return 0;
        }
        return static_cast<vex_uint>(Count);
    }
    // From here on each dispatch method ignores its arguments and reports not implemented. Output
    // parameters are left untouched, so a caller must go by the status and not by the result
    // variable.
    vex_int32 CallMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *, vex_int, tVEXVariant **,
                         iVEXDispatch2 *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 CallMemberByIndex(vex_uint32, vex_int, tVEXVariant *, vex_int, tVEXVariant **,
                                iVEXDispatch2 *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 GetMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 GetMemberByIndex(vex_uint32, vex_int, tVEXVariant *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 SetMember(vex_uint32, const vex_char *, vex_uint32 *, const tVEXVariant *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 SetMemberByIndex(vex_uint32, vex_int, const tVEXVariant *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 CountMembers(vex_int *, const vex_char *, vex_uint32 *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 CountMembersByIndex(vex_int *, vex_int, iVEXDispatch2 *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 SetMemberByStringRecord(vex_uint32, tVEXVariantString *, const tVEXVariant *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 EnumerateMembers(vex_uint32, tVEXVariantClosure *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 RemoveMember(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 RemoveMemberByIndex(vex_uint32, vex_int, iVEXDispatch2 *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 InvalidateMember(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 InvalidateMemberByIndex(vex_uint32, vex_int, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 IsMemberValid(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 IsMemberValidByIndex(vex_uint32, vex_int, iVEXDispatch2 *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 CreateInstance(vex_uint32, const vex_char *, vex_uint32 *, iVEXDispatch2 **, vex_int, tVEXVariant **,
                             iVEXDispatch2 *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 CreateInstanceByIndex(vex_uint32, vex_int, iVEXDispatch2 **, vex_int, tVEXVariant **,
                                    iVEXDispatch2 *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 Reserved1() override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 IsInstanceOf(vex_uint32, const vex_char *, vex_uint32 *, const vex_char *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 IsInstanceOfByIndex(vex_uint32, vex_int, const vex_char *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 OperateMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *, const tVEXVariant *,
                            iVEXDispatch2 *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 OperateMemberByIndex(vex_uint32, vex_int, tVEXVariant *, const tVEXVariant *, iVEXDispatch2 *) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 AccessNativeInstance(vex_int, vex_int32, iVEXNativeInstance **) override
    {
        return VEX_STATUS_NOT_IMPLEMENTED;
    }
    vex_int32 AccessClassInfo(vex_int, vex_int, tVEXVariant *) override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 Reserved2() override { return VEX_STATUS_NOT_IMPLEMENTED; }
    vex_int32 Reserved3() override { return VEX_STATUS_NOT_IMPLEMENTED; }
};

// A null record gives the empty string, so a caller cannot tell a missing record from an empty
// text by this result.
inline std::u16string RecordText(const tVEXVariantString *rec)
{
    return rec ? std::u16string(static_cast<const vex_char *>(*rec)) : std::u16string();
}

// Text of a record handed over with its reference, which is released.
inline std::u16string AdoptText(tVEXVariantString *rec)
{
    // The text is copied before the release, since giving up the last reference could free the
    // characters.
    std::u16string text = RecordText(rec);
    if (rec) rec->Release();
    return text;
}

// The text of a string value.
inline std::u16string Text(const tVEXVariant &v)
{
    // The record is borrowed from the value, so unlike in AdoptText nothing is released here.
    return RecordText(v.AsStringNoAddRef());
}

inline std::u16string PointerText(const void *p)
{
    vex_char buf[VEX_NUMBER_TEXT_MAX];
    VEXPointerToText(p, buf);
    // Returning by value copies the characters out of the local buffer before it goes out of
    // scope.
    return buf;
}

// Works on UTF-16 units: each unit of 128 or above becomes one question mark, so a surrogate pair
// gives two. Different texts can come out alike, which is why tests compare the wide text and use
// this for messages.
inline std::string Narrow(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// A readable description for failure messages.
inline std::string Describe(const tVEXVariant &v)
{
    return Narrow(VEXVariantToReadableString(v, 512).c_str());
}

// Same type and value; reals compare by bits, except that any NaN matches any NaN.
inline bool SameValue(const tVEXVariant &a, const tVEXVariant &b)
{
    // Both types are checked before AsReal is called, so values of other types go straight to the
    // strict comparison below.
    if (a.Type() == VEX_TYPE_REAL && b.Type() == VEX_TYPE_REAL && std::isnan(a.AsReal()) &&
        std::isnan(b.AsReal()))
        return true;
    return a.DiscernCompareStrictReal(b);
}

inline void ExpectSame(const tVEXVariant &actual, const tVEXVariant &expected, const std::string &what)
{
    // A failed EXPECT does not end the test, so a loop over many values reports each mismatch
    // under its own label.
    EXPECT_TRUE(SameValue(actual, expected)) << what << ": got " << Describe(actual) << ", expected "
                                             << Describe(expected);
}

// The message a conversion error gives for the value and the wanted type(s).
inline std::u16string ConvertErrorText(const tVEXVariant &v, tVEXVariantType type,
                                       tVEXVariantType type2 = VEX_TYPE_VOID)
{
    // The object message is a separate template, filled with the value only. The general one also
    // names the wanted types.
    ttstr text(type == VEX_TYPE_OBJECT ? VEXVariantConvertErrorToObject.GetMessage()
                                       : VEXVariantConvertError.GetMessage());
    if (type != VEX_TYPE_OBJECT) {
        ttstr types(VEXVariantTypeToTypeString(type));
        // VEX_TYPE_VOID stands for "no second type". With two types the names are joined by a
        // slash, so names A and B give "A/B".
        if (type2 != VEX_TYPE_VOID) {
            types += u"/";
            types += VEXVariantTypeToTypeString(type2);
        }
        // The types go in before the value. In the other order, a value whose own text contains
        // "%2" would have that part replaced as well.
        text.Replace(ttstr(u"%2"), types, true);
    }
    text.Replace(ttstr(u"%1"), VEXVariantToReadableString(v, 512), true);
    return text.c_str();
}

// Runs fn, which must raise the conversion error for v (described before fn runs).
template <typename Fn>
void ExpectConvertError(Fn fn, const tVEXVariant &v, tVEXVariantType type, tVEXVariantType type2 = VEX_TYPE_VOID)
{
    // Built up front because fn may change v, and the message has to describe the value as it was
    // at the start.
    std::u16string expected = ConvertErrorText(v, type, type2);
    try {
        fn();
        // Reached only when fn returns normally. Exceptions other than eVEXVariantError are not
        // caught here and pass on to the caller.
        ADD_FAILURE() << "no conversion error for " << Describe(v);
    } catch (const eVEXVariantError &e) {
        EXPECT_EQ(std::u16string(e.GetMessage().c_str()), expected) << Describe(v);
    }
}

// Sets LC_NUMERIC to a locale whose decimal separator is a comma for its lifetime. When no such
// locale is installed, one is compiled with localedef into a temporary folder.
class tNumericLocale
{
public:
    // Tries installed locales first and builds one only when none of them fits. A failure does not
    // throw: the object stays inactive, and a test should check Active before relying on the
    // comma. The locale is process-wide, so other threads see it too.
    tNumericLocale()
    {
        // A null name only queries the current setting. The result is copied because a later
        // setlocale call may overwrite it.
        Previous = std::setlocale(LC_NUMERIC, nullptr);
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
            if (TrySet(name)) return;
        // A writable array, since mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/wyfr-locale-XXXXXX";
        if (!mkdtemp(tmpl)) {
            Reason = "no temporary folder";
            return;
        }
        Folder = tmpl;
        std::string cmd = "localedef -c -i de_DE -f UTF-8 " + Folder + "/de_DE.UTF-8 >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        // Success is judged by the file and not by the exit code, because localedef can return
        // non-zero for mere warnings and still write the locale.
        if (!std::filesystem::exists(Folder + "/de_DE.UTF-8/LC_NUMERIC")) {
            Reason = "localedef failed (" + std::to_string(rc) + ")";
            return;
        }
        const char *old = std::getenv("LOCPATH");
        if (old) OldLocPath = old, HadLocPath = true;
        setenv("LOCPATH", Folder.c_str(), 1);
        if (!TrySet("de_DE.UTF-8")) Reason = "the compiled locale could not be set";
    }
    ~tNumericLocale()
    {
        // The old locale is put back before the folder holding the compiled one is deleted.
        std::setlocale(LC_NUMERIC, Previous.c_str());
        if (!Folder.empty()) {
            if (HadLocPath) setenv("LOCPATH", OldLocPath.c_str(), 1);
            else unsetenv("LOCPATH");
            // With an error code the removal reports a failure there instead of throwing a
            // filesystem error out of the destructor.
            std::error_code ec;
            std::filesystem::remove_all(Folder, ec);
        }
    }
    bool Active() const { return IsActive; }
    // Meaningful only while Active is false, since success does not clear the default text.
    const std::string &Why() const { return Reason; }

private:
    bool TrySet(const char *name)
    {
        if (!std::setlocale(LC_NUMERIC, name)) return false;
        // A locale can be set and still use another separator. It is then undone, so a failed try
        // leaves the previous numeric locale in force for the next name.
        if (std::string(std::localeconv()->decimal_point) != ",") {
            std::setlocale(LC_NUMERIC, Previous.c_str());
            return false;
        }
        IsActive = true;
        return true;
    }

    std::string Previous;
    // Stays empty when an installed locale was enough, which tells the destructor that there is no
    // folder to clean up.
    std::string Folder;
    std::string OldLocPath;
    bool HadLocPath = false;
    bool IsActive = false;
    std::string Reason = "no comma-decimal locale";
};
