// Helpers of the library-class tests: calling members of class objects and instances the way the VM
// does (parameters as an array of value pointers), and the text of raised errors.
#pragma once

#include "ObjectTestSupport.h"
#include "VEXError.h"
#include "VEXNative.h"
#include "VEXVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a member call answered: the status and, when a result was asked for, the result.
struct tTestCall
{
    vex_int32 Status;
    tVEXVariant Result;
};

// Calls obj.name(params) with obj as this object.
inline tTestCall CallOn(iVEXDispatch2 *obj, const vex_char *name, tArgs params = {}, bool wantresult = true)
{
    tTestCall call{0, tVEXVariant()};
    call.Status = obj->CallMember(0, name, nullptr, wantresult ? &call.Result : nullptr, params.Count(),
                                  params.Params(), obj);
    return call;
}

// The result of obj.name(params), raising a failed status as the VM would.
inline tVEXVariant Call(iVEXDispatch2 *obj, const vex_char *name, tArgs params = {})
{
    tTestCall call = CallOn(obj, name, std::move(params));
    VEXThrowFromErrorCode(call.Status, name);
    return call.Result;
}

// new cls(params), with the one reference of the new object held by the holder.
class tTestInstance
{
public:
    tTestInstance(iVEXDispatch2 *cls, tArgs params = {})
    {
        VEXThrowFromErrorCode(cls->CreateInstance(0, nullptr, nullptr, &Object, params.Count(), params.Params(), cls));
    }
    ~tTestInstance()
    {
        if (Object)
            Object->Release();
    }
    tTestInstance(const tTestInstance &) = delete;
    tTestInstance &operator=(const tTestInstance &) = delete;
    iVEXDispatch2 *operator->() const { return Object; }
    iVEXDispatch2 *Get() const { return Object; }

private:
    iVEXDispatch2 *Object = nullptr;
};

inline std::u16string TestText(const ttstr &s)
{
    return std::u16string(s.c_str(), s.GetLen());
}

// The message of the error `f` raises; an empty optional when it raises none.
inline std::optional<std::u16string> TestErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const eVEXError &e) {
        return TestText(e.GetMessage());
    }
    return std::nullopt;
}
