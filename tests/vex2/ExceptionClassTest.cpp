// The script class "Exception": members "message" and "trace" as its constructor sets them, on its own
// instances and on instances of derived classes, and the exception objects the engine makes from it.
#include "EngineTestSupport.h"
#include "ObjectTestSupport.h"

#include "VEXError.h"
#include "VEXExceptionClass.h"
#include "VEXObjectTracking.h"

#include <string>
#include <vector>

namespace {

using V = tVEXVariant;

V Member(iVEXDispatch2 *obj, const vex_char *name)
{
    V v;
    EXPECT_EQ(obj->GetMember(VEX_FLAG_MUST_EXIST, name, nullptr, &v, obj), VEX_STATUS_OK) << "member missing";
    return v;
}

// Same type and same value (strings by text, integers by value).
void ExpectValue(const V &actual, const V &expect)
{
    ASSERT_EQ(actual.Type(), expect.Type());
    if (expect.Type() == VEX_TYPE_STRING) { EXPECT_EQ(U16(ttstr(actual)), U16(ttstr(expect))); }
    if (expect.Type() == VEX_TYPE_INTEGER) { EXPECT_EQ(actual.AsInteger(), expect.AsInteger()); }
}

struct tCase
{
    const char *Name;
    std::vector<V> Params;
    V Message, Trace;
};

std::vector<tCase> Cases()
{
    const V empty{ttstr()};
    return {
        {"no parameters", {}, empty, empty},
        {"a message", {V(ttstr(u"bad"))}, V(ttstr(u"bad")), empty},
        {"message and trace", {V(ttstr(u"bad")), V(ttstr(u"f(1) <-- g(2)"))}, V(ttstr(u"bad")), V(ttstr(u"f(1) <-- g(2)"))},
        {"void message, text trace", {V(), V(ttstr(u"t"))}, empty, V(ttstr(u"t"))},
        {"an integer stays an integer", {V(static_cast<vex_int64>(5))}, V(static_cast<vex_int64>(5)), empty},
        {"parameters beyond two are ignored", {V(ttstr(u"m")), V(), V(ttstr(u"x"))}, V(ttstr(u"m")), empty},
    };
}

std::vector<V *> Pointers(std::vector<V> &params)
{
    std::vector<V *> out;
    for (V &v : params) out.push_back(&v);
    return out;
}

void CheckConstruction(bool tracking)
{
    tRef<tVEXNC_Exception> cls(VEXCreateExceptionClass());
    for (tCase &c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::vector<V *> params = Pointers(c.Params);
        iVEXDispatch2 *created = nullptr;
        ASSERT_EQ(cls->CreateInstance(0, nullptr, nullptr, &created, static_cast<vex_int>(params.size()), params.data(),
                                      cls.Get()),
                  VEX_STATUS_OK);
        tRef<iVEXDispatch2> obj(created);
        ExpectValue(Member(obj, u"message"), c.Message);
        ExpectValue(Member(obj, u"trace"), c.Trace);
        EXPECT_EQ(obj->IsInstanceOf(0, nullptr, nullptr, u"Exception", obj), VEX_STATUS_TRUE);
        if (tracking) { EXPECT_EQ(U16(VEXGetTrackedObjectType(obj.Get())), u"instance of class Exception"); }
        // Plain members: scripts change and add them freely.
        V other(static_cast<vex_int64>(7));
        EXPECT_EQ(obj->SetMember(0, u"message", nullptr, &other, obj), VEX_STATUS_OK);
        ExpectValue(Member(obj, u"message"), other);
    }
}

TEST(ExceptionClass, ConstructorSetsMessageAndTrace)
{
    CheckConstruction(false);
}

// With object tracking on, the instances carry their class label, and nothing stays recorded once
// everything is released.
TEST(ExceptionClass, ConstructorSetsMessageAndTraceWhileTracking)
{
    VEXAddRefObjectHashMap();
    CheckConstruction(true);
    EXPECT_FALSE(VEXAreTrackedObjectsLeft());
    VEXReleaseObjectHashMap();
}

// A derived class prepares its own instance through the class object and calls the base constructor on
// it: the members land on the derived instance.
TEST(ExceptionClass, DerivedInstancesGetTheMembers)
{
    tRef<tVEXNC_Exception> cls(VEXCreateExceptionClass());
    for (tCase &c : Cases()) {
        SCOPED_TRACE(c.Name);
        tRef<iVEXDispatch2> derived(VEXCreateCustomObject());
        V cn(ttstr(u"MyError"));
        ASSERT_EQ(derived->AccessClassInfo(VEX_CLASSINFO_ADD_NAME, 0, &cn), VEX_STATUS_OK);
        ASSERT_EQ(cls->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, derived), VEX_STATUS_OK);
        std::vector<V *> params = Pointers(c.Params);
        ASSERT_EQ(derived->CallMember(0, u"Exception", nullptr, nullptr, static_cast<vex_int>(params.size()),
                                      params.data(), derived),
                  VEX_STATUS_OK);
        ExpectValue(Member(derived, u"message"), c.Message);
        ExpectValue(Member(derived, u"trace"), c.Trace);
        EXPECT_EQ(derived->IsInstanceOf(0, nullptr, nullptr, u"Exception", derived), VEX_STATUS_TRUE);
        EXPECT_EQ(derived->IsInstanceOf(0, nullptr, nullptr, u"MyError", derived), VEX_STATUS_TRUE);
    }
}

class ExceptionClassInEngine : public EngineTest
{
};

// Native errors reach catch blocks as instances of the class the global object holds as "Exception".
TEST_F(ExceptionClassInEngine, EngineMakesThemFromTheGlobalClass)
{
    tRef<tVEXNC_Exception> cls(VEXCreateExceptionClass());
    V clsv(cls.Get(), nullptr);
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    ASSERT_EQ(global->SetMember(VEX_FLAG_CREATE_MEMBER, u"Exception", nullptr, &clsv, global), VEX_STATUS_OK);

    V message(ttstr(u"bad")), trace(ttstr(u"f(3)")), result;
    VEXMakeExceptionObject(Engine, &result, &message, &trace);
    iVEXDispatch2 *obj = result.AsObjectNoAddRef();
    ASSERT_NE(obj, nullptr);
    ExpectValue(Member(obj, u"message"), message);
    ExpectValue(Member(obj, u"trace"), trace);

    VEXMakeExceptionObject(Engine, &result, &message, nullptr);
    ExpectValue(Member(result.AsObjectNoAddRef(), u"trace"), V(ttstr()));
}

} // namespace
