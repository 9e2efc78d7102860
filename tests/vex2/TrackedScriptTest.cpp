// Object tracking and the stack tracer with scripts running in an engine made while tracking is on:
// traces taken from inside script calls, the creation history of objects that scripts make, the
// grouped report of what scripts leave alive, and the warning for code that runs on an object being
// destroyed.
#include "EngineTestSupport.h"
#include "ObjectTestSupport.h"

#include "VEXEngineSwitches.h"
#include "VEXFrameStack.h"
#include "VEXMessage.h"
#include "VEXObjectTracking.h"
#include "VEXStackTracer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class TrackedScript : public EngineTest
{
protected:
    void SetUp() override
    {
        SavedTracking = NYXEngineObjectTracking;
        SavedDebug = NYXEngineDebugMode;
        NYXEngineObjectTracking = true;
        EngineTest::SetUp();
        ASSERT_NE(VEXObjectHashMap, nullptr);
        ASSERT_NE(VEXStackTracer, nullptr);

        // trace(limit): the stack trace as the script sees it from the native side.
        auto *trace = new tTestFunction([](tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *) {
            vex_int limit = numparams > 0 ? static_cast<vex_int>(params[0]->AsInteger()) : 0;
            if (result) *result = VEXGetStackTraceString(limit);
            return VEX_STATUS_OK;
        });
        tVEXVariant v(trace, nullptr);
        trace->Release();
        iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
        ASSERT_EQ(global->SetMember(VEX_FLAG_CREATE_MEMBER, u"trace", nullptr, &v, global), VEX_STATUS_OK);
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        NYXEngineObjectTracking = SavedTracking;
        NYXEngineDebugMode = SavedDebug;
        // The engine dropped the references it took.
        EXPECT_EQ(VEXObjectHashMap, nullptr);
        EXPECT_EQ(VEXStackTracer, nullptr);
    }

    tVEXVariant Run(const char16_t *text)
    {
        tVEXVariant result;
        ttstr name(u"t.vex");
        Engine->ExecuteScript(ttstr(text), &result, nullptr, &name);
        return result;
    }
    tVEXVariant Global(const vex_char *name)
    {
        tVEXVariant v;
        iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
        EXPECT_EQ(global->GetMember(VEX_FLAG_MUST_EXIST, name, nullptr, &v, global), VEX_STATUS_OK);
        return v;
    }

    bool SavedTracking = false;
    bool SavedDebug = false;
};

const std::u16string Gap = u"\r\n                     ";

TEST_F(TrackedScript, TraceLimitsInsideScriptCalls)
{
    Run(u"function g(n) { return trace(n); }\n"
        u"function f(n) { return g(n); }\n"
        u"function h() { try { var x = 1;\n return trace(0); } catch (e) {} }\n"
        u"var all = f(0), one = f(1), none = f(-5), two = f(2), tried = h();\n");
    const std::u16string g = u"t.vex(1)[(function) g]", f = u"t.vex(2)[(function) f]",
                         top = u"t.vex(5)[(top level script) global]";
    EXPECT_EQ(U16(ttstr(Global(u"all"))), g + u" <-- " + f + u" <-- " + top);
    EXPECT_EQ(U16(ttstr(Global(u"one"))), g);
    EXPECT_EQ(U16(ttstr(Global(u"none"))), g);
    EXPECT_EQ(U16(ttstr(Global(u"two"))), g + u" <-- " + f);
    // The try body shows its function once, at the line inside the try block.
    EXPECT_EQ(U16(ttstr(Global(u"tried"))), u"t.vex(4)[(function) h] <-- " + top);
    // With no script running the trace is empty.
    EXPECT_TRUE(VEXGetStackTraceString(0).IsEmpty());
}

// Objects a script leaves alive are reported with the place that made them: three instances made at
// the same place form one group.
TEST_F(TrackedScript, ReportGroupsWhatScriptsLeaveAlive)
{
    Run(u"class Leak {}\n"
        u"function make() { return new Leak(); }\n"
        u"var kept = [];\n"
        u"for (var i = 0; i < 3; i++) kept.add(make());\n");
    iVEXDispatch2 *first = nullptr;
    {
        tVEXVariant kept = Global(u"kept");
        tVEXVariant item;
        ASSERT_EQ(kept.AsObjectNoAddRef()->GetMemberByIndex(0, 0, &item, kept.AsObjectNoAddRef()), VEX_STATUS_OK);
        first = item.AsObjectNoAddRef();
    }
    const tVEXObjectHashMapRecord *rec = VEXObjectHashMap->Find(first);
    ASSERT_NE(rec, nullptr);
    const std::u16string where = u"t.vex(2)[(function) make]";
    const std::u16string history = where + Gap + u"t.vex(4)[(top level script) global]";
    EXPECT_EQ(U16(rec->Type), u"instance of class Leak");
    EXPECT_EQ(U16(rec->Where), where);
    EXPECT_EQ(U16(rec->History), history);

    Console.Lines.clear();
    VEXReportLiveObjects(&Console);
    const auto &lines = Console.Lines;
    auto at = [&](const std::u16string &line) { return std::find(lines.begin(), lines.end(), line); };
    auto byHistory = at(VEXGroupByObjectTypeAndHistory.GetMessage());
    auto byType = at(VEXGroupByObjectType.GetMessage());
    ASSERT_NE(byHistory, lines.end());
    ASSERT_NE(byType, lines.end());
    EXPECT_NE(std::find(byHistory, byType, u"     3 個 : [instance of class Leak]" + Gap + history), byType);
    EXPECT_NE(std::find(byType, lines.end(), u"     3 個 : [instance of class Leak]"), lines.end());
}

// One instance left alive after its methods ran (directly and through its own this) is reported once,
// as an instance of its class, with the place that made it.
TEST_F(TrackedScript, ReportOfOneLeakedInstanceAfterItsMethodsRan)
{
    Run(u"class Leak { var v = 1; function get() { return v; } function Leak() { get(); } }\n"
        u"function make() { var o = new Leak(); o.get(); return o; }\n"
        u"var kept = make();\n");
    const std::u16string history = u"t.vex(2)[(function) make]" + Gap + u"t.vex(3)[(top level script) global]";
    Console.Lines.clear();
    VEXReportLiveObjects(&Console);
    const auto &lines = Console.Lines;
    auto byHistory = std::find(lines.begin(), lines.end(), VEXGroupByObjectTypeAndHistory.GetMessage());
    auto byType = std::find(lines.begin(), lines.end(), VEXGroupByObjectType.GetMessage());
    ASSERT_NE(byHistory, lines.end());
    ASSERT_NE(byType, lines.end());
    EXPECT_NE(std::find(byHistory, byType, u"     1 個 : [instance of class Leak]" + Gap + history), byType);
    EXPECT_NE(std::find(byType, lines.end(), u"     1 個 : [instance of class Leak]"), lines.end());
    auto leaks = std::count_if(lines.begin(), lines.end(), [](const std::u16string &line) {
        return line.find(u"[instance of class Leak]") != std::u16string::npos;
    });
    EXPECT_EQ(leaks, 3); // its own line, then one in each grouping
}

// In debug mode the virtual machine warns when code runs on an object whose destruction has begun:
// here a method that the finalizer calls.
TEST_F(TrackedScript, WarningForCodeOnAnObjectBeingDestroyed)
{
    NYXEngineDebugMode = true;
    Run(u"class C { function finalize() { tidy(); } function tidy() {} }\n"
        u"var c = new C();\n");
    Console.Lines.clear();
    tVEXVariant c = Global(u"c");
    void *object = c.AsObjectNoAddRef();
    c.Clear();
    // The last reference goes (the registers that held the object are cleared by compaction):
    // destruction begins, then the finalizer runs and calls a method.
    Run(u"c = void;\n");
    VEXCompactVariantArrayStack();
    EXPECT_EQ(VEXObjectHashMap->Find(object), nullptr);
    const std::u16string expectStart = VEXWarning.GetMessage();
    const std::u16string expectObject = u"削除中のオブジェクト " + AddressText(object) + u"[instance of class C]";
    vex_int warnings = 0;
    for (const std::u16string &line : Console.Lines)
        if (line.compare(0, expectStart.size(), expectStart) == 0 && line.find(expectObject) != std::u16string::npos)
            warnings++;
    EXPECT_GT(warnings, 0);
}

} // namespace
