#include "EngineTestSupport.h"

#include "VEXCustomObject.h"
#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXInterface.h"
#include "VEXObject.h"
#include "VEXVariant.h"

#include <string>
#include <vector>

namespace {

using EngineObjectTest = EngineTest;

TEST_F(EngineObjectTest, PreprocessorValuesStartWithTheVersion)
{
    EXPECT_EQ(Engine->GetPreprocessorValue(u"version"), 0x0204001C);
    EXPECT_EQ(Engine->GetPreprocessorValue(u"version"), 33816604);
    EXPECT_EQ(Engine->GetPreprocessorValue(u"unknown"), 0);
    EXPECT_EQ(Engine->GetPreprocessorValue(u"Version"), 0); // names are case-sensitive

    Engine->SetPreprocessorValue(u"version", 5);
    Engine->SetPreprocessorValue(u"other", -7);
    EXPECT_EQ(Engine->GetPreprocessorValue(u"version"), 5);
    EXPECT_EQ(Engine->GetPreprocessorValue(ttstr(u"other")), -7);
    EXPECT_EQ(Engine->GetPreprocessorTable().GetCount(), 2u);

    // A replaced value moves its entry to the front of the recency list.
    Engine->SetPreprocessorValue(u"version", 6);
    EXPECT_EQ(U16(Engine->GetPreprocessorTable().GetNewest()->GetKey()), u"version");

    // The conditional-compilation evaluator reaches the table through its interface.
    iVEXPreprocessorValues *values = Engine;
    values->SetPreprocessorValue(ttstr(u"flag"), 1);
    EXPECT_EQ(Engine->GetPreprocessorValue(u"flag"), 1);
}

TEST_F(EngineObjectTest, ConsoleLinesGoToTheSinkOrNowhere)
{
    Engine->PrintToConsole(u"one");
    Engine->PrintWarningToConsole(u"two");
    Engine->SetConsoleOutput(nullptr);
    Engine->PrintToConsole(u"dropped");
    Engine->SetConsoleOutput(&Console);
    Engine->PrintToConsole(static_cast<const vex_char *>(nullptr));
    EXPECT_EQ(Console.Lines, (std::vector<std::u16string>{u"one", u"two", u""}));
}

// gcc 12 takes the string library's move of a short string for a read past it; there is none
VEX_GCC_IGNORE_BOUNDS
TEST_F(EngineObjectTest, RulesAndCentredLines)
{
    Engine->PrintRuleToConsole(u"#", 5);
    Engine->PrintRuleToConsole(u"-=", 3);
    Engine->PrintRuleToConsole(u"x", 0);
    Engine->PrintCenteredToConsole(u"abc", 80);
    Engine->PrintCenteredToConsole(u"abc", 4);             // (4 - 3) / 2 = 0: no blanks
    Engine->PrintCenteredToConsole(u"abcdef", 3);          // longer than the width: alone
    Engine->PrintCenteredToConsole(u"ab", 7);              // (7 - 2) / 2 = 2
    Engine->PrintCenteredToConsole(nullptr, 80);           // nothing at all
    EXPECT_EQ(Console.Lines, (std::vector<std::u16string>{u"#####", u"-=-=-=", u"", std::u16string(38, u' ') + u"abc",
                                                          u"abc", u"abcdef", u"  ab"}));
}
VEX_GCC_IGNORE_END

TEST_F(EngineObjectTest, GlobalObjectIsHeldByTheEngine)
{
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    ASSERT_NE(global, nullptr);
    iVEXDispatch2 *again = Engine->GetGlobal();
    EXPECT_EQ(again, global);
    EXPECT_EQ(again->Release(), 1u); // the engine's own reference is left

    tVEXVariant value(static_cast<vex_int64>(42));
    ASSERT_EQ(global->SetMember(VEX_FLAG_CREATE_MEMBER, u"answer", nullptr, &value, global), VEX_STATUS_OK);
    tVEXVariant read;
    ASSERT_EQ(global->GetMember(0, u"answer", nullptr, &read, global), VEX_STATUS_OK);
    EXPECT_EQ(read.AsInteger(), 42);
}

TEST(EngineShutdown, ShutdownEmptiesTheGlobalWorld)
{
    tVEX *engine = new tVEX;
    iVEXDispatch2 *global = engine->GetGlobal();
    // An object stored in the global object that refers back to it: only emptying the global object
    // breaks the cycle.
    iVEXDispatch2 *holder = VEXCreateCustomObject();
    tVEXVariant back(global, nullptr);
    holder->SetMember(VEX_FLAG_CREATE_MEMBER, u"global", nullptr, &back, holder);
    tVEXVariant held(holder, nullptr);
    global->SetMember(VEX_FLAG_CREATE_MEMBER, u"holder", nullptr, &held, global);
    back.Clear();
    held.Clear();
    holder->Release();
    global->Release();

    engine->Shutdown();
    EXPECT_EQ(engine->GetGlobalNoAddRef(), nullptr);
    EXPECT_EQ(engine->GetGlobal(), nullptr);
    engine->Shutdown(); // a second shutdown finds nothing to do
    engine->Release();   // the sanitizer build checks that nothing is left behind
}

// Notes each string its "add" method is given.
class tNotes : public tVEXDispatch
{
public:
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (!name || std::u16string(name) != u"add" || numparams < 1)
            return tVEXDispatch::CallMember(flag, name, hint, result, numparams, params, objthis);
        Lines.push_back(U16(ttstr(*params[0])));
        return VEX_STATUS_OK;
    }
    std::vector<std::u16string> Lines;
};

// A finalizer run by the emptying of the global object leaves what it read in its registers. An object
// held only there is let go with the engine: otherwise it would keep its class, the engine and the
// frame stack for ever, and every object it holds, into whatever runs next in the process.
TEST(EngineShutdown, WhatFinalizersLeaveInRegistersGoesWithTheEngine)
{
    tVEX *engine = new tVEX;
    auto *notes = new tNotes;
    {
        iVEXDispatch2 *global = engine->GetGlobalNoAddRef();
        tVEXVariant value(notes, nullptr);
        global->SetMember(VEX_FLAG_CREATE_MEMBER, u"notes", nullptr, &value, global);
    }
    engine->ExecuteScript(u"class Marker { var notes; function Marker(n) { notes = n; }"
                          u"  function finalize() { notes.add('marker'); } }"
                          u"class Holder { var marker; function Holder(n) { marker = new Marker(n); }"
                          u"  function finalize() { var m = marker; m.notes.add('holder'); } }"
                          u"var holder = new Holder(notes);");
    engine->Shutdown();
    engine->Release();
    EXPECT_EQ(notes->Lines, (std::vector<std::u16string>{u"holder", u"marker"}));
    notes->Release();
}

} // namespace

namespace {

// gcc 12 takes the string library's move of a short string for a read past it; there is none
VEX_GCC_IGNORE_BOUNDS
TEST_F(EngineObjectTest, ContextDumpWithoutBlocks)
{
    Engine->PrintContextDump(80);
    const std::u16string hashes(80, u'#');
    const std::vector<std::u16string> expected = {
        hashes,
        std::u16string(32, u' ') + u"VEX Context Dump",
        hashes,
        u"VEX version 2.4.28 (" + U16(VEXGetBuildDateTime()) + u")",
        u"",
        u"",
        u"There are no script blocks in the system.",
    };
    EXPECT_EQ(Console.Lines, expected);
    // The build stamp reads like "Dec 14 2026 06:08:45".
    EXPECT_EQ(VEXGetBuildDateTime().GetLen(), 20);
}
VEX_GCC_IGNORE_END

} // namespace

namespace {

struct ClassCase
{
    const char16_t *Name;
    bool MakesInstances;
};

TEST_F(EngineObjectTest, BuiltInClassesAreMembersOfTheGlobalObject)
{
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    const ClassCase cases[] = {{u"Array", true},  {u"Dictionary", true}, {u"Date", true},
                               {u"Math", false},  {u"Exception", true},  {u"RegExp", true}};
    for (const ClassCase &c : cases) {
        SCOPED_TRACE(std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name)).c_str());
        tVEXVariant cls;
        ASSERT_EQ(global->GetMember(0, c.Name, nullptr, &cls, global), VEX_STATUS_OK);
        iVEXDispatch2 *obj = cls.AsObjectNoAddRef();
        ASSERT_NE(obj, nullptr);
        // Held by the member and by this value, nothing else.
        EXPECT_EQ(obj->AddRef(), 3u);
        obj->Release();
        if (!c.MakesInstances) continue;
        iVEXDispatch2 *instance = nullptr;
        ASSERT_EQ(obj->CreateInstance(0, nullptr, nullptr, &instance, 0, nullptr, obj), VEX_STATUS_OK);
        EXPECT_EQ(instance->IsInstanceOf(0, nullptr, nullptr, c.Name, instance), VEX_STATUS_TRUE);
        instance->Release();
    }
}

TEST_F(EngineObjectTest, RandomGeneratorLivesInTheMathClass)
{
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    tVEXVariant missing;
    EXPECT_EQ(global->GetMember(VEX_FLAG_MUST_EXIST, u"RandomGenerator", nullptr, &missing, global),
              VEX_STATUS_MEMBER_NOT_FOUND);
    tVEXVariant math, generator;
    ASSERT_EQ(global->GetMember(0, u"Math", nullptr, &math, global), VEX_STATUS_OK);
    iVEXDispatch2 *m = math.AsObjectNoAddRef();
    ASSERT_EQ(m->GetMember(0, u"RandomGenerator", nullptr, &generator, m), VEX_STATUS_OK);
    ASSERT_NE(generator.AsObjectNoAddRef(), nullptr);
    EXPECT_EQ(generator.AsObjectNoAddRef()->AddRef(), 3u);
    generator.AsObjectNoAddRef()->Release();
}

TEST_F(EngineObjectTest, ErrorsBecomeExceptionObjectsOfTheGlobalClass)
{
    tVEXVariant made, message(u"broken"), trace(u"here");
    VEXMakeExceptionObject(Engine, &made, &message, &trace);
    iVEXDispatch2 *obj = made.AsObjectNoAddRef();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->IsInstanceOf(0, nullptr, nullptr, u"Exception", obj), VEX_STATUS_TRUE);
    tVEXVariant read;
    ASSERT_EQ(obj->GetMember(0, u"message", nullptr, &read, obj), VEX_STATUS_OK);
    EXPECT_EQ(U16(ttstr(read)), u"broken");
    ASSERT_EQ(obj->GetMember(0, u"trace", nullptr, &read, obj), VEX_STATUS_OK);
    EXPECT_EQ(U16(ttstr(read)), u"here");
}

} // namespace
