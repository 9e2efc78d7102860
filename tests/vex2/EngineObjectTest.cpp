#include "EngineTestSupport.h"

#include "VEXCustomObject.h"
#include "VEXInterface.h"
#include "VEXVariant.h"

#include <string>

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

} // namespace

namespace {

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

} // namespace

namespace {

TEST_F(EngineObjectTest, CollectionClassesAreMembersOfTheGlobalObject)
{
    iVEXDispatch2 *global = Engine->GetGlobalNoAddRef();
    for (const char16_t *name : {u"Array", u"Dictionary"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)).c_str());
        tVEXVariant cls;
        ASSERT_EQ(global->GetMember(0, name, nullptr, &cls, global), VEX_STATUS_OK);
        iVEXDispatch2 *obj = cls.AsObjectNoAddRef();
        ASSERT_NE(obj, nullptr);
        // Held by the member and by this value, nothing else.
        EXPECT_EQ(obj->AddRef(), 3u);
        obj->Release();
        iVEXDispatch2 *instance = nullptr;
        ASSERT_EQ(obj->CreateInstance(0, nullptr, nullptr, &instance, 0, nullptr, obj), VEX_STATUS_OK);
        EXPECT_EQ(instance->IsInstanceOf(0, nullptr, nullptr, name, instance), VEX_STATUS_TRUE);
        instance->Release();
    }
}

} // namespace
