// Helpers shared by the collection tests: in-memory storages behind the stream hooks, a recording
// object tracker, and calls of members with argument lists.
#pragma once

#include "ObjectTestSupport.h"
#include "VariantTestSupport.h"
#include "VEXArray.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "VEXNative.h"
#include "VEXObjectTracking.h"
#include "VEXPlatformHooks.h"
#include "VEXStreamHooks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// Restores the platform's calls as they were when it was made.
class tStreamHookSaver
{
public:
    tStreamHookSaver() : Saved(VEXGetPlatformHooks()) {}
    ~tStreamHookSaver() { VEXSetPlatformHooks(Saved); }
    tStreamHookSaver(const tStreamHookSaver &) = delete;
    tStreamHookSaver &operator=(const tStreamHookSaver &) = delete;

private:
    tVEXPlatformHooks Saved;
};

// Only the neutral stream creators while an instance exists.
class tStreamHooksOff
{
public:
    tStreamHooksOff() { VEXSetPlatformHooks({}); }

private:
    tStreamHookSaver Saved;
};

// Storages kept in memory while an instance exists: the four stream hooks read and write them. A
// name starting with "missing" cannot be opened (the hook raises, as the platform's hooks do).
class tMemoryStorages
{
public:
    tMemoryStorages()
    {
        Current = this;
        VEXSetPlatformHooks({.CreateTextReadStream = OpenTextRead,
                             .CreateTextWriteStream = OpenTextWrite,
                             .CreateBinaryWriteStream = OpenBinaryWrite});
    }
    ~tMemoryStorages() { Current = nullptr; }
    tMemoryStorages(const tMemoryStorages &) = delete;
    tMemoryStorages &operator=(const tMemoryStorages &) = delete;

    std::map<std::u16string, std::u16string> Texts;
    std::map<std::u16string, std::vector<vex_uint8>> Binaries;
    // Mode strings the hooks were given, in order.
    std::vector<std::u16string> Modes;
    // Streams not yet destroyed.
    int OpenStreams = 0;

private:
    static std::u16string Name(const ttstr &name) { return name.c_str(); }
    static void CheckOpenable(const ttstr &name)
    {
        if (name.StartsWith(u"missing")) VEXThrowError(u"cannot open");
    }

    class tTextRead final : public iVEXTextReadStream
    {
    public:
        explicit tTextRead(std::u16string text) : Text(std::move(text)) {}
        vex_uint Read(ttstr &target, vex_uint size) override
        {
            std::u16string part = Text.substr(Pos, size ? size : std::u16string::npos);
            Pos += part.size();
            target = ttstr(part.c_str(), static_cast<int>(part.size()));
            return static_cast<vex_uint>(part.size());
        }
        void Destruct() override
        {
            Current->OpenStreams--;
            delete this;
        }

    private:
        std::u16string Text;
        vex_size Pos = 0;
    };

    class tTextWrite final : public iVEXTextWriteStream
    {
    public:
        explicit tTextWrite(std::u16string *target) : Target(target) {}
        void Write(const ttstr &text) override { Target->append(text.c_str(), static_cast<vex_size>(text.GetLen())); }
        void Destruct() override
        {
            Current->OpenStreams--;
            delete this;
        }

    private:
        std::u16string *Target;
    };

    class tBinaryWrite : public tVEXBinaryStream
    {
    public:
        explicit tBinaryWrite(std::vector<vex_uint8> *target) : Target(target) {}
        ~tBinaryWrite() override { Current->OpenStreams--; }
        vex_uint64 Seek(vex_int64, vex_int) override { return Target->size(); }
        vex_uint Read(void *, vex_uint) override { return 0; }
        vex_uint Write(const void *buffer, vex_uint size) override
        {
            auto *bytes = static_cast<const vex_uint8 *>(buffer);
            Target->insert(Target->end(), bytes, bytes + size);
            return size;
        }
        vex_uint64 GetSize() override { return Target->size(); }

    private:
        std::vector<vex_uint8> *Target;
    };

    static iVEXTextReadStream *OpenTextRead(const ttstr &name, const ttstr &mode)
    {
        CheckOpenable(name);
        Current->Modes.push_back(mode.c_str());
        Current->OpenStreams++;
        return new tTextRead(Current->Texts[Name(name)]);
    }
    static iVEXTextWriteStream *OpenTextWrite(const ttstr &name, const ttstr &mode)
    {
        CheckOpenable(name);
        Current->Modes.push_back(mode.c_str());
        std::u16string &target = Current->Texts[Name(name)];
        target.clear();
        Current->OpenStreams++;
        return new tTextWrite(&target);
    }
    static tVEXBinaryStream *OpenBinaryWrite(const ttstr &name, const ttstr &mode)
    {
        CheckOpenable(name);
        Current->Modes.push_back(mode.c_str());
        std::vector<vex_uint8> &target = Current->Binaries[Name(name)];
        target.clear();
        Current->OpenStreams++;
        return new tBinaryWrite(&target);
    }

    static inline tMemoryStorages *Current = nullptr;
    tStreamHookSaver Saved;
};

// Object tracking is on (the registry exists) while an instance exists.
class tTrackingOn
{
public:
    tTrackingOn() { VEXAddRefObjectHashMap(); }
    ~tTrackingOn() { VEXReleaseObjectHashMap(); }
    tTrackingOn(const tTrackingOn &) = delete;
    tTrackingOn &operator=(const tTrackingOn &) = delete;
};

inline std::u16string TrackedType(void *object)
{
    return VEXGetTrackedObjectType(object).c_str();
}

// Calls member `name` of `obj` on behalf of `objthis` (obj itself when null).
inline vex_int32 CallOn(iVEXDispatch2 *obj, const vex_char *name, std::initializer_list<tVEXVariant> args,
                        tVEXVariant *result = nullptr, iVEXDispatch2 *objthis = nullptr)
{
    tArgs a(args);
    return obj->CallMember(0, name, nullptr, result, a.Count(), a.Params(), objthis ? objthis : obj);
}

// new cls(args): the new object (one reference), null when the status (given to `status`) is a failure.
inline iVEXDispatch2 *NewInstance(iVEXDispatch2 *cls, std::initializer_list<tVEXVariant> args = {},
                                  vex_int32 *status = nullptr)
{
    tArgs a(args);
    iVEXDispatch2 *obj = nullptr;
    const vex_int32 s = cls->CreateInstance(0, nullptr, nullptr, &obj, a.Count(), a.Params(), cls);
    if (status) *status = s;
    return obj;
}

// Calls and raises a failing status as its error; answers the result.
inline tVEXVariant Invoke(iVEXDispatch2 *obj, const vex_char *name, std::initializer_list<tVEXVariant> args = {},
                          iVEXDispatch2 *objthis = nullptr)
{
    tVEXVariant result;
    VEXThrowFromErrorCode(CallOn(obj, name, args, &result, objthis), name);
    return result;
}

// The error message a call raises; empty when it raises nothing.
template <typename Fn>
std::u16string ErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const eVEXError &e) {
        return e.GetMessage().c_str();
    }
    return std::u16string();
}

inline std::u16string MessageText(const tVEXMessageHolder &message)
{
    return message.GetMessage();
}

// A value holding obj bound to itself.
inline tVEXVariant Bound(iVEXDispatch2 *obj)
{
    return tVEXVariant(obj, obj);
}

inline vex_int64 IntOf(const tVEXVariant &v)
{
    return v.AsInteger();
}

// Readable texts of values and of an array's items, for comparisons.
inline std::vector<std::string> Texts(std::initializer_list<tVEXVariant> values)
{
    std::vector<std::string> out;
    for (const tVEXVariant &v : values) out.push_back(Describe(v));
    return out;
}

// Items of an array as values.
inline std::vector<tVEXVariant> ItemsOf(iVEXDispatch2 *array)
{
    const vex_int n = VEXGetArrayElementCount(array);
    std::vector<tVEXVariant> items(static_cast<vex_size>(n));
    if (n) VEXCopyArrayElementTo(array, items.data(), 0, -1);
    return items;
}

inline std::vector<std::string> Texts(iVEXDispatch2 *array)
{
    std::vector<std::string> out;
    for (const tVEXVariant &v : ItemsOf(array)) out.push_back(Describe(v));
    return out;
}

// A new array holding the values.
inline iVEXDispatch2 *MakeArray(std::initializer_list<tVEXVariant> values)
{
    iVEXDispatch2 *array = VEXCreateArrayObject();
    for (const tVEXVariant &v : values) {
        tVEXVariant copy(v);
        tVEXVariant *p = &copy;
        VEXThrowFromErrorCode(array->CallMember(0, u"add", nullptr, nullptr, 1, &p, array));
    }
    return array;
}

// One member as enumeration reports it.
struct tMemberRecord
{
    vex_uint32 Flags;
    tVEXVariant Value;
};

// The members of obj by name (enumerated without calling properties).
inline std::map<std::u16string, tMemberRecord> MembersOf(iVEXDispatch2 *obj)
{
    class tCollect : public tVEXMemberEnumCallback
    {
    public:
        std::map<std::u16string, tMemberRecord> Members;

    protected:
        bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) override
        {
            Members[ttstr(name).c_str()] = {flags, value};
            return true;
        }
    } collect;
    collect.Enumerate(obj, VEX_FLAG_NO_PROPERTY);
    return std::move(collect.Members);
}

// The names of obj's members in the order of enumeration.
inline std::vector<std::u16string> NamesInOrder(iVEXDispatch2 *obj)
{
    class tCollect : public tVEXMemberEnumCallback
    {
    public:
        std::vector<std::u16string> Names;

    protected:
        bool OnMember(const tVEXVariant &name, vex_uint32, const tVEXVariant &) override
        {
            Names.push_back(ttstr(name).c_str());
            return true;
        }
    } collect;
    collect.Enumerate(obj, VEX_FLAG_NO_PROPERTY);
    return std::move(collect.Names);
}

// Reads a member as a plain value.
inline tVEXVariant MemberOf(iVEXDispatch2 *obj, const vex_char *name, vex_int32 *status = nullptr)
{
    tVEXVariant v;
    const vex_int32 s = obj->GetMember(VEX_FLAG_NO_PROPERTY, name, nullptr, &v, obj);
    if (status) *status = s;
    return v;
}

inline void SetMemberOf(iVEXDispatch2 *obj, const vex_char *name, const tVEXVariant &value, vex_uint32 flags = 0)
{
    VEXThrowFromErrorCode(obj->SetMember(flags | VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, name, nullptr, &value,
                                         obj));
}

// Writes a member through its property (if it holds one); a failing status raises.
inline void SetProperty(iVEXDispatch2 *obj, const vex_char *name, const tVEXVariant &value)
{
    VEXThrowFromErrorCode(obj->SetMember(0, name, nullptr, &value, obj));
}

// Reads a member through its property (if it holds one).
inline tVEXVariant PropertyOf(iVEXDispatch2 *obj, const vex_char *name)
{
    tVEXVariant v;
    VEXThrowFromErrorCode(obj->GetMember(0, name, nullptr, &v, obj));
    return v;
}
