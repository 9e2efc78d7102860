/*
 * Checks how exception objects are made for scripts and how a thrown script value travels inside a
 * C++ exception. The fixture swaps in a host hook that returns a fake global object, whose
 * "Exception" value leads to a fake class, which in turn makes a recording instance. The hook and
 * the tests share one namespace-level pointer, so a test can remove the global by nulling it.
 * Reference counts are compared at the end of most paths, which is why values are cleared in a set
 * order. The last test uses no fixture and installs its own hooks.
 */
#include "VEXEngineSwitches.h"
#include "VEXError.h"
#include "VEXMessage.h"
#include "VariantTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies by pointer and length instead of stopping at the first null character, so a comparison
// covers the whole message.
std::u16string Message(const eVEX &e)
{
    return std::u16string(e.GetMessage().c_str(), e.GetMessage().GetLen());
}

// An instance of the fake Exception class: records its construction argument and member writes.
struct FakeInstance : tCountingObject
{
    tVEXVariant Argument;
    std::vector<std::pair<vex_uint32, std::u16string>> Writes;
    // Holds the value of the latest write only, while Writes keeps the flag and name of each one.
    tVEXVariant Trace;
    // Returned after the write is recorded, so a write that is made to fail still shows up in
    // Writes.
    vex_int32 SetStatus = VEX_STATUS_OK;

    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *, const tVEXVariant *value,
                        iVEXDispatch2 *objthis) override
    {
        EXPECT_EQ(objthis, this);
        Writes.push_back({flag, name});
        Trace = *value;
        return SetStatus;
    }
};

// Stands for the script's Exception class. A negative CreateStatus makes creation fail before an
// instance exists, so Made then keeps its earlier value.
struct FakeClass : tCountingObject
{
    vex_int32 CreateStatus = VEX_STATUS_OK;
    iVEXDispatch2 *SeenThis = nullptr;
    // Not a counted reference: it dangles once the last value that holds the instance is cleared,
    // so read through it before that.
    FakeInstance *Made = nullptr;
    vex_int32 InstanceSetStatus = VEX_STATUS_OK;

    vex_int32 CreateInstance(vex_uint32, const vex_char *name, vex_uint32 *, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        // A null name means the object itself is asked to create, not one of its members.
        EXPECT_EQ(name, nullptr);
        SeenThis = objthis;
        if (CreateStatus < 0)
            return CreateStatus;
        EXPECT_EQ(numparams, 1);
        Made = new FakeInstance;
        // This object comes from new, unlike the fakes in the fixture and on the test stack, and
        // it has to go away with its last reference.
        Made->Heap = true;
        Made->Argument = *params[0];
        // Copied at creation, so a test must set InstanceSetStatus before it asks for the
        // exception object.
        Made->SetStatus = InstanceSetStatus;
        *result = Made;
        return VEX_STATUS_OK;
    }
};

// The global object: answers "Exception" with whatever value the test put there.
struct FakeGlobal : tCountingObject
{
    bool Has = true;
    // Holds a reference on the class while set, so it has to be cleared before the class's count
    // is compared with 1.
    tVEXVariant Exception;

    vex_int32 GetMember(vex_uint32, const vex_char *name, vex_uint32 *, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override
    {
        EXPECT_EQ(objthis, this);
        if (!Has || std::u16string(name) != u"Exception")
            return VEX_STATUS_MEMBER_NOT_FOUND;
        *result = Exception;
        return VEX_STATUS_OK;
    }
};

// Serves two purposes: its value is what the hook returns as the global object, and its address is
// the engine pointer.
FakeGlobal *Global = nullptr;

// Gives a distinct engine pointer without building an engine. Since it is the address of Global
// and not its value, it stays the same and non-null when a test sets Global to null.
tVEX *Engine()
{
    return reinterpret_cast<tVEX *>(&Global);
}

class ExceptionObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keeps the whole set of hooks for TearDown; the copy below changes a single entry and
        // leaves the others as they were.
        Saved = VEXGetScriptHostHooks();
        tVEXScriptHostHooks hooks = Saved;
        // The lambda captures nothing, so it reaches the current object through the
        // namespace-level Global, which is read anew at each call.
        hooks.GetGlobalNoAddRef = [](tVEX *engine) -> iVEXDispatch2 * {
            EXPECT_EQ(engine, Engine());
            return Global;
        };
        VEXSetScriptHostHooks(hooks);
        Global = &TheGlobal;
        TheGlobal.Exception = tVEXVariant(&Class);
    }

    void TearDown() override
    {
        // Releases the class before its count is checked. The 1 expected below is the count the
        // object started with, so a larger number means a leaked reference.
        TheGlobal.Exception.Clear();
        Global = nullptr;
        VEXSetScriptHostHooks(Saved);
        EXPECT_EQ(Class.Count, 1);
    }

    tVEXScriptHostHooks Saved;
    // Declared before TheGlobal so that it is destroyed after it, because the global's value may
    // still refer to this object.
    FakeClass Class;
    FakeGlobal TheGlobal;
};

} // namespace

TEST_F(ExceptionObjectTest, MakesAnInstanceWithMessageAndTrace)
{
    tVEXVariant message(u"it failed"), trace(u"a.vex(3)[function f]"), result;
    VEXMakeExceptionObject(Engine(), &result, &message, &trace);
    ASSERT_NE(Class.Made, nullptr);
    EXPECT_EQ(Class.SeenThis, &Class) << "a class value without this object creates on its object";
    EXPECT_EQ(Text(Class.Made->Argument), u"it failed");
    ASSERT_EQ(Class.Made->Writes.size(), 1u);
    EXPECT_EQ(Class.Made->Writes[0].first, VEX_FLAG_CREATE_MEMBER);
    EXPECT_EQ(Class.Made->Writes[0].second, u"trace");
    EXPECT_EQ(Text(Class.Made->Trace), u"a.vex(3)[function f]");
    ASSERT_EQ(result.Type(), VEX_TYPE_OBJECT);
    EXPECT_EQ(result.AsObjectNoAddRef(), Class.Made);
    EXPECT_EQ(result.AsObjectThisNoAddRef(), Class.Made);
    // The instance starts at 1, the result adds one reference as object and one as this object,
    // and dropping the creation reference leaves 1 + 2 - 1 = 2.
    EXPECT_EQ(Class.Made->Count, 2) << "the value holds object and this object; the creation reference is gone";
    result.Clear(); // deletes the instance
}

TEST_F(ExceptionObjectTest, WithoutTraceAndWithClassThis)
{
    tCountingObject owner;
    // With a this object bound to the class value, creation must run for owner and not for the
    // class itself.
    TheGlobal.Exception = tVEXVariant(&Class, &owner);
    tVEXVariant message(u"m"), result;
    // A failing trace write is ignored, but no trace means no write at all.
    Class.InstanceSetStatus = VEX_STATUS_FAIL;
    VEXMakeExceptionObject(Engine(), &result, &message, nullptr);
    ASSERT_NE(Class.Made, nullptr);
    EXPECT_EQ(Class.SeenThis, &owner);
    EXPECT_TRUE(Class.Made->Writes.empty());
    tVEXVariant trace(u"t");
    // Reuses result, so the first instance loses its references here and Made now points to the
    // second one. Its trace write fails, yet the object must still be delivered.
    VEXMakeExceptionObject(Engine(), &result, &message, &trace);
    EXPECT_EQ(result.AsObjectNoAddRef(), Class.Made);
    // The fixture's value outlives this function and refers to the local owner, so it must let go
    // here. That also brings the count of owner back to 1.
    TheGlobal.Exception.Clear();
    result.Clear();
    EXPECT_EQ(owner.Count, 1);
}

TEST_F(ExceptionObjectTest, NullResultDoesNothing)
{
    // With no global object a lookup would raise the not-found error, so returning quietly shows
    // that the null result is noticed first.
    Global = nullptr;
    tVEXVariant message(u"m");
    VEXMakeExceptionObject(Engine(), nullptr, &message, nullptr);
    EXPECT_EQ(Class.Made, nullptr);
}

TEST_F(ExceptionObjectTest, UnusableExceptionClass)
{
    const std::u16string notFound = VEXExceptionNotFound.GetMessage();
    const std::u16string nullAccess = VEXNullAccess.GetMessage();
    struct Case
    {
        const char *what;
        // Spoils one thing in an otherwise usable setup; the loop restores the rest before calling
        // it.
        void (*prepare)(FakeGlobal &, FakeClass &);
        std::u16string message; // empty: the conversion error to object
    };
    const Case cases[] = {
        {"no global", [](FakeGlobal &, FakeClass &) { Global = nullptr; }, notFound},
        {"no member", [](FakeGlobal &g, FakeClass &) { g.Has = false; }, notFound},
        {"not an object", [](FakeGlobal &g, FakeClass &) { g.Exception = tVEXVariant(static_cast<tTVInteger>(3)); }, u""},
        {"null object", [](FakeGlobal &g, FakeClass &) { g.Exception = tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr)); }, nullAccess},
        {"creation fails", [](FakeGlobal &, FakeClass &c) { c.CreateStatus = VEX_STATUS_FAIL; }, notFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the previous case changed, so that each case fails for its own reason alone.
        Global = &TheGlobal;
        TheGlobal.Has = true;
        TheGlobal.Exception = tVEXVariant(&Class);
        Class.CreateStatus = VEX_STATUS_OK;
        c.prepare(TheGlobal, Class);
        // The 7 marks the result: if a failing call had cleared or replaced it, the type check at
        // the end of the round would notice.
        tVEXVariant message(u"m"), result(static_cast<tTVInteger>(7));
        try {
            VEXMakeExceptionObject(Engine(), &result, &message, nullptr);
            ADD_FAILURE() << "nothing was raised";
        } catch (const eVEXVariantError &e) {
            // An empty expected message stands for the conversion error, so a variant error in
            // another case fails and prints its text.
            EXPECT_TRUE(c.message.empty()) << Narrow(Message(e));
        } catch (const eVEXError &e) {
            EXPECT_EQ(Message(e), c.message);
        }
        EXPECT_EQ(result.Type(), VEX_TYPE_INTEGER) << "the result is untouched";
    }
}

TEST(ScriptException, CarriesTheThrownValue)
{
    tVEXScriptHostHooks saved = VEXGetScriptHostHooks();
    tVEXScriptHostHooks hooks;
    // Adding 100 makes the mapping visible: code position 5 must come out as source position 105.
    hooks.CodePosToSourcePos = [](tVEXInterCodeContext *, vex_int codepos) { return codepos + 100; };
    hooks.DescribeContextPosition = [](tVEXInterCodeContext *, vex_int) { return ttstr(u"x.vex(1)[top level]"); };
    std::vector<std::u16string> console;
    // The print hook cannot capture the local vector, so it finds it through this static pointer.
    static std::vector<std::u16string> *out;
    out = &console;
    hooks.PrintWarningToConsole = [](tVEXScriptBlock *, const ttstr &line) { out->push_back(line.c_str()); };
    VEXSetScriptHostHooks(hooks);

    tCountingObject thrown;
    {
        NYXEngineDebugMode = true;
        try {
            VEXThrowScriptException(ttstr(u"oops"), nullptr, 5, tVEXVariant(&thrown));
        } catch (const eVEXScriptError &e) {
            // Switched off before the first ASSERT, which would leave the function at once and
            // skip the reset further down.
            NYXEngineDebugMode = false;
            const auto *ex = dynamic_cast<const eVEXScriptException *>(&e);
            ASSERT_NE(ex, nullptr);
            EXPECT_EQ(Message(*ex), u"oops");
            EXPECT_EQ(ex->GetPosition(), 105);
            EXPECT_EQ(ex->GetValue().AsObjectNoAddRef(), &thrown);
            // One reference is the object's own and one belongs to the value inside the exception;
            // the temporary passed to the throw is gone.
            EXPECT_EQ(thrown.Count, 2);

            eVEXScriptException copy = *ex;
            EXPECT_TRUE(copy.AppendTrace(ttstr(u"outer")));
            EXPECT_EQ(thrown.Count, 3);
            EXPECT_TRUE(ex->GetTrace().IsEmpty()) << "copies have their own trace";
            // Assignment replaces the extended trace with the empty one, and the count stays at 3
            // because the copy gives up one reference and takes another.
            copy = *ex;
            EXPECT_TRUE(copy.GetTrace().IsEmpty());
            EXPECT_EQ(thrown.Count, 3);
        }
        NYXEngineDebugMode = false;
    }
    // The exception and its copy end with the handler, which returns both of their references.
    EXPECT_EQ(thrown.Count, 1);
    EXPECT_EQ(console, std::vector<std::u16string>{u"oops at x.vex(1)[top level]"});
    VEXSetScriptHostHooks(saved);
}
