// Helpers shared by the object tests: a function object driven by a lambda, a property object over its
// own value, an object that reports its deletion, a reference holder and parameter lists.
#pragma once

#include "VEXCustomObject.h"
#include "VEXObject.h"
#include "VEXVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Holds one reference for a test's lifetime (adopts the reference it is given).
template <typename T>
class tRef
{
public:
    explicit tRef(T *object) : Object(object) {}
    ~tRef() { Reset(); }
    tRef(const tRef &) = delete;
    tRef &operator=(const tRef &) = delete;
    T *operator->() const { return Object; }
    T *Get() const { return Object; }
    operator T *() const { return Object; }
    void Reset()
    {
        if (Object) Object->Release();
        Object = nullptr;
    }

private:
    T *Object;
};

// A callable object: CallMember without a name runs Body; everything else is the base's default.
class tTestFunction : public tVEXDispatch
{
public:
    using tBody = std::function<vex_int32(tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                                          iVEXDispatch2 *objthis)>;
    explicit tTestFunction(tBody body = nullptr, bool *deleted = nullptr) : Body(std::move(body)), Deleted(deleted) {}
    ~tTestFunction() override
    {
        if (Deleted) *Deleted = true;
    }

    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
        Calls++;
        LastFlag = flag;
        LastThis = objthis;
        if (!Body) return VEX_STATUS_OK;
        return Body(result, numparams, params, objthis);
    }

    tBody Body;
    bool *Deleted;
    int Calls = 0;
    vex_uint32 LastFlag = 0;
    iVEXDispatch2 *LastThis = nullptr;
};

// A property object over its own value; counts reads and writes and remembers the this objects.
class tTestProperty : public tVEXDispatch
{
public:
    explicit tTestProperty(const tVEXVariant &value = tVEXVariant()) : Value(value) {}

    // A property is no function: calls without a name answer "invalid type", which sends callers
    // through the property's value.
    vex_int32 CallMember(vex_uint32, const vex_char *name, vex_uint32 *, tVEXVariant *, vex_int, tVEXVariant **,
                         iVEXDispatch2 *) override
    {
        return name ? VEX_STATUS_MEMBER_NOT_FOUND : VEX_STATUS_INVALID_TYPE;
    }

    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override
    {
        if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
        Reads++;
        LastFlag = flag;
        LastThis = objthis;
        if (result) *result = Value;
        return VEX_STATUS_OK;
    }
    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override
    {
        if (name) return VEX_STATUS_MEMBER_NOT_FOUND;
        Writes++;
        LastFlag = flag;
        LastThis = objthis;
        if (!value) return VEX_STATUS_INVALID_PARAM;
        Value = *value;
        return VEX_STATUS_OK;
    }

    tVEXVariant Value;
    int Reads = 0;
    int Writes = 0;
    vex_uint32 LastFlag = 0;
    iVEXDispatch2 *LastThis = nullptr;
};

// A custom object that reports its deletion.
class tWatchedObject : public tVEXCustomObject
{
public:
    explicit tWatchedObject(bool *deleted, vex_int bits = 3) : tVEXCustomObject(bits), Deleted(deleted) {}
    ~tWatchedObject() override
    {
        if (Deleted) *Deleted = true;
    }

private:
    bool *Deleted;
};

// Parameter pointers over a list of values, as the VM passes them.
class tArgs
{
public:
    tArgs(std::initializer_list<tVEXVariant> values) : Values(values)
    {
        for (tVEXVariant &v : Values) Pointers.push_back(&v);
    }
    vex_int Count() const { return static_cast<vex_int>(Values.size()); }
    tVEXVariant **Params() { return Pointers.empty() ? nullptr : Pointers.data(); }

private:
    std::vector<tVEXVariant> Values;
    std::vector<tVEXVariant *> Pointers;
};

inline std::u16string TextOf(const tVEXVariant &v)
{
    const vex_char *text = v.Type() == VEX_TYPE_STRING ? v.GetString() : nullptr;
    return text ? std::u16string(text) : std::u16string();
}

inline vex_int RefCountOf(iVEXDispatch2 *object)
{
    object->AddRef();
    return static_cast<vex_int>(object->Release());
}
